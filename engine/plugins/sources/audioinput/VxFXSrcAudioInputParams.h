// The audio input source's parameter object: one level in decibels. Owned by the host; the
// plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxReal32 INPUT_GAIN_MIN = -96.3f;
constexpr VxReal32 INPUT_GAIN_MAX = 0.0f;
constexpr VxUInt32 VX_AUDIOINPUT_BLOCK_SIZE = 4;
constexpr VxInt16 VX_AUDIOINPUT_GAIN_ID = 1;

class CVxFxSrcAudioInputParams : public VX::FX::VxFxParamsOf<CVxFxSrcAudioInputParams> {
 public:
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { fGain = 0.0f; }
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;

  VxReal32 fGain = 0.0f;  // dB
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateAudioInputSourceParams(VX::IVxPluginMemAlloc* in_pAllocator);
