/*
 * Fills the tone generator's parameter object, either whole from a packed block or one value at a
 * time by ID. Both routes write the same fields: the level and the two frequencies in the object
 * itself, the rest in its staticParams. SetParam clamps the level alone and stores the other
 * numbers as they come. The static fields meet their range checks later, when GetstaticParams
 * copies them out, so a static value set after that copy has no effect on it.
 */
#include "plugins/sources/tone/VxToneGenParams.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* VxCreateToneSourceParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxToneGenParams::Create(in_pAllocator);
}

VXRESULT CVxToneGenParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // The order of the reads is the layout of the block. It differs from the order of the IDs: the
  // stop frequency comes third here but has ID 6. Swapping two reads of one width would exchange
  // their values without any error.
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxToneGenStaticParams& s = staticParams;
  r.F32(fGain, 0.0f);
  r.F32(fStartFreq, 440.0f);
  r.F32(fStopFreq, 0.0f);
  r.F32(s.fStartFreqRandMin, 0.0f);
  r.F32(s.fStartFreqRandMax, 0.0f);
  r.Bool(s.bFreqSweep);
  r.U32(s.eGenSweep);
  r.F32(s.fStopFreqRandMin, 0.0f);
  r.F32(s.fStopFreqRandMax, 0.0f);
  r.U32(s.eGenType);
  r.U32(s.eGenMode);
  r.F32(s.fFixDur, 1.0f);
  r.F32(s.fAttackDur, 0.0f);
  r.F32(s.fDecayDur, 0.0f);
  r.F32(s.fSustainDur, 0.0f);
  r.F32(s.fSustainVal, 0.0f);
  r.F32(s.fReleaseDur, 0.0f);
  r.U32(s.uChannelMask);
  // Seventeen four-byte fields and a one-byte flag make 17 * 4 + 1 = 69, so a field added above
  // needs a new block size too.
  return r.Finish(VX_TONEGEN_BLOCK_SIZE);
}

VXRESULT CVxToneGenParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (!in_pValue) return VX_InvalidParameter;
  VxToneGenStaticParams& s = staticParams;
  void* pRaw = nullptr;  // the raw 32-bit words
  // The switch sets one of the two pointers or returns; the copy at the end relies on that.
  VxReal32* pF32 = nullptr;
  switch (in_paramID) {
    case VX_TONEGEN_GAIN_ID: {
      VxReal32 f;
      // Read into a local first, so a failed read leaves the old level in place. The clamp then
      // turns +6 into 0 and -120 into -96.3.
      if (VX::FX::ReadParamF32(in_pValue, in_uParamSize, f) != VX_Success) return VX_InvalidParameter;
      // The minimum decides a NaN: it gives the lowest level.
      fGain = f >= TONEGEN_LEVEL_MIN ? (f <= TONEGEN_LEVEL_MAX ? f : TONEGEN_LEVEL_MAX) : TONEGEN_LEVEL_MIN;
      return VX_Success;
    }
    case VX_TONEGEN_STARTFREQ_ID: pF32 = &fStartFreq; break;
    case VX_TONEGEN_STARTFREQRANDMIN_ID: pF32 = &s.fStartFreqRandMin; break;
    case VX_TONEGEN_STARTFREQRANDMAX_ID: pF32 = &s.fStartFreqRandMax; break;
    case VX_TONEGEN_SWEEPFREQ_ID:
      if (in_uParamSize < 1) return VX_InvalidParameter;
      // The flag is a single byte, so it returns before the four-byte size check below.
      s.bFreqSweep = *static_cast<const VxUInt8*>(in_pValue) != 0;
      return VX_Success;
    case VX_TONEGEN_SWEEPFREQTYPE_ID: pRaw = &s.eGenSweep; break;
    case VX_TONEGEN_STOPFREQ_ID: pF32 = &fStopFreq; break;
    case VX_TONEGEN_STOPFREQRANDMIN_ID: pF32 = &s.fStopFreqRandMin; break;
    case VX_TONEGEN_STOPFREQRANDMAX_ID: pF32 = &s.fStopFreqRandMax; break;
    case VX_TONEGEN_WAVETYPE_ID: pRaw = &s.eGenType; break;
    case VX_TONEGEN_DURMODE_ID: pRaw = &s.eGenMode; break;
    case VX_TONEGEN_FIXDUR_ID: pF32 = &s.fFixDur; break;
    case VX_TONEGEN_ATTACKTIME_ID: pF32 = &s.fAttackDur; break;
    case VX_TONEGEN_DECAYTIME_ID: pF32 = &s.fDecayDur; break;
    case VX_TONEGEN_SUSTAINTIME_ID: pF32 = &s.fSustainDur; break;
    case VX_TONEGEN_SUSTAINLEVEL_ID: pF32 = &s.fSustainVal; break;
    case VX_TONEGEN_RELEASETIME_ID: pF32 = &s.fReleaseDur; break;
    case VX_TONEGEN_CHANNELMASK_ID: pRaw = &s.uChannelMask; break;
    default:
      VX_ASSERT(!"Unknown parameter");
      return VX_Success;
  }
  if (in_uParamSize < 4) return VX_InvalidParameter;
  // A byte copy works for a value at any alignment and keeps the bits of floats and integers
  // alike.
  std::memcpy(pF32 ? static_cast<void*>(pF32) : pRaw, in_pValue, 4);
  return VX_Success;
}

void CVxToneGenParams::GetstaticParams(VxToneGenStaticParams* out_pStatic) const {
  *out_pStatic = staticParams;
  const VxToneGenStaticParams& s = staticParams;
  // The copy above is already made: a value out of range is reported, not corrected.
  VX_ASSERT(s.fStartFreqRandMin >= TONEGEN_RANDMINFREQ_MIN && s.fStartFreqRandMin <= TONEGEN_RANDMINFREQ_MAX);
  VX_ASSERT(s.fStartFreqRandMax >= TONEGEN_RANDMAXFREQ_MIN && s.fStartFreqRandMax <= TONEGEN_RANDMAXFREQ_MAX);
  VX_ASSERT(s.fStopFreqRandMin >= TONEGEN_RANDMINFREQ_MIN && s.fStopFreqRandMin <= TONEGEN_RANDMINFREQ_MAX);
  VX_ASSERT(s.fStopFreqRandMax >= TONEGEN_RANDMAXFREQ_MIN && s.fStopFreqRandMax <= TONEGEN_RANDMAXFREQ_MAX);
  VX_ASSERT(s.eGenSweep >= TONEGEN_SWEEPMODE_MIN && s.eGenSweep <= TONEGEN_SWEEPMODE_MAX);
  VX_ASSERT(s.eGenType >= TONEGEN_GENTYPE_MIN && s.eGenType <= TONEGEN_GENTYPE_MAX);
  VX_ASSERT(s.eGenMode >= TONEGEN_ENVMODE_MIN && s.eGenMode <= TONEGEN_ENVMODE_MAX);
  VX_ASSERT(s.fFixDur >= TONEGEN_FIXEDDURATION_MIN && s.fFixDur <= TONEGEN_DURATION_MAX);
  VX_ASSERT(s.fAttackDur >= TONEGEN_DURATION_MIN && s.fAttackDur <= TONEGEN_DURATION_MAX);
  VX_ASSERT(s.fDecayDur >= TONEGEN_DURATION_MIN && s.fDecayDur <= TONEGEN_DURATION_MAX);
  VX_ASSERT(s.fSustainDur >= TONEGEN_DURATION_MIN && s.fSustainDur <= TONEGEN_DURATION_MAX);
  VX_ASSERT(s.fReleaseDur >= TONEGEN_DURATION_MIN && s.fReleaseDur <= TONEGEN_DURATION_MAX);
  VX_ASSERT(s.fSustainVal >= TONEGEN_LEVEL_MIN && s.fSustainVal <= TONEGEN_LEVEL_MAX);
}
