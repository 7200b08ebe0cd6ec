// Sphere sampling, contraction and rotation: rotations against double-precision references, the
// four-wide forms against their scalar twins.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "panning/VxSpherePoints.h"

using namespace SpeakerPan;

namespace {
// Each point takes four floats: x, y, z and a fourth that the comparisons below skip. The
// alignment to 16 bytes fits one such group of four.
struct alignas(16) Points {
  VxReal32 v[4 * 64];
};
// 64 unit points spread over the sphere.
Points Fibonacci() {
  // The braces zero the fourth float of each point, which the loop doesn't write.
  Points p{};
  for (int i = 0; i < 64; ++i) {
    // z falls in equal steps from 0.984 (1 - 1/64) to -0.984, so no point lands exactly on a pole,
    // and r brings each point to length 1.
    const double z = 1 - 2 * (i + 0.5) / 64, r = std::sqrt(1 - z * z), phi = i * 2.399963;
    p.v[4 * i] = (VxReal32)(r * std::cos(phi));
    p.v[4 * i + 1] = (VxReal32)(r * std::sin(phi));
    p.v[4 * i + 2] = (VxReal32)z;
  }
  return p;
}
// Yaw is in radians about the Y axis: 0 faces +Z and pi/2 faces +X. The position is set
// independently, so a test can make an emitter face away from where it sits.
VxTransform Emitter(double x, double y, double z, double yaw) {
  VxTransform t;
  t.position = VxVector{(VxReal32)x, (VxReal32)y, (VxReal32)z};
  t.front = VxVector{(VxReal32)std::sin(yaw), 0.0f, (VxReal32)std::cos(yaw)};
  return t;
}
}  // namespace

TEST(VxSpherePoints, ZeroSpreadPointsLookAtTheEmitter) {
  const struct {
    double x, y, z;
  } kCases[] = {{0, 0, -2}, {0, 0, 0}, {0, 0, 3}, {1, 0, 0}, {-2, 1, 0.5}, {0.3, -4, -1}};
  for (const auto& c : kCases) {
    alignas(16) VxReal32 p[16];
    GenPointsForZeroSpread(4, Emitter(c.x, c.y, c.z, 0), p);
    const double l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // An emitter at the origin has no direction, so straight ahead (0, 0, 1) is expected there,
    // and the test on l avoids dividing zero by zero.
    const double e[3] = {l > 0 ? c.x / l : 0, l > 0 ? c.y / l : 0, l > 0 ? c.z / l : 1};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], p[4 * i + k], 1e-6) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(VxSpherePoints, OutsideContractionPullsPointsWithinThePiTimesSpreadCap) {
  const Points in = Fibonacci();
  Points out;
  for (VxReal32 s : {0.0f, 0.1f, 0.25f, 0.5f}) {
    ContractPointsScalar<ContractOutsideScalar>(in.v, 64, out.v, s);
    // The 0.0001 keeps k finite at spread 0, where the cap becomes about 0.0001 rad. Spread 0.25
    // gives a cap of about 0.785 rad. At spread 0.5, 1/k is 1.0001, outside the domain of asin, so
    // the cap is set to pi/2.
    const double k = 1.0 / (std::sin(M_PI * s) + 0.0001);
    const double limit = k > 1 ? std::asin(1 / k) : M_PI / 2;
    for (int i = 0; i < 64; ++i) {
      // Rounding can leave z slightly beyond 1, and acos would then return NaN and fail the
      // comparison, hence the clamp.
      const double ang = std::acos(std::max(-1.0, std::min(1.0, (double)out.v[4 * i + 2])));
      EXPECT_LE(ang, limit + 0.01) << s << " point " << i;
    }
  }
}

TEST(VxSpherePoints, InsideContractionNearSpreadOneKeepsPoints) {
  const Points in = Fibonacci();
  Points out;
  ContractPointsScalar<ContractInsideScalar>(in.v, 64, out.v, 1.0f);
  // The arcsine and sine polynomials are off by up to about 0.013 in this range.
  for (int i = 0; i < 64; ++i) {
    if (std::fabs(in.v[4 * i + 2]) < 0.7f) {
      EXPECT_NEAR(in.v[4 * i + 2], out.v[4 * i + 2], 0.02) << i;
    }
  }
  // A point at the pole stays there.
  alignas(16) VxReal32 pole[16] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  alignas(16) VxReal32 r[16];
  ContractPointsScalar<ContractInsideScalar>(pole, 4, r, 0.7f);
  // x and y are compared exactly, so a NaN from the zero horizontal length of a pole point would
  // fail here too.
  EXPECT_EQ(0.0f, r[0]);
  EXPECT_EQ(0.0f, r[1]);
  EXPECT_GT(r[2], 0.95f);
}

TEST(VxSpherePoints, FourWideFormsMatchTheirScalarTwins) {
  const Points in = Fibonacci();
  Points a, b;
  // The outside form is compared up to spread 0.5 and the inside form above it; the whole
  // transform further down is run across both ranges.
  for (VxReal32 s : {0.0f, 0.2f, 0.5f}) {
    ContractPoints<ContractOutside>(in.v, 64, a.v, s);
    ContractPointsScalar<ContractOutsideScalar>(in.v, 64, b.v, s);
    for (int i = 0; i < 64 * 4; ++i)
      if (i % 4 != 3) {
        EXPECT_NEAR(b.v[i], a.v[i], 2e-3) << "outside " << s << " " << i;
      }
  }
  for (VxReal32 s : {0.6f, 0.8f, 1.0f}) {
    ContractPoints<ContractInside>(in.v, 64, a.v, s);
    ContractPointsScalar<ContractInsideScalar>(in.v, 64, b.v, s);
    for (int i = 0; i < 64 * 4; ++i)
      if (i % 4 != 3) {
        EXPECT_NEAR(b.v[i], a.v[i], 5e-3) << "inside " << s << " " << i;
      }
  }
  for (VxReal32 s : {0.0f, 0.3f, 0.5f, 0.75f, 1.0f}) {
    const VxTransform t = Emitter(1.5, 0.4, -2, 0.8);
    TransformSampledSphereSIMD(in.v, 64, t, s, a.v);
    TransformSampledSphereScalar(in.v, 64, t, s, b.v);
    for (int i = 0; i < 64 * 4; ++i)
      if (i % 4 != 3) {
        EXPECT_NEAR(b.v[i], a.v[i], 5e-3) << "transform " << s << " " << i;
      }
  }
  VxReal32 wa[64], wb[64];
  TransformSampledSphereWithRotationSIMD(in.v, 64, Emitter(0, 0, 1, 0), 0.6f, a.v, wa);
  TransformSampledSphereWithRotationScalar(in.v, 64, Emitter(0, 0, 1, 0), 0.6f, b.v, wb);
  // The tolerance is relative plus a small absolute part, so tiny weights needn't agree to 0.2
  // percent: a weight of 0.25 may differ by 0.0006.
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(wb[i], wa[i], 2e-3 * wb[i] + 1e-4) << i;
}

TEST(VxSpherePoints, TheSampledSphereIsTurnedOntoTheEmitterDirection) {
  // At spread 0 every point collapses onto the emitter's direction, whatever its orientation.
  const Points in = Fibonacci();
  Points out;
  // This front is about (0.91, 0, -0.42), nearly opposite to the position, so points that followed
  // the orientation instead of the position would fail.
  const VxTransform t = Emitter(-3, 1, 2, 2.0);
  TransformSampledSphereScalar(in.v, 64, t, 0.0f, out.v);
  const double l = std::sqrt(14.0);
  for (int i = 0; i < 64; ++i) {
    const double dot = (-3 * out.v[4 * i] + 1 * out.v[4 * i + 1] + 2 * out.v[4 * i + 2]) / l;
    // A cosine of 0.9999 allows about 0.8 degrees between a point and the emitter's direction.
    EXPECT_GT(dot, 0.9999) << i;
  }
}

TEST(VxSpherePoints, AudioObjectWeightsNearFullSpreadAreEven) {
  // The four points lie ahead, right, left and behind, so even weights are 1/4 each.
  alignas(16) VxReal32 p[16] = {0, 0, 1, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0};
  alignas(16) VxReal32 o[16];
  VxReal32 w[4];
  TransformSampledSphereWithRotationScalar(p, 4, Emitter(0, 0, 1, 0), 0.9999f, o, w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(0.25, w[i], 0.01) << i;
}

TEST(VxSpherePoints, CopiesGoOntoEachChannelsVirtualDirection) {
  alignas(16) VxReal32 pole[16] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  alignas(16) VxReal32 out[9 * 16];
  // Five planar channels and four heights (no LFE).
  Spatialization::CopyRotatedCopiesOntoChannels(0x2D607, 4, pole, out);
  // Azimuths in degrees, in channel order: the five planar channels stand 72 degrees apart with
  // the centre third, and the heights follow from index 5.
  const double kAz[9] = {-72, 72, 0, -144, 144, -45, 45, -135, 135};
  for (int c = 0; c < 9; ++c) {
    const double el = c < 5 ? 0 : 45, az = kAz[c] * M_PI / 180, e = el * M_PI / 180;
    const double ref[3] = {std::sin(az) * std::cos(e), std::sin(e), std::cos(az) * std::cos(e)};
    // Each channel owns 16 floats, four points of four, and its first point is the one compared.
    // Channel 5, at -45 degrees and 45 up, expects (-0.5, 0.707, 0.5).
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ref[k], out[16 * c + k], 1e-5) << "channel " << c;
  }
}
