// The room graph searched from a listener's room: paths recorded on the portals a chain of rooms
// reaches (portals, rooms, lengths), the depth limit, the paths kept when several reach one
// portal, the stamps of what a search reached; and the dominance rule of the portals' path
// arrays that the search feeds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameobjects/VxRegisteredObj.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// A portal 2 x 2 (half depth 0.5) at the point, facing along the front vector: the front room
// lies on the side the front vector points to.
VxPortalParams Door(double x, double y, double z, VxVector in_front, VxUInt64 in_front_room, VxUInt64 in_back_room) {
  VxPortalParams p;
  p.Transform.SetPosition(x, y, z);
  p.Transform.SetOrientation(in_front, VxVector{0, 1, 0});
  p.Extent.halfWidth = 1.0f;
  p.Extent.halfHeight = 1.0f;
  p.Extent.halfDepth = 0.5f;
  p.bEnabled = true;
  p.FrontRoom = VxRoomID(in_front_room);
  p.BackRoom = VxRoomID(in_back_room);
  return p;
}

// Rooms without geometry and the listener game object (30) with its components.
struct Graph {
  ScopedMemoryMgr mem;
  RegistryScope registry;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  CVxSpatialAudioComponent* pCmpt = nullptr;
  CVxSpatialAudioListener* pListener = nullptr;

  explicit Graph(ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt) : mem(in_hooks) {
    EXPECT_EQ(VX_Success, db.Init());
    EXPECT_EQ(VX_Success, registry.reg.RegisterObject(30, nullptr));
    pCmpt = registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
    pListener = registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioListener>();
    for (int i = 0; i < 3; ++i) pCmpt->FinishUpdate();  // the counter reads 3
  }
  void Rooms(std::initializer_list<VxUInt64> in_ids) {
    for (VxUInt64 id : in_ids) EXPECT_EQ(VX_Success, db.SetRoom(VxRoomID(id), VxRoomParams(), "room"));
  }
  void Portal(VxUInt64 in_id, const VxPortalParams& in_p) { EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(in_id), in_p, "door")); }
  VxAcousticRoom* R(VxUInt64 in_id) { return db.GetRoom(VxRoomID(in_id)); }
  VxAcousticPortal* P(VxUInt64 in_id) { return db.GetPortal(VxSpatialAudioID(in_id)); }
  void Propagate(VxUInt64 in_room, VxUInt32 in_depth) { R(in_room)->PropagateSound(pListener, in_depth, db); }
  // A portal is reached by the last search when its stamp is the listener's.
  bool Reached(VxUInt64 in_portal) { return P(in_portal)->GetSync() == pListener->GetSoundPropSync(); }

  // Rooms 100 + i for i in [0, in_rooms), portal i + 1 at x = 10 (i + 1) between rooms 100 + i and
  // 100 + i + 1.
  void Chain(int in_rooms) {
    for (int i = 0; i < in_rooms; ++i) Rooms({VxUInt64(100 + i)});
    for (int i = 1; i < in_rooms; ++i) Portal(VxUInt64(i), Door(10.0 * i, 0, 0, VxVector{1, 0, 0}, 100 + i, 100 + i - 1));
  }
};

std::vector<VxUInt64> PortalIds(const VxPropagationPath& in_p) {
  std::vector<VxUInt64> v;
  for (VxUInt32 i = 0; i < in_p.nodeCount; ++i) v.push_back(in_p.portals[i]->GetID().id);
  return v;
}
std::vector<VxUInt64> RoomIds(const VxPropagationPath& in_p) {
  std::vector<VxUInt64> v;
  for (VxUInt32 i = 0; i < in_p.nodeCount; ++i) v.push_back(in_p.rooms[i]->GetID().id);
  return v;
}

TEST(VxRoomGraph, AChainOfRoomsGivesEachPortalThePathThroughThePortalsBefore) {
  Graph g;
  g.Chain(4);  // R0 .. R3, portals P1, P2, P3 at x = 10, 20, 30
  g.Propagate(100, 8);
  EXPECT_EQ(3, g.pListener->GetSoundPropSync());
  struct Case {
    VxUInt64 portal;
    std::vector<VxUInt64> portals, rooms;
    float length;
  } cases[] = {
      {1, {1}, {100}, 0.0f},
      {2, {1, 2}, {100, 101}, 10.0f},
      {3, {1, 2, 3}, {100, 101, 102}, 20.0f},
  };
  for (const Case& c : cases) {
    const VxPropagationPathArray& paths = g.P(c.portal)->GetPropagationPaths();
    ASSERT_EQ(1u, paths.Length()) << c.portal;
    EXPECT_EQ(c.portals, PortalIds(paths[0])) << c.portal;
    EXPECT_EQ(c.rooms, RoomIds(paths[0])) << c.portal;
    EXPECT_FLOAT_EQ(c.length, paths[0].length) << c.portal;
    EXPECT_EQ(0.0f, paths[0].obstruction);
    EXPECT_TRUE(g.Reached(c.portal));
  }
  for (VxUInt64 room : {100, 101, 102, 103}) EXPECT_EQ(3, g.R(room)->GetSync()) << room;

  // The counter moves on: the next search stamps anew and replaces, rather than adds to, the paths.
  g.pCmpt->FinishUpdate();
  g.Propagate(100, 8);
  EXPECT_EQ(4, g.pListener->GetSoundPropSync());
  EXPECT_EQ(1u, g.P(3)->GetPropagationPaths().Length());
  EXPECT_EQ(4, g.P(3)->GetSync());
}

TEST(VxRoomGraph, TheDepthBoundsThePortalsOfAPath) {
  struct Case {
    VxUInt32 depth;
    VxUInt32 longest;  // portals of the longest path: the rest of the chain is not reached
  } cases[] = {
      {0, 1},    // no bound left: acts as 1
      {1, 1}, {2, 1}, {3, 2}, {4, 3}, {8, 7},
      {9, 8}, {50, 8},  // never more than a path holds
  };
  for (const Case& c : cases) {
    Graph g;
    g.Chain(11);  // ten portals
    g.Propagate(100, c.depth);
    for (VxUInt64 p = 1; p <= 10; ++p) {
      const bool bReached = p <= c.longest;
      EXPECT_EQ(bReached, g.Reached(p)) << "depth " << c.depth << " portal " << p;
      if (bReached) {
        ASSERT_EQ(1u, g.P(p)->GetPropagationPaths().Length());
        EXPECT_EQ(p, g.P(p)->GetPropagationPaths()[0].nodeCount);
      }
    }
  }
}

// Listener room L (1) opens through A into R (2); R opens into S (3) through X, Y, Z and W; S
// opens through Q into T (4).
//   A (0, 0, 0); X (5, 0, 0), obstructed 0.5 toward Q by the table; Y and W (0, 0, 10), clear;
//   Z (0, 0, 12), itself obstructed 0.3; Q (10, 0, 0).
// Toward Q: via X 5 + 5 = 10 at 0.5; via Y 10 + sqrt(200) at 0; via W the same as via Y (equal,
// dropped); via Z 12 + sqrt(244) at 0.3 (beaten by the way through Y, dropped though the way
// through X does not beat it).
TEST(VxRoomGraph, APortalKeepsOnlyThePathsNoOtherBeats) {
  Graph g;
  g.Rooms({1, 2, 3, 4});
  g.Portal(10, Door(0, 0, 0, VxVector{0, 0, 1}, 2, 1));     // A
  g.Portal(11, Door(5, 0, 0, VxVector{1, 0, 0}, 3, 2));     // X
  g.Portal(12, Door(0, 0, 10, VxVector{0, 0, 1}, 3, 2));    // Y
  g.Portal(13, Door(0, 0, 12, VxVector{0, 0, 1}, 3, 2));    // Z
  g.Portal(14, Door(0, 0, 10, VxVector{0, 0, 1}, 3, 2));    // W
  g.Portal(15, Door(10, 0, 0, VxVector{1, 0, 0}, 4, 3));    // Q
  g.db.SetPortalToPortalObstruction(VxSpatialAudioID(11), VxSpatialAudioID(15), 0.5f);
  g.P(13)->SetObstructionAndOcclusion(0.3f, 0.0f);
  g.Propagate(1, 8);

  const VxPropagationPathArray& q = g.P(15)->GetPropagationPaths();
  ASSERT_EQ(2u, q.Length());
  const VxPropagationPath* pShort = q[0].length < q[1].length ? &q[0] : &q[1];
  const VxPropagationPath* pLong = pShort == &q[0] ? &q[1] : &q[0];
  EXPECT_EQ((std::vector<VxUInt64>{10, 11, 15}), PortalIds(*pShort));
  EXPECT_FLOAT_EQ(10.0f, pShort->length);
  EXPECT_FLOAT_EQ(0.5f, pShort->obstruction);
  EXPECT_EQ(3u, pLong->nodeCount);
  EXPECT_TRUE(pLong->portals[1] == g.P(12) || pLong->portals[1] == g.P(14));
  EXPECT_FLOAT_EQ(10.0f + std::sqrt(200.0f), pLong->length);
  EXPECT_EQ(0.0f, pLong->obstruction);
  EXPECT_EQ((std::vector<VxUInt64>{1, 2, 3}), RoomIds(*pLong));
  // Z keeps its own one-portal-deeper path: only Q's candidate through it was beaten.
  ASSERT_EQ(1u, g.P(13)->GetPropagationPaths().Length());
  EXPECT_FLOAT_EQ(12.0f, g.P(13)->GetPropagationPaths()[0].length);
  EXPECT_FLOAT_EQ(0.3f, g.P(13)->GetPropagationPaths()[0].obstruction);
}

// The search measures portal to portal from the rooms' tables of gateway distances: a portal that
// moves (given new parameters in place, or set anew in the database) or joins a room is measured
// where it now stands by the next search, also when another reader rebuilt the rooms' gateway
// lists first.
TEST(VxRoomGraph, APortalThatMovesOrJoinsIsMeasuredWhereItNowStandsByTheNextSearch) {
  enum Change { MoveInPlace, SetAnew, Join };
  for (Change change : {MoveInPlace, SetAnew, Join}) {
    Graph g;
    g.Chain(4);  // portals P1, P2, P3 at x = 10, 20, 30
    g.Propagate(100, 8);
    ASSERT_EQ(1u, g.P(3)->GetPropagationPaths().Length());
    EXPECT_FLOAT_EQ(20.0f, g.P(3)->GetPropagationPaths()[0].length);
    const VxPortalParams moved = Door(20, 10, 0, VxVector{1, 0, 0}, 102, 101);
    if (change == MoveInPlace) {
      g.P(2)->SetParams(moved);
    } else if (change == SetAnew) {
      g.Portal(2, moved);
    } else {
      // P4 from R1 into a new room R4, 7 above P1.
      g.Rooms({104});
      g.Portal(4, Door(10, 7, 0, VxVector{0, 1, 0}, 104, 101));
    }
    for (VxUInt64 room : {100, 101, 102, 103}) g.R(room)->GetGatewayPortals();
    g.pCmpt->FinishUpdate();
    g.Propagate(100, 8);
    const float p2Length = change == Join ? 10.0f : std::sqrt(200.0f);
    ASSERT_EQ(1u, g.P(2)->GetPropagationPaths().Length()) << change;
    EXPECT_FLOAT_EQ(p2Length, g.P(2)->GetPropagationPaths()[0].length) << change;
    ASSERT_EQ(1u, g.P(3)->GetPropagationPaths().Length()) << change;
    EXPECT_FLOAT_EQ(change == Join ? 20.0f : 2.0f * std::sqrt(200.0f), g.P(3)->GetPropagationPaths()[0].length) << change;
    if (change == Join) {
      ASSERT_EQ(1u, g.P(4)->GetPropagationPaths().Length());
      EXPECT_FLOAT_EQ(7.0f, g.P(4)->GetPropagationPaths()[0].length);
    }
  }
}

TEST(VxRoomGraph, AListenerRoomWithoutWayOutStampsOnlyItsOwnTree) {
  Graph g;
  g.Rooms({1, 2, 3, 4});
  ASSERT_EQ(VX_Success, g.db.SetReverbZone(VxRoomID(2), VxRoomID(1), 1.0f));
  g.Portal(10, Door(0, 0, 0, VxVector{0, 0, 1}, 4, 3));  // elsewhere
  g.Propagate(2, 8);
  EXPECT_EQ(3, g.R(1)->GetSync());
  EXPECT_EQ(3, g.R(2)->GetSync());
  EXPECT_EQ(-1, g.R(3)->GetSync());
  EXPECT_EQ(0u, g.P(10)->GetPropagationPaths().Length());
  EXPECT_FALSE(g.Reached(10));
}

TEST(VxRoomGraph, EveryAllocationFailingInTurnStillCompletesTheSearchWithoutLeak) {
  for (std::uint32_t call = 1;; ++call) {
    Graph g(ScopedMemoryMgr::Hooks_Failing);
    g.Chain(4);
    g.R(100)->GetGatewayPortals();  // the lists are built before the failures
    g.R(101)->GetGatewayPortals();
    g.R(102)->GetGatewayPortals();
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    g.Propagate(100, 8);
    const bool bFailed = FailingMemHooks::FailedCalls() > 0;
    FailingMemHooks::Disarm();
    // Whatever was recorded is a true path.
    for (VxUInt64 p = 1; p <= 3; ++p) {
      const VxPropagationPathArray& paths = g.P(p)->GetPropagationPaths();
      ASSERT_LE(paths.Length(), 1u);
      if (paths.Length()) {
        EXPECT_EQ(p, paths[0].nodeCount);
        EXPECT_FLOAT_EQ(10.0f * (p - 1), paths[0].length);
      }
    }
    if (!bFailed) {
      EXPECT_EQ(1u, g.P(3)->GetPropagationPaths().Length());
      break;
    }
    ASSERT_LT(call, 200u);
  }
}

// ---- The portals' path arrays ----

TEST(VxPropagationPaths, CompareGivesMinusOneWhenTheFirstIsAtLeastAsGoodOnAllThree) {
  struct Case {
    float l1, b1, c1, l2, b2, c2;
    int r;
  } cases[] = {
      {1, 0, 0, 1, 0, 0, -1},        // equal: the first wins
      {1, 0.2f, 0, 2, 0.2f, 0, -1},  {2, 0.5f, 0.1f, 1, 0.5f, 0, 1},
      {1, 0.5f, 0, 2, 0.1f, 0, 0},   // shorter but more obstructed
      {1, 0, 0.5f, 2, 0, 0.1f, 0},   // shorter but more occluded
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.r, VxPropagationPath::PathCompare(c.l1, c.b1, c.c1, c.l2, c.b2, c.c2)) << c.l1 << " " << c.b1 << " " << c.c1;
}

struct PathArrayFixture {
  ScopedMemoryMgr mem{ScopedMemoryMgr::Hooks_Failing};
  // Stand-ins for portals: only their addresses key the array.
  alignas(VxAcousticPortal) unsigned char a[8], b[8];
  VxAcousticPortal* A() { return reinterpret_cast<VxAcousticPortal*>(a); }
  VxAcousticPortal* B() { return reinterpret_cast<VxAcousticPortal*>(b); }
  VxPropagationPathArray arr;
  static VxPropagationPath Path(VxAcousticPortal* in_p0, float in_l, float in_b, float in_c, VxUInt32 in_n = 1) {
    VxPropagationPath p;
    p.portals[0] = in_p0;
    p.nodeCount = in_n;
    p.length = in_l;
    p.obstruction = in_b;
    p.occlusion = in_c;
    return p;
  }
  VxUInt32 Count(VxAcousticPortal* in_p0) {
    VxUInt32 n = 0;
    for (VxUInt32 i = 0; i < arr.Length(); ++i) n += arr[i].portals[0] == in_p0;
    return n;
  }
};

TEST(VxPropagationPaths, SetPathKeepsTheUnbeatenPathsOfEachListenerSidePortal) {
  PathArrayFixture f;
  ASSERT_EQ(VX_Success, f.arr.SetPath(f.Path(f.A(), 5, 0.5f, 0)));
  ASSERT_EQ(VX_Success, f.arr.SetPath(f.Path(f.A(), 9, 0.1f, 0)));
  ASSERT_EQ(VX_Success, f.arr.SetPath(f.Path(f.B(), 1, 0, 0)));
  ASSERT_EQ(2u, f.Count(f.A()));

  // Equal to a stored path on all three: nothing stored.
  ASSERT_EQ(VX_Success, f.arr.SetPath(f.Path(f.A(), 5, 0.5f, 0, 4)));
  EXPECT_EQ(2u, f.Count(f.A()));
  for (VxUInt32 i = 0; i < f.arr.Length(); ++i) EXPECT_NE(4u, f.arr[i].nodeCount);

  // Beating both: the first is overwritten, the second erased; B's path stays.
  ASSERT_EQ(VX_Success, f.arr.SetPath(f.Path(f.A(), 4, 0.1f, 0, 2)));
  ASSERT_EQ(1u, f.Count(f.A()));
  ASSERT_EQ(1u, f.Count(f.B()));
  for (VxUInt32 i = 0; i < f.arr.Length(); ++i) {
    if (f.arr[i].portals[0] != f.A()) continue;
    EXPECT_EQ(2u, f.arr[i].nodeCount);
    EXPECT_FLOAT_EQ(4.0f, f.arr[i].length);
  }

  // The distance and obstruction given replace the path's own.
  // Stored as (0.8, 0.4, 0) beside B's (1, 0, 0): neither beats the other. As (0.5, 0, 0) it
  // would have beaten it.
  ASSERT_EQ(VX_Success, f.arr.SetPath(f.Path(f.B(), 0.5f, 0, 0), 0.8f, 0.4f));
  EXPECT_EQ(2u, f.Count(f.B()));
  bool bSeen = false;
  for (VxUInt32 i = 0; i < f.arr.Length(); ++i) bSeen |= f.arr[i].portals[0] == f.B() && f.arr[i].length == 0.8f && f.arr[i].obstruction == 0.4f;
  EXPECT_TRUE(bSeen);
  f.arr.Term();

  // Nothing can grow: the result says so and the array stays empty.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_InsufficientMemory, f.arr.SetPath(f.Path(f.A(), 100, 0, 0.9f)));
  FailingMemHooks::Disarm();
  EXPECT_EQ(0u, f.arr.Length());
}

TEST(VxDiffractionPaths, TheDirectPathIsElementZeroAndPortalsAreFoundFromEitherEnd) {
  ScopedMemoryMgr mem;
  CVxDiffractionPaths paths;
  for (int i = 0; i < 3; ++i) {
    VxDiffractionPath* p = static_cast<VxDiffractionPath*>(paths.AddPath());
    ASSERT_NE(nullptr, p);
    p->nodeCount = 4;
    p->totLength = float(i + 1);
    p->diffraction = 0.5f;
  }
  paths[1].portals[2] = VxSpatialAudioID(77);  // only portal, at node 2 of 4
  EXPECT_EQ(77u, paths[1].GetListenerSidePortal().id);
  EXPECT_EQ(77u, paths[1].GetEmitterSidePortal().id);
  EXPECT_FALSE(paths[0].GetListenerSidePortal().IsValid());
  EXPECT_FALSE(paths[0].IsMultiRoomPath());

  ASSERT_TRUE(paths.SetDirectPath(T3DVector<double>(1, 2, 3), T3DVector<double>(4, 5, 6)));
  ASSERT_EQ(4u, paths.NumPaths());
  EXPECT_EQ(0u, paths[0].nodeCount);
  EXPECT_EQ(1.0, paths[0].emitterPos.x);
  EXPECT_EQ(4.0, paths[0].listenerPos.x);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(float(i + 1), paths[i + 1].totLength);
  ASSERT_TRUE(paths.SetDirectPath(T3DVector<double>(7, 0, 0), T3DVector<double>(8, 0, 0)));  // reuses element 0
  EXPECT_EQ(4u, paths.NumPaths());
  EXPECT_EQ(7.0, paths[0].emitterPos.x);

  paths.ClearMultiRoomPaths();  // the path through portal 77 goes, the others keep their order
  ASSERT_EQ(3u, paths.NumPaths());
  EXPECT_FLOAT_EQ(1.0f, paths[1].totLength);
  EXPECT_FLOAT_EQ(3.0f, paths[2].totLength);

  paths.AssignAllToSingleRoom(VxRoomID(5));  // diffracted: rooms[0] only
  EXPECT_EQ(1u, paths[1].roomCount);
  EXPECT_EQ(5u, paths[1].rooms[0].id);
  EXPECT_FALSE(paths[1].rooms[1].IsValid());

  paths.ClearIndirectPaths();
  EXPECT_EQ(1u, paths.NumPaths());
  EXPECT_TRUE(paths.HasDirectPath());
  paths.SetOutOfRange(true);
  EXPECT_EQ(0u, paths.NumPaths());
  EXPECT_FALSE(paths.HasDirectPath());

  paths.AccumulateTransmissionLoss(0.5f, VxTransmissionLossSource_Room);
  paths.AccumulateTransmissionLoss(0.5f, VxTransmissionLossSource_TransmissionCheck);  // equal: source kept
  EXPECT_EQ(VxTransmissionLossSource_Room, paths.GetTransmissionLossSource());
}

TEST(VxDiffractionPaths, ShortestSegmentIsTheFirstOfEqualLengthsAndNullWhenEmpty) {
  ScopedMemoryMgr mem;
  CVxDiffractionPathSegments segs;
  EXPECT_EQ(nullptr, segs.ShortestPath());
  for (float l : {3.0f, 2.0f, 2.0f}) segs.AddPath()->totLength = l;
  EXPECT_EQ(&segs[1], segs.ShortestPath());
  segs[0].nodeCount = 2;
  segs[0].nodes[0] = T3DVector<double>(1, 0, 0);
  segs[0].nodes[1] = T3DVector<double>(2, 0, 0);
  segs[0].listenerPos = T3DVector<double>(0, 0, 0);
  segs[0].emitterPos = T3DVector<double>(3, 0, 0);
  segs.ReversePaths();
  EXPECT_EQ(2.0, segs[0].nodes[0].x);
  EXPECT_EQ(1.0, segs[0].nodes[1].x);
  EXPECT_EQ(3.0, segs[0].listenerPos.x);
  EXPECT_EQ(0.0, segs[0].emitterPos.x);
}

}  // namespace
