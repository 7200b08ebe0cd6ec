// The delay effect: a single-tap feedback delay on every channel (the LFE optionally left out),
// with a wet/dry mix and an output level, all ramped per frame, and a tail that follows the
// feedback. Audio thread only; Execute allocates only when the delay time or the LFE choice
// changes (the lines are rebuilt then).
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/delay/VxDelayFXDSP.h"

class CVxDelayFXParams;

class CVxDelayFX : public VX::IVxInPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override { return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo); }
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  const CVxDelayFXDSP& DSP() const { return m_dsp; }

 private:
  CVxDelayFXDSP m_dsp;
  CVxDelayFXParams* m_pParams = nullptr;         // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed: the lines are rebuilt with it
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxDelayFX(VX::IVxPluginMemAlloc* in_pAllocator);
