// One low-frequency oscillator per processed channel, all sharing frequency, waveform, smoothing
// and pulse width, their starting phases spread over the speaker layout by a phase mode. Used by
// the tremolo and the flanger. The oscillator array comes from the plug-in allocator (Setup
// allocates); everything else runs in place without allocating or locking. Audio thread.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "bus/IVxPluginMemAlloc.h"
#include "dsp/VxLFO.h"

namespace VX {
class IVxGlobalPluginContext;
}

namespace DSP {
namespace LFO {
namespace MultiChannel {

enum PhaseMode : VxUInt32 {
  PHASE_MODE_LEFT_RIGHT = 0,
  PHASE_MODE_FRONT_REAR = 1,
  PHASE_MODE_CIRCULAR = 2,
  PHASE_MODE_RANDOM = 3,
};

struct PhaseParams {
  VxReal32 fPhaseOffset = 0.0f;  // degrees, added to every channel
  VxReal32 fPhaseSpread = 0.0f;  // degrees
  VxUInt32 ePhaseMode = PHASE_MODE_LEFT_RIGHT;
};

// The starting phase (degrees) of each of in_config's channels, in the configuration's channel
// order. The random mode draws one value of the engine's generator per channel but the first and
// the LFE (through in_pGlobalContext); an unknown mode leaves every channel at the offset.
void ComputeInitialPhase(VxChannelConfig in_config, const PhaseParams& in_phase,
                         VX::IVxGlobalPluginContext* in_pGlobalContext, VxReal32* out_pPhases);

}  // namespace MultiChannel
}  // namespace LFO

// Bipolar output in [−depth, depth]: the flanger's delay swings both ways around its nominal
// length. The random waveform stays in [0, depth].
struct Bipolar {
  static VxReal32 ScaleSin(VxReal32 v) { return v; }
  static VxReal32 ScaleTriangle(VxReal32 v) { return v * 4.0f - 1.0f; }
  static VxReal32 ScaleSawUp(VxReal32 v) { return v * 2.0f - 1.0f; }
  static VxReal32 ScaleSawDown(VxReal32 v) { return 1.0f - v * 2.0f; }
  static VxReal32 SquareAmp(VxReal32 in_fDepth, bool in_bHigh) { return in_bHigh ? in_fDepth : -in_fDepth; }
};

template <class TPolarity, class TOutputPolicy>
class MultiChannelLFO {
 public:
  typedef MonoLFO<TPolarity, TOutputPolicy> Oscillator;

  // Frees the current oscillators, then one per channel of in_config, each started at its phase
  // (ComputeInitialPhase) with a fresh seed of the engine's generator. No channel: none kept and
  // VX_Success; VX_InsufficientMemory when the array cannot be had (none kept). Allocates.
  VXRESULT Setup(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxGlobalPluginContext* in_pGlobalContext,
                 VxChannelConfig in_config, VxReal32 in_fSampleRate, const LFO::Params& in_params,
                 const LFO::MultiChannel::PhaseParams& in_phase);
  // New shared parameters, every oscillator's phase kept. No allocation.
  void SetParams(VxReal32 in_fSampleRate, const LFO::Params& in_params);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);

  VxUInt32 GetNumChannels() const { return m_uNumChannels; }
  Oscillator& GetChannel(VxUInt32 in_uChannel) { return m_pLFOs[in_uChannel]; }

 private:
  Oscillator* m_pLFOs = nullptr;  // owned: m_uNumChannels oscillators from the plug-in allocator
  VxUInt32 m_uNumChannels = 0;
};

}  // namespace DSP

#include "plugins/effects/common/VxMultiChannelLFO.inl"
