/*
 * Stores the EQ's settings in m_params, taken either as one packed block or as single values by
 * ID. Both routes raise m_bBandChanged for the bands they touch; the output level and the LFE flag
 * have no change flag of their own. A value refused by the ID route leaves its field and its
 * band's flag as they were.
 */
#include "plugins/effects/parameq/VxParametricEQFXParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxParametricEQFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxParameterEQFXParams::Create(in_pAllocator);
}

VxParametricEQFXParams CVxParameterEQFXParams::Defaults() {
  // The output level and the LFE flag are not set below; they keep the struct's own initialisers,
  // 0 dB and true.
  VxParametricEQFXParams p;
  const VxUInt32 kinds[NUMBER_FILTER_MODULES] = {VX_PARAMEQ_LOWSHELF, VX_PARAMEQ_PEAKING, VX_PARAMEQ_HIGHSHELF};
  const VxReal32 freqs[NUMBER_FILTER_MODULES] = {120.0f, 2000.0f, 5000.0f};
  for (VxUInt32 b = 0; b < NUMBER_FILTER_MODULES; ++b) {
    p.Band[b].eFilterType = kinds[b];
    p.Band[b].fFrequency = freqs[b];
    p.Band[b].fGain = 0.0f;
    p.Band[b].fQFactor = 5.0f;
    p.Band[b].bOnOff = true;
  }
  return p;
}

VXRESULT CVxParameterEQFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // A field the block does not hold keeps its value; a non-finite one takes the default.
  const VxParametricEQFXParams d = Defaults();
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  for (VxUInt32 b = 0; b < NUMBER_FILTER_MODULES; ++b) {
    EQModuleParams& band = m_params.Band[b];
    // The order of the reads is the layout of the block, so it cannot be changed freely: 3 bands ×
    // 17 bytes + 4 + 1 = 56.
    r.U32(band.eFilterType);
    r.F32(band.fGain, d.Band[b].fGain);
    r.F32(band.fFrequency, d.Band[b].fFrequency);
    r.F32(band.fQFactor, d.Band[b].fQFactor);
    r.Bool(band.bOnOff);
  }
  r.F32(m_params.fOutputLevel, d.fOutputLevel);
  r.Bool(m_params.bProcessLFE);
  // Raised whatever Finish returns, because the fields read so far are already in m_params.
  SetAllBandsChanged();
  return r.Finish(VX_PARAMEQ_BLOCK_SIZE);
}

VXRESULT CVxParameterEQFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (in_paramID < 0 || in_paramID > VX_PARAMEQ_PROCESSLFE_ID) {
    VX_ASSERT(!"Invalid parameter.");
    return VX_InvalidParameter;
  }
  if (in_paramID == VX_PARAMEQ_PROCESSLFE_ID) {  // one byte, never driven by RTPC
    VX_ASSERT(in_pValue != NULL);
    if (!in_pValue || in_uParamSize < 1) return VX_InvalidParameter;
    m_params.bProcessLFE = *static_cast<const VxUInt8*>(in_pValue) != 0;
    return VX_Success;
  }
  VxReal32 f;
  if (in_paramID == VX_PARAMEQ_OUTPUTLEVEL_ID) {
    const VXRESULT eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
    if (eResult == VX_Success) m_params.fOutputLevel = VX::FX::ClampParam(f, VX_PARAMEQ_MIN_DB, VX_PARAMEQ_MAX_DB);
    return eResult;
  }
  // IDs 15 and 16 have returned above, so b is at most 14 / 5 = 2. ID 7, for example, gives band 1
  // and remainder 2, its frequency.
  const VxUInt32 b = (VxUInt32)in_paramID / VX_PARAMEQ_BAND_STRIDE;
  EQModuleParams& band = m_params.Band[b];
  VXRESULT eResult;
  switch (in_paramID % VX_PARAMEQ_BAND_STRIDE) {
    case 0:
      // The kind arrives as a float, 4.0 for a low shelf, and must be finite before it is
      // truncated to an integer.
      eResult = VX::FX::ReadParamFiniteF32(in_pValue, in_uParamSize, f);
      if (eResult == VX_Success) band.eFilterType = (VxUInt32)VX::FX::TruncateToInt32(f);
      break;
    case 1:
      eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
      if (eResult == VX_Success) band.fGain = VX::FX::ClampParam(f, VX_PARAMEQ_MIN_DB, VX_PARAMEQ_MAX_DB);
      break;
    case 2:
      eResult = VX::FX::ReadParamFiniteF32(in_pValue, in_uParamSize, f);
      if (eResult == VX_Success) band.fFrequency = f;
      break;
    case 3:
      eResult = VX::FX::ReadParamFiniteF32(in_pValue, in_uParamSize, f);
      if (eResult == VX_Success) band.fQFactor = f;
      break;
    default:
      // Unlike the one-byte LFE flag, a band's switch arrives as a float; zero is off.
      eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
      if (eResult == VX_Success) band.bOnOff = f != 0.0f;
      break;
  }
  if (eResult == VX_Success) m_bBandChanged[b] = true;
  return eResult;
}
