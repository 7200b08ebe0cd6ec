// VxFilterCutoffMapping: the authoring scale of the voice and connection filters (0 to 100) to
// a cutoff frequency in Hz. Pure arithmetic in 32-bit floats; no allocation, no lock.
#pragma once

#include "base/VxTypes.h"

namespace VxFilterCutoffMapping {

// About 1.09^x through the float's bit pattern and one quadratic (x > −37).
VxReal32 FastPowOfBeta(VxReal32 in_fX);
// 20000 Hz at 0 down to 7000 Hz just below 30 in a straight line, then 16.8 × 1.09^(100 − v);
// never above 0.45 × the rate.
VxReal32 _EvalCutoff(VxReal32 in_fValue, VxUInt32 in_uSampleRate);

}  // namespace VxFilterCutoffMapping
