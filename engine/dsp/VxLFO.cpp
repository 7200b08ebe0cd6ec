#include "dsp/VxLFO.h"

#include <cmath>

namespace DSP {

void OnePoleFilter::ComputeCoefs(VxUInt32 in_eType, double in_fCutoff, double in_fSampleRate, VxReal32& out_fB0,
                                 VxReal32& out_fA1) {
  const double w = 6.283185307179586 * in_fCutoff / in_fSampleRate;
  switch (in_eType) {
    case FilterType_None:
      out_fA1 = 0.0f;
      out_fB0 = 1.0f;
      break;
    case FilterType_LowPass: {
      const double c = 2.0 - std::cos(w);
      const double a1 = std::sqrt(c * c - 1.0) - c;
      out_fA1 = (VxReal32)a1;
      out_fB0 = (VxReal32)(1.0 + a1);
      break;
    }
    case FilterType_HighPass: {
      const double c = 2.0 + std::cos(w);
      const double a1 = c - std::sqrt(c * c - 1.0);
      out_fA1 = (VxReal32)a1;
      out_fB0 = (VxReal32)(1.0 - a1);
      break;
    }
    default: break;
  }
}

namespace LFO {
void State::SetParams(VxReal32 in_fSampleRate, const Params& in_params, VxReal32 in_fB0, VxReal32 in_fA1) {
  fPhaseInc = in_params.fFrequency < in_fSampleRate ? in_params.fFrequency / in_fSampleRate : 1.0f;
  if (in_params.eWaveform == WAVEFORM_SINE) fPhaseInc *= kTwoPi;
  filter.SetCoefs(in_fB0, in_fA1);
  if (in_params.eWaveform != eWaveform) {
    if (eWaveform == WAVEFORM_SINE) fPhase *= kInvTwoPi;
    else if (in_params.eWaveform == WAVEFORM_SINE) fPhase *= kTwoPi;
  }
  eWaveform = in_params.eWaveform;
}
}  // namespace LFO

}  // namespace DSP
