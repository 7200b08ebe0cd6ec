// Matrices of 3D-spatialised sources (per ray, blended with the 2D pan), the positioning service,
// and the loudness normalisation of an object heard along several directions.
#include <alloca.h>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "panning/VxSpeakerPan.h"

namespace SV = VX::SpeakerVolumes;

void CVxSpeakerPan::ComputeSpeakerMatrices_3DSpat(const VxBehavioralPositioningData& in_data, const Vx3dData* in_pRays,
                                                  VxUInt32 in_uNumRays, VxChannelConfig in_inputConfig,
                                                  VxChannelConfig in_supportedInput, VxChannelConfig in_outputConfig,
                                                  VxUInt32 in_uMatrixSize, SpeakerInfo* in_pInfo, VxReal32* out_pMatrices) {
  if (!in_pInfo) VX_ASSERT_MSG("pSpeakerInfo");
  if (in_outputConfig.eConfigType == VX_ChannelConfigType_Objects)
    VX_ASSERT_MSG("in_outputConfig.eConfigType != VX_ChannelConfigType_Objects");
  if (in_uMatrixSize != SV::Matrix::GetRequiredSize(in_inputConfig.uNumChannels, in_outputConfig.uNumChannels) / sizeof(VxReal32))
    VX_ASSERT_MSG(
        "uMatrixSize == VX::SpeakerVolumes::Matrix::GetRequiredSize(in_inputConfig.uNumChannels, "
        "in_outputConfig.uNumChannels) / sizeof(VxReal32)");
  if (in_supportedInput.uNumChannels == 0) VX_ASSERT_MSG("in_supportedConfigIn.uNumChannels > 0");
  if (!in_pInfo || in_supportedInput.uNumChannels == 0 || in_outputConfig.eConfigType == VX_ChannelConfigType_Objects)
    return;
  // The callers take the supported channels from the input's mask: from a mask that does not
  // count the input's channels they would be more rows than the matrices have.
  in_inputConfig = VX::PannableConfig(in_inputConfig);
  in_supportedInput = VX::PannableConfig(in_supportedInput);
  in_outputConfig = VX::PannableConfig(in_outputConfig);
  if (in_supportedInput.uNumChannels > in_inputConfig.uNumChannels) in_supportedInput = in_inputConfig;

  const bool bStdOut = in_outputConfig.eConfigType == VX_ChannelConfigType_Standard;
  const bool bOutHeights = bStdOut && VX::HasHeightChannels(in_outputConfig.uChannelMask);
  for (VxUInt32 r = 0; r < in_uNumRays; ++r) {
    const Vx3dData& ray = in_pRays[r];
    VxReal32 fSpread = ray.spread;
    if (in_data.bHeightSpread && bStdOut) {
      const VxVector& p = ray.xform.position;
      const VxReal32 fLen2 = p.X * p.X + p.Y * p.Y + p.Z * p.Z;
      if (fLen2 > 0.0f) {
        if (!bOutHeights) {
          // A source above or below spreads over the horizontal layout by its squared sine.
          const VxReal32 s2 = p.Y * p.Y / fLen2;
          if (s2 > fSpread) fSpread = s2;
        } else if (p.Y < 0.0f) {
          // With height speakers only a source below spreads, by its depression over a half turn.
          VxReal32 s = -p.Y / std::sqrt(fLen2);
          s = s > 1.0f ? 1.0f : s;
          const VxReal32 f = VxMath::FastASin(s) / 3.14159265f;
          if (f > fSpread) fSpread = f;
        }
      }
    }
    GetSpeakerVolumes(ray.xform, in_data.center, fSpread, ray.focus, out_pMatrices + r * in_uMatrixSize, in_supportedInput,
                      ray.uEmitterChannelMask, in_outputConfig, in_pInfo);
  }

  if (in_data.spatMix < 1.0f) {
    const VxUInt32 uIn = in_inputConfig.uNumChannels, uOut = in_outputConfig.uNumChannels;
    VxReal32* q = (VxReal32*)alloca(in_uMatrixSize * sizeof(VxReal32) + 16);
    q = (VxReal32*)(((uintptr_t)q + 15) & ~(uintptr_t)15);
    memset(q, 0, in_uMatrixSize * sizeof(VxReal32));
    GetSpeakerVolumes2DPan(in_data.panX, in_data.panY, in_data.panZ, in_data.center, in_data.panType, in_inputConfig,
                           in_outputConfig, q, in_pInfo);
    const VxReal32 fMix = in_data.spatMix < 0.0f ? 0.0f : in_data.spatMix;
    for (VxUInt32 r = 0; r < in_uNumRays; ++r) {
      VxReal32* m = out_pMatrices + r * in_uMatrixSize;
      SV::Matrix::Mul(m, fMix, uIn, uOut);
      SV::Matrix::MAdd(m, q, 1.0f - fMix, uIn, uOut);
    }
  }
}

VXRESULT CVxSpeakerPan::ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_inputConfig,
                                           VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo, VxReal32* out_pMatrix) {
  if (in_outputConfig.eConfigType == VX_ChannelConfigType_Objects) return VX_InvalidParameter;
  if (in_data.behavioral.spatMode == Vx3DSpatialization_None) {
    ComputeSpeakerMatrix_SpatNone(in_data.behavioral, in_inputConfig, in_outputConfig, in_pInfo, out_pMatrix);
    return VX_Success;
  }
  if (!in_pInfo) return VX_Fail;
  in_inputConfig = VX::PannableConfig(in_inputConfig);
  in_outputConfig = VX::PannableConfig(in_outputConfig);
  VxChannelConfig supported = in_inputConfig;
  if (in_inputConfig.eConfigType == VX_ChannelConfigType_Standard)
    supported = VxChannelConfig::Standard(in_inputConfig.uChannelMask & VX_SPEAKER_SETUP_DEFAULT_PLANE & ~VX_SPEAKER_LOW_FREQUENCY);
  const VxUInt32 uIn = in_inputConfig.uNumChannels, uOut = in_outputConfig.uNumChannels;
  SV::Matrix::Zero(out_pMatrix, uIn, uOut);
  if (supported.uNumChannels > 0) {
    Vx3dData ray = in_data.threeD;
    if (in_data.behavioral.spatMode == Vx3DSpatialization_Position) {
      ray.xform.front = VxVector{0.0f, 0.0f, 1.0f};
      ray.xform.top = VxVector{0.0f, 1.0f, 0.0f};
    }
    ComputeSpeakerMatrices_3DSpat(in_data.behavioral, &ray, 1, in_inputConfig, supported, in_outputConfig,
                                  SV::Matrix::GetRequiredSize(uIn, uOut) / sizeof(VxReal32), in_pInfo, out_pMatrix);
  }
  if (in_inputConfig.HasLFE() && in_outputConfig.HasLFE()) SV::Matrix::GetChannel(out_pMatrix, uIn - 1, uOut)[uOut - 1] = 1.0f;
  return VX_Success;
}

void CVxSpeakerPan::ComputeMultiChannelObjectPositions(VxTransform in_t, VxUInt8 in_eSpatMode, VxChannelConfig in_config,
                                                       VxReal32 in_fSpread, VxReal32* out_pPositions, VxReal32* out_pWeights) {
  // Channel directions in degrees from the front, positive to the right (row n - 1 for n
  // channels); one channel keeps the object's own direction.
  static const VxReal32 kSeventh = 360.0f / 7.0f;
  static const VxReal32 s_chanDirDeg[7][7] = {
      {0},
      {-90, 90},
      {-90, 90, 0},
      {-45, 45, -135, 135},
      {-72, 72, 0, -144, 144},
      {-30, 30, -90, 90, -150, 150},
      {-kSeventh, kSeventh, 0, -2 * kSeventh, 2 * kSeventh, -3 * kSeventh, 3 * kSeventh},
  };
  const VxUInt32 n = in_config.uNumChannels;
  if (n == 0 || n > 7) {
    VX_ASSERT_MSG("in_config.uNumChannels <= 7");
    return;
  }
  if (in_eSpatMode == Vx3DSpatialization_Position) {
    in_t.front = VxVector{0.0f, 0.0f, 1.0f};
    in_t.top = VxVector{0.0f, 1.0f, 0.0f};
  }
  alignas(16) VxReal32 pts[4 * 8];
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxReal32 a = s_chanDirDeg[n - 1][i] * 0.017453292f;
    pts[4 * i] = n == 1 ? 0.0f : std::sin(a);
    pts[4 * i + 1] = 0.0f;
    pts[4 * i + 2] = n == 1 ? 0.0f : std::cos(a);
    pts[4 * i + 3] = 0.0f;
  }
  if (n % 4 == 0)
    SpeakerPan::TransformSampledSphereWithRotationSIMD(pts, n, in_t, in_fSpread, out_pPositions, out_pWeights);
  else
    SpeakerPan::TransformSampledSphereWithRotationScalar(pts, n, in_t, in_fSpread, out_pPositions, out_pWeights);
  const VxVector& p = in_t.position;
  const VxReal32 d = std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z);
  if (d >= 1.1920929e-7f)
    for (VxUInt32 i = 0; i < 4 * n; ++i) out_pPositions[i] *= d;
}

namespace SpeakerPan {
namespace MultiDirection {

VxReal32 ComputeOverlap(VxReal32 in_fCosine, VxReal32 in_fSpreadA, VxReal32 in_fSpreadB) {
  const VxReal32 D = 2.0f * (in_fSpreadA + in_fSpreadB);
  const VxReal32 fDen = D - 2.0f * std::fabs(in_fSpreadA - in_fSpreadB);  // 4 min(a, b)
  if (!(fDen > 0.0f)) return in_fCosine >= 1.0f ? 1.0f : 0.0f;
  const VxReal32 o = (in_fCosine + D - 1.0f) / fDen;
  return o < 0.0f ? 0.0f : (o > 1.0f ? 1.0f : o);
}

void GetMultiDirObjectNormalizationGains(VxUInt32 in_uNumRays, const VxVector* in_pDirections, const VxReal32* in_pSpreads,
                                         const VxReal32* in_pVolumes, VxReal32* out_pGains) {
  for (VxUInt32 j = 0; j < in_uNumRays; ++j)
    if (!(in_pSpreads[j] >= k_minSpread && in_pVolumes[j] >= k_minVolume))
      VX_ASSERT_MSG("in_spreads[j] >= k_minSpread && in_volumes[j] >= k_minVolume");
  for (VxUInt32 i = 0; i < in_uNumRays; ++i) {
    const VxReal32 fOwn = in_pSpreads[i] * in_pVolumes[i] * in_pVolumes[i];
    VxReal32 fSum = 0.0f;
    for (VxUInt32 j = 0; j < in_uNumRays; ++j) {
      const VxVector& a = in_pDirections[i];
      const VxVector& b = in_pDirections[j];
      const VxReal32 o = i == j ? 1.0f : ComputeOverlap(a.X * b.X + a.Y * b.Y + a.Z * b.Z, in_pSpreads[i], in_pSpreads[j]);
      fSum += in_pSpreads[j] * in_pVolumes[j] * in_pVolumes[j] * o;
    }
    out_pGains[i] = fSum > 0.0f ? fOwn / fSum : 1.0f;
  }
}

}  // namespace MultiDirection
}  // namespace SpeakerPan
