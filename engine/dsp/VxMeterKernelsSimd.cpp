// The engine's build of the meter kernels, on the platform's vector back-end, and the meters'
// non-vector helpers.
#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxMeterKernels.h"
#include "dsp/VxSimd.h"
#include "dsp/VxDspKernelsCommon.h"

namespace VX {
namespace DspSimd {
#include "dsp/VxMeterKernels.inl"
}  // namespace DspSimd

VxKWeightingCoefs ComputeKWeightingCoefs(VxUInt32 in_uSampleRate) {
  VxKWeightingCoefs k;
  const VxReal32 fs = (VxReal32)(in_uSampleRate ? in_uSampleRate : 48000u);
  {
    const VxReal32 w = 9443.0f / fs, A = std::pow(10.0f, 0.1f), alpha = std::sin(w) / 1.42f;
    const VxReal32 c = std::cos(w), beta = 2.0f * std::sqrt(A) * alpha;
    const VxReal32 a0 = (A + 1.0f) - (A - 1.0f) * c + beta;
    k.shelf[0] = A * ((A + 1.0f) + (A - 1.0f) * c + beta) / a0;
    k.shelf[1] = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c) / a0;
    k.shelf[2] = A * ((A + 1.0f) + (A - 1.0f) * c - beta) / a0;
    k.shelf[3] = 2.0f * ((A - 1.0f) - (A + 1.0f) * c) / a0;
    k.shelf[4] = ((A + 1.0f) - (A - 1.0f) * c - beta) / a0;
  }
  {
    const VxReal32 w = 238.76105f / fs, alpha = std::sin(w), c = std::cos(w), a0 = 1.0f + alpha;
    k.highPass[0] = (1.0f + c) / 2.0f / a0;
    k.highPass[1] = -(1.0f + c) / a0;
    k.highPass[2] = k.highPass[0];
    k.highPass[3] = -2.0f * c / a0;
    k.highPass[4] = (1.0f - alpha) / a0;
  }
  return k;
}

void InitKWeightingFilters(VxUInt32 in_uSampleRate, ::DSP::SIMD::BiquadFilter& out_highPass,
                           ::DSP::SIMD::BiquadFilter& out_shelf) {
  const VxKWeightingCoefs k = ComputeKWeightingCoefs(in_uSampleRate);
  out_highPass.SetCoefs(k.highPass[0], k.highPass[1], k.highPass[2], k.highPass[3], k.highPass[4]);
  out_shelf.SetCoefs(k.shelf[0], k.shelf[1], k.shelf[2], k.shelf[3], k.shelf[4]);
  out_highPass.Reset();
  out_shelf.Reset();
}

VxUInt32 ChannelBitToIndex(VxUInt32 in_uChannelBit, VxUInt32 in_uChannelMask) {
  VX_ASSERT(in_uChannelBit != 0 && (in_uChannelBit & (in_uChannelBit - 1)) == 0);
  constexpr VxUInt32 kLfe = 0x8;
  if (in_uChannelBit == kLfe) return (VxUInt32)__builtin_popcount(in_uChannelMask) - 1u;
  return (VxUInt32)__builtin_popcount(in_uChannelMask & ~kLfe & (in_uChannelBit - 1u));
}

}  // namespace VX
