#include "music/VxMusicPBI.h"

#include <cmath>

#include "base/VxAssert.h"
#include "lower/VxLEngine.h"
#include "monitor/VxDeltaMonitor.h"
#include "music/VxMusicEngine.h"
#include "voice/VxVPLNode.h"

namespace {
// The reason every mute-map entry of a music clip carries.
constexpr VxUInt8 kMusicMuteReason = 29;
// The frame size in source samples at a speed, rounded half away from zero.
VxInt32 ScaledFrame(VxReal32 in_fSpeed) {
  return (VxInt32)std::lround((double)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu) * (double)in_fSpeed);
}
}  // namespace

CVxMusicPBI::CVxMusicPBI(VxPBIParams& in_params, CVxMusicCtx* in_pParent, CVxSoundBase* in_pSound, CVxSource* in_pSource,
                         const VxTrackSrc& in_clip, const PriorityInfoCurrent& in_priority, VxUInt32 in_uSourceOffset,
                         VxReal32 in_fSpeed)
    : CVxPBI(in_params, in_pSound, in_pSource, in_priority, in_uSourceOffset), CVxChildCtx(in_pParent), m_clip(in_clip) {
  if (m_pParentCtx) Connect();
  SetPlaybackSpeed(in_fSpeed);
  SetRequiresPreBuffering(false);
  // Music applies a speed change at once: the resampler does not ramp it.
  SetPitchShiftType(1);
}

CVxMusicPBI::~CVxMusicPBI() {
  VX_ASSERT(m_uVirtualRefs == 0);
  if (m_pParentCtx) {
    m_pParentCtx->ForgetChild(this);
    Disconnect();  // may end the parent's tree
  }
}

void CVxMusicPBI::Term(bool in_bNotStarted) {
  if (m_pParentCtx) m_pParentCtx->ForgetChild(this);
  CVxPBI::Term(in_bNotStarted);
}

VxReal32 CVxMusicPBI::PitchOfSpeed(VxReal32 in_fSpeed) {
  // Music mostly plays at its own speed: no logarithm for every clip voice's refresh then.
  return in_fSpeed == 1.0f ? 0.0f : (VxReal32)(1200.0 * std::log2((double)in_fSpeed));
}

VxMutedMapItem CVxMusicPBI::AutomationKey(VxClipAutomationType in_eType) const {
  return VxMutedMapItem::Make(reinterpret_cast<const VxUInt8*>(this) + (VxUInt32)in_eType, false, true, kMusicMuteReason);
}

void CVxMusicPBI::SetAutomationValue(VxClipAutomationType in_eType, VxReal32 in_fValue) {
  VxDeltaMonitorSoundBrace brace(GetSoundID(), GetPipelineID());
  const VxParamUpdateSrcInfo src(VxParamUpdateSrcType_MusicAutomation, 0);
  switch (in_eType) {
    case VxClipAutomationType_Volume:
      VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, VxDeltaProp_FadeRatio, in_fValue + 1.0f);
      SetMuteMapEntry(AutomationKey(in_eType), in_fValue + 1.0f);
      break;
    case VxClipAutomationType_LPF:
      // Only the difference to the last value is added: the property carries the latest value.
      m_EffectiveParams.Accumulate(VxPropID_LPF, src, in_fValue - m_fLastLPF);
      m_fLastLPF = in_fValue;
      break;
    case VxClipAutomationType_HPF:
      m_EffectiveParams.Accumulate(VxPropID_HPF, src, in_fValue - m_fLastHPF);
      m_fLastHPF = in_fValue;
      break;
    case VxClipAutomationType_FadeIn:
    case VxClipAutomationType_FadeOut:
      VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, VxDeltaProp_FadeRatio, in_fValue);
      SetMuteMapEntry(AutomationKey(in_eType), in_fValue);
      break;
    default:
      VX_ASSERT(!"Invalid automation type");
      break;
  }
}

void CVxMusicPBI::RefreshParameters(VxInitialSoundParams* in_pInitialParams) {
  CVxPBI::RefreshParameters(in_pInitialParams);
  // The speed sets the pitch: whatever the hierarchy gave is replaced.
  m_EffectiveParams.AddToPitch(PitchOfSpeed(GetPlaybackSpeed()) - m_EffectiveParams.Pitch());
  const VxParamUpdateSrcInfo src(VxParamUpdateSrcType_MusicAutomation, 0);
  m_EffectiveParams.Accumulate(VxPropID_LPF, src, m_fLastLPF);
  m_EffectiveParams.Accumulate(VxPropID_HPF, src, m_fLastHPF);
}

void CVxMusicPBI::FixStartTimeForFadeIn() {
  if (IsPrefetched() && !RequiresSourceSeek()) return;
  const VxInt32 f = GetFrameOffset();
  VX_ASSERT(f >= 0);
  const VxInt32 n = ScaledFrame(GetPlaybackSpeed());
  if (n > 0 && f >= 0) {
    const VxInt32 r = f % n;
    const VxInt32 seek = (VxInt32)GetSourceOffset();
    if (r > n / 2 || r > seek) {
      SetFrameOffset(f + (n - r));
      SetNewSeekPosition((VxUInt32)(seek + (n - r)), false);
    } else if (r != 0) {
      SetFrameOffset(f - r);
      SetNewSeekPosition((VxUInt32)(seek - r), false);
    }
  }
  m_bStartTimeFixed = true;
}

void CVxMusicPBI::OnLastFrame(VxUInt32 in_uMusicOffset) {
  if (in_uMusicOffset != VX_NO_IN_BUFFER_STOP_REQUESTED) {
    const VxUInt32 uOut = (VxUInt32)std::lround((double)in_uMusicOffset / (double)GetPlaybackSpeed());
    if (uOut < GetStopOffset()) SetStopOffset(uOut);
  }
  const TransParams noFade;
  CVxPBI::_Stop(noFade, GetStopOffset() == VX_NO_IN_BUFFER_STOP_REQUESTED || m_bFadeOut);
}

void CVxMusicPBI::_Stop(VxPBIStopMode in_eMode, bool in_bIgnoreIfOffsetSet) {
  if (in_bIgnoreIfOffsetSet && GetStopOffset() != VX_NO_IN_BUFFER_STOP_REQUESTED) return;
  CVxPBI::_Stop(in_eMode, false);
}

VxUInt32 CVxMusicPBI::GetAndClearStopOffset() {
  const VxUInt32 u = CVxPBI::GetAndClearStopOffset();
  return m_bFadeOut ? VX_NO_IN_BUFFER_STOP_REQUESTED : u;
}

VxUInt32 CVxMusicPBI::NotifyVirtualOff(VxUInt32 in_eVirtualQueue) {
  VX_ASSERT(in_eVirtualQueue == VxVirtualQueueBehavior_FromElapsedTime);
  (void)in_eVirtualQueue;
  VxInt32 iLookAhead = 0, iSourceOffset = 0;
  if (!m_pParentCtx || !m_pParentCtx->GetSourceInfoForPlaybackRestart(m_clip, iLookAhead, iSourceOffset)) return 2;
  SetFrameOffset(iLookAhead);
  SetSourceOffsetRemainder((VxUInt32)iSourceOffset);  // the offset itself, no seek request
  return 1;
}

void CVxMusicPBI::OnPaused() { CVxPBI::_Pause(true); }

void CVxMusicPBI::OnResumed() {
  CVxPBI::_Resume();
  m_fPauseResumeFadeRatio = 1.0f;
  CalculateMutedEffectiveVolume();
}

void CVxMusicPBI::SetPBIFade(const void* in_pKey, VxReal32 in_fValue) {
  VxDeltaMonitorSoundBrace brace(GetSoundID(), GetPipelineID());
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, VxDeltaProp_FadeRatio, in_fValue);
  SetMuteMapEntry(VxMutedMapItem::Make(in_pKey, false, true, kMusicMuteReason), in_fValue);
}

void CVxMusicPBI::OnPropertyChange(VxUInt32 in_propID, VxReal32 in_fValue) {
  if (in_propID != VxPropID_PlaybackSpeed) return;
  SetPlaybackSpeed(in_fValue);
  ForceParametersDirty();
}

void CVxMusicPBI::UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetProp, VxUInt32 in_originalProp,
                                    VxReal32 in_fValue, VxReal32 in_fDelta) {
  if (in_targetProp == VxPropID_PlaybackSpeed) {
    CVxMusicRenderer::MusicNotification(false);
    return;
  }
  CVxPBI::UpdateTargetParam(io_src, in_targetProp, in_originalProp, in_fValue, in_fDelta);
}

void CVxMusicPBI::VirtualRelease() {
  VX_ASSERT(m_uVirtualRefs > 0);
  if (m_uVirtualRefs > 0) --m_uVirtualRefs;
}
