/*
 * Converts host values into the units the pitch shifter stores and records which of them were set.
 * Values arrive as one packed block or one at a time by ID; both routes keep levels as linear
 * gains and pitch as a ratio. Each route raises bits in a 16-bit mask that only ClearChanged
 * lowers, so several changes can pile up before a reader looks.
 */
#include "plugins/effects/pitchshifter/VxPitchShifterFXParams.h"

#include <cmath>
#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxPitchShifterFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxPitchShifterFXParams::Create(in_pAllocator);
}

// A copy starts with all sixteen flags raised, whatever the source's were, so its first reader
// sees every parameter as changed.
CVxPitchShifterFXParams::CVxPitchShifterFXParams(const CVxPitchShifterFXParams& in_other)
    : m_params(in_other.m_params), m_uChanged(0xFFFF) {}

VXRESULT CVxPitchShifterFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  const VxPitchShifterFXParams defaults;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  r.U32(m_params.uInputType);
  if (r.F32(f, 0.0f)) m_params.fDryLevel = VX::FX::DbToLin(f);
  if (r.F32(f, 0.0f)) m_params.fWetLevel = VX::FX::DbToLin(f);
  r.F32(m_params.fDelayTime, defaults.fDelayTime);
  r.Bool(m_params.bProcessLFE);
  r.Bool(m_params.bSyncDry);
  // Cents to ratio: the factor is 1/1200, so 1200 gives 2 and -1200 gives 0.5.
  if (r.F32(f, 0.0f)) m_params.fPitchFactor = exp2f(f * 0.00083333335f);
  r.U32(m_params.uFilterType);
  r.F32(m_params.fFilterGain, defaults.fFilterGain);
  r.F32(m_params.fFilterFrequency, defaults.fFilterFrequency);
  r.F32(m_params.fFilterQ, defaults.fFilterQ);
  m_uChanged = 0xFFFF;
  // The block is packed: nine 4-byte fields and two 1-byte flags, read in this order, make the 38
  // bytes.
  return r.Finish(VX_PITCHSHIFTERFX_BLOCK_SIZE);
}

VXRESULT CVxPitchShifterFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (!in_pValue) return VX_InvalidParameter;
  VX_ASSERT(in_paramID >= 0 && in_paramID <= VX_PITCHSHIFTER_MAX_ID && "in_ID <= T_MAXNUMPARAMS");
  // IDs outside the sixteen flags store nothing and flag nothing.
  if (in_paramID < 0 || in_paramID > 15) return VX_Success;
  VxReal32 f = 0.0f;
  VxUInt32 u = 0;
  // Copied bytewise, so the value needs no alignment; under four bytes, both stay zero.
  if (in_uParamSize >= 4) {
    std::memcpy(&f, in_pValue, 4);
    std::memcpy(&u, in_pValue, 4);
  }
  const bool b = *static_cast<const VxUInt8*>(in_pValue) != 0;
  switch (in_paramID) {
    case VX_PITCHSHIFTER_INPUTTYPE_ID: if (in_uParamSize >= 4) m_params.uInputType = u; break;
    case VX_PITCHSHIFTER_PROCESSLFE_ID: m_params.bProcessLFE = b; break;
    case VX_PITCHSHIFTER_SYNCDRY_ID: m_params.bSyncDry = b; break;
    case VX_PITCHSHIFTER_DRYLEVEL_ID: m_params.fDryLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.0f, 24.0f)); break;
    case VX_PITCHSHIFTER_WETLEVEL_ID: m_params.fWetLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.0f, 24.0f)); break;
    case VX_PITCHSHIFTER_DELAYTIME_ID: m_params.fDelayTime = f; break;
    case VX_PITCHSHIFTER_PITCH_ID: m_params.fPitchFactor = exp2f(VX::FX::ClampParam(f, -2400.0f, 2400.0f) * 0.00083333335f); break;
    // Taken as a float here: 2.0 becomes 2, while zero, negatives and NaN give 0, no filter.
    case VX_PITCHSHIFTER_FILTERTYPE_ID: m_params.uFilterType = f > 0.0f ? (VxUInt32)f : 0u; break;
    case VX_PITCHSHIFTER_FILTERGAIN_ID: m_params.fFilterGain = VX::FX::ClampParam(f, -24.0f, 24.0f); break;
    case VX_PITCHSHIFTER_FILTERFREQ_ID: m_params.fFilterFrequency = f; break;
    case VX_PITCHSHIFTER_FILTERQ_ID: m_params.fFilterQ = f; break;
    default: break;  // 11 … 15: a flag only
  }
  // ID 6 raises 0x40, even when the new value equals the old.
  m_uChanged |= (VxUInt16)(1u << in_paramID);
  return VX_Success;
}
