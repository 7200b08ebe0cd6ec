#include "music/VxSubTrackCtx.h"

#include <new>

#include "base/VxAssert.h"
#include "events/VxEvent.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMidiClipCtx.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicPBI.h"
#include "music/VxSegmentCtx.h"
#include "music/VxTimeConv.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

// ---- Automations ---------------------------------------------------------------------------------

void VxMusicAutomation::Apply(VxInt32 in_t) const {
  if (!pPBI || !pCurve) return;
  pPBI->SetAutomationValue(pCurve->Type(), pCurve->Curve().Convert((VxReal32)((VxInt64)in_t - iClipStart)));
}

void VxDeleteAutomations(VxMusicAutomationList& io_list) {
  while (VxMusicAutomation* p = io_list.First()) {
    io_list.RemoveFirst();
    VxDelete(VxMemID_Object, p);
  }
}

// ---- Life ----------------------------------------------------------------------------------------

CVxSubTrackCtx* CVxSubTrackCtx::Create(CVxSegmentCtx* in_pParent, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack) {
  if (!in_pTrack) return nullptr;
  return VxNew(VxMemID_Object, CVxSubTrackCtx(in_pParent, in_pTrack, in_uSubTrack));
}

CVxSubTrackCtx::CVxSubTrackCtx(CVxSegmentCtx* in_pParent, CVxMusicTrack* in_pTrack, VxUInt32 in_uSubTrack)
    : CVxMusicCtx(in_pParent), m_pTrack(in_pTrack), m_uSubTrack(in_uSubTrack) {
  m_pTrack->AddRef();
}

CVxSubTrackCtx::~CVxSubTrackCtx() {
  Flush();
  m_pTrack->Release();
}

VXRESULT CVxSubTrackCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly) {
  return CVxMusicCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly);
}

CVxSegmentCtx* CVxSubTrackCtx::SegmentCtx() const { return static_cast<CVxSegmentCtx*>(m_pParentCtx); }

void CVxSubTrackCtx::Flush() {
  VxDeleteAutomations(m_listAutomations);
  m_sequencer.Flush();
}

void CVxSubTrackCtx::OnPlayed() {
  CVxMusicCtx::OnPlayed();
  TriggerTrackModulators(VxModulatorTriggerMode_Start);
  if (m_bCmdsScheduled) return;
  ScheduleSequencerCmds();
  m_bCmdsScheduled = true;
}

void CVxSubTrackCtx::OnTriggerModulators() {
  CVxMusicCtx::OnTriggerModulators();
  TriggerTrackModulators(VxModulatorTriggerMode_StartIfIdle);
}

void CVxSubTrackCtx::TriggerTrackModulators(VxUInt32 in_eTriggerMode) {
  CVxSegmentCtx* pSeg = SegmentCtx();
  if (!pSeg) return;
  VxModulatorTriggerParams params;
  params.pGameObj = pSeg->GameObjectPtr();
  params.playingID = pSeg->PlayingID();
  params.eTriggerMode = in_eTriggerMode;
  m_pTrack->TriggerModulators(params, &m_modulatorData, nullptr, true);
}

void CVxSubTrackCtx::OnStopped() {
  AddRef();
  Flush();
  CVxMusicCtx::OnStopped();
  if (CVxSegmentCtx* pSeg = SegmentCtx()) pSeg->RemoveReferences(this);
  if (!m_bSelfReleased) {
    m_bSelfReleased = true;
    Release();  // the reference its segment context took when it made it
  }
  Release();
}

void CVxSubTrackCtx::SetPBIFade(void* in_pKey, VxReal32 in_fValue) {
  VxDeltaMonitorObjBrace brace(m_pTrack->ID());
  CVxMusicCtx::SetPBIFade(in_pKey, in_fValue);
}

VxUniqueID CVxSubTrackCtx::GetPlayTargetID(VxUniqueID in_id) const {
  return m_pParentCtx ? m_pParentCtx->GetPlayTargetID(in_id) : in_id;
}

// ---- Scheduling ----------------------------------------------------------------------------------

VxMusicActionPlayClip* CVxSubTrackCtx::AddSequencerPlayCmd(VxInt32 in_iTime, const VxTrackSrc& in_clip,
                                                           VxUInt32 in_uPlayDuration, VxUInt32 in_uSourceOffset,
                                                           VxUInt32 in_uPlayOffset) {
  VxMusicActionPlayClip* p = VxNew(
      VxMemID_Object, VxMusicActionPlayClip(in_iTime, in_clip, in_uPlayDuration, in_uSourceOffset, in_uPlayOffset));
  if (p) m_sequencer.ScheduleAction(p);
  return p;
}

VxMusicActionStopClip* CVxSubTrackCtx::QueueStopCmdInPlaceOf(VxMusicActionPlayClip* in_pPlay, VxInt32 in_iTime,
                                                             CVxChildCtx* in_pTarget) {
  // The queue frees its actions through their base with VxDelete: any action may live in a block
  // made for a larger one, the base first in both.
  static_assert(sizeof(VxMusicActionStopClip) <= sizeof(VxMusicActionPlayClip), "a stop fits a play's block");
  static_assert(alignof(VxMusicActionStopClip) <= alignof(VxMusicActionPlayClip), "a stop fits a play's block");
  VX_ASSERT(in_pPlay->listAutomations.IsEmpty());
  void* pBlock = static_cast<VxMusicAction*>(in_pPlay);
  in_pPlay->~VxMusicActionPlayClip();
  VxMusicActionStopClip* p = new (pBlock) VxMusicActionStopClip(in_iTime, in_pTarget);
  m_sequencer.ScheduleAction(p);
  return p;
}

VxMusicActionPostEvent* CVxSubTrackCtx::AddSequencerPostEventCmd(VxInt32 in_iTime, VxUniqueID in_eventID) {
  VxMusicActionPostEvent* p = VxNew(VxMemID_Object, VxMusicActionPostEvent(in_iTime, in_eventID));
  if (p) m_sequencer.ScheduleAction(p);
  return p;
}

void CVxSubTrackCtx::ScheduleSequencerCmds() {
  const VxInt32 s = m_iStartPosition;
  for (VxUInt32 i = 0; i < m_pTrack->NumClips(); ++i) {
    const VxTrackSrc& clip = m_pTrack->Clip(i);
    if (clip.uSubTrackIndex != m_uSubTrack) continue;
    const VxInt64 iClipEnd = (VxInt64)clip.uClipStartPosition + clip.uClipDuration;
    if (const CVxMusicSource* pSrc = m_pTrack->GetSourcePtr(clip.sourceID)) {
      CVxMusicTrack::ClipStart start;
      if (CVxMusicTrack::GetClipStart(*pSrc, clip, s, start)) {
        VxMusicActionPlayClip* pPlay = AddSequencerPlayCmd(VxTimeConv::ClampS32(start.iCommandTime), clip,
                                                           start.uPlayDuration, start.uSourceOffset, start.uLookAhead);
        if (pPlay && !pSrc->IsMidi()) {
          for (VxUInt32 t = VxClipAutomationType_Volume; t <= VxClipAutomationType_FadeOut; ++t) {
            const CVxClipAutomation* pCurve = m_pTrack->GetClipAutomation(i, (VxClipAutomationType)t);
            if (!pCurve || !pCurve->IsValid()) continue;
            VxMusicAutomation* pAuto =
                VxNew(VxMemID_Object, VxMusicAutomation(pCurve, (VxInt32)clip.uClipStartPosition));
            if (pAuto) pPlay->listAutomations.AddFirst(pAuto);
          }
        }
      }
    }
    // The event of a clip that began before the start is posted at the start: its sample offset
    // in the frame cannot be negative.
    if (clip.eventID != 0 && (VxInt64)s <= iClipEnd) {
      const VxInt32 iAt = (VxInt64)clip.uClipStartPosition > s ? (VxInt32)clip.uClipStartPosition : s;
      AddSequencerPostEventCmd(iAt, clip.eventID);
    }
  }
}

// ---- The frame -----------------------------------------------------------------------------------

void CVxSubTrackCtx::Process(VxInt32 in_iClipTime, VxUInt32 in_uFrame, VxReal32 in_fSpeed) {
  CVxMusicCtx::ProcessPrologue(in_uFrame);
  ExecuteSequencerCmds(in_iClipTime, in_uFrame, in_fSpeed);
  const VxInt32 iEnd = VxTimeConv::ClampS32((VxInt64)in_iClipTime + in_uFrame);
  for (auto it = m_listAutomations.Begin(); it != m_listAutomations.End(); ++it) (*it)->Apply(iEnd);
  CVxMusicCtx::ProcessEpilogue();
}

VXRESULT CVxSubTrackCtx::ExecuteSequencerCmds(VxInt32 in_iClipTime, VxUInt32 in_uFrame, VxReal32 in_fSpeed) {
  VxMusicAction* pAction = nullptr;
  VXRESULT eRes;
  while ((eRes = m_sequencer.PopImminentAction(in_iClipTime, (VxInt32)in_uFrame, pAction)) == VX_DataReady) {
    switch (pAction->Type()) {
      case MusicActionTypePlay:
        ExecutePlayCmd(static_cast<VxMusicActionPlayClip*>(pAction), in_iClipTime, in_uFrame, in_fSpeed);
        continue;  // deleted or queued again there
      case MusicActionTypeStop:
        ExecuteStopCmd(static_cast<VxMusicActionStopClip*>(pAction), in_iClipTime, in_uFrame);
        break;
      case MusicActionTypePostEvent:
        ExecutePostEventCmd(static_cast<VxMusicActionPostEvent*>(pAction), pAction->iTime - in_iClipTime);
        break;
      default:
        VX_ASSERT_MSG("Invalid action");
        break;
    }
    VxDelete(VxMemID_Object, pAction);
  }
  return eRes;
}

void CVxSubTrackCtx::ExecutePlayCmd(VxMusicActionPlayClip* in_pAction, VxInt32 in_iClipTime, VxUInt32 in_uFrame,
                                    VxReal32 in_fSpeed) {
  const VxInt32 iOffset = in_pAction->iTime - in_iClipTime;
  const VxInt64 iFrameEnd = (VxInt64)in_iClipTime + in_uFrame;
  CVxChildCtx* pChild = nullptr;
  CVxMusicPBI* pPBI = nullptr;
  const VXRESULT eRes = CreatePlayCtx(*in_pAction, iOffset, in_fSpeed, pChild, pPBI);
  if (eRes == VX_FormatNotReady) {
    // Tried again two frames later, from as much further into the source, for as long as that is
    // still inside the clip: a source that never gets ready does not keep the clip alive past its
    // end. The retry plays without automation.
    const VxInt64 iRetry = (VxInt64)in_iClipTime + 2 * (VxInt64)in_uFrame;
    const VxTrackSrc& clip = in_pAction->clip;
    if (iRetry < (VxInt64)clip.uClipStartPosition + clip.uClipDuration) {
      VxInt64 iSource = (VxInt64)in_pAction->uSourceOffset + (iRetry - in_pAction->iTime);
      if (clip.uSrcDuration) iSource %= (VxInt64)clip.uSrcDuration;
      in_pAction->uSourceOffset = (VxUInt32)iSource;
      in_pAction->iTime = (VxInt32)iRetry;
      VxDeleteAutomations(in_pAction->listAutomations);
      m_sequencer.ScheduleAction(in_pAction);
      return;
    }
  }
  if (eRes == VX_Success && pChild) {
    VxMusicAutomationList& waiting = in_pAction->listAutomations;
    if (IsLastFrame()) {
      pChild->_Stop(StopOffset());
      while (VxMusicAutomation* pAuto = waiting.First()) {
        waiting.RemoveFirst();
        pAuto->pPBI = pPBI;
        pAuto->Apply(VxTimeConv::ClampS32(iFrameEnd));
        VxDelete(VxMemID_Object, pAuto);
      }
    } else {
      const VxTrackSrc& clip = in_pAction->clip;
      const VxInt32 iStopAt = VxTimeConv::ClampS32((VxInt64)clip.uClipStartPosition + clip.uClipDuration);
      bool bHasAutomation = false;
      while (VxMusicAutomation* pAuto = waiting.First()) {
        waiting.RemoveFirst();
        if (!pPBI) {
          VxDelete(VxMemID_Object, pAuto);
          continue;
        }
        pAuto->pPBI = pPBI;
        m_listAutomations.AddFirst(pAuto);
        bHasAutomation = true;
        if (pAuto->pCurve->Type() == VxClipAutomationType_FadeIn) pPBI->FixStartTimeForFadeIn();
        if (pAuto->pCurve->Type() == VxClipAutomationType_FadeOut) pPBI->SetFadeOut();
      }
      QueueStopCmdInPlaceOf(in_pAction, iStopAt, pChild)->bHasAutomation = bHasAutomation;
      return;
    }
  }
  VxDelete(VxMemID_Object, in_pAction);
}

void CVxSubTrackCtx::ExecuteStopCmd(VxMusicActionStopClip* in_pAction, VxInt32 in_iClipTime, VxUInt32 in_uFrame) {
  CVxChildCtx* pTarget = in_pAction->pTarget;
  pTarget->_Stop((VxUInt32)(in_pAction->iTime - in_iClipTime));
  if (in_pAction->bHasAutomation) EndAutomationsOf(pTarget, VxTimeConv::ClampS32((VxInt64)in_iClipTime + in_uFrame));
}

void CVxSubTrackCtx::EndAutomationsOf(CVxChildCtx* in_pChild, VxInt32 in_iTime) {
  auto it = m_listAutomations.BeginEx();
  while (it.pItem) {
    VxMusicAutomation* p = it.pItem;
    if (p->pPBI && static_cast<CVxChildCtx*>(p->pPBI) == in_pChild) {
      p->Apply(in_iTime);
      it = m_listAutomations.Erase(it);
      VxDelete(VxMemID_Object, p);
    } else {
      ++it;
    }
  }
}

void CVxSubTrackCtx::ExecutePostEventCmd(const VxMusicActionPostEvent* in_pAction, VxInt32 in_iOffset) {
  CVxSegmentCtx* pSeg = SegmentCtx();
  if (!pSeg) return;
  CVxRegisteredObj* pObj = pSeg->GameObjectPtr();
  const VxGameObjectID goID = pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT;
  const VxPlayingID playingID = pSeg->PlayingID();
  const VxCustomParamType& custom = pSeg->GetUserParams().CustomParam();
  CVxEvent* pEvent =
      g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(in_pAction->eventID)) : nullptr;
  if (!pEvent) {
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_EventIDNotFound, VX::Monitor::ErrorLevel_Error,
                                     in_pAction->eventID,
                                     VX::Monitor::MsgContext(playingID, goID, in_pAction->eventID, false));
    return;
  }
  VxMonitor::Monitor_EventTriggered(playingID, in_pAction->eventID, goID, custom);
  CVxEventExecution::ExecuteEvent(pEvent, pObj, goID, playingID, 0, custom, (VxUInt32)(in_iOffset > 0 ? in_iOffset : 0),
                                  false);
  pEvent->Release();
}

VXRESULT CVxSubTrackCtx::CreatePlayCtx(const VxMusicActionPlayClip& in_action, VxInt32 in_iFrameOffset,
                                       VxReal32 in_fSpeed, CVxChildCtx*& out_pCtx, CVxMusicPBI*& out_pPBI) {
  out_pCtx = nullptr;
  out_pPBI = nullptr;
  CVxMusicSource* pSrc = m_pTrack->GetSourcePtr(in_action.clip.sourceID);
  CVxSegmentCtx* pSeg = SegmentCtx();
  if (!pSrc || !pSeg) return VX_Fail;
  TransParams trans(0, VxCurveInterpolation_Linear);
  if (pSrc->IsMidi()) {
    // A MIDI clip: a clip context of the tree's clip manager, waiting the frame offset and the
    // play offset before its first sample.
    CVxMatrixAwareCtx* pTree = static_cast<CVxMatrixAwareCtx*>(pSeg->Parent());
    CVxMatrixSequencer* pSeq = pTree ? pTree->Sequencer() : nullptr;
    if (!pSeq) return VX_Fail;
    const VxInt64 iDelay = (VxInt64)in_iFrameOffset + in_action.uPlayOffset;
    CVxMidiClipCtx* pClip = nullptr;
    const VXRESULT eRes = pSeq->GetMidiClipMgr().AddClipCtx(
        this, m_pTrack, pSrc, pSeg->GameObjectPtr(), trans, pSeg->GetUserParams(), in_action.uPlayDuration,
        in_action.uSourceOffset, (VxUInt32)(iDelay > 0 ? iDelay : 0), pClip);
    out_pCtx = pClip;
    return eRes;
  }
  CVxMusicPBI* pPBI = nullptr;
  const VxInt64 iOffset = (VxInt64)in_iFrameOffset + in_action.uPlayOffset;
  const VXRESULT eRes = CVxMusicRenderer::Play(this, m_pTrack, pSrc, pSeg->GameObjectPtr(), trans, pSeg->GetUserParams(),
                                               pSeg->PlayDirectly(), in_action.clip, in_action.uSourceOffset,
                                               (VxUInt32)(iOffset > 0 ? iOffset : 0), in_fSpeed, pPBI);
  out_pCtx = pPBI;
  out_pPBI = pPBI;
  return eRes;
}

// ---- Forgetting a clip and restarting one ------------------------------------------------------------

void CVxSubTrackCtx::RemoveReferences(CVxChildCtx* in_pChild) {
  m_sequencer.ClearTargetCtx(in_pChild);
  auto it = m_listAutomations.BeginEx();
  while (it.pItem) {
    VxMusicAutomation* p = it.pItem;
    if (p->pPBI && static_cast<CVxChildCtx*>(p->pPBI) == in_pChild) {
      it = m_listAutomations.Erase(it);
      VxDelete(VxMemID_Object, p);
    } else {
      ++it;
    }
  }
}

bool CVxSubTrackCtx::GetSourceInfoForPlaybackRestart(const VxTrackSrc& in_clip, VxInt32& out_iLookAhead,
                                                     VxInt32& out_iSourceOffset) {
  VX_ASSERT(!IsIdle());
  out_iLookAhead = 0;
  out_iSourceOffset = 0;
  CVxSegmentCtx* pSeg = SegmentCtx();
  if (IsStopping() || !pSeg) return false;
  const VxTrackSrc& clip = in_clip;
  const CVxMusicSource* pSrc = m_pTrack->GetSourcePtr(clip.sourceID);
  VxInt64 iLookAhead = pSrc && pSrc->GetType() == SrcTypeFile ? pSrc->StreamingLookAhead() : 0;
  const VxInt64 iFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu;
  if (iFrame) iLookAhead = (iLookAhead + iFrame - 1) / iFrame * iFrame;
  const VxInt64 c = pSeg->GetClipPosition();
  const VxInt64 w = pSeg->GetTimeWindowSize();
  if (c + iLookAhead - w >= (VxInt64)clip.uClipStartPosition + clip.uClipDuration) return false;
  VxInt64 iOffset = c + clip.iSourceTrimOffset + iLookAhead - w - clip.uClipStartPosition;
  if (iOffset < 0) {
    VX_ASSERT(!"The look-ahead time should have compensated for the negative segment position");
    iOffset = 0;
  } else if (clip.uSrcDuration) {
    iOffset %= (VxInt64)clip.uSrcDuration;
  }
  out_iLookAhead = (VxInt32)iLookAhead;
  out_iSourceOffset = (VxInt32)iOffset;
  return true;
}
