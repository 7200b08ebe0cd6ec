// The spatial-audio emitter and listener components (kinds 7 and 8) on a registered object, and
// the flag that says spatial audio runs.
#include <gtest/gtest.h>

#include "gameobjects/VxRegistryMgr.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/soundengine/SoundEngineFixture.h"

// Takes one registered object through creating, finding and deleting its components by type, then
// brings an engine up and down around the global flag.
TEST(VxSpatialAudioComponents, MadeOnceInTheirSlotsAndDeletedEarly) {
  vxtest::ScopedMemoryMgr mem;
  CVxRegistryMgr reg;
  ASSERT_EQ(VX_Success, reg.Init());
  ASSERT_EQ(VX_Success, reg.RegisterObject(5, nullptr));
  CVxRegisteredObj* p = reg.GetObj(5);
  CVxSpatialAudioEmitter* pEmitter = p->CreateComponent<CVxSpatialAudioEmitter>();
  ASSERT_NE(nullptr, pEmitter);
  // A second create hands back the component already in the slot, so pointers taken earlier stay
  // good.
  EXPECT_EQ(pEmitter, p->CreateComponent<CVxSpatialAudioEmitter>());
  EXPECT_TRUE(p->HasComponent(7));
  // Filling slot 7 leaves slot 8 empty, and looking up an empty slot gives null.
  EXPECT_EQ(nullptr, reg.GetGameObjComponent<CVxSpatialAudioListener>(5));
  ASSERT_NE(nullptr, reg.CreateGameObjComponent<CVxSpatialAudioListener>(5));
  EXPECT_TRUE(p->HasComponent(8));
  EXPECT_EQ(p, pEmitter->GetOwner());
  // Spatial audio may take them off before the object goes.
  EXPECT_TRUE(p->DeleteComponent<CVxSpatialAudioEmitter>());
  EXPECT_FALSE(p->HasComponent(7));
  // The slot is already empty, so a repeated delete reports false.
  EXPECT_FALSE(p->DeleteComponent<CVxSpatialAudioEmitter>());
  reg.Term();
}

TEST(VxSpatialAudioComponents, TheRunningFlagFollowsTheInstance) {
  vxtest::ScopedMemoryMgr mem;
  vxtest::FakeStreamMgr stream;
  // The flag is global: a earlier test that left it set would fail here.
  EXPECT_FALSE(g_bSpatialAudioInitialized);
  {
    // The inner scope destroys the engine before the last check, while the stream and memory
    // managers still exist.
    vxtest::ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    ASSERT_EQ(VX_Success, VX::SpatialAudio::Init(VxSpatialAudioInitSettings()));
    EXPECT_TRUE(g_bSpatialAudioInitialized);
  }
  EXPECT_FALSE(g_bSpatialAudioInitialized);
}
