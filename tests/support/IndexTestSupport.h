// Puts an object into an index category as a bank load would: under the category's write lock.
#pragma once

#include "soundengine/VxAudioLibIndex.h"

namespace vxtest {

// True when the object went in (false when its ID was already present or there was no room).
inline bool AddToIndex(CVxIndexBase& io_idx, CVxIndexable* in_pObj) {
  bool bExists = false;
  io_idx.Lock().WriteLock();
  const bool bAdded = io_idx.AddUnsafe(in_pObj, bExists);
  io_idx.Lock().WriteUnlock();
  return bAdded;
}

}  // namespace vxtest
