#include "bank/VxUsageSlot.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"

CVxLock CVxBankList::s_lock;

namespace {
// Bank notification reason: a bank's slot was released (its unload completed).
constexpr VxUInt32 kBankNotif_Unloaded = 504;
}  // namespace

CVxUsageSlot::CVxUsageSlot(const VxBankKey& in_key, VxInt32 in_iLoadCount, VxInt32 in_iPreparePart,
                           VxInt32 in_iBankPreparePart)
    : key(in_key), pNextItem(nullptr), m_pfnUnloadCallback(nullptr), m_pUnloadCookie(nullptr), m_iRefCount(in_iLoadCount),
      m_iPrepareRefCount(in_iPreparePart + in_iBankPreparePart), m_bWasLoadedAsABank(in_iLoadCount != 0) {}

CVxUsageSlot* CVxUsageSlot::Create(const VxBankKey& in_key, VxInt32 in_iLoadCount, VxInt32 in_iPreparePart,
                                   VxInt32 in_iBankPreparePart) {
  return VxNew(VxMemID_Object, CVxUsageSlot(in_key, in_iLoadCount, in_iPreparePart, in_iBankPreparePart));
}

void CVxUsageSlot::Release(bool in_bSkipNotification) {
  CVxBankList::Lock();
  const VxInt32 iNewRefCount = __atomic_sub_fetch(&m_iRefCount, 1, __ATOMIC_SEQ_CST);
  VX_ASSERT(iNewRefCount >= 0);
  if (iNewRefCount != 0) {
    // A release too many leaves the count at 0 and the slot to whoever ended it.
    if (iNewRefCount < 0) __atomic_store_n(&m_iRefCount, 0, __ATOMIC_SEQ_CST);
    CVxBankList::Unlock();
    return;
  }
  // The slot owns no data block or media of its own yet: nothing to give back before the
  // completion.
  if (GetPrepareRefCount() > 0) {
    CVxBankList::Unlock();
    if (!in_bSkipNotification) UnloadCompletionNotification();
    return;
  }
  CVxBankList::Unlock();
  if (!in_bSkipNotification) UnloadCompletionNotification();
  this->~CVxUsageSlot();
  VxFree(VxMemID_Object, this);
}

void CVxUsageSlot::ReleasePrepare(bool in_bForce) {
  CVxBankList::Lock();
  VX_ASSERT(m_iPrepareRefCount != 0);
  VxInt32 iNewRefCount = 0;
  if (in_bForce) {
    __atomic_store_n(&m_iPrepareRefCount, 0, __ATOMIC_SEQ_CST);
  } else {
    iNewRefCount = __atomic_sub_fetch(&m_iPrepareRefCount, 1, __ATOMIC_SEQ_CST);
    VX_ASSERT(iNewRefCount >= 0);
    if (iNewRefCount < 0) __atomic_store_n(&m_iPrepareRefCount, 0, __ATOMIC_SEQ_CST);
  }
  // A slot still loaded is ended by its last Release.
  if (iNewRefCount > 0 || GetRefCount() > 0) {
    CVxBankList::Unlock();
    return;
  }
  CVxBankList::Unlock();
  this->~CVxUsageSlot();
  VxFree(VxMemID_Object, this);
}

void CVxUsageSlot::UnloadCompletionNotification() {
  VxMonitor::Monitor_BankNotif(key.bankID, 0, kBankNotif_Unloaded, 0);
  VxBankCallbackFunc pfnCallback = m_pfnUnloadCallback;
  void* pCookie = m_pUnloadCookie;
  m_pfnUnloadCallback = nullptr;
  m_pUnloadCookie = nullptr;
  if (pfnCallback) pfnCallback(key.bankID, key.pInMemoryPtr, VX_Success, pCookie);
}
