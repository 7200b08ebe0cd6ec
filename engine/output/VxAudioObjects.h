// Audio objects as a 3D-audio sink receives them: each a buffer with its own identity and 3D
// position, handed over once per frame in a list. Plain records; the lists' arrays are borrowed
// for the call.
#pragma once

#include "base/VxTypes.h"

#include "output/VxAudioObject.h"

struct VxAudioBuffer;

// One frame's objects: uNumObjects entries of two parallel arrays.
struct VxAudioObjects {
  VxUInt32 uNumObjects = 0;
  VxAudioBuffer** ppObjectBuffers = nullptr;
  VxAudioObject** ppObjects = nullptr;
};
