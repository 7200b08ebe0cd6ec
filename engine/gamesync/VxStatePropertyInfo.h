// One property that states may drive on an object: its key (property ID in the low byte, index
// in the high byte), how group values combine (VxRtpcAccum) and whether its values are decibels.
#pragma once

#include "base/VxTypes.h"

struct VxStatePropertyInfo {
  VxUInt16 key = 0;
  VxUInt8 accum = 0;
  bool bInDb = false;
};
