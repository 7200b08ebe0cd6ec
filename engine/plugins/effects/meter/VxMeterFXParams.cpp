/*
 * Feeds the meter's settings into m_params from two sources: a whole serialized block, or one
 * value at a time by parameter ID. The block path reads the fields in a fixed order and returns
 * the reader's final check as its result. The single path splits by payload: 32-bit integers, a
 * byte flag, and floats, of which the ballistics are clamped before they are stored.
 */
#include "plugins/effects/meter/VxMeterFXParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxMeterFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxMeterFXParams::Create(in_pAllocator);
}

VXRESULT CVxMeterFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  const VxMeterFXParamsStruct defaults;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxMeterFXParamsStruct::RTPCPart& p = m_params.RTPC;
  r.F32(p.fAttack, defaults.RTPC.fAttack);
  r.F32(p.fRelease, defaults.RTPC.fRelease);
  r.F32(p.fMin, defaults.RTPC.fMin);
  r.F32(p.fMax, defaults.RTPC.fMax);
  r.F32(p.fHold, defaults.RTPC.fHold);
  r.Bool(p.bInfiniteHold);
  VxUInt8 u = 0;
  VxMeterFXParamsStruct::NonRTPCPart& n = m_params.NonRTPC;
  // Mode and scope take one byte each in the block but 32 bits in the struct, so they pass through
  // u. It starts from the current value, so a read that leaves u alone changes nothing.
  u = (VxUInt8)n.eMode;
  r.U8(u);
  n.eMode = u;
  u = (VxUInt8)n.eScope;
  r.U8(u);
  n.eScope = u;
  r.Bool(n.bApplyDownstreamVolume);
  r.U32(n.uGameParamID);
  // Five floats, four single bytes and one 32-bit ID make 20 + 4 + 4 = 28 bytes, so a field added
  // above must change the constant too.
  return r.Finish(VX_METERFX_BLOCK_SIZE);
}

VXRESULT CVxMeterFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  VX_ASSERT(in_pValue != NULL);
  VxMeterFXParamsStruct::NonRTPCPart& n = m_params.NonRTPC;
  switch (in_paramID) {
    case VX_METERFXPARAM_MODE_ID:
    case VX_METERFXPARAM_SCOPE_ID:
    case VX_METERFXPARAM_GAMEPARAM_ID: {
      if (!in_pValue || in_uParamSize < 4) return VX_InvalidParameter;
      VxUInt32 u;
      std::memcpy(&u, in_pValue, 4);
      (in_paramID == VX_METERFXPARAM_MODE_ID ? n.eMode : in_paramID == VX_METERFXPARAM_SCOPE_ID ? n.eScope : n.uGameParamID) = u;
      return VX_Success;
    }
    case VX_METERFXPARAM_APPLYDOWNSTREAMVOLUME_ID:
      if (!in_pValue || in_uParamSize < 1) return VX_InvalidParameter;
      n.bApplyDownstreamVolume = *static_cast<const VxUInt8*>(in_pValue) != 0;
      return VX_Success;
    // These six share the float read below, infinite hold included; an unknown ID such as 3
    // returns before any value is read.
    case VX_METERFXPARAM_ATTACK_ID:
    case VX_METERFXPARAM_RELEASE_ID:
    case VX_METERFXPARAM_MIN_ID:
    case VX_METERFXPARAM_MAX_ID:
    case VX_METERFXPARAM_HOLD_ID:
    case VX_METERFXPARAM_INFINITEHOLD_ID:
      break;
    default:
      VX_ASSERT(!"Invalid parameter.");
      return VX_InvalidParameter;
  }
  VxReal32 f;
  const VXRESULT eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
  if (eResult != VX_Success) return eResult;
  VxMeterFXParamsStruct::RTPCPart& p = m_params.RTPC;
  switch (in_paramID) {
    case VX_METERFXPARAM_ATTACK_ID: p.fAttack = VX::FX::ClampParam(f, 0.0f, 10.0f); break;
    case VX_METERFXPARAM_RELEASE_ID: p.fRelease = VX::FX::ClampParam(f, 0.0f, 10.0f); break;
    case VX_METERFXPARAM_MIN_ID: p.fMin = VX::FX::ClampParam(f, -93.3f, 0.0f); break;
    case VX_METERFXPARAM_MAX_ID: p.fMax = VX::FX::ClampParam(f, -93.3f, 12.0f); break;
    case VX_METERFXPARAM_HOLD_ID: p.fHold = VX::FX::ClampParam(f, 0.0f, 10.0f); break;
    default: p.bInfiniteHold = f != 0.0f; break;
  }
  return VX_Success;
}
