// Audio objects as a 3D-audio sink receives them: each a buffer with its own identity and 3D
// position, handed over once per frame in a list. Plain records; the lists' arrays are borrowed
// for the call.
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

// One frame's objects: uNumObjects entries of two parallel arrays.
struct VxAudioObjects {
  VxUInt32 uNumObjects = 0;
  VxAudioBuffer** ppObjectBuffers = nullptr;
  VxAudioObject** ppObjects = nullptr;
};
