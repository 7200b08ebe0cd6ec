/*
 * Takes the duration and the two random limits either as three consecutive f32 values, 12 bytes in
 * all, or singly by ID. The plug-in reads the fields directly, so no change flags are kept.
 */
#include "plugins/sources/silence/VxFXSrcSilenceParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxSilenceSourceParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxFxSrcSilenceParams::Create(in_pAllocator);
}

VXRESULT CVxFxSrcSilenceParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  r.F32(fDuration, 1.0f);
  r.F32(fRandomMinus, 0.0f);
  r.F32(fRandomPlus, 0.0f);
  return r.Finish(VX_SILENCE_BLOCK_SIZE);
}

VXRESULT CVxFxSrcSilenceParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  VxReal32* pTarget;
  switch (in_paramID) {
    case VX_SILENCE_DURATION_ID: pTarget = &fDuration; break;
    case VX_SILENCE_RANDOMMINUS_ID: pTarget = &fRandomMinus; break;
    case VX_SILENCE_RANDOMPLUS_ID: pTarget = &fRandomPlus; break;
    // An unknown ID is refused before the value pointer is looked at, and no field changes.
    default: return VX_InvalidParameter;
  }
  if (!in_pValue) return VX_InvalidParameter;
  VX_ASSERT(((VxIntPtr)in_pValue & 3) == 0);
  return VX::FX::ReadParamF32(in_pValue, in_uParamSize, *pTarget);
}
