#include "playback/VxPBI.h"

#include <cmath>
#include <cstring>

#include "bank/VxBankMgr.h"
#include "bank/VxUsageSlot.h"
#include "base/VxMath.h"
#include "containers/VxSoundBase.h"
#include "containers/VxSource.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxVPLSrcCbxNode.h"

VxUInt32 CVxPBI::m_CalSeqID = 1;

namespace {
constexpr VxUInt32 kReasonFlag = 0x01000000u;

bool IsNoteEvent(const VxMidiEventEx& in_ev) {
  const VxUInt8 t = in_ev.byType & 0xF0;
  return t == 0x80 || t == 0x90 || t == 0xA0;
}
}  // namespace

CVxPBI::CVxPBI(VxPBIParams& in_params, CVxSoundBase* in_pSound, CVxSource* in_pSource, const PriorityInfoCurrent& in_priority,
               VxUInt32 in_uSourceOffset)
    : CVxBehavioralCtx(in_params.pGameObj, in_pSound, in_params.bPlayDirectly),
      m_UserParams(in_params.userParams),
      m_pInstigator(in_params.pInstigator),
      m_pSource(in_pSource),
      m_CntrHistArray(in_params.playHistory.HistArray),
      m_uSourceOffset(in_uSourceOffset),
      m_PriorityInfoCurrent(in_priority),
      m_iFrameOffset((VxInt32)in_params.uFrameOffset),
      m_PlayTargetID(in_params.playTargetID),
      m_bRendererOwned(true),
      m_bRequiresSourceSeek(in_uSourceOffset != 0),
      m_bNeedsFadeIn(in_params.bNeedsFadeIn),
      m_bIsFirst(in_params.bIsFirst) {
  VX_ASSERT(!in_params.pGameObj || in_params.pGameObj->GetEmitter());
  if (in_params.sequenceID != 0) {
    m_PriorityInfoCurrent.key.sequenceID = in_params.sequenceID;
    m_bExemptedFromLimiter = true;
  } else {
    m_PriorityInfoCurrent.key.sequenceID = GetNewSequenceID();
  }
  if (m_PlayTargetID == 0 && m_pInstigator) m_PlayTargetID = m_pInstigator->ID();
  m_PriorityInfoCurrent.key.pipelineID = GetPipelineID();
  m_mediaFormat.channelConfig.SetStandard(4);
  // The instance's own game-sync scope: its game object, playing ID, MIDI target and note, itself.
  const bool bMidi = in_params.HasMidiEvent();
  VxMidiNoteChannelPair pair;
  if (bMidi) {
    pair.channel = in_params.midiEvent.byChan;
    if (IsNoteEvent(in_params.midiEvent)) pair.note = in_params.midiEvent.abyData[0];
  }
  const VxUniqueID midiTarget = (bMidi && m_pInstigator) ? m_pInstigator->ID() : 0;
  SetRTPCKey(VxRTPCKey(in_params.pGameObj, GetPlayingID(), midiTarget, pair, this));
  if (bMidi && (in_params.midiEvent.byType & 0xF0) == 0x90 && in_params.midiEvent.abyData[1] > 0 && g_pGameSyncMgr)
    m_bScopedGameSyncs =
        g_pGameSyncMgr->SetMidiParameterValue(129, GetRTPCKey(), (VxReal32)in_params.midiEvent.abyData[1]) == VX_Success;
}

CVxPBI::CVxPBI(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID,
               VxUniqueID in_playTargetID, VxUInt8 in_uPriority)
    : CVxBehavioralCtx(in_pNode, in_pGameObj), m_PlayTargetID(in_playTargetID), m_bRequiresPreBuffering(false) {
  VxCustomParamType custom;
  m_UserParams.Init(in_playingID, custom);
  m_PriorityInfoCurrent.key.priority = (VxReal32)in_uPriority;
  m_PriorityInfoCurrent.key.sequenceID = 0;
}

CVxPBI::~CVxPBI() {
  ClearLimiters();
  m_LimiterArray.Term();
  CVxLEngineCmds::DequeuePBI(this);
}

CVxSoundBase* CVxPBI::GetSound() const {
  return (m_pParamNode && (m_pParamNode->NodeCategory() == VxNodeCategory_Sound ||
                           m_pParamNode->NodeCategory() == VxNodeCategory_MusicTrack))
             ? static_cast<CVxSoundBase*>(m_pParamNode)
             : nullptr;
}

const VxSrcTypeInfo* CVxPBI::GetSrcTypeInfo() const {
  return m_pSource && !m_bOwnSrcTypeInfo ? m_pSource->GetSrcTypeInfo() : &m_srcTypeInfo;
}

VxUniqueID CVxPBI::GetInstigatorID() const { return m_pInstigator ? m_pInstigator->ID() : 0; }

// ---- Lifecycle -------------------------------------------------------------------------------

VXRESULT CVxPBI::Init() {
  const VXRESULT eRes = CVxBehavioralCtx::Init();
  if (eRes != VX_Success) return eRes;
  if (!PlayDirectly()) {
    CVxURenderer::AddToGlobalLimiter(this);
    m_bInGlobalLimiter = true;
    JoinLimiters();
  }
  if (GetPlayingID() == 0 || !g_pPlayingMgr) return VX_Fail;
  VxUInt32 uFlags = 0;
  const VXRESULT eReg = g_pPlayingMgr->SetPBI(GetPlayingID(), this, m_pGameObj, &uFlags);
  SetRegisteredNotif(uFlags);
  if (eReg == VX_Success && m_pSource) m_pSource->LockDataPtr(m_MediaRef);
  return eReg;
}

void CVxPBI::_InitPlay() {
  CVxSoundBase* pSound = GetSound();
  VX_ASSERT(pSound);
  if (pSound) m_LoopCount = (VxUInt16)pSound->Loop();
  if (m_bInitPlayWasCalled) return;
  m_bInitPlayWasCalled = true;
  // The 3D path starts here once paths exist.
}

VXRESULT CVxPBI::_Play(TransParams& /*in_transParams*/, bool in_bPaused, bool in_bForceSync) {
  // A fade-in (a transition time other than 0) belongs to the fades, not built yet: the voice
  // starts at full level.
  VXRESULT eRes;
  if (in_bPaused) {
    m_bWasPaused = true;
    if (m_ulPauseCount < 1) m_ulPauseCount = 1;
    eRes = Enqueue(VxLECmd::Type_PlayPaused);
  } else {
    eRes = Enqueue(VxLECmd::Type_Play);
  }
  if (eRes != VX_Success) return eRes;
  if (in_bForceSync) CVxLEngineCmds::IncrementSyncCount();
  return VX_Success;
}

void CVxPBI::Term(bool /*in_bNotStarted*/) {
  DecrementPlayCount();
  if (m_bWasPlaybackStarted) {
    Monitor(6, true);
    m_bWasPlaybackStarted = false;
  }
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
}

void CVxPBI::DecrementPlayCount() {
  if (m_bPlayCountDecremented) return;
  m_bPlayCountDecremented = true;
  if (m_bInGlobalLimiter) {
    CVxURenderer::RemoveFromGlobalLimiter(this);
    m_bInGlobalLimiter = false;
  }
  // The limiters first: a per-object limiter left empty goes with the count.
  ClearLimiters();
  if (CVxSoundBase* pSound = GetSound()) {
    CounterParameters params;
    params.pGameObj = m_pGameObj;
    params.pPBI = this;
    pSound->DecrementPlayCount(params);
  }
}

void CVxPBI::ProcessContextNotif(VxUInt32 in_eState, VxUInt32 in_eDestroyReason, VxReal32 /*in_fEstimatedLength*/) {
  if (in_eState == VxCtxState_Started) {
    m_bWasPlaybackStarted = true;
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
      _Stop();
      break;
    case 1:
      _Pause(in_cmd.transParams);
      break;
    case 2:
      _Resume(in_cmd.transParams, in_cmd.bIsMasterResume);
      break;
    case 3:
      PlayToEnd();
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
      break;  // envelope modulators: released by the modulator engine once voices carry them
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
  QueueNotif(VxCtxState_Started, 0, in_fEstimatedLength);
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

VXRESULT CVxPBI::_Resume() {
  m_bWasPaused = false;
  return Enqueue(VxLECmd::Type_Resume);
}

VXRESULT CVxPBI::_Pause(const TransParams& /*in_trans*/) {
  ++m_ulPauseCount;
  if (m_ulPauseCount > 1) return VX_Success;
  return _Pause();
}

VXRESULT CVxPBI::_Resume(const TransParams& /*in_trans*/, bool in_bMasterResume) {
  if (m_ulPauseCount == 0) return VX_Success;
  m_ulPauseCount = in_bMasterResume ? 0 : m_ulPauseCount - 1;
  if (m_ulPauseCount != 0) return VX_Success;
  return _Resume();
}

VXRESULT CVxPBI::PlayToEnd() { return Enqueue(VxLECmd::Type_StopLooping); }

void CVxPBI::_Stop() { _Stop(VxPBIStopMode_Normal, false); }

void CVxPBI::_Stop(VxPBIStopMode in_eMode, bool /*in_bHasNotStarted*/) {
  if (m_bWasStopped) return;
  m_bWasStopped = true;
  if (!m_bRendererOwned) return;
  if (m_bWasPaused) Monitor(5, m_bWasPlaybackStarted);
  Monitor(in_eMode == VxPBIStopMode_StopAndContinue ? 2 : 1, m_bWasPlaybackStarted);
  m_bWasPlaybackStarted = false;
  m_bStopNotified = true;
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

VxUInt32 CVxPBI::GetLoopEndOffsetFrames() const {
  const CVxSoundBase* pSound = GetSound();
  VX_ASSERT(m_mediaFormat.uSampleRate != 0);
  return pSound ? (VxUInt32)std::floor(pSound->LoopEndOffset() * (VxReal32)m_mediaFormat.uSampleRate + 0.5f) : 0;
}

bool CVxPBI::FindAlternateMedia() {
  if (!m_pSource || !g_pBankManager) return false;
  VxMediaRef ref;
  g_pBankManager->GetMedia(m_pSource->GetSourceID(), m_pSource->GetType(), ref, false, true);
  if (ref.pData && ref.pData != m_MediaRef.pData && ref.uSize == m_MediaRef.uSize) {
    // The voice's source reads through this reference: moving it moves the voice.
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
  return false;
}

bool CVxPBI::NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bTryAlternate, bool in_bStopImmediately) {
  const bool bAffected = IsSourceUsingThisMedia(in_pData) && (!in_bTryAlternate || !FindAlternateMedia());
  if (bAffected) {
    if (in_bStopImmediately) m_uStopOffset = 0;
    _Stop();
  }
  return bAffected;
}

// ---- Parameters and monitoring ---------------------------------------------------------------

void CVxPBI::RefreshParameters(VxInitialSoundParams* /*in_pInitialParams*/) {
  VxSoundParams params;
  for (const CVxParameterNodeBase* p = m_pParamNode; p; p = p->Parent()) {
    params.AddToVolume(p->GetAuthoredProp(VxPropID_Volume).fValue);
    params.AddToPitch(p->GetAuthoredProp(VxPropID_Pitch).fValue);
    params.AddToLPF(p->GetAuthoredProp(VxPropID_LPF).fValue);
    params.AddToHPF(p->GetAuthoredProp(VxPropID_HPF).fValue);
    if (m_bPlayDirectly) break;  // a direct play takes the node's own values only
  }
  m_EffectiveParams.Transfer(params);
  m_bAreParametersValid = true;
  m_bParamsRefreshedOnce = true;
  m_bRefreshPositioning = false;
  CalculateMutedEffectiveVolume();
}

void CVxPBI::CalculateMutedEffectiveVolume() {
  m_fMutedEffectiveVolume = m_fPlayStopFadeRatio * m_fPauseResumeFadeRatio;
  m_bMutedVolumeDirty = false;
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

// ---- Limiter membership ----------------------------------------------------------------------

void CVxPBI::JoinLimiters() {
  CVxLimiter* pGlobal = CVxURenderer::GetGlobalLimiter();
  const VxUInt32 n = m_LimiterArray.Length();
  // Without room for the global one, the node limiters still apply.
  if (n == 0 || m_LimiterArray[n - 1] != pGlobal) (void)m_LimiterArray.AddLast(pGlobal);
  for (VxUInt32 i = 0; i < m_LimiterArray.Length();) {
    CVxLimiter* l = m_LimiterArray[i];
    if (l->Add(this) != VX_Success) {
      m_LimiterArray.Erase(i);
      continue;
    }
    if (IsVirtual()) l->IncrementVirtual();
    ++i;
  }
}

void CVxPBI::UpdateLimiters() {
  if (m_LimiterArray.Length() != 0 || PlayDirectly() || m_bPlayCountDecremented) return;
  if (CVxParameterNodeBase* pNode = GetParameterNode()) {
    CounterParameters params;
    params.pGameObj = m_pGameObj;
    params.pPBI = this;
    params.fPriority = m_PriorityInfoCurrent.key.priority;
    params.pLimiters = &m_LimiterArray;
    params.bAllowKick = false;
    pNode->IncrementPlayCount(params, false, false);
  }
  JoinLimiters();
}

void CVxPBI::ClearLimiters() {
  for (VxUInt32 i = 0; i < m_LimiterArray.Length(); ++i) {
    CVxLimiter* l = m_LimiterArray[i];
    if (IsVirtual()) l->DecrementVirtual();
    l->Remove(this);
  }
  m_LimiterArray.RemoveAll();
}
