#include "plugins/effects/delay/VxDelayFXParams.h"

#include <cmath>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxDelayFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxDelayFXParams::Create(in_pAllocator);
}

CVxDelayFXParams::CVxDelayFXParams(const CVxDelayFXParams& in_other) : m_params(in_other.m_params) {
  m_params.bHasFeedbackChanged = true;
  m_params.bHasDelayChanged = true;
}

VXRESULT CVxDelayFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // Fields the block does not cover keep their values; the others are read in authoring units.
  const VxDelayFXParams defaults;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  r.F32(m_params.fDelayTime, defaults.fDelayTime);
  if (r.F32(f, defaults.fFeedback * 100.0f)) m_params.fFeedback = VX::FX::PercentToFraction(f);
  if (r.F32(f, defaults.fWetDryMix * 100.0f)) m_params.fWetDryMix = VX::FX::PercentToFraction(f);
  if (r.F32(f, 0.0f)) m_params.fOutputLevel = VX::FX::DbToLin(f);
  r.Bool(m_params.bFeedbackEnabled);
  r.Bool(m_params.bProcessLFE);
  m_params.bHasFeedbackChanged = true;
  m_params.bHasDelayChanged = true;
  return r.Finish(VX_DELAYFX_BLOCK_SIZE);
}

VXRESULT CVxDelayFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (in_paramID == VX_DELAYFXPARAM_PROCESSLFE_ID) {
    if (!in_pValue || in_uParamSize < 1) return VX_InvalidParameter;
    m_params.bProcessLFE = *static_cast<const VxUInt8*>(in_pValue) != 0;
    m_params.bHasDelayChanged = true;
    return VX_Success;
  }
  if (in_paramID < VX_DELAYFXPARAM_DELAYTIME_ID || in_paramID > VX_DELAYFXPARAM_FEEDBACKENABLED_ID) {
    VX_ASSERT(!"Invalid parameter.");
    return VX_InvalidParameter;
  }
  VxReal32 f;
  const VXRESULT eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
  if (eResult != VX_Success) return eResult;
  switch (in_paramID) {
    case VX_DELAYFXPARAM_DELAYTIME_ID:
      // Unclamped, but a time that is not finite would reach the line's size conversion.
      if (!std::isfinite(f)) return VX_InvalidParameter;
      m_params.fDelayTime = f;
      m_params.bHasDelayChanged = true;
      break;
    case VX_DELAYFXPARAM_FEEDBACK_ID:
      m_params.fFeedback = VX::FX::PercentToFraction(VX::FX::ClampParam(f, 0.0f, 100.0f));
      m_params.bHasFeedbackChanged = true;
      break;
    case VX_DELAYFXPARAM_WETDRYMIX_ID:
      m_params.fWetDryMix = VX::FX::PercentToFraction(VX::FX::ClampParam(f, 0.0f, 100.0f));
      break;
    case VX_DELAYFXPARAM_OUTPUTLEVEL_ID:
      m_params.fOutputLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.3f, 0.0f));
      break;
    default:  // feedback enabled
      m_params.bFeedbackEnabled = f != 0.0f;
      m_params.bHasFeedbackChanged = true;
      break;
  }
  return VX_Success;
}
