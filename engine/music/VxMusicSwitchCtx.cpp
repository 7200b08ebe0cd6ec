/*
 * Plays whichever music node the current game switch values lead to and moves between nodes on
 * musical sync points. A monitor for each tree level stores its switch value and tells the
 * context, which resolves the values to a node, creates a context for it and searches the windows
 * of the playing music for a point to change at. The result is queued as one transition, or as two
 * when a transition segment goes between. Process then runs the queue in order, makes a transition
 * the active one when its sync time arrives and drops those that have finished. The queue, the
 * active pointer and the last-of-frame pointer have to stay consistent: the active transition is
 * never dequeued, and whatever follows it counts as pending. Nested switch contexts hold their
 * changes back while a parent has such a pending transition.
 */
#include "music/VxMusicSwitchCtx.h"

#include <new>

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicSequenceCtx.h"
#include "music/VxMusicSwitchCntr.h"
#include "music/VxNothingCtx.h"
#include "music/VxScheduleWindow.h"
#include "music/VxSegmentCtx.h"
#include "music/VxSequencableSegmentCtx.h"
#include "music/VxTimeConv.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// The entry type that resumes a destination where it was left.
constexpr VxUInt32 kEntryTypeLastExitPosition = 4;
VxInt64 FadeSamples(VxTimeMs in_ms) { return VxTimeConv::MillisecondsToSamples64((VxReal64)in_ms); }
VxGameObjectID GameObjectIDOf(const CVxMatrixSequencer* in_pSeq) {
  CVxRegisteredObj* pObj = in_pSeq ? in_pSeq->GameObjectPtr() : nullptr;
  return pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT;
}
}  // namespace

// ---- Transitions -----------------------------------------------------------------------------

CVxMusicSwitchTransition::CVxMusicSwitchTransition(CVxMatrixAwareCtx* in_pDestination)
    : m_pDestination(in_pDestination) {
  // Keeps the destination alive for as long as the transition exists, even after the destination
  // has stopped. The destructor gives the reference back.
  m_pDestination->AddRef();
}

CVxMusicSwitchTransition::~CVxMusicSwitchTransition() { m_pDestination->Release(); }

CVxMusicSwitchTransition* CVxMusicSwitchTransition::Create(CVxMatrixAwareCtx* in_pDestination) {
  VX_ASSERT(in_pDestination);
  if (!in_pDestination) return nullptr;
  // On failure the destination has no owner yet, so cancelling it stays with the caller.
  return VxNew(VxMemID_Object, CVxMusicSwitchTransition(in_pDestination));
}

void CVxMusicSwitchTransition::Dispose() { VxDelete(VxMemID_Object, this); }

// Deletes the transition as well, so the caller must have unlinked it from its list first and must
// not touch it afterwards. Dispose alone leaves the destination uncancelled, which matters where
// another transition or the caller still needs it.
void CVxMusicSwitchTransition::Cancel() {
  m_bPlayPending = false;
  m_bStopPending = false;
  m_pDestination->_Cancel();
  Dispose();
}

// Zero stands for the empty destination. It equals the node that an unresolved switch path gives,
// so the two compare as the same target.
VxUniqueID CVxMusicSwitchTransition::DestinationNodeID() const {
  CVxMusicNode* pNode = m_pDestination->Node();
  return pNode ? pNode->ID() : 0;
}

void CVxMusicSwitchTransition::ScheduleToPlay(VxInt64 in_iSyncTime, const VxMusicFade& in_fade, VxInt32 in_iLookAhead) {
  m_pDestination->Schedule(in_iSyncTime);
  // The destination starts early by its look-ahead so that its entry lands on the sync point. With
  // a sync at 48000 and a look-ahead of 1000 it is played at 47000, and the fade offset below
  // grows by the same 1000.
  m_iPlayTime = in_iSyncTime - in_iLookAhead;
  m_playFade = in_fade;
  if (!m_pDestination->Node()) {
    // The empty destination plays silence: nothing to fade.
    VX_ASSERT(in_iLookAhead == 0);
    m_playFade.transitionTime = 0;
  }
  // The fade-in begins at the sync point plus its offset, not at the look-ahead's start.
  if (in_fade.transitionTime > 0) m_playFade.iFadeOffset += in_iLookAhead;
  m_bPlayPending = true;
}

void CVxMusicSwitchTransition::ScheduleToStop(VxInt64 in_iCutoffTime, VxInt64 in_iStopTime, VxTimeMs in_fadeTime,
                                              VxCurveInterpolation in_eCurve, bool in_bCutoff) {
  m_iStopTime = in_iStopTime;
  m_stopParams = TransParams(in_fadeTime, in_eCurve);
  m_bStopPending = true;
  // Stays set after the stop has been carried out, whereas the pending flag is cleared then.
  // Restore tells a stop still to come from one already running by comparing the two.
  m_bWasScheduledToStop = true;
  if (in_bCutoff) m_cutoff.Set(in_iCutoffTime);
}

void CVxMusicSwitchTransition::Process(VxInt64 in_iNow, VxUInt32 in_uFrame, VxCutoffInfo& io_cutoff) {
  // The frame is half-open: a time equal to iEnd belongs to the next frame, so each request fires
  // once. A time before in_iNow matches no later frame, which is why sync points are searched far
  // enough ahead to leave room for look-ahead and fade.
  const VxInt64 iEnd = in_iNow + (VxInt64)in_uFrame;
  if (m_bPlayPending && m_iPlayTime >= in_iNow && m_iPlayTime < iEnd) {
    // Started before the destination is processed below, so a play that falls in this frame also
    // takes effect in it.
    m_pDestination->_Play(m_playFade);
    m_bPlayPending = false;
  }
  if (m_bStopPending && m_iStopTime >= in_iNow && m_iStopTime < iEnd) {
    VX_ASSERT(m_bWasScheduledToStop);
    // The stop is placed inside the frame: with the frame at 1000 and the stop at 1200, the offset
    // is 200 samples.
    m_pDestination->_Stop(m_stopParams, (VxUInt32)(m_iStopTime - in_iNow));
    m_bStopPending = false;
  }
  if (m_pDestination->RequiresProcessing()) {
    // Replaces the cutoff handed in by the context. Process in the context passes a copy for each
    // transition, so this value does not reach the others in the queue.
    if (m_cutoff.MustCutoff()) io_cutoff.Set(m_cutoff.CutoffTime());
    m_pDestination->Process(in_iNow, in_uFrame, io_cutoff);
  }
}

// Undoes a scheduled stop. If the stop is still pending, clearing the flags is enough. If it has
// already run, the destination is played again with a fade-in as long as the fade-out has lasted
// so far.
void CVxMusicSwitchTransition::Restore(VxInt64 in_iNow, VxInt64 in_iMax, bool in_bLimit) {
  VX_ASSERT(CanBeRestored());
  if (m_bWasScheduledToStop && !m_bStopPending) {
    // The stop already ran: the destination is fading out and fades back in from where it got.
    VX_ASSERT(m_pDestination->IsPlaying() && m_stopParams.TransitionTime > 0 && in_iNow >= m_iStopTime);
    VxInt64 iElapsed = in_iNow - m_iStopTime;
    // Keeps the fade-in from running past the next sync point. If the fade-out began 4800 samples
    // ago but the next sync is 2400 away, the fade-in lasts 2400 samples.
    if (in_bLimit && iElapsed >= in_iMax) iElapsed = in_iMax;
    const VxTimeMs ms = (VxTimeMs)VxTimeConv::SamplesToMilliseconds(iElapsed);
    m_pDestination->_Play(VxMusicFade(ms, m_stopParams.eFadeCurve, 0));
  }
  m_bStopPending = false;
  m_bWasScheduledToStop = false;
  m_cutoff = VxCutoffInfo();
}

// ---- Monitors ----------------------------------------------------------------------------------

VXRESULT CVxMusicSwitchMonitor::Init(VxGameSyncID in_id, CVxMusicSwitchCtx* in_pOwner) {
  m_id = in_id;
  m_pOwner = in_pOwner;
  CVxMatrixSequencer* pSeq = in_pOwner->Sequencer();
  m_key = VxRTPCKey(pSeq ? pSeq->GameObjectPtr() : nullptr, pSeq ? pSeq->PlayingID() : 0);
  if (!g_pGameSyncMgr) return VX_Fail;
  // The current value is read here because notifications only report later changes, and the first
  // path is resolved before any of them can arrive.
  m_uActiveSwitch = g_pGameSyncMgr->GetSwitchToUse(m_key, m_id);
  const VXRESULT eRes = g_pGameSyncMgr->RegisterGameSyncTarget(m_id, this);
  // Only a successful registration is undone in Term.
  m_bRegistered = eRes == VX_Success;
  return eRes;
}

void CVxMusicSwitchMonitor::Term() {
  if (m_bRegistered && g_pGameSyncMgr) g_pGameSyncMgr->UnregisterGameSyncTarget(m_id, this);
  m_bRegistered = false;
}

void CVxMusicSwitchMonitor::OnGameSyncValueChanged(VxGameSyncID, const VxRTPCKey&, const VxGSValue&,
                                                   const VxGSValue& in_new) {
  // Must be stored before the owner is told, since the owner resolves the path from the stored
  // values of its monitors. If several levels change in one frame, each one triggers its own
  // switch change, and the later one replaces what the earlier one scheduled.
  m_uActiveSwitch = in_new.toInt();
  if (m_pOwner) m_pOwner->OnSwitchValueChanged();
}

// ---- The context -------------------------------------------------------------------------------

CVxMusicSwitchCtx::CVxMusicSwitchCtx(CVxMusicSwitchCntr* in_pContainer, CVxMusicCtx* in_pParent)
    : CVxMatrixAwareCtx(in_pParent), m_pContainer(in_pContainer) {
  // The container is used until the end of the context's life, so it is released as the last step
  // of the destructor.
  m_pContainer->AddRef();
}

CVxMusicSwitchCtx::~CVxMusicSwitchCtx() {
  m_histories.Term();
  DestroyMonitors();
  while (CVxMusicSwitchTransition* p = m_queue.First()) {
    // Unlinked before Dispose, because the link to the next item lives in the transition that
    // Dispose deletes.
    m_queue.RemoveFirst();
    p->Dispose();
  }
  m_pContainer->Release();
}

CVxMusicSwitchCtx* CVxMusicSwitchCtx::ParentSwitch() const {
  CVxMusicCtx* pParent = Parent();
  // Only a switch context nests matrix-aware contexts it does not own as chain items.
  if (!pParent) return nullptr;
  // This cast is not checked at run time: it holds only while the parents of switch contexts are
  // matrix-aware. The node category then decides whether the second cast is made.
  CVxMatrixAwareCtx* pMatrix = static_cast<CVxMatrixAwareCtx*>(pParent);
  CVxMusicNode* pNode = pMatrix->Node();
  return pNode && pNode->NodeCategory() == VxNodeCategory_MusicSwitchCntr ? static_cast<CVxMusicSwitchCtx*>(pMatrix)
                                                                          : nullptr;
}

// Finds the outermost switch context by climbing the parents. Histories are stored there because a
// nested context is destroyed when the music leaves it, and its history would be lost just when it
// is needed for the return.
CVxMusicSwitchCtx* CVxMusicSwitchCtx::HistoryKeeper() {
  CVxMusicSwitchCtx* pKeeper = this;
  while (CVxMusicSwitchCtx* pParent = pKeeper->ParentSwitch()) pKeeper = pParent;
  return pKeeper;
}

// Writes only the position and the playlist item. The overload below writes only the packed
// playlist history, so the two can update the same node's entry without overwriting each other's
// part.
bool CVxMusicSwitchCtx::SetPlaybackHistory(VxUniqueID in_nodeID, VxInt32 in_iPosition, VxUniqueID in_itemID) {
  CVxMusicPlaybackHistory* p = HistoryKeeper()->m_histories.Set(in_nodeID);
  if (!p) return false;
  p->m_iSegmentPosition = in_iPosition;
  p->m_uPlaylistItemID = in_itemID;
  return true;
}

bool CVxMusicSwitchCtx::SetPlaybackHistory(VxUniqueID in_nodeID, const CVxMusicPackedHistory& in_history) {
  CVxMusicPlaybackHistory* p = HistoryKeeper()->m_histories.Set(in_nodeID);
  if (!p) return false;
  p->SetPlaylistHistory(in_history);
  return true;
}

CVxMusicPlaybackHistory* CVxMusicSwitchCtx::FindPlaybackHistory(VxUniqueID in_nodeID) {
  return HistoryKeeper()->m_histories.Exists(in_nodeID);
}

// Null means the node has no history. Otherwise the pointer leads into the entry held by the
// outermost switch context, not to a copy.
CVxMusicPackedHistory* CVxMusicSwitchCtx::GetPlaybackHistory(VxUniqueID in_nodeID) {
  CVxMusicPlaybackHistory* p = FindPlaybackHistory(in_nodeID);
  return p ? &p->PlaylistHistory() : nullptr;
}

VXRESULT CVxMusicSwitchCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly) {
  VXRESULT eRes = CVxMatrixAwareCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly);
  if (eRes != VX_Success) return eRes;
  // Has to come before the initial switch is set, since resolving the path reads the monitors'
  // values.
  eRes = UpdateSwitchMonitors();
  if (eRes != VX_Success) return eRes;
  // The context holds itself while it is in use. OnStopped gives this reference back, and the flag
  // makes sure that happens once.
  AddRef();
  m_bWasReferenced = true;
  // A top-level context starts on the empty destination and reaches its first real target through
  // an ordinary switch change, so the container's transition rules also apply to the start of the
  // music. If that change cannot be scheduled, Init still succeeds and silence plays on.
  if (IsTopLevel()) {
    eRes = SetInitialSwitch(true);
    if (eRes == VX_Success) ChangeSwitch(TransitionInfo());
    return eRes;
  }
  // A nested context goes straight to the resolved target: its parent prepares and queries it
  // through the first item of the queue, so that item has to be the real music.
  return SetInitialSwitch(false);
}

void CVxMusicSwitchCtx::EndInit() {
  for (CVxMusicSwitchTransition* p = m_queue.First(); p; p = p->pNextItem) p->Destination()->EndInit();
}

void CVxMusicSwitchCtx::DestroyMonitors() {
  // The monitors were built by placement new in a raw block, so their destructors are run by hand
  // before the block is freed. The count covers only those that were constructed.
  for (VxUInt32 i = 0; i < m_uNumMonitors; ++i) m_pMonitors[i].~CVxMusicSwitchMonitor();
  if (m_pMonitors) VxFree(VxMemID_Object, m_pMonitors);
  m_pMonitors = nullptr;
  m_uNumMonitors = 0;
}

VXRESULT CVxMusicSwitchCtx::UpdateSwitchMonitors() {
  DestroyMonitors();
  // One monitor for each level of the decision tree. With a depth of zero there is nothing to
  // watch, and the path is resolved from no values at all.
  const VxUInt32 uDepth = m_pContainer->GetTreeDepth();
  if (uDepth == 0) return VX_Success;
  // Sized once: the game-sync manager keeps the monitors' addresses.
  m_pMonitors = (CVxMusicSwitchMonitor*)VxAlloc(VxMemID_Object, uDepth * sizeof(CVxMusicSwitchMonitor));
  if (!m_pMonitors) return VX_InsufficientMemory;
  VXRESULT eRes = VX_Success;
  for (VxUInt32 i = 0; i < uDepth && eRes == VX_Success; ++i) {
    new (&m_pMonitors[i]) CVxMusicSwitchMonitor();
    // Counted before Init runs, so a monitor whose registration fails is still destroyed. The loop
    // ends at the first failure, and the remaining slots stay unconstructed.
    ++m_uNumMonitors;
    eRes = m_pMonitors[i].Init(m_pContainer->GetSwitchSyncID(i), this);
  }
  return eRes;
}

VxUniqueID CVxMusicSwitchCtx::ResolveAudioNode() const {
  // Trees deeper than this resolve on their first levels only.
  constexpr VxUInt32 kMaxLevels = 64;
  VxUInt32 values[kMaxLevels];
  const VxUInt32 uCount = m_uNumMonitors < kMaxLevels ? m_uNumMonitors : kMaxLevels;
  // The order matters: the value at index i answers level i of the tree, matching the sync ID the
  // monitor was given.
  for (VxUInt32 i = 0; i < uCount; ++i) values[i] = m_pMonitors[i].ActiveSwitch();
  return m_pContainer->ResolvePath(values, uCount, 0);
}

// Gives null when the node is not found, is not one of the three music types or there is no
// sequencer. Callers treat that as a normal case: a destination becomes silence, and a transition
// segment is left out.
CVxMatrixAwareCtx* CVxMusicSwitchCtx::CreateMusicContext(VxUniqueID in_node) {
  CVxParameterNodeBase* pNode =
      CVxParameterNodeBase::GetNodePtrAndAddRef(in_node, CVxParameterNodeBase::NodeType_Audio);
  if (!pNode) return nullptr;
  CVxMatrixAwareCtx* pCtx = nullptr;
  CVxMatrixSequencer* pSeq = Sequencer();
  if (pSeq) {
    switch (pNode->NodeCategory()) {
      case VxNodeCategory_MusicSegment:
        pCtx = static_cast<CVxMusicSegment*>(pNode)->CreateSegmentContext(this, pSeq->GameObjectPtr(),
                                                                          pSeq->GetUserParams(), pSeq->PlayDirectly());
        break;
      case VxNodeCategory_MusicSwitchCntr:
        pCtx = static_cast<CVxMusicSwitchCntr*>(pNode)->CreateContext(this, pSeq->GameObjectPtr(),
                                                                      pSeq->GetUserParams(), pSeq->PlayDirectly());
        break;
      case VxNodeCategory_MusicRanSeqCntr:
        pCtx = static_cast<CVxMusicRanSeqCntr*>(pNode)->CreateContext(this, pSeq->GameObjectPtr(),
                                                                      pSeq->GetUserParams(), pSeq->PlayDirectly());
        break;
      default:
        break;
    }
  }
  // Balances the reference taken by the lookup, whether or not a context was made. A switch
  // context takes its own reference on its container in the constructor.
  pNode->Release();
  return pCtx;
}

// Falls back to an empty context when the node is zero or has no music to play, so a change to
// silence goes through the same scheduling as any other. Null is left for real failures.
CVxMatrixAwareCtx* CVxMusicSwitchCtx::CreateDestinationContext(VxUniqueID in_node) {
  CVxMatrixAwareCtx* pCtx = in_node ? CreateMusicContext(in_node) : nullptr;
  if (pCtx) return pCtx;
  CVxNothingCtx* pNothing = VxNew(VxMemID_Object, CVxNothingCtx(this));
  if (!pNothing) return nullptr;
  // A temporary reference that keeps the object valid through Init and, if that fails, through the
  // cancel below.
  pNothing->AddRef();
  CVxMatrixSequencer* pSeq = Sequencer();
  UserParams params;
  if (pSeq) params = pSeq->GetUserParams();
  const bool bOk =
      pSeq && pNothing->Init(pSeq->GameObjectPtr(), params, pSeq->PlayDirectly()) == VX_Success;
  if (!bOk) pNothing->_Cancel();
  // The context holds itself (or, cancelled, goes with this release).
  pNothing->Release();
  return bOk ? pNothing : nullptr;
}

// Makes the given context both the first and the active transition, so the queue must be empty. A
// failed Prepare leaves the transition queued, and SetInitialSwitch takes it out again.
VXRESULT CVxMusicSwitchCtx::PrepareFirstContext(CVxMatrixAwareCtx* in_pCtx) {
  VX_ASSERT(m_queue.IsEmpty());
  CVxMusicSwitchTransition* pTrans = CVxMusicSwitchTransition::Create(in_pCtx);
  if (!pTrans) return VX_Fail;
  m_queue.AddLast(pTrans);
  m_pActive = pTrans;
  VxMusicSeekInfo seek;
  VxInt32 iLookAhead = 0;
  VxUInt32 uCue = 0;
  return Prepare(nullptr, nullptr, seek, iLookAhead, uCue, 0, false) == CtxPrepare_Fail ? VX_Fail : VX_Success;
}

VXRESULT CVxMusicSwitchCtx::SetInitialSwitch(bool in_bStartEmpty) {
  // The old transitions are only set aside, not cancelled, until the new destination has been
  // prepared. A failure can then restore the queue and the active pointer.
  TransitionList old;
  while (CVxMusicSwitchTransition* p = m_queue.First()) {
    m_queue.RemoveFirst();
    old.AddLast(p);
  }
  CVxMusicSwitchTransition* pOldActive = m_pActive;
  m_pActive = nullptr;
  m_bDelayedSwitchTarget = false;
  const VxUniqueID node = in_bStartEmpty ? 0 : ResolveAudioNode();
  CVxMatrixAwareCtx* pCtx = CreateDestinationContext(node);
  VXRESULT eRes = pCtx ? PrepareFirstContext(pCtx) : VX_Fail;
  if (eRes == VX_Success) {
    while (CVxMusicSwitchTransition* p = old.First()) {
      old.RemoveFirst();
      p->Cancel();
    }
    return VX_Success;
  }
  // Put the old queue back as it was.
  while (CVxMusicSwitchTransition* p = m_queue.First()) {
    m_queue.RemoveFirst();
    p->Cancel();
  }
  if (pCtx && pCtx->IsIdle()) pCtx->_Cancel();
  while (CVxMusicSwitchTransition* p = old.First()) {
    old.RemoveFirst();
    m_queue.AddLast(p);
  }
  m_pActive = pOldActive;
  return VX_Fail;
}

// ---- Switch changes ----------------------------------------------------------------------------

void CVxMusicSwitchCtx::OnSwitchValueChanged() {
  CVxMusicSwitchCtx* pParent = ParentSwitch();
  // While a parent is about to change, the music here may soon be left, so the change is only
  // noted. The parent works it off from Sync once its own transition has arrived.
  if (pParent && pParent->HasOrAscendentHasPendingTransition()) {
    // No value is stored with the flag, because ChangeSwitch reads the monitors anew. Several
    // changes made while waiting therefore end in a single one, to the latest values.
    m_bDelayedSwitchTarget = true;
    return;
  }
  // Keeps this context alive through both calls, which may cancel or release contexts along the
  // way.
  AddRef();
  ChangeSwitch(TransitionInfo());
  TryPropagateDelayedSwitchChange();
  Release();
}

bool CVxMusicSwitchCtx::HasOrAscendentHasPendingTransition() const {
  // A transition queued behind the active one has been scheduled but not yet reached. A pending
  // one in any parent switch counts as well.
  if (m_pActive && m_pActive->pNextItem) return true;
  const CVxMusicSwitchCtx* pParent = ParentSwitch();
  return pParent ? pParent->HasOrAscendentHasPendingTransition() : false;
}

void CVxMusicSwitchCtx::ChangeSwitch(const TransitionInfo& in_info) {
  m_bDelayedSwitchTarget = false;
  if (IsStopping()) return;
  const VxUniqueID node = ResolveAudioNode();
  // Created even when the path leads to the node already playing, since whether a change is needed
  // is decided during scheduling, which cancels the context if it is not.
  CVxMatrixAwareCtx* pNew = CreateDestinationContext(node);
  if (!pNew) return;
  // Held across the scheduling: a cancelled destination goes at its last release.
  pNew->AddRef();
  // Scheduling sets pNew to null when the destination is given up, so the address is kept apart
  // for the final release.
  CVxMatrixAwareCtx* pKept = pNew;
  ScheduleSwitchTransition(node, in_info, pNew);
  if (pNew) pNew->EndInit();
  pKept->Release();
}

void CVxMusicSwitchCtx::TryPropagateDelayedSwitchChange() {
  // With a transition still pending here or above, nested changes must go on waiting. The Sync of
  // that transition calls this again.
  if (HasOrAscendentHasPendingTransition()) return;
  for (CVxMusicSwitchTransition* p = m_queue.First(); p;) {
    CVxMusicSwitchTransition* pNext = p->pNextItem;
    p->Destination()->PerformDelayedSwitchChange();
    p = pNext;
  }
}

void CVxMusicSwitchCtx::PerformDelayedSwitchChange() {
  // A stopping context keeps its flag and schedules nothing, as it is already on its way out.
  if (!IsPlaying() && !IsIdle()) return;
  // Its own change goes first: if it queues a transition, the call below returns at once and the
  // nested contexts wait for that one.
  if (m_bDelayedSwitchTarget) ChangeSwitch(TransitionInfo());
  TryPropagateDelayedSwitchChange();
}

// Finds the point behind which the queue may be thrown away. An entry has to stay if it cannot be
// cancelled itself, or if the one before it can no longer be resumed in its place. For a queue A,
// B, C where only B cannot be cancelled and all can be restored, the result is B, and C may go.
CVxMusicSwitchTransition* CVxMusicSwitchCtx::FindLastNonCancellableTransition() const {
  CVxMusicSwitchTransition* pLast = m_pActive;
  if (!pLast) return nullptr;
  for (CVxMusicSwitchTransition* pPrev = pLast, *p = pLast->pNextItem; p; pPrev = p, p = p->pNextItem)
    if (!p->CanBeCancelled() || !pPrev->CanBeRestored()) pLast = p;
  return pLast;
}

bool CVxMusicSwitchCtx::IsSwitchTransitionNeeded(VxUniqueID in_node, const VxSeekingInfo* in_pSeek,
                                                 const CVxMusicSwitchTransition* in_pLast) const {
  // A seek has to restart the music even on the same node, and so does a container that does not
  // continue playback.
  if (!m_pContainer->ContinuePlayback() || in_pSeek) return true;
  return in_pLast->DestinationNodeID() != in_node;
}

// Moves everything behind io_pLast to the caller's list without cancelling it. If the active
// transition lies behind io_pLast, io_pLast is moved up to it, so the caller must go on with the
// changed value. If io_pLast is no longer queued, nothing is moved.
void CVxMusicSwitchCtx::DequeueCancellableTransitions(CVxMusicSwitchTransition*& io_pLast, TransitionList& io_list,
                                                      CVxScheduleWindow* io_pWindow) {
  bool bFound = false;
  bool bActiveAfter = false;
  for (CVxMusicSwitchTransition* p = m_queue.First(); p; p = p->pNextItem) {
    if (p == io_pLast) bFound = true;
    else if (bFound && p == m_pActive) bActiveAfter = true;
  }
  if (bFound && m_pActive && bActiveAfter) {
    VX_ASSERT_MSG("Active transition was going to be dequeued; overriding. Note this should not happen!");
    io_pLast = m_pActive;
  }
  if (!bFound) return;
  while (CVxMusicSwitchTransition* p = io_pLast->pNextItem) {
    m_queue.RemoveItem(p, io_pLast);
    io_list.AddLast(p);
  }
  // The window may have been cut short at the sync time of a transition that has just been
  // removed, so its length is worked out again.
  if (io_pWindow && io_pWindow->IsValid()) RefreshWindow(*io_pWindow);
}

void CVxMusicSwitchCtx::MoveWindowTo(CVxMusicSwitchTransition* in_pTransition, CVxScheduleWindow& io_window) {
  CVxScheduleWindow::AutoBranchLevel level(io_window);
  if (io_window.GetBranch() == in_pTransition) return;
  // The sync time is where the branch's own time begins on this context's timeline.
  io_window.SetBranch(in_pTransition, in_pTransition->SyncTime());
  in_pTransition->Destination()->GetNextScheduleWindow(io_window, false);
  VX_ASSERT(io_window.IsValid());
}

void CVxMusicSwitchCtx::SetupWindowForTransContext(CVxMusicSwitchTransition* in_pTransition, VxInt64 in_iSync,
                                                   CVxScheduleWindow& io_window) {
  // The transition is not in the queue yet, so its context is placed at the sync point by hand.
  // Points found in this window are then on the same timeline as those of the source and can be
  // compared with the current time.
  in_pTransition->Destination()->Schedule(in_iSync);
  CVxScheduleWindow::AutoBranchLevel level(io_window);
  io_window.SetBranch(in_pTransition, in_iSync);
  in_pTransition->Destination()->GetNextScheduleWindow(io_window, false);
  VX_ASSERT(io_window.IsValid());
}

// True when the destination's entry point depends on the sync point found in the source, either by
// its position or by its cue. Other entry types are prepared once, before the search.
bool CVxMusicSwitchCtx::RequiresIterativePreparing(const VxMusicTransDestRule& in_rule) {
  return in_rule.eEntryType == EntryTypeSameTime ||
         (in_rule.bDestMatchSourceCueName &&
          (in_rule.eEntryType == EntryTypeRandomMarker || in_rule.eEntryType == EntryTypeRandomUserMarker));
}

// The source's fade must have room to start no earlier than now, and the destination needs its
// look-ahead, so the longer of the two counts. At 10000, with a fade of 4800, an offset of 800 and
// a look-ahead of 1000, the earliest sync is 14000. With a look-ahead of 6000 it is 16000.
VxInt64 CVxMusicSwitchCtx::ComputeMinSyncTime(const VxMusicTransSrcRule& in_rule, VxInt64 in_iNow,
                                              VxInt32 in_iLookAhead, bool in_bSourceFades) const {
  // A source without a segment (the empty destination) has nothing to fade out: waiting for its
  // fade would only hold the music silent for that long.
  const VxInt64 iFade =
      in_bSourceFades ? FadeSamples(in_rule.fadeParams.transitionTime) - in_rule.fadeParams.iFadeOffset : 0;
  return in_iNow + (iFade > in_iLookAhead ? iFade : (VxInt64)in_iLookAhead);
}

void CVxMusicSwitchCtx::RestoreLast(VxInt64 in_iNow) {
  CVxMusicSwitchTransition* pLast = m_queue.Last();
  // The last transition may have been told to stop for one that is now gone. No limit is passed,
  // since there is no next sync point to finish the fade-in before.
  if (pLast && pLast->CanBeRestored()) pLast->Restore(in_iNow, 0, false);
}

void CVxMusicSwitchCtx::RuleTransitions::Delete() {
  // With two transitions the second one leads to the new destination, and with a single one the
  // first does. That destination belongs to the caller and is needed again for the next rule, so
  // its transition is only disposed of.
  if (pSecond) {
    // The transition segment's context goes with the first.
    pFirst->Cancel();
    pSecond->Dispose();
  } else if (pFirst) {
    pFirst->Dispose();
  }
  pFirst = pSecond = nullptr;
}

void CVxMusicSwitchCtx::ScheduleSwitchTransition(VxUniqueID in_node, const TransitionInfo& in_info,
                                                 CVxMatrixAwareCtx*& io_pNewCtx) {
  VX_ASSERT(io_pNewCtx);
  // Callers must hold the change back while a parent is in transition. OnSwitchValueChanged and
  // the delayed path both check for that.
  VX_ASSERT(!ParentSwitch() || !ParentSwitch()->HasOrAscendentHasPendingTransition());
  CVxMatrixSequencer* pSeq = Sequencer();
  const VxInt64 iNow = pSeq ? GlobalToLocalTime(pSeq->Now()) : 0;
  CVxScheduleWindow window(this, false);
  if (!window.IsValid() || !m_pActive) {
    io_pNewCtx->_Cancel();
    io_pNewCtx = nullptr;
    return;
  }
  // Replaced transitions wait here until the scheduling is done and are reported and cancelled at
  // the end.
  TransitionList dequeued;
  VxAssociatedActionList cancelled;
  if (m_pLastScheduledOfFrame) {
    // A second change in one frame replaces what the first scheduled.
    CVxMusicSwitchTransition* pAfter = m_pLastScheduledOfFrame;
    DequeueCancellableTransitions(pAfter, dequeued, &window);
  }
  CVxMusicSwitchTransition* pLast = FindLastNonCancellableTransition();
  // The new destination is not needed if the last fixed transition already leads there, and it
  // cannot follow one that is not able to resume. Take music A playing with B pending when the
  // switch goes back to A: B is dequeued, A resumes and the new context for A is cancelled.
  if (!IsSwitchTransitionNeeded(in_node, in_info.pSeekingInfo, pLast) || !pLast->CanBeRestored()) {
    DequeueCancellableTransitions(pLast, dequeued, nullptr);
    io_pNewCtx->_Cancel();
    io_pNewCtx = nullptr;
    RestoreLast(iNow);
  } else {
    MoveWindowTo(pLast, window);
    RuleTransitions made;
    // No rule has this index, so the first pass always builds its transitions.
    VxInt32 iLastRule = -1;
    VxUInt32 uRuleCounter = 0;
    bool bScheduled = false;
    bool bRetriedPartial = false;
    VxMusicTransSrcRule srcRule, leaveRule;
    VxMusicTransDestRule destRule, enterRule;
    VxMusicSeekInfo seek;
    CVxMusicSegment* pSrcSeg = nullptr;
    CVxMusicSegment* pDestSeg = nullptr;
    CVxMusicSegment* pTransSeg = nullptr;
    CVxMusicPlaybackHistory* pHistory = nullptr;
    while (window.IsValid()) {
      // 1. The rule for the pair of segments.
      CVxMusicNode* pSrcParent = nullptr;
      CVxMusicNode* pSrcNode = window.GetNode(&pSrcParent);
      pSrcSeg = pSrcNode && pSrcNode->NodeCategory() == VxNodeCategory_MusicSegment
                    ? static_cast<CVxMusicSegment*>(pSrcNode) : nullptr;
      CVxMusicNode* pDestParent = nullptr;
      pDestSeg = io_pNewCtx->GetFirstSegmentNode(&pDestParent);
      // A destination without a segment is matched to a rule by its own node.
      if (!pDestParent) pDestParent = io_pNewCtx->Node();
      const VxMusicTransitionRule* pRule = nullptr;
      // Retries and windows without a sync point both count here. Past the limit the panic rule
      // replaces the container's rules, so a rule that never finds a point does not stay in charge
      // of the search.
      if (++uRuleCounter > kMaxRuleLookups) {
        VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_CannotScheduleMusicSwitch,
                                           VX::Monitor::ErrorLevel_Error,
                                           VX::Monitor::MsgContext(0, VX_INVALID_GAME_OBJECT),
                                           (unsigned int)(pSrcSeg ? pSrcSeg->ID() : 0),
                                           (unsigned int)(pDestSeg ? pDestSeg->ID() : 0));
        pRule = &CVxMusicTransAware::GetPanicTransitionRule();
      } else {
        pRule = &m_pContainer->GetTransitionRule(m_pContainer, pSrcSeg ? pSrcSeg->ID() : 0,
                                                 pSrcSeg ? (CVxParameterNodeBase*)pSrcSeg : pSrcParent,
                                                 pDestSeg ? pDestSeg->ID() : 0,
                                                 pDestSeg ? (CVxParameterNodeBase*)pDestSeg : pDestParent);
      }
      // 2. A new rule: its transitions.
      if ((VxInt32)pRule->index != iLastRule || uRuleCounter > kMaxRuleLookups) {
        iLastRule = (VxInt32)pRule->index;
        made.Delete();
        if (window.GetScheduledItem()->WasPlaybackSkipped()) break;
        pTransSeg = nullptr;
        if (pRule->pTransObj && pRule->pTransObj->segmentID) {
          CVxMatrixAwareCtx* pTransCtx = CreateMusicContext(pRule->pTransObj->segmentID);
          if (pTransCtx) {
            made.pFirst = CVxMusicSwitchTransition::Create(pTransCtx);
            made.pSecond = made.pFirst ? CVxMusicSwitchTransition::Create(io_pNewCtx) : nullptr;
            if (!made.pSecond) {
              // If the first transition exists it owns the segment's context and cancels it.
              // Otherwise nothing has taken the context, and it is cancelled directly. Either way
              // the change goes on without a transition segment.
              if (made.pFirst) made.pFirst->Cancel();
              else pTransCtx->_Cancel();
              made.pFirst = nullptr;
            } else {
              pTransSeg = pTransCtx->GetFirstSegmentNode();
            }
          }
        }
        if (!made.pFirst) made.pFirst = CVxMusicSwitchTransition::Create(io_pNewCtx);
        if (!made.pFirst) break;
        // Split the rule.
        srcRule = pRule->srcRule;
        destRule = pRule->destRule;
        if (in_info.bOverrideEntryType) destRule.eEntryType = in_info.eEntryType;
        // A transition segment turns one change into two. The source leaves by the source rule
        // while the segment enters with its own fade-in, then the segment leaves at its exit cue
        // while the destination enters by the destination rule.
        if (made.pSecond) {
          enterRule = VxMusicTransDestRule();
          enterRule.fadeParams = pRule->pTransObj->fadeInParams;
          enterRule.bPlayPreEntry = pRule->pTransObj->bPlayPreEntry;
          leaveRule = VxMusicTransSrcRule();
          leaveRule.fadeParams = pRule->pTransObj->fadeOutParams;
          leaveRule.eSyncType = SyncTypeExitCue;
          leaveRule.bPlayPostExit = pRule->pTransObj->bPlayPostExit;
        } else {
          enterRule = destRule;
          leaveRule = srcRule;
        }
        // Where the destination was left, when it played before (kept per parent node).
        pHistory = pDestParent ? FindPlaybackHistory(pDestParent->ID()) : nullptr;
        // The jump fields, once set by a rule of this search, stay for the later ones.
        const VxUInt32 uJumpTo = seek.uJumpToPlaylistItem;
        const bool bJumpByHistory = seek.bJumpByHistory;
        seek = VxMusicSeekInfo();
        seek.uJumpToPlaylistItem = uJumpTo;
        seek.bJumpByHistory = bJumpByHistory;
        // A requested seek position takes precedence over the one remembered from the last visit.
        if (in_info.pSeekingInfo)
          seek.seek = *in_info.pSeekingInfo;
        else if (pHistory && destRule.eEntryType == kEntryTypeLastExitPosition)
          seek.SetAbsolute(pHistory->m_iSegmentPosition);
        if (destRule.eJumpToType == 1) seek.uJumpToPlaylistItem = destRule.uJumpToID;
        // Jumping by history only makes sense for a playlist that has been left before. A history
        // also implies a parent node, since it was looked up by that node's ID.
        if (pHistory && pDestParent->NodeCategory() == VxNodeCategory_MusicRanSeqCntr &&
            (destRule.eJumpToType == 2 || destRule.eJumpToType == 3))
          seek.bJumpByHistory = true;
      }
      // 3. Prepare the destination.
      VxInt32 iLookAhead = 0;
      VxUInt32 uDestCue = 0;
      const VxInt32 iPrep = io_pNewCtx->Prepare(&destRule, pHistory, seek, iLookAhead, uDestCue, 0, false);
      // Set to null so that the clean-up after the loop does not cancel the context a second time.
      if (iPrep == CtxPrepare_Fail) {
        // The destination gave up and cancelled itself.
        io_pNewCtx = nullptr;
        break;
      }
      if (iPrep == CtxPrepare_Retry) continue;
      // 4. The earliest sync point.
      VxInt32 iFirstLookAhead = iLookAhead;
      VxUInt32 uTransCue = 0;
      VxInt64 iMin = 0, iMinInTrans = 0;
      CVxMatrixAwareCtx* pTransCtx = made.pSecond ? made.pFirst->Destination() : nullptr;
      if (!pTransCtx) {
        iMin = ComputeMinSyncTime(srcRule, iNow, iLookAhead, pSrcSeg != nullptr);
      } else {
        VxMusicSeekInfo transSeek;
        VX_VERIFY(pTransCtx->Prepare(&enterRule, nullptr, transSeek, iFirstLookAhead, uTransCue, 0, false) ==
                  CtxPrepare_Success);
        const VxInt64 iTransDuration = pTransSeg ? (VxInt64)pTransSeg->ActiveDuration() : 0;
        // Two limits apply to the first sync point. The source must have time to fade and the
        // segment to start, and the segment must not reach its exit before the destination is
        // ready. If leaving the segment needs 5000 samples from now and the segment lasts 3000,
        // the first sync is at least 2000 away.
        const VxInt64 a = ComputeMinSyncTime(srcRule, iNow, iFirstLookAhead, pSrcSeg != nullptr);
        const VxInt64 b = ComputeMinSyncTime(leaveRule, iNow, iLookAhead, true) - iTransDuration;
        iMin = a > b ? a : b;
        iMinInTrans = ComputeMinSyncTime(leaveRule, iNow, iLookAhead, true);
      }
      // 5. The sync point in this window. A destination entered where the source stands (or on
      // the source's cue) is prepared again for each point found (6.), which may need more
      // look-ahead and so a later point.
      const bool bIterative = RequiresIterativePreparing(destRule);
      VxUInt32 uSrcCue = srcRule.uCueFilterHash;
      VxInt64 iSync = 0, iTransSync = 0;
      VXRESULT eFound = VX_Fail;
      for (VxUInt32 uPass = 0;; ++uPass) {
        // Reset on each pass, since the search replaces the filter with the cue it found.
        uSrcCue = srcRule.uCueFilterHash;
        eFound = window.FindSyncPoint(iMin, srcRule.eSyncType, uSrcCue, !bIterative, true, iSync);
        // Transitions still queued behind pLast can shorten the active segment's window. They are
        // taken out and the same search is repeated on the refreshed window, once per switch
        // change.
        if (eFound == VX_PartialSuccess && window.IsActiveSegment() && !bRetriedPartial) {
          bRetriedPartial = true;
          DequeueCancellableTransitions(pLast, dequeued, &window);
          eFound = window.FindSyncPoint(iMin, srcRule.eSyncType, uSrcCue, !bIterative, true, iSync);
        }
        // 6. Iterative preparing.
        if (!bIterative || eFound != VX_Success || in_info.pSeekingInfo || !window.GetScheduledItem()->SegmentCtx() ||
            uPass >= kMaxRuleLookups)
          break;
        VxMusicSeekInfo again;
        VxUInt32 uCueToMatch = 0;
        // Entering at the same time means starting the destination at the position the source will
        // have reached at the sync point. Otherwise the destination has to look for a cue that
        // matches the source's.
        if (destRule.eEntryType == EntryTypeSameTime)
          again.SetAbsolute(window.ToSegmentPosition(iSync));
        else
          uCueToMatch = uSrcCue;
        VX_VERIFY(io_pNewCtx->Prepare(&destRule, pHistory, again, iLookAhead, uDestCue, uCueToMatch, true) ==
                  CtxPrepare_Success);
        if (!pTransCtx) iFirstLookAhead = iLookAhead;
        const VxInt64 iTransDuration = pTransSeg ? (VxInt64)pTransSeg->ActiveDuration() : 0;
        // With a transition segment the destination starts later by the segment's length, so only
        // the part of its look-ahead beyond that length counts against the first sync point.
        const VxInt64 iWorst = pTransCtx ? (iFirstLookAhead > iLookAhead - iTransDuration ? (VxInt64)iFirstLookAhead
                                                                                          : iLookAhead - iTransDuration)
                                         : (VxInt64)iLookAhead;
        // The point is kept only if the new look-ahead still fits before it. At 1000, with a sync
        // at 3000 and a look-ahead that has grown to 2500, there are just 2000 samples left, so
        // the search runs again from 3500.
        if (iSync - iNow >= iWorst) break;
        iMin = iNow + iWorst;
      }
      CVxScheduleWindow transWindow;
      if (eFound == VX_Success && pTransCtx) {
        SetupWindowForTransContext(made.pFirst, iSync, transWindow);
        VxUInt32 uCue = 0;
        // The segment must also offer an exit late enough for the destination. If it does not, the
        // whole window counts as failed and the next one is tried.
        if (transWindow.FindSyncPoint(iMinInTrans, SyncTypeExitCue, uCue, true, true, iTransSync) != VX_Success)
          eFound = VX_Fail;
        uTransCue = uCue;
      }
      if (eFound == VX_Success) {
        // 7. Schedule.
        DequeueCancellableTransitions(pLast, dequeued, nullptr);
        // Asked again because dequeuing may have moved pLast up to the active transition, which
        // can already lead to the wanted node.
        if (!IsSwitchTransitionNeeded(in_node, in_info.pSeekingInfo, pLast)) break;
        // Marks where this change was attached, so that another one in the same frame can remove
        // everything queued behind it.
        m_pLastScheduledOfFrame = pLast;
        // Where the source is left, for a later return to it.
        if (pSrcParent && window.IsValid()) {
          const CVxSegmentCtx* pSrcCtx = window.GetScheduledItem()->SegmentCtx();
          // The playlist item is recorded only for a playlist parent. For other parents the
          // position alone describes where the music was left.
          const bool bInPlaylist = pSrcParent->NodeCategory() == VxNodeCategory_MusicRanSeqCntr;
          SetPlaybackHistory(pSrcParent->ID(), window.ToSegmentPosition(iSync),
                             bInPlaylist && pSrcCtx ? pSrcCtx->GetPlayListItemID() : 0);
        }
        ScheduleTransition(iNow, made.pFirst, srcRule, enterRule, window, iFirstLookAhead, iSync, false, cancelled);
        const VxUInt32 uSrcNode = pSrcSeg ? pSrcSeg->ID() : (pSrcParent ? pSrcParent->ID() : 0);
        const VxUInt32 uDestNode = pDestSeg ? pDestSeg->ID() : (pDestParent ? pDestParent->ID() : 0);
        // Queued after the first one, because ScheduleTransition stops whatever is last in the
        // queue, and here that has to be the transition segment.
        if (made.pSecond) {
          ScheduleTransition(iNow, made.pSecond, leaveRule, destRule, transWindow, iLookAhead, iTransSync, true,
                             cancelled);
          const VxUInt32 uT = pTransSeg ? pTransSeg->ID() : 0;
          NotifySwitch(803, (VxInt32)pRule->index, uSrcNode, uT, pSrcSeg ? pSrcSeg->ID() : 0, uT, uSrcCue, uTransCue,
                       iSync - iNow);
          NotifySwitch(803, (VxInt32)pRule->index, uT, uDestNode, uT, pDestSeg ? pDestSeg->ID() : 0, uTransCue,
                       uDestCue, iTransSync - iNow);
        } else {
          NotifySwitch(803, (VxInt32)pRule->index, uSrcNode, uDestNode, pSrcSeg ? pSrcSeg->ID() : 0,
                       pDestSeg ? pDestSeg->ID() : 0, uSrcCue, uDestCue, iSync - iNow);
        }
        // The queue owns the transitions from here on, so the local pointers are cleared.
        made.pFirst = made.pSecond = nullptr;
        bScheduled = true;
        break;
      }
      // 8. Not in this window: the next one, with the rule looked up again.
      iLastRule = -1;
      if (window.IsDurationInfinite()) {
        VX_ASSERT_MSG("Should have been able to schedule a transition already");
        break;
      }
      GetNextScheduleWindow(window, false);
    }
    // Nothing could be scheduled: the new context is cancelled and the last transition goes back
    // to playing. The caller learns of it from the null context.
    if (!bScheduled) {
      made.Delete();
      if (io_pNewCtx) io_pNewCtx->_Cancel();
      io_pNewCtx = nullptr;
      RestoreLast(iNow);
    }
    if (pSeq) pSeq->RescheduleCancelledActions(cancelled);
  }
  while (CVxMusicSwitchTransition* p = dequeued.First()) {
    dequeued.RemoveFirst();
    NotifySwitch(805, -1, 0, p->DestinationNodeID(), 0, 0, 0, 0, 0);
    p->Cancel();
  }
  if (!io_pNewCtx) NotifySwitch(804, -1, 0, in_node, 0, 0, 0, 0, 0);
}

void CVxMusicSwitchCtx::ScheduleTransition(VxInt64 in_iNow, CVxMusicSwitchTransition* in_pTransition,
                                           const VxMusicTransSrcRule& in_srcRule,
                                           const VxMusicTransDestRule& in_destRule, CVxScheduleWindow& io_window,
                                           VxInt32 in_iLookAhead, VxInt64 in_iSync, bool in_bSecond,
                                           VxAssociatedActionList& io_cancelled) {
  CVxMusicSwitchTransition* pPrev = m_queue.Last();
  VX_ASSERT(pPrev && in_iSync >= in_iNow);
  // The previous music may be fading out for a transition that has since been removed. It is
  // brought back first, with the fade-in kept within the time left until the sync point.
  if (!in_bSecond && pPrev->CanBeRestored()) pPrev->Restore(in_iNow, in_iSync - in_iNow, true);
  const VxInt64 iFade = FadeSamples(in_srcRule.fadeParams.transitionTime);
  CVxMusicNode* pSrcNode = io_window.IsValid() ? io_window.GetNode() : nullptr;
  const bool bSrcSegment = pSrcNode != nullptr;
  VxInt64 iStop = in_iSync;
  // A fade-out takes precedence over playing the post-exit. With a sync at 48000, a fade of 4800
  // and an offset of 800, the stop starts at 44000 and the fade ends at 48800, 800 past the sync.
  if (iFade > 0 && bSrcSegment) {
    iStop = in_iSync + in_srcRule.fadeParams.iFadeOffset - iFade;
  } else if (in_srcRule.bPlayPostExit && bSrcSegment && io_window.IsAtExitCue((VxUInt64)in_iSync)) {
    iStop = in_iSync + static_cast<CVxMusicSegment*>(pSrcNode)->PostExitDuration();
  }
  // A fade that runs on past the sync point must not be cut there. Without a fade, or with one
  // that is over by the sync point, the source is cut at it. The transition segment is never cut.
  const bool bCut = !in_bSecond && (iFade <= 0 || in_srcRule.fadeParams.iFadeOffset <= 0);
  pPrev->ScheduleToStop(in_iSync, iStop, iFade > 0 ? in_srcRule.fadeParams.transitionTime : 0,
                        in_srcRule.fadeParams.eFadeCurve, bCut);
  if (io_window.IsValid()) io_window.GetScheduledItem()->ForcePostExit(in_srcRule.bPlayPostExit);
  in_pTransition->ScheduleToPlay(in_iSync, in_destRule.fadeParams, in_iLookAhead);
  if (io_window.IsValid()) {
    // The source's actions behind the sync point must no longer take place. They are collected
    // here and in the later windows that are already there, without having the walk extend the
    // music, and ScheduleSwitchTransition hands them to the sequencer.
    io_window.CancelActionsAfterTransitionSyncPoint(io_cancelled, in_iSync);
    while (io_window.IsValid() && !io_window.IsDurationInfinite()) {
      GetNextScheduleWindow(io_window, true);
      if (io_window.IsValid()) io_window.CancelActionsAfterTransitionSyncPoint(io_cancelled, in_iSync);
    }
  }
  // Appended after the walk above. If it were queued earlier, GetNextScheduleWindow would cross
  // over into the new transition and its actions could be cancelled too.
  m_queue.AddLast(in_pTransition);
}

void CVxMusicSwitchCtx::NotifySwitch(VxUInt32 in_eReason, VxInt32 in_iRule, VxUInt32 in_srcNode, VxUInt32 in_destNode,
                                     VxUInt32 in_srcSeg, VxUInt32 in_destSeg, VxUInt32 in_srcCue, VxUInt32 in_destCue,
                                     VxInt64 in_iSamples) const {
  CVxMatrixSequencer* pSeq = Sequencer();
  VxMonitor::Monitor_MusicSwitchTransNotif(pSeq ? pSeq->PlayingID() : 0, GameObjectIDOf(pSeq), in_eReason,
                                           (VxUInt32)in_iRule, m_pContainer->ID(), in_srcNode, in_destNode, in_srcSeg,
                                           in_destSeg, in_srcCue, in_destCue,
                                           (VxInt32)VxTimeConv::SamplesToMilliseconds(in_iSamples));
}

// ---- Frame -------------------------------------------------------------------------------------

void CVxMusicSwitchCtx::Process(VxInt64 in_iParentTime, VxUInt32 in_uFrame, VxCutoffInfo& io_cutoff) {
  // Keeps the context alive until the end of the frame, as a destination that stops may bring
  // about this context's own end.
  AddRef();
  VxInt64 iNow = in_iParentTime;
  ProcessPrologue(iNow, in_uFrame, io_cutoff);
  const VxInt64 iEnd = iNow + (VxInt64)in_uFrame;
  // Changes scheduled from here on belong to a new frame and no longer replace those of the
  // previous one.
  m_pLastScheduledOfFrame = nullptr;
  CVxMusicSwitchTransition* pPrev = nullptr;
  for (CVxMusicSwitchTransition* p = m_queue.First(); p;) {
    CVxMusicSwitchTransition* pNext = p->pNextItem;
    // Made active before it is processed, so its destination already counts as the current one
    // while it starts.
    if (p != m_pActive && p->SyncTime() >= iNow && p->SyncTime() < iEnd) {
      VX_ASSERT(p->RequiresProcessing());
      Sync(p);
      pNext = p->pNextItem;  // a change made while syncing may have queued more
    }
    if (p->RequiresProcessing()) {
      // Each transition gets its own copy, so a cutoff set for one that is ending does not cut the
      // next.
      VxCutoffInfo cutoff = io_cutoff;
      p->Process(iNow, in_uFrame, cutoff);
      pPrev = p;
    } else if (p != m_pActive) {
      // Removal needs the predecessor still in the queue, so pPrev moves on only past transitions
      // that are kept. The active one stays even when finished, because windows and pending checks
      // start from it.
      m_queue.RemoveItem(p, pPrev);
      p->Dispose();
    } else {
      pPrev = p;
    }
    p = pNext;
  }
  ProcessEpilogue(iNow, in_uFrame);
  Release();
}

void CVxMusicSwitchCtx::Sync(CVxMusicSwitchTransition* in_pTransition) {
  // Set first, because the window below starts at the active transition and the check for pending
  // ones looks behind it.
  m_pActive = in_pTransition;
  CVxMatrixSequencer* pSeq = Sequencer();
  if (pSeq && (pSeq->GetMusicSyncFlags() & VX_MUSIC_SYNC_POINT) && g_pPlayingMgr) {
    CVxScheduleWindow window(this, false);
    if (window.IsValid() && window.GetScheduledItem()) {
      VxSegmentInfo info;
      const VxInt64 iNow = GlobalToLocalTime(pSeq->Now());
      if (window.GetScheduledItem()->GetInfo(window.ToSegmentPosition(iNow), info, pSeq->GetPlaybackSpeed()) ==
          VX_Success)
        g_pPlayingMgr->NotifyMusic(pSeq->PlayingID(), VX_MUSIC_SYNC_POINT, info);
    }
  }
  NotifySwitch(806, -1, 0, in_pTransition->DestinationNodeID(), 0, 0, 0, 0, 0);
  // The change this transition was pending for has arrived, so nested contexts may catch up. If a
  // destination is still queued behind a transition segment, they go on waiting until that one
  // syncs too.
  TryPropagateDelayedSwitchChange();
}

// ---- Windows -----------------------------------------------------------------------------------

void CVxMusicSwitchCtx::GetNextScheduleWindow(CVxScheduleWindow& io_window, bool in_bDoNotGrow) {
  CVxScheduleWindow::AutoBranchLevel level(io_window);
  CVxMusicSwitchTransition* pBranch = io_window.GetBranch();
  // A window without a branch starts at the active transition. After that, each call moves it on
  // from the branch it has reached.
  if (!pBranch) {
    if (!m_pActive) return;
    pBranch = m_pActive;
    io_window.SetBranch(pBranch, pBranch->SyncTime());
  }
  VX_ASSERT(io_window.IsValid() ? !io_window.IsDurationInfinite() : true);
  pBranch->Destination()->GetNextScheduleWindow(io_window, in_bDoNotGrow);
  // Later transitions that have begun by the window's start take the walk over.
  CVxMusicSwitchTransition* pNext = pBranch->pNextItem;
  while (pNext && io_window.IsValid() && pNext->SyncTime() <= io_window.StartTimeRelativeToCurrentLevel()) {
    pBranch = pNext;
    io_window.SetBranch(pBranch, pBranch->SyncTime());
    pBranch->Destination()->GetNextScheduleWindow(io_window, in_bDoNotGrow);
    pNext = pBranch->pNextItem;
  }
  if (pNext && io_window.IsValid()) {
    const VxInt64 iStart = io_window.StartTimeRelativeToCurrentLevel();
    VX_ASSERT(pNext->SyncTime() > iStart);
    const VxUInt64 uToNext = (VxUInt64)(pNext->SyncTime() - iStart);
    // A window must not reach into the next transition's time. One that starts at 40000 and lasts
    // 20000 is cut to 12000 when the next sync is at 52000.
    if (io_window.IsDurationInfinite() || io_window.Duration() > uToNext) io_window.SetDuration(uToNext, false);
  }
}

void CVxMusicSwitchCtx::RefreshWindow(CVxScheduleWindow& io_window) {
  CVxScheduleWindow::AutoBranchLevel level(io_window);
  CVxMusicSwitchTransition* pBranch = io_window.GetBranch();
  VX_ASSERT(pBranch);
  if (!pBranch) return;
  pBranch->Destination()->RefreshWindow(io_window);
  CVxMusicSwitchTransition* pNext = pBranch->pNextItem;
  if (pNext && io_window.IsValid()) {
    const VxInt64 iStart = io_window.StartTimeRelativeToCurrentLevel();
    // Unlike the step to the next window, this stays on the same branch, so a transition that has
    // already begun leaves a length of zero instead of taking over.
    const VxUInt64 uToNext = pNext->SyncTime() > iStart ? (VxUInt64)(pNext->SyncTime() - iStart) : 0;
    if (io_window.IsDurationInfinite() || io_window.Duration() > uToNext) io_window.SetDuration(uToNext, false);
  }
}

void CVxMusicSwitchCtx::QueryLookAheadInfo(VxInt64& out_iPlayTime, VxInt64& out_iAudibleTime) {
  out_iPlayTime = out_iAudibleTime = 0;
  CVxMusicSwitchTransition* p = m_queue.First();
  if (!p) return;
  // A top-level context starts with the empty destination, which would report silence as the
  // earliest start. Once real music is queued behind it, the search for the smallest times begins
  // there.
  if (IsTopLevel() && p->pNextItem) p = p->pNextItem;
  bool bFirst = true;
  for (; p; p = p->pNextItem) {
    VxInt64 a = 0, b = 0;
    p->Destination()->QueryLookAheadInfo(a, b);
    // Each destination reports times relative to its own start, so its sync time is added before
    // they are compared.
    a += p->SyncTime();
    b += p->SyncTime();
    if (bFirst || a < out_iPlayTime) out_iPlayTime = a;
    if (bFirst || b < out_iAudibleTime) out_iAudibleTime = b;
    bFirst = false;
  }
}

// ---- Other operations ------------------------------------------------------------------------

VxInt32 CVxMusicSwitchCtx::Prepare(const VxMusicTransDestRule* in_pRule, const CVxMusicPlaybackHistory* in_pHistory,
                                   VxMusicSeekInfo& io_seek, VxInt32& out_iLookAhead, VxUInt32& out_uCue,
                                   VxUInt32 in_uCueToMatch, bool in_bLoop) {
  VX_ASSERT(!m_queue.IsEmpty() && m_pActive);
  if (m_queue.IsEmpty()) return CtxPrepare_Fail;
  // To its parent this context looks as far ahead as its first destination does, so the request
  // and the results are passed straight through.
  return m_queue.First()->Destination()->Prepare(in_pRule, in_pHistory, io_seek, out_iLookAhead, out_uCue,
                                                 in_uCueToMatch, in_bLoop);
}

VxUniqueID CVxMusicSwitchCtx::GetPlayTargetID(VxUniqueID in_id) const {
  // This container's ID replaces the one handed in before it goes up the chain, so among nested
  // switch containers the outermost one is reported.
  const VxUniqueID id = m_pContainer->ID() ? m_pContainer->ID() : in_id;
  return Parent() ? Parent()->GetPlayTargetID(id) : id;
}

void CVxMusicSwitchCtx::OnPlayed() {
  // Applies only to the first start. A context resumed while it is fading out already has its
  // destinations running, and starting the first one again would take it back to the beginning.
  if (IsIdle() && m_queue.First()) {
    CVxMusicSwitchTransition* pFirst = m_queue.First();
    pFirst->Destination()->Schedule(0);
    pFirst->Destination()->_Play(VxMusicFade(0, VxCurveInterpolation_Linear, 0));
  }
  CVxMusicCtx::OnPlayed();
}

void CVxMusicSwitchCtx::OnStopped() {
  // Guards against deletion in the middle: the reference from Init is released below, before the
  // base class has finished.
  AddRef();
  m_pContainer->OnContextStopped(this);
  // No further switch change should reach a context whose queue is being emptied.
  DestroyMonitors();
  while (CVxMusicSwitchTransition* p = m_queue.First()) {
    m_queue.RemoveFirst();
    p->Dispose();
  }
  m_pActive = nullptr;
  m_pLastScheduledOfFrame = nullptr;
  if (m_bWasReferenced) {
    m_bWasReferenced = false;
    Release();
  }
  CVxMatrixAwareCtx::OnStopped();
  Release();
}

CVxMusicNode* CVxMusicSwitchCtx::Node() const { return m_pContainer; }

bool CVxMusicSwitchCtx::CanRestartPlaying() {
  if (!IsPlaying() && !IsIdle()) return false;
  CVxMusicSwitchTransition* pLast = m_queue.Last();
  // Whether the music can resume depends on the last transition, which is where the queue ends up.
  return pLast && pLast->CanBeRestored();
}

void CVxMusicSwitchCtx::CancelPlayback(VxInt64 in_iParentTime) {
  AddRef();
  if (IsIdle()) {
    OnStopped();
  } else if (IsPlaying()) {
    // A local time below zero is the distance to this context's start, and it becomes the length
    // of the fade-out. A value of -4800 gives a fade of 4800 samples, converted to milliseconds.
    const VxInt64 iLocal = ParentToLocalTime(in_iParentTime);
    VX_ASSERT(iLocal <= 0);
    _Stop(TransParams((VxTimeMs)VxTimeConv::SamplesToMilliseconds(iLocal < 0 ? -iLocal : 0),
                      VxCurveInterpolation_Linear),
          0);
  }
  Release();
}

VXRESULT CVxMusicSwitchCtx::Seek(const VxSeekingInfo& in_seek) {
  // Nested contexts refuse, since their place on the timeline is set by the parent's transitions.
  if (IsStopping() || !IsTopLevel()) return VX_Fail;
  TransitionInfo info;
  // A seek is carried out as a switch change to the node that is current now, and the seek
  // information forces it even though the node stays the same. The pointer is used only during the
  // call.
  info.pSeekingInfo = &in_seek;
  ChangeSwitch(info);
  return VX_Success;
}

VXRESULT CVxMusicSwitchCtx::SeekTimeAbsolute(VxInt32& io_iMs, bool) {
  VxSeekingInfo s;
  const VxInt64 iSamples = VxTimeConv::MillisecondsToSamples64((VxReal64)io_iMs);
  // Negative times become the start, and the result is limited to what 32 bits can hold.
  s.iPosition = VxTimeConv::ClampS32(iSamples > 0 ? iSamples : 0);
  return Seek(s);
}

VXRESULT CVxMusicSwitchCtx::SeekPercent(VxReal32& io_fPercent, bool) {
  VxSeekingInfo s;
  s.bRelative = true;
  s.fPercent = io_fPercent;
  return Seek(s);
}
