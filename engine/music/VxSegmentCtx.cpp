/*
 * Turns a segment's tracks into timed commands and runs them frame by frame. Prepare fixes the
 * position from which sound is due, OnPlayed queues the play commands, and Process pops those that
 * fall in the frame before it runs the sub-track contexts they created. The plan lives in
 * m_sequencer, so an edit or a switch change works by removing queued commands and adding others,
 * while contexts that already sound are reached through stop commands or direct calls. Times in
 * the queue are segment times; they are converted to clip-data time before they reach a track or a
 * sub-track.
 */
#include "music/VxSegmentCtx.h"

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "music/VxChainCtx.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicTrack.h"
#include "music/VxScheduledItem.h"
#include "music/VxSubTrackCtx.h"
#include "music/VxSwitchTrackInfo.h"
#include "music/VxTimeConv.h"

// ---- Commands ------------------------------------------------------------------------------------

VxMusicActionPlaySubTrack::VxMusicActionPlaySubTrack(VxInt32 in_iTime, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack,
                                                     const VxMusicFade& in_fade, VxInt32 in_iSegmentPosition)
    : VxMusicAction(in_iTime), pTrack(in_pTrack), uSubTrack(in_uSubTrack), fade(in_fade),
      iSegmentPosition(in_iSegmentPosition) {
  pTrack->AddRef();
}

// The base destructor is virtual, so deleting a queued command through a VxMusicAction pointer
// still gives the track reference back.
VxMusicActionPlaySubTrack::~VxMusicActionPlaySubTrack() { pTrack->Release(); }

// ---- Life ----------------------------------------------------------------------------------------

CVxSegmentCtx::CVxSegmentCtx(CVxMusicSegment* in_pSegment, CVxChainCtx* in_pParent)
    : CVxMusicCtx(in_pParent), m_pSegment(in_pSegment) {
  if (m_pSegment) m_pSegment->AddRef();
}

// The order matters: queued switch notices hold bare pointers to the switch records, so the queue
// is emptied before the records are destroyed. The segment's reference goes last.
CVxSegmentCtx::~CVxSegmentCtx() {
  m_sequencer.Flush();
  while (CVxSwitchTrackInfo* p = m_listSwitchTrack.First()) {
    // Unlinked before it is destroyed, so the list does not lead to a dead record.
    m_listSwitchTrack.RemoveFirst();
    CVxSwitchTrackInfo::Destroy(p);
  }
  if (m_pSegment) m_pSegment->Release();
}

// The switch records are made whatever the base class returns; the result handed back is the
// base's alone, so a record that could not be made does not show in it.
VXRESULT CVxSegmentCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly) {
  const VXRESULT eRes = CVxMusicCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly);
  CreateSwitchTrackCtx();
  return eRes;
}

void CVxSegmentCtx::CreateSwitchTrackCtx() {
  if (!m_pSegment) return;
  for (VxUInt16 i = 0; i < m_pSegment->NumTracks(); ++i) {
    CVxMusicTrack* pTrack = TrackAt(i);
    if (!pTrack || pTrack->GetMusicTrackType() != VxMusicTrackType_Switch) continue;
    CVxSwitchTrackInfo* p = CVxSwitchTrackInfo::Create(this, pTrack);
    if (!p) continue;  // the track plays nothing
    p->InitSwitch();
    // A record joins the list after InitSwitch, so until then GetSwitchTrackInfo does not find it.
    m_listSwitchTrack.AddFirst(p);
  }
}

CVxSwitchTrackInfo* CVxSegmentCtx::GetSwitchTrackInfo(const CVxMusicTrack* in_pTrack) const {
  for (auto it = m_listSwitchTrack.Begin(); it != m_listSwitchTrack.End(); ++it)
    if ((*it)->Track() == in_pTrack) return *it;
  return nullptr;
}

// With a pre-entry of 4800 samples, segment time -4800 gives 0 and the entry cue at 0 gives 4800.
// ClipDataToSegmentTime is the inverse; without a segment both return the time unchanged.
VxInt32 CVxSegmentCtx::SegmentTimeToClipData(VxInt32 in_t) const {
  return m_pSegment ? in_t + (VxInt32)m_pSegment->PreEntryDuration() : in_t;
}

VxInt32 CVxSegmentCtx::ClipDataToSegmentTime(VxInt32 in_t) const {
  return m_pSegment ? in_t - (VxInt32)m_pSegment->PreEntryDuration() : in_t;
}

CVxMusicTrack* CVxSegmentCtx::TrackAt(VxUInt16 in_uIndex) const {
  // A segment takes only music tracks as children.
  return m_pSegment ? static_cast<CVxMusicTrack*>(m_pSegment->Track(in_uIndex)) : nullptr;
}

// Asks the chain for the owner item's position, so the answer is 0 before an owner is set and
// again after OnStopped has detached it. The cast holds because the constructor accepts just a
// chain context as parent.
VxInt32 CVxSegmentCtx::Now() const {
  if (!m_pOwner || !m_pParentCtx) return 0;
  return static_cast<CVxChainCtx*>(m_pParentCtx)->GetSegmentPosition(m_pOwner);
}

// ---- What the sub-tracks play with ------------------------------------------------------------------

namespace {
// The lookup starts at the parent, since this context keeps no sequencer pointer of its own. The
// accessors below fall back to null, false or 0 when there is none.
CVxMatrixSequencer* SequencerOf(CVxMusicCtx* in_pParent) {
  VX_ASSERT(in_pParent);
  return in_pParent ? static_cast<CVxMatrixAwareCtx*>(in_pParent)->Sequencer() : nullptr;
}
}  // namespace

CVxRegisteredObj* CVxSegmentCtx::GameObjectPtr() const {
  const CVxMatrixSequencer* p = SequencerOf(m_pParentCtx);
  return p ? p->GameObjectPtr() : nullptr;
}

UserParams& CVxSegmentCtx::GetUserParams() const {
  static UserParams s_none;  // only when a broken tree has no sequencer
  CVxMatrixSequencer* p = SequencerOf(m_pParentCtx);
  return p ? p->GetUserParams() : s_none;
}

bool CVxSegmentCtx::PlayDirectly() const {
  const CVxMatrixSequencer* p = SequencerOf(m_pParentCtx);
  return p && p->PlayDirectly();
}

VxPlayingID CVxSegmentCtx::PlayingID() const {
  const CVxMatrixSequencer* p = SequencerOf(m_pParentCtx);
  return p ? p->PlayingID() : 0;
}

VxInt32 CVxSegmentCtx::GetClipPosition() const { return SegmentTimeToClipData(Now()); }

VxUInt32 CVxSegmentCtx::GetTimeWindowSize() const {
  const CVxMatrixSequencer* p = SequencerOf(m_pParentCtx);
  return p ? p->CurTimeWindowSize() : 0;
}

// ---- Preparing and scheduling ------------------------------------------------------------------------

VxInt32 CVxSegmentCtx::Prepare(VxInt32 in_iPosition) {
  // Stored even when there is no segment. ScheduleSequencerCmds later reads it as the position the
  // sub-tracks sound from, so a further Prepare call before that moves the start.
  m_iAudibleTime = in_iPosition;
  if (!m_pSegment) return 0;
  const VxInt32 iClip = SegmentTimeToClipData(in_iPosition);
  VxInt32 iMax = 0;
  for (VxUInt16 i = 0; i < m_pSegment->NumTracks(); ++i) {
    if (const CVxMusicTrack* pTrack = TrackAt(i)) {
      const VxInt32 iLookAhead = pTrack->ComputeMinSrcLookAhead(iClip);
      // The tracks start together, so the slowest source decides: needs of 0, 1024 and 512 samples
      // give 1024.
      if (iLookAhead > iMax) iMax = iLookAhead;
    }
  }
  return iMax;
}

void CVxSegmentCtx::AddSequencerPlayCmd(VxInt32 in_iTime, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack,
                                        const VxMusicFade& in_fade, VxInt32 in_iPosition) {
  VxMusicAction* p =
      VxNew(VxMemID_Object, VxMusicActionPlaySubTrack(in_iTime, in_pTrack, in_uSubTrack, in_fade, in_iPosition));
  // If the allocation fails nothing is queued, and the caller is not told.
  if (p) m_sequencer.ScheduleAction(p);
}

void CVxSegmentCtx::AddSequencerStopCmd(VxInt32 in_iTime, CVxSubTrackCtx* in_pCtx, const VxMusicFade& in_fade) {
  VxMusicAction* p = VxNew(VxMemID_Object, VxMusicActionStopSubTrack(in_iTime, in_pCtx, in_fade));
  if (p) m_sequencer.ScheduleAction(p);
}

void CVxSegmentCtx::ScheduleSequencerCmds() {
  // Set before the segment check and before any command is made. RescheduleSwitchTrack ignores
  // switch changes until this is true, because the first plan reads the current switch anyway.
  m_bCmdsScheduled = true;
  const VxInt32 iNow = Now();
  const VxInt32 iPosition = m_iAudibleTime;
  if (!m_pSegment) return;
  // No fade-in here. ExecutePlayCmd fills in the offset when the command runs.
  const VxMusicFade fade(0, VxCurveInterpolation_Linear, 0);
  for (VxUInt16 i = 0; i < m_pSegment->NumTracks(); ++i) {
    CVxMusicTrack* pTrack = TrackAt(i);
    if (!pTrack) continue;
    // A switch track plays the sub-tracks its switch selects; without its record it plays nothing.
    if (pTrack->GetMusicTrackType() == VxMusicTrackType_Switch) {
      const CVxSwitchTrackInfo* pInfo = GetSwitchTrackInfo(pTrack);
      if (!pInfo) continue;
      // Several sub-tracks can be active for one switch value, and each gets its own command at
      // the same time and position.
      for (VxUInt32 s = 0; s < pTrack->GetNumSubTracks(); ++s)
        if (pInfo->IsSubTrackActive((VxUInt16)s)) AddSequencerPlayCmd(iNow, pTrack, s, fade, iPosition);
      AddSwitchTrackNotif(iNow, pTrack);
      continue;
    }
    // The track is asked for its sub-track anew on each scheduling; the index is kept nowhere but
    // in the queued command.
    AddSequencerPlayCmd(iNow, pTrack, pTrack->GetNextRS(), fade, iPosition);
  }
}

// Finds a start late enough for the sources to be ready. For example, at 1000 the need is 512;
// probing 1512 asks for 800, so 1800 is probed; if that asks for 700, the loop ends and sound is
// due at 1800. The look-ahead grows on each further pass, and sums are made in 64 bits and clamped
// so that they cannot wrap.
void CVxSegmentCtx::RescheduleSequencerCmdsNow() {
  const VxInt32 iNow = Now();
  VxInt32 iLookAhead = Prepare(iNow);
  // Sounding later asks for other sources' look-ahead: take the larger until it settles.
  while (iLookAhead > 0) {
    const VxInt32 iMore = Prepare(VxTimeConv::ClampS32((VxInt64)iNow + iLookAhead));
    if (iMore <= iLookAhead) break;
    iLookAhead = iMore;
  }
  m_iAudibleTime = VxTimeConv::ClampS32((VxInt64)iNow + (iLookAhead > 0 ? iLookAhead : 0));
  ScheduleSequencerCmds();
}

// ---- The frame -----------------------------------------------------------------------------------

void CVxSegmentCtx::Process(VxInt32 in_iNow, VxUInt32 in_uFrame, VxReal32 in_fSpeed) {
  CVxMusicCtx::ProcessPrologue(in_uFrame);
  // Runs before the children's loop, so a sub-track whose play command falls in this frame can
  // already be processed in it.
  ExecuteSequencerCmds(in_iNow, in_uFrame);
  const VxInt32 iClip = SegmentTimeToClipData(in_iNow);
  for (auto it = Children().Begin(); it != Children().End();) {
    CVxSubTrackCtx* pSub = static_cast<CVxSubTrackCtx*>(*it);
    ++it;  // the child may leave during its frame
    if (pSub->RequiresProcessing()) pSub->Process(iClip, in_uFrame, in_fSpeed);
  }
  CVxMusicCtx::ProcessEpilogue();
}

void CVxSegmentCtx::ExecuteSequencerCmds(VxInt32 in_iNow, VxUInt32 in_uFrame) {
  VxMusicAction* pAction = nullptr;
  // A popped action has left the queue and belongs to this loop, which deletes it after use.
  while (m_sequencer.PopImminentAction(in_iNow, (VxInt32)in_uFrame, pAction) == VX_DataReady) {
    switch (pAction->Type()) {
      case MusicActionTypePlay:
        ExecutePlayCmd(*static_cast<VxMusicActionPlaySubTrack*>(pAction), in_iNow);
        break;
      case MusicActionTypeStop: {
        const auto* pStop = static_cast<VxMusicActionStopSubTrack*>(pAction);
        // The stop is given as an offset into the frame: with the frame at 48000 and the command
        // at 48100, the sub-track stops 100 samples in.
        pStop->pSubTrackCtx->_Stop(TransParams(pStop->fade.transitionTime, pStop->fade.eFadeCurve),
                                   (VxUInt32)(pStop->iTime - in_iNow));
        break;
      }
      case MusicActionTypeSwitchNotif: {
        const auto* pNotif = static_cast<VxMusicActionSwitchNotif*>(pAction);
        NotifySwitchTrack(*pNotif->pInfo, 813, pNotif->uPreviousSwitch, pNotif->uNewSwitch, 0);
        break;
      }
      default:
        VX_ASSERT_MSG("Invalid action");
        break;
    }
    // Must follow the execution: deleting a play command releases its track, which ExecutePlayCmd
    // still uses.
    VxDelete(VxMemID_Object, pAction);
  }
}

void CVxSegmentCtx::ExecutePlayCmd(const VxMusicActionPlaySubTrack& in_cmd, VxInt32) {
  if (!IsSubTrackPlayCmdNeeded(in_cmd.pTrack, in_cmd.uSubTrack)) return;
  CVxSubTrackCtx* pSub = GetOrCreateSubTrackCtx(in_cmd.pTrack, in_cmd.uSubTrack);
  if (!pSub) return;
  VX_ASSERT(!pSub->IsStopping());
  pSub->Prepare(SegmentTimeToClipData(in_cmd.iSegmentPosition));
  // The fade starts where the position lies from the command: the sub-track sounds from there.
  VxMusicFade fade = in_cmd.fade;
  // A command at 1000 with a position of 1800 gives an offset of 800. This replaces whatever
  // offset the command carried, including the one from a switch track's rule; the transition time
  // and curve are kept.
  fade.iFadeOffset = in_cmd.iSegmentPosition - in_cmd.iTime;
  pSub->_Play(fade);
  // When this context is already in its last frame, a sub-track started now is told to stop at the
  // same offset, so that it ends along with it.
  if (IsLastFrame()) pSub->_Stop(TransParams(), StopOffset());
}

// A context that is fading out does not count as sounding, so the answer is true.
// GetOrCreateSubTrackCtx then returns that same context as long as it is not stopping, and it is
// played again rather than doubled.
bool CVxSegmentCtx::IsSubTrackPlayCmdNeeded(const CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack) const {
  for (auto it = Children().Begin(); it != Children().End(); ++it) {
    const CVxSubTrackCtx* p = static_cast<const CVxSubTrackCtx*>(*it);
    if (p->Track() == in_pTrack && p->SubTrack() == in_uSubTrack && !p->IsStopping() && !p->HasStopTrans()) return false;
  }
  return true;
}

CVxSubTrackCtx* CVxSegmentCtx::GetOrCreateSubTrackCtx(CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack) {
  for (auto it = Children().Begin(); it != Children().End(); ++it) {
    CVxSubTrackCtx* p = static_cast<CVxSubTrackCtx*>(*it);
    if (p->Track() == in_pTrack && p->SubTrack() == in_uSubTrack && !p->IsStopping()) return p;
  }
  CVxSubTrackCtx* p = CVxSubTrackCtx::Create(this, in_pTrack, in_uSubTrack);
  if (!p) return nullptr;
  p->AddRef();  // released when the sub-track stops
  p->Init(GameObjectPtr(), GetUserParams(), PlayDirectly());
  return p;
}

// ---- Life-cycle calls ----------------------------------------------------------------------------

void CVxSegmentCtx::OnPlayed() {
  CVxMusicCtx::OnPlayed();
  // Relies on the audible time left by Prepare, which therefore has to be called with the start
  // position first.
  ScheduleSequencerCmds();
  NotifyAction(801);
}

// The extra reference keeps the object alive through the whole call, because Detach drops the
// item's reference, which may be the last one. The 802 report comes before the base call, as
// NotifyAction sends nothing for an idle context.
void CVxSegmentCtx::OnStopped() {
  AddRef();
  m_sequencer.Flush();
  if (m_pOwner) {
    NotifyAction(802);
    m_pOwner->Detach();  // clears m_pOwner and drops the item's reference
  }
  CVxMusicCtx::OnStopped();
  Release();
}

void CVxSegmentCtx::OnPaused() {
  CVxMusicCtx::OnPaused();
  if (m_pOwner) m_pOwner->OnPaused();
}

// The sub-tracks end at offset 0 and the old plan is flushed before a new one is made; otherwise
// the old commands would run beside the new ones. When the context is not playing, the queue is
// left empty here. The reference guards against children that leave during the loop.
void CVxSegmentCtx::OnEditDirty() {
  AddRef();
  for (auto it = Children().Begin(); it != Children().End();) {
    CVxChildCtx* pChild = *it;
    ++it;  // it stops and may leave
    pChild->OnLastFrame(0);
  }
  m_sequencer.Flush();
  if (IsPlaying()) {
    const CVxRegisteredObj* pObj = GameObjectPtr();
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_MusicClipsRescheduledAfterTrackEdit,
                                VX::Monitor::ErrorLevel_Message, PlayingID(),
                                pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT);
    RescheduleSequencerCmdsNow();
  }
  Release();
}

void CVxSegmentCtx::SetPBIFade(void* in_pKey, VxReal32 in_fValue) {
  // The brace lasts until the function returns, so the base class's work is done inside it under
  // the segment's ID, or 0 without a segment.
  VxDeltaMonitorObjBrace brace(m_pSegment ? m_pSegment->ID() : 0);
  CVxMusicCtx::SetPBIFade(in_pKey, in_fValue);
}

// Reports only for a segment that has a playlist item ID and whose parent node is a
// MusicRanSeqCntr. The node named in the report is that parent, not the segment.
void CVxSegmentCtx::NotifyAction(VxUInt32 in_eReason) const {
  if (IsIdle() || m_uPlaylistItemID == 0 || !m_pSegment) return;
  const CVxParameterNodeBase* pParent = m_pSegment->Parent();
  if (!pParent || pParent->NodeCategory() != VxNodeCategory_MusicRanSeqCntr) return;
  const CVxRegisteredObj* pObj = GameObjectPtr();
  VxCntrHistArray hist;
  VxMonitor::Monitor_ObjectNotif(PlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                 GetUserParams().CustomParam(), in_eReason, hist, pParent->ID(), false, 0,
                                 m_uPlaylistItemID);
}

// The segment's own ID replaces the one passed in before the question goes up the tree; in_id
// survives only when there is no segment.
VxUniqueID CVxSegmentCtx::GetPlayTargetID(VxUniqueID in_id) const {
  const VxUniqueID id = m_pSegment ? m_pSegment->ID() : in_id;
  return m_pParentCtx ? m_pParentCtx->GetPlayTargetID(id) : id;
}

// ---- Switch tracks -----------------------------------------------------------------------------------

void CVxSegmentCtx::NotifySwitchTrack(const CVxSwitchTrackInfo& in_info, VxUInt32 in_eReason, VxUInt32 in_uPrevious,
                                      VxUInt32 in_uNew, VxInt32 in_iTimeMs) const {
  // The reasons used here follow one change through its life: 811 when it is queued, then either
  // 812 when a newer change supersedes it or 813 when its time comes.
  const CVxRegisteredObj* pObj = GameObjectPtr();
  VxMonitor::Monitor_MusicTrackTransNotif(GetUserParams().PlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                          in_eReason, in_info.Track()->ID(), in_info.GameSync().id, in_uPrevious,
                                          in_uNew, in_iTimeMs);
}

void CVxSegmentCtx::AddSwitchTrackNotif(VxInt32 in_iTime, CVxMusicTrack* in_pTrack) {
  CVxSwitchTrackInfo* pInfo = GetSwitchTrackInfo(in_pTrack);
  if (!pInfo) return;
  // With notices queued at 5000 and 9000 and a new one for 7000, the first stays and the second is
  // reported as 812 and deleted. Notices of other switch tracks are left alone.
  m_sequencer.Walk([&](VxMusicAction* a) {
    if (a->Type() != MusicActionTypeSwitchNotif || a->iTime < in_iTime) return CVxMusicActionSequencer::WalkKeep;
    const auto* pOld = static_cast<const VxMusicActionSwitchNotif*>(a);
    if (pOld->pInfo != pInfo) return CVxMusicActionSequencer::WalkKeep;
    NotifySwitchTrack(*pInfo, 812, pOld->uPreviousSwitch, pOld->uNewSwitch, 0);
    return CVxMusicActionSequencer::WalkDelete;
  });
  // How far ahead the change lies; 0 for the first plan, which is made for the current time.
  const VxInt32 iMs = (VxInt32)VxTimeConv::SamplesToMilliseconds((VxInt64)in_iTime - Now());
  NotifySwitchTrack(*pInfo, 811, pInfo->PreviousSwitch(), pInfo->CurrentSwitch(), iMs);
  // The two switch values are copied into the command, so a later 812 or 813 names the same pair
  // as this 811 even if the record has moved on by then.
  VxMusicAction* p = VxNew(VxMemID_Object, VxMusicActionSwitchNotif(in_iTime, pInfo, pInfo->PreviousSwitch(),
                                                                    pInfo->CurrentSwitch()));
  if (p) m_sequencer.ScheduleAction(p);
}

// Moves a switch track to its new sub-tracks at a sync point. Each early return after the rule is
// read, apart from the full re-plan, comes before the queue is touched, so the earlier plan stays
// whole.
void CVxSegmentCtx::RescheduleSwitchTrack(CVxSwitchTrackInfo* in_pInfo) {
  if (!m_pOwner || !m_bCmdsScheduled || !m_pSegment) return;
  CVxMusicTrack* pTrack = in_pInfo->Track();
  const TrackSwitchInfo* pSwitch = pTrack->GetTrackSwitchInfo();
  if (!pSwitch) return;
  const VxMusicTrackTransRule& rule = pSwitch->rule;
  if (rule.eSyncType == SyncTypeNextSegment) return;  // the next time a segment starts
  // Nothing to cross-fade with in these states, so the whole queue, other tracks included, is
  // dropped and planned again from the stored audible time.
  if (!IsPlaying() || IsLastFrame()) {
    m_sequencer.Flush();
    ScheduleSequencerCmds();
    return;
  }
  const VxInt64 iNow = Now();
  // The old sub-tracks' fade must end at the source offset from the sync point, so the stop
  // command comes one fade time earlier. An offset of 0 and a fade of 4800 samples give -4800.
  const VxInt64 iStopOffset =
      (VxInt64)rule.iSrcFadeOffset - VxTimeConv::MillisecondsToSamplesRounded((VxReal64)rule.iSrcFadeTimeMs);
  const VxInt64 iDestOffset = rule.iDestFadeOffset;
  // The earliest sync point for which neither command would lie in the past. At 10000, with a stop
  // offset of -4800 and a destination offset of 0, that is 14800. It is kept at 0 or above because
  // the search takes an unsigned position.
  VxInt64 iEarliest = iNow;
  if (iNow - iStopOffset > iEarliest) iEarliest = iNow - iStopOffset;
  if (iNow - iDestOffset > iEarliest) iEarliest = iNow - iDestOffset;
  if (iEarliest < 0) iEarliest = 0;
  VxUInt32 uSync = 0;
  VxInt64 iLookAhead = 0;
  for (;;) {
    VxUInt32 uCue = rule.uCueFilterHash;
    if (m_pSegment->GetExitSyncPos(VxTimeConv::ClampU32(iEarliest), rule.eSyncType, uCue, false, uSync) != VX_Success)
      return;  // the plan stays as it is
    iLookAhead = pTrack->ComputeMinSrcLookAhead(SegmentTimeToClipData((VxInt32)uSync));
    // The new sub-tracks must be started their look-ahead before they sound: a later point then.
    const VxInt64 iNeed = iNow - iDestOffset + iLookAhead;
    if ((VxInt64)uSync >= iNeed) break;
    iEarliest = iNeed;
  }
  if (uSync >= m_pSegment->ActiveDuration()) return;
  // Continuing with a sync point at 16000: the stop runs at 11200, the play at 14976, and the new
  // sub-tracks sound from 16000, which is the play time plus the look-ahead.
  VxInt64 iStopTime = (VxInt64)uSync + iStopOffset;
  VxInt64 iPlayTime = (VxInt64)uSync + iDestOffset - iLookAhead;
  VX_ASSERT(iStopTime >= iNow && iPlayTime >= iNow);
  if (iStopTime < iNow) iStopTime = iNow;
  if (iPlayTime < iNow) iPlayTime = iNow;
  const VxInt32 iStop = VxTimeConv::ClampS32(iStopTime), iPlay = VxTimeConv::ClampS32(iPlayTime);
  // Cleanup goes first, so the two scheduling steps see a queue without commands the new switch
  // contradicts. The notice is set for the sync point itself, not for the stop or play time.
  CleanupSequencerCmdsOnSwitch(*in_pInfo, iStop, iPlay);
  ScheduleSequencerStopCmdsOnSwitch(
      *in_pInfo, iStop,
      VxMusicFade(rule.iSrcFadeTimeMs, (VxCurveInterpolation)rule.eSrcFadeCurve, rule.iSrcFadeOffset));
  ScheduleSequencerPlayCmdsOnSwitch(
      *in_pInfo, iPlay, VxTimeConv::ClampS32(iPlayTime + iLookAhead),
      VxMusicFade(rule.iDestFadeTimeMs, (VxCurveInterpolation)rule.eDestFadeCurve, rule.iDestFadeOffset));
  AddSwitchTrackNotif((VxInt32)uSync, pTrack);
}

// Removes what the new switch makes wrong, from the earlier of the two times on. If a switch goes
// from A to B and back before the sync point, B's queued play and A's queued stop are both
// deleted; A still sounds, needs no new play, and carries on without a break.
void CVxSegmentCtx::CleanupSequencerCmdsOnSwitch(const CVxSwitchTrackInfo& in_info, VxInt32 in_iStopTime,
                                                 VxInt32 in_iPlayTime) {
  const VxInt32 iFrom = in_iStopTime < in_iPlayTime ? in_iStopTime : in_iPlayTime;
  const CVxMusicTrack* pTrack = in_info.Track();
  m_sequencer.Walk([&](VxMusicAction* a) {
    if (a->iTime < iFrom) return CVxMusicActionSequencer::WalkKeep;
    switch (a->Type()) {
      case MusicActionTypePlay: {
        const auto* p = static_cast<const VxMusicActionPlaySubTrack*>(a);
        return p->pTrack == pTrack && !in_info.IsSubTrackActive((VxUInt16)p->uSubTrack)
                   ? CVxMusicActionSequencer::WalkDelete
                   : CVxMusicActionSequencer::WalkKeep;
      }
      case MusicActionTypeStop: {
        const CVxSubTrackCtx* pCtx = static_cast<const VxMusicActionStopSubTrack*>(a)->pSubTrackCtx;
        return pCtx->Track() == pTrack && in_info.IsSubTrackActive((VxUInt16)pCtx->SubTrack())
                   ? CVxMusicActionSequencer::WalkDelete
                   : CVxMusicActionSequencer::WalkKeep;
      }
      // Left in place for AddSwitchTrackNotif, which must still find them to report them as
      // superseded.
      case MusicActionTypeSwitchNotif: return CVxMusicActionSequencer::WalkKeep;
      default: VX_ASSERT_MSG("Invalid action"); return CVxMusicActionSequencer::WalkKeep;
    }
  });
}

// Works on the contexts that exist, not on the queue: those of this track whose sub-track is no
// longer active and which are not stopping yet.
void CVxSegmentCtx::ScheduleSequencerStopCmdsOnSwitch(const CVxSwitchTrackInfo& in_info, VxInt32 in_iStopTime,
                                                      const VxMusicFade& in_fade) {
  for (auto it = Children().Begin(); it != Children().End(); ++it) {
    CVxSubTrackCtx* pSub = static_cast<CVxSubTrackCtx*>(*it);
    if (pSub->Track() != in_info.Track() || pSub->IsStopping() || in_info.IsSubTrackActive((VxUInt16)pSub->SubTrack()))
      continue;
    bool bKept = false;
    m_sequencer.Walk([&](VxMusicAction* a) {
      if (a->Type() != MusicActionTypeStop || a->StopTarget() != pSub) return CVxMusicActionSequencer::WalkKeep;
      // An earlier stop wins and keeps its own fade. For a new stop at 12000, one queued at 9000
      // is kept and nothing is added, while one at 15000 is deleted and replaced.
      if (a->iTime <= in_iStopTime) {
        bKept = true;
        return CVxMusicActionSequencer::WalkEnd;
      }
      return CVxMusicActionSequencer::WalkDelete;
    });
    if (!bKept) AddSequencerStopCmd(in_iStopTime, pSub, in_fade);
  }
}

// An active sub-track gets a new command unless one is already queued at or before the play time
// or a context of it already sounds. A command that is kept retains its own position and fade;
// later ones are deleted.
void CVxSegmentCtx::ScheduleSequencerPlayCmdsOnSwitch(const CVxSwitchTrackInfo& in_info, VxInt32 in_iPlayTime,
                                                      VxInt32 in_iPosition, const VxMusicFade& in_fade) {
  CVxMusicTrack* pTrack = in_info.Track();
  const VxArray<VxUInt16>& active = in_info.ActiveSubTracks();
  for (VxUInt32 i = 0; i < active.Length(); ++i) {
    const VxUInt32 uSub = active[i];
    bool bKept = false;
    m_sequencer.Walk([&](VxMusicAction* a) {
      if (a->Type() != MusicActionTypePlay) return CVxMusicActionSequencer::WalkKeep;
      const auto* p = static_cast<const VxMusicActionPlaySubTrack*>(a);
      if (p->pTrack != pTrack || p->uSubTrack != uSub) return CVxMusicActionSequencer::WalkKeep;
      if (a->iTime <= in_iPlayTime) {
        bKept = true;
        return CVxMusicActionSequencer::WalkEnd;
      }
      return CVxMusicActionSequencer::WalkDelete;
    });
    // Both tests are needed: bKept covers a start still in the queue, the other a context already
    // sounding. One that is fading out does not block the new command.
    if (!bKept && IsSubTrackPlayCmdNeeded(pTrack, uSub)) AddSequencerPlayCmd(in_iPlayTime, pTrack, uSub, in_fade, in_iPosition);
  }
}
