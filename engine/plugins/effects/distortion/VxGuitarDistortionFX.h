// The guitar distortion: every channel (the LFE too) through a three-band pre-equaliser, a
// waveshaper, a rectifier, a three-band post-equaliser, a wet/dry mix with an output level, and a
// 40 Hz DC blocker. Always processes full buffers (a short one is zero-padded); buffers of fewer
// than 32 valid frames pass. Audio thread only. Execute allocates one dry copy of the buffer
// through the plug-in allocator and frees it before returning; no lock.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxDistortion.h"
#include "plugins/effects/common/VxMultiBandEQ.h"
#include "plugins/effects/common/VxOnePoleZeroHPFilter.h"
#include "plugins/effects/distortion/VxGuitarDistortionFXParams.h"

class CVxGuitarDistortionFX : public VX::IVxInPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

 private:
  // One DC blocker per channel at 40 Hz; VX_InsufficientMemory when memory fails.
  VXRESULT InitDCFilters(VX::IVxPluginMemAlloc* in_pAllocator);
  // Recomputes the bands whose flag is set in the copy.
  void SetupEQs(const VxGuitarDistortionFXParams& in_params);

  CVxGuitarDistortionFXParams* m_pParams = nullptr;  // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;     // borrowed from the host
  DSP::OnePoleZeroHPFilter* m_pDCFilters = nullptr;  // owned, one per channel
  DSP::CVxMultiBandEQ m_preEQ;
  DSP::CVxMultiBandEQ m_postEQ;
  DSP::CVxDistortion m_distortion;
  DSP::CVxRectifier m_rectifier;
  VxGuitarDistortionFXParams m_params;  // the frame's copy
  VxUInt32 m_uNumChannels = 0;
  VxUInt32 m_uSampleRate = 48000;
  VxReal32 m_fPrevOutputLevel = 1.0f;  // linear
  VxReal32 m_fPrevWetDryMix = 100.0f;  // percent
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxGuitarDistortionFX(VX::IVxPluginMemAlloc* in_pAllocator);
