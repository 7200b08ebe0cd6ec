// SwitchContPlaybackItem: one play request of a switch container in continuous validation. It
// follows the container's group for the request's key (game object, playing ID) and, when the
// value changes, has the container stop the old value's children and start the new one's. Owned
// by its container's list; holds one reference on the container and one on the key's game
// object; comes from one process-wide block pool (128 items a chunk, category 0), so that a play
// allocates only when every chunk is full. Audio thread, under the global lock.
#pragma once

#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxRTPCKey.h"
#include "playback/VxPlayHistory.h"
#include "playback/VxUserParams.h"

class CVxRegisteredObj;
class CVxSwitchCntr;

class SwitchContPlaybackItem : public IVxGameSyncTarget {
 public:
  enum : VxUInt32 { State_Playing = 0, State_Paused = 1 };

  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key; }
  // The group's value changed for the item's key: the container switches (may play and stop
  // nodes, which re-enters the node tree; allocates what those plays allocate).
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;
  CVxRegisteredObj* GameObject() const { return key.GameObj(); }

  // Raw storage from the pool constructed as an empty item; null when no chunk can be had.
  static SwitchContPlaybackItem* New();
  // Destroys the item (its user parameters released) and gives it back to the pool.
  static void Delete(SwitchContPlaybackItem* in_pItem);

  SwitchContPlaybackItem* pNextItem = nullptr;  // link of the container's list
  CVxSwitchCntr* pContainer = nullptr;          // one reference
  UserParams userParams;
  VxRTPCKey key;  // the key's game object: one reference
  PlayHistory playHistory;
  VxUInt32 ePlaybackState = State_Playing;
  bool bPlayDirectly = false;
};
