/*
 * Gives contexts on the music time line their place in time and links them to the one sequencer
 * their tree shares. A top-level context registers with the context owner, while a child copies
 * its parent's sequencer, so parents must be initialised first. Sync times add up along the parent
 * links to turn global time into local time. In a frame the prologue shifts time and cut-off, the
 * derived context does its work, and the epilogue lets the top-level context run the sequencer.
 */
#include "music/VxMatrixAwareCtx.h"

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxMonitor.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicSegment.h"
#include "music/VxScheduleWindow.h"
#include "music/VxTimeConv.h"
#include "playback/VxPlayHistory.h"

VXRESULT CVxMatrixAwareCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly) {
  CVxMusicCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly);
  if (!m_pParentCtx) {
    IVxMusicCtxOwner* pOwner = VxMusicCtxOwner::Get();
    return pOwner ? pOwner->AddChild(this, in_rUserParams, in_pGameObj, in_bPlayDirectly) : VX_Fail;
  }
  // The cast relies on the parent of a matrix-aware context being matrix-aware itself;
  // GetAbsoluteTimeOffset makes the same assumption on its way up.
  SetSequencer(static_cast<CVxMatrixAwareCtx*>(m_pParentCtx)->Sequencer());
  return VX_Success;
}

void CVxMatrixAwareCtx::SetSequencer(CVxMatrixSequencer* in_pSequencer) {
  VX_ASSERT(!m_pSequencer);
  m_pSequencer = in_pSequencer;
}

void CVxMatrixAwareCtx::Schedule(VxInt64 in_iSyncTime) {
  VX_ASSERT(in_iSyncTime >= 0);
  m_iSyncTime = in_iSyncTime;
}

// With sync times of 48000 here, 1000 in the parent and 0 at the top, the sum is 49000, so global
// time 50000 is local time 1000.
VxInt64 CVxMatrixAwareCtx::GetAbsoluteTimeOffset() const {
  VxInt64 t = 0;
  for (const CVxMatrixAwareCtx* p = this; p; p = static_cast<const CVxMatrixAwareCtx*>(p->m_pParentCtx))
    t += p->m_iSyncTime;
  return t;
}

void CVxMatrixAwareCtx::ProcessPrologue(VxInt64& io_iTime, VxUInt32& io_uFrame, VxCutoffInfo& io_cutoff) {
  io_iTime = ParentToLocalTime(io_iTime);
  // The caller's cut-off is changed in place and must move by the same offset as the time, or the
  // two could no longer be compared.
  io_cutoff.ParentToLocalTime(m_iSyncTime);
  CVxMusicCtx::ProcessPrologue(io_uFrame);
}

void CVxMatrixAwareCtx::ProcessEpilogue(VxInt64 in_iLocalTime, VxUInt32 in_uFrame) {
  // Children skip this, so the sequencer runs once per frame of the tree, in the top-level
  // context's local time.
  if (IsTopLevel() && m_pSequencer) m_pSequencer->Process(in_iLocalTime, in_uFrame);
  CVxMusicCtx::ProcessEpilogue();
}

VxUniqueID CVxMatrixAwareCtx::NodeID() const {
  const CVxMusicNode* pNode = Node();
  return pNode ? pNode->ID() : 0;
}

CVxMusicSegment* CVxMatrixAwareCtx::GetFirstSegmentNode(CVxMusicNode** out_ppParent) {
  CVxScheduleWindow window(this, true);
  if (window.IsValid()) return static_cast<CVxMusicSegment*>(window.GetNode(out_ppParent));
  if (out_ppParent) *out_ppParent = nullptr;
  return nullptr;
}

VxInt32 CVxMatrixAwareCtx::GetSilentDuration() {
  VxInt64 iPlay = 0, iAudible = 0;
  QueryLookAheadInfo(iPlay, iAudible);
  VX_ASSERT(iPlay <= iAudible);
  // A play time of 1000 and an audible time of 3000 give 2000 silent samples.
  return VxTimeConv::ClampS32(iAudible - iPlay);
}

VXRESULT CVxMatrixAwareCtx::GetPlayingSegmentInfo(VxSegmentInfo& out_info) {
  CVxScheduleWindow window(this, false);
  if (!window.IsValid() || !window.GetScheduledItem() || !m_pSequencer) return VX_Fail;
  return window.GetScheduledItem()->GetInfo(window.ToSegmentPosition(GlobalToLocalTime(m_pSequencer->Now())),
                                            out_info, m_pSequencer->GetPlaybackSpeed());
}

void CVxMatrixAwareCtx::NotifyTransport(VxUInt32 in_eReason) {
  if (!IsTopLevel() || !m_pSequencer) return;
  CVxRegisteredObj* pObj = m_pSequencer->GameObjectPtr();
  VxCntrHistArray hist;
  VxMonitor::Monitor_ObjectNotif(m_pSequencer->PlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                 m_pSequencer->GetUserParams().CustomParam(), in_eReason, hist, NodeID(), false, 0, 0);
}

void CVxMatrixAwareCtx::OnPaused() {
  // Tested before the base class changes the pause state, so a repeated pause is not posted again.
  if (!IsPaused()) NotifyTransport(3);
  CVxMusicCtx::OnPaused();
}

void CVxMatrixAwareCtx::OnResumed() {
  if (IsPaused()) NotifyTransport(4);
  CVxMusicCtx::OnResumed();
}

void CVxMatrixAwareCtx::OnStopped() {
  CVxMusicCtx::OnStopped();
  VX_ASSERT(!RequiresProcessing());
  // The sequencer hears of the stop after the base class has finished its own stop handling.
  if (IsTopLevel() && m_pSequencer) m_pSequencer->OnStopped();
}

VXRESULT CVxMatrixAwareCtx::SeekTimeAbsolute(VxInt32&, bool) {
  VX_ASSERT_MSG("Cannot seek within this type of music object");
  return VX_Fail;
}

VXRESULT CVxMatrixAwareCtx::SeekPercent(VxReal32&, bool) {
  VX_ASSERT_MSG("Cannot seek within this type of music object");
  return VX_Fail;
}
