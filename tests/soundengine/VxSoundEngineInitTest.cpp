#include <gtest/gtest.h>

#include "bank/VxBankMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "memory/VxCrtMemHooks.h"
#include "monitor/VxPerf.h"
#include "monitor/VxResourceMonitor.h"
#include "output/VxSinkiOS.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "support/AssertRecorder.h"
#include "tests/soundengine/SoundEngineFixture.h"

#include <algorithm>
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

namespace {
// Allocation hooks over the C heap that, while armed, write over the caller's init record: the
// record then differs from what the engine took from it, as it would for a caller that reuses
// its record while Init runs. Whatever it holds when Init returns comes from the engine's copy.
VxInitSettings* g_pScribbledRecord = nullptr;
VxMemMalloc g_pfnCrtMalloc = nullptr;
VxMemMalign g_pfnCrtMalign = nullptr;
int g_iScribbles = 0;
// Once, at the first allocation of the sound-engine category: the engine's managers are being
// made, after Init took its copy of the record and before it gives the copy back.
void Scribble(VxMemID in_memId) {
  if (!g_pScribbledRecord || in_memId != VxMemID_SoundEngine) return;
  ++g_iScribbles;
  g_pScribbledRecord->uNumSamplesPerFrame = 77;
  g_pScribbledRecord->uCommandQueueSize = 5;
  g_pScribbledRecord->uMaxNumberOfPositioningPaths = 3;
  g_pScribbledRecord->fGameUnitsToMeters = -1.0f;
  g_pScribbledRecord = nullptr;
}
void* ScribblingMalloc(VxMemID in_memId, size_t in_uSize) {
  Scribble(in_memId);
  return g_pfnCrtMalloc(in_memId, in_uSize);
}
void* ScribblingMalign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment) {
  Scribble(in_memId);
  return g_pfnCrtMalign(in_memId, in_uSize, in_uAlignment);
}
}  // namespace

TEST(VxSoundEngineInit, CallerRecordGetsEffectiveSettingsAndNoBankThread) {
  VxMemSettings memSettings;
  VX::MemoryMgr::GetDefaultSettings(memSettings);
  VX::MemoryMgr::GetCrtHooks(memSettings);
  g_pfnCrtMalloc = memSettings.pfMalloc;
  g_pfnCrtMalign = memSettings.pfMalign;
  memSettings.pfMalloc = &ScribblingMalloc;
  memSettings.pfMalign = &ScribblingMalign;
  ScopedMemoryMgr mem(memSettings);
  FakeStreamMgr stm;
  VxInitSettings s = SyncSettings();
  s.uNumSamplesPerFrame = 1024;
  s.uMaxNumberOfPositioningPaths = 64;
  s.fGameUnitsToMeters = 2.5f;
  const VxInitSettings given = s;
  g_iScribbles = 0;
  g_pScribbledRecord = &s;
  const VXRESULT eRes = VX::SoundEngine::Init(&s, nullptr);
  g_pScribbledRecord = nullptr;
  ASSERT_EQ(VX_Success, eRes);
  ASSERT_EQ(1, g_iScribbles);
  // The engine worked from what was given, and the record holds it again.
  EXPECT_EQ(1024u, VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  EXPECT_EQ(1024u, s.uNumSamplesPerFrame);
  EXPECT_EQ(given.uCommandQueueSize, s.uCommandQueueSize);
  EXPECT_EQ(64u, s.uMaxNumberOfPositioningPaths);
  EXPECT_EQ(2.5f, s.fGameUnitsToMeters);
  const VxInitSettings* pEngine = VX::SoundEngine::GetGlobalPluginContext()->GetInitSettings();
  ASSERT_NE(nullptr, pEngine);
  EXPECT_EQ(pEngine->uNumSamplesPerFrame, s.uNumSamplesPerFrame);
  EXPECT_EQ(pEngine->uCommandQueueSize, s.uCommandQueueSize);
  EXPECT_EQ(pEngine->bUseAudioThread, s.bUseAudioThread);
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
  p.audioThreadProps.uStackSize = (size_t)1 << 46;  // no such stack can be mapped
  p.audioThreadProps.uSchedPolicy = VX_SCHED_OTHER;
  p.audioThreadProps.nPriority = 0;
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
  // Errors only: suspension itself posts its messages.
  LocalOutputCapture out(VX::Monitor::ErrorLevel_Error);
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
  p.monitorThreadProps.uStackSize = 256 * 1024;
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, &p));
  EXPECT_EQ((size_t)256 * 1024, g_PDSettings.monitorThreadProps.uStackSize);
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

namespace {
void NoSummary(const VxResourceMonitorDataSummary*) {}

struct TermView {
  bool bCalled = false;
  bool bInitialized = true;
  bool bAudioThreadRunning = true;
  bool bManagersLeft = false;
  bool bMonitorLeft = false;
};
TermView g_termView;
void SeeTerm(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  g_termView.bCalled = true;
  g_termView.bInitialized = VX::SoundEngine::IsInitialized();
  g_termView.bAudioThreadRunning = g_pAudioMgr && g_pAudioMgr->AudioThread().GetAudioThreadID() != VX_NULL_THREAD;
  g_termView.bManagersLeft = g_pAudioMgr && g_pPathManager && g_pTransitionManager && g_pBankManager && g_pIndex &&
                             g_pRegistryMgr;
  g_termView.bMonitorLeft = VxMonitor::Get() != nullptr;
}
}  // namespace

// Init clears the monitoring mute/solo left by an earlier run, prepares the RemoteIO unit and the
// pipeline buffers' free lists; Term releases the resource-monitor registrations (and the timers
// they enabled) and the free blocks.
TEST(VxSoundEngineInit, StartUpPreparesTheFrameOwnersAndTermReleasesThem) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  CVxParameterNodeBase::g_uSoloCount = 3;
  CVxParameterNodeBase::g_uMuteCount_bus = 1;
  CVxRegistryMgr::g_uMuteGameObjCount = 2;
  const VxUInt32 uRemoteInits = CVxSinkiOS::GetInitRemoteAudioUnitCount();
  VxInitSettings s = SyncSettings();
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
  EXPECT_FALSE(CVxParameterNodeBase::IsAnyMonitoringMuteSoloActive());
  EXPECT_FALSE(CVxRegistryMgr::IsMonitoringMuteSoloActive());
  EXPECT_EQ(uRemoteInits + 1, CVxSinkiOS::GetInitRemoteAudioUnitCount());
  EXPECT_TRUE(CVxSinkiOS::IsRemoteAudioUnitPrepared());
  ASSERT_TRUE(VxPipelineBufferBase::IsInitialized());
  {
    VxPipelineBufferBase buffer;
    buffer.channelConfig = VxChannelConfig(2, 0x3);
    ASSERT_EQ(VX_Success, buffer.GetCachedBuffer());
    buffer.ReleaseCachedBuffer();
  }
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));

  const VxInt32 iEnabled = VxAudiolibTimer::g_cEnable;
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&NoSummary));
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&NoSummary));
  EXPECT_EQ(iEnabled + 2, VxAudiolibTimer::g_cEnable);
  VX::SoundEngine::Term();
  EXPECT_FALSE(VxResourceMonitor::HasSubscribers());
  EXPECT_EQ(0, VxAudiolibTimer::g_cEnable);
  EXPECT_FALSE(VxPipelineBufferBase::IsInitialized());
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(2));
}

// The statistics and cursor periods of the performance counters follow the frame size of this
// run (200 ms of buffers, a quarter of that for cursors), also after a run with another size.
TEST(VxSoundEngineInit, PerformanceCounterPeriodsFollowThisRunsFrameSize) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  for (VxUInt32 uFrame : {256u, 2048u, 1024u}) {
    SCOPED_TRACE(uFrame);
    VxInitSettings s = SyncSettings();
    s.uNumSamplesPerFrame = uFrame;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
    const VxUInt32 uMs = uFrame * 1000u / VxAudioLibSettings::g_pipelineCoreFrequency;
    const VxInt32 iBlock = std::max<VxInt32>(1, (VxInt32)(200u / uMs));
    EXPECT_EQ(iBlock, VxPerf::m_iTicksPerPerfBlock);
    EXPECT_EQ(std::max<VxInt32>(1, iBlock / 4), VxPerf::m_iTicksPerCursor);
    EXPECT_EQ(0, VxPerf::m_iNextPerf);  // the first frame reports everything
    VX::SoundEngine::Term();
  }
}

// The Term-location callbacks run after the audio thread has stopped and before any manager is
// destroyed; the monitor is still there to report.
TEST(VxSoundEngineInit, TermCallbacksRunAfterTheAudioThreadStopsAndBeforeManagersGo) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(nullptr, nullptr));
  ASSERT_NE(VX_NULL_THREAD, g_pAudioMgr->AudioThread().GetAudioThreadID());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&SeeTerm, VxGlobalCallbackLocation_Term));
  g_termView = TermView();
  VX::SoundEngine::Term();
  ASSERT_TRUE(g_termView.bCalled);
  EXPECT_FALSE(g_termView.bInitialized);
  EXPECT_FALSE(g_termView.bAudioThreadRunning);
  EXPECT_TRUE(g_termView.bManagersLeft);
  EXPECT_TRUE(g_termView.bMonitorLeft);
  EXPECT_EQ(nullptr, g_pPathManager);
  EXPECT_EQ(nullptr, g_pTransitionManager);
}

// A failed Init has run Term; Term again (twice) only repeats the steps that need no manager.
TEST(VxSoundEngineInit, TermAfterAFailedInitAndASecondTermAreHarmless) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  VxInitSettings s = SyncSettings(0);
  ASSERT_EQ(VX_Fail, VX::SoundEngine::Init(&s, nullptr));
  EXPECT_FALSE(VxPipelineBufferBase::IsInitialized());
  EXPECT_FALSE(VxResourceMonitor::HasSubscribers());
  EXPECT_EQ(0, VxAudiolibTimer::g_cEnable);
  EXPECT_EQ(VX_Fail, VxResourceMonitor::Register(&NoSummary));  // not initialised: nothing kept
  EXPECT_FALSE(VxResourceMonitor::HasSubscribers());
  VX::SoundEngine::Term();
  VX::SoundEngine::Term();
  EXPECT_FALSE(VX::SoundEngine::IsInitialized());
  EXPECT_FALSE(OfflineRendering::g_bOfflineRenderingEnabled);
  // The engine starts again cleanly afterwards.
  VxInitSettings ok = SyncSettings();
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&ok, nullptr));
  EXPECT_TRUE(VxPipelineBufferBase::IsInitialized());
  VX::SoundEngine::Term();
}
