// The spectral effects' FFT: plans by size, transforms against a double-precision DFT, round
// trips, and the sizes no plan can take.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/effects/common/VxFft.h"
#include "support/AssertRecorder.h"

using namespace VxFft;

namespace {

struct Plan {
  Plan(FftInputType in_type, VxUInt32 in_n) {
    const size_t size = GetFftConfigSize(in_type, in_n);
    if (size == 0) return;
    block = std::aligned_alloc(16, (size + 15) / 16 * 16);
    ok = InitFftConfig(Config(), in_type, in_n);
    scratch.resize(2 * (size_t)in_n + 8);
  }
  ~Plan() { std::free(block); }
  FftConfig* Config() { return static_cast<FftConfig*>(block); }
  std::vector<VxUInt32> Kinds() { return std::vector<VxUInt32>(Config()->fwdStageFuncs, Config()->fwdStageFuncs + Config()->numStages); }
  void* block = nullptr;
  bool ok = false;
  std::vector<cpx_bin> scratch;
};

std::vector<std::complex<double>> Dft(const std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  // The n roots of unity, each computed once (the sum takes root (k·t) mod n).
  std::vector<std::complex<double>> root(n);
  for (size_t m = 0; m < n; ++m) root[m] = std::polar(1.0, -2.0 * M_PI * (double)m / (double)n);
  std::vector<std::complex<double>> y(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> s = 0;
    for (size_t t = 0; t < n; ++t) s += x[t] * root[(k * t) % n];
    y[k] = s;
  }
  return y;
}

}  // namespace

TEST(VxFftPlan, StageKindsFollowTheSizeRules) {
  struct Case {
    FftInputType type;
    VxUInt32 n;
    std::vector<VxUInt32> kinds;
  } cases[] = {
      {FftInputType_Cpx, 48, {7, 6, 9}},      {FftInputType_Cpx, 56, {1, 0}},     {FftInputType_Cpx, 30, {2, 4, 0}},
      {FftInputType_Cpx, 256, {7, 7, 7, 9}},  {FftInputType_Real, 256, {5, 7, 9, 10}},
      {FftInputType_Real, 1024, {5, 7, 7, 9, 10}}, {FftInputType_Cpx, 2, {0}},   {FftInputType_Cpx, 7, {0}},
      {FftInputType_Cpx, 8, {1}},             {FftInputType_Cpx, 4, {3}},         {FftInputType_Cpx, 16, {7, 9}},
      {FftInputType_Real, 2, {10}},           {FftInputType_Real, 4, {0, 10}},
  };
  for (const Case& c : cases) {
    Plan p(c.type, c.n);
    ASSERT_TRUE(p.ok) << c.n;
    EXPECT_EQ(c.kinds, p.Kinds()) << "N " << c.n << " type " << c.type;
    // The 16-byte alignment the vector stages rely on.
    for (VxUInt32 s = 0; s < p.Config()->numStages; ++s) {
      if (p.Config()->twiddles[s]) {
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p.Config()->twiddles[s]) & 15u);
      }
    }
  }
}

TEST(VxFftPlan, SizesNoPlanCanTakeAreRefusedAndTheBlockIsUntouched) {
  for (auto c : {std::make_pair(FftInputType_Real, 7u), std::make_pair(FftInputType_Real, 0u),
                 std::make_pair(FftInputType_Cpx, 0u), std::make_pair(FftInputType_Cpx, 1u)}) {
    EXPECT_EQ(0u, GetFftConfigSize(c.first, c.second)) << c.second;
    vxtest::AssertRecorder asserts;
    alignas(16) unsigned char block[256];
    std::memset(block, 0xA5, sizeof block);
    EXPECT_FALSE(InitFftConfig(reinterpret_cast<FftConfig*>(block), c.first, c.second)) << c.second;
    for (unsigned char b : block) ASSERT_EQ(0xA5, b);
    EXPECT_EQ(c.first == FftInputType_Real && (c.second & 1u), asserts.Saw("Invalid FFT Size for real-input"));
  }
}

// Every size 2 … 4096 would be slow against an O(N²) reference; the sizes below cover every
// radix, every vector path, the generic stage with even and odd factors, and the large sizes.
static std::vector<VxUInt32> TestSizes() {
  std::vector<VxUInt32> sizes;
  for (VxUInt32 n = 2; n <= 130; ++n) sizes.push_back(n);
  for (VxUInt32 n : {160u, 192u, 240u, 256u, 320u, 384u, 480u, 500u, 512u, 640u, 768u, 960u, 1000u, 1024u, 1536u,
                     2000u, 2048u, 3072u, 4096u})
    sizes.push_back(n);
  return sizes;
}

TEST(VxFftTransform, ComplexMatchesADoubleDftAndRoundTrips) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (VxUInt32 n : TestSizes()) {
    Plan p(FftInputType_Cpx, n);
    ASSERT_TRUE(p.ok) << n;
    std::vector<cpx_bin> x(n), y(n), z(n);
    std::vector<std::complex<double>> xd(n);
    for (VxUInt32 t = 0; t < n; ++t) {
      x[t] = {u(rng), u(rng)};
      xd[t] = {x[t].r, x[t].i};
    }
    FftCpx(x.data(), y.data(), p.scratch.data(), p.Config());
    const auto ref = Dft(xd);
    double peak = 0;
    for (auto& v : ref) peak = std::max(peak, std::abs(v));
    double err = 0;
    for (VxUInt32 k = 0; k < n; ++k) err = std::max(err, std::abs(ref[k] - std::complex<double>(y[k].r, y[k].i)));
    EXPECT_LT(err, 1e-5 * peak) << "N " << n;
    IfftCpx(y.data(), z.data(), p.scratch.data(), p.Config());
    double rt = 0;
    for (VxUInt32 t = 0; t < n; ++t) rt = std::max(rt, (double)std::hypot(z[t].r - x[t].r, z[t].i - x[t].i));
    EXPECT_LT(rt, 1e-5) << "N " << n;
  }
}

TEST(VxFftTransform, RealMatchesADoubleDftAndRoundTrips) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (VxUInt32 n : TestSizes()) {
    if (n & 1u) continue;
    Plan p(FftInputType_Real, n);
    ASSERT_TRUE(p.ok) << n;
    std::vector<float> x(n), z(n);
    std::vector<cpx_bin> y(n / 2 + 1);
    std::vector<std::complex<double>> xd(n);
    for (VxUInt32 t = 0; t < n; ++t) xd[t] = x[t] = u(rng);
    FftReal(x.data(), y.data(), p.scratch.data(), p.Config());
    const auto ref = Dft(xd);
    double peak = 0;
    for (auto& v : ref) peak = std::max(peak, std::abs(v));
    double err = 0;
    for (VxUInt32 k = 0; k <= n / 2; ++k) err = std::max(err, std::abs(ref[k] - std::complex<double>(y[k].r, y[k].i)));
    EXPECT_LT(err, 1e-5 * peak) << "N " << n;
    EXPECT_EQ(0.0f, y[0].i);
    EXPECT_EQ(0.0f, y[n / 2].i);
    IfftReal(y.data(), z.data(), p.scratch.data(), p.Config());
    double rt = 0;
    for (VxUInt32 t = 0; t < n; ++t) rt = std::max(rt, (double)std::fabs(z[t] - x[t]));
    EXPECT_LT(rt, 1e-5) << "N " << n;
  }
}

TEST(VxFftTransform, RealSizeTwoIsSumAndDifference) {
  Plan p(FftInputType_Real, 2);
  ASSERT_TRUE(p.ok);
  const float x[2] = {0.75f, -0.25f};
  cpx_bin y[2];
  float z[2];
  FftReal(x, y, p.scratch.data(), p.Config());
  EXPECT_FLOAT_EQ(0.5f, y[0].r);
  EXPECT_FLOAT_EQ(1.0f, y[1].r);
  IfftReal(y, z, p.scratch.data(), p.Config());
  EXPECT_FLOAT_EQ(0.75f, z[0]);
  EXPECT_FLOAT_EQ(-0.25f, z[1]);
}

// The real-spectrum stage's vector form (in every real plan) against its scalar form, both ways.
TEST(VxFftTransform, RealSpectrumStageVectorMatchesScalar) {
  for (VxUInt32 n : {16u, 40u, 1024u, 1536u}) {
    Plan p(FftInputType_Real, n);
    ASSERT_TRUE(p.ok);
    std::mt19937 rng(n);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<cpx_bin> z(n / 2), a(n / 2 + 1), b(n / 2 + 1);
    for (auto& v : z) v = {u(rng), u(rng)};
    const VxUInt32 last = p.Config()->numStages - 1;
    ASSERT_EQ((VxUInt32)CpxToReal_V4F32, p.Config()->fwdStageFuncs[last]);
    // The stage alone: a plan whose only stage is it would be N = 2, so run the scalar form and
    // compare with the full transform's last stage through the public path.
    CpxToReal_Scalar(z.data(), a.data(), p.Config()->twiddles[last], n, FftProcessMode_Forward);
    // Build the input whose complex stages give z: the inverse complex transform of z, as reals.
    std::vector<cpx_bin> zc(n / 2), scratch(n);
    Plan pc(FftInputType_Cpx, n / 2);
    if (n / 2 > 1) {
      IfftCpx(z.data(), zc.data(), scratch.data(), pc.Config());
    } else {
      zc = z;
    }
    FftReal(reinterpret_cast<const float*>(zc.data()), b.data(), p.scratch.data(), p.Config());
    for (VxUInt32 k = 0; k <= n / 2; ++k) {
      EXPECT_NEAR(a[k].r, b[k].r, 1e-4f) << n << " " << k;
      EXPECT_NEAR(a[k].i, b[k].i, 1e-4f) << n << " " << k;
    }
    // The inverse: the scalar stage then the complex inverse against the real inverse, whose
    // first stage is the vector form.
    std::vector<cpx_bin> bins(n / 2 + 1), mid(n / 2), back(n / 2);
    for (auto& v : bins) v = {u(rng), u(rng)};
    bins[0].i = bins[n / 2].i = 0.0f;
    CpxToReal_Scalar(bins.data(), mid.data(), p.Config()->twiddles[last], n, FftProcessMode_Inverse);
    IfftCpx(mid.data(), back.data(), scratch.data(), pc.Config());
    std::vector<float> real(n);
    IfftReal(bins.data(), real.data(), p.scratch.data(), p.Config());
    for (VxUInt32 t = 0; t < n; ++t) EXPECT_NEAR((&back[0].r)[t], real[t], 1e-5f) << n << " " << t;
  }
}
