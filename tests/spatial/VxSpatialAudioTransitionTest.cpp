// Room assignment inside a portal's transition region: the portal's rooms and share, found from
// the room's own portals, and kept next frame while the object is still inside that portal's
// transition even when the room found is not one of the portal's.
#include <gtest/gtest.h>

#include "GeometryFixtures.h"
#include "SpatialAudioEngineFixture.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioRooms.h"
#include "spatial/rooms/VxAcousticRoom.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

TEST_F(SpatialAudioApi, InAPortalsTransitionItsRoomsWin) {
  Register(2);
  VxRoomParams room;
  for (VxUInt64 id : {1, 2, 3}) ASSERT_EQ(VX_Success, SA::SetRoom(id, room));
  // Faces +z, room 1 in front, room 2 behind, half depth 0.5.
  ASSERT_EQ(VX_Success, SA::SetPortal(10, DoorAt(0, 0, 1, 1)));
  Frame();
  CVxSpatialAudioComponent* pCmpt = Obj(2)->CreateComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pCmpt);
  VxAcousticRoom* pA = nullptr;
  VxAcousticRoom* pB = nullptr;

  struct Row {
    VxVector64 pos;
    VxUInt64 roomA, roomB;
    float ratio;
  } rows[] = {
      // A quarter of the depth behind the centre: the back room's side, 1 - (0.25 / 0.5) / 2.
      {{0.2, 0.3, -0.25}, 2, 1, 0.75f},
      // At the front face: all the front room's.
      {{0.2, 0.3, 0.5}, 1, 2, 1.0f},
  };
  for (const Row& r : rows) {
    pCmpt->SetCurrentRoom(1);  // the object's room is the front room
    UpdateComponentRooms(Geo(), *pCmpt, r.pos, pA, pB);
    ASSERT_NE(nullptr, pA) << r.pos.Z;
    EXPECT_EQ(VxRoomID(r.roomA), pCmpt->GetActiveRoom()) << r.pos.Z;
    EXPECT_EQ(VxRoomID(r.roomB), pCmpt->GetTransitionRoom()) << r.pos.Z;
    EXPECT_EQ(VxSpatialAudioID(10), pCmpt->GetPortal()) << r.pos.Z;
    EXPECT_FLOAT_EQ(r.ratio, pCmpt->GetTransitionRatio()) << r.pos.Z;
  }

  // Assigned to a room the portal does not connect, still inside last frame's portal: the
  // portal's rooms and share stay.
  pCmpt->SetCurrentRoom(1);
  UpdateComponentRooms(Geo(), *pCmpt, VxVector64{0.2, 0.3, -0.25}, pA, pB);
  pCmpt->SetCurrentRoom(3);
  UpdateComponentRooms(Geo(), *pCmpt, VxVector64{0.2, 0.3, -0.25}, pA, pB);
  EXPECT_EQ(VxRoomID(2), pCmpt->GetActiveRoom());
  EXPECT_EQ(VxRoomID(1), pCmpt->GetTransitionRoom());
  EXPECT_FLOAT_EQ(0.75f, pCmpt->GetTransitionRatio());

  // Out of the region: room 3 alone, no portal.
  UpdateComponentRooms(Geo(), *pCmpt, VxVector64{0.2, 0.3, -4.0}, pA, pB);
  EXPECT_EQ(VxRoomID(3), pCmpt->GetActiveRoom());
  EXPECT_FALSE(pCmpt->GetPortal().IsValid());
  EXPECT_FLOAT_EQ(1.0f, pCmpt->GetTransitionRatio());
}
