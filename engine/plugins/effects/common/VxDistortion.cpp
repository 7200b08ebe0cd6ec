#include "plugins/effects/common/VxDistortion.h"

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "lower/VxAudioBuffer.h"

namespace DSP {

VxReal32 FastPowScaled(VxReal32 in_fY, VxReal32 in_fScale) {
  if (!(in_fY >= -37.0f)) return 0.0f;  // NaN included
  VxReal32 fU = in_fY * in_fScale + 1065353216.0f;
  if (fU > 2139095040.0f) fU = 2139095040.0f;  // the bits of infinity: the conversion stays defined
  if (fU < 0.0f) return 0.0f;
  const VxUInt32 u = (VxUInt32)fU;
  const VxUInt32 uPower = u & 0xFF800000u, uMantissa = (u & 0x007FFFFFu) | 0x3F800000u;
  VxReal32 p, m;
  std::memcpy(&p, &uPower, 4);
  std::memcpy(&m, &uMantissa, 4);
  return (0.65304345f + m * (0.020805772f + m * 0.32518977f)) * p;
}

namespace {
constexpr VxReal32 kScaleE = 12102203.0f;
constexpr VxReal32 kScale2 = 8388608.0f;

VxReal32 Clamp1(VxReal32 x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }
VxReal32 Limit100(VxReal32 x) { return x > 0.0f ? (x < 100.0f ? x : 100.0f) : 0.0f; }  // NaN gives 0
}  // namespace

void CVxDistortion::SetParameters(VxUInt32 in_eType, VxReal32 in_fDrive, VxReal32 in_fTone, bool in_bReset) {
  m_eType = in_eType;
  m_fDrive = in_fDrive;
  m_fDriveGain = 4.0f * exp2f(Limit100(in_fDrive) * 0.04643856f) - 3.0f;
  m_fTone = in_fTone;
  if (in_bReset) {
    m_fPrevDrive = m_fDrive;
    m_fPrevDriveGain = m_fDriveGain;
    m_fPrevTone = m_fTone;
  }
}

VxReal32 CVxDistortion::InputGain(VxReal32 in_fDriveGain, VxReal32 in_fTone) const {
  return m_eType == DistortionType_Overdrive ? in_fDriveGain * (0.6666666f + in_fTone * 0.003333333f) : in_fDriveGain;
}

void CVxDistortion::ProcessBuffer(VxAudioBuffer* io_pBuffer) {
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  if (m_eType < DistortionType_Overdrive || m_eType > DistortionType_Clip || uFrames == 0 || !io_pBuffer->HasData()) {
    m_fPrevDrive = m_fDrive;
    m_fPrevDriveGain = m_fDriveGain;
    m_fPrevTone = m_fTone;
    return;
  }
  const VxReal32 g0 = InputGain(m_fPrevDriveGain, m_fPrevTone), g1 = InputGain(m_fDriveGain, m_fTone);
  const VxReal32 m0 = VxMath::FastPow10(-0.01f * m_fPrevDrive), m1 = VxMath::FastPow10(-0.01f * m_fDrive);
  const VxReal32 gStep = (g1 - g0) / (VxReal32)uFrames, mStep = (m1 - m0) / (VxReal32)uFrames;
  // Fuzz: the knee from the current tone, and the offset that keeps silence at 0.
  const VxReal32 k = FastPowScaled(2.0f + 0.03f * m_fTone, kScale2);
  const VxReal32 fFuzzDen0 = 1.0f - FastPowScaled(-0.2f * k, kScaleE);
  const VxReal32 fFuzzOffset = fFuzzDen0 != 0.0f ? 0.2f / fFuzzDen0 : 0.2f * k;
  for (VxUInt32 c = 0; c < io_pBuffer->NumChannels(); ++c) {
    VxReal32* p = io_pBuffer->GetChannel(c);
    VxReal32 g = g0, m = m0;
    for (VxUInt32 i = 0; i < uFrames; ++i, g += gStep, m += mStep) {
      const VxReal32 x = p[i] * g;
      VxReal32 y;
      switch (m_eType) {
        case DistortionType_Overdrive: {
          const VxReal32 t = std::fabs(x);
          VxReal32 a;
          if (t <= 0.3333333f)
            a = 2.0f * t;
          else if (t <= 0.6666666f) {
            const VxReal32 d = 2.0f - 3.0f * t;
            a = 0.99999994f - d * d * 0.3333333f;
          } else
            a = 1.0f;
          y = (x < 0.0f ? -a : a) * m;
          break;
        }
        case DistortionType_Heavy: {
          const VxReal32 u = std::fabs(x);
          const VxReal32 e = u > 37.0f ? 0.0f : FastPowScaled(-u, kScaleE);
          y = x >= 0.0f ? -(1.0f - e) * m : (1.0f - e) * m;  // the heavy kind inverts the polarity
          break;
        }
        case DistortionType_Fuzz: {
          const VxReal32 cc = x + 0.2f;
          const VxReal32 den = 1.0f - FastPowScaled(-cc * k, kScaleE);
          const VxReal32 f = (x == -0.2f || den == 0.0f) ? 1.0f / k : cc / den;
          y = Clamp1(f - fFuzzOffset) * m;
          break;
        }
        default:  // clip
          y = Clamp1(x) * m;
          break;
      }
      p[i] = y;
    }
  }
  m_fPrevDrive = m_fDrive;
  m_fPrevDriveGain = m_fDriveGain;
  m_fPrevTone = m_fTone;
}

void CVxRectifier::SetRectification(VxReal32 in_fRectification, bool in_bReset) {
  VX_ASSERT(in_fRectification >= 0.f && in_fRectification <= 100.f);
  const VxReal32 r = Limit100(in_fRectification);
  m_eMode = r == 0.0f ? Mode_Off : (r <= 50.0f ? Mode_Half : Mode_Full);
  m_fFloor = (r < 50.0f ? r : 50.0f) * 0.02f - 1.0f;
  m_fFold = r * 0.02f - 1.0f;
  if (in_bReset) {
    m_fPrevFloor = m_fFloor;
    m_fPrevFold = m_fFold;
  }
}

void CVxRectifier::ProcessBuffer(VxAudioBuffer* io_pBuffer) {
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  if (m_eMode != Mode_Off && uFrames > 0 && io_pBuffer->HasData()) {
    const VxReal32 fFloorStep = (m_fFloor - m_fPrevFloor) / (VxReal32)uFrames;
    const VxReal32 fFoldStep = (m_fFold - m_fPrevFold) / (VxReal32)uFrames;
    for (VxUInt32 c = 0; c < io_pBuffer->NumChannels(); ++c) {
      VxReal32* p = io_pBuffer->GetChannel(c);
      VxReal32 fl = m_fPrevFloor, fo = m_fPrevFold;
      for (VxUInt32 i = 0; i < uFrames; ++i, fl += fFloorStep, fo += fFoldStep) {
        const VxReal32 s = p[i];
        const VxReal32 h = s > fl ? s : fl;
        p[i] = (m_eMode == Mode_Full && s <= 0.0f) ? h - s * fo : h;
      }
    }
  }
  m_fPrevFloor = m_fFloor;
  m_fPrevFold = m_fFold;
}

}  // namespace DSP
