/*
 * Modulates the processed channels of a buffer in place, then ramps the output gain over them.
 * Init snapshots the parameters and sets up the oscillators; each Execute takes a new snapshot and
 * sets them up again if the centre or LFE choice changed. A frame that gets past the oscillator
 * check ends by keeping its snapshot as m_prev, where the next gain ramp starts.
 */
#include "plugins/effects/tremolo/VxTremoloFX.h"

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFxChannelRouting.h"
#include "plugins/effects/common/VxModFxParamUtils.h"

namespace VX {
namespace FX {

void ApplyGainRampFromFirstFrame(VxReal32* io_pSamples, VxReal32 in_fPrev, VxReal32 in_fCur, VxUInt32 in_uFrames) {
  if (in_uFrames == 0) return;
  if (in_fPrev == in_fCur) {
    if (in_fCur == 1.0f) return;
    for (VxUInt32 i = 0; i < in_uFrames; ++i) io_pSamples[i] *= in_fCur;
    return;
  }
  // From 0 to 1 over 4 frames the factors are 0.25, 0.5, 0.75 and 1: the last frame lands on the
  // target, so the next buffer continues without a step.
  const VxReal32 fStep = (in_fCur - in_fPrev) / (VxReal32)in_uFrames;
  for (VxUInt32 i = 0; i < in_uFrames; ++i) io_pSamples[i] *= in_fPrev + (VxReal32)(i + 1) * fStep;
}

}  // namespace FX
}  // namespace VX

VX::IVxPlugin* CreateVxTremoloFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxTremoloFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxTremoloFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                            VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxTremoloFXParams*>(in_pParams);
  // SetupLFO reads m_cur, the context, the allocator and the sample rate, so all of them must be
  // stored before it is called.
  m_cur = m_prev = m_pParams->m_params;
  m_pParams->SetDirty(false);
  m_pContext = in_pContext;
  m_pAllocator = in_pAllocator;
  m_uSampleRate = io_format.uSampleRate;
  return SetupLFO(io_format.channelConfig);
}

VXRESULT CVxTremoloFX::SetupLFO(VxChannelConfig in_config) {
  return m_lfo.Setup(m_pAllocator, VX::FX::GlobalContextOf(m_pContext),
                     VX::FX::ReduceConfig(in_config, m_cur.bProcessCenter, m_cur.bProcessLFE), (VxReal32)m_uSampleRate,
                     m_cur.lfoParams, m_cur.phaseParams);
}

VXRESULT CVxTremoloFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  m_lfo.Term(in_pAllocator);
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

void CVxTremoloFX::Execute(VxAudioBuffer* io_pBuffer) {
  m_cur = m_pParams->m_params;
  // This frame's flags live on in m_cur; clearing the shared copy keeps them from being acted on
  // twice.
  m_pParams->SetDirty(false);
  const VxChannelConfig config = io_pBuffer->GetChannelConfig();
  if (m_cur.bHasLayoutChanged &&
      (m_cur.bProcessCenter != m_prev.bProcessCenter || m_cur.bProcessLFE != m_prev.bProcessLFE)) {
    // A failed set-up leaves no oscillator, so the buffer passes; the flag comes back so that the
    // set-up is tried again next frame rather than only at the next change.
    if (SetupLFO(config) != VX_Success) m_pParams->m_params.bHasLayoutChanged = true;
  }
  // Leaving before m_prev is updated keeps the old layout choice there, so a retry still finds a
  // difference in the comparison above.
  if (m_lfo.GetNumChannels() == 0) return;
  if (m_cur.bHasChanged) m_lfo.SetParams((VxReal32)m_uSampleRate, m_cur.lfoParams);
  const VxUInt32 N = io_pBuffer->uValidFrames;
  if (N > 0 && io_pBuffer->HasData()) {
    TremoloOutputPolicy policy;
    VxUInt32 k = 0;
    for (VxUInt32 c = 0; c < config.uNumChannels && k < m_lfo.GetNumChannels(); ++c) {
      // Skipped channels use up no oscillator and get no output gain: if channel 1 of 3 is
      // skipped, channels 0 and 2 take oscillators 0 and 1.
      if (VX::FX::IsSkippedChannel(config, c, m_cur.bProcessCenter, m_cur.bProcessLFE)) continue;
      VxReal32* pChannel = io_pBuffer->GetChannel(c);
      m_lfo.GetChannel(k++).ProduceBuffer(pChannel, N, m_cur.fModDepth, m_prev.fModDepth, m_cur.lfoParams.fPWM, policy);
      VX::FX::ApplyGainRampFromFirstFrame(pChannel, m_prev.fOutputGain, m_cur.fOutputGain, N);
    }
  }
  m_prev = m_cur;
}
