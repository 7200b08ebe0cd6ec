// The game's synchronous queries of game objects and states on a running engine: what the game
// set (positions, obstruction and occlusion, dry levels) is read back once a frame processed it;
// objects and groups the engine does not know answer their codes and the documented defaults.
#include <gtest/gtest.h>

#include "gameobjects/VxSoundEngineQuery.h"
#include "gamesync/VxGameSyncQuery.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineListeners.h"

namespace vxtest {
namespace {

using namespace VX::SoundEngine;

class ObjectQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_EQ(VX_Success, RegisterGameObj(kEmitter));
    ASSERT_EQ(VX_Success, RegisterGameObj(kListener));
    ASSERT_EQ(VX_Success, SetListeners(kEmitter, &kListener, 1));
  }
  static constexpr VxGameObjectID kEmitter = 10, kListener = 11, kUnknown = 99;
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
};

}  // namespace

TEST_F(ObjectQueries, WhatTheGameSetIsReadBack) {
  VxWorldTransform t;
  t.Set(VxVector64{1, 2, 3}, VxVector{1, 0, 0}, VxVector{0, 1, 0});
  ASSERT_EQ(VX_Success, SetPosition(kEmitter, t));
  ASSERT_EQ(VX_Success, SetObjectObstructionAndOcclusion(kEmitter, kListener, 0.25f, 0.75f));
  ASSERT_EQ(VX_Success, SetGameObjectOutputBusVolume(kEmitter, kListener, 0.5f));
  ASSERT_EQ(VX_Success, RenderAudio(true));
  VxWorldTransform got;
  ASSERT_EQ(VX_Success, Query::GetPosition(kEmitter, got));
  EXPECT_EQ(3.0, got.Position().Z);
  EXPECT_EQ(1.0f, got.OrientationFront().X);
  VxReal32 obstruction = -1, occlusion = -1, dry = -1;
  ASSERT_EQ(VX_Success, Query::GetObjectObstructionAndOcclusion(kEmitter, kListener, obstruction, occlusion));
  EXPECT_EQ(0.25f, obstruction);
  EXPECT_EQ(0.75f, occlusion);
  ASSERT_EQ(VX_Success, Query::GetGameObjectDryLevelValue(kEmitter, kListener, dry));
  EXPECT_EQ(0.5f, dry);
  // Toward a listener the game set nothing for: 0 and 0, and the full dry level.
  ASSERT_EQ(VX_Success, Query::GetObjectObstructionAndOcclusion(kEmitter, kUnknown, obstruction, occlusion));
  EXPECT_EQ(0.0f, obstruction);
  EXPECT_EQ(0.0f, occlusion);
  ASSERT_EQ(VX_Success, Query::GetGameObjectDryLevelValue(kEmitter, kUnknown, dry));
  EXPECT_EQ(1.0f, dry);
  EXPECT_FALSE(Query::GetIsGameObjectActive(kEmitter));  // plays nothing
  Query::GameObjectIDArray active;
  EXPECT_EQ(VX_Success, Query::GetActiveGameObjects(active));
  EXPECT_EQ(0u, active.Length());
  active.Term();
}

TEST_F(ObjectQueries, UnknownObjectsAndGroupsAnswerTheirCodes) {
  VxWorldTransform got;
  EXPECT_EQ(VX_IDNotFound, Query::GetPosition(kUnknown, got));
  VxReal32 a = -1, b = -1;
  EXPECT_EQ(VX_IDNotFound, Query::GetObjectObstructionAndOcclusion(kUnknown, kListener, a, b));
  EXPECT_EQ(VX_IDNotFound, Query::GetGameObjectDryLevelValue(kUnknown, kListener, a));
  EXPECT_FALSE(Query::GetIsGameObjectActive(kUnknown));
  VxUniqueID state = 0;
  EXPECT_EQ(VX_IDNotFound, Query::GetState(12345u, state));
  EXPECT_EQ(748895195u, state);  // the state named "none"
  EXPECT_EQ(VX_IDNotFound, Query::GetState("NoSuchGroup", state));
  EXPECT_EQ(0u, Query::GetEventIDFromPlayingID(4242));
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, Query::GetGameObjectFromPlayingID(4242));
}

}  // namespace vxtest
