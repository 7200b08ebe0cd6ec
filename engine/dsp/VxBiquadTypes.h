// The biquad records shared by the filter kernels, the voice filter and plug-ins: the five
// coefficients of a filter normalised to a0 = 1, and one channel's direct-form-I history.
// Plain values; the caller owns them and keeps them between calls.
#pragma once

#include "base/VxTypes.h"

namespace VX {

// y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2]
struct VxBiquadCoefficients {
  VxReal32 fB0;
  VxReal32 fB1;
  VxReal32 fB2;
  VxReal32 fA1;
  VxReal32 fA2;

  VxBiquadCoefficients() : fB0(1.0f), fB1(0.0f), fB2(0.0f), fA1(0.0f), fA2(0.0f) {}
  VxBiquadCoefficients(VxReal32 in_fB0, VxReal32 in_fB1, VxReal32 in_fB2, VxReal32 in_fA1, VxReal32 in_fA2)
      : fB0(in_fB0), fB1(in_fB1), fB2(in_fB2), fA1(in_fA1), fA2(in_fA2) {}
};

// All zero is a filter at rest.
struct VxBiquadMemories {
  VxReal32 fY2;  // y[n−2]
  VxReal32 fY1;  // y[n−1]
  VxReal32 fX2;  // x[n−2]
  VxReal32 fX1;  // x[n−1]

  VxBiquadMemories() : fY2(0.0f), fY1(0.0f), fX2(0.0f), fX1(0.0f) {}
};

static_assert(sizeof(VxBiquadCoefficients) == 20, "five floats");
static_assert(sizeof(VxBiquadMemories) == 16, "four floats");

}  // namespace VX
