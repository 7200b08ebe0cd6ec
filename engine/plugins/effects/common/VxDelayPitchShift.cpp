#include "plugins/effects/common/VxDelayPitchShift.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "base/VxAssert.h"
#include "bus/IVxPluginMemAlloc.h"

namespace VX {
namespace DSP {

namespace {
// A bound on the line length so that a huge delay time cannot overflow the conversion.
constexpr VxReal32 kMaxDelaySamples = 16777216.0f;
}  // namespace

VxUInt32 VxDelayPitchShift::ComputeDelayLength(VxReal32 in_fDelayTimeMs, VxUInt32 in_uSampleRate) {
  const VxReal32 f = std::floor((in_fDelayTimeMs * 0.001f) * (VxReal32)in_uSampleRate);
  VxUInt32 L = f >= (VxReal32)kMinDelayLength ? (f < kMaxDelaySamples ? (VxUInt32)f : (VxUInt32)kMaxDelaySamples) : kMinDelayLength;
  return (L + 3) & ~3u;
}

VXRESULT VxDelayPitchShift::Init(IVxPluginMemAlloc* in_pAllocator, VxReal32 in_fDelayTimeMs, VxUInt32 in_uNumChannels,
                                 VxUInt32 in_uSampleRate) {
  m_uDelayLength = ComputeDelayLength(in_fDelayTimeMs, in_uSampleRate);
  m_fIncrement = 0.0f;
  m_uNumChannels = 0;
  if (in_uNumChannels == 0) return VX_Success;
  m_pfReadOffsets = static_cast<VxReal32*>(in_pAllocator->Malloc(sizeof(VxReal32) * in_uNumChannels, __FILE__, __LINE__));
  if (!m_pfReadOffsets) return VX_InsufficientMemory;
  void* p = in_pAllocator->Malloc(sizeof(CVxDelayLineMemory<VxReal32>) * in_uNumChannels, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_pLines = static_cast<CVxDelayLineMemory<VxReal32>*>(p);
  m_uNumChannels = in_uNumChannels;
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
    new (&m_pLines[c]) CVxDelayLineMemory<VxReal32>();
    m_pfReadOffsets[c] = 0.0f;
  }
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) {
    const VXRESULT eResult = m_pLines[c].Init(in_pAllocator, m_uDelayLength, 1, true);
    if (eResult != VX_Success) return eResult;
  }
  return VX_Success;
}

void VxDelayPitchShift::Term(IVxPluginMemAlloc* in_pAllocator) {
  if (m_pLines) {
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_pLines[c].Term(in_pAllocator);
    in_pAllocator->Free(m_pLines);
  }
  if (m_pfReadOffsets) in_pAllocator->Free(m_pfReadOffsets);
  m_pLines = nullptr;
  m_pfReadOffsets = nullptr;
  m_uNumChannels = 0;
}

void VxDelayPitchShift::Reset() {
  for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_pLines[c].Reset();
}

void VxDelayPitchShift::SetPitchFactor(VxReal32 in_fFactor) {
  if (in_fFactor == 1.0f) {
    m_fIncrement = 0.0f;
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_pfReadOffsets[c] = 0.0f;
    return;
  }
  // A factor outside the range (or not a number) would let one sample's drift pass the line's
  // single wrap and read outside it.
  VxReal32 r = in_fFactor >= kMinPitchFactor ? in_fFactor : kMinPitchFactor;
  r = r <= kMaxPitchFactor ? r : kMaxPitchFactor;
  m_fIncrement = 1.0f - r;
}

void VxDelayPitchShift::ProcessChannel(const VxReal32* in_pfIn, VxReal32* out_pfOut, VxUInt32 in_uFrames, VxUInt32 in_uChannel) {
  if (in_uChannel >= m_uNumChannels || !m_pLines[in_uChannel].IsComplete()) return;
  CVxDelayLineMemory<VxReal32>& line = m_pLines[in_uChannel];
  VxReal32* pfDelay = line.GetChannel(0);
  VX_ASSERT(((uintptr_t)pfDelay & 0xF) == 0 && "((VxUIntPtr)pfDelay & 0xF) == 0");
  const VxUInt32 L = m_uDelayLength;
  const VxReal32 fL = (VxReal32)L, H = (VxReal32)(L / 2), fInvH = 1.0f / H, s = m_fIncrement;
  VxReal32 D = m_pfReadOffsets[in_uChannel];
  VxUInt32 w = line.GetWritePos();
  VxUInt32 uDone = 0;
  while (uDone < in_uFrames) {
    const VxUInt32 uFramesToProcess = (in_uFrames - uDone) < (L - w) ? (in_uFrames - uDone) : (L - w);
    VX_ASSERT((uFramesToProcess % 4) == 0 && "(uFramesToProcess % 4) == 0");
    for (VxUInt32 n = 0; n < uFramesToProcess; ++n) {
      VxReal32 t = D + s, t2 = t + H;
      if (t >= fL) t -= fL;
      if (t < 0.0f) t += fL;
      if (t2 >= fL) t2 -= fL;
      if (t2 < 0.0f) t2 += fL;
      D = t;
      const VxReal32 fw = (VxReal32)w;
      const VxReal32 q1 = fw - D, q2 = fw - t2;
      const VxReal32 fl1 = std::floor(q1), fl2 = std::floor(q2);
      VxInt32 i1 = (VxInt32)fl1, i2 = (VxInt32)fl2;
      if (i1 >= (VxInt32)L) i1 -= L;
      if (i1 < 0) i1 += L;
      if (i2 >= (VxInt32)L) i2 -= L;
      if (i2 < 0) i2 += L;
      VxUInt32 j1 = (VxUInt32)i1 + 1, j2 = (VxUInt32)i2 + 1;
      if (j1 == L) j1 = 0;
      if (j2 == L) j2 = 0;
      const VxReal32 phi = q1 - fl1;
      const VxReal32 a1 = pfDelay[i1] * (1.0f - phi) + pfDelay[j1] * phi;
      const VxReal32 a2 = pfDelay[i2] * (1.0f - phi) + pfDelay[j2] * phi;
      const VxReal32 x = in_pfIn[uDone + n];
      out_pfOut[uDone + n] = a1 + (a2 - a1) * std::fabs(D - H) * fInvH;
      pfDelay[w] = x;
      ++w;
    }
    uDone += uFramesToProcess;
    if (w >= L) w = 0;
  }
  line.SetWritePos(w);
  m_pfReadOffsets[in_uChannel] = D;
}

}  // namespace DSP
}  // namespace VX
