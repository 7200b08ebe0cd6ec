/*
 * Keeps delayed actions until their launch tick and then runs them, or drops, pauses and resumes
 * them on request. An entry waits either in the pending list, ordered by launch tick, or in the
 * paused list, ordered by element id, and leaves it to be executed, moved to the other list or
 * freed. The stop, pause and resume operations mostly differ in the predicate they hand to
 * AbortIn, PauseWhere and ResumeWhere, which do the list work. An entry is unlinked before it is
 * reported, executed or freed, so code called from there no longer finds it in a list. Hand-overs
 * (play-and-continue actions) get extra care, because their own fades can call back into the
 * manager through TransUpdateValue.
 */
#include "soundengine/VxPendingAction.h"

#include "events/VxActionPlayAndContinue.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayHistory.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineReport.h"

// TransUpdateValue reaches the manager through this pointer; while it is null, the end of a fade
// neither stops nor pauses the entry.
CVxPendingActionMgr* g_pPendingActionMgr = nullptr;
CVxPendingActionMgr::NotifObserverFunc CVxPendingActionMgr::g_pfnNotifObserver = nullptr;

namespace {
// Items each list allocates up front. Once more than 32 entries wait in one list, Insert allocates
// further items one by one.
constexpr VxUInt32 kReservedListItems = 32;

// Duck entries are left alone by the stops and pauses that select by node, object or exception
// list, and by PausePendingItems. StopAction and ClearPendingItems do not ask and take them like
// any other. The entry must have an action.
bool IsDuck(const VxPendingAction* in_pEntry) { return in_pEntry->pAction->ActionType() == VxActionType_Duck; }

// The entry's action as a play-and-continue, or null.
CVxActionPlayAndContinue* AsPlayAndContinue(const VxPendingAction* in_pEntry) {
  return in_pEntry->pAction ? in_pEntry->pAction->AsPlayAndContinue() : nullptr;
}
}  // namespace

// Tells the monitor first, then the observer. The monitor gets in_uArg only with ActionDelayed,
// while the observer gets it with every reason. A null history becomes an empty one for the
// monitor but reaches the observer as null.
void VxNotifyPending(VxPendingNotif in_eReason, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                     VxUniqueID in_actionID, VxUInt32 in_uArg, const VxCustomParamType* in_pCustomParam,
                     const VxCntrHistArray* in_pHist) {
  // Stands in for a missing parameter, since the monitor calls take a reference.
  static const VxCustomParamType s_noCustomParam;
  const VxCustomParamType& rCustom = in_pCustomParam ? *in_pCustomParam : s_noCustomParam;
  switch (in_eReason) {
    case VxPendingNotif_EventTriggered:
      VxMonitor::Monitor_EventTriggered(in_playingID, in_actionID, in_gameObj, rCustom);
      break;
    case VxPendingNotif_ActionTriggered:
      VxMonitor::Monitor_ActionTriggered(in_playingID, in_actionID, in_gameObj, rCustom);
      break;
    case VxPendingNotif_ActionDelayed:
      VxMonitor::Monitor_ActionDelayed(in_playingID, in_actionID, in_gameObj, (VxInt32)in_uArg, rCustom);
      break;
    default:
      // The 68-byte empty history is built only when an item will be.
      if (VxMonitor::IsMonitoring(VxMonitorData::MonitorDataObject)) {
        const VxCntrHistArray noHist;
        VxMonitor::Monitor_ObjectNotif(in_playingID, in_gameObj, rCustom, in_eReason, in_pHist ? *in_pHist : noHist,
                                       in_actionID, false);
      }
      break;
  }
  // Loaded once into a local, so that the test and the call use the same pointer even when another
  // thread changes it in between.
  CVxPendingActionMgr::NotifObserverFunc pfn =
      __atomic_load_n(&CVxPendingActionMgr::g_pfnNotifObserver, __ATOMIC_ACQUIRE);
  if (pfn) pfn(in_eReason, in_playingID, in_gameObj, in_actionID, in_uArg, in_pHist);
}

VxGameObjectID VxPendingAction::GameObjID() const { return pGameObj ? pGameObj->ID() : VX_INVALID_GAME_OBJECT; }

// Called by the fades of a hand-over, for which this entry is the registered user. Only the end of
// a fade matters here; the updates before it return without effect.
void VxPendingAction::TransUpdateValue(VxInt64 in_eTarget, VxReal32 /*in_fValue*/, bool in_bIsTerminated) {
  CVxActionPlayAndContinue* pAction = AsPlayAndContinue(this);
  VX_ASSERT(pAction);
  if (!pAction) return;
  switch (in_eTarget) {
    case VxTransTarget_Play:
    case VxTransTarget_Stop:
      if (!in_bIsTerminated) return;
      // Has to come before StopPending, which releases the entry's reference to the action and
      // deletes the entry itself.
      pAction->UnsetPlayStopTransition();
      // Last use of this entry: StopPending frees it.
      if (in_eTarget == VxTransTarget_Stop && g_pPendingActionMgr) g_pPendingActionMgr->StopPending(this);
      return;
    case VxTransTarget_Pause:
    case VxTransTarget_Resume:
      if (!in_bIsTerminated) return;
      pAction->UnsetPauseResumeTransition();
      if (in_eTarget == VxTransTarget_Pause && g_pPendingActionMgr) g_pPendingActionMgr->PausePending(this);
      // PausePending reads this count to learn how many resumes the entry will need, so clearing
      // it earlier would lose the pauses received during the fade. The end of a resume fade clears
      // it too.
      pAction->SetPauseCount(0);
      return;
    default:
      VX_ASSERT(!"Unsupported data type");
      return;
  }
}

// ---- KeyList ----------------------------------------------------------------------------------

bool CVxPendingActionMgr::KeyList::Init(VxUInt32 in_uReserve, bool in_bTickIndex) {
  // A list that already has its block keeps it, and its index mode as well; the arguments of a
  // second call are ignored.
  if (m_pBlock) return true;
  m_bTickIndex = in_bTickIndex;
  m_pBlock = (Item*)VxAlloc(VxMemID_Object, sizeof(Item) * in_uReserve);
  if (!m_pBlock) return false;
  m_uReserved = in_uReserve;
  // Each item is pushed in front of the one before, so with 32 items the first Insert takes index
  // 31 and the last reserved one used is index 0.
  for (VxUInt32 i = 0; i < in_uReserve; ++i) {
    m_pBlock[i].pNext = m_pFree;
    m_pFree = &m_pBlock[i];
  }
  return true;
}

// Erased items stay with their list until Term, so an Insert after an Erase on the same list needs
// no allocation. Moving an entry to the other list still can, because each list has its own free
// items.
void CVxPendingActionMgr::KeyList::FreeItem(Item* in_pItem) {
  in_pItem->pNext = m_pFree;
  m_pFree = in_pItem;
}

// The list must be empty: only free items are visited here, so an item still linked would be lost,
// or would point into the released block.
void CVxPendingActionMgr::KeyList::Term() {
  VX_ASSERT(m_pFirst == nullptr);
  while (m_pFree) {
    Item* p = m_pFree;
    m_pFree = p->pNext;
    // Items of the block have no allocation of their own and go with it. The block is released
    // after this loop because the loop reads the links stored inside it.
    const bool bInBlock = m_pBlock && p >= m_pBlock && p < m_pBlock + m_uReserved;
    if (!bInBlock) VxFree(VxMemID_Object, p);
  }
  if (m_pBlock) VxFree(VxMemID_Object, m_pBlock);
  m_pBlock = nullptr;
  m_uReserved = 0;
}

// Finds the item after which a new one goes; null means at the head. Equal keys count as lying
// before the new item, so entries of one key keep the order in which they were inserted.
CVxPendingActionMgr::KeyList::Item* CVxPendingActionMgr::KeyList::InsertionPoint(VxUInt32 in_uKey) {
  if (!m_pFirst || m_pFirst->key > in_uKey) return nullptr;
  if (m_bTickIndex) {
    // The nearest key at or below in_uKey that has items: its last item is the place. A slot of
    // one key without items of in_uKey - d says none of that key waits; a mixed slot says nothing.
    const VxUInt32 uSpan = in_uKey - m_pFirst->key;  // the head's key is the lowest
    // The bound uSpan keeps in_uKey - d from going below the head's key. With a head at 100 and a
    // new key of 105, it tries 105, 104, 103 and so on, at most down to 100; if 103 is the nearest
    // key with items, d = 2 returns its last item.
    for (VxUInt32 d = 0; d < kTickSlots && d <= uSpan; ++d) {
      const VxUInt32 uKey = in_uKey - d;
      const TickSlot& slot = SlotOf(uKey);
      // The last item kept in a mixed slot may belong to another key, so the search gives up on
      // the index and walks the list.
      if (slot.bMixed) break;
      if (slot.uCount && slot.key == uKey) return slot.pLast;
    }
  }
  // Used without the index, at a mixed slot, or when the nearest key lies more than kTickSlots - 1
  // below. The head's key is known to be at or below in_uKey, so the result is not null.
  Item* pPrev = nullptr;
  for (Item* pCur = m_pFirst; pCur && pCur->key <= in_uKey; pCur = pCur->pNext) pPrev = pCur;
  return pPrev;
}

// Fails only when no free item is left and the allocation fails. The list is then unchanged and
// the entry still belongs to the caller.
bool CVxPendingActionMgr::KeyList::Insert(VxUInt32 in_uKey, VxPendingAction* in_pEntry) {
  Item* pItem = m_pFree;
  if (pItem)
    m_pFree = pItem->pNext;
  else if (!(pItem = (Item*)VxAlloc(VxMemID_Object, sizeof(Item))))
    return false;
  pItem->key = in_uKey;
  pItem->pEntry = in_pEntry;
  Item* pPrev = InsertionPoint(in_uKey);
  if (pPrev) {
    pItem->pNext = pPrev->pNext;
    pPrev->pNext = pItem;
  } else {
    pItem->pNext = m_pFirst;
    m_pFirst = pItem;
  }
  ++m_uCount;
  if (m_bTickIndex) {
    // The new item is the last of its key.
    TickSlot& slot = SlotOf(in_uKey);
    // The mark stays until the slot's count falls to 0 in Erase, even if the items left by then
    // all have one key.
    if (slot.uCount && slot.key != in_uKey) slot.bMixed = true;
    slot.key = in_uKey;
    slot.pLast = pItem;
    ++slot.uCount;
  }
  return true;
}

// in_pPrev must be the item directly before, or null for the head. Returns the item that followed,
// so that a loop can go on from there. The follower is read first because FreeItem overwrites the
// link. The entry itself is not freed.
CVxPendingActionMgr::KeyList::Item* CVxPendingActionMgr::KeyList::Erase(Item* in_pItem, Item* in_pPrev) {
  Item* pNext = in_pItem->pNext;
  if (in_pPrev)
    in_pPrev->pNext = pNext;
  else
    m_pFirst = pNext;
  if (m_bTickIndex) {
    TickSlot& slot = SlotOf(in_pItem->key);
    VX_ASSERT(slot.uCount);
    // An emptied slot is reset as a whole, which also takes away the mixed mark and lets the index
    // serve it again.
    if (--slot.uCount == 0) {
      slot = TickSlot();
    } else if (slot.pLast == in_pItem) {
      // Items of one key lie together: the predecessor is the key's last one when it shares it.
      slot.pLast = in_pPrev && in_pPrev->key == in_pItem->key ? in_pPrev : nullptr;
      // In a slot of one key the items left all share that key: with two items of key 40, erasing
      // the second makes the first the last one. Only a mixed slot may end up with null, and
      // InsertionPoint stops at the mark before it would read it.
      VX_ASSERT(slot.pLast || slot.bMixed);
    }
  }
  FreeItem(in_pItem);
  --m_uCount;
  return pNext;
}

// Compares entries one by one, since neither the key nor the index leads to a given entry.
// out_ppPrev is written only when the entry is found, and null there means that it is the head.
CVxPendingActionMgr::KeyList::Item* CVxPendingActionMgr::KeyList::Find(const VxPendingAction* in_pEntry,
                                                                       Item** out_ppPrev) const {
  Item* pPrev = nullptr;
  for (Item* p = m_pFirst; p; pPrev = p, p = p->pNext) {
    if (p->pEntry == in_pEntry) {
      if (out_ppPrev) *out_ppPrev = pPrev;
      return p;
    }
  }
  return nullptr;
}

// Counts from 0 in list order; an index past the end gives null.
VxPendingAction* CVxPendingActionMgr::KeyList::At(VxUInt32 in_u) const {
  Item* p = m_pFirst;
  while (p && in_u--) p = p->pNext;
  return p ? p->pEntry : nullptr;
}

// ---- Manager ----------------------------------------------------------------------------------

CVxPendingActionMgr::CVxPendingActionMgr() : m_uBufferTick(0) {}

CVxPendingActionMgr::~CVxPendingActionMgr() { Term(); }

VXRESULT CVxPendingActionMgr::Init() {
  if (!m_pending.Init(kReservedListItems, true) || !m_paused.Init(kReservedListItems)) {
    m_pending.Term();
    m_paused.Term();
    return VX_InsufficientMemory;
  }
  // The hand-overs' index starts with its first buckets, so that indexing can always link.
  if (!m_fadeBacks.GrowForOneMore()) {
    Term();
    return VX_InsufficientMemory;
  }
  if (!m_bPoolOpen) {
    // Set before the pools are opened, so that Term closes them when one of the two fails, and so
    // that another Init does not open them again.
    m_bPoolOpen = true;
    // The entries' free list grows with the first plays (nothing reserved here: the start's
    // allocations stay few).
    if (VxPendingAction::OpenPool(0) != VX_Success || CVxActionPlayAndContinue::OpenPool() != VX_Success) {
      Term();
      return VX_InsufficientMemory;
    }
  }
  return VX_Success;
}

// The order matters: aborting entries needs the lists, the fade index and the pools, so the
// entries go first, then the lists' memory and the index, and the pools close last.
void CVxPendingActionMgr::Term() {
  AbortIn(m_paused, true, [](VxPendingAction*) { return true; });
  AbortIn(m_pending, false, [](VxPendingAction*) { return true; });
  m_pending.Term();
  m_paused.Term();
  // Actions others still hold stay out of an index that is gone.
  m_fadeBacks.ForAll([](CVxActionPlayAndContinue* in_p) { in_p->ForgetFadeBackIndex(); });
  m_fadeBacks.Term();
  if (m_bPoolOpen) {
    m_bPoolOpen = false;
    VxPendingAction::ClosePool();
    CVxActionPlayAndContinue::ClosePool();
  }
}

void CVxPendingActionMgr::CleanPendingAction(VxPendingAction& io_entry) {
  // The entry is the user registered with a hand-over's fades: it leaves them before it goes,
  // even when someone else still holds the action.
  if (CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(&io_entry)) {
    // Done while the entry's reference still holds the action: the Release below may be the last
    // one and destroy it.
    pContinue->UnsetPlayStopTransition();
    pContinue->UnsetPauseResumeTransition();
  }
  if (io_entry.pAction) io_entry.pAction->Release();
  // With the pointer cleared, a second clean of the same entry finds nothing to release.
  io_entry.pAction = nullptr;
}

// Takes ownership of the entry, whose pointer is dead afterwards. It must already be out of both
// lists, or an item would go on pointing at it.
void CVxPendingActionMgr::FlushAndCleanPendingAction(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return;
  CleanPendingAction(*in_pEntry);
  VxDelete(VxMemID_Object, in_pEntry);
}

// On false the entry is still the caller's: nothing has been reported, released or freed.
bool CVxPendingActionMgr::InsertPending(VxPendingAction* in_pEntry) {
  return m_pending.Insert(in_pEntry->LaunchTick, in_pEntry);
}

// Runs what is due and returns whether anything ran. At tick 50, entries with keys 48 and 50 run
// in that order and one with key 51 stays. An entry that an action schedules for tick 50 or
// earlier runs in the same call.
bool CVxPendingActionMgr::ProcessPendingList() {
  bool bRan = false;
  // Re-read the head after each execution: an action may schedule, remove or reorder entries.
  for (KeyList::Item* pItem = m_pending.First(); pItem && pItem->key <= m_uBufferTick; pItem = m_pending.First()) {
    VxPendingAction* pEntry = pItem->pEntry;
    // Unlinked before it runs: if its action asks to stop or clear pending entries, this one is
    // not found and so not freed a second time.
    m_pending.Erase(pItem, nullptr);
    // Must precede ProcessAction, which frees the entry.
    NotifyDelay(pEntry, VxPendingNotif_DelayEnded, false);
    ProcessAction(pEntry);
    CVxLEngineCmds::IncrementSyncCount();
    bRan = true;
  }
  return bRan;
}

namespace {
// Reports the entry's action as triggered, then executes it.
void TriggerEntry(VxPendingAction& io_entry) {
  // Reported before the execution, so that whatever the action reports itself comes after its
  // trigger. The custom value is cast to 32 bits and with this reason reaches only the observer.
  VxNotifyPending(VxPendingNotif_ActionTriggered, io_entry.UserParam.PlayingID(), io_entry.GameObjID(), io_entry.pAction->ID(),
                  (VxUInt32)io_entry.UserParam.CustomParam().customParam, &io_entry.UserParam.CustomParam());
  io_entry.pAction->Execute(&io_entry);
}
}  // namespace

// Takes ownership and frees the entry on every path. in_bCounted tells whether the entry still
// holds a place in the active count of its playing id, which then has to be given back here.
void CVxPendingActionMgr::ProcessAction(VxPendingAction* in_pEntry, bool in_bCounted) {
  VX_ASSERT(in_pEntry && in_pEntry->pAction);
  if (!in_pEntry || !in_pEntry->pAction) {
    VxDelete(VxMemID_Object, in_pEntry);
    return;
  }
  // Read before the execution, because the action gets a modifiable entry.
  const VxPlayingID playingID = in_pEntry->UserParam.PlayingID();
  TriggerEntry(*in_pEntry);
  // Given back after the execution, so that items the action adds under the same playing id are
  // counted before this one goes.
  if (in_bCounted && playingID && g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(playingID);
  FlushAndCleanPendingAction(in_pEntry);
}

// For an entry whose memory belongs to the caller: the action is run and released, but the entry
// is not deleted and no active count changes.
void CVxPendingActionMgr::ProcessOwnedAction(VxPendingAction& io_entry) {
  VX_ASSERT(io_entry.pAction);
  if (!io_entry.pAction) return;
  TriggerEntry(io_entry);
  CleanPendingAction(io_entry);
}

void CVxPendingActionMgr::NotifyDelay(VxPendingAction* in_pEntry, VxPendingNotif in_eReason, bool in_bPaused) {
  const VxPlayingID playingID = in_pEntry->UserParam.PlayingID();
  const VxUniqueID actionID = in_pEntry->pAction->ID();
  const VxCustomParamType* pCustom = &in_pEntry->UserParam.CustomParam();
  // Sent ahead of the filters below, so that leaving the paused list is reported for ducks and
  // no-ops too.
  if (in_bPaused) VxNotifyPending(VxPendingNotif_LeftPausedList, playingID, in_pEntry->GameObjID(), actionID, 0, pCustom);
  const VxUInt16 eType = in_pEntry->pAction->ActionType();
  // These types end here: neither the end nor the abort of their delay is reported.
  if (eType == VxActionType_Duck || eType == VxActionType_NoOp) return;
  CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(in_pEntry);
  if (pContinue && !pContinue->NeedNotifyDelay()) {
    // A cross-fading hand-over reports only that it was dropped, under its own reason.
    if (in_eReason == VxPendingNotif_DelayAborted)
      VxNotifyPending(VxPendingNotif_DelayAbortedSilent, playingID, in_pEntry->GameObjID(), actionID, 0, pCustom);
    return;
  }
  VxCntrHistArray hist;
  // Only plays and hand-overs fill in a history; other actions report an empty one.
  if (eType == VxActionType_Play || pContinue) in_pEntry->pAction->GetHistArray(hist);
  VxNotifyPending(in_eReason, playingID, in_pEntry->GameObjID(), actionID, 0, pCustom, &hist);
}

// Reports the abort and gives back the entry's place in the active count. Whoever drops an entry
// through here must not lower that count again. Playing id 0 has no count.
void CVxPendingActionMgr::NotifyDelayAborted(VxPendingAction* in_pEntry, bool in_bPaused) {
  NotifyDelay(in_pEntry, VxPendingNotif_DelayAborted, in_bPaused);
  const VxPlayingID playingID = in_pEntry->UserParam.PlayingID();
  if (playingID && g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(playingID);
}

// Frees the entry, so callers must not touch it afterwards. in_bPaused says where the entry came
// from: true for one that was leaving the paused list, false for one that had not got into it.
void CVxPendingActionMgr::DropOnFailedInsertion(VxPendingAction* in_pEntry, bool in_bPaused) {
  VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_PendingActionDestroyed, VX::Monitor::ErrorLevel_Error,
                                VX::Monitor::MsgContext(in_pEntry->UserParam.PlayingID(), VX_INVALID_GAME_OBJECT, 0));
  NotifyDelayAborted(in_pEntry, in_bPaused);
  FlushAndCleanPendingAction(in_pEntry);
}

// in_uPauseCount holds the pauses beyond the first: with 0 a single resume releases the entry.
// PausedTick is kept for TransferToPending to work out the remaining wait. Takes ownership, and a
// failed insertion frees the entry.
void CVxPendingActionMgr::InsertAsPaused(VxUInt32 in_uKey, VxPendingAction* in_pEntry, VxUInt32 in_uPauseCount) {
  in_pEntry->PausedTick = m_uBufferTick;
  in_pEntry->ulPauseCount = in_uPauseCount;
  if (m_paused.Insert(in_uKey, in_pEntry))
    VxNotifyPending(VxPendingNotif_Paused, in_pEntry->UserParam.PlayingID(), in_pEntry->GameObjID(),
                    in_pEntry->pAction->ID(), 0, &in_pEntry->UserParam.CustomParam());
  else
    DropOnFailedInsertion(in_pEntry, false);
}

// An entry due at tick 120, paused at 100 and resumed at 150 gets 120 + (150 - 100) = 170, which
// keeps its remaining 20 ticks. The new tick must be set before the insertion, as it is the list's
// key.
void CVxPendingActionMgr::TransferToPending(VxPendingAction* in_pEntry) {
  // The wait resumes where it stopped; the frame offset does not change.
  in_pEntry->LaunchTick += m_uBufferTick - in_pEntry->PausedTick;
  if (m_pending.Insert(in_pEntry->LaunchTick, in_pEntry))
    VxNotifyPending(VxPendingNotif_Resumed, in_pEntry->UserParam.PlayingID(), in_pEntry->GameObjID(),
                    in_pEntry->pAction->ID(), 0, &in_pEntry->UserParam.CustomParam());
  else
    DropOnFailedInsertion(in_pEntry, true);
}

// Asks in_takes once for each entry and hands the chosen ones to in_taken after unlinking them.
// One call per entry matters, since the predicate of ResumeWhere also counts down pauses. in_taken
// may free the entry or put it into another list, but must not change io_list, whose position is
// held in pItem and pPrev.
template <class TTakes, class TTaken>
void CVxPendingActionMgr::ExtractWhere(KeyList& io_list, TTakes in_takes, TTaken in_taken) {
  KeyList::Item* pPrev = nullptr;
  KeyList::Item* pItem = io_list.First();
  while (pItem) {
    VxPendingAction* pEntry = pItem->pEntry;
    if (!in_takes(pEntry)) {
      pPrev = pItem;
      pItem = pItem->pNext;
      continue;
    }
    // pPrev stays as it is, since the follower now comes directly after it.
    pItem = io_list.Erase(pItem, pPrev);
    in_taken(pEntry);
  }
}

template <class TPred>
void CVxPendingActionMgr::AbortIn(KeyList& io_list, bool in_bPaused, TPred in_pred) {
  ExtractWhere(io_list, in_pred, [&](VxPendingAction* in_pEntry) {
    // The notification reads the entry and its action, so it has to come before the entry is
    // freed.
    NotifyDelayAborted(in_pEntry, in_bPaused);
    FlushAndCleanPendingAction(in_pEntry);
  });
}

template <class TPred>
void CVxPendingActionMgr::PauseWhere(TPred in_pred) {
  // Entries already paused count one more pause; pending ones move to the paused list.
  for (KeyList::Item* p = m_paused.First(); p; p = p->pNext)
    if (in_pred(p->pEntry)) ++p->pEntry->ulPauseCount;
  // Has to come after the loop above: an entry moved first would be met again in the paused list,
  // get one pause too many and need two resumes.
  ExtractWhere(m_pending, in_pred, [&](VxPendingAction* in_pEntry) {
    InsertAsPaused(in_pEntry->pAction->ElementID(), in_pEntry, 0);
  });
}

template <class TPred>
void CVxPendingActionMgr::ResumeWhere(TPred in_pred, bool in_bMaster) {
  // A matching entry paused more than once only loses one pause, unless the resume is a master one.
  auto takes = [&](VxPendingAction* in_pEntry) {
    if (!in_pred(in_pEntry)) return false;
    // An entry with a count of 2 has been paused three times: two resumes bring it to 1 and 0, and
    // the third one moves it. A master resume moves it at once, whatever the count.
    if (in_bMaster || in_pEntry->ulPauseCount == 0) return true;
    --in_pEntry->ulPauseCount;
    return false;
  };
  ExtractWhere(m_paused, takes, [&](VxPendingAction* in_pEntry) { TransferToPending(in_pEntry); });
}

// ---- Filters ----------------------------------------------------------------------------------

bool CVxPendingActionMgr::IsElementOf(CVxParameterNodeBase* in_pNode, CVxAction* in_pAction) {
  if (!in_pNode || !in_pAction) return false;
  // Comes with a reference, which is why the paths below lead to the single Release at the end
  // instead of returning early.
  CVxParameterNodeBase* pTarget = in_pAction->GetAndRefTarget();
  if (!pTarget) return false;
  bool bResult = pTarget == in_pNode;
  if (!bResult && in_pNode->IsBusCategory()) {
    // The first overriding output bus on the way up, then the bus chain above it.
    CVxParameterNodeBase* pBus = pTarget->ParentBus();
    for (CVxParameterNodeBase* p = pTarget; !pBus && p; p = p->Parent()) pBus = p->ParentBus();
    // A target that is itself a bus was compared above, so its chain starts at its parent.
    if (pTarget->IsBusCategory()) pBus = pTarget->Parent();
    for (; pBus && !bResult; pBus = pBus->IsBusCategory() ? pBus->Parent() : pBus->ParentBus()) bResult = pBus == in_pNode;
  } else if (!bResult) {
    // For a node that is not a bus, being below it in the hierarchy is what counts; output buses
    // are not looked at.
    for (CVxParameterNodeBase* p = pTarget->Parent(); p && !bResult; p = p->Parent()) bResult = p == in_pNode;
  }
  pTarget->Release();
  return bResult;
}

// An action without a list, an element id or a target is no exception, so the "all except"
// operations treat it like the rest.
bool CVxPendingActionMgr::IsAnException(CVxAction* in_pAction, const ExceptionList* in_pExceptions) {
  if (!in_pExceptions || !in_pAction || in_pAction->ElementID() == 0) return false;
  CVxParameterNodeBase* pTarget = in_pAction->GetAndRefTarget();
  if (!pTarget) return false;
  // The id and the bus flag must both match, so a bus and a node with equal ids are not taken for
  // each other.
  auto listed = [in_pExceptions](CVxParameterNodeBase* in_p) {
    const VexloObjectIDext id = {in_p->ID(), in_p->IsBusCategory()};
    for (VxUInt32 i = 0; i < in_pExceptions->Length(); ++i)
      if (in_pExceptions->Data()[i] == id) return true;
    return false;
  };
  bool bResult = false;
  CVxParameterNodeBase* pBusStart = nullptr;
  for (CVxParameterNodeBase* p = pTarget; p && !bResult; p = p->Parent()) {
    bResult = listed(p);
    // Keeps the first bus met on the way up, as in IsElementOf. The walk still goes on to the
    // root, because any enclosing node may be listed as well.
    if (!pBusStart && p->ParentBus()) pBusStart = p->ParentBus();
  }
  for (CVxParameterNodeBase* pBus = pBusStart; pBus && !bResult; pBus = pBus->Parent()) bResult = listed(pBus);
  pTarget->Release();
  return bResult;
}

// ---- Operations -------------------------------------------------------------------------------

void CVxPendingActionMgr::StopAction(VxUniqueID in_actionID, VxPlayingID in_playingID) {
  auto sel = [=](VxPendingAction* e) {
    return e->pAction->ID() == in_actionID && (!in_playingID || e->UserParam.PlayingID() == in_playingID);
  };
  AbortIn(m_pending, false, sel);
  AbortIn(m_paused, true, sel);
}

void CVxPendingActionMgr::PauseAction(VxUniqueID in_actionID, VxPlayingID in_playingID) {
  PauseWhere([=](VxPendingAction* e) {
    return e->pAction->ID() == in_actionID && (!in_playingID || e->UserParam.PlayingID() == in_playingID);
  });
}

// Takes away one pause per call and looks only at the paused list; a hand-over still fading in the
// pending list is not resumed here.
void CVxPendingActionMgr::ResumeAction(VxUniqueID in_actionID, VxPlayingID in_playingID) {
  ResumeWhere(
      [=](VxPendingAction* e) {
        return e->pAction->ID() == in_actionID && (!in_playingID || e->UserParam.PlayingID() == in_playingID);
      },
      false);
}

VXRESULT CVxPendingActionMgr::StopPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                                VxPlayingID in_playingID) {
  auto sel = [=](VxPendingAction* e) {
    // A null node accepts any target. The node test is last because it takes a reference to the
    // target and walks the hierarchy.
    return CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) && !IsDuck(e) &&
           (!in_pNode || IsElementOf(in_pNode, e->pAction));
  };
  AbortIn(m_pending, false, sel);
  AbortIn(m_paused, true, sel);
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::PausePendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                                 bool in_bIncludeResume, VxPlayingID in_playingID) {
  // Without in_bIncludeResume, delayed resume actions keep waiting in the pending list and still
  // run at their tick while the others are held.
  PauseWhere([=](VxPendingAction* e) {
    return CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) && !IsDuck(e) &&
           (in_bIncludeResume || !e->pAction->IsResume()) && (!in_pNode || IsElementOf(in_pNode, e->pAction));
  });
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::ResumePausedPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                                        bool in_bMasterResume, VxPlayingID in_playingID) {
  ResumeWhere(
      [=](VxPendingAction* e) {
        return CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) &&
               (!in_pNode || IsElementOf(in_pNode, e->pAction));
      },
      in_bMasterResume);
  // The first step reaches only the paused list. A hand-over whose pause is still fading waits in
  // the pending list until the fade ends, so it is resumed through its action.
  return ResumeNotPausedPendingAction(in_pNode, in_pGameObj, in_bMasterResume, in_playingID);
}

VXRESULT CVxPendingActionMgr::ResumeNotPausedPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                                           bool /*in_bMasterResume*/, VxPlayingID in_playingID) {
  // The link is read after Resume returns, so Resume must leave the items of this list in place.
  for (KeyList::Item* p = m_pending.First(); p; p = p->pNext) {
    VxPendingAction* e = p->pEntry;
    CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(e);
    if (pContinue && CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) &&
        (!in_pNode || IsElementOf(in_pNode, e->pAction)))
      pContinue->Resume();
  }
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::ResumeNotPausedPendingActionAllExcept(CVxRegisteredObj* in_pGameObj,
                                                                    const ExceptionList* in_pExceptions,
                                                                    bool /*in_bMasterResume*/, VxPlayingID in_playingID) {
  for (KeyList::Item* p = m_pending.First(); p; p = p->pNext) {
    VxPendingAction* e = p->pEntry;
    CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(e);
    if (pContinue && CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) &&
        !IsAnException(e->pAction, in_pExceptions))
      pContinue->Resume();
  }
  return VX_Success;
}

// Selects by the action object itself rather than by its id, so another action with an equal id is
// not touched.
VXRESULT CVxPendingActionMgr::ResumeNotPausedPendingAction(CVxAction* in_pAction) {
  for (KeyList::Item* p = m_pending.First(); p; p = p->pNext) {
    CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(p->pEntry);
    if (pContinue && p->pEntry->pAction == in_pAction) pContinue->Resume();
  }
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::BreakPendingAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                                 VxPlayingID in_playingID) {
  // Only plays are broken; a delayed set-value of the same target keeps its place. A continuous
  // hand-over goes only when its walk has nothing left to play outside the node; otherwise it
  // has moved on to an enclosing level's next item and stays.
  auto matches = [=](VxPendingAction* e) {
    return CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) &&
           (!in_pNode || IsElementOf(in_pNode, e->pAction));
  };
  AbortIn(m_pending, false, [=](VxPendingAction* e) {
    // Tested first, so that BreakToNode is asked only about hand-overs of the right object,
    // playing id and node.
    if (!matches(e)) return false;
    if (e->pAction->ActionType() == VxActionType_Play) return true;
    CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(e);
    return pContinue && pContinue->BreakToNode(in_pNode, e->pGameObj, e);
  });
  AbortIn(m_paused, true, [=](VxPendingAction* e) {
    CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(e);
    return pContinue && matches(e) && pContinue->BreakToNode(in_pNode, e->pGameObj, e);
  });
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::StopPendingActionAllExcept(CVxRegisteredObj* in_pGameObj, const ExceptionList* in_pExceptions,
                                                         VxPlayingID in_playingID) {
  // Stops both waiting and paused entries, apart from ducks and whatever IsAnException finds
  // listed, directly or through an enclosing node or bus.
  auto sel = [=](VxPendingAction* e) {
    return CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) && !IsDuck(e) &&
           !IsAnException(e->pAction, in_pExceptions);
  };
  AbortIn(m_pending, false, sel);
  AbortIn(m_paused, true, sel);
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::PausePendingActionAllExcept(CVxRegisteredObj* in_pGameObj, const ExceptionList* in_pExceptions,
                                                          bool in_bIncludeResume, VxPlayingID in_playingID) {
  PauseWhere([=](VxPendingAction* e) {
    return CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) && !IsDuck(e) &&
           (in_bIncludeResume || !e->pAction->IsResume()) && !IsAnException(e->pAction, in_pExceptions);
  });
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::ResumePausedPendingActionAllExcept(CVxRegisteredObj* in_pGameObj,
                                                                 const ExceptionList* in_pExceptions,
                                                                 bool in_bMasterResume, VxPlayingID in_playingID) {
  ResumeWhere(
      [=](VxPendingAction* e) {
        return CheckObjAndPlayingID(in_pGameObj, e->pGameObj, in_playingID, e->UserParam.PlayingID()) &&
               !IsAnException(e->pAction, in_pExceptions);
      },
      in_bMasterResume);
  // As in ResumePausedPendingAction, hand-overs still in the pending list are resumed through
  // their action.
  return ResumeNotPausedPendingActionAllExcept(in_pGameObj, in_pExceptions, in_bMasterResume, in_playingID);
}

VXRESULT CVxPendingActionMgr::PausePendingAction(CVxAction* in_pAction) {
  // Takes each entry that holds this action, ducks included.
  PauseWhere([=](VxPendingAction* e) { return e->pAction == in_pAction; });
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::ResumePausedPendingAction(CVxAction* in_pAction) {
  ResumeWhere([=](VxPendingAction* e) { return e->pAction == in_pAction; }, false);
  return ResumeNotPausedPendingAction(in_pAction);
}

void CVxPendingActionMgr::ClearPendingItems(VxPlayingID in_playingID) {
  // Compared exactly: id 0 selects the entries without a playing id, not all of them as it does in
  // StopAction.
  auto sel = [=](VxPendingAction* e) { return e->UserParam.PlayingID() == in_playingID; };
  AbortIn(m_pending, false, sel);
  AbortIn(m_paused, true, sel);
}

void CVxPendingActionMgr::PausePendingItems(VxPlayingID in_playingID) {
  PauseWhere([=](VxPendingAction* e) { return e->UserParam.PlayingID() == in_playingID && !IsDuck(e); });
}

void CVxPendingActionMgr::ResumePausedPendingItems(VxPlayingID in_playingID) {
  ResumeWhere([=](VxPendingAction* e) { return e->UserParam.PlayingID() == in_playingID; }, false);
}

// Frees all entries of the playing id without running any. The first one found reports that its
// delay ended, the others that theirs was aborted: with two pending and one paused, the earliest
// pending entry ends, two are aborted, and the active count goes down by three.
void CVxPendingActionMgr::ClearPendingItemsExemptOne(VxPlayingID in_playingID) {
  bool bFirst = true;
  KeyList* apLists[2] = {&m_pending, &m_paused};
  // The pending list comes first and bFirst spans both, so a paused entry is the exempt one only
  // when nothing of this playing id was pending.
  for (VxUInt32 l = 0; l < 2; ++l) {
    const bool bPaused = l == 1;
    KeyList::Item* pPrev = nullptr;
    KeyList::Item* pItem = apLists[l]->First();
    while (pItem) {
      VxPendingAction* pEntry = pItem->pEntry;
      if (pEntry->UserParam.PlayingID() != in_playingID) {
        pPrev = pItem;
        pItem = pItem->pNext;
        continue;
      }
      pItem = apLists[l]->Erase(pItem, pPrev);
      if (bFirst) {
        NotifyDelay(pEntry, VxPendingNotif_DelayEnded, bPaused);
        // Needed in this branch only, since NotifyDelayAborted lowers the count itself.
        if (in_playingID && g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(in_playingID);
        bFirst = false;
      } else {
        NotifyDelayAborted(pEntry, bPaused);
      }
      FlushAndCleanPendingAction(pEntry);
    }
  }
}

// Prefers the pending entry with the lowest launch tick over any paused one. The entry stays in
// its list and must not be freed by the caller; the pointer is good only until the entry runs or
// is dropped.
VxPendingAction* CVxPendingActionMgr::GetActionMatchingPlayingID(VxPlayingID in_playingID) const {
  for (KeyList::Item* p = m_pending.First(); p; p = p->pNext)
    if (p->pEntry->UserParam.PlayingID() == in_playingID) return p->pEntry;
  for (KeyList::Item* p = m_paused.First(); p; p = p->pNext)
    if (p->pEntry->UserParam.PlayingID() == in_playingID) return p->pEntry;
  return nullptr;
}

// A null node removes nothing, because IsElementOf then answers false; in StopPendingAction it
// would select everything.
void CVxPendingActionMgr::RemovePendingAction(CVxParameterNodeBase* in_pNode) {
  AbortIn(m_pending, false, [=](VxPendingAction* e) { return !IsDuck(e) && IsElementOf(in_pNode, e->pAction); });
}

void CVxPendingActionMgr::RemovePausedPendingAction(CVxParameterNodeBase* in_pNode) {
  AbortIn(m_paused, true, [=](VxPendingAction* e) { return IsElementOf(in_pNode, e->pAction); });
}

// Frees the entry when it is found in either list. One found in neither, such as an entry
// ProcessPendingList is executing, is left alone.
VXRESULT CVxPendingActionMgr::StopPending(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return VX_Success;
  KeyList::Item* pPrev = nullptr;
  if (KeyList::Item* p = m_paused.Find(in_pEntry, &pPrev)) {
    m_paused.Erase(p, pPrev);
    NotifyDelayAborted(in_pEntry, true);
    FlushAndCleanPendingAction(in_pEntry);
    return VX_Success;
  }
  if (KeyList::Item* p = m_pending.Find(in_pEntry, &pPrev)) {
    m_pending.Erase(p, pPrev);
    NotifyDelayAborted(in_pEntry, false);
    FlushAndCleanPendingAction(in_pEntry);
  }
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::PausePending(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return VX_Success;
  // A play-and-continue carries the pauses its walk received while the fade ran: the first one
  // is this move, the others each need their own resume.
  CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(in_pEntry);
  KeyList::Item* pPrev = nullptr;
  if (KeyList::Item* p = m_pending.Find(in_pEntry, &pPrev)) {
    VxUInt32 uCount = 0;
    if (pContinue) {
      // A count of 0 (no pause recorded) must not wrap around to 2^32 - 1 pauses.
      uCount = pContinue->GetPauseCount() ? pContinue->GetPauseCount() - 1 : 0;
      pContinue->SetPauseCount(0);
    }
    m_pending.Erase(p, pPrev);
    InsertAsPaused(in_pEntry->pAction->ElementID(), in_pEntry, uCount);
  } else if (m_paused.Find(in_pEntry, nullptr)) {
    // Already in the paused list, so no pause is used up by a move: a hand-over adds its whole
    // recorded count, any other entry adds one.
    in_pEntry->ulPauseCount += pContinue ? pContinue->GetPauseCount() : 1;
  }
  return VX_Success;
}

VXRESULT CVxPendingActionMgr::MidiNoteOffExecuted(CVxAction* in_pAction, CVxParameterNodeBase* in_pNode,
                                                  VxUInt32 in_eMidiActionType) {
  constexpr VxUInt32 kBreak = 2, kStop = 3;
  // Other types of MIDI action leave the waiting entries as they are.
  if (in_eMidiActionType != kBreak && in_eMidiActionType != kStop) return VX_Success;
  auto breaks = [=](VxPendingAction* e) {
    CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(e);
    return pContinue && pContinue->BreakToNode(in_pNode, e->pGameObj, e);
  };
  AbortIn(m_pending, false, [=](VxPendingAction* e) {
    if (e->pAction != in_pAction) return false;
    // A stop drops the pending entry outright. A break drops it only if it is a hand-over and
    // BreakToNode agrees; otherwise the entry keeps its place.
    return in_eMidiActionType == kStop || breaks(e);
  });
  AbortIn(m_paused, true, [=](VxPendingAction* e) { return e->pAction == in_pAction && breaks(e); });
  return VX_Success;
}

namespace {
// The index's key of a voice: its address folded to 32 bits (the chains compare the voice itself).
VxUInt32 FadeBackKey(const CVxContinuousPBI* in_pVoice) {
  const VxUInt64 u = (VxUInt64)(uintptr_t)in_pVoice;
  // Address 0x7F12345678A0 gives 0x2345678A ^ 0x7F1 = 0x2345607B. For an address that fits in 32
  // bits the second term is 0.
  return (VxUInt32)(u >> 4) ^ (VxUInt32)(u >> 36);
}
}  // namespace

// Room is made first, and on failure the action is left unlinked. The key comes from the voice the
// action has at this moment, so the voice must be set before the call.
bool CVxPendingActionMgr::IndexFadeBack(CVxActionPlayAndContinue* in_pAction) {
  if (!m_fadeBacks.GrowForOneMore()) return false;
  m_fadeBacks.Link(in_pAction, FadeBackKey(in_pAction->GetFadeBackVoice()));
  return true;
}

void CVxPendingActionMgr::ClearCrossFadeOccurence(CVxContinuousPBI* in_pInstance) {
  // Taken out one at a time: each unset unlinks the action from the chain being read.
  const VxUInt32 uKey = FadeBackKey(in_pInstance);
  for (;;) {
    CVxActionPlayAndContinue* pFound = nullptr;
    m_fadeBacks.ForEach(uKey, [&](CVxActionPlayAndContinue* in_p) {
      // ForEach goes on after a match, so the first one is kept and later ones wait for the next
      // round. The voice is compared because different voices can share a key.
      if (!pFound && in_p->GetFadeBackVoice() == in_pInstance) pFound = in_p;
    });
    if (!pFound) return;
    // The loop ends only because this takes the action out of the index; one left linked would be
    // found again in every round.
    pFound->UnsetFadeBack(in_pInstance);
  }
}

void CVxPendingActionMgr::InvalidatePendingPaths(VxUniqueID in_pathOwnerID) {
  KeyList* apLists[2] = {&m_pending, &m_paused};
  for (KeyList* pList : apLists) {
    for (KeyList::Item* p = pList->First(); p; p = p->pNext) {
      CVxActionPlayAndContinue* pContinue = AsPlayAndContinue(p->pEntry);
      if (!pContinue) continue;
      const VxPathInfo* pInfo = pContinue->GetPathInfo();
      // The owner id is compared only while a path is held. A match keeps its entry and its place
      // in the list; the action just lets go of the path.
      if (pInfo->pPBPath && pInfo->PathOwnerID == in_pathOwnerID) pContinue->GivePathUp();
    }
  }
}
