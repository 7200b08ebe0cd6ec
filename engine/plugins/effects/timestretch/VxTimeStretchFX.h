// The time stretch: an out-of-place effect that changes a voice's duration by a percentage and,
// independently, its pitch by cents, consuming the host's input at its own rate. The spectral
// work is done by the classic or the phase-gradient vocoder (a parameter chooses). Each instance
// draws a random offset for the stretch and for the pitch once, at Init. Audio thread only;
// Execute allocates one scratch of N floats, and rebuilds the vocoder when its size or kind changes.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxPhaseVocoder.h"
#include "plugins/effects/common/VxPhaseVocoderDoneRight.h"
#include "plugins/effects/timestretch/VxTimeStretchFXParams.h"

class CVxTimeStretchFX : public VX::IVxOutOfPlaceEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(VxAudioBuffer* in_pInput, VxUInt32 in_uInputOffset, VxAudioBuffer* out_pOutput) override;
  // Output frames skipped while the voice is virtual, converted in place to the input frames
  // they consume (VX_NoMoreData for 0 frames).
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;

  VxReal32 RandomStretchOffset() const { return m_fRandomStretchPct; }
  VxReal32 RandomPitchOffset() const { return m_fRandomPitchCents; }
  const VX::DSP::CVxPhaseVocoderClassic& Classic() const { return m_classic; }
  const VX::DSP::CVxPhaseVocoderDoneRight& PhaseGradient() const { return m_phaseGradient; }

 private:
  VXRESULT InitVocoder(const VxTimeStretchFXParams& in_params);
  void TermVocoders();
  void ResetVocoders();
  void Bypass(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut);
  VxReal32 EffectiveStretch(const VxTimeStretchFXParams& in_params) const;
  VxReal32 EffectivePitch(const VxTimeStretchFXParams& in_params) const;

  CVxTimeStretchFXParams* m_pParams = nullptr;    // borrowed from the host
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed
  VxTimeStretchFXParams m_params;                 // this frame's
  VxTimeStretchFXParams m_prevParams;             // the last applied
  VxUInt32 m_uNumChannels = 0;
  VxUInt32 m_uSampleRate = 0;
  VxReal32 m_fRandomStretchPct = 0.0f;
  VxReal32 m_fRandomPitchCents = 0.0f;
  VX::DSP::CVxPhaseVocoderDoneRight m_phaseGradient;
  VX::DSP::CVxPhaseVocoderClassic m_classic;
  VxUInt8 m_uNeutralFrames = 0;
  bool m_bCountingNeutral = false;
  VxReal32 m_fSkipFraction = 0.0f;
  VX::DSP::CVxRandomValues m_random;
  VxInt32 m_iStereoMode = 0;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxTimeStretchFX(VX::IVxPluginMemAlloc* in_pAllocator);
