// The meter context over a whole buffer: per-channel results scaled by gain × 1.0009619, the
// K-weighted sum without the LFE and with the side channels weighted, the ambisonic peak index,
// all against double-precision references computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/VxMeterCtx.h"
#include "support/ScopedMemoryMgr.h"

namespace {

constexpr VxUInt32 kFrames = 512;
constexpr double kCorrection = 1.0009619;

struct RefBiquad {
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

double RefKPower(const float* in_p, VxUInt32 in_n, VxUInt32 in_fs) {
  const VX::VxKWeightingCoefs k = VX::ComputeKWeightingCoefs(in_fs);
  RefBiquad hp{k.highPass[0], k.highPass[1], k.highPass[2], k.highPass[3], k.highPass[4]};
  RefBiquad sh{k.shelf[0], k.shelf[1], k.shelf[2], k.shelf[3], k.shelf[4]};
  double s = 0.0;
  for (VxUInt32 i = 0; i < in_n; ++i) {
    const double y = sh.Step(hp.Step(in_p[i]));
    s += y * y;
  }
  return s;
}

TEST(VxMeterCtx, FivePointOneResultsAgainstReferences) {
  vxtest::ScopedMemoryMgr mem;
  const VxChannelConfig cfg = VxChannelConfig::Standard(0x60F);  // FL FR C LFE SL SR
  ASSERT_EQ(6u, cfg.uNumChannels);
  // Pipeline order: FL, FR, C, SL, SR, then the LFE.
  std::vector<float> data(6 * kFrames);
  std::mt19937 rng(3);
  const float amps[6] = {0.9f, 0.5f, 0.3f, 0.7f, 0.2f, 0.8f};
  for (VxUInt32 c = 0; c < 6; ++c) {
    std::uniform_real_distribution<float> d(-amps[c], amps[c]);
    for (VxUInt32 i = 0; i < kFrames; ++i) data[c * kFrames + i] = d(rng);
  }
  VxAudioBuffer buf;
  buf.AttachContiguousDeinterleavedData(data.data(), kFrames, kFrames, cfg);
  VxMeterCtx ctx;
  ASSERT_EQ(VX_Success, ctx.Init(cfg, 48000,
                                 VxMeteringFlags_Peak | VxMeteringFlags_RMS | VxMeteringFlags_TruePeak |
                                     VxMeteringFlags_KPower));
  const float g = 0.5f;
  ctx.Meter(buf, g);
  double kSum = 0.0;
  for (VxUInt32 c = 0; c < 6; ++c) {
    const float* p = &data[c * kFrames];
    double peak = 0.0, power = 0.0;
    for (VxUInt32 i = 0; i < kFrames; ++i) {
      peak = std::max(peak, std::fabs((double)p[i]));
      power += (double)p[i] * p[i];
    }
    EXPECT_NEAR(g * kCorrection * peak, ctx.GetMeterPeak()[c], 1e-6) << c;
    EXPECT_NEAR(g * kCorrection * std::sqrt(power / kFrames), ctx.GetMeterRMS()[c], 1e-5) << c;
    EXPECT_GE(ctx.GetMeterTruePeak()[c], 0.9f * ctx.GetMeterPeak()[c]) << c;
    if (c == 5) continue;  // the LFE is not in the loudness
    kSum += RefKPower(p, kFrames, 48000) * ((c == 3 || c == 4) ? 1.4125375 : 1.0);
  }
  const double kRef = (g * kCorrection) * (g * kCorrection) * kSum / kFrames;
  EXPECT_NEAR(kRef, ctx.GetMeanPowerLoudness(), 1e-4 * kRef);
  EXPECT_EQ(nullptr, ctx.GetMeter3DPeaks());
  // A gain of 0 or less gives zero results.
  ctx.Meter(buf, 0.0f);
  EXPECT_EQ(0.0f, ctx.GetMeterPeak()[0]);
  EXPECT_EQ(0.0f, ctx.GetMeanPowerLoudness());
}

TEST(VxMeterCtx, AmbisonicPeakIndexAndLoudnessOfTheFirstChannel) {
  vxtest::ScopedMemoryMgr mem;
  VxChannelConfig cfg;
  cfg.SetAmbisonic(4);
  std::vector<float> data(4 * kFrames, 0.0f);
  for (VxUInt32 c = 0; c < 4; ++c)
    for (VxUInt32 i = 0; i < kFrames; ++i) data[c * kFrames + i] = 0.01f * (float)(c + 1) * (float)((i % 7) + 1) / 7.0f;
  data[17] = -0.9f;
  VxAudioBuffer buf;
  buf.AttachContiguousDeinterleavedData(data.data(), kFrames, kFrames, cfg);
  VxMeterCtx ctx;
  ASSERT_EQ(VX_Success, ctx.Init(cfg, 44100, VxMeteringFlags_PeakIndex | VxMeteringFlags_KPower));
  ctx.Meter(buf, 1.0f);
  const VxReal32* v = ctx.GetMeter3DPeaks();
  ASSERT_NE(nullptr, v);
  EXPECT_FLOAT_EQ((float)(-0.9 * kCorrection), v[0]);
  for (VxUInt32 c = 1; c < 4; ++c) EXPECT_FLOAT_EQ((float)(data[c * kFrames + 17] * kCorrection), v[c]) << c;
  const double kRef = kCorrection * kCorrection * RefKPower(data.data(), kFrames, 44100) / kFrames;
  EXPECT_NEAR(kRef, ctx.GetMeanPowerLoudness(), 1e-4 * kRef);
  EXPECT_EQ(nullptr, ctx.GetMeterPeak());
}

TEST(VxMeterCtx, RefusesAConfigurationWithoutChannels) {
  vxtest::ScopedMemoryMgr mem;
  VxMeterCtx ctx;
  EXPECT_EQ(VX_InvalidParameter, ctx.Init(VxChannelConfig(), 48000, VxMeteringFlags_Peak));
}

}  // namespace

// A context asked only for the HDR window (read from its bus) holds nothing and meters nothing.
TEST(VxMeterCtx, OnlyTheHdrWindowAllocatesNothing) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  VxChannelConfig cfg(2, 0x3);
  VxMeterCtx ctx;
  const std::uint32_t uBefore = vxtest::FailingMemHooks::AllocCalls();
  ASSERT_EQ(VX_Success, ctx.Init(cfg, 48000, VxMeteringFlags_HdrWindow));
  EXPECT_EQ(uBefore, vxtest::FailingMemHooks::AllocCalls());
  EXPECT_EQ(VxMeteringFlags_HdrWindow, ctx.MeterTypes());
  std::vector<float> data(2 * kFrames, 0.5f);
  VxAudioBuffer buf;
  buf.AttachContiguousDeinterleavedData(data.data(), kFrames, kFrames, cfg);
  ctx.Meter(buf, 1.0f);
  EXPECT_EQ(nullptr, ctx.GetMeterPeak());
  EXPECT_EQ(nullptr, ctx.GetMeterRMS());
  EXPECT_EQ(nullptr, ctx.GetMeterTruePeak());
  EXPECT_EQ(0.0f, ctx.GetMeanPowerLoudness());
}

// 3D meters exist for ambisonic signals only: asked of a stereo one, there are none.
TEST(VxMeterCtx, NoThreeDMeterOnASignalThatIsNotAmbisonic) {
  vxtest::ScopedMemoryMgr mem;
  VxChannelConfig cfg(2, 0x3);
  VxMeterCtx ctx;
  ASSERT_EQ(VX_Success, ctx.Init(cfg, 48000, VxMeteringFlags_PeakIndex | VxMeteringFlags_Peak));
  std::vector<float> data(2 * kFrames, 0.5f);
  VxAudioBuffer buf;
  buf.AttachContiguousDeinterleavedData(data.data(), kFrames, kFrames, cfg);
  ctx.Meter(buf, 1.0f);
  EXPECT_EQ(nullptr, ctx.GetMeter3DPeaks());
  ASSERT_NE(nullptr, ctx.GetMeterPeak());
}
