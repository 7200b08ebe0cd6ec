// VxRamp: a gain over one buffer as the pair (gain at its start, gain at its end); the mixing
// kernels interpolate between them. Plain value type.
#pragma once

#include "base/VxTypes.h"

struct VxRamp {
  VxReal32 fPrev;  // gain at the start of the buffer
  VxReal32 fNext;  // gain at its end

  VxRamp() : fPrev(1.0f), fNext(1.0f) {}
  VxRamp(VxReal32 in_fPrev, VxReal32 in_fNext) : fPrev(in_fPrev), fNext(in_fNext) {}

  bool operator==(const VxRamp& in_other) const { return fPrev == in_other.fPrev && fNext == in_other.fNext; }
  bool operator!=(const VxRamp& in_other) const { return !(*this == in_other); }
  // Scales both ends.
  VxRamp operator*(const VxRamp& in_other) const { return VxRamp(fPrev * in_other.fPrev, fNext * in_other.fNext); }
};

static_assert(sizeof(VxRamp) == 8, "VxRamp is two floats, previous then next");
