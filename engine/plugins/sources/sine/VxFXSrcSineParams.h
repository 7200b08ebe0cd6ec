// The sine source's parameter object: frequency, level (stored linear), duration per loop and
// the output speaker mask, with a change flag per field for the plug-in to pick up between
// frames. Owned by the host; the plug-in borrows it.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/VxPluginTypes.h"

constexpr VxUInt32 VX_SINE_BLOCK_SIZE = 16;
constexpr VxReal32 SINE_LEVEL_MIN_DB = -96.3f;
constexpr VxReal32 SINE_LEVEL_MAX_DB = 0.0f;
constexpr VxReal32 SINE_DURATION_MIN = 0.0f;
constexpr VxReal32 SINE_DURATION_MAX = 3600.0f;

enum VxSineParamID : VxInt16 {
  VX_SINE_FREQUENCY_ID = 0,
  VX_SINE_LEVEL_ID = 1,
  VX_SINE_DURATION_ID = 2,
  VX_SINE_CHANNELMASK_ID = 3,
};

enum VxSineChangeFlag : VxUInt8 {
  VX_SINE_FREQUENCY_CHANGED = 0x01,
  VX_SINE_LEVEL_CHANGED = 0x02,
  VX_SINE_DURATION_CHANGED = 0x04,
  VX_SINE_CHANNELMASK_CHANGED = 0x08,
};

class CVxFxSrcSineParams : public VX::IVxPluginParam {
 public:
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;

  VxReal32 fFrequency = 440.0f;      // Hz
  VxReal32 fGain = 0.25118864f;      // linear (−12 dB)
  VxReal32 fDuration = 1.0f;         // seconds per loop
  VxUInt32 uChannelMask = VX_SPEAKER_FRONT_CENTER;
  VxUInt8 uChangeFlags = 0xFF;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateSineSourceParams(VX::IVxPluginMemAlloc* in_pAllocator);
