#include "playback/VxPlayingMgr.h"

#include "voice/VxMarkers.h"
#include "gameobjects/VxRegistryMgr.h"

CVxPlayingMgr* g_pPlayingMgr = nullptr;

VXRESULT CVxPlayingMgr::AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Set(in_playingID);
  if (!p) return VX_InsufficientMemory;
  p->gameObj = in_gameObj;
  p->eventID = in_eventID;
  p->iActive = 1;
  p->targetPlayingID = 0;
  p->pfnCallback = nullptr;
  p->pCookie = nullptr;
  p->uCallbackFlags = 0;
  return VX_Success;
}

VXRESULT CVxPlayingMgr::AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID,
                                     VxPlayingID in_targetPlayingID, CallbackFunc in_pfnCallback, void* in_pCookie,
                                     VxUInt32 in_uCallbackFlags) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Set(in_playingID);
  if (!p) return VX_InsufficientMemory;
  p->gameObj = in_gameObj;
  p->eventID = in_eventID;
  p->iActive = 1;
  p->targetPlayingID = in_targetPlayingID;
  p->pfnCallback = in_pfnCallback;
  p->pCookie = in_pCookie;
  p->uCallbackFlags = in_uCallbackFlags;
  return VX_Success;
}

namespace {
constexpr VxUInt32 kKeptFlagsOnCancel = 0xFFF00000u;
}

template <class TPred>
void CVxPlayingMgr::WaitForRunning(TPred in_pred) {
  const VxThreadID self = VXPLATFORM::CurrentThread();
  for (;;) {
    bool bWait = false;
    for (VxUInt32 i = 0; i < kMaxRunning && !bWait; ++i) {
      const Running& r = m_running[i];
      bWait = r.playingID && !pthread_equal(r.threadID, self) && in_pred(r);
    }
    if (!bWait) return;
    m_lock.Unlock();
    VXPLATFORM::VxSleep(1);
    m_lock.Lock();
  }
}

// Clears the callback of every item the predicate picks (kept flags stay), then waits for the
// callbacks of those items still running on other threads. The predicate takes an Item or a
// Running record (both carry the cookie and the game object).
template <class TPred>
void CVxPlayingMgr::CancelCallbacksWhere(TPred in_pred) {
  VxAutoLock<CVxLock> lock(m_lock);
  for (auto it = m_items.Begin(); it != m_items.End(); ++it) {
    Item& item = (*it).item;
    if (!in_pred(item)) continue;
    item.pfnCallback = nullptr;
    item.uCallbackFlags &= kKeptFlagsOnCancel;
  }
  WaitForRunning(in_pred);
}

void CVxPlayingMgr::CancelCallbackCookie(void* in_pCookie) {
  CancelCallbacksWhere([in_pCookie](const auto& r) { return r.pCookie == in_pCookie; });
}

void CVxPlayingMgr::CancelCallbackGameObject(VxGameObjectID in_gameObj) {
  CancelCallbacksWhere([in_gameObj](const auto& r) { return r.gameObj == in_gameObj; });
}

void CVxPlayingMgr::CancelCallback(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  if (!p) return;
  p->pfnCallback = nullptr;
  p->uCallbackFlags &= kKeptFlagsOnCancel;
  WaitForRunning([in_playingID](const Running& r) { return r.playingID == in_playingID; });
}

bool CVxPlayingMgr::NotifyCallback(VxPlayingID in_playingID, VxUInt32 in_eType, void* in_pCallbackInfo) {
  CallbackFunc pfn = nullptr;
  VxUInt32 uSlot = kMaxRunning;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    Item* p = m_items.Exists(in_playingID);
    if (!p || !p->pfnCallback || in_eType >= 32 || !(p->uCallbackFlags & (1u << in_eType))) return false;
    // Every slot busy means as many callbacks run at once on other threads; wait for one.
    for (;;) {
      for (uSlot = 0; uSlot < kMaxRunning && m_running[uSlot].playingID; ++uSlot) {
      }
      if (uSlot < kMaxRunning) break;
      m_lock.Unlock();
      VXPLATFORM::VxSleep(1);
      m_lock.Lock();
      p = m_items.Exists(in_playingID);
      if (!p || !p->pfnCallback) return false;
    }
    pfn = p->pfnCallback;
    m_running[uSlot] = Running{in_playingID, p->gameObj, p->pCookie, VXPLATFORM::CurrentThread()};
  }
  pfn(in_eType, in_pCallbackInfo);
  VxAutoLock<CVxLock> lock(m_lock);
  m_running[uSlot] = Running{};
  return true;
}

bool CVxPlayingMgr::UseExistingItem(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID) {
  if (!in_playingID) return false;
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  if (!p || p->gameObj != in_gameObj || p->eventID != in_eventID) return false;
  ++p->iActive;
  return true;
}

bool CVxPlayingMgr::GetCallback(VxPlayingID in_playingID, CallbackFunc& out_pfn, void*& out_pCookie,
                                VxUInt32& out_uFlags) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  if (!p) return false;
  out_pfn = p->pfnCallback;
  out_pCookie = p->pCookie;
  out_uFlags = p->uCallbackFlags;
  return true;
}

void CVxPlayingMgr::AddItemActiveCount(VxPlayingID in_playingID) {
  if (!in_playingID) return;
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  if (p) ++p->iActive;
}

void CVxPlayingMgr::RemoveItemActiveCount(VxPlayingID in_playingID) {
  CVxGameSyncScope scope;
  VxGameObjectID gameObj = VX_INVALID_GAME_OBJECT;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    Item* p = m_items.Exists(in_playingID);
    if (!p) return;
    VX_ASSERT(p->iActive > 0);
    if (--p->iActive > 0) return;
    scope.Transfer(p->syncScope);
    gameObj = p->gameObj;
    m_items.Unset(in_playingID);
  }
  CheckRemovePlayingID(scope, in_playingID, gameObj);
}

void CVxPlayingMgr::CheckRemovePlayingID(CVxGameSyncScope& io_scope, VxPlayingID in_playingID, VxGameObjectID in_gameObj) {
  if (!io_scope.NumUsers()) return;
  CVxRegisteredObj* pObj = g_pRegistryMgr && in_gameObj != VX_INVALID_GAME_OBJECT ? g_pRegistryMgr->GetObj(in_gameObj) : nullptr;
  io_scope.RemoveGameSyncScope(VxRTPCKey(pObj, in_playingID));
}

CVxGameSyncScope* CVxPlayingMgr::GetSyncScope(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  return p ? &p->syncScope : nullptr;
}

bool CVxPlayingMgr::AddSyncScopeUser(VxPlayingID in_playingID, VxGameSyncID in_id) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  return p ? p->syncScope.AddGameSyncScopeUser(in_id) : true;
}

void CVxPlayingMgr::Term() {
  for (auto it = m_items.Begin(); it != m_items.End(); ++it) (*it).item.syncScope.Term();
  m_items.Term();
}

bool CVxPlayingMgr::IsActive(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  return m_items.Exists(in_playingID) != nullptr;
}

VxGameObjectID CVxPlayingMgr::GetGameObjectFromPlayingID(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  const Item* pItem = m_items.Exists(in_playingID);
  return pItem ? pItem->gameObj : VX_INVALID_GAME_OBJECT;
}

VxUInt32 CVxPlayingMgr::NumPlayingIDs() {
  VxAutoLock<CVxLock> lock(m_lock);
  return m_items.Length();
}

void CVxPlayingMgr::NotifyDuration(VxPlayingID in_playingID, VxReal32 in_fDuration, VxReal32 in_fEstimatedDuration,
                                   VxUniqueID in_audioNodeID, VxUniqueID in_mediaID, bool in_bStreaming) {
  VxDurationCallbackInfo info = {};
  {
    VxAutoLock<CVxLock> lock(m_lock);
    Item* p = m_items.Exists(in_playingID);
    if (!p) return;
    info.pCookie = p->pCookie;
    info.gameObjID = p->gameObj;
    info.eventID = p->eventID;
  }
  info.playingID = in_playingID;
  info.fDuration = in_fDuration;
  info.fEstimatedDuration = in_fEstimatedDuration;
  info.audioNodeID = in_audioNodeID;
  info.mediaID = in_mediaID;
  info.bStreaming = in_bStreaming;
  NotifyCallback(in_playingID, 3, &info);
}

void CVxPlayingMgr::NotifyMarker(VxPlayingID in_playingID, const VxAudioMarker* in_pMarker) {
  if (!in_pMarker) return;
  VxMarkerCallbackInfo info = {};
  {
    VxAutoLock<CVxLock> lock(m_lock);
    Item* p = m_items.Exists(in_playingID);
    if (!p) return;
    info.pCookie = p->pCookie;
    info.gameObjID = p->gameObj;
    info.eventID = p->eventID;
  }
  info.playingID = in_playingID;
  info.uIdentifier = in_pMarker->dwIdentifier;
  info.uPosition = in_pMarker->dwPosition;
  info.strLabel = in_pMarker->strLabel;
  info.uLabelSize = in_pMarker->dwLabelSize;
  NotifyCallback(in_playingID, 2, &info);
}

void CVxPlayingMgr::NotifyMarkers(const VxMarkerNotification* in_pNotifications, VxUInt32 in_uCount) {
  for (VxUInt32 i = 0; i < in_uCount; ++i) NotifyMarker(in_pNotifications[i].playingID, &in_pNotifications[i].marker);
}
