// Reverb-zone hierarchies: IDs and ancestry through a chain of zones, re-attachment, cycles
// refused, parents destroyed under their zones, chains of rooms through the tree (and their
// limit), the gateway portals of a hierarchy kept in step with the portals of nested rooms, and
// transmission loss through nested rooms, to a room and to a listener in a transition region.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gameobjects/VxRegisteredObj.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/RoomWorldFixture.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

struct Rooms {
  ScopedMemoryMgr mem;
  std::vector<std::unique_ptr<VxAcousticRoom>> rooms;
  explicit Rooms(int in_n, ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt) : mem(in_hooks) {
    for (int i = 0; i < in_n; ++i) rooms.emplace_back(new VxAcousticRoom(VxRoomID(100 + i)));
  }
  ~Rooms() { rooms.clear(); }
  VxAcousticRoom& operator[](int i) { return *rooms[i]; }
  VxRoomHierarchy& H(int i) { return rooms[i]->Hierarchy(); }
  // rooms[i] under rooms[i - 1] for i in [1, in_n).
  void Chain(int in_n) {
    for (int i = 1; i < in_n; ++i) ASSERT_EQ(VX_Success, H(i).AttachToParent(&H(i - 1)));
  }
};

std::vector<VxRoomID> Ids(VxAcousticRoom** in_rooms, VxUInt32 in_n) {
  std::vector<VxRoomID> v;
  for (VxUInt32 i = 0; i < in_n; ++i) v.push_back(in_rooms[i]->GetID());
  return v;
}

TEST(VxRoomHierarchy, NestedZonesShareTheRootsIdAndKnowTheirAncestry) {
  Rooms r(4);  // A, B, C and an unrelated D
  r.Chain(3);  // C under B under A
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(VxRoomID(100), r[i].GetHierarchyID()) << i;
    EXPECT_TRUE(r.H(i).IsParentOf(VxRoomID(102))) << i;
    EXPECT_FALSE(r.H(i).IsParentOf(VxRoomID(103))) << i;
  }
  EXPECT_FALSE(r.H(0).IsChildOf(VxRoomID(100)));
  EXPECT_TRUE(r.H(1).IsChildOf(VxRoomID(100)));
  EXPECT_TRUE(r.H(2).IsChildOf(VxRoomID(100)));
  EXPECT_FALSE(r.H(1).IsParentOf(VxRoomID(100)));
  EXPECT_EQ(VxRoomID(103), r[3].GetHierarchyID());
  EXPECT_TRUE(r.H(3).IsLeaf());

  // Re-attached under D, B leaves A's children and takes C along.
  ASSERT_EQ(VX_Success, r.H(1).AttachToParent(&r.H(3)));
  EXPECT_TRUE(r.H(0).IsLeaf());
  EXPECT_EQ(VxRoomID(103), r[2].GetHierarchyID());
}

TEST(VxRoomHierarchy, AttachingUnderItselfOrADescendantFailsAndKeepsTheTreeAcyclic) {
  Rooms r(3);
  r.Chain(3);
  for (int parent : {0, 1, 2}) {
    // A under A, B or C: each would close a cycle.
    EXPECT_EQ(VX_Fail, r.H(0).AttachToParent(&r.H(parent))) << parent;
    EXPECT_EQ(nullptr, r.H(0).GetParent());
    EXPECT_EQ(&r.H(0), r.H(2).Root());
  }
  // B under C: B is detached (as for any failed attach) and C goes with it.
  EXPECT_EQ(VX_Fail, r.H(1).AttachToParent(&r.H(2)));
  EXPECT_EQ(nullptr, r.H(1).GetParent());
  EXPECT_EQ(VxRoomID(101), r[2].GetHierarchyID());
  EXPECT_TRUE(r.H(0).IsLeaf());
}

TEST(VxRoomHierarchy, DestroyingAParentLeavesItsZonesAsRoots) {
  Rooms r(3);
  r.Chain(2);
  ASSERT_EQ(VX_Success, r.H(2).AttachToParent(&r.H(0)));  // B and C under A
  r.rooms[0].reset();
  for (int i : {1, 2}) {
    EXPECT_EQ(nullptr, r.H(i).GetParent());
    EXPECT_EQ(r[i].GetID(), r[i].GetHierarchyID());
  }
}

TEST(VxRoomHierarchy, RoomChainsRunThroughTheTree) {
  Rooms r(5);
  r.Chain(3);                                              // C under B under A
  ASSERT_EQ(VX_Success, r.H(3).AttachToParent(&r.H(0)));  // and a sibling branch D under A
  VxAcousticRoom* chain[VxRoomHierarchy::kMaxRoomChain];
  VxUInt32 n = 99;
  struct Case {
    int from;
    VxRoomID to;
    std::vector<VxRoomID> expected;
  } cases[] = {
      {2, VxRoomID(100), {VxRoomID(102), VxRoomID(101), VxRoomID(100)}},
      {0, VxRoomID(102), {VxRoomID(100), VxRoomID(101), VxRoomID(102)}},
      {2, VxRoomID(103), {VxRoomID(102), VxRoomID(101), VxRoomID(100), VxRoomID(103)}},
      {1, VxRoomID(101), {VxRoomID(101)}},
      {2, VxRoomID(104), {}},  // another hierarchy
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!c.expected.empty(), r.H(c.from).ResolveRoomChain(c.to, chain, n));
    EXPECT_EQ(c.expected, Ids(chain, n)) << c.from << " to " << c.to.id;
  }

  // The room a portal opens into.
  VxAcousticPortal p(VxSpatialAudioID(1));
  ASSERT_EQ(VX_Success, p.Link(&r[3], true));
  ASSERT_EQ(VX_Success, p.Link(&r[4], true));
  EXPECT_TRUE(r.H(2).ResolveRoomChain(&p, chain, n));
  EXPECT_EQ((std::vector<VxRoomID>{VxRoomID(102), VxRoomID(101), VxRoomID(100), VxRoomID(103)}), Ids(chain, n));
}

TEST(VxRoomHierarchy, AChainLongerThanItsLimitFailsWithCountZero) {
  const int kRooms = VxRoomHierarchy::kMaxRoomChain + 1;
  Rooms r(kRooms);
  r.Chain(kRooms);
  VxAcousticRoom* chain[VxRoomHierarchy::kMaxRoomChain];
  VxUInt32 n = 99;
  EXPECT_TRUE(r.H(kRooms - 2).ResolveRoomChain(VxRoomID(100), chain, n));
  EXPECT_EQ(VxRoomHierarchy::kMaxRoomChain, n);
  EXPECT_FALSE(r.H(kRooms - 1).ResolveRoomChain(VxRoomID(100), chain, n));
  EXPECT_EQ(0u, n);
}

TEST(VxRoomHierarchy, GatewayPortalsFollowThePortalsOfNestedRooms) {
  Rooms r(4);  // A with zone B; outside rooms X and Y
  r.Chain(2);
  std::unique_ptr<VxAcousticPortal> toX(new VxAcousticPortal(VxSpatialAudioID(1)));
  VxAcousticPortal toY(VxSpatialAudioID(2));
  ASSERT_EQ(VX_Success, toX->Link(&r[1], true));  // from the zone B
  ASSERT_EQ(VX_Success, toX->Link(&r[2], true));
  ASSERT_EQ(VX_Success, toY.Link(&r[0], true));   // from A itself
  ASSERT_EQ(VX_Success, toY.Link(&r[3], true));
  EXPECT_TRUE(toX->IsGatewayPortal());

  auto gateways = [&](int in_room) {
    std::vector<VxAcousticPortal*> v;
    const VxRoomHierarchy::PortalArray& a = r[in_room].GetGatewayPortals();
    for (VxUInt32 i = 0; i < a.Length(); ++i) v.push_back(a[i]);
    return v;
  };
  EXPECT_EQ((std::vector<VxAcousticPortal*>{&toY, toX.get()}), gateways(1));
  EXPECT_EQ((std::vector<VxAcousticPortal*>{toX.get()}), gateways(2));

  // A portal of the nested room goes away: the root's list must not keep it.
  toX.reset();
  EXPECT_EQ((std::vector<VxAcousticPortal*>{&toY}), gateways(0));
  // And one that comes back is found again.
  VxAcousticPortal again(VxSpatialAudioID(3));
  ASSERT_EQ(VX_Success, again.Link(&r[2], true));
  ASSERT_EQ(VX_Success, again.Link(&r[1], true));
  EXPECT_EQ((std::vector<VxAcousticPortal*>{&toY, &again}), gateways(0));
  // Detaching the zone takes its portals out of A's list.
  r.H(1).RemoveFromParent();
  EXPECT_EQ((std::vector<VxAcousticPortal*>{&toY}), gateways(0));
}

TEST(VxRoomHierarchy, AFailedAttachLeavesARoot) {
  for (VxUInt32 call = 1;; ++call) {
    Rooms r(2, ScopedMemoryMgr::Hooks_Failing);
    FailingMemHooks::FailOnCall(call);
    VXRESULT res = r.H(1).AttachToParent(&r.H(0));
    FailingMemHooks::Disarm();
    if (res == VX_Success) {
      EXPECT_EQ(&r.H(0), r.H(1).GetParent());
      break;
    }
    EXPECT_EQ(VX_Fail, res);
    EXPECT_EQ(nullptr, r.H(1).GetParent());
    EXPECT_TRUE(r.H(0).IsLeaf());
    ASSERT_LT(call, 20u);
  }
}

// Nested zones P (loss 0.1) > C (0.9) > G (0.5), and R (0.3) on its own, in a database.
struct Nested {
  RegistryScope registry;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  Nested() {
    EXPECT_EQ(VX_Success, db.Init());
    for (auto room : {std::make_pair(1, 0.1f), std::make_pair(2, 0.9f), std::make_pair(3, 0.5f), std::make_pair(4, 0.3f)}) {
      VxRoomParams p;
      p.TransmissionLoss = room.second;
      EXPECT_EQ(VX_Success, db.SetRoom(VxRoomID(room.first), p, "room"));
    }
    EXPECT_EQ(VX_Success, db.SetReverbZone(VxRoomID(2), VxRoomID(1), 1.0f));
    EXPECT_EQ(VX_Success, db.SetReverbZone(VxRoomID(3), VxRoomID(2), 1.0f));
  }
  const VxAcousticRoom& Room(VxUInt64 in_id) { return *db.GetRoom(VxRoomID(in_id)); }
  float ToRoom(VxUInt64 from, VxUInt64 to) { return Room(from).ResolveHierarchyRTLToRoom(VxRoomID(to)); }
};

TEST(VxHierarchyLoss, CrossingsOfNestedRoomsCombineByMaximum) {
  Nested n;
  struct Case {
    VxUInt64 from, to;
    float loss;
  } cases[] = {
      {1, 2, 0.9f}, {2, 1, 0.9f},  // the crossing is C's walls either way
      {1, 3, 0.9f}, {3, 1, 0.9f},  // max(0.9, 0.5)
      {2, 3, 0.5f}, {3, 3, 0.0f},  // one room: nothing crossed
      {1, 4, 0.0f}, {4, 1, 0.0f},  // another hierarchy
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.loss, n.ToRoom(c.from, c.to)) << c.from << " to " << c.to;
  EXPECT_FLOAT_EQ(0.9f, n.Room(3).GetHierarchyTransmissionLoss());
  EXPECT_FLOAT_EQ(0.1f, n.Room(1).GetHierarchyTransmissionLoss());
}

TEST(VxHierarchyLoss, TheListenersLastCrossingFadesWithItsTransitionRatio) {
  Nested n;
  ASSERT_EQ(VX_Success, n.registry.reg.RegisterObject(30, nullptr));
  CVxSpatialAudioComponent* pListener = n.registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pListener);
  auto place = [&](VxUInt64 in_room, VxUInt64 in_transition, float in_ratio) {
    pListener->SetRooms(VxRoomID(in_room), VxRoomID(in_transition), in_ratio, VxSpatialAudioID(), 0, 0, 0, 0, 1,
                        VxVector64());
  };
  struct Case {
    VxUInt64 room, transition;
    float ratio;
    VxUInt64 from;
    float loss;
  } cases[] = {
      // In C, passing toward P, from P: the chain P, C already ends on the crossing; 0.9 x 0.25.
      {2, 1, 0.25f, 1, 0.225f},
      // In G passing toward C, from P: P, C, G; C's 0.9 stays, G's 0.5 fades in under it.
      {3, 2, 0.25f, 1, 0.9f},
      // In C passing toward G, from C: the chain is C alone; G is appended and faded by 1 - ratio.
      {2, 3, 0.25f, 2, 0.5f * 0.75f},
      // An unknown transition room is not appended: C alone, nothing crossed.
      {2, 99, 0.25f, 2, 0.0f},
      // Not in a transition region: the plain chain, P to C.
      {2, 2, 0.25f, 1, 0.9f},
  };
  for (const Case& c : cases) {
    place(c.room, c.transition, c.ratio);
    EXPECT_FLOAT_EQ(c.loss, n.Room(c.from).ResolveHierarchyRTLToListener(*pListener, n.db))
        << "in " << c.room << " toward " << c.transition << " from " << c.from;
  }
}

// A path's loss from an emitter in G: the path's own, and the nested walls at each end.
TEST(VxHierarchyLoss, ADiffractionPathAddsTheCrossingsAtBothEnds) {
  Nested n;
  // A door from R (4) into C (2): sound from G leaves through C's door toward a listener in R.
  VxPortalParams door;
  door.Transform.SetOrientation(VxVector{0, 0, 1}, VxVector{0, 1, 0});
  door.Extent.halfWidth = door.Extent.halfHeight = door.Extent.halfDepth = 1.0f;
  door.FrontRoom = VxRoomID(2);
  door.BackRoom = VxRoomID(4);
  ASSERT_EQ(VX_Success, n.db.SetPortal(VxSpatialAudioID(9), door, "door"));
  ASSERT_EQ(VX_Success, n.registry.reg.RegisterObject(30, nullptr));
  CVxSpatialAudioComponent* pListener = n.registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
  auto place = [&](VxUInt64 in_room) {
    pListener->SetRooms(VxRoomID(in_room), VxRoomID(), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64());
  };
  struct Case {
    VxUInt64 listenerRoom;
    VxUInt32 nodes;  // 0: the direct path
    float pathLoss, loss;
    const char* what;
  } cases[] = {
      // Through the door: G's walls (0.5) on the way to C; R's side crosses nothing.
      {4, 1, 0.1f, 0.5f, "through the door, the path's loss under the crossing"},
      {4, 1, 0.7f, 0.7f, "through the door, the path's loss above it"},
      // Direct, listener in P: G's 0.5 and C's 0.9 crossed, by maximum.
      {1, 0, 0.2f, 0.9f, "direct to P"},
      {3, 0, 0.0f, 0.0f, "direct, both in G"},
  };
  for (const Case& c : cases) {
    place(c.listenerRoom);
    VxDiffractionPath path;
    path.nodeCount = c.nodes;
    if (c.nodes) path.portals[0] = VxSpatialAudioID(9);
    path.roomTransmissionLoss = c.pathLoss;
    EXPECT_FLOAT_EQ(c.loss, n.Room(3).CalcDiffractionPathRoomTL(*pListener, path, n.db)) << c.what;
  }
}

// Paths read one after another with the ends kept: each end portal's part is the one of that
// portal, never the previous path's.
TEST(VxHierarchyLoss, PathsReadInOneGoTakeEachEndFromItsOwnPortal) {
  Nested n;
  // Two doors into R (4): door 9 from C (2), door 8 from P (1). From the emitter's room G (3),
  // leaving by door 9 crosses G's walls (0.5); by door 8, C's too (0.9).
  for (auto d : {std::make_pair(9u, 2u), std::make_pair(8u, 1u)}) {
    VxPortalParams door;
    door.Transform.SetPosition(10.0 * d.first, 0, 0);
    door.Transform.SetOrientation(VxVector{0, 0, 1}, VxVector{0, 1, 0});
    door.Extent.halfWidth = door.Extent.halfHeight = door.Extent.halfDepth = 1.0f;
    door.FrontRoom = VxRoomID(d.second);
    door.BackRoom = VxRoomID(4);
    ASSERT_EQ(VX_Success, n.db.SetPortal(VxSpatialAudioID(d.first), door, "door"));
  }
  ASSERT_EQ(VX_Success, n.registry.reg.RegisterObject(30, nullptr));
  CVxSpatialAudioComponent* pListener = n.registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
  pListener->SetRooms(VxRoomID(4), VxRoomID(), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64());
  struct Case {
    std::vector<VxUInt64> portals;  // listener side first; none: the direct path
    float loss;
  } cases[] = {
      // (The direct path crosses into another hierarchy: nothing of the nested rooms.)
      {{9}, 0.5f}, {{8}, 0.9f}, {{8, 9}, 0.5f}, {{9, 8}, 0.9f}, {{}, 0.0f}, {{9}, 0.5f}, {{9, 9}, 0.5f},
  };
  VxAcousticRoom::PathTLEnds ends;
  const VxAcousticRoom& G = n.Room(3);
  for (const Case& c : cases) {
    VxDiffractionPath path;
    path.nodeCount = (VxUInt32)c.portals.size();
    for (size_t i = 0; i < c.portals.size(); ++i) path.portals[i] = VxSpatialAudioID(c.portals[i]);
    const float alone = G.CalcDiffractionPathRoomTL(*pListener, path, n.db);
    EXPECT_FLOAT_EQ(c.loss, alone) << c.portals.size();
    EXPECT_EQ(alone, G.CalcDiffractionPathRoomTL(*pListener, path, n.db, nullptr, &ends)) << c.portals.size();
  }
}

// The same with the listener in the nested rooms: the doors out of its hierarchy open from
// different rooms of it, and each door's listener side is the crossings from its own room, also
// when a record kept for every portal of an update holds only the rooms.
TEST(VxHierarchyLoss, PathsReadInOneGoTakeTheListenersSideFromEachDoorsOwnRoom) {
  Nested n;
  // Door 5 from C (2) and door 6 from P (1), both into R (4), where the emitter is. The listener
  // in G (3) hears door 5 across G's walls (0.5), door 6 across C's too (0.9).
  ASSERT_EQ(VX_Success, n.db.SetPortal(VxSpatialAudioID(5), vxtest::Doorway(Vec3d(50, 0, 0), VxVector{0, 0, 1}, 2, 4), "door"));
  ASSERT_EQ(VX_Success, n.db.SetPortal(VxSpatialAudioID(6), vxtest::Doorway(Vec3d(60, 0, 0), VxVector{0, 0, 1}, 1, 4), "door"));
  ASSERT_EQ(VX_Success, n.registry.reg.RegisterObject(30, nullptr));
  CVxSpatialAudioComponent* pListener = n.registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pListener);
  pListener->SetRooms(VxRoomID(3), VxRoomID(), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64());
  const std::pair<VxUInt64, float> doors[] = {{5, 0.5f}, {6, 0.9f}, {6, 0.9f}, {5, 0.5f}, {6, 0.9f}};
  VxAcousticRoom::PathTLEnds kept, roomsOnly;
  for (const auto& d : doors) {
    VxDiffractionPath path;
    path.nodeCount = 1;
    path.portals[0] = VxSpatialAudioID(d.first);
    const float alone = n.Room(4).CalcDiffractionPathRoomTL(*pListener, path, n.db);
    EXPECT_FLOAT_EQ(d.second, alone) << d.first;
    EXPECT_EQ(alone, n.Room(4).CalcDiffractionPathRoomTL(*pListener, path, n.db, nullptr, &kept)) << d.first;
    roomsOnly.bListenerSide = roomsOnly.bEmitterSide = false;
    EXPECT_EQ(alone, n.Room(4).CalcDiffractionPathRoomTL(*pListener, path, n.db, nullptr, &roomsOnly)) << d.first;
  }
}

}  // namespace
