// CVxPlayingMgr: the playing IDs handed out by posts, each with its active count (the API call's
// hold, then its playing instances) and its callback. Lock held for every access (any thread).
#pragma once

#include "base/VxKeyArray.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "gamesync/VxGameSyncEntry.h"

struct VxAudioMarker;
struct VxMarkerNotification;

// What the game's marker callback (type 2) receives.
struct VxMarkerCallbackInfo {
  void* pCookie;
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxUniqueID eventID;
  VxUInt32 uIdentifier;  // the marker's cue identifier
  VxUInt32 uPosition;    // sample frames
  const char* strLabel;  // may be null
  VxUInt32 uLabelSize;
};

// What the game's duration callback (type 3) receives.
struct VxDurationCallbackInfo {
  void* pCookie;
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxUniqueID eventID;
  VxReal32 fDuration;           // ms
  VxReal32 fEstimatedDuration;  // ms, at the voice's pitch
  VxUniqueID audioNodeID;
  VxUniqueID mediaID;
  bool bStreaming;
};

class CVxPlayingMgr {
 public:
  CVxPlayingMgr() {}
  ~CVxPlayingMgr() { Term(); }
  VXRESULT Init() { return VX_Success; }
  void Term();

  // Registers the playing ID with one active use. Takes the lock; allocates.
  VXRESULT AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID);
  // The game's callback of a playing ID: the callback type and its info record (both opaque here).
  typedef void (*CallbackFunc)(VxUInt32 in_eType, void* in_pCallbackInfo);
  // Registers the playing ID of a post with one active use and the game's callback, cookie and
  // callback flags. Takes the lock; allocates.
  VXRESULT AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID,
                        VxPlayingID in_targetPlayingID, CallbackFunc in_pfnCallback, void* in_pCookie,
                        VxUInt32 in_uCallbackFlags);
  // Clear the callback of every matching playing ID and keep only the top 12 bits of its flags.
  // Take the lock. When a callback of a matched playing ID is running on another thread, they
  // wait (sleeping in 1 ms steps) until it has returned; called from inside that callback they
  // return at once. On return no callback of the matched playing IDs runs or will run.
  void CancelCallbackCookie(void* in_pCookie);
  void CancelCallbackGameObject(VxGameObjectID in_gameObj);
  void CancelCallback(VxPlayingID in_playingID);
  // The callback, cookie and flags of a playing ID; false when it is not registered. Takes the lock.
  bool GetCallback(VxPlayingID in_playingID, CallbackFunc& out_pfn, void*& out_pCookie, VxUInt32& out_uFlags);

  // Calls the playing ID's callback with (type, info) when one is set and its flags hold bit
  // 1 << type. The callback runs outside the lock, marked as running so that a cancellation on
  // another thread waits for it. True when it was called. Takes the lock twice; no allocation.
  bool NotifyCallback(VxPlayingID in_playingID, VxUInt32 in_eType, void* in_pCallbackInfo);

  // An existing playing ID reused by a later post (a MIDI post naming its playing ID): true and
  // one more active use when it is registered for that game object and event. Takes the lock.
  bool UseExistingItem(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID);

  // One more active use; nothing for 0 or an unknown ID. Takes the lock.
  void AddItemActiveCount(VxPlayingID in_playingID);
  // One use less; the playing ID ends when nothing holds it. Takes the lock.
  void RemoveItemActiveCount(VxPlayingID in_playingID);
  bool IsActive(VxPlayingID in_playingID);
  // The game object the playing ID was posted on; VX_INVALID_GAME_OBJECT when it is not
  // registered. Takes the lock; no allocation.
  VxGameObjectID GetGameObjectFromPlayingID(VxPlayingID in_playingID);
  VxUInt32 NumPlayingIDs();

  // Voice notifications, each through NotifyCallback (so only when the playing ID has a callback
  // whose flags ask for it): the duration of a started source (type 3), one marker reached
  // (type 2), and a run of queued markers each with its own playing ID. Take the lock; no
  // allocation; the record lives on the caller's stack.
  void NotifyDuration(VxPlayingID in_playingID, VxReal32 in_fDuration, VxReal32 in_fEstimatedDuration,
                      VxUniqueID in_audioNodeID, VxUniqueID in_mediaID, bool in_bStreaming);
  void NotifyMarker(VxPlayingID in_playingID, const VxAudioMarker* in_pMarker);
  void NotifyMarkers(const VxMarkerNotification* in_pNotifications, VxUInt32 in_uCount);
  // The game-sync scope kept with a registered playing ID, or null. The pointer holds only while
  // no playing ID is added: records appending to it go through AddSyncScopeUser.
  CVxGameSyncScope* GetSyncScope(VxPlayingID in_playingID);
  // Records a game sync in the playing ID's scope under the manager's lock: true, also when the
  // playing ID is not registered (no scope); false when out of memory. May allocate.
  bool AddSyncScopeUser(VxPlayingID in_playingID, VxGameSyncID in_id);

 private:
  struct Item {
    VxGameObjectID gameObj;
    VxUniqueID eventID;
    VxInt32 iActive;
    VxPlayingID targetPlayingID;
    CallbackFunc pfnCallback;
    void* pCookie;
    VxUInt32 uCallbackFlags;
    CVxGameSyncScope syncScope;  // values set for this playing ID
  };
  // A callback being called: its playing ID, game object, cookie and the calling thread.
  struct Running {
    VxPlayingID playingID;
    VxGameObjectID gameObj;
    void* pCookie;
    VxThreadID threadID;
  };
  static constexpr VxUInt32 kMaxRunning = 8;
  // Waits, releasing the lock between looks, while a running callback that the predicate
  // matches is on another thread. Called and returns with the lock held.
  template <class TPred>
  void WaitForRunning(TPred in_pred);
  // When a playing ID is released: unsets the values recorded in its scope (outside the lock).
  void CheckRemovePlayingID(CVxGameSyncScope& io_scope, VxPlayingID in_playingID, VxGameObjectID in_gameObj);
  template <class TPred>
  void CancelCallbacksWhere(TPred in_pred);

  CVxLock m_lock;
  CVxKeyArray<VxPlayingID, Item> m_items;
  Running m_running[kMaxRunning] = {};
};

extern CVxPlayingMgr* g_pPlayingMgr;
