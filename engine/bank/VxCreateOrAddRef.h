// The object readers' find-or-create step, shared by the bank reader and the music bank items.
#pragma once

#include "soundengine/VxAudioLibIndex.h"

// Finds the object of the ID with one more reference, or creates it with in_create and inserts
// it; the caller holds the index's write lock. out_bCreated tells which. Null for ID 0 or when
// memory fails.
template <class F>
CVxIndexable* CreateOrAddRefLocked(CVxIndexBase& io_index, VxUInt32 in_id, bool& out_bCreated, F in_create) {
  out_bCreated = false;
  if (in_id == VX_INVALID_UNIQUE_ID) return nullptr;
  if (CVxIndexable* pExisting = io_index.AddRefUnsafe(in_id)) return pExisting;
  CVxIndexable* pObj = in_create();
  if (!pObj) return nullptr;
  pObj->SetID(in_id);
  if (!io_index.AddNewUnsafe(pObj)) {
    pObj->Release();
    return nullptr;
  }
  out_bCreated = true;
  return pObj;
}

// The same under the index's write lock, taken here.
template <class F>
CVxIndexable* CreateOrAddRef(CVxIndexBase& io_index, VxUInt32 in_id, bool& out_bCreated, F in_create) {
  out_bCreated = false;
  if (in_id == VX_INVALID_UNIQUE_ID) return nullptr;
  VxReadWriteLock::AutoWriteLock lock(io_index.Lock());
  return CreateOrAddRefLocked(io_index, in_id, out_bCreated, in_create);
}
