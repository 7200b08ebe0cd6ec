// Public calls through the queue to their handlers, the call frame's refusals, and the frame's
// buffers-to-render arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

class SoundEngineCalls : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
};

TEST_F(SoundEngineCalls, CallsBeforeInitAreRefusedWithCode205) {
  ReportRecorder reports;
  EXPECT_EQ(VX_NotInitialized, VX::SoundEngine::SetRTPCValue(1u, 0.5f));
  EXPECT_EQ(VX_NotInitialized, VX::SoundEngine::RegisterGameObj(5));
  EXPECT_EQ(VX_NotInitialized, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(reports.Saw(205, "SetRTPCValue"));
  EXPECT_TRUE(reports.Saw(205, "RegisterGameObj"));
  EXPECT_TRUE(reports.Saw(205, "RenderAudio"));
}

TEST_F(SoundEngineCalls, RecordsReachTheirManagersAndNamesAreHashed) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(100, "hero"));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue("Health", 0.25f, 100));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(77u, 3.0f));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch("Surface", "Gravel", 100));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetState("Music", "Calm"));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(100);
  ASSERT_NE(nullptr, pObj);
  VxReal32 f = 0;
  // "Health" hashes like its lower-case form.
  ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_GameParameter, VX::SoundEngine::GetIDFromString("health")),
                                       VxRTPCKey(pObj), f));
  EXPECT_EQ(0.25f, f);
  ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_GameParameter, 77), VxRTPCKey(), f));
  EXPECT_EQ(3.0f, f);
  ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_Switch, VX::SoundEngine::GetIDFromString("surface")),
                                       VxRTPCKey(pObj), f));
  EXPECT_EQ((VxReal32)VX::SoundEngine::GetIDFromString("gravel"), f);
  EXPECT_EQ(VX::SoundEngine::GetIDFromString("calm"), g_pStateMgr->GetState(VX::SoundEngine::GetIDFromString("music")));
}

TEST_F(SoundEngineCalls, UnregisteredGameObjectIsReportedWithCode57AndSkipped) {
  ScopedEngine engine;
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(1u, 2u, 999));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(3u, 1.0f, 999));
  ASSERT_EQ(VX_Success, VX::SoundEngine::PostTrigger(4u, 999));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(reports.Saw(57, "SetSwitch"));
  EXPECT_TRUE(reports.Saw(57, "SetRTPCValue"));
  EXPECT_TRUE(reports.Saw(57, "PostTrigger"));
  EXPECT_EQ(0u, g_pStateMgr->GetTriggerCount());
  for (const Report& r : reports.All()) {
    if (r.code == 57) {
      EXPECT_EQ(999u, r.gameObj);
    }
  }
}

TEST_F(SoundEngineCalls, FrameRefusesBadInput) {
  ScopedEngine engine;
  ReportRecorder reports;
  const VxReal32 nan = std::numeric_limits<VxReal32>::quiet_NaN();
  const VxReal32 inf = std::numeric_limits<VxReal32>::infinity();
  EXPECT_EQ(VX_InvalidFloatValue, VX::SoundEngine::SetRTPCValue(1u, nan));
  EXPECT_TRUE(reports.Saw(181, "in_value", "VX::SoundEngine::SetRTPCValue"));
  EXPECT_EQ(VX_InvalidFloatValue, VX::SoundEngine::SetScalingFactor(5, inf));
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::SetScalingFactor(5, -1.0f));
  EXPECT_TRUE(reports.Saw(195, "in_fAttenuationScalingFactor", "VX::SoundEngine::SetScalingFactor"));
  VxWorldTransform t;
  t.SetPosition(nan, 0, 0);
  EXPECT_EQ(VX_InvalidFloatValue, VX::SoundEngine::SetPosition(5, t));
  EXPECT_EQ(VX_InvalidID, VX::SoundEngine::SetState(nullptr, "x"));
  EXPECT_TRUE(reports.Saw(195, "in_pszStateGroup"));
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::UnregisterGameObj(VX_INVALID_GAME_OBJECT));
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());  // nothing refused was queued
}

TEST_F(SoundEngineCalls, PlayingIDsAreUniqueAndNeverZero) {
  const VxPlayingID a = VX::SoundEngine::GetNewPlayingID();
  const VxPlayingID b = VX::SoundEngine::GetNewPlayingID();
  EXPECT_NE(0u, a);
  EXPECT_GT(b, a);
}

// Offline rendering at 48 kHz, 512 samples and 16 ms per frame is 1.5 buffers a pass: the carried
// fraction alternates 1 and 2 buffers, and the queue is drained once per buffer plus once.
TEST_F(SoundEngineCalls, OfflineRenderingCarriesTheFraction) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(0.016f));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const double perPass = 48000.0 * 0.016 / 512.0;  // reference: 1.5
  // The pass that enabled offline rendering already rendered with the new pace (its records change
  // the device set-up, so that pass recomputes its buffers) and carried its fraction.
  double carried = perPass - std::floor(perPass);
  std::vector<int> expected, got;
  for (int i = 0; i < 6; ++i) {
    const VxUInt32 before = CVxLEngine::GetBuffersRendered();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    got.push_back((int)(CVxLEngine::GetBuffersRendered() - before));
    carried += perPass;
    expected.push_back((int)std::floor(carried));
    carried -= std::floor(carried);
  }
  EXPECT_EQ(expected, got);
}

TEST_F(SoundEngineCalls, SynchronousRenderAudioRendersOneBufferPerPassAndMessagesOnlyNone) {
  ScopedEngine engine;
  const VxUInt32 t0 = g_pAudioMgr->GetBufferTick();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(t0 + 2, g_pAudioMgr->GetBufferTick());
  VX::SoundEngine::ProcessMessageQueue();  // without offline rendering: closes the batch only
  EXPECT_EQ(t0 + 2, g_pAudioMgr->GetBufferTick());
}

}  // namespace
