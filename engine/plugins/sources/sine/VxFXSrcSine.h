// The sine source: a sine of a frequency and a level for a duration per loop, the level ramped
// over a frame and the frequency stepped when they change while it plays. Writes the first
// channel of its output; the others of a multi-speaker mask get zeros. Audio thread only;
// nothing allocates after the factory.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/sources/sine/VxSineOsc.h"

class CVxFxSrcSineParams;

class CVxFXSrcSine : public VX::IVxSourcePlugin {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSourcePluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  VxReal32 GetDuration() const override;
  VXRESULT StopLooping() override;
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void Execute(VxAudioBuffer* io_pBuffer) override;

  const VX::DSP::VxSineOsc& Oscillator() const { return m_osc; }

 private:
  void UpdateDuration();
  void UpdateFrequency();

  VxUInt32 m_uDurationFrames = 0;  // per loop, a multiple of 4
  VxUInt32 m_uPosition = 0;        // frames
  VxUInt32 m_uSampleRate = 0;
  VxInt16 m_sNumLoops = 1;         // 0: infinite
  VX::DSP::VxSineOsc m_osc;
  VxReal32 m_fPrevGain = 0.0f;     // linear, as the previous frame ended
  CVxFxSrcSineParams* m_pParams = nullptr;  // borrowed
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateSineSource(VX::IVxPluginMemAlloc* in_pAllocator);
