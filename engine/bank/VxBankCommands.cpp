// Bank commands: what the sound-engine API hands to the bank manager, how each one runs, and the
// bank thread that runs them in queue order.
#include <cstdio>
#include <cstring>

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "gamesync/VxStateMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxAudioMgr.h"
#include "stream/IVxStreamMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
constexpr VxUInt32 kNotif_LoadAccepted = 501;
constexpr VxUInt32 kNotif_UnloadAccepted = 502;
constexpr VxUInt32 kNotif_ClearAccepted = 512;
constexpr VxUInt32 kNotif_PrepareBankAccepted = 614;
constexpr VxUInt32 kNotif_UnprepareBankAccepted = 615;
constexpr VxUInt32 kPrepNotif_PrepareEvents = 601;
constexpr VxUInt32 kPrepNotif_UnprepareEvents = 602;
constexpr VxUInt32 kPrepNotif_UnprepareAll = 603;
constexpr VxUInt32 kPrepNotif_PrepareGameSyncs = 604;
constexpr VxUInt32 kPrepNotif_UnprepareGameSyncs = 605;
}  // namespace

// ---- Synchronous callers -------------------------------------------------------------------

VXRESULT VX::SoundEngine::VxSyncCaller::Init() {
  m_eResult = VX_Success;
  if (VXPLATFORM::VxCreateEvent(m_hEvent) != VX_Success) {
    m_hEvent = nullptr;
    VX_ASSERT(!"Could not create synchronization event");
    return VX_Fail;
  }
  return VX_Success;
}

VXRESULT VX::SoundEngine::VxSyncCaller::Wait(VXRESULT in_eQueued) {
  if (in_eQueued == VX_Success && m_bNeedsFrames) {
    // An unload that nothing playing holds up completes within a few milliseconds: only one that
    // waits longer renders, so that quick unloads never add frames (offline rendering included).
    constexpr VxUInt32 kPatienceMs = 20;
    for (VxUInt32 uWaited = 0; !VXPLATFORM::VxAtomicLoad32(&m_iDone); ++uWaited) {
      if (uWaited >= kPatienceMs && g_pAudioMgr && !g_pAudioMgr->UsesAudioThread()) g_pAudioMgr->RenderAudio(true, false);
      VXPLATFORM::VxSleep(1);
    }
  }
  if (in_eQueued == VX_Success) VXPLATFORM::VxWaitForEvent(m_hEvent);
  if (m_hEvent) VXPLATFORM::VxDestroyEvent(m_hEvent);
  m_hEvent = nullptr;
  return in_eQueued == VX_Success ? m_eResult : in_eQueued;
}

void VX::SoundEngine::DefaultBankCallbackFunc(VxUInt32 /*in_bankID*/, const void* /*in_pInMemoryPtr*/,
                                              VXRESULT in_eResult, void* in_pCookie) {
  VX_ASSERT(in_pCookie);
  if (!in_pCookie) return;
  VxSyncCaller* pCaller = static_cast<VxSyncCaller*>(in_pCookie);
  pCaller->m_eResult = in_eResult;
  pCaller->Done();
}

// ---- Immediate manager -----------------------------------------------------------------------

VXRESULT CVxBankMgr::QueueBankCommand(VxBankQueueItem in_item) {
  if (in_item.callbackInfo.pfnBankCallback) {
    const VXRESULT eReg = GetCallbackMgr().AddCookie(in_item.callbackInfo.pCookie);
    if (eReg != VX_Success) {
      in_item.ReleaseFileName();
      return eReg;
    }
  }
  BankMonitorNotification(in_item);
  // The command's own outcome, not a blanket success: a caller without a callback has no other
  // way to learn that the command failed.
  const VXRESULT eRes = ExecuteCommand(in_item);
  in_item.ReleaseFileName();
  return eRes;
}

// ---- Serialized commands ----------------------------------------------------------------------

namespace {
template <class T>
void Put(VxUInt8*& io_p, T in_v) {
  std::memcpy(io_p, &in_v, sizeof(T));
  io_p += sizeof(T);
}
}  // namespace

VxUInt32 CVxBankMgr::VxBankQueueItem::SerializationSize() const {
  const VxUInt32 uName = pszFileName ? (VxUInt32)std::strlen(pszFileName) : 0;
  switch (type) {
    case QueueItemLoad:
    case QueueItemUnload:
      return uName + 11;
    case QueueItemPrepareEvent:
    case QueueItemUnprepareEvent:
      return uName + 11 + 4 + 4 * (prepare.IDs() ? prepare.numEvents : 0);
    case QueueItemPrepareGameSync:
      return uName + 11 + 10 + 4 * (gameSync.IDs() ? gameSync.uNumGameSync : 0);
    case QueueItemPrepareBank:
      return uName + 11 + 2;
    case QueueItemUnprepareAllEvents:
    case QueueItemClearBanks:
      return 1;
    case QueueItemUnprepareBank:
      return 9;
    case QueueItemLoadMediaFile:
    case QueueItemUnloadMediaFile:
      return 5;
    case QueueItemNone:
      return 0;
    default:
      VX_ASSERT(!"Cannot serialize unknown VxBankQueueItem");
      return 0;
  }
}

void CVxBankMgr::VxBankQueueItem::Serialize(VxUInt8*& io_p) const {
  const VxUInt32 uSize = SerializationSize();
  if (!uSize) return;
  Put<VxUInt8>(io_p, (VxUInt8)type);
  if (uSize == 1) return;
  if (type == QueueItemLoadMediaFile || type == QueueItemUnloadMediaFile) {
    Put<VxUInt32>(io_p, media.mediaID);
    return;
  }
  Put<VxUInt32>(io_p, bankType);
  Put<VxUInt32>(io_p, bankID);
  if (type == QueueItemUnprepareBank) return;
  const VxUInt32 uName = pszFileName ? (VxUInt32)std::strlen(pszFileName) : 0;
  if (uName) std::memcpy(io_p, pszFileName, uName);
  io_p += uName;
  Put<VxUInt8>(io_p, 0);
  Put<VxUInt8>(io_p, (VxUInt8)loadFlag);
  switch (type) {
    case QueueItemPrepareEvent:
    case QueueItemUnprepareEvent: {
      const VxUInt32* pIDs = prepare.IDs();
      const VxUInt32 n = pIDs ? prepare.numEvents : 0;
      Put<VxUInt32>(io_p, n);
      for (VxUInt32 i = 0; i < n; ++i) Put<VxUInt32>(io_p, pIDs[i]);
      break;
    }
    case QueueItemPrepareGameSync: {
      const VxUInt32* pIDs = gameSync.IDs();
      const VxUInt32 n = pIDs ? gameSync.uNumGameSync : 0;
      Put<VxUInt8>(io_p, (VxUInt8)gameSync.eGroupType);
      Put<VxUInt32>(io_p, gameSync.uGroupID);
      Put<VxUInt8>(io_p, gameSync.bSupported ? 1 : 0);
      Put<VxUInt32>(io_p, n);
      for (VxUInt32 i = 0; i < n; ++i) Put<VxUInt32>(io_p, pIDs[i]);
      break;
    }
    case QueueItemPrepareBank:
      Put<VxUInt8>(io_p, (VxUInt8)bankPreparation.content);
      Put<VxUInt8>(io_p, bankPreparation.bDecode ? 1 : 0);
      break;
    default:
      break;
  }
}

namespace {
// The IDs of a serialized preparation: one kept inline, more copied into an array of their own
// (memory category 0); a count the bytes cannot hold, or an array that cannot be allocated,
// gives none.
void ReadIDs(VX::VxBankCursor& io_c, VxUInt32& out_uCount, VxUInt32& out_uInline, VxUInt32*& out_pArray) {
  out_uCount = 0;
  out_pArray = nullptr;
  const VxUInt32 n = io_c.Read<VxUInt32>();
  if (io_c.Failed() || n == 0 || !io_c.Expect(n, 4)) return;
  if (n == 1) {
    out_uInline = io_c.Read<VxUInt32>();
    out_uCount = io_c.Failed() ? 0 : 1;
    return;
  }
  VxUInt32* p = static_cast<VxUInt32*>(VxAlloc(VxMemID_Object, sizeof(VxUInt32) * (size_t)n));
  if (!p) return;
  for (VxUInt32 i = 0; i < n; ++i) p[i] = io_c.Read<VxUInt32>();
  if (io_c.Failed()) {
    VxFree(VxMemID_Object, p);
    return;
  }
  out_pArray = p;
  out_uCount = n;
}
}  // namespace

CVxBankMgr::VxBankQueueItem CVxBankMgr::VxBankQueueItem::Deserialize(const VxUInt8* in_p, VxUInt32 in_uSize) {
  VxBankQueueItem item;
  if (!in_p || in_uSize < 1) return item;
  const VxUInt8 uType = in_p[0];
  if (uType > QueueItemUnloadMediaFile) {
    VX_ASSERT(!"Unknown VxBankQueueItemType!");
    return item;
  }
  VX::VxBankCursor c(in_p + 1, in_uSize - 1);
  item.type = (VxBankQueueItemType)uType;
  switch (item.type) {
    case QueueItemUnprepareAllEvents:
    case QueueItemClearBanks:
      return item;
    case QueueItemLoadMediaFile:
    case QueueItemUnloadMediaFile:
      item.media.mediaID = c.Read<VxUInt32>();
      return item;
    default:
      break;
  }
  item.bankType = c.Read<VxUInt32>();
  item.bankID = c.Read<VxUInt32>();
  if (item.type == QueueItemUnprepareBank) return item;
  const char* pszName = nullptr;
  VxUInt32 uNameLength = 0;
  c.ReadStringUtf8(pszName, uNameLength);
  item.loadFlag = (VxBankLoadFlag)c.Read<VxUInt8>();
  if (pszName && uNameLength) {
    VxFileNameString name;
    if (name.Copy(pszName, ".bnk") == VX_Success) item.TakeFileName(name);
  }
  switch (item.type) {
    case QueueItemPrepareEvent:
    case QueueItemUnprepareEvent:
      ReadIDs(c, item.prepare.numEvents, item.prepare.eventID, item.prepare.pEventID);
      break;
    case QueueItemPrepareGameSync:
      item.gameSync.eGroupType = c.Read<VxUInt8>();
      item.gameSync.uGroupID = c.Read<VxUInt32>();
      item.gameSync.bSupported = c.Read<VxUInt8>() == 1;
      if (!c.Failed()) ReadIDs(c, item.gameSync.uNumGameSync, item.gameSync.gameSyncID, item.gameSync.pGameSyncID);
      break;
    case QueueItemPrepareBank:
      item.bankPreparation.content = c.Read<VxUInt8>();
      item.bankPreparation.bDecode = c.Read<VxUInt8>() == 1;
      break;
    default:
      break;
  }
  return item;
}

void CVxBankMgr::BankMonitorNotification(const VxBankQueueItem& in_item) {
  // The capture record, for a captured run to replay the same bank commands.
  VxMonitor* pMonitor = VxMonitor::Get();
  const VxUInt64 uCaptureBits = (1ull << 30) | (1ull << 53);
  if (pMonitor && (pMonitor->GetNotifFilter() & uCaptureBits) == uCaptureBits) {
    const VxUInt32 uSize = in_item.SerializationSize();
    if (uSize) {
      VxMonitorDataCreator creator(VxMonitorData::MonitorDataBankQueueItem, uSize + 8);
      if (VxUInt8* p = creator.Bytes()) {
        std::memcpy(p + 4, &uSize, 4);
        VxUInt8* pBody = p + 8;
        in_item.Serialize(pBody);
      }
    }
  }
  switch (in_item.type) {
    case QueueItemLoad:
      VxMonitor::Monitor_BankNotif(in_item.bankID, 0, kNotif_LoadAccepted, 0, in_item.GetBankString());
      break;
    case QueueItemUnload:
      VxMonitor::Monitor_BankNotif(in_item.bankID, 0, kNotif_UnloadAccepted, 0, in_item.GetBankString());
      break;
    case QueueItemPrepareEvent:
      VxMonitor::Monitor_PrepareNotif(kPrepNotif_PrepareEvents, 0, 0, 0, in_item.prepare.numEvents);
      break;
    case QueueItemUnprepareEvent:
      VxMonitor::Monitor_PrepareNotif(kPrepNotif_UnprepareEvents, 0, 0, 0, in_item.prepare.numEvents);
      break;
    case QueueItemPrepareGameSync:
      VxMonitor::Monitor_PrepareNotif(in_item.gameSync.bSupported ? kPrepNotif_PrepareGameSyncs : kPrepNotif_UnprepareGameSyncs,
                                      0, 0, 0, in_item.gameSync.uNumGameSync);
      break;
    case QueueItemUnprepareAllEvents:
      VxMonitor::Monitor_PrepareNotif(kPrepNotif_UnprepareAll, 0, 0, 0, 0);
      break;
    case QueueItemPrepareBank:
      VxMonitor::Monitor_BankNotif(in_item.bankID, 0, kNotif_PrepareBankAccepted, in_item.bankPreparation.content,
                                   in_item.GetBankString());
      break;
    case QueueItemUnprepareBank:
      VxMonitor::Monitor_BankNotif(in_item.bankID, 0, kNotif_UnprepareBankAccepted, in_item.bankPreparation.content,
                                   in_item.GetBankString());
      break;
    case QueueItemClearBanks:
      VxMonitor::Monitor_BankNotif(0, 0, kNotif_ClearAccepted, 0);
      break;
    default:
      break;
  }
}

VXRESULT CVxBankMgr::ExecuteCommand(VxBankQueueItem& in_item) {
  switch (in_item.type) {
    case QueueItemLoad:
      return LoadBankPre(in_item);
    case QueueItemUnload:
      return UnloadBankPre(in_item);
    case QueueItemUnprepareAllEvents:
      return UnprepareAllEvents(in_item);
    case QueueItemClearBanks:
      return ClearBanksInternal(in_item);
    case QueueItemLoadMediaFile:
      return LoadMediaFile(in_item);
    case QueueItemUnloadMediaFile:
      return UnloadMediaFile(in_item);
    case QueueItemPrepareBank:
      return PrepareBank(in_item);
    case QueueItemUnprepareBank:
      return UnPrepareBank(in_item);
    case QueueItemPrepareGameSync:
      return PrepareGameSync(in_item);
    case QueueItemPrepareEvent:
      return PrepareEvents(in_item);
    case QueueItemUnprepareEvent:
      return UnprepareEvents(in_item);
    default:
      VX_ASSERT(!"Unhandled VxBankQueueItemType in ExecuteCommand.");
      return VX_Fail;
  }
}

void CVxBankMgr::NotifyCompletion(const VxBankQueueItem& in_item, VXRESULT in_eResult) {
  VxUInt32 id = 0;
  switch (in_item.type) {
    case QueueItemLoad:
    case QueueItemUnload:
    case QueueItemPrepareBank:
    case QueueItemUnprepareBank:
      id = in_item.bankID;
      break;
    case QueueItemLoadMediaFile:
    case QueueItemUnloadMediaFile:
      id = in_item.media.mediaID;
      break;
    case QueueItemPrepareEvent:
    case QueueItemUnprepareEvent:
      id = in_item.prepare.numEvents == 1 ? in_item.prepare.eventID : 0;
      break;
    case QueueItemPrepareGameSync:
    case QueueItemUnprepareAllEvents:
    case QueueItemClearBanks:
      id = 0;
      break;
    default:
      VX_ASSERT(!"Unhandled VxBankQueueItemType in NotifyCompletion.");
      break;
  }
  DoCallback(in_item.callbackInfo.pfnBankCallback, id, in_item.GetFromMemPtr(), in_eResult,
             in_item.callbackInfo.pCookie);
}

VXRESULT CVxBankMgr::LoadBankPre(VxBankQueueItem& in_item) {
  VxBankLoadSource src;
  src.bankID = in_item.bankID;
  src.bankType = in_item.bankType;
  src.pszFileName = in_item.pszFileName;
  src.pMemory = in_item.load.pMemory;
  src.uMemorySize = in_item.load.uMemorySize;
  src.eFlag = (VxBankLoadSource::Flag)in_item.loadFlag;
  src.pCookie = in_item.callbackInfo.pCookie;
  const VXRESULT eCompletion = LoadAndRegisterBank(src);
  NotifyCompletion(in_item, eCompletion);
  // An already loaded bank is no failure of the command; its completion says 69.
  return eCompletion == VX_BankAlreadyLoaded ? VX_Success : eCompletion;
}

VXRESULT CVxBankMgr::UnloadBankPre(VxBankQueueItem in_item) {
  const VxBankKey key = in_item.GetBankKey();
  CVxBankList::Lock();
  CVxUsageSlot* pSlot = GetBankListRef().GetUnsafe(key);
  if (pSlot && pSlot->WasLoadedAsABank()) {
    const bool bStaysPrepared = TakeOutForUnloadUnsafe(pSlot);
    CVxBankList::Unlock();
    if (!bStaysPrepared)
      return KillSlot(pSlot, in_item.callbackInfo.pfnBankCallback, in_item.callbackInfo.pCookie);
    // The slot stays listed for its preparations: the next command may load the bank into it
    // again, so the load's end is waited for here, before that command runs.
    const VxUInt32 bankID = pSlot->key.bankID;
    const void* pMemory = pSlot->key.pInMemoryPtr;
    const VXRESULT eRes = KillSlotSync(pSlot);
    DoCallback(in_item.callbackInfo.pfnBankCallback, bankID, pMemory, eRes, in_item.callbackInfo.pCookie);
    return eRes;
  }
  CVxBankList::Unlock();
  VXRESULT eRes = VX_Fail;
  if (!pSlot) {
    char szID[12];
    const char* pszName = in_item.GetBankString();
    if (!pszName) {
      std::snprintf(szID, sizeof szID, "%u", in_item.bankID);
      pszName = szID;
    }
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_UnloadBankFailed, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), pszName);
    eRes = VX_UnknownBankID;
  }
  NotifyCompletion(in_item, eRes);
  return eRes;
}

VXRESULT CVxBankMgr::ClearBanksInternal(VxBankQueueItem in_item) {
  // Collected first, under the list lock, then ended outside it: ending a bank waits for the
  // audio thread, which takes the list lock itself.
  CVxBankList::Lock();
  const VxUInt32 uMax = GetBankListRef().Length();
  CVxUsageSlot** ppSlots =
      uMax ? static_cast<CVxUsageSlot**>(VxAlloc(VxMemID_Object, uMax * sizeof(CVxUsageSlot*))) : nullptr;
  VxUInt32 uCount = 0;
  if (ppSlots) {
    GetBankListRef().ForEachUnsafe([&](CVxUsageSlot* p) {
      if (p->WasLoadedAsABank() && uCount < uMax) ppSlots[uCount++] = p;
    });
    for (VxUInt32 i = 0; i < uCount; ++i) TakeOutForUnloadUnsafe(ppSlots[i]);
  }
  CVxBankList::Unlock();
  if (ppSlots) {
    for (VxUInt32 i = uCount; i-- > 0;) KillSlotSync(ppSlots[i]);
    VxFree(VxMemID_Object, ppSlots);
  } else {
    // No room for the list: one bank at a time.
    for (;;) {
      CVxUsageSlot* pSlot = nullptr;
      CVxBankList::Lock();
      GetBankListRef().ForEachUnsafe([&](CVxUsageSlot* p) {
        if (!pSlot && p->WasLoadedAsABank()) pSlot = p;
      });
      if (pSlot) TakeOutForUnloadUnsafe(pSlot);
      CVxBankList::Unlock();
      if (!pSlot) break;
      KillSlotSync(pSlot);
    }
  }
  NotifyCompletion(in_item, VX_Success);
  return VX_Success;
}

VXRESULT CVxBankMgr::PrepareBank(VxBankQueueItem in_item) {
  const VxLoadBankDataMode eMode =
      in_item.bankPreparation.content == 1 ? VxLoadBankDataMode_MediaAndStructure : VxLoadBankDataMode_StructureOnly;
  const VXRESULT eRes = PrepareBankInternal(in_item, eMode, true, in_item.bankPreparation.bDecode);
  NotifyCompletion(in_item, eRes);
  return eRes;
}

namespace {
// One game sync's preparation notification: 606 prepared, 607 failed to prepare, 608
// unprepared, 609 failed to unprepare.
void NotifyPrepareGameSync(const CVxBankMgr::VxBankQueueItem& in_item, VxUInt32 in_valueID, VXRESULT in_eResult) {
  const VxUInt32 uReason = in_item.gameSync.bSupported ? (in_eResult == VX_Success ? 606 : 607)
                                                      : (in_eResult == VX_Success ? 608 : 609);
  VxMonitor::Monitor_PrepareNotif(uReason, in_valueID, in_item.gameSync.uGroupID, in_item.gameSync.eGroupType, 0);
}
}  // namespace

VXRESULT CVxBankMgr::PrepareGameSync(VxBankQueueItem in_item) {
  if (!g_settings.bEnableGameSyncPreparation)
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_UnexpectedPrepareGameSyncsCall, VX::Monitor::ErrorLevel_Error);
  const bool bPrepare = in_item.gameSync.bSupported;
  const VxGroupType eType = (VxGroupType)in_item.gameSync.eGroupType;
  const VxUInt32 group = in_item.gameSync.uGroupID;
  const VxUInt32 n = in_item.gameSync.uNumGameSync;
  const VxUInt32* pIDs = in_item.gameSync.IDs();
  VX_ASSERT(n && pIDs && "in_Item.gameSync.uNumGameSync && in_Item.gameSync.pGameSyncID");
  VXRESULT eRes = (n && pIDs && g_pStateMgr) ? VX_Success : VX_Fail;
  // The media the prepared values' objects need are gathered and loaded in one pass.
  if (bPrepare) EnableAccumulation();
  VxUInt32 done = 0;
  for (; eRes == VX_Success && done < n; ++done) {
    eRes = g_pStateMgr->PrepareGameSync(eType, group, pIDs[done], bPrepare);
    if (eRes != VX_Success) {
      VX_ASSERT(bPrepare && "in_Item.gameSync.bSupported");
      NotifyPrepareGameSync(in_item, pIDs[done], eRes);
      break;
    }
    NotifyPrepareGameSync(in_item, pIDs[done], eRes);
  }
  // A failed preparation leaves no trace: the values prepared before the failing one go again.
  if (eRes != VX_Success && bPrepare && g_pStateMgr)
    for (VxUInt32 i = 0; i < done; ++i) g_pStateMgr->PrepareGameSync(eType, group, pIDs[i], false);
  if (bPrepare) {
    if (eRes == VX_Success) {
      eRes = ProcessAccumulated();
      if (eRes != VX_Success)
        for (VxUInt32 i = 0; i < n; ++i) g_pStateMgr->PrepareGameSync(eType, group, pIDs[i], false);
    }
    DisableAccumulation();
  }
  NotifyCompletion(in_item, eRes);
  return eRes;
}

VXRESULT CVxBankMgr::UnPrepareBank(VxBankQueueItem in_item) {
  UnPrepareBankInternal(in_item.bankID, in_item.bankType, true, false);
  // Unpreparing what is not prepared is no failure.
  NotifyCompletion(in_item, VX_Success);
  return VX_Success;
}

VXRESULT CVxBankMgr::PrepareBankInternal(const VxBankQueueItem& in_item, VxLoadBankDataMode in_eMode,
                                         bool in_bPrepareAsBank, bool in_bDecode) {
  const VxBankKey key{in_item.bankID, in_item.bankType, nullptr};
  VxLoadBankDataMode eMode = in_eMode;
  CVxBankList::Lock();
  CVxUsageSlot* pFound = GetBankListRef().GetUnsafe(key);
  if (pFound) {
    // Its structures are in: a preparation of structures only, or of media that the slot holds
    // already (prepared, or loaded as a bank), takes a reference and reads nothing.
    if (eMode == VxLoadBankDataMode_StructureOnly || pFound->IsMediaPrepared() || pFound->WasLoadedAsABank()) {
      pFound->AddRefPrepare();
      pFound->WasPreparedAsABank(true);
      CVxBankList::Unlock();
      return VX_Success;
    }
    VX_ASSERT(eMode == VxLoadBankDataMode_MediaAndStructure && "in_LoadBankMode == VxLoadBankDataMode_MediaAndStructure");
    eMode = VxLoadBankDataMode_MediaOnly;
  }
  CVxBankList::Unlock();

  VxBankLoadSource src;
  src.bankID = in_item.bankID;
  src.bankType = in_item.bankType;
  src.pszFileName = in_item.pszFileName;
  src.eFlag = in_item.pszFileName ? VxBankLoadSource::ByName : VxBankLoadSource::ByFileID;
  src.pCookie = in_item.callbackInfo.pCookie;
  CVxUsageSlot* pSlot = nullptr;
  // An existing slot gets its preparation reference (and its prepared-as-a-bank count) here.
  // The media this load prepares are decoded as they are read (bank thread: one command at a time).
  m_bDecodePreparedMedia = in_bDecode;
  const VXRESULT eRes = LoadBank(src, pSlot, eMode, in_bPrepareAsBank);
  m_bDecodePreparedMedia = false;
  if (eRes == VX_Success) {
    if (!pFound) {
      CVxBankList::Lock();
      const bool bListed = GetBankListRef().Set(key, pSlot);
      CVxBankList::Unlock();
      if (!bListed) {
        DisposeFailedSlot(pSlot);
        return VX_InsufficientMemory;
      }
    }
    return VX_Success;
  }
  if (!pSlot) return eRes;
  if (pSlot == pFound) {
    // The slot stays for the preparations and loads that still hold it, with their structures
    // only: the media this pass copied go again, and this one's reference goes.
    if (eMode == VxLoadBankDataMode_MediaOnly) UnPrepareMedia(pSlot);
    if (in_bPrepareAsBank) pSlot->WasPreparedAsABank(false);
    pSlot->ReleasePrepare(false);
  } else {
    DisposeFailedSlot(pSlot);  // never listed: it ends here
  }
  return eRes;
}

void CVxBankMgr::UnPrepareBankInternal(VxUInt32 in_bankID, VxUInt32 in_bankType, bool in_bFromPrepareBank,
                                       bool in_bForce) {
  CVxBankList::Lock();
  CVxUsageSlot* pSlot = GetBankListRef().GetUnsafe(VxBankKey{in_bankID, in_bankType, nullptr});
  const bool bPrepared = pSlot && pSlot->GetPrepareRefCount() > 0;
  if (bPrepared && in_bFromPrepareBank && pSlot->WasPreparedAsABank()) pSlot->WasPreparedAsABank(false);
  CVxBankList::Unlock();
  // Only this thread changes preparation counts, so the slot is still there; its last
  // preparation reference ends it unless it is loaded as a bank.
  if (bPrepared) pSlot->ReleasePrepare(in_bForce);
}

namespace {
// A loose media file read whole by its ID (a standard stream, synchronous): a block of the file's
// size rounded up to the device's block size, aligned to that block (at least 16 bytes). The
// block is the caller's on success. Blocks on the file; allocates.
VXRESULT ReadMediaFileByID(VxUInt32 in_mediaID, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  out_pData = nullptr;
  out_uSize = 0;
  VX::IVxStreamMgr* pMgr = VX::IVxStreamMgr::Get();
  if (!pMgr) return VX_StreamMgrNotInitialized;
  VxFileSystemFlags flags;
  flags.uCompanyID = 0;
  flags.uCodecID = 1;  // a media file, not a bank
  flags.bIsLanguageSpecific = false;
  VxFileOpenData open(in_mediaID, VX_OpenModeRead, &flags);
  VX::IVxStdStream* pStream = nullptr;
  VXRESULT eRes = pMgr->CreateStd(open, pStream, true);
  if (eRes != VX_Success) return eRes;
  VxStreamInfo info;
  pStream->GetInfo(info);
  const VxUInt32 uBlock = pStream->GetBlockSize() ? pStream->GetBlockSize() : 1;
  if (info.uSize == 0 || info.uSize > 0xFFFFFFFFull - uBlock) {
    pStream->Destroy();
    return VX_InvalidFile;
  }
  const VxUInt32 uSize = (VxUInt32)info.uSize;
  const VxUInt32 uRounded = (uSize + uBlock - 1) / uBlock * uBlock;
  VxUInt8* pBlock = static_cast<VxUInt8*>(VxAllocAligned(kVxMemID_BankData, uRounded, uBlock > 16 ? uBlock : 16));
  if (!pBlock) {
    pStream->Destroy();
    return VX_InsufficientMemory;
  }
  VxUInt32 uRead = 0;
  // A throughput of 1 MiB per second: the deadline of the whole file in ms.
  eRes = pStream->Read(pBlock, uRounded, true, 50, (VxReal32)uSize / 1048.576f, uRead);
  if (eRes == VX_Success && pStream->GetStatus() == VX_StmStatusCompleted && uRead == uSize) {
    out_pData = pBlock;
    out_uSize = uRead;
  } else {
    VxFree(kVxMemID_BankData, pBlock);
    if (eRes == VX_Success) eRes = VX_Fail;
  }
  pStream->Destroy();
  return eRes;
}
}  // namespace

VXRESULT CVxBankMgr::LoadMediaFile(VxBankQueueItem in_item) {
  const VxUInt32 id = in_item.media.mediaID;
  m_MediaLock.Lock();
  VxMediaEntry* pEntry = m_bTablesReady ? m_MediaHashTable.Exists(id) : nullptr;
  if (pEntry) {
    // Known already (a bank, a preparation, an earlier load): one more holder.
    pEntry->AddRef();
    m_MediaLock.Unlock();
    NotifyCompletion(in_item, VX_Success);
    return VX_Success;
  }
  pEntry = FindOrCreateEntry(id);
  if (!pEntry) {
    m_MediaLock.Unlock();
    NotifyCompletion(in_item, VX_InsufficientMemory);
    return VX_InsufficientMemory;
  }
  pEntry->SetSourceID(id);
  pEntry->AddRef();
  m_MediaLock.Unlock();
  VxUInt8* pData = nullptr;
  VxUInt32 uSize = 0;
  VXRESULT eRes = ReadMediaFileByID(id, pData, uSize);
  m_MediaLock.Lock();
  // Looked up again: the table may have been rehashed while unlocked (the reference keeps it).
  pEntry = m_MediaHashTable.Exists(id);
  VX_ASSERT(pEntry);
  if (eRes == VX_Success) {
    VX_ASSERT(pData != nullptr && "mediaPtrs.pAllocated != NULL");
    eRes = pEntry ? pEntry->AddMedia(pData, uSize, kVxMemID_BankData, VxMediaInfo::Prepared) : VX_Fail;
    if (eRes != VX_Success) VxFree(kVxMemID_BankData, pData);
  }
  if (eRes != VX_Success && pEntry) ReleaseEntry(id, pEntry);
  m_MediaLock.Unlock();
  NotifyCompletion(in_item, eRes);
  return eRes;
}

VXRESULT CVxBankMgr::UnloadMediaFile(VxBankQueueItem in_item) {
  const VxUInt32 id = in_item.media.mediaID;
  VxAutoLock<CVxLock> lock(m_MediaLock);
  VXRESULT eRes = VX_Success;
  if (VxMediaEntry* pEntry = m_bTablesReady ? m_MediaHashTable.Exists(id) : nullptr) {
    // Other holders keep it: the file stays in memory for them.
    if (pEntry->GetRefCount() > 1) eRes = VX_Fail;
    ReleaseEntry(id, pEntry);
  }
  NotifyCompletion(in_item, eRes);
  return eRes;
}

namespace {
void WakeAudioForKill() {
  if (!g_pAudioMgr) return;
  if (g_pAudioMgr->UsesAudioThread())
    g_pAudioMgr->RenderAudio(false, false);
  else
    g_pAudioMgr->RenderAudio(true, true);
}
}  // namespace

VXRESULT CVxBankMgr::KillSlotAsync(CVxUsageSlot* in_pSlot, VxBankCallbackFunc in_pfnCallback, void* in_pCookie) {
  in_pSlot->RemoveLoadContent();
  in_pSlot->SetUnloadCallback(in_pfnCallback, in_pCookie, true);
  in_pSlot->SetUnloadRequested();
  if (g_pAudioMgr) {
    VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_KillBank, VxQueuedMsg::Sizeof_KillBank());
    if (pMsg) {
      pMsg->Payload<VxQueuedMsg_KillBank>()->pUsageSlot = in_pSlot;
      g_pAudioMgr->FinishQueueWrite();
      // Frames on the audio thread: wake it. Frames on the game's RenderAudio: the records are
      // processed here, under the global lock like any pass, but no frame is rendered (a
      // synchronous unload must not wait for the game's next render).
      WakeAudioForKill();
      return VX_Success;
    }
  }
  // No audio manager to hand the slot to (or no room in its queue): nothing can be playing from
  // the slot that the audio thread would still stop, so it ends here.
  in_pSlot->Release(false);
  return VX_Success;
}

VXRESULT CVxBankMgr::KillSlotSync(CVxUsageSlot* in_pSlot) {
  VX::SoundEngine::VxSyncCaller caller;
  VXRESULT eRes = caller.Init();
  VX_ASSERT(eRes == VX_Success);
  if (eRes == VX_Success) eRes = GetCallbackMgr().AddCookie(&caller);
  if (eRes != VX_Success) {
    // No way to wait: end it without a completion to wait for.
    caller.Wait(eRes);
    in_pSlot->RemoveLoadContent();
    in_pSlot->SetUnloadRequested();
    WakeAudioForKill();  // what plays from the slot is stopped before it goes
    in_pSlot->Release(false);
    return eRes;
  }
  caller.m_bNeedsFrames = true;
  KillSlotAsync(in_pSlot, VX::SoundEngine::DefaultBankCallbackFunc, &caller);
  return caller.Wait(VX_Success);
}

// ---- Threaded manager ------------------------------------------------------------------------

namespace {
constexpr VxUInt32 kReservedCells = 10;
}

VxThread CVxThreadedBankMgr::m_BankMgrThread = VX_NULL_THREAD;
VxThreadID CVxThreadedBankMgr::m_idThread = VxThreadID();

CVxThreadedBankMgr::CVxThreadedBankMgr() { VXPLATFORM::VxClearThread(&m_BankMgrThread); }

CVxThreadedBankMgr::~CVxThreadedBankMgr() {
  StopThread();
  VX_ASSERT(!m_pFirst && !m_pvMemStart && "!m_pFree && !m_pFirst && !m_pvMemStart");
  DropQueue(false);
}

VXRESULT CVxThreadedBankMgr::Init() {
  VXRESULT eRes = CVxBankMgr::Init();
  if (eRes != VX_Success) return eRes;
  VX_ASSERT(!m_pvMemStart && "m_ulMinNumListItems == 0");
  if (!m_pvMemStart) {
    m_pvMemStart = static_cast<QueueCell*>(VxAlloc(VxMemID_Object, kReservedCells * sizeof(QueueCell)));
    if (!m_pvMemStart) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < kReservedCells; ++i) {
      QueueCell* p = new (&m_pvMemStart[i]) QueueCell();
      p->bReserved = true;
      p->pNext = m_pFree;
      m_pFree = p;
    }
  }
  return StartThread();
}

VXRESULT CVxThreadedBankMgr::StartThread() {
  if (VXPLATFORM::VxIsValidThread(&m_BankMgrThread)) {
    VX_ASSERT(!"Wrong thread trying to start another thread.");
    return VX_Fail;
  }
  VXPLATFORM::VxAtomicStore32(&m_bStopBankThread, 0);
  if (VXPLATFORM::VxCreateEvent(m_eventQueue) != VX_Success) {
    m_eventQueue = nullptr;
    VX_ASSERT(!"Could not create event required to start BankMgr thread.");
    return VX_Fail;
  }
  // The platform settings' bank-thread properties; the platform defaults when none were given
  // (a manager made outside the engine's start-up).
  VxThreadProperties props = g_PDSettings.bankThreadProps;
  if (props.uStackSize == 0) VXPLATFORM::VxGetDefaultThreadProperties(props);
  VXPLATFORM::VxCreateThread(BankThreadFunc, this, props, &m_BankMgrThread, "VX::BankManager");
  if (!VXPLATFORM::VxIsValidThread(&m_BankMgrThread)) {
    VX_ASSERT(!"Could not create bank manager thread");
    return VX_Fail;
  }
  return VX_Success;
}

void CVxThreadedBankMgr::StopThread() {
  {
    VxAutoLock<CVxLock> lock(m_queueLock);
    VXPLATFORM::VxAtomicStore32(&m_bStopBankThread, 1);
  }
  if (VXPLATFORM::VxIsValidThread(&m_BankMgrThread)) {
    VXPLATFORM::VxSignalEvent(m_eventQueue);
    VXPLATFORM::VxWaitForSingleThread(&m_BankMgrThread);
    VXPLATFORM::VxCloseThread(&m_BankMgrThread);
    VXPLATFORM::VxClearThread(&m_BankMgrThread);
  }
  if (m_eventQueue) VXPLATFORM::VxDestroyEvent(m_eventQueue);
  m_eventQueue = nullptr;
  // Nothing will run what is still queued. A synchronous caller blocked on one of those
  // commands would sleep for ever: it is woken with a failure instead.
  DropQueue(true);
}

void CVxThreadedBankMgr::Term() {
  StopThread();
  DropQueue(false);
  if (m_pvMemStart) {
    VxFree(VxMemID_Object, m_pvMemStart);
    m_pvMemStart = nullptr;
    m_pFree = nullptr;
  }
  CVxBankMgr::Term();
}

void CVxThreadedBankMgr::DropQueue(bool in_bWakeSyncCallers) {
  VxAutoLock<CVxLock> lock(m_queueLock);
  while (QueueCell* p = m_pFirst) {
    m_pFirst = p->pNext;
    if (in_bWakeSyncCallers && p->item.callbackInfo.pfnBankCallback == VX::SoundEngine::DefaultBankCallbackFunc)
      DoCallback(p->item.callbackInfo.pfnBankCallback, p->item.bankID, p->item.GetFromMemPtr(), VX_Fail,
                 p->item.callbackInfo.pCookie);
    else if (p->item.callbackInfo.pfnBankCallback)
      GetCallbackMgr().RemoveOneCookie(p->item.callbackInfo.pCookie);
    p->item.ReleaseFileName();
    if (p->bReserved) {
      p->pNext = m_pFree;
      m_pFree = p;
    } else {
      VxDelete(VxMemID_Object, p);
    }
  }
  m_pLast = nullptr;
}

VXRESULT CVxThreadedBankMgr::QueueBankCommand(VxBankQueueItem in_item) {
  VxAutoLock<CVxLock> lock(m_queueLock);
  if (VXPLATFORM::VxAtomicLoad32(&m_bStopBankThread)) {
    // Shutting down: nothing would run it, and a synchronous caller would never wake.
    in_item.ReleaseFileName();
    return VX_Fail;
  }
  QueueCell* pCell = m_pFree;
  if (pCell) {
    m_pFree = pCell->pNext;
  } else {
    pCell = VxNew(VxMemID_Object, QueueCell());
    if (!pCell) {
      in_item.ReleaseFileName();
      return VX_InsufficientMemory;
    }
    pCell->bReserved = false;
  }
  if (in_item.callbackInfo.pfnBankCallback) {
    const VXRESULT eReg = GetCallbackMgr().AddCookie(in_item.callbackInfo.pCookie);
    if (eReg != VX_Success) {
      if (pCell->bReserved) {
        pCell->pNext = m_pFree;
        m_pFree = pCell;
      } else {
        VxDelete(VxMemID_Object, pCell);
      }
      in_item.ReleaseFileName();
      return eReg;
    }
  }
  pCell->item = in_item;  // the cell now owns the name
  pCell->pNext = nullptr;
  if (m_pLast)
    m_pLast->pNext = pCell;
  else
    m_pFirst = pCell;
  m_pLast = pCell;
  BankMonitorNotification(pCell->item);
  VXPLATFORM::VxSignalEvent(m_eventQueue);
  return VX_Success;
}

VxUInt32 CVxThreadedBankMgr::NumQueued() {
  VxAutoLock<CVxLock> lock(m_queueLock);
  VxUInt32 n = 0;
  for (QueueCell* p = m_pFirst; p; p = p->pNext) ++n;
  return n;
}

VXRESULT CVxThreadedBankMgr::ExecuteCommands() {
  for (;;) {
    VxBankQueueItem item;
    {
      VxAutoLock<CVxLock> lock(m_queueLock);
      QueueCell* p = m_pFirst;
      if (!p) break;
      item = p->item;
      m_pFirst = p->pNext;
      if (!m_pFirst) m_pLast = nullptr;
      if (p->bReserved) {
        p->pNext = m_pFree;
        m_pFree = p;
      } else {
        VxDelete(VxMemID_Object, p);
      }
    }
    ExecuteCommand(item);
    item.ReleaseFileName();
  }
  return VX_Success;
}

VX_THREAD_RETURN_TYPE CVxThreadedBankMgr::BankThreadFunc(VX_THREAD_ROUTINE_PARAMETER) {
  CVxThreadedBankMgr* pThis = static_cast<CVxThreadedBankMgr*>(lpParameter);
  VX::MemoryMgr::InitForThread();
  m_idThread = VXPLATFORM::CurrentThread();
  for (;;) {
    VXPLATFORM::VxWaitForEvent(pThis->m_eventQueue);
    if (VXPLATFORM::VxAtomicLoad32(&pThis->m_bStopBankThread)) break;
    pThis->ExecuteCommands();
    VX::MemoryMgr::TrimForThread();
  }
  VX::MemoryMgr::TermForThread();
  VX_THREAD_RETURN;
}
