// The delay effect's inner loop: one channel's run of frames against its line, with the wet/dry
// mix, the output level and the feedback each ramped linearly. Two builds of one source: the
// platform's vector back-end (what the effect runs) and the scalar back-end (the reference the
// tests compare it with). Touches only the memory it is given; no allocation, no lock.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace DSP {

// Frame k of the run is frame in_uFirstFrame + k of the buffer, whose ramps are start + frame ×
// step. For each frame: y = line, x = input; output g (w y + (1 − w) x); line = x + f y. Four
// frames a step, then the last one to three one by one with the same ramps.
struct DelayRamps {
  VxReal32 fWet, fWetStep;
  VxReal32 fLevel, fLevelStep;
  VxReal32 fFeedback, fFeedbackStep;
};

namespace DelaySimd {
void ProcessDelayRun(VxReal32* io_pSamples, VxReal32* io_pLine, VxUInt32 in_uFrames, VxUInt32 in_uFirstFrame,
                     const DelayRamps& in_ramps);
}
namespace DelayScalar {
void ProcessDelayRun(VxReal32* io_pSamples, VxReal32* io_pLine, VxUInt32 in_uFrames, VxUInt32 in_uFirstFrame,
                     const DelayRamps& in_ramps);
}

}  // namespace DSP
}  // namespace VX
