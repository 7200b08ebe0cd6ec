/*
 * Stores the sine's settings and records what changed, so that the plug-in recomputes only what
 * depends on it. A block raises all the flags, a single value just its own. The level arrives in
 * decibels on both routes and is kept as a linear gain.
 */
#include "plugins/sources/sine/VxFXSrcSineParams.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateSineSourceParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxFxSrcSineParams>(in_pAllocator, __FILE__, __LINE__);
}

VX::IVxPluginParam* CVxFxSrcSineParams::Clone(VX::IVxPluginMemAlloc* in_pAllocator) {
  CVxFxSrcSineParams* p = VX::FX::VxFxNew<CVxFxSrcSineParams>(in_pAllocator, __FILE__, __LINE__, *this);
  // The copy also takes over the flags, which may already be cleared; raising them all makes the
  // plug-in that uses the clone pick up every field.
  if (p) p->uChangeFlags = 0xFF;
  return p;
}

VXRESULT CVxFxSrcSineParams::Init(VX::IVxPluginMemAlloc*, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // A size of 0 means there is no block, and the defaults apply.
  if (in_uBlockSize == 0) {
    *this = CVxFxSrcSineParams();
    return VX_Success;
  }
  return SetParamsBlock(in_pParamsBlock, in_uBlockSize);
}

VXRESULT CVxFxSrcSineParams::Term(VX::IVxPluginMemAlloc* in_pAllocator) { return VX::FX::VxFxDelete(in_pAllocator, this); }

VXRESULT CVxFxSrcSineParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  r.F32(fFrequency, 440.0f);
  VxReal32 fLevelDb = -12.0f;
  // The conversion runs only when the reader returns true; otherwise fGain keeps its value. A
  // level of -12 dB gives about 0.251.
  if (r.F32(fLevelDb, -12.0f)) fGain = VX::FX::DbToLin(fLevelDb);
  r.F32(fDuration, 1.0f);
  r.U32(uChannelMask);
  uChangeFlags = 0xFF;
  return r.Finish(VX_SINE_BLOCK_SIZE);
}

VXRESULT CVxFxSrcSineParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (in_paramID < VX_SINE_FREQUENCY_ID || in_paramID > VX_SINE_CHANNELMASK_ID) return VX_InvalidParameter;
  if (!in_pValue || in_uParamSize < 4) return VX_InvalidParameter;
  VxReal32 f;
  std::memcpy(&f, in_pValue, 4);
  switch (in_paramID) {
    case VX_SINE_FREQUENCY_ID:
      // Stored as given; the plug-in limits it to half the sample rate in UpdateFrequency.
      fFrequency = f;
      uChangeFlags |= VX_SINE_FREQUENCY_CHANGED;
      break;
    case VX_SINE_LEVEL_ID:
      // Clamped in decibels before the conversion, so +6 dB is treated as 0 dB.
      fGain = VX::FX::DbToLin(VX::FX::ClampParam(f, SINE_LEVEL_MIN_DB, SINE_LEVEL_MAX_DB));
      uChangeFlags |= VX_SINE_LEVEL_CHANGED;
      break;
    case VX_SINE_DURATION_ID:
      fDuration = VX::FX::ClampParam(f, SINE_DURATION_MIN, SINE_DURATION_MAX);
      uChangeFlags |= VX_SINE_DURATION_CHANGED;
      break;
    default:  // the mask travels as a raw 32-bit word
      std::memcpy(&uChannelMask, in_pValue, 4);
      uChangeFlags |= VX_SINE_CHANNELMASK_CHANGED;
      break;
  }
  return VX_Success;
}
