// The tone generator under a test source context: fades and envelope frame by frame (through
// GetEnvelope), the frequency measured from the output, the limit on the frequency, the square's
// harmonic series after the oversampled filter, sweeps, noise bounds, the channels it does not
// write and the wave types it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "SourceTestSupport.h"
#include "plugins/sources/tone/VxToneGen.h"
#include "plugins/sources/tone/VxToneGenParams.h"
#include "support/AssertRecorder.h"
#include "support/Goertzel.h"

namespace fxtest {
namespace {

// The 69-byte block, from the defaults with the changes a test makes.
struct ToneBlock {
  // The defaults are a 440 Hz sine of one second. Each test overrides only the fields it is about.
  float gain = 0, start = 440, stop = 0, startMin = 0, startMax = 0;
  bool sweep = false;
  VxUInt32 sweepType = 0;
  float stopMin = 0, stopMax = 0;
  VxUInt32 type = 0, mode = 0;
  float fixDur = 1, attack = 0, decay = 0, sustain = 0, sustainDb = 0, release = 0;
  VxUInt32 mask = 4;
  // The order of the put calls is the layout of the block. Fields go in one after the other with
  // no padding: 20 bytes of floats, 1 for the sweep flag, 20 up to the mode, 24 of times and
  // levels and 4 for the mask, 69 in all. A struct copied whole could carry padding after the
  // flag.
  std::vector<VxUInt8> Bytes() const {
    std::vector<VxUInt8> b;
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const VxUInt8*)p, (const VxUInt8*)p + n); };
    put(&gain, 4), put(&start, 4), put(&stop, 4), put(&startMin, 4), put(&startMax, 4);
    const VxUInt8 s = sweep;
    put(&s, 1), put(&sweepType, 4), put(&stopMin, 4), put(&stopMax, 4), put(&type, 4), put(&mode, 4);
    put(&fixDur, 4), put(&attack, 4), put(&decay, 4), put(&sustain, 4), put(&sustainDb, 4), put(&release, 4);
    put(&mask, 4);
    return b;
  }
};

// Owns the block and the source made from it.
struct Tone {
  Tone(const ToneBlock& in_block, VxUInt32 in_uRate = 48000, VxUInt16 in_uLoops = 1)
      : bytes(in_block.Bytes()),
        s(VxCreateToneSource, VxCreateToneSourceParams, bytes.data(), (VxUInt32)bytes.size(), in_uRate, in_uLoops) {}
  // The envelope after each frame, one frame a call, for in_n frames (or until the end).
  std::vector<float> Envelope(size_t in_n) {
    std::vector<float> env;
    for (size_t i = 0; i < in_n; ++i) {
      VxUInt16 v = 0;
      // One frame a call, since GetEnvelope gives only the value after the latest frame. The value
      // is stored before the result is tested, so the last frame, which ends the loop, is still
      // counted.
      const VXRESULT e = s.Run(1, nullptr, &v);
      if (v) env.push_back(s.src->GetEnvelope());
      if (e != VX_DataReady) break;
    }
    return env;
  }
  // Must stay declared before s: members are built in declaration order, and s is given a pointer
  // into these bytes.
  std::vector<VxUInt8> bytes;
  SourceInstance s;
};

// Averages over whole cycles between the first and last upward crossing in [a, b): n crossings
// span n - 1 periods. With fewer than two there is no period to measure and the result is 0.
double ZeroCrossingHz(const std::vector<VxReal32>& in_s, size_t a, size_t b, double in_fRate) {
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = a + 1; i < b; ++i)
    if (in_s[i - 1] < 0 && in_s[i] >= 0) {
      // Places the crossing between two samples by linear interpolation. With -0.25 at sample 9
      // and 0.75 at sample 10, t = 9 + 0.25 = 9.25.
      const double t = (i - 1) + in_s[i - 1] / (double)(in_s[i - 1] - in_s[i]);
      if (first < 0) first = t;
      last = t;
      ++n;
    }
  return n > 1 ? (n - 1) * in_fRate / (last - first) : 0;
}

TEST(ToneGenerator, DefaultsFadeInHoldOneSecondAndFadeOutIn239Samples) {
  Tone t(ToneBlock{});
  ASSERT_EQ(VX_Success, t.s.initResult);
  // In milliseconds: 240 samples at 48 kHz are 5 ms, so 5 + 1000 + 5.
  EXPECT_NEAR(1010.0f, t.s.src->GetDuration(), 1e-3);
  const std::vector<float> env = t.Envelope(100000);
  ASSERT_EQ(240u + 48000u + 240u, env.size());
  EXPECT_NEAR(1.0 / 240, env[0], 1e-6);
  EXPECT_NEAR(1.0, env[239], 1e-4);
  for (size_t i = 240; i <= 48240; i += 4000) EXPECT_NEAR(1.0, env[i], 1e-4) << i;
  EXPECT_NEAR(1.0, env[48240], 1e-4) << "the zero-length decay takes a sample";
  EXPECT_NEAR(1.0 - 1.0 / 240, env[48241], 1e-4);
  EXPECT_NEAR(2.0 / 240, env[48478], 1e-4) << "239 steps down, the last to 1/240";
  EXPECT_EQ(0.0f, env.back()) << "the pass is over: back to its start";
}

TEST(ToneGenerator, ASineOfTheDefaultsPlays440Hz) {
  Tone t(ToneBlock{});
  std::vector<VxReal32> out;
  EXPECT_EQ(48480u, t.s.FramesUntilEnd(1024, 1u << 20, &out));
  // The window leaves out both fades, where the level changes from cycle to cycle.
  EXPECT_NEAR(440.0, ZeroCrossingHz(out, 240, 48240, 48000.0), 440.0 * 1e-4);
  float peak = 0;
  for (float f : out) peak = std::fmax(peak, std::fabs(f));
  EXPECT_NEAR(0.98855, peak, 0.002) << "the tables' peak, −0.1 dB";
}

TEST(ToneGenerator, InfiniteLoopsPlayWholePassesAtFullLevel) {
  // A loop count of 0 means endless play, which has no fades and reports a duration of 0.
  Tone t(ToneBlock{}, 48000, 0);
  const std::vector<float> env = t.Envelope(100000);
  EXPECT_EQ(100000u, env.size());
  for (size_t i = 0; i < env.size(); i += 997) ASSERT_EQ(1.0f, env[i]) << i;
  EXPECT_EQ(0.0f, t.s.src->GetDuration());
}

TEST(ToneGenerator, TheEnvelopeRisesFallsHoldsAndReleases) {
  ToneBlock b;
  b.mode = TONEGEN_MODE_ENVELOPE;
  // At 48 kHz the stages last 480, 960, 24000 and 4800 frames, 30240 together. The fixed duration
  // of one second, still in the block, does not count in this mode.
  b.attack = 0.01f, b.decay = 0.02f, b.sustain = 0.5f, b.sustainDb = -6.0f, b.release = 0.1f;
  Tone t(b);
  const std::vector<float> env = t.Envelope(100000);
  ASSERT_EQ(30240u, env.size());
  const double s = std::pow(10.0, -6.0 / 20.0);
  EXPECT_NEAR(1.0, env[479], 1e-4);
  EXPECT_NEAR(s, env[479 + 960], 1e-4);
  EXPECT_NEAR(s, env[479 + 960 + 24000], 1e-4);
  EXPECT_NEAR(0.0, env[30239], 1e-4);
  // Halfway through the release the level is half the sustain level, so the release is linear in
  // amplitude, not in decibels.
  EXPECT_NEAR(s / 2, env[30239 - 2400], 1e-3);
}

// The frequency at 48 kHz is held below min(rate/2, 20 kHz) by 1 Hz; at 32 kHz below 16 kHz.
TEST(ToneGenerator, AFrequencyAboveTheLimitPlaysOneHertzBelowIt) {
  const struct {
    VxUInt32 rate;
    double hz;
  } cases[] = {{48000, 19999.0}, {32000, 15999.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    ToneBlock b;
    b.start = 30000.0f;
    // Declared before the source, so that it is already listening when the frequency is limited.
    vxtest::AssertRecorder asserts;
    Tone t(b, c.rate, 0);
    std::vector<VxReal32> out;
    // One second of output puts the bins 1 Hz apart. A steady tone at exactly c.hz then leaves
    // almost nothing 3 Hz away, while a tone held at another frequency would fail the comparison.
    t.s.FramesUntilEnd(1000, c.rate, &out);
    const std::vector<double> d(out.begin(), out.end());
    const double at = vxtest::GoertzelPower(d, 0, d.size(), c.hz, c.rate);
    for (double off : {-3.0, 3.0}) {
      EXPECT_GT(at, 1000 * vxtest::GoertzelPower(d, 0, d.size(), c.hz + off, c.rate));
    }
    EXPECT_TRUE(asserts.Saw("TONEGEN_FREQUENCY_MAX"));
  }
}

TEST(ToneGenerator, TheOversampledSquareKeepsItsOddHarmonicSeries) {
  ToneBlock b;
  b.type = TONEGEN_SQUARE;
  b.start = 480.0f;  // 100 samples a cycle: every harmonic on a bin of its own over a second
  Tone t(b, 48000, 0);
  std::vector<VxReal32> out;
  t.s.FramesUntilEnd(1000, 48000, &out);
  const std::vector<double> d(out.begin(), out.end());
  // Level of harmonic k against the fundamental, from powers, hence 10 and not 20. An ideal square
  // gives 1/k in amplitude: about -9.5 dB for the third and -14 dB for the fifth.
  auto dB = [&](int k) {
    return 10 * std::log10(vxtest::GoertzelPower(d, 0, d.size(), 480.0 * k, 48000) /
                           vxtest::GoertzelPower(d, 0, d.size(), 480.0, 48000));
  };
  EXPECT_NEAR(20 * std::log10(1.0 / 3), dB(3), 0.1);
  EXPECT_NEAR(20 * std::log10(1.0 / 5), dB(5), 0.1);
  EXPECT_LT(dB(2), -60.0);
  // 17 * 480 = 8160 Hz is far below half the sample rate, so its absence comes from the band limit
  // and not from the rate.
  EXPECT_LT(dB(17), -60.0) << "band-limited to the 15th";
}

TEST(ToneGenerator, ALogarithmicSweepRisesAsTheSquareAndFallsAsTheSquareRoot) {
  const struct {
    float start, stop;
    // The frequency expected halfway through the sweep: 0.5 squared is 0.25, so 325 Hz going up,
    // and the square root of 0.5 is 0.707, so about 364 Hz going down.
    double mid;
  } cases[] = {{100, 1000, 100 + 900 * 0.25}, {1000, 100, 1000 - 900 * std::sqrt(0.5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    ToneBlock b;
    b.sweep = true, b.sweepType = TONEGEN_SWEEP_LOG, b.start = c.start, b.stop = c.stop;
    Tone t(b);
    std::vector<VxReal32> out;
    t.s.FramesUntilEnd(1024, 1u << 20, &out);
    ASSERT_EQ(48480u, out.size());
    // 480 samples around the middle of the pass, long enough for about three cycles and short
    // enough that the sweep moves little within them.
    EXPECT_NEAR(c.mid, ZeroCrossingHz(out, 24240 - 240, 24240 + 240, 48000), 0.02 * c.mid);
  }
}

TEST(ToneGenerator, PinkNoiseStaysInRangeAndOtherChannelsAreSilent) {
  ToneBlock b;
  b.type = TONEGEN_PINKNOISE;
  b.mask = 3;
  Tone t(b, 48000, 0);
  ASSERT_EQ(VX_Success, t.s.initResult);
  ASSERT_EQ(2u, t.s.format.GetNumChannels());
  float peak = 0, rms = 0;
  for (int i = 0; i < 50; ++i) {
    t.s.Run(1024);
    for (int k = 0; k < 1024; ++k) {
      peak = std::fmax(peak, std::fabs(t.s.last[k]));
      // Holds the plain sum of squares. Over 51200 samples, a sum above 100 means a true RMS of
      // about 0.044 or more.
      rms += t.s.last[k] * t.s.last[k];
    }
    // The samples lie channel after channel: 1024 of the first, then 1024 of the second, which
    // must be exact zeros.
    EXPECT_EQ(std::vector<VxReal32>(1024, 0.0f), std::vector<VxReal32>(t.s.last.begin() + 1024, t.s.last.end()));
  }
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(rms, 100.0f) << "it plays";
}

TEST(ToneGenerator, AWaveTypePastTheListIsRefusedAndUnknownIDsChangeNothing) {
  ToneBlock b;
  b.type = 6;
  vxtest::AssertRecorder asserts;
  Tone t(b);
  EXPECT_TRUE(asserts.Saw("Invalid waveform type."));
  EXPECT_EQ(VX_InvalidParameter, t.s.initResult);
  CVxToneGenParams* p = static_cast<CVxToneGenParams*>(t.s.params);
  const float f = 5.0f;
  const VxToneGenStaticParams before = p->staticParams;
  // An unknown ID is accepted without effect, while a null value for a known one is refused.
  EXPECT_EQ(VX_Success, p->SetParam(18, &f, 4));
  EXPECT_EQ(0, std::memcmp(&before, &p->staticParams, sizeof before));
  EXPECT_EQ(VX_InvalidParameter, p->SetParam(1, nullptr, 4));
  const float nan = NAN;
  EXPECT_EQ(VX_Success, p->SetParam(VX_TONEGEN_GAIN_ID, &nan, 4));
  // NaN is accepted but ends as the lowest level, so it never reaches the stored gain.
  EXPECT_EQ(TONEGEN_LEVEL_MIN, p->fGain);
}

}  // namespace
}  // namespace fxtest
