// The tone generator's parameter object: the 69-byte block's fields in its order, unconverted.
// The level and the two frequencies are read at every frame; the rest is copied at Init into the
// plug-in's static parameters. Owned by the host; the plug-in borrows it.
#pragma once

#include "base/VxChannelConfig.h"
#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxUInt32 VX_TONEGEN_BLOCK_SIZE = 69;
constexpr VxReal32 TONEGEN_RANDMINFREQ_MIN = -20000.0f;
constexpr VxReal32 TONEGEN_RANDMINFREQ_MAX = 0.0f;
constexpr VxReal32 TONEGEN_RANDMAXFREQ_MIN = 0.0f;
constexpr VxReal32 TONEGEN_RANDMAXFREQ_MAX = 20000.0f;
constexpr VxUInt32 TONEGEN_SWEEPMODE_MIN = 0;
constexpr VxUInt32 TONEGEN_SWEEPMODE_MAX = 1;
constexpr VxUInt32 TONEGEN_GENTYPE_MIN = 0;
constexpr VxUInt32 TONEGEN_GENTYPE_MAX = 5;
constexpr VxUInt32 TONEGEN_ENVMODE_MIN = 0;
constexpr VxUInt32 TONEGEN_ENVMODE_MAX = 1;
constexpr VxReal32 TONEGEN_FIXEDDURATION_MIN = 0.001f;
constexpr VxReal32 TONEGEN_DURATION_MIN = 0.0f;
constexpr VxReal32 TONEGEN_DURATION_MAX = 3600.0f;
constexpr VxReal32 TONEGEN_LEVEL_MIN = -96.3f;
constexpr VxReal32 TONEGEN_LEVEL_MAX = 0.0f;
constexpr VxReal32 TONEGEN_FREQUENCY_MIN = 0.001f;
constexpr VxReal32 TONEGEN_FREQUENCY_MAX = 20000.0f;

enum VxToneGenType : VxUInt32 {
  TONEGEN_SINE = 0,
  TONEGEN_TRIANGLE = 1,
  TONEGEN_SQUARE = 2,
  TONEGEN_SAWTOOTH = 3,
  TONEGEN_WHITENOISE = 4,
  TONEGEN_PINKNOISE = 5,
};
enum VxToneGenSweep : VxUInt32 { TONEGEN_SWEEP_LINEAR = 0, TONEGEN_SWEEP_LOG = 1 };
enum VxToneGenMode : VxUInt32 { TONEGEN_MODE_FIXED = 0, TONEGEN_MODE_ENVELOPE = 1 };

enum VxToneGenParamID : VxInt16 {
  VX_TONEGEN_GAIN_ID = 0,
  VX_TONEGEN_STARTFREQ_ID = 1,
  VX_TONEGEN_STARTFREQRANDMIN_ID = 2,
  VX_TONEGEN_STARTFREQRANDMAX_ID = 3,
  VX_TONEGEN_SWEEPFREQ_ID = 4,
  VX_TONEGEN_SWEEPFREQTYPE_ID = 5,
  VX_TONEGEN_STOPFREQ_ID = 6,
  VX_TONEGEN_STOPFREQRANDMIN_ID = 7,
  VX_TONEGEN_STOPFREQRANDMAX_ID = 8,
  VX_TONEGEN_WAVETYPE_ID = 9,
  VX_TONEGEN_DURMODE_ID = 10,
  VX_TONEGEN_FIXDUR_ID = 11,
  VX_TONEGEN_ATTACKTIME_ID = 12,
  VX_TONEGEN_DECAYTIME_ID = 13,
  VX_TONEGEN_SUSTAINTIME_ID = 14,
  VX_TONEGEN_SUSTAINLEVEL_ID = 15,
  VX_TONEGEN_RELEASETIME_ID = 16,
  VX_TONEGEN_CHANNELMASK_ID = 17,
};

// What the plug-in fixes at Init.
struct VxToneGenStaticParams {
  VxReal32 fStartFreqRandMin = 0.0f;
  VxReal32 fStartFreqRandMax = 0.0f;
  bool bFreqSweep = false;
  VxUInt32 eGenSweep = TONEGEN_SWEEP_LINEAR;
  VxReal32 fStopFreqRandMin = 0.0f;
  VxReal32 fStopFreqRandMax = 0.0f;
  VxUInt32 eGenType = TONEGEN_SINE;
  VxUInt32 eGenMode = TONEGEN_MODE_FIXED;
  VxReal32 fFixDur = 1.0f;
  VxReal32 fAttackDur = 0.0f;
  VxReal32 fDecayDur = 0.0f;
  VxReal32 fSustainDur = 0.0f;
  VxReal32 fSustainVal = 0.0f;
  VxReal32 fReleaseDur = 0.0f;
  VxUInt32 uChannelMask = VX_SPEAKER_FRONT_CENTER;
};

class CVxToneGenParams : public VX::FX::VxFxParamsOf<CVxToneGenParams> {
 public:
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { *this = CVxToneGenParams(); }
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;

  // Copies the Init-time fields and checks their ranges.
  void GetstaticParams(VxToneGenStaticParams* out_pStatic) const;

  VxReal32 fGain = 0.0f;         // dB
  VxReal32 fStartFreq = 440.0f;  // Hz
  VxReal32 fStopFreq = 0.0f;     // Hz
  VxToneGenStaticParams staticParams;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* VxCreateToneSourceParams(VX::IVxPluginMemAlloc* in_pAllocator);
