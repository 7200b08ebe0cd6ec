// Ramped mixes of one channel's float samples in place with other channels: io = io · g0 +
// in1 · g1 + in2 · g2 (Mix3Interp), or io = io · dry + Σ input · gain over up to eight inputs
// (MixInterp, the room reverb's output mix), each gain moving linearly from its start to its end
// over the frames (frame i gets start + i · (end − start) / n). Nothing here allocates or locks;
// any thread.
#pragma once

#include "base/VxTypes.h"

namespace DSP {

void Mix3Interp(VxReal32* io_pfInOut, const VxReal32* in_pfInput1, const VxReal32* in_pfInput2, VxUInt32 in_uNumFrames,
                VxReal32 in_fGain0Start, VxReal32 in_fGain0End, VxReal32 in_fGain1Start, VxReal32 in_fGain1End,
                VxReal32 in_fGain2Start, VxReal32 in_fGain2End);

// One channel's ramped terms: the channel's own gain (dry) and up to kMaxTerms inputs, each with
// its start and end gain. The terms are summed in their order.
struct MixTerms {
  static constexpr int kMaxTerms = 8;
  const VxReal32* in[kMaxTerms];
  VxReal32 g0[kMaxTerms], g1[kMaxTerms];
  int n = 0;
  VxReal32 d0 = 1.0f, d1 = 1.0f;
};
void MixInterp(VxReal32* io_pfInOut, VxUInt32 in_uNumFrames, const MixTerms& in_terms);

}  // namespace DSP
