// The voice low-pass/high-pass filter: cutoff mapping, designed responses against the analytic
// Butterworth magnitude, the parameter state machine, and the batches against a block-by-block
// reference filter computed here in double precision from the design formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/DspTestSupport.h"
#include "dsp/VxFilterCutoffMapping.h"
#include "dsp/VxMixer.h"
#include "dsp/VxSrcLpHpFilter.h"
#include "lower/VxSpeakerVolumes.h"
#include "lower/VxLEngine.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// Pins the engine's rate and frame size for a test and puts the previous ones back.
struct ScopedRate {
  VxUInt32 uRate, uFrames, uPeriod;
  VxUInt16 uBlocks;
  ScopedRate(VxUInt32 in_uRate, VxUInt32 in_uFrames)
      : uRate(VxAudioLibSettings::g_pipelineCoreFrequency),
        uFrames(VxAudioLibSettings::g_uNumSamplesPerFrame),
        uPeriod(VxAudioLibSettings::g_uLpfUpdatePeriod),
        uBlocks(VxAudioLibSettings::g_uNumBlockToReachTarget) {
    VxAudioLibSettings::SetAudioBufferSettings(in_uRate, in_uFrames);
  }
  ~ScopedRate() {
    VxAudioLibSettings::g_pipelineCoreFrequency = uRate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = uFrames;
    VxAudioLibSettings::g_uLpfUpdatePeriod = uPeriod;
    VxAudioLibSettings::g_uNumBlockToReachTarget = uBlocks;
  }
};

// 1.09^x by the exponent-field trick, written again from its definition.
double RefPowOfBeta(float x) {
  const float t = (float)(x * 1042939.94f) + 1065353216.0f;
  const std::uint32_t u = (std::uint32_t)t;
  const std::uint32_t ue = u & 0xFF800000u, um = (u & 0x007FFFFFu) | 0x3F800000u;
  float e, m;
  std::memcpy(&e, &ue, 4);
  std::memcpy(&m, &um, 4);
  return (double)e * (0.65304345 + m * (0.020805772 + m * 0.32518977));
}
// The mapping written again from its definition.
double RefCutoff(double v, double rate) {
  const double c = v < 30.0 ? 433.33334 * (30.0 - v) + 7000.0 : 16.797443 * RefPowOfBeta((float)(100.0 - v));
  return std::min(c, 0.45 * rate);
}

// Bilinear second-order Butterworth in the float steps of the design (the filter runs on float
// coefficients, so the reference uses the same rounding of the design).
VX::VxBiquadCoefficients RefCoefs(bool in_bLow, double in_fc, double in_rate) {
  const float fc = (float)in_fc, rate = (float)in_rate;
  const float w = 3.1415927f * (fc / rate);
  if (in_bLow) {
    const float C = 1.0f / std::tan(w), s = 1.4142135f * C, q = C * C, a = 1.0f / ((1.0f + s) + q);
    return VX::VxBiquadCoefficients(a, a + a, a, (2.0f * (1.0f - q)) * a, ((1.0f - s) + q) * a);
  }
  const float T = std::tan(w), s = 1.4142135f * T, q = T * T, a = 1.0f / (s + (1.0f + q));
  return VX::VxBiquadCoefficients(a, -2.0f * a, a, 2.0f * a * (q - 1.0f), ((1.0f + q) - s) * a);
}

// |H| of the bilinear Butterworth at f.
double AnalyticGain(bool in_bLow, double f, double fc, double rate) {
  const double r = std::tan(M_PI * f / rate) / std::tan(M_PI * fc / rate);
  return in_bLow ? 1.0 / std::sqrt(1.0 + std::pow(r, 4)) : 1.0 / std::sqrt(1.0 + std::pow(1.0 / r, 4));
}

// Float biquads against the double recursion: low high-pass cutoffs lose ~1e-4 to cancellation
// in the expanded kernels (the scalar build agrees with the vector one far closer). A block run
// with the wrong coefficient set is off by orders of magnitude more.
constexpr double kTol = 3e-4;

// A filter with its state block and a buffer of frames × channels.
struct Voice {
  CVxSrcLpHpFilter filter;
  dsptest::Block block;
  Voice(VxUInt32 in_uChannels, VxUInt16 in_uFrames) : block(VxChannelConfig(in_uChannels, 0), in_uFrames, in_uFrames) {
    EXPECT_EQ(VX_Success, filter.Init(VxChannelConfig(in_uChannels, 0)));
  }
  ~Voice() { filter.Term(); }
};

void RunInPlace(std::vector<Voice*> in_voices) {
  std::vector<CVxSrcLpHpFilter*> f;
  std::vector<VxAudioBuffer*> b;
  for (Voice* v : in_voices) {
    f.push_back(&v->filter);
    b.push_back(&v->block.buffer);
  }
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters((VxUInt32)f.size(), f.data(), nullptr, b.data());
}

// A reference of one filter kind swept from one value to another block by block, the value of
// each block at its end point; memories carried in double.
struct SweepRef {
  bool bLow;
  double rate;
  dsptest::BiquadRef bq{VX::VxBiquadCoefficients()};
  SweepRef(bool in_bLow, double in_rate) : bLow(in_bLow), rate(in_rate) { bq.b0 = 1; bq.b1 = bq.b2 = bq.a1 = bq.a2 = 0; }
  void SetCoefs(double v) {
    const VX::VxBiquadCoefficients c = RefCoefs(bLow, RefCutoff(bLow ? v : 100.0 - v, rate), rate);
    bq.b0 = c.fB0; bq.b1 = c.fB1; bq.b2 = c.fB2; bq.a1 = c.fA1; bq.a2 = c.fA2;
  }
  void Run(std::vector<double>& io_x, double from, double to, unsigned period) {
    const size_t n = io_x.size();
    for (size_t s = 0; s < n; s += period) {
      const size_t len = std::min<size_t>(period, n - s);
      SetCoefs(from + (to - from) * (double)(s + len) / (double)n);
      for (size_t i = s; i < s + len; ++i) io_x[i] = bq.Step(io_x[i]);
    }
  }
};

}  // namespace

TEST(VxSrcLpHpFilterTest, AudioBufferSettingsDeriveThePeriodAndBlocks) {
  struct Case { VxUInt32 rate, frames, period; VxUInt16 blocks; };
  for (const Case& c : {Case{48000, 1024, 128, 8}, Case{44100, 1024, 120, 9}, Case{32000, 1024, 88, 12},
                        Case{24000, 1024, 64, 16}, Case{48000, 512, 128, 4}, Case{48000, 256, 128, 2},
                        // A rate too low for the formula's period keeps the smallest one rather
                        // than dividing by zero.
                        Case{300, 1024, 8, 128}}) {
    ScopedRate r(c.rate, c.frames);
    EXPECT_EQ(c.rate, VxAudioLibSettings::g_pipelineCoreFrequency);
    EXPECT_EQ(c.frames, VxAudioLibSettings::g_uNumSamplesPerFrame);
    EXPECT_EQ(c.period, VxAudioLibSettings::g_uLpfUpdatePeriod) << c.rate;
    EXPECT_EQ(c.blocks, VxAudioLibSettings::g_uNumBlockToReachTarget) << c.rate << " " << c.frames;
  }
}

TEST(VxSrcLpHpFilterTest, CutoffMapping) {
  struct Case { float v; VxUInt32 rate; double hz; double tol; };
  for (const Case& c : {Case{0, 48000, 20000, 0.01}, Case{10, 48000, 15666.67, 0.01}, Case{20, 48000, 11333.33, 0.01},
                        Case{30, 48000, 7015.96, 0.01}, Case{50, 48000, 1246.52, 0.01}, Case{70, 48000, 223.35, 0.01},
                        Case{90, 48000, 39.69, 0.01}, Case{100, 48000, 16.7813, 0.0001}, Case{0.11f, 48000, 19952.33, 0.01},
                        Case{0.2f, 44100, 19845, 0.01}, Case{0, 32000, 14400, 0.01}, Case{0, 24000, 10800, 0.01}}) {
    EXPECT_NEAR(c.hz, VxFilterCutoffMapping::_EvalCutoff(c.v, c.rate), c.tol) << c.v << " @" << c.rate;
  }
  // The two branches do not meet: just below 30 is the line, 30 the power law.
  EXPECT_NEAR(7000.4, VxFilterCutoffMapping::_EvalCutoff(29.999f, 48000), 0.05);
  EXPECT_NEAR(0.99903899, VxFilterCutoffMapping::FastPowOfBeta(0.0f), 1e-7);
  // The approximation stays close to the power over the range callers use.
  for (float x = 0; x <= 70; x += 0.5f)
    EXPECT_NEAR(1.0, VxFilterCutoffMapping::FastPowOfBeta(x) / std::pow(1.09, x), 3e-3) << x;
  // The high-pass value maps through 100 − v.
  ScopedRate r(48000, 1024);
  EXPECT_NEAR(20000.0, VxHpfParamEval::EvalCutoff(100.0f), 0.01);
  EXPECT_NEAR(1246.52, VxHpfParamEval::EvalCutoff(50.0f), 0.01);
}

TEST(VxSrcLpHpFilterTest, DesignedFiltersMatchTheButterworthMagnitude) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  struct Case { bool bLow; float v; };
  for (const Case& c : {Case{true, 10}, Case{true, 30}, Case{true, 50}, Case{true, 70}, Case{false, 30}, Case{false, 50},
                        Case{false, 70}, Case{false, 90}}) {
    const double fc = c.bLow ? VxLpfParamEval::EvalCutoff(c.v) : VxHpfParamEval::EvalCutoff(c.v);
    for (double mult : {0.5, 1.0, 2.0}) {
      const double f = fc * mult;
      if (f > 0.45 * 48000) continue;
      Voice v(1, 1024);
      if (c.bLow) v.filter.SetLPFPar(c.v); else v.filter.SetHPFPar(c.v);
      // Settle, then fit a·sin + b·cos over the last buffers by least squares.
      const int kSettle = 24, kMeasure = 24;
      double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
      for (int k = 0; k < kSettle + kMeasure; ++k) {
        float* p = v.block.Channel(0);
        for (int i = 0; i < 1024; ++i) p[i] = (float)std::sin(2 * M_PI * f * (k * 1024 + i) / 48000.0);
        RunInPlace({&v});
        if (k < kSettle) continue;
        for (int i = 0; i < 1024; ++i) {
          const double t = 2 * M_PI * f * (k * 1024 + i) / 48000.0, s = std::sin(t), co = std::cos(t);
          ss += s * s; cc += co * co; sc += s * co; ys += p[i] * s; yc += p[i] * co;
        }
      }
      const double det = ss * cc - sc * sc;
      const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
      const double measuredDb = 20 * std::log10(std::sqrt(a * a + b * b));
      const double analyticDb = 20 * std::log10(AnalyticGain(c.bLow, f, fc, 48000));
      EXPECT_NEAR(analyticDb, measuredDb, 0.01) << (c.bLow ? "LPF " : "HPF ") << c.v << " at " << f;
      if (mult == 1.0) {
        EXPECT_NEAR(-3.0103, measuredDb, 0.01);
      }
    }
  }
}

TEST(VxSrcLpHpFilterTest, SetterRulesAndSnaps) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  CVxSrcLpHpFilter f;
  // Reset state: bypassed, snap pending, no fade owed.
  EXPECT_TRUE(f.LPFParams().IsBypassed());
  EXPECT_TRUE(f.LPFParams().bSnapToTarget);
  struct Case { float in; float stored; };
  // A NaN would design NaN coefficients and poison the memories for good: it counts as 0.
  for (const Case& c : {Case{-5, 0}, Case{150, 100}, Case{42.5f, 42.5f}, Case{std::nanf(""), 0}}) {
    f.SetLPFPar(c.in);
    EXPECT_EQ(c.stored, f.GetLPFPar());
    f.SetHPFPar(c.in);
    EXPECT_EQ(c.stored, f.GetHPFPar());
  }
  // An equal value does not mark the state dirty.
  f.SetLPFPar(42.5f);
  f.LPFParams().bDirty = 0;
  f.SetLPFPar(42.5f);
  EXPECT_FALSE(f.LPFParams().bDirty);
  f.SetLPFPar(43.0f);
  EXPECT_TRUE(f.LPFParams().bDirty);

  // The first value after construction snaps; 0.1 stays bypassed; 0.11 is active at 19952 Hz.
  for (float v : {0.1f, 0.11f, 60.0f}) {
    Voice vc(2, 1024);
    vc.filter.SetLPFPar(v);
    RunInPlace({&vc});
    const VxBQFParams& p = vc.filter.LPFParams();
    EXPECT_EQ(v, p.fCurrentPar) << v;
    EXPECT_FALSE(p.bSnapToTarget);
    EXPECT_EQ(v <= 0.1f, p.IsBypassed()) << v;
    if (v > 0.1f) {
      const VX::VxBiquadCoefficients c = RefCoefs(true, RefCutoff(v, 48000), 48000);
      EXPECT_NEAR(c.fB0, vc.filter.State()->LPFCoefs.fB0, 1e-6 + std::fabs(c.fB0) * 1e-4) << v;
      EXPECT_NEAR(c.fA1, vc.filter.State()->LPFCoefs.fA1, 1e-5) << v;
    }
  }
  // ChangeChannelConfig and ResetRamp make the next value snap again; Init alone keeps the state.
  {
    Voice vc(1, 1024);
    vc.filter.SetLPFPar(50);
    RunInPlace({&vc});
    vc.filter.SetLPFPar(60);
    EXPECT_FALSE(vc.filter.LPFParams().bSnapToTarget);
    ASSERT_EQ(VX_Success, vc.filter.Init(VxChannelConfig(1, 0)));
    RunInPlace({&vc});
    EXPECT_EQ(60.0f, vc.filter.LPFParams().fCurrentPar);  // swept, not snapped: current reached after
    vc.filter.State()->pLPFMems[0].fY1 = 0.5f;
    vc.filter.ResetRamp();
    EXPECT_TRUE(vc.filter.LPFParams().bSnapToTarget);
    EXPECT_TRUE(vc.filter.HPFParams().bSnapToTarget);
    EXPECT_EQ(0.0f, vc.filter.State()->pLPFMems[0].fY1);
    ASSERT_EQ(VX_Success, vc.filter.ChangeChannelConfig(VxChannelConfig(2, 0)));
    EXPECT_EQ(0.0f, vc.filter.GetLPFPar());
    EXPECT_TRUE(vc.filter.LPFParams().IsBypassed());
    EXPECT_TRUE(vc.filter.LPFParams().bSnapToTarget);
  }
  // Transfer moves the block; the source's Term then frees nothing.
  {
    CVxSrcLpHpFilter a, b;
    ASSERT_EQ(VX_Success, a.Init(VxChannelConfig(2, 0)));
    a.SetHPFPar(30);
    VX::VxInternalBQFState* pState = a.State();
    b.Transfer(a);
    EXPECT_EQ(pState, b.State());
    EXPECT_EQ(nullptr, a.State());
    EXPECT_EQ(30.0f, b.GetHPFPar());
    EXPECT_EQ(2u, b.GetChannelConfig().uNumChannels);
    a.Term();
    b.Term();
  }
}

TEST(VxSrcLpHpFilterTest, InitFailureLeavesNoStateBlock) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  vxtest::FailingMemHooks::Reset();
  vxtest::FailingMemHooks::FailOnCall(1);
  CVxSrcLpHpFilter f;
  EXPECT_EQ(VX_Fail, f.Init(VxChannelConfig(2, 0)));
  EXPECT_FALSE(f.HasState());
  vxtest::FailingMemHooks::FailOnCall(1);
  vxtest::FailingMemHooks::Reset();
  vxtest::FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX_Fail, f.ChangeChannelConfig(VxChannelConfig(1, 0)));
  EXPECT_FALSE(f.HasState());
  vxtest::FailingMemHooks::Reset();
  f.Term();
}

// A sweep within one buffer uses one coefficient set per block, each at its block's end point,
// run through the vector kernels and matching both the double reference and the scalar build.
TEST(VxSrcLpHpFilterTest, SweepUsesOneCoefficientSetPerBlock) {
  vxtest::ScopedMemoryMgr mem;
  struct Case { VxUInt32 rate; unsigned period; unsigned blocks; unsigned lastLen; };
  for (const Case& c : {Case{48000, 128, 8, 128}, Case{44100, 120, 9, 64}}) {
    ScopedRate r(c.rate, 1024);
    ASSERT_EQ(c.period, VxAudioLibSettings::g_uLpfUpdatePeriod);
    ASSERT_EQ(c.blocks, VxAudioLibSettings::g_uNumBlockToReachTarget);
    Voice v(2, 1024);
    v.filter.SetLPFPar(50);
    v.filter.SetHPFPar(20);
    const std::vector<float> warm = dsptest::Noise(2048, 7, 0.5f), sig = dsptest::Noise(2048, 8, 0.5f);
    std::vector<SweepRef> lp(2, SweepRef(true, c.rate)), hp(2, SweepRef(false, c.rate));
    std::vector<VX::VxBiquadMemories> scalarLp(2), scalarHp(2);
    // Buffer 1: steady at 50/20 (snapped). Buffer 2: low-pass 50 → 80, high-pass steady.
    for (int buf = 0; buf < 2; ++buf) {
      const std::vector<float>& in = buf == 0 ? warm : sig;
      std::copy(in.begin(), in.end(), v.block.Data());
      if (buf == 1) v.filter.SetLPFPar(80);
      RunInPlace({&v});
      for (int ch = 0; ch < 2; ++ch) {
        std::vector<double> x(in.begin() + ch * 1024, in.begin() + (ch + 1) * 1024);
        if (buf == 0) lp[ch].Run(x, 50, 50, 1024); else lp[ch].Run(x, 50, 80, c.period);
        hp[ch].Run(x, 20, 20, 1024);
        EXPECT_LT(dsptest::MaxAbsDiff(x.data(), v.block.Channel(ch), 1024), kTol) << c.rate << " buf " << buf << " ch " << ch;
      }
      // The same blocks through the scalar build of the segmented paired kernel.
      std::vector<float> scalarOut(2048);
      std::vector<VX::VxBiquadCoefficients> lpc(c.blocks), hpc(c.blocks);
      std::vector<const VX::VxBiquadCoefficients*> plp(2 * c.blocks), php(2 * c.blocks);
      std::vector<VxUInt32> lens(c.blocks);
      const unsigned nb = buf == 0 ? 1 : c.blocks;
      for (unsigned k = 0; k < nb; ++k) {
        const unsigned s = k * c.period, len = buf == 0 ? 1024 : std::min(c.period, 1024 - s);
        lens[k] = len;
        const float frac = (float)(s + len) / 1024.0f;
        VxBQFParams pl; pl.fCurrentPar = 50; pl.fTargetPar = buf == 0 ? 50.0f : 80.0f;
        VxBQFParams ph; ph.fCurrentPar = 20; ph.fTargetPar = 20;
        lpc[k] = VX::CalculateInterpBiquadCoefficients<VxLpfParamEval>(pl, frac);
        hpc[k] = VX::CalculateInterpBiquadCoefficients<VxHpfParamEval>(ph, frac);
        for (int ch = 0; ch < 2; ++ch) { plp[k * 2 + ch] = &lpc[k]; php[k * 2 + ch] = &hpc[k]; }
      }
      EXPECT_EQ(c.lastLen, buf == 0 ? c.lastLen : lens[nb - 1]);
      const VxReal32* ins[2] = {in.data(), in.data() + 1024};
      VxReal32* outs[2] = {scalarOut.data(), scalarOut.data() + 1024};
      VX::VxBiquadMemories* ml[2] = {&scalarLp[0], &scalarLp[1]};
      VX::VxBiquadMemories* mh[2] = {&scalarHp[0], &scalarHp[1]};
      VX::DspScalar::ProcessPairedInterpBiquadFilter_V4F32(ins, outs, plp.data(), ml, php.data(), mh, lens.data(), nb, 2);
      // arm64 fuses the kernels' multiply-adds and the recursion carries the last-bit
      // differences along, so the builds agree less closely there than on SSE2.
#if defined(__aarch64__)
      const double kBuildsAgree = 5e-5;
#else
      const double kBuildsAgree = 1e-6;
#endif
      EXPECT_LT(dsptest::MaxAbsDiff(scalarOut.data(), v.block.Data(), 2048), kBuildsAgree) << "scalar build, buf " << buf;
    }
    EXPECT_EQ(80.0f, v.filter.LPFParams().fCurrentPar);
    // The stored record is the target's.
    const VX::VxBiquadCoefficients t = VxLpfParamEval::ComputeCoefs(VxLpfParamEval::EvalCutoff(80.0f));
    EXPECT_EQ(t.fA1, v.filter.State()->LPFCoefs.fA1);
  }
}

// 50 → 0: the sweep, four buffers at the value-0 coefficients, one buffer carrying the fade of
// the DC offset, then a plain bypass.
TEST(VxSrcLpHpFilterTest, SweepToBypassCountsDownThenFadesTheOffset) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  Voice v(1, 1024);
  v.filter.SetLPFPar(50);
  SweepRef ref(true, 48000);
  const std::vector<float> dc(1024, 0.25f);
  auto Feed = [&](int k) {
    std::vector<float> in = dsptest::Noise(1024, 100 + k, 0.3f);
    for (int i = 0; i < 1024; ++i) in[i] += dc[i];
    std::copy(in.begin(), in.end(), v.block.Data());
    return in;
  };
  // Steady at 50, then the sweep to 0.
  for (int k = 0; k < 2; ++k) {
    std::vector<float> in = Feed(k);
    if (k == 1) v.filter.SetLPFPar(0);
    RunInPlace({&v});
    std::vector<double> x(in.begin(), in.end());
    ref.Run(x, 50, k == 0 ? 50 : 0, 128);
    EXPECT_LT(dsptest::MaxAbsDiff(x.data(), v.block.Data(), 1024), 1e-5) << k;
  }
  EXPECT_EQ(4, v.filter.LPFParams().iBypassCountdown);
  // Four buffers filtered at 20000 Hz.
  for (int k = 2; k < 6; ++k) {
    EXPECT_FALSE(v.filter.LPFParams().IsBypassed()) << k;
    std::vector<float> in = Feed(k);
    RunInPlace({&v});
    std::vector<double> x(in.begin(), in.end());
    ref.Run(x, 0, 0, 1024);
    EXPECT_LT(dsptest::MaxAbsDiff(x.data(), v.block.Data(), 1024), 1e-5) << k;
  }
  EXPECT_TRUE(v.filter.LPFParams().IsBypassed());
  EXPECT_FALSE(v.filter.LPFParams().IsDcRemoved());
  // The fade: sample i gets d × (1 − (i + 1)/N), d the last output minus the last input.
  const double d = ref.bq.y1 - ref.bq.x1;
  EXPECT_NE(0.0, d);
  {
    std::vector<float> in = Feed(6);
    RunInPlace({&v});
    for (int i = 0; i < 1024; ++i)
      ASSERT_NEAR(in[i] + d * (1.0 - (i + 1) / 1024.0), v.block.Data()[i], 1e-6) << i;
    EXPECT_TRUE(v.filter.LPFParams().IsDcRemoved());
    EXPECT_EQ(v.block.Data()[1023], v.filter.State()->pLPFMems[0].fY1);
    EXPECT_EQ(v.block.Data()[1022], v.filter.State()->pLPFMems[0].fX2);
  }
  // Plain bypass.
  std::vector<float> in = Feed(7);
  RunInPlace({&v});
  EXPECT_EQ(0.0, dsptest::MaxAbsDiff(in.data(), v.block.Data(), 1024));
}

// A filter leaving bypass starts from the signal that passed it: a DC level goes through a
// low-pass unchanged from the first sample on (no click). A snap to a bypass value owes a zero fade.
TEST(VxSrcLpHpFilterTest, TurningActiveFromBypassStartsFromTheSignal) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  for (bool bLow : {true, false}) {
    Voice v(1, 1024);
    if (bLow) v.filter.SetLPFPar(0.05f); else v.filter.SetHPFPar(0.05f);
    for (int k = 0; k < 2; ++k) {
      std::fill(v.block.Data(), v.block.Data() + 1024, 0.5f);
      RunInPlace({&v});
      EXPECT_EQ(0.5f, v.block.Data()[0]) << "bypassed, nothing added";
    }
    if (bLow) v.filter.SetLPFPar(40); else v.filter.SetHPFPar(5);
    std::fill(v.block.Data(), v.block.Data() + 1024, 0.5f);
    RunInPlace({&v});
    EXPECT_FALSE((bLow ? v.filter.LPFParams() : v.filter.HPFParams()).IsBypassed());
    // A low-pass passes DC; a 5 % high-pass starts where a filter that had always run would be
    // (its history a DC it had already removed is not ours to match: only the first sample).
    if (bLow) {
      for (int i = 0; i < 1024; ++i) ASSERT_NEAR(0.5, v.block.Data()[i], 1e-4) << i;
    } else {
      ASSERT_NEAR(0.5, v.block.Data()[0], 0.02);
    }
  }
}

// A filter bypassed for several buffers is told apart from its flags alone; each kind of change
// to it is still seen in the very next buffer, beside neighbours that stay bypassed.
TEST(VxSrcLpHpFilterTest, ASteadyBypassedFilterSeesEachChangeInTheNextBuffer) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  struct Case {
    const char* name;
    float lp, hp;  // set after the steady buffers
    bool bResetRamp;
  };
  const Case cases[] = {
      {"low-pass set", 40, 0, false},      {"high-pass set", 0, 30, false},
      {"both set", 60, 20, false},         {"set within bypass values", 0.05f, 0.08f, false},
      {"ramp reset, low-pass set", 40, 0, true},
  };
  const unsigned kCh = 2;
  std::vector<std::unique_ptr<Voice>> changed, steady;
  std::vector<Voice*> batch;
  for (size_t j = 0; j < std::size(cases); ++j) {
    changed.emplace_back(new Voice(kCh, 1024));
    steady.emplace_back(new Voice(kCh, 1024));
    batch.push_back(changed.back().get());
    batch.push_back(steady.back().get());
  }
  std::vector<std::vector<float>> last(batch.size());
  auto Feed = [&](int k) {
    for (size_t v = 0; v < batch.size(); ++v) {
      last[v] = dsptest::Noise(1024 * kCh, 500 + 20 * (int)v + k, 0.5f);
      std::copy(last[v].begin(), last[v].end(), batch[v]->block.Data());
    }
  };
  for (int k = 0; k < 3; ++k) {
    Feed(k);
    RunInPlace(batch);
    for (size_t v = 0; v < batch.size(); ++v)
      ASSERT_EQ(0.0, dsptest::MaxAbsDiff(last[v].data(), batch[v]->block.Data(), 1024 * kCh)) << v << " buf " << k;
  }
  const std::vector<std::vector<float>> prev = last;
  for (size_t j = 0; j < std::size(cases); ++j) {
    if (cases[j].bResetRamp) changed[j]->filter.ResetRamp();
    changed[j]->filter.SetLPFPar(cases[j].lp);
    changed[j]->filter.SetHPFPar(cases[j].hp);
  }
  Feed(3);
  RunInPlace(batch);
  for (size_t j = 0; j < std::size(cases); ++j) {
    const Case& c = cases[j];
    const size_t v = 2 * j;
    const bool bLpOn = c.lp > 0.1f, bHpOn = c.hp > 0.1f;
    EXPECT_EQ(!bLpOn, changed[j]->filter.LPFParams().IsBypassed()) << c.name;
    EXPECT_EQ(!bHpOn, changed[j]->filter.HPFParams().IsBypassed()) << c.name;
    for (unsigned ch = 0; ch < kCh; ++ch) {
      const float* pIn = last[v].data() + ch * 1024;
      std::vector<double> x(pIn, pIn + 1024);
      // A bypassed filter's memories followed the previous buffer; a ramp reset zeroes them and
      // snaps to the new value.
      SweepRef lp(true, 48000), hp(false, 48000);
      for (SweepRef* f : {&lp, &hp}) {
        if (c.bResetRamp) continue;
        f->bq.x1 = f->bq.y1 = prev[v][ch * 1024 + 1023];
        f->bq.x2 = f->bq.y2 = prev[v][ch * 1024 + 1022];
      }
      if (bLpOn) lp.Run(x, c.bResetRamp ? c.lp : 0.0f, c.lp, 128);
      if (bHpOn) hp.Run(x, c.bResetRamp ? c.hp : 0.0f, c.hp, 128);
      EXPECT_LT(dsptest::MaxAbsDiff(x.data(), changed[j]->block.Channel(ch), 1024), kTol) << c.name << " ch " << ch;
      if (!bLpOn && !bHpOn) {
        EXPECT_EQ(0.0, dsptest::MaxAbsDiff(pIn, changed[j]->block.Channel(ch), 1024)) << c.name;
        EXPECT_EQ(pIn[1023], changed[j]->filter.State()->pLPFMems[ch].fX1) << c.name;
        EXPECT_EQ(pIn[1022], changed[j]->filter.State()->pHPFMems[ch].fY2) << c.name;
      }
      // The neighbour passes unchanged; its memories follow this buffer.
      const float* pSteadyIn = last[v + 1].data() + ch * 1024;
      EXPECT_EQ(0.0, dsptest::MaxAbsDiff(pSteadyIn, steady[j]->block.Channel(ch), 1024)) << c.name;
      const VX::VxBiquadMemories& m = steady[j]->filter.State()->pHPFMems[ch];
      EXPECT_EQ(pSteadyIn[1022], m.fY2);
      EXPECT_EQ(pSteadyIn[1023], m.fY1);
      EXPECT_EQ(pSteadyIn[1022], m.fX2);
      EXPECT_EQ(pSteadyIn[1023], m.fX1);
    }
  }
}

// A pending update settled ahead of the batch (SettleSteadyBypassed, the early mix's question)
// leaves the filter as the batch would leave it, when that update leaves both pairs bypassed
// with no fade owed: the same parameter states and, once it follows the buffer, the same
// memories, and the buffer passes unchanged. Any other pending update is left to the batch,
// the filter untouched.
TEST(VxSrcLpHpFilterTest, ASettledUpdateLeavesTheFilterAsTheBatchLeavesIt) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  struct Case {
    const char* name;
    float lpBefore;     // set and run through a batch first (-1: a new filter, nothing run)
    float lp, hp;       // then set
    bool bResetRamp;    // and the ramp reset
    bool bSettles;
  };
  const Case cases[] = {
      {"new filter", -1, 0, 0, false, true},
      {"new filter, low-pass set", -1, 40, 0, false, false},
      {"new filter, high-pass set", -1, 0, 30, false, false},
      {"steady, set within bypass values", 0, 0.05f, 0.08f, false, true},
      {"steady, ramp reset", 0, 0, 0, true, true},
      {"steady, low-pass set", 0, 40, 0, false, false},
      {"active low-pass set to bypass (fade owed)", 40, 0, 0, false, false},
      {"active low-pass, ramp reset to bypass", 40, 0, 0, true, false},
  };
  const unsigned kCh = 2;
  for (const Case& c : cases) {
    Voice settled(kCh, 1024), batched(kCh, 1024);
    for (Voice* v : {&settled, &batched}) {
      if (c.lpBefore >= 0.0f) {
        v->filter.SetLPFPar(c.lpBefore);
        const std::vector<float> x = dsptest::Noise(1024 * kCh, 900, 0.5f);
        std::copy(x.begin(), x.end(), v->block.Data());
        RunInPlace({v});
        RunInPlace({v});
      }
      if (c.bResetRamp) v->filter.ResetRamp();
      v->filter.SetLPFPar(c.lp);
      v->filter.SetHPFPar(c.hp);
    }
    const VxBQFParams lpBefore = settled.filter.LPFParams(), hpBefore = settled.filter.HPFParams();
    const auto Same = [](const VxBQFParams& a, const VxBQFParams& b) {
      return a.fCurrentPar == b.fCurrentPar && a.fTargetPar == b.fTargetPar && a.iBypassCountdown == b.iBypassCountdown &&
             a.bDirty == b.bDirty && a.bSnapToTarget == b.bSnapToTarget && a.bBypassed == b.bBypassed &&
             a.bDcRemoved == b.bDcRemoved;
    };
    const std::vector<float> x = dsptest::Noise(1024 * kCh, 901, 0.5f);
    for (Voice* v : {&settled, &batched}) std::copy(x.begin(), x.end(), v->block.Data());
    ASSERT_EQ(c.bSettles, settled.filter.SettleSteadyBypassed()) << c.name;
    if (!c.bSettles) {
      EXPECT_TRUE(Same(lpBefore, settled.filter.LPFParams())) << c.name;
      EXPECT_TRUE(Same(hpBefore, settled.filter.HPFParams())) << c.name;
      continue;
    }
    EXPECT_TRUE(settled.filter.IsSteadyBypassed()) << c.name;
    EXPECT_TRUE(settled.filter.SettleSteadyBypassed()) << c.name;  // nothing left to settle
    settled.filter.FollowSteadilyBypassed(settled.block.buffer);
    RunInPlace({&batched});
    EXPECT_EQ(0.0, dsptest::MaxAbsDiff(x.data(), batched.block.Data(), 1024 * kCh)) << c.name;
    EXPECT_TRUE(Same(settled.filter.LPFParams(), batched.filter.LPFParams())) << c.name;
    EXPECT_TRUE(Same(settled.filter.HPFParams(), batched.filter.HPFParams())) << c.name;
    EXPECT_EQ(0, std::memcmp(settled.filter.State()->pLPFMems, batched.filter.State()->pLPFMems,
                             2 * kCh * sizeof(VX::VxBiquadMemories)))
        << c.name;
  }
}

// The steady-bypass memory follow: the records sit at a cache-line offset of a 16-byte-aligned
// block, and each channel's records take the last two samples of its input, deferred 16-bit or
// float, in a batch long enough for the walk to look ahead (and with a buffer narrower than its
// filter), in place and out of place.
TEST(VxSrcLpHpFilterTest, ASteadyBypassedFilterFollowsDeferredAndFloatInputs) {
  ScopedRate r(48000, 64);
  vxtest::ScopedMemoryMgr mem;
  struct Case {
    VxUInt32 uBufCh, uFilterCh;
    bool bDeferred;
  };
  const Case cases[] = {{1, 1, true}, {2, 2, true}, {1, 2, true}, {1, 1, false}, {2, 2, false},
                        {1, 2, false}, {2, 6, true}, {3, 3, false}, {2, 2, true}};
  const VxUInt16 kFrames = 64;
  for (bool bInPlace : {true, false}) {
    std::vector<std::unique_ptr<CVxSrcLpHpFilter>> filters;
    std::vector<std::unique_ptr<dsptest::Block>> blocks, outs;
    std::vector<std::vector<std::int16_t>> frames;
    std::vector<CVxSrcLpHpFilter*> pf;
    std::vector<const VxAudioBuffer*> pin;
    std::vector<VxAudioBuffer*> pout;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      filters.emplace_back(new CVxSrcLpHpFilter);
      ASSERT_EQ(VX_Success, filters.back()->Init(VxChannelConfig(c.uFilterCh, 0)));
      VX::VxInternalBQFState* pState = filters.back()->State();
      EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(pState) % 16) << i;
      EXPECT_EQ(pState->pLPFMems, pState->LPFMemsAt()) << i;
      EXPECT_EQ(pState->pLPFMems + c.uFilterCh, pState->pHPFMems) << i;
      blocks.emplace_back(new dsptest::Block(VxChannelConfig(c.uBufCh, 0), kFrames, kFrames));
      outs.emplace_back(new dsptest::Block(VxChannelConfig(c.uBufCh, 0), kFrames, kFrames));
      frames.emplace_back((size_t)kFrames * c.uBufCh);
      pf.push_back(filters.back().get());
      pin.push_back(&blocks.back()->buffer);
      pout.push_back(bInPlace ? &blocks.back()->buffer : &outs.back()->buffer);
    }
    for (int k = 0; k < 3; ++k) {
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<float> x = dsptest::Noise((size_t)kFrames * c.uBufCh, 70 + 13 * (int)i + k, 0.9f);
        for (size_t n = 0; n < x.size(); ++n) frames[i][n] = (std::int16_t)(x[n] * 32767.0f);
        if (c.bDeferred) {
          blocks[i]->buffer.SetPendingI16(frames[i].data());
        } else {
          for (VxUInt32 ch = 0; ch < c.uBufCh; ++ch)
            for (VxUInt32 f = 0; f < kFrames; ++f) blocks[i]->Channel(ch)[f] = x[(size_t)ch * kFrames + f];
        }
      }
      // The expected memories, read before the batch (an in-place batch leaves a deferred
      // input deferred).
      std::vector<std::vector<float>> tail(std::size(cases));
      for (size_t i = 0; i < std::size(cases); ++i)
        for (VxUInt32 ch = 0; ch < cases[i].uBufCh; ++ch) {
          tail[i].push_back(blocks[i]->buffer.SampleAt(ch, kFrames - 2));
          tail[i].push_back(blocks[i]->buffer.SampleAt(ch, kFrames - 1));
        }
      CVxSrcLpHpFilter::ExecuteSrcLpHpFilters((VxUInt32)pf.size(), pf.data(), bInPlace ? nullptr : pin.data(),
                                              pout.data());
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(k == 0 || filters[i]->IsSteadyBypassed()) << i;
        const VX::VxInternalBQFState* pState = filters[i]->State();
        for (VxUInt32 ch = 0; ch < c.uBufCh; ++ch) {
          if (c.bDeferred) {
            const float x2 = (float)frames[i][(size_t)(kFrames - 2) * c.uBufCh + ch] * (1.0f / 32768.0f);
            const float x1 = (float)frames[i][(size_t)(kFrames - 1) * c.uBufCh + ch] * (1.0f / 32768.0f);
            EXPECT_EQ(x2, tail[i][2 * ch]) << i;
            EXPECT_EQ(x1, tail[i][2 * ch + 1]) << i;
          }
          for (const VX::VxBiquadMemories* m : {&pState->pLPFMems[ch], &pState->pHPFMems[ch]}) {
            EXPECT_EQ(tail[i][2 * ch], m->fX2) << i << " ch " << ch << " buf " << k << (bInPlace ? " in place" : "");
            EXPECT_EQ(tail[i][2 * ch], m->fY2) << i << " ch " << ch << " buf " << k;
            EXPECT_EQ(tail[i][2 * ch + 1], m->fX1) << i << " ch " << ch << " buf " << k;
            EXPECT_EQ(tail[i][2 * ch + 1], m->fY1) << i << " ch " << ch << " buf " << k;
          }
        }
        // The records of the filter's channels past the buffer's stay as they were: zero.
        for (VxUInt32 ch = c.uBufCh; ch < c.uFilterCh; ++ch)
          for (const VX::VxBiquadMemories* m : {&pState->pLPFMems[ch], &pState->pHPFMems[ch]})
            EXPECT_TRUE(m->fX1 == 0.0f && m->fX2 == 0.0f && m->fY1 == 0.0f && m->fY2 == 0.0f) << i << " ch " << ch;
        if (!bInPlace) blocks[i]->buffer.DropPendingI16();
      }
    }
    for (auto& f : filters) f->Term();
  }
}

TEST(VxSrcLpHpFilterTest, BatchesSortAndRunEveryKind) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  // None: nothing happens (null arrays are not read).
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(0, nullptr, nullptr, nullptr);

  // All bypassed in place: unchanged, memories the last two samples.
  {
    Voice a(2, 1024), b(1, 1024);
    const std::vector<float> na = dsptest::Noise(2048, 1), nb = dsptest::Noise(1024, 2);
    std::copy(na.begin(), na.end(), a.block.Data());
    std::copy(nb.begin(), nb.end(), b.block.Data());
    RunInPlace({&a, &b});
    EXPECT_EQ(0.0, dsptest::MaxAbsDiff(na.data(), a.block.Data(), 2048));
    EXPECT_EQ(0.0, dsptest::MaxAbsDiff(nb.data(), b.block.Data(), 1024));
    for (int ch = 0; ch < 2; ++ch) {
      for (const VX::VxBiquadMemories* m : {&a.filter.State()->pLPFMems[ch], &a.filter.State()->pHPFMems[ch]}) {
        EXPECT_EQ(na[ch * 1024 + 1022], m->fX2);
        EXPECT_EQ(na[ch * 1024 + 1022], m->fY2);
        EXPECT_EQ(na[ch * 1024 + 1023], m->fX1);
        EXPECT_EQ(na[ch * 1024 + 1023], m->fY1);
      }
    }
    EXPECT_TRUE(a.block.GuardsIntact());
  }
  // Out of place, all bypassed: copies.
  {
    Voice a(3, 1024);
    dsptest::Block out(VxChannelConfig(3, 0), 1024, 1024);
    const std::vector<float> na = dsptest::Noise(3072, 3);
    std::copy(na.begin(), na.end(), a.block.Data());
    CVxSrcLpHpFilter* f = &a.filter;
    const VxAudioBuffer* in = &a.block.buffer;
    VxAudioBuffer* o = &out.buffer;
    CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(1, &f, &in, &o);
    EXPECT_EQ(0.0, dsptest::MaxAbsDiff(na.data(), out.Data(), 3072));
    EXPECT_TRUE(out.GuardsIntact());
  }
  // Low-pass-only, high-pass-only, both, steady and moving, one channel count each, in one call:
  // each equals its own reference.
  {
    struct FilterSetting { unsigned ch; float lp0, hp0, lp1, hp1; };
    const std::vector<FilterSetting> settings = {{1, 60, 0, 60, 0}, {2, 0, 40, 0, 40}, {1, 30, 30, 30, 30}, {2, 70, 0, 40, 0},
                                     {1, 0, 10, 0, 60}, {3, 20, 50, 60, 10}, {2, 0, 0, 0, 0},  {1, 50, 0, 50, 0},
                                     // The high-pass moves within bypass values: the steady
                                     // low-pass runs in the interpolated single list.
                                     {2, 50, 0.05f, 50, 0.08f}};
    std::vector<std::unique_ptr<Voice>> voices;
    std::vector<Voice*> pv;
    std::vector<std::vector<SweepRef>> lp, hp;
    for (const FilterSetting& s : settings) {
      voices.emplace_back(new Voice(s.ch, 1024));
      voices.back()->filter.SetLPFPar(s.lp0);
      voices.back()->filter.SetHPFPar(s.hp0);
      pv.push_back(voices.back().get());
      lp.emplace_back(s.ch, SweepRef(true, 48000));
      hp.emplace_back(s.ch, SweepRef(false, 48000));
    }
    for (int buf = 0; buf < 3; ++buf) {
      std::vector<std::vector<float>> ins;
      for (size_t j = 0; j < settings.size(); ++j) {
        const FilterSetting& s = settings[j];
        if (buf == 1) { voices[j]->filter.SetLPFPar(s.lp1); voices[j]->filter.SetHPFPar(s.hp1); }
        ins.push_back(dsptest::Noise(1024 * s.ch, 40 + 10 * j + buf, 0.5f));
        std::copy(ins[j].begin(), ins[j].end(), voices[j]->block.Data());
      }
      RunInPlace(pv);
      for (size_t j = 0; j < settings.size(); ++j) {
        const FilterSetting& s = settings[j];
        const float lpFrom = buf <= 1 ? s.lp0 : s.lp1, lpTo = buf == 0 ? s.lp0 : s.lp1;
        const float hpFrom = buf <= 1 ? s.hp0 : s.hp1, hpTo = buf == 0 ? s.hp0 : s.hp1;
        for (unsigned ch = 0; ch < s.ch; ++ch) {
          std::vector<double> x(ins[j].begin() + ch * 1024, ins[j].begin() + (ch + 1) * 1024);
          if (lpFrom > 0.1f || lpTo > 0.1f) lp[j][ch].Run(x, lpFrom, lpTo, 128);
          else lp[j][ch].bq.x1 = lp[j][ch].bq.y1 = x[1023], lp[j][ch].bq.x2 = lp[j][ch].bq.y2 = x[1022];
          if (hpFrom > 0.1f || hpTo > 0.1f) {
            // The high-pass history of a filter that was bypassed follows the signal into it.
            if (hpFrom <= 0.1f) { hp[j][ch].bq.x1 = hp[j][ch].bq.y1 = x[1023]; }
            hp[j][ch].Run(x, hpFrom, hpTo, 128);
          }
          EXPECT_LT(dsptest::MaxAbsDiff(x.data(), voices[j]->block.Channel(ch), 1024), kTol)
              << "input " << j << " ch " << ch << " buf " << buf;
        }
      }
    }
  }
}

TEST(VxSrcLpHpFilterTest, DcRemovalBesideAPartnersSweepUsesTheSameBlocks) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  // The low-pass counts down to bypass while the high-pass is steady, then in the fade buffer
  // the high-pass sweeps 20 → 60.
  Voice v(2, 1024);
  v.filter.SetLPFPar(40);
  v.filter.SetHPFPar(20);
  std::vector<SweepRef> lp(2, SweepRef(true, 48000)), hp(2, SweepRef(false, 48000));
  std::vector<float> in;
  auto Feed = [&](int k) {
    in = dsptest::Noise(2048, 300 + k, 0.4f);
    std::copy(in.begin(), in.end(), v.block.Data());
  };
  for (int k = 0; k < 6; ++k) {
    Feed(k);
    if (k == 1) v.filter.SetLPFPar(0);
    RunInPlace({&v});
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<double> x(in.begin() + ch * 1024, in.begin() + (ch + 1) * 1024);
      lp[ch].Run(x, k == 0 ? 40 : (k == 1 ? 40 : 0), k == 0 ? 40 : 0, 128);
      hp[ch].Run(x, 20, 20, 1024);
    }
  }
  ASSERT_TRUE(v.filter.LPFParams().IsBypassed());
  ASSERT_FALSE(v.filter.LPFParams().IsDcRemoved());
  Feed(6);
  v.filter.SetHPFPar(60);
  RunInPlace({&v});
  for (int ch = 0; ch < 2; ++ch) {
    const double d = lp[ch].bq.y1 - lp[ch].bq.x1;
    std::vector<double> x(in.begin() + ch * 1024, in.begin() + (ch + 1) * 1024);
    for (int i = 0; i < 1024; ++i) x[i] += d * (1.0 - (i + 1) / 1024.0);
    hp[ch].Run(x, 20, 60, 128);
    EXPECT_LT(dsptest::MaxAbsDiff(x.data(), v.block.Channel(ch), 1024), kTol) << ch;
  }
  EXPECT_TRUE(v.filter.LPFParams().IsDcRemoved());
  EXPECT_EQ(60.0f, v.filter.HPFParams().fCurrentPar);
  const VX::VxBiquadCoefficients t = VxHpfParamEval::ComputeCoefs(VxHpfParamEval::EvalCutoff(60.0f));
  EXPECT_EQ(t.fA2, v.filter.State()->HPFCoefs.fA2);
}

TEST(VxSrcLpHpFilterTest, LargestBatchAndBrokenPreconditions) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  const VxUInt32 kInputs = 65535;
  std::vector<CVxSrcLpHpFilter> filters(kInputs);
  std::vector<float> data(kInputs * 8);
  std::vector<VxAudioBuffer> bufs(kInputs);
  std::vector<CVxSrcLpHpFilter*> pf(kInputs);
  std::vector<VxAudioBuffer*> pb(kInputs);
  for (VxUInt32 i = 0; i < kInputs; ++i) {
    ASSERT_EQ(VX_Success, filters[i].Init(VxChannelConfig(1, 0)));
    if (i % 3 == 0) filters[i].SetLPFPar(50);
    for (int n = 0; n < 8; ++n) data[i * 8 + n] = n == 0 ? 1.0f : 0.0f;
    bufs[i].AttachContiguousDeinterleavedData(&data[i * 8], 8, 8, VxChannelConfig(1, 0));
    pf[i] = &filters[i];
    pb[i] = &bufs[i];
  }
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(kInputs, pf.data(), nullptr, pb.data());
  // Every input ran: filtered ones carry the impulse response, bypassed ones the impulse.
  const VX::VxBiquadCoefficients c = VxLpfParamEval::ComputeCoefs(VxLpfParamEval::EvalCutoff(50.0f));
  for (VxUInt32 i = 0; i < kInputs; ++i) {
    ASSERT_FLOAT_EQ(i % 3 == 0 ? c.fB0 : 1.0f, data[i * 8]) << i;
    ASSERT_EQ(i % 3 == 0, filters[i].LPFParams().fCurrentPar == 50.0f) << i;
  }
  {
    vxtest::AssertRecorder rec;
    VxAudioBuffer odd;
    odd.AttachContiguousDeinterleavedData(&data[0], 12, 12, VxChannelConfig(1, 0));
    VxAudioBuffer* po = &odd;
    const float before = data[0];
    CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(1, pf.data(), nullptr, &po);
    EXPECT_TRUE(rec.Saw("% 8"));
    EXPECT_EQ(before, data[0]);
  }
  {
    // A filter without its state block is left out of the batch (and reported), never read.
    vxtest::AssertRecorder rec;
    filters[1].Term();
    data[8] = 0.75f;
    CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(3, pf.data(), nullptr, pb.data());
    EXPECT_TRUE(rec.Saw("pState != nullptr"));
    EXPECT_EQ(0.75f, data[8]);
    EXPECT_FALSE(filters[1].HasState());
  }
  for (auto& f : filters) f.Term();
}

// More inputs than 16-bit indices count (as many voices as a big scene has): every input is
// filtered, none is left out, and each one's output and memories carry over to its next buffer.
// Input i runs bypassed, low-pass only, high-pass only or both, at a value of its own; the
// reference is the double-precision recursion with the designed coefficients.
TEST(VxSrcLpHpFilterTest, BatchesOfMoreThan65535InputsFilterEveryInput) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  const VxUInt32 kInputs = 65536 + 37;
  const VxUInt32 kFrames = 16;
  std::vector<CVxSrcLpHpFilter> filters(kInputs);
  std::vector<float> data((size_t)kInputs * kFrames);
  std::vector<VxAudioBuffer> bufs(kInputs);
  std::vector<CVxSrcLpHpFilter*> pf(kInputs);
  std::vector<VxAudioBuffer*> pb(kInputs);
  struct Ref {
    bool bLp = false, bHp = false;
    dsptest::BiquadRef lp{VX::VxBiquadCoefficients()}, hp{VX::VxBiquadCoefficients()};
  };
  std::vector<Ref> refs(kInputs);
  auto Load = [](dsptest::BiquadRef& io_bq, const VX::VxBiquadCoefficients& in_c) {
    io_bq.b0 = in_c.fB0; io_bq.b1 = in_c.fB1; io_bq.b2 = in_c.fB2; io_bq.a1 = in_c.fA1; io_bq.a2 = in_c.fA2;
  };
  for (VxUInt32 i = 0; i < kInputs; ++i) {
    ASSERT_EQ(VX_Success, filters[i].Init(VxChannelConfig(1, 0)));
    const float v = 20.0f + (float)(i % 61);
    Ref& ref = refs[i];
    ref.bLp = i % 4 == 1 || i % 4 == 3;
    ref.bHp = i % 4 == 2 || i % 4 == 3;
    if (ref.bLp) {
      filters[i].SetLPFPar(v);
      Load(ref.lp, RefCoefs(true, RefCutoff(v, 48000), 48000));
    }
    if (ref.bHp) {
      filters[i].SetHPFPar(v);
      Load(ref.hp, RefCoefs(false, RefCutoff(100.0 - v, 48000), 48000));
    }
    bufs[i].AttachContiguousDeinterleavedData(&data[(size_t)i * kFrames], kFrames, kFrames, VxChannelConfig(1, 0));
    pf[i] = &filters[i];
    pb[i] = &bufs[i];
  }
  for (int buf = 0; buf < 2; ++buf) {
    const std::vector<float> in = dsptest::Noise(data.size(), 4000 + buf, 0.5f);
    std::copy(in.begin(), in.end(), data.begin());
    CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(kInputs, pf.data(), nullptr, pb.data());
    VxUInt32 uWrong = 0, uFirstWrong = kInputs;
    for (VxUInt32 i = 0; i < kInputs; ++i) {
      double want[kFrames];
      for (VxUInt32 n = 0; n < kFrames; ++n) {
        double x = in[(size_t)i * kFrames + n];
        if (refs[i].bLp) x = refs[i].lp.Step(x);
        if (refs[i].bHp) x = refs[i].hp.Step(x);
        want[n] = x;
      }
      if (!(dsptest::MaxAbsDiff(want, &data[(size_t)i * kFrames], kFrames) < kTol)) {
        if (uWrong++ == 0) uFirstWrong = i;
      }
    }
    EXPECT_EQ(0u, uWrong) << "buffer " << buf << ", first wrong input " << uFirstWrong;
  }

  // The mixing form: every input, the last ones too, reaches the one output. Bypassed inputs of
  // k + 1 at frame k through unit gains sum to exactly kInputs × (k + 1) (integers, exact in float).
  for (auto& f : filters) f.Term();
  std::vector<CVxSrcLpHpFilter> bypassed(kInputs);
  for (VxUInt32 i = 0; i < kInputs; ++i) {
    ASSERT_EQ(VX_Success, bypassed[i].Init(VxChannelConfig(1, 0)));
    pf[i] = &bypassed[i];
  }
  std::vector<VxRamp> ramps(kInputs);
  const float aUnit[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<const VxReal32*> pUnit(kInputs, aUnit);
  std::vector<const VxAudioBuffer*> pIn(pb.begin(), pb.end());
  dsptest::Block out(VxChannelConfig(1, 0x4), kFrames, 0);
  for (int buf = 0; buf < 2; ++buf) {
    for (VxUInt32 i = 0; i < kInputs; ++i)
      for (VxUInt32 n = 0; n < kFrames; ++n) data[(size_t)i * kFrames + n] = (float)(n + 1);
    std::fill(out.Data(), out.Data() + kFrames, 0.0f);
    CVxSrcLpHpFilter::ExecuteSrcLpHpFiltersAndMixAsync(kInputs, pf.data(), pIn.data(), &out.buffer, ramps.data(), pUnit.data(),
                                                       pUnit.data(), false);
    for (VxUInt32 n = 0; n < kFrames; ++n) EXPECT_EQ((double)kInputs * (n + 1), out.Data()[n]) << "buffer " << buf << " frame " << n;
    EXPECT_TRUE(out.GuardsIntact());
  }
  for (auto& f : bypassed) f.Term();
}

// Filter and mix: nothing with no inputs; all bypassed is a plain mix; otherwise every input
// equals its filtered twin (the filter-only batch on an identical filter) mixed by ProcessMix.
TEST(VxSrcLpHpFilterTest, FilterAndMixEqualsFilteringThenMixing) {
  ScopedRate r(48000, 1024);
  vxtest::ScopedMemoryMgr mem;
  const VxUInt32 kOut = 2;
  dsptest::Block out(VxChannelConfig(kOut, 0x3), 1024, 0);
  out.buffer.uValidFrames = 12;
  CVxSrcLpHpFilter::ExecuteSrcLpHpFiltersAndMixAsync(0, nullptr, nullptr, &out.buffer, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(12, out.buffer.uValidFrames);

  struct FilterSetting { unsigned ch; float lp0, hp0, lp1, hp1; };
  for (const std::vector<FilterSetting>& settings :
       {std::vector<FilterSetting>{{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}},
        std::vector<FilterSetting>{{1, 60, 0, 60, 0}, {2, 0, 40, 0, 40}, {1, 30, 30, 30, 30}, {2, 70, 0, 40, 0},
                          {1, 0, 10, 0, 60}, {3, 20, 50, 60, 10}, {2, 0, 0, 0, 0}, {1, 50, 0, 0, 0}}}) {
    std::vector<std::unique_ptr<Voice>> mixed, twins;
    std::vector<CVxSrcLpHpFilter*> fm, ft;
    std::vector<const VxAudioBuffer*> ins;
    std::vector<VxAudioBuffer*> twinOuts;
    std::vector<VxRamp> ramps;
    std::vector<std::vector<float>> prev, next;
    std::vector<const VxReal32*> pPrev, pNext;
    for (size_t j = 0; j < settings.size(); ++j) {
      const FilterSetting& s = settings[j];
      mixed.emplace_back(new Voice(s.ch, 1024));
      twins.emplace_back(new Voice(s.ch, 1024));
      for (auto* v : {mixed.back().get(), twins.back().get()}) {
        v->filter.SetLPFPar(s.lp0);
        v->filter.SetHPFPar(s.hp0);
      }
      fm.push_back(&mixed.back()->filter);
      ft.push_back(&twins.back()->filter);
      ins.push_back(&mixed.back()->block.buffer);
      twinOuts.push_back(&twins.back()->block.buffer);
      VxRamp ramp;
      ramp.fPrev = 0.5f + 0.1f * (float)j;
      ramp.fNext = 0.9f - 0.05f * (float)j;
      ramps.push_back(ramp);
      prev.emplace_back(s.ch * 4, 0.0f);
      next.emplace_back(s.ch * 4, 0.0f);
      for (unsigned c = 0; c < s.ch; ++c)
        for (unsigned o = 0; o < kOut; ++o) {
          prev.back()[c * 4 + o] = 0.3f + 0.2f * (float)((c + o + j) % 3);
          next.back()[c * 4 + o] = 0.9f - 0.1f * (float)((c + 2 * o + j) % 4);
        }
    }
    for (size_t j = 0; j < settings.size(); ++j) {
      pPrev.push_back(prev[j].data());
      pNext.push_back(next[j].data());
    }
    for (int buf = 0; buf < 6; ++buf) {
      std::vector<const VxReal32*> chIn, chPrev, chNext;
      std::vector<VxRamp> chRamps;
      std::vector<std::vector<float>> sig;
      for (size_t j = 0; j < settings.size(); ++j) {
        if (buf == 1) {
          for (auto* v : {mixed[j].get(), twins[j].get()}) {
            v->filter.SetLPFPar(settings[j].lp1);
            v->filter.SetHPFPar(settings[j].hp1);
          }
        }
        sig.push_back(dsptest::Noise(1024 * settings[j].ch, 500 + 10 * j + buf, 0.5f));
        std::copy(sig[j].begin(), sig[j].end(), mixed[j]->block.Data());
        std::copy(sig[j].begin(), sig[j].end(), twins[j]->block.Data());
      }
      std::fill(out.Data(), out.Data() + 2048, 0.0f);
      out.buffer.uValidFrames = 0;
      CVxSrcLpHpFilter::ExecuteSrcLpHpFiltersAndMixAsync((VxUInt32)settings.size(), fm.data(), ins.data(), &out.buffer, ramps.data(),
                                                         pPrev.data(), pNext.data(), false);
      EXPECT_EQ(1024, out.buffer.uValidFrames);
      // The twins: filtered in place, then one plain mix of every channel.
      CVxSrcLpHpFilter::ExecuteSrcLpHpFilters((VxUInt32)settings.size(), ft.data(), nullptr, twinOuts.data());
      for (size_t j = 0; j < settings.size(); ++j)
        for (unsigned c = 0; c < settings[j].ch; ++c) {
          chIn.push_back(twins[j]->block.Channel(c));
          chRamps.push_back(ramps[j]);
          chPrev.push_back(prev[j].data() + c * 4);
          chNext.push_back(next[j].data() + c * 4);
        }
      std::vector<float> want(2048, 0.0f);
      VxReal32* wantCh[2] = {want.data(), want.data() + 1024};
      VxMixer::ProcessMix(chIn.data(), wantCh, chRamps.data(), chPrev.data(), chNext.data(), 1024, (VxUInt32)chIn.size(), kOut);
      // The filter-and-mix kernels round their float recursion apart from the filter-only ones
      // (a dozen channels summed: ~5e-5); a wrong gain or coefficient set is off by 1e-2 and more.
      EXPECT_LE(dsptest::MaxAbsDiff(want.data(), out.Data(), 2048), settings.size() == 2 ? 0.0 : 2e-4)
          << settings.size() << " inputs, buf " << buf;
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
}

// A low rate makes many short blocks: more record pointers than one kernel call holds, so a
// list's channels are split over several calls, each still exact.
TEST(VxSrcLpHpFilterTest, ManyBlocksAndChannelsSplitTheKernelCalls) {
  ScopedRate r(8000, 1024);
  ASSERT_EQ(24u, VxAudioLibSettings::g_uLpfUpdatePeriod);
  ASSERT_EQ(43u, VxAudioLibSettings::g_uNumBlockToReachTarget);
  vxtest::ScopedMemoryMgr mem;
  Voice a(16, 1024), b(16, 1024);
  std::vector<std::vector<SweepRef>> refs(2, std::vector<SweepRef>(16, SweepRef(true, 8000)));
  for (Voice* v : {&a, &b}) v->filter.SetLPFPar(50);
  for (int buf = 0; buf < 2; ++buf) {
    if (buf == 1) for (Voice* v : {&a, &b}) v->filter.SetLPFPar(80);
    std::vector<std::vector<float>> in = {dsptest::Noise(16 * 1024, 900 + buf, 0.5f), dsptest::Noise(16 * 1024, 950 + buf, 0.5f)};
    std::copy(in[0].begin(), in[0].end(), a.block.Data());
    std::copy(in[1].begin(), in[1].end(), b.block.Data());
    RunInPlace({&a, &b});
    for (int j = 0; j < 2; ++j)
      for (int ch = 0; ch < 16; ++ch) {
        std::vector<double> x(in[j].begin() + ch * 1024, in[j].begin() + (ch + 1) * 1024);
        refs[j][ch].Run(x, 50, buf == 0 ? 50 : 80, buf == 0 ? 1024 : 24);
        EXPECT_LT(dsptest::MaxAbsDiff(x.data(), (j ? b : a).block.Channel(ch), 1024), kTol) << j << " " << ch << " " << buf;
      }
    EXPECT_TRUE(a.block.GuardsIntact());
  }
}

// A steadily bypassed group mixed with a second filter per input (the sender's own) following
// the same input: both filters' memories hold the input's last two frames, as each filter's own
// follow gives them, for float, deferred 16-bit and deferred-at-a-step inputs, and the mix is the
// same bits as without the second filters.
TEST(VxSrcLpHpFilterTest, ASecondFilterFollowsTheMixedInputsLastFramesToo) {
  ScopedRate r(48000, 64);
  vxtest::ScopedMemoryMgr mem;
  const VxUInt16 kFrames = 64;
  const VxUInt32 kOut = 2;
  enum Kind { Float, Deferred, Stepped };
  struct Case {
    VxUInt32 uCh;
    Kind kind;
    bool bSecond;
  };
  const Case cases[] = {{1, Stepped, true}, {2, Stepped, true}, {2, Deferred, true}, {1, Float, true},
                        {2, Stepped, false}, {2, Float, true}, {1, Deferred, false}, {1, Stepped, true}};
  const size_t n = std::size(cases);
  std::vector<std::unique_ptr<CVxSrcLpHpFilter>> firsts, seconds;
  std::vector<std::unique_ptr<dsptest::Block>> blocks;
  std::vector<std::vector<std::int16_t>> media(n);
  std::vector<CVxSrcLpHpFilter*> pf, pAlso, pNone(n, nullptr);
  std::vector<const VxAudioBuffer*> pin;
  std::vector<VxRamp> ramps(n);
  // Each input's volume matrix as the engine lays it out: a row per input channel, padded to the
  // kernels' four lanes (the padding zero).
  const VxUInt32 kRowStride = VX::SpeakerVolumes::Vector::GetNumElements(kOut);
  std::vector<std::vector<float>> rows(n, std::vector<float>(VX::SpeakerVolumes::Matrix::GetNumElements(2, kOut), 0.0f));
  std::vector<const VxReal32*> pRows;
  for (size_t i = 0; i < n; ++i) {
    for (auto* list : {&firsts, &seconds}) {
      list->emplace_back(new CVxSrcLpHpFilter);
      ASSERT_EQ(VX_Success, list->back()->Init(VxChannelConfig(cases[i].uCh, 0)));
    }
    blocks.emplace_back(new dsptest::Block(VxChannelConfig(cases[i].uCh, 0), kFrames, kFrames));
    pf.push_back(firsts[i].get());
    pAlso.push_back(cases[i].bSecond ? seconds[i].get() : nullptr);
    pin.push_back(&blocks[i]->buffer);
    ramps[i].fPrev = ramps[i].fNext = 0.25f + 0.125f * (float)i;
    for (VxUInt32 c = 0; c < 2; ++c)
      for (VxUInt32 o = 0; o < kOut; ++o) rows[i][c * kRowStride + o] = 0.5f + 0.0625f * (float)((i + c * kOut + o) % 5);
    pRows.push_back(rows[i].data());
  }
  // One batch settles every filter into its steady bypass.
  std::vector<VxAudioBuffer*> pout;
  for (auto& b : blocks) pout.push_back(&b->buffer);
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters((VxUInt32)n, pf.data(), nullptr, pout.data());
  for (size_t i = 0; i < n; ++i) {
    std::vector<CVxSrcLpHpFilter*> one{seconds[i].get()};
    std::vector<VxAudioBuffer*> out1{pout[i]};
    CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(1, one.data(), nullptr, out1.data());
    ASSERT_TRUE(firsts[i]->IsSteadyBypassed() && seconds[i]->IsSteadyBypassed()) << i;
  }
  for (int buf = 0; buf < 3; ++buf) {
    for (size_t i = 0; i < n; ++i) {
      const Case& c = cases[i];
      dsptest::Block& b = *blocks[i];
      b.buffer.DropPendingI16();
      // Memories a follow must overwrite.
      for (auto* f : {firsts[i].get(), seconds[i].get()})
        for (VxUInt32 m = 0; m < 2 * c.uCh; ++m) {
          VX::VxBiquadMemories& mem1 = f->State()->pLPFMems[m];
          mem1.fX1 = mem1.fX2 = mem1.fY1 = mem1.fY2 = 7.0f;
        }
      media[i] = dsptest::NoiseI16((size_t)(kFrames + 8) * c.uCh, 900 + 17 * (std::uint32_t)i + buf);
      if (c.kind == Float) {
        const std::vector<float> x = dsptest::Noise((size_t)kFrames * c.uCh, 300 + 7 * (std::uint32_t)i + buf, 0.8f);
        std::copy(x.begin(), x.end(), b.Data());
      } else if (c.kind == Deferred) {
        b.buffer.SetPendingI16(media[i].data());
      } else {
        // 44.1 kHz read at 48 kHz, from a position past the first media frame.
        const VxInt16 aLast[2] = {1234, -4321};
        b.buffer.SetPendingI16Lerp(media[i].data(), 65536 + 1000 * (VxUInt32)buf, 60211, aLast);
      }
    }
    // The expected tails, from the buffers' own reader (a deferred buffer at a step interpolates).
    std::vector<std::vector<float>> tail(n);
    for (size_t i = 0; i < n; ++i)
      for (VxUInt32 ch = 0; ch < cases[i].uCh; ++ch) {
        tail[i].push_back(blocks[i]->buffer.SampleAt(ch, kFrames - 2));
        tail[i].push_back(blocks[i]->buffer.SampleAt(ch, kFrames - 1));
        if (cases[i].kind == Deferred) {
          EXPECT_EQ((float)media[i][(size_t)(kFrames - 2) * cases[i].uCh + ch] / 32768.0f, tail[i][2 * ch]);
          EXPECT_EQ((float)media[i][(size_t)(kFrames - 1) * cases[i].uCh + ch] / 32768.0f, tail[i][2 * ch + 1]);
        }
      }
    // The mix without the second filters, into a buffer of its own.
    dsptest::Block want(VxChannelConfig(kOut, 0x3), kFrames, 0);
    CVxSrcLpHpFilter::MixSteadilyBypassed((VxUInt32)n, pf.data(), pin.data(), &want.buffer, ramps.data(), pRows.data(),
                                          pRows.data(), true, pNone.data());
    dsptest::Block got(VxChannelConfig(kOut, 0x3), kFrames, 0);
    CVxSrcLpHpFilter::MixSteadilyBypassed((VxUInt32)n, pf.data(), pin.data(), &got.buffer, ramps.data(), pRows.data(),
                                          pRows.data(), true, pAlso.data());
    EXPECT_EQ(0, std::memcmp(want.Data(), got.Data(), sizeof(float) * kOut * kFrames)) << "buf " << buf;
    EXPECT_TRUE(got.GuardsIntact());
    for (size_t i = 0; i < n; ++i) {
      const Case& c = cases[i];
      for (CVxSrcLpHpFilter* f : {firsts[i].get(), seconds[i].get()}) {
        const bool bFollowed = f == firsts[i].get() || c.bSecond;
        const VX::VxInternalBQFState* pState = f->State();
        for (VxUInt32 ch = 0; ch < c.uCh; ++ch)
          for (const VX::VxBiquadMemories* m : {&pState->pLPFMems[ch], &pState->pHPFMems[ch]}) {
            const float x2 = bFollowed ? tail[i][2 * ch] : 7.0f, x1 = bFollowed ? tail[i][2 * ch + 1] : 7.0f;
            EXPECT_TRUE(m->fX2 == x2 && m->fY2 == x2 && m->fX1 == x1 && m->fY1 == x1)
                << "input " << i << " ch " << ch << (f == firsts[i].get() ? " first" : " second") << " buf " << buf;
          }
      }
    }
  }
  for (auto& b : blocks) b->buffer.DropPendingI16();
  for (auto* list : {&firsts, &seconds})
    for (auto& f : *list) f->Term();
}
