/*
 * Runs one segment at its place on a chain, from preparation to release. Prepare works out when to
 * start, SetFadeIn and AttachStopCmd complete the commands, and Process sends each command in the
 * frame that reaches its time, along with the state changes and stingers tied to the item. Command
 * and action times are relative to the item's own start. OnStopped drops what is pending and
 * detaches the segment context, after which Destroy can free the item.
 */
#include "music/VxScheduledItem.h"

#include "base/VxAssert.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicSegment.h"
#include "music/VxSegmentCtx.h"
#include "music/VxTimeConv.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxScheduledItem::CVxScheduledItem(VxInt64 in_iTime, CVxSegmentCtx* in_pSegment)
    : m_iTime(in_iTime), m_pSegment(in_pSegment) {
  if (in_pSegment) {
    in_pSegment->SetOwner(this);
    m_pCallbackSegment = in_pSegment->SegmentNode();
    // The node gets a reference of its own because callbacks may still need it after the segment
    // context is detached.
    if (m_pCallbackSegment) {
      m_pCallbackSegment->AddRef();
      m_uSegmentID = m_pCallbackSegment->ID();
    }
  }
}

void CVxScheduledItem::ReleaseCallbackSegment() {
  if (m_pCallbackSegment) m_pCallbackSegment->Release();
  m_pCallbackSegment = nullptr;
}

CVxScheduledItem::~CVxScheduledItem() {}

// The item deletes itself here, so nothing may touch it afterwards.
void CVxScheduledItem::Destroy() {
  VX_ASSERT(!m_pSegment);
  VX_ASSERT(m_listAssociatedActions.IsEmpty());
  // Whatever an invariant left behind still goes.
  RunAssociatedActions(0, true, true);
  if (m_pSegment) Detach();
  ReleaseCallbackSegment();
  VxDelete(VxMemID_Object, this);
}

void CVxScheduledItem::Detach() {
  if (!m_pSegment) return;
  // The back pointer is cleared first: the context may outlive this reference and must not keep
  // pointing at the item.
  m_pSegment->SetOwner(nullptr);
  m_pSegment.Release();
}

void CVxScheduledItem::Process(VxInt64 in_iChainTime, VxUInt32 in_uFrame, VxReal32 in_fSpeed, bool in_bMustCutoff) {
  // An item at 1000 in a frame of 512 from chain time 900 covers -100 up to 412, so a play at 0 is
  // due.
  const VxInt64 iLocal = in_iChainTime - m_iTime;
  const VxInt64 iEnd = iLocal + in_uFrame;
  if (!m_pSegment) ReleaseCallbackSegment();  // its context went in an earlier frame
  if (m_pSegment) {
    const VxInt32 s = VxTimeConv::ClampS32(iLocal);
    if (m_bPlayPending) {
      // A play whose time has already passed (an item appended after its own time, as items of
      // no length are) starts now rather than never: left pending, the item would hold the music
      // open for ever.
      if (m_playCmd.iRelativeTime < iEnd) {
        // A segment cut off before its start is marked as skipped instead of played, which also
        // keeps it from being cancelled later.
        if (in_bMustCutoff)
          m_bWasPlaybackSkipped = true;
        else
          m_pSegment->_Play(m_playCmd.fade);
        m_bPlayPending = false;
      }
    } else if (in_bMustCutoff && m_pSegment->IsPlaying() && !m_bWasPlaybackSkipped) {
      _CancelPlayback(s);
    }
    // The segment is tested again because the cancel above may have detached it.
    if (m_pSegment && m_bStopPending && m_stopCmd.iRelativeTime < iEnd) {
      m_bStopPending = false;
      CVxSmartPtr<CVxSegmentCtx> keep(m_pSegment);  // the stop may detach it
      // The delay counts from the frame's start: a stop at 700 in a frame from 512 waits 188, and
      // one already past waits 0.
      keep->_Stop(m_stopCmd.transParams, (VxUInt32)(m_stopCmd.iRelativeTime > s ? m_stopCmd.iRelativeTime - s : 0));
    }
    if (m_pSegment && m_pSegment->RequiresProcessing()) {
      CVxSmartPtr<CVxSegmentCtx> keep(m_pSegment);
      keep->Process(s, in_uFrame, in_fSpeed);
    }
  }
  RunAssociatedActions(iEnd, false, false);
}

// Process removes every action due before the frame's end. With in_bAll the times are ignored:
// state changes are performed, and the other actions are deleted only when in_bDeleteStingers is
// set, else they stay listed. The list owns its actions, so a removed one is freed here.
void CVxScheduledItem::RunAssociatedActions(VxInt64 in_iEnd, bool in_bAll, bool in_bDeleteStingers) {
  auto it = m_listAssociatedActions.BeginEx();
  while (it.pItem) {
    VxAssociatedAction* p = it.pItem;
    const bool bDue = in_bAll || p->iRelativeTime < in_iEnd;
    const bool bState = p->eType == AssociatedActionType_StateChange;
    if (bDue && (bState || in_bDeleteStingers || !in_bAll)) {
      it = m_listAssociatedActions.Erase(it);
      if (bState && VxMusicCtxOwner::Get())
        VxMusicCtxOwner::Get()->PerformDelayedStateChange(static_cast<VxStateChangeAction*>(p)->pPendingChange);
      VxDelete(VxMemID_Object, p);
    } else {
      ++it;
    }
  }
}

// Fades out for as long as the segment has been audible. With the play at -2000, audible time 1000
// and position 4000, 6000 samples have elapsed, 3000 of them silent, so the fade lasts 3000; a
// segment not yet audible gets 0.
void CVxScheduledItem::_CancelPlayback(VxInt32 in_iPosition) {
  VX_ASSERT(m_pSegment && m_pSegment->IsPlaying() && !m_bWasPlaybackSkipped);
  const VxInt64 iElapsed = (VxInt64)in_iPosition - m_playCmd.iRelativeTime;
  const VxInt64 iSilent = (VxInt64)m_pSegment->GetAudibleTime() - m_playCmd.iRelativeTime;
  const VxInt64 iFade = iElapsed - iSilent > 0 ? iElapsed - iSilent : 0;
  m_bWasPlaybackSkipped = true;
  CVxSmartPtr<CVxSegmentCtx> keep(m_pSegment);
  keep->_Stop(TransParams((VxTimeMs)VxTimeConv::SamplesToMilliseconds(iFade), VxCurveInterpolation_Linear),
              VX_NO_IN_BUFFER_STOP_REQUESTED);
}

// A segment that has not started has nothing to fade, so the item ends at once.
void CVxScheduledItem::CancelPlayback(VxInt64 in_iChainTime) {
  if (m_pSegment && m_pSegment->IsPlaying() && !m_bWasPlaybackSkipped)
    _CancelPlayback(VxTimeConv::ClampS32(in_iChainTime - m_iTime));
  else
    OnStopped();
}

void CVxScheduledItem::OnStopped() {
  m_bPlayPending = false;
  m_bStopPending = false;
  // State changes still waiting are performed now, since the item will not reach their time.
  RunAssociatedActions(0, true, true);
  if (m_pSegment) {
    VX_ASSERT(!m_pSegment->IsPlaying());
    Detach();
  }
}

// Performs the waiting state changes early but keeps the stingers.
void CVxScheduledItem::OnPaused() { RunAssociatedActions(0, true, false); }

// Returns how far ahead of the entry position the item must begin. For entry 4800, start -1200 and
// a segment that needs 1000, that is 1000 + 6000 = 7000, which puts the play at -2200. Without a
// segment the play falls on the entry position.
VxInt32 CVxScheduledItem::Prepare(VxUInt32 in_uEntryPosition, VxInt32 in_iStartPosition) {
  VxInt64 iLookAhead = 0;
  if (m_pSegment) {
    VX_ASSERT(!m_pSegment->IsPlaying());
    iLookAhead = (VxInt64)m_pSegment->Prepare(in_iStartPosition) + ((VxInt64)in_uEntryPosition - in_iStartPosition);
  }
  m_playCmd.iRelativeTime = VxTimeConv::ClampS32((VxInt64)in_uEntryPosition - iLookAhead);
  m_playCmd.fade.transitionTime = 0;
  m_bPlayPending = true;
  return VxTimeConv::ClampS32(iLookAhead);
}

// Call it after Prepare, which resets the transition time; the play time set there is kept.
void CVxScheduledItem::SetFadeIn(VxTimeMs in_fadeTime, VxCurveInterpolation in_eCurve, VxInt32 in_iFadeOffset) {
  VX_ASSERT(m_pSegment);
  m_playCmd.fade = VxMusicFade(in_fadeTime, in_eCurve, in_iFadeOffset);
  m_bPlayPending = true;
}

void CVxScheduledItem::AttachStopCmd(VxTimeMs in_fadeTime, VxCurveInterpolation in_eCurve, VxInt32 in_iStopPosition) {
  VX_ASSERT(m_pSegment);
  VxInt64 iTime = in_fadeTime;
  // A stop cannot precede the play, so the part of the fade before it is taken off: at 48 kHz, a
  // 500 ms fade at -9600 with the play at 0 becomes 300 ms at 0.
  if (in_iStopPosition < m_playCmd.iRelativeTime) {
    iTime -= VxTimeConv::SamplesToMilliseconds((VxInt64)m_playCmd.iRelativeTime - in_iStopPosition);
    in_iStopPosition = m_playCmd.iRelativeTime;
  }
  m_stopCmd.transParams = TransParams((VxTimeMs)VxTimeConv::ClampS32(iTime), in_eCurve);
  m_stopCmd.iRelativeTime = in_iStopPosition;
  m_bStopPending = true;
}

void CVxScheduledItem::ForcePostExit(bool in_bPlayPostExit) {
  // A stop that fades keeps its time; otherwise the stop moves to the exit cue, or to the end of
  // the post-exit. It is not made pending here.
  if (!m_pSegment || m_stopCmd.transParams.TransitionTime != 0) return;
  const CVxMusicSegment* pSeg = m_pSegment->SegmentNode();
  if (!pSeg) return;
  VxInt64 t = pSeg->ActiveDuration();
  if (in_bPlayPostExit) t += pSeg->PostExitDuration();
  m_stopCmd.iRelativeTime = VxTimeConv::ClampS32(t);
}

void CVxScheduledItem::PopAssociatedActionsToRescheduleAfterTransitionSyncPoint(VxAssociatedActionList& io_list,
                                                                                VxInt64 in_iTime) {
  auto it = m_listAssociatedActions.BeginEx();
  while (it.pItem) {
    VxAssociatedAction* p = it.pItem;
    // With a sync at 500, a state change at 500 stays, while a stinger at 500 and any action at
    // 501 move to the caller's list.
    if (p->iRelativeTime > in_iTime ||
        (p->iRelativeTime == in_iTime && p->eType == AssociatedActionType_Stinger)) {
      it = m_listAssociatedActions.Erase(it);
      io_list.AddFirst(p);
    } else {
      ++it;
    }
  }
}

VXRESULT CVxScheduledItem::GetInfo(VxInt32 in_iPosition, VxSegmentInfo& out_info, VxReal32 in_fSpeed) const {
  out_info = VxSegmentInfo();
  if (m_pSegment && m_pSegment->SegmentNode())
    FillInfo(m_pSegment->SegmentNode(), m_pSegment, in_iPosition, out_info, in_fSpeed);
  return VX_Success;
}

void CVxScheduledItem::FillInfo(const CVxMusicSegment* pSeg, const CVxSegmentCtx* in_pCtx, VxInt32 in_iPosition,
                                VxSegmentInfo& out_info, VxReal32 in_fSpeed) {
  out_info = VxSegmentInfo();
  out_info.iPreEntryDuration = (VxInt32)VxTimeConv::SamplesToMilliseconds(pSeg->PreEntryDuration());
  out_info.iActiveDuration = (VxInt32)VxTimeConv::SamplesToMilliseconds(pSeg->ActiveDuration());
  out_info.iPostExitDuration = (VxInt32)VxTimeConv::SamplesToMilliseconds(pSeg->PostExitDuration());
  out_info.iCurrentPosition = (VxInt32)VxTimeConv::SamplesToMilliseconds(in_iPosition);
  const VxInt32 iSilent = in_pCtx ? in_pCtx->GetRemainingSilentTime(in_iPosition) : 0;
  out_info.iRemainingLookAheadTime = iSilent > 0 ? (VxInt32)VxTimeConv::SamplesToMilliseconds(iSilent) : 0;
  // Turns samples into seconds at the playing speed: 24000 samples at 48 kHz last 0.5 s at speed 1
  // and 0.25 s at speed 2. The speed must not be 0.
  const VxReal32 k = 1.0f / (in_fSpeed * (VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency);
  const VxMusicGrid& g = pSeg->GetMusicGrid();
  out_info.fBeatDuration = (VxReal32)g.uBeatDuration * k;
  out_info.fBarDuration = (VxReal32)g.uBarDuration * k;
  out_info.fGridDuration = (VxReal32)g.uGridDuration * k;
  out_info.fGridOffset = (VxReal32)g.uGridOffset * k;
}

void CVxScheduledItem::NotifyMusicCallbacks(VxInt32 in_iPosition, VxUInt32 in_uFrame, VxUInt32 in_uFlags,
                                            VxPlayingID in_playingID, VxReal32 in_fSpeed) const {
  VX_ASSERT(in_uFrame > 0 && m_pCallbackSegment);
  const CVxMusicSegment* pSeg = m_pCallbackSegment;
  if (in_uFlags == 0 || !pSeg || !g_pPlayingMgr) return;
  // Most frames cross no beat: the record the callbacks carry is made only for a callback.
  VxSegmentInfo info;
  bool bInfo = false;
  auto Info = [&]() -> const VxSegmentInfo& {
    if (!bInfo) FillInfo(pSeg, m_pSegment, in_iPosition, info, in_fSpeed);
    bInfo = true;
    return info;
  };
  const VxInt64 iEnd = (VxInt64)in_iPosition + in_uFrame;
  if (in_uFlags & VX_MUSIC_SYNC_USER_CUE) pSeg->NotifyUserCuesInRange(in_playingID, Info(), in_iPosition, in_uFrame);
  // The frame includes its start but not its end, so a cue on the border of two adjoining frames
  // is reported by the later one.
  if ((in_uFlags & VX_MUSIC_SYNC_ENTRY) && in_iPosition <= 0 && 0 < iEnd)
    g_pPlayingMgr->NotifyMusic(in_playingID, VX_MUSIC_SYNC_ENTRY, Info());
  VxUInt32 uBars = 0, uBeats = 0, uGrids = 0;
  const VxUInt32 uWanted = (in_uFlags & VX_MUSIC_SYNC_BAR ? CVxMusicSegment::GridKind_Bars : 0u) |
                           (in_uFlags & VX_MUSIC_SYNC_BEAT ? CVxMusicSegment::GridKind_Beats : 0u) |
                           (in_uFlags & VX_MUSIC_SYNC_GRID ? CVxMusicSegment::GridKind_Grids : 0u);
  if (uWanted) pSeg->GetNumMusicGridInRange(in_iPosition, in_uFrame, uBars, uBeats, uGrids, uWanted);
  // A long frame can cross several bars, and each gets its own callback.
  for (VxUInt32 i = 0; i < uBars; ++i) g_pPlayingMgr->NotifyMusic(in_playingID, VX_MUSIC_SYNC_BAR, Info());
  for (VxUInt32 i = 0; i < uBeats; ++i) g_pPlayingMgr->NotifyMusic(in_playingID, VX_MUSIC_SYNC_BEAT, Info());
  for (VxUInt32 i = 0; i < uGrids; ++i) g_pPlayingMgr->NotifyMusic(in_playingID, VX_MUSIC_SYNC_GRID, Info());
  const VxInt64 iExit = pSeg->ActiveDuration();
  if ((in_uFlags & VX_MUSIC_SYNC_EXIT) && in_iPosition <= iExit && iExit < iEnd)
    g_pPlayingMgr->NotifyMusic(in_playingID, VX_MUSIC_SYNC_EXIT, Info());
}
