// The low-frequency oscillator that modulators, the tremolo and the flanger share: its smoothing
// filter, parameters, state and the mono oscillator that produces buffers of its shape.
// Plain values; nothing here allocates, blocks or locks.
#pragma once

#include "base/VxTypes.h"

namespace DSP {

// One-pole smoothing filter: y = b0 x - a1 y[-1].
struct OnePoleFilter {
  enum FilterType { FilterType_None = 0, FilterType_LowPass = 1, FilterType_HighPass = 2 };

  VxReal32 fPrevOut = 0.0f;
  VxReal32 fB0 = 0.0f;
  VxReal32 fA1 = 0.0f;

  // Coefficients for a cutoff in hertz at a sample rate, computed in double precision. An
  // unknown type leaves both outputs untouched.
  static void ComputeCoefs(VxUInt32 in_eType, double in_fCutoff, double in_fSampleRate, VxReal32& out_fB0,
                           VxReal32& out_fA1);
  void SetCoefs(VxReal32 in_fB0, VxReal32 in_fA1) {
    fB0 = in_fB0;
    fA1 = in_fA1;
  }
  VxReal32 ProcessSample(VxReal32 in_fIn) {
    const VxReal32 y = fB0 * in_fIn - fA1 * fPrevOut;
    fPrevOut = y;
    return y;
  }
};

// Sine approximation, accurate on [-pi/2, pi/2] only.
inline VxReal32 QuickSin(VxReal32 x) {
  const VxReal32 x2 = x * x;
  return x * (0.9999966f + x2 * (-0.16664828f + x2 * (0.008306325f + x2 * -0.00018363654f)));
}

namespace LFO {

enum Waveform : VxInt32 {
  WAVEFORM_SINE = 0,
  WAVEFORM_TRIANGLE = 1,
  WAVEFORM_SQUARE = 2,
  WAVEFORM_SAW_UP = 3,
  WAVEFORM_SAW_DOWN = 4,
  WAVEFORM_RANDOM = 5,
  WAVEFORM_FIRST = 0,
  WAVEFORM_NUM = 6
};

constexpr VxReal32 kTwoPi = 6.2831855f;
constexpr VxReal32 kInvTwoPi = 0.15915494f;

struct Params {
  VxInt32 eWaveform = WAVEFORM_SINE;
  VxReal32 fFrequency = 1.0f;  // hertz
  VxReal32 fSmooth = 0.0f;     // fraction, 0 to 1
  VxReal32 fPWM = 0.5f;        // fraction of the period the square is high
};

// The oscillator's position: phase in radians [0, 2pi) for the sine, in cycles [0, 1) for the
// others. A new state is all zero.
struct State {
  OnePoleFilter filter;
  VxReal32 fPhase = 0.0f;
  VxReal32 fPhaseInc = 0.0f;
  VxInt32 eWaveform = WAVEFORM_SINE;
  VxUInt64 uRandomSeed = 0;

  // New frequency, waveform and smoothing coefficients; the phase keeps its place in the cycle
  // when the unit changes (to or from the sine).
  void SetParams(VxReal32 in_fSampleRate, const Params& in_params, VxReal32 in_fB0, VxReal32 in_fA1);
};

}  // namespace LFO

// Output in [0, depth].
struct Unipolar {
  static VxReal32 ScaleSin(VxReal32 v) { return (v + 1.0f) * 0.5f; }
  static VxReal32 ScaleTriangle(VxReal32 v) { return v * 2.0f; }
  static VxReal32 ScaleSawUp(VxReal32 v) { return v; }
  static VxReal32 ScaleSawDown(VxReal32 v) { return 1.0f - v; }
  static VxReal32 SquareAmp(VxReal32 in_fDepth, bool in_bHigh) { return in_bHigh ? in_fDepth : 0.0f; }
};

// Writes the oscillator's value as it stands (the depth is already in it).
struct ModulatorLFOOutputPolicy {
  static void OutputFromLFO(VxReal32& out_fDest, VxReal32 in_fValue, VxReal32 /*in_fDepth*/) { out_fDest = in_fValue; }
};

template <class TPolarity, class TOutputPolicy>
class MonoLFO {
 public:
  // Parameters, then the starting phase (degrees, -360 to 360; clamped beyond) and the seed of
  // the random waveform.
  void Setup(VxReal32 in_fSampleRate, const LFO::Params& in_params, VxReal32 in_fInitialPhase, VxUInt64 in_uSeed);
  void SetParams(VxReal32 in_fSampleRate, const LFO::Params& in_params);
  void SetParams(VxReal32 in_fSampleRate, const LFO::Params& in_params, VxReal32 in_fB0, VxReal32 in_fA1) {
    m_state.SetParams(in_fSampleRate, in_params, in_fB0, in_fA1);
  }
  // Smoothing coefficients: none at smoothing 0; else a low-pass whose cutoff moves
  // geometrically from the Nyquist frequency (smoothing near 0) to the LFO's frequency (1).
  static void ComputeFilterCoefsFromParams(VxReal32 in_fSampleRate, const LFO::Params& in_params, VxReal32& out_fB0,
                                           VxReal32& out_fA1);
  void GetState(LFO::State& out_state) const { out_state = m_state; }
  // Takes the state; the phase is reduced modulo its period (but for the random waveform).
  void PutState(const LFO::State& in_state);

  // n samples of the shape, the depth moving linearly from start to end over them.
  void ProduceBuffer(VxReal32* out_pBuffer, VxUInt32 in_uNumFrames, VxReal32 in_fEndDepth, VxReal32 in_fStartDepth,
                     VxReal32 in_fPWM, TOutputPolicy& io_policy);
  // Advances the phase by k samples without producing them.
  void SkipFrames(VxUInt32 in_uNumFrames);

 private:
  LFO::State m_state;
};

}  // namespace DSP

#include "dsp/VxLFO.inl"
