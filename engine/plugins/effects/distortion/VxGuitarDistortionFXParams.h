// The guitar distortion's parameter object: two three-band equalisers (before and after the
// shaping), the distortion's kind, drive, tone and rectification, the output level (linear) and
// the wet/dry mix, with change flags per band and for the distortion. Owned by the host; the
// plug-in borrows it and takes a copy each frame (GetParams), which clears the flags.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxUInt32 VX_GUITARDISTORTION_NUM_BANDS = 3;

struct DistortionBandParams {
  VxUInt32 eFilterType = 0;      // a DSP::FilterType
  VxReal32 fGain = 0.0f;         // dB
  VxReal32 fFrequency = 1000.0f;  // Hz
  VxReal32 fQFactor = 1.0f;
  bool bOnOff = false;
  bool bHasChanged = true;
};

struct VxGuitarDistortionFXParams {
  DistortionBandParams PreEQ[VX_GUITARDISTORTION_NUM_BANDS];
  DistortionBandParams PostEQ[VX_GUITARDISTORTION_NUM_BANDS];
  VxUInt32 eDistortionType = 0;  // DSP::VxDistortionType
  VxReal32 fDrive = 50.0f;       // 0 to 100
  VxReal32 fTone = 50.0f;        // 0 to 100
  VxReal32 fRectification = 0.0f;  // 0 to 100
  bool bDistortionHasChanged = true;
  VxReal32 fOutputLevel = 1.0f;  // linear
  VxReal32 fWetDryMix = 100.0f;  // percent of wet signal
};

// SetParam IDs: 10 × b + 0 kind, + 1 gain, + 2 frequency, + 3 Q, + 4 on (pre-equaliser band b);
// 30 + the same for the post-equaliser; then the distortion's own.
enum VxGuitarDistortionParamID : VxInt16 {
  VX_GUITARDISTORTION_POSTEQ_BASE_ID = 30,
  VX_GUITARDISTORTION_TYPE_ID = 60,
  VX_GUITARDISTORTION_DRIVE_ID = 61,
  VX_GUITARDISTORTION_TONE_ID = 62,
  VX_GUITARDISTORTION_RECTIFICATION_ID = 63,
  VX_GUITARDISTORTION_OUTPUTLEVEL_ID = 64,
  VX_GUITARDISTORTION_WETDRYMIX_ID = 65,
};

// The packed block: six bands of 17 bytes (u32 kind, f32 gain, f32 frequency, f32 Q, u8 on), then
// u32 kind, f32 drive, tone, rectification, output level (dB) and wet/dry mix (percent).
constexpr VxUInt32 VX_GUITARDISTORTION_BLOCK_SIZE = 126;

class CVxGuitarDistortionFXParams : public VX::FX::VxFxParamsOf<CVxGuitarDistortionFXParams> {
 public:
  CVxGuitarDistortionFXParams() = default;
  // Every change flag set in the copy.
  CVxGuitarDistortionFXParams(const CVxGuitarDistortionFXParams& in_other);
  ~CVxGuitarDistortionFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;

  // Copies the whole structure out and clears every change flag here.
  void GetParams(VxGuitarDistortionFXParams* out_pParams);
  void SetAllChanged();

  VxGuitarDistortionFXParams m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxGuitarDistortionFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
