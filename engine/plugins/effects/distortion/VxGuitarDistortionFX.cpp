#include "plugins/effects/distortion/VxGuitarDistortionFX.h"

#include <cstring>
#include <new>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxMix2.h"

namespace {
constexpr VxUInt32 kMinFramesToProcess = 32;
constexpr VxReal32 kDCCutoffHz = 40.0f;
}  // namespace

VX::IVxPlugin* CreateVxGuitarDistortionFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxGuitarDistortionFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxGuitarDistortionFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext*,
                                     VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxGuitarDistortionFXParams*>(in_pParams);
  m_pAllocator = in_pAllocator;
  m_uNumChannels = io_format.channelConfig.uNumChannels;
  m_uSampleRate = io_format.uSampleRate;
  if (m_uNumChannels == 0) return VX_UnsupportedChannelConfig;  // nothing it could process
  VXRESULT eResult = m_preEQ.Init(in_pAllocator, m_uNumChannels, VX_GUITARDISTORTION_NUM_BANDS);
  if (eResult == VX_Success) eResult = m_postEQ.Init(in_pAllocator, m_uNumChannels, VX_GUITARDISTORTION_NUM_BANDS);
  if (eResult == VX_Success) eResult = InitDCFilters(in_pAllocator);
  if (eResult != VX_Success) return eResult;
  m_pParams->GetParams(&m_params);
  SetupEQs(m_params);
  m_distortion.SetParameters(m_params.eDistortionType, m_params.fDrive, m_params.fTone, true);
  m_rectifier.SetRectification(m_params.fRectification, true);
  m_fPrevOutputLevel = m_params.fOutputLevel;
  m_fPrevWetDryMix = m_params.fWetDryMix;
  return VX_Success;
}

VXRESULT CVxGuitarDistortionFX::InitDCFilters(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (m_uNumChannels == 0) return VX_Success;
  void* p = in_pAllocator->Malloc(sizeof(DSP::OnePoleZeroHPFilter) * m_uNumChannels, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_pDCFilters = static_cast<DSP::OnePoleZeroHPFilter*>(p);
  const VxReal32 fPole = DSP::OnePoleZeroHPFilter::PoleFor(kDCCutoffHz, (VxReal32)m_uSampleRate);
  for (VxUInt32 c = 0; c < m_uNumChannels; ++c) {
    new (&m_pDCFilters[c]) DSP::OnePoleZeroHPFilter();
    m_pDCFilters[c].fPole = fPole;
  }
  return VX_Success;
}

VXRESULT CVxGuitarDistortionFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  m_preEQ.Term(in_pAllocator);
  m_postEQ.Term(in_pAllocator);
  if (m_pDCFilters) in_pAllocator->Free(m_pDCFilters);
  m_pDCFilters = nullptr;
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxGuitarDistortionFX::Reset() {
  m_preEQ.Reset();
  m_postEQ.Reset();
  if (m_pDCFilters)
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_pDCFilters[c].Reset();
  return VX_Success;
}

VXRESULT CVxGuitarDistortionFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo);
}

void CVxGuitarDistortionFX::SetupEQs(const VxGuitarDistortionFXParams& in_params) {
  struct {
    DSP::CVxMultiBandEQ* eq;
    const DistortionBandParams* bands;
  } const eqs[2] = {{&m_preEQ, in_params.PreEQ}, {&m_postEQ, in_params.PostEQ}};
  for (const auto& e : eqs) {
    for (VxUInt32 b = 0; b < VX_GUITARDISTORTION_NUM_BANDS; ++b) {
      const DistortionBandParams& band = e.bands[b];
      if (!band.bHasChanged) continue;
      e.eq->SetCoefficients(b, m_uSampleRate, band.eFilterType, band.fFrequency, band.fGain, band.fQFactor);
      e.eq->SetBandActive(b, band.bOnOff);
    }
  }
}

void CVxGuitarDistortionFX::Execute(VxAudioBuffer* io_pBuffer) {
  m_pParams->GetParams(&m_params);
  SetupEQs(m_params);
  if (m_params.bDistortionHasChanged) {
    m_distortion.SetParameters(m_params.eDistortionType, m_params.fDrive, m_params.fTone, false);
    m_rectifier.SetRectification(m_params.fRectification, false);
  }
  if (io_pBuffer->uValidFrames < kMinFramesToProcess || !io_pBuffer->HasData() || !m_pDCFilters) return;
  io_pBuffer->ZeroPadToMaxFrames();
  VX_ASSERT(m_uNumChannels == io_pBuffer->NumChannels());
  const VxUInt32 uChannels = io_pBuffer->NumChannels() < m_uNumChannels ? io_pBuffer->NumChannels() : m_uNumChannels;
  const VxUInt32 uFrames = io_pBuffer->MaxFrames();
  const size_t uFloats = (size_t)uChannels * uFrames;
  if (uFloats == 0) return;
  VxReal32* pDry = static_cast<VxReal32*>(m_pAllocator->Malloc(uFloats * sizeof(VxReal32), __FILE__, __LINE__));
  if (!pDry) return;
  std::memcpy(pDry, io_pBuffer->GetChannel(0), uFloats * sizeof(VxReal32));

  m_preEQ.ProcessBuffer(io_pBuffer);
  m_distortion.ProcessBuffer(io_pBuffer);
  m_rectifier.ProcessBuffer(io_pBuffer);
  m_postEQ.ProcessBuffer(io_pBuffer);

  const VxReal32 fPrevWet = m_fPrevOutputLevel * m_fPrevWetDryMix * 0.01f;
  const VxReal32 fPrevDry = m_fPrevOutputLevel * (1.0f - m_fPrevWetDryMix * 0.01f);
  const VxReal32 fWet = m_params.fOutputLevel * m_params.fWetDryMix * 0.01f;
  const VxReal32 fDry = m_params.fOutputLevel * (1.0f - m_params.fWetDryMix * 0.01f);
  for (VxUInt32 c = 0; c < uChannels; ++c) {
    VxReal32* pChannel = io_pBuffer->GetChannel(c);
    VX::DSP::Mix2Interp(pChannel, pDry + (size_t)c * uFrames, fPrevWet, fWet, fPrevDry, fDry, uFrames);
    m_pDCFilters[c].ProcessBuffer(pChannel, uFrames);
  }
  m_pAllocator->Free(pDry);
  m_fPrevOutputLevel = m_params.fOutputLevel;
  m_fPrevWetDryMix = m_params.fWetDryMix;
}
