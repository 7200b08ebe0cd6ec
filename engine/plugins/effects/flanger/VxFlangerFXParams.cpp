/*
 * Turns the host's values, in milliseconds, percent and decibels, into the units the flanger
 * computes with. SetParamsBlock reads a whole packed block in its fixed order, and SetParam
 * converts one value by its ID. Two flags tell the effect what to do: bHasLayoutChanged makes it
 * check whether combs or oscillators need building again, and bHasChanged makes it pass new
 * coefficients on. The effect copies m_params and then lowers both through SetDirty.
 */
#include "plugins/effects/flanger/VxFlangerFXParams.h"

#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxModFxParamUtils.h"

VX::IVxPluginParam* CreateVxFlangerFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxFlangerFXParams::Create(in_pAllocator);
}

CVxFlangerFXParams::CVxFlangerFXParams(const CVxFlangerFXParams& in_other) : m_params(in_other.m_params) {
  // The source may already have been read and its flags lowered; raising them here makes a reader
  // of the copy apply everything.
  SetDirty(true);
}

VXRESULT CVxFlangerFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // Fields the block does not cover keep their values; a non-finite one takes the default.
  const VxFlangerFXParams d;
  VxFlangerFXParams& p = m_params;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  VxReal32 f;
  r.F32(p.fDelayTime, d.fDelayTime);
  r.F32(p.comb.fBlend, d.comb.fBlend);
  r.F32(p.comb.fFeedForward, d.comb.fFeedForward);
  r.F32(p.comb.fFeedback, d.comb.fFeedback);
  // The default is scaled to percent because the fallback must be in the block's unit: 0.5 goes in
  // as 50 and the conversion brings it back to 0.5.
  if (r.F32(f, d.fModDepth * 100.0f)) p.fModDepth = VX::FX::PercentToFraction(f);
  r.F32(p.lfoParams.fFrequency, d.lfoParams.fFrequency);
  // Starts from the current waveform, so a block that ends before this field stores the same one
  // again.
  VxUInt32 u = (VxUInt32)p.lfoParams.eWaveform;
  r.U32(u);
  p.lfoParams.eWaveform = VX::FX::ClampWaveform(u);
  if (r.F32(f, d.lfoParams.fSmooth * 100.0f)) p.lfoParams.fSmooth = VX::FX::PercentToFraction(f);
  if (r.F32(f, d.lfoParams.fPWM * 100.0f)) p.lfoParams.fPWM = VX::FX::PercentToFraction(f);
  r.F32(p.phaseParams.fPhaseOffset, d.phaseParams.fPhaseOffset);
  r.U32(p.phaseParams.ePhaseMode);
  r.F32(p.phaseParams.fPhaseSpread, d.phaseParams.fPhaseSpread);
  if (r.F32(f, 0.0f)) p.fOutputGain = VX::FX::DbToLin(f);
  if (r.F32(f, d.fWetDryMix * 100.0f)) p.fWetDryMix = VX::FX::PercentToFraction(f);
  r.Bool(p.bEnableLFO);
  r.Bool(p.bProcessCenter);
  r.Bool(p.bProcessLFE);
  // Raises both flags without comparing old and new values; the effect itself checks whether the
  // channel count, delay time or LFO switch really differ.
  SetDirty(true);
  // Fourteen four-byte fields make 56 bytes, and the three one-byte switches bring the size to 59.
  return r.Finish(VX_FLANGERFX_BLOCK_SIZE);
}

VXRESULT CVxFlangerFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  using VX::FX::LFOField;
  VX_ASSERT(in_pValue != NULL);
  if (!in_pValue) return VX_InvalidParameter;
  VxFlangerFXParams& p = m_params;
  VxReal32 f;
  // The lambdas below report through this variable, and the code after the switch reads it to
  // decide on the flag.
  VXRESULT eResult = VX_Success;
  // A clamped f32 value, stored as the given conversion makes it.
  auto clamped = [&](VxReal32 in_fMin, VxReal32 in_fMax, VxReal32& out_fStored, VxReal32 (*in_convert)(VxReal32)) {
    eResult = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
    // Clamping comes before conversion, so the limits are in the host's unit: a depth of 150
    // percent becomes 100 and is stored as 1. A failed read leaves the stored value alone.
    if (eResult == VX_Success) out_fStored = in_convert(VX::FX::ClampParam(f, in_fMin, in_fMax));
  };
  // Captures nothing, which is what lets it convert to the plain function pointer that clamped
  // takes.
  auto same = [](VxReal32 in_f) { return in_f; };
  auto lfo = [&](LFOField in_eField) {
    eResult = VX::FX::SetLFOField(in_eField, in_pValue, in_uParamSize, p.lfoParams, p.phaseParams);
  };
  switch (in_paramID) {
    case VX_FLANGERFXPARAM_DELAYTIME_ID:
      // Unclamped, but a time that is not finite would reach the comb's size conversion.
      eResult = VX::FX::ReadParamFiniteF32(in_pValue, in_uParamSize, f);
      if (eResult == VX_Success) {
        p.fDelayTime = f;
        // Sending the same time again costs no rebuild, as the effect compares it with the time
        // its combs were built for.
        p.bHasLayoutChanged = true;
      }
      return eResult;
    case VX_FLANGERFXPARAM_PROCESSLFE_ID:
    case VX_FLANGERFXPARAM_ENABLELFO_ID:
    case VX_FLANGERFXPARAM_PROCESSCENTER_ID:
      // The conditional picks one of three bool members as an lvalue, so the value read lands
      // directly in the chosen switch.
      eResult = VX::FX::ReadParamBool(in_pValue, in_uParamSize,
                                      in_paramID == VX_FLANGERFXPARAM_PROCESSLFE_ID  ? p.bProcessLFE
                                      : in_paramID == VX_FLANGERFXPARAM_ENABLELFO_ID ? p.bEnableLFO
                                                                                     : p.bProcessCenter);
      if (eResult == VX_Success) p.bHasLayoutChanged = true;
      return eResult;
    // The phase fields take effect at the oscillators' next set-up: no flag.
    case VX_FLANGERFXPARAM_MODPHASEOFFSET_ID: lfo(LFOField::PhaseOffset); return eResult;
    case VX_FLANGERFXPARAM_MODPHASEMODE_ID: lfo(LFOField::PhaseMode); return eResult;
    case VX_FLANGERFXPARAM_MODPHASESPREAD_ID: lfo(LFOField::PhaseSpread); return eResult;
    case VX_FLANGERFXPARAM_WETDRYMIX_ID: clamped(0.0f, 100.0f, p.fWetDryMix, VX::FX::PercentToFraction); break;
    case VX_FLANGERFXPARAM_BLEND_ID: clamped(0.0f, 1.0f, p.comb.fBlend, same); break;
    case VX_FLANGERFXPARAM_FEEDFORWARD_ID: clamped(-1.0f, 1.0f, p.comb.fFeedForward, same); break;
    case VX_FLANGERFXPARAM_FEEDBACK_ID: clamped(-1.0f, 1.0f, p.comb.fFeedback, same); break;
    case VX_FLANGERFXPARAM_MODDEPTH_ID: clamped(0.0f, 100.0f, p.fModDepth, VX::FX::PercentToFraction); break;
    case VX_FLANGERFXPARAM_OUTPUTGAIN_ID: clamped(-24.0f, 24.0f, p.fOutputGain, VX::FX::DbToLin); break;
    case VX_FLANGERFXPARAM_MODWAVEFORM_ID: lfo(LFOField::Waveform); break;
    case VX_FLANGERFXPARAM_MODFREQUENCY_ID: lfo(LFOField::Frequency); break;
    case VX_FLANGERFXPARAM_MODSMOOTHING_ID: lfo(LFOField::Smoothing); break;
    case VX_FLANGERFXPARAM_MODPWM_ID: lfo(LFOField::PWM); break;
    default:  // unknown IDs are accepted and ignored
      return VX_Success;
  }
  // Reached only by the cases that break; the delay, the switches and the phase fields have
  // returned already. A failed read raises no flag.
  if (eResult == VX_Success) p.bHasChanged = true;
  return eResult;
}
