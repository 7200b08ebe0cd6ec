// CVxUsageSlot: one loaded or prepared bank. It counts who still needs the bank (the load and the
// media references of playing voices, apart from the preparations) and completes the bank's
// unload when the last load reference goes. Reference-counted by hand (AddRef / Release); the
// slot deletes itself. CVxBankList guards the release steps of every slot with one lock.
#pragma once

#include "base/VxArray.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxIndexable;
class CVxUsageSlot;

// One media-index entry of a bank (DIDX): media ID (0: unused entry), offset in DATA, size.
struct VxMediaIndexEntry {
  VxUInt32 id;
  VxUInt32 uOffset;
  VxUInt32 uSize;
};

// What identifies a bank: its ID, its type, and for a bank loaded in place the game's memory
// that holds it (null otherwise). Equal when all three are.
struct VxBankKey {
  VxUInt32 bankID;
  VxUInt32 bankType;
  const void* pInMemoryPtr;
  bool operator==(const VxBankKey& in_rOther) const {
    return bankID == in_rOther.bankID && bankType == in_rOther.bankType && pInMemoryPtr == in_rOther.pInMemoryPtr;
  }
};

// Completion of a bank command: bank ID, the in-place memory (or null), the result, the cookie.
typedef void (*VxBankCallbackFunc)(VxUInt32 in_bankID, const void* in_pInMemoryPtr, VXRESULT in_eResult, void* in_pCookie);

// The loaded and prepared banks: a hash list of usage slots keyed by VxBankKey, chained through
// the slots' pNextItem, plus the engine-wide lock that guards it and the slots' release steps
// (taken by the bank thread, the audio thread for kill records and media references of voices,
// and the monitor). The lock is constructed at program start.
class CVxBankList {
 public:
  CVxBankList() {}
  ~CVxBankList() { Term(); }

  // 11 buckets; false when memory fails. Allocates.
  bool Init();
  // Frees the buckets (every slot must have left).
  void Term();

  // Each takes the lock. Set keeps a slot already present under the key. Set allocates when the
  // buckets grow (more than 0.9 slots a bucket); false when that fails.
  bool Set(const VxBankKey& in_key, CVxUsageSlot* in_pSlot);
  CVxUsageSlot* Get(const VxBankKey& in_key);
  CVxUsageSlot* Remove(const VxBankKey& in_key);

  // For callers that hold the lock.
  CVxUsageSlot* GetUnsafe(const VxBankKey& in_key) const;
  CVxUsageSlot* RemoveUnsafe(const VxBankKey& in_key);
  VxUInt32 Length() const { return m_uSize; }
  // Calls in_fn(slot) for every slot (the caller holds the lock; in_fn must not change the list).
  template <class F>
  void ForEachUnsafe(F in_fn) const {
    for (VxUInt32 b = 0; b < m_buckets.Length(); ++b)
      for (CVxUsageSlot* p = m_buckets[b]; p;) {
        CVxUsageSlot* pNext = NextOf(p);
        in_fn(p);
        p = pNext;
      }
  }

  // Recursive; blocks while another thread holds it.
  static void Lock() { s_lock.Lock(); }
  static void Unlock() { s_lock.Unlock(); }

 private:
  static CVxUsageSlot* NextOf(CVxUsageSlot* in_p);
  static VxUInt32 HashOf(const VxBankKey& in_key);
  bool Grow();

  VxArray<CVxUsageSlot*, CVxUsageSlot*> m_buckets;
  VxUInt32 m_uSize = 0;
  static CVxLock s_lock;
};

class CVxUsageSlot {
 public:
  // A slot with in_iLoadCount load references and in_iPreparePart + in_iBankPreparePart
  // preparation references; loaded as a bank when in_iLoadCount is not 0. Null when memory
  // fails. Allocates (object category).
  static CVxUsageSlot* Create(const VxBankKey& in_key, VxInt32 in_iLoadCount, VxInt32 in_iPreparePart = 0,
                              VxInt32 in_iBankPreparePart = 0);

  const VxBankKey& Key() const { return key; }
  ~CVxUsageSlot();

  // Atomic increments of the load and preparation counts. Any thread; lock-free.
  void AddRef() { __atomic_add_fetch(&m_iRefCount, 1, __ATOMIC_SEQ_CST); }
  void AddRefPrepare() { __atomic_add_fetch(&m_iPrepareRefCount, 1, __ATOMIC_SEQ_CST); }

  // Drops one load reference: with a compare-and-swap when others remain, else under the
  // bank-list lock. The last one unloads the bank: its unload
  // is reported (bank notification 504) and the stored unload callback called, unless
  // in_bSkipNotification; then the slot is deleted, unless a preparation still holds it (it then
  // stays, prepared only, with the preparations' media, and the preparation's release ends it). The caller must not touch the slot after a
  // release that may be the last. The last release takes the bank-list lock, then the bank
  // manager's media lock (blocks while the bank thread holds either), takes the slot's copies out
  // of the media table before it frees the DATA block, and calls the game's callback.
  void Release(bool in_bSkipNotification);

  // Drops one preparation reference (in_bForce: all of them) under the bank-list lock. When none
  // is left and no load holds the slot either, the slot is deleted; the caller must not touch it
  // afterwards. When a load still holds it, the prepared media stay for the load (a load of a
  // bank whose media are prepared uses them) and go with its last release. Takes the bank-list lock; may free memory.
  void ReleasePrepare(bool in_bForce = false);

  VxInt32 GetRefCount() const { return __atomic_load_n(&m_iRefCount, __ATOMIC_SEQ_CST); }
  VxInt32 GetPrepareRefCount() const { return __atomic_load_n(&m_iPrepareRefCount, __ATOMIC_SEQ_CST); }
  bool WasLoadedAsABank() const { return m_bWasLoadedAsABank; }
  void WasLoadedAsABank(bool in_bLoaded) { m_bWasLoadedAsABank = in_bLoaded; }

  // The completion to call when the unload finishes (the unload command's callback and cookie).
  // in_bThroughBankMgr: the cookie was registered with the bank manager's callback manager, so
  // the completion goes through its DoCallback (a cancelled cookie is not called back).
  void SetUnloadCallback(VxBankCallbackFunc in_pfnCallback, void* in_pCookie, bool in_bThroughBankMgr = false) {
    m_pfnUnloadCallback = in_pfnCallback;
    m_pUnloadCookie = in_pCookie;
    m_bUnloadThroughBankMgr = in_bThroughBankMgr;
  }

  // Releases every object the slot holds, 255 at a time under the global lock (the audio thread
  // runs between batches), and empties the list. Takes the global lock; frees memory.
  void RemoveContent();
  // Releases the objects from in_uFirst on (what one pass added last) and drops them from the
  // list; the ones before stay. Takes the global lock; frees memory.
  void RemoveContentFrom(VxUInt32 in_uFirst);
  // What the end of the slot's load releases. A slot that no preparation holds loses every
  // object. One that preparations still hold keeps theirs: when they read their own objects
  // before the load, only the load's (the tail from LoadItemsBegin) go; when the load's objects
  // are the only ones (the preparations came after it and read nothing), they stay as the
  // preparations' structures. Bank thread only (preparation counts change there alone). Takes the
  // global lock; frees memory.
  void RemoveLoadContent();
  // Where the objects of the current load start in the list (recorded when the load begins).
  VxUInt32 LoadItemsBegin() const { return m_uLoadItemsBegin; }
  void SetLoadItemsBegin(VxUInt32 in_uIndex) { m_uLoadItemsBegin = in_uIndex; }
  // Gives back the slot's own DATA block (and its share of the bank-memory counter).
  void Unload();
  // Room for in_uCount more objects; VX_InsufficientMemory when it cannot grow. Allocates.
  VXRESULT ReserveLoadedItems(VxUInt32 in_uCount) { return m_listLoadedItem.ReserveExtra(in_uCount); }
  // Records one object whose reference the slot now holds (the list was reserved beforehand).
  bool AddLoadedItem(CVxIndexable* in_pObject);
  VxUInt32 NumLoadedItems() const { return m_listLoadedItem.Length(); }
  CVxIndexable* LoadedItem(VxUInt32 in_uIndex) const { return m_listLoadedItem[in_uIndex]; }

  bool WasPreparedAsABank() const { return m_iWasPreparedAsABankCounter != 0; }
  void WasPreparedAsABank(bool in_b);
  bool IsMediaPrepared() const { return m_bIsMediaPrepared; }
  void IsMediaPrepared(bool in_b) { m_bIsMediaPrepared = in_b; }
  bool WasIndexAllocated() const { return m_bWasIndexAllocated; }
  void WasIndexAllocated(bool in_b) { m_bWasIndexAllocated = in_b; }
  bool UseDeviceMemory() const { return false; }
  void SetAligment(VxUInt32 in_uAlignment) { m_uAlignment = in_uAlignment; }
  VxUInt32 Alignment() const { return m_uAlignment; }
  bool IsUnloadRequested() const { return __atomic_load_n(&m_bUnloadRequested, __ATOMIC_ACQUIRE); }
  void SetUnloadRequested() { __atomic_store_n(&m_bUnloadRequested, true, __ATOMIC_RELEASE); }
  void ClearUnloadRequested() { __atomic_store_n(&m_bUnloadRequested, false, __ATOMIC_RELEASE); }

  VxBankKey key;
  CVxUsageSlot* pNextItem;  // chain link of the bank list (intrusive)

  // The bank's bytes: its own copy of DATA (null for in-place loads, whose media point into the
  // game's memory) and its media index (owned when WasIndexAllocated, else in the game's memory).
  VxUInt8* m_pData = nullptr;
  const VxMediaIndexEntry* m_paLoadedMedia = nullptr;
  VxUInt32 m_uLoadedDataSize = 0;
  VxUInt32 m_uLoadMemoryUsed = 0;
  VxUInt8 m_hash[16] = {};
  VxInt32 m_uNumLoadedMedia = 0;  // index entries processed (registered or empty)
  VxUInt32 m_uIndexSize = 0;

 private:
  CVxUsageSlot(const VxBankKey& in_key, VxInt32 in_iLoadCount, VxInt32 in_iPrepareCount, VxInt32 in_iBankPreparePart);
  // Frees an owned media index.
  void CheckFreeIndexArray();
  // Deletes the slot (its destructor frees what it still owns).
  void Delete();
  CVxUsageSlot(const CVxUsageSlot&) = delete;
  CVxUsageSlot& operator=(const CVxUsageSlot&) = delete;

  // Reports the completed unload and calls the stored callback once.
  void UnloadCompletionNotification();
  // Tells the item the slot lets it go, then drops the slot's reference.
  static void ReleaseLoadedItem(CVxIndexable* in_pObject);

  VxBankCallbackFunc m_pfnUnloadCallback;
  void* m_pUnloadCookie;
  bool m_bUnloadThroughBankMgr = false;
  VxInt32 m_iRefCount;
  VxInt32 m_iPrepareRefCount;
  bool m_bWasLoadedAsABank;
  bool m_bWasIndexAllocated = false;
  bool m_bIsMediaPrepared = false;
  bool m_bUnloadRequested = false;
  VxUInt32 m_uAlignment = 16;
  VxInt32 m_iWasPreparedAsABankCounter = 0;
  VxUInt32 m_uLoadItemsBegin = 0;
  VxArray<CVxIndexable*, CVxIndexable*> m_listLoadedItem;
};
