// The database's read-only queries from eight threads at once (the spatial-audio jobs' pattern):
// the room containing a point, the nearest boundary point of a room, and rays through a portal's
// opening give exactly the single-thread answers. Run under TSan by the concurrency label.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxSoundGeometry.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// Answers only whether something is in the way: returning true ends the search at the first hit,
// so which triangle was met does not matter.
struct Blocker : TriangleIntersector<Blocker, NoFilter> {
  Blocker(const Vec3d& o, const Vec3f& d) : TriangleIntersector<Blocker, NoFilter>(o, d, NoFilter()) {}
  void OnBeginGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f&, float) { return true; }
  void OnEndGeometryInstance() {}
};

struct Answer {
  VxUInt64 room;
  VxUInt32 numRooms;
  bool closest;
  double cx, cy, cz;
  bool blocked;
  // The doubles are compared without tolerance, since the same query on unchanged data must repeat
  // to the last bit.
  bool operator==(const Answer& o) const {
    return room == o.room && numRooms == o.numRooms && closest == o.closest && cx == o.cx && cy == o.cy && cz == o.cz &&
           blocked == o.blocked;
  }
};

}  // namespace

TEST(VxSoundGeometryConcurrency, ReadOnlyQueriesFromEightThreadsMatchOneThread) {
  // Declared before the database so that it is destroyed after it.
  ScopedMemoryMgr mem;
  MonitorScope monitor(4096);
  VxSoundGeometry db;
  ASSERT_EQ(VX_Success, db.Init());
  Mesh box = BoxMesh(4, 3, 4);
  VxUInt16 open = box.Surface(0.0f);
  box.tris[10].surface = box.tris[11].surface = open;  // the z = 4 face lets sound through
  VxGeometryParams p = box.Params();
  ASSERT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(1), p));
  for (int i = 0; i < 3; ++i) {
    VxGeometryInstanceParams ip;
    ip.GeometrySetID = VxSpatialAudioID(1);
    // Each room is 4 wide and starts 3 after the last, so they span x 0-4, 3-7 and 6-10 and share
    // x 3-4 and 6-7.
    ip.PositionAndOrientation.SetPosition(3.0 * i, 0.0, 0.0);  // overlapping rooms
    ASSERT_EQ(VX_Success, db.SetGeometryInstance(VxSpatialAudioID(10 + i), ip));
    VxRoomParams rp;
    rp.GeometryInstanceID = VxSpatialAudioID(10 + i);
    rp.RoomPriority = 10 + 10 * i;
    ASSERT_EQ(VX_Success, db.SetRoom(VxRoomID(20 + i), rp, nullptr));
  }
  VxPortalParams door;
  door.Transform.SetPosition(1.0, 1.0, 0.0);  // cut into the solid z = 0 face
  door.Extent.halfWidth = 0.5f;
  door.Extent.halfHeight = 1.0f;
  door.Extent.halfDepth = 0.25f;
  door.FrontRoom = VxRoomID();
  door.BackRoom = VxRoomID(20);
  ASSERT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(3), door, nullptr));
  for (VxScene* s = db.FirstScene(); s; s = s->pNextItem) s->ConnectPortal(db.GetPortal(VxSpatialAudioID(3)), true, true);

  std::mt19937 rng(5);
  std::uniform_real_distribution<double> ux(-1.0, 11.0), uy(-1.0, 4.0), uz(-1.0, 5.0);
  std::vector<VxVector64> points(300);
  for (auto& pt : points) pt = VxVector64{ux(rng), uy(rng), uz(rng)};
  // Every object a query writes to is local to the call; the shared database is only read, so
  // threads can run this at once.
  auto answer = [&](const VxVector64& pt) {
    Answer a{};
    VxSoundGeometry::RoomSet rooms;
    const VxAcousticRoom* r = db.GetRoom(pt, rooms);
    a.room = r ? r->GetID().id : 0;
    a.numRooms = rooms.Length();
    rooms.Term();
    DistanceToRoomZone<NoFilter>::Results res;
    // Room 21, the middle one, is asked for at every point, whether or not the point lies in it.
    a.closest = db.ComputeClosestPointToRoom<DistanceToRoomZone<NoFilter>>(pt, db.GetRoom(VxRoomID(21)), res);
    a.cx = res.point.x;
    a.cy = res.point.y;
    a.cz = res.point.z;
    // The point's own Z is ignored: the ray runs from z = 2 to z = -2 and meets the face halfway.
    Blocker b(Vec3d(pt.X, pt.Y, 2.0), Vec3f(0, 0, -4));  // through the z = 0 face, or the door
    b.SearchInstance(db.GetGeometryInstance(VxSpatialAudioID(10)));
    a.blocked = b.HasHit();
    return a;
  };
  std::vector<Answer> expected;
  for (const auto& pt : points) expected.push_back(answer(pt));
  // One counter per thread, sized beforehand, so no two threads write the same element and no lock
  // is needed.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < points.size(); ++i) {
          // Thread 1 starts at point 37 and thread 7 at 259, so the threads work on different
          // points, yet each round still covers all 300.
          size_t k = (i + 37 * t) % points.size();
          if (!(answer(points[k]) == expected[k])) ++mismatches[t];
        }
    });
  // The counters may be read only after every thread has ended.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(0, mismatches[t]) << t;
  // The answers are not all alike: the fixture exercises each outcome.
  int inRoom = 0, blocked = 0, throughDoor = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Answer& a = expected[i];
    inRoom += a.room != ~0ull && a.numRooms > 0;
    blocked += a.blocked;
    // These limits are the portal's centre (1, 1) plus and minus its half width 0.5 and half
    // height 1. Rays that miss the box are unblocked too, hence the test.
    bool inDoor = points[i].X > 0.5 && points[i].X < 1.5 && points[i].Y > 0.0 && points[i].Y < 2.0;
    throughDoor += inDoor && !a.blocked;
  }
  EXPECT_GT(inRoom, 20);
  EXPECT_GT(blocked, 20);
  EXPECT_GT(throughDoor, 2);
  db.Term();
}
