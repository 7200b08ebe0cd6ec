// The rays of a room game object, read back from the builder: the frame's update for a listener
// inside, outside or crossing into the room (sends, indices, cleared portal paths), the ray
// through the walls of a box room, the rays of a portal's diffraction paths and of the room's
// transition-region paths, and the hierarchy bounds the ray casting and the database read.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "spatial/RoomWorldFixture.h"

using namespace vxtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A path through one portal node, or a direct one without nodes.
VxDiffractionPath MakePath(VxUInt32 in_id, float in_diffraction, float in_probeDistance, Vec3d in_virtual, VxUInt32 in_nodes = 1) {
  VxDiffractionPath p;
  p.pathID = in_id;
  p.diffraction = in_diffraction;
  p.probeDistance = in_probeDistance;
  p.nodeCount = in_nodes;
  for (VxUInt32 i = 0; i < in_nodes; ++i) p.nodes[i] = in_virtual;
  p.emitterPos = in_virtual + Vec3d(0, 1, 0);
  p.virtualPos.SetPosition(in_virtual.x, in_virtual.y, in_virtual.z);
  p.roomTransmissionLoss = 0.0f;
  return p;
}

void SetPaths(CVxDiffractionPaths& io_paths, std::initializer_list<VxDiffractionPath> in_paths, float in_maxDistance = 100.0f) {
  io_paths.Reset();
  io_paths.SetMaxAttenuationDistance(in_maxDistance);
  for (const VxDiffractionPath& p : in_paths) ASSERT_NE(nullptr, io_paths.Paths().AddLast(p));
}

// Rooms 1 (bus 11) and 2 (bus 12, reverb 0.8) with door 7 between them at z = 0 (room 2 in
// front, +z); the listener in room 2 at (0, 0, 5).
struct TwoRooms : RoomWorld {
  TwoRooms() {
    Room(1, 11, 1.0f);
    Room(2, 12, 0.8f);
    Portal(7, Doorway(Vec3d(0, 0, 0), VxVector{0, 0, 1}, 2, 1));
    db.BuildVisibilityData();
    PlaceListener(Vec3d(0, 0, 5));
    ListenerIn(2);
  }
};

TEST(VxRoomUpdate, ARoomTheSearchDidNotReachGetsOnlyItsTransmissionRay) {
  TwoRooms w;
  w.BoxRoom(5, Vec3d(100, -1, -1), Vec3d(2, 2, 2), 15);  // a room of its own, far away
  VxRoomParams rp = w.R(5)->GetParams();
  rp.SelfSendLevel = 0.5f;
  ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(5), rp, "box", 30));
  w.db.BuildVisibilityData();
  w.Propagate();
  ASSERT_NE(w.R(5)->GetSync(), w.pSAListener->GetSoundPropSync());
  w.Activate(5);
  const std::vector<RecordedRay> rays = w.Update(5);
  ASSERT_EQ(2u, rays.size());
  EXPECT_EQ(VxRayCategory_Transmission, rays[0].category);
  EXPECT_EQ(0u, rays[0].id);
  EXPECT_EQ(VxGameObjectID(30), rays[0].listener);
  // Its duplicate into its own reverb, which is its only send.
  EXPECT_EQ(VxRayCategory_Transmission + 8, rays[1].category);
  EXPECT_EQ(VxGameObjectID(5), rays[1].listener);
  EXPECT_FLOAT_EQ(0.5f, RoomWorld::AuxGain(w.R(5)->pGameObj, 5, 15));
}

TEST(VxRoomUpdate, InsideTheRoomTheListenerHearsItDirectlyWithNoSendToAnotherRoom) {
  TwoRooms w;
  VxRoomParams rp = w.R(2)->GetParams();
  rp.SelfSendLevel = 0.5f;
  ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(2), rp, "room", 30));
  w.db.BuildVisibilityData();
  w.Propagate();
  w.Activate(1);
  CVxGameObject* pObj = w.Activate(2);
  const std::vector<RecordedRay> rays = w.Update(2);
  ASSERT_EQ(2u, rays.size());
  EXPECT_EQ(VxRayCategory_Diffraction, rays[0].category);
  EXPECT_EQ(0u, rays[0].id);
  // Pulled toward the room's one open door, narrowed by the angle the door fills.
  const Vec3d L(0, 0, 5);
  const VxAcousticPortal* door = w.P(7);
  const float a = door->GetApparentSpreadAngle(L);
  EXPECT_NEAR(100.0f - a * 50.0f / 3.1415927f, rays[0].spread, 1e-4f);
  EXPECT_FLOAT_EQ(rays[0].spread, rays[0].aperture);
  ExpectNearVec(door->TransitionPortalPosition(L, door->ListenerRoomPortalPosition(L), 1.0f, w.R(2)), rays[0].position, 1e-9,
                "toward the door");
  EXPECT_EQ(VxRayCategory_Diffraction + 8, rays[1].category);
  EXPECT_EQ(VxGameObjectID(2), rays[1].listener);
  EXPECT_FLOAT_EQ(0.4f, RoomWorld::AuxGain(pObj, 2, 12));
  EXPECT_EQ(-1.0f, RoomWorld::AuxGain(pObj, 1, 11));
  // The room listens from the listener's place in its own orientation.
  const VxVector64& lp = pObj->GetComponent<CVxListener>()->GetTransform().Position();
  ExpectNearVec(Vec3d(0, 0, 5), Vec3d(lp.X, lp.Y, lp.Z), 0.0, "room listener");
}

TEST(VxRoomUpdate, CrossingIntoTheRoomFadesTheSendToTheRoomBehindThroughSilenceHalfWay) {
  struct Case {
    float ratio;
    float gain;  // toward room 2's object; -1: no send
  } cases[] = {{0.5f, -1.0f}, {0.0f, 0.8f}, {1.0f, 0.8f}, {0.75f, 0.8f * 0.25f}};
  for (const Case& c : cases) {
    TwoRooms w;
    w.PlaceListener(Vec3d(0, 0, 0.2));
    w.ListenerIn(2, 1, c.ratio, 7);
    w.Propagate();
    w.Activate(2);
    CVxGameObject* pObj = w.Activate(1);
    const std::vector<RecordedRay> rays = w.Update(1);
    const float g = RoomWorld::AuxGain(pObj, 2, 12);
    if (c.gain < 0.0f)
      EXPECT_EQ(-1.0f, g) << c.ratio;
    else
      EXPECT_NEAR(c.gain, g, 1e-6f) << c.ratio;
    // No diffraction path was built for the door: only the wall ray, and its duplicate toward
    // the room behind while that room is sent to.
    ASSERT_EQ(c.gain < 0.0f ? 1u : 2u, rays.size()) << c.ratio;
    EXPECT_EQ(VxRayCategory_Transmission, rays[0].category);
    if (rays.size() > 1) {
      EXPECT_EQ(VxRayCategory_Transmission + 8, rays[1].category);
      EXPECT_EQ(VxGameObjectID(2), rays[1].listener);
      EXPECT_FLOAT_EQ(rays[0].transmissionLoss, rays[1].transmissionLoss);
    }
    EXPECT_EQ(0.0f, w.P(7)->GetWetDiffraction());
  }
}

// Doors 7, 8 (disabled) and 9 between rooms 2 and 1, the listener in room 2 seeing each door's
// centre. Each enabled door joins the listener's segment to its own position on room 1's side:
// the nearest point of its opening pushed half a depth into room 1. Door 7 is straight ahead
// (5 + 0.5 units, no bend); door 9's line from the listener passes beside its opening, so the
// path bends on the opening's nearest edge (7, 0, 0) toward (7, 0, -0.5).
TEST(VxRoomUpdate, DisabledPortalsTakeNoIndexAndLoseTheirPaths) {
  TwoRooms w;
  w.Portal(8, Doorway(Vec3d(4, 0, 0), VxVector{0, 0, 1}, 2, 1, false));
  w.Portal(9, Doorway(Vec3d(8, 0, 0), VxVector{0, 0, 1}, 2, 1));
  w.db.BuildVisibilityData();
  w.Propagate();
  w.Activate(2);
  w.Activate(1);
  for (VxUInt64 d : {7, 8, 9}) w.ListenerSeesPortal(d);
  // A disabled door's paths from before it was disabled: the update must drop them.
  SetPaths(w.P(8)->GetDiffractionPaths(w.R(1)), {MakePath(0x11000008, 0.3f, 5.0f, Vec3d(4, 0, -1))});
  const std::vector<RecordedRay> rays = w.Update(1);

  const Vec3d L(0, 0, 5);
  struct Door {
    VxUInt64 id;
    VxUInt32 index;
    Vec3d node, end;
  } doors[] = {{7, 1, Vec3d(0, 0, 0), Vec3d(0, 0, -0.5)}, {9, 2, Vec3d(7, 0, 0), Vec3d(7, 0, -0.5)}};
  std::vector<RecordedRay> portalRays;
  VxUInt32 transmission = 0;
  for (const RecordedRay& r : rays) {
    if (r.listener != 30) continue;
    if (r.category == VxRayCategory_Transmission)
      ++transmission;
    else
      portalRays.push_back(r);
  }
  ASSERT_EQ(2u, portalRays.size());
  for (VxUInt32 i = 0; i < 2; ++i) {
    const Door& d = doors[i];
    const CVxDiffractionPaths& dp = w.P(d.id)->GetDiffractionPaths(w.R(1));
    ASSERT_EQ(1u, dp.NumPaths()) << d.id;
    const VxDiffractionPath& p = dp[0];
    ASSERT_EQ(1u, p.nodeCount) << d.id;
    ExpectNearVec(d.node, p.nodes[0], 1e-5, "the door's node");
    const Vec3d in = d.node - L, out = d.end - d.node;
    const double lin = std::sqrt(in.Dot(in)), lout = std::sqrt(out.Dot(out));
    const double bend = std::acos(in.Dot(out) / (lin * lout));
    EXPECT_NEAR(lin + lout, p.totLength, 1e-4) << d.id;
    EXPECT_NEAR(bend / kPi, p.diffraction, 1e-4) << d.id;
    EXPECT_NEAR(bend / kPi, w.P(d.id)->GetWetDiffraction(), 1e-4) << d.id;
    // The ray: this door's index (door 8 takes none), from the virtual source that far along the
    // listener's first leg.
    EXPECT_EQ(MakeRayID(d.index, p.pathID), portalRays[i].id) << d.id;
    ExpectNearVec(L + in * ((lin + lout) / lin), portalRays[i].position, 1e-4, "virtual source");
    EXPECT_NEAR(100.0 * bend / kPi, portalRays[i].diffraction, 1e-2) << d.id;  // percent on the ray
  }
  EXPECT_EQ(1u, transmission);
  EXPECT_EQ(0u, w.P(8)->GetDiffractionPaths(w.R(1)).NumPaths());
}

// Room 1 with doors 7 and 9 onto room 2 and door 8 onto room 4, the listener seeing each door's
// centre from where it stands in door 7.
struct ThreeDoors : TwoRooms {
  explicit ThreeDoors(const Vec3d& in_listener) {
    Room(4, 14);
    Portal(8, Doorway(Vec3d(-6, 0, 0), VxVector{0, 0, 1}, 4, 1));
    Portal(9, Doorway(Vec3d(6, 0, 0), VxVector{0, 0, 1}, 2, 1));
    db.BuildVisibilityData();
    PlaceListener(in_listener);
  }
  void SeeDoors() {
    for (VxUInt64 d : {7, 8, 9}) ListenerSeesPortal(d);
  }
  std::vector<RecordedRay> ToListener(const std::vector<RecordedRay>& in_rays) {
    std::vector<RecordedRay> out;
    for (const RecordedRay& r : in_rays)
      if (r.listener == 30) out.push_back(r);
    return out;
  }
};

TEST(VxRoomUpdate, CrossingOutOfTheRoomItsDoorsRaysFollowTheListenersShare) {
  // Still 70 % in room 1.
  const Vec3d L(0, 0, -0.1);
  ThreeDoors w(L);
  w.ListenerIn(1, 2, 0.7f, 7);
  w.Propagate();
  w.SeeDoors();
  w.Activate(2);
  CVxGameObject* pObj = w.Activate(1);
  // Old paths on the door onto room 4, which leads nowhere the listener goes: dropped.
  SetPaths(w.P(8)->GetDiffractionPaths(w.R(1)), {MakePath(0x80, 0.3f, 5.0f, Vec3d(-6, 0, -1))});
  const std::vector<RecordedRay> toListener = w.ToListener(w.Update(1));
  // The listener's own door, the other door onto room 2 faded by the share already out, and the
  // walls.
  ASSERT_EQ(3u, toListener.size());
  const VxAcousticPortal* door = w.P(7);
  EXPECT_EQ(VxRayCategory_Diffraction, toListener[0].category);
  EXPECT_EQ(MakeRayID(1, 0), toListener[0].id);
  EXPECT_NEAR(100.0f - door->GetApparentSpreadAngle(L) * 50.0f / 3.1415927f, toListener[0].spread, 1e-4f);
  ExpectNearVec(door->TransitionPortalPosition(L, door->ListenerRoomPortalPosition(L), 0.7f, w.R(1)), toListener[0].position,
                1e-9, "in the door");
  // Door 9 is reached from the listener's room out through door 7 and back: the path leaves
  // door 7 at its edge nearest door 9, (1, 0, 0), runs along the wall to door 9's nearest edge
  // (5, 0, 0) and turns into room 1, half a depth, to (5, 0, -0.5).
  const CVxDiffractionPaths& dp = w.P(9)->GetDiffractionPaths(w.R(1));
  ASSERT_EQ(1u, dp.NumPaths());
  const VxDiffractionPath& p = dp[0];
  ASSERT_EQ(2u, p.nodeCount);
  const Vec3d n1(1, 0, 0), n2(5, 0, 0), e(5, 0, -0.5);
  ExpectNearVec(n1, p.nodes[0], 1e-4, "door 7's edge");
  ExpectNearVec(n2, p.nodes[1], 1e-4, "door 9's edge");
  const Vec3d l0 = n1 - L, l1 = n2 - n1, l2 = e - n2;
  const double d0 = std::sqrt(l0.Dot(l0)), d1 = std::sqrt(l1.Dot(l1)), d2 = std::sqrt(l2.Dot(l2));
  const double bends = std::acos(l0.Dot(l1) / (d0 * d1)) + std::acos(l1.Dot(l2) / (d1 * d2));
  EXPECT_NEAR(d0 + d1 + d2, p.totLength, 1e-4);
  EXPECT_NEAR(bends / kPi, p.diffraction, 1e-4);
  EXPECT_EQ(VxRayCategory_Diffraction2, toListener[1].category);
  EXPECT_EQ(MakeRayID(2, p.pathID), toListener[1].id);
  EXPECT_NEAR(0.3f * 0.3f, toListener[1].gain, 1e-6f);
  EXPECT_NEAR(100.0 * bends / kPi, toListener[1].diffraction, 1e-2);
  ExpectNearVec(L + l0 * ((d0 + d1 + d2) / d0), toListener[1].position, 1e-4, "virtual source");
  EXPECT_EQ(VxRayCategory_Transmission, toListener[2].category);
  EXPECT_EQ(0u, w.P(8)->GetDiffractionPaths(w.R(1)).NumPaths());
  // In its own room the listener gets no send toward another room.
  EXPECT_EQ(-1.0f, RoomWorld::AuxGain(pObj, 2, 12));
}

// The other way, 70 % in room 2 and crossing into room 1: both doors onto room 2 join the
// listener's segments to their positions on room 1's side (the nearest point of the opening half
// a depth into room 1). The listener's door is straight through, its ray drawn 70 % of the way
// from the listener to the virtual source; door 9 bends on its nearest edge and is heard by the
// share already through, 0.7 squared.
TEST(VxRoomUpdate, CrossingIntoTheRoomItsDoorsRaysComeFromTheAssembledPaths) {
  const Vec3d L(0, 0, 0.1);
  ThreeDoors w(L);
  w.ListenerIn(2, 1, 0.7f, 7);
  w.Propagate();
  w.SeeDoors();
  w.Activate(2);
  w.Activate(1);
  const std::vector<RecordedRay> toListener = w.ToListener(w.Update(1));
  ASSERT_EQ(3u, toListener.size());
  struct Door {
    VxUInt64 id;
    VxUInt32 index;
    Vec3d node, end;
    float blend, gain;
    VxUInt8 category;
  } doors[] = {{7, 1, Vec3d(0, 0, 0), Vec3d(0, 0, -0.5), 0.7f, 1.0f, VxRayCategory_Diffraction},
               {9, 2, Vec3d(5, 0, 0), Vec3d(5, 0, -0.5), 0.0f, 0.49f, VxRayCategory_Diffraction2}};
  for (VxUInt32 i = 0; i < 2; ++i) {
    const Door& d = doors[i];
    const CVxDiffractionPaths& dp = w.P(d.id)->GetDiffractionPaths(w.R(1));
    ASSERT_EQ(1u, dp.NumPaths()) << d.id;
    const VxDiffractionPath& p = dp[0];
    ExpectNearVec(d.node, p.nodes[0], 1e-5, "the door's node");
    const Vec3d in = d.node - L, out = d.end - d.node;
    const double lin = std::sqrt(in.Dot(in)), lout = std::sqrt(out.Dot(out));
    const double c = in.Dot(out) / (lin * lout);
    const double bend = c > 0.999998 ? 0.0 : std::acos(c);
    EXPECT_NEAR(lin + lout, p.totLength, 1e-4) << d.id;
    EXPECT_NEAR(bend / kPi, p.diffraction, 1e-4) << d.id;
    const RecordedRay& r = toListener[i];
    EXPECT_EQ(d.category, r.category) << d.id;
    EXPECT_EQ(MakeRayID(d.index, p.pathID), r.id) << d.id;
    const Vec3d v = L + in * ((lin + lout) / lin);
    ExpectNearVec(d.blend > 0.0f ? L * (1.0 - d.blend) + v * d.blend : v, r.position, 1e-4, "ray position");
    EXPECT_NEAR(d.gain, r.gain, 1e-6f) << d.id;
  }
  EXPECT_EQ(VxRayCategory_Transmission, toListener[2].category);
  EXPECT_EQ(0u, w.P(8)->GetDiffractionPaths(w.R(1)).NumPaths());
}

TEST(VxRoomUpdate, WithoutSpatialAudioTheRayHookBuildsNothing) {
  TwoRooms w;
  w.Propagate();
  CVxGameObject* pObj = w.Activate(1);
  ASSERT_EQ(nullptr, VX::SpatialAudio::g_pInstance);
  const std::vector<RecordedRay> rays = w.Record(pObj, [&](VxRayBuilder& b) { VxAcousticRoom::BuildCustomRays(pObj, b); });
  EXPECT_TRUE(rays.empty());
}

TEST(VxTransmissionRays, ARoomWithOpenBoundariesIsHeardFromItsNearestBoundaryPoint) {
  // Room 1, the box [0, 10]^3 with open faces, a zone of room 3.
  RoomWorld w;
  w.BoxRoom(1, Vec3d(0, 0, 0), Vec3d(10, 10, 10), 11, true);
  w.Room(3);
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(1), VxRoomID(3), 1.0f));
  w.db.BuildVisibilityData();
  CVxGameObject* pObj = w.Activate(1);
  struct Case {
    const char* what;
    Vec3d listener;
    VxUInt64 room;
    Vec3d source;
  } cases[] = {
      // Inside: just off the listener, away from the nearest boundary (x = 0).
      {"inside", Vec3d(0.5, 5, 5), 1, Vec3d(0.51, 5, 5)},
      // Outside in the parent: on the nearest boundary point.
      {"outside", Vec3d(-2, 5, 5), 3, Vec3d(0, 5, 5)},
  };
  for (const Case& c : cases) {
    w.PlaceListener(c.listener);
    w.ListenerIn(c.room);
    const std::vector<RecordedRay> rays =
        w.Record(pObj, [&](VxRayBuilder& b) { w.R(1)->AddTransmissionRay(w.Context(pObj, b)); });
    ASSERT_EQ(1u, rays.size()) << c.what;
    ExpectNearVec(c.source, rays[0].position, 1e-5, c.what);
  }
}

TEST(VxPortalRays, EachUsablePathGivesARayAndThePortalTheSmallestDiffraction) {
  struct Case {
    const char* what;
    std::vector<VxDiffractionPath> paths;
    float blend;
    bool virtualPos;
    VxUInt32 rays;
    float wet;
    Vec3d pos;  // of the first ray
    VxUInt8 category;
  } cases[] = {
      {"no path", {}, 0.0f, true, 0, 0.0f, {}, 0},
      {"out of range", {MakePath(3, 0.2f, 150.0f, Vec3d(0, 0, -2))}, 0.0f, true, 0, FLT_MAX, {}, 0},
      {"fully bent", {MakePath(3, 1.0f, 5.0f, Vec3d(0, 0, -2))}, 0.0f, true, 0, FLT_MAX, {}, 0},
      {"two, one fully bent", {MakePath(3, 1.0f, 5.0f, Vec3d(0, 0, -2)), MakePath(4, 0.3f, 5.0f, Vec3d(0, 0, -2))},
       0.0f, true, 1, 0.3f, Vec3d(0, 0, -2), VxRayCategory_Diffraction2},
      {"direct", {MakePath(3, 0.0f, 5.0f, Vec3d(0, 0, -2), 0)}, 0.0f, true, 1, 0.0f, Vec3d(0, 0, -2), VxRayCategory_Diffraction},
      {"blended a quarter", {MakePath(3, 0.3f, 5.0f, Vec3d(0, 0, -3))}, 0.25f, true, 1, 0.3f, Vec3d(0, 0, 3), VxRayCategory_Diffraction2},
      {"emitter end", {MakePath(3, 0.3f, 5.0f, Vec3d(0, 0, -3))}, 0.0f, false, 1, 0.3f, Vec3d(0, 1, -3), VxRayCategory_Diffraction2},
  };
  for (const Case& c : cases) {
    TwoRooms w;
    w.Propagate();
    CVxGameObject* pObj = w.Activate(1);
    g_SpatialAudioSettings.bCalcEmitterVirtualPosition = c.virtualPos;
    CVxDiffractionPaths& paths = w.P(7)->GetDiffractionPaths(w.R(1));
    paths.Reset();
    paths.SetMaxAttenuationDistance(100.0f);
    for (const VxDiffractionPath& p : c.paths) ASSERT_NE(nullptr, paths.Paths().AddLast(p));
    w.P(7)->SetWetDiffraction(-1.0f);
    const std::vector<RecordedRay> rays = w.Record(pObj, [&](VxRayBuilder& b) {
      w.R(1)->GetPortalPositionDataEx(w.Context(pObj, b), w.P(7), 4, Vec3d(0, 0, 5), c.blend, 1.0f);
    });
    ASSERT_EQ(c.rays, rays.size()) << c.what;
    EXPECT_EQ(c.wet, w.P(7)->GetWetDiffraction()) << c.what;
    if (!rays.empty()) {
      EXPECT_EQ(c.category, rays[0].category) << c.what;
      ExpectNearVec(c.pos, rays[0].position, 1e-9, c.what);
      const VxDiffractionPath& used = c.paths.back();
      EXPECT_EQ(MakeRayID(4, used.pathID), rays[0].id) << c.what;
      EXPECT_FLOAT_EQ(used.diffraction * 100.0f, rays[0].diffraction) << c.what;
    }
  }
}

TEST(VxPortalRays, WithADistanceProbeShortPathsMeasureThroughTheDoorAndLongOnesKeepTheirOwn) {
  TwoRooms w;
  w.Propagate();
  CVxGameObject* pObj = w.Activate(1);
  // The probe (object 31) stands at (3, 0, 8), in room 2 like the listener.
  ASSERT_EQ(VX_Success, w.registry.reg.RegisterObject(31, nullptr));
  VxWorldTransform t;
  t.SetPosition(3, 0, 8);
  ASSERT_EQ(VX_Success, w.registry.reg.SetPosition(31, &t, 1, 0, 1));
  ASSERT_EQ(VX_Success, w.registry.reg.SetDistanceProbe(30, 31));
  ASSERT_TRUE(w.pListener->DistanceProbeEnabled());
  VxDiffractionPath two = MakePath(5, 0.3f, 17.0f, Vec3d(0, 0, -2), 2);
  SetPaths(w.P(7)->GetDiffractionPaths(w.R(1)), {MakePath(3, 0.0f, 40.0f, Vec3d(0, 0, -2), 0),
                                                  MakePath(4, 0.3f, 40.0f, Vec3d(0, 0, -2), 1), two});
  const std::vector<RecordedRay> rays = w.Record(pObj, [&](VxRayBuilder& b) {
    w.R(1)->GetPortalPositionDataEx(w.Context(pObj, b), w.P(7), 1, Vec3d(0, 0, 5), 0.0f, 1.0f);
  });
  ASSERT_EQ(3u, rays.size());
  const float through = w.R(1)->PortalDistanceToProbe(w.P(7), Vec3d(3, 0, 8), VxRoomID(2));
  // From the probe in front of the door, to the door and on into room 1: more than the straight
  // way to the door's plane.
  EXPECT_GT(through, 8.0f);
  EXPECT_FLOAT_EQ(through, rays[0].distance);  // no node
  EXPECT_FLOAT_EQ(through, rays[1].distance);  // the door only
  EXPECT_FLOAT_EQ(17.0f, rays[2].distance);    // its own probe distance, not its length
}

TEST(VxPortalRays, ObstructionAndOcclusionAreTheLargerOfThePathsAndThePortals) {
  TwoRooms w;
  w.Propagate();
  CVxGameObject* pObj = w.Activate(1);
  VxDiffractionPath p = MakePath(3, 0.3f, 5.0f, Vec3d(0, 0, -2));
  p.obstruction = 0.2f;
  p.occlusion = 0.4f;
  p.aperture = 60.0f;
  SetPaths(w.P(7)->GetDiffractionPaths(w.R(1)), {p});
  w.P(7)->SetObstructionAndOcclusion(0.5f, 0.1f);
  const std::vector<RecordedRay> rays = w.Record(pObj, [&](VxRayBuilder& b) {
    w.R(1)->GetPortalPositionDataEx(w.Context(pObj, b), w.P(7), 1, Vec3d(0, 0, 5), 0.0f, 0.25f);
  });
  ASSERT_EQ(1u, rays.size());
  EXPECT_FLOAT_EQ(50.0f, rays[0].obstruction);
  EXPECT_FLOAT_EQ(40.0f, rays[0].occlusion);
  EXPECT_FLOAT_EQ(60.0f, rays[0].spread);
  EXPECT_FLOAT_EQ(60.0f, rays[0].aperture);
  EXPECT_FLOAT_EQ(0.25f, rays[0].gain);
}

// A cube of side 2 around the origin, seen by a listener in another room; its geometry gone
// after the box was taken from it, so that the room is a plain box.
struct BoxWorld : RoomWorld {
  explicit BoxWorld(float in_zoneWidth = -1.0f) {
    BoxRoom(1, Vec3d(-1, -1, -1), Vec3d(2, 2, 2), 11);
    Room(3);
    // As a zone of room 3 with that transition width.
    if (in_zoneWidth >= 0.0f) { EXPECT_EQ(VX_Success, db.SetReverbZone(VxRoomID(1), VxRoomID(3), in_zoneWidth)); }
    db.BuildVisibilityData();
    EXPECT_EQ(VX_Success, db.RemoveGeometryInstance(VxSpatialAudioID(101)));
    EXPECT_FLOAT_EQ(1.0f, R(1)->GetExtent().halfWidth);
  }
};

TEST(VxTransmissionRays, ABoxRoomIsHeardFromItsNearestPointAcrossTheAngleItFills) {
  BoxWorld w;
  w.PlaceListener(Vec3d(4, 0, 0));  // 3 units out from the centre of the face x = 1
  w.ListenerIn(3);
  CVxGameObject* pObj = w.Activate(1);
  const std::vector<RecordedRay> rays =
      w.Record(pObj, [&](VxRayBuilder& b) { w.R(1)->AddTransmissionRay(w.Context(pObj, b)); });
  ASSERT_EQ(1u, rays.size());
  EXPECT_EQ(VxRayCategory_Transmission, rays[0].category);
  ExpectNearVec(Vec3d(1, 0, 0), rays[0].position, 1e-5, "face centre");
  // The widest angle between corners: the near face's opposite corners, (-3, 1, 1) and (-3, -1, -1).
  const double corner = std::acos(7.0 / 11.0);
  EXPECT_NEAR(corner * 50.0 / kPi, rays[0].spread, 1e-3);
  EXPECT_EQ(100.0f, rays[0].aperture);
  // Another hierarchy: at least the room's own loss.
  EXPECT_FLOAT_EQ(100.0f, rays[0].transmissionLoss);
}

TEST(VxTransmissionRays, InsideABoxRoomTheSpreadGrowsWithTheDepthBelowItsFaces) {
  struct Case {
    Vec3d listener;
    float spread;
  } cases[] = {
      {Vec3d(0, 0, 0), 100.0f},      // deeper than the zone's width 0.5 from every face
      {Vec3d(0.75, 0, 0), 75.0f},    // half the width inside a face: 1.5 pi
  };
  for (const Case& c : cases) {
    BoxWorld w(0.5f);
    w.PlaceListener(c.listener);
    w.ListenerIn(1);
    CVxGameObject* pObj = w.Activate(1);
    const std::vector<RecordedRay> rays =
        w.Record(pObj, [&](VxRayBuilder& b) { w.R(1)->AddTransmissionRay(w.Context(pObj, b)); });
    ASSERT_EQ(1u, rays.size());
    EXPECT_NEAR(c.spread, rays[0].spread, 1e-3f) << c.listener.x;
    if (c.spread == 100.0f) ExpectNearVec(c.listener, rays[0].position, 0.0, "at the listener");
  }
}

TEST(VxReverbZoneRays, InAPortalTheDirectZonePathFadesWithTheCrossing) {
  struct Case {
    float ratio;
    bool inPortal;
    float gain, aperture;
  } cases[] = {
      {0.5f, true, 1.0f, 50.0f},        {0.75f, true, 0.70710677f, 75.0f}, {1.0f, true, 0.0f, 100.0f},
      {0.25f, true, 1.2247449f, 25.0f}, {0.25f, false, 1.0f, 100.0f},
  };
  for (const Case& c : cases) {
    TwoRooms w;
    w.PlaceListener(Vec3d(0, 0, 0.1));
    w.ListenerIn(2, 1, c.ratio, c.inPortal ? 7 : ~0ULL);
    w.Propagate();
    CVxGameObject* pObj = w.Activate(1);
    SetPaths(w.R(1)->GetTransitionRegionPaths(), {MakePath(0x42, 0.0f, 1.0f, Vec3d(0, 0, -1), 0)});
    const std::vector<RecordedRay> rays =
        w.Record(pObj, [&](VxRayBuilder& b) { w.R(1)->UpdateReverbZone(w.Context(pObj, b), 3); });
    ASSERT_EQ(1u, rays.size()) << c.ratio;
    EXPECT_EQ(VxRayCategory_Diffraction, rays[0].category);
    EXPECT_EQ(MakeRayID(3, 0x42), rays[0].id);
    EXPECT_NEAR(c.gain, rays[0].gain, 1e-6f) << c.ratio;
    EXPECT_NEAR(c.aperture, rays[0].aperture, 1e-5f) << c.ratio;
  }
}

TEST(VxReverbZoneRays, TheHierarchysBoxBoundsRayLengthsAndItsWidthsTheTransitionSearch) {
  RoomWorld w;
  w.BoxRoom(1, Vec3d(-2, -3, -6), Vec3d(4, 6, 12));  // extent (2, 3, 6) at the origin
  w.Room(2);
  w.db.BuildVisibilityData();
  EXPECT_FLOAT_EQ(7.0f, w.R(1)->ClampRayLengthToRoom(100.0f, &w.db));
  EXPECT_FLOAT_EQ(5.0f, w.R(1)->ClampRayLengthToRoom(5.0f, &w.db));
  EXPECT_FLOAT_EQ(100.0f, w.R(2)->ClampRayLengthToRoom(100.0f, &w.db));  // no geometry: no bound
  EXPECT_FLOAT_EQ(100.0f, w.R(1)->ClampRayLengthToRoom(100.0f, nullptr));
  // A zone without geometry lifts the bound from the whole hierarchy.
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(2), VxRoomID(1), 1.5f));
  EXPECT_FLOAT_EQ(100.0f, w.R(1)->ClampRayLengthToRoom(100.0f, &w.db));

  // Widths: the parent's, the room's own and every room's below.
  w.Room(3);
  w.Room(4);
  w.Room(5);
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(3), VxRoomID(2), 0.5f));
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(4), VxRoomID(2), 2.5f));
  struct Case {
    VxUInt64 room;
    float width;
  } cases[] = {{1, 2.5f}, {2, 2.5f}, {3, 1.5f}, {4, 2.5f}, {5, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.width, w.R(c.room)->GetMaxTransitionRegionWidth()) << c.room;
}

}  // namespace
