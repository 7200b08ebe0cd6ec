#include "plugins/effects/gain/VxGainFXParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxGainFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxGainFXParams::Create(in_pAllocator);
}

VXRESULT CVxGainFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  r.F32(m_params.fFullbandGain, 0.0f);
  r.F32(m_params.fLFEGain, 0.0f);
  return r.Finish(VX_GAINFX_BLOCK_SIZE);
}

VXRESULT CVxGainFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  VxReal32* pTarget;
  switch (in_paramID) {
    case VX_GAINFXPARAM_FULLBANDGAIN_ID:
      pTarget = &m_params.fFullbandGain;
      break;
    case VX_GAINFXPARAM_LFEGAIN_ID:
      pTarget = &m_params.fLFEGain;
      break;
    default:
      VX_ASSERT(!"Invalid parameter.");
      return VX_InvalidParameter;
  }
  VxReal32 f;
  const VXRESULT eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
  if (eResult == VX_Success) *pTarget = VX::FX::ClampParam(f, VX_GAINFX_MIN_DB, VX_GAINFX_MAX_DB);
  return eResult;
}
