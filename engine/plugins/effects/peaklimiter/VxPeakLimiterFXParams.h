// The peak limiter's parameters, with two change flags the effect clears when it has taken them:
// one for the gain computer (threshold, ratio, release, output gain), one for the delay line's
// layout (look-ahead, LFE, link). Owned by the host; the effect borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct VxPeakLimiterFXParamsStruct {
  VxReal32 fThreshold = -12.0f;  // dB
  VxReal32 fRatio = 10.0f;       // x:1
  VxReal32 fRelease = 0.2f;      // s
  VxReal32 fOutputGain = 1.0f;   // linear (given in dB)
  bool bDynamicsChanged = true;
  VxReal32 fLookAhead = 0.01f;  // s
  bool bProcessLFE = true;
  bool bChannelLink = true;
  bool bLayoutChanged = true;
};

enum VxPeakLimiterFXParamID : VxInt16 {
  VX_PEAKLIMITERFXPARAM_THRESHOLD_ID = 0,
  VX_PEAKLIMITERFXPARAM_RATIO_ID = 1,
  VX_PEAKLIMITERFXPARAM_LOOKAHEAD_ID = 2,
  VX_PEAKLIMITERFXPARAM_RELEASE_ID = 3,
  VX_PEAKLIMITERFXPARAM_OUTPUTGAIN_ID = 4,
  VX_PEAKLIMITERFXPARAM_PROCESSLFE_ID = 5,
  VX_PEAKLIMITERFXPARAM_CHANNELLINK_ID = 6,
};

// threshold, ratio, look-ahead, release, output gain (f32 each, the gain in dB), LFE, link (u8).
constexpr VxUInt32 VX_PEAKLIMITERFX_BLOCK_SIZE = 22;

class CVxPeakLimiterFXParams : public VX::FX::VxFxParamsOf<CVxPeakLimiterFXParams> {
 public:
  CVxPeakLimiterFXParams() = default;
  // Copies every field and marks both changes.
  CVxPeakLimiterFXParams(const CVxPeakLimiterFXParams& in_other);
  ~CVxPeakLimiterFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxPeakLimiterFXParamsStruct(); }

  VxPeakLimiterFXParamsStruct m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxPeakLimiterFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
