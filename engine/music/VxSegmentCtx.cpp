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
#include "music/VxTimeConv.h"

// ---- Commands ------------------------------------------------------------------------------------

VxMusicActionPlaySubTrack::VxMusicActionPlaySubTrack(VxInt32 in_iTime, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack,
                                                     const VxMusicFade& in_fade, VxInt32 in_iSegmentPosition)
    : VxMusicAction(in_iTime), pTrack(in_pTrack), uSubTrack(in_uSubTrack), fade(in_fade),
      iSegmentPosition(in_iSegmentPosition) {
  pTrack->AddRef();
}

VxMusicActionPlaySubTrack::~VxMusicActionPlaySubTrack() { pTrack->Release(); }

// ---- Life ----------------------------------------------------------------------------------------

CVxSegmentCtx::CVxSegmentCtx(CVxMusicSegment* in_pSegment, CVxChainCtx* in_pParent)
    : CVxMusicCtx(in_pParent), m_pSegment(in_pSegment) {
  if (m_pSegment) m_pSegment->AddRef();
}

CVxSegmentCtx::~CVxSegmentCtx() {
  m_sequencer.Flush();
  if (m_pSegment) m_pSegment->Release();
}

VXRESULT CVxSegmentCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly) {
  return CVxMusicCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly);
}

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

VxInt32 CVxSegmentCtx::Now() const {
  if (!m_pOwner || !m_pParentCtx) return 0;
  return static_cast<CVxChainCtx*>(m_pParentCtx)->GetSegmentPosition(m_pOwner);
}

// ---- What the sub-tracks play with ------------------------------------------------------------------

namespace {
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
  m_iAudibleTime = in_iPosition;
  if (!m_pSegment) return 0;
  const VxInt32 iClip = SegmentTimeToClipData(in_iPosition);
  VxInt32 iMax = 0;
  for (VxUInt16 i = 0; i < m_pSegment->NumTracks(); ++i) {
    if (const CVxMusicTrack* pTrack = TrackAt(i)) {
      const VxInt32 iLookAhead = pTrack->ComputeMinSrcLookAhead(iClip);
      if (iLookAhead > iMax) iMax = iLookAhead;
    }
  }
  return iMax;
}

void CVxSegmentCtx::AddSequencerPlayCmd(VxInt32 in_iTime, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack,
                                        const VxMusicFade& in_fade, VxInt32 in_iPosition) {
  VxMusicAction* p =
      VxNew(VxMemID_Object, VxMusicActionPlaySubTrack(in_iTime, in_pTrack, in_uSubTrack, in_fade, in_iPosition));
  if (p) m_sequencer.ScheduleAction(p);
}

void CVxSegmentCtx::AddSequencerStopCmd(VxInt32 in_iTime, CVxSubTrackCtx* in_pCtx, const VxMusicFade& in_fade) {
  VxMusicAction* p = VxNew(VxMemID_Object, VxMusicActionStopSubTrack(in_iTime, in_pCtx, in_fade));
  if (p) m_sequencer.ScheduleAction(p);
}

void CVxSegmentCtx::ScheduleSequencerCmds() {
  m_bCmdsScheduled = true;
  const VxInt32 iNow = Now();
  const VxInt32 iPosition = m_iAudibleTime;
  if (!m_pSegment) return;
  const VxMusicFade fade(0, VxCurveInterpolation_Linear, 0);
  for (VxUInt16 i = 0; i < m_pSegment->NumTracks(); ++i) {
    CVxMusicTrack* pTrack = TrackAt(i);
    if (!pTrack) continue;
    // A switch track plays the sub-tracks its switch selects; without the switch's record (not
    // made yet) it plays nothing.
    if (pTrack->GetMusicTrackType() == VxMusicTrackType_Switch) continue;
    AddSequencerPlayCmd(iNow, pTrack, pTrack->GetNextRS(), fade, iPosition);
  }
}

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
  while (m_sequencer.PopImminentAction(in_iNow, (VxInt32)in_uFrame, pAction) == VX_DataReady) {
    switch (pAction->Type()) {
      case MusicActionTypePlay:
        ExecutePlayCmd(*static_cast<VxMusicActionPlaySubTrack*>(pAction), in_iNow);
        break;
      case MusicActionTypeStop: {
        const auto* pStop = static_cast<VxMusicActionStopSubTrack*>(pAction);
        pStop->pSubTrackCtx->_Stop(TransParams(pStop->fade.transitionTime, pStop->fade.eFadeCurve),
                                   (VxUInt32)(pStop->iTime - in_iNow));
        break;
      }
      case MusicActionTypeSwitchNotif:
        break;
      default:
        VX_ASSERT_MSG("Invalid action");
        break;
    }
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
  fade.iFadeOffset = in_cmd.iSegmentPosition - in_cmd.iTime;
  pSub->_Play(fade);
  if (IsLastFrame()) pSub->_Stop(TransParams(), StopOffset());
}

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
  ScheduleSequencerCmds();
  NotifyAction(801);
}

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
  VxDeltaMonitorObjBrace brace(m_pSegment ? m_pSegment->ID() : 0);
  CVxMusicCtx::SetPBIFade(in_pKey, in_fValue);
}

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

VxUniqueID CVxSegmentCtx::GetPlayTargetID(VxUniqueID in_id) const {
  const VxUniqueID id = m_pSegment ? m_pSegment->ID() : in_id;
  return m_pParentCtx ? m_pParentCtx->GetPlayTargetID(id) : id;
}
