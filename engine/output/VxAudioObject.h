// An audio object as a 3D-audio sink receives it (beside its buffer, in VxAudioObjects): its
// identity and 3D position. Plain record.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"
#include "lower/VxRamp.h"

struct VxAudioBuffer;

constexpr VxUInt64 VX_INVALID_AUDIO_OBJECT_ID = ~0ULL;

struct VxAudioObject {
  // The object's ID (a split channel carries its index in bits 56..63).
  VxUInt64 key = VX_INVALID_AUDIO_OBJECT_ID;
  struct Positioning {
    struct ThreeD {
      VxWorldTransform xform;  // position in game units
      VxReal32 spread = 0.0f;
      VxReal32 focus = 0.0f;
    } threeD;
  } positioning;
  VxRamp cumulativeGain;
  VxUInt32 instigatorID = 0;
  VxUInt8 priority = 50;
};
