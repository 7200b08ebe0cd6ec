// The four-lane and one-value arc tangent, arc cosine and cosine against the standard library in
// double precision: their largest errors over each stated range, swept densely, and their values
// at the range's edges and at the points where the polynomials switch branch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "dsp/VxSimdMath.h"

namespace {

namespace V = VXSIMD;
namespace S = VxSimdScalar;
namespace F = VxSimdMathF32;

constexpr double kPi = 3.14159265358979323846;

// Each of the three builds of one function on a list of arguments (one or two each).
// Each works on four lanes of arguments x and y at once (the one-value build lane by lane).
struct Builds {
  // A plain function pointer is enough because the lambdas that fill it capture nothing. Each call
  // reads four floats from both inputs and writes four results, so callers must pass full arrays
  // of four even for a shorter list.
  typedef void (*Fn)(const float* in_x, const float* in_y, float* out_r);
  // The order matters: the macro below fills these members by position, with the vector lambda
  // first, then the scalar reference, then the one-value loop.
  Fn vec, ref, one;
};

// The values also index kBuildNames, so both lists must keep the same order.
enum Build { Vector, Scalar, OneValue };
const char* const kBuildNames[] = {"vector", "scalar reference", "one value"};

// Runs one build over a list of any length, in blocks of four, and returns one result per element
// of in_x. Five arguments take two calls: the second holds the fifth argument and three fillers.
// in_y may be empty for functions of one argument.
std::vector<float> Evaluate(const Builds& in_f, Build in_b, const std::vector<float>& in_x, const std::vector<float>& in_y) {
  std::vector<float> out(in_x.size());
  for (size_t i = 0; i < in_x.size(); i += 4) {
    float x[4], y[4], r[4];
    for (size_t k = 0; k < 4; ++k) {
      // The filler 0.5 lies inside the domain of every function tested here, including the arc
      // cosine, so unused lanes still compute an ordinary value.
      x[k] = i + k < in_x.size() ? in_x[i + k] : 0.5f;
      y[k] = i + k < in_y.size() ? in_y[i + k] : 0.5f;
    }
    (in_b == Vector ? in_f.vec : in_b == Scalar ? in_f.ref : in_f.one)(x, y, r);
    // Results of the filler lanes are dropped here, which also keeps the write inside out when the
    // length is not a multiple of four.
    for (size_t k = 0; k < 4 && i + k < in_x.size(); ++k) out[i + k] = r[k];
  }
  return out;
}

// The largest distance to the reference over the arguments, for every build.
void ExpectWithin(const char* in_psz, const Builds& in_f, const std::vector<float>& in_x, const std::vector<float>& in_y,
                  const std::function<double(double, double)>& in_ref, double in_bound) {
  // Each build is measured and reported on its own, so one accurate build cannot hide another's
  // error. in_x must not be empty, and in_y must be empty or as long as in_x, because the failure
  // message indexes both at the worst argument.
  for (Build b : {Vector, Scalar, OneValue}) {
    const std::vector<float> r = Evaluate(in_f, b, in_x, in_y);
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < in_x.size(); ++i) {
      // The reference gets the very float the build got, widened to double without loss. Rounding
      // an argument to float therefore never counts as an error of the function, only the
      // difference in the result does.
      const double e = std::fabs((double)r[i] - in_ref(in_x[i], i < in_y.size() ? in_y[i] : 0.0));
      if (!(e <= worst)) {
        worst = e;
        at = i;
      }
    }
    // The measured error is held from both sides. For Atan with a bound of 1.6e-7, the worst error
    // of each build must be at most 1.6e-7 and also above 4e-8.
    EXPECT_LE(worst, in_bound) << in_psz << " " << kBuildNames[b] << " at x = " << in_x[at]
                               << (in_y.empty() ? 0.0f : in_y[at]);
    // The stated bound is close to what the polynomial gives, not a loose figure.
    EXPECT_GT(worst, in_bound * 0.25) << in_psz << " " << kBuildNames[b];
  }
}

// Gives in_n + 1 values, both ends included, computed in double and rounded to float once, so no
// step error builds up. With the odd count 600001 over -3 to 3, zero falls between two samples, at
// about -5e-6 and +5e-6; exact zero is left to the edge cases.
std::vector<float> Sweep(double in_lo, double in_hi, int in_n) {
  std::vector<float> x;
  for (int i = 0; i <= in_n; ++i) x.push_back((float)(in_lo + (in_hi - in_lo) * i / in_n));
  return x;
}

// The argument is pasted after V::, S:: and F:: in turn, so one call such as Atan(vx) names three
// functions. It must use the names vx and vy, which each lambda declares as its own type. The
// casts to void keep one-argument calls from warning about an unused vy.
#define VXTEST_BUILDS_(call)                                                                                  \
  Builds {                                                                                                     \
    [](const float* x, const float* y, float* r) {                                                             \
      const V::V4F32 vx = V::Load(x), vy = V::Load(y);                                                         \
      (void)vy;                                                                                                \
      V::Store(r, V::call);                                                                                    \
    },                                                                                                         \
        [](const float* x, const float* y, float* r) {                                                         \
          const S::V4F32 vx = S::Load(x), vy = S::Load(y);                                                     \
          (void)vy;                                                                                            \
          S::Store(r, S::call);                                                                                \
        },                                                                                                     \
        [](const float* x, const float* y, float* r) {                                                         \
          for (int k = 0; k < 4; ++k) {                                                                        \
            const float vx = x[k], vy = y[k];                                                                  \
            (void)vy;                                                                                          \
            r[k] = F::call;                                                                                    \
          }                                                                                                    \
        }                                                                                                      \
  }
const Builds kAtan = VXTEST_BUILDS_(Atan(vx));
// The first list is the y coordinate and the second the x coordinate, as in std::atan2, so here vx
// carries y and vy carries x.
const Builds kAtan2 = VXTEST_BUILDS_(Atan2(vx, vy));
const Builds kACos = VXTEST_BUILDS_(ACos(vx));
const Builds kCos = VXTEST_BUILDS_(Cos(vx));
#undef VXTEST_BUILDS_

TEST(VxSimdMath, EachFunctionStaysWithinItsStatedErrorOverItsRange) {
  {
    // Dense near 0 and the branch points, then out to large values (atan's reduction by 1/x).
    std::vector<float> x = Sweep(-3.0, 3.0, 600001);
    // The step is about 10 here, against 1e-5 in the dense sweep, and each value is tested with
    // both signs.
    for (float v : Sweep(3.0, 1.0e6, 100000)) {
      x.push_back(v);
      x.push_back(-v);
    }
    ExpectWithin("Atan", kAtan, x, {}, [](double a, double) { return std::atan(a); }, 1.6e-7);
  }
  {
    std::vector<float> y, x;
    for (int i = 0; i < 720; ++i) {
      // The angles advance by half a degree through the full circle. The offset of 0.37 of a step
      // keeps them off the axes and diagonals: the first is 0.185 degrees. Each angle is tried at
      // radii from 0.001 to 40000, as the result should depend on the ratio and signs, not on the
      // size.
      for (double r : {1.0e-3, 0.5, 1.0, 30.0, 4.0e4}) {
        const double t = (i + 0.37) * kPi / 360.0;
        y.push_back((float)(r * std::sin(t)));
        x.push_back((float)(r * std::cos(t)));
      }
    }
    // y goes first to match the argument order of Atan2. The reference is taken from the rounded
    // coordinates, not from the angle t that produced them.
    ExpectWithin("Atan2", kAtan2, y, x, [](double a, double b) { return std::atan2(a, b); }, 2.6e-7);
  }
  ExpectWithin("ACos", kACos, Sweep(-1.0, 1.0, 800001), {}, [](double a, double) { return std::acos(a); }, 3.2e-7);
  // The ends round to the float 3.1415927, which lies slightly beyond pi, so the sweep covers that
  // overshoot too.
  ExpectWithin("Cos", kCos, Sweep(-kPi, kPi, 800001), {}, [](double a, double) { return std::cos(a); }, 1.7e-7);
}

TEST(VxSimdMath, EdgesAndBranchPointsGiveTheStandardValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    const Builds* f;
    // For the atan2 rows, x holds the y coordinate and y the x coordinate: 2 and 0 lie on the +y
    // axis and give pi / 2. The other functions ignore y.
    float x, y;
    double expected;
    // Zero demands the exact value. Near pi, 1e-7 admits just the closest float, which is about
    // 8.7e-8 away; the next one below is about 1.5e-7 away.
    double tol;
  } cases[] = {
      {"atan 0", &kAtan, 0.0f, 0, 0.0, 0.0},
      {"atan +inf", &kAtan, inf, 0, kPi / 2, 1e-7},
      {"atan -inf", &kAtan, -inf, 0, -kPi / 2, 1e-7},
      {"atan tan(pi/8)", &kAtan, 0.41421357f, 0, std::atan((double)0.41421357f), 2e-7},
      {"atan just above tan(pi/8)", &kAtan, 0.41421360f, 0, std::atan((double)0.41421360f), 2e-7},
      {"atan tan(3pi/8)", &kAtan, 2.4142135f, 0, std::atan((double)2.4142135f), 2e-7},
      {"atan 1", &kAtan, 1.0f, 0, kPi / 4, 1e-7},
      {"atan -1", &kAtan, -1.0f, 0, -kPi / 4, 1e-7},
      {"atan2 origin", &kAtan2, 0.0f, 0.0f, 0.0, 0.0},
      {"atan2 +y axis", &kAtan2, 2.0f, 0.0f, kPi / 2, 1e-7},
      {"atan2 -y axis", &kAtan2, -2.0f, 0.0f, -kPi / 2, 1e-7},
      {"atan2 -x axis", &kAtan2, 0.0f, -3.0f, kPi, 1e-7},
      {"atan2 +x axis", &kAtan2, 0.0f, 3.0f, 0.0, 0.0},
      {"atan2 third quadrant", &kAtan2, -1.0f, -1.0f, -3 * kPi / 4, 3e-7},
      {"atan2 second quadrant", &kAtan2, 1.0f, -1.0f, 3 * kPi / 4, 3e-7},
      {"acos 1", &kACos, 1.0f, 0, 0.0, 0.0},
      {"acos -1", &kACos, -1.0f, 0, kPi, 1e-7},
      {"acos 0", &kACos, 0.0f, 0, kPi / 2, 1e-7},
      {"acos 1/2", &kACos, 0.5f, 0, kPi / 3, 2e-7},
      {"acos just above 1/2", &kACos, 0.50000006f, 0, std::acos((double)0.50000006f), 2e-7},
      {"acos -1/2", &kACos, -0.5f, 0, 2 * kPi / 3, 3e-7},
      {"acos above 1 is clamped", &kACos, 1.5f, 0, 0.0, 0.0},
      {"acos below -1 is clamped", &kACos, -1.0001f, 0, kPi, 1e-7},
      {"acos just below 1", &kACos, 0.99999994f, 0, std::acos((double)0.99999994f), 2e-7},
      {"cos 0", &kCos, 0.0f, 0, 1.0, 0.0},
      {"cos pi", &kCos, 3.1415927f, 0, -1.0, 1e-7},
      {"cos -pi", &kCos, -3.1415927f, 0, -1.0, 1e-7},
      {"cos pi/2", &kCos, 1.5707964f, 0, std::cos((double)1.5707964f), 1e-7},
      {"cos just above pi/2", &kCos, 1.5707965f, 0, std::cos((double)1.5707965f), 1e-7},
      {"cos pi/3", &kCos, 1.0471976f, 0, std::cos((double)1.0471976f), 1e-7},
  };
  for (const Case& c : cases) {
    for (Build b : {Vector, Scalar, OneValue}) {
      // A list of one element puts the case in the first lane with fillers behind it, and index 0
      // reads that lane back.
      const float r = Evaluate(*c.f, b, {c.x}, {c.y})[0];
      EXPECT_NEAR(c.expected, r, c.tol) << c.what << " " << kBuildNames[b];
    }
  }
  // NaN stays NaN.
  for (const Builds* f : {&kAtan, &kACos, &kCos}) {
    // A NaN compares unequal even to itself, so this needs isnan and not a tolerance. For ACos it
    // also shows that clamping to the range -1 to 1 does not turn a NaN into one of the limits.
    for (Build b : {Vector, Scalar, OneValue}) EXPECT_TRUE(std::isnan(Evaluate(*f, b, {nan}, {})[0])) << kBuildNames[b];
  }
}

}  // namespace
