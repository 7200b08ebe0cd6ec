// The tremolo effect's parameter object: depth, the oscillator's shape and phase spread, the
// output gain and whether the centre and the LFE are modulated, with the flags that tell the
// effect what to re-apply. Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"
#include "plugins/effects/common/VxMultiChannelLFO.h"

struct VxTremoloFXParams {
  VxReal32 fModDepth = 1.0f;  // fraction
  DSP::LFO::Params lfoParams;
  DSP::LFO::MultiChannel::PhaseParams phaseParams;
  VxReal32 fOutputGain = 1.0f;  // linear
  bool bHasChanged = true;      // a value applied every frame changed
  bool bProcessCenter = true;
  bool bProcessLFE = true;
  bool bHasLayoutChanged = true;  // the oscillators must be set up again
};

enum VxTremoloFXParamID : VxInt16 {
  VX_TREMOLOFXPARAM_MODDEPTH_ID = 1,
  VX_TREMOLOFXPARAM_MODFREQUENCY_ID = 2,
  VX_TREMOLOFXPARAM_MODWAVEFORM_ID = 3,
  VX_TREMOLOFXPARAM_MODSMOOTH_ID = 4,
  VX_TREMOLOFXPARAM_MODPWM_ID = 5,
  VX_TREMOLOFXPARAM_MODPHASEOFFSET_ID = 6,
  VX_TREMOLOFXPARAM_MODPHASEMODE_ID = 7,
  VX_TREMOLOFXPARAM_MODPHASESPREAD_ID = 8,
  VX_TREMOLOFXPARAM_OUTPUTGAIN_ID = 9,
  VX_TREMOLOFXPARAM_PROCESSCENTER_ID = 10,
  VX_TREMOLOFXPARAM_PROCESSLFE_ID = 11,
};

// The packed block: depth (%), frequency (Hz), waveform (u32), smoothing (%), pulse width (%),
// phase offset (degrees), phase mode (u32), phase spread (degrees), output gain (dB), process
// centre (u8), process LFE (u8).
constexpr VxUInt32 VX_TREMOLOFX_BLOCK_SIZE = 38;

class CVxTremoloFXParams : public VX::FX::VxFxParamsOf<CVxTremoloFXParams> {
 public:
  CVxTremoloFXParams() = default;
  CVxTremoloFXParams(const CVxTremoloFXParams& in_other);
  ~CVxTremoloFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxTremoloFXParams(); }

  void SetDirty(bool in_bDirty) {
    m_params.bHasChanged = in_bDirty;
    m_params.bHasLayoutChanged = in_bDirty;
  }

  VxTremoloFXParams m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxTremoloFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
