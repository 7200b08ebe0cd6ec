// The flanger effect: a universal comb per processed channel whose delay an oscillator swings
// around its nominal length, then a wet/dry mix and an output gain; the centre and the LFE can be
// left untouched. Audio thread only; Execute allocates its scratch (freed before it returns) and,
// when the layout, the delay or the LFO enabling changes, the combs and oscillators.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxFxTailHandler.h"
#include "plugins/effects/flanger/VxFlangerFXParams.h"
#include "plugins/effects/flanger/VxUniComb.h"
#include "plugins/effects/common/VxMultiChannelLFO.h"

// Writes the oscillator's value as it stands: the bipolar swing already scaled by the depth.
struct FlangerOutputPolicy {
  static void OutputFromLFO(VxReal32& out_fDest, VxReal32 in_fValue, VxReal32 /*in_fDepth*/) { out_fDest = in_fValue; }
};

class CVxFlangerFX : public VX::IVxInPlaceEffect {
 public:
  typedef DSP::MultiChannelLFO<DSP::Bipolar, FlangerOutputPolicy> LFOSet;

  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override { return VX::FX::GetInPlaceEffectInfo(out_rPluginInfo); }
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  VxUInt32 GetNumCombs() const { return m_uNumCombs; }
  const DSP::UniComb& GetComb(VxUInt32 in_uIndex) const { return m_pCombs[in_uIndex]; }
  VxUInt32 GetNumOscillators() const { return m_lfo.GetNumChannels(); }

 private:
  VXRESULT InitUniCombs(VxChannelConfig in_config);
  VXRESULT InitLFO(VxChannelConfig in_config);
  void TermUniCombs();
  VxUInt32 DelayFrames() const;

  DSP::UniComb* m_pCombs = nullptr;  // owned: m_uNumCombs combs from the plug-in allocator
  LFOSet m_lfo;                      // no oscillator while the LFO is disabled
  CVxFlangerFXParams* m_pParams = nullptr;           // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;     // borrowed
  VX::IVxEffectPluginContext* m_pContext = nullptr;  // borrowed
  VxFlangerFXParams m_cur;
  VxFlangerFXParams m_prev;  // the values applied at the end of the previous frame
  VX::FX::CVxFxTailHandler m_tail;
  VxUInt32 m_uNumCombs = 0;
  VxUInt32 m_uSampleRate = 0;
  VxReal32 m_fCombDelayTime = 0.0f;  // the delay time the combs were built for
  bool m_bLFOEnabled = false;         // the LFO enabling the oscillators were built for
  bool m_bRebuildPending = false;  // a failed re-creation left nothing: build everything again
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxFlangerFX(VX::IVxPluginMemAlloc* in_pAllocator);
