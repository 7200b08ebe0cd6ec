// The time stretch's parameter object: window size, stretch and pitch (each with a random range
// drawn once per instance), output gain, the phase-gradient vocoder's tolerance, the vocoder
// choice and the stereo mode. It keeps no change flags: the effect compares values itself.
// Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct VxTimeStretchFXParams {
  VxUInt32 uWindowSize = 2048;  // the vocoder's FFT size
  VxReal32 fTimeStretchPct = 0.0f;  // output duration in percent of the input's
  VxReal32 fTimeStretchRandomPct = 0.0f;
  VxReal32 fPitchCents = 0.0f;
  VxReal32 fPitchRandomCents = 0.0f;
  VxReal32 fOutputGain = 1.0f;   // linear
  VxReal32 fTolerance = 0.01f;   // fraction of the frames' maximum
  bool bPhaseGradient = false;   // the phase-gradient vocoder, else the classic one
  VxInt32 iStereoMode = 0;       // 1: centre-cut stereo mode of the phase-gradient vocoder
};

enum VxTimeStretchParamID : VxInt16 {
  VX_TIMESTRETCH_WINDOWSIZE_ID = 0,
  VX_TIMESTRETCH_STRETCH_ID = 1,
  VX_TIMESTRETCH_OUTPUTGAIN_ID = 2,
  VX_TIMESTRETCH_STRETCHRANDOM_ID = 3,
  VX_TIMESTRETCH_PITCH_ID = 4,
  VX_TIMESTRETCH_PITCHRANDOM_ID = 5,
  VX_TIMESTRETCH_TOLERANCE_ID = 6,
  VX_TIMESTRETCH_STEREOMODE_ID = 7,
  VX_TIMESTRETCH_PHASEGRADIENT_ID = 8,
};
constexpr VxUInt32 VX_TIMESTRETCHFX_BLOCK_SIZE = 32;

class CVxTimeStretchFXParams : public VX::FX::VxFxParamsOf<CVxTimeStretchFXParams> {
 public:
  CVxTimeStretchFXParams() = default;
  CVxTimeStretchFXParams(const CVxTimeStretchFXParams& in_other) = default;
  ~CVxTimeStretchFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxTimeStretchFXParams(); }
  void GetParams(VxTimeStretchFXParams* out_pParams) const { *out_pParams = m_params; }

  VxTimeStretchFXParams m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxTimeStretchFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
