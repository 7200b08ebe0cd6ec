// The direct paths of the portal tasks, in the chain of rooms 100–103 with doors 1–3 at x = 10,
// 20, 30 (no walls): between the listener or an emitter and a door of its room under the
// record's strict reach (measured to the door's nearest opening point); and between two doors of one room, with no reach. Each segment runs from its emitter end
// to the ray-trace position on the room's side.
#include <gtest/gtest.h>

#include "PathFixtures.h"
#include "spatial/VxSATasks.h"
#include "spatial/rooms/VxPortalToPortalMap.h"

using namespace vxtest;

namespace {

double Dist(const Vec3d& a, const Vec3d& b) {
  const Vec3d d = a - b;
  return std::sqrt(d.Dot(d));
}

void Put(PathChain& io_c, VxGameObjectID in_id, double x) {
  VxWorldTransform t;
  t.SetPosition(x, 0, 0);
  EXPECT_EQ(VX_Success, io_c.registry.reg.SetPosition(in_id, &t, 1, 0, in_id == 30 ? 2 : 1));
}

}  // namespace

TEST(VxSAPortalDirectPaths, ReachSideAndDoorTable) {
  PathChain c;
  EXPECT_NE(nullptr, c.registry.reg.GetObj(30)->GetOrCreateListener());
  c.pListenerCmpt->SetRooms(VxRoomID(100), VxRoomID(), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64());
  c.pEmitterCmpt->SetRooms(VxRoomID(103), VxRoomID(), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64());
  struct Row {
    const char* name;
    bool bListener;  // else the emitter, toward door 3 from room 103
    double x;        // where the end stands
    float reach;
    bool inRange, direct;
  } rows[] = {
      {"listener within reach", true, 5.0, 5.5f, true, true},
      {"listener exactly at reach", true, 5.0, 5.0f, false, false},
      {"emitter within reach", false, 35.0, 6.0f, true, true},
      {"emitter exactly at reach", false, 35.0, 5.0f, false, false},
      // (Before or behind a door tells only a door set in a wall: these have none.)
  };
  for (const Row& r : rows) {
    PortalPathsStruct rec(VxSpatialAudioID(r.bListener ? 1 : 3));
    rec.maxPathLength = r.reach;
    const VxAcousticPortal& door = *c.P(r.bListener ? 1 : 3);
    const VxAcousticRoom& room = *c.R(r.bListener ? 100 : 103);
    Vec3d end;
    bool bInRange;
    if (r.bListener) {
      Put(c, 30, r.x);
      c.pListener->UpdatePortalProjectedPosition(c.db);
      end = Vec3d(r.x, 0, 0);
      bInRange = ComputeListenerToPortalPath(*c.pListener, room, rec, door);
    } else {
      Put(c, 31, r.x);
      ASSERT_TRUE(c.pEmitter->UpdatePositionRecords());
      c.pEmitter->UpdatePortalProjectedPosition(c.db);
      end = Vec3d(r.x, 0, 0);
      bInRange = ComputeEmitterToPortalPath(*c.pEmitter, 0, room, rec, door);
    }
    EXPECT_EQ(r.inRange, bInRange) << r.name;
    EXPECT_EQ(!r.inRange, rec.segments.IsOutOfRange()) << r.name;
    EXPECT_FLOAT_EQ(r.reach, rec.segments.GetMaxAttenuationDistance()) << r.name;
    ASSERT_EQ(r.direct, rec.segments.HasDirectPath()) << r.name;
    if (r.direct) {
      const VxDiffractionPathSegment& s = rec.segments[0];
      EXPECT_EQ(0u, s.nodeCount);
      EXPECT_LT(Dist(end, s.emitterPos), 1e-9) << r.name;
      const Vec3d trace = door.GetRayTracePosition(door.IsRoomFrontOrBack(&room));
      EXPECT_LT(Dist(trace, s.listenerPos), 1e-9) << r.name;
      EXPECT_NEAR(r.bListener ? 10.0 : 30.0, trace.x, 0.5) << r.name;  // at the door
    }
  }

  // Across room 101 from door 1 to door 2: straight, however far.
  CVxDiffractionPathSegments across;
  const VxAcousticRoom& r101 = *c.R(101);
  EXPECT_TRUE(ComputePortalToPortalPath(*c.P(1), *c.P(2), r101, across));
  ASSERT_TRUE(across.HasDirectPath());
  EXPECT_LT(Dist(c.P(1)->GetRayTracePosition(c.P(1)->IsRoomFrontOrBack(&r101)), across[0].emitterPos), 1e-9);
  EXPECT_LT(Dist(c.P(2)->GetRayTracePosition(c.P(2)->IsRoomFrontOrBack(&r101)), across[0].listenerPos), 1e-9);
}
