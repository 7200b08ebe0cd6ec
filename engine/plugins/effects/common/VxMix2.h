// Two-input mixes of one channel's float samples: out = in1 · g1 + in2 · g2, with constant gains
// or gains ramped across the buffer (frame i gets start + i · (end − start) / n). Nothing here
// allocates or locks; any thread.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace DSP {

// Constant gains; in_uNumFrames a multiple of 4.
void Mix2(const VxReal32* in_pfInput1, const VxReal32* in_pfInput2, VxReal32* out_pfOutput, VxReal32 in_fGain1,
          VxReal32 in_fGain2, VxUInt32 in_uNumFrames);
void Mix2(VxReal32* io_pfInput1, const VxReal32* in_pfInput2, VxReal32 in_fGain1, VxReal32 in_fGain2,
          VxUInt32 in_uNumFrames);

// Ramped gains (Mix2 when both are constant); the output is neither input.
void Mix2Interp(const VxReal32* in_pfInput1, const VxReal32* in_pfInput2, VxReal32* out_pfOutput,
                VxReal32 in_fGain1Start, VxReal32 in_fGain1End, VxReal32 in_fGain2Start, VxReal32 in_fGain2End,
                VxUInt32 in_uNumFrames);
// Ramped gains in place on the first input.
void Mix2Interp(VxReal32* io_pfInput1, const VxReal32* in_pfInput2, VxReal32 in_fGain1Start, VxReal32 in_fGain1End,
                VxReal32 in_fGain2Start, VxReal32 in_fGain2End, VxUInt32 in_uNumFrames);
// Constant gains in place, frame by frame for any frame count.
void Mix2Interp(VxReal32* io_pfInput1, const VxReal32* in_pfInput2, VxReal32 in_fGain1, VxReal32 in_fGain2,
                VxUInt32 in_uNumFrames);

}  // namespace DSP
}  // namespace VX
