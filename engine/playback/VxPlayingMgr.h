// CVxPlayingMgr: the playing IDs handed out by posts, each with its active count (the API call's
// hold, then its playing instances) and its callback. Lock held for every access (any thread).
#pragma once

#include "bus/VxBusCallbackMgr.h"
#include <atomic>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "gamesync/VxGameSyncEntry.h"
#include "music/VxMidiDeviceMgr.h"
#include "music/VxSegmentInfoRepository.h"
#include "playback/VxPlayingIDTable.h"
#include "playback/VxUserParams.h"

struct VxAudioMarker;
class CVxContinueListItem;
class CVxParameterNodeBase;
class CVxRegisteredObj;
struct VxMarkerNotification;
class CVxTransportAware;
class CVxRegisteredObj;

// The callback types a post registers (bit values) and the type a callback receives.
enum VxCallbackType : VxUInt32 {
  VX_END_OF_EVENT = 0x1,
  VX_END_OF_DYNAMIC_SEQUENCE_ITEM = 0x2,
  VX_MARKER = 0x4,
  VX_DURATION = 0x8,
  VX_SPEAKER_VOLUME_MATRIX = 0x10,
  VX_STARVATION = 0x20,
  VX_MUSIC_PLAYLIST_SELECT = 0x40,
  VX_MUSIC_PLAY_STARTED = 0x80,
  VX_MUSIC_SYNC_BEAT = 0x100,
  VX_MUSIC_SYNC_BAR = 0x200,
  VX_MUSIC_SYNC_ENTRY = 0x400,
  VX_MUSIC_SYNC_EXIT = 0x800,
  VX_MUSIC_SYNC_GRID = 0x1000,
  VX_MUSIC_SYNC_USER_CUE = 0x2000,
  VX_MUSIC_SYNC_POINT = 0x4000,
  VX_MUSIC_SYNC_ALL = 0x7F00,
  VX_MIDI_EVENT = 0x10000,
  VX_CALLBACK_BITS = 0xFFFFF,
  VX_ENABLE_GET_SOURCE_PLAY_POSITION = 0x100000,
  VX_ENABLE_GET_MUSIC_PLAY_POSITION = 0x200000,
  VX_ENABLE_GET_SOURCE_STREAM_BUFFERING = 0x400000
};

// What the game's end-of-event and starvation callbacks receive (and the head of the others).
struct VxSpeakerVolumeMatrixCallbackInfo;

struct VxEventCallbackInfo {
  void* pCookie;
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxUniqueID eventID;
};

// What the game's dynamic-sequence item callback receives.
struct VxDynamicSequenceItemCallbackInfo {
  void* pCookie;
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxUniqueID audioNodeID;
  void* pCustomInfo;
};

// What the game's music-playlist callback receives; the selection and the item-done value it
// writes are handed back to the playlist.
struct VxMusicPlaylistCallbackInfo {
  void* pCookie;
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxUniqueID eventID;
  VxUniqueID playlistID;
  VxUInt32 uNumPlaylistItems;
  VxUInt32 uPlaylistSelection;
  VxUInt32 uPlaylistItemDone;
};

// What the game's marker callback (VX_MARKER) receives.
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

// What the game's MIDI callback (VX_MIDI_EVENT) receives: the event's type, channel and six
// parameter bytes, then the word that follows them in the engine's MIDI record.
struct VxMidiEventCallbackInfo {
  void* pCookie;
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxUniqueID eventID;
  VxUInt8 midiEvent[8];
  VxUInt32 uExtra;
};

// What the game's music sync callbacks (VX_MUSIC_SYNC_* bits) receive; the cue name is null
// except for user cues.
struct VxMusicSyncCallbackInfo {
  void* pCookie;
  VxGameObjectID gameObjID;
  VxPlayingID playingID;
  VxSegmentInfo segmentInfo;
  VxUInt32 musicSyncType;
  const char* pszUserCueName;
};

// What the game's duration callback (VX_DURATION) receives.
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
  // Publishes the bus callback manager it holds (g_pBusCallbackMgr).
  // Makes the staging ring of lock-free registrations (VX_InsufficientMemory without it).
  VXRESULT Init();
  CVxBusCallbackMgr& GetBusCallbackMgr() { return m_busCallbackMgr; }
  void Term();

  // Registers the playing ID with one active use. Takes the lock; allocates.
  VXRESULT AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID);
  // The game's callback of a playing ID: the callback type (a VxCallbackType bit) and its info
  // record, which lives on the caller's stack.
  typedef void (*CallbackFunc)(VxUInt32 in_eType, void* in_pCallbackInfo);
  // Registers the playing ID of a post with one active use, the game's callback, cookie and
  // callback flags (VxCallbackType bits; without a callback only 0xFFF02004 of them are kept:
  // markers and user cues still reach the monitor) and the post's custom parameter, which the
  // monitor's notifications and recap report (its external sources gain a reference).
  // VX_InsufficientMemory when the record cannot be allocated (nothing is registered). Takes no
  // lock: the registration waits on a lock-free list, and whoever takes the lock next (every
  // reader does) moves it into the table before it looks, so posting threads do not queue on the
  // lock the audio thread also takes. Allocates.
  VXRESULT AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID,
                        VxPlayingID in_targetPlayingID, CallbackFunc in_pfnCallback, void* in_pCookie,
                        VxUInt32 in_uCallbackFlags, const VxCustomParamType& in_customParam = VxCustomParamType());
  // The same with the post's custom parameter (its external sources gain a reference).
  VXRESULT AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, const VxCustomParamType& in_customParam,
                        CallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_uCallbackFlags,
                        VxUniqueID in_eventID);

  // Attaches a starting voice or music context: VX_Fail for a null object or when it cannot be
  // appended; VX_Success with nothing attached (and *out_puRegisteredNotif untouched) for an
  // unregistered playing ID. The first game object given is kept for the end's game-sync key.
  // Takes the lock; may allocate.
  VXRESULT SetPBI(VxPlayingID in_playingID, CVxTransportAware* in_pObj, CVxRegisteredObj* in_pGameObj,
                  VxUInt32* out_puRegisteredNotif);
  // Detaches it; the playing ID ends when nothing holds it any more. Takes the lock; no allocation.
  void Remove(VxPlayingID in_playingID, CVxTransportAware* in_pObj);
  // The event a playing ID was posted for; 0 when not registered. Takes the lock.
  VxUniqueID GetEventIDFromPlayingID(VxPlayingID in_playingID);
  // The cookie of a playing ID; null when not registered. Takes the lock.
  void* GetCookie(VxPlayingID in_playingID);
  // The playing IDs of a game object: with io_uCount 0 only counts them, else writes at most
  // io_uCount of them into out_pIDs (VX_InvalidParameter without an array, nothing changed).
  // io_uCount receives the number counted or written. Takes the lock; no allocation.
  VXRESULT GetPlayingIDsFromGameObject(VxGameObjectID in_gameObj, VxUInt32& io_uCount, VxPlayingID* out_pIDs);
  // The playlist callback: when the playing ID asks for it, the callback may change the selection
  // and the item-done value, which come back through the references. Takes the lock.
  void MusicPlaylistCallback(VxPlayingID in_playingID, VxUniqueID in_playlistID, VxUInt32 in_uNumItems,
                             VxUInt32& io_uSelection, VxUInt32& io_uItemDone);
  // Clear the callback of every matching playing ID and keep only the top 12 bits of its flags.
  // Take the lock. When a callback of a matched playing ID is running on another thread, they
  // wait (sleeping in 1 ms steps) until it has returned; called from inside that callback they
  // return at once. On return no callback of the matched playing IDs runs or will run.
  void CancelCallbackCookie(void* in_pCookie);
  void CancelCallbackGameObject(VxGameObjectID in_gameObj);
  void CancelCallback(VxPlayingID in_playingID);
  // The callback, cookie and flags of a playing ID; false when it is not registered. Takes the lock.
  bool GetCallback(VxPlayingID in_playingID, CallbackFunc& out_pfn, void*& out_pCookie, VxUInt32& out_uFlags);

  // Calls the playing ID's callback with (type, info) when one is set and its flags hold the
  // type's bit. The callback runs outside the lock, marked as running so that a cancellation on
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
  // A marker is also posted to the monitor (reason 27) for a registered playing ID, with or
  // without a callback.
  void NotifyDuration(VxPlayingID in_playingID, VxReal32 in_fDuration, VxReal32 in_fEstimatedDuration,
                      VxUniqueID in_audioNodeID, VxUniqueID in_mediaID, bool in_bStreaming);
  void NotifyMarker(VxPlayingID in_playingID, const VxAudioMarker* in_pMarker);
  // A voice's source starving (VX_STARVATION, only with a callback), a music context starting
  // (VX_MUSIC_PLAY_STARTED, only with a callback): both with the event head. An item of a dynamic
  // sequence ending (VX_END_OF_DYNAMIC_SEQUENCE_ITEM): playing ID, node ID and the item's custom
  // info. Take the lock; no allocation.
  void NotifyStarvation(VxPlayingID in_playingID, VxUniqueID in_audioNodeID);
  void NotifyMusicPlayStarted(VxPlayingID in_playingID);
  void NotifyEndOfDynamicSequenceItem(VxPlayingID in_playingID, VxUniqueID in_audioNodeID, void* in_pCustomInfo);
  void NotifyMarkers(const VxMarkerNotification* in_pNotifications, VxUInt32 in_uCount);
  // Music and MIDI, called directly by the music renderer and the MIDI scheduling for a
  // registered playing ID: a music sync of the given type (one of the bits 0x100 to 0x4000; any
  // other type reaches nothing) when the flags ask for it, a user cue
  // (posted to the monitor as a marker, reason 27, with or without a callback; the callback only
  // with VX_MUSIC_SYNC_USER_CUE), a MIDI event (VX_MIDI_EVENT). Take the lock; no allocation.
  void NotifyMusic(VxPlayingID in_playingID, VxUInt32 in_eSyncType, const VxSegmentInfo& in_segmentInfo);
  void NotifyMusicUserCues(VxPlayingID in_playingID, const VxSegmentInfo& in_segmentInfo, const char* in_pszCueName);
  void NotifyMidiEvent(VxPlayingID in_playingID, const VxMidiEventEx& in_event);

  // The game forces the continuous sequence of a playing ID to in_uPlaylistPosition (the child
  // in_itemToPlay): every voice but the last stops (mode 2), and the last hands over to the
  // forced item at once; between two items the waiting hand-over is replaced by one to the
  // forced item. The walk's loop count carries over to io_item. Nothing for an unregistered ID
  // or one with neither voices nor a waiting hand-over. Audio thread; takes the lock (the calls
  // it makes re-enter it); allocates the new hand-over (a failure abandons it silently).
  void StopAndContinue(VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj, CVxContinueListItem& io_item,
                       VxUniqueID in_itemToPlay, VxUInt16 in_uPlaylistPosition, CVxParameterNodeBase* in_pInstigator);
  // A voice's speaker-volume matrix for one connection (VX_SPEAKER_VOLUME_MATRIX, only with a
  // callback that asks for it): the cookie, game object, playing ID and event ID are filled from
  // the playing ID's record, the rest is the caller's. Takes the lock; no allocation.
  void NotifySpeakerVolumeMatrix(VxPlayingID in_playingID, VxSpeakerVolumeMatrixCallbackInfo* io_pInfo);
  // The game-sync scope kept with a registered playing ID, or null. The pointer holds only while
  // no playing ID is added: records appending to it go through AddSyncScopeUser.
  CVxGameSyncScope* GetSyncScope(VxPlayingID in_playingID);
  // Records a game sync in the playing ID's scope under the manager's lock: true, also when the
  // playing ID is not registered (no scope); false when out of memory. May allocate.
  bool AddSyncScopeUser(VxPlayingID in_playingID, VxGameSyncID in_id);
  // in_f(playing ID, event ID, game object, custom parameter value) for every registered playing
  // ID in registration order, under the lock (the visitor must not call back into the manager).
  template <class F>
  void ForEachPlayingID(F in_f) {
    VxAutoLock<MergingLock> lock(m_lock);
    for (auto* pNode = m_items.First(); pNode; pNode = pNode->pNext)
      in_f(pNode->key, pNode->item.eventID, pNode->item.gameObj, pNode->item.userParam.CustomParam().customParam);
  }

 private:
  template <class Info>
  bool FillCallbackInfo(VxPlayingID in_playingID, Info& out_info);
  typedef VxArray<CVxTransportAware*, CVxTransportAware*> TransportList;
  struct Item {
    // A record never moves (the table's nodes stay where they are), so it is never copied.
    Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    // The attached voices and music contexts, not owned, in attach order: the first in place (one
    // voice per playing ID is the rule and needs no allocation), the others after it.
    CVxTransportAware* pFirstPBI = nullptr;
    TransportList PBIList;
    CVxRegisteredObj* pRegGameObj = nullptr;  // borrowed: the first game object a voice attached with
    UserParams userParam;              // the playing ID and the post's custom parameter
    VxGameObjectID gameObj = 0;
    VxUniqueID eventID = 0;
    VxInt32 iActive = 0;
    VxPlayingID targetPlayingID = 0;
    CallbackFunc pfnCallback = nullptr;
    void* pCookie = nullptr;
    VxUInt32 uCallbackFlags = 0;
    CVxGameSyncScope syncScope;  // values set for this playing ID
  };
  // A callback being called: its playing ID, game object, cookie and the calling thread.
  // The slot is taken (playing ID set last) under the lock and freed by the callback's thread
  // without it, so that a returning callback costs no second lock; the other fields change only
  // while the slot is free and the lock is held.
  struct Running {
    std::atomic<VxPlayingID> playingID{0};  // 0: free
    VxGameObjectID gameObj = 0;
    void* pCookie = nullptr;
    VxThreadID threadID{};
  };
  static constexpr VxUInt32 kMaxRunning = 8;
  // Waits, releasing the lock between looks, while a running callback that the predicate
  // matches is on another thread. Called and returns with the lock held.
  template <class TPred>
  void WaitForRunning(TPred in_pred);
  // When a playing ID is released: unsets the values recorded in its scope (outside the lock).
  void CheckRemovePlayingID(CVxGameSyncScope& io_scope, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                            CVxRegisteredObj* in_pRegObj = nullptr);
  // Ends the playing ID of record io_pItem when neither voices nor counts hold it (End), else
  // only releases the lock. Called with the lock held once; releases it in every case.
  void CheckEnd(VxPlayingID in_playingID, Item* io_pItem) {
    if (io_pItem->pFirstPBI || io_pItem->PBIList.Length() || io_pItem->iActive > 0)
      m_lock.Unlock();
    else
      End(in_playingID, io_pItem);
  }
  // The end: reason 26 to the monitor, the record removed, its game-sync values dropped, then
  // VX_END_OF_EVENT outside the lock. Called with the lock held once; releases it.
  void End(VxPlayingID in_playingID, Item* io_pItem);
  // A free slot of m_running for a callback about to be called (waits, releasing the lock, while
  // every slot is busy). Called and returns with the lock held.
  VxUInt32 ReserveRunning(const VxPlayingID in_playingID, VxGameObjectID in_gameObj, void* in_pCookie);
  // Initialises a new record. Called with the lock held.
  static void InitItem(Item& io_item, VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID,
                       CallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_uFlags);
  template <class TPred>
  void CancelCallbacksWhere(TPred in_pred);

  // A registration made without the lock, waiting in the staging ring to enter the table (its
  // custom parameter holds one reference on the post's external sources).
  struct Staged {
    VxPlayingID playingID;
    VxGameObjectID gameObj;
    VxUniqueID eventID;
    VxPlayingID targetPlayingID;
    CallbackFunc pfnCallback;
    void* pCookie;
    VxUInt32 uCallbackFlags;
    VxCustomParamType custom;
  };
  // A slot of the ring: its turn says whether a writer may fill it (turn == ticket) or the
  // reader may take it (turn == ticket + 1); the reader hands it to the next lap's writer.
  struct StagedCell {
    std::atomic<VxUInt64> uTurn;
    Staged staged;
  };
  static constexpr VxUInt32 kStagedCells = 256;  // a power of two; a full ring falls back to the lock
  // Puts the registration in the ring without a lock: false when the ring is full (or absent).
  bool Stage(const Staged& in_staged);
  // Moves the staged registrations into the table in the order they were staged, waiting for a
  // writer still filling a slot it took. Called with the lock held; may allocate.
  void MergeStaged();
  bool HasStaged() const { return m_uStageWrite.load(std::memory_order_acquire) != m_uStageRead; }
  // Adds one registration to the table. Called with the lock held; may allocate.
  VXRESULT Register(const Staged& in_staged);
  // The manager's lock: taking it first moves the staged registrations into the table, so that
  // nothing read under it misses a playing ID whose registration has returned.
  class MergingLock {
   public:
    explicit MergingLock(CVxPlayingMgr* in_pOwner) : m_pOwner(in_pOwner) {}
    VXRESULT Lock() {
      const VXRESULT eRes = m_lock.Lock();
      if (eRes == VX_Success && m_pOwner->HasStaged()) m_pOwner->MergeStaged();
      return eRes;
    }
    VXRESULT Unlock() { return m_lock.Unlock(); }
    // For a look-up of one playing ID that merges only when it misses (FindMerging): the staging
    // ring's write counter is on the posting threads' line, and reading it at every lock fetched
    // that line from their cores several times a post.
    VXRESULT LockWithoutMerge() { return m_lock.Lock(); }
    struct WithoutMerge {
      explicit WithoutMerge(MergingLock& io_lock) : m_rLock(io_lock) { m_rLock.LockWithoutMerge(); }
      ~WithoutMerge() { m_rLock.Unlock(); }
      WithoutMerge(const WithoutMerge&) = delete;
      WithoutMerge& operator=(const WithoutMerge&) = delete;
      MergingLock& m_rLock;
    };

   private:
    CVxLock m_lock;
    CVxPlayingMgr* m_pOwner;
  };
  // The record of the playing ID, the staged registrations taken in first when it is not in the
  // table yet: the answer a lock that merged before looking would give. Called with the lock
  // held (LockWithoutMerge or Lock).
  Item* FindMerging(VxPlayingID in_playingID) {
    Item* p = m_items.Find(in_playingID);
    if (!p && HasStaged()) {
      MergeStaged();
      p = m_items.Find(in_playingID);
    }
    return p;
  }
  // Brings the credits in line with the table's spare records after the table changed: a
  // registration is staged only with a credit, a spare record promised to it, so that taking it
  // in allocates nothing and cannot fail. in_iReturned: credits given back besides (those the
  // registrations just taken in had spent). The posting threads write the counter too: it is
  // written once, and not at all when nothing changed, since each write moves its line between
  // cores. Called with the lock held.
  void AccountSpare(VxInt32 in_iReturned = 0) {
    const VxUInt32 uSpare = m_items.Spare();
    const VxInt32 iDelta = in_iReturned + ((VxInt32)uSpare - (VxInt32)m_uSpareAccounted);
    if (iDelta != 0) m_iStageCredits.fetch_add(iDelta, std::memory_order_release);
    m_uSpareAccounted = uSpare;
  }
  StagedCell* m_pStagedCells = nullptr;  // made by Init; without it every registration locks
  std::atomic<VxInt32> m_iStageCredits{0};  // spare records not promised to staged registrations
  std::atomic<VxUInt64> m_uStageWrite{0};  // the next writer's ticket
  // The two counters above are written by the posting threads at every post: what follows (the
  // reader's side and the lock, which the audio thread takes several times a voice) is kept off
  // their cache line, which would otherwise go back and forth between the cores.
  char m_aPostersLineEnd[64] = {};
  VxUInt32 m_uSpareAccounted = 0;  // the spare count the credits last took in (under the lock)
  VxUInt64 m_uStageRead = 0;       // the next ticket to take (under the lock)
  MergingLock m_lock{this};
  // By playing ID in constant time, in registration order for the walks.
  CVxPlayingIDTable<Item> m_items;
  CVxBusCallbackMgr m_busCallbackMgr;
  Running m_running[kMaxRunning];
};

extern CVxPlayingMgr* g_pPlayingMgr;
