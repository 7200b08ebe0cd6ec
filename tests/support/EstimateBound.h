// How far a value that passes through the hardware estimates may lie from its exact value, for
// tests of such values: derived from the estimates' documented bound (base/VxEstimate.h), never
// from what one processor returns.
#pragma once

#include <cmath>

#include "base/VxEstimate.h"

namespace vxtest {

// The relative error of a value that passes through in_n estimates (a square root taken as the
// reciprocal of the reciprocal square root is two; the square of such a value four). Each estimate
// may be off by the bound in either direction, and the errors compound: 1 / (1 - e)^n - 1 covers
// every mix of directions. Float rounding around the estimates is the caller's to add.
inline double EstimateBound(int in_n) { return 1.0 / std::pow(1.0 - static_cast<double>(VxEstimate::kRelError), in_n) - 1.0; }

}  // namespace vxtest
