// The audio input source under a test source context: its level on what the game's callbacks
// wrote (float and 16-bit interleaved), its ramp, the formats it refuses, the frame count it
// keeps to the buffer, and callbacks swapped from a game thread while a voice plays. The noise
// generators against their recurrences computed here in double precision.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "SourceTestSupport.h"
#include "plugins/sources/audioinput/VxFXSrcAudioInput.h"
#include "plugins/sources/audioinput/VxFXSrcAudioInputParams.h"
#include "plugins/sources/common/VxColoredNoise.h"

namespace fxtest {
namespace {

// What the callbacks of a test write: a full-scale 1 kHz sine at 48 kHz (float), or a constant.
struct Feed {
  enum Kind { Sine1k, Constant, Int16Pair } kind = Sine1k;
  float value = 1.0f;
  VxUInt16 overReport = 0;  // frames reported beyond the maximum
  // Frames written so far, carried from one Exec to the next so that the sine runs on without a
  // phase jump at a buffer boundary.
  VxUInt64 frame = 0;
  VxAudioFormat format;
  // While false, Format leaves io_format as it was handed in.
  bool bSetFormat = false;
};
// The callbacks are plain functions without a context pointer, so what they write has to be
// global. A format must be set here before the source is created, because its Init depends on what
// Format answers.
Feed g_feed;

// Fills the buffer up to MaxFrames. The float branch writes n samples, one channel's worth; the
// 16-bit branch writes 2n and so needs the stereo interleaved format that its test sets through
// Format.
void Exec(VxUInt32, VxAudioBuffer* io_pBuffer) {
  const VxUInt16 n = io_pBuffer->MaxFrames();
  if (g_feed.kind == Feed::Int16Pair) {
    VxInt16* p = static_cast<VxInt16*>(io_pBuffer->pData);
    for (VxUInt16 i = 0; i < n; ++i) {
      p[2 * i] = 3;
      p[2 * i + 1] = -3;
    }
  } else {
    VxReal32* p = static_cast<VxReal32*>(io_pBuffer->pData);
    for (VxUInt16 i = 0; i < n; ++i, ++g_feed.frame)
      p[i] = g_feed.kind == Feed::Constant ? g_feed.value : (VxReal32)std::sin(2 * M_PI * 1000.0 * g_feed.frame / 48000.0);
  }
  io_pBuffer->uValidFrames = (VxUInt16)(n + g_feed.overReport);
  io_pBuffer->eState = VX_DataReady;
}
void Format(VxUInt32, VxAudioFormat& io_format) {
  if (g_feed.bSetFormat) io_format = g_feed.format;
}

class AudioInputSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // Feed and callbacks are process-wide, so each test of the fixture starts from a fresh Feed
    // instead of what the previous test left.
    g_feed = Feed();
    SetAudioInputCallbacks(&Exec, &Format, nullptr);
  }
};

TEST_F(AudioInputSource, TheLevelScalesWhatTheGameWrote) {
  const std::vector<VxUInt8> block = PackF32({-6.0f});
  SourceInstance s(CreateAudioInputSource, CreateAudioInputSourceParams, block.data(), 4, 48000);
  ASSERT_EQ(VX_Success, s.initResult);
  std::vector<VxReal32> out;
  // Each Run adds to out. A 1 kHz period is 48 samples at this rate and sample 12 lands on the
  // crest, so the peak read below is the gain itself: 10^(-6/20) = 0.501.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(VX_DataReady, s.Run(1024, &out));
  float peak = 0.0f;
  for (float f : out) peak = std::fmax(peak, std::fabs(f));
  EXPECT_NEAR(0.501, peak, 0.001);
  EXPECT_EQ(0.0f, s.src->GetDuration());
  EXPECT_EQ(VX_Fail, s.src->StopLooping());
}

TEST_F(AudioInputSource, ALevelChangeRampsAtTenPerSecond) {
  // With a constant input of 1.0, each output sample equals the gain in force at that frame.
  g_feed.kind = Feed::Constant;
  SourceInstance s(CreateAudioInputSource, CreateAudioInputSourceParams, nullptr, 0, 48000);
  const float fMin = -96.3f;
  // Set once the instance exists, so the gain has to travel down from 1.0 instead of starting at
  // the new level.
  ASSERT_EQ(VX_Success, s.params->SetParam(VX_AUDIOINPUT_GAIN_ID, &fMin, 4));
  std::vector<VxReal32> out;
  for (int i = 0; i < 6; ++i) s.Run(1024, &out);
  const double floor = std::pow(10.0, -96.3 / 20.0);
  // The ramp moves 10/48000 a sample and its first step is already in out[0]. By out[2399] it has
  // taken 2400 steps, which leaves 1 - 2400/4800 = 0.5; out[4790] is near 0.0019, still above the
  // floor of about 1.53e-5.
  EXPECT_NEAR(1.0 - 10.0 / 48000.0, out[0], 1e-5);
  EXPECT_NEAR(0.5, out[2399], 1e-3);
  EXPECT_GT(out[4790], floor);
  EXPECT_NEAR(floor, out[4800], 1e-7) << "settled after 4800 samples";
  EXPECT_NEAR(floor, out.back(), 1e-9);
}

TEST_F(AudioInputSource, SixteenBitInterleavedSamplesAreScaledPerFrameTowardZero) {
  g_feed.kind = Feed::Int16Pair;
  g_feed.bSetFormat = true;
  g_feed.format.SetAll(48000, VxChannelConfig(2, VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT), 16, 4, VX_INT,
                       VX_INTERLEAVED);
  const std::vector<VxUInt8> block = PackF32({-6.0206f});  // 0.5
  SourceInstance s(CreateAudioInputSource, CreateAudioInputSourceParams, block.data(), 4, 48000);
  ASSERT_EQ(VX_Success, s.initResult);
  ASSERT_EQ(2u, s.format.GetNumChannels());
  std::vector<VxInt16> samples(2 * 64);
  VxAudioBuffer b;
  b.AttachInterleavedData(samples.data(), 64, 0, s.format.channelConfig);
  s.src->Execute(&b);
  ASSERT_EQ(64u, b.uValidFrames);
  // 3 * 0.5 is 1.5 and -3 * 0.5 is -1.5. Cutting toward zero gives 1 and -1, where rounding down
  // would give -2 for the second channel.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(1, samples[2 * i]);
    EXPECT_EQ(-1, samples[2 * i + 1]);
  }
}

// A format the level cannot walk fails the voice's Init instead of dividing by zero.
TEST_F(AudioInputSource, FormatsWithoutChannelsRateOrASampleSizeAreRefused) {
  // The rows in turn: no channels; no rate, though 4 bytes for one channel would do; 6 bytes over
  // two channels, 3 a sample; 3 bytes over two channels, not a whole number a sample.
  struct Case {
    VxUInt32 rate, channels, align;
  } cases[] = {{48000, 0, 0}, {0, 1, 4}, {48000, 2, 6}, {48000, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    g_feed.bSetFormat = true;
    // The speaker mask has as many bits set as there are channels (3u two, 4u one, 0u none), so
    // mask and count agree and the refusal comes from the row's own values.
    g_feed.format.SetAll(c.rate, VxChannelConfig(c.channels, c.channels == 2 ? 3u : c.channels ? 4u : 0u), 16,
                         c.align, VX_INT, VX_INTERLEAVED);
    SourceInstance s(CreateAudioInputSource, CreateAudioInputSourceParams, nullptr, 0, 48000);
    EXPECT_EQ(VX_Fail, s.initResult);
  }
}

TEST_F(AudioInputSource, ValidFramesReportedBeyondTheBufferAreKeptToIt) {
  // Exec will report 256 + 500 = 756 valid frames for a buffer that holds 256.
  g_feed.overReport = 500;
  SourceInstance s(CreateAudioInputSource, CreateAudioInputSourceParams, nullptr, 0, 48000);
  VxUInt16 v = 0;
  s.Run(256, nullptr, &v);
  EXPECT_EQ(256u, v);
}

TEST_F(AudioInputSource, ANullFormatCallbackKeepsTheEarlierSetAndBadParamsAreRefused) {
  SetAudioInputCallbacks(nullptr, &Format, nullptr);
  // The null format here must not clear the Format passed in the call before.
  SetAudioInputCallbacks(&Exec, nullptr, nullptr);
  EXPECT_EQ(&Exec, CVxFXSrcAudioInput::ReadCallbacks().pfnExec);
  EXPECT_EQ(&Format, CVxFXSrcAudioInput::ReadCallbacks().pfnGetFormat);
  SourceInstance s(CreateAudioInputSource, CreateAudioInputSourceParams, nullptr, 0, 48000);
  const float f = 0.0f;
  EXPECT_EQ(VX_InvalidParameter, s.params->SetParam(0, &f, 4));
  EXPECT_EQ(VX_InvalidParameter, s.params->SetParam(VX_AUDIOINPUT_GAIN_ID, nullptr, 4));
  // NaN compares false with everything, so it could slip past a range check. SetParam reports
  // success, but the stored gain must be a usable number.
  const float nan = NAN;
  EXPECT_EQ(VX_Success, s.params->SetParam(VX_AUDIOINPUT_GAIN_ID, &nan, 4));
  EXPECT_EQ(0.0f, static_cast<CVxFxSrcAudioInputParams*>(s.params)->fGain);
}

// Two sets of callbacks, each exec paired with its own gain: a voice that played with one set's
// exec and another's gain would show it. The game thread swaps them while the voice plays.
std::atomic<int> g_gainSet{0};
int g_lastGainSet = 0;  // audio thread only
std::atomic<int> g_mixed{0};
template <int SET>
VxReal32 Gain(VxUInt32) {
  g_lastGainSet = SET;
  return 1.0f;
}
template <int SET>
void ExecOf(VxUInt32 in_id, VxAudioBuffer* io_pBuffer) {
  // Relies on the source asking for the gain before it calls exec within one Execute. If that
  // order were reversed, the first buffer after a swap would count as mixed although the set was
  // whole.
  if (g_lastGainSet != SET) g_mixed.fetch_add(1);
  Exec(in_id, io_pBuffer);
}

TEST(AudioInputSourceConcurrency, CallbacksSwappedFromAGameThreadAreAlwaysCalledAsOneSet) {
  g_feed = Feed();
  SetAudioInputCallbacks(&ExecOf<1>, &Format, &Gain<1>);
  SourceInstance s(CreateAudioInputSource, CreateAudioInputSourceParams, nullptr, 0, 48000);
  // This check has to stay ahead of the thread: a failed ASSERT returns from the test, and
  // destroying a std::thread that is still joinable ends the process.
  ASSERT_EQ(VX_Success, s.initResult);
  std::atomic<bool> stop{false};
  std::thread game([&] {
    for (int i = 0; !stop.load(); ++i) {
      if (i & 1)
        SetAudioInputCallbacks(&ExecOf<1>, &Format, &Gain<1>);
      else
        SetAudioInputCallbacks(&ExecOf<2>, &Format, &Gain<2>);
    }
  });
  for (int i = 0; i < 20000; ++i) s.Run(64);
  // Must come before join, since the game thread loops until it sees the flag.
  stop = true;
  game.join();
  EXPECT_EQ(0, g_mixed.load());
}

// ---- noise ----

TEST(ColoredNoise, WhiteNoiseFollowsItsRecurrenceFromTheSeed) {
  DSP::CVxColoredNoise noise;
  noise.Init(DSP::CVxColoredNoise::Color_White, 48000, 0);
  std::vector<VxReal32> out(1000);
  noise.GenerateBuffer(out.data(), 1000);
  EXPECT_NEAR(0.000589, out[0], 5e-7);
  std::uint32_t state = 0;
  for (int i = 0; i < 1000; ++i) {
    // The state has to be unsigned for the multiplication to wrap modulo 2^32. From seed 0 the
    // first state is 2531011, and 2531011 / 2^32 = 0.000589. Read as signed, the values span -0.5
    // up to just under 0.5.
    state = state * 214013u + 2531011u;
    ASSERT_EQ((float)((std::int32_t)state / 4294967296.0), out[i]) << i;
  }
}

TEST(ColoredNoise, TrailingZerosMatchTheBitScan) {
  // Starts at 1 because __builtin_ctz(0) is undefined. The range runs past 65535, the largest
  // value of pink noise's 16-bit counter; the second loop covers the bits above it.
  for (std::uint32_t v = 1; v < 70000; ++v) ASSERT_EQ((VxUInt32)__builtin_ctz(v), DSP::CountTrailingZeros(v)) << v;
  for (int b = 0; b < 32; ++b) ASSERT_EQ((VxUInt32)b, DSP::CountTrailingZeros(1u << b));
}

// White values as the generator makes them, for the references below.
std::vector<double> White(std::uint32_t in_seed, size_t in_n) {
  std::vector<double> w(in_n);
  for (double& x : w) {
    // The seed advances before it is used, so the first value comes from the state after the seed.
    in_seed = in_seed * 214013u + 2531011u;
    x = (std::int32_t)in_seed / 4294967296.0;
  }
  return w;
}

TEST(ColoredNoise, PinkIsVossRowsWithItsDcRemovedAcrossTheCounterWrap) {
  DSP::CVxColoredNoise noise;
  noise.Init(DSP::CVxColoredNoise::Color_Pink, 48000, 7);
  // 140 blocks of 1000 frames make 140000, so the counter passes zero at frames 65536 and 131072.
  const size_t kBlock = 1000, kBlocks = 140;  // past one wrap of the 16-bit counter
  std::vector<VxReal32> got;
  // Twice the block, room for both halves of the 2n white values that pink draws; just the first
  // kBlock samples are kept as output.
  std::vector<VxReal32> buf(2 * kBlock);
  for (size_t b = 0; b < kBlocks; ++b) {
    noise.GenerateBuffer(buf.data(), kBlock);
    got.insert(got.end(), buf.begin(), buf.begin() + kBlock);
  }
  // The reference: per block, 2n white values; the first n are added to the row sum, the second
  // n refresh row ctz(counter) (row 0 for a counter of 0).
  const std::vector<double> w = White(7, 2 * kBlock * kBlocks);
  double rows[16] = {}, sum = 0, x1 = 0, y1 = 0;
  const double pole = 1.0 - 251.32742 / 48000.0;
  std::uint32_t counter = 0;
  double maxErr = 0, mean = 0;
  for (size_t b = 0; b < kBlocks; ++b) {
    for (size_t i = 0; i < kBlock; ++i) {
      // Counted up before use: 1 refreshes row 0, 2 row 1, 3 row 0, 4 row 2. Row j therefore
      // changes every 2^(j+1) frames, which gives the slower rows their low-frequency content.
      counter = (counter + 1) & 0xFFFF;
      const int j = counter ? __builtin_ctz(counter) : 0;
      const double fresh = w[2 * kBlock * b + kBlock + i];
      // Swapping the old row value for the new one keeps sum equal to the total of all 16 rows
      // without adding them up each frame.
      sum += fresh - rows[j];
      rows[j] = fresh;
      const double x = (w[2 * kBlock * b + i] + sum) / 6.8;
      // A constant x makes x - x1 zero, and y then decays by the pole, about 0.99476 a sample.
      // That is what removes the DC.
      const double y = x - x1 + pole * y1;
      x1 = x;
      y1 = y;
      maxErr = std::fmax(maxErr, std::fabs(y - got[b * kBlock + i]));
      mean += got[b * kBlock + i];
    }
  }
  EXPECT_LT(maxErr, 2e-4);
  EXPECT_LT(std::fabs(mean / got.size()), 2e-3) << "no DC";
}

TEST(ColoredNoise, RedIsOnePoleWithAGainOfTenAtDcAndKeepsItsStateAcrossAColourChange) {
  DSP::CVxColoredNoise noise;
  noise.Init(DSP::CVxColoredNoise::Color_Red, 48000, 3);
  std::vector<VxReal32> a(2000), b(2 * 500);
  noise.GenerateBuffer(a.data(), 2000);
  const VxReal32 last = a.back();
  // Another colour and seed run in between; the red recursion must come through with its last
  // output intact.
  noise.Init(DSP::CVxColoredNoise::Color_Pink, 48000, 9);
  noise.GenerateBuffer(b.data(), 500);
  noise.Init(DSP::CVxColoredNoise::Color_Red, 48000, 3);
  std::vector<VxReal32> c(10);
  noise.GenerateBuffer(c.data(), 10);
  const std::vector<double> w = White(3, 2000);
  double y = 0;
  for (size_t i = 0; i < 2000; ++i) {
    y = 0.049999952 * w[i] + 0.995 * y;
    ASSERT_NEAR(y, a[i], 1e-5) << i;
  }
  EXPECT_NEAR(10.0, 0.049999952 / (1.0 - 0.995), 1e-3);
  // The same seed again, but the recursion goes on from the value it had reached.
  EXPECT_NEAR(0.049999952f * (float)w[0] + 0.995f * last, c[0], 1e-6);
}

TEST(ColoredNoise, PurpleIsItsSectionOverWhiteForAnyCount) {
  DSP::CVxColoredNoise noise;
  noise.Init(DSP::CVxColoredNoise::Color_Purple, 48000, 5);
  std::vector<VxReal32> got;
  // Counts that are not multiples of four, compared below with one unbroken reference, show that
  // the filter's history carries over from call to call.
  for (VxUInt32 n : {7u, 64u, 3u, 130u}) {
    std::vector<VxReal32> buf(n + 4, 99.0f);
    noise.GenerateBuffer(buf.data(), n);
    for (VxUInt32 i = n; i < n + 4; ++i) ASSERT_EQ(99.0f, buf[i]) << "nothing written past the count";
    got.insert(got.end(), buf.begin(), buf.begin() + n);
  }
  const std::vector<double> w = White(5, got.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const double y = 0.63741463 * w[i] - 1.1480863 * x1 + 0.51157457 * x2 + 1.2719209 * y1 - 0.29918557 * y2;
    // The older values move first; assigning x1 or y1 before x2 or y2 would lose the sample from
    // two steps back.
    x2 = x1;
    x1 = w[i];
    y2 = y1;
    y1 = y;
    ASSERT_NEAR(y, got[i], 1e-5) << i;
  }
}

}  // namespace
}  // namespace fxtest
