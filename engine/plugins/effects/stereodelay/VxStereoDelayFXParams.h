// The stereo delay effect's parameter object: per side a delay time, feedback and cross-feed and
// an input selection, a filter in the feedback path, dry and wet levels and the front/surround
// balance, with one change flag per parameter ID. Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct VxStereoDelayChannelParams {
  VxReal32 fDelayTime = 0.5f;   // seconds
  VxReal32 fFeedback = 0.25f;   // linear
  VxReal32 fCrossFeed = 0.25f;  // linear: this side's delayed signal into the other line
};

struct VxStereoDelayFilterParams {
  VxUInt32 eFilterType = 0;  // 0 none, n ≥ 1 the filter design n − 1
  VxReal32 fFilterGain = 1.0f;  // dB
  VxReal32 fFilterFrequency = 1000.0f;  // Hz
  VxReal32 fFilterQFactor = 1.0f;
};

// What feeds a line.
enum VxStereoDelayInput : VxUInt32 {
  VX_STEREODELAY_INPUT_LEFT_OR_RIGHT = 0,  // the side's own channel
  VX_STEREODELAY_INPUT_CENTER = 1,
  VX_STEREODELAY_INPUT_DOWNMIX = 2,  // 0.707 × (side + centre)
  VX_STEREODELAY_INPUT_NONE = 3,
};

struct VxStereoDelayFXParams {
  VxStereoDelayChannelParams StereoDelayParams[2];  // left, right
  VxUInt32 eInputType[2] = {VX_STEREODELAY_INPUT_LEFT_OR_RIGHT, VX_STEREODELAY_INPUT_LEFT_OR_RIGHT};
  VxStereoDelayFilterParams FilterParams;
  VxReal32 fDryLevel = 1.0f;  // linear
  VxReal32 fWetLevel = 1.0f;  // linear
  VxReal32 fFrontRearBalance = 0.0f;  // −100 (front only) to 100 (surround only)
  bool bEnableFeedback = false;
  bool bEnableCrossFeed = false;
};

enum VxStereoDelayFXParamID : VxInt16 {
  VX_STEREODELAYFXPARAM_ENABLECROSSFEED_ID = 0,
  VX_STEREODELAYFXPARAM_ENABLEFEEDBACK_ID = 1,
  VX_STEREODELAYFXPARAM_DRYLEVEL_ID = 2,
  VX_STEREODELAYFXPARAM_WETLEVEL_ID = 3,
  VX_STEREODELAYFXPARAM_FRONTREARBALANCE_ID = 4,
  VX_STEREODELAYFXPARAM_FILTERTYPE_ID = 5,
  VX_STEREODELAYFXPARAM_FILTERGAIN_ID = 6,
  VX_STEREODELAYFXPARAM_FILTERFREQUENCY_ID = 7,
  VX_STEREODELAYFXPARAM_FILTERQFACTOR_ID = 8,
  VX_STEREODELAYFXPARAM_LEFTINPUTTYPE_ID = 9,
  VX_STEREODELAYFXPARAM_LEFTDELAYTIME_ID = 10,
  VX_STEREODELAYFXPARAM_LEFTFEEDBACK_ID = 11,
  VX_STEREODELAYFXPARAM_LEFTCROSSFEED_ID = 12,
  VX_STEREODELAYFXPARAM_RIGHTINPUTTYPE_ID = 13,
  VX_STEREODELAYFXPARAM_RIGHTDELAYTIME_ID = 14,
  VX_STEREODELAYFXPARAM_RIGHTFEEDBACK_ID = 15,
  VX_STEREODELAYFXPARAM_RIGHTCROSSFEED_ID = 16,
  VX_STEREODELAYFXPARAM_NUM = 17,
};

// The packed block: per side (left, then right) input selection (u32), delay time (s), feedback
// (dB), cross-feed (dB); filter type (u32), gain (dB), frequency (Hz), Q; dry level (dB), wet level
// (dB), balance; feedback enabled, cross-feed enabled (u8 each).
constexpr VxUInt32 VX_STEREODELAYFX_BLOCK_SIZE = 62;

class CVxStereoDelayFXParams : public VX::FX::VxFxParamsOf<CVxStereoDelayFXParams> {
 public:
  CVxStereoDelayFXParams() = default;
  CVxStereoDelayFXParams(const CVxStereoDelayFXParams& in_other);
  ~CVxStereoDelayFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;

  bool HasChanged(VxUInt32 in_uID) const { return (m_uChanged >> in_uID) & 1u; }
  void SetAllChanged() { m_uChanged = kAllChanged; }
  void ClearChanged(VxUInt32 in_uID) { m_uChanged &= ~(1u << in_uID); }
  void ClearAllChanged() { m_uChanged = 0; }

  VxStereoDelayFXParams m_params;

 private:
  static constexpr VxUInt32 kAllChanged = 0xFFFFFF;  // one bit per parameter ID, 24 kept
  VxUInt32 m_uChanged = 0;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxStereoDelayFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
