// The pitch shifter's parameter object: input type (which speakers are shifted), dry and wet
// levels, the delay time that sets the line length, the LFE choice, the dry sync, the pitch
// ratio and an optional filter. Sixteen change flags (bit i for parameter ID i) tell Execute what
// to rebuild. Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct VxPitchShifterFXParams {
  VxUInt32 uFilterType = 0;  // 0 none, k ≥ 1 the biquad type k − 1
  VxReal32 fFilterGain = 1.0f;
  VxReal32 fFilterFrequency = 1000.0f;
  VxReal32 fFilterQ = 1.0f;
  VxReal32 fPitchFactor = 1.0f;  // ratio
  VxUInt32 uInputType = 0;       // 0 … 5
  VxReal32 fDryLevel = 1.0f;     // linear
  VxReal32 fWetLevel = 1.0f;     // linear
  VxReal32 fDelayTime = 50.0f;   // ms
  bool bProcessLFE = false;
  bool bSyncDry = false;
};

enum VxPitchShifterParamID : VxInt16 {
  VX_PITCHSHIFTER_INPUTTYPE_ID = 0,
  VX_PITCHSHIFTER_PROCESSLFE_ID = 1,
  VX_PITCHSHIFTER_SYNCDRY_ID = 2,
  VX_PITCHSHIFTER_DRYLEVEL_ID = 3,
  VX_PITCHSHIFTER_WETLEVEL_ID = 4,
  VX_PITCHSHIFTER_DELAYTIME_ID = 5,
  VX_PITCHSHIFTER_PITCH_ID = 6,
  VX_PITCHSHIFTER_FILTERTYPE_ID = 7,
  VX_PITCHSHIFTER_FILTERGAIN_ID = 8,
  VX_PITCHSHIFTER_FILTERFREQ_ID = 9,
  VX_PITCHSHIFTER_FILTERQ_ID = 10,
  VX_PITCHSHIFTER_MAX_ID = 11,
};
constexpr VxUInt32 VX_PITCHSHIFTERFX_BLOCK_SIZE = 38;

class CVxPitchShifterFXParams : public VX::FX::VxFxParamsOf<CVxPitchShifterFXParams> {
 public:
  CVxPitchShifterFXParams() = default;
  CVxPitchShifterFXParams(const CVxPitchShifterFXParams& in_other);
  ~CVxPitchShifterFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;

  void GetParams(VxPitchShifterFXParams* out_pParams) const { *out_pParams = m_params; }
  bool HasChanged(VxUInt32 in_uID) const { return (m_uChanged >> in_uID) & 1u; }
  bool AnyChanged() const { return m_uChanged != 0; }
  void ClearChanged() { m_uChanged = 0; }

  VxPitchShifterFXParams m_params;

 private:
  VxUInt16 m_uChanged = 0;  // bit i: parameter ID i changed
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxPitchShifterFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
