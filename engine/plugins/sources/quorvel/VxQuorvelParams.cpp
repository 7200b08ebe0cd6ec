/*
 * Fills the synthesizer's fields by two routes: SetParamsBlock reads a whole serialized block
 * field by field, SetParam writes one value by ID. In a block the choices are stored as signed
 * bytes, while SetParam takes most of them as f32 and truncates them. The percentages are clamped
 * in SetParam only.
 */
#include "plugins/sources/quorvel/VxQuorvelParams.h"

#include <cmath>
#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

namespace {
// An f32 to an unsigned count, truncated; NaN and negative values give 0.
VxInt32 TruncToU32(VxReal32 in_f) { return in_f >= 1.0f ? (VxInt32)(in_f < 2147483520.0f ? (VxUInt32)in_f : 0x7FFFFFFF) : 0; }
VxInt32 TruncToI32(VxReal32 in_f) {
  // NaN is the only value that differs from itself. It has to go first, since it would fail both
  // range tests below and reach a cast that is undefined for it.
  if (!(in_f == in_f)) return 0;
  if (in_f >= 2147483520.0f) return 0x7FFFFFFF;
  if (in_f <= -2147483520.0f) return -0x7FFFFFFF;
  return (VxInt32)in_f;
}
// The clamps of SetParam: a NaN gives 0.
VxReal32 Clamp0To100(VxReal32 in_f) { return in_f > 0.0f ? (in_f < 100.0f ? in_f : 100.0f) : 0.0f; }

// The block's i8 fields, sign-extended, and its i32 fields.
void ReadI8(VX::FX::ParamBlockReader& io_r, VxInt32& io_v) {
  VxUInt8 u = (VxUInt8)io_v;  // a field the block does not hold keeps its value
  io_r.U8(u);
  // The byte 0xFF comes back as -1, not 255.
  io_v = (VxInt8)u;
}
void ReadI32(VX::FX::ParamBlockReader& io_r, VxInt32& io_v) {
  VxUInt32 u = (VxUInt32)io_v;
  io_r.U32(u);
  io_v = (VxInt32)u;
}
}  // namespace

VX::IVxPluginParam* CreateVxQuorvelParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxQuorvelParams::Create(in_pAllocator);
}

VXRESULT CVxQuorvelParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  // The order of the reads is the layout of the block. The leading fields take 1+4+1+4+1+4+4+1 =
  // 20 bytes and each oscillator 1+1+4+4+4 = 14, so 20 + 2 * 14 = 48, the size given to Finish.
  ReadI8(r, iFrequencyMode);
  r.F32(fBaseFrequency, 0.0f);
  ReadI8(r, iCombination);
  r.F32(fOutputLevel, 0.0f);
  ReadI8(r, iNoiseType);
  r.F32(fNoiseLevel, 0.0f);
  r.F32(fFmAmount, 0.0f);
  r.Bool(bOversampling);
  for (VxQuorvelOscParams& o : osc) {
    ReadI8(r, o.eWaveform);
    r.Bool(o.bInvert);
    ReadI32(r, o.iTranspose);
    r.F32(o.fLevel, 0.0f);
    r.F32(o.fPwm, 50.0f);
  }
  return r.Finish(VX_QUORVEL_BLOCK_SIZE);
}

VXRESULT CVxQuorvelParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (!in_pValue) return VX_InvalidParameter;
  if (in_paramID < VX_QUORVEL_FREQMODE_ID || in_paramID > VX_QUORVEL_OVERSAMPLING_ID) {
    VX_ASSERT(!"Unknown parameter");
    return VX_Success;
  }
  // Handled ahead of the 4-byte size check, which would refuse this 2-byte value.
  if (in_paramID == VX_QUORVEL_OVERSAMPLING_ID) {
    if (in_uParamSize < 2) return VX_InvalidParameter;
    VxUInt16 u;
    std::memcpy(&u, in_pValue, 2);
    bOversampling = u != 0;
    return VX_Success;
  }
  if (in_uParamSize < 4) return VX_InvalidParameter;
  VxReal32 f;
  std::memcpy(&f, in_pValue, 4);
  // IDs from 12 up select the second oscillator. ID 17 does so too, but its case never uses o.
  VxQuorvelOscParams& o = osc[in_paramID >= VX_QUORVEL_OSC2_WAVE_ID ? 1 : 0];
  switch (in_paramID) {
    // Copied as a raw integer: the integer 1 seen as an f32 is a tiny fraction and would truncate
    // to 0.
    case VX_QUORVEL_FREQMODE_ID: std::memcpy(&iFrequencyMode, in_pValue, 4); break;
    case VX_QUORVEL_BASEFREQ_ID: fBaseFrequency = f; break;
    case VX_QUORVEL_COMBINATION_ID: iCombination = TruncToU32(f); break;
    case VX_QUORVEL_OUTPUTLEVEL_ID: fOutputLevel = f; break;
    case VX_QUORVEL_NOISETYPE_ID: iNoiseType = TruncToU32(f); break;
    case VX_QUORVEL_NOISELEVEL_ID: fNoiseLevel = f; break;
    case VX_QUORVEL_FMAMOUNT_ID: fFmAmount = Clamp0To100(f); break;
    case VX_QUORVEL_OSC1_WAVE_ID:
    case VX_QUORVEL_OSC2_WAVE_ID: o.eWaveform = TruncToU32(f); break;
    case VX_QUORVEL_OSC1_TRANSPOSE_ID:
    case VX_QUORVEL_OSC2_TRANSPOSE_ID: o.iTranspose = TruncToI32(f); break;
    case VX_QUORVEL_OSC1_LEVEL_ID:
    case VX_QUORVEL_OSC2_LEVEL_ID: o.fLevel = f; break;
    case VX_QUORVEL_OSC1_PWM_ID:
    case VX_QUORVEL_OSC2_PWM_ID: o.fPwm = Clamp0To100(f); break;
    // Values below 1 count as false, so 0.5 does not invert.
    default: o.bInvert = TruncToU32(f) != 0; break;  // the two inversions
  }
  return VX_Success;
}
