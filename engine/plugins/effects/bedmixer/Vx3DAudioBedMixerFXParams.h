// The bed mixer's parameters: the bed's speaker configuration and whether the passthrough mix and
// system objects follow the output, are on or are off, with a change flag per parameter that the
// effect clears once it has rebuilt itself. Owned by the host; the effect borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct Vx3DAudioBedMixerFXParamsStruct {
  VxUInt8 uChangeFlags = 0xFF;  // bit n: parameter n changed
  VxUInt32 uBedConfig = 0;      // a channel-configuration word; an invalid one means the output's
  VxUInt16 uPassthroughMode = 0;    // 0 follow the output, 1 on, other off
  VxUInt16 uSystemObjectsMode = 0;  // 0 follow the output, 1 on, other off
  VxUInt16 uMaxSystemObjects = 20;
};

enum Vx3DAudioBedMixerFXParamID : VxInt16 {
  VX_BEDMIXERFXPARAM_BEDCONFIG_ID = 0,
  VX_BEDMIXERFXPARAM_PASSTHROUGH_ID = 1,
  VX_BEDMIXERFXPARAM_SYSTEMOBJECTS_ID = 2,
  VX_BEDMIXERFXPARAM_MAXSYSTEMOBJECTS_ID = 3,
};

// bed configuration (u32), passthrough mode, system objects mode, maximum system objects (u16).
constexpr VxUInt32 VX_BEDMIXERFX_BLOCK_SIZE = 10;

class Vx3DAudioBedMixerFXParams : public VX::FX::VxFxParamsOf<Vx3DAudioBedMixerFXParams> {
 public:
  Vx3DAudioBedMixerFXParams() = default;
  // Copies every field and marks them all changed.
  Vx3DAudioBedMixerFXParams(const Vx3DAudioBedMixerFXParams& in_other);
  ~Vx3DAudioBedMixerFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = Vx3DAudioBedMixerFXParamsStruct(); }

  Vx3DAudioBedMixerFXParamsStruct m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVx3DAudioBedMixerFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
