// Transition regions between nested rooms: the room across the nearest zone boundary within its
// width and the ratio 0.5 + 0.5 (d / w)^2, for a position in a zone, in its parent and in a top
// room; a door's transition winning over a zone's border in the room assignment; a zone of
// width 0; and the room point of the paths a listener standing in a gateway of a
// nested hierarchy hears the room through.
#include <gtest/gtest.h>

#include <cmath>

#include "spatial/RoomWorldFixture.h"
#include "spatial/VxSpatialAudioRooms.h"

using namespace vxtest;

namespace {

// Room 1, the box [0, 20]^3 with open faces; room 2, the box [5, 10]^3 inside it, open too, a
// zone of room 1 of the given width.
struct Nested : RoomWorld {
  explicit Nested(float in_width) {
    BoxRoom(1, Vec3d(0, 0, 0), Vec3d(20, 20, 20), 0, true);
    BoxRoom(2, Vec3d(5, 5, 5), Vec3d(5, 5, 5), 0, true);
    EXPECT_EQ(VX_Success, db.SetReverbZone(VxRoomID(2), VxRoomID(1), in_width));
    db.BuildVisibilityData();
  }
  bool Regions(Vec3d in_pos, VxUInt64 in_room, bool in_bListener = false) {
    pTrans = nullptr;
    ratio = -1.0f;
    point = Vec3d(-1, -1, -1);
    return db.ComputeTransitionRegions(VxVector64{in_pos.x, in_pos.y, in_pos.z}, in_bListener, R(in_room), pTrans, ratio, point);
  }
  VxAcousticRoom* pTrans = nullptr;
  float ratio = -1.0f;
  Vec3d point;
};

TEST(VxTransitionRegions, NearAZoneBoundaryTheRoomAcrossItMixesInByTheSquaredDistance) {
  Nested w(1.0f);
  struct Case {
    const char* what;
    Vec3d pos;
    VxUInt64 room;
    bool listener;
    bool found;
    VxUInt64 across;  // 0: none
    float ratio;
    Vec3d point;
  } cases[] = {
      {"in the zone, half the width from its wall", Vec3d(5.5, 7.5, 7.5), 2, false, true, 1, 0.625f, Vec3d(5, 7.5, 7.5)},
      {"in the zone, on its wall", Vec3d(5.0, 7.5, 7.5), 2, false, true, 1, 0.5f, Vec3d(5, 7.5, 7.5)},
      {"in the zone, a fifth of the width in", Vec3d(7.5, 9.8, 7.5), 2, false, true, 1, 0.52f, Vec3d(7.5, 10, 7.5)},
      {"deep in the zone", Vec3d(7.5, 7.5, 7.5), 2, false, false, 0, -1.0f, Vec3d(-1, -1, -1)},
      {"in the parent near the zone's wall", Vec3d(4.5, 7.5, 7.5), 1, false, true, 2, 0.625f, Vec3d(5, 7.5, 7.5)},
      {"in the parent, past the width", Vec3d(3.5, 7.5, 7.5), 1, false, false, 0, -1.0f, Vec3d(-1, -1, -1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.found, w.Regions(c.pos, c.room, c.listener)) << c.what;
    EXPECT_EQ(c.across ? w.R(c.across) : nullptr, w.pTrans) << c.what;
    EXPECT_NEAR(c.ratio, w.ratio, 1e-5f) << c.what;
    if (c.found) ExpectNearVec(c.point, w.point, 1e-5, c.what);
  }
}

TEST(VxTransitionRegions, ATopRoomNearItsOwnWallsHasNoRoomAcross) {
  Nested w(1.0f);
  // Room 1 is a top room: its walls bound nothing it could mix with; as a listener it searches
  // farther (by its extent) and finds only its own walls and the zone's, past the zone's width.
  for (bool listener : {false, true}) {
    EXPECT_FALSE(w.Regions(Vec3d(0.5, 1, 1), 1, listener)) << listener;
    EXPECT_EQ(nullptr, w.pTrans);
    EXPECT_EQ(-1.0f, w.ratio);
  }
  // A room without zones at all.
  RoomWorld v;
  v.BoxRoom(1, Vec3d(0, 0, 0), Vec3d(20, 20, 20));
  v.db.BuildVisibilityData();
  VxAcousticRoom* pTrans = nullptr;
  float ratio = -1.0f;
  Vec3d point;
  EXPECT_FALSE(v.db.ComputeTransitionRegions(VxVector64{0.5, 1, 1}, true, v.R(1), pTrans, ratio, point));
  EXPECT_EQ(nullptr, pTrans);
}

// A door on the zone's wall x = 5, from the zone (in front) onto room 3 outside the hierarchy: a
// listener a quarter of the door's depth inside the zone stands in the door's transition and in
// the zone's border region (0.25 from the wall). While the door is open its rooms and share win
// (room 3, 1 - (0.25 / 0.5) / 2); shut, the border's: the parent, 0.5 + 0.5 (0.25 / 1)^2. The
// border's nearest point is kept either way.
TEST(VxTransitionRegions, ADoorsTransitionWinsOverTheZonesBorder) {
  const VxVector64 pos{5.25, 7.5, 7.5};
  struct Case {
    bool open;
    VxUInt64 across;
    float ratio;
    VxUInt64 portal;  // ~0: none
  } cases[] = {{true, 3, 0.75f, 7}, {false, 1, 0.53125f, ~0ULL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    Nested w(1.0f);
    w.Room(3);
    w.Portal(7, Doorway(Vec3d(5, 7.5, 7.5), VxVector{1, 0, 0}, 2, 3, c.open));
    w.db.BuildVisibilityData();
    VxAcousticRoom* pA = nullptr;
    VxAcousticRoom* pB = nullptr;
    UpdateComponentRooms(w.db, *w.pCmpt, pos, pA, pB);
    EXPECT_EQ(w.R(2), pA);
    EXPECT_EQ(w.R(c.across), pB);
    EXPECT_EQ(VxRoomID(2), w.pCmpt->GetActiveRoom());
    EXPECT_EQ(VxRoomID(c.across), w.pCmpt->GetTransitionRoom());
    EXPECT_FLOAT_EQ(c.ratio, w.pCmpt->GetTransitionRatio());
    EXPECT_EQ(c.portal == ~0ULL ? VxSpatialAudioID() : VxSpatialAudioID(c.portal), w.pCmpt->GetPortal());
    const VxVector64& hit = w.pCmpt->GetTransitionRegionHitPoint();
    ExpectNearVec(Vec3d(5, 7.5, 7.5), Vec3d(hit.X, hit.Y, hit.Z), 1e-5, "border point");
  }
}

TEST(VxTransitionRegions, AZoneOfWidthZeroHasNoTransitionEvenOnItsWall) {
  Nested w(0.0f);
  // Exactly on the zone's wall, from the parent and from the zone: no region, and never the
  // ratio 0 / 0 would give.
  for (VxUInt64 room : {1, 2}) {
    EXPECT_FALSE(w.Regions(Vec3d(5, 7.5, 7.5), room)) << room;
    EXPECT_FALSE(std::isnan(w.ratio)) << room;
    EXPECT_EQ(-1.0f, w.ratio) << room;
  }
}

TEST(VxTransitionRegions, AListenerInAZoneHearsTheParentsWallsFromTheZonesBoundary) {
  // The parent's wall ray for a listener inside the zone, 1 from the zone's wall x = 5: the
  // listener stands in the parent too, so the ray is heard from the depth of the zone around it.
  Nested w(1.0f);
  w.PlaceListener(Vec3d(6, 7.5, 7.5));
  w.ListenerIn(2);
  ASSERT_TRUE(w.pCmpt->GetContainingRooms().Set(VxRoomID(1)));
  CVxGameObject* pObj = w.Activate(1);
  Vec3d point;
  float d = -1.0f;
  ASSERT_TRUE(w.R(1)->FindClosestPointFromNestedRoom(Vec3d(6, 7.5, 7.5), VxRoomID(2), w.db, point, d));
  EXPECT_NEAR(1.0f, d, 1e-5f);
  ExpectNearVec(Vec3d(5, 7.5, 7.5), point, 1e-5, "zone wall");
  EXPECT_FALSE(w.R(1)->FindClosestPointFromNestedRoom(Vec3d(6, 7.5, 7.5), VxRoomID(1), w.db, point, d));  // itself
  const std::vector<RecordedRay> rays =
      w.Record(pObj, [&](VxRayBuilder& b) { w.R(1)->AddTransmissionRay(w.Context(pObj, b)); });
  ASSERT_EQ(1u, rays.size());
  EXPECT_NEAR(1.0f, rays[0].distance, 1e-5f);
}

TEST(VxTransitionRegions, AGatewayOfANestedRoomWithoutGeometryAimsAtTheRoomsOwnWalls) {
  // Room 1, the box [0, 20]^3; room 2 its zone with no geometry of its own; door 7 from room 2 to
  // room 3 outside, at x = 0. The listener stands in the door, crossing from room 2 into room 3.
  RoomWorld w;
  w.BoxRoom(1, Vec3d(0, 0, 0), Vec3d(20, 20, 20), 0, true);
  w.Room(2);
  w.Room(3);
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(2), VxRoomID(1), 1.0f));
  w.Portal(7, Doorway(Vec3d(0, 10, 10), VxVector{1, 0, 0}, 2, 3));
  w.db.BuildVisibilityData();
  const Vec3d L(0.1, 10, 10);
  w.PlaceListener(L);
  w.ListenerIn(2, 3, 0.6f, 7);
  VxPropagationPathArray frame;
  w.R(1)->BuildTransitionRegionPaths(frame, w.pSAListener, L, w.db);
  const CVxDiffractionPaths& paths = w.R(1)->GetTransitionRegionPaths();
  ASSERT_EQ(1u, paths.NumPaths());
  // The search through the zone finds no wall to measure: the path ends on room 1's nearest
  // wall, not at the listener.
  ExpectNearVec(Vec3d(0, 10, 10), paths[0].emitterPos, 1e-5, "room point");
  ExpectNearVec(L, paths[0].listenerPos, 0.0, "listener end");
  EXPECT_EQ(0u, paths[0].nodeCount);
  EXPECT_EQ(1000.0f, paths.GetMaxAttenuationDistance());
  frame.Term();
}

TEST(VxTransitionRegions, AListenerOutsideHearsTheHierarchyThroughItsZonesGatewayByTheAssembledPath) {
  // Room 1, the box [0, 20]^3; room 2 its zone, the box [-1, 5] x [5, 15]^2 around door 7 (at
  // x = 0, 2 x 2, from room 2 onto room 3). The listener stands in room 3 at (-4, 10, 14), seeing
  // the door's centre. The gateway's start is the opening's point nearest the listener,
  // (0, 10, 11); the zone's nearest wall from there is x = -1, 1 away, so the room point is 1
  // along the door's front: (1, 10, 11). The path bends on the opening's edge at (0, 10, 11).
  RoomWorld w;
  w.BoxRoom(1, Vec3d(0, 0, 0), Vec3d(20, 20, 20), 0, true);
  w.BoxRoom(2, Vec3d(-1, 5, 5), Vec3d(6, 10, 10), 0, true);
  w.Room(3);
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(2), VxRoomID(1), 1.0f));
  w.Portal(7, Doorway(Vec3d(0, 10, 10), VxVector{1, 0, 0}, 2, 3));
  w.db.BuildVisibilityData();
  const Vec3d L(-4, 10, 14);
  w.PlaceListener(L);
  w.ListenerIn(3);
  w.Propagate();
  w.ListenerSeesPortal(7);
  VxPropagationPathArray frame;
  w.R(1)->GetPaths(w.pSAListener, w.pSAListener->GetVisibilityRadius(), frame);
  ASSERT_EQ(1u, frame.Length());
  w.R(1)->BuildTransitionRegionPaths(frame, w.pSAListener, L, w.db);
  const CVxDiffractionPaths& paths = w.R(1)->GetTransitionRegionPaths();
  ASSERT_EQ(1u, paths.NumPaths());
  const VxDiffractionPath& p = paths[0];
  const Vec3d node(0, 10, 11), room(1, 10, 11);
  ASSERT_EQ(1u, p.nodeCount);
  ExpectNearVec(node, p.nodes[0], 1e-5, "the door's edge");
  ExpectNearVec(room, p.emitterPos, 1e-5, "room point");
  EXPECT_EQ(VxSpatialAudioID(7), p.portals[0]);
  // Legs 5 and 1, turning by acos(4 / 5).
  EXPECT_NEAR(6.0f, p.totLength, 1e-5f);
  EXPECT_NEAR(std::acos(0.8) / 3.14159265358979323846, p.diffraction, 1e-4);
  // Heard from 6 units along the listener's first leg.
  const VxVector64& v = p.virtualPos.Position();
  ExpectNearVec(L + (node - L) * (6.0 / 5.0), Vec3d(v.X, v.Y, v.Z), 1e-4, "virtual source");
  frame.Term();
}

}  // namespace
