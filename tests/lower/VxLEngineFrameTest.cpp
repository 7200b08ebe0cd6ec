// The lower-engine frame: its job chain in order, rendering switched off, a frame without busses,
// starvation reports, initialisation failures, and the chain on lent workers (voices once per
// frame, each bus job after the jobs of the busses that feed it).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LowerEngineTestSupport.h"
#include "soundengine/VxAudioLibTimer.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {
// Records the instrumentation zones the frame's jobs open, in the order they open and close.
class ZoneRecorder {
 public:
  ZoneRecorder() {
    s_pCurrent = this;
    m_pfnPush = VX::Instrument::g_fnPushTimer;
    m_pfnPop = VX::Instrument::g_fnPopTimer;
    VX::Instrument::g_fnPushTimer = &Push;
    VX::Instrument::g_fnPopTimer = &Pop;
  }
  ~ZoneRecorder() {
    VX::Instrument::g_fnPushTimer = m_pfnPush;
    VX::Instrument::g_fnPopTimer = m_pfnPop;
    s_pCurrent = nullptr;
  }
  // "+name" when a zone opens, "-name" when it closes; unnamed zones are left out.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  // The named zones in the order they opened, repeats of one name in a row merged.
  std::vector<std::string> Chain() {
    std::vector<std::string> out;
    for (const std::string& ev : Events())
      if (ev[0] == '+' && (out.empty() || out.back() != ev.substr(1))) out.push_back(ev.substr(1));
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
  }

 private:
  static void* Push(VxUInt32, const char* in_pszName) {
    if (!in_pszName) return nullptr;
    std::lock_guard<std::mutex> lock(s_pCurrent->m_mutex);
    s_pCurrent->m_events.push_back(std::string("+") + in_pszName);
    return const_cast<char*>(in_pszName);
  }
  static void Pop(void* in_pHandle) {
    if (!in_pHandle) return;
    std::lock_guard<std::mutex> lock(s_pCurrent->m_mutex);
    s_pCurrent->m_events.push_back(std::string("-") + static_cast<const char*>(in_pHandle));
  }
  static ZoneRecorder* s_pCurrent;
  std::mutex m_mutex;
  std::vector<std::string> m_events;
  VX::Instrument::PushTimerFunc m_pfnPush;
  VX::Instrument::PopTimerFunc m_pfnPop;
};
ZoneRecorder* ZoneRecorder::s_pCurrent = nullptr;

const std::vector<std::string> kFullChain = {"VoiceGraph", "CVxLEngine::PostRunVpls", "VX BusTask Graph",
                                             "CVxLEngine::ReleaseBuffersAndFeedback",
                                             "CVxLEngine::SoftwarePerformEpilogue", "VxPerf::PostPipelineStats"};

void PlayAll(LowerEngine& io_e, std::vector<std::unique_ptr<TestPBI>>& io_pbis) {
  for (auto& p : io_pbis) ASSERT_EQ(VX_Success, p->_Play());
  CVxLEngineCmds::IncrementSyncCount();
  io_e.Pass();
}
}  // namespace

TEST(VxLEngineFrame, TheChainRunsVoicesThenBussesThenTheEpilogue) {
  LowerEngine e;
  std::vector<std::unique_ptr<TestPBI>> pbis;
  CVxBus* pTop = e.Bus(1);
  pbis.emplace_back(new TestPBI(e.Obj(1), e.Bus(2, pTop)));
  PlayAll(e, pbis);
  ZoneRecorder zones;
  const VxUInt32 uRendered = CVxLEngine::GetBuffersRendered();
  e.Frame();
  EXPECT_EQ(kFullChain, zones.Chain());
  EXPECT_EQ(uRendered + 1, CVxLEngine::GetBuffersRendered());
  EXPECT_EQ(2u, CVxLEngine::GetBusJobsRun());
  EXPECT_FALSE(CVxLEngine::IsParallelProcessing());
}

TEST(VxLEngineFrame, WithoutBussesTheBusPhaseAddsNothing) {
  LowerEngine e;
  // A listener-relative sound whose object has no listener: no connection, no bus.
  std::vector<std::unique_ptr<TestPBI>> pbis;
  pbis.emplace_back(new TestPBI(e.Obj(1), e.Bus(1)));
  pbis.back()->SetListenerRelativeRouting(true);
  PlayAll(e, pbis);
  ASSERT_EQ(0u, CVxLEngine::VPLs().Length());
  ZoneRecorder zones;
  const int iRuns = ScriptedVoice::s_runs.load();
  e.Frame();
  EXPECT_EQ((std::vector<std::string>{"VoiceGraph", "CVxLEngine::PostRunVpls", "CVxLEngine::SoftwarePerformEpilogue",
                                      "VxPerf::PostPipelineStats"}),
            zones.Chain());
  EXPECT_EQ(iRuns + 1, ScriptedVoice::s_runs.load());
}

// Suspended without rendering, the frame prepares and finalises its voices but processes none and
// mixes nothing; a voice stopped meanwhile is still destroyed.
TEST(VxLEngineFrame, RenderingOffOnlyPreparesAndFinalises) {
  LowerEngine e;
  std::vector<std::unique_ptr<TestPBI>> pbis;
  pbis.emplace_back(new TestPBI(e.Obj(1), e.Bus(1)));
  pbis.emplace_back(new TestPBI(e.Obj(1), e.Bus(2)));
  PlayAll(e, pbis);
  ASSERT_EQ(2u, CVxLEngine::Sources().Length());
  ASSERT_EQ(VX_Success, CVxOutputMgr::SetDeviceSuspended(true, false, 0));
  ASSERT_FALSE(CVxOutputMgr::RenderIsActive());
  pbis[1]->GetCbx()->Stop();
  ZoneRecorder zones;
  const int iRuns = ScriptedVoice::s_runs.load();
  const VxUInt32 uRendered = CVxLEngine::GetBuffersRendered();
  e.Frame();
  EXPECT_EQ((std::vector<std::string>{"CVxLEngine::PostRunVpls", "CVxLEngine::SoftwarePerformEpilogue",
                                      "VxPerf::PostPipelineStats"}),
            zones.Chain());
  EXPECT_EQ(iRuns, ScriptedVoice::s_runs.load());
  EXPECT_EQ(0u, CVxLEngine::GetBusJobsRun());
  EXPECT_EQ(1u, CVxLEngine::Sources().Length());
  EXPECT_EQ(nullptr, pbis[1]->GetCbx());
  EXPECT_TRUE(pbis[0]->GetCbx()->HasProcessedFrame());
  EXPECT_EQ(uRendered + 1, CVxLEngine::GetBuffersRendered());
  ASSERT_EQ(VX_Success, CVxOutputMgr::SetDeviceSuspended(false, true, 0));
  e.Frame();
  EXPECT_EQ(iRuns + 1, ScriptedVoice::s_runs.load());
}

// One report at most every nine buffer ticks, one per frame whatever the number of starving
// devices; a sink starving in between is reset without a report.
TEST(VxLEngineFrame, StarvationIsReportedAtMostOncePerNineTicks) {
  LowerEngine e;
  VxListenerSet none;
  VxOutputSettings second;
  second.audioDeviceShareset = 55;
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(second, none));
  VxDevice* pA = CVxOutputMgr::DeviceAt(0);
  VxDevice* pB = CVxOutputMgr::DeviceAt(1);
  ASSERT_TRUE(pA && pB);
  struct Step {
    VxUInt32 uTick;
    bool bA, bB;
    bool bReport;
  };
  const Step steps[] = {
      {100, true, true, true},    // two devices, one report
      {105, true, false, false},  // within the nine ticks: reset silently
      {108, false, true, false},
      {109, true, false, true},   // nine ticks later
      {110, false, false, false},
  };
  e.TakeErrorCodes();
  for (const Step& s : steps) {
    if (s.bA) pA->SetSinkStarved();
    if (s.bB) pB->SetSinkStarved();
    CVxLEngine::HandleStarvation(s.uTick);
    const std::vector<VxUInt32> codes = e.TakeErrorCodes();
    EXPECT_EQ(s.bReport ? std::vector<VxUInt32>{37} : std::vector<VxUInt32>{}, codes) << s.uTick;
    EXPECT_FALSE(pA->IsSinkStarved()) << s.uTick;
  }
}

TEST(VxLEngineFrame, InitialisationNeedsAStreamManager) {
  ScopedMemoryMgr mem;
  AssertRecorder asserts;
  EXPECT_EQ(VX_Fail, CVxLEngine::SoftwareInit());
  EXPECT_TRUE(asserts.Saw("Stream manager does not exist"));
  CVxLEngine::SoftwareTerm();
}

TEST(VxLEngineFrame, InitialisationNeedsAMemoryManager) {
  NullStreamMgr stream;
  AssertRecorder asserts;
  EXPECT_EQ(VX_Fail, CVxLEngine::SoftwareInit());
  EXPECT_TRUE(asserts.Saw("Memory manager does not exist"));
}

// Any allocation of the initialisation may fail: a needed one fails the initialisation, an
// optional one (the mixing scratch) does not, and termination frees what the earlier steps made
// either way (the memory manager's end checks for leaks).
TEST(VxLEngineFrame, EveryInitialisationAllocationMayFail) {
  NullStreamMgr stream;
  int iRefused = 0;
  for (VxUInt32 uCall = 1; uCall < 50; ++uCall) {
    ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
    FailingMemHooks::FailOnCall(uCall);
    const VXRESULT eRes = CVxLEngine::SoftwareInit();
    const bool bFailed = FailingMemHooks::FailedCalls() > 0;
    FailingMemHooks::Disarm();
    if (eRes == VX_Success) {
      EXPECT_EQ(VX_Success, CVxLEngineCmds::Init());  // usable
    }
    CVxLEngine::SoftwareTerm();
    if (!bFailed) {
      EXPECT_EQ(VX_Success, eRes);
      EXPECT_GE(iRefused, 3);  // at least the context, the command block and the matrix
      return;
    }
    if (eRes != VX_Success) ++iRefused;
  }
  FAIL() << "initialisation kept allocating";
}

// An entry goes in the epilogue of the frame in which it became empty and inactive, unless it
// was asked to stay for that frame (the keep-alive mark lasts one frame).
TEST(VxLEngineFrame, EmptyBussesGoAtTheEndOfTheirLastFrame) {
  LowerEngine e;
  std::vector<std::unique_ptr<TestPBI>> pbis;
  CVxBus* pTop = e.Bus(1);
  CVxBus* pChild = e.Bus(2, pTop);
  pbis.emplace_back(new TestPBI(e.Obj(1), pChild));
  PlayAll(e, pbis);
  ASSERT_EQ(2u, CVxLEngine::VPLs().Length());
  VxVPL* pTopEntry = EntryOf(pTop, e.Obj(1));
  pTopEntry->KeepAlive();
  pbis[0]->GetCbx()->Stop();
  e.Frame();  // the voice is destroyed, its bus empties and goes; the top bus is kept this once
  EXPECT_EQ(nullptr, EntryOf(pChild, e.Obj(1)));
  EXPECT_EQ(pTopEntry, EntryOf(pTop, e.Obj(1)));
  EXPECT_EQ(1u, CVxLEngine::VPLs().Length());
  e.Frame();
  EXPECT_EQ(0u, CVxLEngine::VPLs().Length());
  EXPECT_FALSE(CVxOutputMgr::GetPrimaryDevice()->HasTopNode());  // the device knows its top bus went
}

// The idle keep time for one test, given in frames of the fixture's buffer.
class IdleBusKeepScope {
 public:
  explicit IdleBusKeepScope(VxUInt32 in_uFrames) : m_uSaved(CVxLEngine::IdleBusKeepMs()) {
    const VxUInt32 uMs = VxAudioLibSettings::g_msPerBufferTick ? VxAudioLibSettings::g_msPerBufferTick : 1u;
    CVxLEngine::SetIdleBusKeepMs(in_uFrames * uMs);
  }
  ~IdleBusKeepScope() { CVxLEngine::SetIdleBusKeepMs(m_uSaved); }

 private:
  VxUInt32 m_uSaved;
};

// The device's own mix entry, of no game object (made for the second voice of no bus: the first
// object's entry then goes into it), with nothing left to mix stays for the keep time, counted from the last frame that began with a voice
// under it, so that a sound starting in a short silent gap finds it; then it goes, as it goes at
// once with no keep time. The objects' entries go at once whatever the keep time, so that a kept
// entry never keeps a game object.
VxVPL* DeviceMixEntry() {
  for (VxUInt32 i = 0; i < CVxLEngine::VPLs().Length(); ++i)
    if (!CVxLEngine::VPLs()[i]->GetBusContext().HasGameObject()) return CVxLEngine::VPLs()[i];
  return nullptr;
}

TEST(VxLEngineFrame, AnIdleMixOfNoGameObjectStaysForTheKeepTime) {
  for (VxUInt32 uKeep : {3u, 0u}) {
    SCOPED_TRACE(uKeep);
    LowerEngine e;
    IdleBusKeepScope keep(uKeep);
    std::vector<std::unique_ptr<TestPBI>> pbis;
    pbis.emplace_back(new TestPBI(e.Obj(1), nullptr, 1));
    pbis.emplace_back(new TestPBI(e.Obj(2), nullptr, 2));
    PlayAll(e, pbis);
    ASSERT_EQ(2u, CVxLEngine::VPLs().Length());
    VxVPL* pMix = DeviceMixEntry();
    ASSERT_NE(nullptr, pMix);
    for (auto& p : pbis) p->GetCbx()->Stop();
    for (VxUInt32 f = 0; f < uKeep; ++f) {
      e.Frame();
      ASSERT_EQ(1u, CVxLEngine::VPLs().Length()) << f;
      EXPECT_EQ(pMix, CVxLEngine::VPLs()[0]);
      EXPECT_TRUE(CVxOutputMgr::GetPrimaryDevice()->HasTopNode());
    }
    e.Frame();
    EXPECT_EQ(0u, CVxLEngine::VPLs().Length());
    EXPECT_FALSE(CVxOutputMgr::GetPrimaryDevice()->HasTopNode());
  }
}

// A bus entry of a game object goes in the frame it empties, whatever the keep time.
TEST(VxLEngineFrame, AnIdleBusOfAGameObjectGoesAtOnce) {
  LowerEngine e;
  IdleBusKeepScope keep(3);
  std::vector<std::unique_ptr<TestPBI>> pbis;
  pbis.emplace_back(new TestPBI(e.Obj(1), e.Bus(1)));
  PlayAll(e, pbis);
  ASSERT_EQ(1u, CVxLEngine::VPLs().Length());
  EXPECT_TRUE(CVxLEngine::VPLs()[0]->GetBusContext().HasGameObject());
  pbis[0]->GetCbx()->Stop();
  e.Frame();
  EXPECT_EQ(0u, CVxLEngine::VPLs().Length());
}

// Two objects' voices of no bus (the second makes the device's mix) play one frame and stop;
// two frames later the mix has been idle for two frames.
void LeaveTheMixIdle(LowerEngine& io_e, std::vector<std::unique_ptr<TestPBI>>& io_pbis, VxVPL*& out_pMix) {
  io_pbis.emplace_back(new TestPBI(io_e.Obj(1), nullptr, 1));
  io_pbis.emplace_back(new TestPBI(io_e.Obj(2), nullptr, 2));
  PlayAll(io_e, io_pbis);
  out_pMix = DeviceMixEntry();
  ASSERT_NE(nullptr, out_pMix);
  for (auto& p : io_pbis) p->GetCbx()->Stop();
  io_e.Frame();
  io_e.Frame();
}

// Voices that start in the gap play through the kept mix (no entry is made) and start the count
// again.
TEST(VxLEngineFrame, VoicesInAShortGapFindTheKeptMix) {
  LowerEngine e;
  IdleBusKeepScope keep(3);
  std::vector<std::unique_ptr<TestPBI>> pbis;
  VxVPL* pMix = nullptr;
  ASSERT_NO_FATAL_FAILURE(LeaveTheMixIdle(e, pbis, pMix));
  ASSERT_EQ(1u, CVxLEngine::VPLs().Length());
  EXPECT_EQ(2u, pMix->IdleFrames());
  std::vector<std::unique_ptr<TestPBI>> again;
  again.emplace_back(new TestPBI(e.Obj(1), nullptr, 3));
  again.emplace_back(new TestPBI(e.Obj(2), nullptr, 4));
  PlayAll(e, again);
  // Both voices go straight into the kept mix: no entry is made.
  ASSERT_EQ(1u, CVxLEngine::VPLs().Length());
  EXPECT_EQ(pMix, DeviceMixEntry());
  EXPECT_EQ(2u, pMix->Inputs());
  EXPECT_EQ(0u, pMix->IdleFrames());
  for (auto& p : again) p->GetCbx()->Stop();
  for (int f = 0; f < 3; ++f) {
    e.Frame();
    ASSERT_EQ(1u, CVxLEngine::VPLs().Length()) << f;
  }
  e.Frame();
  EXPECT_EQ(0u, CVxLEngine::VPLs().Length());
}

// A voice that starts and ends within one frame (a click shorter than the buffer) leaves the
// mix without input at every frame's end, yet the mix was in use: the count starts again.
TEST(VxLEngineFrame, AVoiceEndingInTheFrameItStartedInCountsAsUse) {
  LowerEngine e;
  IdleBusKeepScope keep(3);
  std::vector<std::unique_ptr<TestPBI>> pbis;
  VxVPL* pMix = nullptr;
  ASSERT_NO_FATAL_FAILURE(LeaveTheMixIdle(e, pbis, pMix));
  ASSERT_EQ(2u, pMix->IdleFrames());
  TestPBI click(e.Obj(1), nullptr, 3);
  ASSERT_EQ(VX_Success, click._Play());
  CVxLEngineCmds::IncrementSyncCount();
  if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
  CVxLEngineCmds::ProcessAllCommands();
  ASSERT_NE(nullptr, click.GetCbx());
  EXPECT_EQ(1u, pMix->Inputs());
  click.GetCbx()->Stop();
  e.Frame();
  EXPECT_EQ(0u, pMix->Inputs());
  EXPECT_EQ(1u, pMix->IdleFrames());
  e.Frame();
  e.Frame();
  EXPECT_EQ(pMix, DeviceMixEntry());
  e.Frame();
  EXPECT_EQ(0u, CVxLEngine::VPLs().Length());
}

// Lent workers: 1 and 4. Many voices over a three-level bus tree; every voice runs once a frame
// and every bus job starts only after the jobs of its input busses ended.
class VxLEngineFrameConcurrencyTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(VxLEngineFrameConcurrencyTest, BusJobsWaitForTheirInputsOnLentWorkers) {
  LowerEngine e(GetParam());
  CVxBus* pTop = e.Bus(1);
  std::vector<CVxBus*> mids = {e.Bus(10, pTop), e.Bus(11, pTop)};
  std::vector<CVxBus*> leaves;
  for (int i = 0; i < 6; ++i) leaves.push_back(e.Bus(100 + i, mids[i % 2]));
  std::vector<std::unique_ptr<TestPBI>> pbis;
  for (int i = 0; i < 24; ++i) pbis.emplace_back(new TestPBI(e.Obj(1 + i % 3), leaves[i % 6], (VxPlayingID)(i + 1)));
  PlayAll(e, pbis);
  ASSERT_EQ(24u, CVxLEngine::Sources().Length());
  const VxUInt32 uEntries = CVxLEngine::VPLs().Length();
  // Leaf, middle and top entries of the objects' busses, and the device's mix node.
  ASSERT_EQ(16u, uEntries);
  for (int frame = 0; frame < 30; ++frame) {
    const int iRuns = ScriptedVoice::s_runs.load();
    e.Frame();
    ASSERT_EQ(iRuns + 24, ScriptedVoice::s_runs.load()) << frame;
    ASSERT_EQ(uEntries, CVxLEngine::GetBusJobsRun()) << frame;
    for (VxUInt32 i = 0; i < uEntries; ++i) {
      VxVPL* pParent = CVxLEngine::VPLs()[i];
      for (VxMixConnection* p = pParent->FirstInput(); p; p = p->pNextInput) {
        if (!p->Owner()->IsABus() || p->GetFeedback()) continue;
        VxVPL* pChild = static_cast<VxVPL*>(p->Owner());
        EXPECT_LT(pChild->RunEndStamp(), pParent->RunStartStamp()) << frame;
      }
    }
  }
}

// The busses' release comes after every bus job and before the voices' buffers are released:
// with several workers and many voices those release jobs come between it and the epilogue, and
// it stays a job of its own there; with one worker it opens the epilogue's job.
TEST_P(VxLEngineFrameConcurrencyTest, BussesAreReleasedBeforeTheVoicesAndTheEpilogue) {
  LowerEngine e(GetParam());
  CVxBus* pTop = e.Bus(1);
  CVxBus* pBus = e.Bus(2, pTop);
  std::vector<std::unique_ptr<TestPBI>> pbis;
  for (int i = 0; i < 1024; ++i) pbis.emplace_back(new TestPBI(e.Obj(1 + i % 4), pBus, (VxPlayingID)(i + 1)));
  PlayAll(e, pbis);
  ASSERT_EQ(1024u, CVxLEngine::Sources().Length());
  for (int frame = 0; frame < 3; ++frame) {
    ZoneRecorder zones;
    e.Frame();
    const std::vector<std::string> ev = zones.Events();
    auto first = [&](const std::string& in_s) { return std::find(ev.begin(), ev.end(), in_s) - ev.begin(); };
    auto last = [&](const std::string& in_s) { return ev.rend() - std::find(ev.rbegin(), ev.rend(), in_s) - 1; };
    const std::ptrdiff_t iRelease = first("+CVxLEngine::ReleaseBuffersAndFeedback");
    const std::ptrdiff_t iEpilogue = first("+CVxLEngine::SoftwarePerformEpilogue");
    ASSERT_LT(iRelease, (std::ptrdiff_t)ev.size()) << frame;
    EXPECT_EQ(1, std::count(ev.begin(), ev.end(), "+CVxLEngine::ReleaseBuffersAndFeedback")) << frame;
    EXPECT_LT(last("-VX BusTask Graph"), iRelease) << frame;
    EXPECT_LT(iRelease, iEpilogue) << frame;
    EXPECT_LT(iEpilogue, (std::ptrdiff_t)ev.size()) << frame;
    const bool bVoiceJobs = std::count(ev.begin(), ev.end(), "+Voice buffers released") > 0;
    EXPECT_EQ(GetParam() > 1, bVoiceJobs) << frame;
    if (bVoiceJobs) {
      EXPECT_LT(last("-CVxLEngine::ReleaseBuffersAndFeedback"), first("+Voice buffers released")) << frame;
      EXPECT_LT(last("-Voice buffers released"), iEpilogue) << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, VxLEngineFrameConcurrencyTest, ::testing::Values(1u, 4u));
