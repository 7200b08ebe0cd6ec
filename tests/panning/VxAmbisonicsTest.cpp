// Ambisonics by its numbers: the SN3D harmonics against an independent double-precision
// reference (Legendre polynomials differentiated from their coefficients), the channel-count and
// mixed-order rules, the sampling sets, the decoders and encoders, the basic decoder's speaker
// gains against a reference built from the speaker vectors, the ambisonic cases of 3D panning,
// 2D encoding of standard layouts and the multi-direction pan.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "panning/VxSpeakerPan.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace SpeakerPan::Ambisonics;
using VX::SpeakerVolumes::Matrix::GetChannel;

namespace {
constexpr double kDeg = M_PI / 180.0;

VxChannelConfig Amb(VxUInt32 n) {
  VxChannelConfig c;
  c.SetAmbisonic(n);
  return c;
}

double Factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// Associated Legendre value P_l^m(t) without the phase: (1 - t²)^(m/2) × the m-th derivative of
// P_l, P_l from its explicit coefficients 2^-l (-1)^k C(l, k) C(2l - 2k, l) t^(l - 2k).
double Legendre(int l, int m, double t) {
  double sum = 0.0;
  for (int k = 0; 2 * k <= l; ++k) {
    const int p = l - 2 * k;
    if (p < m) continue;
    const double c = (k % 2 ? -1.0 : 1.0) * Factorial(l) / (Factorial(k) * Factorial(l - k)) * Factorial(2 * l - 2 * k) /
                     (Factorial(l) * Factorial(l - 2 * k));
    sum += c * Factorial(p) / Factorial(p - m) * std::pow(t, p - m);
  }
  return std::ldexp(sum, -l) * std::pow(1.0 - t * t, m / 2.0);
}

// SN3D real harmonic (l, m) of the direction (x, y, z) of the engine frame (x right, y up,
// z front), the azimuth measured from the front to the left.
double Sn3d(int l, int m, double x, double y, double z) {
  const int am = m < 0 ? -m : m;
  const double az = std::atan2(-x, z);
  const double n = std::sqrt((am == 0 ? 1.0 : 2.0) * Factorial(l - am) / Factorial(l + am));
  const double trig = m > 0 ? std::cos(m * az) : (m < 0 ? std::sin(am * az) : 1.0);
  return n * Legendre(l, am, y) * trig;
}

std::vector<double> RefHarmonics(int order, double x, double y, double z) {
  std::vector<double> v;
  for (int l = 0; l <= order; ++l)
    for (int m = -l; m <= l; ++m) v.push_back(Sn3d(l, m, x, y, z));
  return v;
}

struct Dir {
  double x, y, z;
};
Dir FromAngles(double azRight, double el) {
  return {std::sin(azRight) * std::cos(el), std::sin(el), std::cos(azRight) * std::cos(el)};
}

// Constant-power VBAP of a horizontal direction between the two adjacent ring speakers, double.
std::vector<double> PlanarVbap(const Dir& d, const std::vector<double>& speakerAz) {
  const size_t n = speakerAz.size();
  std::vector<double> p(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const double bx = std::sin(speakerAz[i] * kDeg), bz = std::cos(speakerAz[i] * kDeg);
      const double cx = std::sin(speakerAz[j] * kDeg), cz = std::cos(speakerAz[j] * kDeg);
      const double det = bx * cz - bz * cx;
      if (std::fabs(det) < 1e-9) continue;
      const double g1 = (d.x * cz - d.z * cx) / det, g2 = (bx * d.z - bz * d.x) / det;
      if (g1 < -1e-9 || g2 < -1e-9) continue;
      bool adjacent = true;
      for (size_t k = 0; k < n; ++k) {
        if (k == i || k == j) continue;
        const double kx = std::sin(speakerAz[k] * kDeg), kz = std::cos(speakerAz[k] * kDeg);
        if ((kx * cz - kz * cx) / det > 0 && (bx * kz - bz * kx) / det > 0) adjacent = false;
      }
      if (!adjacent) continue;
      const double s = g1 * g1 + g2 * g2;
      p[i] = g1 * g1 / s;
      p[j] = g2 * g2 / s;
      return p;
    }
  return p;
}

struct Speakers {
  vxtest::ScopedMemoryMgr mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
  CVxSpeakerPan::SpeakerInfo info;
  Speakers() {
    const VxReal32 angles[] = {30, 110, 150};
    EXPECT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  }
  ~Speakers() {
    info.Term();
    CVxSpeakerPan::Term();
  }
};
}  // namespace

TEST(VxAmbisonics, HarmonicsMatchAnIndependentReferenceAtEveryOrder) {
  const Dir kDirs[] = {FromAngles(0, 0),          FromAngles(M_PI / 2, 0),   FromAngles(0.3, 0.7), FromAngles(-2.1, -0.4),
                       FromAngles(2.8, 1.2),      FromAngles(-0.9, -1.35),   FromAngles(1.7, 0.05)};
  for (VxUInt32 order = 1; order <= 5; ++order) {
    for (const Dir& d : kDirs) {
      VxReal32 v[2 * kMaxHarmonics];
      for (VxReal32& f : v) f = 99.0f;
      ComputeSN3DSphericalHarmonics((VxReal32)d.x, (VxReal32)d.y, (VxReal32)d.z, order, 2, v);  // stride 2
      const std::vector<double> ref = RefHarmonics((int)order, d.x, d.y, d.z);
      for (size_t h = 0; h < ref.size(); ++h) {
        EXPECT_NEAR(ref[h], v[2 * h], 2e-5) << "order " << order << " harmonic " << h << " at " << d.x << " " << d.y;
        EXPECT_EQ(99.0f, v[2 * h + 1]);  // the stride's gaps are not written
      }
    }
  }
}

TEST(VxAmbisonics, AxesPolesAndTheRightHandEncoding) {
  VxReal32 v[kMaxHarmonics];
  ComputeSN3DSphericalHarmonics(0, 0, 1, 1, 1, v);  // straight ahead
  EXPECT_FLOAT_EQ(1, v[0]);
  EXPECT_FLOAT_EQ(0, v[1]);
  EXPECT_FLOAT_EQ(0, v[2]);
  EXPECT_FLOAT_EQ(1, v[3]);
  ComputeSN3DSphericalHarmonics(-1, 0, 0, 1, 1, v);  // to the left: Y = 1
  EXPECT_FLOAT_EQ(1, v[1]);
  EXPECT_FLOAT_EQ(0, v[3]);
  for (VxUInt32 order = 1; order <= 5; ++order) {
    ComputeSN3DSphericalHarmonics(0, 1, 0, order, 1, v);  // straight up: zonal harmonics 1
    for (VxUInt32 l = 0; l <= order; ++l)
      for (VxUInt32 h = l * l; h < (l + 1) * (l + 1); ++h) EXPECT_FLOAT_EQ(h == l * l + l ? 1.0f : 0.0f, v[h]) << order << " " << h;
  }
  // A positive azimuth is to the right.
  EncodeToAmbisonics((VxReal32)(M_PI / 2), 0.0f, v, 4);
  EXPECT_NEAR(1, v[0], 1e-6);
  EXPECT_NEAR(-1, v[1], 1e-6);
  EXPECT_NEAR(0, v[2], 1e-6);
  EXPECT_NEAR(0, v[3], 1e-6);
}

// A mixed-order signal gets its harmonics present in channel order and nothing past its channels;
// a count that is not ambisonic gets zeros.
TEST(VxAmbisonics, ChannelCountsOrdersAndMixedOrderEncoding) {
  const struct {
    VxUInt32 n;
    VxInt32 o1;
    std::vector<int> present;
  } kCases[] = {{1, 0, {0}},
                {2, 0, {0, 1}},
                {3, 0, {0, 1, 3}},
                {4, 0, {0, 1, 2, 3}},
                {5, 1, {0, 1, 3, 4, 8}},
                {6, 1, {0, 1, 2, 3, 4, 8}},
                {7, 2, {0, 1, 3, 4, 8, 9, 15}},
                {8, 2, {0, 1, 2, 3, 4, 8, 9, 15}},
                {9, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                {10, -1, {}},
                {11, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15}},
                {16, 2, {}},
                {25, 3, {}},
                {36, 4, {}},
                {37, -1, {}}};
  const double az = 0.6, el = 0.3;
  const Dir d = FromAngles(az, el);
  const std::vector<double> ref = RefHarmonics(5, d.x, d.y, d.z);
  for (const auto& c : kCases) {
    EXPECT_EQ(c.o1, GetNumChannelsToOrderMinusOne(c.n)) << c.n;
    std::vector<VxReal32> v(c.n + 4, 7.0f);
    EncodeToAmbisonics((VxReal32)az, (VxReal32)el, v.data(), c.n);
    for (VxUInt32 k = 0; k < c.n; ++k) {
      const double want = c.o1 < 0 ? 0.0 : (c.present.empty() ? ref[k] : ref[c.present[k]]);
      EXPECT_NEAR(want, v[k], 2e-5) << c.n << " channel " << k;
    }
    for (VxUInt32 k = c.n; k < c.n + 4; ++k) EXPECT_EQ(7.0f, v[k]) << c.n << ": written past the channels";
  }
  EXPECT_TRUE(SkipHarmonic(6, 5));
  EXPECT_FALSE(SkipHarmonic(6, 8));
  EXPECT_FALSE(SkipHarmonic(12, 5));
}

TEST(VxAmbisonics, SamplingSetsAreUnitAndIntegrateTheHarmonics) {
  for (VxInt32 o1 = 0; o1 <= 4; ++o1) {
    VxUInt32 N = 0;
    const VxReal32* S = GetSampling3D(o1, N);
    ASSERT_NE(nullptr, S);
    EXPECT_EQ(o1 <= 2 ? 32u : 64u, N);
    EXPECT_EQ(0u, (size_t)S % 16);
    // Every harmonic of degree 1 to 5 averages to zero over the set: to 0.0001 on the 64-point
    // set; the 32-point set as its constants stand keeps residues of a few thousandths (its third
    // group sits slightly below the 1/3 a zero mean of y² would need).
    std::vector<double> mean(36, 0.0);
    for (VxUInt32 s = 0; s < N; ++s) {
      const double x = S[4 * s], y = S[4 * s + 1], z = S[4 * s + 2];
      EXPECT_NEAR(1.0, x * x + y * y + z * z, 1e-6);
      EXPECT_EQ(0.0f, S[4 * s + 3]);
      const std::vector<double> Y = RefHarmonics(5, x, y, z);
      for (size_t h = 0; h < 36; ++h) mean[h] += Y[h] / N;
    }
    for (size_t h = 1; h < 36; ++h)
      EXPECT_NEAR(0.0, mean[h], N == 64 ? 1e-4 : 5e-3) << "set of order " << o1 + 1 << " harmonic " << h;
  }
  VxUInt32 N = 5;
  EXPECT_EQ(nullptr, GetSampling3D(-1, N));
  EXPECT_EQ(0u, N);
}

// Decoding a harmonic vector to the samples and encoding it back gives it again, up to the
// sampling error: about 1 % on the 32-point set (5 % at order 3, where products reach degree 6),
// 0.2 % on the 64-point set up to order 5.
TEST(VxAmbisonics, SampledDecoderAndEncoderAreInverse) {
  vxtest::ScopedMemoryMgr mem;
  for (VxInt32 o1 = 0; o1 <= 4; ++o1) {
    const VxUInt32 H = OrderMinusOneToNumHarmonics((VxUInt32)o1);
    VxUInt32 N = 0, NE = 0;
    const VxReal32* S = GetSampling3D(o1, N);
    const VxReal32* D = GetSampledHarmonics3D(o1);
    const VxReal32* E = GetEncoderTransposed(o1, NE);
    ASSERT_TRUE(D && E);
    ASSERT_EQ(N, NE);
    EXPECT_EQ(D, GetSampledHarmonics3D(o1));  // cached
    // D is (2l + 1) × the harmonics, E the harmonics.
    for (VxUInt32 s = 0; s < N; s += 7) {
      const std::vector<double> Y = RefHarmonics(o1 + 1, S[4 * s], S[4 * s + 1], S[4 * s + 2]);
      for (VxUInt32 h = 0; h < H; ++h) {
        const int l = (int)std::sqrt((double)h + 0.5);
        EXPECT_NEAR((2 * l + 1) * Y[h], D[h * N + s], 1e-4);
        EXPECT_NEAR(Y[h], E[h * N + s], 2e-5);
      }
    }
    const double tol = o1 == 2 ? 0.05 : (N == 32 ? 0.02 : 2e-3);
    for (VxUInt32 h0 = 0; h0 < H; ++h0) {
      std::vector<VxReal32> t(H, 0.0f), v(N), back(H);
      t[h0] = 1.0f;
      DecodeAmbisonicVector(D, H, N, t.data(), v.data());
      for (VxReal32& f : v) f /= (VxReal32)N;
      CVxSpeakerPan::EncodeVector(o1, v.data(), back.data());
      for (VxUInt32 h = 0; h < H; ++h) EXPECT_NEAR(h == h0 ? 1.0 : 0.0, back[h], tol) << "order " << o1 + 1 << " " << h0 << "," << h;
    }
  }
  EXPECT_EQ(nullptr, GetSampledHarmonics3D(-1));
  CVxSpeakerPan::Term();
}

TEST(VxAmbisonics, MaxReWeightsKeepTheirNormalisation) {
  for (VxUInt32 k = 0; k <= 4; ++k) {
    const VxReal32* w3 = GetReWeights(k);
    const VxReal32* w2 = GetReWeights2D(k);
    ASSERT_TRUE(w3 && w2);
    double s3 = 0.0, s2 = 0.0;
    for (VxUInt32 h = 0; h < OrderMinusOneToNumHarmonics(k); ++h) {
      const int l = (int)std::sqrt((double)h + 0.5);
      EXPECT_EQ(w3[l * l], w3[h]);  // one value per degree
      s3 += (double)w3[h] * w3[h];  // the 2l + 1 harmonics of degree l each add g_l²
      if (h == (VxUInt32)(l * l) || h == (VxUInt32)(l * l + 2 * l)) s2 += (double)w2[h] * w2[h];
    }
    EXPECT_NEAR(1.0, s3, 2e-3) << k;
    EXPECT_NEAR(1.0, s2, 2e-3) << k;  // g0² + 2 (g1² + …): W counted once
  }
  EXPECT_NEAR(0.707107, GetReWeights(0)[0], 1e-6);
  EXPECT_NEAR(0.408001, GetReWeights(0)[3], 1e-6);
  EXPECT_EQ(nullptr, GetReWeights(5));
}

TEST(VxAmbisonics, BasicDecodingOnStereoAndMono) {
  Speakers sp;
  VxReal32 m[9 * 4] = {};
  CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(4), VxChannelConfig::Standard(0x3), m, &sp.info);
  const VxReal32 kStereo[4][2] = {{0.5f, 0.5f}, {0.5f, -0.5f}, {0, 0}, {0, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(kStereo[r][c], GetChannel(m, r, 2)[c]) << r << " " << c;
  VxReal32 mono[4 * 4] = {};
  CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(4), VxChannelConfig::Standard(0x4), mono, &sp.info);
  EXPECT_EQ(1.0f, GetChannel(mono, 0, 1)[0]);
  for (int r = 1; r < 4; ++r) EXPECT_EQ(0.0f, GetChannel(mono, r, 1)[0]);
  EXPECT_EQ(0u, sp.info.NumDecoderCaches());
}

// The speaker gains of a first-order source decoded on a quad layout (L R BL BR at -30, 30, -130
// and 130 degrees) against a reference built here: planar VBAP from the speaker vectors at the
// 12 planar sampling points, the sectoral harmonics weighted for the plane, the planar max-rE
// weights, and the source's harmonics from the reference functions.
TEST(VxAmbisonics, BasicDecodingOnAPlanarLayoutMatchesItsSampledReference) {
  Speakers sp;
  const VxChannelConfig quad = VxChannelConfig::Standard(0x33);
  const std::vector<double> kSpk = {-30, 30, -130, 130};
  const double kPts[12][2] = {{0, 1},
                              {-0.50353837, 0.86397284},
                              {-0.86397284, 0.50353837},
                              {-1, 0},
                              {-0.86397284, -0.50353837},
                              {-0.50353837, -0.86397284},
                              {0, -1},
                              {0.50353837, -0.86397284},
                              {0.86397284, -0.50353837},
                              {1, 0},
                              {0.86397284, 0.50353837},
                              {0.50353837, 0.86397284}};
  const double kG[2] = {1.0, 0.8164966}, kRe[2] = {0.707107, 0.499924};
  double M[4][4] = {};
  for (int s = 0; s < 12; ++s) {
    const Dir d{kPts[s][0], 0.0, kPts[s][1]};
    const std::vector<double> p = PlanarVbap(d, kSpk);
    const std::vector<double> Y = RefHarmonics(1, d.x, d.y, d.z);
    for (int h = 0; h < 4; ++h) {
      const int l = h == 0 ? 0 : 1;
      const bool sectoral = h == 0 || h == 1 || h == 3;
      const double dh = sectoral ? (2 * l + 1) * kG[l] * kG[l] * Y[h] : 0.0;
      for (int a = 0; a < 4; ++a) M[h][a] += 2 * M_PI / 12 * kRe[l] * dh * std::sqrt(p[a] / 12);
    }
  }
  std::vector<VxReal32> m(4 * 4, 0.0f);
  CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(4), quad, m.data(), &sp.info);
  for (int h = 0; h < 4; ++h)
    for (int a = 0; a < 4; ++a) EXPECT_NEAR(M[h][a], GetChannel(m.data(), h, 4)[a], 1e-5) << h << " " << a;

  // Sources encoded at known angles: the decoded gains follow the reference, the speaker nearest
  // the source is the loudest, and the opposite pair is quietest.
  for (double az : {-30.0, 30.0, 0.0, 60.0, 180.0, -130.0, 150.0}) {
    VxReal32 enc[4];
    EncodeToAmbisonics((VxReal32)(az * kDeg), 0.0f, enc, 4);
    const Dir d = FromAngles(az * kDeg, 0);
    const std::vector<double> Y = RefHarmonics(1, d.x, d.y, d.z);
    double gains[4] = {};
    VxReal32 got[4] = {};
    for (int a = 0; a < 4; ++a)
      for (int h = 0; h < 4; ++h) {
        gains[a] += Y[h] * M[h][a];
        got[a] += enc[h] * GetChannel(m.data(), h, 4)[a];
      }
    int loudest = 0;
    double nearest = 1e9;
    int nearestSpk = 0;
    for (int a = 0; a < 4; ++a) {
      EXPECT_NEAR(gains[a], got[a], 2e-5) << az << " speaker " << a;
      if (got[a] > got[loudest]) loudest = a;
      double dist = std::fabs(std::remainder(az - kSpk[a], 360.0));
      if (dist < nearest) nearest = dist, nearestSpk = a;
    }
    if (az != 0.0 && az != 180.0) {
      EXPECT_EQ(nearestSpk, loudest) << az;
    }
  }

  // Built once per pair; rebuilt after the speaker angles change.
  EXPECT_EQ(1u, sp.info.NumDecoderCaches());
  std::vector<VxReal32> again(4 * 4, 0.0f);
  vxtest::FailingMemHooks::Reset();
  vxtest::FailingMemHooks::FailFromCall(1);  // a cached pair is copied, not built
  CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(4), quad, again.data(), &sp.info);
  EXPECT_EQ(0u, vxtest::FailingMemHooks::FailedCalls());
  vxtest::FailingMemHooks::Disarm();
  EXPECT_EQ(m, again);
  EXPECT_EQ(1u, sp.info.NumDecoderCaches());
  const VxReal32 kWide[] = {45, 110, 150};
  ASSERT_EQ(VX_Success, sp.info.SetSpeakerAngles(kWide, 3, 45.0f));
  EXPECT_EQ(0u, sp.info.NumDecoderCaches());
  std::vector<VxReal32> wide(4 * 4, 0.0f);
  CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(4), quad, wide.data(), &sp.info);
  EXPECT_EQ(1u, sp.info.NumDecoderCaches());
  EXPECT_NE(m, wide);
}

TEST(VxAmbisonics, BasicDecodingWithoutMemoryLeavesTheMatrixAndCachesNothing) {
  Speakers sp;
  const VxChannelConfig quad = VxChannelConfig::Standard(0x33);
  ASSERT_NE(nullptr, sp.info.GetPanCache(quad));
  ASSERT_NE(nullptr, GetSampledHarmonics2D(0));
  std::vector<VxReal32> m(4 * 4, 0.0f);
  vxtest::FailingMemHooks::Reset();
  vxtest::FailingMemHooks::FailFromCall(1);
  CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(4), quad, m.data(), &sp.info);
  EXPECT_GE(vxtest::FailingMemHooks::FailedCalls(), 1u);
  vxtest::FailingMemHooks::Disarm();
  for (VxReal32 f : m) EXPECT_EQ(0.0f, f);
  EXPECT_EQ(0u, sp.info.NumDecoderCaches());
}

// 2D panning of ambisonic inputs decodes; standard inputs on an ambisonic output are encoded at
// their layout's directions (the LFE row stays zero, mono is W alone).
TEST(VxAmbisonics, TwoDPanningDecodesAndEncodes) {
  Speakers sp;
  std::vector<VxReal32> m(6 * 4, 9.0f);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0, 0, 0, 0, VxSpeakerPanning_BalanceFade, VxChannelConfig::Standard(0x3F), Amb(4),
                                        m.data(), &sp.info);
  const double kAz[5] = {45, -45, 0, 135, -135};  // L R C SL SR, positive to the left
  for (int r = 0; r < 5; ++r) {
    const Dir d = FromAngles(-kAz[r] * kDeg, 0);
    const std::vector<double> Y = RefHarmonics(1, d.x, d.y, d.z);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(Y[c], GetChannel(m.data(), r, 4)[c], 2e-5) << r << " " << c;
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(0.0f, GetChannel(m.data(), 5, 4)[c]);  // LFE
  std::vector<VxReal32> mono(12, 9.0f);  // one row of 9, padded to 12
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0.3f, 0.2f, 0, 0, VxSpeakerPanning_Direct, VxChannelConfig::Standard(0x4), Amb(9),
                                        mono.data(), &sp.info);
  EXPECT_EQ(1.0f, mono[0]);
  for (int c = 1; c < 9; ++c) EXPECT_EQ(0.0f, mono[c]);
  std::vector<VxReal32> dec(4 * 4, 9.0f);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0, 0, 0, 0, VxSpeakerPanning_BalanceFade, Amb(4), VxChannelConfig::Standard(0x3),
                                        dec.data(), &sp.info);
  EXPECT_EQ(0.5f, GetChannel(dec.data(), 1, 2)[0]);
  EXPECT_EQ(-0.5f, GetChannel(dec.data(), 1, 2)[1]);
}

namespace {
VxTransform Facing(double yaw) {
  VxTransform t;
  t.position = VxVector{0.0f, 0.0f, 1.0f};
  t.front = VxVector{(VxReal32)std::sin(yaw), 0.0f, (VxReal32)std::cos(yaw)};
  return t;
}
}  // namespace

// Ambisonic input on an ambisonic output: at spread 1 straight ahead the field passes unchanged
// (within the 32-point set's sampling error);
// an emitter turned to the right turns the field with it; a higher-order input on a first-order
// output works at first order.
TEST(VxAmbisonics, ThreeDPanningOfAnAmbisonicFieldTurnsIt) {
  Speakers sp;
  for (bool scalar : {false, true}) {
    std::vector<VxReal32> m(4 * 4, 0.0f);
    auto pan = [&](const VxTransform& t, VxChannelConfig in, VxChannelConfig out, VxReal32* p) {
      if (scalar)
        CVxSpeakerPan::GetSpeakerVolumesScalar(t, 0, 1.0f, 0, p, in, ~0u, out, &sp.info);
      else
        CVxSpeakerPan::GetSpeakerVolumes(t, 0, 1.0f, 0, p, in, ~0u, out, &sp.info);
    };
    pan(Facing(0), Amb(4), Amb(4), m.data());
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(r == c ? 1.0 : 0.0, GetChannel(m.data(), r, 4)[c], 1e-2) << r << " " << c;
    std::fill(m.begin(), m.end(), 0.0f);
    pan(Facing(M_PI / 2), Amb(4), Amb(4), m.data());
    // A source ahead (1, 0, 0, 1) comes out from the right (1, -1, 0, 0).
    const VxReal32 kFront[4] = {1, 0, 0, 1};
    const VxReal32 kRight[4] = {1, -1, 0, 0};
    for (int c = 0; c < 4; ++c) {
      VxReal32 out = 0;
      for (int r = 0; r < 4; ++r) out += kFront[r] * GetChannel(m.data(), r, 4)[c];
      EXPECT_NEAR(kRight[c], out, 1e-2) << (scalar ? "scalar " : "") << c;
    }
    std::vector<VxReal32> hi(9 * 4, 0.0f);
    pan(Facing(0), Amb(9), Amb(4), hi.data());
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(r == c ? 1.0 : 0.0, GetChannel(hi.data(), r, 4)[c], 1e-2) << r << " " << c;  // rows 4 to 8 zero
  }
}

// An ambisonic input on speakers through the sphere sampling equals the same sampled sum worked
// in the test; and a standard mono source on an ambisonic output is its direction's harmonics
// (spread 0: one point, scaled by sqrt(1) / 1).
TEST(VxAmbisonics, ThreeDPanningBetweenAmbisonicsAndSpeakers) {
  Speakers sp;
  const VxChannelConfig quad = VxChannelConfig::Standard(0x33);
  const std::vector<double> kSpk = {-30, 30, -130, 130};
  std::vector<VxReal32> m(4 * 4, 0.0f);
  const VxReal32 fSpread = 1.0f;  // the set is not contracted; E = 1
  CVxSpeakerPan::GetSpeakerVolumes(Facing(0), 0, fSpread, 0, m.data(), Amb(4), ~0u, quad, &sp.info);
  VxUInt32 N = 0;
  const VxReal32* S = GetSampling3D(0, N);
  double M[4][4] = {};
  for (VxUInt32 s = 0; s < N; ++s) {
    const Dir d{S[4 * s], S[4 * s + 1], S[4 * s + 2]};
    // The speakers are planar: a point's power goes by its horizontal direction.
    const double r = std::hypot(d.x, d.z);
    const std::vector<double> p = PlanarVbap(Dir{d.x / r, 0, d.z / r}, kSpk);
    const std::vector<double> Y = RefHarmonics(1, d.x, d.y, d.z);
    const double w[2] = {0.707107, 0.408001};
    for (int h = 0; h < 4; ++h) {
      const int l = h == 0 ? 0 : 1;
      for (int a = 0; a < 4; ++a) M[h][a] += 4 * M_PI / N * w[l] * (2 * l + 1) * Y[h] * std::sqrt(p[a] / N);
    }
  }
  for (int h = 0; h < 4; ++h)
    for (int a = 0; a < 4; ++a) EXPECT_NEAR(M[h][a], GetChannel(m.data(), h, 4)[a], 2e-3) << h << " " << a;

  VxTransform t;
  const Dir d = FromAngles(40 * kDeg, 20 * kDeg);
  t.position = VxVector{(VxReal32)(2 * d.x), (VxReal32)(2 * d.y), (VxReal32)(2 * d.z)};
  std::vector<VxReal32> e(1 * 16, 0.0f);
  CVxSpeakerPan::GetSpeakerVolumes(t, 0, 0, 0, e.data(), VxChannelConfig::Standard(0x4), ~0u, Amb(16), &sp.info);
  const std::vector<double> Y = RefHarmonics(3, d.x, d.y, d.z);
  for (int c = 0; c < 16; ++c) EXPECT_NEAR(Y[c], e[c], 1e-4) << c;
}

TEST(VxAmbisonics, MultiDirectionPanKeepsTheLoudestDirection) {
  vxtest::ScopedMemoryMgr mem;
  const VxChannelConfig in = VxChannelConfig::Standard(0x4), out = Amb(9);
  const VxUInt32 kStride = 12;  // one row of 9, padded
  const Dir d1 = FromAngles(0.4, 0.1), d2 = FromAngles(-2.0, 0.3);
  std::vector<VxReal32> rays(2 * kStride, 0.0f);
  EncodeToAmbisonics(0.4f, 0.1f, rays.data(), 9);
  EncodeToAmbisonics(-2.0f, 0.3f, rays.data() + kStride, 9);
  // One ray at gain 1 returns its own row within the sampling error.
  std::vector<VxReal32> one(kStride, 0.0f);
  const VxReal32 kOne[] = {1.0f};
  CVxSpeakerPan::MultiDirectionAmbisonicPan(in, out, rays.data(), kStride, kOne, 1, one.data());
  const std::vector<double> Y1 = RefHarmonics(2, d1.x, d1.y, d1.z);
  for (int c = 0; c < 9; ++c) EXPECT_NEAR(Y1[c], one[c], 0.02) << c;
  // Two identical rays give what one gives (largest magnitude, not a sum).
  std::vector<VxReal32> twin(2 * kStride, 0.0f), two(kStride, 0.0f);
  std::copy(rays.begin(), rays.begin() + kStride, twin.begin());
  std::copy(rays.begin(), rays.begin() + kStride, twin.begin() + kStride);
  const VxReal32 kOnes[] = {1.0f, 1.0f};
  CVxSpeakerPan::MultiDirectionAmbisonicPan(in, out, twin.data(), kStride, kOnes, 2, two.data());
  for (int c = 0; c < 9; ++c) EXPECT_EQ(one[c], two[c]) << c;
  // Two different rays: the result holds both directions, more than either alone in its own
  // direction's W-normalised beam.
  std::vector<VxReal32> both(kStride, 0.0f);
  CVxSpeakerPan::MultiDirectionAmbisonicPan(in, out, rays.data(), kStride, kOnes, 2, both.data());
  const std::vector<double> Y2 = RefHarmonics(2, d2.x, d2.y, d2.z);
  double toward1 = 0, toward2 = 0;
  for (int c = 0; c < 9; ++c) {
    const int l = c == 0 ? 0 : (c < 4 ? 1 : 2);
    toward1 += (2 * l + 1) * Y1[c] * both[c];
    toward2 += (2 * l + 1) * Y2[c] * both[c];
  }
  EXPECT_GT(toward1, 0.5 * 9);
  EXPECT_GT(toward2, 0.5 * 9);
  CVxSpeakerPan::Term();
}

// Voice and bus jobs build the cached decoders without a global lock: threads racing for the
// same order all get the one published matrix, and racing basic decodes of one pair store one
// cache entry and give every thread the same gains.
TEST(VxAmbisonicsConcurrency, RacingBuildersShareOneDecoder) {
  Speakers sp;
  const VxChannelConfig quad = VxChannelConfig::Standard(0x33);
  ASSERT_NE(nullptr, sp.info.GetPanCache(quad));
  constexpr int kThreads = 6;
  const VxReal32* apD[kThreads] = {};
  std::vector<std::vector<VxReal32>> mats(kThreads, std::vector<VxReal32>(9 * 4, 0.0f));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t]() {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      apD[t] = GetSampledHarmonics3D(3);
      CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(9), quad, mats[t].data(), &sp.info);
    });
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(apD[0], apD[t]);
    EXPECT_EQ(mats[0], mats[t]);
  }
  EXPECT_NE(nullptr, apD[0]);
  EXPECT_EQ(1u, sp.info.NumDecoderCaches());
}

// The steering panner on an ambisonic output: each steered position's power on the full cube is
// encoded as sources at the cube's 26 outer directions. Unsteered, a front centre sits on the
// front face (W, Y, Z, X = 1, 0, 0, 1) and a front left on the front-left edge; panned half right,
// the centre shares its power between the front face and the front-right edge.
TEST(VxAmbisonics, SteeringOnAnAmbisonicOutputEncodesTheCubePoints) {
  vxtest::ScopedMemoryMgr mem;
  auto first = [](double x, double y, double z) { return std::vector<double>{1.0, -x, y, z}; };
  const double r = std::sqrt(0.5);
  std::vector<VxReal32> m(3 * 4, 9.0f);
  SpeakerPan::Steering::Pan(0, 0, 0, 1.0f, VxChannelConfig::Standard(0x7), Amb(4), m.data());
  const std::vector<std::vector<double>> kWant = {first(-r, 0, r), first(r, 0, r), first(0, 0, 1)};  // L R C
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(kWant[i][c], GetChannel(m.data(), i, 4)[c], 1e-5) << i << " " << c;
  std::vector<VxReal32> half(4, 9.0f);
  SpeakerPan::Steering::Pan(0.5f, 0, 0, 1.0f, VxChannelConfig::Standard(0x4), Amb(4), half.data());
  const std::vector<double> face = first(0, 0, 1), edge = first(r, 0, r);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(0.5 * face[c] + 0.5 * edge[c], half[c], 1e-5) << c;
  // Through 2D panning with the steering type.
  std::vector<VxReal32> viaPan(4, 9.0f);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0.5f, 0, 0, 1.0f, VxSpeakerPanning_Steering, VxChannelConfig::Standard(0x4), Amb(4),
                                        viaPan.data(), nullptr);
  EXPECT_EQ(half, viaPan);
}

// An anonymous output takes its channels as the sampling points: with as many channels as the
// set has points, each column is the decoder's column; a wider output leaves the extra channels
// silent (the decoder has no column for them and is not read past its end).
TEST(VxAmbisonics, BasicDecodingOnAnonymousOutputsUsesTheSamplingPoints) {
  Speakers sp;
  const VxReal32* D = GetSampledHarmonics3D(0);
  ASSERT_NE(nullptr, D);
  for (VxUInt32 uOut : {32u, 40u}) {
    const VxChannelConfig out(uOut, 0);
    ASSERT_EQ((VxUInt32)VX_ChannelConfigType_Anonymous, out.eConfigType);
    const VxUInt32 uStride = CVxSpeakerPan::RowStride(uOut);
    std::vector<VxReal32> m(4 * uStride, 0.0f);
    CVxSpeakerPan::DecodeAmbisonicsBasic(Amb(4), out, m.data(), &sp.info);
    for (VxUInt32 i = 0; i < 4; ++i)
      for (VxUInt32 k = 0; k < uOut; ++k) EXPECT_EQ(k < 32 ? D[i * 32 + k] : 0.0f, m[i * uStride + k]) << uOut << " " << i << "," << k;
  }
}
