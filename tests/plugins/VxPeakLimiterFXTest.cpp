// The peak limiter through the plug-in contract: the settled level of a steady signal against
// threshold + excess / ratio, a single-sample peak already reduced when it leaves the delay
// (against the attack recursion computed here in double precision), a full-scale burst held at
// the threshold, the flush of the delay at the end of input, the LFE delayed without gain, and
// unusable look-ahead, ratio and release values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "DynamicsTestSupport.h"
#include "plugins/effects/compressor/VxDynamicsFX.h"
#include "plugins/effects/peaklimiter/VxPeakLimiterFX.h"
#include "plugins/effects/peaklimiter/VxPeakLimiterFXParams.h"

namespace dyntest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
using Limiter = Instance<VX::IVxInPlaceEffect>;

std::vector<VxUInt8> Block(float in_thr, float in_ratio, float in_lookAhead, float in_release, float in_gainDb = 0.0f,
                           bool in_lfe = true, bool in_link = true) {
  std::vector<VxUInt8> b = fxtest::PackF32({in_thr, in_ratio, in_lookAhead, in_release, in_gainDb});
  b.push_back(in_lfe ? 1 : 0);
  b.push_back(in_link ? 1 : 0);
  return b;
}

// Runs frames of a signal given per absolute frame index through a mono or stereo limiter and
// returns channel 0's output.
template <class SIGNAL>
std::vector<double> RunFrames(Limiter& io_fx, VxUInt32 in_uChannels, VxUInt32 in_uBuffers, SIGNAL in_signal) {
  OwnedBuffer buf(in_uChannels, in_uChannels == 1 ? VX_SPEAKER_FRONT_CENTER : 0x3, kFrames);
  std::vector<double> out;
  for (VxUInt32 f = 0; f < in_uBuffers; ++f) {
    for (VxUInt32 c = 0; c < in_uChannels; ++c)
      for (VxUInt32 k = 0; k < kFrames; ++k) buf.Channel(c)[k] = (float)in_signal((VxUInt64)f * kFrames + k, c);
    buf.buffer.uValidFrames = kFrames;
    buf.buffer.eState = VX_DataReady;
    io_fx.fx->Execute(&buf.buffer);
    out.insert(out.end(), buf.Channel(0), buf.Channel(0) + kFrames);
  }
  return out;
}

TEST(VxPeakLimiterFX, SteadyLevelSettlesAtThresholdPlusExcessOverRatio) {
  const struct {
    double level, thr, ratio;
    VxUInt32 channels;
  } cases[] = {{-6.0, -12.0, 10.0, 1}, {0.0, -12.0, 4.0, 2}, {-20.0, -12.0, 10.0, 1}, {-3.0, -24.0, 100.0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block((float)c.thr, (float)c.ratio, 0.01f, 0.2f), kRate,
               c.channels == 1 ? VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER) : VxChannelConfig(2, 0x3));
    ASSERT_EQ(VX_Success, fx.initResult);
    const double fAmp = std::pow(10.0, c.level / 20.0);
    const std::vector<double> out = RunFrames(fx, c.channels, 20, [&](VxUInt64, VxUInt32) { return fAmp; });
    const double fExpected = c.level > c.thr ? c.thr + (c.level - c.thr) / c.ratio : c.level;
    EXPECT_NEAR(fExpected, LinToDb(out.back()), 0.05);
  }
}

// A single full-scale sample at frame 2000: it leaves the delay L = 480 frames later already
// reduced by the attack that ran for L + 1 frames toward its 12 dB excess, with the gain falling
// over the frames before it.
TEST(VxPeakLimiterFX, SingleSamplePeakIsReducedWhenItLeavesTheDelay) {
  Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block(-12.0f, 10.0f, 0.01f, 0.2f), kRate,
             VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  auto* limiter = static_cast<CVxPeakLimiterFX*>(fx.fx);
  ASSERT_EQ(480u, limiter->LookAheadFrames());
  const VxUInt64 kPeakAt = 2000;
  const double kBed = 0.01;  // a quiet bed shows the gain on every frame
  const std::vector<double> out =
      RunFrames(fx, 1, 4, [&](VxUInt64 k, VxUInt32) { return k == kPeakAt ? 1.0 : kBed; });
  const double a = std::exp(-4.4 / 480.0);
  double s = 0.0;
  for (int n = 0; n < 481; ++n) s = 12.0 + a * (s - 12.0);
  const double fGainDb = s * (1.0 / 10.0 - 1.0);
  EXPECT_NEAR(fGainDb, LinToDb(out[kPeakAt + 480]), 0.05);
  EXPECT_EQ((float)kBed, (float)out[kPeakAt + 479 - 480]) << "before the peak is seen: no gain";
  // Half-way through the look-ahead the bed leaving the delay is already lowered.
  double sHalf = 0.0;
  for (int n = 0; n < 241; ++n) sHalf = 12.0 + a * (sHalf - 12.0);
  EXPECT_NEAR(LinToDb(kBed) + sHalf * (0.1 - 1.0), LinToDb(out[kPeakAt + 240]), 0.05);
}

TEST(VxPeakLimiterFX, FullScaleBurstPeaksStayAtTheThreshold) {
  // Silence, then 0.2 s of full-scale noise, ratio 100: the look-ahead catches the first peak.
  Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block(-12.0f, 100.0f, 0.01f, 0.2f), kRate,
             VxChannelConfig(2, 0x3));
  VxUInt32 seed = 12345;
  auto noise = [&](VxUInt64 k, VxUInt32) -> double {
    if (k < 5000 || k >= 5000 + 9600) return 0.0;
    seed = seed * 1664525u + 1013904223u;
    return ((double)(seed >> 8) / 8388608.0) - 1.0;
  };
  const std::vector<double> out = RunFrames(fx, 2, 20, noise);
  double fPeak = 0.0;
  for (double x : out) fPeak = std::max(fPeak, std::fabs(x));
  EXPECT_LT(LinToDb(fPeak), -12.0 + 0.5);
  EXPECT_GT(LinToDb(fPeak), -12.0 - 0.5);
}

// End of input with L = 480 and 1024-frame buffers: the delay is flushed through zero padding and
// the buffer says VX_DataReady while delayed frames remain.
TEST(VxPeakLimiterFX, EndOfInputFlushesTheDelay) {
  const struct {
    VxUInt16 lastValid;
    VXRESULT first;
    bool secondCall;
  } cases[] = {{500, VX_NoMoreData, false}, {600, VX_DataReady, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastValid);
    Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block(-12.0f, 10.0f, 0.01f, 0.2f), kRate,
               VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
    std::fill(buf.Samples().begin(), buf.Samples().end(), 0.1f);
    fx.fx->Execute(&buf.buffer);
    std::fill(buf.Samples().begin(), buf.Samples().end(), 0.1f);
    buf.buffer.uValidFrames = c.lastValid;
    buf.buffer.eState = VX_NoMoreData;
    fx.fx->Execute(&buf.buffer);
    EXPECT_EQ(kFrames, buf.buffer.uValidFrames);
    EXPECT_EQ(c.first, buf.buffer.eState);
    if (!c.secondCall) {
      EXPECT_FLOAT_EQ(0.1f, buf.Channel(0)[c.lastValid + 479]) << "the last input frame comes out";
      EXPECT_EQ(0.0f, buf.Channel(0)[c.lastValid + 480]);
      continue;
    }
    EXPECT_FLOAT_EQ(0.1f, buf.Channel(0)[kFrames - 1]);
    buf.buffer.uValidFrames = 0;
    buf.buffer.eState = VX_NoMoreData;
    fx.fx->Execute(&buf.buffer);
    EXPECT_EQ(kFrames, buf.buffer.uValidFrames);
    EXPECT_EQ(VX_NoMoreData, buf.buffer.eState);
    EXPECT_FLOAT_EQ(0.1f, buf.Channel(0)[c.lastValid + 479 - kFrames]);
    EXPECT_EQ(0.0f, buf.Channel(0)[c.lastValid + 480 - kFrames]);
    // Flushed: a further empty buffer stays empty.
    buf.buffer.uValidFrames = 0;
    fx.fx->Execute(&buf.buffer);
    EXPECT_EQ(0, buf.buffer.uValidFrames);
  }
}

// 5.1, LFE left out, linked: the LFE comes out delayed by L frames with no gain while the others
// are limited.
TEST(VxPeakLimiterFX, LfeLeftOutIsDelayedWithoutGain) {
  Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block(-12.0f, 10.0f, 0.01f, 0.2f, 6.0f, false, true),
             kRate, VxChannelConfig(6, fxtest::kSpeaker51));
  OwnedBuffer buf(6, fxtest::kSpeaker51, kFrames);
  std::vector<float> lfe;
  std::vector<float> lfeOut;
  for (int f = 0; f < 3; ++f) {
    for (VxUInt32 c = 0; c < 6; ++c)
      for (VxUInt32 k = 0; k < kFrames; ++k) buf.Channel(c)[k] = c == 5 ? (float)std::sin(0.01 * (f * kFrames + k)) : 1.0f;
    lfe.insert(lfe.end(), buf.Channel(5), buf.Channel(5) + kFrames);
    fx.fx->Execute(&buf.buffer);
    lfeOut.insert(lfeOut.end(), buf.Channel(5), buf.Channel(5) + kFrames);
  }
  for (size_t k = 480; k < lfeOut.size(); ++k) ASSERT_EQ(lfe[k - 480], lfeOut[k]) << k;
  EXPECT_NEAR(-12.0 + 12.0 / 10.0 + 6.0, LinToDb(buf.Channel(0)[kFrames - 1]), 0.05);
}

// A look-ahead under one frame uses one; a ratio that is not positive acts as 1 (instead of NaN
// samples); a negative release acts as 0 (instead of a gain that diverges).
TEST(VxPeakLimiterFX, UnusableLookAheadRatioAndReleaseStaySafe) {
  {
    Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block(-12.0f, 10.0f, 0.00001f, 0.2f), kRate,
               VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    ASSERT_EQ(VX_Success, fx.initResult);
    EXPECT_EQ(1u, static_cast<CVxPeakLimiterFX*>(fx.fx)->LookAheadFrames());
    const std::vector<double> out = RunFrames(fx, 1, 1, [](VxUInt64 k, VxUInt32) { return k == 10 ? 0.1 : 0.0; });
    EXPECT_FLOAT_EQ(0.1f, (float)out[11]) << "delayed by one frame";
  }
  for (float r : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(r);
    Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block(-12.0f, 10.0f, 0.01f, 0.2f), kRate,
               VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    ASSERT_EQ(VX_Success, fx.Set<float>(VX_PEAKLIMITERFXPARAM_RATIO_ID, r));
    const std::vector<double> out = RunFrames(fx, 1, 3, [](VxUInt64, VxUInt32) { return 0.9; });
    EXPECT_FLOAT_EQ(0.9f, (float)out.back());
  }
  {
    // Loud, then quiet: with a negative release the excess would grow without bound.
    Limiter fx(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block(-12.0f, 10.0f, 0.01f, -0.5f), kRate,
               VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    const std::vector<double> out =
        RunFrames(fx, 1, 6, [](VxUInt64 k, VxUInt32) { return k < 2048 ? 1.0 : 0.1; });
    for (double x : out) ASSERT_TRUE(std::isfinite(x));
    EXPECT_FLOAT_EQ(0.1f, (float)out.back()) << "release 0: the gain is back to 1 at once";
  }
}

TEST(VxPeakLimiterFXParams, FlagsFollowWhatChanged) {
  TestAllocator alloc;
  auto* p = static_cast<CVxPeakLimiterFXParams*>(CreateVxPeakLimiterFXParams(&alloc));
  ASSERT_EQ(VX_Success, p->Init(&alloc, nullptr, 0));
  EXPECT_EQ(10.0f, p->m_params.fRatio);
  EXPECT_EQ(0.2f, p->m_params.fRelease);
  const struct {
    VxInt16 id;
    bool dynamics, layout;
  } cases[] = {{VX_PEAKLIMITERFXPARAM_THRESHOLD_ID, true, false}, {VX_PEAKLIMITERFXPARAM_LOOKAHEAD_ID, false, true},
               {VX_PEAKLIMITERFXPARAM_RELEASE_ID, true, false}, {VX_PEAKLIMITERFXPARAM_CHANNELLINK_ID, false, true}};
  for (const auto& c : cases) {
    p->m_params.bDynamicsChanged = p->m_params.bLayoutChanged = false;
    const float v = -200.0f;
    ASSERT_EQ(VX_Success, p->SetParam(c.id, &v, 4));
    EXPECT_EQ(c.dynamics, p->m_params.bDynamicsChanged) << c.id;
    EXPECT_EQ(c.layout, p->m_params.bLayoutChanged) << c.id;
  }
  EXPECT_EQ(-96.3f, p->m_params.fThreshold);
  const std::vector<VxUInt8> b = Block(-3.0f, 2.0f, 0.005f, 0.1f, 6.0f, false, false);
  p->m_params.bDynamicsChanged = p->m_params.bLayoutChanged = false;
  ASSERT_EQ(VX_Success, p->SetParamsBlock(b.data(), (VxUInt32)b.size()));
  EXPECT_EQ(0.005f, p->m_params.fLookAhead);
  EXPECT_FALSE(p->m_params.bChannelLink);
  EXPECT_TRUE(p->m_params.bDynamicsChanged && p->m_params.bLayoutChanged);
  p->Term(&alloc);
}

}  // namespace
}  // namespace dyntest

namespace dyntest {
namespace {

// Init of each effect whose memory runs out at each of its allocations returns
// VX_InsufficientMemory and leaves nothing behind (the allocator counts what is live).
template <class PLUGIN>
void InitFailsAtEachAllocation(VxCreatePluginCallback in_create, VxCreateParamCallback in_params, int in_uAllocations) {
  for (int n = 0; n < in_uAllocations; ++n) {
    SCOPED_TRACE(n);
    Instance<PLUGIN> fx(in_create, in_params, {}, 48000, VxChannelConfig(2, 0x3), false);
    fx.alloc.FailAfter(n + 1);  // the effect object itself, then n of Init's allocations
    EXPECT_EQ(VX_InsufficientMemory, fx.Init());
    fx.alloc.FailAfter(-1);
  }
}
TEST(VxDynamicsEffects, InitWithoutMemoryFailsCleanly) {
  InitFailsAtEachAllocation<VX::IVxInPlaceObjectEffect>(CreateVxCompressorFX, CreateVxCompressorFXParams, 1);
  InitFailsAtEachAllocation<VX::IVxInPlaceEffect>(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, 2);
}

}  // namespace
}  // namespace dyntest
