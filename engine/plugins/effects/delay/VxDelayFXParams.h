// The delay effect's parameter object: delay time, feedback, wet/dry mix and output level, with
// the flags that tell the effect what to rebuild. Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct VxDelayFXParams {
  VxReal32 fFeedback = 0.0f;     // fraction
  VxReal32 fWetDryMix = 0.5f;    // fraction of wet signal
  VxReal32 fOutputLevel = 1.0f;  // linear
  bool bFeedbackEnabled = false;
  bool bHasFeedbackChanged = true;
  VxReal32 fDelayTime = 0.5f;  // seconds
  bool bProcessLFE = true;
  bool bHasDelayChanged = true;  // the line must be rebuilt
};

enum VxDelayFXParamID : VxInt16 {
  VX_DELAYFXPARAM_DELAYTIME_ID = 0,
  VX_DELAYFXPARAM_FEEDBACK_ID = 1,
  VX_DELAYFXPARAM_WETDRYMIX_ID = 2,
  VX_DELAYFXPARAM_OUTPUTLEVEL_ID = 3,
  VX_DELAYFXPARAM_FEEDBACKENABLED_ID = 4,
  VX_DELAYFXPARAM_PROCESSLFE_ID = 5,
};

// The packed block: delay time (s), feedback (%), wet/dry mix (%), output level (dB), feedback
// enabled (u8), process LFE (u8).
constexpr VxUInt32 VX_DELAYFX_BLOCK_SIZE = 18;

class CVxDelayFXParams : public VX::FX::VxFxParamsOf<CVxDelayFXParams> {
 public:
  CVxDelayFXParams() = default;
  CVxDelayFXParams(const CVxDelayFXParams& in_other);
  ~CVxDelayFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxDelayFXParams(); }

  VxDelayFXParams m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxDelayFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
