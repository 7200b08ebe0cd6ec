// The job-worker pool: the job-manager settings it makes, its queue sizes, worker calls per
// request, a request larger than the queue, stopping, and a thread that cannot be created.
// Suites named "Concurrency" run pool threads and are run under TSan.
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "base/VxPlatformInternal.h"
#include "samples/VxJobWorkerMgr.h"
#include "support/AssertRecorder.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {
namespace {

using namespace VX::JobWorkerMgr;

TEST(JobWorkerMgr, JobMgrSettingsFollowTheThreadCount) {
  InitSettings defaults;
  defaults.uNumWorkerThreads = 99;
  GetDefaultInitSettings(defaults);
  EXPECT_EQ(2u, defaults.uNumWorkerThreads);
  EXPECT_EQ(0u, defaults.uMaxExecutionTimeUsec);
  EXPECT_EQ(nullptr, defaults.pThreadProperties);
  EXPECT_EQ(2u, InitSettings().uNumWorkerThreads);

  struct Case {
    VxUInt32 threads;
    bool requestFunction;
    VxUInt32 workers, slabs;
  };
  for (const Case& c : {Case{2, true, 2, 3}, Case{0, false, 0, 1}, Case{5, true, 5, 6}}) {
    InitSettings s;
    s.uNumWorkerThreads = c.threads;
    const VxJobMgrSettings j = s.GetJobMgrSettings();
    EXPECT_EQ(c.requestFunction, j.pfnRequestWorker == &RequestJobWorker) << c.threads;
    EXPECT_EQ(c.requestFunction, j.pfnRequestWorker != nullptr) << c.threads;
    for (VxUInt32 t = 0; t < VX_NUM_EXTERNAL_JOB_TYPES; ++t) EXPECT_EQ(c.workers, j.uMaxWorkers[t]) << c.threads;
    EXPECT_EQ(c.slabs, j.uInitialSlabCount) << c.threads;
    EXPECT_EQ(8192u, j.uSlabSize) << c.threads;
  }
}

TEST(JobWorkerMgr, QueueHoldsThreeRequestsPerThreadInAPowerOfTwo) {
  const std::pair<VxUInt32, VxUInt32> cases[] = {{0, 2}, {1, 4}, {2, 8}, {3, 16}, {5, 16}, {6, 32}, {11, 64}};
  for (const auto& c : cases) EXPECT_EQ(c.second, QueueCapacityFor(c.first)) << c.first;
}

TEST(JobWorkerMgr, NoThreadsIsRefused) {
  ScopedMemoryMgr mem;
  InitSettings s;
  s.uNumWorkerThreads = 0;
  EXPECT_EQ(VX_InvalidParameter, InitWorkers(s));
  EXPECT_FALSE(IsInitialized());
  TermWorkers();  // nothing to stop
}

TEST(JobWorkerMgr, ProfilerHooksAreCleared) {
  VxInitSettings s;
  s.pfnInstrumentationPushTimer = reinterpret_cast<VxInstrumentationPushFunc>(1);
  s.pfnInstrumentationPopTimer = reinterpret_cast<VxInstrumentationPopFunc>(1);
  s.pfnInstrumentationPostMarker = reinterpret_cast<VxInstrumentationMarkerFunc>(1);
  VxSetPlatformProfilerHooks(s);
  EXPECT_EQ(nullptr, s.pfnInstrumentationPushTimer);
  EXPECT_EQ(nullptr, s.pfnInstrumentationPopTimer);
  EXPECT_EQ(nullptr, s.pfnInstrumentationPostMarker);
  s.pfnInstrumentationPopTimer = reinterpret_cast<VxInstrumentationPopFunc>(1);
  VxClearPlatformProfilerHooks(s);
  EXPECT_EQ(nullptr, s.pfnInstrumentationPopTimer);
}

// What the pool's threads did with the worker function.
std::atomic<int> g_calls{0};
std::atomic<int> g_wrongArguments{0};
std::atomic<int> g_onTestThread{0};
std::thread::id g_testThread;
constexpr VxUInt32 kJobType = 1, kBudget = 250;

void CountingWorker(VxUInt32 in_uJobType, VxUInt32 in_uMaxDurationUs) {
  if (in_uJobType != kJobType || in_uMaxDurationUs != kBudget) ++g_wrongArguments;
  if (std::this_thread::get_id() == g_testThread) ++g_onTestThread;
  ++g_calls;
}

class JobWorkerMgrConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    g_wrongArguments = 0;
    g_onTestThread = 0;
    g_testThread = std::this_thread::get_id();
  }
  void TearDown() override { TermWorkers(); }
  VXRESULT Start(VxUInt32 in_uThreads) {
    InitSettings s;
    s.uNumWorkerThreads = in_uThreads;
    s.uMaxExecutionTimeUsec = kBudget;
    return InitWorkers(s);
  }
  static void WaitForCalls(int in_iCalls) {
    while (g_calls.load() < in_iCalls) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ScopedMemoryMgr m_mem;
};

TEST_F(JobWorkerMgrConcurrency, EachRequestedWorkerIsOneCallOnAPoolThread) {
  HangWatchdog watchdog("EachRequestedWorkerIsOneCallOnAPoolThread", std::chrono::seconds(60));
  ASSERT_EQ(VX_Success, Start(2));
  EXPECT_TRUE(IsInitialized());
  RequestJobWorker(&CountingWorker, kJobType, 5, nullptr);
  WaitForCalls(5);
  RequestJobWorker(&CountingWorker, kJobType, 1, nullptr);
  WaitForCalls(6);
  TermWorkers();
  EXPECT_FALSE(IsInitialized());
  EXPECT_EQ(6, g_calls.load());  // none more once the requests are served
  EXPECT_EQ(0, g_wrongArguments.load());
  EXPECT_EQ(0, g_onTestThread.load());
}

// Each worker of one request waits until all of them have started: the request is served only
// when every thread is woken while the others are still at work (the threads wake each other).
std::atomic<int> g_started{0};
void WorkerWaitingForAll(VxUInt32 in_uJobType, VxUInt32 in_uMaxDurationUs) {
  ++g_started;
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_started.load() < 4 && std::chrono::steady_clock::now() < tEnd) std::this_thread::yield();
  CountingWorker(in_uJobType, in_uMaxDurationUs);
}

TEST_F(JobWorkerMgrConcurrency, EveryThreadOfARequestIsWokenWhileTheOthersWork) {
  HangWatchdog watchdog("EveryThreadOfARequestIsWokenWhileTheOthersWork", std::chrono::seconds(60));
  ASSERT_EQ(VX_Success, Start(4));
  for (int round = 0; round < 20; ++round) {
    g_started = 0;
    g_calls = 0;
    RequestJobWorker(&WorkerWaitingForAll, kJobType, 4, nullptr);
    WaitForCalls(4);
    ASSERT_EQ(4, g_started.load()) << "round " << round;
    // The threads' polls end; the next round wakes threads asleep on the semaphore.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 ? 1 : 0));
  }
  TermWorkers();
  EXPECT_EQ(0, g_onTestThread.load());
}

TEST_F(JobWorkerMgrConcurrency, ARequestLargerThanTheQueueIsServed) {
  // Two threads queue at most 8 job types; 40 workers asked at once can only be queued while the
  // threads already woken take job types out.
  HangWatchdog watchdog("ARequestLargerThanTheQueueIsServed", std::chrono::seconds(30));
  ASSERT_EQ(VX_Success, Start(2));
  ASSERT_LT(QueueCapacityFor(2), 40u);
  RequestJobWorker(&CountingWorker, kJobType, 40, nullptr);
  WaitForCalls(40);
  TermWorkers();
  EXPECT_EQ(40, g_calls.load());
}

TEST_F(JobWorkerMgrConcurrency, RequestsFromSeveralThreadsAreAllServed) {
  HangWatchdog watchdog("RequestsFromSeveralThreadsAreAllServed", std::chrono::seconds(60));
  ASSERT_EQ(VX_Success, Start(3));
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([] {
      for (int i = 0; i < 50; ++i) RequestJobWorker(&CountingWorker, kJobType, 1 + i % 3, nullptr);
    });
  for (auto& t : producers) t.join();
  WaitForCalls(4 * (17 * 1 + 17 * 2 + 16 * 3));
  TermWorkers();
  EXPECT_EQ(4 * (17 * 1 + 17 * 2 + 16 * 3), g_calls.load());
}

TEST_F(JobWorkerMgrConcurrency, TermRightAfterInitCallsNoWorker) {
  HangWatchdog watchdog("TermRightAfterInitCallsNoWorker", std::chrono::seconds(30));
  ASSERT_EQ(VX_Success, Start(4));
  TermWorkers();
  EXPECT_FALSE(IsInitialized());
  EXPECT_EQ(0, g_calls.load());
  // The pool starts again after a stop.
  ASSERT_EQ(VX_Success, Start(1));
  RequestJobWorker(&CountingWorker, kJobType, 2, nullptr);
  WaitForCalls(2);
}

// Thread creation that fails from the in_iFailAt-th call on, and counts the threads that left.
std::atomic<int> g_created{0}, g_exited{0};
int g_iFailAt = 0;
struct Trampoline {
  void* (*routine)(void*);
  void* arg;
};
void* RunAndCount(void* in_p) {
  Trampoline t = *static_cast<Trampoline*>(in_p);
  delete static_cast<Trampoline*>(in_p);
  void* r = t.routine(t.arg);
  ++g_exited;
  return r;
}
int FailingCreate(pthread_t* out_pThread, const pthread_attr_t* in_pAttr, void* (*in_pRoutine)(void*), void* in_pArg) {
  if (g_created.load() + 1 >= g_iFailAt) return EAGAIN;
  auto* t = new Trampoline{in_pRoutine, in_pArg};
  const int err = pthread_create(out_pThread, in_pAttr, &RunAndCount, t);
  if (err == 0)
    ++g_created;
  else
    delete t;
  return err;
}

TEST_F(JobWorkerMgrConcurrency, AThreadThatCannotBeCreatedFailsAndTermStopsTheOthers) {
  HangWatchdog watchdog("AThreadThatCannotBeCreatedFailsAndTermStopsTheOthers", std::chrono::seconds(30));
  for (const int iFailAt : {1, 2, 3}) {
    g_created = 0;
    g_exited = 0;
    g_iFailAt = iFailAt;
    VXPLATFORM::g_pfnPthreadCreate = &FailingCreate;
    {
      AssertRecorder asserts;  // the platform layer reports the refused creation
      EXPECT_EQ(VX_Fail, Start(3)) << iFailAt;
    }
    VXPLATFORM::g_pfnPthreadCreate = &pthread_create;
    EXPECT_FALSE(IsInitialized());
    EXPECT_EQ(iFailAt - 1, g_created.load());
    TermWorkers();
    EXPECT_EQ(iFailAt - 1, g_exited.load()) << "threads started before the failure are stopped and joined";
  }
}

}  // namespace
}  // namespace vxtest
