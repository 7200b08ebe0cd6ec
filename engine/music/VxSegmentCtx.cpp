#include "music/VxSegmentCtx.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxChainCtx.h"
#include "music/VxMusicSegment.h"
#include "music/VxScheduledItem.h"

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

VxInt32 CVxSegmentCtx::Prepare(VxInt32 in_iPosition) {
  // No track asks for a source look-ahead yet: the segment sounds from the position at once.
  m_iAudibleTime = in_iPosition;
  return 0;
}

void CVxSegmentCtx::ScheduleSequencerCmds() { m_bCmdsScheduled = true; }

void CVxSegmentCtx::Process(VxInt32 in_iNow, VxUInt32 in_uFrame, VxReal32) {
  CVxMusicCtx::ProcessPrologue(in_uFrame);
  VxMusicAction* pAction = nullptr;
  while (m_sequencer.PopImminentAction(in_iNow, (VxInt32)in_uFrame, pAction) == VX_DataReady) {
    // Commands carry their own effect; none is queued without a sub-track to run it.
    VxDelete(VxMemID_Object, pAction);
  }
  CVxMusicCtx::ProcessEpilogue();
}

void CVxSegmentCtx::OnPlayed() {
  CVxMusicCtx::OnPlayed();
  ScheduleSequencerCmds();
}

void CVxSegmentCtx::OnStopped() {
  AddRef();
  m_sequencer.Flush();
  if (m_pOwner) m_pOwner->Detach();  // clears m_pOwner and drops the item's reference
  CVxMusicCtx::OnStopped();
  Release();
}

void CVxSegmentCtx::OnPaused() {
  CVxMusicCtx::OnPaused();
  if (m_pOwner) m_pOwner->OnPaused();
}

VxUniqueID CVxSegmentCtx::GetPlayTargetID(VxUniqueID in_id) const {
  const VxUniqueID id = m_pSegment ? m_pSegment->ID() : in_id;
  return m_pParentCtx ? m_pParentCtx->GetPlayTargetID(id) : id;
}
