/*
 * Stores the bed mixer's settings in m_params, from one packed block or one value at a time, and
 * records in uChangeFlags what was written. A block or a copy sets all the bits; SetParam sets
 * one, and only after the value has been accepted.
 */
#include "plugins/effects/bedmixer/Vx3DAudioBedMixerFXParams.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVx3DAudioBedMixerFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return Vx3DAudioBedMixerFXParams::Create(in_pAllocator);
}

Vx3DAudioBedMixerFXParams::Vx3DAudioBedMixerFXParams(const Vx3DAudioBedMixerFXParams& in_other)
    : m_params(in_other.m_params) {
  m_params.uChangeFlags = 0xFF;
}

VXRESULT Vx3DAudioBedMixerFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  r.U32(m_params.uBedConfig);
  // Low byte first: 0x14 then 0x00 gives 20. Both halves start from the current field, so a byte
  // left unwritten keeps its old value.
  auto u16 = [&](VxUInt16& io_u) {
    VxUInt8 lo = (VxUInt8)io_u, hi = (VxUInt8)(io_u >> 8);
    r.U8(lo);
    r.U8(hi);
    io_u = (VxUInt16)(lo | (hi << 8));
  };
  u16(m_params.uPassthroughMode);
  u16(m_params.uSystemObjectsMode);
  u16(m_params.uMaxSystemObjects);
  m_params.uChangeFlags = 0xFF;
  return r.Finish(VX_BEDMIXERFX_BLOCK_SIZE);
}

VXRESULT Vx3DAudioBedMixerFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  VX_ASSERT(in_pValue != NULL);
  if (in_paramID == VX_BEDMIXERFXPARAM_BEDCONFIG_ID) {
    // The configuration word is copied as raw bits, unlike the other three parameters, which
    // arrive as floats.
    if (!in_pValue || in_uParamSize < 4) return VX_InvalidParameter;
    std::memcpy(&m_params.uBedConfig, in_pValue, 4);
  } else if (in_paramID >= VX_BEDMIXERFXPARAM_PASSTHROUGH_ID && in_paramID <= VX_BEDMIXERFXPARAM_MAXSYSTEMOBJECTS_ID) {
    VxReal32 f;
    const VXRESULT e = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
    if (e != VX_Success) return e;
    // A value outside the field (or NaN) would make the conversion undefined: it is clamped.
    const VxUInt16 u = f >= 0.0f ? (f < 65535.0f ? (VxUInt16)f : (VxUInt16)65535) : (VxUInt16)0;
    (in_paramID == VX_BEDMIXERFXPARAM_PASSTHROUGH_ID      ? m_params.uPassthroughMode
     : in_paramID == VX_BEDMIXERFXPARAM_SYSTEMOBJECTS_ID ? m_params.uSystemObjectsMode
                                                          : m_params.uMaxSystemObjects) = u;
  } else {
    return VX_InvalidParameter;
  }
  // The branches above admit only IDs 0 to 3, so the shift fits the byte: ID 3 sets 0x08.
  m_params.uChangeFlags |= (VxUInt8)(1u << in_paramID);
  return VX_Success;
}
