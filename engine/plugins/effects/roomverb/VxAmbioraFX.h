// The room reverb: all input channels mixed to one wet signal; early reflections (a left and a
// right multi-tap signal from a room pattern) and a late reverb (a pre-delay, four diffusing
// all-passes, then pairs of four-line networks, each unit staggered after the one before); both
// spread over the output's speakers or ambisonic channels by fixed rules and added to the dry
// signal, every gain ramped between frames. Audio thread only. Lasting memory is allocated in Init
// and when a static parameter changes; Execute otherwise allocates one scratch area per call.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/IVxPluginInterfaces.h"
#include "dsp/VxBiquadFilterSimd.h"
#include "plugins/effects/common/VxAmbioraDSP.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxFxTailHandler.h"
#include "plugins/effects/common/VxOnePoleZeroHPFilter.h"
#include "plugins/effects/roomverb/VxAmbioraFXParams.h"

class CVxAmbioraFX : public VX::IVxInPlaceEffect {
 public:
  static constexpr VxUInt32 kMaxUnits = 16;
  static constexpr VxUInt32 kMaxToneFilters = 6;
  static constexpr VxUInt32 kBlockFrames = 256;

  struct ReverbUnit {
    DSP::FDN4 fdn;
    DSP::DelayLine stagger;
  };
  struct ToneFilter {
    ::DSP::SIMD::BiquadMonoMemories memories;
    ::DSP::SIMD::BiquadMonoCoefs coefs;
    VxUInt32 uSlot = 0;
  };
  enum class Path { None, Spread1, Spread2, Spread3, Spread4, Ambisonics1stOrder, HOA };

  struct ReverbState {
    DSP::AllpassFilter diffusers[4];
    ::DSP::OnePoleZeroHPFilter dcFilters[6];  // the gain applied at the input
    DSP::DelayLine earlyPreDelay, latePreDelay, rearDelayL, rearDelayR;
    VX::FX::CVxFxTailHandler tail;
    VxUInt32 uTailLength = 0;
    VxReal32 fUnitMixGain = 1.0f;
    VxUInt32 uNumReverbUnits = 0;
    VxUInt32 uSampleRate = 48000;
    VxUInt32 uNumToneFilters = 0;
    VxUInt32 uToneFirst[3] = {};  // index of each section's first record
    VxUInt32 uNumERSignals = 0;
    ReverbUnit* pUnits = nullptr;      // owned
    ToneFilter* pToneFilters = nullptr;  // owned
    DSP::ERUnitDual* pERUnit = nullptr;  // owned
    VxUInt32 uLineLengths[4 * kMaxUnits] = {};
    VxUInt32 uStaggers[kMaxUnits] = {};
    VxChannelConfig outputConfig;
  };

  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  // May allocate: a static change rebuilds units, and each call takes one scratch area.
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  const ReverbState& State() const { return m_Reverb; }
  // The path a channel configuration takes (None: left unprocessed).
  static Path ChoosePath(const VxChannelConfig& in_config);
  // The unit count the set-up builds: made even, at most 16.
  static VxUInt32 EffectiveUnitCount(VxUInt32 in_uCount) {
    return in_uCount >= kMaxUnits ? kMaxUnits : ((in_uCount + 1) & ~1u);
  }

 private:
  VXRESULT SetupToneControlFilters();
  VXRESULT SetupFDNs();
  VXRESULT SetupEarly();  // early pre-delay and early-reflection unit
  VXRESULT SetupRearLines();
  VXRESULT SetupLatePreDelay();
  void ComputeTCCoefs(VxUInt32 in_uSection);
  void ComputeDiffusion();
  void ComputeTailLength();
  void ComputeERSignalCount();
  bool LiveParametersUpdate();  // true on failure
  void RTPCParametersUpdate();
  void TermERUnit();
  void TermToneControlFilters();
  void TermFDNs();
  void TermDiffusionAPF();
  void ResetFDNs();
  // The processing paths: one, two, three or four speaker pairs, first- or higher-order
  // ambisonics; all run one block loop that differs only in its output mix.
  void ProcessSpread1Out(VxAudioBuffer* io_pBuffer) { ProcessPath(io_pBuffer, Path::Spread1); }
  void ProcessSpread2Out(VxAudioBuffer* io_pBuffer) { ProcessPath(io_pBuffer, Path::Spread2); }
  void ProcessSpread3Out(VxAudioBuffer* io_pBuffer) { ProcessPath(io_pBuffer, Path::Spread3); }
  void ProcessSpread4Out(VxAudioBuffer* io_pBuffer) { ProcessPath(io_pBuffer, Path::Spread4); }
  void ProcessAmbisonics1stOrder(VxAudioBuffer* io_pBuffer) { ProcessPath(io_pBuffer, Path::Ambisonics1stOrder); }
  void ProcessHOA(VxAudioBuffer* io_pBuffer) { ProcessPath(io_pBuffer, Path::HOA); }
  void ProcessPath(VxAudioBuffer* io_pBuffer, Path in_path);

  ReverbState m_Reverb;
  VxAmbioraFXParams* m_pParams = nullptr;         // borrowed from the host's parameter object
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed
  VxAmbioraRtpcParams m_prevRtpc;
  VxAmbioraStaticParams m_prevStatic;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxAmbioraFX(VX::IVxPluginMemAlloc* in_pAllocator);
