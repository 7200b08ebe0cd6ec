// The Quorvel synthesizer under a test source context: its pitch from the MIDI note or the fixed
// frequency (measured from the output), transpositions, the ring of two sines against their
// product computed here, pulse width, the sawtooth's direction, the noise stage, oversampling's
// passband, the scratch memory failing, and its parameter block and SetParam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "SourceTestSupport.h"
#include "plugins/sources/quorvel/VxQuorvel.h"
#include "plugins/sources/quorvel/VxQuorvelParams.h"
#include "support/AssertRecorder.h"
#include "support/Goertzel.h"

namespace fxtest {
namespace {

constexpr double kPeak = 0.98855309465693886;  // the tables' peak

// A voice with its parameters set by in_set after the defaults, before Init.
struct Voice {
  // The source's own Init waits until the end of this constructor, so the MIDI event and the
  // values from in_set are already in place when it runs. in_set comes after the noise level, so a
  // test can still override it.
  template <class F>
  explicit Voice(F in_set, int in_note = -1, VxUInt32 in_uRate = 48000)
      : s(CreateVxQuorvel, CreateVxQuorvelParams, nullptr, 0, in_uRate, 1, false) {
    // A negative note leaves the context's MIDI event as it was, which is how the cases with no
    // note are made.
    if (in_note >= 0) {
      // 0x90 is a note-on on the first channel. The velocity has to be above 0, because MIDI
      // treats a note-on of velocity 0 as a note-off.
      s.ctx.midi.byType = 0x90;
      s.ctx.midi.abyData[0] = (VxUInt8)in_note;
      s.ctx.midi.abyData[1] = 100;
    }
    P().fNoiseLevel = -120.0f;  // the default of 0 dB would cover the tones; tests raise it
    in_set(P());
    s.Init();
  }
  CVxQuorvelParams& P() { return *static_cast<CVxQuorvelParams*>(s.params); }
  const CVxQuorvelDsp& Dsp() { return static_cast<CVxQuorvel*>(s.src)->Dsp(); }
  std::vector<VxReal32> Render(int in_buffers, VxUInt16 in_frames = 1024) {
    std::vector<VxReal32> out;
    // Successive buffers are appended to one signal. EXPECT is used because ASSERT cannot appear
    // in a function that returns a value.
    for (int i = 0; i < in_buffers; ++i) EXPECT_EQ(VX_DataReady, s.Run(in_frames, &out));
    return out;
  }
  SourceInstance s;
};

// Only crossings from negative to non-negative count, one per cycle for a simple tone. The search
// starts after sample a, which leaves out the beginning of the signal. Fewer than two crossings
// give 0.
double ZeroCrossingHz(const std::vector<VxReal32>& in_s, size_t a, double in_fRate) {
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = a + 1; i < in_s.size(); ++i)
    if (in_s[i - 1] < 0 && in_s[i] >= 0) {
      // The straight line between the two samples places the crossing: −0.25 followed by 0.75
      // gives i − 1 + 0.25.
      const double t = (i - 1) + in_s[i - 1] / (double)(in_s[i - 1] - in_s[i]);
      if (first < 0) first = t;
      last = t;
      ++n;
    }
  // n crossings span n − 1 cycles. Three of them at samples 100, 200 and 300 give 2 × 48000 / 200
  // = 480 Hz.
  return n > 1 ? (n - 1) * in_fRate / (last - first) : 0;
}

// Oscillator 2 out of the way (−96 dB), oscillator 1 alone.
void Osc1Alone(CVxQuorvelParams& p) { p.osc[1].fLevel = -96.0f; }

TEST(Quorvel, ThePitchComesFromTheNoteOrTheFixedFrequency) {
  // Mode 1 follows the note, 440 × 2^((note − 69) / 12), so 60 gives 261.6256 Hz; without a note
  // the expected pitch is that of note 48. Mode 0 takes the base frequency, held between 8 and
  // 19999 Hz.
  const struct {
    VxInt32 mode;
    float base;
    int note;
    double hz;
  } cases[] = {{1, 0, 69, 440.0},  {1, 0, 60, 261.6256}, {1, 0, -1, 130.8128},
               {0, 0, -1, 8.0},    {0, 1000, -1, 1000.0}, {0, 30000, -1, 19999.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    Voice v(
        [&](CVxQuorvelParams& p) {
          p.iFrequencyMode = c.mode;
          p.fBaseFrequency = c.base;
        },
        c.note);
    ASSERT_EQ(VX_Success, v.s.initResult);
    // The lowest case sets the length: 8 Hz takes 6000 samples a cycle, so the 47104 samples left
    // after the first 2048 hold nearly eight cycles.
    const std::vector<VxReal32> out = v.Render(48);
    EXPECT_NEAR(c.hz, v.Dsp().BaseFrequency(), c.hz * 1e-5);
    // At 19999 Hz a cycle is only about 2.4 samples, too few for a straight line to place its
    // crossings, so that case checks the reported frequency alone.
    if (c.hz < 5000) {
      EXPECT_NEAR(c.hz, ZeroCrossingHz(out, 2048, 48000), c.hz * 1e-4);
    }
  }
}

TEST(Quorvel, TranspositionsScaleTheFrequencyUpToThreeOctaves) {
  // 5000 cents is held to 3600, three octaves, so 200 Hz becomes 1600 Hz. 700 cents gives about
  // 299.7 Hz.
  const struct {
    VxInt32 cents;
    double ratio;
  } cases[] = {{1200, 2.0}, {-1200, 0.5}, {5000, 8.0}, {700, std::pow(2.0, 7.0 / 12)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cents);
    Voice v([&](CVxQuorvelParams& p) {
      Osc1Alone(p);
      p.fBaseFrequency = 200.0f;
      p.osc[0].iTranspose = c.cents;
    });
    const std::vector<VxReal32> out = v.Render(48);
    EXPECT_NEAR(200.0 * c.ratio, ZeroCrossingHz(out, 2048, 48000), 200.0 * c.ratio * 1e-4);
  }
}

TEST(Quorvel, TheRingOfTwoSinesIsTheirProduct) {
  Voice v([](CVxQuorvelParams& p) {
    p.iCombination = 1;
    p.bOversampling = false;
    p.fBaseFrequency = 300.0f;
    // An octave up makes the second sine 600 Hz, hence sin(2t) in the reference. The comparison
    // begins at sample 0, so both oscillators must start at phase 0.
    p.osc[1].iTranspose = 1200;
  });
  const std::vector<VxReal32> out = v.Render(1);
  double maxErr = 0;
  for (size_t j = 0; j < out.size(); ++j) {
    const double t = 2 * M_PI * 300.0 * (double)j / 48000.0;
    const double ref = kPeak * std::sin(t) * kPeak * std::sin(2 * t);
    maxErr = std::fmax(maxErr, std::fabs(ref - out[j]));
  }
  EXPECT_LT(maxErr, 1e-4);  // two linear table reads (each within 2e-5 of the sine)
}

TEST(Quorvel, AQuarterPulseWidthFoldsTheFirstHalfOfTheCycleIntoItsFirstQuarter) {
  Voice v([](CVxQuorvelParams& p) {
    Osc1Alone(p);
    p.bOversampling = false;
    p.fBaseFrequency = 480.0f;  // 100 samples a cycle
    p.osc[0].fPwm = 25.0f;
  });
  const std::vector<VxReal32> out = v.Render(1);
  // Phase 0.1 reads the table at 0.2; 0.25 at 0.5; 0.5 at 0.5 + 0.5 × 0.25 / 0.75.
  EXPECT_NEAR(kPeak * std::sin(2 * M_PI * 0.2), out[10], 1e-3);
  // An unwarped sine would be at its crest here, a quarter of the way through the cycle; the zero
  // shows that the table's first half has already been read.
  EXPECT_NEAR(0.0, out[25], 1e-3);
  EXPECT_NEAR(kPeak * std::sin(2 * M_PI * (0.5 + 0.5 / 3)), out[50], 1e-3);
}

TEST(Quorvel, ASawtoothRisesUnlessInverted) {
  for (bool bInvert : {false, true}) {
    SCOPED_TRACE(bInvert);
    Voice v([&](CVxQuorvelParams& p) {
      Osc1Alone(p);
      p.bOversampling = false;
      p.fBaseFrequency = 480.0f;
      p.osc[0].eWaveform = 3;
      p.osc[0].bInvert = bInvert;
    });
    const std::vector<VxReal32> out = v.Render(1);
    // A least-squares slope over the cycle between its jumps (phases 0.1 to 0.9: the band-limited
    // ripple stays near the jump): a rising ramp of about 2 × peak per cycle.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    // Samples 110 to 189 lie in the second cycle, and x counts in cycles from its start, so the
    // slope comes out per cycle.
    for (size_t j = 110; j < 190; ++j, ++n) {
      const double x = (j - 100) / 100.0;
      sx += x, sy += out[j], sxx += x * x, sxy += x * out[j];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The tolerance is wide because the sign is what matters: the two expected slopes are 4 apart.
    EXPECT_NEAR(bInvert ? -2.0 : 2.0, slope, 0.5);
  }
}

TEST(Quorvel, NoiseBelowItsFloorIsNotComputedAndRampsInWhenRaised) {
  Voice quiet([](CVxQuorvelParams& p) { p.fNoiseLevel = -120.0f; });
  // This voice is the reference without noise. Both voices render the same number of buffers, so
  // their tones stay in step and subtracting one from the other leaves only the noise.
  Voice none([](CVxQuorvelParams& p) { p.fNoiseLevel = -96.0f; p.iNoiseType = 0; });
  const std::vector<VxReal32> a = quiet.Render(2), b = none.Render(2);
  EXPECT_EQ(a, b) << "−120 dB is never computed";
  quiet.P().fNoiseLevel = 0.0f;
  const std::vector<VxReal32> c = quiet.Render(2), d = none.Render(2);
  double first = 0, second = 0;
  for (size_t j = 0; j < 1024; ++j) {
    // This is a sum over the first 512 samples, not a mean: 1.0 is only about 0.002 a sample, low
    // enough for a gain that is still rising.
    first += std::fabs(c[j] - d[j]) * (j < 512 ? 1 : 0);
    second += std::fabs(c[1024 + j] - d[1024 + j]);
  }
  EXPECT_GT(first, 1.0) << "ramping in across the first frame";
  // Uniform noise of ±0.5 has a mean magnitude of 0.25, well above the 0.1 asked for once the ramp
  // is over.
  EXPECT_GT(second / 1024, 0.1) << "white noise of ±0.5 at 0 dB";
}

TEST(Quorvel, OversamplingPassesTheToneAtItsLevel) {
  for (bool bOver : {true, false}) {
    SCOPED_TRACE(bOver);
    Voice v([&](CVxQuorvelParams& p) {
      p.bOversampling = bOver;
      p.fBaseFrequency = 1500.0f;  // 32 samples a cycle
    });
    const std::vector<VxReal32> out = v.Render(16);
    // The remaining 12288 samples are 384 whole cycles of 32, so the tone falls exactly on its
    // Goertzel bin and does not leak.
    const std::vector<double> d(out.begin() + 4096, out.end());
    // Both oscillators at 0 dB, in phase: twice the table's peak.
    EXPECT_NEAR(2 * kPeak, 2 * std::sqrt(vxtest::GoertzelPower(d, 0, d.size(), 1500.0, 48000)), 0.01);
  }
}

TEST(Quorvel, AFailedScratchGivesAnEmptyFrameAndTheNextFramePlays) {
  Voice v([](CVxQuorvelParams& p) { p.fBaseFrequency = 440.0f; });
  // The failure is armed after the voice is built, so Init's own allocations are not affected.
  // valid starts at 1 so that the 0 expected below has to come from Run.
  v.s.alloc.FailAfter(0);
  VxUInt16 valid = 1;
  v.s.Run(256, nullptr, &valid);
  EXPECT_EQ(0u, valid);
  v.s.alloc.FailAfter(-1);
  v.s.Run(256, nullptr, &valid);
  EXPECT_EQ(256u, valid);
  EXPECT_EQ(0.0f, v.s.src->GetDuration());
  EXPECT_EQ(VX_Success, v.s.src->StopLooping());
}

TEST(Quorvel, TheBlockAndSetParamFillTheFields) {
  // The block is packed without padding, so multi-byte fields sit at odd offsets and are copied in
  // bytewise. The two oscillators take 14 bytes each, from 20 and from 34.
  std::vector<VxUInt8> b(48, 0);
  auto f32 = [&](size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 1;
  f32(1, 220.0f);
  b[5] = 1;
  f32(6, -3.0f);
  b[10] = 2;
  f32(11, -10.0f);
  f32(15, 40.0f);
  b[19] = 0;
  b[20] = 3;
  b[21] = 1;
  const VxInt32 cents = -700;
  std::memcpy(&b[22], &cents, 4);
  f32(26, -1.0f);
  f32(30, 30.0f);
  b[34] = 2;
  f32(40, -2.0f);
  f32(44, 70.0f);
  SourceInstance s(CreateVxQuorvel, CreateVxQuorvelParams, b.data(), 48, 48000);
  CVxQuorvelParams& p = *static_cast<CVxQuorvelParams*>(s.params);
  EXPECT_EQ(1, p.iFrequencyMode);
  EXPECT_EQ(220.0f, p.fBaseFrequency);
  EXPECT_EQ(1, p.iCombination);
  EXPECT_EQ(2, p.iNoiseType);
  EXPECT_EQ(40.0f, p.fFmAmount);
  EXPECT_FALSE(p.bOversampling);
  EXPECT_EQ(3, p.osc[0].eWaveform);
  EXPECT_TRUE(p.osc[0].bInvert);
  EXPECT_EQ(-700, p.osc[0].iTranspose);
  EXPECT_EQ(30.0f, p.osc[0].fPwm);
  EXPECT_EQ(2, p.osc[1].eWaveform);
  EXPECT_EQ(70.0f, p.osc[1].fPwm);

  // Each value tests one conversion: NaN is stored as 0, replacing the 40 from the block; 5000 is
  // held to a pulse width of 100; 2.9 is cut to waveform 2, where rounding would give 3.
  const float nan = NAN, big = 5000.0f, two = 2.9f;
  EXPECT_EQ(VX_InvalidParameter, p.SetParam(VX_QUORVEL_FMAMOUNT_ID, nullptr, 4));
  EXPECT_EQ(VX_Success, p.SetParam(VX_QUORVEL_FMAMOUNT_ID, &nan, 4));
  EXPECT_EQ(0.0f, p.fFmAmount);
  EXPECT_EQ(VX_Success, p.SetParam(VX_QUORVEL_OSC2_PWM_ID, &big, 4));
  EXPECT_EQ(100.0f, p.osc[1].fPwm);
  EXPECT_EQ(VX_Success, p.SetParam(VX_QUORVEL_OSC2_WAVE_ID, &two, 4));
  EXPECT_EQ(2, p.osc[1].eWaveform);
  // The switch is passed as a 2-byte integer, unlike the 4-byte floats above.
  const VxUInt16 on = 1;
  EXPECT_EQ(VX_Success, p.SetParam(VX_QUORVEL_OVERSAMPLING_ID, &on, 2));
  EXPECT_TRUE(p.bOversampling);
  vxtest::AssertRecorder asserts;
  const CVxQuorvelParams before = p;
  // An unknown ID still returns success. What reveals it is the recorded assert, and the
  // oscillators' fields must stay byte for byte the same.
  EXPECT_EQ(VX_Success, p.SetParam(19, &big, 4));
  EXPECT_EQ(0, std::memcmp(&before.osc, &p.osc, sizeof p.osc));
  EXPECT_TRUE(asserts.Saw("Unknown parameter"));
}

}  // namespace
}  // namespace fxtest
