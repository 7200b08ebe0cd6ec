#include "bank/VxUsageSlot.h"

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "hierarchy/VxIndexable.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxLock CVxBankList::s_lock;

namespace {
// Bank notification reason: a bank's slot was released (its unload completed).
constexpr VxUInt32 kBankNotif_Unloaded = 504;
// Objects released per hold of the global lock while a bank's content goes.
constexpr VxUInt32 kReleaseBatch = 255;
// Bucket counts of the bank list as it grows.
constexpr VxUInt32 kPrimes[] = {11, 29, 53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317};
}  // namespace

// ---- CVxBankList ----------------------------------------------------------------------------

bool CVxBankList::Init() {
  if (m_buckets.Length()) return true;
  if (m_buckets.Reserve(kPrimes[0]) != VX_Success) return false;
  for (VxUInt32 i = 0; i < kPrimes[0]; ++i) m_buckets.AddLast(nullptr);
  m_uSize = 0;
  return true;
}

void CVxBankList::Term() {
  VX_ASSERT(m_uSize == 0);
  m_buckets.Term();
  m_uSize = 0;
}

CVxUsageSlot* CVxBankList::NextOf(CVxUsageSlot* in_p) { return in_p->pNextItem; }

VxUInt32 CVxBankList::HashOf(const VxBankKey& in_key) {
  return (VxUInt32)((VxUIntPtr)in_key.bankID + in_key.bankType + (VxUIntPtr)in_key.pInMemoryPtr);
}

bool CVxBankList::Grow() {
  VxUInt32 uNew = 0;
  for (VxUInt32 p : kPrimes)
    if (p > m_buckets.Length()) {
      uNew = p;
      break;
    }
  if (!uNew) return true;  // the last size: chains just get longer
  VxArray<CVxUsageSlot*, CVxUsageSlot*> fresh;
  if (fresh.Reserve(uNew) != VX_Success) return false;
  for (VxUInt32 i = 0; i < uNew; ++i) fresh.AddLast(nullptr);
  for (VxUInt32 b = 0; b < m_buckets.Length(); ++b)
    for (CVxUsageSlot* p = m_buckets[b]; p;) {
      CVxUsageSlot* pNext = p->pNextItem;
      const VxUInt32 nb = HashOf(p->key) % uNew;
      p->pNextItem = fresh[nb];
      fresh[nb] = p;
      p = pNext;
    }
  m_buckets.Transfer(fresh);
  return true;
}

CVxUsageSlot* CVxBankList::GetUnsafe(const VxBankKey& in_key) const {
  if (!m_buckets.Length()) return nullptr;
  for (CVxUsageSlot* p = m_buckets[HashOf(in_key) % m_buckets.Length()]; p; p = p->pNextItem)
    if (p->key == in_key) return p;
  return nullptr;
}

bool CVxBankList::Set(const VxBankKey& in_key, CVxUsageSlot* in_pSlot) {
  VxAutoLock<CVxLock> lock(s_lock);
  if (!m_buckets.Length() && !Init()) return false;
  if (CVxUsageSlot* pExistingSlot = GetUnsafe(in_key)) {
    VX_ASSERT(pExistingSlot == in_pSlot);
    return true;
  }
  if ((m_uSize + 1) * 10 > m_buckets.Length() * 9 && !Grow()) return false;
  const VxUInt32 b = HashOf(in_key) % m_buckets.Length();
  in_pSlot->pNextItem = m_buckets[b];
  m_buckets[b] = in_pSlot;
  ++m_uSize;
  return true;
}

CVxUsageSlot* CVxBankList::Get(const VxBankKey& in_key) {
  VxAutoLock<CVxLock> lock(s_lock);
  return GetUnsafe(in_key);
}

CVxUsageSlot* CVxBankList::RemoveUnsafe(const VxBankKey& in_key) {
  if (!m_buckets.Length()) return nullptr;
  CVxUsageSlot** pp = &m_buckets[HashOf(in_key) % m_buckets.Length()];
  for (; *pp; pp = &(*pp)->pNextItem)
    if ((*pp)->key == in_key) {
      CVxUsageSlot* p = *pp;
      *pp = p->pNextItem;
      p->pNextItem = nullptr;
      --m_uSize;
      return p;
    }
  return nullptr;
}

CVxUsageSlot* CVxBankList::Remove(const VxBankKey& in_key) {
  VxAutoLock<CVxLock> lock(s_lock);
  return RemoveUnsafe(in_key);
}

// ---- CVxUsageSlot ---------------------------------------------------------------------------

CVxUsageSlot::CVxUsageSlot(const VxBankKey& in_key, VxInt32 in_iLoadCount, VxInt32 in_iPreparePart,
                           VxInt32 in_iBankPreparePart)
    : key(in_key), pNextItem(nullptr), m_pfnUnloadCallback(nullptr), m_pUnloadCookie(nullptr), m_iRefCount(in_iLoadCount),
      m_iPrepareRefCount(in_iPreparePart + in_iBankPreparePart), m_bWasLoadedAsABank(in_iLoadCount != 0),
      m_iWasPreparedAsABankCounter(in_iBankPreparePart) {}

CVxUsageSlot::~CVxUsageSlot() {
  CheckFreeIndexArray();
  VX_ASSERT(m_listLoadedItem.IsEmpty());
  m_listLoadedItem.Term();
  if (m_pData) Unload();
}

CVxUsageSlot* CVxUsageSlot::Create(const VxBankKey& in_key, VxInt32 in_iLoadCount, VxInt32 in_iPreparePart,
                                   VxInt32 in_iBankPreparePart) {
  return VxNew(VxMemID_Object, CVxUsageSlot(in_key, in_iLoadCount, in_iPreparePart, in_iBankPreparePart));
}

void CVxUsageSlot::Delete() {
  this->~CVxUsageSlot();
  VxFree(VxMemID_Object, this);
}

void CVxUsageSlot::CheckFreeIndexArray() {
  if (m_bWasIndexAllocated && m_paLoadedMedia)
    VxFree(VxMemID_Object, const_cast<VxMediaIndexEntry*>(m_paLoadedMedia));
  m_paLoadedMedia = nullptr;
  m_bWasIndexAllocated = false;
}

void CVxUsageSlot::WasPreparedAsABank(bool in_b) {
  m_iWasPreparedAsABankCounter += in_b ? 1 : -1;
  VX_ASSERT(m_iWasPreparedAsABankCounter >= 0);
  if (m_iWasPreparedAsABankCounter < 0) m_iWasPreparedAsABankCounter = 0;
}

bool CVxUsageSlot::AddLoadedItem(CVxIndexable* in_pObject) {
  if (!m_listLoadedItem.AddLast(in_pObject)) return false;
  in_pObject->OnBankHold(true);
  return true;
}

void CVxUsageSlot::ReleaseLoadedItem(CVxIndexable* in_pObject) {
  in_pObject->OnBankHold(false);
  in_pObject->Release();
}

void CVxUsageSlot::RemoveContent() {
  const VxUInt32 n = m_listLoadedItem.Length();
  for (VxUInt32 i = 0; i < n;) {
    CVxFunctionCritical globalLock;
    for (VxUInt32 k = 0; k < kReleaseBatch && i < n; ++k, ++i) ReleaseLoadedItem(m_listLoadedItem[i]);
  }
  m_listLoadedItem.RemoveAll();
}

void CVxUsageSlot::RemoveContentFrom(VxUInt32 in_uFirst) {
  const VxUInt32 n = m_listLoadedItem.Length();
  for (VxUInt32 i = in_uFirst; i < n;) {
    CVxFunctionCritical globalLock;
    for (VxUInt32 k = 0; k < kReleaseBatch && i < n; ++k, ++i) ReleaseLoadedItem(m_listLoadedItem[i]);
  }
  while (m_listLoadedItem.Length() > in_uFirst) m_listLoadedItem.RemoveLast();
}

void CVxUsageSlot::RemoveLoadContent() {
  if (GetPrepareRefCount() == 0)
    RemoveContent();
  else if (m_uLoadItemsBegin > 0)
    RemoveContentFrom(m_uLoadItemsBegin);
  m_uLoadItemsBegin = m_listLoadedItem.Length();
}

void CVxUsageSlot::Unload() {
  if (m_pData) {
    VxFree(kVxMemID_BankData, m_pData);
    m_pData = nullptr;
  }
  m_uLoadedDataSize = 0;
}

void CVxUsageSlot::Release(bool in_bSkipNotification) {
  // A reference that is not the last one goes without the lock: the count cannot reach 0 this
  // way, so every step that the lock guards (the unload at 0, the decisions the preparation's
  // release takes on a count above 0) sees what it would have seen. A voice dropping its media
  // does not wait for the bank thread.
  for (VxInt32 iCount = __atomic_load_n(&m_iRefCount, __ATOMIC_RELAXED); iCount > 1;)
    if (__atomic_compare_exchange_n(&m_iRefCount, &iCount, iCount - 1, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
      return;
  CVxBankList::Lock();
  // The last reference goes under the media lock: a media reference taken on one of the slot's
  // copies at the same time (a voice starting, a failed load's copies still listed) either came
  // first, and the count stays above 0, or finds the copies gone.
  CVxLock* pMediaLock = g_pBankManager ? &g_pBankManager->MediaLock() : nullptr;
  if (pMediaLock) pMediaLock->Lock();
  const VxInt32 iNewRefCount = __atomic_sub_fetch(&m_iRefCount, 1, __ATOMIC_SEQ_CST);
  VX_ASSERT(iNewRefCount >= 0);
  if (iNewRefCount != 0) {
    // A release too many leaves the count at 0 and the slot to whoever ended it.
    if (iNewRefCount < 0) __atomic_store_n(&m_iRefCount, 0, __ATOMIC_SEQ_CST);
    if (pMediaLock) pMediaLock->Unlock();
    CVxBankList::Unlock();
    return;
  }
  const bool bPrepared = GetPrepareRefCount() > 0;
  // The copies that point into the DATA block leave the table before the block goes: nothing
  // (a voice, a preparation copying from a loaded bank) can be handed bytes that are freed. Media
  // a preparation copied stay with it.
  if (g_pBankManager && !(bPrepared && IsMediaPrepared())) g_pBankManager->UnloadMedia(this);
  if (pMediaLock) pMediaLock->Unlock();
  Unload();
  if (bPrepared) {
    // The slot stays listed for its preparations, prepared only: a later load reuses it.
    m_bWasLoadedAsABank = false;
    ClearUnloadRequested();
    CVxBankList::Unlock();
    VxMonitor::Monitor_LoadedBank(this, false);
    if (!in_bSkipNotification) UnloadCompletionNotification();
    return;
  }
  CVxBankList::Unlock();
  VxMonitor::Monitor_LoadedBank(this, true);
  if (!in_bSkipNotification) UnloadCompletionNotification();
  Delete();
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
  if (iNewRefCount > 0) {
    CVxBankList::Unlock();
    return;
  }
  // A slot still loaded is ended by its last Release; the prepared media stay for the load,
  // which uses them, and go with that release.
  if (GetRefCount() > 0) {
    IsMediaPrepared(false);
    CVxBankList::Unlock();
    return;
  }
  if (g_pBankManager) g_pBankManager->UnPrepareMedia(this);
  if (g_pBankManager) g_pBankManager->GetBankListRef().RemoveUnsafe(VxBankKey{key.bankID, key.bankType, nullptr});
  CVxBankList::Unlock();
  VxMonitor::Monitor_LoadedBank(this, true);
  RemoveContent();
  Unload();
  Delete();
}

void CVxUsageSlot::UnloadCompletionNotification() {
  VxMonitor::Monitor_BankNotif(key.bankID, 0, kBankNotif_Unloaded, 0);
  VxBankCallbackFunc pfnCallback = m_pfnUnloadCallback;
  void* pCookie = m_pUnloadCookie;
  m_pfnUnloadCallback = nullptr;
  m_pUnloadCookie = nullptr;
  // Called as stored: whoever stores it (the unload command) decides whether its cookie still
  // counts, through the bank manager's DoCallback.
  const bool bThroughMgr = m_bUnloadThroughBankMgr;
  m_bUnloadThroughBankMgr = false;
  if (bThroughMgr && g_pBankManager)
    g_pBankManager->DoCallback(pfnCallback, key.bankID, key.pInMemoryPtr, VX_Success, pCookie);
  else if (pfnCallback)
    pfnCallback(key.bankID, key.pInMemoryPtr, VX_Success, pCookie);
}
