// CVxIndexable: the reference-counted base of every object the engine finds by ID. Each object is
// registered in one category of the object index (CVxAudioLibIndex) and removes itself from it
// when its last reference goes.
#pragma once

#include "base/VxAssert.h"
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

  // Kind codes of Category(), a numbering of their own. Bus is never returned by a class: MIDI
  // note playback uses it to refuse a node.
  enum ObjCategory : VxUInt32 {
    ObjCategory_Default = 0,
    ObjCategory_Sound = 4,
    ObjCategory_Action = 6,
    ObjCategory_MusicTrack = 8,
    ObjCategory_MusicNode = 9,
    ObjCategory_Bus = 11,
    ObjCategory_DynamicSequence = 12
  };

  VxUniqueID ID() const { return m_uID; }
  VxUniqueID& IDRef() { return m_uID; }
  // An ID is given once, or cleared: replacing a valid ID by another is a programming error
  // (giving the same one again is harmless).
  void SetID(VxUniqueID in_uID) {
    VX_ASSERT(m_uID == VX_INVALID_UNIQUE_ID || in_uID == VX_INVALID_UNIQUE_ID || in_uID == m_uID);
    m_uID = in_uID;
  }

  // Atomically adds one reference; the new count. Lock-free.
  VxInt32 AddRef() { return __atomic_add_fetch(&m_lRef, 1, __ATOMIC_SEQ_CST); }
  // Drops one reference. True while the object lives on; false when this release destroyed it
  // (inside the destruction of another object on this thread: queued for destruction right after
  // that one, so that chains of objects releasing each other never nest).
  // A release that is not the last is one lock-free decrement. The last one goes through
  // RemoveFromIndex, which makes the final decrement under the category's write lock, so that a
  // lookup in progress (which holds the read lock) never takes a reference on an object being
  // destroyed: takes that lock (blocks while a writer holds it), then the global lock for the
  // destruction, and frees memory when the object dies. Not for the audio thread's hot path.
  bool Release();
  // Drops in_iCount references (at least 1): one lock-free subtraction while more remain, else
  // one at a time as Release does. The same answer as Release for the last of them.
  bool ReleaseMany(VxInt32 in_iCount);

  VxInt32 GetRefCount() const { return __atomic_load_n(&m_lRef, __ATOMIC_SEQ_CST); }

  // A bank lists the object among its loaded items (true), or is about to drop the reference it
  // held for that (false). Objects whose own playback holds references on them end that
  // playback once no bank holds them any more. Bank thread, global lock held for the release.
  virtual void OnBankHold(bool /*in_bHeld*/) {}

  // The category the object lives in (one of IndexCategory).
  virtual VxUInt32 IndexCategoryOf() const = 0;
  // The object's kind code (ObjCategory).
  virtual VxUInt32 Category() const { return ObjCategory_Default; }

  CVxIndexable* pNextItem;  // chain link of the category's hash list

 protected:
  explicit CVxIndexable(VxUniqueID in_uID = 0) : pNextItem(nullptr), m_uID(in_uID), m_lRef(1) {}
  virtual ~CVxIndexable() {}
  // Frees the object once it has left its category (the release operation of each type).
  virtual void DestroyIndexable() = 0;
  // Called with what may be the last reference: takes the object out of its category and
  // destroys it unless it was referenced again meanwhile. True when it lives on.
  virtual bool RemoveFromIndex() { return InternalRemove(IndexCategoryOf()); }
  // The body of every RemoveFromIndex: under the category's write lock, drops the reference; when
  // none is left, removes the ID (objects without an ID were never indexed and are only
  // destroyed), then destroys the object under the global lock. True when it lives on.
  bool InternalRemove(VxUInt32 in_uCategory);

 private:
  VxUniqueID m_uID;
  VxInt32 m_lRef;
};

// The base of classes whose index category is fixed.
template <VxUInt32 N>
class CVxIndexableObj : public CVxIndexable {
 public:
  VxUInt32 IndexCategoryOf() const override { return N; }

 protected:
  explicit CVxIndexableObj(VxUniqueID in_uID = 0) : CVxIndexable(in_uID) {}
  bool RemoveFromIndex() override { return InternalRemove(N); }
};
