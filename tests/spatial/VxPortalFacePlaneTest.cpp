// A door whose wall lies on one of its faces: the opening's plane sits on that face, so the side
// beyond the plane has no depth. A position on the plane there belongs wholly to that side's room
// (ratio 1), never a division of nothing by nothing; the other side shares as usual.
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryFixtures.h"
#include "spatial/VxScene.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

TEST(VxPortalFacePlane, APlaneOnTheBackFaceGivesTheBackRoomAllOfIt) {
  ScopedMemoryMgr mem;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  ASSERT_EQ(VX_Success, db.Init());
  ASSERT_EQ(VX_Success, db.SetRoom(VxRoomID(1), VxRoomParams(), "front"));
  ASSERT_EQ(VX_Success, db.SetRoom(VxRoomID(2), VxRoomParams(), "back"));
  Mesh m;
  AddWall(m, -0.5f);  // the door's back face (half depth 0.5, facing +z)
  VxGeometryParams p = m.Params();
  ASSERT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(1), p));
  VxGeometryInstanceParams ip;
  ip.GeometrySetID = VxSpatialAudioID(1);
  ASSERT_EQ(VX_Success, db.SetGeometryInstance(VxSpatialAudioID(10), ip));
  ASSERT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(3), DoorAt(0.0, 1.5, 1.0f, 1.5f), "door"));
  VxAcousticPortal* d = db.GetPortal(VxSpatialAudioID(3));
  db.GetGlobalScene()->ConnectPortal(d, true, true);
  ASSERT_NE(nullptr, d->GetEdgeGeometry(0));
  ASSERT_EQ(0.0f, d->GetCalculatedPlaneCenter().depthRatio);

  struct Case {
    double z;
    VxUInt64 room;
    float ratio;
  } cases[] = {
      {-0.5, 2, 1.0f},   // on the plane, on the side without depth
      {0.0, 1, 0.75f},   // half way across the front side's depth
      {0.5, 1, 1.0f},    // the front face
  };
  for (const Case& c : cases) {
    VxAcousticRoom* pRoom = db.GetRoom(VxRoomID(1));
    VxAcousticRoom* pOther = nullptr;
    float ratio = -1.0f, dist = -1.0f;
    ASSERT_TRUE(d->GetTransitionRoom({0.0, 1.5, c.z}, pRoom, pOther, ratio, dist)) << c.z;
    ASSERT_NE(nullptr, pRoom);
    EXPECT_EQ(VxRoomID(c.room), pRoom->GetID()) << c.z;
    EXPECT_FLOAT_EQ(c.ratio, ratio) << c.z;
  }
}

}  // namespace
