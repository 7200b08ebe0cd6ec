// The room reverb's parameter object: values re-applied every frame (the RTPC group), values whose
// change rebuilds units (the static group), and the tuning read only when units are built, with a
// change flag after each of the first two groups. Owned by the host; the plug-in borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

struct VxAmbioraRtpcParams {
  VxReal32 fDecaySec = 1.2f;
  VxReal32 fHighFreqDecayRatio = 2.25f;
  VxReal32 fDiffusionPct = 100.0f;
  VxReal32 fWidthDeg = 180.0f;
  VxReal32 fTone1GainDb = 0.0f, fTone1FreqHz = 100.0f, fTone1Q = 1.0f;
  VxReal32 fTone2GainDb = 0.0f, fTone2FreqHz = 1000.0f, fTone2Q = 1.0f;
  VxReal32 fTone3GainDb = 0.0f, fTone3FreqHz = 10000.0f, fTone3Q = 1.0f;
  VxReal32 fFrontGain = 1.0f;  // linear
  VxReal32 fRearGain = 1.0f;
  VxReal32 fCenterGain = 1.0f;
  VxReal32 fLfeGain = 0.0000158489f;  // −96 dB
  VxReal32 fDryGain = 1.0f;
  VxReal32 fEarlyGain = 0.1f;
  VxReal32 fLateGain = 0.0707946f;  // −20 dB with the −3 dB offset: 10^(−1.15)
};

struct VxAmbioraStaticParams {
  VxUInt32 uEarlyPatternIndex = 23;
  VxReal32 fLateDelayMs = 25.0f;
  VxReal32 fEarlyTimeScalePct = 0.0f;
  VxReal32 fEarlyRearDelayMs = 40.0f;
  VxReal32 fLongestLinePct = 80.0f;
  VxReal32 fLineRatioPct = 100.0f;
  VxUInt32 uUnitCount = 8;
  VxReal32 fInCenterGain = 1.0f;         // linear
  VxReal32 fInLfeGain = 0.0000158489f;  // −96 dB
  VxUInt32 eToneSlot[3] = {3, 3, 3};    // 0 off, 1 early signals, 2 late input, 3 wet input
  VxUInt32 eToneType[3] = {0, 1, 2};    // DSP::FilterType
  bool bToneOn = false;
  bool bEarlyOn = true;
};

struct VxAmbioraTuningParams {
  VxReal32 fLongestLineLowMs = 8.0f;
  VxReal32 fLongestLineHighMs = 50.0f;
  VxReal32 fLineJitterPct = 2.0f;
  VxReal32 fLineRatioLow = 0.1f;
  VxReal32 fLineRatioHigh = 0.8f;
  VxReal32 fDiffuserStepPct = 66.0f;
  VxReal32 fDiffuserLongestMs = 15.0f;
  VxReal32 fDiffuserJitterPct = 5.0f;
  VxReal32 fDcCutoffHz = 40.0f;
  VxReal32 fUnitStaggerMs = 0.5f;
  VxReal32 fUnitStaggerJitterPct = 50.0f;
};

struct VxAmbioraFXParams {
  VxAmbioraRtpcParams rtpc;
  bool bRtpcChanged = true;
  VxAmbioraStaticParams stat;
  bool bStaticChanged = true;
  VxAmbioraTuningParams tuning;
};

enum VxAmbioraFXParamID : VxInt16 {
  VX_AMBIORAFXPARAM_EARLYPATTERN_ID = 0,
  VX_AMBIORAFXPARAM_LATEDELAY_ID = 1,
  VX_AMBIORAFXPARAM_EARLYTIMESCALE_ID = 2,
  VX_AMBIORAFXPARAM_EARLYREARDELAY_ID = 3,
  VX_AMBIORAFXPARAM_EARLYON_ID = 4,
  VX_AMBIORAFXPARAM_DECAY_ID = 10,
  VX_AMBIORAFXPARAM_HFRATIO_ID = 11,
  VX_AMBIORAFXPARAM_LONGESTLINE_ID = 12,
  VX_AMBIORAFXPARAM_LINERATIO_ID = 13,
  VX_AMBIORAFXPARAM_UNITCOUNT_ID = 14,
  VX_AMBIORAFXPARAM_DIFFUSION_ID = 15,
  VX_AMBIORAFXPARAM_WIDTH_ID = 16,
  VX_AMBIORAFXPARAM_TONEON_ID = 20,
  VX_AMBIORAFXPARAM_TONE1SLOT_ID = 21,  // section s (0..2): slot 21 + 5s, type 22 + 5s, gain 23 + 5s,
                                         // frequency 24 + 5s, Q 25 + 5s
  VX_AMBIORAFXPARAM_FRONTGAIN_ID = 50,
  VX_AMBIORAFXPARAM_REARGAIN_ID = 51,
  VX_AMBIORAFXPARAM_CENTERGAIN_ID = 52,
  VX_AMBIORAFXPARAM_LFEGAIN_ID = 53,
  VX_AMBIORAFXPARAM_DRYGAIN_ID = 60,
  VX_AMBIORAFXPARAM_EARLYGAIN_ID = 61,
  VX_AMBIORAFXPARAM_LATEGAIN_ID = 62,
  VX_AMBIORAFXPARAM_INCENTERGAIN_ID = 40,
  VX_AMBIORAFXPARAM_INLFEGAIN_ID = 41,
  VX_AMBIORAFXPARAM_FIRSTTUNING_ID = 100,
  VX_AMBIORAFXPARAM_LASTTUNING_ID = 110,
};

constexpr VxUInt32 VX_AMBIORAFX_BLOCK_SIZE = 186;

class CVxAmbioraFXParams : public VX::FX::VxFxParamsOf<CVxAmbioraFXParams> {
 public:
  CVxAmbioraFXParams() = default;
  CVxAmbioraFXParams(const CVxAmbioraFXParams& in_other);
  ~CVxAmbioraFXParams() override = default;

  // Unknown IDs are ignored (VX_Success); a null value is VX_InvalidParameter.
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxAmbioraFXParams(); }

  VxAmbioraFXParams m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxAmbioraFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
