// Event preparation: an event's play actions bring in the structures of the banks they name
// (prepared as structures only) and then their nodes' media, gathered while the command runs and
// loaded in one pass by file ID, so that a failure anywhere undoes the whole command.
#include <cstring>

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "events/VxAction.h"
#include "events/VxActionPlay.h"
#include "events/VxEvent.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxPerf.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// Preparation notifications of one event.
constexpr VxUInt32 kPrepNotif_EventPrepared = 610;
constexpr VxUInt32 kPrepNotif_EventPrepareFailed = 611;
constexpr VxUInt32 kPrepNotif_EventUnprepared = 612;
constexpr VxUInt32 kPrepNotif_EventUnprepareFailed = 613;
// Events that play events: bank data may hold a cycle, which a preparation must not follow for
// ever (the play path stops at the same depth).
constexpr VxUInt32 kMaxPlayEventDepth = 16;

CVxEvent* FindEvent(VxUniqueID in_id) {
  return g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_id)) : nullptr;
}

// How deep the walk below is on this thread (events that play events).
thread_local VxUInt32 t_uPrepareDepth = 0;
struct DepthScope {
  DepthScope() { ++t_uPrepareDepth; }
  ~DepthScope() { --t_uPrepareDepth; }
};
}  // namespace

// ---- Commands ----------------------------------------------------------------------------------

VXRESULT CVxBankMgr::PrepareEvents(VxBankQueueItem in_item) {
  const VxUInt32 n = in_item.prepare.numEvents;
  const VxUInt32* pIDs = in_item.prepare.IDs();
  VX_ASSERT(n && "in_Item.prepare.numEvents");
  VX_ASSERT((n == 1 || pIDs) && "in_Item.prepare.pEventID");
  if (!n || !pIDs) {
    NotifyCompletion(in_item, VX_Fail);
    return VX_Fail;
  }
  EnableAccumulation();
  VXRESULT eRes = VX_Success;
  if (n == 1) {
    eRes = PrepareEvent(in_item, pIDs[0]);
    if (eRes == VX_Success) {
      eRes = ProcessAccumulated();
      if (eRes != VX_Success) UnprepareEvent(pIDs[0]);
    }
    VxMonitor::Monitor_PrepareNotif(eRes == VX_Success ? kPrepNotif_EventPrepared : kPrepNotif_EventPrepareFailed,
                                    pIDs[0], 0, 0, 0);
  } else {
    VxUInt32 done = 0;
    for (; done < n; ++done) {
      eRes = PrepareEvent(in_item, pIDs[done]);
      if (eRes != VX_Success) break;
    }
    if (eRes != VX_Success) {
      // What this command prepared goes again, last first.
      for (VxUInt32 i = done; i-- > 0;) UnprepareEvent(pIDs[i]);
    } else {
      eRes = ProcessAccumulated();
      if (eRes != VX_Success)
        for (VxUInt32 i = 0; i < n; ++i) UnprepareEvent(pIDs[i]);
    }
    for (VxUInt32 i = 0; i < n; ++i)
      VxMonitor::Monitor_PrepareNotif(eRes == VX_Success ? kPrepNotif_EventPrepared : kPrepNotif_EventPrepareFailed,
                                      pIDs[i], 0, 0, 0);
  }
  DisableAccumulation();
  NotifyCompletion(in_item, eRes);
  return eRes;  // the ID array goes with the queued command (ReleaseFileName)
}

VXRESULT CVxBankMgr::UnprepareEvents(VxBankQueueItem in_item) {
  const VxUInt32 n = in_item.prepare.numEvents;
  const VxUInt32* pIDs = in_item.prepare.IDs();
  VX_ASSERT(n && "in_Item.prepare.numEvents");
  VX_ASSERT((n == 1 || pIDs) && "in_Item.prepare.pEventID");
  VXRESULT eRes = (n && pIDs) ? VX_Success : VX_Fail;
  for (VxUInt32 i = 0; eRes == VX_Success && i < n; ++i) eRes = UnprepareEvent(pIDs[i]);
  NotifyCompletion(in_item, eRes);
  return eRes;
}

VXRESULT CVxBankMgr::UnprepareAllEvents(VxBankQueueItem in_item) {
  ClearPreparedEvents();
  NotifyCompletion(in_item, VX_Success);
  return VX_Success;
}

// ---- One event ---------------------------------------------------------------------------------

VXRESULT CVxBankMgr::PrepareEvent(const VxBankQueueItem& in_item, VxUInt32 in_eventID) {
  CVxEvent* pEvent = FindEvent(in_eventID);
  if (!pEvent) return VX_IDNotFound;
  VXRESULT eRes = VX_Success;
  if (!pEvent->IsPrepared()) {
    eRes = PrepareEventInternal(in_item, pEvent);
    if (eRes == VX_Success) {
      ++VxPerf::m_ulPreparedEvents;
      pEvent->AddRef();  // held while the event stays prepared
    }
  }
  if (eRes == VX_Success) pEvent->IncrementPreparedCount();
  VxMonitor::Monitor_EventPrepared(in_eventID, (VxUInt32)pEvent->GetPreparationCount());
  pEvent->Release();
  return eRes;
}

VXRESULT CVxBankMgr::UnprepareEvent(VxUInt32 in_eventID) {
  CVxEvent* pEvent = FindEvent(in_eventID);
  VXRESULT eRes = VX_IDNotFound;
  if (pEvent) {
    UnprepareEvent(pEvent, false);
    pEvent->Release();
    eRes = VX_Success;
  }
  VxMonitor::Monitor_PrepareNotif(eRes == VX_Success ? kPrepNotif_EventUnprepared : kPrepNotif_EventUnprepareFailed,
                                  in_eventID, 0, 0, 0);
  return eRes;
}

void CVxBankMgr::UnprepareEvent(CVxEvent* in_pEvent, bool in_bFlush) {
  const VxUniqueID id = in_pEvent->ID();
  if (in_pEvent->IsPrepared()) {
    if (in_bFlush)
      in_pEvent->FlushPreparationCount();
    else
      in_pEvent->DecrementPreparedCount();
    if (!in_pEvent->IsPrepared()) {
      if (VxPerf::m_ulPreparedEvents) --VxPerf::m_ulPreparedEvents;
      UnprepareEventInternal(in_pEvent);
      in_pEvent->Release();  // the preparation's; the caller still holds its own
    }
  }
  VxMonitor::Monitor_EventPrepared(id, (VxUInt32)in_pEvent->GetPreparationCount());
}

void CVxBankMgr::ClearPreparedEvents() {
  if (!g_pIndex) return;
  CVxIndexBase& events = g_pIndex->GetEvents();
  // Collected with a reference under the read lock, then unprepared outside it: an event's last
  // unpreparation can release banks whose objects leave the index.
  VxArray<CVxEvent*, CVxEvent*> prepared;
  bool bAll = true;
  {
    VxReadWriteLock::AutoReadLock lock(events.Lock());
    for (CVxIndexBase::MapType::Iterator it = events.Map().Begin(); it != events.Map().End(); ++it) {
      CVxEvent* pEvent = static_cast<CVxEvent*>(*it);
      if (!pEvent->IsPrepared()) continue;
      if (!prepared.AddLast(pEvent)) {
        bAll = false;
        break;
      }
      pEvent->AddRef();
    }
  }
  for (VxUInt32 i = 0; i < prepared.Length(); ++i) {
    UnprepareEvent(prepared[i], true);
    prepared[i]->Release();
  }
  prepared.Term();
  if (bAll) return;
  // No room for the list: one event at a time.
  for (;;) {
    CVxEvent* pEvent = nullptr;
    {
      VxReadWriteLock::AutoReadLock lock(events.Lock());
      for (CVxIndexBase::MapType::Iterator it = events.Map().Begin(); it != events.Map().End(); ++it)
        if (static_cast<CVxEvent*>(*it)->IsPrepared()) {
          pEvent = static_cast<CVxEvent*>(*it);
          pEvent->AddRef();
          break;
        }
    }
    if (!pEvent) break;
    UnprepareEvent(pEvent, true);
    pEvent->Release();
  }
}

// ---- An event's actions ------------------------------------------------------------------------

VXRESULT CVxBankMgr::PreparePlayAction(const VxBankQueueItem& in_item, CVxActionPlay* in_pAction) {
  VxBankQueueItem item = in_item;
  // Borrowed, and never released by this copy: the names the table keeps end in ".bnk" already.
  // Without a name the bank is opened by its ID.
  item.pszFileName = const_cast<char*>(GetBankFileName(in_pAction->GetBankID()));
  item.bFileNameOwned = false;
  item.prepare.pEventID = nullptr;
  item.gameSync.pGameSyncID = nullptr;
  item.bankID = in_pAction->GetBankID();
  item.bankType = in_pAction->GetBankType();
  VXRESULT eRes = PrepareBankInternal(item, VxLoadBankDataMode_StructureOnly, false, false);
  if (eRes != VX_Success) return eRes;
  eRes = CVxParameterNodeBase::PrepareNodeData(in_pAction->ElementID());
  if (eRes != VX_Success) UnPrepareBankInternal(item.bankID, item.bankType, false, false);
  return eRes;
}

void CVxBankMgr::UnpreparePlayAction(CVxActionPlay* in_pAction) {
  CVxParameterNodeBase::UnPrepareNodeData(in_pAction->ElementID());
  UnPrepareBankInternal(in_pAction->GetBankID(), in_pAction->GetBankType(), false, false);
}

VXRESULT CVxBankMgr::PrepareEventInternal(const VxBankQueueItem& in_item, CVxEvent* in_pEvent) {
  if (t_uPrepareDepth >= kMaxPlayEventDepth) return VX_Fail;
  DepthScope depth;
  VXRESULT eRes = VX_Success;
  CVxAction* pFailed = nullptr;
  for (CVxAction* pAction = in_pEvent->First(); pAction; pAction = pAction->pNextLightItem) {
    if (pAction->ActionType() == VxActionType_Play) {
      eRes = PreparePlayAction(in_item, static_cast<CVxActionPlay*>(pAction));
    } else if (pAction->ActionType() == VxActionType_PlayEvent) {
      CVxEvent* pTarget = FindEvent(pAction->ElementID());
      if (pTarget) {
        eRes = PrepareEventInternal(in_item, pTarget);
        pTarget->Release();
      } else {
        eRes = VX_Fail;
      }
    }
    if (eRes != VX_Success) {
      pFailed = pAction;
      break;
    }
  }
  if (eRes == VX_Success) return VX_Success;
  // Undone in list order, up to the action that failed (which undid its own part).
  UnprepareActions(in_pEvent, pFailed);
  return eRes;
}

void CVxBankMgr::UnprepareEventInternal(CVxEvent* in_pEvent) {
  if (t_uPrepareDepth >= kMaxPlayEventDepth) return;
  DepthScope depth;
  UnprepareActions(in_pEvent, nullptr);
}

void CVxBankMgr::UnprepareActions(CVxEvent* in_pEvent, const CVxAction* in_pStopAt) {
  for (CVxAction* pAction = in_pEvent->First(); pAction && pAction != in_pStopAt; pAction = pAction->pNextLightItem) {
    if (pAction->ActionType() == VxActionType_Play) {
      UnpreparePlayAction(static_cast<CVxActionPlay*>(pAction));
    } else if (pAction->ActionType() == VxActionType_PlayEvent) {
      if (CVxEvent* pTarget = FindEvent(pAction->ElementID())) {
        UnprepareEventInternal(pTarget);
        pTarget->Release();
      }
    }
  }
}

// ---- Accumulation and single media -------------------------------------------------------------

void CVxBankMgr::EnableAccumulation() {
  VX_ASSERT(m_bAccumulating == false && "m_bAccumulating == false");
  m_bAccumulating = true;
}

void CVxBankMgr::DisableAccumulation() {
  VX_ASSERT(m_bAccumulating == true && "m_bAccumulating == true");
  m_bAccumulating = false;
  m_PreparationAccumulator.Term();
}

VXRESULT CVxBankMgr::ProcessAccumulated() {
  const VxUInt32 n = m_PreparationAccumulator.Length();
  for (VxUInt32 i = 0; i < n; ++i) {
    const VXRESULT eRes = LoadSingleMedia(m_PreparationAccumulator[i]);
    if (eRes != VX_Success) {
      for (VxUInt32 k = 0; k < i; ++k) {
        const VxSrcTypeInfo& info = m_PreparationAccumulator[k];
        // Only what LoadSingleMedia took a reference for (see its first step).
        if (info.uInMemoryMediaSize != 0 && !(info.GetType() == SrcTypeFile && !(info.uFlags & VxSrcTypeInfo::kPrefetched)))
          ReleaseSingleMedia(info.sourceID);
      }
      return eRes;
    }
  }
  return VX_Success;
}

VXRESULT CVxBankMgr::PrepareSingleMedia(const VxSrcTypeInfo& in_info) {
  if (!m_bAccumulating) return LoadSingleMedia(in_info);
  // In front of the first record with the same file ID: the array stays sorted by file ID.
  VxUInt32 uAt = 0;
  const VxUInt32 n = m_PreparationAccumulator.Length();
  while (uAt < n && m_PreparationAccumulator[uAt].fileID < in_info.fileID) ++uAt;
  VxSrcTypeInfo* p = m_PreparationAccumulator.Insert(uAt);
  if (!p) return VX_InsufficientMemory;
  *p = in_info;
  return VX_Success;
}

void CVxBankMgr::UnprepareSingleMedia(VxUInt32 in_mediaID) {
  if (m_bAccumulating) return;  // nothing was loaded for it yet
  ReleaseSingleMedia(in_mediaID);
}

VXRESULT CVxBankMgr::LoadSingleMedia(const VxSrcTypeInfo& in_info) {
  if (in_info.uInMemoryMediaSize == 0) return VX_Success;
  if (in_info.GetType() == SrcTypeFile && !(in_info.uFlags & VxSrcTypeInfo::kPrefetched)) return VX_Success;
  const VxUInt32 id = in_info.sourceID;
  const VxUInt32 uSize = in_info.uInMemoryMediaSize;
  m_MediaLock.Lock();
  VxMediaEntry* pEntry = m_bTablesReady ? FindOrCreateEntry(id) : nullptr;
  if (!pEntry) {
    m_MediaLock.Unlock();
    return VX_Fail;
  }
  pEntry->SetSourceID(id);
  pEntry->AddRef();
  if (pEntry->IsDataPrepared()) {
    m_MediaLock.Unlock();
    return VX_Success;  // the reference is this preparation's
  }
  VXRESULT eRes = VX_Success;
  VxUInt8* pBlock = static_cast<VxUInt8*>(VxAllocAligned(kVxMemID_BankData, uSize, 16));
  if (!pBlock) {
    eRes = VX_InsufficientMemory;
  } else if (VxMediaInfo* pBankCopy = pEntry->GetMediaInfo(VxMediaInfo::Bank);
             pBankCopy && pBankCopy->pInMemoryData &&
             !(pBankCopy->owner.pSlot && pBankCopy->owner.pSlot->IsUnloadRequested()) && pBankCopy->uSize >= uSize) {
    // A loaded bank holds it: copied from there.
    std::memcpy(pBlock, pBankCopy->pInMemoryData, uSize);
  } else {
    m_MediaLock.Unlock();
    eRes = LoadSoundFromFile(in_info, pBlock);
    m_MediaLock.Lock();
    // Looked up again: the table may have been rehashed while unlocked (the reference keeps it).
    pEntry = m_MediaHashTable.Exists(id);
    VX_ASSERT(pEntry);
    if (!pEntry && eRes == VX_Success) eRes = VX_Fail;
  }
  if (eRes == VX_Success) {
    VX_ASSERT(pBlock != nullptr && "pAllocated != NULL");
    eRes = pEntry->AddMedia(pBlock, uSize, kVxMemID_BankData, VxMediaInfo::Prepared);
  }
  if (eRes != VX_Success) {
    if (pBlock) VxFree(kVxMemID_BankData, pBlock);
    if (pEntry) ReleaseEntry(id, pEntry);
  }
  m_MediaLock.Unlock();
  return eRes;
}

VXRESULT CVxBankMgr::LoadSoundFromFile(const VxSrcTypeInfo& in_info, VxUInt8* out_pDest) {
  m_BankReader.Reset();
  VXRESULT eRes = m_BankReader.SetFile(nullptr, in_info.fileID, 0, in_info.pluginID >> 16, nullptr,
                                       (in_info.uFlags & VxSrcTypeInfo::kLanguageSpecific) != 0);
  if (eRes == VX_Success) {
    VxUInt32 uRead = 0;
    eRes = m_BankReader.FillData(out_pDest, in_info.uInMemoryMediaSize, uRead);
    if (eRes == VX_Success && uRead < in_info.uInMemoryMediaSize) {
      VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_MismatchingMediaSize, VX::Monitor::ErrorLevel_Error,
                                         VX::Monitor::MsgContext(), in_info.fileID, uRead, in_info.uInMemoryMediaSize);
      eRes = VX_Fail;
    }
  }
  m_BankReader.CloseFile();
  return eRes;
}
