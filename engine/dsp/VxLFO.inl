// MonoLFO's template body (included by VxLFO.h).
#include <cmath>

#include "base/VxAssert.h"
#include "base/VxRandom.h"

namespace DSP {
namespace LFO {
// Samples until the phase reaches a boundary: -1 when it is already past, at most the rest.
inline VxInt32 ComputeSteps(VxReal32 in_fDistance, VxReal32 in_fInc, VxUInt32 in_uRest) {
  const double k = std::ceil((double)in_fDistance / (double)in_fInc);
  if (k < 0.0) return -1;
  return k >= (double)in_uRest ? (VxInt32)in_uRest : (VxInt32)k;
}
inline VxReal32 PeriodOf(VxInt32 in_eWaveform) { return in_eWaveform == WAVEFORM_SINE ? kTwoPi : 1.0f; }
}  // namespace LFO

template <class TPol, class TOut>
void MonoLFO<TPol, TOut>::SetParams(VxReal32 in_fSampleRate, const LFO::Params& in_params) {
  VxReal32 b0 = 1.0f, a1 = 0.0f;
  ComputeFilterCoefsFromParams(in_fSampleRate, in_params, b0, a1);
  m_state.SetParams(in_fSampleRate, in_params, b0, a1);
}

template <class TPol, class TOut>
void MonoLFO<TPol, TOut>::ComputeFilterCoefsFromParams(VxReal32 in_fSampleRate, const LFO::Params& in_params,
                                                 VxReal32& out_fB0, VxReal32& out_fA1) {
  VxReal32 fSmooth = in_params.fSmooth;
  if (fSmooth == 0.0f) {
    out_fB0 = 1.0f;
    out_fA1 = 0.0f;
    return;
  }
  // Beyond (0, 1] (or NaN) the smoothing is clamped: a cutoff above Nyquist or a NaN would make
  // the filter unstable.
  VX_ASSERT(fSmooth > 0.0f && fSmooth <= 1.0f);
  if (!(fSmooth > 0.0f)) {
    out_fB0 = 1.0f;
    out_fA1 = 0.0f;
    return;
  }
  if (fSmooth > 1.0f) fSmooth = 1.0f;
  const double R = in_fSampleRate;
  const double N = R / 2.0;
  double F = in_params.fFrequency;
  if (F > R) F = R;
  const double fCutoff = N * std::exp(-std::log(N / F) * (double)fSmooth);
  OnePoleFilter::ComputeCoefs(OnePoleFilter::FilterType_LowPass, fCutoff, R, out_fB0, out_fA1);
}

template <class TPol, class TOut>
void MonoLFO<TPol, TOut>::Setup(VxReal32 in_fSampleRate, const LFO::Params& in_params, VxReal32 in_fInitialPhase,
                          VxUInt64 in_uSeed) {
  SetParams(in_fSampleRate, in_params);
  LFO::State s = m_state;
  VX_ASSERT(in_fInitialPhase >= -360.0f && in_fInitialPhase <= 360.0f);
  if (!(in_fInitialPhase >= -360.0f)) in_fInitialPhase = in_fInitialPhase > 0.0f ? 360.0f : -360.0f;  // NaN too
  if (in_fInitialPhase > 360.0f) in_fInitialPhase = 360.0f;
  const VxReal32 P = LFO::PeriodOf(s.eWaveform);
  s.fPhase = in_fInitialPhase * P / 360.0f;
  if (s.eWaveform == LFO::WAVEFORM_TRIANGLE) s.fPhase += 0.25f;
  else if (s.eWaveform == LFO::WAVEFORM_SAW_UP) s.fPhase += 0.5f;
  else if (s.eWaveform == LFO::WAVEFORM_RANDOM) {
    s.uRandomSeed = in_uSeed;
    VXRANDOM::VxRandom(s.uRandomSeed);
  }
  if (s.fPhase < 0.0f) s.fPhase += P;
  if (s.fPhase >= P) s.fPhase -= P;
  PutState(s);
}

template <class TPol, class TOut>
void MonoLFO<TPol, TOut>::PutState(const LFO::State& in_state) {
  m_state = in_state;
  if (m_state.eWaveform != LFO::WAVEFORM_RANDOM) m_state.fPhase = std::fmod(m_state.fPhase, LFO::PeriodOf(m_state.eWaveform));
}

template <class TPol, class TOut>
void MonoLFO<TPol, TOut>::SkipFrames(VxUInt32 in_uNumFrames) {
  LFO::State s = m_state;
  s.fPhase += s.fPhaseInc * (VxReal32)in_uNumFrames;
  PutState(s);
}

template <class TPol, class TOut>
void MonoLFO<TPol, TOut>::ProduceBuffer(VxReal32* out_pBuffer, VxUInt32 in_uNumFrames, VxReal32 in_fEndDepth,
                                  VxReal32 in_fStartDepth, VxReal32 in_fPWM, TOut& io_policy) {
  (void)io_policy;
  if (in_uNumFrames == 0) return;
  LFO::State s = m_state;
  const bool bFrozen = s.fPhaseInc == 0.0f;
  const VxReal32 inc = s.fPhaseInc > 0.00000001f ? s.fPhaseInc : 0.00000001f;
  const VxReal32 fDepthStep = (in_fEndDepth - in_fStartDepth) / (VxReal32)in_uNumFrames;
  VxReal32 depth = in_fStartDepth;
  VxUInt32 i = 0;
  OnePoleFilter& F = s.filter;
  // One segment: samples up to the boundary, each from the advanced phase.
  auto segment = [&](VxReal32 in_fBoundary, auto in_value) {
    const VxInt32 k = LFO::ComputeSteps(in_fBoundary - s.fPhase, inc, in_uNumFrames - i);
    for (VxInt32 j = 0; j < k; ++j) {
      depth += fDepthStep;
      s.fPhase += inc;
      TOut::OutputFromLFO(out_pBuffer[i++], in_value(), depth);
    }
  };
  const VxReal32 kPi = 3.1415927f;
  while (i < in_uNumFrames) {
    switch (s.eWaveform) {
      case LFO::WAVEFORM_SINE:
        segment(1.5707964f, [&] { return depth * TPol::ScaleSin(QuickSin(s.fPhase)); });
        segment(kPi, [&] { return depth * TPol::ScaleSin(QuickSin(kPi - s.fPhase)); });
        segment(4.712389f, [&] { return depth * TPol::ScaleSin(-QuickSin(s.fPhase - kPi)); });
        segment(LFO::kTwoPi, [&] { return depth * TPol::ScaleSin(-QuickSin(LFO::kTwoPi - s.fPhase)); });
        if (s.fPhase >= LFO::kTwoPi) s.fPhase -= LFO::kTwoPi;
        break;
      case LFO::WAVEFORM_TRIANGLE:
        segment(0.5f, [&] { return depth * F.ProcessSample(TPol::ScaleTriangle(s.fPhase)); });
        segment(1.0f, [&] { return depth * F.ProcessSample(TPol::ScaleTriangle(1.0f - s.fPhase)); });
        if (s.fPhase >= 1.0f) s.fPhase -= 1.0f;
        break;
      case LFO::WAVEFORM_SQUARE:
        segment(in_fPWM, [&] { return F.ProcessSample(TPol::SquareAmp(depth, true)); });
        segment(1.0f, [&] { return F.ProcessSample(TPol::SquareAmp(depth, false)); });
        if (s.fPhase >= 1.0f) s.fPhase -= 1.0f;
        break;
      case LFO::WAVEFORM_SAW_UP:
        segment(1.0f, [&] { return F.ProcessSample(TPol::ScaleSawUp(s.fPhase) * depth); });
        if (s.fPhase >= 1.0f) s.fPhase -= 1.0f;
        break;
      case LFO::WAVEFORM_SAW_DOWN:
        segment(1.0f, [&] { return F.ProcessSample(TPol::ScaleSawDown(s.fPhase) * depth); });
        if (s.fPhase >= 1.0f) s.fPhase -= 1.0f;
        break;
      case LFO::WAVEFORM_RANDOM:
        segment(1.0f, [&] {
          const VxReal32 r = (VxReal32)VXRANDOM::SeedToOutputValue(s.uRandomSeed) / 2147483648.0f;
          return F.ProcessSample(r * depth);
        });
        if (s.fPhase >= 1.0f) {
          s.fPhase -= 1.0f;
          VXRANDOM::VxRandom(s.uRandomSeed);
        }
        break;
      default: return;  // an unknown waveform writes nothing
    }
  }
  if (!bFrozen) PutState(s);
}

}  // namespace DSP
