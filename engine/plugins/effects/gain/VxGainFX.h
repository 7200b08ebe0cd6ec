// The gain effect: multiplies a buffer in place by a full-band gain (every channel but the LFE)
// and an LFE gain, each ramped over a frame when it changes so that a change never clicks. Keeps
// only the two gains it last applied. Audio thread only; Execute neither allocates nor locks.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"

class CVxGainFXParams;

class CVxGainFX : public VX::IVxInPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override { return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo); }
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

 private:
  CVxGainFXParams* m_pParams = nullptr;  // borrowed from the host
  VxUInt32 m_uNumChannels = 0;
  VxUInt32 m_uSampleRate = 0;  // kept for inspection; the processing does not need it
  VxReal32 m_fPrevFullbandGain = 1.0f;  // linear
  VxReal32 m_fPrevLFEGain = 1.0f;       // linear
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxGainFX(VX::IVxPluginMemAlloc* in_pAllocator);
