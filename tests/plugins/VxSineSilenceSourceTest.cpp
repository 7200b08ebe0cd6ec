// The sine and silence sources run under a test source context: the sine's level, frequency
// (measured from its zero crossings), harmonics (Goertzel over whole cycles), length per loop,
// level ramp and the channels it does not write; the silence's lengths, random range, exact end,
// seek and infinite loops.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SourceTestSupport.h"
#include "base/VxRandom.h"
#include "plugins/sources/silence/VxFXSrcSilence.h"
#include "plugins/sources/silence/VxFXSrcSilenceParams.h"
#include "plugins/sources/sine/VxFXSrcSine.h"
#include "plugins/sources/sine/VxFXSrcSineParams.h"
#include "support/Goertzel.h"

namespace fxtest {
namespace {

// The sine's block: frequency, level (dB), duration, mask.
std::vector<VxUInt8> SineBlock(float in_fHz, float in_fDb, float in_fSeconds, VxUInt32 in_uMask) {
  std::vector<VxUInt8> b = PackF32({in_fHz, in_fDb, in_fSeconds, 0.0f});
  std::memcpy(&b[12], &in_uMask, 4);
  return b;
}

// Frequency from the positive-going zero crossings, each placed by linear interpolation.
double MeasuredFrequency(const std::vector<VxReal32>& in_s, double in_fRate) {
  double first = -1.0, last = -1.0;
  int n = 0;
  for (size_t i = 1; i < in_s.size(); ++i) {
    if (in_s[i - 1] < 0.0f && in_s[i] >= 0.0f) {
      const double t = (i - 1) + in_s[i - 1] / (double)(in_s[i - 1] - in_s[i]);
      if (first < 0) first = t;
      last = t;
      ++n;
    }
  }
  return n > 1 ? (n - 1) * in_fRate / (last - first) : 0.0;
}

TEST(SineSource, DefaultsPlayA440HzToneAtMinus12dBForOneSecondWithLowHarmonics) {
  SourceInstance s(CreateSineSource, CreateSineSourceParams, nullptr, 0, 48000);
  ASSERT_EQ(VX_Success, s.initResult);
  EXPECT_EQ(1u, s.format.GetNumChannels());
  EXPECT_EQ(VX_SPEAKER_FRONT_CENTER, s.format.channelConfig.uChannelMask);
  std::vector<VxReal32> out;
  // 46 full buffers, then the last carries the 896 remaining frames and the end in one call.
  EXPECT_EQ(48000u, s.FramesUntilEnd(1024, 1u << 20, &out));
  VxUInt16 v = 1;
  EXPECT_EQ(VX_NoMoreData, s.Run(1024, nullptr, &v));
  EXPECT_EQ(0u, v);
  ASSERT_EQ(48000u, out.size());
  float peak = 0.0f;
  for (float f : out) peak = std::fmax(peak, std::fabs(f));
  EXPECT_NEAR(0.2512, peak, 0.0005);
  const double hz = MeasuredFrequency(out, 48000.0);
  EXPECT_NEAR(440.0, hz, 440.0 * 1e-4);
  // 440 whole cycles: every harmonic falls on a bin of its own.
  const std::vector<double> d(out.begin(), out.end());
  const double fundamental = vxtest::GoertzelPower(d, 0, d.size(), 440.0, 48000.0);
  for (int k = 2; k <= 9; ++k) {
    const double h = vxtest::GoertzelPower(d, 0, d.size(), 440.0 * k, 48000.0);
    EXPECT_LT(10.0 * std::log10(h / fundamental), -54.0) << "harmonic " << k;
  }
  EXPECT_NEAR(1000.0f, s.src->GetDuration(), 1e-3);
}

// The vector oscillator against the same polynomial evaluated here lane by lane in double
// precision over the phases it steps through (four lanes, each wrapped below π).
TEST(SineSource, TheOscillatorMatchesItsPolynomialOnEveryLaneAndRampsItsGain) {
  VX::DSP::VxSineOsc osc;
  osc.Setup(48000.0f);
  osc.SetFrequency(5000.0f);
  std::vector<VxReal32> out(4096);
  osc.Process(out.data(), 2048, 1.0f, 1.0f);
  osc.Process(out.data() + 2048, 2048, 1.0f, 0.5f);
  const float inc = 5000.0f * 6.2831855f / 48000.0f;
  auto wrap = [](float p) { return p >= 3.1415925f ? p - 6.2831855f : p; };
  float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  lanes[1] = wrap(lanes[0] + inc), lanes[2] = wrap(lanes[1] + inc), lanes[3] = wrap(lanes[2] + inc);
  float step = 4.0f * inc;
  if (step >= 6.2831855f) step -= 6.2831855f;
  double maxErr = 0;
  for (size_t i = 0; i < out.size(); i += 4) {
    if (i == 2048) {  // a new block starts its lanes again from lane 0's phase
      lanes[1] = wrap(lanes[0] + inc), lanes[2] = wrap(lanes[1] + inc), lanes[3] = wrap(lanes[2] + inc);
    }
    for (int k = 0; k < 4; ++k) {
      const double x = lanes[k];
      const double y = x - 0.16652186 * x * x * x + 0.0081999134 * std::pow(x, 5) - 0.00016147594 * std::pow(x, 7);
      const double g = i + k < 2048 ? 1.0 : 1.0 - 0.5 * (double)(i + k - 2048) / 2048.0;
      maxErr = std::fmax(maxErr, std::fabs(y * g - out[i + k]));
      lanes[k] = wrap(lanes[k] + step);
    }
  }
  EXPECT_LT(maxErr, 2e-6);
  // The polynomial itself: 0 at 0, ±1 at ±π/2, about 1e-7 near ±π.
  for (double x : {0.0, M_PI / 2, -M_PI / 2}) {
    const double y = x - 0.16652186 * x * x * x + 0.0081999134 * std::pow(x, 5) - 0.00016147594 * std::pow(x, 7);
    EXPECT_NEAR(std::sin(x), y, 2e-4);
  }
}

TEST(SineSource, TheLengthOfALoopIsRoundedUpToFourFramesAndCountsEveryLoop) {
  const struct {
    VxUInt32 rate;
    float seconds;
    VxUInt16 loops;
    VxUInt64 frames;
  } cases[] = {{44100, 1.0f, 1, 44100}, {44100, 0.1f, 1, 4412}, {48000, 0.5f, 3, 72000}, {48000, 0.0001f, 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::vector<VxUInt8> block = SineBlock(440.0f, -12.0f, c.seconds, VX_SPEAKER_FRONT_CENTER);
    SourceInstance s(CreateSineSource, CreateSineSourceParams, block.data(), (VxUInt32)block.size(), c.rate, c.loops);
    ASSERT_EQ(VX_Success, s.initResult);
    EXPECT_EQ(c.frames, s.FramesUntilEnd(512, 1u << 22));
  }
}

TEST(SineSource, ALevelChangeRampsAcrossTheNextFrameOnly) {
  SourceInstance s(CreateSineSource, CreateSineSourceParams, nullptr, 0, 48000);
  std::vector<VxReal32> out;
  s.Run(1024, &out);
  const float zero = 0.0f;
  ASSERT_EQ(VX_Success, s.params->SetParam(VX_SINE_LEVEL_ID, &zero, 4));
  s.Run(1024, &out);
  s.Run(1024, &out);
  const VX::DSP::VxSineOsc& osc = static_cast<CVxFXSrcSine*>(s.src)->Oscillator();
  ASSERT_NEAR(440.0 * 2 * M_PI / 48000.0, osc.PhaseIncrement(), 1e-7);
  // The unit sine at each sample (the polynomial is within 2e-4 of it): the level is its ratio.
  // Read near a crest, where the polynomial's error is a negligible part of the sample.
  auto crest = [&](size_t i) {
    while (std::fabs(std::sin(osc.PhaseIncrement() * (double)i)) < 0.95) ++i;
    return i;
  };
  auto level = [&](size_t& io_i) {
    io_i = crest(io_i);
    return out[io_i] / std::sin(osc.PhaseIncrement() * (double)io_i);
  };
  for (size_t i : {100, 300, 900}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(0.2512, level(i), 0.002) << i;
  }
  for (size_t i : {1024 + 256, 1024 + 512, 1024 + 768}) {
    const double measured = level(i);
    const double expected = 0.25118864 + (1.0 - 0.25118864) * (i - 1024) / 1024.0;
    EXPECT_NEAR(expected, measured, 0.004) << i;
  }
  for (size_t i : {2048 + 100, 2048 + 700}) {
    EXPECT_NEAR(1.0, level(i), 0.004) << i;
  }
}

// The other channels of a multi-speaker mask, a mask of no speaker, and a frequency outside what
// the oscillator's wrap can follow.
TEST(SineSource, ChannelsItDoesNotWriteAreSilentAMaskOfZeroIsCentreAndTheFrequencyIsHeldInRange) {
  {
    const std::vector<VxUInt8> block = SineBlock(440.0f, -12.0f, 1.0f, 3);
    SourceInstance s(CreateSineSource, CreateSineSourceParams, block.data(), 16, 48000);
    ASSERT_EQ(2u, s.format.GetNumChannels());
    s.Run(256);
    EXPECT_EQ(std::vector<VxReal32>(256, 0.0f), std::vector<VxReal32>(s.last.begin() + 256, s.last.end()));
  }
  {
    const std::vector<VxUInt8> block = SineBlock(440.0f, -12.0f, 1.0f, 0);
    SourceInstance s(CreateSineSource, CreateSineSourceParams, block.data(), 16, 48000);
    EXPECT_EQ(1u, s.format.GetNumChannels());
    EXPECT_EQ(VX_SPEAKER_FRONT_CENTER, s.format.channelConfig.uChannelMask);
  }
  const struct {
    float hz;
    double increment;
  } cases[] = {{-440.0f, 0.0}, {30000.0f, M_PI}, {NAN, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    const std::vector<VxUInt8> block = SineBlock(c.hz, 0.0f, 1.0f, VX_SPEAKER_FRONT_CENTER);
    SourceInstance s(CreateSineSource, CreateSineSourceParams, nullptr, 0, 48000);
    ASSERT_EQ(VX_Success, s.params->SetParamsBlock(block.data(), 16));
    // NaN in a block keeps the default; set it as a live change instead.
    if (std::isnan(c.hz)) {
      ASSERT_EQ(VX_Success, s.params->SetParam(VX_SINE_FREQUENCY_ID, &c.hz, 4));
    }
    std::vector<VxReal32> out;
    for (int i = 0; i < 8; ++i) s.Run(512, &out);
    EXPECT_NEAR(c.increment, static_cast<CVxFXSrcSine*>(s.src)->Oscillator().PhaseIncrement(), 1e-6);
    float peak = 0.0f;
    for (float f : out) peak = std::fmax(peak, std::fabs(f));
    EXPECT_LE(peak, 1.0001f);
  }
}

TEST(SineSource, AnInfiniteLoopCountNeverEndsAndAVirtualVoiceEndsExactlyAtTheTotal) {
  {
    SourceInstance s(CreateSineSource, CreateSineSourceParams, nullptr, 0, 48000, 0);
    EXPECT_EQ(200000u, s.FramesUntilEnd(1000, 200000));
    EXPECT_EQ(0.0f, s.src->GetDuration());
  }
  SourceInstance s(CreateSineSource, CreateSineSourceParams, nullptr, 0, 48000);
  VxUInt32 frames = 40000;
  EXPECT_EQ(VX_DataReady, s.src->TimeSkip(frames));
  EXPECT_EQ(40000u, frames);
  frames = 8000;
  EXPECT_EQ(VX_NoMoreData, s.src->TimeSkip(frames));
  EXPECT_EQ(8000u, frames);
  EXPECT_EQ(VX_NoMoreData, s.src->TimeSkip(frames));
  EXPECT_EQ(0u, frames);
}

TEST(SineSource, SetParamRefusesUnknownIDs) {
  SourceInstance s(CreateSineSource, CreateSineSourceParams, nullptr, 0, 48000);
  const float f = 1.0f;
  EXPECT_EQ(VX_InvalidParameter, s.params->SetParam(4, &f, 4));
  EXPECT_EQ(VX_InvalidParameter, s.params->SetParam(-1, &f, 4));
  EXPECT_EQ(VX_InvalidParameter, s.params->SetParam(VX_SINE_LEVEL_ID, nullptr, 4));
}

// ---- silence ----

std::vector<VxUInt8> SilenceBlock(float in_fSeconds, float in_fMinus, float in_fPlus) {
  return PackF32({in_fSeconds, in_fMinus, in_fPlus});
}

TEST(SilenceSource, LengthsFollowDurationLoopsAndTheSmallestDuration) {
  const struct {
    float seconds;
    VxUInt16 loops;
    VxUInt64 frames;
  } cases[] = {{1.0f, 1, 48000}, {1.0f, 4, 192000}, {0.0001f, 1, 48}, {0.25f, 2, 24000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::vector<VxUInt8> block = SilenceBlock(c.seconds, 0.0f, 0.0f);
    SourceInstance s(CreateVxSilenceSource, CreateVxSilenceSourceParams, block.data(), 12, 48000, c.loops);
    ASSERT_EQ(VX_Success, s.initResult);
    std::vector<VxReal32> out;
    EXPECT_EQ(c.frames, s.FramesUntilEnd(1024, 1u << 22, &out));
    for (float f : out) ASSERT_EQ(0.0f, f);
  }
}

TEST(SilenceSource, ARandomRangeDrawsOncePerVoiceWithinItsBounds) {
  VXRANDOM::VxRandomInit(12345);
  const std::vector<VxUInt8> block = SilenceBlock(1.0f, -0.5f, 0.5f);
  VxUInt64 lo = ~0ull, hi = 0;
  for (int voice = 0; voice < 20; ++voice) {
    SourceInstance s(CreateVxSilenceSource, CreateVxSilenceSourceParams, block.data(), 12, 48000);
    const VxUInt64 n = s.FramesUntilEnd(1000, 1u << 22);
    EXPECT_NEAR(n / 48.0, s.src->GetDuration(), 1.0);  // drawn once: the end matches Init's duration
    lo = std::min(lo, n);
    hi = std::max(hi, n);
  }
  EXPECT_GE(lo, 24000u);
  EXPECT_LE(hi, 72000u);
  EXPECT_GT(hi - lo, 10000u) << "the draws spread over the range";
}

TEST(SilenceSource, AnExactEndIsReadyThenNoMoreDataAndSeekRefusesTheEnd) {
  SourceInstance s(CreateVxSilenceSource, CreateVxSilenceSourceParams, nullptr, 0, 48000);
  VxUInt16 v = 0;
  for (int i = 0; i < 48; ++i) ASSERT_EQ(VX_DataReady, s.Run(1000, nullptr, &v)) << i;
  EXPECT_EQ(1000u, v);
  EXPECT_EQ(VX_NoMoreData, s.Run(1000, nullptr, &v));
  EXPECT_EQ(0u, v);
  EXPECT_EQ(VX_Fail, s.src->Seek(48000));
  EXPECT_EQ(VX_Success, s.src->Seek(47000));
  EXPECT_EQ(VX_NoMoreData, s.Run(2000, nullptr, &v));
  EXPECT_EQ(1000u, v);
  // A longer duration set while it plays moves the end; the reported duration stays Init's.
  const float two = 2.0f;
  ASSERT_EQ(VX_Success, s.params->SetParam(VX_SILENCE_DURATION_ID, &two, 4));
  EXPECT_EQ(48000u, s.FramesUntilEnd(1000, 1u << 22));
  EXPECT_NEAR(1000.0f, s.src->GetDuration(), 1e-3);
}

TEST(SilenceSource, InfiniteLoopsNeverEndAndBadParamsAreRefused) {
  SourceInstance s(CreateVxSilenceSource, CreateVxSilenceSourceParams, nullptr, 0, 48000, 0);
  EXPECT_EQ(500000u, s.FramesUntilEnd(1000, 500000));
  EXPECT_EQ(0.0f, s.src->GetDuration());
  EXPECT_EQ(VX_Success, s.src->Seek(1u << 30));
  const float f = 1.0f;
  EXPECT_EQ(VX_InvalidParameter, s.params->SetParam(3, &f, 4));
  EXPECT_EQ(VX_InvalidParameter, s.params->SetParam(VX_SILENCE_DURATION_ID, nullptr, 4));
  EXPECT_EQ(VX_Success, s.src->StopLooping());
  EXPECT_EQ(48000u, s.FramesUntilEnd(1000, 500000)) << "one pass once looping stops";
}

}  // namespace
}  // namespace fxtest
