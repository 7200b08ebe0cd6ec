// The harmonizer: adds to the dry signal up to two pitch-shifted copies of it. Each voice is a
// classic phase vocoder (pitch ratio) and a gain; the voices are summed into a wet signal mixed
// with the dry one, which can be delayed by one window so that both stay aligned. An input type
// picks the channels that feed the voices. Audio thread only; Execute allocates one scratch per
// frame, and rebuilds the vocoders or the dry lines when their parameters change.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxDelayLight.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxFxTailHandler.h"
#include "plugins/effects/common/VxFxVoiceFilter.h"
#include "plugins/effects/common/VxPhaseVocoder.h"
#include "plugins/effects/harmonizer/VxHarmonizerFXParams.h"

struct VxHarmonizerFXInfo {
  VX::DSP::CVxPhaseVocoderClassic PhaseVocoder[VXHARMONIZER_NUMVOICES];
  VX::FX::CVxFxVoiceFilter Filter[VXHARMONIZER_NUMVOICES];  // a voice's, with a filter type
  VX::DSP::CDelayLight* DryDelay = nullptr;  // owned: one per input channel
  VxHarmonizerFXParams Params;
  VxHarmonizerFXParams PrevParams;
  VX::FX::CVxFxTailHandler Tail;
  VxChannelConfig configProcessed;
  VxUInt32 uNumInputChannels = 0;
  VxUInt32 uSampleRate = 0;
  bool bWetPathEnabled = false;
  VxUInt32 simdSupport = 0;
};

class CVxHarmonizerFX : public VX::IVxInPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override { return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo); }
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  const VxHarmonizerFXInfo& Info() const { return m_info; }

 private:
  void ComputeNumProcessedChannels(VxChannelConfig in_config);
  bool ComputeWetPathEnabled(VxChannelConfig in_config) const;
  VXRESULT InitPitchVoices();
  VXRESULT SetupFilter(VxUInt32 in_uVoice);
  VXRESULT InitDryDelay();
  void TermPitchVoices();
  void TermDryDelay();
  void ResetPitchVoices();
  void ResetDryDelay();
  VxUInt32 ActiveWindowSize() const;
  void Process(VxAudioBuffer* io_pBuffer, VxReal32* io_pfScratch);

  CVxHarmonizerFXParams* m_pParams = nullptr;     // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed
  VxHarmonizerFXInfo m_info;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxHarmonizerFX(VX::IVxPluginMemAlloc* in_pAllocator);
