// The flanger effect's parameter object: the comb's coefficients, delay and modulation, the
// oscillator's shape and phases, the mix and output gain and whether the centre and the LFE are
// flanged, with the flags that tell the effect what to re-apply. Owned by the host; the plug-in
// borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"
#include "plugins/effects/common/VxMultiChannelLFO.h"

struct VxFlangerCombParams {
  VxReal32 fBlend = 0.0f;        // 0 to 1: weight of the comb's internal signal
  VxReal32 fFeedForward = 0.0f;  // −1 to 1: weight of the delayed signal
  VxReal32 fFeedback = 0.0f;     // −1 to 1
};

struct VxFlangerFXParams {
  VxFlangerCombParams comb;
  VxReal32 fModDepth = 0.5f;  // fraction
  DSP::LFO::Params lfoParams;
  DSP::LFO::MultiChannel::PhaseParams phaseParams;
  VxReal32 fOutputGain = 1.0f;  // linear
  VxReal32 fWetDryMix = 1.0f;   // fraction of wet signal
  bool bHasChanged = true;      // a value applied every frame changed
  VxReal32 fDelayTime = 3.0f;   // milliseconds
  bool bEnableLFO = true;
  bool bProcessCenter = false;
  bool bProcessLFE = false;
  bool bHasLayoutChanged = true;  // combs or oscillators may need re-creating
};

enum VxFlangerFXParamID : VxInt16 {
  VX_FLANGERFXPARAM_DELAYTIME_ID = 0,
  VX_FLANGERFXPARAM_WETDRYMIX_ID = 1,
  VX_FLANGERFXPARAM_PROCESSLFE_ID = 2,
  VX_FLANGERFXPARAM_BLEND_ID = 5,
  VX_FLANGERFXPARAM_FEEDFORWARD_ID = 6,
  VX_FLANGERFXPARAM_FEEDBACK_ID = 7,
  VX_FLANGERFXPARAM_MODWAVEFORM_ID = 8,
  VX_FLANGERFXPARAM_MODFREQUENCY_ID = 9,
  VX_FLANGERFXPARAM_MODDEPTH_ID = 10,
  VX_FLANGERFXPARAM_ENABLELFO_ID = 14,
  VX_FLANGERFXPARAM_OUTPUTGAIN_ID = 16,
  VX_FLANGERFXPARAM_PROCESSCENTER_ID = 17,
  VX_FLANGERFXPARAM_MODSMOOTHING_ID = 18,
  VX_FLANGERFXPARAM_MODPWM_ID = 19,
  VX_FLANGERFXPARAM_MODPHASEOFFSET_ID = 20,
  VX_FLANGERFXPARAM_MODPHASEMODE_ID = 21,
  VX_FLANGERFXPARAM_MODPHASESPREAD_ID = 22,
};

// The packed block: delay time (ms), blend, feed-forward, feedback, depth (%), frequency (Hz),
// waveform (u32), smoothing (%), pulse width (%), phase offset (degrees), phase mode (u32), phase
// spread (degrees), output gain (dB), wet/dry mix (%), LFO enabled, process centre, process LFE
// (u8 each).
constexpr VxUInt32 VX_FLANGERFX_BLOCK_SIZE = 59;

class CVxFlangerFXParams : public VX::FX::VxFxParamsOf<CVxFlangerFXParams> {
 public:
  CVxFlangerFXParams() = default;
  CVxFlangerFXParams(const CVxFlangerFXParams& in_other);
  ~CVxFlangerFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxFlangerFXParams(); }

  void SetDirty(bool in_bDirty) {
    m_params.bHasChanged = in_bDirty;
    m_params.bHasLayoutChanged = in_bDirty;
  }

  VxFlangerFXParams m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxFlangerFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
