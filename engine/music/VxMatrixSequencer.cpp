/*
 * Drives a tree of music contexts frame by frame and keeps its clock, m_iNow, which counts samples
 * scaled by the playback speed. Execute refreshes the parameters, processes the owner, then
 * advances the clock; the owner's epilogue calls back into Process for stingers and music
 * callbacks. Triggers become stinger records, held in a pending list and tied by an action to the
 * scheduled item they were synchronised with. Delayed state changes are tied to items in the same
 * way. When such items are cancelled, their actions come back through RescheduleCancelledActions.
 */
#include "music/VxMatrixSequencer.h"

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxRTPCKey.h"
#include "music/VxMusicSegment.h"
#include "music/VxScheduleWindow.h"
#include "music/VxSegmentCtx.h"
#include "music/VxSequencableSegmentCtx.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxTimeConv.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxMatrixSequencer::CVxMatrixSequencer(CVxMatrixAwareCtx* in_pOwner, const UserParams& in_rUserParams,
                                       CVxRegisteredObj* in_pGameObj, bool in_bPlayDirectly)
    : m_pOwner(in_pOwner), m_userParams(in_rUserParams), m_pGameObj(in_pGameObj), m_bPlayDirectly(in_bPlayDirectly) {
  if (m_pGameObj) m_pGameObj->AddRef();
  if (g_pStateMgr) g_pStateMgr->RegisterTrigger(this, m_pGameObj);
}

// Pending stingers go first, and the trigger registration ends before the game object it was made
// with is released.
CVxMatrixSequencer::~CVxMatrixSequencer() {
  RemoveAllPendingStingers();
  if (g_pStateMgr) g_pStateMgr->UnregisterTrigger(this);
  if (m_pGameObj) m_pGameObj->Release();
}

void CVxMatrixSequencer::Execute(VxUInt32 in_uFrame) {
  // Holds the owner through the frame, since processing can stop it and drop other references to
  // it.
  m_pOwner->AddRef();
  if (m_pOwner->RequiresProcessing()) {
    // The node playing now gives the tree its parameters: taken again when another one plays
    // (a frame that ends on a new segment refreshes at the next frame's start).
    CVxMusicNode* pActive = GetActiveNode();
    const VxUniqueID activeID = pActive ? pActive->ID() : 0;
    if (activeID != m_activeNodeID) {
      m_activeNodeID = activeID;
      m_bParametersValid = false;
    }
    // With no active node the flag stays false, so the refresh is tried again in the next frame.
    if (!m_bParametersValid && pActive) RefreshParameters(in_uFrame, pActive);
    // A frame of 1024 samples at speed 1.5 covers 1536 samples of music time. The same rounded
    // size goes to the owner, the clips and the clock, which keeps them in step.
    m_uCurTimeWindowSize = (VxUInt32)VxMath::Round((VxReal32)in_uFrame * m_musicParams.fPlaybackSpeed);
    VxCutoffInfo cutoff;
    m_pOwner->Process(m_iNow, m_uCurTimeWindowSize, cutoff);
    m_midiClipMgr.NextFrame(m_uCurTimeWindowSize, m_musicParams.fPlaybackSpeed);
    // Advanced after Process, so whatever asks for the current time during the frame gets the
    // frame's start.
    m_iNow += m_uCurTimeWindowSize;
    m_pOwner->_EndFrame();
  } else if (m_midiClipMgr.HasClips()) {
    // Stopped clips still hand out the note-offs of their hanging notes (and the clips keep the
    // tree alive until those end).
    m_midiClipMgr.NextFrame((VxUInt32)VxMath::Round((VxReal32)in_uFrame * m_musicParams.fPlaybackSpeed),
                            m_musicParams.fPlaybackSpeed);
  }
  m_pOwner->Release();
}

void CVxMatrixSequencer::RefreshParameters(VxUInt32 in_uFrame, CVxMusicNode* in_pNode) {
  VX_ASSERT(in_pNode);
  // Read before Clear wipes the parameters; otherwise the comparison below would miss or invent a
  // speed change.
  const VxReal32 fOld = m_musicParams.fPlaybackSpeed;
  if (m_bTriggerModulators) m_pOwner->_TriggerModulators();
  m_musicParams.Clear();
  const VxRTPCKey key(m_pGameObj, PlayingID());
  in_pNode->GetMusicParams(m_musicParams, key);
  const VxReal32 fSpeed = VxMusicParams::SpeedForFrame(m_musicParams.fPlaybackSpeed, in_uFrame);
  // The speed adapted to the frame length replaces the raw one before the owner is notified, so
  // later uses of m_musicParams agree with the notified value.
  m_musicParams.fPlaybackSpeed = fSpeed;
  if (fSpeed != fOld) m_pOwner->_NotifyPropertyChange(VxPropID_PlaybackSpeed, fSpeed);
  m_bParametersValid = true;
  m_bTriggerModulators = false;
}

void CVxMatrixSequencer::Process(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame) {
  ProcessStingers(in_iOwnerTime, in_uFrame);
  ProcessMusicNotifications(in_iOwnerTime, in_uFrame);
}

// Walks the schedule windows that the frame touches. With a frame of 512 and 200 samples left in
// the first window, the next window is notified too, with the same frame start and length. With
// 512 or more left the loop ends after the first.
void CVxMatrixSequencer::ProcessMusicNotifications(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame) {
  CVxScheduleWindow window(m_pOwner, false);
  if (!window.IsValid() || in_uFrame == 0) return;
  const VxUInt32 uFlags = GetMusicSyncFlags();
  for (;;) {
    window.NotifyMusicCallbacks(in_iOwnerTime, in_uFrame, uFlags, PlayingID(), m_musicParams.fPlaybackSpeed);
    if (window.IsDurationInfinite() || window.DurationLeft(in_iOwnerTime) >= (VxInt64)in_uFrame) break;
    m_pOwner->GetNextScheduleWindow(window, false);
    if (!window.IsValid()) break;
  }
}

// ---- Stingers ---------------------------------------------------------------------------------

namespace {
void PostStingerNotScheduled() {
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_StingerCouldNotBeScheduled, VX::Monitor::ErrorLevel_Message, 0,
                              VX_INVALID_GAME_OBJECT, 0, false);
}
}  // namespace

// The pending list and the stinger action each hold a reference, so the record lives until both
// have let go.
void VxStingerRecord::Release() {
  if (--iRefCount == 0) VxDelete(VxMemID_Object, this);
}

VxUInt32 CVxMatrixSequencer::NumPendingStingers() const {
  VxUInt32 n = 0;
  for (auto it = m_listPendingStingers.Begin(); it != m_listPendingStingers.End(); ++it) ++n;
  return n;
}

// A pending record blocks its own trigger up to and including its don't-repeat time. With that
// time at 9000, a trigger at 9000 is refused and one at 9001 passes.
bool CVxMatrixSequencer::CanPlayStinger(VxUInt32 in_triggerID) const {
  const VxInt64 iNow = GlobalToOwnerTime(m_iNow);
  for (auto it = m_listPendingStingers.Begin(); it != m_listPendingStingers.End(); ++it)
    if ((*it)->triggerID == in_triggerID && (*it)->AbsoluteDontRepeatTime() >= iNow) return false;
  return true;
}

// Looks for a sync point in the current window and, if the stinger allows it, in the next one.
// Rescheduling starts directly at the next window, because the current one has lost the item the
// stinger was tied to. A stinger context that finds no place is cancelled before the search goes
// on.
void CVxMatrixSequencer::HandleTrigger(VxUInt32 in_triggerID, bool in_bReschedule) {
  if (m_pOwner->IsStopping()) return;
  const VxInt64 iNow = GlobalToOwnerTime(m_iNow);
  CVxScheduleWindow window(m_pOwner, false);
  if (!window.IsValid()) return;
  VxUInt32 uAdvanced = 0;
  if (in_bReschedule) {
    VX_ASSERT(!window.IsDurationInfinite());
    m_pOwner->GetNextScheduleWindow(window, false);
    if (!window.IsValid()) return;
    // Marks the look-ahead as used up: the search stops at this window, and the new record cannot
    // be rescheduled again.
    uAdvanced = 1;
  }
  while (window.IsValid()) {
    CVxMusicNode* pParent = nullptr;
    CVxMusicNode* pNode = window.GetNode(&pParent);
    // An item without a segment has no node of its own, so the stingers of its parent node apply.
    if (!pNode) pNode = pParent;
    VX_ASSERT(pNode);
    if (!pNode) return;
    CVxStingers stingers;
    if (pNode->GetStingers(stingers) != VX_Success) return;
    const CVxStinger* pStinger = nullptr;
    for (VxUInt32 i = 0; i < stingers.Length() && !pStinger; ++i)
      if (stingers[i].TriggerID() == in_triggerID) pStinger = &stingers[i];
    if (!pStinger) return;
    if (!CanPlayStinger(in_triggerID)) {
      PostStingerNotScheduled();
      return;
    }
    VxInt32 iLookAhead = 0;
    CVxSmartPtr<CVxMatrixAwareCtx> pCtx;
    // Attach takes over the reference that CreateStingerCtx added for its caller.
    pCtx.Attach(CreateStingerCtx(pStinger->SegmentID(), iLookAhead));
    // Segment ID 0 is a valid stinger without music: it goes on with a null context and is still
    // recorded. A null context for another ID means that creation failed.
    if (!pCtx && pStinger->SegmentID() != 0) return;
    VxUInt32 uCue = pStinger->CueFilter();
    VxInt64 iSyncTime = 0;
    const VXRESULT eResult =
        window.FindSyncPoint(iNow + iLookAhead, pStinger->SyncPlayAt(), uCue, false, false, iSyncTime);
    if (eResult == VX_Success) {
      if (ScheduleStingerForPlayback(window, pCtx, *pStinger, iSyncTime, iLookAhead, uAdvanced == 0) != VX_Success) {
        if (pCtx) pCtx->_Cancel();
        return;
      }
      // The profiler hears which stinger went where: the stinger's own music object and segment.
      CVxMusicNode* pStingerParent = nullptr;
      const CVxMusicSegment* pStingerSeg = pCtx ? pCtx->GetFirstSegmentNode(&pStingerParent) : nullptr;
      const VxUniqueID stingerObject = pStingerSeg ? pStingerSeg->ID() : pStingerParent ? pStingerParent->ID() : 0;
      const VxUniqueID windowSegment = window.GetScheduledItem()->SegmentID();
      VxMonitor::Monitor_MusicSwitchTransNotif(
          PlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT, in_bReschedule ? 808 : 807, 0,
          m_pOwner->NodeID(), pNode->ID(), stingerObject, windowSegment, pStingerSeg ? pStingerSeg->ID() : 0, uCue, 0,
          (VxInt32)VxTimeConv::SamplesToMilliseconds(VxTimeConv::ClampS32(iSyncTime - iNow)));
      return;
    }
    if (pCtx) pCtx->_Cancel();
    if (!window.IsDurationInfinite() && pStinger->SegmentLookAhead() == 1 && uAdvanced == 0) {
      m_pOwner->GetNextScheduleWindow(window, false);
      uAdvanced = 1;
      continue;
    }
    PostStingerNotScheduled();
    return;
  }
}

// Returns a prepared context with one reference for the caller, or null with a look-ahead of 0.
// The node reference taken from the index is released on both outcomes.
CVxMatrixAwareCtx* CVxMatrixSequencer::CreateStingerCtx(VxUniqueID in_segmentID, VxInt32& out_iLookAhead) {
  out_iLookAhead = 0;
  if (in_segmentID == 0 || !g_pIndex) return nullptr;
  CVxParameterNodeBase* pNode = static_cast<CVxParameterNodeBase*>(g_pIndex->GetAudioNode().AddRefIndexable(in_segmentID));
  if (!pNode) return nullptr;
  CVxMatrixAwareCtx* pCtx = nullptr;
  // Stingers play segments: the context of the segment, under the owner.
  if (pNode->NodeCategory() == VxNodeCategory_MusicSegment)
    pCtx = static_cast<CVxMusicSegment*>(pNode)->CreateSegmentContext(m_pOwner, m_pGameObj, m_userParams, false);
  if (pCtx) {
    pCtx->AddRef();  // the caller's
    VxMusicTransDestRule rule;
    rule.bPlayPreEntry = true;
    VxMusicSeekInfo seek;
    VxUInt32 uCue = 0;
    // Only an outright failure discards the context; a retry answer is accepted like a success.
    if (pCtx->Prepare(&rule, nullptr, seek, out_iLookAhead, uCue, 0, false) == CtxPrepare_Fail) {
      pCtx->_Cancel();
      pCtx->Release();
      pCtx = nullptr;
      out_iLookAhead = 0;
    }
  }
  pNode->Release();
  return pCtx;
}

// Allocates both the record and the action before touching the list or the item, so a failure
// leaves neither changed. The caller then has to cancel the context.
VXRESULT CVxMatrixSequencer::ScheduleStingerForPlayback(const CVxScheduleWindow& in_window, CVxMatrixAwareCtx* in_pCtx,
                                                        const CVxStinger& in_stinger, VxInt64 in_iSyncTime,
                                                        VxInt32 in_iLookAhead, bool in_bFirstWindow) {
  VX_ASSERT(in_iLookAhead >= 0);
  VxStingerRecord* pRecord = VxNew(VxMemID_Object, VxStingerRecord());
  if (!pRecord) return VX_Fail;
  VxStingerAction* pAction = VxNew(VxMemID_Object, VxStingerAction(in_window.ToItemTime(in_iSyncTime), pRecord));
  if (!pAction) {
    pRecord->Release();
    return VX_Fail;
  }
  pRecord->triggerID = in_stinger.TriggerID();
  pRecord->segmentID = in_stinger.SegmentID();
  pRecord->iSyncTime = in_iSyncTime;
  const VxInt32 iDontRepeat = in_stinger.DontRepeatTime(VxAudioLibSettings::g_pipelineCoreFrequency);
  pRecord->uDontRepeatTime = iDontRepeat > 0 ? (VxUInt32)iDontRepeat : 0;
  pRecord->iLookAhead = in_iLookAhead;
  if (in_pCtx) {
    in_pCtx->Schedule(in_iSyncTime);
    pRecord->pStingerCtx = in_pCtx;
    const CVxMusicSegment* pFirst = in_pCtx->GetFirstSegmentNode();
    // An active duration of 96000 and a post-exit of 24000 give a stop offset of 120000. Without a
    // first segment the offset is 0.
    pRecord->iStopOffset = pFirst ? VxTimeConv::ClampS32((VxInt64)pFirst->ActiveDuration() + pFirst->PostExitDuration()) : 0;
  }
  // Requires both a placement in the window that was current at the trigger and a stinger that
  // permits look-ahead.
  pRecord->bCanBeRescheduled = in_bFirstWindow && in_stinger.SegmentLookAhead() > 0;
  m_listPendingStingers.AddFirst(pRecord);  // the creation reference
  in_window.GetScheduledItem()->AttachAssociatedAction(pAction);  // the mark's reference
  return VX_Success;
}

// Runs each pending stinger through its life: untouched until its start falls before the frame's
// end, then played, stopped at its offset and detached. The record outlives its context to enforce
// the don't-repeat time.
void CVxMatrixSequencer::ProcessStingers(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame) {
  const VxInt64 iEnd = in_iOwnerTime + in_uFrame;
  auto it = m_listPendingStingers.BeginEx();
  while (it.pItem) {
    VxStingerRecord* pRecord = it.pItem;
    if (CVxMatrixAwareCtx* pCtx = pRecord->pStingerCtx) {
      const VxInt64 iStart = pRecord->AbsoluteStartTime();
      if (iStart < iEnd) {
        // Keeps the context alive for this pass, even when the record lets go of it below.
        CVxSmartPtr<CVxMatrixAwareCtx> keep(pCtx);
        if (iStart >= in_iOwnerTime) pCtx->_Play(VxMusicFade());
        const VxInt64 iStop = pRecord->AbsoluteStopTime();
        // The stop is given as an offset into the frame: a stop time of 1200 in a frame starting
        // at 1000 gives 200.
        if (in_iOwnerTime <= iStop && iStop < iEnd)
          pCtx->_Stop(TransParams(0, VxCurveInterpolation_Linear), (VxUInt32)(iStop - in_iOwnerTime));
        if (pCtx->RequiresProcessing()) {
          // Whatever the stinger would schedule after its entry is cut off: only its first
          // segment plays.
          VxCutoffInfo cutoff;
          cutoff.Set(pRecord->iSyncTime + 1);
          pCtx->Process(in_iOwnerTime, in_uFrame, cutoff);
        }
        if (pCtx->IsStopping()) pRecord->pStingerCtx = nullptr;
      }
      ++it;
    } else if (in_iOwnerTime > pRecord->AbsoluteDontRepeatTime()) {
      // Unlinked before Release, which may delete the record. Erase already yields the next entry,
      // so the iterator is not advanced.
      it = m_listPendingStingers.Erase(it);
      pRecord->Release();
    } else {
      ++it;
    }
  }
}

void CVxMatrixSequencer::RemoveAllPendingStingers() {
  while (VxStingerRecord* pRecord = m_listPendingStingers.First()) {
    m_listPendingStingers.RemoveFirst();
    VX_ASSERT(!pRecord->pStingerCtx || pRecord->pStingerCtx->IsStopping());
    pRecord->Release();
  }
}

void CVxMatrixSequencer::ClearStingerRecord(VxStingerRecord* in_pRecord) {
  // The record is changed only if it is still in the pending list. Trigger ID 0 then stops it from
  // blocking its former trigger.
  for (auto it = m_listPendingStingers.Begin(); it != m_listPendingStingers.End(); ++it)
    if (*it == in_pRecord) in_pRecord->triggerID = 0;
}

// Empties the list and deletes its actions. State changes go back to the context owner, while
// stingers are cancelled and, where allowed, triggered again for the next window.
void CVxMatrixSequencer::RescheduleCancelledActions(VxAssociatedActionList& io_list) {
  while (VxAssociatedAction* pAction = io_list.First()) {
    io_list.RemoveFirst();
    if (pAction->eType == AssociatedActionType_StateChange) {
      if (VxMusicCtxOwner::Get())
        VxMusicCtxOwner::Get()->RescheduleDelayedStateChange(static_cast<VxStateChangeAction*>(pAction)->pPendingChange);
    } else if (pAction->eType == AssociatedActionType_Stinger) {
      VxStingerRecord* pRecord = static_cast<VxStingerAction*>(pAction)->pRecord;
      // Both values are copied first, since ClearStingerRecord zeroes the trigger ID that
      // HandleTrigger needs.
      const VxUInt32 uTrigger = pRecord->triggerID;
      const bool bReschedule = pRecord->bCanBeRescheduled;
      if (pRecord->pStingerCtx) pRecord->pStingerCtx->CancelPlayback(GlobalToOwnerTime(m_iNow));
      // Must come before HandleTrigger, or the cancelled record's don't-repeat time could make
      // CanPlayStinger refuse the replacement.
      ClearStingerRecord(pRecord);
      if (bReschedule)
        HandleTrigger(uTrigger, true);
      else
        PostStingerNotScheduled();
    } else {
      VX_ASSERT_MSG("Unknown associated action");
    }
    VxDelete(VxMemID_Object, pAction);
  }
}

// ---- Delayed state changes --------------------------------------------------------------------

namespace {
// Found comes with a sync time. CannotSync means the group has sync types but none gives a point
// in this window. Ignored means the window's segment has no sync types for the group, or there is
// no segment to ask.
enum : VxUInt32 { StateSync_Found = 0, StateSync_CannotSync = 1, StateSync_Immediate = 2, StateSync_Ignored = 3 };

// The segment context of the window's item when it plays.
bool PlayingSegment(const CVxScheduleWindow& in_window) {
  const CVxSegmentCtx* p = in_window.IsValid() ? in_window.GetScheduledItem()->SegmentCtx() : nullptr;
  return p && p->IsPlaying();
}
}  // namespace

VxUInt32 CVxMatrixSequencer::GetEarliestStateSyncTime(const CVxScheduleWindow& in_window, VxUInt32 in_group,
                                                      VxInt64& out_iSyncTime) {
  out_iSyncTime = 0;
  const CVxSegmentCtx* pSegCtx = in_window.GetScheduledItem()->SegmentCtx();
  VX_ASSERT(pSegCtx && pSegCtx->SegmentNode());
  if (!pSegCtx || !pSegCtx->SegmentNode()) return StateSync_Ignored;
  CVxStateAware::CVxStateSyncArray syncs;
  pSegCtx->SegmentNode()->GetStateSyncTypes(in_group, syncs);
  VxUInt32 uResult = StateSync_Ignored;
  if (syncs.Length() > 0) {
    // An immediate first entry settles the result without searching for sync points.
    if (syncs[0] == SyncTypeImmediate) {
      uResult = StateSync_Immediate;
    } else {
      uResult = StateSync_CannotSync;
      const VxInt64 iNow = GlobalToOwnerTime(m_iNow);
      for (VxUInt32 i = 0; i < syncs.Length(); ++i) {
        VxUInt32 uCue = 0;
        VxInt64 t = 0;
        // Keeps the earliest point found: candidates at 5000 and then 3000 leave 3000. The
        // CannotSync test lets the first hit through, whatever the initial 0 in the output would
        // compare to.
        if (in_window.FindSyncPoint(iNow, syncs[i], uCue, false, false, t) == VX_Success &&
            (uResult == StateSync_CannotSync || t < out_iSyncTime)) {
          out_iSyncTime = t;
          uResult = StateSync_Found;
        }
      }
    }
  }
  syncs.Term();
  return uResult;
}

// Answers how long a state change can wait, from the current window first and then from the next
// one. The look-ahead output tells ProcessDelayedStateChange how many windows to step over, so
// both must see the same chain. A returned 0 has to be read together with the delayable flag.
VxInt64 CVxMatrixSequencer::QueryStateChangeDelay(VxUInt32 in_group, bool& out_bDelayable,
                                                  VxUInt32& out_uSegmentLookAhead, VxInt64& out_iSyncTime) {
  const VxInt64 iNow = GlobalToOwnerTime(m_iNow);
  out_uSegmentLookAhead = 0;
  CVxScheduleWindow window(m_pOwner, false);
  if (!window.IsValid()) {
    out_bDelayable = false;
    return 0;
  }
  out_bDelayable = true;
  // Stays Ignored when the current item has no playing segment, so the next window alone decides.
  VxUInt32 uFirst = StateSync_Ignored;
  const bool bSegPlaying = PlayingSegment(window);
  if (bSegPlaying) {
    uFirst = GetEarliestStateSyncTime(window, in_group, out_iSyncTime);
    if (uFirst == StateSync_Immediate) return 0;
    if (uFirst == StateSync_Found) return out_iSyncTime - iNow;
  }
  if (window.IsDurationInfinite()) {
    out_bDelayable = uFirst != StateSync_Ignored;
    return 0;
  }
  m_pOwner->GetNextScheduleWindow(window, false);
  const bool bNext = window.IsValid() && window.GetScheduledItem()->SegmentCtx();
  if (!bNext) {
    out_bDelayable = uFirst != StateSync_Ignored;
    // What follows has no segment context, but its start still ends the current segment and serves
    // as the sync time. With now at 10000 and that start at 14000, the delay is 4000.
    if (uFirst == StateSync_CannotSync && bSegPlaying && window.IsValid()) {
      out_iSyncTime = window.StartTime();  // the start of what follows
      return out_iSyncTime - iNow;
    }
    return 0;
  }
  if (uFirst == StateSync_Ignored && !PlayingSegment(window)) {
    out_bDelayable = false;
    return 0;
  }
  out_uSegmentLookAhead = 1;
  const VxUInt32 uSecond = GetEarliestStateSyncTime(window, in_group, out_iSyncTime);
  // Delayable as soon as one of the two segments has sync types for the group.
  out_bDelayable = uSecond == StateSync_Ignored ? uFirst != StateSync_Ignored : true;
  if (uSecond == StateSync_Found) return out_iSyncTime - iNow;
  if (uSecond == StateSync_CannotSync || uFirst == StateSync_Ignored) return 0;
  // Found and Immediate returned after the first window and Ignored just above, which leaves
  // CannotSync. The change then falls on the boundary between the two segments.
  VX_ASSERT(uFirst == StateSync_CannotSync);
  out_iSyncTime = window.StartTime();
  return out_iSyncTime - iNow;
}

// Attaches the change to the item the look-ahead points at. On VX_Fail nothing has been attached,
// and the pending change is still the caller's to handle.
VXRESULT CVxMatrixSequencer::ProcessDelayedStateChange(void* in_pPendingChange, VxUInt32 in_uSegmentLookAhead,
                                                       VxInt64 in_iSyncTime) {
  CVxScheduleWindow window(m_pOwner, false);
  if (!window.IsValid()) return VX_Fail;
  for (VxUInt32 i = 0; i < in_uSegmentLookAhead && window.IsValid(); ++i) {
    VX_ASSERT(!window.IsDurationInfinite());
    if (window.IsDurationInfinite()) return VX_Fail;
    m_pOwner->GetNextScheduleWindow(window, false);
  }
  if (!window.IsValid() || !window.GetScheduledItem()->SegmentCtx()) return VX_Fail;
  VxStateChangeAction* pAction =
      VxNew(VxMemID_Object, VxStateChangeAction(window.ToItemTime(in_iSyncTime), in_pPendingChange));
  if (!pAction) return VX_Fail;
  window.GetScheduledItem()->AttachAssociatedAction(pAction);
  return VX_Success;
}

VxInt32 CVxMatrixSequencer::GetCurSegmentPosition() {
  // Asks without letting the chain grow, so a position query does not append items.
  CVxScheduleWindow window(m_pOwner, true);
  if (!window.IsValid()) return 0;
  CVxMusicNode* pParent = nullptr;
  CVxMusicNode* pNode = window.GetNode(&pParent);
  if (pNode) {
    const CVxMusicSegment* pSeg = static_cast<const CVxMusicSegment*>(pNode);
    // Window positions count from the entry point; adding the pre-entry makes the result count
    // from the pre-entry's start. Position -500 with a pre-entry of 2000 gives 1500.
    return window.ToSegmentPosition(GlobalToOwnerTime(m_iNow)) + (VxInt32)pSeg->PreEntryDuration();
  }
  VX_ASSERT(pParent && pParent->NodeCategory() == VxNodeCategory_MusicSegment);
  if (!pParent || pParent->NodeCategory() != VxNodeCategory_MusicSegment) return 0;
  // Without a segment node in the window, the parent segment's full duration is reported as the
  // position.
  return (VxInt32)static_cast<const CVxMusicSegment*>(pParent)->Duration();
}

// Falls back to the parent node when the item places no segment, so Execute still has a node to
// take parameters from. Null means there is no valid window.
CVxMusicNode* CVxMatrixSequencer::GetActiveNode() {
  CVxScheduleWindow window(m_pOwner, false);
  if (!window.IsValid()) return nullptr;
  CVxMusicNode* pParent = nullptr;
  CVxMusicNode* pNode = window.GetNode(&pParent);
  return pNode ? pNode : pParent;
}
