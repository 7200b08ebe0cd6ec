/*
 * Keeps a record per playing ID, with its voices, callback and user parameters, and sends the game
 * the notifications that concern it. A registration goes through a lock-free ring when a spare
 * record is promised, and MergeStaged takes it into the table; otherwise it is inserted under
 * m_lock. SetPBI and the active count hold an ID, Remove and RemoveItemActiveCount take those
 * holds away and pass on to CheckEnd, and End tears the record down. Game callbacks run without
 * the lock, each marked by a slot in m_running so that a cancellation on another thread can wait
 * for it.
 */
#include "playback/VxPlayingMgr.h"

#include "bus/VxBusCallbackMgr.h"
#include "voice/VxMarkers.h"
#include "gameobjects/VxRegistryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayHistory.h"
#include "playback/VxTransportAware.h"

#include <cstring>

#include "containers/VxContainerInfo.h"
#include "events/VxActionPlayAndContinue.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxContinuationList.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxPlayingMgr* g_pPlayingMgr = nullptr;

namespace {
// A playing ID without callback keeps only the marker and user-cue bits (they still reach the
// monitor) and the query-enabling bits.
constexpr VxUInt32 kKeptFlagsWithoutCallback = 0xFFF02004u;
}  // namespace

void CVxPlayingMgr::InitItem(Item& io_item, VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID,
                             CallbackFunc in_pfnCallback, void* in_pCookie, VxUInt32 in_uFlags) {
  io_item.pFirstPBI = nullptr;
  // Insert hands back the existing record for a key it already holds, so the voice list is emptied
  // here and not assumed to be fresh.
  io_item.PBIList.Term();
  io_item.pRegGameObj = nullptr;
  io_item.userParam.Init(in_playingID, VxCustomParamType());
  io_item.gameObj = in_gameObj;
  io_item.eventID = in_eventID;
  // The registration itself counts as one active user; RemoveItemActiveCount gives that count
  // back.
  io_item.iActive = 1;
  io_item.targetPlayingID = 0;
  io_item.pfnCallback = in_pfnCallback;
  io_item.pCookie = in_pCookie;
  // With a null callback, flags 0x00100005 become 0x00100004: bit 0 is outside the mask, while
  // bits 2 and 20 are inside it.
  io_item.uCallbackFlags = in_pfnCallback ? in_uFlags : (in_uFlags & kKeptFlagsWithoutCallback);
}

VXRESULT CVxPlayingMgr::AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID) {
  return AddPlayingID(in_playingID, in_gameObj, in_eventID, 0, nullptr, nullptr, 0);
}

// Sets up the staging ring. When its allocation fails the manager still works: Stage sees the null
// ring and refuses, so registrations go through the lock.
VXRESULT CVxPlayingMgr::Init() {
  g_pBusCallbackMgr = &m_busCallbackMgr;
  // A repeated Init keeps the ring, as resetting its counters could lose registrations still
  // staged in it.
  if (m_pStagedCells) return VX_Success;
  m_pStagedCells = static_cast<StagedCell*>(VxAlloc(VxMemID_Object, sizeof(StagedCell) * kStagedCells));
  if (!m_pStagedCells) return VX_InsufficientMemory;
  // A slot is free for the ticket equal to its turn, so on the first lap slot i has to start at
  // turn i.
  for (VxUInt32 i = 0; i < kStagedCells; ++i) new (&m_pStagedCells[i].uTurn) std::atomic<VxUInt64>(i);
  m_uStageWrite.store(0, std::memory_order_relaxed);
  m_uStageRead = 0;
  return VX_Success;
}

// Success may mean that the registration is only staged. That is enough, because taking the lock
// merges the ring before a look-up, and the credit Stage spent stands for a record that needs no
// allocation.
VXRESULT CVxPlayingMgr::AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID,
                                     VxPlayingID in_targetPlayingID, CallbackFunc in_pfnCallback, void* in_pCookie,
                                     VxUInt32 in_uCallbackFlags, const VxCustomParamType& in_customParam) {
  const Staged staged = {in_playingID, in_gameObj,       in_eventID,       in_targetPlayingID,
                         in_pfnCallback, in_pCookie, in_uCallbackFlags, in_customParam};
  if (Stage(staged)) return VX_Success;
  // No spare record promised (the table must grow) or the ring is full: the registration waits
  // for the lock as it always did.
  VxAutoLock<MergingLock> lock(m_lock);
  // Insertion under the lock may allocate, so this is the path on which a registration can report
  // that memory is short.
  const VXRESULT eRes = Register(staged);
  // The insertion may have used a spare record or added a whole block of them, so the staging
  // credits are brought into line before the lock goes.
  AccountSpare();
  return eRes;
}

// Runs with the lock held, for a direct registration and for each staged one. A key already in the
// table has its record initialised again, since Insert returns the existing one.
VXRESULT CVxPlayingMgr::Register(const Staged& in_staged) {
  Item* p = m_items.Insert(in_staged.playingID);
  if (!p) return VX_InsufficientMemory;
  InitItem(*p, in_staged.playingID, in_staged.gameObj, in_staged.eventID, in_staged.pfnCallback, in_staged.pCookie,
           in_staged.uCallbackFlags);
  // InitItem left empty custom parameters and target 0; the request's own values replace them
  // here.
  p->userParam.Init(in_staged.playingID, in_staged.custom);
  p->targetPlayingID = in_staged.targetPlayingID;
  return VX_Success;
}

// Puts a registration in the ring without the lock, from any number of threads at once. False
// means nothing was staged and the caller must register under the lock.
bool CVxPlayingMgr::Stage(const Staged& in_staged) {
  if (!m_pStagedCells) return false;
  // fetch_sub returns the count before the subtraction. With one credit left, two threads racing
  // here see 1 and 0: the first goes on, the second puts its credit back and fails. The counter
  // may thus dip below zero for a moment.
  if (m_iStageCredits.fetch_sub(1, std::memory_order_acquire) <= 0) {
    m_iStageCredits.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  VxUInt64 uTicket = m_uStageWrite.load(std::memory_order_relaxed);
  StagedCell* pCell = nullptr;
  for (;;) {
    // The mask picks the slot from the ticket's low bits, which needs kStagedCells to be a power
    // of two.
    pCell = &m_pStagedCells[uTicket & (kStagedCells - 1)];
    const VxUInt64 uTurn = pCell->uTurn.load(std::memory_order_acquire);
    // The slot is free for this ticket, but another writer may claim the ticket first. A failed
    // exchange loads the current counter into uTicket, and the loop tries again with that.
    if (uTurn == uTicket) {
      if (m_uStageWrite.compare_exchange_weak(uTicket, uTicket + 1, std::memory_order_relaxed)) break;
    } else if (uTurn < uTicket) {
      // No slot was taken, so the credit goes back; otherwise the promise of one spare record
      // would be lost with it.
      m_iStageCredits.fetch_add(1, std::memory_order_relaxed);
      return false;  // the slot still holds last lap's registration: the ring is full
    } else {
      // The turn is ahead of the ticket: another writer has already used it, so the counter read
      // earlier is stale.
      uTicket = m_uStageWrite.load(std::memory_order_relaxed);
    }
  }
  pCell->staged = in_staged;
  // The staged copy outlives the caller's call, so it holds its own reference on the external
  // sources. It must be taken before the turn is published, since MergeStaged may release it right
  // after.
  if (in_staged.custom.pExternalSrcs) in_staged.custom.pExternalSrcs->AddRef();
  // Publishes the slot. The release store pairs with the acquire load in MergeStaged, so the
  // merging thread sees the complete registration once it sees this turn.
  pCell->uTurn.store(uTicket + 1, std::memory_order_release);
  return true;
}

// Moves the staged registrations into the table in ticket order. Runs with the lock held, which
// leaves one reader at a time for m_uStageRead and the table.
void CVxPlayingMgr::MergeStaged() {
  // The end is read once, so writers that keep staging cannot hold this loop indefinitely; what
  // they add later waits for the next merge.
  const VxUInt64 uEnd = m_uStageWrite.load(std::memory_order_acquire);
  VxInt32 iReturned = 0;
  VxUInt64 uRead = m_uStageRead;
  for (; uRead != uEnd; ++uRead) {
    StagedCell& cell = m_pStagedCells[uRead & (kStagedCells - 1)];
    // A writer that took this ticket is still filling the slot: a few stores away.
    while (cell.uTurn.load(std::memory_order_acquire) != uRead + 1) VXPLATFORM::VxSpinHint();
    // Its credit promised it a spare record (taken by a locked registration only in a race with a
    // stage between its credit and its ticket): no allocation. The credit it spent comes
    // back below, as AccountSpare counts the record taken (until then the counter is low by the
    // records taken in, so a stage may fall back to the lock, never promise a missing record).
    Register(cell.staged);
    ++iReturned;
    // Register has copied the user parameters into the record by now, so the reference Stage took
    // for the ring can go.
    if (cell.staged.custom.pExternalSrcs) cell.staged.custom.pExternalSrcs->Release();
    // Frees the slot for the ticket that maps to it one lap later. Slot 0 goes from turn 0 (free)
    // to 1 (filled) to kStagedCells (free again). The release order keeps a writer from
    // overwriting the slot before it has been read.
    cell.uTurn.store(uRead + kStagedCells, std::memory_order_release);
  }
  m_uStageRead = uRead;
  AccountSpare(iReturned);
}

// This form skips the ring: the record is in the table when it returns, and its target playing ID
// stays 0.
VXRESULT CVxPlayingMgr::AddPlayingID(VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                     const VxCustomParamType& in_customParam, CallbackFunc in_pfnCallback,
                                     void* in_pCookie, VxUInt32 in_uCallbackFlags, VxUniqueID in_eventID) {
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Insert(in_playingID);
  if (!p) return VX_InsufficientMemory;
  InitItem(*p, in_playingID, in_gameObj, in_eventID, in_pfnCallback, in_pCookie, in_uCallbackFlags);
  p->userParam.Init(in_playingID, in_customParam);
  AccountSpare();
  return VX_Success;
}

// Attaches a voice to its playing ID. An unknown ID counts as success and leaves
// out_puRegisteredNotif untouched, so the caller has to initialise that value itself.
VXRESULT CVxPlayingMgr::SetPBI(VxPlayingID in_playingID, CVxTransportAware* in_pObj, CVxRegisteredObj* in_pGameObj,
                               VxUInt32* out_puRegisteredNotif) {
  if (!in_pObj) return VX_Fail;
  MergingLock::WithoutMerge lock(m_lock);
  Item* p = FindMerging(in_playingID);
  if (!p) return VX_Success;  // plays without notifications
  // The first voice sits in the record, so an ID with a single voice needs no list storage. For
  // voices A, B, C the record holds pFirstPBI = A and PBIList = [B, C].
  if (!p->pFirstPBI && !p->PBIList.Length())
    p->pFirstPBI = in_pObj;
  else if (!p->PBIList.AddLast(in_pObj))
    return VX_Fail;
  // The first non-null game object stays for the life of the record; End uses it to remove the
  // game sync scope.
  if (!p->pRegGameObj && in_pGameObj) p->pRegGameObj = in_pGameObj;
  if (out_puRegisteredNotif) *out_puRegisteredNotif = p->uCallbackFlags;
  return VX_Success;
}

// Detaches a voice. The record is checked for its end even if the voice was not found in it.
void CVxPlayingMgr::Remove(VxPlayingID in_playingID, CVxTransportAware* in_pObj) {
  m_lock.LockWithoutMerge();
  Item* p = FindMerging(in_playingID);
  if (!p) {
    m_lock.Unlock();
    return;
  }
  if (p->pFirstPBI == in_pObj) {
    // The next in attach order takes the first place.
    p->pFirstPBI = nullptr;
    // Keeps the rule that the list is empty whenever pFirstPBI is null, on which SetPBI and
    // StopAndContinue rely. Removing A from A, [B, C] leaves B, [C].
    if (p->PBIList.Length()) {
      p->pFirstPBI = p->PBIList[0];
      p->PBIList.Erase(0);
    }
  } else {
    for (VxUInt32 i = 0; i < p->PBIList.Length(); ++i) {
      if (p->PBIList[i] == in_pObj) {
        p->PBIList.Erase(i);
        break;
      }
    }
  }
  // CheckEnd takes over with the lock still held; there is no Unlock after it here, and p must not
  // be used once it returns.
  CheckEnd(in_playingID, p);
}

// Marks a callback as running and returns its slot. Call it with the lock held and a non-zero
// playing ID, as 0 means a free slot. It may release the lock while it waits, so whatever the
// caller found in the table must be looked up again afterwards.
VxUInt32 CVxPlayingMgr::ReserveRunning(const VxPlayingID in_playingID, VxGameObjectID in_gameObj, void* in_pCookie) {
  // Every slot busy means as many callbacks run at once on other threads; wait for one.
  for (;;) {
    for (VxUInt32 u = 0; u < kMaxRunning; ++u) {
      Running& r = m_running[u];
      if (!r.playingID.load(std::memory_order_acquire)) {
        // These fields go in before playingID, whose store makes the slot count as busy;
        // WaitForRunning reads them only after seeing a non-zero ID.
        r.gameObj = in_gameObj;
        r.pCookie = in_pCookie;
        r.threadID = VXPLATFORM::CurrentThread();
        // Release, not a full fence: the readers look under the lock held here. A full fence
        // would wait for every store the thread has pending, a voice's teardown's among them.
        r.playingID.store(in_playingID, std::memory_order_release);
        return u;
      }
    }
    // Slots are freed without the lock, but the callbacks that hold them may need it to finish, so
    // it is dropped for the wait.
    m_lock.Unlock();
    VXPLATFORM::VxSleep(1);
    m_lock.Lock();
  }
}

// Ends a playing ID. Entered with the lock held and left with it released. What the callback and
// the scope removal need is copied out first, because Erase destroys the record.
void CVxPlayingMgr::End(VxPlayingID in_playingID, Item* p) {
  p->PBIList.Term();
  // Its sources left the repository as they ended; what its streams buffered goes with it.
  if (g_pPositionRepository) {
    if (p->uCallbackFlags & VX_ENABLE_GET_SOURCE_PLAY_POSITION) g_pPositionRepository->VerifyNoPlayingID(in_playingID);
    if (p->uCallbackFlags & VX_ENABLE_GET_SOURCE_STREAM_BUFFERING)
      g_pPositionRepository->RemovePlayingIDForBuffering(in_playingID);
  }
  VxEventCallbackInfo info;
  info.pCookie = p->pCookie;
  info.gameObjID = p->gameObj;
  info.playingID = in_playingID;
  info.eventID = p->eventID;
  const CallbackFunc pfn = p->pfnCallback;
  const VxUInt32 uFlags = p->uCallbackFlags;
  if (VxMonitor::IsMonitoring(VxMonitorData::MonitorDataObject)) {
    const VxCntrHistArray noHist;
    VxMonitor::Monitor_ObjectNotif(in_playingID, p->gameObj, p->userParam.CustomParam(), 26, noHist, 0, false);
  }
  CVxGameSyncScope scope;
  // The scope moves to a local so that it outlives the record and can be removed after the lock is
  // released.
  scope.Transfer(p->syncScope);
  CVxRegisteredObj* pRegObj = p->pRegGameObj;
  p->userParam.Term();
  // The record goes before the callback runs, so a game that queries this ID from its end-of-event
  // callback finds it no longer registered.
  m_items.Erase(in_playingID);
  AccountSpare();
  // The slot makes a cancellation on another thread wait for the callback below.
  const bool bCall = pfn && (uFlags & VX_END_OF_EVENT);
  // Reserved before the lock is dropped, so there is no gap in which a cancellation by cookie or
  // game object would see neither the record nor the running callback. Without a call, kMaxRunning
  // stands for no slot and is not used as an index.
  const VxUInt32 uSlot = bCall ? ReserveRunning(in_playingID, info.gameObjID, info.pCookie) : kMaxRunning;
  m_lock.Unlock();
  CheckRemovePlayingID(scope, in_playingID, info.gameObjID, pRegObj);
  if (!bCall) return;
  // Runs unlocked, so the callback may call the manager again or take its time without holding up
  // other threads.
  pfn(VX_END_OF_EVENT, &info);
  m_running[uSlot].playingID.store(0, std::memory_order_release);
}

VxUniqueID CVxPlayingMgr::GetEventIDFromPlayingID(VxPlayingID in_playingID) {
  VxAutoLock<MergingLock> lock(m_lock);
  const Item* p = m_items.Find(in_playingID);
  return p ? p->eventID : 0;
}

void* CVxPlayingMgr::GetCookie(VxPlayingID in_playingID) {
  VxAutoLock<MergingLock> lock(m_lock);
  const Item* p = m_items.Find(in_playingID);
  return p ? p->pCookie : nullptr;
}

// With io_uCount 0 on entry it only counts. For five matching IDs, an entry count of 2 writes two
// IDs and returns 2, while 0 writes none and returns 5. IDs come in the order they were added to
// the table.
VXRESULT CVxPlayingMgr::GetPlayingIDsFromGameObject(VxGameObjectID in_gameObj, VxUInt32& io_uCount,
                                                    VxPlayingID* out_pIDs) {
  const VxUInt32 uLimit = io_uCount;
  if (uLimit && !out_pIDs) return VX_InvalidParameter;
  io_uCount = 0;
  VxAutoLock<MergingLock> lock(m_lock);
  for (auto* it = m_items.First(); it; it = it->pNext) {
    if (it->item.gameObj != in_gameObj) continue;
    if (uLimit) out_pIDs[io_uCount] = it->key;
    // The count is raised before the comparison, so a limit of 0 does not stop the walk at its
    // first match.
    if (++io_uCount == uLimit) break;
  }
  return VX_Success;
}

// Lets the game choose the next playlist item. The selection and the done flag go out as proposals
// and come back changed only if the callback ran.
void CVxPlayingMgr::MusicPlaylistCallback(VxPlayingID in_playingID, VxUniqueID in_playlistID, VxUInt32 in_uNumItems,
                                          VxUInt32& io_uSelection, VxUInt32& io_uItemDone) {
  VxMusicPlaylistCallbackInfo info = {};
  {
    VxAutoLock<MergingLock> lock(m_lock);
    Item* p = m_items.Find(in_playingID);
    // Checked here first so that an ID without this callback costs a single look-up;
    // NotifyCallback checks again under its own lock.
    if (!p || !p->pfnCallback || !(p->uCallbackFlags & VX_MUSIC_PLAYLIST_SELECT)) return;
    info.pCookie = p->pCookie;
    info.gameObjID = p->gameObj;
    info.eventID = p->eventID;
  }
  info.playingID = in_playingID;
  info.playlistID = in_playlistID;
  info.uNumPlaylistItems = in_uNumItems;
  info.uPlaylistSelection = io_uSelection;
  info.uPlaylistItemDone = io_uItemDone;
  // False means the game was not asked, so the caller's own selection stands.
  if (!NotifyCallback(in_playingID, VX_MUSIC_PLAYLIST_SELECT, &info)) return;
  io_uSelection = info.uPlaylistSelection;
  io_uItemDone = info.uPlaylistItemDone;
}

namespace {
// Keeps bits 20 to 31 only, less than the mask for an ID registered without callback: flags
// 0x00102005 become 0x00100000.
constexpr VxUInt32 kKeptFlagsOnCancel = 0xFFF00000u;
}

template <class TPred>
void CVxPlayingMgr::WaitForRunning(TPred in_pred) {
  // A callback on the calling thread is left out below: a game that cancels from inside its own
  // callback would otherwise wait for itself forever.
  const VxThreadID self = VXPLATFORM::CurrentThread();
  // Entered and left with the lock held. Each round scans the slots from the start, since they may
  // have changed hands while the lock was released.
  for (;;) {
    bool bWait = false;
    for (VxUInt32 i = 0; i < kMaxRunning && !bWait; ++i) {
      const Running& r = m_running[i];
      bWait = r.playingID && !pthread_equal(r.threadID, self) && in_pred(r);
    }
    if (!bWait) return;
    m_lock.Unlock();
    VXPLATFORM::VxSleep(1);
    m_lock.Lock();
  }
}

// Clears the callback of every item the predicate picks (kept flags stay), then waits for the
// callbacks of those items still running on other threads. The predicate takes an Item or a
// Running record (both carry the cookie and the game object).
template <class TPred>
void CVxPlayingMgr::CancelCallbacksWhere(TPred in_pred) {
  VxAutoLock<MergingLock> lock(m_lock);
  for (auto* it = m_items.First(); it; it = it->pNext) {
    Item& item = it->item;
    if (!in_pred(item)) continue;
    // Cleared before the wait, which releases the lock: NotifyCallback reads the pointer under the
    // lock and finds null, so no further callback starts from these records in the meantime.
    item.pfnCallback = nullptr;
    item.uCallbackFlags &= kKeptFlagsOnCancel;
  }
  WaitForRunning(in_pred);
}

void CVxPlayingMgr::CancelCallbackCookie(void* in_pCookie) {
  CancelCallbacksWhere([in_pCookie](const auto& r) { return r.pCookie == in_pCookie; });
}

void CVxPlayingMgr::CancelCallbackGameObject(VxGameObjectID in_gameObj) {
  CancelCallbacksWhere([in_gameObj](const auto& r) { return r.gameObj == in_gameObj; });
}

void CVxPlayingMgr::CancelCallback(VxPlayingID in_playingID) {
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  if (!p) return;
  p->pfnCallback = nullptr;
  p->uCallbackFlags &= kKeptFlagsOnCancel;
  WaitForRunning([in_playingID](const Running& r) { return r.playingID == in_playingID; });
}

// The common way out to the game for everything but the end of an event, which End sends itself.
// True means that the callback ran; false that the ID is unknown, has no callback or did not ask
// for this type.
bool CVxPlayingMgr::NotifyCallback(VxPlayingID in_playingID, VxUInt32 in_eType, void* in_pCallbackInfo) {
  CallbackFunc pfn = nullptr;
  VxUInt32 uSlot = kMaxRunning;
  {
    VxAutoLock<MergingLock> lock(m_lock);
    Item* p = m_items.Find(in_playingID);
    if (!p || !p->pfnCallback || !(p->uCallbackFlags & in_eType)) return false;
    // Copied to locals because ReserveRunning may release the lock, after which the record behind
    // p may be gone.
    const VxGameObjectID gameObj = p->gameObj;
    void* const pCookie = p->pCookie;
    uSlot = ReserveRunning(in_playingID, gameObj, pCookie);
    // Waiting for a slot released the lock: the record may have ended or been cancelled.
    p = m_items.Find(in_playingID);
    if (!p || !p->pfnCallback) {
      m_running[uSlot].playingID.store(0, std::memory_order_release);
      return false;
    }
    // Read only once the slot is held. A cancellation before this point has cleared the pointer,
    // and one after it finds the slot busy and waits.
    pfn = p->pfnCallback;
  }
  pfn(in_eType, in_pCallbackInfo);
  // Freed only after the callback has returned, since a waiting cancellation takes a free slot to
  // mean that the call is over.
  m_running[uSlot].playingID.store(0, std::memory_order_release);
  return true;
}

// Adds an active count to an ID that is still registered for the same game object and event. The
// check and the count share one lock, so the record cannot end between them. On true, the caller
// owes a RemoveItemActiveCount.
bool CVxPlayingMgr::UseExistingItem(VxPlayingID in_playingID, VxGameObjectID in_gameObj, VxUniqueID in_eventID) {
  if (!in_playingID) return false;
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  if (!p || p->gameObj != in_gameObj || p->eventID != in_eventID) return false;
  ++p->iActive;
  return true;
}

// The three outputs are written only when the ID is registered.
bool CVxPlayingMgr::GetCallback(VxPlayingID in_playingID, CallbackFunc& out_pfn, void*& out_pCookie,
                                VxUInt32& out_uFlags) {
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  if (!p) return false;
  out_pfn = p->pfnCallback;
  out_pCookie = p->pCookie;
  out_uFlags = p->uCallbackFlags;
  return true;
}

void CVxPlayingMgr::AddItemActiveCount(VxPlayingID in_playingID) {
  if (!in_playingID) return;
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  if (p) ++p->iActive;
}

void CVxPlayingMgr::RemoveItemActiveCount(VxPlayingID in_playingID) {
  m_lock.LockWithoutMerge();
  Item* p = FindMerging(in_playingID);
  if (!p) {
    m_lock.Unlock();
    return;
  }
  VX_ASSERT(p->iActive > 0);
  // The guard keeps the count from going below zero where the assertion is compiled out.
  if (p->iActive > 0) --p->iActive;
  // As in Remove, CheckEnd is entered with the lock held.
  CheckEnd(in_playingID, p);
}

// Runs after the record is gone and the lock released, on the scope End moved out. A scope without
// users needs no work.
void CVxPlayingMgr::CheckRemovePlayingID(CVxGameSyncScope& io_scope, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                                         CVxRegisteredObj* in_pRegObj) {
  if (!io_scope.NumUsers()) return;
  CVxRegisteredObj* pObj = in_pRegObj;
  // No voice gave its game object, for instance because none was attached; the registry is asked
  // by ID instead, except for an ID posted without a valid object.
  if (!pObj && g_pRegistryMgr && in_gameObj != VX_INVALID_GAME_OBJECT) pObj = g_pRegistryMgr->GetObj(in_gameObj);
  io_scope.RemoveGameSyncScope(VxRTPCKey(pObj, in_playingID));
}

// The pointer leads into the record, so it is good only until that record is erased.
CVxGameSyncScope* CVxPlayingMgr::GetSyncScope(VxPlayingID in_playingID) {
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  return p ? &p->syncScope : nullptr;
}

bool CVxPlayingMgr::AddSyncScopeUser(VxPlayingID in_playingID, VxGameSyncID in_id) {
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  // An unknown ID has no scope to track and counts as success; false can come only from the scope
  // itself.
  return p ? p->syncScope.AddGameSyncScopeUser(in_id) : true;
}

// Ends the manager without end-of-event callbacks for the records left. Past the first two lines
// it works without the lock, so no other thread may still be using the manager.
void CVxPlayingMgr::Term() {
  // The merge must come before the ring is freed, since staged registrations hold references on
  // external sources that would be lost with it.
  m_lock.Lock();  // takes in the registrations still staged
  m_lock.Unlock();
  if (m_pStagedCells) {
    VxFree(VxMemID_Object, m_pStagedCells);
    m_pStagedCells = nullptr;
  }
  m_iStageCredits.store(0, std::memory_order_relaxed);
  m_uSpareAccounted = 0;
  // The global is cleared only while it still points to this manager's own bus callbacks.
  if (g_pBusCallbackMgr == &m_busCallbackMgr) g_pBusCallbackMgr = nullptr;
  m_busCallbackMgr.Term();
  for (auto* it = m_items.First(); it; it = it->pNext) {
    it->item.syncScope.Term();
    it->item.PBIList.Term();
    it->item.userParam.Term();
  }
  m_items.Term();
}

// True as soon as the ID is registered, with or without a voice; staged registrations count too,
// since the lock takes them in first.
bool CVxPlayingMgr::IsActive(VxPlayingID in_playingID) {
  VxAutoLock<MergingLock> lock(m_lock);
  return m_items.Find(in_playingID) != nullptr;
}

VxGameObjectID CVxPlayingMgr::GetGameObjectFromPlayingID(VxPlayingID in_playingID) {
  VxAutoLock<MergingLock> lock(m_lock);
  const Item* pItem = m_items.Find(in_playingID);
  return pItem ? pItem->gameObj : VX_INVALID_GAME_OBJECT;
}

VxUInt32 CVxPlayingMgr::NumPlayingIDs() {
  VxAutoLock<MergingLock> lock(m_lock);
  return m_items.Length();
}

// Copies the playing ID's cookie, game object and event into a callback record under the lock;
// false when the playing ID is not registered.
template <class Info>
bool CVxPlayingMgr::FillCallbackInfo(VxPlayingID in_playingID, Info& out_info) {
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  if (!p) return false;
  out_info.pCookie = p->pCookie;
  out_info.gameObjID = p->gameObj;
  out_info.eventID = p->eventID;
  out_info.playingID = in_playingID;
  return true;
}

void CVxPlayingMgr::NotifyDuration(VxPlayingID in_playingID, VxReal32 in_fDuration, VxReal32 in_fEstimatedDuration,
                                   VxUniqueID in_audioNodeID, VxUniqueID in_mediaID, bool in_bStreaming) {
  VxDurationCallbackInfo info = {};
  // The lock is released between this and NotifyCallback. If the ID ends or is cancelled in
  // between, NotifyCallback finds that out for itself and makes no call.
  if (!FillCallbackInfo(in_playingID, info)) return;
  info.fDuration = in_fDuration;
  info.fEstimatedDuration = in_fEstimatedDuration;
  info.audioNodeID = in_audioNodeID;
  info.mediaID = in_mediaID;
  info.bStreaming = in_bStreaming;
  NotifyCallback(in_playingID, VX_DURATION, &info);
}

void CVxPlayingMgr::NotifyMarker(VxPlayingID in_playingID, const VxAudioMarker* in_pMarker) {
  if (!in_pMarker) return;
  VxMarkerCallbackInfo info = {};
  {
    VxAutoLock<MergingLock> lock(m_lock);
    Item* p = m_items.Find(in_playingID);
    if (!p) return;
    // The monitor sees markers whether or not a callback asks for them.
    const VxCntrHistArray noHist;
    VxMonitor::Monitor_MarkersNotif(in_playingID, p->gameObj, p->userParam.CustomParam(), 27, noHist,
                                    in_pMarker->strLabel);
    info.pCookie = p->pCookie;
    info.gameObjID = p->gameObj;
    info.eventID = p->eventID;
  }
  info.playingID = in_playingID;
  info.uIdentifier = in_pMarker->dwIdentifier;
  info.uPosition = in_pMarker->dwPosition;
  info.strLabel = in_pMarker->strLabel;
  info.uLabelSize = in_pMarker->dwLabelSize;
  NotifyCallback(in_playingID, VX_MARKER, &info);
}

void CVxPlayingMgr::NotifyMarkers(const VxMarkerNotification* in_pNotifications, VxUInt32 in_uCount) {
  for (VxUInt32 i = 0; i < in_uCount; ++i) NotifyMarker(in_pNotifications[i].playingID, &in_pNotifications[i].marker);
}

// The node's ID is not passed on: the callback record carries the event's fields only.
void CVxPlayingMgr::NotifyStarvation(VxPlayingID in_playingID, VxUniqueID /*in_audioNodeID*/) {
  VxEventCallbackInfo info = {};
  if (!FillCallbackInfo(in_playingID, info)) return;
  NotifyCallback(in_playingID, VX_STARVATION, &info);
}

// The callback receives the caller's own record, not a copy, so whatever the game changes in it is
// there for the caller on return.
void CVxPlayingMgr::NotifySpeakerVolumeMatrix(VxPlayingID in_playingID, VxSpeakerVolumeMatrixCallbackInfo* io_pInfo) {
  if (!io_pInfo || !FillCallbackInfo(in_playingID, *io_pInfo)) return;
  NotifyCallback(in_playingID, VX_SPEAKER_VOLUME_MATRIX, io_pInfo);
}

void CVxPlayingMgr::NotifyMusicPlayStarted(VxPlayingID in_playingID) {
  VxEventCallbackInfo info = {};
  if (!FillCallbackInfo(in_playingID, info)) return;
  NotifyCallback(in_playingID, VX_MUSIC_PLAY_STARTED, &info);
}

void CVxPlayingMgr::NotifyEndOfDynamicSequenceItem(VxPlayingID in_playingID, VxUniqueID in_audioNodeID,
                                                   void* in_pCustomInfo) {
  VxDynamicSequenceItemCallbackInfo info = {};
  {
    VxAutoLock<MergingLock> lock(m_lock);
    Item* p = m_items.Find(in_playingID);
    if (!p) return;
    info.pCookie = p->pCookie;
    info.gameObjID = p->gameObj;
  }
  info.playingID = in_playingID;
  info.audioNodeID = in_audioNodeID;
  info.pCustomInfo = in_pCustomInfo;
  NotifyCallback(in_playingID, VX_END_OF_DYNAMIC_SEQUENCE_ITEM, &info);
}

// ---- Music and MIDI ---------------------------------------------------------------------------

void CVxPlayingMgr::NotifyMusic(VxPlayingID in_playingID, VxUInt32 in_eSyncType, const VxSegmentInfo& in_segmentInfo) {
  // One music sync a call: any other type would hand the game a music record under another
  // callback's type.
  if (in_eSyncType < VX_MUSIC_SYNC_BEAT || in_eSyncType > VX_MUSIC_SYNC_POINT || (in_eSyncType & (in_eSyncType - 1)) != 0)
    return;
  // FillCallbackInfo also writes an event ID, so a plain event record takes the fields and the
  // ones the music record needs are copied over.
  VxEventCallbackInfo head = {};
  if (!FillCallbackInfo(in_playingID, head)) return;
  VxMusicSyncCallbackInfo info = {};
  info.pCookie = head.pCookie;
  info.gameObjID = head.gameObjID;
  info.playingID = in_playingID;
  info.segmentInfo = in_segmentInfo;
  info.musicSyncType = in_eSyncType;
  info.pszUserCueName = nullptr;
  NotifyCallback(in_playingID, in_eSyncType, &info);
}

void CVxPlayingMgr::NotifyMusicUserCues(VxPlayingID in_playingID, const VxSegmentInfo& in_segmentInfo,
                                        const char* in_pszCueName) {
  VxMusicSyncCallbackInfo info = {};
  {
    VxAutoLock<MergingLock> lock(m_lock);
    Item* p = m_items.Find(in_playingID);
    if (!p) return;
    // The monitor sees user cues as it sees markers: whether or not a callback asks for them.
    const VxCntrHistArray noHist;
    VxMonitor::Monitor_MarkersNotif(in_playingID, p->gameObj, p->userParam.CustomParam(), 27, noHist, in_pszCueName);
    info.pCookie = p->pCookie;
    info.gameObjID = p->gameObj;
  }
  info.playingID = in_playingID;
  info.segmentInfo = in_segmentInfo;
  info.musicSyncType = VX_MUSIC_SYNC_USER_CUE;
  info.pszUserCueName = in_pszCueName;
  NotifyCallback(in_playingID, VX_MUSIC_SYNC_USER_CUE, &info);
}

void CVxPlayingMgr::NotifyMidiEvent(VxPlayingID in_playingID, const VxMidiEventEx& in_event) {
  VxMidiEventCallbackInfo info;
  {
    // Every scheduled MIDI event passes here: a posting that asked for no MIDI callback costs
    // one look-up, and its record is read in the same one.
    VxAutoLock<MergingLock> lock(m_lock);
    Item* p = m_items.Find(in_playingID);
    if (!p || !p->pfnCallback || !(p->uCallbackFlags & VX_MIDI_EVENT)) return;
    // The record is cleared only past the check, so events nobody asked for do not pay for it.
    info = VxMidiEventCallbackInfo{};
    info.pCookie = p->pCookie;
    info.gameObjID = p->gameObj;
    info.eventID = p->eventID;
    info.playingID = in_playingID;
  }
  // The event is split over two fields by its memory layout: its first bytes fill midiEvent and
  // the bytes right after them fill uExtra. A change to the layout of VxMidiEventEx has to be
  // matched here.
  std::memcpy(info.midiEvent, &in_event, sizeof(info.midiEvent));
  std::memcpy(&info.uExtra, reinterpret_cast<const VxUInt8*>(&in_event) + sizeof(info.midiEvent), sizeof(info.uExtra));
  NotifyCallback(in_playingID, VX_MIDI_EVENT, &info);
}

// ---- Stop and continue ------------------------------------------------------------------------

namespace {
// A walk whose sequence state has just wrapped to its start (going forward, last chosen 0) has
// one more pass to give than its loop count says.
VxInt16 LoopCountCarriedOver(const CVxContinueListItem& in_first) {
  VxInt16 iCount = in_first.m_Loop.lLoopCount;
  const CVxContainerBaseInfo* pInfo = in_first.m_pContainerInfo;
  if (pInfo && pInfo->Type() == CVxContainerBaseInfo::Type_Sequence) {
    const CVxSequenceInfo* pSeq = static_cast<const CVxSequenceInfo*>(pInfo);
    // With a loop count of 3, a forward sequence whose last position is 0 yields 4; at position 2
    // it yields 3. Containers of another type keep their count.
    if (pSeq->m_bIsForward && pSeq->m_i16LastPositionChosen == 0) ++iCount;
  }
  return iCount;
}

// Step 4: the walk waits between two items: a hand-over to the forced item replaces the waiting
// one. Any allocation failure leaves everything as it was.
void ReplaceWaitingHandOver(VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj, CVxContinueListItem& in_item,
                            VxUniqueID in_itemToPlay, VxUInt16 in_uPosition, CVxParameterNodeBase* in_pInstigator,
                            VxPendingAction* in_pOld, CVxActionPlayAndContinue* in_pOldAction) {
  CVxContinuationList* pList = CVxContinuationList::Create();
  if (!pList) return;
  CVxContinueListItem* pItem = pList->AddItem();
  CVxActionPlayAndContinue* pAction = pItem ? CVxActionPlayAndContinue::Create(VxActionType_PlayAndContinue, pList) : nullptr;
  pList->Release();  // the action holds it now (or nothing does)
  if (!pAction) return;
  *pItem = in_item;
  PlayHistory history;
  // The new hand-over starts with a history of one level, the forced position in continuous mode.
  history.Add(in_uPosition, true);
  pAction->SetHistory(history);
  pAction->SetElementID(VexloObjectIDext{in_itemToPlay, false});
  pAction->SetInstigator(in_pInstigator);
  VxPendingAction* pEntry = VxNew(VxMemID_Object, VxPendingAction(in_pGameObj));
  if (!pEntry) {
    pAction->Release();
    return;
  }
  pEntry->pAction = pAction;
  CVxContinuationList* pOldList = in_pOldAction->GetContinuationList();
  if (pOldList && !pOldList->IsEmpty()) pItem->m_Loop = pOldList->At(0)->m_Loop;
  if (pAction->SetPlayStopTransition(in_pOldAction->GetPlayStopTransition(), pEntry) != VX_Success ||
      pAction->SetPauseResumeTransition(in_pOldAction->GetPauseResumeTransition(), pEntry) != VX_Success) {
    pAction->Release();
    // The action has just been given back, so the entry must not still point to it when it is
    // deleted.
    pEntry->pAction = nullptr;
    VxDelete(VxMemID_Object, pEntry);
    return;
  }
  pAction->SetPathInfo(in_pOldAction->GetPathInfo());
  pEntry->UserParam.Init(in_playingID, in_pOld->UserParam.CustomParam());
  // The last step that can fail is behind, so only now does the waiting hand-over go. Whatever is
  // taken from pOld and pOldAction is read above this line, since neither may be used after it.
  g_pPendingActionMgr->ClearPendingItemsExemptOne(in_playingID);
  CVxEventExecution::EnqueueOrExecuteAction(pEntry, 0, false);
  pAction->Release();
}
}  // namespace

// Forces a continuous walk to go on with a given item. If voices play, the last one attached hands
// over to it; if the walk is between items, the waiting hand-over is replaced; with neither,
// nothing is started. The game object and the instigator serve only the second case.
void CVxPlayingMgr::StopAndContinue(VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj, CVxContinueListItem& io_item,
                                    VxUniqueID in_itemToPlay, VxUInt16 in_uPlaylistPosition,
                                    CVxParameterNodeBase* in_pInstigator) {
  VxAutoLock<MergingLock> lock(m_lock);
  Item* p = m_items.Find(in_playingID);
  if (!p) return;
  // Held for the call: what it stops and aborts must not end the playing ID under it.
  ++p->iActive;
  VxPendingAction* pWaiting = g_pPendingActionMgr ? g_pPendingActionMgr->GetActionMatchingPlayingID(in_playingID) : nullptr;
  CVxActionPlayAndContinue* pWaitingAction =
      pWaiting && pWaiting->pAction ? pWaiting->pAction->AsPlayAndContinue() : nullptr;
  VX_ASSERT(!pWaiting || pWaitingAction);
  if (pWaitingAction && io_item.m_Loop.bIsEnabled) {
    CVxContinuationList* pList = pWaitingAction->GetContinuationList();
    // Read before the pending items are cleared below, as the waiting action's list holds the
    // count.
    if (pList && !pList->IsEmpty()) io_item.m_Loop.lLoopCount = LoopCountCarriedOver(*pList->At(0));
  }
  const VxUInt32 uCount = (p->pFirstPBI ? 1u : 0u) + p->PBIList.Length();
  if (uCount) {
    // Waiting hand-overs are cleared first, so that they do not start their own item beside the
    // forced one.
    if (g_pPendingActionMgr) g_pPendingActionMgr->ClearPendingItems(in_playingID);
    // In attach order, all but the last stop; a stop only marks the voice (it detaches at its
    // end), so the list stays as it is meanwhile.
    CVxTransportAware* pLast = p->PBIList.Length() ? p->PBIList[p->PBIList.Length() - 1] : p->pFirstPBI;
    if (p->pFirstPBI && p->pFirstPBI != pLast) p->pFirstPBI->_Stop(VxPBIStopMode_StopAndContinue, false);
    // With A, [B, C], A and B are stopped and C continues. Writing i + 1 < Length() also covers an
    // empty list, where Length() - 1 would wrap around.
    for (VxUInt32 i = 0; i + 1 < p->PBIList.Length(); ++i) p->PBIList[i]->_Stop(VxPBIStopMode_StopAndContinue, false);
    pLast->_StopAndContinue(in_itemToPlay, in_uPlaylistPosition, &io_item);
  } else if (pWaitingAction) {
    ReplaceWaitingHandOver(in_playingID, in_pGameObj, io_item, in_itemToPlay, in_uPlaylistPosition, in_pInstigator,
                           pWaiting, pWaitingAction);
  }
  p = m_items.Find(in_playingID);
  if (p) --p->iActive;
}
