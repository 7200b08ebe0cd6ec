#include "playback/VxPlayingMgr.h"

CVxPlayingMgr* g_pPlayingMgr = nullptr;

VXRESULT CVxPlayingMgr::AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID) {
  VxAutoLock<CVxLock> lock(m_lock);
  Item* p = m_items.Set(in_playingID);
  if (!p) return VX_InsufficientMemory;
  p->gameObj = in_gameObj;
  p->eventID = in_eventID;
  p->iActive = 1;
  return VX_Success;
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
