#include "plugins/effects/harmonizer/VxHarmonizerFXParams.h"

#include <cmath>
#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

namespace {
// Cents to a frequency ratio, as the authoring tool computes it.
VxReal32 CentsToRatio(VxReal32 in_fCents) { return exp2f(in_fCents * 0.00083333335f); }
}  // namespace

VX::IVxPluginParam* CreateVxHarmonizerFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxHarmonizerFXParams::Create(in_pAllocator);
}

CVxHarmonizerFXParams::CVxHarmonizerFXParams(const CVxHarmonizerFXParams& in_other) : m_params(in_other.m_params) {
  SetAllChanged();
}

VXRESULT CVxHarmonizerFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  const VxHarmonizerVoiceParams defaults;
  VxReal32 f;
  for (VxHarmonizerVoiceParams& v : m_params.voice) {
    r.Bool(v.bEnable);
    if (r.F32(f, 0.0f)) v.fPitchFactor = CentsToRatio(f);
    if (r.F32(f, 0.0f)) v.fGain = VX::FX::DbToLin(f);
    r.U32(v.eFilterType);
    r.F32(v.fFilterGain, defaults.fFilterGain);
    r.F32(v.fFilterFrequency, defaults.fFilterFrequency);
    r.F32(v.fFilterQ, defaults.fFilterQ);
  }
  r.U32(m_params.eInputType);
  if (r.F32(f, 0.0f)) m_params.fDryLevel = VX::FX::DbToLin(f);
  if (r.F32(f, 0.0f)) m_params.fWetLevel = VX::FX::DbToLin(f);
  r.U32(m_params.uWindowSize);
  r.Bool(m_params.bProcessLFE);
  r.Bool(m_params.bSyncDry);
  SetAllChanged();
  return r.Finish(VX_HARMONIZERFX_BLOCK_SIZE);
}

VXRESULT CVxHarmonizerFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (!in_pValue) return VX_InvalidParameter;
  if (in_paramID < 0 || in_paramID > VX_HARMONIZER_MAX_ID) {
    VX_ASSERT(in_paramID >= 0 && in_paramID <= VX_HARMONIZER_MAX_ID + 1 && "in_ID <= T_MAXNUMPARAMS");
    if (in_paramID == VX_HARMONIZER_MAX_ID + 1) SetChanged((VxUInt32)in_paramID);
    return VX_Success;
  }
  const VxUInt32 id = (VxUInt32)in_paramID;
  auto readU32 = [&](VxUInt32& out) {
    if (in_uParamSize >= 4) std::memcpy(&out, in_pValue, 4);
  };
  auto readBool = [&](bool& out) { out = *static_cast<const VxUInt8*>(in_pValue) != 0; };
  VxReal32 f = 0.0f;
  if (in_uParamSize >= 4) std::memcpy(&f, in_pValue, 4);
  switch (id) {
    case VX_HARMONIZER_INPUTTYPE_ID: readU32(m_params.eInputType); break;
    case VX_HARMONIZER_PROCESSLFE_ID: readBool(m_params.bProcessLFE); break;
    case VX_HARMONIZER_SYNCDRY_ID: readBool(m_params.bSyncDry); break;
    case VX_HARMONIZER_DRYLEVEL_ID: m_params.fDryLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.0f, 24.0f)); break;
    case VX_HARMONIZER_WETLEVEL_ID: m_params.fWetLevel = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.0f, 24.0f)); break;
    case VX_HARMONIZER_WINDOWSIZE_ID: readU32(m_params.uWindowSize); break;
    default: {
      VxHarmonizerVoiceParams& v = m_params.voice[(id - VX_HARMONIZER_VOICE1_ENABLE_ID) / VX_HARMONIZER_VOICE_ID_STRIDE];
      switch ((id - VX_HARMONIZER_VOICE1_ENABLE_ID) % VX_HARMONIZER_VOICE_ID_STRIDE) {
        case 0: readBool(v.bEnable); break;
        case 1: v.fPitchFactor = CentsToRatio(f); break;
        case 2: v.fGain = VX::FX::DbToLin(VX::FX::ClampParam(f, -96.0f, 24.0f)); break;
        case 3: v.eFilterType = f > 0.0f ? (VxUInt32)f : 0u; break;
        case 4: v.fFilterGain = VX::FX::ClampParam(f, -24.0f, 24.0f); break;
        case 5: v.fFilterFrequency = f; break;
        default: v.fFilterQ = f; break;
      }
      break;
    }
  }
  SetChanged(id);
  return VX_Success;
}
