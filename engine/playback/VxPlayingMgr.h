// CVxPlayingMgr: the playing IDs handed out by posts, each with its active count (the API call's
// hold, then its playing instances) and its callback. Lock held for every access (any thread).
#pragma once

#include "base/VxKeyArray.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"

class CVxPlayingMgr {
 public:
  CVxPlayingMgr() {}
  ~CVxPlayingMgr() { Term(); }
  VXRESULT Init() { return VX_Success; }
  void Term() { m_items.Term(); }

  // Registers the playing ID with one active use. Takes the lock; allocates.
  VXRESULT AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID);
  // One more active use; nothing for 0 or an unknown ID. Takes the lock.
  void AddItemActiveCount(VxPlayingID in_playingID);
  // One use less; the playing ID ends when nothing holds it. Takes the lock.
  void RemoveItemActiveCount(VxPlayingID in_playingID);
  bool IsActive(VxPlayingID in_playingID);
  VxUInt32 NumPlayingIDs();

 private:
  struct Item {
    VxGameObjectID gameObj;
    VxUniqueID eventID;
    VxInt32 iActive;
  };
  CVxLock m_lock;
  CVxKeyArray<VxPlayingID, Item> m_items;
};

extern CVxPlayingMgr* g_pPlayingMgr;
