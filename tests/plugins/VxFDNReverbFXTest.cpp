// The matrix reverb through the plug-in contract: its line lengths per rate, its output against a
// double-precision model of the network, the LFE it leaves alone, the decay coefficients and the
// measured decay, the level ramp, parameters and blocks, and what bad counts, layouts, decay
// times and failed allocations leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EffectTestSupport.h"
#include "ReverbTestSupport.h"
#include "plugins/effects/matrixreverb/VxFDNReverbFX.h"
#include "plugins/effects/matrixreverb/VxFDNReverbFXParams.h"
#include "support/AssertRecorder.h"

namespace fxtest {
namespace {

constexpr VxUInt16 kFrames = 1024;

std::vector<VxUInt8> Block(float in_time, float in_ratio, VxUInt32 in_lines, float in_dryDb, float in_wetDb,
                           float in_pre, bool in_lfe, VxUInt32 in_mode = 0, std::vector<float> in_times = {}) {
  std::vector<VxUInt8> b = PackF32({in_time, in_ratio});
  b.resize(8 + 4);
  std::memcpy(&b[8], &in_lines, 4);
  const std::vector<VxUInt8> levels = PackF32({in_dryDb, in_wetDb, in_pre});
  b.insert(b.end(), levels.begin(), levels.end());
  b.push_back(in_lfe ? 1 : 0);
  VxUInt8 mode[4];
  std::memcpy(mode, &in_mode, 4);
  b.insert(b.end(), mode, mode + 4);
  for (float t : in_times) {
    const std::vector<VxUInt8> f = PackF32({t});
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

struct Matrix {
  Matrix(const std::vector<VxUInt8>& in_block, VxChannelConfig in_config, VxUInt32 in_rate = 48000)
      : block(in_block),
        config(in_config),
        fx(CreateVxMatrixReverbFX, CreateVxMatrixReverbFXParams, block.data(), (VxUInt32)block.size(), in_rate,
           in_config) {}
  CVxFDNReverbFX* Fx() { return static_cast<CVxFDNReverbFX*>(fx.fx); }
  VxFDNReverbFXParams& P() { return static_cast<CVxFDNReverbFXParams*>(fx.params)->m_params; }
  std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& in_signal, VxUInt16 in_valid = kFrames) {
    return RunChannels(fx.fx, config, in_signal, kFrames, in_valid);
  }
  std::vector<VxUInt8> block;
  VxChannelConfig config;
  EffectInstance fx;
};

std::vector<VxUInt32> Lengths(CVxFDNReverbFX* in_fx) {
  return std::vector<VxUInt32>(in_fx->DelayLengths(), in_fx->DelayLengths() + in_fx->NumLines());
}

TEST(MatrixReverb, DefaultLineLengthsPerRate) {
  struct Case {
    VxUInt32 rate, lines;
    std::vector<VxUInt32> lengths;
  } cases[] = {
      {48000, 8, {653, 751, 853, 919, 1009, 1087, 1163, 1193}},
      {44100, 16, {601, 691, 773, 839, 919, 997, 1061, 1093, 1129, 1151, 1171, 1187, 1237, 1283, 1319, 1361}},
  };
  for (const Case& c : cases) {
    Matrix m(Block(4, 2, c.lines, -3, -10, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), c.rate);
    ASSERT_EQ(VX_Success, m.fx.initResult);
    EXPECT_EQ(c.lengths, Lengths(m.Fx())) << c.rate;
  }
  // 32 kHz: 29.90 ms gives 956, then 957, 959 and 961 (= 31 × 31: the bound is the first
  // candidate's root). 16 kHz: 26.55 and 26.91 ms both give 431, kept side by side.
  Matrix m32(Block(4, 2, 16, -3, -10, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), 32000);
  const std::vector<VxUInt32> l32 = Lengths(m32.Fx());
  EXPECT_NE(l32.end(), std::find(l32.begin(), l32.end(), 961u));
  Matrix m16(Block(4, 2, 16, -3, -10, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), 16000);
  const std::vector<VxUInt32> l16 = Lengths(m16.Fx());
  const auto at = std::find(l16.begin(), l16.end(), 431u);
  ASSERT_NE(l16.end(), at);
  EXPECT_EQ(431u, *(at + 1));
}

// The network as described, in double precision: DC blocker, pre-delay, tone correction, lines
// with absorbent filters, Householder feedback shifted by one line, sign-row outputs.
struct MatrixReference {
  std::vector<std::vector<double>> line;
  std::vector<size_t> pos;
  std::vector<double> b0, c, f;
  std::vector<double> pre;
  size_t prePos = 0;
  double R, a, b, x1 = 0, e1 = 0, p1 = 0;
  MatrixReference(const std::vector<VxUInt32>& in_L, double in_T, double in_alpha, double in_fs, size_t in_pre)
      : line(in_L.size()), pos(in_L.size(), 0), b0(in_L.size()), c(in_L.size()), f(in_L.size(), 0.0), pre(in_pre) {
    const size_t n = in_L.size();
    for (size_t i = 0; i < n; ++i) line[i].assign(in_L[i], 0.0);
    double k = 1 - in_alpha * in_alpha;
    const double p = std::log(10.0) / 4 * (-3.0 * in_L[n - 1] / (in_fs * in_T));
    if (p * k > 1) k = 1 / p;
    for (size_t i = 0; i < n; ++i) {
      const double g = std::pow(10.0, -3.0 * in_L[i] / (in_fs * in_T));
      c[i] = std::log(10.0) / 4 * k * std::log10(g);
      b0[i] = g - c[i] * g;
    }
    const double beta = (1 - 1 / in_alpha) / (1 / in_alpha + 1);
    a = 1 / (1 - beta);
    b = -beta / (1 - beta);
    R = 1 - 20 * M_PI / in_fs;
  }
  // One frame: inputs x(c), outputs y(c) for the sign rows given (dry/wet applied by the caller).
  void Step(const std::vector<double>& in_x, const std::vector<const float*>& in_rows, std::vector<double>& out_wet) {
    const size_t n = line.size();
    for (size_t k = 0; k < n; ++k) f[k] = c[k] * f[k] + b0[k] * line[k][pos[k]];
    out_wet.assign(in_rows.size(), 0.0);
    for (size_t ch = 0; ch < in_rows.size(); ++ch)
      for (size_t k = 0; k < n; ++k) out_wet[ch] += in_rows[ch][k] * f[k];
    double x = 0;
    for (double v : in_x) x += v;
    const double e = x - x1 + R * e1;
    x1 = x;
    e1 = e;
    double p = e;
    if (!pre.empty()) {
      p = pre[prePos];
      pre[prePos] = e;
      prePos = (prePos + 1) % pre.size();
    }
    const double u = a * p + b * p1;
    p1 = p;
    double sum = 0;
    for (double v : f) sum += v;
    const double m = -2.0 / n * sum;
    for (size_t k = 0; k < n; ++k) {
      line[k][pos[k]] = u + f[(k + 1) % n] + m;
      pos[k] = (pos[k] + 1) % line[k].size();
    }
  }
};

TEST(MatrixReverb, MatchesADoublePrecisionNetwork) {
  struct Case {
    VxUInt32 lines;
    VxChannelConfig config;
    std::vector<int> rows;  // sign row per channel (16: the LFE vector, 17: the channel-4 vector)
    float pre;
  } cases[] = {
      {8, VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), {0, 1}, 0.01f},
      {4, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER), {0}, 0.0f},
      {16, VxChannelConfig(6, kSpeaker51), {0, 1, 2, 3, 17, 16}, 0.005f},
      {12, VxChannelConfig(5, 0x607), {0, 1, 2, 3, 17}, 0.0f},
      {8, VxChannelConfig(4, 0x603), {0, 1, 2, 16}, 0.0f},  // generic: the last channel takes the LFE vector
  };
  for (const Case& cs : cases) {
    const float dry = 0.5f, wet = 0.25f;
    Matrix m(Block(1.0f, 2.0f, cs.lines, 20 * std::log10(dry), 20 * std::log10(wet), cs.pre, true), cs.config);
    ASSERT_EQ(VX_Success, m.fx.initResult);
    const VxUInt32 C = cs.config.uNumChannels;
    const size_t total = 6 * kFrames;
    std::vector<std::vector<float>> in(C, std::vector<float>(total, 0.0f));
    for (VxUInt32 ch = 0; ch < C; ++ch)
      for (size_t i = 0; i < 300; ++i) in[ch][i] = (float)std::sin(0.05 * (ch + 1) * i);
    const auto out = m.Run(in);
    std::vector<const float*> rows;
    for (int r : cs.rows) rows.push_back(r == 17 ? CVxFDNReverbFX::kOutSignsChannel4 : CVxFDNReverbFX::kOutSigns[r]);
    MatrixReference ref(Lengths(m.Fx()), 1.0, 2.0, 48000, (size_t)(cs.pre * 48000));
    double peak = 0;
    std::vector<double> w;
    for (size_t i = 0; i < total; ++i) {
      std::vector<double> x(C);
      for (VxUInt32 ch = 0; ch < C; ++ch) x[ch] = in[ch][i];
      ref.Step(x, rows, w);
      for (VxUInt32 ch = 0; ch < C; ++ch) {
        const double expected = wet * w[ch] + dry * x[ch];
        peak = std::max(peak, std::fabs(wet * w[ch]));
        ASSERT_NEAR(expected, out[ch][i], 2e-5) << cs.lines << " lines, channel " << ch << ", frame " << i;
      }
    }
    EXPECT_GT(peak, 0.05) << cs.lines;
  }
}

TEST(MatrixReverb, LfeLeftExactlyAsItCameWhenNotProcessed) {
  Matrix m(Block(2, 2, 8, -3, -10, 0, false), VxChannelConfig(6, kSpeaker51));
  std::vector<std::vector<float>> in(6, std::vector<float>(4 * kFrames));
  for (VxUInt32 c = 0; c < 6; ++c)
    for (size_t i = 0; i < in[c].size(); ++i) in[c][i] = (float)std::sin(0.01 * (c + 3) * i);
  const auto out = m.Run(in);
  EXPECT_EQ(5u, m.Fx()->NumProcessedChannels());
  EXPECT_EQ(in[5], out[5]);
  EXPECT_NE(in[4], out[4]);
}

TEST(MatrixReverb, HfRatioOneLeavesNoDampingPoles) {
  Matrix m(Block(2, 1, 8, -3, -10, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  m.Run({std::vector<float>(kFrames), std::vector<float>(kFrames)});
  for (VxUInt32 k = 0; k < 8; ++k) {
    EXPECT_EQ(0.0f, m.Fx()->Pole(k));
    EXPECT_NEAR(std::pow(10.0, -3.0 * m.Fx()->DelayLengths()[k] / (48000 * 2.0)), m.Fx()->InputGain(k), 1e-6);
  }
}

TEST(MatrixReverb, MeasuredDecayAndItsHighFrequencyRatio) {
  auto response = [](float in_ratio) {
    Matrix m(Block(2.0f, in_ratio, 8, -96.3f, 0.0f, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    std::vector<float> x(3 * 48000, 0.0f);
    x[0] = 1.0f;
    return m.Run({x, std::vector<float>(x.size(), 0.0f)});
  };
  const auto flat = response(1.0f);
  const auto damped = response(2.0f);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(2.0, T20(OctaveBand(flat[c], 500, 48000), 48000), 0.2) << c;
    EXPECT_NEAR(2.0, T20(OctaveBand(damped[c], 500, 48000), 48000), 0.2) << c;
    const double t8k = T20(OctaveBand(damped[c], 8000, 48000), 48000);
    EXPECT_GT(t8k, 0.0);
    EXPECT_LT(t8k, 0.75 * T20(OctaveBand(damped[c], 500, 48000), 48000)) << c;
  }
}

TEST(MatrixReverb, LevelsRampAcrossTheMaximumFrames) {
  // Wet −96.3 dB → 0 dB on buffers with half their frames valid: the ramp's step is over the
  // maximum frames, so it reaches about 0.5 within the frame, and the next frame runs at 1. Short
  // custom lines make the network answer inside the first buffer; a run at full wet level from the
  // start gives the wet signal to compare against (the network does not depend on the level).
  const std::vector<float> times = {1.0f, 1.2f, 1.4f, 1.6f};
  Matrix m(Block(1, 1, 4, 0.0f, -96.3f, 0, true, 1, times), VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  Matrix full(Block(1, 1, 4, 0.0f, 0.0f, 0, true, 1, times), VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  const float zeroDb = 0.0f;
  m.fx.params->SetParam(VX_FDNREVERBFXPARAM_WETLEVEL_ID, &zeroDb, 4);
  std::vector<float> x(kFrames, 0.0f);
  x[0] = 1.0f;
  const auto out = m.Run({x}, kFrames / 2);
  const auto ref = full.Run({x}, kFrames / 2);
  const double wet0 = std::pow(10.0, -96.3 * 0.05), delta = (1.0 - wet0) / kFrames;
  int checked = 0;
  for (size_t i = 0; i < kFrames; ++i) {
    const double dryPart = x[i];
    const double wetRef = ref[0][i] - dryPart;
    if (std::fabs(wetRef) < 1e-3) continue;
    const double level = (out[0][i] - dryPart) / wetRef;
    const double expected = i < kFrames / 2 ? wet0 + (i + 1) * delta : 1.0;
    EXPECT_NEAR(expected, level, 1e-3) << i;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(MatrixReverb, ADecayChangeKeepsTheLinesALineCountChangeClearsThem) {
  for (bool bLines : {false, true}) {
    Matrix m(Block(2, 2, 8, -96.3f, 0.0f, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    std::vector<float> x(2 * kFrames, 0.0f);
    x[0] = 1.0f;
    m.Run({x, x});
    if (bLines) {
      const VxUInt32 twelve = 12;
      m.fx.params->SetParam(VX_FDNREVERBFXPARAM_NUMBEROFDELAYS_ID, &twelve, 4);
    } else {
      const float t = 3.0f;
      m.fx.params->SetParam(VX_FDNREVERBFXPARAM_REVERBTIME_ID, &t, 4);
    }
    const std::vector<float> silence(kFrames, 0.0f);
    const auto out = m.Run({silence, silence});
    double peak = 0;
    for (float v : out[0]) peak = std::max(peak, (double)std::fabs(v));
    if (bLines)
      EXPECT_EQ(0.0, peak);  // rebuilt and cleared: nothing left to ring
    else
      EXPECT_GT(peak, 1e-3);  // the reverberation goes on with the new decay
    EXPECT_EQ(bLines ? 12u : 8u, m.Fx()->NumLines());
  }
}

TEST(MatrixReverb, ParametersAndBlocks) {
  CVxFDNReverbFXParams p;
  ASSERT_EQ(VX_Success, p.Init(nullptr, nullptr, 0));
  EXPECT_EQ(4.0f, p.m_params.RTPC.fReverbTime);
  EXPECT_EQ(8u, p.m_params.NonRTPC.uNumberOfDelays);
  EXPECT_TRUE(p.m_params.bDirty);
  p.m_params.bDirty = false;
  const float loud = -200.0f;
  p.SetParam(VX_FDNREVERBFXPARAM_WETLEVEL_ID, &loud, 4);
  EXPECT_NEAR(std::pow(10.0, -96.3 * 0.05), p.m_params.RTPC.fWetLevel, 1e-9);
  EXPECT_FALSE(p.m_params.bDirty);
  const float ms = 31.0f;
  EXPECT_EQ(VX_Success, p.SetParam(VX_FDNREVERBFXPARAM_FIRSTDELAYTIME_ID + 15, &ms, 4));
  EXPECT_EQ(31.0f, p.m_params.NonRTPC.fDelayTime[15]);
  EXPECT_TRUE(p.m_params.bDirty);
  {
    vxtest::AssertRecorder rec;
    const VxFDNReverbFXParams before = p.m_params;
    EXPECT_EQ(VX_InvalidParameter, p.SetParam(24, &ms, 4));
    EXPECT_EQ(VX_InvalidParameter, p.SetParam(-1, &ms, 4));
    EXPECT_EQ(0, std::memcmp(&before, &p.m_params, sizeof before));
  }
  EXPECT_EQ(VX_InvalidParameter, p.SetParam(VX_FDNREVERBFXPARAM_REVERBTIME_ID, nullptr, 4));
  // A custom block: its lines' times are read; the dB levels are not clamped.
  const std::vector<VxUInt8> b = Block(3, 1.5f, 4, -200.0f, -6.0f, 0.02f, false, 1, {10, 11, 12, 13});
  ASSERT_EQ(29u + 16u, b.size());
  ASSERT_EQ(VX_Success, p.SetParamsBlock(b.data(), (VxUInt32)b.size()));
  EXPECT_EQ(3.0f, p.m_params.RTPC.fReverbTime);
  EXPECT_NEAR(1e-10, p.m_params.RTPC.fDryLevel, 1e-12);
  EXPECT_EQ(0u, p.m_params.NonRTPC.uProcessLFE);
  EXPECT_EQ(13.0f, p.m_params.NonRTPC.fDelayTime[3]);
  EXPECT_EQ(31.0f, p.m_params.NonRTPC.fDelayTime[15]);
  // A custom block naming more lines than exist reads at most 16 times.
  vxtest::AssertRecorder rec;
  std::vector<VxUInt8> big = Block(3, 1.5f, 40, 0, 0, 0, true, 1, std::vector<float>(40, 20.0f));
  EXPECT_EQ(VX_Success, p.SetParamsBlock(big.data(), (VxUInt32)big.size()));
  EXPECT_EQ(20.0f, p.m_params.NonRTPC.fDelayTime[15]);
}

TEST(MatrixReverb, LineCountsWithoutARoutineAreRefused) {
  // At Init.
  for (VxUInt32 n : {0u, 3u, 6u, 20u}) {
    Matrix m(Block(2, 2, n, -3, -10, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    EXPECT_EQ(VX_InvalidParameter, m.fx.initResult) << n;
  }
  // In a set-up after a change: the buffer passes as it came, the lines in place stay, and a good
  // count later rebuilds.
  Matrix m(Block(2, 2, 8, -3, -10, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  const VxUInt32 six = 6, twelve = 12;
  m.fx.params->SetParam(VX_FDNREVERBFXPARAM_NUMBEROFDELAYS_ID, &six, 4);
  OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) buf.Channel(0)[i] = buf.Channel(1)[i] = 0.1f;
  const std::vector<float> before = buf.Samples();
  m.fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(before, buf.Samples());
  EXPECT_EQ(8u, m.Fx()->NumLines());
  EXPECT_TRUE(m.P().bDirty);
  m.fx.params->SetParam(VX_FDNREVERBFXPARAM_NUMBEROFDELAYS_ID, &twelve, 4);
  m.fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(12u, m.Fx()->NumLines());
  EXPECT_FALSE(m.P().bDirty);
}

TEST(MatrixReverb, ChannelsFromSixteenOnGetOnlyTheirDrySignal) {
  // A 20-channel anonymous buffer: channels 7 to 18 have zero rows (16 and up past the table), the
  // last takes the LFE vector.
  VxChannelConfig anon;
  anon.SetAnonymous(20);
  Matrix m(Block(1, 2, 16, 0.0f, 0.0f, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  const VxUInt32 sixteen = 16;
  m.fx.params->SetParam(VX_FDNREVERBFXPARAM_NUMBEROFDELAYS_ID, &sixteen, 4);  // set up again with the buffer's layout
  m.config = anon;
  std::vector<std::vector<float>> in(20, std::vector<float>(3 * kFrames, 0.0f));
  for (VxUInt32 c = 0; c < 20; ++c) in[c][c] = 1.0f;
  const auto out = m.Run(in);
  EXPECT_EQ(20u, m.Fx()->NumProcessedChannels());
  for (VxUInt32 c = 7; c < 19; ++c) EXPECT_EQ(in[c], out[c]) << c;
  EXPECT_NE(in[19], out[19]);
  EXPECT_NE(in[0], out[0]);
}

TEST(MatrixReverb, BadDecayTimesAndRatiosKeepTheNetworkStable) {
  const float nan = std::nanf("");
  struct Case {
    float time, ratio;
  } cases[] = {{0.0f, 2.0f}, {-2.0f, 2.0f}, {nan, 2.0f}, {0.05f, 0.2f}, {1.0f, 0.0f}, {1.0f, -3.0f}, {1.0f, nan},
               {0.3f, 50.0f}};
  for (const Case& c : cases) {
    Matrix m(Block(c.time, c.ratio, 8, -3, 0, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    std::vector<float> x(4 * 48000, 0.0f);
    for (size_t i = 0; i < 400; ++i) x[i] = (float)std::sin(0.3 * i);
    const auto out = m.Run({x, x});
    for (VxUInt32 k = 0; k < 8; ++k) EXPECT_LE(std::fabs(m.Fx()->Pole(k)), 0.999f) << c.time << " " << c.ratio;
    double late = 0;
    for (size_t i = 0; i < out[0].size(); ++i) {
      ASSERT_TRUE(std::isfinite(out[0][i])) << c.time << " " << c.ratio << " at " << i;
      if (i > 3 * 48000) late = std::max(late, (double)std::fabs(out[0][i]));
    }
    EXPECT_LT(late, 2.0) << c.time << " " << c.ratio;
  }
}

TEST(MatrixReverb, ExecuteAllocatesNothing) {
  // With every allocation failing from the first Execute on, the output is the same as with
  // memory to spare: the steady frames never ask for any.
  Matrix a(Block(2, 2, 8, -3, -10, 0.01f, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  Matrix b(Block(2, 2, 8, -3, -10, 0.01f, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  b.fx.alloc.FailAfter(0);
  std::vector<float> x(4 * kFrames, 0.0f);
  x[0] = 1.0f;
  const auto ra = a.Run({x, x});
  const auto rb = b.Run({x, x});
  b.fx.alloc.FailAfter(-1);
  EXPECT_EQ(ra, rb);
}

TEST(MatrixReverb, RefusesNonStandardLayoutsAndAllocationFailures) {
  VxChannelConfig ambi;
  ambi.SetAmbisonic(4);
  Matrix a(Block(2, 2, 8, -3, -10, 0, true), ambi);
  EXPECT_EQ(VX_UnsupportedChannelConfig, a.fx.initResult);
  for (int k = 0; k < 3; ++k) {
    TestAllocator alloc;
    const std::vector<VxUInt8> b = Block(2, 2, 8, -3, -10, 0.01f, true);
    auto* params = CreateVxMatrixReverbFXParams(&alloc);
    params->Init(&alloc, b.data(), (VxUInt32)b.size());
    auto* fx = static_cast<CVxFDNReverbFX*>(CreateVxMatrixReverbFX(&alloc));
    VxAudioFormat format;
    format.uSampleRate = 48000;
    format.channelConfig = VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO);
    alloc.FailAfter(k);  // pre-delay, then each group
    EXPECT_EQ(VX_InsufficientMemory, fx->Init(&alloc, nullptr, params, format)) << k;
    // Execute retries the set-up; with memory back it succeeds.
    alloc.FailAfter(-1);
    OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
    fx->Execute(&buf.buffer);
    EXPECT_EQ(8u, fx->NumLines());
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  Matrix m(Block(2, 2, 8, -3, -10, 0, true), VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  VxPluginInfo info;
  m.fx.fx->GetPluginInfo(info);
  EXPECT_FALSE(info.bAcceptsObjectConfig);
  EXPECT_TRUE(info.bIsInPlace);
  EXPECT_EQ(96000u, m.Fx()->TailLength());
}

}  // namespace
}  // namespace fxtest
