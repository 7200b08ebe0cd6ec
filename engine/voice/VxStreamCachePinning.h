// Stream-cache pinning: the streamed files an event may play are kept in the stream manager's
// cache ("pinned") so that they start without streaming latency. One pinned file set per event
// and game object (the game's calls always pass the invalid object: one global set per event).
// A set gathers the streamed sources the event's plays reach, pins the ones the current switch
// and state values would play with the active priority and the others with the inactive one, and
// follows the state groups that decided the split: a change gathers again and moves files between
// the two, pinning before unpinning so that a file that stays is never released in between.
//
// One lock serialises the audio thread (pin and unpin records, game-sync notifications), the
// thread that destroys an event and the game's buffer-status queries. Sets and their lists
// allocate in category 16 ("Sound Engine").
#pragma once

#include "base/VxResult.h"
#include "base/VxSet.h"
#include "base/VxTypes.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxRTPCKey.h"
#include "memory/VxMemoryMgr.h"

class CVxEvent;
class CVxRegisteredObj;

// The key of a set: its game object (the scope key's only field set; null for the global set)
// and its event.
struct VxCachePinnedFileSetKey {
  VxRTPCKey scope;
  CVxEvent* m_pEvent = nullptr;
  bool operator==(const VxCachePinnedFileSetKey& o) const {
    return scope.GameObj() == o.scope.GameObj() && m_pEvent == o.m_pEvent;
  }
};
VxUInt32 VxHash(const VxCachePinnedFileSetKey& in_key);

class VxCachePinnedFileSet : public IVxGameSyncTarget {
 public:
  typedef VxSet<VxUInt32, VxArrayAllocatorNoAlign<VxMemID_SoundEngine>> FileSet;
  typedef VxSet<VxGameSyncID, VxArrayAllocatorNoAlign<VxMemID_SoundEngine>> GameSyncSet;

  // Allocates and initialises a set; null when memory fails or a game-sync registration fails
  // (the set is then destroyed, its pins and registrations undone).
  static VxCachePinnedFileSet* Create(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxInt8 in_activePriority,
                                      VxInt8 in_inactivePriority);
  // Unpins every file, unregisters from every game sync, releases the game object and frees the set.
  void Destroy();

  // Fills the key, takes the game-object reference, gathers and pins, then registers with the
  // gathered game syncs in order; false at the first failed registration.
  bool Init(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxInt8 in_activePriority, VxInt8 in_inactivePriority);
  // Gathers the event's sources (the changed game sync, when valid, read at its new value) and
  // pins the new active and inactive files before it unpins the old ones. out_gameSyncs receives
  // the state groups that decided between active and inactive.
  void GatherAndPinFilesInStreamCache(VxGameSyncID in_changed, VxUInt32 in_newValue, GameSyncSet& out_gameSyncs);
  // Registers the game syncs only in the new list and unregisters those only in the old one; the
  // new list becomes the set's. False (the old list kept) when a registration fails.
  bool RegisterNewSyncs(GameSyncSet& io_newGameSyncs);
  // New caching priorities for every file; equal priorities change nothing.
  void UpdatePriority(VxInt8 in_active, VxInt8 in_inactive);
  // Unpins every file with its class's priority and empties both classes.
  void UnpinFilesInStreamCache();
  void UnregisterAll();
  // Lowest fill percentage of the set's files (100 with none) and whether the cache lacks room for
  // any; VX_Fail at the first file the stream manager cannot answer for.
  VXRESULT GetBufferStatus(VxReal32& out_fPercent, bool& out_bCacheFull) const;

  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key.scope; }
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;

  const FileSet& ActiveFiles() const { return m_activeFiles; }
  const FileSet& InactiveFiles() const { return m_inactiveFiles; }
  const GameSyncSet& GameSyncs() const { return m_gameSyncs; }
  VxInt8 ActivePriority() const { return m_activePriority; }
  VxInt8 InactivePriority() const { return m_inactivePriority; }

  VxCachePinnedFileSetKey key;
  VxCachePinnedFileSet* pNextItem = nullptr;

 private:
  VxCachePinnedFileSet() = default;
  ~VxCachePinnedFileSet() = default;
  friend struct VxCachePinnedFileSetAlloc;

  GameSyncSet m_gameSyncs;
  FileSet m_activeFiles;
  FileSet m_inactiveFiles;
  VxInt8 m_activePriority = 0;
  VxInt8 m_inactivePriority = 0;
};

// Creates the set of the key, or gives an existing one new priorities (it neither gathers again
// nor counts as a second pin). VX_InvalidParameter without an event; VX_InsufficientMemory when no
// set could be made.
VXRESULT PinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxInt8 in_iActivePriority,
                               VxInt8 in_iInactivePriority);
// Removes and destroys the set of the key; nothing when there is none.
VXRESULT UnpinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj);
// Removes and destroys every set of the event, of any game object (the event's destruction).
void UnpinAllFilesInStreamCache(CVxEvent* in_pEvent);
// Buffer status of the key's set (see VxCachePinnedFileSet::GetBufferStatus); VX_Fail without
// one. Any thread.
VXRESULT GetBufferStatusForPinnedFiles(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxReal32& out_fPercent,
                                       bool& out_bCacheFull);

namespace VxStreamCachePinning {
// Whether the event has a set (any game object), and with which priorities.
bool IsPinned(VxUniqueID in_eventID, VxInt8* out_piActivePriority = nullptr, VxInt8* out_piInactivePriority = nullptr);
VxUInt32 NumPinnedEvents();
// Destroys every set (engine termination).
void Term();
}  // namespace VxStreamCachePinning
