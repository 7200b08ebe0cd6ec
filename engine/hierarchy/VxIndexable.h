// CVxIndexable: the reference-counted base of every object the engine finds by ID. Each object is
// registered in one category of the object index (CVxAudioLibIndex) and removes itself from it
// when its last reference goes.
#pragma once

#include "base/VxTypes.h"

class CVxIndexBase;

class CVxIndexable {
 public:
  // Index categories, in the order of CVxAudioLibIndex.
  enum IndexCategory : VxUInt32 {
    INDEX_AUDIONODE = 0,
    INDEX_BUS = 1,
    INDEX_EVENT = 2,
    INDEX_ACTION = 3,
    INDEX_LAYER = 4,
    INDEX_ATTENUATION = 5,
    INDEX_MODULATOR = 6,
    INDEX_DYNAMICSEQUENCE = 7,
    INDEX_DIALOGUEEVENT = 8,
    INDEX_FXCUSTOM = 9,
    INDEX_FXSHARESET = 10,
    INDEX_AUDIODEVICE = 11,
    INDEX_VIRTUALACOUSTICS = 12,
    LAST_INDEX = 13
  };

  VxUniqueID ID() const { return m_uID; }
  void SetID(VxUniqueID in_uID) { m_uID = in_uID; }

  // Atomically adds one reference. Lock-free.
  void AddRef() { __atomic_add_fetch(&m_lRef, 1, __ATOMIC_SEQ_CST); }
  // Drops one reference; the last one removes the object from its category and destroys it.
  // The final decrement happens under the category's write lock, so that a lookup in progress
  // cannot take a reference on an object being destroyed: takes that lock (blocks while a writer
  // holds it) and frees memory when the object dies. Not for the audio thread's hot path.
  void Release();

  VxInt32 GetRefCount() const { return __atomic_load_n(&m_lRef, __ATOMIC_SEQ_CST); }

  // The category the object lives in (one of IndexCategory).
  virtual VxUInt32 IndexCategoryOf() const = 0;

  CVxIndexable* pNextItem;  // chain link of the category's hash list

 protected:
  explicit CVxIndexable(VxUniqueID in_uID = 0) : pNextItem(nullptr), m_uID(in_uID), m_lRef(1) {}
  virtual ~CVxIndexable() {}
  // Frees the object once it has left its category (the release operation of each type).
  virtual void DestroyIndexable() = 0;

 private:
  VxUniqueID m_uID;
  VxInt32 m_lRef;
};
