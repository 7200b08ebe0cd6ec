// The music renderer's life with the sound engine: its settings, the frame callback that Term
// removes while the renderer lives on until the sound engine ends, the handlers it installs,
// the state handler's answer when nothing delays a change, the recap item, and every allocation
// failure of its start.
#include <gtest/gtest.h>

#include <cstring>

#include "gamesync/VxStateMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "music/VxMusicEngine.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxUnloadHandlers.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

TEST(VxMusicEngineInit, DefaultsAndStartWithTheSoundEngine) {
  VxMusicSettings settings;
  settings.fStreamingLookAheadRatio = 0.0f;
  VX::MusicEngine::GetDefaultInitSettings(settings);
  EXPECT_FLOAT_EQ(1.0f, settings.fStreamingLookAheadRatio);

  ScopedMemoryMgr memory;
  // The renderer registers with the sound engine: not before it runs.
  EXPECT_EQ(VX_Fail, VX::MusicEngine::Init(&settings));
  EXPECT_FALSE(VX::MusicEngine::IsInitialized());
  EXPECT_EQ(nullptr, g_pExternalStateHandler);
  FakeStreamMgr stream;
  {
    ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    settings.fStreamingLookAheadRatio = 0.5f;
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(&settings));
    ASSERT_NE(nullptr, VX::MusicEngine::GetSettings());
    EXPECT_FLOAT_EQ(0.5f, VX::MusicEngine::GetSettings()->fStreamingLookAheadRatio);
    EXPECT_EQ(&CVxMusicRenderer::SetState, g_pExternalStateHandler);
    EXPECT_EQ(&CVxMusicRenderer::HandleProfiling, g_pExternalProfileHandlerCallback);
    // Term stops the frame only: the renderer stays until the sound engine ends.
    VX::MusicEngine::Term();
    EXPECT_TRUE(VX::MusicEngine::IsInitialized());
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
    EXPECT_FLOAT_EQ(1.0f, VX::MusicEngine::GetSettings()->fStreamingLookAheadRatio);
  }
  // The sound engine's Term ended the music engine and took its handlers away (the memory
  // manager finds no leak).
  EXPECT_FALSE(VX::MusicEngine::IsInitialized());
  EXPECT_EQ(nullptr, g_pExternalStateHandler);
  EXPECT_EQ(nullptr, g_pExternalProfileHandlerCallback);
  VX::MusicEngine::Term();
}

TEST(VxMusicEngineInit, AllocationFailuresGiveFailAndLeaveNothingButARecapFailure) {
  ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
  FakeStreamMgr stream;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  bool bSawRecapFailure = false;
  std::uint32_t call = 1;
  for (;; ++call) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const VXRESULT eRes = VX::MusicEngine::Init(nullptr);
    const std::uint32_t uCalls = FailingMemHooks::AllocCalls();
    FailingMemHooks::Disarm();
    if (eRes == VX_Success && uCalls < call) break;  // no allocation was refused
    ASSERT_NE(VX_Success, eRes) << call;
    if (VX::MusicEngine::IsInitialized()) {
      // Only the recap's registration fails this way: everything before it stays installed.
      bSawRecapFailure = true;
      EXPECT_EQ(&CVxMusicRenderer::SetState, g_pExternalStateHandler) << call;
      // The sound engine's own termination will end it; here it is ended by hand to go on.
      CVxMusicRenderer::DestroyMusicRenderer(nullptr, VxGlobalCallbackLocation_Term, nullptr);
      VX::MusicEngine::UnregisterCallbacks();
      VX::SoundEngine::UnregisterGlobalCallback(CVxMusicRenderer::DestroyMusicRenderer, VxGlobalCallbackLocation_Term);
    } else {
      EXPECT_EQ(nullptr, g_pExternalStateHandler) << call;
    }
    ASSERT_LT(call, 50u);
  }
  EXPECT_GT(call, 1u);  // at least the pending state records allocate
  EXPECT_TRUE(VX::MusicEngine::IsInitialized());
  (void)bSawRecapFailure;
}

class MusicRendererFrame : public OfflineEngineTest {
 protected:
  void SetUp() override {
    OfflineEngineTest::SetUp();
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  }
};

TEST_F(MusicRendererFrame, AParameterNotificationIsTakenByTheNextFrameWhileTheFrameRuns) {
  CVxMusicRenderer::MusicNotification(true);
  EXPECT_TRUE(CVxMusicRenderer::MustNotify());
  EXPECT_TRUE(CVxMusicRenderer::IsLiveEdit());
  CVxMusicRenderer::NotifyEditDirty();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_FALSE(CVxMusicRenderer::MustNotify());
  EXPECT_FALSE(CVxMusicRenderer::IsLiveEdit());
  EXPECT_FALSE(CVxMusicRenderer::IsEditDirty());
  // After Term no music frame runs: the notification waits.
  VX::MusicEngine::Term();
  CVxMusicRenderer::MusicNotification(false);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(CVxMusicRenderer::MustNotify());
  // Started again, the frame runs once a buffer (not twice: the flag is cleared by one pass).
  ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_FALSE(CVxMusicRenderer::MustNotify());
}

TEST_F(MusicRendererFrame, AStateChangeWithNoMusicPlayingIsAppliedAtOnce) {
  EXPECT_FALSE(CVxMusicRenderer::SetState(11, 12));
  EXPECT_EQ(0u, CVxMusicRenderer::NumPendingStateChanges());
}

TEST_F(MusicRendererFrame, TheRecapCarriesTheSettingsOnlyWhenBothFilterBitsAreSet) {
  VxMonitor* pMonitor = VxMonitor::Instance();
  ASSERT_NE(nullptr, pMonitor);
  VxMusicSettings settings = {0.75f};
  ASSERT_EQ(VX_Success, VX::MusicEngine::Init(&settings));
  struct Case {
    VxUInt64 mask;
    size_t items;
  } cases[] = {
      {VxMonitorData::TypeBit(55), 0},
      {VxMonitorData::TypeBit(53), 0},
      {VxMonitorData::TypeBit(55) | VxMonitorData::TypeBit(53), 1},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    pMonitor->Register(&sink, c.mask);
    pMonitor->DispatchAll();  // what registering itself posts
    const size_t before = sink.Items(55).size();
    CVxMusicRenderer::MonitorRecap(nullptr, VxGlobalCallbackLocation_MonitorRecap, nullptr);
    pMonitor->DispatchAll();
    auto items = sink.Items(55);
    pMonitor->Unregister(&sink);
    items.erase(items.begin(), items.begin() + before);
    ASSERT_EQ(c.items, items.size()) << c.mask;
    if (!items.empty()) {
      ASSERT_EQ(CVxMusicRenderer::kRecapItemSize, items[0].size());
      EXPECT_EQ(4, items[0][1]) << "the music settings' snapshot kind";
      VxReal32 f = 0;
      std::memcpy(&f, items[0].data() + 4, sizeof f);
      EXPECT_FLOAT_EQ(0.75f, f);
    }
  }
}

TEST(VxMusicTransportFilter, ObjectAndPlayingIDFilters) {
  const CVxRegisteredObj* a = reinterpret_cast<const CVxRegisteredObj*>(0x10);
  const CVxRegisteredObj* b = reinterpret_cast<const CVxRegisteredObj*>(0x20);
  struct Case {
    const CVxRegisteredObj* filterObj;
    VxPlayingID filterID;
    bool taken;
  } cases[] = {{nullptr, 0, true}, {a, 0, true}, {b, 0, false}, {nullptr, 7, true}, {nullptr, 8, false}, {a, 7, true}, {a, 8, false}};
  for (const Case& c : cases) EXPECT_EQ(c.taken, CheckObjAndPlayingID(c.filterObj, a, c.filterID, 7));
}
