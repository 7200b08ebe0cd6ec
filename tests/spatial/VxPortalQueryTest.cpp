// A portal's answers about its opening (closest points, crossings, spread), its transition region
// and its sides, against hand-worked values; its ray-casting requests and a room's crossings
// between two portals, through a queue that records what it is offered.
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryFixtures.h"
#include "RecordingTaskQueue.h"
#include "gameobjects/VxRegisteredObj.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioInitSettings.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

constexpr float kPi = 3.14159265f;

// Rooms 1 (front, +z) and 2 (back) and portal 5 at the origin: 2 x 2, half depth 0.5, front
// (0, 0, 1), no wall around it, so the opening is the portal's own mid-plane. Optionally a
// wall set placed in the global scene, so that the rooms' scene has geometry.
struct Door {
  ScopedMemoryMgr mem;
  RegistryScope registry;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  explicit Door(ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt, bool in_bWall = false) : mem(in_hooks) {
    EXPECT_EQ(VX_Success, db.Init());
    if (in_bWall) {
      Mesh wall;
      AddWall(wall, 40.0f);  // far away: it overlaps no portal
      VxGeometryParams p = wall.Params();
      EXPECT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(1), p));
      VxGeometryInstanceParams ip;
      ip.GeometrySetID = VxSpatialAudioID(1);
      EXPECT_EQ(VX_Success, db.SetGeometryInstance(VxSpatialAudioID(10), ip));
    }
    for (VxUInt64 id : {1, 2, 3}) EXPECT_EQ(VX_Success, db.SetRoom(VxRoomID(id), VxRoomParams(), "room"));
    VxPortalParams p = DoorAt(0, 0, 1.0f, 1.0f);
    EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(5), p, "door"));
  }
  VxAcousticPortal& P() { return *db.GetPortal(VxSpatialAudioID(5)); }
  VxAcousticRoom* R(VxUInt64 in_id) { return db.GetRoom(VxRoomID(in_id)); }
};

Vec3d V(double x, double y, double z) { return Vec3d(x, y, z); }
void ExpectNear(const Vec3d& in_expected, const Vec3d& in_actual, const char* in_what) {
  EXPECT_NEAR(in_expected.x, in_actual.x, 1e-5) << in_what;
  EXPECT_NEAR(in_expected.y, in_actual.y, 1e-5) << in_what;
  EXPECT_NEAR(in_expected.z, in_actual.z, 1e-5) << in_what;
}

TEST(VxPortalQuery, ClosestPointsAndSpreadOfTheOpening) {
  Door d;
  VxAcousticPortal& p = d.P();
  ExpectNear(V(1, 0.5, 0), p.GetClosestPointInOpening(V(3, 0.5, 2)), "clamped to the opening's edge");
  EXPECT_NEAR(std::sqrt(8.0), p.DistanceToPortal(V(3, 0.5, 2)), 1e-5);
  EXPECT_TRUE(p.InExtents(V(0.9, -0.9, 0.4)));
  EXPECT_FALSE(p.InExtents(V(0, 0, 0.6)));

  // On the opening: the whole half-space is open.
  EXPECT_FLOAT_EQ(kPi, p.GetApparentSpreadAngle(V(0.2, 0.1, 0)));
  EXPECT_FLOAT_EQ(0.5f, p.GetSphericalSpreadRatio(V(0.2, 0.1, 0)));
  EXPECT_EQ(0.0f, p.GetWetDiffractionAngle(V(0.2, 0.1, 0), d.R(1)));
  // 2 in front, on the axis: a disc of area 4 (radius 2 / sqrt(pi)) seen from 2 away.
  const float a = 2.0f * std::atan(2.0f / std::sqrt(kPi) / 2.0f);
  EXPECT_NEAR(a, p.GetApparentSpreadAngle(V(0, 0, 2)), 1e-6);
  EXPECT_NEAR((1.0f - std::cos(a / 2.0f)) / 2.0f, p.GetSphericalSpreadRatio(V(0, 0, 2)), 1e-6);
  // Seen from the front room, looking through: 0; from the back room's side of things: pi.
  EXPECT_NEAR(0.0f, p.GetWetDiffractionAngle(V(0, 0, 2), d.R(1)), 1e-3);
  EXPECT_NEAR(kPi, p.GetWetDiffractionAngle(V(0, 0, 2), d.R(2)), 1e-3);
  // 45 degrees off the axis, 1 to the side of the opening's edge.
  EXPECT_NEAR(kPi / 4.0f, p.GetWetDiffractionAngle(V(2, 0, 1), d.R(1)), 1e-5);

  ExpectNear(V(0.3, 0.2, -0.5), p.AdjacentRoomPortalPosition(VxRoomID(1), V(0.3, 0.2, 5)), "the back face");
  ExpectNear(V(0.3, 0.2, 0.5), p.AdjacentRoomPortalPosition(VxRoomID(2), V(0.3, 0.2, -5)), "the front face");
  ExpectNear(V(0.3, 0.2, 5.01), p.ListenerRoomPortalPosition(V(0.3, 0.2, 5)), "0.01 further away");
  ExpectNear(V(0.3, 0.2, 0), p.ListenerRoomPortalPosition(V(0.3, 0.2, 0)), "on the opening: unchanged");
  ExpectNear(V(0, 0, 0.001), p.GetRayTracePosition(0), "just in front");
  ExpectNear(V(0, 0, -0.001), p.GetRayTracePosition(1), "just behind");
  EXPECT_TRUE(p.InFrontOfPortalPlane(0, V(0, 0, -3)));
  EXPECT_TRUE(p.InFrontOfPortalPlane(1, V(0, 0, 3)));
  EXPECT_EQ(nullptr, p.GetEdgeGeometry(0));
  EXPECT_EQ(nullptr, p.GetEdgeGeometry(2));
}

TEST(VxPortalQuery, SegmentsCrossOrMissTheOpening) {
  Door d;
  struct Case {
    Vec3d p0, p1;
    bool bMiss;
    Vec3d out;
    const char* what;
  } cases[] = {
      {V(0.2, 0.3, -1), V(0.2, 0.3, 1), false, V(0.2, 0.3, 0), "through the middle"},
      {V(0, 0, -1), V(1, 0.5, 1), false, V(0.5, 0.25, 0), "slanted through"},
      {V(3, 0, -1), V(3, 0, 1), true, V(1, 0, 0), "beside: clamped to the edge"},
      // One side: mirrored, the segment meets the plane at (0.8, 0.1); the x edge is nearer.
      {V(0.8, 0.1, 1), V(0.8, 0.1, 2), true, V(1, 0.1, 0), "one side, x edge"},
      {V(0.1, -0.7, 1), V(0.1, -0.7, 3), true, V(0.1, -1, 0), "one side, y edge"},
      {V(0.5, 0.5, 1), V(0.5, 0.5, 2), true, V(0.5, 0.5, 0), "one side, a tie: unmoved"},
      {V(0.5, 0, 0), V(0.9, 0.2, 0), true, V(0.5, 0, 0), "in the plane: its start, a miss"},
  };
  for (const Case& c : cases) {
    Vec3d out;
    EXPECT_EQ(c.bMiss, d.P().CalcIntersectPoint(c.p0, c.p1, out)) << c.what;
    ExpectNear(c.out, out, c.what);
  }
}

TEST(VxPortalQuery, TheTransitionRegionSharesAPositionBetweenTheRooms) {
  Door d;
  VxAcousticRoom* pFront = d.R(1);
  VxAcousticRoom* pBack = d.R(2);
  struct Case {
    Vec3d pos;
    VxAcousticRoom* pIn;  // the room the position is read as being in
    bool bInside;
    VxAcousticRoom* pRoom;
    VxAcousticRoom* pOther;
    float ratio, distance;
    const char* what;
  } cases[] = {
      {V(0, 0, 0.5), pBack, true, pFront, pBack, 1.0f, 0.5f, "front face"},
      {V(0, 0, 0.25), pBack, true, pFront, pBack, 0.75f, 0.25f, "half way to the plane"},
      {V(0, 0, 0), pFront, true, pBack, pFront, 0.5f, 0.0f, "the plane"},
      {V(0.5, 0.5, -0.5), pFront, true, pBack, pFront, 1.0f, 0.5f, "back face"},
      {V(0, 0, 0.6), pFront, false, pFront, nullptr, 0, 0, "beyond the depth"},
      // Beside the opening, 0.2 out and 0.1 in front: sqrt(0.05) of the front side's 0.5.
      {V(1.2, 0, 0.1), pFront, true, pFront, pBack, 0.5f + std::sqrt(0.05f) / 0.5f / 2.0f, std::sqrt(0.05f),
       "in the margin"},
      {V(1.5, 0, 0.1), pFront, false, pFront, nullptr, 0, 0, "too far beside"},
      {V(2.1, 0, 0), pFront, false, pFront, nullptr, 0, 0, "beyond the margin"},
  };
  for (const Case& c : cases) {
    VxAcousticRoom* pRoom = c.pIn;
    VxAcousticRoom* pOther = nullptr;
    float ratio = 0, distance = 0;
    ASSERT_EQ(c.bInside, d.P().GetTransitionRoom(c.pos, pRoom, pOther, ratio, distance)) << c.what;
    if (!c.bInside) continue;
    EXPECT_EQ(c.pRoom, pRoom) << c.what;
    EXPECT_EQ(c.pOther, pOther) << c.what;
    EXPECT_NEAR(c.ratio, ratio, 1e-6) << c.what;
    EXPECT_NEAR(c.distance, distance, 1e-6) << c.what;
  }

  // A portal with one room has no region; one without depth neither.
  VxAcousticPortal lone(VxSpatialAudioID(6));
  lone.SetParams(DoorAt(5, 0, 1.0f, 1.0f));
  EXPECT_FALSE(lone.GetFrontRoom().IsValid());
  ASSERT_EQ(VX_Success, lone.Link(pFront, true));
  VxAcousticPortal* p6 = &lone;
  VxAcousticRoom* pRoom = pFront;
  VxAcousticRoom* pOther = nullptr;
  float ratio = 0, distance = 0;
  EXPECT_EQ(1u, p6->NumLinks());
  EXPECT_FALSE(p6->GetTransitionRoom(V(5, 0, 0), pRoom, pOther, ratio, distance));
  EXPECT_EQ(VxRoomID(1), p6->GetFrontRoom());
  VxPortalParams flat = DoorAt(-5, 0, 1.0f, 1.0f);
  flat.Extent.halfDepth = 0.0f;
  ASSERT_EQ(VX_Success, d.db.SetPortal(VxSpatialAudioID(7), flat, "flat"));
  EXPECT_FALSE(d.db.GetPortal(VxSpatialAudioID(7))->GetTransitionRoom(V(-5, 0, 0), pRoom, pOther, ratio, distance));
  lone.ClearLinks();
}

TEST(VxPortalQuery, SidesAreTellByHierarchy) {
  Door d;
  ASSERT_EQ(VX_Success, d.db.SetReverbZone(VxRoomID(3), VxRoomID(1), 1.0f));  // a zone in the front room
  VxAcousticPortal& p = d.P();
  EXPECT_EQ(VxAcousticPortal::Side_Front, p.IsRoomFrontOrBack(d.R(3)));
  EXPECT_EQ(VxAcousticPortal::Side_Back, p.IsRoomFrontOrBack(d.R(2)));
  EXPECT_EQ(d.R(2), p.GetRoomOnOtherSide(VxRoomID(1)));
  EXPECT_EQ(d.R(1), p.GetRoomOnOtherSide(VxRoomID(2)));
  EXPECT_EQ(d.R(1), p.GetRoomOnThisSide(VxRoomID(1)));
  EXPECT_EQ(nullptr, p.GetRoomOnOtherSide(VxRoomID(3)));  // a room ID, not a hierarchy's
  EXPECT_TRUE(p.IsGatewayTo(d.R(3)));
  EXPECT_TRUE(p.IsConnectedTo(VxRoomID(2)));
  EXPECT_FALSE(p.IsConnectedTo(VxRoomID(3)));
}

// ---- Ray casting from a side and crossings between two portals ----

TEST(VxPortalTasks, ASideAsksForRaysWhileItHasDiscoveryFramesAndRaisesAPendingTask) {
  Door d;
  RecordingTaskQueue q;
  VxAcousticPortal& p = d.P();
  EXPECT_TRUE(p.EnqueueTaskIfNeeded(1, 17, 2, q));
  ASSERT_EQ(1u, q.log.size());
  EXPECT_EQ(VxSATaskKind_PortalRayCasting, q.log[0].kind);
  EXPECT_EQ(&p.GetRaycastingTaskOwner(1), q.log[0].owner);
  EXPECT_EQ(nullptr, q.log[0].antecedent);
  // Pending: raised to the larger values, no second task.
  EXPECT_TRUE(p.EnqueueTaskIfNeeded(1, 35, 1, q));
  EXPECT_EQ(1u, q.log.size());
  const VxSAPortalRayCastingTask* pTask = static_cast<const VxSAPortalRayCastingTask*>(p.GetRaycastingTaskOwner(1).GetTask());
  EXPECT_EQ(35u, pTask->Rays());
  EXPECT_EQ(2u, pTask->Order());
  EXPECT_EQ(1u, pTask->Side());
  EXPECT_TRUE(p.EnqueueTaskIfNeeded(1, 1, 1, q));  // the third frame
  EXPECT_FALSE(p.EnqueueTaskIfNeeded(1, 1, 1, q));  // none left
  EXPECT_EQ(0u, p.GetStochasticRays(1).EdgeDiscoveryFrames());
  EXPECT_EQ(3u, p.GetStochasticRays(0).EdgeDiscoveryFrames());
  q.ExecuteAll();
  EXPECT_FALSE(p.GetRaycastingTaskOwner(1).HasTask());
}

TEST(VxPortalTasks, ARequestWhoseTaskCannotBeMadeAnswersFalse) {
  for (bool bRefused : {false, true}) {
    Door d(ScopedMemoryMgr::Hooks_Failing);
    RecordingTaskQueue q;
    q.bRefuse = bRefused;
    if (!bRefused) FailingMemHooks::FailOnCall(1);  // the task itself
    EXPECT_FALSE(d.P().EnqueueTaskIfNeeded(0, 35, 4, q)) << bRefused;
    FailingMemHooks::Disarm();
    EXPECT_FALSE(d.P().GetRaycastingTaskOwner(0).HasTask());
    EXPECT_EQ(2u, d.P().GetStochasticRays(0).EdgeDiscoveryFrames());  // the frame stays used
  }
}

// Rooms 1 - 2 - 3 along x: portal 5 at x = 0 (front room 2), portal 6 at x = 10 (front room 3).
struct Corridor : Door {
  Corridor() : Door(ScopedMemoryMgr::Hooks_Crt, true) {
    VxPortalParams a = DoorAt(0, 0, 1.0f, 1.0f);
    a.Transform.SetOrientation(VxVector{1, 0, 0}, VxVector{0, 1, 0});
    a.FrontRoom = VxRoomID(2);
    a.BackRoom = VxRoomID(1);
    EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(5), a, "a"));
    VxPortalParams b = a;
    b.Transform.SetPosition(10, 0, 0);
    b.FrontRoom = VxRoomID(3);
    b.BackRoom = VxRoomID(2);
    EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(6), b, "b"));
  }
  VxAcousticPortal* A() { return db.GetPortal(VxSpatialAudioID(5)); }
  VxAcousticPortal* B() { return db.GetPortal(VxSpatialAudioID(6)); }
};

TEST(VxPortalTasks, APairOfPortalsGetsOneCrossingTaskUntilOneOfThemIsRetraced) {
  Corridor c;
  RecordingTaskQueue q;
  VxAcousticRoom* r = c.R(2);
  EXPECT_EQ(nullptr, r->GetP2PPaths(c.A(), c.B()));
  EXPECT_EQ(nullptr, r->GetShortestP2PPath(c.A(), c.B()));
  EXPECT_TRUE(r->EnqueueP2PTaskIfNeeded(q, c.A(), c.B()));
  ASSERT_EQ(1u, q.log.size());
  EXPECT_EQ(VxSATaskKind_PortalToPortal, q.log[0].kind);
  // After A's rays cast from its side facing the room (its front).
  EXPECT_EQ(&c.A()->GetRaycastingTaskOwner(VxAcousticPortal::Side_Front), q.log[0].antecedent);
  EXPECT_EQ(r->GetP2PPaths(c.A(), c.B()), r->GetP2PPaths(c.B(), c.A()));
  EXPECT_NE(nullptr, r->GetP2PPaths(c.B(), c.A()));

  EXPECT_FALSE(r->EnqueueP2PTaskIfNeeded(q, c.B(), c.A()));
  q.ExecuteAll();
  EXPECT_FALSE(r->EnqueueP2PTaskIfNeeded(q, c.A(), c.B()));
  r->SetP2PPathsDirty(VxSpatialAudioID(99));  // in no pair
  EXPECT_FALSE(r->EnqueueP2PTaskIfNeeded(q, c.A(), c.B()));
  r->SetP2PPathsDirty(VxSpatialAudioID(6));
  EXPECT_TRUE(r->EnqueueP2PTaskIfNeeded(q, c.A(), c.B()));
  EXPECT_EQ(2u, q.log.size());

  // Re-tracing B's back side (the room 2 side) marks the pair for the room on that side.
  q.ExecuteAll();
  EXPECT_TRUE(c.B()->EnqueueTaskIfNeeded(VxAcousticPortal::Side_Back, 35, 4, q));
  EXPECT_TRUE(r->EnqueueP2PTaskIfNeeded(q, c.A(), c.B()));
}

TEST(VxPortalTasks, APathAsksEachPortalForRaysFromItsFarSideWithFewerRaysFurtherOut) {
  Door d(ScopedMemoryMgr::Hooks_Crt, true);
  // Rooms 11 .. 14 along x; portals 21 .. 23 between them (front toward +x).
  for (VxUInt64 id : {11, 12, 13, 14}) ASSERT_EQ(VX_Success, d.db.SetRoom(VxRoomID(id), VxRoomParams(), "r"));
  VxPropagationPath path;
  for (VxUInt32 i = 0; i < 3; ++i) {
    VxPortalParams p = DoorAt(10.0 * (i + 1), 0, 1.0f, 1.0f);
    p.Transform.SetOrientation(VxVector{1, 0, 0}, VxVector{0, 1, 0});
    p.FrontRoom = VxRoomID(12 + i);
    p.BackRoom = VxRoomID(11 + i);
    ASSERT_EQ(VX_Success, d.db.SetPortal(VxSpatialAudioID(21 + i), p, "p"));
    path.portals[i] = d.db.GetPortal(VxSpatialAudioID(21 + i));
    path.rooms[i] = d.R(11 + i);
  }
  path.nodeCount = 3;
  ASSERT_NE(nullptr, d.R(14)->GetScene());
  ASSERT_TRUE(d.R(14)->GetScene()->HasGeometry());
  RecordingTaskQueue q;
  VxSpatialAudioInitSettings settings;  // 35 rays, order 4
  bool bEnqueued = false;
  path.EnqueuePortalTasks(d.R(14), q, settings, bEnqueued);
  EXPECT_TRUE(bEnqueued);
  struct Expect {
    VxUInt32 rays, order;
  } expected[] = {{35, 4}, {17, 2}, {11, 2}};
  for (VxUInt32 i = 0; i < 3; ++i) {
    // Away from the listener: the front side.
    const VxSATask* t = path.portals[i]->GetRaycastingTaskOwner(VxAcousticPortal::Side_Front).GetTask();
    ASSERT_NE(nullptr, t) << i;
    EXPECT_EQ(expected[i].rays, static_cast<const VxSAPortalRayCastingTask*>(t)->Rays()) << i;
    EXPECT_EQ(expected[i].order, static_cast<const VxSAPortalRayCastingTask*>(t)->Order()) << i;
    EXPECT_FALSE(path.portals[i]->GetRaycastingTaskOwner(VxAcousticPortal::Side_Back).HasTask()) << i;
  }
  // Crossings of rooms 12 and 13, each after the ray casting of the portal before it.
  VxUInt32 nP2P = 0;
  for (const auto& e : q.log) nP2P += e.kind == VxSATaskKind_PortalToPortal;
  EXPECT_EQ(2u, nP2P);

  // The last portal has no frame left, but the second's re-trace marked the crossing of room 13
  // through it: that crossing is asked again and raises the flag.
  // (Its cast may itself find edges and give the side its frames back: they are used up after it.)
  q.ExecuteAll();
  while (path.portals[2]->GetStochasticRays(0).DecrementEdgeDiscoveryFames()) {
  }
  bEnqueued = false;
  path.EnqueuePortalTasks(d.R(14), q, settings, bEnqueued);
  EXPECT_TRUE(bEnqueued);
  EXPECT_FALSE(path.portals[2]->GetRaycastingTaskOwner(0).HasTask());
  // Again at once: the earlier portals raise their pending tasks, but the last portal asks
  // nothing and its crossing's task is still pending: the last portal decides, the flag stays.
  bEnqueued = false;
  path.EnqueuePortalTasks(d.R(14), q, settings, bEnqueued);
  EXPECT_FALSE(bEnqueued);

  settings.uMaxDiffractionOrder = 1;  // every portal: order 1
  q.ExecuteAll();
  path.portals[0]->GetStochasticRays(0).Clear(true);
  path.EnqueuePortalTasks(d.R(14), q, settings, bEnqueued);
  EXPECT_EQ(1u, static_cast<const VxSAPortalRayCastingTask*>(
                    path.portals[0]->GetRaycastingTaskOwner(0).GetTask())->Order());
}

// A zone attached below a nested zone brings its way out to the root's gateway list.
TEST(VxRoomHierarchyGateways, AZoneAttachedDeepInTheTreeJoinsTheRootsGateways) {
  Door d;  // rooms 1, 2, 3 and portal 5 between 1 and 2
  for (VxUInt64 id : {20, 21}) ASSERT_EQ(VX_Success, d.db.SetRoom(VxRoomID(id), VxRoomParams(), "r"));
  ASSERT_EQ(VX_Success, d.db.SetReverbZone(VxRoomID(3), VxRoomID(1), 1.0f));
  VxPortalParams out = DoorAt(30, 0, 1.0f, 1.0f);
  out.FrontRoom = VxRoomID(20);
  out.BackRoom = VxRoomID(21);
  ASSERT_EQ(VX_Success, d.db.SetPortal(VxSpatialAudioID(8), out, "out"));
  EXPECT_EQ(1u, d.R(1)->GetGatewayPortals().Length());  // built, clean
  ASSERT_EQ(VX_Success, d.db.SetReverbZone(VxRoomID(20), VxRoomID(3), 1.0f));  // under 3, under 1
  const VxRoomHierarchy::PortalArray& g = d.R(1)->GetGatewayPortals();
  ASSERT_EQ(2u, g.Length());
  EXPECT_TRUE(g[0] == d.db.GetPortal(VxSpatialAudioID(8)) || g[1] == d.db.GetPortal(VxSpatialAudioID(8)));
}

}  // namespace

namespace {

TEST(VxPortalResets, TheDatabaseClearsEveryPortalsPathsAndRestartsItsRays) {
  Door d;
  VxPortalParams p = DoorAt(5, 0, 1.0f, 1.0f);
  ASSERT_EQ(VX_Success, d.db.SetPortal(VxSpatialAudioID(6), p, "other"));
  for (VxUInt64 id : {5, 6}) {
    VxAcousticPortal* portal = d.db.GetPortal(VxSpatialAudioID(id));
    VxPropagationPath path;
    path.portals[0] = portal;
    path.nodeCount = 1;
    path.length = 1.0f;
    ASSERT_EQ(VX_Success, portal->GetPropagationPaths().SetPath(path));
    ASSERT_TRUE(portal->GetDiffractionPaths(d.R(1)).SetDirectPath(Vec3d(0, 0, 0), Vec3d(1, 0, 0)));
    for (int side = 0; side < 2; ++side) portal->GetStochasticRays(side).GetRandomState().primarySeed0 = 99;
  }
  d.db.ClearSoundPropagationPaths();
  d.db.ResetPortalsRandomState();
  for (VxUInt64 id : {5, 6}) {
    VxAcousticPortal* portal = d.db.GetPortal(VxSpatialAudioID(id));
    EXPECT_EQ(0u, portal->GetPropagationPaths().Length()) << id;
    EXPECT_FALSE(portal->GetDiffractionPaths(d.R(1)).HasDirectPath()) << id;
    EXPECT_EQ(0u, portal->GetDiffractionPaths(d.R(1)).NumPaths()) << id;
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(1u, portal->GetStochasticRays(side).GetRandomState().primarySeed0) << id;
      EXPECT_EQ(7u, portal->GetStochasticRays(side).GetRandomState().secondarySeed) << id;
    }
  }
}

}  // namespace
