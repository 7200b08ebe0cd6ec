/*
 * Stores the host's tremolo settings in the units the effect works with, percentages as fractions
 * and decibels as linear gain, and raises flags for what must be re-applied. A whole block raises
 * both flags, while a single parameter raises the one that fits it, or none. The effect copies
 * m_params with its flags at the start of a frame and then clears them.
 */
#include "plugins/effects/tremolo/VxTremoloFXParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxModFxParamUtils.h"

VX::IVxPluginParam* CreateVxTremoloFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxTremoloFXParams::Create(in_pAllocator);
}

// The source's flags may already have been cleared by an effect, so the copy raises its own and
// counts as wholly unapplied.
CVxTremoloFXParams::CVxTremoloFXParams(const CVxTremoloFXParams& in_other) : m_params(in_other.m_params) {
  SetDirty(true);
}

VXRESULT CVxTremoloFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // Fields the block does not cover keep their values; a non-finite one takes the default.
  const VxTremoloFXParams d;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  VxUInt32 u;
  // The block holds percentages while the defaults are fractions, so the fallback is scaled up
  // first: a default depth of 1.0 is passed as 100 and converted back to 1.0.
  if (r.F32(f, d.fModDepth * 100.0f)) m_params.fModDepth = VX::FX::PercentToFraction(f);
  r.F32(m_params.lfoParams.fFrequency, d.lfoParams.fFrequency);
  // Seeding u with the current waveform lets a block that ends before this field keep it, since
  // the clamped result is stored either way.
  u = (VxUInt32)m_params.lfoParams.eWaveform;
  r.U32(u);
  m_params.lfoParams.eWaveform = VX::FX::ClampWaveform(u);
  if (r.F32(f, d.lfoParams.fSmooth * 100.0f)) m_params.lfoParams.fSmooth = VX::FX::PercentToFraction(f);
  if (r.F32(f, d.lfoParams.fPWM * 100.0f)) m_params.lfoParams.fPWM = VX::FX::PercentToFraction(f);
  r.F32(m_params.phaseParams.fPhaseOffset, d.phaseParams.fPhaseOffset);
  r.U32(m_params.phaseParams.ePhaseMode);
  r.F32(m_params.phaseParams.fPhaseSpread, d.phaseParams.fPhaseSpread);
  if (r.F32(f, 0.0f)) m_params.fOutputGain = VX::FX::DbToLin(f);
  r.Bool(m_params.bProcessCenter);
  r.Bool(m_params.bProcessLFE);
  // Both flags go up whatever Finish returns, because fields may already have been written by
  // then.
  SetDirty(true);
  return r.Finish(VX_TREMOLOFX_BLOCK_SIZE);
}

VXRESULT CVxTremoloFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  using VX::FX::LFOField;
  VX_ASSERT(in_pValue != NULL);
  if (!in_pValue) return VX_InvalidParameter;
  VxTremoloFXParams& p = m_params;
  VxReal32 f;
  VXRESULT eResult = VX_Success;
  switch (in_paramID) {
    case VX_TREMOLOFXPARAM_MODDEPTH_ID:
      eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
      // The clamp works in percent, before the conversion: 150 becomes 100 and is stored as 1.0.
      if (eResult == VX_Success) p.fModDepth = VX::FX::PercentToFraction(VX::FX::ClampParam(f, 0.0f, 100.0f));
      break;
    case VX_TREMOLOFXPARAM_MODFREQUENCY_ID:
      eResult = VX::FX::SetLFOField(LFOField::Frequency, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
      break;
    case VX_TREMOLOFXPARAM_MODWAVEFORM_ID:
      eResult = VX::FX::SetLFOField(LFOField::Waveform, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
      break;
    case VX_TREMOLOFXPARAM_MODSMOOTH_ID:
      eResult = VX::FX::SetLFOField(LFOField::Smoothing, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
      break;
    case VX_TREMOLOFXPARAM_MODPWM_ID:
      eResult = VX::FX::SetLFOField(LFOField::PWM, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
      break;
    // The phase fields take effect at the oscillators' next set-up: no flag.
    case VX_TREMOLOFXPARAM_MODPHASEOFFSET_ID:
      // That set-up happens in Init, or in Execute when the centre or LFE choice differs from the
      // previous frame's.
      return VX::FX::SetLFOField(LFOField::PhaseOffset, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
    case VX_TREMOLOFXPARAM_MODPHASEMODE_ID:
      return VX::FX::SetLFOField(LFOField::PhaseMode, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
    case VX_TREMOLOFXPARAM_MODPHASESPREAD_ID:
      return VX::FX::SetLFOField(LFOField::PhaseSpread, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
    case VX_TREMOLOFXPARAM_OUTPUTGAIN_ID:
      eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
      if (eResult == VX_Success) p.fOutputGain = VX::FX::DbToLin(VX::FX::ClampParam(f, -24.0f, 24.0f));
      break;
    case VX_TREMOLOFXPARAM_PROCESSCENTER_ID:
    case VX_TREMOLOFXPARAM_PROCESSLFE_ID:
      // The flag only asks Execute to compare the choices with the previous frame's, so writing
      // the same value again does not rebuild the oscillators.
      eResult = VX::FX::ReadParamBool(in_pValue, in_uParamSize,
                                      in_paramID == VX_TREMOLOFXPARAM_PROCESSCENTER_ID ? p.bProcessCenter : p.bProcessLFE);
      if (eResult == VX_Success) p.bHasLayoutChanged = true;
      return eResult;
    default:  // unknown IDs are accepted and ignored
      return VX_Success;
  }
  // Reached by depth, the oscillator's shape and the output gain; a value that could not be read
  // raises no flag.
  if (eResult == VX_Success) p.bHasChanged = true;
  return eResult;
}
