// The room reverb's building blocks against references computed here: the delay line's and the
// all-pass's impulse responses, prime lengths, the early-reflection unit's taps and its limits,
// the four-line network against a double-precision model, its decay coefficients (and what bad
// decay times give), the mixdown weights by layout, and the mono biquad's coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EffectTestSupport.h"
#include "dsp/VxBiquadFilterSimd.h"
#include "plugins/effects/common/VxAmbioraDSP.h"
#include "plugins/effects/common/VxAmbioraPatterns.h"

namespace fxtest {
namespace {

TEST(AmbioraDelayLine, DelaysByItsLengthAtLeastFour) {
  struct Case {
    VxUInt32 requested, delay;
  } cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 5}, {37, 37}};
  for (const Case& c : cases) {
    TestAllocator alloc;
    DSP::DelayLine line;
    ASSERT_EQ(VX_Success, line.Init(&alloc, c.requested));
    line.Reset();
    EXPECT_EQ(c.delay, line.uDelayLineLength);
    // An impulse through blocks of odd sizes, in place and out of place by turns.
    std::vector<float> out;
    const VxUInt32 sizes[] = {3, 7, 1, 13, 40};
    bool first = true;
    for (VxUInt32 n : sizes) {
      std::vector<float> in(n, 0.0f), o(n);
      if (first) in[0] = 1.0f;
      first = false;
      if (n % 2) {
        line.ProcessBuffer(in.data(), n);
        o = in;
      } else {
        line.ProcessBuffer(in.data(), o.data(), n);
      }
      out.insert(out.end(), o.begin(), o.end());
    }
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(i == c.delay ? 1.0f : 0.0f, out[i]) << c.requested << " at " << i;
    line.Term(&alloc);
  }
}

TEST(AmbioraAllpass, MatchesTheRecurrenceAndIsADelayAtZeroGain) {
  for (float g : {0.0f, 0.61803f, -0.4f}) {
    TestAllocator alloc;
    DSP::AllpassFilter ap;
    const VxUInt32 D = 23;
    ASSERT_EQ(VX_Success, ap.Init(&alloc, D, g));
    ap.Reset();
    std::vector<float> x(300);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37 * i) + (i == 0 ? 1.0f : 0.0f);
    std::vector<float> y = x;
    ap.ProcessBuffer(y.data(), 100);
    ap.ProcessBuffer(y.data() + 100, 200);
    // y[n] = g·x[n] + x[n−D] − g·y[n−D]
    std::vector<double> ref(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
      const double xd = n >= D ? x[n - D] : 0.0, yd = n >= D ? ref[n - D] : 0.0;
      ref[n] = g * x[n] + xd - g * yd;
    }
    for (size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(ref[n], y[n], 1e-5) << "g " << g << " n " << n;
    ap.Term(&alloc);
  }
}

TEST(AmbioraPrimes, NextPrimeDistinctFromThePrevious) {
  struct Case {
    VxUInt32 value, previous, expected;
  } cases[] = {{9, 0, 11}, {11, 11, 13}, {8, 0, 11}, {1, 0, 1}, {2400, 0, 2411}, {25, 0, 29}};
  for (const Case& c : cases) {
    VxUInt32 v = c.value;
    DSP::DelayLengths::MakePrimeNumber(v, c.previous);
    EXPECT_EQ(c.expected, v) << c.value << ", " << c.previous;
  }
  // Two equal times give two different primes.
  const float times[] = {10.0f, 10.0f, 15.3f};
  VxUInt32 out[3];
  DSP::DelayLengths::ComputePrimeDelayLengths(times, 48000, 3, out);
  EXPECT_EQ(487u, out[0]);
  EXPECT_EQ(491u, out[1]);
  EXPECT_EQ(739u, out[2]);
}

// The taps the unit should keep for a pattern at a rate: positions in groups of four from the
// pattern's start, duplicates dropped.
std::vector<std::pair<VxUInt32, float>> ExpectedTaps(const VxAmbiora::TapInfo* in_p, VxUInt32 in_n, double in_startMs,
                                                     VxUInt32 in_rate, VxUInt32 in_length) {
  std::vector<std::pair<VxUInt32, float>> out;
  for (VxUInt32 i = 0; i < in_n; ++i) {
    VxUInt32 pos = (VxUInt32)std::floor((in_p[i].fTime - in_startMs) * in_rate / 1000.0 + 1e-3) & ~3u;
    if (pos >= in_length) pos = in_length - 4;
    if (!out.empty() && out.back().first == pos) continue;
    out.push_back({pos, in_p[i].fGain});
  }
  return out;
}

TEST(AmbioraEarlyReflections, ImpulseGivesThePatternsTapsInGroupsOfFour) {
  for (VxUInt32 index : {9u, 23u}) {  // "Cathedral", "Large Room"
    const VxAmbiora::ERPattern& p = VxAmbiora::g_ERPatternsList[index];
    TestAllocator alloc;
    DSP::ERUnitDual er;
    ASSERT_EQ(VX_Success, er.Init(&alloc, 0.0f, p.pTapsLeft, p.pTapsRight, p.uNumTapsLeft, p.uNumTapsRight, 48000));
    er.Reset();
    const double start = std::min(p.pTapsLeft[0].fTime, p.pTapsRight[0].fTime);
    const std::vector<std::pair<VxUInt32, float>> left =
        ExpectedTaps(p.pTapsLeft, p.uNumTapsLeft, start, 48000, er.uBufferLength);
    const std::vector<std::pair<VxUInt32, float>> right =
        ExpectedTaps(p.pTapsRight, p.uNumTapsRight, start, 48000, er.uBufferLength);
    EXPECT_EQ(left.size(), er.uNumTapsLeft);
    EXPECT_EQ(right.size(), er.uNumTapsRight);
    // Two passes through the buffer, in blocks of 256 (the wrap of every tap is crossed).
    const VxUInt32 total = 2 * er.uBufferLength + 512;
    std::vector<float> in(total, 0.0f), outL(total), outR(total);
    in[0] = 1.0f;
    in[er.uBufferLength + 100] = -0.5f;  // a second impulse after the wrap
    for (VxUInt32 at = 0; at < total; at += 256) {
      const VxUInt32 n = std::min<VxUInt32>(256, total - at);
      er.ProcessBuffer(in.data() + at, outL.data() + at, outR.data() + at, n);
    }
    std::vector<double> refL(total, 0.0), refR(total, 0.0);
    for (VxUInt32 t = 0; t < total; ++t) {
      if (in[t] == 0.0f) continue;
      for (auto& tap : left)
        if (t + tap.first < total) refL[t + tap.first] += in[t] * tap.second;
      for (auto& tap : right)
        if (t + tap.first < total) refR[t + tap.first] += in[t] * tap.second;
    }
    for (VxUInt32 i = 0; i < total; ++i) {
      ASSERT_NEAR(refL[i], outL[i], 1e-6) << index << " left " << i;
      ASSERT_NEAR(refR[i], outR[i], 1e-6) << index << " right " << i;
    }
    // The earliest tap has no delay: the impulse comes out at once on the side that starts.
    EXPECT_NE(0.0f, p.pTapsLeft[0].fTime <= p.pTapsRight[0].fTime ? outL[0] : outR[0]);
    er.Term(&alloc);
  }
}

TEST(AmbioraEarlyReflections, RefusesEmptyOverlongAndTooWidePatterns) {
  std::vector<VxAmbiora::TapInfo> taps(65);
  for (size_t i = 0; i < taps.size(); ++i) taps[i] = {(float)(i * 4) / 48.0f, 0.1f};
  struct Case {
    VxUInt32 left, right;
    float lastMs;
    VXRESULT expected;
  } cases[] = {{64, 64, 0, VX_Success}, {65, 64, 0, VX_Fail}, {64, 65, 0, VX_Fail},
               {0, 4, 0, VX_Fail},      {4, 0, 0, VX_Fail},   {4, 4, 1365.0f, VX_Success},
               {4, 4, 1366.0f, VX_Fail}};
  for (const Case& c : cases) {
    std::vector<VxAmbiora::TapInfo> t = taps;
    if (c.lastMs > 0) t[3].fTime = c.lastMs;  // span 65520 samples, then 65568
    TestAllocator alloc;
    DSP::ERUnitDual er;
    EXPECT_EQ(c.expected, er.Init(&alloc, 0.0f, t.data(), t.data(), c.left, c.right, 48000))
        << c.left << "/" << c.right << " " << c.lastMs;
    er.Term(&alloc);
  }
}

// The network as described, in double precision.
struct Fdn4Reference {
  std::vector<double> line[4];
  size_t pos[4] = {};
  double b0[4], p[4], y[4] = {};
  Fdn4Reference(const VxUInt32 in_len[4], double in_T, double in_r, double in_sr) {
    const double T = in_T;
    const double E = in_len[3] * -1.7269388197455346 / (in_sr * T);
    const double f = 1 - in_r * in_r;
    const double r = E * f > 1 ? std::sqrt(1 - 1 / E) : std::sqrt(1 - f);
    for (int i = 0; i < 4; ++i) {
      line[i].assign(in_len[i], 0.0);
      const double e = -3.0 * in_len[i] / (in_sr * T), g = std::pow(10.0, e);
      p[i] = std::min(0.5756462732485116 * (1 - r * r) * e, 0.999);
      b0[i] = g - p[i] * g;
    }
  }
  void Step(double in_u, double out_o[3]) {
    for (int i = 0; i < 4; ++i) y[i] = b0[i] * line[i][pos[i]] + p[i] * y[i];
    const double S = y[0] + y[1] + y[2] + y[3];
    out_o[0] = y[0] - y[1] + y[2] - y[3];
    out_o[1] = y[0] + y[1] - y[2] - y[3];
    out_o[2] = y[0] - y[1] - y[2] + y[3];
    const double fb[4] = {y[1], y[2], y[3], y[0]};
    for (int i = 0; i < 4; ++i) {
      line[i][pos[i]] = in_u + fb[i] - S / 2;
      pos[i] = (pos[i] + 1) % line[i].size();
    }
  }
};

TEST(AmbioraFdn4, MatchesADoublePrecisionNetwork) {
  const VxUInt32 len[4] = {101, 131, 157, 211};
  TestAllocator alloc;
  DSP::FDN4 fdn;
  ASSERT_EQ(VX_Success, fdn.Init(&alloc, len, 0.3f, 2.25f, 48000));
  fdn.Reset();
  Fdn4Reference ref(len, 0.3, 2.25, 48000);
  const VxUInt32 total = 4000;
  std::vector<float> in(total), o1(total, 0.0f), o2(total, 0.0f), o3(total, 0.0f);
  for (VxUInt32 i = 0; i < total; ++i) in[i] = i < 50 ? (float)std::sin(0.3 * i) : 0.0f;
  for (VxUInt32 at = 0; at < total; at += 250) fdn.ProcessBufferAccum(in.data() + at, o1.data() + at, o2.data() + at, o3.data() + at, 250);
  double peak = 0;
  for (VxUInt32 i = 0; i < total; ++i) {
    double o[3];
    ref.Step(in[i], o);
    peak = std::max(peak, std::fabs(o[0]));
    ASSERT_NEAR(o[0], o1[i], 2e-5) << i;
    ASSERT_NEAR(o[1], o2[i], 2e-5) << i;
    ASSERT_NEAR(o[2], o3[i], 2e-5) << i;
  }
  EXPECT_GT(peak, 0.1);
  fdn.Term(&alloc);
}

TEST(AmbioraFdn4, DampingCoefficients) {
  // Ratio 1: no damping pole, each line only scaled by its gain.
  DSP::FDNLPFilter f;
  f.ComputeFDNLPCoefs(1.2f, 1.0f, 48000.0f, 2000);
  EXPECT_EQ(0.0f, f.fNegPole);
  EXPECT_NEAR(std::pow(10.0, -3.0 * 2000 / (48000 * 1.2)), f.fB0, 1e-7);
  // A very large ratio is limited so that the longest line's pole stays below 1.
  const float r = DSP::FDN4::ComputeMaxStableHFRatio(2437, 1.2f, 1000.0f, 48000.0f);
  f.ComputeFDNLPCoefs(1.2f, r, 48000.0f, 2437);
  EXPECT_LE(-f.fNegPole, 0.999f);
  EXPECT_GT(-f.fNegPole, 0.9f);
}

TEST(AmbioraFdn4, BadDecayTimesAndRatiosKeepTheNetworkStable) {
  // Decay times at or below zero and NaN count as 1 ms; a ratio below 1 with a short decay (a pole
  // below −1 as computed) is held where no frequency gains; the output stays finite and decays.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float decay, ratio;
  } cases[] = {{0.0f, 2.25f}, {-1.0f, 2.25f}, {nan, 2.25f}, {0.01f, 0.1f}, {0.05f, 0.01f}};
  const VxUInt32 len[4] = {1627, 1801, 2011, 2437};
  for (const Case& c : cases) {
    TestAllocator alloc;
    DSP::FDN4 fdn;
    ASSERT_EQ(VX_Success, fdn.Init(&alloc, len, c.decay, c.ratio, 48000));
    fdn.Reset();
    for (const DSP::FDNLPFilter& f : fdn.filters) {
      EXPECT_LE(std::fabs(f.fNegPole), 0.999f) << c.decay << " " << c.ratio;
      // The line's gain at the Nyquist frequency: b0 / (1 + p) ≤ 1.
      EXPECT_LE(f.fB0 / (1.0f - f.fNegPole), 1.0f + 1e-5f) << c.decay << " " << c.ratio;
    }
    std::vector<float> in(48000, 0.0f), out(48000, 0.0f);
    in[0] = 1.0f;
    for (VxUInt32 at = 0; at < in.size(); at += 256)
      fdn.ProcessBufferAccum(in.data() + at, out.data() + at, std::min<VxUInt32>(256, in.size() - at));
    double late = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out[i])) << c.decay << " " << c.ratio << " at " << i;
      if (i > 40000) late = std::max(late, (double)std::fabs(out[i]));
    }
    EXPECT_LT(late, 1.0) << c.decay << " " << c.ratio;
    fdn.Term(&alloc);
  }
}

TEST(AmbioraMixdown, WeightsByLayout) {
  struct Case {
    VxChannelConfig config;
    float centre, lfe;
    std::vector<double> weights;
  };
  const double s5 = 1 / std::sqrt(5.0), s2 = 1 / std::sqrt(2.0);
  VxChannelConfig ambi;
  ambi.SetAmbisonic(4);
  VxChannelConfig anon;
  anon.SetAnonymous(3);
  const Case cases[] = {
      {VxChannelConfig(6, kSpeaker51), 1.0f, 0.0f, {s5, s5, s5, s5, s5, 0.0}},
      {VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), 1.0f, 0.0f, {s2, s2}},
      {VxChannelConfig(3, 0x7), 0.5f, 0.0f, {1 / std::sqrt(2.25), 1 / std::sqrt(2.25), 0.5 / std::sqrt(2.25)}},
      {VxChannelConfig(6, kSpeaker51), 2.0f, 1.0f, {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), 1 / std::sqrt(6.0),
                                                    1 / std::sqrt(6.0), 1 / std::sqrt(6.0), 1 / std::sqrt(6.0)}},
      {ambi, 1.0f, 0.0f, {1, 0, 0, 0}},
      {anon, 1.0f, 0.0f, {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}},
  };
  for (const Case& c : cases) {
    const VxUInt32 n = c.config.uNumChannels;
    OwnedBuffer buf(n, 0, 16);
    buf.buffer.channelConfig = c.config;
    for (VxUInt32 ch = 0; ch < n; ++ch)
      for (VxUInt32 i = 0; i < 16; ++i) buf.Channel(ch)[i] = (i == ch + 1) ? 1.0f : 0.0f;  // channel ch at frame ch+1
    std::vector<float> out(13);
    DSP::ConstantPowerChannelMixdown(&buf.buffer, 13, 1, out.data(), c.centre, c.lfe);  // from frame 1
    for (VxUInt32 ch = 0; ch < n; ++ch) EXPECT_NEAR(c.weights[ch], out[ch], 1e-6) << "mask " << c.config.uChannelMask << " ch " << ch;
  }
}

TEST(AmbioraBiquad, ZeroGainShelvesAndPeakPassThrough) {
  for (VxUInt32 type : {0u, 1u, 2u, 7u, 8u}) {
    ::DSP::SIMD::BiquadMonoCoefs coefs;
    coefs.ComputeCoefs(type, 48000.0f, 1000.0f, 0.0f, 1.0f);
    ::DSP::SIMD::BiquadMonoMemories mem;
    std::vector<float> x(64);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.2 * i);
    std::vector<float> y = x;
    ::DSP::SIMD::InPlaceBuffer b;
    b.SetPtr(y.data());
    ::DSP::SIMD::ProcessBufferMono_(b, 64, 0, coefs, mem);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], y[i], 1e-5) << type << " " << i;
  }
  // A peaking section's response at its centre: +6 dB on a 1 kHz tone (past its onset).
  ::DSP::SIMD::BiquadMonoCoefs coefs;
  coefs.ComputeCoefs(1, 48000.0f, 1000.0f, 6.0f, 1.0f);
  ::DSP::SIMD::BiquadMonoMemories mem;
  std::vector<float> y(9600);
  for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(2 * M_PI * 1000 * i / 48000.0);
  ::DSP::SIMD::InPlaceBuffer b;
  b.SetPtr(y.data());
  ::DSP::SIMD::ProcessBufferMono_(b, (VxUInt32)y.size(), 0, coefs, mem);
  double peak = 0;
  for (size_t i = 4800; i < y.size(); ++i) peak = std::max(peak, (double)std::fabs(y[i]));
  EXPECT_NEAR(6.0, 20 * std::log10(peak), 0.1);
}

}  // namespace
}  // namespace fxtest
