// The shared low-frequency oscillator: the one-pole smoothing filter's response, the oscillator's
// shapes, frequency and starting phase against their formulas, waveform changes, frozen and
// random oscillators, and out-of-range smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/VxRandom.h"
#include "dsp/VxLFO.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {

typedef DSP::MonoLFO<DSP::Unipolar, DSP::ModulatorLFOOutputPolicy> Lfo;
constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 48000.0f;

DSP::LFO::Params Params(VxInt32 in_eWave, float in_fFreq, float in_fSmooth = 0.0f, float in_fPWM = 0.5f) {
  DSP::LFO::Params p;
  p.eWaveform = in_eWave;
  p.fFrequency = in_fFreq;
  p.fSmooth = in_fSmooth;
  p.fPWM = in_fPWM;
  return p;
}

// n samples produced in calls of `block` samples at constant depth.
std::vector<float> Produce(Lfo& io_lfo, size_t in_n, float in_fDepth, float in_fPWM = 0.5f, size_t in_block = 512) {
  std::vector<float> out(in_n, -99.0f);
  DSP::ModulatorLFOOutputPolicy policy;
  for (size_t i = 0; i < in_n; i += in_block) {
    const size_t k = std::min(in_block, in_n - i);
    io_lfo.ProduceBuffer(out.data() + i, (VxUInt32)k, in_fDepth, in_fDepth, in_fPWM, policy);
  }
  return out;
}

double Frac(double x) { return x - std::floor(x); }

}  // namespace

TEST(VxOnePoleFilter, ALowPassIsThreeDecibelsDownAtItsCutoffAndPassesDC) {
  // The steady-state amplitude of a sine through the filter: sqrt(2) x the RMS of its output
  // over whole cycles.
  for (double fc : {20.0, 200.0, 2000.0, 12000.0}) {
    DSP::OnePoleFilter f;
    DSP::OnePoleFilter::ComputeCoefs(DSP::OnePoleFilter::FilterType_LowPass, fc, 48000.0, f.fB0, f.fA1);
    // DC gain: 1 but for the coefficients' float rounding (half an ulp of 1 in 1 + a1 = b0).
    EXPECT_NEAR(f.fB0 / (1.0 + f.fA1), 1.0, 6e-8 / f.fB0) << fc;
    const double w = 2 * kPi * fc / 48000.0;
    double sum2 = 0;
    for (int n = 0; n < 48000; ++n) {
      const float y = f.ProcessSample((float)std::sin(w * n));
      if (n >= 24000) sum2 += (double)y * y;
    }
    EXPECT_NEAR(std::sqrt(2 * sum2 / 24000), std::sqrt(0.5), 1e-4) << fc;
  }
  // The high-pass form: its coefficients, and unity gain at Nyquist (an alternating input).
  DSP::OnePoleFilter h;
  DSP::OnePoleFilter::ComputeCoefs(DSP::OnePoleFilter::FilterType_HighPass, 1000.0, 48000.0, h.fB0, h.fA1);
  const double c = 2 + std::cos(2 * kPi * 1000.0 / 48000.0);
  EXPECT_FLOAT_EQ(h.fA1, (float)(c - std::sqrt(c * c - 1)));
  EXPECT_FLOAT_EQ(h.fB0, (float)(1 - (c - std::sqrt(c * c - 1))));
  float y = 0;
  for (int n = 0; n < 4800; ++n) y = h.ProcessSample(n % 2 ? -1.0f : 1.0f);
  EXPECT_NEAR(std::fabs(y), 1.0f, 1e-5f);
  // None passes the input; an unknown type leaves the outputs alone; a cutoff of 0 holds.
  float b0 = 7, a1 = 7;
  DSP::OnePoleFilter::ComputeCoefs(DSP::OnePoleFilter::FilterType_None, 100.0, 48000.0, b0, a1);
  EXPECT_EQ(b0, 1.0f);
  EXPECT_EQ(a1, 0.0f);
  b0 = 7, a1 = 7;
  DSP::OnePoleFilter::ComputeCoefs(3, 100.0, 48000.0, b0, a1);
  EXPECT_EQ(b0, 7.0f);
  EXPECT_EQ(a1, 7.0f);
  DSP::OnePoleFilter::ComputeCoefs(DSP::OnePoleFilter::FilterType_LowPass, 0.0, 48000.0, b0, a1);
  EXPECT_EQ(b0, 0.0f);
  EXPECT_EQ(a1, -1.0f);
}

TEST(VxMonoLFO, TheSineFollowsItsFormulaInFrequencyAndPhase) {
  struct Case {
    float freq, phaseDeg, depth;
  };
  for (const Case& c : {Case{2.0f, 0.0f, 1.0f}, Case{5.0f, -90.0f, 0.5f}, Case{440.0f, 45.0f, 0.8f}}) {
    Lfo lfo;
    lfo.Setup(kRate, Params(DSP::LFO::WAVEFORM_SINE, c.freq), c.phaseDeg, 1);
    const std::vector<float> out = Produce(lfo, 48000, c.depth);
    const double phase0 = c.phaseDeg < 0 ? (c.phaseDeg + 360.0) * kPi / 180.0 : c.phaseDeg * kPi / 180.0;
    int crossings = 0;
    for (size_t n = 0; n < out.size(); ++n) {
      // Each sample is the shape at the phase after one more increment.
      const double cycles = c.freq * (n + 1) / kRate;
      const double ref = c.depth * 0.5 * (std::sin(phase0 + 2 * kPi * cycles) + 1.0);
      // The phase is a float summed once per sample (each sum rounds by at most half an ulp of
      // 2 pi, 2.4e-7) and wrapped by the float 2 pi (1.7e-7 off per cycle); the sine polynomial
      // adds under 2e-6.
      const double bound = c.depth * (0.5 * ((n + 1) * 2.4e-7 + std::ceil(cycles) * 1.7e-7) + 2e-6);
      ASSERT_NEAR(out[n], ref, bound) << c.freq << " at " << n;
      if (n && (out[n - 1] < 0.5f * c.depth) != (out[n] < 0.5f * c.depth)) ++crossings;
    }
    EXPECT_NEAR(crossings, 2 * c.freq, 1) << c.freq;
  }
}

TEST(VxMonoLFO, EveryOtherShapeFollowsItsFormula) {
  // Values away from the square's and saw's jumps; the first sample at one increment past the
  // start (triangle starts a quarter cycle in, saw up half a cycle in).
  struct Case {
    VxInt32 wave;
    double start;
    double (*shape)(double);
  };
  const Case cases[] = {
      {DSP::LFO::WAVEFORM_TRIANGLE, 0.25, [](double p) { return p < 0.5 ? 2 * p : 2 * (1 - p); }},
      {DSP::LFO::WAVEFORM_SQUARE, 0.0, [](double p) { return p <= 0.3 ? 1.0 : 0.0; }},
      {DSP::LFO::WAVEFORM_SAW_UP, 0.5, [](double p) { return p; }},
      {DSP::LFO::WAVEFORM_SAW_DOWN, 0.0, [](double p) { return 1 - p; }},
  };
  const float f = 3.0f, depth = 0.75f;
  for (const Case& c : cases) {
    Lfo lfo;
    lfo.Setup(kRate, Params(c.wave, f, 0.0f, 0.3f), 0.0f, 1);
    const std::vector<float> out = Produce(lfo, 48000, depth, 0.3f, 333);
    for (size_t n = 0; n < out.size(); ++n) {
      const double p = Frac(c.start + (double)f * (n + 1) / kRate);
      const double toEdge = std::min({std::fabs(p - 0.3), std::fabs(p), std::fabs(1 - p)});
      if (toEdge < 1e-3) continue;
      ASSERT_NEAR(out[n], depth * c.shape(p), 2e-3) << c.wave << " at " << n;
    }
  }
}

TEST(VxMonoLFO, SetupPlacesTheStartingPhaseInItsWaveformsUnit) {
  struct Case {
    VxInt32 wave;
    float degrees;
    float phase;
  };
  const Case cases[] = {{DSP::LFO::WAVEFORM_SINE, 0.0f, 0.0f},
                        {DSP::LFO::WAVEFORM_SINE, -90.0f, (float)(1.5 * kPi)},
                        {DSP::LFO::WAVEFORM_SINE, 360.0f, 0.0f},
                        {DSP::LFO::WAVEFORM_TRIANGLE, 0.0f, 0.25f},
                        {DSP::LFO::WAVEFORM_SAW_UP, 0.0f, 0.5f},
                        {DSP::LFO::WAVEFORM_SAW_UP, 270.0f, 0.25f},
                        {DSP::LFO::WAVEFORM_SQUARE, 90.0f, 0.25f},
                        {DSP::LFO::WAVEFORM_SAW_DOWN, -180.0f, 0.5f}};
  for (const Case& c : cases) {
    Lfo lfo;
    lfo.Setup(kRate, Params(c.wave, 1.0f), c.degrees, 0);
    DSP::LFO::State s;
    lfo.GetState(s);
    EXPECT_NEAR(s.fPhase, c.phase, 1e-6f) << c.wave << " " << c.degrees;
    EXPECT_EQ(s.eWaveform, c.wave);
  }
  // Out of [-360, 360]: reported and clamped, so the phase stays in its period.
  AssertRecorder asserts;
  Lfo lfo;
  lfo.Setup(kRate, Params(DSP::LFO::WAVEFORM_SAW_DOWN, 1.0f), 1e30f, 0);
  DSP::LFO::State s;
  lfo.GetState(s);
  EXPECT_GE(s.fPhase, 0.0f);
  EXPECT_LT(s.fPhase, 1.0f);
  EXPECT_EQ(asserts.Count(), 1u);
}

TEST(VxMonoLFO, IncrementsAreLimitedToOneCycleAndWaveformChangesKeepThePosition) {
  struct Case {
    VxInt32 wave;
    float freq;
    float inc;
  };
  const Case cases[] = {{DSP::LFO::WAVEFORM_SQUARE, 4800.0f, 0.1f},
                        {DSP::LFO::WAVEFORM_SQUARE, 30000.0f, 0.625f},
                        {DSP::LFO::WAVEFORM_SQUARE, 48000.0f, 1.0f},
                        {DSP::LFO::WAVEFORM_SINE, 96000.0f, DSP::LFO::kTwoPi},
                        {DSP::LFO::WAVEFORM_SINE, 4800.0f, 0.1f * DSP::LFO::kTwoPi}};
  for (const Case& c : cases) {
    Lfo lfo;
    lfo.Setup(kRate, Params(c.wave, c.freq), 0.0f, 0);
    DSP::LFO::State s;
    lfo.GetState(s);
    EXPECT_FLOAT_EQ(s.fPhaseInc, c.inc) << c.freq;
  }
  Lfo lfo;
  lfo.Setup(kRate, Params(DSP::LFO::WAVEFORM_SINE, 1.0f), 90.0f, 0);
  lfo.SetParams(kRate, Params(DSP::LFO::WAVEFORM_SQUARE, 1.0f));
  DSP::LFO::State s;
  lfo.GetState(s);
  EXPECT_NEAR(s.fPhase, 0.25f, 1e-6f);
  lfo.SetParams(kRate, Params(DSP::LFO::WAVEFORM_SAW_UP, 1.0f));
  lfo.GetState(s);
  EXPECT_NEAR(s.fPhase, 0.25f, 1e-6f);
  lfo.SetParams(kRate, Params(DSP::LFO::WAVEFORM_SINE, 1.0f));
  lfo.GetState(s);
  EXPECT_NEAR(s.fPhase, 0.5 * kPi, 1e-5);
  // Skipping frames advances the phase as producing them would.
  Lfo a, b;
  a.Setup(kRate, Params(DSP::LFO::WAVEFORM_SAW_UP, 7.0f), 0.0f, 0);
  b.Setup(kRate, Params(DSP::LFO::WAVEFORM_SAW_UP, 7.0f), 0.0f, 0);
  Produce(a, 1000, 1.0f, 0.5f, 1000);
  b.SkipFrames(1000);
  DSP::LFO::State sa, sb;
  a.GetState(sa);
  b.GetState(sb);
  EXPECT_NEAR(sa.fPhase, sb.fPhase, 1000 * 6e-8f);  // 1000 float sums, half an ulp of 1 each
}

TEST(VxMonoLFO, AFrozenOscillatorHoldsAndTheRandomOneHoldsAValuePerPeriod) {
  // Frequency 0: the sine sits at half its depth, call after call, and the phase never moves.
  Lfo frozen;
  frozen.Setup(kRate, Params(DSP::LFO::WAVEFORM_SINE, 0.0f), 0.0f, 0);
  for (int k = 0; k < 3; ++k)
    // Within a call the phase creeps by the least increment (1e-8 a sample): 256e-8 rad at most.
    for (float v : Produce(frozen, 256, 0.8f)) ASSERT_NEAR(v, 0.4f, 0.4f * 256e-8f + 1e-7f);
  DSP::LFO::State s;
  frozen.GetState(s);
  EXPECT_EQ(s.fPhase, 0.0f);

  // Random at 100 Hz: 480 samples a period, each period's value from the generator's state.
  Lfo rnd;
  const VxUInt64 seed = 987654321;
  rnd.Setup(kRate, Params(DSP::LFO::WAVEFORM_RANDOM, 100.0f), 0.0f, seed);
  const std::vector<float> out = Produce(rnd, 480 * 4, 1.0f, 0.5f, 100);
  VxUInt64 state = seed;
  VXRANDOM::VxRandom(state);  // Setup advances the seed once
  for (int period = 0; period < 4; ++period) {
    const float expected = (float)(VXRANDOM::SeedToOutputValue(state) / 2147483648.0);
    // The last sample of a period is where the phase reaches 1: the next value starts after it.
    for (int i = 1; i < 479; ++i) ASSERT_FLOAT_EQ(out[(size_t)(period * 480 + i)], expected) << period << " " << i;
    VXRANDOM::VxRandom(state);
  }
}

TEST(VxMonoLFO, SmoothingMovesTheCutoffFromNyquistToTheFrequencyAndIsClampedBeyond) {
  struct Case {
    float smooth;
    double cutoff;
  };
  const double N = kRate / 2.0;
  const Case cases[] = {{1.0f, 10.0}, {0.5f, N * std::exp(-std::log(N / 10.0) * 0.5)}, {0.01f, N * std::exp(-std::log(N / 10.0) * 0.01)}};
  for (const Case& c : cases) {
    float b0 = 0, a1 = 0, rb0 = 0, ra1 = 0;
    Lfo::ComputeFilterCoefsFromParams(kRate, Params(DSP::LFO::WAVEFORM_TRIANGLE, 10.0f, c.smooth), b0, a1);
    const double w = 2 * kPi * c.cutoff / kRate, cc = 2 - std::cos(w);
    ra1 = (float)(std::sqrt(cc * cc - 1) - cc);
    rb0 = (float)(1 + (std::sqrt(cc * cc - 1) - cc));
    EXPECT_NEAR(a1, ra1, 1e-6f) << c.smooth;
    EXPECT_NEAR(b0, rb0, 1e-6f) << c.smooth;
  }
  // Frequency 0 with smoothing: the filter holds its previous value.
  float b0 = 0, a1 = 0;
  Lfo::ComputeFilterCoefsFromParams(kRate, Params(DSP::LFO::WAVEFORM_SQUARE, 0.0f, 0.3f), b0, a1);
  EXPECT_EQ(b0, 0.0f);
  EXPECT_EQ(a1, -1.0f);
  // Beyond (0, 1]: reported; above 1 acts as 1, negative or NaN as none.
  AssertRecorder asserts;
  float b1 = 0, a11 = 0;
  Lfo::ComputeFilterCoefsFromParams(kRate, Params(DSP::LFO::WAVEFORM_SQUARE, 10.0f, 1.0f), b1, a11);
  Lfo::ComputeFilterCoefsFromParams(kRate, Params(DSP::LFO::WAVEFORM_SQUARE, 10.0f, 2.5f), b0, a1);
  EXPECT_EQ(b0, b1);
  EXPECT_EQ(a1, a11);
  for (float bad : {-0.5f, std::numeric_limits<float>::quiet_NaN()}) {
    Lfo::ComputeFilterCoefsFromParams(kRate, Params(DSP::LFO::WAVEFORM_SQUARE, 10.0f, bad), b0, a1);
    EXPECT_EQ(b0, 1.0f);
    EXPECT_EQ(a1, 0.0f);
  }
  EXPECT_EQ(asserts.Count(), 3u);
}
