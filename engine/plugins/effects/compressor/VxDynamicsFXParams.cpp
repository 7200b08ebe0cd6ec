#include "plugins/effects/compressor/VxDynamicsFXParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"

const VxDynamicsFXParamsStruct CVxCompressorFXParams::kDefaults = {-12.0f, 4.0f, 0.01f, 0.1f, 1.0f, true, true};
const VxDynamicsFXParamsStruct CVxExpanderFXParams::kDefaults = {-30.0f, 4.0f, 0.1f, 0.01f, 1.0f, true, true};

VX::IVxPluginParam* CreateVxCompressorFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxCompressorFXParams>(in_pAllocator, __FILE__, __LINE__);
}
VX::IVxPluginParam* CreateVxExpanderFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxExpanderFXParams>(in_pAllocator, __FILE__, __LINE__);
}
VX::IVxPluginParam* CVxCompressorFXParams::Clone(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxCompressorFXParams>(in_pAllocator, __FILE__, __LINE__, *this);
}
VX::IVxPluginParam* CVxExpanderFXParams::Clone(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxExpanderFXParams>(in_pAllocator, __FILE__, __LINE__, *this);
}

VXRESULT CVxDynamicsFXParams::Init(VX::IVxPluginMemAlloc*, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  if (in_uBlockSize == 0) {
    m_params = m_defaults;
    return VX_Success;
  }
  return SetParamsBlock(in_pParamsBlock, in_uBlockSize);
}

VXRESULT CVxDynamicsFXParams::Term(VX::IVxPluginMemAlloc* in_pAllocator) { return VX::FX::VxFxDelete(in_pAllocator, this); }

VXRESULT CVxDynamicsFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  r.F32(m_params.fThreshold, m_defaults.fThreshold);
  r.F32(m_params.fRatio, m_defaults.fRatio);
  r.F32(m_params.fAttack, m_defaults.fAttack);
  r.F32(m_params.fRelease, m_defaults.fRelease);
  VxReal32 fGainDb = 0.0f;
  if (r.F32(fGainDb, 0.0f)) m_params.fOutputGain = VX::FX::DbToLin(fGainDb);
  r.Bool(m_params.bProcessLFE);
  r.Bool(m_params.bChannelLink);
  return r.Finish(VX_DYNAMICSFX_BLOCK_SIZE);
}

VXRESULT CVxDynamicsFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (in_paramID == VX_DYNAMICSFXPARAM_PROCESSLFE_ID || in_paramID == VX_DYNAMICSFXPARAM_CHANNELLINK_ID) {
    VX_ASSERT(in_pValue != NULL);
    if (!in_pValue || in_uParamSize < 1) return VX_InvalidParameter;
    const bool b = *static_cast<const VxUInt8*>(in_pValue) != 0;
    (in_paramID == VX_DYNAMICSFXPARAM_PROCESSLFE_ID ? m_params.bProcessLFE : m_params.bChannelLink) = b;
    return VX_Success;
  }
  if (in_paramID < VX_DYNAMICSFXPARAM_THRESHOLD_ID || in_paramID > VX_DYNAMICSFXPARAM_OUTPUTGAIN_ID) {
    VX_ASSERT(!"Invalid parameter.");
    return VX_InvalidParameter;
  }
  VxReal32 f;
  const VXRESULT eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
  if (eResult != VX_Success) return eResult;
  switch (in_paramID) {
    case VX_DYNAMICSFXPARAM_THRESHOLD_ID:
      m_params.fThreshold = VX::FX::ClampParam(f, -96.3f, 0.0f);
      break;
    case VX_DYNAMICSFXPARAM_RATIO_ID:
      m_params.fRatio = f;  // unclamped: the effect takes a ratio that is not positive as 1
      break;
    case VX_DYNAMICSFXPARAM_ATTACK_ID:
      m_params.fAttack = VX::FX::ClampParam(f, 0.0f, 2.0f);
      break;
    case VX_DYNAMICSFXPARAM_RELEASE_ID:
      m_params.fRelease = VX::FX::ClampParam(f, 0.0f, 2.0f);
      break;
    default:
      m_params.fOutputGain = VX::FX::DbToLin(VX::FX::ClampParam(f, -24.0f, 24.0f));
      break;
  }
  return VX_Success;
}
