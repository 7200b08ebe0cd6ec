// Primary ray generators: golden directions from the seeds 1, 3 and 7 against the generator's
// formulas evaluated here on the engine's LCG written out, the portal frames, the hemisphere, and
// the independence of the ray sequence from the weights drawn in between.
#include <gtest/gtest.h>

#include <cmath>

#include "spatial/paths/VxRayGenerators.h"

using VX::SpatialAudio::Length3;

namespace {
// state = state * 0x5851F42D4C957F2D + 1; the upper 31 bits.
VxUInt32 Lcg(VxUInt64& io_s) {
  io_s = io_s * 0x5851F42D4C957F2Dull + 1ull;
  return (VxUInt32)(io_s >> 33);
}
}  // namespace

TEST(VxRayGenerator, SphereRaysFollowTheSeedsAndStayUnit) {
  StochasticRayCollection::State state;  // seeds 1, 3, 7
  StochasticRayGenerator gen(state);
  gen.initialize();
  VxUInt64 s0 = 1, s1 = 3;
  for (int i = 0; i < 64; ++i) {
    const double z = double(Lcg(s0)) * 2.0 / 2147483648.0 - 1.0;
    const double phi = double(Lcg(s1)) * 6.283185307179586 / 2147483648.0;
    const double rho = std::sqrt(1.0 - z * z);
    const Vec3f d = gen.NextPrimaryRay();
    EXPECT_NEAR(rho * std::cos(phi), d.x, 2e-5) << i;
    EXPECT_NEAR(rho * std::sin(phi), d.y, 2e-5) << i;
    EXPECT_NEAR(z, d.z, 1e-6) << i;
    EXPECT_NEAR(1.0f, Length3(d), 1e-5f) << i;
    EXPECT_EQ(s0 ^ s1, state.secondarySeed) << i;
  }
  // Weights come from the secondary seed.
  VxUInt64 sec = state.secondarySeed;
  EXPECT_EQ(float(Lcg(sec)) / 2147483648.0f, gen.NextDiffractionWeight());
}

TEST(VxRayGenerator, WeightsDrawnBetweenRaysChangeNoLaterRay) {
  StochasticRayCollection::State a, b;
  StochasticRayGenerator ga(a), gb(b);
  for (int i = 0; i < 20; ++i) {
    const Vec3f ra = ga.NextPrimaryRay();
    const Vec3f rb = gb.NextPrimaryRay();
    EXPECT_EQ(ra.x, rb.x);
    EXPECT_EQ(ra.z, rb.z);
    for (int k = 0; k < i % 5; ++k) {
      const float w = gb.NextDiffractionWeight();
      EXPECT_GE(w, 0.0f);
      EXPECT_LT(w, 1.0f);
    }
  }
}

TEST(VxRayGenerator, PortalFramesAndTheHemisphere) {
  struct Case {
    Vec3f front, up, side;
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {Vec3f(0, 0, 1), Vec3f(0, -1, 0), Vec3f(-1, 0, 0)},
      {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, -1)},
      // |x| = |z|: the second rule, up = normalize(0, -z, y).
      {Vec3f(h, 0, h), Vec3f(0, -1, 0), Vec3f(-h, 0, h)},
  };
  for (const Case& c : cases) {
    StochasticRayCollection::State state;
    PortalRayGenerator gen(state, c.front);
    EXPECT_NEAR(c.up.x, gen.Up().x, 1e-6f);
    EXPECT_NEAR(c.up.y, gen.Up().y, 1e-6f);
    EXPECT_NEAR(c.up.z, gen.Up().z, 1e-6f);
    EXPECT_NEAR(c.side.x, gen.Side().x, 1e-6f);
    EXPECT_NEAR(c.side.y, gen.Side().y, 1e-6f);
    EXPECT_NEAR(c.side.z, gen.Side().z, 1e-6f);
    // The hemisphere: the sphere generator's z in [-1, 0) flipped onto the front.
    StochasticRayCollection::State ref;
    VxUInt64 s0 = ref.primarySeed0;
    for (int i = 0; i < 200; ++i) {
      const Vec3f r = gen.NextPrimaryRay();
      const double z = double(Lcg(s0)) / 2147483648.0 - 1.0;
      EXPECT_GE(r.Dot(c.front), 0.0f);
      EXPECT_NEAR(-z, r.Dot(c.front), 1e-5) << i;
      EXPECT_NEAR(1.0f, Length3(r), 1e-5f);
    }
  }
}
