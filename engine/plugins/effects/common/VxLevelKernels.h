// Levels of one channel under a linear gain ramp, as the meters of the effects read them: the
// peak magnitude and the mean square of x[k] × (start + k × step). Pure functions; any thread.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace FX {

// max |x[k] × (start + k × step)| over the count (0 for none): the larger of the positive
// maximum and the magnitude of the negative minimum.
inline VxReal32 ComputePeak(const VxReal32* in_p, VxUInt32 in_uCount, VxReal32 in_fStart, VxReal32 in_fStep) {
  VxReal32 fMax = 0.0f, fMin = 0.0f;
  for (VxUInt32 k = 0; k < in_uCount; ++k) {
    const VxReal32 f = in_p[k] * (in_fStart + (VxReal32)k * in_fStep);
    fMax = f > fMax ? f : fMax;
    fMin = f < fMin ? f : fMin;
  }
  return fMax > -fMin ? fMax : -fMin;
}

// Σ (x[k] × (start + k × step))² / count (0 for none).
inline VxReal32 ComputeMeanSquare(const VxReal32* in_p, VxUInt32 in_uCount, VxReal32 in_fStart, VxReal32 in_fStep) {
  if (in_uCount == 0) return 0.0f;
  VxReal32 fSum = 0.0f;
  for (VxUInt32 k = 0; k < in_uCount; ++k) {
    const VxReal32 f = in_p[k] * (in_fStart + (VxReal32)k * in_fStep);
    fSum += f * f;
  }
  return fSum / (VxReal32)in_uCount;
}

}  // namespace FX
}  // namespace VX
