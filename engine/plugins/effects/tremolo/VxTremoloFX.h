// The tremolo effect: each processed channel's amplitude modulated in place by its own oscillator
// (shared shape, phases spread over the layout), then an output gain; the centre and the LFE can
// be left untouched. Audio thread only; Execute allocates only when the centre or LFE choice
// changes (the oscillators are set up again then).
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxMultiChannelLFO.h"
#include "plugins/effects/tremolo/VxTremoloFXParams.h"

// Multiplies the sample in place by the oscillator's factor: (1 − depth) + the unipolar value
// (which already carries the depth), so depth 0 leaves the sample as it is.
struct TremoloOutputPolicy {
  static void OutputFromLFO(VxReal32& io_fSample, VxReal32 in_fValue, VxReal32 in_fDepth) {
    io_fSample *= (1.0f - in_fDepth) + in_fValue;
  }
};

class CVxTremoloFX : public VX::IVxInPlaceEffect {
 public:
  typedef DSP::MultiChannelLFO<DSP::Unipolar, TremoloOutputPolicy> LFOSet;

  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override { return VX_Success; }  // the oscillators run on
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override { return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo); }
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  VxUInt32 GetNumOscillators() const { return m_lfo.GetNumChannels(); }

 private:
  VXRESULT SetupLFO(VxChannelConfig in_config);

  CVxTremoloFXParams* m_pParams = nullptr;            // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;      // borrowed: the oscillators are set up again with it
  VX::IVxEffectPluginContext* m_pContext = nullptr;   // borrowed
  VxTremoloFXParams m_cur;
  VxTremoloFXParams m_prev;  // the values applied at the end of the previous frame
  VxUInt32 m_uSampleRate = 0;
  LFOSet m_lfo;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxTremoloFX(VX::IVxPluginMemAlloc* in_pAllocator);

namespace VX {
namespace FX {
// Multiplies frame n (from 1 to N) by prev + n (cur − prev) / N; a constant 1 leaves the samples.
void ApplyGainRampFromFirstFrame(VxReal32* io_pSamples, VxReal32 in_fPrev, VxReal32 in_fCur, VxUInt32 in_uFrames);
}  // namespace FX
}  // namespace VX
