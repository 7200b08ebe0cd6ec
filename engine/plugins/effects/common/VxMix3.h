// A three-input mix of one channel's float samples in place: io = io · g0 + in1 · g1 + in2 · g2,
// each gain moving linearly from its start to its end over the frames (frame i gets
// start + i · (end − start) / n). Nothing here allocates or locks; any thread.
#pragma once

#include "base/VxTypes.h"

namespace DSP {

void Mix3Interp(VxReal32* io_pfInOut, const VxReal32* in_pfInput1, const VxReal32* in_pfInput2, VxUInt32 in_uNumFrames,
                VxReal32 in_fGain0Start, VxReal32 in_fGain0End, VxReal32 in_fGain1Start, VxReal32 in_fGain1End,
                VxReal32 in_fGain2Start, VxReal32 in_fGain2End);

}  // namespace DSP
