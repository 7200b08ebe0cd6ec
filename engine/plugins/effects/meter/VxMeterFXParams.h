// The meter's parameters: the ballistics (attack, release, range, hold) and what the meter
// publishes where (mode, scope, downstream volume, game parameter). Owned by the host; the
// meter borrows it and reads it every frame.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

enum VxMeterMode : VxUInt32 { VxMeterMode_Peak = 0, VxMeterMode_RMS = 1 };
enum VxMeterScope : VxUInt32 { VxMeterScope_Global = 0, VxMeterScope_GameObject = 1 };

struct VxMeterFXParamsStruct {
  struct RTPCPart {
    VxReal32 fAttack = 0.0f;    // s
    VxReal32 fRelease = 0.1f;   // s
    VxReal32 fMin = -48.0f;     // dB
    VxReal32 fMax = 6.0f;       // dB
    VxReal32 fHold = 0.0f;      // s
    bool bInfiniteHold = false;
  } RTPC;
  struct NonRTPCPart {
    VxUInt32 eMode = VxMeterMode_Peak;
    VxUInt32 eScope = VxMeterScope_Global;
    bool bApplyDownstreamVolume = false;
    VxUInt32 uGameParamID = 0;  // 0: none
  } NonRTPC;
};

enum VxMeterFXParamID : VxInt16 {
  VX_METERFXPARAM_ATTACK_ID = 0,
  VX_METERFXPARAM_RELEASE_ID = 1,
  VX_METERFXPARAM_MODE_ID = 2,
  VX_METERFXPARAM_MIN_ID = 4,
  VX_METERFXPARAM_MAX_ID = 5,
  VX_METERFXPARAM_HOLD_ID = 6,
  VX_METERFXPARAM_APPLYDOWNSTREAMVOLUME_ID = 7,
  VX_METERFXPARAM_SCOPE_ID = 8,
  VX_METERFXPARAM_INFINITEHOLD_ID = 9,
  VX_METERFXPARAM_GAMEPARAM_ID = 0x7FFF,
};

// attack, release, min, max, hold (f32), infinite hold, mode, scope, downstream (u8), game
// parameter (u32).
constexpr VxUInt32 VX_METERFX_BLOCK_SIZE = 28;

class CVxMeterFXParams : public VX::FX::VxFxParamsOf<CVxMeterFXParams> {
 public:
  CVxMeterFXParams() = default;
  CVxMeterFXParams(const CVxMeterFXParams&) = default;
  ~CVxMeterFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxMeterFXParamsStruct(); }

  VxMeterFXParamsStruct m_params;
};

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxMeterFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
