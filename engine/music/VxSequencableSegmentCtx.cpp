#include "music/VxSequencableSegmentCtx.h"

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "lower/VxLEngine.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicSegment.h"
#include "music/VxScheduleWindow.h"
#include "music/VxSegmentCtx.h"
#include "music/VxTimeConv.h"

namespace {
// Events posted by the authoring tool start a segment at its stored start position.
constexpr VxUInt32 kPostedByAuthoringTool = 0x40000000;
}  // namespace

CVxSequencableSegmentCtx::CVxSequencableSegmentCtx(CVxMusicSegment* in_pSegment, CVxMusicCtx* in_pParent)
    : CVxChainCtx(in_pParent), m_pSegment(in_pSegment) {
  if (m_pSegment) m_pSegment->AddRef();
}

CVxSequencableSegmentCtx::~CVxSequencableSegmentCtx() {
  ClearChain();
  if (m_pSegment) m_pSegment->Release();
}

CVxMusicNode* CVxSequencableSegmentCtx::Node() const { return m_pSegment; }

VxUniqueID CVxSequencableSegmentCtx::GetPlayTargetID(VxUniqueID in_id) const {
  const VxUniqueID id = m_pSegment ? m_pSegment->ID() : in_id;
  return m_pParentCtx ? m_pParentCtx->GetPlayTargetID(id) : id;
}

VXRESULT CVxSequencableSegmentCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams,
                                        bool in_bPlayDirectly) {
  const VXRESULT eInit = CVxMatrixAwareCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly);
  if (eInit != VX_Success) return eInit;
  VxInt32 iStart = -(VxInt32)m_pSegment->PreEntryDuration();
  if (IsTopLevel() && (in_rUserParams.CustomParam().ui32Reserved & kPostedByAuthoringTool))
    iStart = m_pSegment->StartPos() - (VxInt32)m_pSegment->PreEntryDuration();
  VxInt32 iLookAhead = 0;
  const VXRESULT eSetup = SetupSegmentChain(in_pGameObj, in_rUserParams, iStart, iLookAhead, in_bPlayDirectly);
  Schedule(iLookAhead);
  return eSetup;
}

VXRESULT CVxSequencableSegmentCtx::SetupSegmentChain(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams,
                                                     VxInt32 in_iStartPosition, VxInt32& out_iLookAhead,
                                                     bool in_bPlayDirectly) {
  out_iLookAhead = 0;
  const VxInt64 iEnd = (VxInt64)m_pSegment->ActiveDuration() + m_pSegment->PostExitDuration();
  if ((VxInt64)in_iStartPosition >= iEnd) return VX_Fail;
  CVxSegmentCtx* pSegCtx =
      m_pSegment->CreateLowLevelSegmentCtxAndAddRef(this, in_pGameObj, in_rUserParams, in_bPlayDirectly);
  if (!pSegCtx) return VX_Fail;
  CVxScheduledItem* pItem = EnqueueItem(0, pSegCtx);
  pSegCtx->Release();  // the item holds it now (or, without an item, it goes)
  if (!pItem) return VX_Fail;
  Schedule(0);
  VxMusicSeekInfo seek(in_iStartPosition);
  VxUInt32 uCue = 0;
  if (Prepare(nullptr, nullptr, seek, out_iLookAhead, uCue, 0, false) == CtxPrepare_Fail) return VX_Fail;
  pItem->AttachStopCmd(0, VxCurveInterpolation_Linear, VxTimeConv::ClampS32(iEnd));
  if (!EnqueueItem(m_pSegment->ActiveDuration(), nullptr)) return VX_Fail;
  return VX_Success;
}

VXRESULT CVxSequencableSegmentCtx::Seek(VxInt32 in_iPosition) {
  if (IsStopping()) return VX_Fail;
  CVxMatrixSequencer* pSeq = Sequencer();
  if (!pSeq) return VX_Fail;
  AddRef();
  for (auto it = Children().Begin(); it != Children().End();) {
    CVxChildCtx* pChild = *it;
    ++it;
    static_cast<CVxMusicCtx*>(pChild)->_Cancel();
  }
  Flush();
  VxInt32 iLookAhead = 0;
  const VXRESULT eResult =
      SetupSegmentChain(pSeq->GameObjectPtr(), pSeq->GetUserParams(), in_iPosition, iLookAhead, pSeq->PlayDirectly());
  if (eResult == VX_Success)
    Schedule(GlobalToLocalTime(pSeq->Now()) + iLookAhead);
  else
    CVxMusicCtx::_Stop(TransParams(0, VxCurveInterpolation_Linear), 0);
  Release();
  return eResult;
}

VXRESULT CVxSequencableSegmentCtx::SeekTimeAbsolute(VxInt32& io_iMs, bool in_bSnapToCue) {
  const VxInt64 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  VxInt64 iPos = (VxInt64)io_iMs * uRate / 1000;
  const VxInt64 iPreEntry = m_pSegment->PreEntryDuration();
  if (iPos < -iPreEntry) iPos = -iPreEntry;
  iPos = VxTimeConv::ClampS32(iPos);
  if (in_bSnapToCue) {
    iPos = m_pSegment->GetClosestCuePosition((VxInt32)iPos);
    if (uRate) io_iMs = (VxInt32)VxTimeConv::SamplesToMilliseconds(iPos);
  }
  return Seek((VxInt32)iPos);
}

VXRESULT CVxSequencableSegmentCtx::SeekPercent(VxReal32& io_fPercent, bool in_bSnapToCue) {
  VX_ASSERT(io_fPercent >= 0.0f && io_fPercent <= 1.0f);
  VxReal32 f = io_fPercent;
  if (!(f >= 0.0f)) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  const VxUInt32 uActive = m_pSegment->ActiveDuration();
  VxInt32 iPos = (VxInt32)((VxReal64)f * uActive);
  if (in_bSnapToCue) {
    iPos = m_pSegment->GetClosestCuePosition(iPos);
    if (uActive) io_fPercent = (VxReal32)iPos / (VxReal32)uActive;
  }
  return Seek(iPos);
}

VXRESULT CVxSequencableSegmentCtx::GetPlayingSegmentInfo(VxSegmentInfo& out_info) {
  CVxScheduleWindow window(this, true);
  if (!window.IsValid() || !window.GetScheduledItem()->SegmentCtx() || !Sequencer()) return VX_Fail;
  return window.GetScheduledItem()->GetInfo(window.ToSegmentPosition(GlobalToLocalTime(Sequencer()->Now())),
                                            out_info, Sequencer()->GetPlaybackSpeed());
}
