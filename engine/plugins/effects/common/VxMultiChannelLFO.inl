// MultiChannelLFO's template body (included by VxMultiChannelLFO.h).
#include <new>

#include "soundengine/VxGlobalPluginContext.h"

namespace DSP {

template <class TPol, class TOut>
VXRESULT MultiChannelLFO<TPol, TOut>::Setup(VX::IVxPluginMemAlloc* in_pAllocator,
                                            VX::IVxGlobalPluginContext* in_pGlobalContext, VxChannelConfig in_config,
                                            VxReal32 in_fSampleRate, const LFO::Params& in_params,
                                            const LFO::MultiChannel::PhaseParams& in_phase) {
  Term(in_pAllocator);
  const VxUInt32 uChannels = in_config.uNumChannels;
  if (uChannels == 0) return VX_Success;
  void* p = in_pAllocator->Malloc(sizeof(Oscillator) * uChannels, __FILE__, __LINE__);
  if (!p) return VX_InsufficientMemory;
  m_pLFOs = static_cast<Oscillator*>(p);
  m_uNumChannels = uChannels;
  VxReal32 fPhases[256];  // the channel count is 8 bits wide
  LFO::MultiChannel::ComputeInitialPhase(in_config, in_phase, in_pGlobalContext, fPhases);
  for (VxUInt32 c = 0; c < uChannels; ++c) {
    new (&m_pLFOs[c]) Oscillator();
    const VxUInt64 uSeed = in_pGlobalContext ? in_pGlobalContext->Random() : 0;
    m_pLFOs[c].Setup(in_fSampleRate, in_params, fPhases[c], uSeed);
  }
  return VX_Success;
}

template <class TPol, class TOut>
void MultiChannelLFO<TPol, TOut>::SetParams(VxReal32 in_fSampleRate, const LFO::Params& in_params) {
  if (m_uNumChannels == 0) return;
  VxReal32 b0 = 1.0f, a1 = 0.0f;
  Oscillator::ComputeFilterCoefsFromParams(in_fSampleRate, in_params, b0, a1);
  for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_pLFOs[c].SetParams(in_fSampleRate, in_params, b0, a1);
}

template <class TPol, class TOut>
void MultiChannelLFO<TPol, TOut>::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (m_pLFOs) {
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) m_pLFOs[c].~Oscillator();
    in_pAllocator->Free(m_pLFOs);
  }
  m_pLFOs = nullptr;
  m_uNumChannels = 0;
}

}  // namespace DSP
