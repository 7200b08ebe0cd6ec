// One property that states may drive on an object: its key (property ID in the low byte, index
// in the high byte), how group values combine (VxRtpcAccum) and whether its values are decibels.
#pragma once

#include "base/VxSortedKeyArray.h"
#include "base/VxTypes.h"

struct VxStatePropertyInfo {
  VxUInt16 key = 0xFFFF;
  VxUInt8 accum = 2;  // additive
  bool bInDb = false;

  // The packed form that a state fade carries as its target: bits 0-15 the key, 16-23 the
  // accumulation, bit 24 the decibel flag.
  VxUInt32 ToUInt() const { return (VxUInt32)key | ((VxUInt32)accum << 16) | ((VxUInt32)(bInDb ? 1 : 0) << 24); }
  static VxStatePropertyInfo FromUInt(VxUInt32 in_u) {
    VxStatePropertyInfo p;
    p.key = (VxUInt16)(in_u & 0xFFFF);
    p.accum = (VxUInt8)((in_u >> 16) & 0xFF);
    p.bInDb = ((in_u >> 24) & 1) != 0;
    return p;
  }
};

// An object's state properties in increasing key order (the order banks list them in), searched
// by halves. Storage in category "Object".
typedef VxSortedKeyArray<VxUInt16, VxStatePropertyInfo> VxStatePropertyArray;
