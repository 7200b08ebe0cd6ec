#include "plugins/effects/harmonizer/VxHarmonizerFX.h"

#include <cstring>
#include <new>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxChannelRouting.h"
#include "plugins/effects/common/VxMix2.h"

namespace {
constexpr VxUInt32 kMaxInputType = 6;
constexpr VxUInt32 kTailWindows = 12;  // the vocoders' latency and ring-out, in windows
}  // namespace

VX::IVxPlugin* CreateVxHarmonizerFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxHarmonizerFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxHarmonizerFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext*, VX::IVxPluginParam* in_pParams,
                               VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxHarmonizerFXParams*>(in_pParams);
  m_pAllocator = in_pAllocator;
  m_pParams->GetParams(&m_info.Params);
  m_info.PrevParams = m_info.Params;
  m_info.uNumInputChannels = io_format.channelConfig.uNumChannels;
  m_info.uSampleRate = io_format.uSampleRate;
  ComputeNumProcessedChannels(io_format.channelConfig);
  m_info.bWetPathEnabled = ComputeWetPathEnabled(io_format.channelConfig);
  m_info.simdSupport = 0;
  VXRESULT eResult = InitPitchVoices();
  if (eResult == VX_Success) eResult = InitDryDelay();
  if (eResult == VX_Success) m_pParams->ClearChanged();
  return eResult;
}

VXRESULT CVxHarmonizerFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  TermPitchVoices();
  TermDryDelay();
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxHarmonizerFX::Reset() {
  ResetPitchVoices();
  ResetDryDelay();
  m_info.Tail.Reset();
  return VX_Success;
}

void CVxHarmonizerFX::ComputeNumProcessedChannels(VxChannelConfig in_config) {
  m_info.configProcessed = VX::FX::ComputeProcessedConfig(in_config, m_info.Params.eInputType, m_info.Params.bProcessLFE,
                                                          kMaxInputType, m_info.configProcessed);
}

bool CVxHarmonizerFX::ComputeWetPathEnabled(VxChannelConfig in_config) const {
  bool bVoice = false;
  for (const VxHarmonizerVoiceParams& v : m_info.Params.voice) bVoice = bVoice || v.bEnable;
  return bVoice && (in_config == m_info.configProcessed || (in_config.uChannelMask & m_info.configProcessed.uChannelMask) != 0);
}

VXRESULT CVxHarmonizerFX::InitPitchVoices() {
  for (VxUInt32 v = 0; v < VXHARMONIZER_NUMVOICES; ++v) {
    if (!m_info.Params.voice[v].bEnable) continue;
    VXRESULT eResult = m_info.PhaseVocoder[v].Init(m_pAllocator, m_info.configProcessed.uNumChannels, m_info.uSampleRate,
                                                   m_info.Params.uWindowSize, m_info.simdSupport);
    if (eResult == VX_Success) eResult = SetupFilter(v);
    if (eResult != VX_Success) return eResult;
  }
  return VX_Success;
}

// With a filter type (and channels to filter): memories when missing, then the coefficients;
// without one: no filter.
VXRESULT CVxHarmonizerFX::SetupFilter(VxUInt32 in_uVoice) {
  const VxHarmonizerVoiceParams& v = m_info.Params.voice[in_uVoice];
  VX::FX::CVxFxVoiceFilter& f = m_info.Filter[in_uVoice];
  if (v.eFilterType == 0 || m_info.configProcessed.uNumChannels == 0) {
    f.Term(m_pAllocator);
    return VX_Success;
  }
  if (!f.IsReady()) {
    const VXRESULT eResult = f.Init(m_pAllocator, m_info.configProcessed.uNumChannels);
    if (eResult != VX_Success) return eResult;
  }
  f.ComputeCoefs(v.eFilterType, (VxReal32)m_info.uSampleRate, v.fFilterFrequency, v.fFilterGain, v.fFilterQ);
  return VX_Success;
}

VXRESULT CVxHarmonizerFX::InitDryDelay() {
  const VxUInt32 n = m_info.uNumInputChannels;
  if (n == 0) return VX_Success;
  void* p = m_pAllocator->Malloc(sizeof(VX::DSP::CDelayLight) * n, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_info.DryDelay = static_cast<VX::DSP::CDelayLight*>(p);
  for (VxUInt32 c = 0; c < n; ++c) new (&m_info.DryDelay[c]) VX::DSP::CDelayLight();
  if (m_info.Params.bSyncDry && m_info.bWetPathEnabled)
    for (VxUInt32 c = 0; c < n; ++c) {
      const VXRESULT eResult = m_info.DryDelay[c].Init(m_pAllocator, m_info.Params.uWindowSize);
      if (eResult != VX_Success) return eResult;
    }
  return VX_Success;
}

void CVxHarmonizerFX::TermPitchVoices() {
  for (VX::DSP::CVxPhaseVocoderClassic& pv : m_info.PhaseVocoder) pv.Term(m_pAllocator);
  for (VX::FX::CVxFxVoiceFilter& f : m_info.Filter) f.Term(m_pAllocator);
}

void CVxHarmonizerFX::TermDryDelay() {
  if (!m_info.DryDelay) return;
  for (VxUInt32 c = 0; c < m_info.uNumInputChannels; ++c) m_info.DryDelay[c].Term(m_pAllocator);
  m_pAllocator->Free(m_info.DryDelay);
  m_info.DryDelay = nullptr;
}

void CVxHarmonizerFX::ResetPitchVoices() {
  for (VxUInt32 v = 0; v < VXHARMONIZER_NUMVOICES; ++v)
    if (m_info.Params.voice[v].bEnable) {
      m_info.PhaseVocoder[v].Reset(true, false);
      m_info.Filter[v].Reset();
    }
}

void CVxHarmonizerFX::ResetDryDelay() {
  if (!m_info.DryDelay) return;
  for (VxUInt32 c = 0; c < m_info.uNumInputChannels; ++c) m_info.DryDelay[c].Reset();
}

VxUInt32 CVxHarmonizerFX::ActiveWindowSize() const {
  for (const VxHarmonizerVoiceParams& v : m_info.Params.voice)
    if (v.bEnable) return m_info.Params.uWindowSize;
  return 0;
}

void CVxHarmonizerFX::Execute(VxAudioBuffer* io_pBuffer) {
  m_pParams->GetParams(&m_info.Params);
  if (m_pParams->AnyChanged()) {
    const CVxHarmonizerFXParams& p = *m_pParams;
    const bool bRebuild = p.HasChanged(VX_HARMONIZER_INPUTTYPE_ID) || p.HasChanged(VX_HARMONIZER_PROCESSLFE_ID) ||
                          p.HasChanged(VX_HARMONIZER_WINDOWSIZE_ID) || p.HasChanged(VX_HARMONIZER_VOICE1_ENABLE_ID) ||
                          p.HasChanged(VX_HARMONIZER_VOICE2_ENABLE_ID);
    const bool bPitch = p.HasChanged(VX_HARMONIZER_VOICE1_PITCH_ID) || p.HasChanged(VX_HARMONIZER_VOICE2_PITCH_ID);
    if (bRebuild) {
      TermPitchVoices();
      TermDryDelay();
      ComputeNumProcessedChannels(io_pBuffer->GetChannelConfig());
      m_info.bWetPathEnabled = ComputeWetPathEnabled(io_pBuffer->GetChannelConfig());
      if (InitPitchVoices() != VX_Success || InitDryDelay() != VX_Success) return;  // retried next frame
      ResetPitchVoices();
      ResetDryDelay();
    } else {
      if (bPitch) {
        TermPitchVoices();
        if (InitPitchVoices() != VX_Success) return;
        ResetPitchVoices();
      }
      if (p.HasChanged(VX_HARMONIZER_SYNCDRY_ID)) {
        TermDryDelay();
        if (InitDryDelay() != VX_Success) return;
        ResetDryDelay();
      }
      // A voice's filter type, gain, frequency or Q: the coefficients again (memories kept).
      for (VxUInt32 v = 0; v < VXHARMONIZER_NUMVOICES; ++v) {
        const VxUInt32 first = VX_HARMONIZER_VOICE1_FILTERTYPE_ID + v * VX_HARMONIZER_VOICE_ID_STRIDE;
        bool bFilter = false;
        for (VxUInt32 id = first; id < first + 4; ++id) bFilter = bFilter || p.HasChanged(id);
        if (bFilter && m_info.Params.voice[v].bEnable && SetupFilter(v) != VX_Success) return;
      }
    }
    m_pParams->ClearChanged();
  }
  const VxUInt32 N = ActiveWindowSize();
  const size_t uBytes = (size_t)4 * N + (size_t)8 * io_pBuffer->MaxFrames();
  VxReal32* pScratch = static_cast<VxReal32*>(m_pAllocator->Malign(uBytes ? uBytes : 16, 16, __FILE__, __LINE__));
  if (!pScratch) return;  // the buffer passes unchanged
  Process(io_pBuffer, pScratch);
  m_pAllocator->Free(pScratch);
}

void CVxHarmonizerFX::Process(VxAudioBuffer* io_pBuffer, VxReal32* io_pfScratch) {
  VxHarmonizerFXInfo& info = m_info;
  info.Tail.HandleTail(io_pBuffer, kTailWindows * info.Params.uWindowSize);
  const VxUInt32 b = io_pBuffer->uValidFrames;
  if (b < 32) return;
  VxReal32* pVoiceOut = io_pfScratch;
  VxReal32* pWetSum = io_pfScratch + io_pBuffer->MaxFrames();
  VxReal32* pFrame = io_pfScratch + 2 * (size_t)io_pBuffer->MaxFrames();
  std::memset(pWetSum, 0, sizeof(VxReal32) * b);
  const bool bNoMoreData = io_pBuffer->eState == VX_NoMoreData;
  const VxChannelConfig config = io_pBuffer->GetChannelConfig();
  const VxHarmonizerFXParams& cur = info.Params;
  const VxHarmonizerFXParams& prev = info.PrevParams;
  VxUInt32 uProcessed = 0, uDry = 0;
  VX::FX::VisitChannelsBySpeaker(config, info.configProcessed, [&](VxUInt32 in_uIndex, bool in_bProcessed, VxUInt32 in_uBit) {
    VxReal32* pChannel = io_pBuffer->GetChannel(in_uIndex);
    const bool bWet = info.bWetPathEnabled && in_bProcessed;
    if (bWet) {
      std::memset(pWetSum, 0, sizeof(VxReal32) * b);
      for (VxUInt32 v = 0; v < VXHARMONIZER_NUMVOICES; ++v) {
        if (!cur.voice[v].bEnable) continue;
        info.PhaseVocoder[v].ProcessPitchChannel(pChannel, b, bNoMoreData, uProcessed, pVoiceOut, pFrame, cur.voice[v].fPitchFactor);
        if (cur.voice[v].eFilterType) info.Filter[v].ProcessBufferMono(pVoiceOut, b, uProcessed);
        VX::DSP::Mix2Interp(pWetSum, pVoiceOut, 1.0f, 1.0f, prev.voice[v].fGain, cur.voice[v].fGain, b);
      }
      ++uProcessed;
    }
    if (cur.bSyncDry && info.DryDelay) info.DryDelay[uDry++].ProcessBuffer(pChannel, b);
    const bool bCopiesLeft = cur.eInputType == 6 && in_uBit == VX_SPEAKER_FRONT_RIGHT && (config.uChannelMask & VX_SPEAKER_FRONT_RIGHT);
    if (bWet || bCopiesLeft)
      VX::DSP::Mix2Interp(pChannel, pWetSum, prev.fDryLevel, cur.fDryLevel, prev.fWetLevel, cur.fWetLevel, b);
    else
      VX::FX::ApplyDryLevel(pChannel, prev.fDryLevel, cur.fDryLevel, b);
  });
  info.PrevParams = info.Params;
}
