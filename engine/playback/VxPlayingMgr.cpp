#include "playback/VxPlayingMgr.h"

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

void CVxPlayingMgr::CancelCallbackCookie(void* in_pCookie) {
  VxAutoLock<CVxLock> lock(m_lock);
  for (auto it = m_items.Begin(); it != m_items.End(); ++it) {
    Item& item = (*it).item;
    if (item.pCookie != in_pCookie) continue;
    item.pfnCallback = nullptr;
    item.uCallbackFlags &= kKeptFlagsOnCancel;
  }
}

void CVxPlayingMgr::CancelCallbackGameObject(VxGameObjectID in_gameObj) {
  VxAutoLock<CVxLock> lock(m_lock);
  for (auto it = m_items.Begin(); it != m_items.End(); ++it) {
    Item& item = (*it).item;
    if (item.gameObj != in_gameObj) continue;
    item.pfnCallback = nullptr;
    item.uCallbackFlags &= kKeptFlagsOnCancel;
  }
}

void CVxPlayingMgr::CancelCallback(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  if (!p) return;
  p->pfnCallback = nullptr;
  p->uCallbackFlags &= kKeptFlagsOnCancel;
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
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Exists(in_playingID);
  if (!p) return;
  VX_ASSERT(p->iActive > 0);
  if (--p->iActive <= 0) m_items.Unset(in_playingID);
}

bool CVxPlayingMgr::IsActive(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  return m_items.Exists(in_playingID) != nullptr;
}

VxUInt32 CVxPlayingMgr::NumPlayingIDs() {
  VxAutoLock<CVxLock> lock(m_lock);
  return m_items.Length();
}
