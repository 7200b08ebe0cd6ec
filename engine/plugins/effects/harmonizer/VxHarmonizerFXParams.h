// The harmonizer's parameter object: two voices (pitch ratio, gain, filter, enable), the input
// type that picks the processed channels, dry and wet levels, the window size and the dry sync.
// A change handler keeps one bit per parameter ID so that Execute rebuilds only what changed.
// Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxUInt32 VXHARMONIZER_NUMVOICES = 2;

struct VxHarmonizerVoiceParams {
  VxUInt32 eFilterType = 0;  // 0 none, k ≥ 1 the biquad type k − 1
  VxReal32 fFilterGain = 1.0f;
  VxReal32 fFilterFrequency = 1000.0f;
  VxReal32 fFilterQ = 1.0f;
  VxReal32 fPitchFactor = 1.0f;  // frequency ratio
  VxReal32 fGain = 1.0f;         // linear
  bool bEnable = false;
};

struct VxHarmonizerFXParams {
  VxHarmonizerVoiceParams voice[VXHARMONIZER_NUMVOICES];
  VxUInt32 eInputType = 0;  // 0 … 6
  VxReal32 fDryLevel = 1.0f;
  VxReal32 fWetLevel = 1.0f;
  VxUInt32 uWindowSize = 1024;  // the voices' FFT size
  bool bProcessLFE = false;
  bool bSyncDry = false;
};

enum VxHarmonizerParamID : VxInt16 {
  VX_HARMONIZER_INPUTTYPE_ID = 0,
  VX_HARMONIZER_PROCESSLFE_ID = 1,
  VX_HARMONIZER_SYNCDRY_ID = 2,
  VX_HARMONIZER_DRYLEVEL_ID = 3,
  VX_HARMONIZER_WETLEVEL_ID = 4,
  VX_HARMONIZER_WINDOWSIZE_ID = 5,
  VX_HARMONIZER_VOICE1_ENABLE_ID = 6,
  VX_HARMONIZER_VOICE1_PITCH_ID = 7,
  VX_HARMONIZER_VOICE1_GAIN_ID = 8,
  VX_HARMONIZER_VOICE1_FILTERTYPE_ID = 9,
  VX_HARMONIZER_VOICE1_FILTERGAIN_ID = 10,
  VX_HARMONIZER_VOICE1_FILTERFREQ_ID = 11,
  VX_HARMONIZER_VOICE1_FILTERQ_ID = 12,
  VX_HARMONIZER_VOICE2_ENABLE_ID = 13,  // voice 2: IDs 13 … 19 as 6 … 12
  VX_HARMONIZER_VOICE2_PITCH_ID = 14,
  VX_HARMONIZER_MAX_ID = 19,
};
constexpr VxUInt32 VX_HARMONIZER_VOICE_ID_STRIDE = 7;
constexpr VxUInt32 VX_HARMONIZERFX_BLOCK_SIZE = 68;

class CVxHarmonizerFXParams : public VX::FX::VxFxParamsOf<CVxHarmonizerFXParams> {
 public:
  CVxHarmonizerFXParams() = default;
  CVxHarmonizerFXParams(const CVxHarmonizerFXParams& in_other);
  ~CVxHarmonizerFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;

  void GetParams(VxHarmonizerFXParams* out_pParams) const { *out_pParams = m_params; }
  bool HasChanged(VxUInt32 in_uID) const { return (m_changed[in_uID / 8] >> (in_uID % 8)) & 1u; }
  bool AnyChanged() const { return m_changed[0] | m_changed[1] | m_changed[2]; }
  void SetAllChanged() { m_changed[0] = m_changed[1] = m_changed[2] = 0xFF; }
  void ClearChanged() { m_changed[0] = m_changed[1] = m_changed[2] = 0; }

  VxHarmonizerFXParams m_params;

 private:
  void SetChanged(VxUInt32 in_uID) { m_changed[in_uID / 8] |= (VxUInt8)(1u << (in_uID % 8)); }
  VxUInt8 m_changed[3] = {0, 0, 0};  // bit n of byte n / 8: parameter ID n changed
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxHarmonizerFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
