// The silence source's parameter object: a duration and a random range around it, in seconds.
// Owned by the host; the plug-in borrows it and reads it again whenever it needs the end.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxReal32 SILENCE_DURATION_MIN = 0.001f;
constexpr VxReal32 SILENCE_DURATION_MAX = 3600.0f;
constexpr VxReal32 SILENCE_RANDOMMIN_MIN = -3600.0f;
constexpr VxReal32 SILENCE_RANDOMMIN_MAX = 0.0f;
constexpr VxReal32 SILENCE_RANDOMMAX_MIN = 0.0f;
constexpr VxReal32 SILENCE_RANDOMMAX_MAX = 3600.0f;
constexpr VxUInt32 VX_SILENCE_BLOCK_SIZE = 12;

enum VxSilenceParamID : VxInt16 {
  VX_SILENCE_DURATION_ID = 0,
  VX_SILENCE_RANDOMMINUS_ID = 1,
  VX_SILENCE_RANDOMPLUS_ID = 2,
};

class CVxFxSrcSilenceParams : public VX::FX::VxFxParamsOf<CVxFxSrcSilenceParams> {
 public:
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { *this = CVxFxSrcSilenceParams(); }
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;

  VxReal32 fDuration = 1.0f;     // seconds per loop
  VxReal32 fRandomMinus = 0.0f;  // seconds, ≤ 0
  VxReal32 fRandomPlus = 0.0f;   // seconds, ≥ 0
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxSilenceSourceParams(VX::IVxPluginMemAlloc* in_pAllocator);
