#include "jobs/VxJobMgr.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jobs/VxGlobalLock.h"
#include "jobs/WorkerLender.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"

using namespace VX::JobMgr;
using vxtest::ScopedMemoryMgr;
using vxtest::WorkerLender;

namespace {

// Memory manager, optional lent workers and the job manager for one test.
class JobMgrScope {
 public:
  explicit JobMgrScope(unsigned in_uWorkers, ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt,
                       VxUInt32 in_uSlabSize = 8192, VxUInt32 in_uInitialSlabs = 1)
      : m_mem(in_hooks), m_lender(in_uWorkers) {
    VxJobMgrSettings settings;
    GetDefaultSettings(settings);
    settings.uSlabSize = in_uSlabSize;
    settings.uInitialSlabCount = in_uInitialSlabs;
    if (in_uWorkers) m_lender.Fill(settings, in_uWorkers);
    m_result = Init(settings);
  }
  ~JobMgrScope() {
    EXPECT_TRUE(AllJobsAreComplete());
    Term();
  }
  VXRESULT Result() const { return m_result; }
  WorkerLender& Lender() { return m_lender; }

 private:
  ScopedMemoryMgr m_mem;
  WorkerLender m_lender;
  VXRESULT m_result;
};

// A capture that counts its live copies.
struct Counted {
  static std::atomic<int> s_live;
  Counted() { ++s_live; }
  Counted(const Counted&) { ++s_live; }
  Counted(Counted&&) noexcept { ++s_live; }
  ~Counted() { --s_live; }
};
std::atomic<int> Counted::s_live{0};

// A capture too large for a body kept inside its job's pool entry: such a body takes slab memory.
struct BigCapture {
  std::array<char, Internal::kInlineBodyBytes + 8> bytes;
};

}  // namespace

// ---- Single-mode behaviour ---------------------------------------------------------------------

TEST(VxJobMgr, DefaultsAndLifecycle) {
  VxJobMgrSettings s;
  GetDefaultSettings(s);
  EXPECT_EQ(s.pfnRequestWorker, nullptr);
  EXPECT_EQ(s.uInitialSlabCount, 1u);
  EXPECT_EQ(s.uSlabSize, 8192u);
  EXPECT_EQ(s.pUserData, nullptr);
  for (VxUInt32 w : s.uMaxWorkers) EXPECT_EQ(w, 0u);

  ScopedMemoryMgr mem;
  EXPECT_FALSE(IsInitialized());
  ASSERT_EQ(Init(s), VX_Success);
  EXPECT_TRUE(IsInitialized());
  EXPECT_EQ(Init(s), VX_PartialSuccess);
  for (VxUInt32 t = 0; t < VxJobType_NUM; ++t) EXPECT_EQ(GetMaximumWorkers(t), 1u);
  SetMaxActiveWorkers(1, 5);  // no callback: nothing
  EXPECT_EQ(GetMaximumWorkers(1), 1u);
  Term();
  EXPECT_FALSE(IsInitialized());

  s.uSlabSize = 6000;
  EXPECT_EQ(Init(s), VX_InvalidParameter);
  EXPECT_FALSE(IsInitialized());
}

TEST(VxJobMgr, NoPlatformInternalWorkers) {
  vxtest::AssertRecorder rec;
  EXPECT_EQ(Internal::GetPlatformInternalWorkerName(0), nullptr);
  VxThreadProperties props;
  Internal::GetPlatformInternalThreadProperties(0, props);
  EXPECT_GT(props.uStackSize, 0u);
  EXPECT_EQ(rec.Count(), 2u);
  EXPECT_TRUE(rec.Saw("Platform does not have platform-specific internal workers."));
}

TEST(VxJobMgr, MaximaComeFromTheSettingsWithACallback) {
  JobMgrScope env(2);
  ASSERT_EQ(env.Result(), VX_Success);
  EXPECT_EQ(GetMaximumWorkers(0), 2u);
  EXPECT_EQ(GetMaximumWorkers(VxJobType_AudioMgr), 1u);
  SetMaxActiveWorkers(2, 1);
  EXPECT_EQ(GetMaximumWorkers(2), 1u);
}

TEST(VxJobMgr, JobTypeAboveThreeIsRefused) {
  JobMgrScope env(0);
  Counted::s_live = 0;
  DispatchableJobHandle h;
  EXPECT_EQ(JobCreate(h, 4, "bad", [c = Counted()] {}), VX_InvalidParameter);
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(JobCreateEmpty(h, 17, "bad"), VX_InvalidParameter);
  Job then = Job().Then([] {}, "bad", 4);
  EXPECT_FALSE(then.HasJob());
  EXPECT_EQ(then.Value(), (VxUInt32)VX_InvalidParameter);
  Job all = WhenAll(nullptr, 0, "bad", 99);
  EXPECT_EQ(all.Value(), (VxUInt32)VX_InvalidParameter);
  EXPECT_EQ(Internal::GetNumActiveJobs(), 0);
  EXPECT_EQ(Counted::s_live, 0);
}

TEST(VxJobMgr, BodyLargerThanASlabIsRefused) {
  JobMgrScope env(0);
  std::array<char, 9000> big{};
  DispatchableJobHandle h;
  EXPECT_EQ(JobCreate(h, 1, "big", [big] { (void)big; }), VX_InvalidParameter);
  EXPECT_FALSE(h.IsValid());
  Job j = Job().Then([big] { (void)big; }, "big", 1);
  EXPECT_EQ(j.Value(), (VxUInt32)VX_InvalidParameter);
  // Just below the usable size still works.
  std::array<char, 8000> fits{};
  std::atomic<int> ran{0};
  Job ok = Job().Then([fits, &ran] { ran += fits[0] + 1; }, "fits", 1);
  ASSERT_TRUE(ok.HasJob());
  WorkUntilDone(ok);
  EXPECT_EQ(ran, 1);
}

TEST(VxJobMgr, WithoutCallbackEveryTypeRunsOnTheWaitingThread) {
  JobMgrScope env(0);
  std::vector<std::thread::id> ids(4);
  std::vector<Job> jobs;
  for (VxUInt32 t = 0; t < VxJobType_NUM; ++t) jobs.push_back(Job().Then([&ids, t] { ids[t] = std::this_thread::get_id(); }, "t", t));
  Job all = WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", 1);
  ASSERT_EQ(WorkUntilDone(all), VX_Success);
  for (auto id : ids) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(VxJobMgr, AllJobsAreCompleteKeepsAnExactCount) {
  JobMgrScope env(0);
  EXPECT_TRUE(AllJobsAreComplete());
  Job a = Job().Then([] {}, "a", 1);
  Job b = a.Then([] {}, "b", 1);
  EXPECT_FALSE(AllJobsAreComplete());
  EXPECT_FALSE(AllJobsAreComplete());  // asking does not forget the open jobs
  EXPECT_EQ(Internal::GetNumActiveJobs(), 2);
  WorkUntilDone(b);
  EXPECT_TRUE(AllJobsAreComplete());
  EXPECT_TRUE(AllJobsAreComplete());
  EXPECT_EQ(Internal::GetNumActiveJobs(), 0);
}

TEST(VxJobMgr, GraphWithoutHandleArrayDispatchesNothing) {
  JobMgrScope env(0, ScopedMemoryMgr::Hooks_Failing);
  vxtest::FailingMemHooks::FailOnCall(1);  // the 10,000-handle array comes from the memory manager
  JobGraphBuilder builder(10000, "graph", 1);
  EXPECT_EQ(builder.AddJob([] {}, 0, 0, 1), VX_InvalidParameter);
  Job j = builder.DispatchGraph();
  EXPECT_FALSE(j.HasJob());
  EXPECT_EQ(j.Value(), (VxUInt32)VX_InsufficientMemory);
  EXPECT_EQ(Internal::GetNumActiveJobs(), 0);
}

TEST(VxJobMgr, GraphBuilderChecksIndices) {
  JobMgrScope env(0);
  JobGraphBuilder builder(3, "graph", 1);
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(builder.AddJob([] {}, 3, 0, 1), VX_InvalidParameter);
    EXPECT_TRUE(rec.Saw("0 <= in_idx && in_idx < m_uNumJobs"));
  }
  EXPECT_EQ(builder.AddJob([] {}, 0, 0, 1), VX_Success);
  EXPECT_EQ(builder.AddJob([] {}, 0, 0, 1), VX_InvalidParameter);  // already used
  EXPECT_EQ(builder.AddDependency(0, 2), VX_InvalidParameter);   // job 2 not created
  Job j = builder.DispatchGraph();  // slots 1 and 2 stay empty and are skipped
  ASSERT_TRUE(j.HasJob());
  WorkUntilDone(j);
}

TEST(VxJobMgr, SlabOutOfMemoryIsWaitedOut) {
  // No initial slab: the first body too large for its pool entry needs a slab from the memory
  // manager, which fails once.
  JobMgrScope env(0, ScopedMemoryMgr::Hooks_Failing, 1024, 0);
  vxtest::FailingMemHooks::FailOnCall(1);
  int ran = 0;
  const BigCapture big{};
  Job j = Job().Then([&ran, big] { ran += 1 + big.bytes[0]; }, "j", 1);
  ASSERT_TRUE(j.HasJob());
  EXPECT_EQ(vxtest::FailingMemHooks::FailedCalls(), 1u);
  WorkUntilDone(j);
  EXPECT_EQ(ran, 1);
}

TEST(VxJobMgr, MemoryStatsReportPeaksSinceTheLastQuery) {
  JobMgrScope env(0);
  std::vector<Job> jobs;
  const BigCapture big{};
  for (int i = 0; i < 50; ++i) jobs.push_back(Job().Then([big] { (void)big; }, "j", 1));
  Job all = WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", 1);
  WorkUntilDone(all);
  VxJobMgrMemStats s1, s2;
  GetMemoryStats(s1);
  // 50 bodies too large for their pool entries, each at least its capture.
  EXPECT_GE(s1.uPeakBytesUsed, 50u * sizeof(BigCapture));
  EXPECT_GE(s1.uPeakSlabsReserved, 1u);
  EXPECT_EQ(s1.uMaxPeakBytesUsed, s1.uPeakBytesUsed);
  GetMemoryStats(s2);
  EXPECT_EQ(s2.uPeakBytesUsed, 0u);
  EXPECT_EQ(s2.uMaxPeakBytesUsed, s1.uPeakBytesUsed);
  EXPECT_EQ(s2.uMaxPeakSlabsReserved, s1.uPeakSlabsReserved);
}

// Small bodies live in their pool entries, a job's first dependent takes no node and its second
// the entry's own node: a fan-out / fan-in of such jobs takes no slab memory, over and over (the
// nodes are given back).
TEST(VxJobMgr, SmallBodiesAndSingleDependentsTakeNoSlabMemory) {
  JobMgrScope env(0);
  VxJobMgrMemStats stats;
  GetMemoryStats(stats);  // resets the peaks
  int sum = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<Job> jobs;
    for (int i = 0; i < 200; ++i) jobs.push_back(Job().Then([&sum, i] { sum += i; }, "leaf", 1));
    WorkUntilDone(WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", 1));
    GetMemoryStats(stats);
    EXPECT_EQ(stats.uPeakBytesUsed, 0u) << "round " << round;
  }
  EXPECT_EQ(sum, 3 * 199 * 200 / 2);
  // Two dependents on the same job take no slab memory, a third takes a slab node.
  DispatchableJobHandle a, b, c, d;
  ASSERT_EQ(VX_Success, JobCreateEmpty(a, 1, "a"));
  ASSERT_EQ(VX_Success, JobCreateEmpty(b, 1, "b"));
  ASSERT_EQ(VX_Success, JobCreateEmpty(c, 1, "c"));
  ASSERT_EQ(VX_Success, JobCreateEmpty(d, 1, "d"));
  JobAddDependency(b, a.MakeReadable());
  JobAddDependency(c, a.MakeReadable());
  GetMemoryStats(stats);
  EXPECT_EQ(stats.uPeakBytesUsed, 0u);
  JobAddDependency(d, a.MakeReadable());
  const NondispatchableJobHandle hb = b.MakeReadable(), hc = c.MakeReadable(), hd = d.MakeReadable();
  JobDispatch(b);
  JobDispatch(c);
  JobDispatch(d);
  JobDispatch(a);
  GetMemoryStats(stats);
  EXPECT_GT(stats.uPeakBytesUsed, 0u);
  DispatchableJobHandle join;
  ASSERT_EQ(VX_Success, JobCreateEmpty(join, 1, "join"));
  JobAddDependency(join, hb);
  JobAddDependency(join, hc);
  JobAddDependency(join, hd);
  WorkUntilDone(Job(std::move(join), 1));
}

// An integration that runs the worker function itself, when the test says so.
struct ManualWorkers {
  static void Request(WorkerFunc in_fn, VxUInt32, VxUInt32 in_uNum, void*) {
    s_fn = in_fn;
    s_owed += (int)in_uNum;
    ++s_calls;
  }
  static WorkerFunc s_fn;
  static int s_owed;
  static int s_calls;
};
WorkerFunc ManualWorkers::s_fn = nullptr;
int ManualWorkers::s_owed = 0;
int ManualWorkers::s_calls = 0;

// A shared job's parameters: taken first by type in_uType, up to 4 helpers of in_uHelperType.
SharedJobParams SharedParams(VxUInt32 in_uType, VxUInt32 in_uHelperType, VxUInt32 in_uItems, VxUInt32 in_uGrain) {
  SharedJobParams params;
  params.uType = in_uType;
  params.uHelperType = in_uHelperType;
  params.uMaxHelpers = 4;
  params.uItems = in_uItems;
  params.uGrain = in_uGrain;
  return params;
}

// Initialises the job manager with ManualWorkers lending up to in_uMax workers per external type,
// nothing owed or asked for yet.
VXRESULT InitWithManualWorkers(VxUInt32 in_uMax) {
  VxJobMgrSettings s;
  GetDefaultSettings(s);
  s.pfnRequestWorker = &ManualWorkers::Request;
  s.uMaxWorkers[0] = s.uMaxWorkers[1] = s.uMaxWorkers[2] = in_uMax;
  ManualWorkers::s_owed = 0;
  ManualWorkers::s_calls = 0;
  return Init(s);
}

TEST(VxJobMgr, WorkerFunctionStopsAtItsDeadlineAndAsksForASuccessor) {
  ScopedMemoryMgr mem;
  ASSERT_EQ(InitWithManualWorkers(1), VX_Success);
  int ran = 0;
  auto slow = [&ran] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ++ran;
  };
  Job a = Job().Then(slow, "a", 1);
  Job b = Job().Then(slow, "b", 1);
  EXPECT_TRUE(a.HasJob());
  EXPECT_EQ(ManualWorkers::s_owed, 1);  // at most one worker for the type
  ASSERT_NE(ManualWorkers::s_fn, nullptr);
  ManualWorkers::s_fn(1, 1000);  // 1 ms: stops after the first job
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(ManualWorkers::s_owed, 2);  // work was left, so it asked for another worker
  ManualWorkers::s_fn(1, 0);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(ManualWorkers::s_owed, 2);
  EXPECT_EQ(Internal::GetNumRequestedWorkers(1), 0);
  WorkUntilDone(b);
  EXPECT_TRUE(AllJobsAreComplete());
  Term();
}

TEST(VxJobMgr, DispatchOfSeveralAsksOnceForTheJobsThatCanStart) {
  ScopedMemoryMgr mem;
  ASSERT_EQ(InitWithManualWorkers(8), VX_Success);
  std::atomic<int> ran{0};
  DispatchableJobHandle gate;
  ASSERT_EQ(VX_Success, JobCreateEmpty(gate, 2, "gate"));
  // Three jobs ready, two waiting on the gate, one slot empty (skipped).
  DispatchableJobHandle jobs[6];
  for (int i = 0; i < 5; ++i) ASSERT_EQ(VX_Success, JobCreate(jobs[i], 2, "j", [&ran] { ++ran; }));
  JobAddDependency(jobs[3], gate.MakeReadable());
  JobAddDependency(jobs[4], gate.MakeReadable());
  ManualWorkers::s_calls = 0;
  JobDispatch(jobs, 6);
  for (auto& h : jobs) EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(1, ManualWorkers::s_calls);  // one request, not one per job
  EXPECT_EQ(3, ManualWorkers::s_owed);   // none for the waiting two
  EXPECT_EQ(3, Internal::GetNumRequestedWorkers(2));
  for (int i = 0; i < 3; ++i) ManualWorkers::s_fn(2, 0);
  EXPECT_EQ(3, ran.load());
  JobDispatch(gate);  // one more worker for the gate; what it releases asks for its own
  EXPECT_EQ(4, ManualWorkers::s_owed);
  while (Internal::GetNumRequestedWorkers(2) > 0) ManualWorkers::s_fn(2, 0);
  EXPECT_EQ(5, ran.load());
  EXPECT_TRUE(AllJobsAreComplete());
  Term();
}

namespace {
// Busy for about in_uUs microseconds (a sleep would give the processor away).
void SpinFor(unsigned in_uUs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(in_uUs);
  while (std::chrono::steady_clock::now() < end) {
  }
}
}  // namespace

// The waiting thread takes a shared job first and, its grains long enough, asks for helpers;
// nobody serves them here, yet the job ends on the waiting thread alone, every item once, and the
// workers that come afterwards find nothing left and leave the counts as they were.
TEST(VxJobMgr, ASharedJobEndsWithoutTheHelpersItAskedFor) {
  ScopedMemoryMgr mem;
  ASSERT_EQ(InitWithManualWorkers(4), VX_Success);
  vxtest::HangWatchdog watchdog("ASharedJobEndsWithoutTheHelpersItAskedFor", std::chrono::seconds(60));
  constexpr VxUInt32 kItems = 40;
  std::vector<int> runs(kItems, 0);
  const std::thread::id self = std::this_thread::get_id();
  bool bElsewhere = false;
  SharedJobParams params = SharedParams(VxJobType_AudioMgr, VxJobType_External1, kItems, 2);
  DispatchableJobHandle shared;
  ASSERT_EQ(VX_Success, JobCreateShared(shared, params, [&](VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
              if (std::this_thread::get_id() != self) bElsewhere = true;
              for (VxUInt32 i = in_uBegin; i < in_uEnd; ++i) {
                SpinFor(100);
                ++runs[i];
              }
            }));
  const Job job(std::move(shared), VxJobType_AudioMgr);
  ASSERT_EQ(VX_Success, WorkUntilDone(job));
  for (VxUInt32 i = 0; i < kItems; ++i) EXPECT_EQ(1, runs[i]) << i;
  EXPECT_FALSE(bElsewhere);
  EXPECT_EQ(4, ManualWorkers::s_owed);  // 4 ms of work left after the first grain: every helper
  EXPECT_EQ(4, Internal::GetNumRequestedWorkers(1));
  EXPECT_TRUE(AllJobsAreComplete());
  for (int i = 0; i < 4; ++i) ManualWorkers::s_fn(1, 0);
  EXPECT_EQ(0, Internal::GetNumRequestedWorkers(1));
  for (VxUInt32 i = 0; i < kItems; ++i) EXPECT_EQ(1, runs[i]) << i;
  EXPECT_EQ(0, Internal::GetNumActiveJobs());
  Term();
}

// The helpers a shared job asked for come only once the job has completed and its pool entry
// holds another shared job, still waiting on its prerequisite: they take none of its grains.
TEST(VxJobMgr, ALateHelperTakesNothingFromTheJobNowInItsEntry) {
  ScopedMemoryMgr mem;
  ASSERT_EQ(InitWithManualWorkers(4), VX_Success);
  SharedJobParams params = SharedParams(VxJobType_AudioMgr, VxJobType_External1, 20, 1);
  int firstRuns = 0;
  DispatchableJobHandle first;
  ASSERT_EQ(VX_Success, JobCreateShared(first, params, [&](VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
              SpinFor(200 * (in_uEnd - in_uBegin));
              firstRuns += (int)(in_uEnd - in_uBegin);
            }));
  const VxJobHandle uFirstIndex = first.Get() & 0xFFFF;
  ASSERT_EQ(VX_Success, WorkUntilDone(Job(std::move(first), VxJobType_AudioMgr)));
  ASSERT_EQ(20, firstRuns);
  ASSERT_EQ(4, ManualWorkers::s_owed);  // the copies for helpers wait in queue 1

  // Empty jobs until the next entry claimed is the first job's, which the second one takes.
  DispatchableJobHandle gate;
  ASSERT_EQ(VX_Success, JobCreateEmpty(gate, VxJobType_AudioMgr, "gate"));
  std::vector<Job> fillers;
  for (int i = 0; i < 5000; ++i) {
    DispatchableJobHandle h;
    ASSERT_EQ(VX_Success, JobCreateEmpty(h, VxJobType_AudioMgr, "filler"));
    const VxJobHandle uIndex = h.Get() & 0xFFFF;
    fillers.push_back(Job(std::move(h), VxJobType_AudioMgr));
    if (((uIndex + 1) & 0xFFF) == uFirstIndex) break;
  }
  std::atomic<bool> gateOpen{false};
  std::atomic<int> secondRuns{0}, early{0};
  DispatchableJobHandle second;
  ASSERT_EQ(VX_Success, JobCreateShared(second, params, [&](VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
              if (!gateOpen) ++early;
              secondRuns += (int)(in_uEnd - in_uBegin);
            }));
  ASSERT_EQ(uFirstIndex, second.Get() & 0xFFFF);
  JobAddDependency(second, gate.MakeReadable());
  const Job secondJob(std::move(second), VxJobType_AudioMgr);
  for (int i = 0; i < 4; ++i) ManualWorkers::s_fn(1, 0);  // the late helpers
  EXPECT_EQ(0, secondRuns.load());
  EXPECT_EQ(0, early.load());
  gateOpen = true;
  const Job gateJob(std::move(gate), VxJobType_AudioMgr);
  fillers.push_back(Job().Then([] {}, "after", VxJobType_AudioMgr));
  const Job all = WhenAll(fillers.data(), (VxUInt32)fillers.size(), "fillers", VxJobType_AudioMgr);
  ASSERT_EQ(VX_Success, WorkUntilDone(all));
  ASSERT_EQ(VX_Success, WorkUntilDone(secondJob));
  EXPECT_EQ(20, secondRuns.load());
  EXPECT_EQ(0, early.load());
  EXPECT_TRUE(AllJobsAreComplete());
  // Helpers the second job may have asked for (a slow machine makes its grains look long).
  while (Internal::GetNumRequestedWorkers(1) > 0) ManualWorkers::s_fn(1, 0);
  Term();
}

// Jobs made and kept open by more threads at once than there are count slots (the last ones
// share a slot), then by as many new threads taking the slots the first ones gave back: the open
// count stays exact throughout.
TEST(VxJobMgr, OpenJobCountStaysExactAcrossMoreThreadsThanSlots) {
  JobMgrScope env(0);
  constexpr int kThreads = 72, kJobsEach = 200;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::vector<Job>> made(kThreads);
    std::atomic<int> arrived{0};
    std::vector<std::thread> threads;
    std::atomic<int> ran{0};
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // All alive at once, so that each holds a slot while the others take theirs.
        ++arrived;
        while (arrived.load() < kThreads) std::this_thread::yield();
        for (int j = 0; j < kJobsEach; ++j) made[t].push_back(Job().Then([&ran] { ++ran; }, "j", 1));
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(kThreads * kJobsEach, Internal::GetNumActiveJobs()) << round;
    std::vector<Job> all;
    for (auto& v : made)
      for (auto& j : v) all.push_back(std::move(j));
    ASSERT_EQ(VX_Success, WorkUntilDone(WhenAll(all.data(), (VxUInt32)all.size(), "all", 1)));
    EXPECT_EQ(kThreads * kJobsEach, ran.load());
    EXPECT_EQ(0, Internal::GetNumActiveJobs()) << round;
  }
}

// Lent workers drain the full pool afterwards (the waiting thread would need an entry itself).
TEST(VxJobMgrConcurrency, PoolLimitIsRefusedNotWaitedFor) {
  JobMgrScope env(2);
  std::vector<DispatchableJobHandle> handles;
  handles.reserve(1 << 16);
  for (;;) {
    DispatchableJobHandle h;
    VXRESULT r;
    {
      vxtest::AssertRecorder rec;
      r = JobCreateEmpty(h, 1, "fill");
      if (r != VX_Success) {
        EXPECT_TRUE(rec.Saw("Maximum number of jobs reached"));
      }
    }
    if (r != VX_Success) {
      EXPECT_EQ(r, VX_MaxReached);
      break;
    }
    handles.push_back(std::move(h));
    ASSERT_LE(handles.size(), (size_t)(1 << 16));
  }
  EXPECT_EQ(handles.size(), (size_t)(1 << 16));
  for (auto& h : handles) JobDispatch(h);
  while (!AllJobsAreComplete()) std::this_thread::yield();
  // Entries are free again.
  int ran = 0;
  Job j = Job().Then([&ran] { ++ran; }, "after", 1);
  WorkUntilDone(j);
  EXPECT_EQ(ran, 1);
}

TEST(VxJobMgrConcurrency, WorkerFunctionCalledTooOftenIsReported) {
  JobMgrScope env(2);
  Job j = Job().Then([] {}, "j", 1);
  WorkUntilDone(j);
  WorkerFunc fn = env.Lender().WorkerFunction();
  ASSERT_NE(fn, nullptr);
  while (Internal::GetNumRequestedWorkers(1) != 0) std::this_thread::yield();
  vxtest::AssertRecorder rec;
  fn(1, 0);
  EXPECT_TRUE(rec.Saw("Job worker function was called more often than it was requested!"));
  EXPECT_EQ(Internal::GetNumRequestedWorkers(1), 0);
}

TEST(VxJobMgrConcurrency, ExternalTypesRunOnLentWorkers) {
  JobMgrScope env(3);
  std::vector<std::thread::id> ids(4);
  std::vector<Job> jobs;
  for (VxUInt32 t = 0; t < VxJobType_NUM; ++t)
    jobs.push_back(Job().Then([&ids, t] { ids[t] = std::this_thread::get_id(); }, "t", t));
  Job all = WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", VxJobType_AudioMgr);
  WorkUntilDone(all);
  for (VxUInt32 t = 0; t < 3; ++t) EXPECT_TRUE(env.Lender().IsLenderThread(ids[t])) << "type " << t;
  EXPECT_EQ(ids[3], std::this_thread::get_id());
  EXPECT_GT(env.Lender().Requests(), 0u);
}

TEST(VxJobMgrConcurrency, AllJobsAreCompleteWhileAJobRuns) {
  JobMgrScope env(2);
  std::atomic<bool> started{false}, release{false};
  Job j = Job().Then([&] {
    started = true;
    while (!release) std::this_thread::yield();
  }, "long", 1);
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(AllJobsAreComplete());
  EXPECT_FALSE(AllJobsAreComplete());
  release = true;
  WorkUntilDone(j);
  EXPECT_TRUE(AllJobsAreComplete());
  EXPECT_EQ(Internal::GetNumActiveJobs(), 0);
}

// The audio thread holds the global lock for the frame; global-lock jobs on lent workers own it
// (so engine code inside them takes nothing), run one at a time, and an outside thread waits for
// the frame to end.
TEST(VxJobMgrConcurrency, GlobalLockJobsOwnTheFramesLock) {
  JobMgrScope env(4);
  AcquireGlobalLock();
  std::atomic<bool> outsiderIn{false};
  std::thread outsider([&] {
    CVxFunctionCritical scope;
    outsiderIn = true;
  });
  std::atomic<int> inside{0}, maxInside{0}, ran{0};
  std::atomic<bool> outsiderSeenInside{false};
  std::vector<Job> jobs;
  for (int i = 0; i < 16; ++i) {
    jobs.push_back(Job().ThenWithGlobalLock([&] {
      CVxFunctionCritical nested;  // the owner takes nothing: does not block on the frame's lock
      const int now = ++inside;
      int m = maxInside;
      while (now > m && !maxInside.compare_exchange_weak(m, now)) {}
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (outsiderIn) outsiderSeenInside = true;
      --inside;
      ++ran;
    }, "locked"));
  }
  Job all = WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", 1);
  WorkUntilDone(all);
  EXPECT_EQ(ran, 16);
  EXPECT_EQ(maxInside, 1);
  EXPECT_FALSE(outsiderSeenInside);
  EXPECT_FALSE(outsiderIn);
  ReleaseGlobalLock();
  outsider.join();
  EXPECT_TRUE(outsiderIn);
}

// ---- The same graphs with and without lent workers --------------------------------------------

class VxJobMgrGraphConcurrency : public ::testing::TestWithParam<unsigned> {};

INSTANTIATE_TEST_SUITE_P(Workers, VxJobMgrGraphConcurrency, ::testing::Values(0u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& in_info) {
                           return in_info.param ? std::string("FourLentWorkers") : std::string("NoWorkers");
                         });

TEST_P(VxJobMgrGraphConcurrency, ThenChainRunsInOrder) {
  JobMgrScope env(GetParam());
  std::mutex m;
  std::vector<int> order;
  Job j;
  for (int i = 0; i < 20; ++i) {
    j = j.Then([&, i] {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(i);
    }, "step", (VxUInt32)(i % 4));
  }
  WorkUntilDone(j);
  std::vector<int> expected(20);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
}

TEST_P(VxJobMgrGraphConcurrency, FanOutFanInSumsEveryJob) {
  JobMgrScope env(GetParam());
  constexpr int kJobs = 1000;
  std::atomic<long long> sum{0};
  std::atomic<int> afterAll{-1};
  std::vector<Job> jobs;
  for (int i = 0; i < kJobs; ++i) jobs.push_back(Job().Then([&sum, i] { sum += i; }, "leaf", 1));
  Job all = WhenAll(jobs.data(), kJobs, "join", 1);
  Job tail = all.Then([&] { afterAll = (int)(sum.load() == (long long)kJobs * (kJobs - 1) / 2); }, "tail", 1);
  WorkUntilDone(tail);
  EXPECT_EQ(afterAll, 1);
  EXPECT_EQ(sum, (long long)kJobs * (kJobs - 1) / 2);
}

TEST_P(VxJobMgrGraphConcurrency, EmptyWhenAllAndThenOnEmptyJobComplete) {
  JobMgrScope env(GetParam());
  Job none = WhenAll(nullptr, 0, "none", 1);
  ASSERT_TRUE(none.HasJob());
  WorkUntilDone(none);
  int ran = 0;
  Job j = Job(VX_Success).Then([&ran] { ++ran; }, "after nothing", 2);
  WorkUntilDone(j);
  EXPECT_EQ(ran, 1);
  WorkUntilDone(Job());  // nothing to wait for
}

TEST_P(VxJobMgrGraphConcurrency, ContinuationDelaysDependents) {
  JobMgrScope env(GetParam());
  std::atomic<int> step{0};
  std::atomic<bool> dependentSawContinuation{false};
  Job a = Job().Then([&step]() -> Job {
    return Job().Then([&step] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      step = 2;
    }, "continuation", 1);
  }, "a", 1);
  Job b = a.Then([&] { dependentSawContinuation = step == 2; }, "b", 1);
  WorkUntilDone(b);
  EXPECT_TRUE(dependentSawContinuation);
}

TEST_P(VxJobMgrGraphConcurrency, ContinuationWithItsOwnDependentsKeepsBoth) {
  JobMgrScope env(GetParam());
  std::atomic<int> contDone{0}, ownDependent{0}, handedDependent{0};
  Job a = Job().Then([&]() -> Job {
    Job cont = Job().Then([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      contDone = 1;
    }, "cont", 1);
    // The continuation already has a dependent when it takes over the outer job's dependents.
    cont.Then([&] { ownDependent = contDone.load() + 1; }, "own", 1);
    return cont;
  }, "a", 1);
  Job b = a.Then([&] { handedDependent = contDone.load() + 1; }, "handed", 1);
  WorkUntilDone(b);
  // "own" is not waited for by b: wait for everything before checking it.
  while (!AllJobsAreComplete()) WorkUntilDone(Job().Then([] {}, "drain", VxJobType_AudioMgr));
  EXPECT_EQ(handedDependent, 2);
  EXPECT_EQ(ownDependent, 2);
}

// The handed-over list holds each kind of link (no node, the entry's own node, a slab node) and
// the continuation has links of its own: every dependent runs once, after the continuation.
TEST_P(VxJobMgrGraphConcurrency, HandedDependentsOfEveryKindJoinTheContinuationsOwn) {
  JobMgrScope env(GetParam());
  constexpr int kHanded = 3, kOwn = 2;
  std::atomic<int> contDone{0}, runs{0}, sawCont{0};
  auto dependent = [&] {
    sawCont += contDone.load();
    ++runs;
  };
  DispatchableJobHandle a;
  ASSERT_EQ(VX_Success, JobCreate(a, 1, "a", [&]() -> Job {
    Job cont = Job().Then([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      contDone = 1;
    }, "cont", 1);
    for (int i = 0; i < kOwn; ++i) cont.Then(dependent, "own", 1);
    return cont;
  }));
  std::vector<Job> handed;
  for (int i = 0; i < kHanded; ++i) {
    DispatchableJobHandle d;
    ASSERT_EQ(VX_Success, JobCreate(d, 1, "handed", dependent));
    JobAddDependency(d, a.MakeReadable());
    handed.push_back(Job(std::move(d), 1));
  }
  JobDispatch(a);
  WorkUntilDone(WhenAll(handed.data(), kHanded, "handed", 1));
  while (!AllJobsAreComplete()) WorkUntilDone(Job().Then([] {}, "drain", VxJobType_AudioMgr));
  EXPECT_EQ(runs, kHanded + kOwn);
  EXPECT_EQ(sawCont, kHanded + kOwn);
}

TEST_P(VxJobMgrGraphConcurrency, DependencyOnCompletedJobIsIgnored) {
  JobMgrScope env(GetParam());
  Job a = Job().Then([] {}, "a", 1);
  WorkUntilDone(a);
  int ran = 0;
  Job b = a.Then([&ran] { ++ran; }, "b", 1);  // a's handle is stale now
  WorkUntilDone(b);
  EXPECT_EQ(ran, 1);
}

TEST_P(VxJobMgrGraphConcurrency, BodyDestructorRunsAfterTheJob) {
  JobMgrScope env(GetParam());
  Counted::s_live = 0;
  auto shared = std::make_shared<int>(7);
  std::vector<Job> jobs;
  for (int i = 0; i < 100; ++i)
    jobs.push_back(Job().Then([c = Counted(), shared] { (void)c; (void)shared; }, "capture", (VxUInt32)(i % 4)));
  EXPECT_GT(Counted::s_live, 0);
  JobGraphBuilder g(10, "graph", 1);
  for (VxUInt32 i = 0; i < 10; ++i) g.AddJob([c = Counted(), shared] { (void)c; }, i, 0, 1);
  Job gj = g.DispatchGraph();
  Job all = WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", 1);
  WorkUntilDone(all);
  WorkUntilDone(gj);
  EXPECT_EQ(Counted::s_live, 0);
  EXPECT_EQ(shared.use_count(), 1);
}

// A graph over ten thousand voices: all jobs are created before any runs, so the pool grows past
// 4096 entries and a single dispatch readies more jobs than a queue holds.
TEST_P(VxJobMgrGraphConcurrency, TenThousandJobGraph) {
  JobMgrScope env(GetParam());
  constexpr VxUInt32 kJobs = 10000, kChain = 10;
  std::vector<long long> value(kJobs, 0);
  JobGraphBuilder g(kJobs, "voices", 1);
  for (VxUInt32 i = 0; i < kJobs; ++i) {
    // Within each chain of ten, a job adds its index to its predecessor's value.
    ASSERT_EQ(g.AddJob([&value, i] { value[i] = (i % kChain ? value[i - 1] : 0) + i; }, i, 0, (VxUInt32)(i % 3)),
              VX_Success);
    if (i % kChain) {
      ASSERT_EQ(g.AddDependency(i, i - 1), VX_Success);
    }
  }
  Job done = g.DispatchGraph();
  ASSERT_TRUE(done.HasJob());
  WorkUntilDone(done);
  for (VxUInt32 i = 0; i < kJobs; ++i) {
    long long expected = 0;
    for (VxUInt32 k = i - i % kChain; k <= i; ++k) expected += k;
    ASSERT_EQ(value[i], expected) << i;
  }
}

TEST_P(VxJobMgrGraphConcurrency, TenThousandJobsCreatedBeforeRunning) {
  JobMgrScope env(GetParam());
  constexpr int kJobs = 10000;
  std::atomic<int> ran{0};
  std::vector<DispatchableJobHandle> handles(kJobs);
  for (auto& h : handles) ASSERT_EQ(JobCreate(h, 2, "voice", [&ran] { ++ran; }), VX_Success);
  DispatchableJobHandle join;
  ASSERT_EQ(JobCreateEmpty(join, 1, "join"), VX_Success);
  for (auto& h : handles) JobAddDependency(join, h.MakeReadable());
  for (auto& h : handles) JobDispatch(h);
  Job j(std::move(join), 1u);
  WorkUntilDone(j);
  EXPECT_EQ(ran, kJobs);
}

// Random DAG: every job finishes after all the jobs it depends on.
TEST_P(VxJobMgrGraphConcurrency, RandomGraphRespectsEveryEdge) {
  JobMgrScope env(GetParam());
  constexpr VxUInt32 kJobs = 600;
  std::mt19937 rng(1234);
  std::vector<std::vector<VxUInt32>> deps(kJobs);
  for (VxUInt32 i = 1; i < kJobs; ++i) {
    const int n = (int)(rng() % 4);
    for (int k = 0; k < n; ++k) deps[i].push_back(rng() % i);
  }
  std::atomic<int> clock{0};
  std::vector<std::atomic<int>> start(kJobs), end(kJobs);
  JobGraphBuilder g(kJobs, "dag", 1);
  for (VxUInt32 i = 0; i < kJobs; ++i) {
    g.AddJob([&, i] {
      start[i] = ++clock;
      end[i] = ++clock;
    }, i, 0, (VxUInt32)(rng() % 4));
  }
  for (VxUInt32 i = 0; i < kJobs; ++i)
    for (VxUInt32 d : deps[i]) g.AddDependency(i, d);
  Job done = g.DispatchGraph();
  WorkUntilDone(done);
  for (VxUInt32 i = 0; i < kJobs; ++i) {
    ASSERT_GT(end[i].load(), 0) << i;
    for (VxUInt32 d : deps[i]) ASSERT_LT(end[d].load(), start[i].load()) << i << " after " << d;
  }
}

TEST_P(VxJobMgrGraphConcurrency, GraphWaitsOnAnOutsideJob) {
  JobMgrScope env(GetParam());
  std::atomic<int> outside{0}, seen{-1};
  Job pre = Job().Then([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    outside = 1;
  }, "pre", 2);
  DispatchableJobHandle handles[2];
  JobGraphBuilder g(handles, 2, "graph", 1);
  g.AddJob([&] { seen = outside.load(); }, 0, 0, 1);
  g.AddJob([] {}, 1, 0, 0);
  g.AddDependency(0, pre);
  WorkUntilDone(g.DispatchGraph());
  EXPECT_EQ(seen, 1);
}

// A graph of one job makes no completion job: the job itself stands for the graph, so its
// dependents wait for its prerequisites, the job and the continuation it returns; with a caller's
// array too. A slot left empty gives a complete graph.
TEST_P(VxJobMgrGraphConcurrency, AGraphOfOneJobIsItsOwnJob) {
  JobMgrScope env(GetParam());
  std::atomic<int> step{0}, seenByJob{-1}, seenAfter{-1};
  std::atomic<bool> go{false};  // holds pre open while the jobs are counted
  Job pre = Job().Then([&] {
    while (!go) std::this_thread::yield();
    step = 1;
  }, "pre", 2);
  const VxInt32 iBefore = Internal::GetNumActiveJobs();
  JobGraphBuilder g(1, "one", 1);
  ASSERT_TRUE(g.IsReady());
  ASSERT_EQ(VX_Success, g.AddJob(
                            [&]() -> Job {
                              seenByJob = step.load();
                              return Job().Then([&] {
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                step = 2;
                              }, "continuation", 1);
                            },
                            0, 0, 1));
  EXPECT_EQ(Internal::GetNumActiveJobs() - iBefore, 1);  // the job alone
  g.AddDependency(0, pre);
  go = true;
  Job graph = g.DispatchGraph();
  ASSERT_TRUE(graph.HasJob());
  WorkUntilDone(graph.Then([&] { seenAfter = step.load(); }, "after", 1));
  EXPECT_EQ(seenByJob, 1);
  EXPECT_EQ(seenAfter, 2);

  DispatchableJobHandle handle;
  JobGraphBuilder own(&handle, 1, "own array", 1);
  int ran = 0;
  ASSERT_EQ(VX_Success, own.AddJob([&ran] { ++ran; }, 0, 0, 1));
  WorkUntilDone(own.DispatchGraph());
  EXPECT_EQ(ran, 1);

  JobGraphBuilder empty(1, "empty", 1);
  Job none = empty.DispatchGraph();
  EXPECT_FALSE(none.HasJob());
  EXPECT_EQ(none.Value(), (VxUInt32)VX_Success);
  WorkUntilDone(none.Then([&ran] { ++ran; }, "after nothing", 1));
  EXPECT_EQ(ran, 2);
}

// A job's first dependent is linked through a node inside the job's pool entry; when the job
// hands its dependents to a continuation, the node moves to the continuation's list and the job's
// entry is freed and reused while the node still waits there. Thousands of jobs then reuse every
// entry of the pool (their own first dependents wanting the same nodes): every job still runs
// exactly once, and each handed dependent only after its continuation.
TEST_P(VxJobMgrGraphConcurrency, EveryJobRunsOnceWhileHandedNodesOutliveTheirEntries) {
  JobMgrScope env(GetParam());
  vxtest::HangWatchdog watchdog("EveryJobRunsOnceWhileHandedNodesOutliveTheirEntries", std::chrono::seconds(60));
  constexpr int kOuter = 64, kFillers = 6000;  // more fillers than one page of the pool holds
  DispatchableJobHandle gate;
  ASSERT_EQ(VX_Success, JobCreateEmpty(gate, 1, "gate"));
  const NondispatchableJobHandle gateRead = gate.MakeReadable();
  std::vector<std::atomic<int>> outerRuns(kOuter), contRuns(kOuter), afterRuns(kOuter), afterSaw(kOuter);
  std::vector<std::atomic<int>> fillerRuns(kFillers);
  std::vector<Job> afters;
  for (int k = 0; k < kOuter; ++k) {
    Job a = Job().Then([&, k, gateRead]() -> Job {
      ++outerRuns[k];
      DispatchableJobHandle cont;
      EXPECT_EQ(VX_Success, JobCreate(cont, 1, "cont", [&contRuns, k] { ++contRuns[k]; }));
      JobAddDependency(cont, gateRead);  // held until every filler has run
      return Job(std::move(cont), 1);
    }, "outer", 1);
    afters.push_back(a.Then([&, k] {
      ++afterRuns[k];
      afterSaw[k] = contRuns[k].load();
    }, "after", 1));
  }
  // Every outer job has run and handed its dependent over: gate, continuations, dependents remain.
  while (Internal::GetNumActiveJobs() != 1 + 2 * kOuter) WorkUntilDone(Job().Then([] {}, "drain", VxJobType_AudioMgr));
  for (int round = 0; round < kFillers / 1000; ++round) {
    std::vector<Job> fillers;
    for (int i = round * 1000; i < (round + 1) * 1000; ++i) fillers.push_back(Job().Then([&fillerRuns, i] { ++fillerRuns[i]; }, "filler", 1));
    WorkUntilDone(WhenAll(fillers.data(), (VxUInt32)fillers.size(), "fillers", 1));
  }
  for (int k = 0; k < kOuter; ++k) EXPECT_EQ(afterRuns[k], 0) << k;
  JobDispatch(gate);
  WorkUntilDone(WhenAll(afters.data(), (VxUInt32)afters.size(), "afters", 1));
  for (int k = 0; k < kOuter; ++k) {
    EXPECT_EQ(outerRuns[k], 1) << k;
    EXPECT_EQ(contRuns[k], 1) << k;
    EXPECT_EQ(afterRuns[k], 1) << k;
    EXPECT_EQ(afterSaw[k], 1) << k;
  }
  for (int i = 0; i < kFillers; ++i) ASSERT_EQ(fillerRuns[i], 1) << i;
}

// The count of open jobs is kept per thread for creators and workers: while one job stays open and
// other threads create and complete thousands, a reader never sees the count at 0 or below it.
TEST_P(VxJobMgrGraphConcurrency, OpenJobCountNeverDropsBelowAJobKeptOpen) {
  JobMgrScope env(GetParam());
  DispatchableJobHandle open;
  ASSERT_EQ(VX_Success, JobCreateEmpty(open, 1, "kept open"));
  std::atomic<bool> done{false};
  std::atomic<int> low{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      if (Internal::GetNumActiveJobs() < 1 || AllJobsAreComplete()) ++low;
      ++reads;
    }
  });
  std::vector<std::thread> creators;
  for (int t = 0; t < 3; ++t) {
    creators.emplace_back([] {
      for (int round = 0; round < 30; ++round) {
        std::vector<Job> jobs;
        for (int i = 0; i < 100; ++i) jobs.push_back(Job().Then([] {}, "leaf", 1));
        WorkUntilDone(WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", 1));
      }
    });
  }
  for (auto& c : creators) c.join();
  while (reads.load() < 100) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(low, 0);
  EXPECT_EQ(Internal::GetNumActiveJobs(), 1);
  WorkUntilDone(Job(std::move(open), 1));
}

// Several threads build and wait on graphs at once; WorkUntilDone callers take turns.
TEST_P(VxJobMgrGraphConcurrency, SeveralCreatorThreads) {
  JobMgrScope env(GetParam());
  std::atomic<long long> total{0};
  std::vector<std::thread> creators;
  for (int t = 0; t < 3; ++t) {
    creators.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        std::vector<Job> jobs;
        for (int i = 0; i < 50; ++i) jobs.push_back(Job().Then([&total, i] { total += i; }, "leaf", (VxUInt32)(i % 3)));
        WorkUntilDone(WhenAll(jobs.data(), (VxUInt32)jobs.size(), "all", 1));
      }
    });
  }
  for (auto& c : creators) c.join();
  EXPECT_EQ(total, 3LL * 20 * (49 * 50 / 2));
}

// A frame as the audio manager runs it: the audio thread holds the global lock, global-lock jobs
// mixed with ordinary parallel jobs run on lent workers or, with none, on the audio thread inside
// WorkUntilDone; either way engine code inside them takes nothing, they run one at a time, and a
// caller thread waits for the frame to end.
TEST_P(VxJobMgrGraphConcurrency, GlobalLockJobsInsideAFrame) {
  JobMgrScope env(GetParam());
  const std::thread::id audioThread = std::this_thread::get_id();
  AcquireGlobalLock();
  std::atomic<bool> callerIn{false};
  std::thread caller([&] {
    CVxFunctionCritical scope;
    callerIn = true;
  });
  std::mutex m;
  std::set<std::thread::id> lockedThreads;
  std::atomic<int> inside{0}, maxInside{0}, locked{0}, parallel{0};
  std::atomic<bool> callerSeen{false};
  std::vector<Job> steps;
  for (int i = 0; i < 12; ++i) {
    Job work = Job().Then([&] { ++parallel; }, "voices", 1);
    steps.push_back(work.ThenWithGlobalLock([&] {
      {
        CVxFunctionCritical nested;  // the running thread owns the lock: must not block
        CVxFunctionCritical twice;
      }
      const int now = ++inside;
      int seen = maxInside;
      while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {}
      {
        std::lock_guard<std::mutex> lock(m);
        lockedThreads.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (callerIn) callerSeen = true;
      --inside;
      ++locked;
    }, "step"));
  }
  WorkUntilDone(WhenAll(steps.data(), (VxUInt32)steps.size(), "frame", VxJobType_AudioMgr));
  {
    CVxFunctionCritical afterJobs;  // the audio thread itself, outside any job: recursive
  }
  EXPECT_EQ(locked, 12);
  EXPECT_EQ(parallel, 12);
  EXPECT_EQ(maxInside, 1);
  EXPECT_FALSE(callerSeen);
  EXPECT_FALSE(callerIn);
  for (const std::thread::id& id : lockedThreads) {
    if (GetParam())
      EXPECT_TRUE(env.Lender().IsLenderThread(id));
    else
      EXPECT_EQ(id, audioThread);
  }
  ReleaseGlobalLock();
  caller.join();
  EXPECT_TRUE(callerIn);
}

// Shared jobs on lent workers, chained and fanned in, many rounds: every item runs once, a job's
// dependents run after all of its items, and copies of a completed job's handle that come late
// (the entry holding another job by then) take nothing of the job that holds it now.
TEST_P(VxJobMgrGraphConcurrency, SharedJobsRunEveryItemOnceBeforeTheirDependents) {
  JobMgrScope env(GetParam());
  vxtest::HangWatchdog watchdog("SharedJobsRunEveryItemOnceBeforeTheirDependents", std::chrono::seconds(120));
  constexpr VxUInt32 kStages = 4, kItems = 96;
  for (int round = 0; round < 30; ++round) {
    std::vector<std::atomic<int>> runs(kStages * kItems);
    std::atomic<int> early{0};
    std::atomic<VxUInt32> stageDone[kStages];
    for (auto& a : stageDone) a = 0;
    Job prev;
    for (VxUInt32 stage = 0; stage < kStages; ++stage) {
      const SharedJobParams params =
          SharedParams(stage % 2 ? VxJobType_AudioMgr : VxJobType_External1,
                       stage % 2 ? VxJobType_External2 : VxJobType_External1, kItems, 1 + stage);
      DispatchableJobHandle h;
      ASSERT_EQ(VX_Success, JobCreateShared(h, params, [&, stage](VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
                  for (VxUInt32 i = in_uBegin; i < in_uEnd; ++i) {
                    if (stage > 0 && stageDone[stage - 1].load() != kItems) ++early;
                    if (round % 3 == 0) SpinFor(25);  // long enough, some rounds, to ask for help
                    ++runs[stage * kItems + i];
                    ++stageDone[stage];
                  }
                }));
      if (prev.HasJob()) JobAddDependency(h, prev.Handle());
      prev = Job(std::move(h), params.uType);
    }
    std::atomic<bool> after{false};
    Job last = prev.Then([&] { after = stageDone[kStages - 1].load() == kItems; }, "after", 1);
    ASSERT_EQ(VX_Success, WorkUntilDone(last));
    for (VxUInt32 i = 0; i < kStages * kItems; ++i) ASSERT_EQ(1, runs[i].load()) << round << " " << i;
    EXPECT_EQ(0, early.load()) << round;
    EXPECT_TRUE(after.load()) << round;
  }
}

// Long items on lent workers: the job asks for helpers and they take part. Every grain after
// the first (the one that tells the job it is long) waits until a second thread has run one: the
// waiting thread alone would otherwise finish the 40 ms of work on a loaded machine before a lent
// worker got a core, and the help would be the scheduler's luck. A job that never asks for help
// leaves that wait to the watchdog.
TEST(VxJobMgrConcurrency, ALongSharedJobIsHelpedByLentWorkers) {
  JobMgrScope env(4);
  vxtest::HangWatchdog watchdog("ALongSharedJobIsHelpedByLentWorkers", std::chrono::seconds(60));
  std::mutex m;
  std::set<std::thread::id> threads;
  std::atomic<bool> helped{false};
  SharedJobParams params = SharedParams(VxJobType_AudioMgr, VxJobType_External2, 200, 1);
  std::atomic<int> ran{0};
  DispatchableJobHandle h;
  ASSERT_EQ(VX_Success, JobCreateShared(h, params, [&](VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
              {
                std::lock_guard<std::mutex> lock(m);
                threads.insert(std::this_thread::get_id());
                if (threads.size() >= 2) helped = true;
              }
              if (in_uBegin > 0)
                while (!helped.load()) std::this_thread::yield();
              for (VxUInt32 i = in_uBegin; i < in_uEnd; ++i) {
                SpinFor(200);
                ++ran;
              }
            }));
  ASSERT_EQ(VX_Success, WorkUntilDone(Job(std::move(h), VxJobType_AudioMgr)));
  EXPECT_EQ(200, ran.load());
  EXPECT_GE(threads.size(), 2u);
  EXPECT_GT(env.Lender().Requests(), 0u);
}

// The continuation a job's body returns can end, and its pool entry take other jobs, before the
// thread that ran the body has handed the job's dependents over (here that thread is held in the
// body's destruction, which comes between the two): the dependents still wait for the
// continuation's own continuation, which is running.
TEST(VxJobMgrConcurrency, DependentsWaitForTheContinuationsContinuationWhoseEntryWasReused) {
  vxtest::HangWatchdog watchdog("DependentsWaitForTheContinuationsContinuationWhoseEntryWasReused",
                                std::chrono::seconds(60));
  JobMgrScope env(4);
  // Blocks its destruction until the flag is set; moved-from copies block nothing.
  struct Hold {
    std::atomic<bool>* pRelease;
    explicit Hold(std::atomic<bool>* in_p) : pRelease(in_p) {}
    Hold(Hold&& io_other) noexcept : pRelease(io_other.pRelease) { io_other.pRelease = nullptr; }
    ~Hold() {
      while (pRelease && !pRelease->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  std::atomic<bool> releaseX{false}, releaseInner{false}, innerDone{false}, dependentSawInnerDone{false};
  Job x = Job().Then([hold = Hold(&releaseX), &releaseInner, &innerDone]() -> Job {
    (void)hold;
    return Job().Then([&releaseInner, &innerDone]() -> Job {  // the continuation
      return Job().Then([&releaseInner, &innerDone] {        // and its own
        while (!releaseInner) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        innerDone = true;
      }, "inner continuation", 1);
    }, "continuation", 1);
  }, "x", 1);
  Job dependent = x.Then([&] { dependentSawInnerDone = innerDone.load(); }, "dependent", VxJobType_AudioMgr);
  // Left open: x (held), the inner continuation (waiting) and the dependent. The continuation has
  // ended once the count is down to them.
  while (Internal::GetNumActiveJobs() != 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Enough jobs through the pool to take every free entry several times over.
  for (int i = 0; i < 4 * 4096; ++i) ASSERT_EQ(VX_Success, WorkUntilDone(Job().Then([] {}, "churn", VxJobType_AudioMgr)));
  releaseX = true;
  while (Internal::GetNumActiveJobs() > 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A dependent released too early is now ready, and the wait below would run it at once; the
  // inner continuation ends a moment later.
  std::thread releaser([&releaseInner] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    releaseInner = true;
  });
  ASSERT_EQ(VX_Success, WorkUntilDone(dependent));
  releaser.join();
  EXPECT_TRUE(dependentSawInnerDone);
  while (!AllJobsAreComplete()) WorkUntilDone(Job().Then([] {}, "drain", VxJobType_AudioMgr));
}
