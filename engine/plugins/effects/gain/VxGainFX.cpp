#include "plugins/effects/gain/VxGainFX.h"

#include "base/VxAudioFormat.h"
#include "dsp/VxApplyGain.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/gain/VxGainFXParams.h"

VX::IVxPlugin* CreateVxGainFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxGainFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxGainFX::Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext*, VX::IVxPluginParam* in_pParams,
                         VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxGainFXParams*>(in_pParams);
  m_uNumChannels = io_format.channelConfig.uNumChannels;
  m_uSampleRate = io_format.uSampleRate;
  m_fPrevFullbandGain = VX::FX::DbToLin(m_pParams->m_params.fFullbandGain);
  m_fPrevLFEGain = VX::FX::DbToLin(m_pParams->m_params.fLFEGain);
  return VX_Success;
}

VXRESULT CVxGainFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) { return VX::FX::VxFxDelete(in_pAllocator, this); }


namespace {
// One channel's valid frames × the gain, ramped from the previous value when it changed.
void ApplyChannelGain(VxReal32* io_pSamples, VxReal32 in_fPrev, VxReal32 in_fNew, VxUInt32 in_uFrames) {
  if (in_fPrev == in_fNew)
    VX::DSP::ApplyGain(io_pSamples, in_fNew, in_uFrames);  // nothing when exactly 1
  else
    VX::DSP::ApplyGainRamp(io_pSamples, in_fPrev, in_fNew, in_uFrames);
}
}  // namespace

void CVxGainFX::Execute(VxAudioBuffer* io_pBuffer) {
  const VxUInt32 uFrames = io_pBuffer->uValidFrames;
  if (m_uNumChannels == 0 || uFrames == 0 || !io_pBuffer->HasData()) return;
  const VxReal32 fFullband = VX::FX::DbToLin(m_pParams->m_params.fFullbandGain);
  const VxReal32 fLFE = VX::FX::DbToLin(m_pParams->m_params.fLFEGain);
  const bool bHasLFE = io_pBuffer->HasLFE();
  const VxUInt32 uNumChannels = io_pBuffer->NumChannels();
  const VxUInt32 uFullband = bHasLFE ? uNumChannels - 1 : uNumChannels;
  for (VxUInt32 c = 0; c < uFullband; ++c)
    ApplyChannelGain(io_pBuffer->GetChannel(c), m_fPrevFullbandGain, fFullband, uFrames);
  if (bHasLFE && uNumChannels > 0)
    ApplyChannelGain(io_pBuffer->GetChannel(uNumChannels - 1), m_fPrevLFEGain, fLFE, uFrames);
  m_fPrevFullbandGain = fFullband;
  m_fPrevLFEGain = fLFE;
}
