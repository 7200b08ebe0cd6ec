// The gain effect's parameter object: a full-band and an LFE gain in decibels, converted to
// linear only when applied. Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct VxGainFXParamsStruct {
  VxReal32 fFullbandGain = 0.0f;  // dB
  VxReal32 fLFEGain = 0.0f;       // dB
};

enum VxGainFXParamID : VxInt16 {
  VX_GAINFXPARAM_FULLBANDGAIN_ID = 0,
  VX_GAINFXPARAM_LFEGAIN_ID = 1,
};

// The packed block: the full-band gain, then the LFE gain (f32 dB each).
constexpr VxUInt32 VX_GAINFX_BLOCK_SIZE = 8;
constexpr VxReal32 VX_GAINFX_MIN_DB = -96.3f;
constexpr VxReal32 VX_GAINFX_MAX_DB = 24.0f;

class CVxGainFXParams : public VX::FX::VxFxParamsOf<CVxGainFXParams> {
 public:
  CVxGainFXParams() = default;
  CVxGainFXParams(const CVxGainFXParams&) = default;
  ~CVxGainFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxGainFXParamsStruct(); }

  VxGainFXParamsStruct m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxGainFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
