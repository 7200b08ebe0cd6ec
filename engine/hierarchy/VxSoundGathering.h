// VxSoundGathering: what a walk over a subtree's streamed sounds collects, and what it reads the
// game syncs as, when the stream cache keeps an event's files. Sources that the current switch
// and state values would play go to the active list, the others to the inactive one; every state
// group that decided between the two lands in the game-sync set, so that the caller can follow it.
// The updated game sync (when valid) reads as having the new value, every other at its value for
// the game object. The lists allocate entries as they grow; a failed entry leaves that source out.
#pragma once

#include "base/VxArray.h"
#include "base/VxSet.h"
#include "gamesync/VxRTPCKey.h"
#include "playback/VxSrcTypeInfo.h"

class CVxRegisteredObj;

struct VxSoundGathering {
  typedef VxArray<const VxSrcTypeInfo*, const VxSrcTypeInfo*> Sources;
  typedef VxSet<VxGameSyncID> GameSyncs;

  VxSoundGathering() = default;
  VxSoundGathering(CVxRegisteredObj* in_pGameObj, VxGameSyncID in_updated, VxUInt32 in_newValue)
      : pGameObj(in_pGameObj), updatedGameSync(in_updated), newValue(in_newValue) {}
  ~VxSoundGathering() { Term(); }
  VxSoundGathering(const VxSoundGathering&) = delete;
  VxSoundGathering& operator=(const VxSoundGathering&) = delete;

  void Term() {
    active.Term();
    inactive.Term();
    gameSyncs.Term();
  }

  Sources active;
  Sources inactive;
  GameSyncs gameSyncs;  // ascending by type, then ID
  CVxRegisteredObj* pGameObj = nullptr;
  VxGameSyncID updatedGameSync;  // invalid: every game sync at its current value
  VxUInt32 newValue = 0;
};
