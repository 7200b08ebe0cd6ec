#include "playback/VxPBI.h"

#include <cmath>
#include <cstring>

#include "bank/VxBankMgr.h"
#include "bank/VxUsageSlot.h"
#include "base/VxMath.h"
#include "containers/VxSoundBase.h"
#include "containers/VxSource.h"
#include "events/VxURenderer.h"
#include "gamesync/VxConversionTable.h"
#include "gamesync/VxTransitionManager.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "bus/VxBus.h"
#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "music/VxMidiNoteState.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "spatial/VxSpatialAudioVoice.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "voice/VxVPLSrcNode.h"

VxUInt32 CVxPBI::m_CalSeqID = 1;

namespace {
constexpr VxUInt32 kReasonFlag = 0x01000000u;
constexpr VxUInt32 kNoStopOffset = 0xFFFFFFFFu;
constexpr VxUInt32 kQueueFromElapsedTime = 1;  // VxVirtualQueueBehavior_FromElapsedTime

// The stop reason of a kick's origin: 0 (a minimum-time stop) 1, a node or bus limit 38, the
// global limit 39.
VxUInt32 KickReason(VxUInt32 in_eFrom) {
  switch (in_eFrom) {
    case 0:
      return 1;
    case 1:
      return 38;
    case 2:
      return 39;
    default:
      return 0;
  }
}

// Checked: the instances of tests and of other node kinds may name a node of the sound category
// that is not a sound.
CVxSoundBase* AsSound(CVxParameterNodeBase* in_pNode) {
  return (in_pNode && (in_pNode->NodeCategory() == VxNodeCategory_Sound || in_pNode->NodeCategory() == VxNodeCategory_MusicTrack))
             ? dynamic_cast<CVxSoundBase*>(in_pNode)
             : nullptr;
}

bool IsNoteEvent(const VxMidiEventEx& in_ev) {
  const VxUInt8 t = in_ev.byType & 0xF0;
  return t == 0x80 || t == 0x90 || t == 0xA0;
}

// The instance's own game-sync scope: its game object, playing ID, MIDI target and note, itself.
VxRTPCKey InstanceKey(const VxPBIParams& in_params, CVxPBI* in_pPBI) {
  const bool bMidi = in_params.HasMidiEvent();
  VxMidiNoteChannelPair pair;
  if (bMidi) {
    pair.channel = in_params.midiEvent.byChan;
    if (IsNoteEvent(in_params.midiEvent)) pair.note = in_params.midiEvent.abyData[0];
  }
  const VxUniqueID midiTarget = (bMidi && in_params.pInstigator) ? in_params.pInstigator->InstigatorID() : 0;
  return VxRTPCKey(in_params.pGameObj, in_params.userParams.PlayingID(), midiTarget, pair, in_pPBI);
}
}  // namespace

CVxPBI::CVxPBI(VxPBIParams& in_params, CVxSoundBase* in_pSound, CVxSource* in_pSource, const PriorityInfoCurrent& in_priority,
               VxUInt32 in_uSourceOffset)
    : CVxBehavioralCtx(InstanceKey(in_params, this), in_params.pGameObj, in_pSound, in_params.bPlayDirectly),
      m_UserParams(in_params.userParams),
      m_iFrameOffset((VxInt32)in_params.uFrameOffset),
      m_uSourceOffset(in_uSourceOffset),
      m_PriorityInfoCurrent(in_priority),
      m_bRequiresSourceSeek(in_uSourceOffset != 0),
      m_bNeedsFadeIn(in_params.bNeedsFadeIn),
      m_pInstigator(in_params.pInstigator),
      m_pSound(in_pSound),
      m_pSource(in_pSource),
      m_CntrHistArray(in_params.playHistory.HistArray),
      m_PlayTargetID(in_params.playTargetID),
      m_bRendererOwned(true),
      m_bIsFirst(in_params.bIsFirst) {
  m_ModulatorData.KeepPresenceMark(&m_bModulated);
  m_MidiEvent = in_params.midiEvent;
  if (in_params.pMidiNoteState) AssignMidiNoteState(in_params.pMidiNoteState);
  VX_ASSERT(!in_params.pGameObj || in_params.pGameObj->GetEmitter());
  if (in_params.sequenceID != 0) {
    m_PriorityInfoCurrent.key.sequenceID = in_params.sequenceID;
    m_bExemptedFromLimiter = true;
  } else {
    m_PriorityInfoCurrent.key.sequenceID = GetNewSequenceID();
    m_bFreshSequence = true;
    m_bDrewOwnSequence = true;
  }
  if (m_PlayTargetID == 0 && m_pInstigator) m_PlayTargetID = m_pInstigator->InstigatorID();
  m_PriorityInfoCurrent.key.pipelineID = GetPipelineID();
  m_mediaFormat.channelConfig.SetStandard(4);
  const bool bMidi = in_params.HasMidiEvent();
  if (bMidi && (in_params.midiEvent.byType & 0xF0) == 0x90 && in_params.midiEvent.abyData[1] > 0 && g_pGameSyncMgr)
    m_bScopedGameSyncs =
        g_pGameSyncMgr->SetMidiParameterValue(129, GetRTPCKey(), (VxReal32)in_params.midiEvent.abyData[1]) == VX_Success;
}

CVxPBI::CVxPBI(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID,
               VxUniqueID in_playTargetID, VxUInt8 in_uPriority)
    : CVxBehavioralCtx(in_pNode, in_pGameObj),
      m_pSound(AsSound(in_pNode)),
      m_PlayTargetID(in_playTargetID),
      m_bRequiresPreBuffering(false) {
  m_ModulatorData.KeepPresenceMark(&m_bModulated);
  VxCustomParamType custom;
  m_UserParams.Init(in_playingID, custom);
  m_PriorityInfoCurrent.key.priority = (VxReal32)in_uPriority;
  m_PriorityInfoCurrent.key.sequenceID = 0;
}

CVxPBI::~CVxPBI() {
  DetachMidiNoteState();
  m_ModulatorData.KeepPresenceMark(nullptr);  // the data goes with the context, after this block
  // An instance that never went through Term (the bare ones) still gives back what it holds:
  // the renderer's virtual counts, its limiter entries and its fades.
  Devirtualize(false);
  if (!m_LimiterArray.IsEmpty()) ClearLimiters();
  m_LimiterArray.Term();
  if (g_pTransitionManager && (m_PBTrans.pvPSTrans || m_PBTrans.pvPRTrans)) {
    for (CVxTransition** pp : {&m_PBTrans.pvPSTrans, &m_PBTrans.pvPRTrans})
      if (*pp) g_pTransitionManager->RemoveTransitionUser(*pp, this);
  }
  m_PBTrans = PlaybackTransition();
  CVxLEngineCmds::DequeuePBI(this);
}

const VxSrcTypeInfo* CVxPBI::GetSrcTypeInfo() const {
  return m_pSource && !m_bOwnSrcTypeInfo ? m_pSource->GetSrcTypeInfo() : &m_srcTypeInfo;
}

VxUniqueID CVxPBI::GetInstigatorID() const { return m_pInstigator ? m_pInstigator->InstigatorID() : 0; }

// ---- Lifecycle -------------------------------------------------------------------------------

VXRESULT CVxPBI::Init() {
  const VXRESULT eRes = CVxBehavioralCtx::Init();
  if (eRes != VX_Success) return eRes;
  InitSpatialAudioVoice();
  if (!PlayDirectly()) {
    CVxURenderer::AddToGlobalLimiter(this);
    m_bInGlobalLimiter = true;
    // The node limiters the play-count pass listed, then the global one.
    JoinLimiters();
  }
  if (GetPlayingID() == 0 || !g_pPlayingMgr) return VX_Fail;
  VxUInt32 uFlags = 0;
  const VXRESULT eReg = g_pPlayingMgr->SetPBI(GetPlayingID(), this, m_pGameObj, &uFlags);
  SetRegisteredNotif(uFlags);
  if (eReg == VX_Success && m_pSource) m_pSource->LockDataPtr(m_MediaRef);
  return eReg;
}

void CVxPBI::JoinLimiters() {
  CVxLimiter* pGlobal = CVxURenderer::GetGlobalLimiter();
  if (pGlobal && !m_LimiterArray.Exists(pGlobal)) m_LimiterArray.AddLast(pGlobal);
  for (VxUInt32 i = 0; i < m_LimiterArray.Length(); ++i) {
    CVxLimiter* p = m_LimiterArray[i];
    // An entry that cannot be stored leaves the instance out of that limiter only.
    if (p->Add(this) == VX_Success && m_bIsVirtual) p->IncrementVirtual();
  }
}

void CVxPBI::_InitPlay() {
  CVxSoundBase* pSound = GetSound();
  VX_ASSERT(pSound);
  if (pSound) m_LoopCount = (VxUInt16)pSound->Loop();
  if (m_bInitPlayWasCalled) return;
  m_bInitPlayWasCalled = true;
  StartPath();
}

VXRESULT CVxPBI::_Play(TransParams& in_transParams, bool in_bPaused, bool in_bForceSync) {
  if (in_transParams.TransitionTime != 0) {
    m_fPlayStopFadeRatio = 0.0f;
    UpdateTransition(true, VxTransTarget_Play, in_transParams);
  }
  // A time of 0 leaves a play/stop fade the instance already follows (a continuation's
  // inherited fade-in or stop fade-out) as it is: retargeting it to a 0 ms fade-in would drop
  // it with the fade at 0 and an inherited stop would never stop the item.
  VXRESULT eRes;
  if (in_bPaused || m_eInitialState == 1) {
    m_bWasPaused = true;
    if (m_ulPauseCount < 1) m_ulPauseCount = 1;
    eRes = Enqueue(VxLECmd::Type_PlayPaused);
    if (m_PBTrans.pvPSTrans && g_pTransitionManager) g_pTransitionManager->Pause(m_PBTrans.pvPSTrans);
    PausePath(true);
  } else {
    eRes = Enqueue(VxLECmd::Type_Play);
  }
  if (eRes != VX_Success) return eRes;
  if (m_eInitialState == 2) _Stop(VxPBIStopMode_Normal, false);
  if (in_bForceSync) CVxLEngineCmds::IncrementSyncCount();
  return VX_Success;
}

void CVxPBI::Term(bool /*in_bNotStarted*/) {
  DecrementPlayCount();
  DetachTransitions(true);
  if (m_bWasPlaybackStarted) {
    Monitor(6, true);
    m_bWasPlaybackStarted = false;
  }
  m_MutedMap.RemoveAll();
  if (m_pSource) m_pSource->UnLockDataPtr(m_MediaRef);
  const bool bExternal = m_pSource && m_pSource->IsExternallySupplied();
  if (bExternal) {
    VxDelete(VxMemID_Object, m_pSource);
    m_pSource = nullptr;
  }
  CVxBehavioralCtx::Term(false);
  // The values scoped to this instance go with it: its key names it, and its memory is reused.
  if (m_bScopedGameSyncs && g_pGameSyncMgr) g_pGameSyncMgr->UnsetMidiParameterValue(129, GetRTPCKey());
  m_bScopedGameSyncs = false;
  const VxPlayingID id = GetPlayingID();
  if (id != 0 && g_pPlayingMgr) g_pPlayingMgr->Remove(id, this);
  DetachMidiNoteState();
}

void CVxPBI::AssignMidiNoteState(CVxMidiNoteState* in_pState) {
  DetachMidiNoteState();
  if (!in_pState) return;
  const CVxParameterNode* pNode = m_pSound;
  const VxMidiActionType eType = pNode ? (VxMidiActionType)pNode->GetMidiNoteOffAction() : kVxMidiAction_None;
  if (in_pState->AttachPBI(eType, this) != VX_Success) return;
  in_pState->AddRef();
  m_pMidiNoteState = in_pState;
}

void CVxPBI::DetachMidiNoteState() {
  CVxMidiNoteState* pState = m_pMidiNoteState;
  if (!pState) return;
  m_pMidiNoteState = nullptr;
  pState->DetachPBI(this);
  pState->Release();
}

VxUniqueID CVxPBI::GetMidiTargetID() const { return GetRTPCKey().MidiTargetID(); }

void CVxPBI::DetachTransitions(bool in_bMonitor) {
  if (!m_PBTrans.pvPSTrans && !m_PBTrans.pvPRTrans) return;  // most voices never fade
  for (CVxTransition** pp : {&m_PBTrans.pvPSTrans, &m_PBTrans.pvPRTrans}) {
    if (!*pp) continue;
    if (in_bMonitor && m_bRendererOwned) Monitor(16, true);
    VX_ASSERT(g_pTransitionManager);
    if (g_pTransitionManager) g_pTransitionManager->RemoveTransitionUser(*pp, this);
    *pp = nullptr;
  }
}

void CVxPBI::DecrementPlayCount() {
  if (m_bIsVirtual) Devirtualize(false);
  if (m_bPlayCountDecremented) return;
  m_bPlayCountDecremented = true;
  ClearLimiters();
  if (m_bInGlobalLimiter) {
    CVxURenderer::RemoveFromGlobalLimiter(this);
    m_bInGlobalLimiter = false;
  }
  if (m_pParamNode) {
    CounterParameters params;
    params.pGameObj = m_pGameObj;
    params.pPBI = this;
    m_pParamNode->DecrementPlayCount(params);
  }
}

void CVxPBI::ProcessContextNotif(VxUInt32 in_eState, VxUInt32 in_eDestroyReason, VxReal32 in_fEstimatedLength) {
  if (in_eState == VxCtxState_Started) {
    m_bWasPlaybackStarted = true;
    PrepareSampleAccurateTransition();
    SetEstimatedLength(in_fEstimatedLength);
    return;
  }
  VX_ASSERT(in_eState == VxCtxState_Destroyed);
  if (in_eDestroyReason == DestroyReason_PlayFailed) {
    m_bWasPlaybackStarted = false;
    m_bPlayFailed = true;
    Monitor(30, true);
  }
}

void CVxPBI::ProcessCommand(ActionParams& in_cmd) {
  if (in_cmd.pGameObj && in_cmd.pGameObj != m_pGameObj) return;
  if (in_cmd.playingID && in_cmd.playingID != GetPlayingID()) return;
  switch (in_cmd.eType) {
    case 0:
      _Stop(in_cmd.transParams, true);
      break;
    case 1:
      _Pause(in_cmd.transParams);
      break;
    case 2:
      _Resume(in_cmd.transParams, in_cmd.bIsMasterResume);
      break;
    case 3:
      // The broken node: a continuous instance gives up what it would continue inside it.
      PlayToEnd(static_cast<CVxParameterNodeBase*>(in_cmd.targetNodePtr));
      break;
    case 4: {
      const SeekActionParams& seek = static_cast<const SeekActionParams&>(in_cmd);
      if (seek.bIsSeekRelativeToDuration) {
        VxReal32 f = seek.fSeekPercent;
        if (!(f >= 0.0f)) f = 0.0f;
        if (f > 1.0f) f = 1.0f;
        SeekPercent(f, seek.bSnapToMarker);
      } else {
        SeekTimeAbsolute(seek.iSeekTime < 0 ? 0 : seek.iSeekTime, seek.bSnapToMarker);
      }
      break;
    }
    case 5:
      ReleaseModulators();
      break;
    default:
      VX_ASSERT(!"Unknown command");
      break;
  }
}

// ---- Voice callbacks -------------------------------------------------------------------------

void CVxPBI::QueueNotif(VxUInt32 in_eState, VxUInt32 in_eReason, VxReal32 in_fLength) {
  if (m_bRendererOwned) CVxURenderer::EnqueueContextNotif(this, in_eState, in_eReason, in_fLength);
}

void CVxPBI::Play(VxReal32 in_fEstimatedLength) {
  m_bPlaying = true;
  m_fPlayDuration = in_fEstimatedLength;
  m_eLEState = LEState_Playing;
  if (!m_bRendererOwned) return;
  Monitor(9, true);
  // A plain instance's started notification only marks it started: that is done here, and the
  // frame's notification pass (which runs before anything reads the mark) does not visit the
  // instance a second time, a frame's voices after this one.
  if (m_bQueuesStartedNotif)
    QueueNotif(VxCtxState_Started, 0, in_fEstimatedLength);
  else
    m_bWasPlaybackStarted = true;
}

void CVxPBI::Pause() {
  m_eLEState = LEState_Paused;
  if (!m_bRendererOwned) {
    m_bWasPaused = true;
    return;
  }
  Monitor(3, true);
}

void CVxPBI::Resume() {
  m_eLEState = LEState_Playing;
  if (!m_bRendererOwned) {
    m_bWasPaused = false;
    return;
  }
  Monitor(4, true);
}

void CVxPBI::Stop() {
  m_eLEState = LEState_NotPlaying;
  if (!m_bRendererOwned) m_bWasStopped = true;
}

void CVxPBI::NotifAddedAsSA() {
  m_bAddedAsSA = true;
  m_eLEState = LEState_Playing;
}

void CVxPBI::Destroy(VxUInt32 in_uReason) {
  m_pCbx = nullptr;
  if (m_bDestroyPending) return;
  m_bDestroyPending = true;
  m_uDestroyReason = in_uReason;
  QueueNotif(VxCtxState_Destroyed, in_uReason, 0.0f);
}

// ---- Commands --------------------------------------------------------------------------------

VXRESULT CVxPBI::Enqueue(VxUInt32 in_eType) { return CVxLEngineCmds::EnqueueAction((VxLECmd::Type)in_eType, this); }

VXRESULT CVxPBI::_Play(bool in_bPaused) {
  return Enqueue((in_bPaused || m_bWasPaused) ? VxLECmd::Type_PlayPaused : VxLECmd::Type_Play);
}

VXRESULT CVxPBI::_Pause() {
  m_bWasPaused = true;
  return Enqueue(VxLECmd::Type_Pause);
}

VXRESULT CVxPBI::PlayToEnd() {
  m_LoopCount = 1;
  return Enqueue(VxLECmd::Type_StopLooping);
}

// ---- Fades ------------------------------------------------------------------------------------

void CVxPBI::UpdateTransition(bool in_bPlayStop, VxInt64 in_target, const TransParams& in_trans) {
  CVxTransition*& pSlot = in_bPlayStop ? m_PBTrans.pvPSTrans : m_PBTrans.pvPRTrans;
  const VxReal32 fEnd = (in_target == VxTransTarget_Stop || in_target == VxTransTarget_Pause) ? 0.0f : 1.0f;
  const VxUInt32 eDelta = in_bPlayStop ? 29 : 30;
  if (!g_pTransitionManager) {
    // No fades without the manager: the end applies at once.
    VxDeltaMonitorUpdateBrace brace((VxDeltaType)eDelta, GetSoundID());
    TransUpdateValue(in_target, fEnd, true);
    return;
  }
  if (pSlot) {
    g_pTransitionManager->ChangeParameter(pSlot, in_target, fEnd, in_trans.TransitionTime, in_trans.eFadeCurve,
                                          VxValueMeaning_Default);
    if (in_trans.TransitionTime == 0 && !g_pTransitionManager->ProcessingTransitions()) {
      g_pTransitionManager->RemoveTransitionUser(pSlot, this);
      pSlot = nullptr;
    }
    return;
  }
  const VxReal32 fStart = in_bPlayStop ? m_fPlayStopFadeRatio : m_fPauseResumeFadeRatio;
  const TransitionParameters tp(this, in_target, fStart, fEnd, in_trans.TransitionTime, in_trans.eFadeCurve, eDelta,
                                false, true, false);
  pSlot = g_pTransitionManager->AddTransitionToList(tp, CVxTransitionManager::TransitionCategory_Fade);
  if (pSlot) {
    if (in_bPlayStop) m_bNeedsFadeIn = in_target == VxTransTarget_Play;
    MonitorFade(14, in_trans.TransitionTime);
  } else {
    // Out of memory: the fade is skipped and its end applied now.
    VxDeltaMonitorUpdateBrace brace((VxDeltaType)eDelta, GetSoundID());
    TransUpdateValue(in_target, fEnd, true);
  }
}

void CVxPBI::TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) {
  const bool bPlayStop = in_eTarget == VxTransTarget_Play || in_eTarget == VxTransTarget_Stop;
  VxDeltaMonitorUpdateBrace brace(bPlayStop ? VxDeltaType_PlayStop : VxDeltaType_PauseResume, GetSoundID());
  VxDeltaMonitorEnabled::LogUpdate(VxDeltaProp_FadeRatio, in_fValue, GetSoundID(), GetPipelineID());
  if (bPlayStop) {
    if (in_bIsTerminated) {
      m_PBTrans.pvPSTrans = nullptr;
      if (m_bRendererOwned) Monitor(15, true);
      m_fPlayStopFadeRatio = in_fValue;
      if (in_eTarget == VxTransTarget_Stop) _Stop(VxPBIStopMode_Normal, true);
    }
    m_fPlayStopFadeRatio = in_fValue;
  } else if (in_eTarget == VxTransTarget_Pause || in_eTarget == VxTransTarget_Resume) {
    if (in_bIsTerminated) {
      m_PBTrans.pvPRTrans = nullptr;
      if (m_bRendererOwned) Monitor(15, true);
      if (in_eTarget == VxTransTarget_Pause) _Pause(true);
    }
    m_fPauseResumeFadeRatio = in_fValue;
  } else {
    VX_ASSERT(!"Unknown fade target");
    return;
  }
  m_bMutedVolumeDirty = true;
}

void CVxPBI::MonitorFade(VxUInt32 in_eReason, VxInt32 in_iValue) {
  if (!m_bRendererOwned) return;
  VxMonitor::Monitor_ObjectNotif(GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                 m_UserParams.CustomParam(), in_eReason, m_CntrHistArray, GetSoundID(), false, in_iValue, 0);
}

// ---- Stop ------------------------------------------------------------------------------------

void CVxPBI::_Stop() { _Stop(VxPBIStopMode_Normal, false); }

void CVxPBI::_Stop(const TransParams& in_trans, bool in_bUseMinTransTime) {
  // A paused or pausing voice is silent already: it stops at once.
  if (m_bWasPaused || (m_PBTrans.pvPRTrans && m_PBTrans.pvPRTrans->IsFadingOut())) {
    _Stop(VxPBIStopMode_Normal, false);
    return;
  }
  m_bStopRequested = true;
  if (in_trans.TransitionTime != 0 || m_PBTrans.pvPSTrans) UpdateTransition(true, VxTransTarget_Stop, in_trans);
  if (m_PBTrans.pvPSTrans) return;  // stopped when the fade ends
  if (m_eLEState == LEState_NotPlaying) {
    _Stop(VxPBIStopMode_Normal, true);
    return;
  }
  if (in_bUseMinTransTime || m_uStopOffset == kNoStopOffset) {
    // Without a stop offset from the caller the shortest stop is the only one left.
    StopWithMinTransTime();
    return;
  }
  // The lower engine stops the voice at the stop offset the caller set.
}

void CVxPBI::StopWithMinTransTime() {
  m_fPlayStopFadeRatio = 0.0f;
  m_fMutedEffectiveVolume = 0.0f;
  if (!m_bWasKicked) {
    m_bWasKicked = true;
    m_eKickFrom = 0;
  }
  _Stop(VxPBIStopMode_Normal, false);
}

void CVxPBI::_Stop(VxPBIStopMode in_eMode, bool /*in_bHasNotStarted*/) {
  if (m_bWasStopped) return;
  m_bWasStopped = true;
  if (in_eMode == VxPBIStopMode_StopAndContinueSequence) return;
  DetachTransitions(true);
  // A stopped voice moves no more: the path goes on only for its other users (or a walk's next
  // item, which holds it as a potential user).
  LeavePath();
  if (m_bWasPaused) {
    if (m_uStopOffset == 0) m_uStopOffset = kNoStopOffset;
    if (m_bRendererOwned) Monitor(5, true);
  }
  if (m_bRendererOwned) {
    VxUInt32 eReason = 1;
    if (m_bStoppedAndContinued || in_eMode == VxPBIStopMode_StopAndContinue)
      eReason = 2;
    else if (m_bWasKicked)
      eReason = KickReason(m_eKickFrom);
    Monitor(eReason, m_bWasPlaybackStarted);
  }
  m_bWasPlaybackStarted = false;
  m_bStopNotified = true;
}

// ---- Pause and resume ------------------------------------------------------------------------

void CVxPBI::_Pause(const TransParams& in_trans) {
  VxDeltaMonitorUpdateBrace brace(VxDeltaType_PauseResume, GetSoundID());
  VX_ASSERT(m_ulPauseCount != 0xFFFFFFFFu);
  if (m_ulPauseCount != 0xFFFFFFFFu) ++m_ulPauseCount;
  if (in_trans.TransitionTime != 0 || m_PBTrans.pvPRTrans) UpdateTransition(false, VxTransTarget_Pause, in_trans);
  if (!m_PBTrans.pvPRTrans) _Pause(m_eLEState != LEState_NotPlaying);
}

void CVxPBI::_Pause(bool in_bLowerEngineKnows) {
  if (m_bWasStopped || m_bWasPaused) return;
  if (CVxTransition* pPS = m_PBTrans.pvPSTrans)
    if (pPS->IsFadingOut() && pPS->RemainingTicks(CVxTransitionManager::Now()) == 0) return;  // it ends in this frame
  m_bWasPaused = true;
  m_ModulatorData.Pause();  // its modulators hold their value and phase while it is paused
  m_fPauseResumeFadeRatio = 0.0f;
  m_fMutedEffectiveVolume = 0.0f;
  // A running voice is paused by the lower engine itself at the end of its frame.
  if (!in_bLowerEngineKnows) Enqueue(VxLECmd::Type_Pause);
  if (m_PBTrans.pvPSTrans && g_pTransitionManager) g_pTransitionManager->Pause(m_PBTrans.pvPSTrans);
  PausePath(true);
}

VXRESULT CVxPBI::_Resume(const TransParams& in_trans, bool in_bIsMasterResume) {
  VxDeltaMonitorUpdateBrace brace(VxDeltaType_PauseResume, GetSoundID());
  if (!in_bIsMasterResume && m_ulPauseCount > 1) {
    --m_ulPauseCount;
    return VX_Success;
  }
  m_ulPauseCount = 0;
  const VXRESULT eRes = _Resume();
  if (in_trans.TransitionTime != 0 || m_PBTrans.pvPRTrans) UpdateTransition(false, VxTransTarget_Resume, in_trans);
  if (!m_PBTrans.pvPRTrans) {
    m_fPauseResumeFadeRatio = 1.0f;
    CalculateMutedEffectiveVolume();
    VxDeltaMonitorEnabled::LogUpdate(VxDeltaProp_FadeRatio, m_fPauseResumeFadeRatio, GetSoundID(), GetPipelineID());
  }
  return eRes;
}

VXRESULT CVxPBI::_Resume() {
  // Bare instances (lower-engine tests) queue the command whatever their state.
  if (m_bRendererOwned && (m_bWasStopped || !m_bWasPaused)) return VX_Success;
  if (m_bWasPaused) m_ModulatorData.Resume();
  m_bWasPaused = false;
  const VXRESULT eRes = Enqueue(VxLECmd::Type_Resume);
  if (m_PBTrans.pvPSTrans && g_pTransitionManager) g_pTransitionManager->Resume(m_PBTrans.pvPSTrans);
  PausePath(false);
  return eRes;
}

// ---- Seeks -----------------------------------------------------------------------------------

void CVxPBI::SetNewSeekPosition(VxUInt32 in_uSamples, bool in_bSnap) {
  m_uSourceOffset = in_uSamples;
  m_bSeekRelativeToDuration = false;
  SetNewSeekFlags(in_bSnap);
}

void CVxPBI::SetNewSeekPercent(VxReal32 in_fFraction, bool in_bSnap) {
  std::memcpy(&m_uSourceOffset, &in_fFraction, sizeof(VxUInt32));
  m_bSeekRelativeToDuration = true;
  SetNewSeekFlags(in_bSnap);
}

VXRESULT CVxPBI::SeekTimeAbsolute(VxInt32 in_iSamples) {
  SetNewSeekPosition((VxUInt32)in_iSamples, false);
  const VXRESULT eRes = Enqueue(VxLECmd::Type_Seek);
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  const VxInt32 iMs = uRate ? (VxInt32)std::lround((double)in_iSamples * 1000.0 / (double)uRate) : 0;
  if (m_bRendererOwned)
    VxMonitor::Monitor_ObjectNotif(GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                   m_UserParams.CustomParam(), 28, m_CntrHistArray, GetSoundID(), false, iMs, 0);
  return eRes;
}

VXRESULT CVxPBI::SeekTimeAbsolute(VxInt32 in_iTimeMs, bool in_bSnapToMarker) {
  const VxUInt64 uSamples = (VxUInt64)(in_iTimeMs < 0 ? 0 : in_iTimeMs) * VxAudioLibSettings::g_pipelineCoreFrequency / 1000u;
  SetNewSeekPosition((VxUInt32)uSamples, in_bSnapToMarker);
  const VXRESULT eRes = Enqueue(VxLECmd::Type_Seek);
  if (m_bRendererOwned)
    VxMonitor::Monitor_ObjectNotif(GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                   m_UserParams.CustomParam(), 28, m_CntrHistArray, GetSoundID(), false, in_iTimeMs, 0);
  return eRes;
}

VXRESULT CVxPBI::SeekPercent(VxReal32 in_fPercent, bool in_bSnapToMarker) {
  SetNewSeekPercent(in_fPercent, in_bSnapToMarker);
  const VXRESULT eRes = Enqueue(VxLECmd::Type_Seek);
  const VxReal32 fPct = in_fPercent * 100.0f;
  VxInt32 iBits;
  std::memcpy(&iBits, &fPct, sizeof(iBits));
  if (m_bRendererOwned)
    VxMonitor::Monitor_ObjectNotif(GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                   m_UserParams.CustomParam(), 29, m_CntrHistArray, GetSoundID(), false, iBits, 0);
  return eRes;
}

VxUInt32 CVxPBI::GetSeekPosition(VxUInt32 in_uSampleRate, bool& out_bSnap) const {
  out_bSnap = m_bSnapSeekToMarker;
  const VxUInt64 uCore = VxAudioLibSettings::g_pipelineCoreFrequency;
  if (uCore == 0) return 0;
  return (VxUInt32)((VxUInt64)in_uSampleRate * m_uSourceOffset / uCore);
}

VxUInt32 CVxPBI::GetSeekPosition(VxUInt32 in_uSampleRate, VxReal32 in_fDurationMs, bool& out_bSnap) const {
  out_bSnap = m_bSnapSeekToMarker;
  VxReal32 fFraction;
  std::memcpy(&fFraction, &m_uSourceOffset, sizeof(fFraction));
  const VxReal32 f = fFraction * in_fDurationMs * (VxReal32)in_uSampleRate / 1000.0f;
  return f > 0.0f ? (VxUInt32)f : 0;
}

// ---- Offsets and media -----------------------------------------------------------------------

VxInt32 CVxPBI::ScaleFrameSize(VxUInt32 in_uFrames) const {
  // At normal speed the product is the count itself (exact in a double), so its rounding too.
  if (m_fPlaybackSpeed == 1.0f) return (VxInt32)in_uFrames;
  return (VxInt32)std::lround((double)in_uFrames * (double)m_fPlaybackSpeed);
}

VxInt32 CVxPBI::GetFrameOffsetBeforeFrame() const {
  const VxReal32 fRate = m_fPlaybackSpeed > 0.0f ? m_fPlaybackSpeed : 1.0f;
  const VxReal32 fFrameSize = (VxReal32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  const VxReal32 f = ((VxReal32)m_iFrameOffset + fFrameSize * fRate) / fRate;
  const VxInt32 i = (VxInt32)std::lround(f);
  return i > 0 ? i : 0;
}

VxUInt32 CVxPBI::GetLoopStartOffsetFrames() const {
  const CVxSoundBase* pSound = GetSound();
  VX_ASSERT(m_mediaFormat.uSampleRate != 0);
  return pSound ? (VxUInt32)std::floor(pSound->LoopStartOffset() * (VxReal32)m_mediaFormat.uSampleRate + 0.5f) : 0;
}

VxReal32 CVxPBI::GetLoopCrossfadeSeconds() const { return m_pSound ? m_pSound->LoopCrossfadeDuration() : 0.0f; }

void CVxPBI::LoopCrossfadeCurveShape(VxUInt32& out_eIn, VxUInt32& out_eOut) const {
  out_eIn = 1;
  out_eOut = 7;
  if (m_pSound) m_pSound->LoopCrossfadeCurveShape(out_eIn, out_eOut);
}

void CVxPBI::GetTrimSeconds(VxReal32& out_fBegin, VxReal32& out_fEnd) const {
  out_fBegin = out_fEnd = 0.0f;
  if (m_pSound) m_pSound->GetTrim(out_fBegin, out_fEnd);
}

void CVxPBI::GetSourceFade(VxReal32& out_fInTime, VxUInt32& out_eInCurve, VxReal32& out_fOutTime, VxUInt32& out_eOutCurve) const {
  out_fInTime = out_fOutTime = 0.0f;
  out_eInCurve = out_eOutCurve = 1;
  if (m_pSound) m_pSound->GetFade(out_fInTime, out_eInCurve, out_fOutTime, out_eOutCurve);
}

VxUniqueID CVxPBI::GetBusOutputProfilingID() const {
  const CVxBus* pBus = GetOutputBusPtr();
  return pBus ? pBus->ID() : 0;
}

VxUInt32 CVxPBI::GetLoopEndOffsetFrames() const {
  const CVxSoundBase* pSound = GetSound();
  VX_ASSERT(m_mediaFormat.uSampleRate != 0);
  return pSound ? (VxUInt32)std::floor(pSound->LoopEndOffset() * (VxReal32)m_mediaFormat.uSampleRate + 0.5f) : 0;
}

bool CVxPBI::FindAlternateMedia() {
  if (!m_pSource || !g_pBankManager) return false;
  // The bytes are read in place by this instance's source node (its stream's cursor, and for
  // codecs that hand out pointers into the media the pitch node's held input): moving only the
  // reference would leave them reading the copy whose bank is going, which the kill record frees
  // once no reference holds its slot. A source node that cannot follow stops the instance; an
  // instance whose source node is not made yet reads nothing, and its node starts on the copy
  // the reference holds.
  CVxVPLSrcNode* pSrc = nullptr;
  if (m_pCbx)
    for (CVxVPLSrcNode* p : {m_pCbx->GetSources()[0], m_pCbx->GetSources()[1]})
      if (p && p->GetContext() == this) {
        pSrc = p;
        break;
      }
  if (pSrc && !pSrc->SupportMediaRelocation()) return false;
  VxMediaRef ref;
  g_pBankManager->GetMedia(m_pSource->GetSourceID(), m_pSource->GetType(), ref, false, true);
  VxUInt8* pOld = m_MediaRef.pData;
  bool bMoved = false;
  if (ref.pData && ref.pData != pOld && ref.uSize == m_MediaRef.uSize) {
    bMoved = !pSrc || (pOld && pSrc->RelocateMedia(ref.pData, pOld) == VX_Success);
    // A move the stream manager refused leaves the cursor where it was: the instance stops on
    // the copy it still holds.
    if (!bMoved && pSrc && pOld) pSrc->RelocateMedia(pOld, ref.pData);
  }
  if (bMoved) {
    if (pSrc && pSrc->MustRelocatePitchInputBufferOnMediaRelocation() && m_pCbx->GetCurrentPBI() == this)
      m_pCbx->RelocateMedia(ref.pData, pOld);
    if (pSrc && pSrc->MustRelocateAnalysisDataOnMediaRelocation()) pSrc->RelocateAnalysisData(ref.pData, pOld);
    m_pSource->UnLockDataPtr(m_MediaRef);
    m_MediaRef = ref;
    return true;
  }
  if (ref.pData && ref.uSize != m_MediaRef.uSize) {
    VxUInt32 bankID = 0;
    if (ref.pUsageSlot) bankID = ref.pUsageSlot->Key().bankID;
    VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_MediaDuplicationLength, VX::Monitor::ErrorLevel_Error, bankID,
                                         GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                         GetSoundID());
  }
  if (ref.pMediaHandle || ref.pUsageSlot || ref.pData) g_pBankManager->ReleaseMedia(ref);
  return false;
}

bool CVxPBI::NotifySlotUnloading(const CVxUsageSlot* in_pSlot) {
  if (m_MediaRef.pUsageSlot == in_pSlot && in_pSlot) return !FindAlternateMedia();
  // The voice's effects and source plug-ins hold media of their own.
  return in_pSlot && m_pCbx && m_pCbx->NotifySlotUnloading(in_pSlot);
}

bool CVxPBI::NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bTryAlternate, bool in_bStopImmediately) {
  const bool bAffected = (IsSourceUsingThisMedia(in_pData) && (!in_bTryAlternate || !FindAlternateMedia())) ||
                         (in_pData && m_pCbx && m_pCbx->NotifyMediaUnloading(in_pData, in_bTryAlternate));
  if (bAffected) {
    if (in_bStopImmediately) m_uStopOffset = 0;
    _Stop();
    if (g_pPendingActionMgr && m_pParamNode) g_pPendingActionMgr->StopPendingAction(m_pParamNode, nullptr, 0);
  }
  return bAffected;
}

// ---- Parameters and monitoring ---------------------------------------------------------------

void CVxPBI::ReportSpatialAudioErrorCodes() { CVxSpatialAudioVoice::ReportUnsupportedSettings(*this, GetPlayingID()); }

void CVxPBI::RefreshParameters(VxInitialSoundParams* in_pInitialParams) {
  VxDeltaMonitorSoundBrace brace(GetSoundID(), GetPipelineID());
  CVxBus* pControlBus = GetControlBus();
  bool bBusCheck = true;
  CVxParameterNodeBase* pFromNode = nullptr;
  const bool bPrecomputed = in_pInitialParams && in_pInitialParams->pFromNode &&
                            in_pInitialParams->pControlBus == pControlBus && !m_bPlayDirectly;
  if (!bPrecomputed) {
    m_EffectiveParams.ClearEx();
    RemoveAllVolatileMuteItems();
    if (pControlBus) pControlBus->GetNonMixingBusParameters(m_EffectiveParams, VxRTPCKey());
  } else {
    if (pControlBus) bBusCheck = false;
    pFromNode = in_pInitialParams->pFromNode;
    VxDeltaMonitorEnabled::LogUsePrecomputedParams(pFromNode->ID());
    m_EffectiveParams = in_pInitialParams->soundParams;
    m_ModValues = in_pInitialParams->modValues;
    const VxMutedMap& pre = in_pInitialParams->mutedMap;
    for (VxUInt32 i = 0; i < pre.Length(); ++i)
      if (!m_MutedMap.Set(pre.KeyAt(i), pre.RatioAt(i))) break;  // a short map: nothing more is copied
  }
  if (!m_bPlayDirectly) {
    // A voice has no bus volume of its own: what the control bus gave goes to the output bus.
    if (m_EffectiveParams.BusVolume() != 0.f)
      VxDeltaMonitorEnabled::LogDelta(VxDeltaType_OutputBusVolume, VxDeltaProp_OutputBusVolume, m_EffectiveParams.BusVolume());
    m_EffectiveParams.AddToOutputBusVolume(m_EffectiveParams.BusVolume());
    m_EffectiveParams.SetBusVolume(0.f);
    Refresh2DParams();
    InvalidatePrevPosParams();
    m_EffectiveParams.wanted.Clear();
    m_EffectiveParams.wanted.EnableDefaultProps();
    // Only a voice in an HDR hierarchy wants its HDR active range.
    if (!IsHDR()) m_EffectiveParams.wanted.UnsetBit(VxPropID_HDRActiveRange);
    if (m_pParamNode && pFromNode != m_pParamNode) {
      m_EffectiveParams.ResetServicedFlags();
      // The first refresh gathers the nodes whose modulators the voice starts.
      VxModulatorToTriggerArray mods;
      m_pParamNode->GetAudioParameters(m_EffectiveParams, m_MutedMap, GetRTPCKey(),
                                       m_bParamsRefreshedOnce ? nullptr : &m_ModValues,
                                       m_bParamsRefreshedOnce ? nullptr : &mods, bBusCheck, pFromNode);
      TriggerModulators(mods, true);
      mods.Term();
    }
    m_EffectiveParams.UpdateNonAdditive();
    // The walk decided the loudness normalisation (the sound's own, or the node above it that
    // overrides it): the voice's source applies the media's gain when it is set.
    m_bNormalizeLoudness = (m_EffectiveParams.flags & VxSoundParams::Flag_Normalization) != 0;
    // From the second refresh on the modulators are not read again: their stored values apply.
    if (m_bParamsRefreshedOnce) LogStoredModulatorValues();
    m_EffectiveParams.AddToVolume(m_ModValues.fVolume);
    m_EffectiveParams.AddToPitch(m_ModValues.fPitch);
    m_EffectiveParams.AddToLPF(m_ModValues.fLPF);
    m_EffectiveParams.AddToHPF(m_ModValues.fHPF);
  }
  CalculateMutedEffectiveVolume();
  // The renderer's play path read the priority just before it made the instance: nothing can
  // have moved it before this first refresh.
  if (!m_bPlayDirectly && (m_bParamsRefreshedOnce || !m_bRendererOwned)) {
    if (CVxSoundBase* pSound = GetSound()) {
      const PriorityInfo info = pSound->GetPriority(m_pGameObj);
      if (info.priority != m_PriorityInfoCurrent.info.priority || info.distanceOffset != m_PriorityInfoCurrent.info.distanceOffset) {
        m_PriorityInfoCurrent.info = info;
        UpdatePriority(info.priority);
      }
    }
  }
  m_bRefreshPositioning = false;
  m_bAreParametersValid = true;
  m_bParamsRefreshedOnce = true;
}

void CVxPBI::LogStoredModulatorValues() const {
  if (!VxDeltaMonitorEnabled::HasOpenRecord()) return;
  const struct {
    VxUInt32 uProp;
    VxReal32 fValue;
  } values[] = {{VxDeltaProp_Volume, m_ModValues.fVolume}, {VxDeltaProp_LPF, m_ModValues.fLPF}, {VxDeltaProp_HPF, m_ModValues.fHPF}};
  for (const auto& v : values)
    if (v.fValue != 0.f) VxDeltaMonitorEnabled::LogDelta(VxDeltaType_ModulatorValue, v.uProp, v.fValue);
}

void CVxPBI::RefreshNonAdditive() {
  const bool bDirty = m_EffectiveParams.IsNonAdditiveDirty();
  m_EffectiveParams.UpdateNonAdditive();
  if (bDirty) {
    m_EffectiveParams.AddToLPF(m_ModValues.fLPF);
    m_EffectiveParams.AddToHPF(m_ModValues.fHPF);
  }
}

void CVxPBI::CalculateMutedEffectiveVolume() {
  const VxReal32 f = m_MutedMap.Product() * m_fPlayStopFadeRatio * m_fPauseResumeFadeRatio;
  m_fMutedEffectiveVolume = f > 0.0f ? f : 0.0f;
  m_bMutedVolumeDirty = false;
}

void CVxPBI::UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetProp, VxUInt32 in_originalProp,
                               VxReal32 in_fValue, VxReal32 in_fDelta) {
  if (m_bPlayDirectly) return;
  VxDeltaMonitorRTPCTargetBrace brace(GetSoundID(), GetPipelineID());
  // The effect-slot bypass is the one indexed property: its slot rides above the low byte.
  switch (in_targetProp & 0xFFu) {
    case VxPropID_BusVolume:
      m_EffectiveParams.AddToOutputBusVolume(in_fDelta);
      return;
    case VxPropID_Priority: {
      // The base moves by the delta; the current priority follows as base plus the distance
      // part it had.
      const VxReal32 fBase = m_PriorityInfoCurrent.info.priority + in_fDelta;
      UpdatePriority(GetPriorityFloat() + in_fDelta);
      m_PriorityInfoCurrent.info.priority = fBase;
      return;
    }
    case 48:
    case 49:
      UpdateBypass(in_targetProp, (VxInt16)in_fDelta);
      return;
    case 54:
      return;
    default:
      CVxBehavioralCtx::UpdateTargetParam(io_src, in_targetProp, in_originalProp, in_fValue, in_fDelta);
      return;
  }
}

void CVxPBI::UpdateBypass(VxUInt32 in_ePropID, VxInt16 in_iDelta) {
  if ((in_ePropID & 0xFFu) == 49) {
    m_EffectiveParams.uBypassState = (VxUInt16)(m_EffectiveParams.uBypassState + in_iDelta);
    return;
  }
  // One slot's bypass (property 48, the slot in the index byte) is held by the voice's effect node.
  if ((in_ePropID & 0xFFu) == 48 && m_pCbx) m_pCbx->UpdateBypass((in_ePropID >> 8) & 0xFFu, in_iDelta);
}

void CVxPBI::MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bPrioritizeGameObjectSpecificItems) {
  m_MutedMap.MuteNotification(in_fRatio, in_item, in_bPrioritizeGameObjectSpecificItems);
  CalculateMutedEffectiveVolume();
  VxDeltaMonitorEnabled::LogUpdate(VxDeltaProp_FadeRatio, m_fMutedEffectiveVolume, GetSoundID(), GetPipelineID());
}

VXRESULT CVxPBI::SetMuteMapEntry(const VxMutedMapItem& in_key, VxReal32 in_fRatio) {
  VX_ASSERT(in_key.m_bIsPersistent);
  VXRESULT eRes = VX_Success;
  if (in_fRatio == 1.0f)
    m_MutedMap.Remove(in_key);
  else if (!m_MutedMap.Set(in_key, in_fRatio))
    eRes = VX_Fail;
  CalculateMutedEffectiveVolume();
  VxDeltaMonitorEnabled::LogUpdate(VxDeltaProp_FadeRatio, m_fMutedEffectiveVolume, GetSoundID(), GetPipelineID());
  return eRes;
}

void CVxPBI::GetModulatorTriggerParams(VxModulatorTriggerParams& out_params, bool in_bFirstTrigger) {
  out_params.midiEvent = m_MidiEvent;
  out_params.pMidiNoteState = m_pMidiNoteState;
  out_params.midiTargetID = GetRTPCKey().MidiTargetID();
  out_params.pGameObj = m_pGameObj;
  out_params.iFrameOffset = m_iFrameOffset;
  out_params.playingID = GetPlayingID();
  out_params.pPBI = this;
  out_params.bFirstPlay = m_bIsFirst;
  out_params.eTriggerMode = !m_bIsFirst ? 0u : (in_bFirstTrigger ? 1u : 2u);
}

void CVxPBI::TriggerModulators(const VxModulatorToTriggerArray& in_list, bool in_bFirstTrigger) {
  if (in_list.IsEmpty() || !g_pModulatorMgr) return;
  VxModulatorTriggerParams params;
  GetModulatorTriggerParams(params, in_bFirstTrigger);
  // The sources of an earlier trigger lose their transforms; the triggers give them again.
  m_ModulatorData.ClearModulationSources();
  g_pModulatorMgr->Trigger(in_list.Data(), in_list.Length(), params, &m_ModulatorData);
}

void CVxPBI::ComputeMonitoringMuteSolo(bool& out_bMute, bool& out_bSolo) const {
  bool bNodeSolo = false, bNodeMute = false;
  for (const CVxParameterNodeBase* p = m_pParamNode; p && !bNodeMute; p = p->Parent()) {
    bNodeSolo = bNodeSolo || p->IsMonitoringSolo();
    bNodeMute = bNodeMute || p->IsMonitoringMute();
  }
  const bool bObjSolo = m_pGameObj && m_pGameObj->IsSoloExplicit();
  const bool bObjMute = m_pGameObj && m_pGameObj->IsMute();
  const bool bVoiceSoloActive = CVxParameterNodeBase::IsVoiceMonitoringSoloActive();
  if (CVxParameterNodeBase::IsBusMonitoringSoloActive())
    out_bSolo = false;
  else if (bObjSolo && (!bVoiceSoloActive || bNodeSolo))
    out_bSolo = true;
  else if (bNodeSolo)
    out_bSolo = CVxRegistryMgr::IsMonitoringSoloActive() ? bObjSolo : true;
  else
    out_bSolo = false;
  if (bNodeMute || bObjMute)
    out_bMute = true;
  else if (bNodeSolo)
    out_bMute = false;
  else
    out_bMute = bVoiceSoloActive;
}

void CVxPBI::RefreshMonitoringMuteSolo() {
  if (!m_pCbx) return;
  if (const CVxBus* pBus = GetControlBus())
    m_pCbx->SetMonitoringMuteSolo_DirectOnly(pBus->IsMonitoringMute(), pBus->IsMonitoringSolo());
  bool bMute = false, bSolo = false;
  ComputeMonitoringMuteSolo(bMute, bSolo);
  m_pCbx->SetMonitoringMuteSolo_Voice(bMute, bSolo);
}

// ---- Priority, limiters and virtual voices ---------------------------------------------------

VxUInt32 CVxPBI::GetVirtualBehavior(VxUInt32& out_eVirtualQueue) const {
  if (!m_bVirtualBehaviorCached) {
    m_bVirtualBehaviorCached = true;
    VxUInt32 eBelow = 0, eQueue = 0;
    if (const CVxSoundBase* pSound = GetSound()) {
      eBelow = pSound->GetVirtualBehavior(eQueue);
      if (eBelow == VxBelowThresholdBehavior_KillIfOneShotElseVirtual)
        eBelow = pSound->IsInfiniteLooping(m_pInstigator ? m_pInstigator->InstigatorNode() : nullptr) ? VxBelowThresholdBehavior_SetAsVirtualVoice
                                                          : VxBelowThresholdBehavior_KillVoice;
    }
    m_eCachedBelowThresholdBehavior = (VxUInt8)eBelow;
    m_eCachedQueueBehavior = (VxUInt8)eQueue;
  }
  out_eVirtualQueue = m_eCachedQueueBehavior;
  return m_eCachedBelowThresholdBehavior;
}

void CVxPBI::Virtualize() {
  if (m_bIsVirtual) return;
  m_bIsVirtual = true;
  for (VxUInt32 i = 0; i < m_LimiterArray.Length(); ++i) m_LimiterArray[i]->IncrementVirtual();
  VxUInt32 eQueue = 0;
  if (GetVirtualBehavior(eQueue) == VxBelowThresholdBehavior_SetAsVirtualVoice && eQueue != kQueueFromElapsedTime)
    CVxURenderer::IncrementDangerousVirtualCount();
  CVxURenderer::IncrementVirtualCount();
}

void CVxPBI::Devirtualize(bool /*in_bAllowKick*/) {
  if (!m_bIsVirtual) return;
  m_bIsVirtual = false;
  for (VxUInt32 i = 0; i < m_LimiterArray.Length(); ++i) m_LimiterArray[i]->DecrementVirtual();
  VxUInt32 eQueue = 0;
  if (GetVirtualBehavior(eQueue) == VxBelowThresholdBehavior_SetAsVirtualVoice && eQueue != kQueueFromElapsedTime)
    CVxURenderer::DecrementDangerousVirtualCount();
  CVxURenderer::DecrementVirtualCount();
}

void CVxPBI::ForceVirtualize(VxUInt32 in_eKickFrom) {
  switch (GetVirtualBehavior()) {
    case VxBelowThresholdBehavior_KillVoice:
      Kick(in_eKickFrom);
      break;
    case VxBelowThresholdBehavior_SetAsVirtualVoice:
      ForceVirtualize();
      break;
    default:
      break;  // continue to play
  }
}

void CVxPBI::Kick(VxUInt32 in_eKickFrom) {
  if (!m_bWasKicked) {
    m_eKickFrom = (VxUInt8)in_eKickFrom;
    m_bWasKicked = true;
  }
  const TransParams noFade;
  _Stop(noFade, true);
}

void CVxPBI::VirtualizeForInterruption() {
  m_bVirtualizedForInterruption = true;
  if (GetVirtualBehavior() != VxBelowThresholdBehavior_ContinueToPlay) return;
  // The voice goes virtual and comes back where playback would be; its connections count as
  // silent in the previous frame so that it fades in again.
  m_eCachedBelowThresholdBehavior = VxBelowThresholdBehavior_SetAsVirtualVoice;
  m_eCachedQueueBehavior = kQueueFromElapsedTime;
  if (m_pCbx) m_pCbx->SetPreviousSilentOnAllConnections(true);
}

void CVxPBI::VirtualPositionUpdate() {
  VX_ASSERT(IsForcedVirtualized());
  InvalidatePrevPosParams();
  const CVxConversionTable* pCurve = DryVolumeCurve();
  if (!pCurve) return;
  VxReal32 fDistance = CVxURenderer::GetMinDistance(m_pGameObj);
  if (const CVxEmitter* pEmitter = GetEmitter()) {
    const VxReal32 fScale = pEmitter->GetScalingFactor();
    if (fScale > 0.0f) fDistance /= fScale;
  }
  UpdatePriorityWithCurve(pCurve, fDistance);
}

void CVxPBI::UpdatePriority(VxReal32 in_fPriority) {
  if (!VxMath::IsValidFloatInput(in_fPriority)) {
    m_PriorityInfoCurrent.key.SetPriority(in_fPriority);  // posts 151 and keeps the value
    return;
  }
  if (in_fPriority < 0.0f) in_fPriority = 0.0f;
  if (in_fPriority > 100.0f) in_fPriority = 100.0f;
  if (in_fPriority == m_PriorityInfoCurrent.key.priority) return;
  for (VxUInt32 i = 0; i < m_LimiterArray.Length(); ++i) m_LimiterArray[i]->Update(in_fPriority, this);
  m_PriorityInfoCurrent.key.priority = in_fPriority;
}

const CVxConversionTable* CVxPBI::DryVolumeCurve() const {
  const CVxAttenuation* pAtt = m_posParams._GetRawAttenuation();
  return pAtt ? pAtt->GetCurve(AttenuationCurveID_VolumeDry) : nullptr;
}

void CVxPBI::UpdatePriorityWithDistance(CVxAttenuation* in_pAttenuation, VxReal32 in_fDistance) {
  UpdatePriorityWithCurve(in_pAttenuation ? in_pAttenuation->GetCurve(AttenuationCurveID_VolumeDry) : nullptr, in_fDistance);
}

bool CVxPBI::DistancePriorityChanges(const CVxAttenuation* in_pAttenuation, VxReal32 in_fDistance) const {
  const CVxConversionTable* pCurve = in_pAttenuation ? in_pAttenuation->GetCurve(AttenuationCurveID_VolumeDry) : nullptr;
  if (!pCurve) return false;
  // What UpdatePriority makes of the value: a bad one is reported, a good one clamped.
  VxReal32 f = m_PriorityInfoCurrent.BasePriority() + ComputePriorityOffset(in_fDistance, pCurve);
  if (!VxMath::IsValidFloatInput(f)) return true;
  if (f < 0.0f) f = 0.0f;
  if (f > 100.0f) f = 100.0f;
  return f != m_PriorityInfoCurrent.key.priority;
}

void CVxPBI::UpdatePriorityWithCurve(const CVxConversionTable* in_pVolumeDryCurve, VxReal32 in_fDistance) {
  if (!in_pVolumeDryCurve) return;
  UpdatePriority(m_PriorityInfoCurrent.BasePriority() + ComputePriorityOffset(in_fDistance, in_pVolumeDryCurve));
}

VxReal32 CVxPBI::ComputePriorityOffset(VxReal32 in_fDistance, const CVxConversionTable* in_pVolumeDryCurve) const {
  VX_ASSERT(in_pVolumeDryCurve);
  const VxReal32 fOffset = m_PriorityInfoCurrent.DistanceOffset();
  if (!in_pVolumeDryCurve || fOffset == 0.0f) return 0.0f;
  const VxReal32 fMax = in_pVolumeDryCurve->GetLastPoint().From;
  if (in_fDistance < fMax && fMax > 0.0f) return fOffset * in_fDistance / fMax;
  return fOffset;
}

VxUInt8 CVxPBI::ComputePriorityWithDistance(VxReal32 in_fDistance) const {
  VxReal32 f = m_PriorityInfoCurrent.BasePriority();
  if (const CVxConversionTable* pCurve = DryVolumeCurve()) {
    f += ComputePriorityOffset(in_fDistance, pCurve);
    if (f < 0.0f) f = 0.0f;
    if (f > 100.0f) f = 100.0f;
  }
  return (VxUInt8)f;
}

void CVxPBI::UpdateLimiters() {
  if (!m_LimiterArray.IsEmpty() || PlayDirectly()) return;
  if (m_pParamNode) {
    CounterParameters params;
    params.pGameObj = m_pGameObj;
    params.pPBI = this;
    params.pLimiters = &m_LimiterArray;
    params.fPriority = GetPriorityFloat();
    params.bAllowKick = false;
    m_pParamNode->IncrementPlayCount(params, false, false);
  }
  JoinLimiters();
}

void CVxPBI::ClearLimiters() {
  for (VxUInt32 i = 0; i < m_LimiterArray.Length(); ++i) {
    CVxLimiter* p = m_LimiterArray[i];
    if (m_bIsVirtual) p->DecrementVirtual();
    p->Remove(this);
  }
  m_LimiterArray.RemoveAll();
}

void CVxPBI::Monitor(VxUInt32 in_eReason, bool in_bUpdateCount) {
  if (!m_bInitPlayWasCalled && m_bRendererOwned) {
    VX_ASSERT(in_eReason != 2 && in_eReason != 7);
    if (in_eReason == 2 || in_eReason == 7) return;
    if (in_eReason == 1 || in_eReason == 6) in_eReason = 31;
  }
  if (in_bUpdateCount) in_eReason |= kReasonFlag;
  VxMonitor::Monitor_ObjectNotif(GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                 m_UserParams.CustomParam(), in_eReason, m_CntrHistArray, GetSoundID(), false, 0, 0);
}
