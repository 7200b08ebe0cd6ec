// What a diffraction path sounds like: its unfolded length and bending, the virtual source and its
// orientation, the spread of a source with radii, a straight path folding into the direct path,
// the aperture of a component standing in a portal, the diffraction of the sends to a room's
// reverberation. Expected figures are worked out by hand from the polylines.
#include <gtest/gtest.h>

#include <cmath>

#include "PathFixtures.h"
#include "spatial/VxMatrix3x3.h"
#include "spatial/VxSpatialAudioPrivate.h"

using namespace vxtest;

namespace {

constexpr float kPi = 3.14159265f;

TEST(VxDiffractionPathAcoustics, LengthAndBendingOfPolylines) {
  struct Case {
    const char* name;
    VxDiffractionPath path;
    float diffraction, length;
    std::vector<float> angles;  // by node; checked where the path bends
  } cases[] = {
      {"straight through two nodes", Polyline({0, 0, 0}, {{10, 0, 0}, {20, 0, 0}}, {30, 0, 0}), 0.0f, 30.0f, {}},
      {"one right angle", Polyline({0, 0, 0}, {{10, 0, 0}}, {10, 10, 0}), 0.5f, 20.0f, {kPi / 2}},
      {"two right angles", Polyline({0, 0, 0}, {{10, 0, 0}, {10, 10, 0}}, {0, 10, 0}), 1.0f, 30.0f, {kPi / 2, kPi / 2}},
      // Full at 1 after the second bend; the third is still measured.
      {"three right angles", Polyline({0, 0, 0}, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {0, 20, 0}), 1.0f, 40.0f,
       {kPi / 2, kPi / 2, kPi / 2}},
      // A leg of no length is skipped: the bend is measured across it.
      {"a repeated node", Polyline({0, 0, 0}, {{10, 0, 0}, {10, 0, 0}}, {10, 10, 0}), 0.5f, 20.0f, {}},
  };
  for (Case& c : cases) {
    VxDiffractionPathSegment seg = c.path;
    seg.CalcDiffraction();
    EXPECT_NEAR(c.diffraction, seg.diffraction, 1e-5f) << c.name;
    EXPECT_NEAR(c.length, seg.totLength, 1e-4f) << c.name;

    VxDiffractionPath p = c.path;
    p.CalcDiffractionAndVirtualPos(p.listenerPos, At(p.emitterPos.x, p.emitterPos.y, p.emitterPos.z), 0.0f, 0.0f, nullptr);
    EXPECT_NEAR(c.diffraction, p.diffraction, 1e-5f) << c.name;
    EXPECT_NEAR(c.length, p.totLength, 1e-4f) << c.name;
    EXPECT_EQ(c.diffraction < 0.001f, p.IsDirectPath()) << c.name;
    for (size_t i = 0; i < c.angles.size(); ++i) EXPECT_NEAR(c.angles[i], p.angles[i], 1e-5f) << c.name << " node " << i;
  }
}

// The same record measured again once the emitter moved onto the straight line: the node's
// bend from the earlier frame is gone (the wet diffraction caps crossings by it).
TEST(VxDiffractionPathAcoustics, AStraightenedPathKeepsNoOldBend) {
  VxDiffractionPath p = Polyline({0, 0, 0}, {{10, 0, 0}}, {10, 10, 0});
  p.CalcDiffractionAndVirtualPos({0, 0, 0}, At(10, 10, 0), 0.0f, 0.0f, nullptr);
  ASSERT_NEAR(kPi / 2, p.angles[0], 1e-5f);
  p.CalcDiffractionAndVirtualPos({0, 0, 0}, At(20, 0, 0), 0.0f, 0.0f, nullptr);
  EXPECT_EQ(0.0f, p.diffraction);
  EXPECT_EQ(0.0f, p.angles[0]);
}

// Around one right angle at (10, 0, 0), listener at the origin, emitter at (10, 10, 0): heard
// from +x at the unfolded length, the emitter's orientation turned by the bend (a front along
// the last leg, toward the node, comes to point along the first leg, toward the listener).
TEST(VxDiffractionPathAcoustics, TheVirtualSourceLiesAlongTheFirstLegAtTheUnfoldedLength) {
  struct Case {
    float inner;
    double at;       // distance of the virtual source from the listener
    float toProbe;   // probe at the listener
  } cases[] = {{0.0f, 20.0, 20.0f}, {5.0f, 15.0, 15.0f}, {25.0f, 0.0001, 0.0f}};
  for (const Case& c : cases) {
    VxDiffractionPath p = Polyline({0, 0, 0}, {{10, 0, 0}}, {10, 10, 0});
    p.CalcDiffractionAndVirtualPos({0, 0, 0}, At(10, 10, 0, VxVector{0, -1, 0}, VxVector{0, 0, 1}), 30.0f, c.inner, nullptr);
    const VxWorldTransform& v = p.virtualPos;
    EXPECT_NEAR(c.at, v.Position().X, 1e-4) << c.inner;
    EXPECT_NEAR(0.0, v.Position().Y, 1e-5) << c.inner;
    EXPECT_NEAR(-1.0f, v.OrientationFront().X, 1e-5f);
    EXPECT_NEAR(0.0f, v.OrientationFront().Y, 1e-5f);
    EXPECT_NEAR(1.0f, v.OrientationTop().Z, 1e-5f);  // along the bend's axis: unchanged
    EXPECT_NEAR(c.toProbe, p.probeDistance, 1e-4f) << c.inner;
  }
}

TEST(VxDiffractionPathAcoustics, SpreadFollowsTheRadiiAndTheLength) {
  struct Case {
    float outer, inner, length, spread;
  } cases[] = {
      {10.0f, 2.0f, 6.0f, 75.0f},
      {10.0f, 2.0f, 20.0f, 2.0f * std::asin(0.5f) * 50.0f / kPi},  // 16.67
      {10.0f, 2.0f, 1.0f, 100.0f},                                  // inside the inner radius
      {0.0f, 0.0f, 20.0f, 33.0f},                                   // no radius: left as it was
  };
  for (const Case& c : cases) {
    VxDiffractionPath p = Polyline({0, 0, 0}, {}, {c.length, 0, 0});
    p.spread = 33.0f;
    p.CalcDiffractionAndVirtualPos({0, 0, 0}, At(c.length, 0, 0), c.outer, c.inner, nullptr);
    EXPECT_NEAR(c.spread, p.spread, 1e-3f) << c.length;
  }
  EXPECT_NEAR(16.6667f, cases[1].spread, 1e-3f);
}

TEST(VxDiffractionPathAcoustics, EmitterAtTheListenerIsHeardWhereItIs) {
  VxDiffractionPath p = Polyline({3, 4, 5}, {}, {3, 4, 5});
  const VxWorldTransform e = At(3, 4, 5, VxVector{1, 0, 0}, VxVector{0, 0, 1});
  p.CalcDiffractionAndVirtualPos({3, 4, 0}, e, 10.0f, 2.0f, nullptr);
  EXPECT_EQ(0.0f, p.totLength);
  EXPECT_EQ(100.0f, p.spread);
  EXPECT_EQ(3.0, p.virtualPos.Position().X);
  EXPECT_EQ(5.0, p.virtualPos.Position().Z);
  EXPECT_EQ(1.0f, p.virtualPos.OrientationFront().X);
  EXPECT_EQ(1.0f, p.virtualPos.OrientationTop().Z);
  EXPECT_FLOAT_EQ(5.0f - 2.0f, p.probeDistance);
}

TEST(VxDiffractionPathAcoustics, WithoutVirtualPositionsTheSourceStaysOnTheStraightLine) {
  const bool saved = g_SpatialAudioSettings.bCalcEmitterVirtualPosition;
  g_SpatialAudioSettings.bCalcEmitterVirtualPosition = false;
  VxDiffractionPath p = Polyline({0, 0, 0}, {{10, 0, 0}}, {10, 10, 0});
  p.CalcDiffractionAndVirtualPos({0, 0, 0}, At(10, 10, 0), 0.0f, 2.0f, nullptr);
  g_SpatialAudioSettings.bCalcEmitterVirtualPosition = saved;
  const double r = (std::sqrt(200.0) - 2.0) / std::sqrt(2.0);
  EXPECT_NEAR(std::sqrt(200.0f), p.totLength, 1e-4f);
  EXPECT_NEAR(0.5f, p.diffraction, 1e-5f);
  EXPECT_NEAR(r, p.virtualPos.Position().X, 1e-4);
  EXPECT_NEAR(r, p.virtualPos.Position().Y, 1e-4);
}

// [direct, straight A, bent, straight B]: A folds (B moves into its place), B is examined next
// and folds too (the bent path moves into the place), the bent path stays.
TEST(VxDiffractionPathAcoustics, AStraightFurtherPathFoldsIntoTheDirectPath) {
  ScopedMemoryMgr mem;
  CVxDiffractionPaths paths;
  ASSERT_TRUE(paths.SetDirectPath({30, 0, 0}, {0, 0, 0}));
  paths.AccumulateTransmissionLoss(0.7f, VxTransmissionLossSource_Room);
  auto add = [&](VxDiffractionPath in_p, float in_obs, VxUInt64 in_room) {
    in_p.obstruction = in_obs;
    in_p.occlusion = in_obs / 2;
    in_p.spread = in_obs * 100;
    in_p.aperture = 100 - in_obs * 100;
    for (VxUInt32 i = 0; i < in_p.nodeCount; ++i) in_p.rooms[i] = VxRoomID(in_room + i);
    in_p.roomCount = in_p.nodeCount;
    ASSERT_NE(nullptr, paths.Paths().AddLast(in_p));
  };
  add(Polyline({}, {{10, 0, 0}}, {}), 0.1f, 10);
  add(Polyline({}, {{10, 5, 0}}, {}), 0.2f, 20);
  add(Polyline({}, {{10, 0, 0}, {20, 0, 0}}, {}), 0.3f, 30);
  paths.CalcDiffractionAndVirtualPos({0, 0, 0}, {0, 0, 0}, At(30, 0, 0), 0.0f, 0.0f, nullptr);

  ASSERT_EQ(2u, paths.NumPaths());
  const VxDiffractionPath& d = paths[0];
  EXPECT_EQ(0u, d.nodeCount);
  EXPECT_FLOAT_EQ(0.3f, d.obstruction);
  EXPECT_FLOAT_EQ(0.15f, d.occlusion);
  EXPECT_FLOAT_EQ(30.0f, d.spread);
  EXPECT_FLOAT_EQ(70.0f, d.aperture);
  ASSERT_EQ(2u, d.roomCount);
  EXPECT_EQ(VxRoomID(30), d.rooms[0]);
  EXPECT_EQ(VxRoomID(31), d.rooms[1]);
  EXPECT_FLOAT_EQ(0.2f, paths[1].obstruction);
  EXPECT_EQ(0.0f, paths.GetTransmissionLoss());

  // Without a direct path nothing folds.
  CVxDiffractionPaths alone;
  VxDiffractionPath s = Polyline({}, {{10, 0, 0}}, {});
  ASSERT_NE(nullptr, alone.Paths().AddLast(s));
  ASSERT_NE(nullptr, alone.Paths().AddLast(s));
  alone.CalcDiffractionAndVirtualPos({0, 0, 0}, {0, 0, 0}, At(30, 0, 0), 0.0f, 0.0f, nullptr);
  EXPECT_EQ(2u, alone.NumPaths());
}

// The emitter stands in door 2 (which the path does not end at); the listener in door 3.
TEST(VxDiffractionPathAcoustics, AComponentInAPortalNarrowsTheAperture) {
  PathChain c;
  const VxAcousticPortal* G = c.P(2);
  struct Case {
    float ratio;
    bool listenerInDoor;
  } cases[] = {{0.5f, false}, {0.75f, false}, {1.0f, false}, {0.6f, true}};
  for (const Case& k : cases) {
    VxDiffractionPath p = Polyline({5, 0, 0}, {{10, 0, 0}}, {20, 0, 0});
    p.portals[0] = VxSpatialAudioID(1);
    p.CalcDiffractionAndVirtualPos({5, 0, 0}, At(20, 0.5, 0), 0.0f, 0.0f, &c.db);
    c.pEmitterCmpt->SetRooms(VxRoomID(102), VxRoomID(101), k.ratio, VxSpatialAudioID(2), 0, 0, 0, 0, 102, VxVector64());
    c.pListenerCmpt->SetRooms(VxRoomID(100), VxRoomID(), k.ratio,
                              k.listenerInDoor ? VxSpatialAudioID(3) : VxSpatialAudioID(), 0, 0, 0, 0, 100, VxVector64());
    p.ApplyPortalTransitionAperture(c.pListenerCmpt, c.pEmitterCmpt, &c.db);
    // The emitter's side: the opening as seen from the emitter position pushed back along the
    // last leg by the whole path's length.
    const Vec3d e(20, 0.5, 0), q = p.nodes[0];  // door 1's node, relaxed
    const Vec3d dir = (q - e) * (1.0 / VX::SpatialAudio::Length3(q - e));
    const float a = G->GetApparentSpreadAngle(e + dir * (double)p.totLength) * 50.0f / kPi;
    const float r = (k.ratio - 0.5f) * 2.0f;
    float expect = a * (1 - r) + r * 100;
    if (k.listenerInDoor) expect = std::fmin(expect, k.ratio * 100);
    EXPECT_NEAR(expect, p.aperture, 1e-3f) << k.ratio;
    if (k.ratio == 0.5f) { EXPECT_LE(p.aperture, a + 1e-4f); }
    if (k.ratio == 1.0f) { EXPECT_EQ(100.0f, p.aperture); }
  }
  // In the very portal the path ends at: nothing changes.
  VxDiffractionPath p = Polyline({5, 0, 0}, {{10, 0, 0}, {20, 0, 0}}, {25, 0, 0});
  p.portals[0] = VxSpatialAudioID(1);
  p.portals[1] = VxSpatialAudioID(2);
  c.pEmitterCmpt->SetRooms(VxRoomID(102), VxRoomID(101), 0.5f, VxSpatialAudioID(2), 0, 0, 0, 0, 102, VxVector64());
  p.ApplyPortalTransitionAperture(nullptr, c.pEmitterCmpt, &c.db);
  EXPECT_EQ(100.0f, p.aperture);
}

TEST(VxDiffractionPathAcoustics, WetDiffractionOfTheEmittersOwnRoom) {
  PathChain c;
  const VxRoomID R(100);
  // Bends of atan(1/2) at both nodes.
  VxDiffractionPath p = Polyline({0, 0, 0}, {{10, 0, 0}, {20, 5, 0}}, {30, 5, 0});
  p.CalcDiffractionAndVirtualPos({0, 0, 0}, At(30, 5, 0), 0.0f, 0.0f, &c.db);
  const float bends = 2.0f * std::atan(0.5f) / kPi;
  ASSERT_NEAR(bends, p.diffraction, 1e-5f);

  // The whole path in the room: nothing.
  p.rooms[0] = p.rooms[1] = R;
  p.roomCount = 2;
  EXPECT_EQ(0.0f, p.GetWetDiffraction(R, R, R, R, &c.db));

  // Rooms set as a single room's paths: only rooms[0] names it, so the path leaves the room at
  // its last node and every bend counts, capped at the path's diffraction.
  CVxDiffractionPaths all;
  p.rooms[1] = VxRoomID();
  ASSERT_NE(nullptr, all.Paths().AddLast(p));
  VxDiffractionPath one = Polyline({0, 0, 0}, {{10, 0, 0}}, {20, 5, 0});
  one.CalcDiffractionAndVirtualPos({0, 0, 0}, At(20, 5, 0), 0.0f, 0.0f, &c.db);
  ASSERT_NE(nullptr, all.Paths().AddLast(one));
  all.AssignAllToSingleRoom(R);
  EXPECT_NEAR(bends, all[0].GetWetDiffraction(R, R, R, R, &c.db), 1e-5f);
  EXPECT_EQ(0.0f, all[1].GetWetDiffraction(R, R, R, R, &c.db));
}

// A send to a room the path crosses (101, between doors 1 and 2), the emitter in room 103, the
// listener at (5, -3, 0): toward the emitter the bend at node 2 counts, measured against door
// 2's opening point (20, 1, 0): atan(0.4); entering 101 at door 2 the leg runs along the door's
// axis (0); inside 101 nothing; leaving through door 1 toward the listener, the leg from the
// opening's point (10, -1, 0) to the listener is atan(0.4) off the axis, under the bend there.
TEST(VxDiffractionPathAcoustics, WetDiffractionOfARoomOnThePath) {
  PathChain c;
  VxDiffractionPath p = Polyline({5, -3, 0}, {{10, 0, 0}, {20, 0.5, 0}, {30, 1, 0}}, {35, 3, 0});
  for (VxUInt32 i = 0; i < 3; ++i) {
    p.portals[i] = VxSpatialAudioID(i + 1);
    p.rooms[i] = c.H(100 + i);
  }
  p.roomCount = 3;
  p.CalcDiffractionAndVirtualPos({5, -3, 0}, At(35, 3, 0), 0.0f, 0.0f, nullptr);  // no database: the nodes stay
  const double bendAtDoor1 = std::atan(0.6) - std::atan(0.05);
  ASSERT_NEAR(bendAtDoor1, p.angles[0], 1e-5);
  const float expect = (float)(2.0 * std::atan(0.4) / kPi);
  const float w = p.GetWetDiffraction(c.H(101), VxRoomID(101), c.H(103), VxRoomID(103), &c.db);
  EXPECT_NEAR(expect, w, 1e-5f);
  EXPECT_LT(w, p.diffraction);
}

// The straight line from the listener at (5, 0, 0) through the doors of the chain.
TEST(VxDiffractionPathAcoustics, ALineOfSightThroughEveryPortal) {
  PathChain c;
  struct Case {
    const char* name;
    Vec3d emitter;
    std::vector<VxUInt64> doors;  // 0: a node without portal
    bool sees;
  } cases[] = {
      {"through all three openings", {35, 0.6, 0}, {1, 2, 3}, true},
      {"past door 3's edge", {35, 3, 0}, {1, 2, 3}, false},
      {"no node", {35, 3, 0}, {}, true},
      {"nodes without portals", {35, 0, 0}, {0, 0}, false},
      {"a door the database no longer holds", {35, 3, 0}, {1, 9}, true},
  };
  for (const Case& k : cases) {
    VxDiffractionPath p;
    for (VxUInt64 d : k.doors) {
      p.nodes[p.nodeCount] = Vec3d(10.0 * (p.nodeCount + 1), 0, 0);
      if (d) p.portals[p.nodeCount] = VxSpatialAudioID(d);
      ++p.nodeCount;
    }
    EXPECT_EQ(k.sees, p.IntersectAllPortals({5, 0, 0}, k.emitter, &c.db)) << k.name;
  }
}

// Rodrigues' rotation against the plain rotation about z.
TEST(VxDiffractionPathAcoustics, RotationMatricesTurnAboutTheAxis) {
  for (float deg : {0.0f, 30.0f, 90.0f, 180.0f, -45.0f}) {
    const float a = deg * kPi / 180.0f;
    VxMatrix3x3 R;
    VxMatrix3x3::Rotation(R, std::sin(a), std::cos(a), Vec3f(0, 0, 1));
    const Vec3f v = R * Vec3f(1, 2, 3);
    EXPECT_NEAR(std::cos(a) - 2 * std::sin(a), v.x, 1e-5f) << deg;
    EXPECT_NEAR(std::sin(a) + 2 * std::cos(a), v.y, 1e-5f) << deg;
    EXPECT_NEAR(3.0f, v.z, 1e-5f) << deg;
    EXPECT_EQ(R(1, 0), R.Data()[1]);  // stored by columns
  }
}

}  // namespace
