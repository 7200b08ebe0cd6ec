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
