// The upper renderer's context notifications: what voices report from their jobs reaches the
// instances in order at the frame's end, even beyond the reserved queue items and when no item can
// be had at all; reporting never terminates an instance on the reporting thread.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "lower/VxLEngineCmds.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPBI.h"
#include "playback/VxPBIParams.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {
namespace {

// Terminations seen, as (instance number, reason) in the order they came.
std::vector<std::pair<int, VxUInt32>>& Log() {
  static std::vector<std::pair<int, VxUInt32>> s_log;
  return s_log;
}

// in_bQueuesStart: its start goes through the queue as a continuous item's does (a plain
// instance only marks itself started).
class LoggedPBI : public CVxPBI {
 public:
  LoggedPBI(int in_iNumber, VxPBIParams& in_params, CVxSound* in_pSound, bool in_bQueuesStart)
      : CVxPBI(in_params, in_pSound, &in_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0), m_iNumber(in_iNumber) {
    m_bQueuesStartedNotif = in_bQueuesStart;
  }
  void Monitor(VxUInt32 in_eReason, bool in_bUpdateCount) override {
    Log().push_back({m_iNumber, in_eReason & 0xFFFFFF});
    CVxPBI::Monitor(in_eReason, in_bUpdateCount);
  }
  void Term(bool in_bNotStarted) override {
    Terms().push_back(m_iNumber);
    CVxPBI::Term(in_bNotStarted);
  }
  static std::vector<int>& Terms() {
    static std::vector<int> s_terms;
    return s_terms;
  }
  int m_iNumber;
};

class ContextNotifs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_monitor.Result());
    ASSERT_EQ(VX_Success, CVxLEngineCmds::Init());
    ASSERT_EQ(VX_Success, CVxURenderer::InitContextNotifs());
    m_pSound = CVxSound::Create(100);
    ASSERT_NE(nullptr, m_pSound);
    Log().clear();
    LoggedPBI::Terms().clear();
  }
  void TearDown() override {
    FailingMemHooks::Disarm();
    CVxURenderer::PerformContextNotif();
    CVxURenderer::DestroyAllPBIs();
    CVxURenderer::TermContextNotifs();
    CVxLEngineCmds::Term();
    m_pSound->Release();
  }
  // n started instances, as the play path leaves them (listed, _InitPlay done).
  std::vector<LoggedPBI*> Start(int n, bool in_bQueuesStart = true) {
    std::vector<LoggedPBI*> out;
    for (int i = 0; i < n; ++i) {
      VxPBIParams params;
      LoggedPBI* p = VxNew(VxMemID_Object, LoggedPBI(i, params, m_pSound, in_bQueuesStart));
      p->_InitPlay();
      CVxURenderer::EnqueueContext(p);
      out.push_back(p);
    }
    return out;
  }

  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  MonitorScope m_monitor;
  CVxSound* m_pSound = nullptr;
};

TEST_F(ContextNotifs, MoreThanTheReservedItemsReachTheirVoicesInOrder) {
  std::vector<LoggedPBI*> v = Start(100);
  for (LoggedPBI* p : v) p->Play(10.0f);  // reason 9 each
  for (int i = 99; i >= 0; --i) v[i]->Destroy(0);
  Log().clear();
  EXPECT_EQ(200u, CVxURenderer::NumQueuedContextNotifs());
  CVxURenderer::PerformContextNotif();
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  EXPECT_EQ(0u, CVxURenderer::NumQueuedContextNotifs());
  ASSERT_EQ(100u, Log().size());  // one end (reason 6) per instance, in the order destroyed
  for (int i = 0; i < 100; ++i) EXPECT_EQ(std::make_pair(99 - i, 6u), Log()[i]);
}

// A plain instance's start needs no visit at the frame's end: it is marked started by the voice's
// report itself, and only its end is queued; the end is still that of a played voice.
TEST_F(ContextNotifs, APlainInstanceIsMarkedStartedAtOnceAndOnlyItsEndIsQueued) {
  std::vector<LoggedPBI*> v = Start(3, false);
  for (LoggedPBI* p : v) p->Play(10.0f);  // reason 9 each
  EXPECT_EQ(0u, CVxURenderer::NumQueuedContextNotifs());
  for (LoggedPBI* p : v) EXPECT_TRUE(p->WasPlaybackStarted());
  v[1]->Destroy(0);
  v[0]->Destroy(0);
  Log().clear();
  EXPECT_EQ(2u, CVxURenderer::NumQueuedContextNotifs());
  CVxURenderer::PerformContextNotif();
  EXPECT_EQ(1u, CVxURenderer::NumContexts());
  EXPECT_EQ((std::vector<int>{1, 0}), LoggedPBI::Terms());
  EXPECT_EQ((std::vector<std::pair<int, VxUInt32>>{{1, 6u}, {0, 6u}}), Log());
  EXPECT_TRUE(v[2]->WasPlaybackStarted());
}

TEST_F(ContextNotifs, WithoutAQueueItemTheInstanceKeepsItsNotificationsAndNothingEndsOnTheVoiceThread) {
  std::vector<LoggedPBI*> v = Start(66);
  // The reserved items fill up with ends; no further item can be allocated.
  for (int i = 0; i < 64; ++i) v[i]->Destroy(0);
  FailingMemHooks::FailFromCall(1);
  std::thread voiceJob([&]() {
    v[64]->Play(10.0f);
    v[64]->Destroy(0);
    v[65]->Destroy(0);
  });
  voiceJob.join();
  // Every instance is still listed: none was terminated while the voices ran.
  EXPECT_EQ(66u, CVxURenderer::NumContexts());
  EXPECT_TRUE(LoggedPBI::Terms().empty());
  EXPECT_EQ(67u, CVxURenderer::NumQueuedContextNotifs());
  EXPECT_TRUE(v[64]->m_bStartedNotifPending && v[64]->m_bDestroyedNotifPending);
  Log().clear();
  FailingMemHooks::Disarm();
  CVxURenderer::PerformContextNotif();  // the frame's end
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  ASSERT_EQ(66u, LoggedPBI::Terms().size());
  for (int i = 0; i < 66; ++i) EXPECT_EQ(i, LoggedPBI::Terms()[i]);
  // The one whose start was kept with its end reports the end of a played voice; the others
  // never started and end without a report.
  EXPECT_EQ((std::vector<std::pair<int, VxUInt32>>{{64, 6u}}), Log());
}

}  // namespace
}  // namespace vxtest

namespace vxtest {
namespace {

// Voices on several job threads report at once; the frame's end hands every report over, each
// thread's in the order it made them.
class ContextNotifsConcurrency : public ContextNotifs {};

TEST_F(ContextNotifsConcurrency, ReportsFromManyVoiceJobsAllArriveInEachJobsOrder) {
  constexpr int kThreads = 4, kPerThread = 60;
  std::vector<LoggedPBI*> v = Start(kThreads * kPerThread);
  std::vector<std::thread> jobs;
  for (int t = 0; t < kThreads; ++t)
    jobs.emplace_back([&v, t]() {
      for (int i = 0; i < kPerThread; ++i) v[(size_t)(t * kPerThread + i)]->Destroy(0);
    });
  for (std::thread& j : jobs) j.join();
  EXPECT_EQ((VxUInt32)(kThreads * kPerThread), CVxURenderer::NumContexts());
  CVxURenderer::PerformContextNotif();
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  ASSERT_EQ((size_t)(kThreads * kPerThread), LoggedPBI::Terms().size());
  int last[kThreads] = {-1, -1, -1, -1};
  for (int n : LoggedPBI::Terms()) {
    const int t = n / kPerThread;
    EXPECT_LT(last[t], n);
    last[t] = n;
  }
}

}  // namespace
}  // namespace vxtest
