// The parametric EQ's parameter object: three bands (kind, gain, frequency, Q, on) and an output
// level in dB, with one change flag per band. Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

// A band's filter kind as banks store it.
enum VxParametricEQFilterKind : VxUInt32 {
  VX_PARAMEQ_LOWPASS = 0,
  VX_PARAMEQ_HIGHPASS = 1,
  VX_PARAMEQ_BANDPASS = 2,
  VX_PARAMEQ_NOTCH = 3,
  VX_PARAMEQ_LOWSHELF = 4,
  VX_PARAMEQ_HIGHSHELF = 5,
  VX_PARAMEQ_PEAKING = 6,
};

enum VxBandNumber : VxUInt32 { EQBand0 = 0, EQBand1 = 1, EQBand2 = 2, NUMBER_FILTER_MODULES = 3 };

struct EQModuleParams {
  VxUInt32 eFilterType = VX_PARAMEQ_PEAKING;
  VxReal32 fGain = 0.0f;         // dB
  VxReal32 fFrequency = 1000.0f;  // Hz
  VxReal32 fQFactor = 5.0f;
  bool bOnOff = true;
};

struct VxParametricEQFXParams {
  EQModuleParams Band[NUMBER_FILTER_MODULES];
  VxReal32 fOutputLevel = 0.0f;  // dB; made linear only when applied
  bool bProcessLFE = true;
};

// SetParam IDs: 5 × band + 0 kind, + 1 gain, + 2 frequency, + 3 Q, + 4 on; then the level and LFE.
enum VxParametricEQParamID : VxInt16 {
  VX_PARAMEQ_BAND_STRIDE = 5,
  VX_PARAMEQ_OUTPUTLEVEL_ID = 15,
  VX_PARAMEQ_PROCESSLFE_ID = 16,
};

// The packed block: three bands of 17 bytes (u32 kind, f32 gain, f32 frequency, f32 Q, u8 on),
// the f32 output level, the u8 process-LFE flag.
constexpr VxUInt32 VX_PARAMEQ_BLOCK_SIZE = 56;
constexpr VxReal32 VX_PARAMEQ_MIN_DB = -24.0f;
constexpr VxReal32 VX_PARAMEQ_MAX_DB = 24.0f;

class CVxParameterEQFXParams : public VX::FX::VxFxParamsOf<CVxParameterEQFXParams> {
 public:
  // Every band flagged changed; the values are those of Init.
  CVxParameterEQFXParams() { SetAllBandsChanged(); }
  CVxParameterEQFXParams(const CVxParameterEQFXParams& in_other) : m_params(in_other.m_params) { SetAllBandsChanged(); }
  ~CVxParameterEQFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() {
    m_params = Defaults();
    SetAllBandsChanged();
  }

  void SetAllBandsChanged() {
    for (bool& b : m_bBandChanged) b = true;
  }
  // The defaults: a low shelf at 120 Hz, a peak at 2000 Hz and a high shelf at 5000 Hz, all at
  // 0 dB and Q 5, on; level 0 dB; the LFE processed.
  static VxParametricEQFXParams Defaults();

  VxParametricEQFXParams m_params = Defaults();
  bool m_bBandChanged[NUMBER_FILTER_MODULES];
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxParametricEQFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
