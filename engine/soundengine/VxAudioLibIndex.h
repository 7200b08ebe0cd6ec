// CVxAudioLibIndex: the object index. One category per kind of object found by ID (sounds and
// containers, busses, events, actions, effects, dynamic sequences ...), each a hash list keyed by
// the object's 32-bit ID and guarded by its own reader-writer lock. Created first among the
// engine's managers and destroyed last; the objects are reference-counted CVxIndexables.
#pragma once

#include "base/VxHashList.h"
#include "hierarchy/VxIndexable.h"
#include "soundengine/VxReadWriteLock.h"

// IDs with this bit set name objects the engine made itself (a source plug-in's sound and effect).
constexpr VxUniqueID VX_TEMP_OBJECT_ID_BIT = 0x80000000u;

class CVxIndexBase {
 public:
  struct VxIndexKeyPolicy {
    static VxUniqueID Key(const CVxIndexable* in_pItem) { return in_pItem->ID(); }
  };
  typedef VxHashListBare<VxUniqueID, CVxIndexable, VxArrayAllocatorNoAlign<VxMemID_SoundEngine>, VxIndexKeyPolicy>
      MapType;

  static constexpr VxUInt32 kNumBuckets = 11;

  CVxIndexBase() {}
  ~CVxIndexBase() {}

  // Allocates the buckets; false when memory fails. Not for the audio thread.
  bool Init() { return m_mapIDToPtr.Init(kNumBuckets); }
  // Frees the buckets; every object must have left the category.
  void Term();

  // Takes the read lock for the find-and-reference only; the object with one more reference, or
  // null. Blocks only while a writer holds the category.
  CVxIndexable* AddRefIndexable(VxUniqueID in_uID) {
    VxReadWriteLock::AutoReadLock lock(m_IndexLock);
    return AddRefUnsafe(in_uID);
  }
  // The same; the caller holds the lock. Lock-free, no allocation.
  CVxIndexable* AddRefUnsafe(VxUniqueID in_uID) {
    CVxIndexable* pObj = m_mapIDToPtr.Exists(in_uID);
    if (pObj) pObj->AddRef();
    return pObj;
  }

  // Inserts under the write lock held by the caller. On failure (ID present, no room) the object's
  // ID is reset to 0 and false returned; out_bAlreadyExists tells which. May grow the buckets.
  bool AddUnsafe(CVxIndexable* in_pObj, bool& out_bAlreadyExists);
  // The same for an object whose ID the caller has just looked up under this same write lock and
  // not found: no second look. False when the buckets cannot grow (the ID is reset to 0).
  bool AddNewUnsafe(CVxIndexable* in_pObj);
  // Removes the object of the ID (only that object). The caller holds the write lock.
  void RemoveUnsafe(VxUniqueID in_uID, const CVxIndexable* in_pObj = nullptr);

  // Creates an object of type T with T::Create(in_uID, in_args...) under the write lock, sets its
  // ID and adds it. Null for ID 0, a failed creation or an ID already present (out_bAlreadyExists).
  // Allocates.
  template <class T, class... ARGS>
  T* CreateInIndex(VxUniqueID in_uID, bool& out_bAlreadyExists, ARGS... in_args) {
    out_bAlreadyExists = false;
    if (in_uID == VX_INVALID_UNIQUE_ID) return nullptr;
    VxReadWriteLock::AutoWriteLock lock(m_IndexLock);
    T* pObj = T::Create(in_uID, in_args...);
    if (!pObj) return nullptr;
    pObj->SetID(in_uID);
    if (!AddUnsafe(pObj, out_bAlreadyExists)) {
      pObj->Release();
      return nullptr;
    }
    return pObj;
  }

  // The object of the ID with one more reference, else a new T made by T::Create(in_uID,
  // in_args...) and added (its one reference the caller's). A writer that added the ID between
  // the look-up and the creation wins: its object is referenced instead. Null for ID 0 or when
  // memory fails. Takes the read lock, then the write lock, never both. Allocates.
  template <class T, class... ARGS>
  CVxIndexable* AddRefOrCreate(VxUniqueID in_uID, ARGS... in_args) {
    if (CVxIndexable* pFound = AddRefIndexable(in_uID)) return pFound;
    if (in_uID == VX_INVALID_UNIQUE_ID) return nullptr;
    VxReadWriteLock::AutoWriteLock lock(m_IndexLock);
    T* pObj = T::Create(in_uID, in_args...);
    if (!pObj) return nullptr;
    pObj->SetID(in_uID);
    bool bAlreadyExists = false;
    if (AddUnsafe(pObj, bAlreadyExists)) return pObj;
    pObj->Release();
    return bAlreadyExists ? AddRefUnsafe(in_uID) : nullptr;
  }

  VxReadWriteLock& Lock() { return m_IndexLock; }
  MapType& Map() { return m_mapIDToPtr; }
  VxUInt32 Length() const { return m_mapIDToPtr.Length(); }

  VxReadWriteLock m_IndexLock;
  MapType m_mapIDToPtr;
};

// Typed view of a category.
template <class T>
class CVxIndexItem : public CVxIndexBase {
 public:
  T* GetPtrAndAddRef(VxUniqueID in_uID) { return static_cast<T*>(AddRefIndexable(in_uID)); }
};

// A read lock on one category for the scope (walks).
class AutoIndexReadLock {
 public:
  explicit AutoIndexReadLock(CVxIndexBase& in_index) : m_lock(in_index.Lock()) {}

 private:
  VxReadWriteLock::AutoReadLock m_lock;
};

class CVxAudioLibIndex {
 public:
  CVxAudioLibIndex() {}
  ~CVxAudioLibIndex() {}

  // Initialises the 13 categories in order; false at the first that cannot allocate.
  bool Init();
  // Releases what is left of the virtual-acoustics category, then terminates every category
  // (each must be empty).
  void Term();

  CVxIndexBase& GetIndex(VxUInt32 in_idx);

  CVxIndexBase& GetAudioNode() { return m_idx[CVxIndexable::INDEX_AUDIONODE]; }
  CVxIndexBase& GetBusses() { return m_idx[CVxIndexable::INDEX_BUS]; }
  CVxIndexBase& GetEvents() { return m_idx[CVxIndexable::INDEX_EVENT]; }
  CVxIndexBase& GetActions() { return m_idx[CVxIndexable::INDEX_ACTION]; }
  CVxIndexBase& GetLayers() { return m_idx[CVxIndexable::INDEX_LAYER]; }
  CVxIndexBase& GetAttenuations() { return m_idx[CVxIndexable::INDEX_ATTENUATION]; }
  CVxIndexBase& GetModulators() { return m_idx[CVxIndexable::INDEX_MODULATOR]; }
  CVxIndexBase& GetDynamicSequences() { return m_idx[CVxIndexable::INDEX_DYNAMICSEQUENCE]; }
  CVxIndexBase& GetDialogueEvents() { return m_idx[CVxIndexable::INDEX_DIALOGUEEVENT]; }
  CVxIndexBase& GetFxCustom() { return m_idx[CVxIndexable::INDEX_FXCUSTOM]; }
  CVxIndexBase& GetFxShareSet() { return m_idx[CVxIndexable::INDEX_FXSHARESET]; }
  CVxIndexBase& GetFxAudioDevice() { return m_idx[CVxIndexable::INDEX_AUDIODEVICE]; }
  CVxIndexBase& GetVirtualAcoustics() { return m_idx[CVxIndexable::INDEX_VIRTUALACOUSTICS]; }

  // Releases every engine-made object (ID bit 31) of the audio-node, then custom-effect category,
  // each under its write lock.
  void ReleaseTempObjects();
  // Ends every dynamic sequence's active count with the playing manager and releases it.
  void ReleaseDynamicSequences();

  // Every random/sequence container (audio node of category 2) forgets its playlist selection.
  // Walks without the index lock: audio thread or global lock (live edits). VX_Success.
  VXRESULT ResetRndSeqCntrPlaylists();
  // The authoring tool let go: clears the monitoring mute and solo of every audio node (when any
  // voice mute/solo is active), of every bus (when any bus mute/solo is active) and of every game
  // object (when any game-object mute/solo is active). Walks without the index lock; audio thread
  // or global lock; no allocation.
  void ClearMonitoringSoloMute();

 private:
  void ReleaseTempObjectsIn(CVxIndexBase& io_index);
  CVxIndexBase m_idx[CVxIndexable::LAST_INDEX];
};

// The engine's index (null outside Init..Term).
extern CVxAudioLibIndex* g_pIndex;
