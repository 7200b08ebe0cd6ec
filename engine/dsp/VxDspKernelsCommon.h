// Helpers of the kernel builds that do not depend on the vector back-end: channel offsets,
// sample conversions, small limits. Inline; no allocation, no state.
#pragma once

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"

namespace VX {
namespace DspCommon {

// Largest channel count of a configuration (8-bit count), and the per-call stack arrays sized by it.
constexpr VxUInt32 kMaxChannels = 256;

// Float sample (gain applied) to 16 bits: × 32767, clamped to −32768 .. 32767, truncated toward zero.
inline VxInt16 FloatToInt16(VxReal32 in_fScaled32767) {
  VxReal32 s = in_fScaled32767;
  if (!(s == s)) return 0;
  if (s > 32767.0f) s = 32767.0f;
  if (s < -32768.0f) s = -32768.0f;
  return (VxInt16)(VxInt32)s;
}

// For each standard channel s, the offset of that channel in a deinterleaved pipeline buffer whose
// channels are in_uStride samples apart; fills max(N, F + 1) entries (out_pOffsets holds
// kMaxChannels + 1). The LFE, last in pipeline order, is standard channel F.
inline void PipelineToStandardOffsets(VxUInt32 in_uStride, VxChannelConfig in_config, VxUInt32* out_pOffsets) {
  const VxUInt32 uNum = in_config.uNumChannels;
  if (!in_config.HasLFE()) {
    for (VxUInt32 s = 0; s < uNum; ++s) out_pOffsets[s] = s * in_uStride;
    return;
  }
  // F: the LFE's standard index, the number of front speakers (left, right, centre) present. Counting
  // them, rather than taking 2 plus the centre, keeps layouts with one front side right too.
  const VxUInt32 uF = (VxUInt32)__builtin_popcount(in_config.uChannelMask &
                                                   (VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT | VX_SPEAKER_FRONT_CENTER));
  for (VxUInt32 s = 0; s < uF && s < uNum; ++s) out_pOffsets[s] = s * in_uStride;
  out_pOffsets[uF] = (uNum - 1u) * in_uStride;
  for (VxUInt32 s = uF + 1; s < uNum; ++s) out_pOffsets[s] = (s - 1u) * in_uStride;
}

}  // namespace DspCommon
}  // namespace VX
