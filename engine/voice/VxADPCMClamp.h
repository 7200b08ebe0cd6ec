// The clamps both ADPCM decoders run once per sample, shaped for the two chains a decoder carries
// from sample to sample (the predicted value and the step index or level): the common case costs
// an add and, for an index, one conditional move; the rare overflows take a branch that real
// content almost never takes. Pure inline arithmetic: no state, any thread.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace Adpcm {

// in_iValue clamped to −32768..32767. Only a prediction that overshoots full scale leaves the
// range, so the test is a branch predicted not taken, off the value's chain.
VX_FORCEINLINE VxInt32 ClampToI16(VxInt32 in_iValue) {
  if (__builtin_expect((VxUInt32)(in_iValue + 32768) > 65535u, 0)) return in_iValue < 0 ? -32768 : 32767;
  return in_iValue;
}

// in_iIndex + in_iAdjust clamped to 0..in_iMax. The bottom is reached all through quiet passages,
// so it stays a conditional move; the top only by the loudest, steepest transients, so it is a
// branch predicted not taken.
VX_FORCEINLINE VxInt32 StepIndex(VxInt32 in_iIndex, VxInt32 in_iAdjust, VxInt32 in_iMax) {
  VxInt32 i = in_iIndex + in_iAdjust;
  i = i < 0 ? 0 : i;
  if (__builtin_expect(i > in_iMax, 0)) i = in_iMax;
  return i;
}

}  // namespace Adpcm
}  // namespace VX
