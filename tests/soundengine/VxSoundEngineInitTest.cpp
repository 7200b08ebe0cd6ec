#include <gtest/gtest.h>

#include "bank/VxBankMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "tests/soundengine/SoundEngineFixture.h"

#include <thread>

using namespace vxtest;

TEST(VxSoundEngineInit, NeedsMemoryManagerThenStreamManager) {
  ASSERT_FALSE(VX::MemoryMgr::IsInitialized());
  EXPECT_EQ(VX_MemManagerNotInitialized, VX::SoundEngine::Init(nullptr, nullptr));
  ScopedMemoryMgr mem;
  EXPECT_EQ(VX_StreamMgrNotInitialized, VX::SoundEngine::Init(nullptr, nullptr));
  EXPECT_FALSE(VX::SoundEngine::IsInitialized());
  EXPECT_EQ(nullptr, g_pIndex);
}

TEST(VxSoundEngineInit, DefaultsStartEveryManagerAndTheAudioThread) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(nullptr, nullptr));
  EXPECT_TRUE(VX::SoundEngine::IsInitialized());
  ASSERT_NE(nullptr, g_pAudioMgr);
  EXPECT_NE(VX_NULL_THREAD, g_pAudioMgr->AudioThread().GetAudioThreadID());
  EXPECT_NE(nullptr, g_pIndex);
  EXPECT_NE(nullptr, g_pRegistryMgr);
  EXPECT_TRUE(g_pBankManager->HasThread());
  EXPECT_TRUE(VX::JobMgr::IsInitialized());
  EXPECT_NE(nullptr, VxMonitor::Get());
  VX::SoundEngine::Term();
  EXPECT_FALSE(VX::SoundEngine::IsInitialized());
  EXPECT_EQ(nullptr, g_pAudioMgr);
  EXPECT_EQ(nullptr, g_pIndex);
  EXPECT_EQ(nullptr, VxMonitor::Get());  // the monitor goes last
  EXPECT_FALSE(VX::JobMgr::IsInitialized());
  VX::SoundEngine::Term();  // a second Term does nothing harmful
}

TEST(VxSoundEngineInit, SecondInitIsRefusedWithCode201) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ReportRecorder reports;
  AssertRecorder rec;
  VxInitSettings other = SyncSettings(1024);
  EXPECT_EQ(VX_AlreadyInitialized, VX::SoundEngine::Init(&other, nullptr));
  EXPECT_TRUE(rec.Saw("!s_bInitialized || !\"SoundEngine::Init should be called only once\""));
  EXPECT_EQ(1u, reports.CountOf(201));
  EXPECT_TRUE(VX::SoundEngine::IsInitialized());
  EXPECT_EQ(262144u, g_pAudioMgr->Queue().GetMaxQueueSize());  // first settings kept
}

TEST(VxSoundEngineInit, CallerRecordGetsEffectiveSettingsAndNoBankThread) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings s = SyncSettings();
  s.uNumSamplesPerFrame = 1024;
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
  EXPECT_EQ(1024u, s.uNumSamplesPerFrame);
  EXPECT_FALSE(g_pBankManager->HasThread());
  EXPECT_EQ(VX_NULL_THREAD, g_pAudioMgr->AudioThread().GetAudioThreadID());
  VX::SoundEngine::Term();
}

TEST(VxSoundEngineInit, QueueAllocationFailureUndoesEverything) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings s = SyncSettings(0);  // no queue can be made
  EXPECT_EQ(VX_Fail, VX::SoundEngine::Init(&s, nullptr));
  EXPECT_FALSE(VX::SoundEngine::IsInitialized());
  EXPECT_EQ(nullptr, g_pAudioMgr);
  EXPECT_EQ(nullptr, g_pIndex);
  EXPECT_EQ(nullptr, VxMonitor::Get());
}

// An audio thread that cannot start fails Init, and the engine is left uninitialised and empty
// (rather than marked initialised with half its threads).
TEST(VxSoundEngineInit, AudioThreadFailureLeavesEngineUninitialised) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings s = SyncSettings();
  s.bUseAudioThread = true;
  VxPlatformInitSettings p;
  VX::SoundEngine::GetDefaultPlatformInitSettings(p);
  p.threadLEngine.uStackSize = (size_t)1 << 46;  // no such stack can be mapped
  p.threadLEngine.uSchedPolicy = VX_SCHED_OTHER;
  p.threadLEngine.nPriority = 0;
  AssertRecorder rec;  // the platform layer asserts on the refused thread
  EXPECT_EQ(VX_Fail, VX::SoundEngine::Init(&s, &p));
  EXPECT_FALSE(VX::SoundEngine::IsInitialized());
  EXPECT_EQ(nullptr, g_pAudioMgr);
  EXPECT_EQ(VX_NotInitialized, VX::SoundEngine::RenderAudio());
}

// The monitor is the first thing Init starts, with the settings' queue size and a thread of its
// own; Term destroys it after everything else.
TEST(VxSoundEngineInit, StartsTheMonitorWithTheSettingsQueueAndThread) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings s = SyncSettings();
  s.uMonitorQueuePoolSize = 65536;
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
  VxMonitor* pMonitor = VxMonitor::Get();
  ASSERT_NE(nullptr, pMonitor);
  EXPECT_TRUE(pMonitor->IsStarted());
  EXPECT_EQ(65536u, pMonitor->QueueSize());
  EXPECT_FALSE(pMonitor->DispatchesSynchronously());  // its thread runs
  {
    // Reports reach the game's local output through the monitor.
    LocalOutputCapture out;
    EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::UnregisterGameObj(VX_INVALID_GAME_OBJECT));
    pMonitor->DispatchAll();
    const std::vector<LocalOutput> outputs = out.Outputs();
    ASSERT_EQ(1u, outputs.size());
    EXPECT_EQ(VX::Monitor::ErrorCode_InvalidParameter, outputs[0].eCode);
    EXPECT_EQ("Invalid parameter in_GameObj in function call VX::SoundEngine::UnregisterGameObj", outputs[0].message);
  }
  VX::SoundEngine::Term();
  EXPECT_EQ(nullptr, VxMonitor::Get());
}

// Rendering offline, the monitor has no thread: RenderAudio hands the items reported during its
// pass to the sinks itself, on the calling thread, before it returns.
TEST(VxSoundEngineInit, OfflineRenderAudioDispatchesTheMonitorOnTheCallingThread) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  OfflineRendering::g_bOfflineRenderingEnabled = true;  // from the start: no monitor thread
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_TRUE(VxMonitor::Get()->DispatchesSynchronously());
  LocalOutputCapture out;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(1u, 2u, 999));  // 999 is not registered: code 57 in the pass
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const std::vector<LocalOutput> outputs = out.Outputs();
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_UnknownGameObject, outputs[0].eCode);
  EXPECT_EQ(999u, outputs[0].gameObjID);
  EXPECT_EQ(std::this_thread::get_id(), outputs[0].thread);
  VX::SoundEngine::Term();
  EXPECT_FALSE(OfflineRendering::g_bOfflineRenderingEnabled);  // Term resets offline rendering
}

// The passes the audio manager runs for itself (suspend and wake-up) dispatch the same way.
TEST(VxSoundEngineInit, OfflineSuspendAndWakeupPassesDispatchTheMonitor) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_TRUE(VxMonitor::Get()->DispatchesSynchronously());
  LocalOutputCapture out;
  for (bool bSuspend : {true, false}) {
    SCOPED_TRACE(bSuspend);
    const size_t before = out.Outputs().size();
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(1u, 2u, 999));
    ASSERT_EQ(VX_Success, g_pAudioMgr->SuspendWakeup(bSuspend, true, 0));
    const std::vector<LocalOutput> outputs = out.Outputs();
    ASSERT_EQ(before + 1, outputs.size());
    EXPECT_EQ(VX::Monitor::ErrorCode_UnknownGameObject, outputs.back().eCode);
    EXPECT_EQ(std::this_thread::get_id(), outputs.back().thread);
  }
}

TEST(VxSoundEngineInit, CustomPlatformNameKeepsTheFirstAndTermFreesIt) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  {
    ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    EXPECT_EQ(nullptr, VX::SoundEngine::GetCustomPlatformName());
    EXPECT_EQ(VX_Success, VX::SoundEngine::SetCustomPlatformName("iOS"));
    EXPECT_EQ(VX_Success, VX::SoundEngine::SetCustomPlatformName("iOS"));
    EXPECT_EQ(VX_InvalidCustomPlatformName, VX::SoundEngine::SetCustomPlatformName("Android"));
    EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::SetCustomPlatformName(nullptr));
    EXPECT_STREQ("iOS", VX::SoundEngine::GetCustomPlatformName());
  }
  EXPECT_EQ(nullptr, VX::SoundEngine::GetCustomPlatformName());
  // Set while the engine is down: Init asserts and frees it.
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetCustomPlatformName("stale"));
  AssertRecorder rec;
  ScopedEngine engine;
  EXPECT_TRUE(rec.Saw("g_pszCustomPlatformName == NULL"));
  EXPECT_EQ(nullptr, VX::SoundEngine::GetCustomPlatformName());
}

// The plug-ins' view of the platform settings is the effective copy Init applied.
TEST(VxSoundEngineInit, PlatformSettingsCopyIsTheOneApplied) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings s = SyncSettings();
  VxPlatformInitSettings p;
  VX::SoundEngine::GetDefaultPlatformInitSettings(p);
  p.threadMonitor.uStackSize = 256 * 1024;
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, &p));
  EXPECT_EQ((size_t)256 * 1024, g_PDSettings.threadMonitor.uStackSize);
  VX::SoundEngine::ResetGraph();  // takes the global lock and returns
  VX::SoundEngine::Term();
}

// What is still queued in the monitor when Term runs reaches the local output before the monitor
// goes (here without a monitor thread, so nothing else would deliver it).
TEST(VxSoundEngineInit, TermDeliversTheReportsStillQueued) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  VxInitSettings s = SyncSettings();
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
  LocalOutputCapture out;
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::UnregisterGameObj(VX_INVALID_GAME_OBJECT));
  EXPECT_TRUE(out.Outputs().empty());  // queued, not yet dispatched
  VX::SoundEngine::Term();
  const std::vector<LocalOutput> outputs = out.Outputs();
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_InvalidParameter, outputs[0].eCode);
}
