// The stereo delay effect: a pair of delay lines with feedback, cross-feed and a filter in the
// feedback path on the front pair, and on up to two surround pairs, split between front and
// surround by an equal-power balance, with dry and wet levels and a tail. Audio thread only;
// Execute allocates its scratch (freed before it returns) and, when a delay time changes, the
// lines.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxFxTailHandler.h"
#include "plugins/effects/stereodelay/VxStereoDelayLine.h"

class CVxStereoDelayFXParams;

class CVxStereoDelayFX : public VX::IVxInPlaceEffect {
 public:
  static constexpr VxUInt32 kNumLinePairs = 3;  // front, first and second surround pairs

  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override { return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo); }
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  const VX::DSP::CStereoDelayLine& GetLinePair(VxUInt32 in_uIndex) const { return m_lines[in_uIndex]; }
  VxUInt32 GetTailLength() const { return m_uTailLength; }

 private:
  void Sanitize(VxStereoDelayFXParams& io_params) const;
  void ComputeTailLength();
  VXRESULT InitLines();
  void TermLines();
  bool LinesReady() const;
  void Process(VxAudioBuffer* io_pBuffer, VxReal32* in_pScratch);

  CVxStereoDelayFXParams* m_pParams = nullptr;    // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed: the lines and the scratch come from it
  VX::DSP::CStereoDelayLine m_lines[kNumLinePairs];
  VxStereoDelayFXParams m_cur;   // sanitised copy of this frame's parameters
  VxStereoDelayFXParams m_prev;  // the values applied at the end of the previous frame
  VX::FX::CVxFxTailHandler m_tail;
  VxUInt32 m_uTailLength = 0;
  VxUInt32 m_uSampleRate = 0;
  VxUInt32 m_uMaxBufferLength = 0;  // frames
  bool m_bFilterChanged = true;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxStereoDelayFX(VX::IVxPluginMemAlloc* in_pAllocator);
