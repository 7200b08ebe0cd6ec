// What the modulation effects (tremolo, flanger) and the stereo delay add to the shared parameter
// helpers: reading the oscillator's fields from a SetParam value or a block with their ranges
// kept (a waveform outside the list, a float too large for an integer), one-byte switches, and
// the engine's global context behind an effect context. Nothing here allocates or locks.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "dsp/VxLFO.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "soundengine/VxGlobalPluginContext.h"

namespace VX {
namespace FX {

// A float truncated to an unsigned integer, saturated at both ends (NaN gives 0): the plain
// conversion of an out-of-range value is undefined.
inline VxUInt32 TruncToU32(VxReal32 in_f) {
  if (!(in_f > 0.0f)) return 0;
  return in_f < 4294967040.0f ? (VxUInt32)in_f : 4294967040u;
}
// A waveform number kept within the oscillator's list.
inline VxInt32 ClampWaveform(VxUInt32 in_u) {
  return in_u < (VxUInt32)::DSP::LFO::WAVEFORM_NUM ? (VxInt32)in_u : (VxInt32)::DSP::LFO::WAVEFORM_NUM - 1;
}
// SetParam's one-byte switch (value ≠ 0).
inline VXRESULT ReadParamBool(const void* in_pValue, VxUInt32 in_uSize, bool& out_bValue) {
  VX_ASSERT(in_pValue != NULL);
  if (!in_pValue || in_uSize < 1) return VX_InvalidParameter;
  out_bValue = *static_cast<const VxUInt8*>(in_pValue) != 0;
  return VX_Success;
}

// The oscillator fields the tremolo and the flanger share, by their own parameter IDs mapped to
// these kinds.
enum class LFOField { Frequency, Waveform, Smoothing, PWM, PhaseOffset, PhaseMode, PhaseSpread };
// Reads, clamps and stores one field from a SetParam value; VX_InvalidParameter (nothing stored)
// for a null, short or (for the unclamped fields) non-finite value.
template <class TPhaseParams>
VXRESULT SetLFOField(LFOField in_eField, const void* in_pValue, VxUInt32 in_uSize, ::DSP::LFO::Params& io_lfo,
                     TPhaseParams& io_phase) {
  VxReal32 f = 0.0f;
  const bool bClamped = in_eField == LFOField::Smoothing || in_eField == LFOField::PWM ||
                        in_eField == LFOField::PhaseOffset || in_eField == LFOField::PhaseSpread;
  const VXRESULT eResult =
      bClamped ? ReadParamF32(in_pValue, in_uSize, f) : ReadParamFiniteF32(in_pValue, in_uSize, f);
  if (eResult != VX_Success) return eResult;
  switch (in_eField) {
    case LFOField::Frequency: io_lfo.fFrequency = f; break;
    case LFOField::Waveform: io_lfo.eWaveform = ClampWaveform(TruncToU32(f)); break;
    case LFOField::Smoothing: io_lfo.fSmooth = PercentToFraction(ClampParam(f, 0.0f, 100.0f)); break;
    case LFOField::PWM: io_lfo.fPWM = PercentToFraction(ClampParam(f, 0.0f, 100.0f)); break;
    case LFOField::PhaseOffset: io_phase.fPhaseOffset = ClampParam(f, -180.0f, 180.0f); break;
    case LFOField::PhaseMode: io_phase.ePhaseMode = TruncToU32(f); break;
    case LFOField::PhaseSpread: io_phase.fPhaseSpread = ClampParam(f, 0.0f, 180.0f); break;
  }
  return VX_Success;
}

// The engine's global context as the effect context gives it, or the engine's own when the
// effect runs without a context (driven directly, outside a host).
inline IVxGlobalPluginContext* GlobalContextOf(IVxEffectPluginContext* in_pContext) {
  IVxGlobalPluginContext* pGlobal = in_pContext ? in_pContext->GlobalContext() : nullptr;
  return pGlobal ? pGlobal : SoundEngine::GetGlobalPluginContext();
}

}  // namespace FX
}  // namespace VX
