/*
 * Repeats the captured bank and media operations on this process's bank manager and tracks in
 * m_barrier which of them playback has to wait for. DispatchMonitorData runs under m_lock and
 * enters a request in the barrier before it queues a load; the static callbacks later reach
 * Complete, which takes the same lock and removes the request along with any wait. Before the
 * first listed bank is loaded, the Init bank is asked for. Media loaded from the capture's media
 * items are remembered in m_loadedMedia, so that Clear or OnTermSoundEngine can unload them.
 */
#include "comm/VxReplayBankMgr.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorData.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

template <class T>
T ReadAt(const VxMonitorData::MonitorDataItem* in_pItem, VxUInt32 in_uOffset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const VxUInt8*>(in_pItem) + in_uOffset, sizeof v);
  return v;
}

// Bank notification reasons of the capture.
constexpr VxUInt32 kReasonBankLoaded = 503;
constexpr VxUInt32 kReasonBankUnloaded = 504;
constexpr VxUInt32 kReasonBankAlreadyLoaded = 511;

}  // namespace

// ---- The barrier ----

void CVxReplayBankMgr::BankOperationBarrier::AddOperationRequest(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp) {
  m_requests.Set(BankOperation{in_uID, in_eOp});  // memory short: never waited for
}

// Clears both sets, since an operation can end before anyone has asked to wait for it.
void CVxReplayBankMgr::BankOperationBarrier::CompleteOperation(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp) {
  m_requests.Unset(BankOperation{in_uID, in_eOp});
  m_waits.Unset(BankOperation{in_uID, in_eOp});
}

// Waits only for what is still requested. If the load of bank 7 is done before the captured
// notification for it is reached, no wait is set, as no further callback would come to end it.
void CVxReplayBankMgr::BankOperationBarrier::WaitForCompletion(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp) {
  if (IsRequested(in_uID, in_eOp)) m_waits.Set(BankOperation{in_uID, in_eOp});
}

// ---- The manager ----

CVxReplayBankMgr::~CVxReplayBankMgr() {
  // A completion still queued on the bank thread must not reach a manager that is gone.
  if (VX::SoundEngine::IsInitialized()) VX::SoundEngine::CancelBankCallbackCookie(this);
  // Comes after the cancel above. The unload commands it queues carry the cookie, but
  // UnloadMediaFile gives them no callback function.
  Clear();
  m_barrier.Term();
  m_loadedMedia.Term();
}

void CVxReplayBankMgr::Clear() {
  VxAutoLock<CVxLock> lock(m_lock);
  if (m_pszLanguage) VxFree(VxMemID_Profiler, m_pszLanguage);
  m_pszLanguage = nullptr;
  UnloadMediaFiles();
  m_bInitBankAsked = false;
}

// This also empties the list, so a later Clear does not queue the same unloads again.
void CVxReplayBankMgr::OnTermSoundEngine() { UnloadMediaFiles(); }

// Keeps its own zero-terminated copy, so the text needs no terminator. The old copy is freed
// first: the text must not point into it, and after a failed allocation the language is null, not
// the former one. A length of 0 gives an empty string.
void CVxReplayBankMgr::SetCurrentLanguage(const char* in_pText, VxUInt32 in_uLength) {
  if (m_pszLanguage) VxFree(VxMemID_Profiler, m_pszLanguage);
  m_pszLanguage = static_cast<char*>(VxAlloc(VxMemID_Profiler, (size_t)in_uLength + 1));
  if (!m_pszLanguage) return;
  if (in_uLength) std::memcpy(m_pszLanguage, in_pText, in_uLength);
  m_pszLanguage[in_uLength] = 0;
}

VXRESULT CVxReplayBankMgr::DispatchMonitorData(VxMonitorData::MonitorDataItem* in_pItem) {
  // Held for the whole item, so a completion on another thread cannot slip in between queueing a
  // command and setting its wait.
  VxAutoLock<CVxLock> lock(m_lock);
  switch (in_pItem->eDataType) {
    case 4:
      return HandleBankNotification(in_pItem);
    case 29:
      return HandleLoadedBank(ReadAt<VxUInt32>(in_pItem, 4), ReadAt<VxUInt32>(in_pItem, 8));
    case 30:
      return HandleBankCommand(in_pItem);
    case 31:
      return HandleMedia(in_pItem);
    default:
      return VX_Fail;
  }
}

// The captured notification marks the point in the replay by which this process's own operation
// must be finished, so the wait starts here and not when the command was queued. An already-loaded
// notification ends the request without waiting; other reasons are ignored.
VXRESULT CVxReplayBankMgr::HandleBankNotification(const VxMonitorData::MonitorDataItem* in_pItem) {
  const VxUInt32 uReason = ReadAt<VxUInt32>(in_pItem, 4);
  const VxUInt32 uBankID = ReadAt<VxUInt32>(in_pItem, 8);
  if (uReason == kReasonBankLoaded)
    m_barrier.WaitForCompletion(uBankID, CVxBankMgr::QueueItemLoad);
  else if (uReason == kReasonBankUnloaded)
    m_barrier.WaitForCompletion(uBankID, CVxBankMgr::QueueItemUnload);
  else if (uReason == kReasonBankAlreadyLoaded)
    m_barrier.CompleteOperation(uBankID, CVxBankMgr::QueueItemLoad);
  return VX_Success;
}

VXRESULT CVxReplayBankMgr::HandleBankCommand(const VxMonitorData::MonitorDataItem* in_pItem) {
  const VxUInt32 uSize = ReadAt<VxUInt32>(in_pItem, 4);
  const VxUInt8* pBytes = reinterpret_cast<const VxUInt8*>(in_pItem) + 8;
  // A command of a type this engine does not know is not rebuilt.
  VxUInt32 uType = CVxBankMgr::QueueItemNone;
  if (uSize >= sizeof uType) std::memcpy(&uType, pBytes, sizeof uType);
  // Relies on QueueItemUnloadMediaFile being the highest type handled here. The type is read ahead
  // of Deserialize, so an unknown command is never unpacked.
  if (uType > CVxBankMgr::QueueItemUnloadMediaFile) return VX_Fail;
  if (!g_pBankManager) return VX_Fail;
  CVxBankMgr::VxBankQueueItem item = CVxBankMgr::VxBankQueueItem::Deserialize(pBytes, uSize);
  switch (item.type) {
    case CVxBankMgr::QueueItemLoad:
    case CVxBankMgr::QueueItemUnload: {
      const CVxBankMgr::VxBankQueueItemType eOp = item.type;
      // The captured callback and cookie belong to another process and must be replaced before the
      // item is queued.
      item.callbackInfo.pfnBankCallback = eOp == CVxBankMgr::QueueItemLoad ? &LoadBankCallback : &UnloadBankCallback;
      item.callbackInfo.pCookie = this;
      // The captured memory is not in this process: the bank is loaded by its ID.
      if (item.loadFlag == CVxBankMgr::VxBankLoadFlag_MemoryView || item.loadFlag == CVxBankMgr::VxBankLoadFlag_MemoryCopy)
        item.loadFlag = CVxBankMgr::VxBankLoadFlag_ByID;
      const VxUInt32 uBankID = item.bankID;
      m_barrier.AddOperationRequest(uBankID, eOp);
      // A refused command will never call back, so its request is withdrawn at once. The item
      // still counts as handled.
      if (g_pBankManager->QueueBankCommand(item) != VX_Success) m_barrier.CompleteOperation(uBankID, eOp);
      return VX_Success;
    }
    case CVxBankMgr::QueueItemLoadMediaFile: {
      const VxUInt32 uMediaID = item.media.mediaID;
      item.callbackInfo.pfnBankCallback = &SetMediaCallback;
      item.callbackInfo.pCookie = this;
      m_barrier.AddOperationRequest(uMediaID, CVxBankMgr::QueueItemLoadMediaFile);
      // Unlike banks, media have no notification handled here that would start the wait later, so
      // it starts as soon as the command is accepted.
      if (g_pBankManager->QueueBankCommand(item) == VX_Success)
        m_barrier.WaitForCompletion(uMediaID, CVxBankMgr::QueueItemLoadMediaFile);
      else
        m_barrier.CompleteOperation(uMediaID, CVxBankMgr::QueueItemLoadMediaFile);
      return VX_Success;
    }
    case CVxBankMgr::QueueItemUnloadMediaFile: {
      // Never waited for: nothing completes it.
      const VxUInt32 uMediaID = item.media.mediaID;
      m_barrier.AddOperationRequest(uMediaID, CVxBankMgr::QueueItemUnloadMediaFile);
      if (g_pBankManager->QueueBankCommand(item) != VX_Success)
        m_barrier.CompleteOperation(uMediaID, CVxBankMgr::QueueItemUnloadMediaFile);
      return VX_Success;
    }
    default:
      return g_pBankManager->QueueBankCommand(item);
  }
}

VXRESULT CVxReplayBankMgr::HandleLoadedBank(VxUInt32 in_uBankID, VxUInt32 in_uBankType) {
  if (!m_bInitBankAsked) {
    // Set before the nested call, which would otherwise call itself without end. It stays set if
    // the Init bank fails, so that bank is not tried again until Clear resets the flag.
    m_bInitBankAsked = true;
    const VXRESULT eInit = HandleLoadedBank(kInitBankID, 0);
    if (eInit != VX_Success) return eInit;
  }
  const char* pszName = nullptr;
  if (!m_pResolver || m_pResolver->ResolveBankName(in_uBankID, pszName) != VX_Success || !pszName) return VX_Fail;
  m_barrier.AddOperationRequest(in_uBankID, CVxBankMgr::QueueItemLoad);
  m_barrier.WaitForCompletion(in_uBankID, CVxBankMgr::QueueItemLoad);
  VxUInt32 uLoadedID = 0;
  // The wait is keyed by the captured ID, while the callback reports the ID of the bank that was
  // loaded. The resolver must therefore return the name of a bank with exactly that ID, or the
  // wait would not end.
  const VXRESULT eResult = VX::SoundEngine::LoadBank(pszName, &LoadBankCallback, this, uLoadedID, in_uBankType);
  if (eResult != VX_Success) m_barrier.CompleteOperation(in_uBankID, CVxBankMgr::QueueItemLoad);
  return eResult;
}

// Entries of 12 bytes start at offset 12, so entry 2 is at 36. Each entry whose first word is 0
// causes a load of its own, so one medium can be loaded several times.
VXRESULT CVxReplayBankMgr::HandleMedia(const VxMonitorData::MonitorDataItem* in_pItem) {
  const VxUInt32 uMediaID = ReadAt<VxUInt32>(in_pItem, 4);
  const VxUInt32 uEntries = ReadAt<VxUInt32>(in_pItem, 8);
  for (VxUInt32 i = 0; i < uEntries; ++i)
    if (ReadAt<VxUInt32>(in_pItem, 12 + 12 * i) == 0) LoadMediaFile(uMediaID);
  return VX_Success;
}

void CVxReplayBankMgr::LoadMediaFile(VxUInt32 in_uMediaID) {
  CVxBankMgr::VxBankQueueItem item;
  item.type = CVxBankMgr::QueueItemLoadMediaFile;
  item.media.mediaID = in_uMediaID;
  item.callbackInfo.pfnBankCallback = &SetMediaCallback;
  item.callbackInfo.pCookie = this;
  m_barrier.AddOperationRequest(in_uMediaID, CVxBankMgr::QueueItemLoadMediaFile);
  if (g_pBankManager && g_pBankManager->QueueBankCommand(item) == VX_Success)
    m_barrier.WaitForCompletion(in_uMediaID, CVxBankMgr::QueueItemLoadMediaFile);
  else
    m_barrier.CompleteOperation(in_uMediaID, CVxBankMgr::QueueItemLoadMediaFile);
  // Kept sorted, an entry per load: each gets its own unload.
  VxUInt32 i = 0;
  while (i < m_loadedMedia.Length() && m_loadedMedia.Data()[i] <= in_uMediaID) ++i;
  // The new ID goes behind its equals: adding 5 to 3, 5, 9 gives 3, 5, 5, 9, and two unloads of 5
  // later on.
  if (VxUInt32* p = m_loadedMedia.Insert(i)) *p = in_uMediaID;
}

void CVxReplayBankMgr::UnloadMediaFile(VxUInt32 in_uMediaID) {
  if (!g_pBankManager) return;
  CVxBankMgr::VxBankQueueItem item;
  item.type = CVxBankMgr::QueueItemUnloadMediaFile;
  item.media.mediaID = in_uMediaID;
  item.callbackInfo.pCookie = this;
  g_pBankManager->QueueBankCommand(item);
}

void CVxReplayBankMgr::UnloadMediaFiles() {
  for (VxUInt32 i = 0; i < m_loadedMedia.Length(); ++i) UnloadMediaFile(m_loadedMedia.Data()[i]);
  m_loadedMedia.Term();
}

// Called from the bank callbacks, which do not hold the lock. Code inside DispatchMonitorData
// already holds it and uses the barrier directly.
void CVxReplayBankMgr::Complete(VxUInt32 in_uID, CVxBankMgr::VxBankQueueItemType in_eOp) {
  VxAutoLock<CVxLock> lock(m_lock);
  m_barrier.CompleteOperation(in_uID, in_eOp);
}

// A failed load is complete too: playback does not wait for it for ever.
void CVxReplayBankMgr::LoadBankCallback(VxUInt32 in_bankID, const void*, VXRESULT, void* in_pCookie) {
  static_cast<CVxReplayBankMgr*>(in_pCookie)->Complete(in_bankID, CVxBankMgr::QueueItemLoad);
}

void CVxReplayBankMgr::UnloadBankCallback(VxUInt32 in_bankID, const void*, VXRESULT, void* in_pCookie) {
  static_cast<CVxReplayBankMgr*>(in_pCookie)->Complete(in_bankID, CVxBankMgr::QueueItemUnload);
}

// The operation type is part of the barrier's key, so a medium and a bank with the same number do
// not complete each other. The result is ignored, so a failed media load ends the wait as well.
void CVxReplayBankMgr::SetMediaCallback(VxUInt32 in_mediaID, const void*, VXRESULT, void* in_pCookie) {
  static_cast<CVxReplayBankMgr*>(in_pCookie)->Complete(in_mediaID, CVxBankMgr::QueueItemLoadMediaFile);
}
