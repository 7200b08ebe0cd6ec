// Pending actions: an action whose delay has not elapsed waits as a VxPendingAction until its
// buffer tick comes. CVxPendingActionMgr keeps the two ordered lists (pending, by launch tick;
// paused, by the action's target ID), runs the due entries each frame, and stops, pauses,
// resumes, breaks or clears entries by action, by node and game object, by exception list or by
// playing ID. Every entry counts as one active item of its playing ID at the playing manager, so
// that an event does not end while one of its delayed actions waits.
//
// Threading: everything here runs on the audio thread (frame jobs, dispatch, actions) or on a
// thread holding the global lock; the lists and the buffer tick have no lock of their own.
// Nothing here blocks; list items come from a free list (32 reserved per list at Init) and an
// item is allocated only when more entries wait in one list.
#pragma once

#include "base/VxArray.h"
#include "base/VxIntrusiveMultiMap.h"
#include "base/VxResult.h"
#include "memory/VxBlockRecycler.h"
#include "events/VxAction.h"
#include "events/VxActionPlayAndContinue.h"
#include "gamesync/VxTransition.h"
#include "playback/VxUserParams.h"

class CVxRegisteredObj;
class CVxParameterNodeBase;
class CVxContinuousPBI;
struct VxCntrHistArray;

// One scheduled execution of one action. Allocated in memory category 0 by its scheduler; holds
// one reference on pAction from scheduling to removal and one on its user parameters' external
// sources. pGameObj is borrowed (null for actions of global scope).
//
// A play-and-continue entry is also the user of the fades its action hands over: when the stop
// or pause fade ends, the entry stops or pauses itself (TransUpdateValue).
struct VxPendingAction : public ITransitionable, public VxRecycledNew<VxPendingAction, VxMemID_Object> {
  explicit VxPendingAction(CVxRegisteredObj* in_pGameObj)
      : pAction(nullptr), LaunchTick(0), LaunchFrameOffset(0), PausedTick(0), ulPauseCount(0), TargetPlayingID(0),
        pGameObj(in_pGameObj) {}
  ~VxPendingAction() override { UserParam.Term(); }

  // Entries come from a free list so that scheduling an action makes no system-allocator call
  // once the list has grown to the number of entries alive at once: VxNew(VxMemID_Object,
  // VxPendingAction(...)) takes a free block (null when the list is empty and memory is short),
  // and VxDelete (the overload below) runs the destructor and gives the block back. The list is
  // opened by a pending-action manager's Init (OpenPool reserves in_uReserve blocks) and closed by
  // its Term (ClosePool frees every free block; blocks given back afterwards are freed at once).
  // A short spin lock guards the list: it is held for a pointer swap, never around a call.
  using VxRecycledNew::operator new;
  using VxRecycledNew::operator delete;
  static void Destroy(VxPendingAction* in_pEntry);
  // VX_InsufficientMemory when the blocks cannot be had (what was reserved stays). Allocates.
  static VXRESULT OpenPool(VxUInt32 in_uReserve);
  static void ClosePool();
  static VxUInt32 FreeBlocks();  // for diagnostics and tests

  // The game object's ID, or VX_INVALID_GAME_OBJECT without one.
  VxGameObjectID GameObjID() const;

  // A fade of the play-and-continue action delivers a value (targets VxTransTarget_*). Nothing
  // while it runs; when it ends the action forgets it, and a stop fade then stops this entry (the
  // entry is freed: the caller must not touch it afterwards), a pause fade pauses it. Audio
  // thread; no allocation unless the move to the paused list needs a list item.
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) override;

  CVxAction* pAction;
  VxUInt32 LaunchTick;         // buffer tick at which the entry runs
  VxUInt32 LaunchFrameOffset;  // sample offset in that frame the action starts at
  VxUInt32 PausedTick;         // buffer tick at which the entry entered the paused list
  UserParams UserParam;
  VxUInt32 ulPauseCount;       // pauses received beyond the first
  VxPlayingID TargetPlayingID; // playing ID the action acts on (0: all)
  CVxRegisteredObj* pGameObj;
};

// Pending entries go back to their free list (see VxPendingAction::operator new).
inline void VxDelete(VxMemID, VxPendingAction* in_pEntry) { VxPendingAction::Destroy(in_pEntry); }

// Reasons of the notifications on pending entries (the monitor's notification reasons), and the
// two other reports that scheduling makes.
enum VxPendingNotif : VxUInt32 {
  VxPendingNotif_Paused = 3,
  VxPendingNotif_Resumed = 4,
  VxPendingNotif_LeftPausedList = 5,
  VxPendingNotif_DelayStarted = 11,
  VxPendingNotif_DelayEnded = 12,
  VxPendingNotif_DelayAborted = 13,
  VxPendingNotif_SourceNodeMissing = 30,  // action ID: the node ID; arg: custom parameter
  VxPendingNotif_DelayAbortedSilent = 31,
  VxPendingNotif_ActionTriggered = 0x100,  // arg: custom parameter (low 32 bits)
  VxPendingNotif_ActionDelayed = 0x101,    // arg: the delay in milliseconds
  VxPendingNotif_EventTriggered = 0x102    // action ID: the event ID
};

class CVxPendingActionMgr {
 public:
  typedef VxArray<VexloObjectIDext, const VexloObjectIDext&, VxArrayAllocatorNoAlign<VxMemID_Object>> ExceptionList;

  // Sees every notification on entries (reason, playing ID, game object, action ID, argument, and
  // the container history of play and play-and-continue delays, else null). Set by diagnostics
  // and tests; null by default. Called on the thread that changes the entry.
  typedef void (*NotifObserverFunc)(VxPendingNotif in_eReason, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                    VxUniqueID in_actionID, VxUInt32 in_uArg, const VxCntrHistArray* in_pHist);
  static NotifObserverFunc g_pfnNotifObserver;

  CVxPendingActionMgr();
  ~CVxPendingActionMgr();

  // Reserves 32 list items per list; VX_InsufficientMemory when it cannot. Not for the audio thread.
  VXRESULT Init();
  // Aborts every paused entry, then every pending entry, and frees the list items.
  void Term();

  // ---- Buffer tick (the frame advances it once per rendered buffer) ----
  VxUInt32 GetBufferTick() const { return m_uBufferTick; }
  void SetBufferTick(VxUInt32 in_uTick) { m_uBufferTick = in_uTick; }

  // ---- Frame and scheduling ----
  // Runs every entry whose launch tick has come, in tick then insertion order, re-reading the head
  // after each one (an action may change the lists). True when an entry ran.
  bool ProcessPendingList();
  // Executes one entry (already in no list) and frees it, ending the active item it counted
  // (in_bCounted false: it counted none).
  void ProcessAction(VxPendingAction* in_pEntry, bool in_bCounted = true);
  // The same for an entry its caller owns (one on the caller's stack): executed, its action
  // released, the entry itself left to the caller. Counts no active item.
  void ProcessOwnedAction(VxPendingAction& io_entry);
  // Files the entry in the pending list under its LaunchTick, after entries of the same tick.
  // False when no list item can be had (the entry is left to the caller). May allocate one item.
  bool InsertPending(VxPendingAction* in_pEntry);
  // Notification of an entry just filed in the pending list (delay started).
  void NotifyDelayStarted(VxPendingAction* in_pEntry) { NotifyDelay(in_pEntry, VxPendingNotif_DelayStarted, false); }
  // Releases the action and frees an entry that is in no list.
  static void FlushAndCleanPendingAction(VxPendingAction* in_pEntry);
  // What that does before it frees the entry: the entry leaves the hand-over's fades and its
  // action is released.
  static void CleanPendingAction(VxPendingAction& io_entry);

  // ---- Operations on many entries (G null: any game object; P 0: any playing ID) ----
  void StopAction(VxUniqueID in_actionID, VxPlayingID in_playingID = 0);
  void PauseAction(VxUniqueID in_actionID, VxPlayingID in_playingID = 0);
  void ResumeAction(VxUniqueID in_actionID, VxPlayingID in_playingID = 0);

  VXRESULT StopPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);
  VXRESULT PausePendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, bool in_bIncludeResume,
                              VxPlayingID in_playingID);
  VXRESULT ResumePausedPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, bool in_bMasterResume,
                                     VxPlayingID in_playingID);
  VXRESULT BreakPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);

  VXRESULT StopPendingActionAllExcept(CVxRegisteredObj* in_pGameObj, const ExceptionList* in_pExceptions,
                                      VxPlayingID in_playingID);
  VXRESULT PausePendingActionAllExcept(CVxRegisteredObj* in_pGameObj, const ExceptionList* in_pExceptions,
                                       bool in_bIncludeResume, VxPlayingID in_playingID);
  VXRESULT ResumePausedPendingActionAllExcept(CVxRegisteredObj* in_pGameObj, const ExceptionList* in_pExceptions,
                                              bool in_bMasterResume, VxPlayingID in_playingID);

  VXRESULT PausePendingAction(CVxAction* in_pAction);
  VXRESULT ResumePausedPendingAction(CVxAction* in_pAction);

  // The companions of the resumes: play-and-continue entries of the pending list (they were not
  // paused) whose pause fade still runs drop that fade and stay pending.
  VXRESULT ResumeNotPausedPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                        bool in_bMasterResume, VxPlayingID in_playingID);
  VXRESULT ResumeNotPausedPendingActionAllExcept(CVxRegisteredObj* in_pGameObj, const ExceptionList* in_pExceptions,
                                                 bool in_bMasterResume, VxPlayingID in_playingID);
  VXRESULT ResumeNotPausedPendingAction(CVxAction* in_pAction);

  // A MIDI note ended (type 2 break, 3 stop; other types: nothing). The play-and-continue
  // entries of its action: pending ones are aborted at once for a stop, and for a break when the
  // continuation has nothing left outside the node; paused ones only in that last case.
  VXRESULT MidiNoteOffExecuted(CVxAction* in_pAction, CVxParameterNodeBase* in_pNode, VxUInt32 in_eMidiActionType);
  // An ending continuous instance: no play-and-continue action keeps it as its cross-fade voice.
  // Looks the voice up in the index of hand-overs by fade-back voice: no walk of the lists.
  void ClearCrossFadeOccurence(CVxContinuousPBI* in_pInstance);
  // The index behind it, kept by the actions' SetFadeBack and their clearing (audio thread or
  // global lock). Index: false when there is no room (the buckets reserved at Init are gone);
  // grows its buckets when the hand-overs outgrow them (allocates then).
  bool IndexFadeBack(CVxActionPlayAndContinue* in_pAction);
  void UnindexFadeBack(CVxActionPlayAndContinue* in_pAction) { m_fadeBacks.Remove(in_pAction); }
  // A node replaces or drops its path data: play-and-continue entries carrying one of its paths
  // give it up (the manager deletes a path nobody uses any more).
  void InvalidatePendingPaths(VxUniqueID in_pathOwnerID);

  void ClearPendingItems(VxPlayingID in_playingID);
  void PausePendingItems(VxPlayingID in_playingID);
  void ResumePausedPendingItems(VxPlayingID in_playingID);
  // Removes every entry of the playing ID: the first found ends (reason 12), the others abort.
  void ClearPendingItemsExemptOne(VxPlayingID in_playingID);
  // The first pending entry of the playing ID, else the first paused one, else null.
  VxPendingAction* GetActionMatchingPlayingID(VxPlayingID in_playingID) const;

  void RemovePendingAction(CVxParameterNodeBase* in_pNode);
  void RemovePausedPendingAction(CVxParameterNodeBase* in_pNode);

  // One entry: aborted from whichever list holds it (paused first). Null does nothing.
  VXRESULT StopPending(VxPendingAction* in_pEntry);
  // One entry: moved to the paused list, or its pause count raised when already paused.
  VXRESULT PausePending(VxPendingAction* in_pEntry);

  // ---- Filters ----
  static bool CheckObjAndPlayingID(const CVxRegisteredObj* in_pGameObj, const CVxRegisteredObj* in_pEntryGameObj,
                                   VxPlayingID in_playingID, VxPlayingID in_entryPlayingID) {
    return (!in_pGameObj || in_pGameObj == in_pEntryGameObj) && (!in_playingID || in_playingID == in_entryPlayingID);
  }
  // Whether the action's target is the node or lies under it (the actor-mixer tree for a node,
  // the output-bus chain for a bus). Takes and releases a reference on the target.
  static bool IsElementOf(CVxParameterNodeBase* in_pNode, CVxAction* in_pAction);
  // Whether the action's target, one of its parents, or a bus of its output chain is listed.
  static bool IsAnException(CVxAction* in_pAction, const ExceptionList* in_pExceptions);

  // ---- Introspection (tests and diagnostics) ----
  VxUInt32 NumPending() const { return m_pending.Count(); }
  VxUInt32 NumPaused() const { return m_paused.Count(); }
  // The n-th entry of a list, in list order, or null.
  VxPendingAction* PendingAt(VxUInt32 in_u) const { return m_pending.At(in_u); }
  VxPendingAction* PausedAt(VxUInt32 in_u) const { return m_paused.At(in_u); }

 private:
  // A singly linked list ordered by ascending key, equal keys in insertion order, whose items come
  // from a free list seeded with a reserved block. With its tick index (the pending list, whose
  // keys are buffer ticks lying close together), an insert finds its place from the last item of
  // the nearest tick at or below its key instead of walking from the head, so that scheduling
  // does not grow with the number of entries waiting.
  class KeyList {
   public:
    struct Item {
      Item* pNext;
      VxUInt32 key;
      VxPendingAction* pEntry;
    };
    KeyList() : m_pFirst(nullptr), m_pFree(nullptr), m_pBlock(nullptr), m_uCount(0) {}
    bool Init(VxUInt32 in_uReserve, bool in_bTickIndex = false);
    void Term();
    // False when the free list is empty and an item cannot be allocated.
    bool Insert(VxUInt32 in_uKey, VxPendingAction* in_pEntry);
    // Unlinks in_pItem (whose predecessor is in_pPrev, null for the head); returns the next item.
    Item* Erase(Item* in_pItem, Item* in_pPrev);
    // Finds the item of the entry; its predecessor in out_ppPrev.
    Item* Find(const VxPendingAction* in_pEntry, Item** out_ppPrev) const;
    Item* First() const { return m_pFirst; }
    VxUInt32 Count() const { return m_uCount; }
    VxPendingAction* At(VxUInt32 in_u) const;

   private:
    // The items whose keys are equal modulo kTickSlots: how many, and while they all share one
    // key (bMixed false), that key's last item. A slot that meets a second key is mixed until its
    // items are gone; an insert that would need it walks instead.
    struct TickSlot {
      Item* pLast;
      VxUInt32 key;
      VxUInt32 uCount;
      bool bMixed;
    };
    static constexpr VxUInt32 kTickSlots = 64;
    TickSlot& SlotOf(VxUInt32 in_uKey) { return m_aSlots[in_uKey & (kTickSlots - 1)]; }
    // The item after which a new item of the key goes (null: at the head).
    Item* InsertionPoint(VxUInt32 in_uKey);
    void FreeItem(Item* in_pItem);
    Item* m_pFirst;
    Item* m_pFree;
    Item* m_pBlock;
    VxUInt32 m_uReserved = 0;
    VxUInt32 m_uCount;
    bool m_bTickIndex = false;
    TickSlot m_aSlots[kTickSlots] = {};
  };

  enum Selection { Select_Match, Select_Skip };

  // Erases the entries of the list for which in_takes is true and hands each to in_taken; the
  // walk erases only the item it stands on and continues from the next one.
  template <class TTakes, class TTaken>
  void ExtractWhere(KeyList& io_list, TTakes in_takes, TTaken in_taken);
  // Aborts each entry the predicate selects.
  template <class TPred>
  void AbortIn(KeyList& io_list, bool in_bPaused, TPred in_pred);
  template <class TPred>
  void PauseWhere(TPred in_pred);
  template <class TPred>
  void ResumeWhere(TPred in_pred, bool in_bMaster);

  void InsertAsPaused(VxUInt32 in_uKey, VxPendingAction* in_pEntry, VxUInt32 in_uPauseCount);
  void TransferToPending(VxPendingAction* in_pEntry);
  void NotifyDelay(VxPendingAction* in_pEntry, VxPendingNotif in_eReason, bool in_bPaused);
  void NotifyDelayAborted(VxPendingAction* in_pEntry, bool in_bPaused);
  void DropOnFailedInsertion(VxPendingAction* in_pEntry, bool in_bPaused);

  KeyList m_pending;
  KeyList m_paused;
  VxIntrusiveMultiMap<CVxActionPlayAndContinue, CVxActionPlayAndContinue::FadeBackLink, VxMemID_Object> m_fadeBacks;
  VxUInt32 m_uBufferTick;
  bool m_bPoolOpen = false;  // this manager opened the entries' free list
};

// The engine's pending actions (null outside the audio manager's Init..Term).
extern CVxPendingActionMgr* g_pPendingActionMgr;

// Posts a notification to the monitor and to the observer (a no-op without one). The monitor
// gets, by reason: EventTriggered an event item (type 5; in_actionID is the event ID),
// ActionTriggered an action item (type 7), ActionDelayed a delay item (type 6; in_uArg is the
// delay in ms), every other reason an object notification (type 1) targeting in_actionID (the
// node ID for SourceNodeMissing) with the history when given (empty otherwise). A null custom
// parameter is posted as zeros. Any thread; no allocation; nothing is built when no sink watches
// the item's type.
void VxNotifyPending(VxPendingNotif in_eReason, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                     VxUniqueID in_actionID, VxUInt32 in_uArg = 0, const VxCustomParamType* in_pCustomParam = nullptr,
                     const VxCntrHistArray* in_pHist = nullptr);

