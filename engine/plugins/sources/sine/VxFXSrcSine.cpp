/*
 * Plays a sine oscillator until the loop count times the duration in frames is used up. Frequency
 * and duration are turned into derived values, which are refreshed when the parameter object
 * raises their change flags; the gain is read directly on each call. Lengths are kept in multiples
 * of four because the oscillator writes four samples at a time.
 */
#include "plugins/sources/sine/VxFXSrcSine.h"

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/sources/common/VxSourcePluginUtils.h"
#include "plugins/sources/sine/VxFXSrcSineParams.h"

VX::IVxPlugin* CreateSineSource(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxFXSrcSine>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxFXSrcSine::Init(VX::IVxPluginMemAlloc*, VX::IVxSourcePluginContext* in_pContext,
                            VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  VX_ASSERT(NULL != in_pParams);
  m_pParams = static_cast<CVxFxSrcSineParams*>(in_pParams);
  if (!m_pParams) return VX_Fail;
  VX::SRC::SetOutputChannelMask(io_format, m_pParams->uChannelMask);
  // Starting from the current gain keeps the first buffer from ramping up from 0.
  m_fPrevGain = m_pParams->fGain;
  m_sNumLoops = in_pContext ? (VxInt16)in_pContext->GetNumLoops() : 1;
  m_uPosition = 0;
  m_uSampleRate = io_format.uSampleRate;
  UpdateDuration();
  // Setup stores the rate that SetFrequency divides by, so it must come before UpdateFrequency.
  m_osc.Setup((VxReal32)m_uSampleRate);
  UpdateFrequency();
  m_pParams->uChangeFlags = 0;
  return VX_Success;
}

VXRESULT CVxFXSrcSine::Term(VX::IVxPluginMemAlloc* in_pAllocator) { return VX::FX::VxFxDelete(in_pAllocator, this); }

VXRESULT CVxFXSrcSine::Reset() {
  m_uPosition = 0;
  return VX_Success;
}

VXRESULT CVxFXSrcSine::GetPluginInfo(VxPluginInfo& out_rPluginInfo) { return VX::SRC::GetSourcePluginInfo(out_rPluginInfo); }

void CVxFXSrcSine::UpdateDuration() {
  const VxReal32 fFrames = m_pParams->fDuration * (VxReal32)m_uSampleRate;
  // The cap stops short of 0xFFFFFFFF because adding 3 to that would wrap and round the length to
  // 0. A negative or NaN product gives 0.
  const VxUInt32 uFrames = fFrames > 0.0f ? (fFrames < 4294967040.0f ? (VxUInt32)fFrames : 0xFFFFFFF0u) : 0;
  // Rounds up to a multiple of four: 4410 frames become 4412.
  m_uDurationFrames = (uFrames + 3) & ~3u;
}

void CVxFXSrcSine::UpdateFrequency() {
  // Outside [0, rate/2] the phase would step by more than the wrap takes back (a negative
  // frequency would never wrap at all): the frequency is held to that range, a NaN to 0.
  const VxReal32 fNyquist = (VxReal32)m_uSampleRate * 0.5f;
  const VxReal32 f = m_pParams->fFrequency;
  m_osc.SetFrequency(f > 0.0f ? (f < fNyquist ? f : fNyquist) : 0.0f);
}

void CVxFXSrcSine::Execute(VxAudioBuffer* io_pBuffer) {
  const VxUInt8 uFlags = m_pParams->uChangeFlags;
  if (uFlags & VX_SINE_FREQUENCY_CHANGED) UpdateFrequency();
  if (uFlags & VX_SINE_DURATION_CHANGED) UpdateDuration();
  // The level and mask flags are dropped without action: the gain is read below, and the mask is
  // applied at Init only.
  m_pParams->uChangeFlags = 0;

  VxUInt32 uValid = io_pBuffer->MaxFrames();
  VXRESULT eState = VX_DataReady;
  if (m_sNumLoops != 0) {
    const VxUInt32 uTotal = (VxUInt32)m_sNumLoops * m_uDurationFrames;
    if (uTotal <= m_uPosition) {
      uValid = 0;
      eState = VX_NoMoreData;
    } else if (uTotal - m_uPosition <= uValid) {
      // The last frames carry VX_NoMoreData themselves, even when they fill the buffer exactly.
      uValid = uTotal - m_uPosition;
      eState = VX_NoMoreData;
    }
  }
  m_uPosition += uValid;
  io_pBuffer->eState = eState;
  io_pBuffer->uValidFrames = (VxUInt16)uValid;
  // Process drops a remainder below four, so the buffer's capacity has to be a multiple of four.
  VX_ASSERT(io_pBuffer->uValidFrames % 4 == 0);
  if (uValid > 0 && io_pBuffer->HasData() && io_pBuffer->NumChannels() >= 1) {
    const VxReal32 fGain = m_pParams->fGain;
    m_osc.Process(io_pBuffer->GetChannel(0), uValid, m_fPrevGain, fGain);
    // The next ramp starts where this one ended.
    m_fPrevGain = fGain;
    VX::SRC::ClearChannelsAfterFirst(io_pBuffer, uValid);
  }
}

VXRESULT CVxFXSrcSine::TimeSkip(VxUInt32& io_uFrames) {
  if (m_pParams->uChangeFlags & VX_SINE_DURATION_CHANGED) {
    UpdateDuration();
    // Clears this one flag only, so that a pending frequency change still reaches the next
    // Execute.
    m_pParams->uChangeFlags &= (VxUInt8)~VX_SINE_DURATION_CHANGED;
  }
  // Skipped frames are not heard, so the next audible buffer starts at the current gain instead of
  // ramping from an old one.
  m_fPrevGain = m_pParams->fGain;
  if (m_sNumLoops == 0) return VX_DataReady;
  const VxUInt32 uTotal = (VxUInt32)m_sNumLoops * m_uDurationFrames;
  const VxUInt32 uRemaining = uTotal > m_uPosition ? uTotal - m_uPosition : 0;
  const VxUInt16 uRequested = (VxUInt16)io_uFrames;
  VXRESULT eResult = VX_DataReady;
  VxUInt32 uGranted = uRequested;
  // Asking for exactly what is left grants it and ends the voice in the same call. Only the
  // position moves; the oscillator keeps its phase.
  if (uRequested >= uRemaining) {
    uGranted = uRemaining;
    eResult = VX_NoMoreData;
  }
  m_uPosition += (VxUInt16)uGranted;
  io_uFrames = (VxUInt16)uGranted;
  return eResult;
}

VxReal32 CVxFXSrcSine::GetDuration() const {
  // An endless voice reports 0. Otherwise the result includes the rounding to four: 4412 frames at
  // 44100 Hz give about 100.05 ms.
  if (m_sNumLoops == 0 || m_uSampleRate == 0) return 0.0f;
  return (VxReal32)((VxUInt32)m_sNumLoops * m_uDurationFrames) * 1000.0f / (VxReal32)m_uSampleRate;
}

VXRESULT CVxFXSrcSine::StopLooping() {
  m_sNumLoops = 1;
  return VX_Success;
}
