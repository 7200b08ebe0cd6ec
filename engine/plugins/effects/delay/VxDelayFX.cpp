#include "plugins/effects/delay/VxDelayFX.h"

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/delay/VxDelayFXParams.h"

VX::IVxPlugin* CreateVxDelayFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxDelayFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxDelayFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext*,
                          VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxDelayFXParams*>(in_pParams);
  m_pAllocator = in_pAllocator;
  VxDelayFXParams& params = m_pParams->m_params;
  m_dsp.Init(params, io_format.uSampleRate);
  const VXRESULT eResult = m_dsp.Setup(in_pAllocator, params, io_format.channelConfig);
  m_dsp.ComputeTailLength(params);
  params.bHasDelayChanged = false;
  params.bHasFeedbackChanged = false;
  return eResult;
}

VXRESULT CVxDelayFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  m_dsp.Term(in_pAllocator);
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

VXRESULT CVxDelayFX::Reset() {
  m_dsp.Reset();
  return VX_Success;
}


void CVxDelayFX::Execute(VxAudioBuffer* io_pBuffer) {
  VxDelayFXParams& params = m_pParams->m_params;
  if (params.bHasDelayChanged) {
    // A failed rebuild leaves no line and keeps the flag: the buffer passes and the rebuild is
    // tried again next frame.
    if (m_dsp.Setup(m_pAllocator, params, io_pBuffer->GetChannelConfig()) != VX_Success) return;
    m_dsp.Reset();
    params.bHasDelayChanged = false;
  }
  if (params.bHasFeedbackChanged) {
    m_dsp.ComputeTailLength(params);
    params.bHasFeedbackChanged = false;
  }
  m_dsp.Process(io_pBuffer, params);
}
