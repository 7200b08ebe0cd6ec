// The frame update keeps the rooms' own game objects for the listener: a room an emitter stands
// in has its object active after the frame, and loses it the frame after the emitter leaves.
#include <gtest/gtest.h>

#include "OneEmitterScene.h"
#include "spatial/VxSpatialAudioComponents.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

TEST_F(OneEmitterScene, TheRoomAnEmitterOccupiesIsHeardThroughItsGameObjectUntilTheEmitterLeaves) {
  VxRoomParams room;
  ASSERT_EQ(VX_Success, SA::SetRoom(5, room));
  ASSERT_EQ(VX_Success, SA::SetRoom(6, room));
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(1, 6));
  ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(2, 5));
  Frame();
  Frame();
  CVxSpatialAudioListener* pListener = Obj(1)->GetComponent<CVxSpatialAudioListener>();
  ASSERT_NE(nullptr, pListener);
  VxRoomGameObjectMgmt& mgmt = pListener->GetRoomGameObjects();
  EXPECT_TRUE(mgmt.IsActive(5)) << "the emitter's room";
  EXPECT_NE(nullptr, Obj(5)) << "registered as a game object of its own";

  ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(2, 6));
  Frame();
  Frame();
  EXPECT_FALSE(mgmt.IsActive(5)) << "released once no emitter stands in it";
  EXPECT_EQ(nullptr, Obj(5)) << "and unregistered at the end of that frame, nothing holding it";
  EXPECT_TRUE(mgmt.IsActive(6));
  EXPECT_NE(nullptr, Obj(6));
}

// A room that keeps its game object registered holds it: the end of the frame leaves it be.
TEST_F(OneEmitterScene, ARoomKeepingItsObjectRegisteredIsNeverCollected) {
  VxRoomParams kept;
  kept.KeepRegistered = true;
  ASSERT_EQ(VX_Success, SA::SetRoom(5, kept));
  MakeEmitter();
  Frame();
  Frame();
  EXPECT_NE(nullptr, Obj(5));
}
