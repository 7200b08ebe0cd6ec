// CVxVirtualAcousticsMgr: finds the acoustic textures (surface absorption sets) that banks load
// into the virtual-acoustics category of the object index. Only the lookup exists so far.
#pragma once

#include "base/VxTypes.h"

class CVxIndexable;

class CVxVirtualAcousticsMgr {
 public:
  // The texture of that ID with one reference (the caller releases it), or null. Takes the
  // category's read lock for the lookup; no allocation.
  static CVxIndexable* GetAcousticTexture(VxUniqueID in_textureID);
};
