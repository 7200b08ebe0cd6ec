// CVxUsageSlot: one loaded or prepared bank. It counts who still needs the bank (the load and the
// media references of playing voices, apart from the preparations) and completes the bank's
// unload when the last load reference goes. Reference-counted by hand (AddRef / Release); the
// slot deletes itself. CVxBankList guards the release steps of every slot with one lock.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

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

// The engine-wide lock of the loaded banks, taken by the bank thread, the audio thread (kill
// records, media references of voices) and the monitor. Constructed at program start.
class CVxBankList {
 public:
  // Recursive; blocks while another thread holds it.
  static void Lock() { s_lock.Lock(); }
  static void Unlock() { s_lock.Unlock(); }

 private:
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

  // Atomic increments of the load and preparation counts. Any thread; lock-free.
  void AddRef() { __atomic_add_fetch(&m_iRefCount, 1, __ATOMIC_SEQ_CST); }
  void AddRefPrepare() { __atomic_add_fetch(&m_iPrepareRefCount, 1, __ATOMIC_SEQ_CST); }

  // Drops one load reference under the bank-list lock. The last one unloads the bank: its unload
  // is reported (bank notification 504) and the stored unload callback called, unless
  // in_bSkipNotification; then the slot is deleted, unless a preparation still holds it (it then
  // stays, and the preparation's release ends it). The caller must not touch the slot after a
  // release that may be the last. Takes the bank-list lock (blocks while the bank thread holds
  // it); the last release frees memory and calls the game's callback.
  void Release(bool in_bSkipNotification);

  // Drops one preparation reference (in_bForce: all of them) under the bank-list lock. When none
  // is left and no load holds the slot either, the slot is deleted; the caller must not touch it
  // afterwards. Takes the bank-list lock; may free memory.
  void ReleasePrepare(bool in_bForce = false);

  VxInt32 GetRefCount() const { return __atomic_load_n(&m_iRefCount, __ATOMIC_SEQ_CST); }
  VxInt32 GetPrepareRefCount() const { return __atomic_load_n(&m_iPrepareRefCount, __ATOMIC_SEQ_CST); }
  bool WasLoadedAsABank() const { return m_bWasLoadedAsABank; }
  void WasLoadedAsABank(bool in_bLoaded) { m_bWasLoadedAsABank = in_bLoaded; }

  // The completion to call when the unload finishes (the unload command's callback and cookie).
  void SetUnloadCallback(VxBankCallbackFunc in_pfnCallback, void* in_pCookie) {
    m_pfnUnloadCallback = in_pfnCallback;
    m_pUnloadCookie = in_pCookie;
  }

  VxBankKey key;
  CVxUsageSlot* pNextItem;  // chain link of the bank list (intrusive)

 private:
  CVxUsageSlot(const VxBankKey& in_key, VxInt32 in_iLoadCount, VxInt32 in_iPrepareCount, VxInt32 in_iBankPreparePart);
  ~CVxUsageSlot() {}
  CVxUsageSlot(const CVxUsageSlot&) = delete;
  CVxUsageSlot& operator=(const CVxUsageSlot&) = delete;

  // Reports the completed unload and calls the stored callback once.
  void UnloadCompletionNotification();

  VxBankCallbackFunc m_pfnUnloadCallback;
  void* m_pUnloadCookie;
  VxInt32 m_iRefCount;
  VxInt32 m_iPrepareRefCount;
  bool m_bWasLoadedAsABank;
};
