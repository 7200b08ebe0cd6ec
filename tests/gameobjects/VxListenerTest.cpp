// CVxListener: its orientation matrix, distances with and without a probe, and the spherical
// coordinates of an emitter-listener pair in the listener's frame, checked against angles
// computed here from the listener's own axes with the C library; then the plug-in context's
// form, which finds the pair's listener through the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gameobjects/VxEmitterListenerPair.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

// The fast arc-sine and arc-tangent the engine uses are within about 0.035 rad.
constexpr double kTol = 0.04;

struct V3 {
  double x, y, z;
};
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Normalized(V3 a) {
  const double l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

VxWorldTransform Transform(V3 in_pos, V3 in_front, V3 in_top) {
  VxWorldTransform t;
  t.Set(VxVector64{in_pos.x, in_pos.y, in_pos.z}, VxVector{(float)in_front.x, (float)in_front.y, (float)in_front.z},
        VxVector{(float)in_top.x, (float)in_top.y, (float)in_top.z});
  return t;
}

VxEmitterListenerPair Pair(V3 in_pos, double in_distance) {
  VxEmitterListenerPair pair;
  pair.SetEmitter(Transform(in_pos, {0, 0, 1}, {0, 1, 0}));
  pair.SetDistance((float)in_distance);
  return pair;
}

// Reference angles: with right = top x front (the listener's right hand when +Y is up and it
// looks down +Z), azimuth = atan2(v . right, v . front), elevation = asin(v . top / |v|).
void Reference(V3 in_listener, V3 in_front, V3 in_top, V3 in_emitter, double& out_az, double& out_el) {
  const V3 v{in_emitter.x - in_listener.x, in_emitter.y - in_listener.y, in_emitter.z - in_listener.z};
  const V3 right = Cross(in_top, in_front);
  out_az = std::atan2(Dot(v, right), Dot(v, in_front));
  out_el = std::asin(Dot(v, in_top) / std::sqrt(Dot(v, v)));
}

class ListenerTest : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
};

TEST_F(ListenerTest, NewListenerHasIdentityFrameAndOrientationRowsFollowTheTransform) {
  CVxListener listener(1);
  const VxReal32* m = listener.GetMatrix();
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(identity[i], m[i]);
  EXPECT_TRUE(listener.IsSpatialized());
  EXPECT_EQ(1.0f, listener.ScalingFactor());
  listener.SetTransform(Transform({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  const float rows[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rows[i], m[i]) << i;
}

TEST_F(ListenerTest, SphericalCoordinatesOfKnownDirections) {
  CVxListener listener(1);
  listener.SetTransform(Transform({10, 0, 0}, {0, 0, 1}, {0, 1, 0}));
  struct Case {
    V3 emitter;
    double az, el;
  };
  const double q = M_PI / 4, h = M_PI / 2;
  const Case cases[] = {
      {{10, 0, 5}, 0, 0},   // straight ahead
      {{15, 0, 5}, q, 0},   // ahead and to the right
      {{5, 0, 5}, -q, 0},   // ahead and to the left
      {{13, 0, 0}, h, 0},   // right, nothing ahead
      {{10, 0, -4}, M_PI, 0},
      {{10, 2, 2}, 0, q},   // ahead and up
      {{10, 3, 0}, 0, h},   // straight up: no horizontal component
      {{10, -3, 0}, 0, -h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.emitter.x << "," << c.emitter.y << "," << c.emitter.z);
    const V3 v{c.emitter.x - 10, c.emitter.y, c.emitter.z};
    VxReal32 az = 9, el = 9;
    listener.ComputeSphericalCoordinates(Pair(c.emitter, std::sqrt(Dot(v, v))), az, el);
    EXPECT_NEAR(std::fabs(c.az), std::fabs(az), kTol);  // +pi and -pi are the same direction
    if (std::fabs(c.az) < 3.0) {
      EXPECT_NEAR(c.az, az, kTol);
    }
    EXPECT_NEAR(c.el, el, kTol);
  }
}

TEST_F(ListenerTest, SphericalCoordinatesInAnyOrientationMatchTheReference) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  CVxListener listener(1);
  for (int i = 0; i < 200; ++i) {
    const V3 front = Normalized({u(rng), u(rng), u(rng)});
    // A top perpendicular to the front: a random vector minus its front component.
    V3 t{u(rng), u(rng), u(rng)};
    const double d = Dot(t, front);
    const V3 top = Normalized({t.x - d * front.x, t.y - d * front.y, t.z - d * front.z});
    const V3 pos{u(rng) * 50, u(rng) * 50, u(rng) * 50};
    const V3 emitter{pos.x + u(rng) * 20, pos.y + u(rng) * 20, pos.z + u(rng) * 20};
    AssertRecorder asserts;  // float rounding of the vectors may trip the normalisation check
    listener.SetTransform(Transform(pos, front, top));
    const V3 v{emitter.x - pos.x, emitter.y - pos.y, emitter.z - pos.z};
    double az = 0, el = 0;
    Reference(pos, front, top, emitter, az, el);
    VxReal32 outAz = 0, outEl = 0;
    listener.ComputeSphericalCoordinates(Pair(emitter, std::sqrt(Dot(v, v))), outAz, outEl);
    if (std::fabs(std::fabs(az) - M_PI) > 0.1) {  // away from the +-pi seam
      EXPECT_NEAR(az, outAz, kTol) << i;
    }
    EXPECT_NEAR(el, outEl, kTol) << i;
  }
}

TEST_F(ListenerTest, NoPositiveDistanceGivesZeroAnglesAndAProbeMeasuresFromTheListener) {
  CVxListener listener(1);
  VxReal32 az = 5, el = 5;
  listener.ComputeSphericalCoordinates(Pair({3, 3, 0}, 0.0), az, el);
  EXPECT_EQ(0.0f, az);
  EXPECT_EQ(0.0f, el);
  listener.ComputeSphericalCoordinates(Pair({3, 3, 0}, -1.0), az, el);
  EXPECT_EQ(0.0f, az);
  EXPECT_EQ(0.0f, el);

  // With a probe the pair's own distance is not used: the listener measures it.
  listener.SetDistanceProbe(2);
  ASSERT_TRUE(listener.DistanceProbeEnabled());
  EXPECT_NEAR(5.0, listener.GetDistanceFromCamera(Pair({3, 4, 0}, 0.0)), 1e-5);
  listener.ComputeSphericalCoordinates(Pair({3, 0, 3}, 0.0), az, el);
  EXPECT_NEAR(M_PI / 4, az, kTol);
  listener.SetDistanceProbe(1);  // itself: no probe
  EXPECT_FALSE(listener.DistanceProbeEnabled());
  EXPECT_EQ(0.0f, listener.GetDistanceFromCamera(Pair({3, 4, 0}, 0.0)));
}

TEST(ListenerContext, PluginContextFindsThePairsListenerOrReportsCode57) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, g_pRegistryMgr->RegisterObject(5, nullptr));
  CVxListener* pListener = g_pRegistryMgr->GetObj(5)->GetOrCreateListener();
  ASSERT_NE(nullptr, pListener);
  pListener->SetTransform(Transform({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  ASSERT_NE(nullptr, pCtx);

  VxEmitterListenerPair pair = Pair({-2, 0, 2}, std::sqrt(8.0));
  pair.SetListenerID(5);
  VxReal32 az = 0, el = 0;
  EXPECT_EQ(VX_Success, pCtx->ComputeSphericalCoordinates(pair, az, el));
  EXPECT_NEAR(-M_PI / 4, az, kTol);

  ReportRecorder reports;
  pair.SetListenerID(6);  // not registered
  EXPECT_EQ(VX_Fail, pCtx->ComputeSphericalCoordinates(pair, az, el));
  EXPECT_TRUE(reports.Saw(57, "IVxGlobalPluginContext::ComputeSphericalCoordinates"));
  EXPECT_EQ(6u, reports.All().back().gameObj);
  ASSERT_EQ(VX_Success, g_pRegistryMgr->RegisterObject(6, nullptr));  // registered, no listener yet
  EXPECT_EQ(VX_Fail, pCtx->ComputeSphericalCoordinates(pair, az, el));
}

}  // namespace
