// The DSP helpers' stereo and quad biquad layouts: what the coefficient records hold, and the
// filtered samples of both builds against an independent double-precision difference equation,
// across block edges (one frame, odd counts, counts that are not a multiple of four, any split of
// a buffer into calls), in place and out of place.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxBiquadFilterSimd.h"

using dsptest::BiquadRef;
using dsptest::Noise;
using VX::VxBiquadCoefficients;

namespace {

// Float rounding of the filters, against the double recursion over 4096 frames of full-scale
// noise through dsptest::StableCoefs's responses, stays below 1e-5 (the bound the other biquad
// kernels are held to); the recursion's error grows with the frames filtered, not with how the
// calls are cut.
constexpr double kTolerance = dsptest::kBiquadFullScaleTolerance;

// The weight one unit term has in y[n + k], k = 0..in_uOutputs−1, by running the recursion in
// double: term 0 is x[n+1], 1 x[n], 2 x[n−1], 3 x[n−2], 4 y[n−1], 5 y[n−2].
void UnitResponse(const VxBiquadCoefficients& in_c, int in_iTerm, double (&out_w)[2]) {
  double x[2] = {0, 0}, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  if (in_iTerm == 0) x[1] = 1;
  if (in_iTerm == 1) x[0] = 1;
  if (in_iTerm == 2) x1 = 1;
  if (in_iTerm == 3) x2 = 1;
  if (in_iTerm == 4) y1 = 1;
  if (in_iTerm == 5) y2 = 1;
  for (int k = 0; k < 2; ++k) {
    const double y = in_c.fB0 * x[k] + in_c.fB1 * x1 + in_c.fB2 * x2 - in_c.fA1 * y1 - in_c.fA2 * y2;
    x2 = x1;
    x1 = x[k];
    y2 = y1;
    y1 = y;
    out_w[k] = y;
  }
}

TEST(VxBiquadLayouts, SetCoefsFillsEveryLayoutTheRecordHas) {
  for (VxUInt32 k = 0; k < dsptest::kStableCoefsCount; ++k) {
    const VxBiquadCoefficients& c = dsptest::StableCoefs(k);
    DSP::SIMD::BiquadMultiLayoutCoefs all;
    DSP::SIMD::BiquadMonoCoefs mono;
    DSP::SIMD::BiquadStereoCoefs stereo;
    DSP::SIMD::BiquadQuadCoefs quad;
    DSP::SIMD::_SetCoefs(all, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
    DSP::SIMD::_SetCoefs(mono, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
    DSP::SIMD::_SetCoefs(stereo, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
    DSP::SIMD::_SetCoefs(quad, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
    EXPECT_EQ(0, std::memcmp(all.fCoefs, mono.fCoefs, sizeof(mono.fCoefs))) << k;
    EXPECT_EQ(0, std::memcmp(all.fStereo, stereo.fStereo, sizeof(stereo.fStereo))) << k;
    EXPECT_EQ(0, std::memcmp(all.fQuad, quad.fQuad, sizeof(quad.fQuad))) << k;
    // Stereo group g, lanes (c0 n, c0 n+1, c1 n, c1 n+1): the weight of term g in y[n], y[n+1].
    for (int g = 0; g < 6; ++g) {
      double w[2];
      UnitResponse(c, g, w);
      for (int lane = 0; lane < 4; ++lane) {
        const double expected = w[lane & 1];
        EXPECT_NEAR(expected, stereo.fStereo[4 * g + lane], 1e-6 * (1.0 + std::fabs(expected)))
            << "coefs " << k << " group " << g << " lane " << lane;
      }
    }
    const float expectedQuad[5] = {c.fB0, c.fB1, c.fB2, -c.fA1, -c.fA2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expectedQuad[i], quad.fQuad[i]) << k << " " << i;
  }
  // Each record answers for the layouts it has and no other.
  const DSP::SIMD::BiquadStereoCoefs stereo;
  const DSP::SIMD::BiquadQuadCoefs quad;
  const DSP::SIMD::BiquadMultiLayoutCoefs all;
  EXPECT_TRUE(stereo.GetStereoCoefPtr() && !stereo.GetMonoCoefPtr() && !stereo.GetQuadCoefPtr() && !stereo.IsMonoProcessing());
  EXPECT_TRUE(quad.GetQuadCoefPtr() && !quad.GetMonoCoefPtr() && !quad.GetStereoCoefPtr() && !quad.IsMonoProcessing());
  EXPECT_TRUE(all.GetMonoCoefPtr() && all.GetStereoCoefPtr() && all.GetQuadCoefPtr() && all.IsMonoProcessing());
}

// N channels of one layout, filtered in calls of the given sizes, against the double recursion of
// each channel over the whole run. A guard zone after each channel's frames (and the input, out of
// place) must come back untouched.
template <VxUInt32 N>
struct LayoutRun {
  std::vector<std::vector<float>> in, out;
  std::vector<double> expected[N];
  std::vector<BiquadRef> refs;  // each channel's reference after the whole run
  DSP::SIMD::BiquadFixedMemories<N> mems;

  LayoutRun(const VxBiquadCoefficients& in_c, VxUInt32 in_uFrames, std::uint32_t in_uSeed) : in(N), out(N) {
    for (VxUInt32 c = 0; c < N; ++c) {
      in[c] = Noise(in_uFrames, in_uSeed + c);
      in[c].resize(in_uFrames + dsptest::kGuardFloats, dsptest::kGuard);
      out[c].assign(in_uFrames + dsptest::kGuardFloats, dsptest::kGuard);
      BiquadRef r(in_c);
      for (VxUInt32 i = 0; i < in_uFrames; ++i) expected[c].push_back(r.Step(in[c][i]));
      refs.push_back(r);
    }
  }
};

enum class Kernel { Vector, Scalar };

// One call through the buffer type: the header's entry point for the engine's build (which reads
// and writes the memories record), the reference build's kernel otherwise.
template <class Buffer, VxUInt32 N, class Coefs>
void Filter(Kernel in_eKernel, Buffer (&io_b)[N], VxUInt32 in_uFrames, const Coefs& in_coefs,
            DSP::SIMD::BiquadFixedMemories<N>& io_m) {
  if (in_eKernel == Kernel::Vector) {
    if constexpr (N == 2)
      DSP::SIMD::ProcessBufferStereo_(io_b, in_uFrames, in_coefs, io_m);
    else
      DSP::SIMD::ProcessBufferQuad_(io_b, in_uFrames, in_coefs, io_m);
    return;
  }
  float m[N][4];
  for (VxUInt32 c = 0; c < N; ++c) io_m.GetMemories(c, m[c][0], m[c][1], m[c][2], m[c][3]);
  if constexpr (N == 2)
    VX::DspScalar::ProcessBiquadStereo(io_b, in_uFrames, in_coefs.GetStereoCoefPtr(), m);
  else
    VX::DspScalar::ProcessBiquadQuad(io_b, in_uFrames, in_coefs.GetQuadCoefPtr(), m);
  for (VxUInt32 c = 0; c < N; ++c) io_m.SetMemories(c, m[c][0], m[c][1], m[c][2], m[c][3]);
}

struct SplitCase {
  const char* pszName;
  std::vector<VxUInt32> calls;  // frames of each call, in order
};
const SplitCase kSplits[] = {
    {"one frame", {1}},
    {"two frames", {2}},
    {"three frames", {3}},
    {"seven frames", {7}},
    {"one block and a frame", {5}},
    {"4096 in one call", {4096}},
    {"odd calls", {1, 3, 5, 7, 2, 6, 11, 13}},
    {"a frame between blocks", {4, 1, 4, 1, 8, 1, 16}},
    {"not a multiple of four", {1023, 1, 3, 2, 1067}},
};

template <VxUInt32 N>
void RunLayoutCases() {
  for (Kernel eKernel : {Kernel::Vector, Kernel::Scalar})
    for (bool bInPlace : {true, false})
      for (const SplitCase& split : kSplits)
        for (VxUInt32 k : {0u, 2u, 4u}) {
          const VxBiquadCoefficients& c = dsptest::StableCoefs(k);
          DSP::SIMD::BiquadMultiLayoutCoefs coefs;
          DSP::SIMD::_SetCoefs(coefs, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
          VxUInt32 uTotal = 0;
          for (VxUInt32 n : split.calls) uTotal += n;
          LayoutRun<N> run(c, uTotal, 100 + k);
          const std::vector<std::vector<float>> inputBefore = run.in;
          VxUInt32 at = 0;
          for (VxUInt32 n : split.calls) {
            if (bInPlace) {
              DSP::SIMD::InPlaceBuffer b[N];
              for (VxUInt32 ch = 0; ch < N; ++ch) b[ch].SetPtr(run.in[ch].data() + at);
              Filter(eKernel, b, n, coefs, run.mems);
            } else {
              DSP::SIMD::OutOfPlaceBuffer b[N];
              for (VxUInt32 ch = 0; ch < N; ++ch) b[ch].SetPtrs(run.in[ch].data() + at, run.out[ch].data() + at);
              Filter(eKernel, b, n, coefs, run.mems);
            }
            at += n;
          }
          const char* pszKernel = eKernel == Kernel::Vector ? "vector" : "scalar";
          for (VxUInt32 ch = 0; ch < N; ++ch) {
            const std::vector<float>& y = bInPlace ? run.in[ch] : run.out[ch];
            ASSERT_LE(dsptest::MaxAbsDiff(run.expected[ch].data(), y.data(), uTotal), kTolerance)
                << N << " channels, " << pszKernel << (bInPlace ? " in place, " : " out of place, ") << split.pszName
                << ", coefs " << k << ", channel " << ch;
            for (size_t i = uTotal; i < y.size(); ++i) {
              ASSERT_EQ(dsptest::kGuard, y[i]) << split.pszName << " guard " << i;
            }
            if (!bInPlace) {
              ASSERT_EQ(inputBefore[ch], run.in[ch]) << split.pszName << ": the input was written";
            }
            // The history ends on the last frame filtered: its two inputs exactly, its two outputs.
            float x1, x2, y1, y2;
            run.mems.GetMemories(ch, x1, x2, y1, y2);
            EXPECT_EQ(inputBefore[ch][uTotal - 1], x1) << split.pszName;
            EXPECT_EQ(uTotal >= 2 ? inputBefore[ch][uTotal - 2] : 0.0f, x2) << split.pszName;
            EXPECT_NEAR(run.refs[ch].y1, y1, kTolerance) << split.pszName;
            EXPECT_NEAR(run.refs[ch].y2, y2, kTolerance) << split.pszName;
          }
        }
}

TEST(VxBiquadLayouts, StereoFollowsTheDifferenceEquationAcrossBlockEdges) { RunLayoutCases<2>(); }
TEST(VxBiquadLayouts, QuadFollowsTheDifferenceEquationAcrossBlockEdges) { RunLayoutCases<4>(); }

// A history given before the first call is where the recursion starts (a filter carried on from
// an earlier buffer, or after its coefficients changed): a history ignored would be off by tenths.
TEST(VxBiquadLayouts, AGivenHistoryIsContinued) {
  const VxBiquadCoefficients& c = dsptest::StableCoefs(1);
  DSP::SIMD::BiquadMultiLayoutCoefs coefs;
  DSP::SIMD::_SetCoefs(coefs, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
  const float h[4][4] = {{0.5f, -0.25f, 0.125f, -0.75f}, {-0.3f, 0.2f, 0.9f, 0.1f}, {0.7f, 0.7f, -0.7f, 0.7f}, {0, 0, 1, -1}};
  for (VxUInt32 uFrames : {1u, 6u, 9u}) {
    std::vector<float> x[4];
    std::vector<double> expected[4];
    for (VxUInt32 ch = 0; ch < 4; ++ch) {
      x[ch] = Noise(uFrames, 40 + ch);
      BiquadRef r(c);
      r.x1 = h[ch][0];
      r.x2 = h[ch][1];
      r.y1 = h[ch][2];
      r.y2 = h[ch][3];
      for (float v : x[ch]) expected[ch].push_back(r.Step(v));
    }
    std::vector<float> s[2] = {x[0], x[1]}, q[4] = {x[0], x[1], x[2], x[3]};
    DSP::SIMD::BiquadStereoMemories sm;
    DSP::SIMD::BiquadQuadMemories qm;
    DSP::SIMD::InPlaceBuffer sb[2], qb[4];
    for (VxUInt32 ch = 0; ch < 4; ++ch) {
      qm.SetMemories(ch, h[ch][0], h[ch][1], h[ch][2], h[ch][3]);
      qb[ch].SetPtr(q[ch].data());
      if (ch < 2) {
        sm.SetMemories(ch, h[ch][0], h[ch][1], h[ch][2], h[ch][3]);
        sb[ch].SetPtr(s[ch].data());
      }
    }
    DSP::SIMD::ProcessBufferStereo_(sb, uFrames, coefs, sm);
    DSP::SIMD::ProcessBufferQuad_(qb, uFrames, coefs, qm);
    for (VxUInt32 ch = 0; ch < 4; ++ch) {
      EXPECT_LE(dsptest::MaxAbsDiff(expected[ch].data(), q[ch].data(), uFrames), kTolerance) << uFrames << " quad " << ch;
      if (ch < 2) {
        EXPECT_LE(dsptest::MaxAbsDiff(expected[ch].data(), s[ch].data(), uFrames), kTolerance) << uFrames << " stereo " << ch;
      }
    }
  }
}

// The engine's vector build against the scalar reference build over a long run: SSE2 performs the
// same products and sums in the same order (two roundings, as the scalar build); NEON fuses each
// multiply-add, which moves a result by an ulp or so, and the recursion carries that on, hence a
// bound of 16 ulp of full scale rather than equality.
TEST(VxBiquadLayouts, VectorBuildMatchesTheScalarBuild) {
  const VxBiquadCoefficients& c = dsptest::StableCoefs(3);
  DSP::SIMD::BiquadMultiLayoutCoefs coefs;
  DSP::SIMD::_SetCoefs(coefs, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
  constexpr VxUInt32 kFrames = 4095;
  std::vector<float> a[4], b[4];
  DSP::SIMD::InPlaceBuffer pa[4], pb[4];
  for (VxUInt32 ch = 0; ch < 4; ++ch) {
    a[ch] = b[ch] = Noise(kFrames, 70 + ch);
    pa[ch].SetPtr(a[ch].data());
    pb[ch].SetPtr(b[ch].data());
  }
  float ma[4][4] = {}, mb[4][4] = {};
  float sa[2][4] = {}, sb[2][4] = {};
  DSP::SIMD::InPlaceBuffer stereoA[2] = {pa[0], pa[1]}, stereoB[2] = {pb[0], pb[1]};
  VX::DspSimd::ProcessBiquadStereo(stereoA, kFrames, coefs.fStereo, sa);
  VX::DspScalar::ProcessBiquadStereo(stereoB, kFrames, coefs.fStereo, sb);
  for (VxUInt32 ch = 0; ch < 2; ++ch) EXPECT_LE(dsptest::MaxAbsDiff(a[ch].data(), b[ch].data(), kFrames), 16 * 1.1920929e-7);
  for (VxUInt32 ch = 0; ch < 4; ++ch) {
    a[ch] = b[ch] = Noise(kFrames, 80 + ch);
    pa[ch].SetPtr(a[ch].data());
    pb[ch].SetPtr(b[ch].data());
  }
  VX::DspSimd::ProcessBiquadQuad(pa, kFrames, coefs.fQuad, ma);
  VX::DspScalar::ProcessBiquadQuad(pb, kFrames, coefs.fQuad, mb);
  for (VxUInt32 ch = 0; ch < 4; ++ch) EXPECT_LE(dsptest::MaxAbsDiff(a[ch].data(), b[ch].data(), kFrames), 16 * 1.1920929e-7);
}

}  // namespace
