// The pitch shifter: transposes the speakers an input type selects, in place, by up to two
// octaves either way with a two-tap delay line per channel, and mixes the result with the dry
// signal (optionally delayed by half the line, the wet signal's average delay). The other
// channels get the dry level only. Audio thread only; Execute allocates one scratch per frame and
// rebuilds the lines when the input type, the LFE choice or the delay time changes.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxDelayLight.h"
#include "plugins/effects/common/VxDelayPitchShift.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxFxTailHandler.h"
#include "plugins/effects/common/VxFxVoiceFilter.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFXParams.h"

struct VxPitchShifterFXInfo {
  VX::DSP::VxDelayPitchShift PitchShifter;
  VX::FX::CVxFxVoiceFilter Filter;  // one section per shifted channel, with a filter type
  VX::DSP::CDelayLight* DryDelay = nullptr;  // owned: one per format channel, with sync dry
  VX::FX::CVxFxTailHandler Tail;
  VxPitchShifterFXParams Params;
  VxPitchShifterFXParams PrevParams;
  VxChannelConfig configProcessed;
  VxUInt32 uNumChannels = 0;
  VxUInt32 uSampleRate = 0;
  VxUInt32 uTailLength = 0;  // the delay in samples; half of it is each dry delay's length
};

class CVxPitchShifterFX : public VX::IVxInPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override { return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo); }
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  const VxPitchShifterFXInfo& Info() const { return m_info; }

 private:
  void ComputeNumProcessedChannels(VxChannelConfig in_config);
  void ComputeTailLength();
  VXRESULT InitPitchVoice();
  VXRESULT SetupFilter();
  void TermPitchVoice();
  void ResetPitchVoice();
  VXRESULT InitDryDelay();
  void TermDryDelay();
  void ResetDryDelay();
  void Process(VxAudioBuffer* io_pBuffer, VxReal32* io_pfScratch);

  CVxPitchShifterFXParams* m_pParams = nullptr;   // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed
  VxPitchShifterFXInfo m_info;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxPitchShifterFX(VX::IVxPluginMemAlloc* in_pAllocator);
