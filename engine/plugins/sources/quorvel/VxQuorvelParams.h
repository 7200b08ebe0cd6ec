// The Quorvel synthesizer's parameter object: every field of its 48-byte block, read again at
// each frame (the oversampling switch at Init only). Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxUInt32 VX_QUORVEL_BLOCK_SIZE = 48;
constexpr VxReal32 QUORVEL_PWM_MIN = 0.0f;
constexpr VxReal32 QUORVEL_PWM_MAX = 100.0f;
constexpr VxUInt32 QUORVEL_WAVETYPE_MIN = 0;
constexpr VxUInt32 QUORVEL_WAVETYPE_MAX = 3;

enum VxQuorvelNoiseType : VxUInt32 {
  VxQuorvelNoise_White = 0,
  VxQuorvelNoise_Pink = 1,
  VxQuorvelNoise_Red = 2,
  VxQuorvelNoise_Purple = 3,
};
enum VxQuorvelFrequencyMode : VxInt32 { VxQuorvelFreq_Fixed = 0, VxQuorvelFreq_Midi = 1 };

enum VxQuorvelParamID : VxInt16 {
  VX_QUORVEL_FREQMODE_ID = 1,
  VX_QUORVEL_BASEFREQ_ID = 2,
  VX_QUORVEL_COMBINATION_ID = 3,
  VX_QUORVEL_OUTPUTLEVEL_ID = 4,
  VX_QUORVEL_NOISETYPE_ID = 5,
  VX_QUORVEL_NOISELEVEL_ID = 6,
  VX_QUORVEL_OSC1_WAVE_ID = 7,
  VX_QUORVEL_OSC1_TRANSPOSE_ID = 8,
  VX_QUORVEL_OSC1_LEVEL_ID = 9,
  VX_QUORVEL_OSC1_PWM_ID = 10,
  VX_QUORVEL_OSC1_INVERT_ID = 11,
  VX_QUORVEL_OSC2_WAVE_ID = 12,
  VX_QUORVEL_OSC2_TRANSPOSE_ID = 13,
  VX_QUORVEL_OSC2_LEVEL_ID = 14,
  VX_QUORVEL_OSC2_PWM_ID = 15,
  VX_QUORVEL_OSC2_INVERT_ID = 16,
  VX_QUORVEL_FMAMOUNT_ID = 17,
  VX_QUORVEL_OVERSAMPLING_ID = 18,
};

struct VxQuorvelOscParams {
  VxInt32 eWaveform = 0;       // 0 sine, 1 triangle, 2 square, 3 sawtooth
  bool bInvert = false;
  VxInt32 iTranspose = 0;      // cents
  VxReal32 fLevel = 0.0f;      // dB
  VxReal32 fPwm = 50.0f;       // percent
};

class CVxQuorvelParams : public VX::FX::VxFxParamsOf<CVxQuorvelParams> {
 public:
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { *this = CVxQuorvelParams(); }
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;

  VxInt32 iCombination = 0;  // 0 mix, otherwise ring modulation
  VxInt32 iFrequencyMode = VxQuorvelFreq_Fixed;
  VxReal32 fBaseFrequency = 0.0f;  // Hz
  VxReal32 fOutputLevel = 0.0f;    // dB
  VxInt32 iNoiseType = VxQuorvelNoise_White;
  VxReal32 fNoiseLevel = 0.0f;     // dB
  VxReal32 fFmAmount = 0.0f;       // 0 to 100
  bool bOversampling = true;
  VxQuorvelOscParams osc[2];
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxQuorvelParams(VX::IVxPluginMemAlloc* in_pAllocator);
