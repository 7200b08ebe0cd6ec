// The effects' small shared blocks: the four-frame delay line (its delay, its wrap, a line too
// short to hold anything) and the two-, three- and many-input mixes, constant and ramped, against
// sums computed here frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "plugins/effects/common/VxDelayLight.h"
#include "plugins/effects/common/VxMix2.h"
#include "plugins/effects/common/VxMix3.h"

namespace fxtest {
namespace {

std::vector<float> Ramp(size_t in_n, float in_start) {
  std::vector<float> v(in_n);
  for (size_t i = 0; i < in_n; ++i) v[i] = in_start + (float)i;
  return v;
}

TEST(CDelayLight, DelaysByItsLengthAcrossCallsAndWraps) {
  struct Case {
    const char* name;
    VxUInt32 length;
    VxUInt32 delay;  // what the line delays by
    std::vector<VxUInt32> calls;  // frames per call
  };
  const Case cases[] = {
      {"length 10 delays by 8", 10, 8, {8, 8, 8}},
      {"12 frames from offset 4 of a line of 8: two wraps", 8, 8, {4, 12, 12}},
      {"a long run through a short line", 4, 4, {64}},
      {"a line longer than a call", 40, 40, {16, 16, 16, 16, 16}},
      {"length 3: no memory, audio passes", 3, 0, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAllocator alloc;
    VX::DSP::CDelayLight line;
    ASSERT_EQ(VX_Success, line.Init(&alloc, c.length));
    line.Reset();
    EXPECT_EQ(c.delay, line.GetDelayLength());
    EXPECT_EQ(c.delay ? 1 : 0, alloc.Live());
    std::vector<float> in, out;
    VxUInt32 total = 0;
    for (VxUInt32 n : c.calls) {
      std::vector<float> buf = Ramp(n, 1.0f + (float)total);
      in.insert(in.end(), buf.begin(), buf.end());
      line.ProcessBuffer(buf.data(), n);
      out.insert(out.end(), buf.begin(), buf.end());
      total += n;
      EXPECT_TRUE(c.delay == 0 || line.GetCurrentOffset() == total % c.delay);
    }
    for (VxUInt32 i = 0; i < total; ++i) ASSERT_EQ(i < c.delay ? 0.0f : in[i - c.delay], out[i]) << "frame " << i;
    line.Term(&alloc);
  }
}

TEST(CDelayLight, OutOfPlaceLeavesTheInputAndAFailedInitHoldsNothing) {
  TestAllocator alloc;
  VX::DSP::CDelayLight line;
  ASSERT_EQ(VX_Success, line.Init(&alloc, 4));
  line.Reset();
  const std::vector<float> in = Ramp(8, 1.0f);
  std::vector<float> out(8, -1.0f);
  line.ProcessBuffer(in.data(), out.data(), 8);
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4}), out);
  EXPECT_EQ(Ramp(8, 1.0f), in);
  line.Term(&alloc);

  alloc.FailAfter(0);
  EXPECT_EQ(VX_InsufficientMemory, line.Init(&alloc, 64));
  EXPECT_EQ(0u, line.GetDelayLength());
  std::vector<float> buf = Ramp(8, 1.0f);
  line.ProcessBuffer(buf.data(), 8);  // no memory: untouched
  EXPECT_EQ(Ramp(8, 1.0f), buf);
  line.Term(&alloc);
}

TEST(Mix2, ConstantAndRampedGainsAgainstTheSumsFrameByFrame) {
  struct Case {
    const char* name;
    float g1s, g1e, g2s, g2e;
    VxUInt32 n;
  };
  const Case cases[] = {
      {"constant", 0.5f, 0.5f, -2.0f, -2.0f, 64},
      {"first gain ramped", 0.0f, 1.0f, 0.25f, 0.25f, 4},
      {"both ramped", 1.0f, 0.0f, -1.0f, 3.0f, 1024},
      {"32 frames", 0.7f, 0.7f, 0.3f, 0.3f, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> a(c.n), b(c.n);
    for (VxUInt32 i = 0; i < c.n; ++i) {
      a[i] = (float)std::sin(0.1 * i);
      b[i] = (float)std::cos(0.07 * i);
    }
    std::vector<double> want(c.n);
    for (VxUInt32 i = 0; i < c.n; ++i)
      want[i] = a[i] * (c.g1s + (double)i * (c.g1e - c.g1s) / c.n) + b[i] * (c.g2s + (double)i * (c.g2e - c.g2s) / c.n);
    std::vector<float> out(c.n), io = a;
    VX::DSP::Mix2Interp(a.data(), b.data(), out.data(), c.g1s, c.g1e, c.g2s, c.g2e, c.n);
    VX::DSP::Mix2Interp(io.data(), b.data(), c.g1s, c.g1e, c.g2s, c.g2e, c.n);
    for (VxUInt32 i = 0; i < c.n; ++i) {
      ASSERT_NEAR(want[i], out[i], 2e-5) << i;
      ASSERT_EQ(out[i], io[i]) << i;
    }
    if (c.g1s == c.g1e && c.g2s == c.g2e) {
      std::vector<float> m(c.n), f = a;
      VX::DSP::Mix2(a.data(), b.data(), m.data(), c.g1s, c.g2s, c.n);
      VX::DSP::Mix2Interp(f.data(), b.data(), c.g1s, c.g2s, c.n);
      EXPECT_EQ(m, out);
      for (VxUInt32 i = 0; i < c.n; ++i) ASSERT_NEAR(want[i], f[i], 2e-6) << i;
    }
  }
  // A ramp from 0 to 1 over 4 frames applies 0, 0.25, 0.5 and 0.75.
  std::vector<float> one(4, 1.0f), zero(4, 0.0f), out(4);
  VX::DSP::Mix2Interp(one.data(), zero.data(), out.data(), 0.0f, 1.0f, 0.0f, 0.0f, 4);
  EXPECT_EQ((std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}), out);
}

// The in-place mixes of a channel with two inputs (Mix3Interp: the vector path for constant gains,
// the frames left over by it, ramps) and with up to eight (MixInterp), against the sum in double.
TEST(Mix3Interp, MixesInPlaceWithRampedOrConstantGains) {
  struct Case {
    const char* name;
    float g[3][2];  // start and end of the channel's own gain and of each input's
    VxUInt32 n;
  };
  const Case cases[] = {
      {"constant, vector path", {{0.5f, 0.5f}, {-2.0f, -2.0f}, {0.25f, 0.25f}}, 64},
      {"constant, 3 frames left over", {{0.9f, 0.9f}, {0.1f, 0.1f}, {-0.3f, -0.3f}}, 35},
      {"all ramped", {{1.0f, 0.0f}, {-1.0f, 3.0f}, {0.0f, 0.5f}}, 1024},
      {"one ramped, odd count", {{0.7f, 0.7f}, {0.2f, 0.2f}, {0.0f, 1.0f}}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> io(c.n), a(c.n), b(c.n);
    for (VxUInt32 i = 0; i < c.n; ++i) {
      io[i] = (float)std::sin(0.05 * i + 0.3);
      a[i] = (float)std::sin(0.1 * i);
      b[i] = (float)std::cos(0.07 * i);
    }
    auto gain = [&](int k, VxUInt32 i) { return c.g[k][0] + (double)i * (c.g[k][1] - c.g[k][0]) / c.n; };
    std::vector<double> want(c.n);
    for (VxUInt32 i = 0; i < c.n; ++i) want[i] = io[i] * gain(0, i) + a[i] * gain(1, i) + b[i] * gain(2, i);
    DSP::Mix3Interp(io.data(), a.data(), b.data(), c.n, c.g[0][0], c.g[0][1], c.g[1][0], c.g[1][1], c.g[2][0],
                    c.g[2][1]);
    for (VxUInt32 i = 0; i < c.n; ++i) ASSERT_NEAR(want[i], io[i], 2e-5) << i;
  }
}

TEST(MixInterp, SumsEveryTermWithItsOwnRamp) {
  for (int terms : {0, 1, 8}) {
    SCOPED_TRACE(terms);
    const VxUInt32 n = 100;
    std::vector<std::vector<float>> in(8, std::vector<float>(n));
    std::vector<float> io(n);
    DSP::MixTerms m;
    m.d0 = 0.8f;
    m.d1 = -0.4f;
    for (int t = 0; t < terms; ++t) {
      for (VxUInt32 i = 0; i < n; ++i) in[t][i] = (float)std::sin(0.01 * (t + 1) * i + t);
      m.in[t] = in[t].data();
      m.g0[t] = 0.1f * (float)t - 0.3f;
      m.g1[t] = 0.5f - 0.05f * (float)t;
    }
    m.n = terms;
    for (VxUInt32 i = 0; i < n; ++i) io[i] = (float)std::cos(0.02 * i);
    std::vector<double> want(n);
    for (VxUInt32 i = 0; i < n; ++i) {
      double acc = io[i] * (m.d0 + (double)i * (m.d1 - m.d0) / n);
      for (int t = 0; t < terms; ++t) acc += in[t][i] * (m.g0[t] + (double)i * (m.g1[t] - m.g0[t]) / n);
      want[i] = acc;
    }
    DSP::MixInterp(io.data(), n, m);
    for (VxUInt32 i = 0; i < n; ++i) ASSERT_NEAR(want[i], io[i], 2e-5) << i;
  }
}

}  // namespace
}  // namespace fxtest
