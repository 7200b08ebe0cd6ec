// The acoustic-geometry database: implicit rooms and the outdoors, the scenes of rooms (created
// and destroyed with their instances, merged for good by reverb zones), re-sent and failing
// geometry sets, unknown IDs, portal validation, the room containing a point (three hashed rays
// and a majority vote, checked against an independent computation of the rays), the nearest
// point of a room's boundary, and every allocation failing in turn over a whole session.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxSoundGeometry.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

VxGeometryInstanceParams Placed(VxUInt64 in_set, double x, double y, double z, VxRoomID in_room = VxRoomID(),
                                VxVector in_front = {0, 0, 1}, VxVector in_up = {0, 1, 0}) {
  VxGeometryInstanceParams p;
  p.PositionAndOrientation.SetPosition(x, y, z);
  p.PositionAndOrientation.SetOrientation(in_front, in_up);
  p.GeometrySetID = VxSpatialAudioID(in_set);
  p.RoomID = in_room;
  return p;
}

VxRoomParams RoomWith(VxUInt64 in_instance, VxUInt32 in_priority = 100) {
  VxRoomParams p;
  p.GeometryInstanceID = VxSpatialAudioID(in_instance);
  p.RoomPriority = in_priority;
  return p;
}

// The box [lo, hi] per axis, 12 triangles wound outward; surfaces as in BoxMesh.
Mesh BoxBetween(Vec3f lo, Vec3f hi, const VxUInt16* in_faceSurf = nullptr) {
  Mesh m = BoxMesh(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, in_faceSurf);
  for (VxVertex& v : m.verts) {
    v.X += lo.x;
    v.Y += lo.y;
    v.Z += lo.z;
  }
  return m;
}

struct Db {
  ScopedMemoryMgr mem;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  explicit Db(ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt) : mem(in_hooks) {
    EXPECT_EQ(VX_Success, db.Init());
  }
  VXRESULT Set(VxUInt64 in_id, const Mesh& in_mesh) {
    VxGeometryParams p = in_mesh.Params();
    return db.SetGeometry(VxSpatialAudioID(in_id), p);
  }
  // Instances found by a box search of every scene's instance tree.
  int InstancesMeeting(const RTRect<double>& in_box) const {
    struct C {
      int n = 0;
      bool Add(VxGeometryInstance*) {
        ++n;
        return true;
      }
    } c;
    for (const VxScene* s = db.FirstScene(); s; s = s->pNextItem) s->GetInstanceIndex().Search(in_box, c);
    return c.n;
  }
};

RTRect<double> Around(double x, double y, double z, double r = 0.01) {
  return RTRect<double>(Vec3d(x - r, y - r, z - r), Vec3d(x + r, y + r, z + r));
}

}  // namespace

// Rooms named only by an instance or a portal face +z with +y up and have the default
// parameters; the room of the invalid ID is "Outdoors" with transmission loss 0.
TEST(VxSoundGeometry, ImplicitRoomsHaveDefaultsAndTheOutdoorsLetsEverythingThrough) {
  Db t;
  ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(1, 1, 1)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0, VxRoomID(5))));
  VxPortalParams portal;
  portal.FrontRoom = VxRoomID(7);
  portal.BackRoom = VxRoomID(8);
  ASSERT_EQ(VX_Success, t.db.SetPortal(VxSpatialAudioID(3), portal, "door"));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(9), VxRoomParams(), "hall"));

  for (VxUInt64 id : {5ull, 7ull, 8ull}) {
    const VxAcousticRoom* r = t.db.GetRoom(VxRoomID(id));
    ASSERT_NE(nullptr, r) << id;
    const Vec3f f = r->GetFront(), u = r->GetUp(), sd = r->GetSide();
    EXPECT_TRUE(f.x == 0 && f.y == 0 && f.z == 1) << id;
    EXPECT_TRUE(u.x == 0 && u.y == 1 && u.z == 0) << id;
    EXPECT_TRUE(sd.x == 1 && sd.y == 0 && sd.z == 0) << id;
    EXPECT_EQ(1.0f, r->GetTransmissionLoss()) << id;
    EXPECT_EQ(100u, r->GetRoomPriority()) << id;
    EXPECT_STREQ("", r->GetName()) << id;
  }
  const VxAcousticRoom* outdoors = t.db.GetRoom(VxRoomID());
  ASSERT_NE(nullptr, outdoors);  // SetRoom makes it first
  EXPECT_STREQ("Outdoors", outdoors->GetName());
  EXPECT_EQ(0.0f, outdoors->GetTransmissionLoss());
  EXPECT_STREQ("hall", t.db.GetRoom(VxRoomID(9))->GetName());
  EXPECT_TRUE(t.db.GetPortal(VxSpatialAudioID(3))->IsLinkedTo(t.db.GetRoom(VxRoomID(7))));
  EXPECT_TRUE(t.db.GetRoom(VxRoomID(8))->IsLinkedTo(t.db.GetPortal(VxSpatialAudioID(3))));
}

// An instance standing in a room without reverb zones gets a scene of its own for the room;
// removing the last one destroys it and leaves the room without a scene until SetRoom puts the
// room back in the global scene. An instance in no room stays in the global scene.
TEST(VxSoundGeometry, ARoomsOwnSceneIsCreatedAndDestroyedWithItsInstances) {
  Db t;
  ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(1, 1, 1)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(1), Placed(1, 50, 0, 0)));
  EXPECT_EQ(t.db.GetGlobalScene(), t.db.GetGeometryInstance(VxSpatialAudioID(1))->GetScene());
  EXPECT_EQ(1u, t.db.NumScenes());
  // Moved within its scene: found where it now is, and only there.
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(1), Placed(1, 60, 0, 0)));
  EXPECT_EQ(0, t.InstancesMeeting(Around(50.5, 0.5, 0.5)));
  EXPECT_EQ(1, t.InstancesMeeting(Around(60.5, 0.5, 0.5)));

  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0, VxRoomID(5))));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(11), Placed(1, 3, 0, 0, VxRoomID(5))));
  VxAcousticRoom* room = t.db.GetRoom(VxRoomID(5));
  VxScene* own = room->GetScene();
  ASSERT_NE(nullptr, own);
  EXPECT_NE(t.db.GetGlobalScene(), own);
  EXPECT_EQ(2u, t.db.NumScenes());
  EXPECT_EQ(own, t.db.GetGeometryInstance(VxSpatialAudioID(10))->GetScene());
  EXPECT_EQ(own, t.db.GetGeometryInstance(VxSpatialAudioID(11))->GetScene());
  EXPECT_EQ(1, t.InstancesMeeting(Around(3.5, 0.5, 0.5)));

  // Moving an instance out of the room takes it to the global scene, indexed where it now is.
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(11), Placed(1, 20, 0, 0)));
  EXPECT_EQ(t.db.GetGlobalScene(), t.db.GetGeometryInstance(VxSpatialAudioID(11))->GetScene());
  EXPECT_EQ(0, t.InstancesMeeting(Around(3.5, 0.5, 0.5)));
  EXPECT_EQ(1, t.InstancesMeeting(Around(20.5, 0.5, 0.5)));
  EXPECT_EQ(own, room->GetScene());

  ASSERT_EQ(VX_Success, t.db.RemoveGeometryInstance(VxSpatialAudioID(10)));
  EXPECT_EQ(nullptr, room->GetScene());
  EXPECT_EQ(1u, t.db.NumScenes());
  EXPECT_EQ(0, t.InstancesMeeting(Around(0.5, 0.5, 0.5)));

  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(5), VxRoomParams(), nullptr));
  EXPECT_EQ(t.db.GetGlobalScene(), room->GetScene());
}

// A reverb zone moves both rooms' scenes into the global scene for good: its instances are found
// there, and removing the zone splits nothing. A zone that would close a cycle is refused.
TEST(VxSoundGeometry, ReverbZonesMergeScenesIntoTheGlobalSceneForGood) {
  Db t;
  ErrorWatcher errors(t.monitor);
  ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(1, 1, 1)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0, VxRoomID(5))));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(20), Placed(1, 5, 0, 0, VxRoomID(6))));
  ASSERT_EQ(3u, t.db.NumScenes());
  t.db.m_bInstanceMonitorDirty = false;

  ASSERT_EQ(VX_Success, t.db.SetReverbZone(VxRoomID(6), VxRoomID(5), 2.5f));
  EXPECT_TRUE(t.db.m_bInstanceMonitorDirty);
  EXPECT_EQ(1u, t.db.NumScenes());
  VxScene* global = t.db.GetGlobalScene();
  EXPECT_EQ(global, t.db.GetRoom(VxRoomID(5))->GetScene());
  EXPECT_EQ(global, t.db.GetRoom(VxRoomID(6))->GetScene());
  for (VxUInt64 id : {10ull, 20ull}) EXPECT_EQ(global, t.db.GetGeometryInstance(VxSpatialAudioID(id))->GetScene());
  EXPECT_EQ(1, t.InstancesMeeting(Around(0.5, 0.5, 0.5)));
  EXPECT_EQ(1, t.InstancesMeeting(Around(5.5, 0.5, 0.5)));
  EXPECT_EQ(2.5f, t.db.GetRoom(VxRoomID(6))->GetTransitionWidth());
  EXPECT_EQ(VxRoomID(5), t.db.GetRoom(VxRoomID(6))->GetHierarchyID());
  // A new instance of a room with reverb zones joins the global scene too.
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(21), Placed(1, 9, 0, 0, VxRoomID(6))));
  EXPECT_EQ(1u, t.db.NumScenes());
  errors.Take();

  // 5 is 6's parent: making 5 a zone of 6 (or 6 a zone of itself) would close a cycle.
  for (auto zp : {std::make_pair(5ull, 6ull), std::make_pair(6ull, 6ull)}) {
    EXPECT_EQ(VX_InvalidParameter, t.db.SetReverbZone(VxRoomID(zp.first), VxRoomID(zp.second), 1.0f));
    auto posted = errors.Take();
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_SpatialAudio_SiblingPortal, posted[0].code);
  }
  // Sending the same zone again is no cycle.
  EXPECT_EQ(VX_Success, t.db.SetReverbZone(VxRoomID(6), VxRoomID(5), 3.0f));

  ASSERT_EQ(VX_Success, t.db.RemoveReverbZone(VxRoomID(6)));
  EXPECT_EQ(0.0f, t.db.GetRoom(VxRoomID(6))->GetTransitionWidth());
  EXPECT_EQ(VxRoomID(6), t.db.GetRoom(VxRoomID(6))->GetHierarchyID());
  EXPECT_EQ(1u, t.db.NumScenes());
  EXPECT_EQ(global, t.db.GetGeometryInstance(VxSpatialAudioID(10))->GetScene());
}

// Re-sending a set re-indexes its instances with the new shape; a failure while building the new
// set (every allocation failing in turn) deletes the set and all its instances, in every scene,
// and leaks nothing.
TEST(VxSoundGeometry, AResentSetReindexesItsInstancesAndAFailureDeletesThem) {
  {
    Db t;
    ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(1, 1, 1)));
    ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0)));
    ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(11), Placed(1, 100, 0, 0, VxRoomID(5))));
    EXPECT_EQ(0, t.InstancesMeeting(Around(5, 0.5, 0.5)));
    ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(10, 1, 1)));
    EXPECT_EQ(1, t.InstancesMeeting(Around(5, 0.5, 0.5)));
    EXPECT_EQ(1, t.InstancesMeeting(Around(105, 0.5, 0.5)));
    EXPECT_EQ(0, t.InstancesMeeting(Around(50, 0.5, 0.5)));
  }
  bool bSucceeded = false;
  int failures = 0;
  for (std::uint32_t call = 1; call < 400 && !bSucceeded; ++call) {
    Db t(ScopedMemoryMgr::Hooks_Failing);
    ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(1, 1, 1)));
    ASSERT_EQ(VX_Success, t.Set(2, BoxMesh(1, 1, 1)));
    ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0)));
    ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(11), Placed(1, 100, 0, 0, VxRoomID(5))));
    ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(20), Placed(2, 200, 0, 0)));
    FailingMemHooks::Reset();
    Mesh wide = BoxMesh(10, 1, 1);
    wide.boundaryDiffraction = true;
    VxGeometryParams p = wide.Params();
    FailingMemHooks::FailOnCall(call);
    VXRESULT res = t.db.SetGeometry(VxSpatialAudioID(1), p);
    FailingMemHooks::Disarm();
    EXPECT_EQ(nullptr, p.Triangles);
    EXPECT_EQ(nullptr, p.Vertices);
    if (res == VX_Success) {
      // A tree insertion that fails leaves the instance unindexed, not lost.
      bSucceeded = FailingMemHooks::FailedCalls() == 0;
      if (bSucceeded) {
        EXPECT_EQ(1, t.InstancesMeeting(Around(5, 0.5, 0.5))) << call;
      }
      EXPECT_NE(nullptr, t.db.GetGeometryInstance(VxSpatialAudioID(11))) << call;
    } else {
      ++failures;
      EXPECT_EQ(VX_InsufficientMemory, res) << call;
      EXPECT_EQ(nullptr, t.db.GetGeometrySet(VxSpatialAudioID(1))) << call;
      EXPECT_EQ(nullptr, t.db.GetGeometryInstance(VxSpatialAudioID(10))) << call;
      EXPECT_EQ(nullptr, t.db.GetGeometryInstance(VxSpatialAudioID(11))) << call;
      EXPECT_EQ(0, t.InstancesMeeting(Around(0.5, 0.5, 0.5))) << call;
      EXPECT_EQ(0, t.InstancesMeeting(Around(100.5, 0.5, 0.5))) << call;
      EXPECT_EQ(nullptr, t.db.GetRoom(VxRoomID(5))->GetScene()) << call;  // its scene went with them
      EXPECT_NE(nullptr, t.db.GetGeometryInstance(VxSpatialAudioID(20))) << call;
      EXPECT_EQ(1u, t.db.NumScenes()) << call;
    }
  }
  EXPECT_TRUE(bSucceeded);
  EXPECT_GT(failures, 0);
}

// Unknown and invalid IDs: each operation's own result, and the flags it documents.
TEST(VxSoundGeometry, UnknownIdsGiveEachOperationsResultAndFlags) {
  Db t;
  ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(1, 1, 1)));
  struct Case {
    const char* name;
    std::function<VXRESULT()> call;
    VXRESULT expected;
    bool flagsRaised;
  } cases[] = {
      {"RemoveGeometryInstance", [&] { return t.db.RemoveGeometryInstance(VxSpatialAudioID(99)); }, VX_Fail, false},
      {"DeleteRoom", [&] { return t.db.DeleteRoom(VxRoomID(99)); }, VX_IDNotFound, false},
      {"RemoveGeometry", [&] { return t.db.RemoveGeometry(VxSpatialAudioID(99)); }, VX_IDNotFound, true},
      {"SetGeometryInstance unknown set", [&] { return t.db.SetGeometryInstance(VxSpatialAudioID(1), Placed(99, 0, 0, 0)); }, VX_Fail, false},
      {"SetGeometryInstance invalid set", [&] { return t.db.SetGeometryInstance(VxSpatialAudioID(1), Placed(~0ull, 0, 0, 0)); }, VX_Fail, false},
      {"RemoveReverbZone", [&] { return t.db.RemoveReverbZone(VxRoomID(99)); }, VX_Fail, false},
  };
  for (const Case& c : cases) {
    t.db.m_bVisibilityDirty = t.db.m_bGeometryMonitorDirty = t.db.m_bInstanceMonitorDirty = false;
    t.db.m_bRoomsAndPortalsMonitorDirty = false;
    EXPECT_EQ(c.expected, c.call()) << c.name;
    EXPECT_EQ(c.flagsRaised, t.db.m_bVisibilityDirty) << c.name;
    EXPECT_EQ(c.flagsRaised, t.db.m_bGeometryMonitorDirty) << c.name;
    EXPECT_FALSE(t.db.m_bRoomsAndPortalsMonitorDirty) << c.name;
  }
  EXPECT_EQ(nullptr, t.db.GetGeometryInstance(VxSpatialAudioID(1)));
  EXPECT_EQ(nullptr, t.db.GetRoom(VxRoomID(99)));
}

// Portals are refused, with the sibling-portal error, when both sides name one room (even one
// that does not exist) or two rooms of one reverb-zone hierarchy; nothing is created then.
TEST(VxSoundGeometry, PortalsBetweenOneRoomOrOneHierarchyAreRefused) {
  Db t;
  ErrorWatcher errors(t.monitor);
  ASSERT_EQ(VX_Success, t.db.SetReverbZone(VxRoomID(6), VxRoomID(5), 1.0f));
  errors.Take();
  struct Case {
    VxUInt64 front, back;
    VXRESULT expected;
  } cases[] = {{40, 40, VX_InvalidParameter}, {5, 6, VX_InvalidParameter}, {6, 5, VX_InvalidParameter}, {5, 41, VX_Success}};
  for (const Case& c : cases) {
    VxPortalParams p;
    p.FrontRoom = VxRoomID(c.front);
    p.BackRoom = VxRoomID(c.back);
    EXPECT_EQ(c.expected, t.db.SetPortal(VxSpatialAudioID(100 + c.front * 10 + c.back), p, nullptr)) << c.front << c.back;
    auto posted = errors.Take();
    EXPECT_EQ(c.expected == VX_Success ? 0u : 1u, posted.size()) << c.front << c.back;
    if (!posted.empty()) {
      EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_SpatialAudio_SiblingPortal, posted[0].code);
    }
    EXPECT_EQ(c.expected == VX_Success, t.db.GetPortal(VxSpatialAudioID(100 + c.front * 10 + c.back)) != nullptr);
  }
  EXPECT_EQ(nullptr, t.db.GetRoom(VxRoomID(40)));
}

// Room geometry that is not closed leaves the instance a plain instance and posts the error with
// the set's first surface name and the instance ID. A deleted room leaves its instance plain.
TEST(VxSoundGeometry, OpenRoomGeometryStaysPlainAndDeletingARoomFreesItsInstance) {
  Db t;
  ErrorWatcher errors(t.monitor);
  Mesh open = BoxMesh(1, 1, 1);
  open.tris.pop_back();
  open.surfs.push_back(VxAcousticSurface{0, 1.0f, nullptr});
  char* name = static_cast<char*>(VxAlloc(VxMemID_SpatialAudioGeometry, 6));
  std::memcpy(name, "stone", 6);
  VxGeometryParams p = open.Params();
  p.Surfaces[0].strName = name;
  ASSERT_EQ(VX_Success, t.db.SetGeometry(VxSpatialAudioID(2), p));
  ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(1, 1, 1)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(2, 0, 0, 0)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(11), Placed(1, 5, 0, 0)));
  errors.Take();

  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(5), RoomWith(10), nullptr));
  auto posted = errors.Take();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_GeometryNotWatertight, posted[0].code);
  EXPECT_EQ((VxUInt32)VX::Monitor::ErrorLevel_Error, posted[0].level);
  std::string args(posted[0].args.begin(), posted[0].args.end());
  EXPECT_NE(std::string::npos, args.find("stone"));
  const VxGeometryInstance* plain = t.db.GetGeometryInstance(VxSpatialAudioID(10));
  EXPECT_FALSE(plain->IsUsedAsRoom());
  EXPECT_FALSE(plain->GetDescribedRoomID().IsValid());

  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(6), RoomWith(11, 70), nullptr));
  EXPECT_TRUE(errors.Take().empty());
  const VxGeometryInstance* room = t.db.GetGeometryInstance(VxSpatialAudioID(11));
  EXPECT_EQ(70u, room->GetRoomPriority());
  EXPECT_EQ(VxRoomID(6), room->GetDescribedRoomID());
  EXPECT_TRUE(room->m_bInRoomIndex);
  ASSERT_EQ(VX_Success, t.db.DeleteRoom(VxRoomID(6)));
  EXPECT_FALSE(room->IsUsedAsRoom());
  EXPECT_FALSE(room->m_bInRoomIndex);
  EXPECT_TRUE(room->m_bInInstanceIndex);
}

namespace {
// The three directions of a position, computed apart from the engine: FNV-1 64 over the bytes
// of x, y, z, then three draws each of the 64-bit LCG (upper 31 bits) divided by 2^31.
std::vector<Vec3f> ReferenceRays(double x, double y, double z) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (double v : {x, y, z}) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    for (unsigned char c : b) h = (h * 0x100000001b3ull) ^ c;
  }
  std::vector<Vec3f> rays;
  for (int i = 0; i < 3; ++i) {
    float d[3];
    for (float& c : d) {
      h = h * 6364136223846793005ull + 1;
      c = (float)(std::uint32_t)(h >> 33) / 2147483648.0f;
    }
    rays.emplace_back(d[0], d[1], d[2]);
  }
  return rays;
}
}  // namespace

// A point in no room gives the outdoors and an empty set. Three rooms of equal priority, each a
// box rotated so that the face nearest the point is crossed first by one of the point's three
// rays, make the three rays disagree three ways: the third ray's room wins, and every ray lists
// all three rooms. The same point draws the same rays (the answer is repeatable).
TEST(VxSoundGeometry, GetRoomByPositionVotesOverThreeHashedRays) {
  Db t;
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(1), VxRoomParams(), nullptr));
  VxSoundGeometry::RoomSet rooms;
  rooms.AddLast(VxRoomID(77));
  const VxVector64 nowhere{3.25, -1.5, 0.75};
  EXPECT_EQ(t.db.GetRoom(VxRoomID()), t.db.GetRoom(nowhere, rooms));
  EXPECT_EQ(0u, rooms.Length());

  // Each box spans [-10, 10] x [-10, 10] x [-10, 1] in its frame: its z = 1 face is 1 from the
  // origin along its front, every other face 10 away.
  const VxVector64 p{0.125, 0.5, -0.375};
  std::vector<Vec3f> dirs = ReferenceRays(p.X, p.Y, p.Z);
  ASSERT_EQ(VX_Success, t.Set(1, BoxBetween(Vec3f(-10, -10, -10), Vec3f(10, 10, 1))));
  for (int i = 0; i < 3; ++i) {
    Vec3f f = VX::SpatialAudio::Normalize3(dirs[i]);
    Vec3f side = VX::SpatialAudio::Normalize3(Vec3f(0, 1, 0).Cross(f));
    Vec3f up = f.Cross(side);
    ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10 + i),
                                                     Placed(1, p.X, p.Y, p.Z, VxRoomID(), {f.x, f.y, f.z}, {up.x, up.y, up.z})));
    ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(20 + i), RoomWith(10 + i, 50), nullptr));
  }
  for (int repeat = 0; repeat < 2; ++repeat) {
    const VxAcousticRoom* r = t.db.GetRoom(p, rooms);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(VxRoomID(22), r->GetID());
    EXPECT_EQ(3u, rooms.Length());
    for (VxUInt64 id : {20ull, 21ull, 22ull}) EXPECT_NE(nullptr, rooms.Exists(VxRoomID(id))) << id;
  }
  // With room 22 gone the third ray exits first the room whose near face it meets more squarely,
  // agreeing with one of the first two rays: that pair wins the vote.
  ASSERT_EQ(VX_Success, t.db.DeleteRoom(VxRoomID(22)));
  ASSERT_EQ(VX_Success, t.db.RemoveGeometryInstance(VxSpatialAudioID(12)));
  Vec3f u2 = VX::SpatialAudio::Normalize3(dirs[2]);
  float c0 = VX::SpatialAudio::Normalize3(dirs[0]).Dot(u2), c1 = VX::SpatialAudio::Normalize3(dirs[1]).Dot(u2);
  const VxAcousticRoom* r = t.db.GetRoom(p, rooms);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(VxRoomID(c0 > c1 ? 20 : 21), r->GetID());
  EXPECT_EQ(2u, rooms.Length());
  rooms.Term();
}

// The nearest point of a room's boundary (its transmission-loss-0 triangles) in world space, with
// the room's ID; false, results unchanged, without an instance or without a boundary triangle.
TEST(VxSoundGeometry, ClosestPointToRoomUsesOnlyTheBoundaryTriangles) {
  Db t;
  VxUInt16 faces[6];
  Mesh withDoor;
  {
    Mesh probe;
    VxUInt16 solid = probe.Surface(1.0f), open = probe.Surface(0.0f);
    for (VxUInt16& f : faces) f = solid;
    faces[5] = open;  // z = sz
    withDoor = BoxMesh(2, 2, 2, faces);
    withDoor.surfs = probe.surfs;
  }
  ASSERT_EQ(VX_Success, t.Set(1, withDoor));
  ASSERT_EQ(VX_Success, t.Set(2, BoxMesh(2, 2, 2)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 10, 0, 0)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(11), Placed(2, 20, 0, 0)));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(5), RoomWith(10), nullptr));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(6), RoomWith(11), nullptr));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(7), VxRoomParams(), nullptr));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(8), RoomWith(99), nullptr));

  typedef DistanceToRoomZone<NoFilter> Calc;
  struct Case {
    VxVector64 pos;
    Vec3d expected;  // nearest point of the z = 2 face of the box at x = 10
  } cases[] = {
      {{11.0, 1.0, 0.5}, {11.0, 1.0, 2.0}},     // inside, below the door
      {{13.0, 1.0, 1.0}, {12.0, 1.0, 2.0}},     // beside the box: the door's edge
      {{11.5, 0.5, 5.0}, {11.5, 0.5, 2.0}},     // in front of the door
      {{8.0, -3.0, 4.0}, {10.0, 0.0, 2.0}},     // off a corner
  };
  for (const Case& c : cases) {
    Calc::Results res;
    ASSERT_TRUE(t.db.ComputeClosestPointToRoom<Calc>(c.pos, t.db.GetRoom(VxRoomID(5)), res));
    EXPECT_EQ(VxRoomID(5), res.roomID);
    EXPECT_NEAR(c.expected.x, res.point.x, 1e-5);
    EXPECT_NEAR(c.expected.y, res.point.y, 1e-5);
    EXPECT_NEAR(c.expected.z, res.point.z, 1e-5);
    Vec3d d = c.expected - Vec3d(c.pos.X, c.pos.Y, c.pos.Z);
    EXPECT_NEAR(std::sqrt(d.Dot(d)), res.Distance(), 1e-5);
  }
  for (VxUInt64 id : {6ull, 7ull, 8ull}) {  // no boundary triangle, no instance, unknown instance
    Calc::Results res;
    res.key = -1.0f;
    EXPECT_FALSE(t.db.ComputeClosestPointToRoom<Calc>(VxVector64{21, 1, 1}, t.db.GetRoom(VxRoomID(id)), res)) << id;
    EXPECT_EQ(-1.0f, res.key) << id;
  }
}

// A whole session (sets, instances in rooms, rooms, portals, a reverb zone, removals) with every
// allocation failing in turn: each call gives success or its failure result, never a crash,
// and Term leaves nothing charged (the memory scope's leak check).
TEST(VxSoundGeometry, EveryAllocationFailingInTurnOverASessionLeaksNothing) {
  bool bSucceeded = false;
  std::uint32_t call = 1;
  for (; call < 2000 && !bSucceeded; ++call) {
    ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
    MonitorScope monitor(4096);
    FailingMemHooks::Reset();
    Mesh box = BoxMesh(1, 1, 1);
    VxGeometryParams p1 = box.Params(), p2 = box.Params();
    FailingMemHooks::FailOnCall(call);
    {
      VxSoundGeometry db;
      std::vector<VXRESULT> results;
      // Every call runs even when Init failed: without a global scene each refuses cleanly.
      results.push_back(db.Init());
      {
        results.push_back(db.SetGeometry(VxSpatialAudioID(1), p1));
        results.push_back(db.SetGeometry(VxSpatialAudioID(2), p2));
        results.push_back(db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0, VxRoomID(5))));
        results.push_back(db.SetGeometryInstance(VxSpatialAudioID(11), Placed(2, 4, 0, 0, VxRoomID(6))));
        results.push_back(db.SetRoom(VxRoomID(5), RoomWith(10), "a"));
        results.push_back(db.SetRoom(VxRoomID(6), RoomWith(11), "b"));
        VxPortalParams portal;
        portal.FrontRoom = VxRoomID(5);
        portal.BackRoom = VxRoomID(7);
        results.push_back(db.SetPortal(VxSpatialAudioID(3), portal, "door"));
        results.push_back(db.SetReverbZone(VxRoomID(6), VxRoomID(5), 1.0f));
        VxSoundGeometry::RoomSet rooms;
        db.GetRoom(VxVector64{0.5, 0.5, 0.5}, rooms);
        rooms.Term();
        results.push_back(db.RemoveGeometryInstance(VxSpatialAudioID(10)));
        results.push_back(db.RemoveGeometry(VxSpatialAudioID(2)));
        results.push_back(db.DeleteRoom(VxRoomID(6)));
      }
      bool allOk = true;
      for (VXRESULT r : results) {
        EXPECT_TRUE(r == VX_Success || r == VX_InsufficientMemory || r == VX_Fail || r == VX_IDNotFound) << call;
        allOk = allOk && r == VX_Success;
      }
      bSucceeded = allOk && FailingMemHooks::FailedCalls() == 0;
      db.Term();
    }
    FailingMemHooks::Disarm();
  }
  EXPECT_TRUE(bSucceeded);
  EXPECT_GT(call, 100u);  // the session makes well over a hundred allocations
}

// A room's set re-sent open (a triangle short) can no longer contain anything: its instance
// leaves the room tree (a point inside it is outdoors) and stays in the instance tree; re-sent
// closed, the room is back.
TEST(VxSoundGeometry, ARoomSetResentOpenLeavesTheRoomTree) {
  Db t;
  ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(2, 2, 2)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0)));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(5), RoomWith(10), nullptr));
  VxSoundGeometry::RoomSet rooms;
  const VxVector64 inside{1.0, 1.0, 1.0};
  EXPECT_EQ(VxRoomID(5), t.db.GetRoom(inside, rooms)->GetID());
  Mesh open = BoxMesh(2, 2, 2);
  open.tris.pop_back();
  ASSERT_EQ(VX_Success, t.Set(1, open));
  const VxGeometryInstance* inst = t.db.GetGeometryInstance(VxSpatialAudioID(10));
  ASSERT_NE(nullptr, inst);
  EXPECT_FALSE(inst->m_bInRoomIndex);
  EXPECT_TRUE(inst->m_bInInstanceIndex);
  EXPECT_EQ(t.db.GetRoom(VxRoomID()), t.db.GetRoom(inside, rooms));
  EXPECT_EQ(0u, rooms.Length());
  ASSERT_EQ(VX_Success, t.Set(1, BoxMesh(2, 2, 2)));
  EXPECT_TRUE(inst->m_bInRoomIndex);
  EXPECT_EQ(VxRoomID(5), t.db.GetRoom(inside, rooms)->GetID());
  rooms.Term();
}

// Zone distances: the room instances of one reverb-zone hierarchy near a box give their nearest
// transition-face points, nearest first; other hierarchies give none. The box rooms (1 x 1 x 1)
// have a transparent top (z = 1); room 6 becomes a zone of room 5, room 7 stays apart.
TEST(VxSoundGeometry, ZoneDistancesFollowTheReverbZoneHierarchy) {
  Db t;
  Mesh box = BoxMesh(1, 1, 1);
  const VxUInt16 clear = box.Surface(0.0f);
  for (size_t i = 10; i < 12; ++i) box.tris[i].surface = clear;  // the face z = 1
  ASSERT_EQ(VX_Success, t.Set(1, box));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(10), Placed(1, 0, 0, 0)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(20), Placed(1, 3, 0, 0)));
  ASSERT_EQ(VX_Success, t.db.SetGeometryInstance(VxSpatialAudioID(30), Placed(1, 1.5, 0, 0)));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(5), RoomWith(10), nullptr));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(6), RoomWith(20), nullptr));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(7), RoomWith(30), nullptr));
  const VxGeometryInstance* i20 = t.db.GetGeometryInstance(VxSpatialAudioID(20));
  EXPECT_EQ(VxRoomID(6), i20->GetDescribedRoomHierarchyID());
  ASSERT_EQ(VX_Success, t.db.SetReverbZone(VxRoomID(6), VxRoomID(5), 1.0f));
  EXPECT_EQ(VxRoomID(5), i20->GetDescribedRoomHierarchyID());
  EXPECT_EQ(VxRoomID(5), t.db.GetGeometryInstance(VxSpatialAudioID(10))->GetDescribedRoomHierarchyID());
  EXPECT_EQ(VxRoomID(7), t.db.GetGeometryInstance(VxSpatialAudioID(30))->GetDescribedRoomHierarchyID());

  // Around (2, 0.5, 2), 2.5 each way: all three boxes are in reach.
  TBoundingBox<double> around;
  around.Update(Vec3d(-0.5, -2, -0.5));
  around.Update(Vec3d(4.5, 3, 4.5));
  struct Expect {
    VxRoomID room;
    float distanceSq;
  };
  auto run = [&](VxRoomID in_hierarchy) {
    DistanceToRoomZone<NoFilter> zone(around);
    for (const VxScene* s : {t.db.GetGlobalScene()}) s->DistanceToRoomZones(around, zone, in_hierarchy);
    std::vector<Expect> out;
    for (VxUInt32 i = 0; i < zone.GetResults().Length(); ++i)
      out.push_back({zone.GetResults()[i].roomID, zone.GetResults()[i].key});
    return out;
  };
  // From (2, 0.5, 2): the tops z = 1 of box 10 (x 0-1) at (1, 0.5, 1), d² = 2; of box 20 (x 3-4)
  // at (3, 0.5, 1), d² = 2; box 30 (x 1.5-2.5) is of hierarchy 7.
  std::vector<Expect> five = run(VxRoomID(5));
  ASSERT_EQ(2u, five.size());
  std::set<VxUInt64> rooms{five[0].room.id, five[1].room.id};
  EXPECT_EQ((std::set<VxUInt64>{5, 6}), rooms);
  EXPECT_NEAR(2.0f, five[0].distanceSq, 1e-5f);
  EXPECT_NEAR(2.0f, five[1].distanceSq, 1e-5f);
  std::vector<Expect> seven = run(VxRoomID(7));
  ASSERT_EQ(1u, seven.size());
  EXPECT_NEAR(1.0f, seven[0].distanceSq, 1e-5f);  // straight below, (2, 0.5, 1)
  EXPECT_TRUE(run(VxRoomID(6)).empty());           // 6 is no hierarchy of its own any more

  ASSERT_EQ(VX_Success, t.db.RemoveReverbZone(VxRoomID(6)));
  EXPECT_EQ(VxRoomID(6), i20->GetDescribedRoomHierarchyID());
  EXPECT_EQ(1u, run(VxRoomID(6)).size());

  // Deleting the parent re-roots its zone: the zone's instance is searched as its own hierarchy.
  ASSERT_EQ(VX_Success, t.db.SetReverbZone(VxRoomID(6), VxRoomID(5), 1.0f));
  EXPECT_EQ(VxRoomID(5), i20->GetDescribedRoomHierarchyID());
  ASSERT_EQ(VX_Success, t.db.DeleteRoom(VxRoomID(5)));
  EXPECT_EQ(VxRoomID(6), i20->GetDescribedRoomHierarchyID());
  EXPECT_EQ(1u, run(VxRoomID(6)).size());
}
