// The parameters of the RMS dynamics effects (compressor and expander): one record and one packed
// block layout, the two effects differing only in their defaults. Owned by the host; the effect
// borrows it and reads it directly every frame (there are no change flags).
#pragma once

#include "bus/VxPluginTypes.h"

struct VxDynamicsFXParamsStruct {
  VxReal32 fThreshold;   // dB
  VxReal32 fRatio;       // x:1 (compressor) or 1:x (expander)
  VxReal32 fAttack;      // s
  VxReal32 fRelease;     // s
  VxReal32 fOutputGain;  // linear (given in dB)
  bool bProcessLFE;
  bool bChannelLink;
};

enum VxDynamicsFXParamID : VxInt16 {
  VX_DYNAMICSFXPARAM_THRESHOLD_ID = 0,
  VX_DYNAMICSFXPARAM_RATIO_ID = 1,
  VX_DYNAMICSFXPARAM_ATTACK_ID = 2,
  VX_DYNAMICSFXPARAM_RELEASE_ID = 3,
  VX_DYNAMICSFXPARAM_OUTPUTGAIN_ID = 4,
  VX_DYNAMICSFXPARAM_PROCESSLFE_ID = 5,
  VX_DYNAMICSFXPARAM_CHANNELLINK_ID = 6,
};

// threshold, ratio, attack, release, output gain (f32 each, the gain in dB), process LFE, link (u8).
constexpr VxUInt32 VX_DYNAMICSFX_BLOCK_SIZE = 22;

class CVxDynamicsFXParams : public VX::IVxPluginParam {
 public:
  ~CVxDynamicsFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;

  VxDynamicsFXParamsStruct m_params;

 protected:
  explicit CVxDynamicsFXParams(const VxDynamicsFXParamsStruct& in_defaults)
      : m_params(in_defaults), m_defaults(in_defaults) {}
  CVxDynamicsFXParams(const CVxDynamicsFXParams&) = default;

 private:
  VxDynamicsFXParamsStruct m_defaults;
};

class CVxCompressorFXParams final : public CVxDynamicsFXParams {
 public:
  static const VxDynamicsFXParamsStruct kDefaults;  // −12 dB, 4:1, 10 ms, 100 ms, 0 dB, LFE, linked
  CVxCompressorFXParams() : CVxDynamicsFXParams(kDefaults) {}
  CVxCompressorFXParams(const CVxCompressorFXParams&) = default;
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override;
};

class CVxExpanderFXParams final : public CVxDynamicsFXParams {
 public:
  static const VxDynamicsFXParamsStruct kDefaults;  // −30 dB, 1:4, 100 ms, 10 ms, 0 dB, LFE, linked
  CVxExpanderFXParams() : CVxDynamicsFXParams(kDefaults) {}
  CVxExpanderFXParams(const CVxExpanderFXParams&) = default;
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override;
};

// Allocate through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxCompressorFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
VX::IVxPluginParam* CreateVxExpanderFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
