#include "playback/VxPBI.h"

#include <cmath>

#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayHistory.h"
#include "soundengine/VxExternalSourceArray.h"

CVxPBI::CVxPBI(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID,
               VxUniqueID in_playTargetID, VxUInt8 in_uPriority)
    : CVxBehavioralCtx(in_pNode, in_pGameObj),
      m_playingID(in_playingID),
      m_playTargetID(in_playTargetID),
      m_uPriority(in_uPriority) {}

CVxPBI::~CVxPBI() { CVxLEngineCmds::DequeuePBI(this); }

void CVxPBI::Destroy(VxUInt32 in_uReason) {
  m_pCbx = nullptr;
  if (!m_bDestroyPending) {
    m_bDestroyPending = true;
    m_uDestroyReason = in_uReason;
  }
}

VXRESULT CVxPBI::Enqueue(VxUInt32 in_eType) {
  return CVxLEngineCmds::EnqueueAction((VxLECmd::Type)in_eType, this);
}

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

VXRESULT CVxPBI::PlayToEnd() { return Enqueue(VxLECmd::Type_StopLooping); }

VXRESULT CVxPBI::SeekTimeAbsolute(VxInt32 in_iTimeMs, bool in_bSnapToMarker) {
  m_iSeekTimeMs = in_iTimeMs;
  m_bSeekPercent = false;
  m_bSnapToMarker = in_bSnapToMarker;
  return Enqueue(VxLECmd::Type_Seek);
}

VXRESULT CVxPBI::SeekPercent(VxReal32 in_fPercent, bool in_bSnapToMarker) {
  m_fSeekPercent = in_fPercent;
  m_bSeekPercent = true;
  m_bSnapToMarker = in_bSnapToMarker;
  return Enqueue(VxLECmd::Type_Seek);
}

VxInt32 CVxPBI::ScaleFrameSize(VxUInt32 in_uFrames) const {
  return (VxInt32)std::lround((double)in_uFrames * (double)m_fPlaybackSpeed);
}

void CVxPBI::Monitor(VxUInt32 in_eReason, bool /*in_bUpdateCount*/) {
  VxCustomParamType custom;
  VxCntrHistArray hist;
  VxMonitor::Monitor_ObjectNotif(m_playingID, m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT, custom,
                                 in_eReason, hist, GetSoundID(), false);
}

VxInt32 CVxPBI::GetFrameOffsetBeforeFrame() const {
  const VxReal32 fRate = m_fPlaybackSpeed > 0.0f ? m_fPlaybackSpeed : 1.0f;
  const VxReal32 fFrameSize = (VxReal32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  const VxReal32 f = ((VxReal32)m_iFrameOffset + fFrameSize * fRate) / fRate;
  const VxInt32 i = (VxInt32)std::lround(f);
  return i > 0 ? i : 0;
}

VxUInt32 CVxPBI::GetSeekPosition(VxUInt32 in_uSampleRate, bool& out_bSnap) const {
  out_bSnap = m_bSnapToMarker;
  const VxUInt64 uCore = VxAudioLibSettings::g_pipelineCoreFrequency;
  if (uCore == 0) return 0;
  return (VxUInt32)((VxUInt64)in_uSampleRate * m_uSeekCoreFrames / uCore);
}

VxUInt32 CVxPBI::GetSeekPosition(VxUInt32 in_uSampleRate, VxReal32 in_fDurationMs, bool& out_bSnap) const {
  out_bSnap = m_bSnapToMarker;
  const VxReal32 f = m_fSeekPercent * in_fDurationMs * (VxReal32)in_uSampleRate / 1000.0f;
  return f > 0.0f ? (VxUInt32)f : 0;
}
