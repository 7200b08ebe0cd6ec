/*
 * Takes a gain in decibels from the host by two routes: a whole parameter block read in sequence,
 * or one value chosen by its id. Both end in the same field, which the plug-in reads.
 */
#include "plugins/sources/audioinput/VxFXSrcAudioInputParams.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateAudioInputSourceParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxFxSrcAudioInputParams::Create(in_pAllocator);
}

VXRESULT CVxFxSrcAudioInputParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  r.F32(fGain, 0.0f);
  return r.Finish(VX_AUDIOINPUT_BLOCK_SIZE);
}

VXRESULT CVxFxSrcAudioInputParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  // A value longer than four bytes is accepted, and its first four are used.
  if (in_paramID != VX_AUDIOINPUT_GAIN_ID || !in_pValue || in_uParamSize < 4) return VX_InvalidParameter;
  VxReal32 f;
  std::memcpy(&f, in_pValue, 4);
  // The minimum first, then the maximum: a NaN ends at 0 dB.
  fGain = VX::FX::ClampParam(f, INPUT_GAIN_MIN, INPUT_GAIN_MAX);
  return VX_Success;
}
