// An engine running for each test with spatial audio started; frames render on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/soundengine/SoundEngineFixture.h"

namespace vxtest {

inline CVxRegisteredObj* Obj(VxGameObjectID in_id) { return g_pRegistryMgr->GetObj(in_id); }

// An engine with spatial audio started; frames render on the test's thread.
class SpatialAudioApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, engine.Result());
    ASSERT_EQ(VX_Success, VX::SpatialAudio::Init(VxSpatialAudioInitSettings()));
    reports.reset(new ReportRecorder());
  }
  void TearDown() override { reports.reset(); }
  void Frame() { VX::SoundEngine::RenderAudio(); }
  void Register(VxGameObjectID in_id) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(in_id));
    Frame();
  }
  const VxSoundGeometry& Geo() { return VX::SpatialAudio::g_pInstance->GetGeometryConst(); }

  ScopedMemoryMgr memory{ScopedMemoryMgr::Hooks_Failing};
  FakeStreamMgr stream;
  ScopedEngine engine;
  std::unique_ptr<ReportRecorder> reports;
};


}  // namespace vxtest
