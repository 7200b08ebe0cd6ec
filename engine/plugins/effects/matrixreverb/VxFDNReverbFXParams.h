// The matrix reverb's parameter object: the levels and decay re-read every frame, the line set-up
// whose change rebuilds the network (and sets the dirty flag). Owned by the host; the plug-in
// borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxUInt32 VX_FDNREVERB_MAXDELAYS = 16;
constexpr VxUInt32 VX_FDNREVERB_DELAYLENGTHSMODE_DEF = 0;
constexpr VxUInt32 VXDELAYLENGTHSMODE_CUSTOM = 1;

struct VxFDNReverbRTPCParams {
  VxReal32 fReverbTime = 4.0f;     // s, 60 dB at low frequencies
  VxReal32 fHFRatio = 2.0f;        // low-frequency time over high-frequency time
  VxReal32 fDryLevel = 0.70794576f;  // linear (−3 dB)
  VxReal32 fWetLevel = 0.31622776f;  // linear (−10 dB)
};

struct VxFDNReverbNonRTPCParams {
  VxUInt32 uNumberOfDelays = 8;  // 4, 8, 12 or 16
  VxReal32 fPreDelay = 0.0f;     // s
  VxUInt32 uProcessLFE = 1;
  VxUInt32 uDelayLengthsMode = VX_FDNREVERB_DELAYLENGTHSMODE_DEF;
  VxReal32 fDelayTime[VX_FDNREVERB_MAXDELAYS] = {};  // ms; default mode overwrites them at set-up
};

struct VxFDNReverbFXParams {
  VxFDNReverbRTPCParams RTPC;
  VxFDNReverbNonRTPCParams NonRTPC;
  bool bDirty = true;
};

enum VxFDNReverbFXParamID : VxInt16 {
  VX_FDNREVERBFXPARAM_REVERBTIME_ID = 0,
  VX_FDNREVERBFXPARAM_HFRATIO_ID = 1,
  VX_FDNREVERBFXPARAM_NUMBEROFDELAYS_ID = 2,
  VX_FDNREVERBFXPARAM_DRYLEVEL_ID = 3,
  VX_FDNREVERBFXPARAM_WETLEVEL_ID = 4,
  VX_FDNREVERBFXPARAM_PREDELAY_ID = 5,
  VX_FDNREVERBFXPARAM_PROCESSLFE_ID = 6,
  VX_FDNREVERBFXPARAM_DELAYLENGTHSMODE_ID = 7,
  VX_FDNREVERBFXPARAM_FIRSTDELAYTIME_ID = 8,
  VX_FDNREVERBFXPARAM_LASTDELAYTIME_ID = 23,
};

// The packed block: 29 bytes, then the delay times (ms) of its lines in custom mode.
constexpr VxUInt32 VX_FDNREVERBFX_BLOCK_SIZE = 29;

class CVxFDNReverbFXParams : public VX::FX::VxFxParamsOf<CVxFDNReverbFXParams> {
 public:
  CVxFDNReverbFXParams() = default;
  CVxFDNReverbFXParams(const CVxFDNReverbFXParams& in_other);
  ~CVxFDNReverbFXParams() override = default;

  // VX_InvalidParameter for a null or short value or an ID outside 0 to 23 (nothing stored).
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxFDNReverbFXParams(); }

  VxFDNReverbFXParams m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxMatrixReverbFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
