/*
 * Checks the VxMath helpers against the C library, hand-worked values or formulas spelled out in
 * the tests, with a stated tolerance where the helper approximates. Small builders make floats and
 * doubles from raw bits, and a plain reference rule gives the expected answer for random arrays.
 * Random inputs come from fixed seeds, so a failure repeats. A call expected to assert runs while
 * an AssertRecorder is alive, and the test then looks for the text of the assert. The random range
 * test seeds the engine's generator itself before drawing from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/VxMath.h"
#include "base/VxRandom.h"
#include "dsp/VxSimd.h"
#include "support/AssertRecorder.h"
#include "support/EstimateBound.h"

namespace {
// Copies the bits with memcpy, because reading an integer through a float pointer would break the
// aliasing rules.
float F(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
double D(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const double kPi = 3.14159265358979323846;

// The plain statement of the array-limit rule, written independently of the vector code.
bool RefArrayLimit(const std::vector<float>& v, float limit) {
  // Rounds down to whole blocks of 16: 17 values give 16 blocked and 1 in the tail, 15 give none
  // blocked. Blocked values must be strictly below the limit, while tail values may equal it.
  const size_t blocked = v.size() / 16 * 16;
  // The comparison is negated so that a NaN, which compares false with everything, is rejected.
  for (size_t i = 0; i < blocked; ++i)
    if (!(std::fabs(v[i]) < limit)) return false;
  for (size_t i = blocked; i < v.size(); ++i)
    if (!(v[i] >= -limit && v[i] <= limit && std::isfinite(v[i]))) return false;
  return true;
}
}  // namespace

TEST(VxMath, NotFiniteBitPatterns) {
  // The two float patterns are neighbours: the largest finite value, then infinity, where the
  // exponent bits become all ones. The double pair below does the same.
  EXPECT_FALSE(VxMath::IsNotFinite(F(0x7F7FFFFFu)));
  EXPECT_TRUE(VxMath::IsNotFinite(F(0x7F800000u)));
  EXPECT_FALSE(VxMath::IsNotFinite(D(0x7FEFFFFFFFFFFFFFull)));
  EXPECT_TRUE(VxMath::IsNotFinite(D(0x7FF0000000000000ull)));

  // Every sampled bit pattern, signs included, agrees with the C library.
  std::mt19937 gen(7);
  std::vector<uint32_t> patterns = {0u, 0x80000000u, 1u, 0x7F800001u, 0x7FC00000u, 0x7FFFFFFFu, 0xFF800000u,
                                    0xFFFFFFFFu, 0xFF7FFFFFu};
  for (int i = 0; i < 20000; ++i) patterns.push_back(gen());
  // A random pattern has an all-ones exponent only once in 256, so these are forced. The mask
  // leaves the sign and the mantissa random.
  for (int i = 0; i < 2000; ++i) patterns.push_back(0x7F800000u | (gen() & 0x807FFFFFu));  // all NaN / inf
  for (uint32_t p : patterns) {
    const float f = F(p);
    ASSERT_EQ(!std::isfinite(f), VxMath::IsNotFinite(f)) << std::hex << p;
    ASSERT_EQ(std::isfinite(f), VxMath::IsValidFloatInput(f)) << std::hex << p;
    // The pattern becomes the upper half of a double, whose exponent is three bits wider. A NaN
    // float pattern can therefore make a finite double: 0x7F800001 does, 0x7FFFFFFF does not.
    const double d = D((static_cast<uint64_t>(p) << 32) | gen());
    ASSERT_EQ(!std::isfinite(d), VxMath::IsNotFinite(d)) << std::hex << p;
    ASSERT_EQ(std::isfinite(d), VxMath::IsValidFloat64Input(d)) << std::hex << p;
  }
}

TEST(VxMath, ValidArraysAndVectors) {
  const float good[] = {0.0f, -1e30f, 3.0f};
  const float bad[] = {1.0f, kNaN, 2.0f};
  EXPECT_TRUE(VxMath::IsValidFloatArray(good, 3));
  EXPECT_FALSE(VxMath::IsValidFloatArray(bad, 3));
  // A count of 1 stops before the NaN at index 1. Counts of zero or less leave nothing to check
  // and pass, while null with a positive count fails.
  EXPECT_TRUE(VxMath::IsValidFloatArray(bad, 1));
  EXPECT_TRUE(VxMath::IsValidFloatArray(bad, 0));
  EXPECT_TRUE(VxMath::IsValidFloatArray(bad, -5));
  EXPECT_FALSE(VxMath::IsValidFloatArray(nullptr, 2));
  EXPECT_FALSE(VxMath::IsValidFloatArrayLimit(nullptr, 20, 1.0f));

  // 3e38 is finite but its square overflows a float, so the components have to be tested one by
  // one and not through the squared length. The 1e300 case below does the same for doubles.
  EXPECT_TRUE(VxMath::IsValidFloatVector(VxVector{1.0f, -2.0f, 3e38f}));
  // Puts the bad value in each component in turn, so a check that misses one of them is caught.
  for (int k = 0; k < 3; ++k) {
    float c[3] = {1.0f, 1.0f, 1.0f};
    c[k] = kNaN;
    EXPECT_FALSE(VxMath::IsValidFloatVector(VxVector{c[0], c[1], c[2]})) << k;
    c[k] = -kInf;
    EXPECT_FALSE(VxMath::IsValidFloatVector(VxVector{c[0], c[1], c[2]})) << k;
    double d[3] = {1.0, 1.0, 1.0};
    d[k] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(VxMath::IsValidVector64(VxVector64{d[0], d[1], d[2]})) << k;
    d[k] = std::nan("");
    EXPECT_FALSE(VxMath::IsValidVector64(VxVector64{d[0], d[1], d[2]})) << k;
  }
  EXPECT_TRUE(VxMath::IsValidVector64(VxVector64{1e300, -1e300, 0.0}));
}

TEST(VxMath, OrientationAndTransformValidity) {
  // The cases bracket the tolerance on the length: 1.02 passes, but 1.05 and 0.9 do not. 0.6 and
  // 0.8 give exactly 1, since 0.36 + 0.64 = 1.
  struct Case {
    VxVector v;
    bool normalized;
  } const cases[] = {
      {{1.0f, 0.0f, 0.0f}, true},  {{0.9f, 0.0f, 0.0f}, false},  {{1.05f, 0.0f, 0.0f}, false},
      {{0.0f, 0.0f, -1.0f}, true}, {{0.6f, 0.8f, 0.0f}, true},   {{0.0f, 0.0f, 0.0f}, false},
      {{kNaN, 0.0f, 0.0f}, false}, {{0.0f, 1.02f, 0.0f}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.normalized, VxMath::IsVectorNormalized(c.v)) << c.v.X << " " << c.v.Y;

  const VxVector front{0.0f, 0.0f, 1.0f};
  const VxVector top{0.0f, 1.0f, 0.0f};
  EXPECT_TRUE(VxMath::IsOrientationValid(front, top));
  EXPECT_FALSE(VxMath::IsOrientationValid(front, VxVector{0.0f, 0.5f, 0.866f}));  // dot^2 0.75
  // This top is perpendicular to the front, so it is refused for its length alone.
  EXPECT_FALSE(VxMath::IsOrientationValid(front, VxVector{0.0f, 2.0f, 0.0f}));
  // Both tolerances are used here: the squared length is 0.9025 + 0.09 = 0.9925, and the top leans
  // slightly towards the front.
  EXPECT_TRUE(VxMath::IsOrientationValid(front, VxVector{0.0f, 0.95f, 0.3f}));   // dot^2 0.09

  VxWorldTransform t;
  EXPECT_TRUE(VxMath::IsTransformValid(t));
  t.SetPosition(1.0, std::numeric_limits<double>::infinity(), 0.0);
  EXPECT_FALSE(VxMath::IsTransformValid(t));
  // Restores a finite position, so the failures that follow can come only from the orientation.
  t.SetPosition(1.0, 2.0, 3.0);
  t.SetOrientation(front, front);
  EXPECT_FALSE(VxMath::IsTransformValid(t));
  t.SetOrientation(VxVector{kNaN, 0.0f, 1.0f}, top);
  EXPECT_FALSE(VxMath::IsTransformValid(t));
}

TEST(VxMath, ArrayLimit) {
  const float limit = 2.0f;
  // With 17 values the first 16 form a block, where a value equal to the limit fails. With 15 the
  // whole array is tail, where the limit itself passes, with either sign.
  EXPECT_FALSE(VxMath::IsValidFloatArrayLimit(std::vector<float>(17, limit).data(), 17, limit));
  EXPECT_TRUE(VxMath::IsValidFloatArrayLimit(std::vector<float>(15, limit).data(), 15, limit));
  EXPECT_TRUE(VxMath::IsValidFloatArrayLimit(std::vector<float>(15, -limit).data(), 15, limit));
  EXPECT_TRUE(VxMath::IsValidFloatArrayLimit(nullptr, 0, limit));

  // Random arrays against the plain rule: lengths across block boundaries, values near the
  // limit, NaNs and infinities in blocks and tails.
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> pick(0, 99);
  for (int trial = 0; trial < 3000; ++trial) {
    // Lengths from 0 to 49 cover up to three full blocks with every tail length.
    const size_t n = static_cast<size_t>(gen() % 50);
    std::vector<float> v(n);
    for (float& x : v) {
      // Each special value comes up about once in a hundred draws, rare enough for some arrays to
      // pass. The two limit values are what tell a block from a tail; the other special values
      // fail in both.
      const int r = pick(gen);
      if (r == 0) x = kNaN;
      else if (r == 1) x = -kInf;
      else if (r == 2) x = limit;
      else if (r == 3) x = -limit;
      else if (r == 4) x = 2.0001f;
      else x = std::uniform_real_distribution<float>(-1.99f, 1.99f)(gen);
    }
    ASSERT_EQ(RefArrayLimit(v, limit), VxMath::IsValidFloatArrayLimit(v.data(), static_cast<VxInt32>(n), limit))
        << "trial " << trial << " n " << n;
  }
}

TEST(VxMath, Compare) {
  const VxVector a{1.0f, 2.0f, 3.0f};
  EXPECT_TRUE(VxMath::CompareVxVector(a, VxVector{1.0009f, 1.9991f, 3.0f}));
  EXPECT_FALSE(VxMath::CompareVxVector(a, VxVector{1.0f, 2.0f, 3.0011f}));
  const VxVector64 p{10.0, 20.0, 30.0};
  EXPECT_TRUE(VxMath::CompareVxVector64(p, VxVector64{10.0009, 20.0, 29.9991}));
  // Brackets the tolerance to a tenth of a percent on either side. The constant is 0.001f widened
  // to double, which is slightly more than 0.001.
  EXPECT_TRUE(VxMath::CompareVxVector64(p, VxVector64{10.0 + 0.0010000000474974513 * 0.999, 20.0, 30.0}));
  EXPECT_FALSE(VxMath::CompareVxVector64(p, VxVector64{10.0 + 0.0010000000474974513 * 1.001, 20.0, 30.0}));

  VxWorldTransform t1, t2;
  EXPECT_TRUE(VxMath::CompareVxWorldTransform(t1, t2));
  t2.SetPosition(0.0, 0.0, 0.002);
  EXPECT_FALSE(VxMath::CompareVxWorldTransform(t1, t2));
  // Drops the position difference, so the next comparison can fail only on the orientation.
  t2 = t1;
  t2.SetOrientation(VxVector{0.0f, 0.0f, 1.0f}, VxVector{0.0f, 1.0f, 0.01f});
  EXPECT_FALSE(VxMath::CompareVxWorldTransform(t1, t2));
}

TEST(VxMath, RoundingAndInterpolation) {
  // Halves go away from zero: -2.5 gives -3 and -0.5 gives -1, where floor(x + 0.5) would give -2
  // and 0. Rounding halves to even would fail on 2.5.
  struct Case {
    float in;
    int out;
  } const cases[] = {{-2.5f, -3}, {2.5f, 3}, {2.49f, 2}, {-2.49f, -2}, {0.0f, 0}, {-0.5f, -1}, {0.5f, 1}, {7.0f, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, VxMath::Round(c.in)) << c.in;
    EXPECT_EQ(c.out, VxMath::Round64(static_cast<double>(c.in))) << c.in;
  }
  EXPECT_EQ(3u, VxMath::RoundU(2.5f));
  EXPECT_EQ(2u, VxMath::RoundU(2.49f));
  {
    vxtest::AssertRecorder rec;
    // A negative input asserts and still returns 0.
    EXPECT_EQ(0u, VxMath::RoundU(-1.0f));
    EXPECT_TRUE(rec.Saw("in_value >= 0"));
  }

  // The line runs through (1, 10) and (3, 20). Interpolate holds the end values outside 1 to 3,
  // while the unchecked form carries on: 10 + (5 - 1) * 10 / 2 = 30.
  EXPECT_FLOAT_EQ(15.0f, VxMath::Interpolate(1.0f, 10.0f, 3.0f, 20.0f, 2.0f));
  EXPECT_FLOAT_EQ(10.0f, VxMath::Interpolate(1.0f, 10.0f, 3.0f, 20.0f, 0.0f));
  EXPECT_FLOAT_EQ(20.0f, VxMath::Interpolate(1.0f, 10.0f, 3.0f, 20.0f, 5.0f));
  EXPECT_FLOAT_EQ(30.0f, VxMath::InterpolateNoCheck(1.0f, 10.0f, 3.0f, 20.0f, 5.0f));
  EXPECT_FLOAT_EQ(2.0f, VxMath::NormalisedInterpolate(2.0f, 4.0f, -1.0f));
  EXPECT_FLOAT_EQ(4.0f, VxMath::NormalisedInterpolate(2.0f, 4.0f, 1.5f));
  // The third argument is a fraction, held to 0 to 1: 2 + 0.25 * (4 - 2) = 2.5.
  EXPECT_FLOAT_EQ(2.5f, VxMath::NormalisedInterpolate(2.0f, 4.0f, 0.25f));

  EXPECT_EQ(3, VxMath::Min(3, 5));
  EXPECT_EQ(5, VxMath::Max(3, 5));
  EXPECT_EQ(2.5f, VxMath::Abs(-2.5f));
  EXPECT_NEAR(kPi / 180.0, VxMath::ToRadians(1.0f), 1e-8);
  EXPECT_NEAR(180.0 / kPi, VxMath::ToDegrees(1.0f), 1e-5);
  EXPECT_FLOAT_EQ(std::pow(2.0f, 0.5f), VxMath::Pow(2.0f, 0.5f));
}

TEST(VxMath, ACosAssertsAndClamps) {
  EXPECT_NEAR(std::acos(0.3), VxMath::ACos(0.3f), 1e-6);
  vxtest::AssertRecorder rec;
  // After the assert the input is clamped to the valid range, so 1.5 counts as 1 and gives 0, and
  // -1.0001 counts as -1 and gives pi.
  EXPECT_EQ(0.0f, VxMath::ACos(1.5f));
  EXPECT_TRUE(rec.Saw("(in_fAngle <= 1.0f) && (in_fAngle >= -1.0f)"));
  EXPECT_NEAR(kPi, VxMath::ACos(-1.0001f), 1e-6);
}

TEST(VxMath, RandRangeDrawsFromEngineGenerator) {
  VXRANDOM::VxRandomInit(99);
  uint64_t s = 99;
  for (int i = 0; i < 100; ++i) {
    // Steps a copy of the generator from the same seed; the multiplication wraps at 64 bits. One
    // draw must advance the state exactly once, or the two sequences part.
    s = s * 6364136223846793005ull + 1;
    // The shift keeps 31 bits, so the signed cast can't go negative, and dividing by 2^31 gives a
    // value from 0 up to but not including 1.
    const double r = static_cast<double>(static_cast<int32_t>(s >> 33)) / 2147483648.0;
    const float expected = static_cast<float>(r) * (5.0f - -3.0f) + -3.0f;
    const float got = VxMath::RandRange(-3.0f, 5.0f);
    ASSERT_FLOAT_EQ(expected, got) << i;
    ASSERT_GE(got, -3.0f);
    ASSERT_LT(got, 5.0f);
  }
  EXPECT_EQ(4.0f, VxMath::RandRange(4.0f, 1.0f));  // b raised to a
}

TEST(VxMath, FastPow10AndLog10) {
  EXPECT_EQ(1.0f, VxMath::FastPow10(0.0f));
  // Inputs this low give exactly 0, although a float could still hold the true result; the sweep
  // below therefore starts at -37.
  EXPECT_EQ(0.0f, VxMath::FastPow10(-37.5f));
  EXPECT_NEAR(10.0f, VxMath::FastPow10(1.0f), 0.03f);
  EXPECT_TRUE(std::isinf(VxMath::FastPow10(100.0f)));
  EXPECT_TRUE(std::isnan(VxMath::FastPow10(kNaN)));

  for (float x = -37.0f; x <= 38.0f; x += 0.0137f) {
    const double ref = std::pow(10.0, static_cast<double>(x));
    // Compares the ratio with 1, because the results span 75 decades and an absolute bound would
    // mean nothing at the small end.
    ASSERT_NEAR(1.0, VxMath::FastPow10(x) / ref, 0.0025) << x;
  }
  for (double e = -30.0; e <= 30.0; e += 0.0093) {
    const float x = static_cast<float>(std::pow(10.0, e));
    ASSERT_NEAR(std::log10(static_cast<double>(x)), VxMath::FastLog10(x), 0.001) << x;
  }
  // Decibel conversions within the same bounds.
  for (float dB = -96.0f; dB <= 24.0f; dB += 0.25f) {
    ASSERT_NEAR(1.0, VxMath::dBToLin(dB) / std::pow(10.0, dB / 20.0), 0.0025) << dB;
    ASSERT_NEAR(1.0, VxMath::ScalingFromLog(dB / 20.0f) / std::pow(10.0, dB / 20.0), 0.0025) << dB;
  }
  // The 0.02 dB allowed here is the 0.001 bound on FastLog10 times 20.
  for (float lin = 0.001f; lin < 4.0f; lin *= 1.07f)
    ASSERT_NEAR(20.0 * std::log10(static_cast<double>(lin)), VxMath::FastLinTodB(lin), 0.02) << lin;
  for (float x = -0.99f; x <= 0.99f; x += 0.01f) {
    // Written out, the expected value is 20 log10(1 + x) for negative x and -20 log10(1 - x)
    // otherwise, so -0.5 gives about -6.02 and 0.5 about +6.02. The sweep stops short of -1 and 1,
    // where the logarithm has no finite value.
    const double s = x < 0.0f ? 1.0 : -1.0;
    ASSERT_NEAR(s * 20.0 * std::log10(s * x + 1.0), VxMath::ScalingFromLin_dB(x), 0.02) << x;
  }
}

TEST(VxMath, FastTrigonometry) {
  const int kSteps = 20000;
  for (int i = 0; i <= kSteps; ++i) {
    // Pi rounds up when cast to float, so both ends lie a little beyond the true pi. The slack in
    // the assert checked below leaves room for that.
    const float x = static_cast<float>(-kPi + 2.0 * kPi * i / kSteps);
    ASSERT_NEAR(std::sin(static_cast<double>(x)), VxMath::FastSin(x), 0.0012) << x;
    ASSERT_NEAR(std::cos(static_cast<double>(x)), VxMath::FastCos(x), 0.0012) << x;
  }
  for (int i = 0; i <= kSteps; ++i) {
    const float x = static_cast<float>(-1.0 + 2.0 * i / kSteps);
    ASSERT_NEAR(std::asin(static_cast<double>(x)), VxMath::FastASin(x), 0.035) << x;
    ASSERT_NEAR(std::acos(static_cast<double>(x)), VxMath::FastACos(x), 0.035) << x;
  }
  {
    vxtest::AssertRecorder rec;
    // Only the assert matters here: 4 * 4 = 16 is well above pi squared.
    VxMath::FastSin(4.0f);
    EXPECT_TRUE(rec.Saw("x*x <= PI*PI + 2.0e-06"));
  }

  // The sign of a zero x counts, as in std::atan2: with y at 0, a negative zero gives pi and a
  // positive zero gives 0.
  EXPECT_FLOAT_EQ(static_cast<float>(kPi), VxMath::FastAtan2f(0.0f, -0.0f));
  EXPECT_EQ(0.0f, VxMath::FastAtan2f(0.0f, 0.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(-kPi / 2), VxMath::FastAtan2f(-1.0f, 0.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(kPi / 2), VxMath::FastAtan2f(1.0f, -0.0f));
  // Three radii show that the result depends on the direction and not on the length. The loop
  // leaves out both ends, where the angle jumps between -pi and pi.
  for (double r : {1e-3, 1.0, 250.0}) {
    for (int i = 1; i < kSteps; ++i) {
      const double t = -kPi + 2.0 * kPi * i / kSteps;
      const float y = static_cast<float>(r * std::sin(t));
      const float x = static_cast<float>(r * std::cos(t));
      // The reference takes the rounded y and x and not t, so the rounding of the inputs is not
      // counted as error.
      ASSERT_NEAR(std::atan2(static_cast<double>(y), static_cast<double>(x)), VxMath::FastAtan2f(y, x), 0.0051)
          << y << " " << x;
    }
  }
}

// Every estimate, scalar or four-lane, is within the documented bound of its exact value on every
// platform (NEON refines its 8-bit estimate once to get there), and the square root taken through
// two of them within the bound of each; 0 and infinity map to each other. The slack past the bound
// is the float rounding of a value moved exactly to it (the worst-case build does that).
TEST(VxMath, HardwareEstimatesHoldTheirDocumentedBound) {
  const double kRounding = std::ldexp(1.0, -22);
  const double one = vxtest::EstimateBound(1) + kRounding, two = vxtest::EstimateBound(2) + kRounding;
  float lanes[4];
  // Growing by a factor covers 13 decades in about 110 steps, with a different mantissa each time.
  for (float x = 1e-6f; x < 1e7f; x *= 1.31f) {
    const double exact = std::sqrt(static_cast<double>(x));
    ASSERT_NEAR(1.0, VxMath::FastRSqrt(x) * exact, one) << x;
    ASSERT_NEAR(1.0, VxMath::FastRcp(x) * static_cast<double>(x), one) << x;
    // Chains two estimates, so it gets the wider bound. The four-lane version of the same chain is
    // spelled out below.
    ASSERT_NEAR(1.0, VxMath::FastSqrtLarge(x) / exact, two) << x;
    const VXSIMD::V4F32 v = VXSIMD::Splat(x);
    VXSIMD::Store(lanes, VXSIMD::RSqrtEst(v));
    // All four lanes hold the same input, so reading the last one is enough.
    ASSERT_NEAR(1.0, lanes[3] * exact, one) << x;
    VXSIMD::Store(lanes, VXSIMD::RcpEst(v));
    ASSERT_NEAR(1.0, lanes[3] * static_cast<double>(x), one) << x;
    VXSIMD::Store(lanes, VXSIMD::RcpEst(VXSIMD::RSqrtEst(v)));
    ASSERT_NEAR(1.0, lanes[3] / exact, two) << x;
  }
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(inf, VxMath::FastRSqrt(0.0f));
  EXPECT_EQ(0.0f, VxMath::FastRSqrt(inf));
  EXPECT_EQ(inf, VxMath::FastRcp(0.0f));
  EXPECT_EQ(0.0f, VxMath::FastRcp(inf));
  // Works through infinity: the reciprocal square root of 0 is infinity, whose reciprocal is 0
  // again.
  EXPECT_EQ(0.0f, VxMath::FastSqrtLarge(0.0f));
  VXSIMD::Store(lanes, VXSIMD::RSqrtEst(VXSIMD::Splat(0.0f)));
  EXPECT_EQ(inf, lanes[0]);
  VXSIMD::Store(lanes, VXSIMD::RcpEst(VXSIMD::Splat(inf)));
  EXPECT_EQ(0.0f, lanes[0]);
}

TEST(VxMath, VectorsAndMatrices) {
  const VxVector a{1.0f, 2.0f, 3.0f};
  const VxVector b{-4.0f, 0.5f, 2.0f};
  EXPECT_FLOAT_EQ(14.0f, VxMath::MagnitudeSquare(a));
  EXPECT_FLOAT_EQ(std::sqrt(14.0f), VxMath::Magnitude(a));
  EXPECT_FLOAT_EQ(1.0f * -4.0f + 2.0f * 0.5f + 3.0f * 2.0f, VxMath::DotProduct(a, b));
  const VxVector c = VxMath::CrossProduct(a, b);
  EXPECT_FLOAT_EQ(2.0f * 2.0f - 3.0f * 0.5f, c.X);
  EXPECT_FLOAT_EQ(3.0f * -4.0f - 1.0f * 2.0f, c.Y);
  EXPECT_FLOAT_EQ(1.0f * 0.5f - 2.0f * -4.0f, c.Z);
  EXPECT_FLOAT_EQ(std::sqrt(25.0f + 2.25f + 1.0f), VxMath::Distance(a, b));
  EXPECT_DOUBLE_EQ(5.0, VxMath::Distance(VxVector64{0, 0, 0}, VxVector64{3, 4, 0}));

  VxVector n = a;
  VxMath::Normalise(n);
  EXPECT_NEAR(1.0f, VxMath::Magnitude(n), 1e-6f);
  VxVector zero;
  // A zero vector has no direction and must stay zero; a division by its length would leave NaNs
  // and fail the sum.
  VxMath::Normalise(zero);
  EXPECT_EQ(0.0f, zero.X + zero.Y + zero.Z);

  // A rotation from an orthonormal front and top: unrotating expresses the front as +Z and the
  // top as +Y, and rotating goes back.
  VxVector front{1.0f, 1.0f, 0.0f}, top{-1.0f, 1.0f, 0.5f};
  VxMath::Normalise(front);
  // Takes away the part of top that lies along front. This works only once front has unit length,
  // and it changes the length of top, hence the normalising before and after.
  top = top + front * -VxMath::DotProduct(top, front);
  VxMath::Normalise(top);
  float M[9];
  VxMath::BuildRotationMx(front, top, M);
  VxVector local;
  VxMath::UnrotateVector(front, M, local);
  EXPECT_NEAR(0.0f, local.X, 1e-6f);
  EXPECT_NEAR(0.0f, local.Y, 1e-6f);
  EXPECT_NEAR(1.0f, local.Z, 1e-6f);
  VxMath::UnrotateVector(top, M, local);
  EXPECT_NEAR(1.0f, local.Y, 1e-6f);
  VxVector back;
  // Uses a vector that lies along none of the axes, so the round trip depends on the whole matrix.
  VxMath::UnrotateVector(a, M, local);
  VxMath::RotateVector(local, M, back);
  EXPECT_TRUE(VxMath::CompareVxVector(a, back));
  VxVector f2, t2;
  VxMath::FrontTopFromMx(M, f2, t2);
  EXPECT_TRUE(VxMath::CompareVxVector(front, f2));
  EXPECT_TRUE(VxMath::CompareVxVector(top, t2));

  // MxMul and MxMulT against sums spelled out for each element.
  const float A[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const float B[9] = {-1, 0.5f, 2, 3, -2, 1, 0, 4, -3};
  float C[9], CT[9];
  VxMath::MxMul(A, B, C);
  VxMath::MxMulT(A, B, CT);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0, st = 0;
      for (int k = 0; k < 3; ++k) {
        // Elements are stored column by column, so A[i + 3 * k] is row i, column k. For C[0] this
        // is 1 * -1 + 4 * 0.5 + 7 * 2 = 15.
        s += A[i + 3 * k] * B[3 * j + k];
        // Reads A with its rows and columns swapped, so this is the transpose of A times B. For
        // CT[0] it is 1 * -1 + 2 * 0.5 + 3 * 2 = 6.
        st += A[3 * i + k] * B[3 * j + k];
      }
      EXPECT_FLOAT_EQ(s, C[i + 3 * j]) << i << j;
      EXPECT_FLOAT_EQ(st, CT[3 * j + i]) << i << j;
    }
}

TEST(VxMath, FourLaneHelpers) {
  // The 99s are padding in the fourth place and must not reach the results.
  const float va[4] = {1, 2, 3, 99}, vb[4] = {4, 5, 6, 99}, vc[4] = {7, 8, 9, 99}, vd[4] = {-1, -2, -3, 99};
  VxV4F32 X, Y, Z;
  // Turns four vectors into one register per axis, with one vector per lane, so X becomes 1, 4, 7,
  // -1.
  VxMath::PermuteVectors3(VxMath::LoadV4(va), VxMath::LoadV4(vb), VxMath::LoadV4(vc), VxMath::LoadV4(vd), X, Y, Z);
  float x[4], y[4], z[4];
  VxMath::StoreV4(x, X);
  VxMath::StoreV4(y, Y);
  VxMath::StoreV4(z, Z);
  const float* rows[4] = {va, vb, vc, vd};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i][0], x[i]);
    EXPECT_EQ(rows[i][1], y[i]);
    EXPECT_EQ(rows[i][2], z[i]);
  }

  VxV4F32 a, b, c, d;
  VxMath::UnpermuteVectors3(X, Y, Z, a, b, c, d);
  const VxV4F32 outs[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    float o[4];
    VxMath::StoreV4(o, outs[i]);
    EXPECT_EQ(rows[i][0], o[0]);
    EXPECT_EQ(rows[i][1], o[1]);
    EXPECT_EQ(rows[i][2], o[2]);
    EXPECT_EQ(rows[i][2], o[3]);  // lane 3 repeats Z
  }

  // Dot and cross products per lane against the scalar forms.
  const float bx[4] = {0.5f, -1, 2, 0}, by[4] = {1, 1, -3, 2}, bz[4] = {-2, 0.25f, 1, 4};
  const VxV4F32 BX = VxMath::LoadV4(bx), BY = VxMath::LoadV4(by), BZ = VxMath::LoadV4(bz);
  float dot[4], dot1[4], cx[4], cy[4], cz[4];
  VxMath::StoreV4(dot, VxMath::DotPoduct3_4x4(X, Y, Z, BX, BY, BZ));
  // Sets the single vector va against all four lanes, while the call above pairs vector i with
  // lane i. Lane 0 gives 1 * 0.5 + 2 * 1 + 3 * -2 = -3.5.
  VxMath::StoreV4(dot1, VxMath::DotPoduct3_1x4(VxMath::LoadV4(va), BX, BY, BZ));
  VxV4F32 CX, CY, CZ;
  VxMath::CrossProduct3_4x4(X, Y, Z, BX, BY, BZ, CX, CY, CZ);
  VxMath::StoreV4(cx, CX);
  VxMath::StoreV4(cy, CY);
  VxMath::StoreV4(cz, CZ);
  for (int i = 0; i < 4; ++i) {
    const VxVector p{rows[i][0], rows[i][1], rows[i][2]};
    const VxVector q{bx[i], by[i], bz[i]};
    EXPECT_FLOAT_EQ(VxMath::DotProduct(p, q), dot[i]) << i;
    EXPECT_FLOAT_EQ(va[0] * bx[i] + va[1] * by[i] + va[2] * bz[i], dot1[i]) << i;
    const VxVector r = VxMath::CrossProduct(p, q);
    EXPECT_FLOAT_EQ(r.X, cx[i]) << i;
    EXPECT_FLOAT_EQ(r.Y, cy[i]) << i;
    EXPECT_FLOAT_EQ(r.Z, cz[i]) << i;
  }

  const VxUInt32 ones[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_TRUE(VXSIMD_TESTONES_V4I32(VxMath::LoadV4I32(ones)));
  for (int lane = 0; lane < 4; ++lane) {
    VxUInt32 v[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Clears a single low bit in one lane, so a test that looked only at the sign bits, or skipped
    // a lane, would wrongly pass.
    v[lane] = 0xFFFFFFFEu;
    EXPECT_FALSE(VXSIMD_TESTONES_V4I32(VxMath::LoadV4I32(v))) << lane;
  }
}
