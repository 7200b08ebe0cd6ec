/*
 * Mixes a pitch-shifted and optionally filtered copy of the selected channels with the dry signal,
 * which can be delayed to stay in step. Execute copies the parameters, rebuilds what the change
 * flags call for and passes the buffer to Process with a one-channel scratch area. The processed
 * channels and the tail length must be computed before the voice and the dry delay are set up,
 * because their sizes come from them. PrevParams carries the last buffer's levels over, so that
 * level changes can be interpolated.
 */
#include "plugins/effects/pitchshifter/VxPitchShifterFX.h"

#include <cmath>
#include <new>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxChannelRouting.h"
#include "plugins/effects/common/VxMix2.h"

namespace {
constexpr VxUInt32 kMaxInputType = 5;
}  // namespace

VX::IVxPlugin* CreateVxPitchShifterFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxPitchShifterFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxPitchShifterFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext*, VX::IVxPluginParam* in_pParams,
                                 VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxPitchShifterFXParams*>(in_pParams);
  m_pAllocator = in_pAllocator;
  m_info.uNumChannels = io_format.channelConfig.uNumChannels;
  m_pParams->GetParams(&m_info.Params);
  // With equal old and new levels the first buffer has no level change to interpolate.
  m_info.PrevParams = m_info.Params;
  m_info.uSampleRate = io_format.uSampleRate;
  ComputeNumProcessedChannels(io_format.channelConfig);
  ComputeTailLength();
  VXRESULT eResult = InitPitchVoice();
  if (eResult == VX_Success) eResult = InitDryDelay();
  if (eResult == VX_Success) m_pParams->ClearChanged();
  return eResult;
}

VXRESULT CVxPitchShifterFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  // Both must be freed before the last call destroys this object.
  TermPitchVoice();
  TermDryDelay();
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxPitchShifterFX::Reset() {
  ResetPitchVoice();
  ResetDryDelay();
  return VX_Success;
}

void CVxPitchShifterFX::ComputeNumProcessedChannels(VxChannelConfig in_config) {
  m_info.configProcessed = VX::FX::ComputeProcessedConfig(in_config, m_info.Params.uInputType, m_info.Params.bProcessLFE,
                                                          kMaxInputType, m_info.configProcessed);
}

void CVxPitchShifterFX::ComputeTailLength() {
  // The delay time is in milliseconds: 50 ms at 48000 Hz gives 2400 frames.
  const VxReal32 f = (m_info.Params.fDelayTime * 0.001f) * (VxReal32)m_info.uSampleRate;
  // A negative or non-finite time gives no tail rather than an undefined conversion.
  m_info.uTailLength = f >= 0.0f && f < 16777216.0f ? (VxUInt32)f : 0u;
}

VXRESULT CVxPitchShifterFX::InitPitchVoice() {
  // Without processed channels no shifter is set up; Execute then passes Process a null scratch
  // pointer and only the dry path runs.
  if (m_info.configProcessed.uNumChannels == 0) return VX_Success;
  const VXRESULT eResult = m_info.PitchShifter.Init(m_pAllocator, m_info.Params.fDelayTime, m_info.configProcessed.uNumChannels,
                                                    m_info.uSampleRate);
  if (eResult != VX_Success) return eResult;
  m_info.PitchShifter.SetPitchFactor(m_info.Params.fPitchFactor);
  return SetupFilter();
}

// With a filter type: memories when missing, then the coefficients (memories kept); without
// one: no filter.
VXRESULT CVxPitchShifterFX::SetupFilter() {
  const VxPitchShifterFXParams& p = m_info.Params;
  if (p.uFilterType == 0 || m_info.configProcessed.uNumChannels == 0) {
    m_info.Filter.Term(m_pAllocator);
    return VX_Success;
  }
  // The memories are sized by the processed channel count. Execute calls TermPitchVoice before
  // that count changes, so a filter that is ready here fits.
  if (!m_info.Filter.IsReady()) {
    const VXRESULT eResult = m_info.Filter.Init(m_pAllocator, m_info.configProcessed.uNumChannels);
    if (eResult != VX_Success) return eResult;
  }
  m_info.Filter.ComputeCoefs(p.uFilterType, (VxReal32)m_info.uSampleRate, p.fFilterFrequency, p.fFilterGain, p.fFilterQ);
  return VX_Success;
}

void CVxPitchShifterFX::TermPitchVoice() {
  m_info.PitchShifter.Term(m_pAllocator);
  m_info.Filter.Term(m_pAllocator);
}

void CVxPitchShifterFX::ResetPitchVoice() {
  // The shifter is initialised only when there are processed channels, hence the same condition
  // here.
  if (m_info.configProcessed.uNumChannels) m_info.PitchShifter.Reset();
  m_info.Filter.Reset();
}

VXRESULT CVxPitchShifterFX::InitDryDelay() {
  // The array then stays null, which TermDryDelay, ResetDryDelay and Process test for.
  if (!m_info.Params.bSyncDry || m_info.uNumChannels == 0) return VX_Success;
  void* p = m_pAllocator->Malloc(sizeof(VX::DSP::CDelayLight) * m_info.uNumChannels, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_info.DryDelay = static_cast<VX::DSP::CDelayLight*>(p);
  // All elements are constructed before the first Init, so that TermDryDelay can call Term on each
  // of them even if an Init fails halfway.
  for (VxUInt32 c = 0; c < m_info.uNumChannels; ++c) new (&m_info.DryDelay[c]) VX::DSP::CDelayLight();
  for (VxUInt32 c = 0; c < m_info.uNumChannels; ++c) {
    // The dry signal is delayed by half the tail: 1200 frames for a tail of 2400.
    const VXRESULT eResult = m_info.DryDelay[c].Init(m_pAllocator, m_info.uTailLength / 2);
    if (eResult != VX_Success) return eResult;
  }
  return VX_Success;
}

void CVxPitchShifterFX::TermDryDelay() {
  if (!m_info.DryDelay) return;
  // Relies on uNumChannels being the count used for the allocation; only Init sets it.
  for (VxUInt32 c = 0; c < m_info.uNumChannels; ++c) m_info.DryDelay[c].Term(m_pAllocator);
  m_pAllocator->Free(m_info.DryDelay);
  m_info.DryDelay = nullptr;
}

void CVxPitchShifterFX::ResetDryDelay() {
  if (!m_info.DryDelay) return;
  for (VxUInt32 c = 0; c < m_info.uNumChannels; ++c) m_info.DryDelay[c].Reset();
}

void CVxPitchShifterFX::Execute(VxAudioBuffer* io_pBuffer) {
  m_pParams->GetParams(&m_info.Params);
  if (m_pParams->AnyChanged()) {
    const CVxPitchShifterFXParams& p = *m_pParams;
    if (p.HasChanged(VX_PITCHSHIFTER_INPUTTYPE_ID) || p.HasChanged(VX_PITCHSHIFTER_PROCESSLFE_ID) ||
        p.HasChanged(VX_PITCHSHIFTER_DELAYTIME_ID)) {
      // These three parameters affect buffer sizes or the processed channels, so everything is
      // freed and built again. InitDryDelay reads bSyncDry itself, which covers a simultaneous
      // change of that switch.
      TermPitchVoice();
      TermDryDelay();
      ComputeTailLength();
      ComputeNumProcessedChannels(io_pBuffer->GetChannelConfig());
      if (InitPitchVoice() != VX_Success || InitDryDelay() != VX_Success) return;  // retried next frame
      ResetPitchVoice();
      ResetDryDelay();
    } else if (p.HasChanged(VX_PITCHSHIFTER_SYNCDRY_ID)) {
      TermDryDelay();
      // Returning here leaves the change flags up, so the next call frees the partly built array
      // and tries again.
      if (InitDryDelay() != VX_Success) return;
      ResetDryDelay();
    }
    if (p.HasChanged(VX_PITCHSHIFTER_PITCH_ID)) m_info.PitchShifter.SetPitchFactor(m_info.Params.fPitchFactor);
    if ((p.HasChanged(VX_PITCHSHIFTER_FILTERTYPE_ID) || p.HasChanged(VX_PITCHSHIFTER_FILTERGAIN_ID) ||
         p.HasChanged(VX_PITCHSHIFTER_FILTERFREQ_ID) || p.HasChanged(VX_PITCHSHIFTER_FILTERQ_ID)) &&
        SetupFilter() != VX_Success)
      return;
    // Reached only when every step above succeeded.
    m_pParams->ClearChanged();
  }
  if (m_info.configProcessed.uNumChannels) {
    // One channel's worth is enough, since Process finishes each channel before the next. It is
    // sized by the maximum because the valid frame count is read only after the tail handling.
    VxReal32* pScratch =
        static_cast<VxReal32*>(m_pAllocator->Malign(sizeof(VxReal32) * (size_t)io_pBuffer->MaxFrames() + 16, 16, __FILE__, __LINE__));
    if (!pScratch) return;
    Process(io_pBuffer, pScratch);
    m_pAllocator->Free(pScratch);
  } else {
    Process(io_pBuffer, nullptr);
  }
}

void CVxPitchShifterFX::Process(VxAudioBuffer* io_pBuffer, VxReal32* io_pfScratch) {
  VxPitchShifterFXInfo& info = m_info;
  info.Tail.HandleTail(io_pBuffer, info.uTailLength);
  const VxUInt32 b = io_pBuffer->uValidFrames;
  // A buffer this short is left unmixed, and PrevParams stays too, so the next level change starts
  // from the last mixed buffer.
  if (b < 32) return;
  const VxPitchShifterFXParams& cur = info.Params;
  const VxPitchShifterFXParams& prev = info.PrevParams;
  // v indexes the per-channel state of shifter and filter and advances on shifted channels only; d
  // advances on each delayed channel. If the second of three channels is not shifted, v takes 0
  // and 1 while d takes 0, 1 and 2.
  VxUInt32 v = 0, d = 0;
  VX::FX::VisitChannelsBySpeaker(io_pBuffer->GetChannelConfig(), info.configProcessed, [&](VxUInt32 in_uIndex, bool in_bShifted, VxUInt32) {
    VxReal32* pChannel = io_pBuffer->GetChannel(in_uIndex);
    VX_ASSERT(pChannel && "pfCurrentChan");
    const bool bShifted = in_bShifted && io_pfScratch;
    if (bShifted) {
      info.PitchShifter.ProcessChannel(pChannel, io_pfScratch, b, v);
      if (cur.uFilterType) info.Filter.ProcessBufferMono(io_pfScratch, b, v);
      ++v;
    }
    // Delays the channel in place, so it must follow the shifter, which needs the undelayed input.
    if (cur.bSyncDry && info.DryDelay) info.DryDelay[d++].ProcessBuffer(pChannel, b);
    if (bShifted)
      VX::DSP::Mix2Interp(pChannel, io_pfScratch, prev.fDryLevel, cur.fDryLevel, prev.fWetLevel, cur.fWetLevel, b);
    else
      VX::FX::ApplyDryLevel(pChannel, prev.fDryLevel, cur.fDryLevel, b);
  });
  // Updated after the last channel, so that all channels use the same starting levels.
  info.PrevParams = info.Params;
}
