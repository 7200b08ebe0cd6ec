// Helpers of the kernel builds that do not depend on the vector back-end: channel offsets,
// sample conversions, small limits. Inline; no allocation, no state.
#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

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

// The four-frame expansion of one channel's recursion: eight weight groups, each giving the
// weight of one term in outputs y[n] .. y[n+3] (the mono layout of the DSP helpers):
// group 0 x[n+k] (b0), 1 x[n+2], 2 x[n+1], 3 x[n], 4 x[n−1], 5 x[n−2], 6 y[n−1], 7 y[n−2].
inline void ExpandBiquad(VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2,
                         VxReal32 out_groups[8][4]) {
  const VxReal32 A1 = -in_fA1, A2 = -in_fA2;
  const VxReal32 h1 = in_fB1 + A1 * in_fB0;
  const VxReal32 h2 = in_fB2 + A1 * h1 + A2 * in_fB0;
  const VxReal32 h3 = A1 * h2 + A2 * h1;
  VxReal32 P[4], Q[4], R[4], S[4];
  P[0] = in_fB1;
  P[1] = in_fB2 + A1 * in_fB1;
  Q[0] = in_fB2;
  Q[1] = A1 * in_fB2;
  R[0] = A1;
  R[1] = A1 * A1 + A2;
  S[0] = A2;
  S[1] = A1 * A2;
  for (int k = 2; k < 4; ++k) {
    P[k] = A1 * P[k - 1] + A2 * P[k - 2];
    Q[k] = A1 * Q[k - 1] + A2 * Q[k - 2];
    R[k] = A1 * R[k - 1] + A2 * R[k - 2];
    S[k] = A1 * S[k - 1] + A2 * S[k - 2];
  }
  const VxReal32 g[8][4] = {
      {in_fB0, in_fB0, in_fB0, in_fB0},
      {0.0f, 0.0f, 0.0f, h1},
      {0.0f, 0.0f, h1, h2},
      {0.0f, h1, h2, h3},
      {P[0], P[1], P[2], P[3]},
      {Q[0], Q[1], Q[2], Q[3]},
      {R[0], R[1], R[2], R[3]},
      {S[0], S[1], S[2], S[3]},
  };
  std::memcpy(out_groups, g, sizeof(g));
}

}  // namespace DspCommon
}  // namespace VX
