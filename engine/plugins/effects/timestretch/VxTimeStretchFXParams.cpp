/*
 * Turns the host's time-stretch settings into the plain struct the effect reads, by two routes: a
 * packed block of all the fields, or a single field chosen by its ID. Both write straight into
 * m_params, converting the gain to linear and the tolerance to a fraction on the way. Only the
 * single-field route clamps the gain here.
 */
#include "plugins/effects/timestretch/VxTimeStretchFXParams.h"

#include <cmath>
#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

namespace {
// The authoring value of the tolerance to the fraction of the frames' maximum the vocoder uses.
VxReal32 ToleranceFromValue(VxReal32 in_fValue) {
  // The curve falls from about 0.9975 at 0 through about 0.047 at 50. At 100 the exponential
  // nearly equals the constant, so the floor of 0.0001 applies.
  const VxReal32 f = expf(-0.06f * in_fValue) - 0.002478838f;
  return f > 0.0001f ? f : 0.0001f;  // a NaN takes the floor too
}
}  // namespace

VX::IVxPluginParam* CreateVxTimeStretchFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxTimeStretchFXParams::Create(in_pAllocator);
}

VXRESULT CVxTimeStretchFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  r.U32(m_params.uWindowSize);
  r.F32(m_params.fTimeStretchPct, 100.0f);
  r.F32(m_params.fTimeStretchRandomPct, 0.0f);
  r.F32(m_params.fPitchCents, 0.0f);
  r.F32(m_params.fPitchRandomCents, 0.0f);
  if (r.F32(f, 0.0f)) m_params.fOutputGain = VX::FX::DbToLin(f);
  if (r.F32(f, 0.0f)) m_params.fTolerance = ToleranceFromValue(f);
  // Two 16-bit fields, each read only when the block holds both of its bytes.
  VxUInt8 lo = 0, hi = 0;
  // The seven fields before these take 28 bytes, so 30 bytes cover the stereo mode and 32 the
  // vocoder choice too. The low byte comes first, and the 16-bit cast keeps the sign: FF FF gives
  // -1.
  if (in_uBlockSize >= 30) {
    r.U8(lo);
    r.U8(hi);
    m_params.iStereoMode = (VxInt16)(VxUInt16)(lo | (hi << 8));
  }
  if (in_uBlockSize >= 32) {
    r.U8(lo);
    r.U8(hi);
    m_params.bPhaseGradient = (VxUInt16)(lo | (hi << 8)) == 1;
  }
  return r.Finish(VX_TIMESTRETCHFX_BLOCK_SIZE);
}

VXRESULT CVxTimeStretchFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (!in_pValue) return VX_InvalidParameter;
  VxReal32 f = 0.0f;
  VxUInt32 u = 0;
  // Both views of the value are copied here and the ID picks one below; a value shorter than its
  // field counts as 0.
  if (in_uParamSize >= 4) {
    std::memcpy(&f, in_pValue, 4);
    std::memcpy(&u, in_pValue, 4);
  }
  VxInt16 i16 = 0;
  VxUInt16 u16 = 0;
  if (in_uParamSize >= 2) {
    std::memcpy(&i16, in_pValue, 2);
    std::memcpy(&u16, in_pValue, 2);
  }
  switch (in_paramID) {
    case VX_TIMESTRETCH_WINDOWSIZE_ID: m_params.uWindowSize = u; break;
    case VX_TIMESTRETCH_STRETCH_ID: m_params.fTimeStretchPct = f; break;
    case VX_TIMESTRETCH_OUTPUTGAIN_ID: m_params.fOutputGain = VX::FX::DbToLin(VX::FX::ClampParam(f, -24.0f, 24.0f)); break;
    case VX_TIMESTRETCH_STRETCHRANDOM_ID: m_params.fTimeStretchRandomPct = f; break;
    case VX_TIMESTRETCH_PITCH_ID: m_params.fPitchCents = f; break;
    case VX_TIMESTRETCH_PITCHRANDOM_ID: m_params.fPitchRandomCents = f; break;
    case VX_TIMESTRETCH_TOLERANCE_ID: m_params.fTolerance = ToleranceFromValue(f); break;
    case VX_TIMESTRETCH_STEREOMODE_ID: m_params.iStereoMode = i16; break;
    case VX_TIMESTRETCH_PHASEGRADIENT_ID: m_params.bPhaseGradient = u16 == 1; break;
    default: break;  // not a parameter of this effect
  }
  return VX_Success;
}
