// The spatial-audio task queue: priorities by request frame and kind, the load-balanced budget
// of a run (immediate tasks free, cancelled ones skipped), the waiting tasks' states and
// previews, owners that go away, tasks whose job cannot be made, and runs on lent workers where
// a consequent waits for its antecedent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "jobs/VxJobMgr.h"
#include "jobs/WorkerLender.h"
#include "monitor/VxPerf.h"
#include "spatial/VxSATaskQueue.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::ScopedMemoryMgr;
using vxtest::WorkerLender;

namespace {

// What the test tasks report back.
struct Log {
  std::atomic<int> runs{0};
  std::atomic<int> previews{0};
  std::vector<int> order;  // ids in the order their Execute ran (one thread at a time only)
};

class TestTask : public VxSATask {
 public:
  TestTask(VxSATaskKind in_eKind, Log* in_pLog, int in_id, bool in_bCancelOnPreview = false)
      : VxSATask(in_eKind), m_pLog(in_pLog), m_id(in_id), m_bCancelOnPreview(in_bCancelOnPreview) {}
  void Execute(VxSoundGeometry*) override {
    ++m_pLog->runs;
    m_pLog->order.push_back(m_id);
  }
  void TaskDelayed(VxSoundGeometry*) override {
    ++m_pLog->previews;
    if (m_bCancelOnPreview) Cancel();
  }
  int Id() const { return m_id; }

 private:
  Log* m_pLog;
  int m_id;
  bool m_bCancelOnPreview;
};

// The job manager without lent workers (every job in WorkUntilDone) or with some.
struct Jobs {
  explicit Jobs(unsigned in_uWorkers = 0) : lender(in_uWorkers) {
    VxJobMgrSettings s;
    VX::JobMgr::GetDefaultSettings(s);
    if (in_uWorkers) lender.Fill(s, in_uWorkers);
    EXPECT_EQ(VX_Success, VX::JobMgr::Init(s));
  }
  ~Jobs() {
    EXPECT_TRUE(VX::JobMgr::AllJobsAreComplete());
    VX::JobMgr::Term();
  }
  ScopedMemoryMgr mem;
  WorkerLender lender;
};

// One frame of the queue: choose, run, wait.
VxSARunStats RunFrame(VxSATaskQueue& io_q, VxUInt32 in_uSpread) {
  VxSARunStats stats;
  io_q.PrepareJobs(in_uSpread, nullptr, stats);
  VX::JobMgr::Job job = io_q.RunAsync();
  EXPECT_NE(VX_Fail, VX::JobMgr::WorkUntilDone(job));
  return stats;
}

}  // namespace

TEST(VxSATaskQueue, TheBudgetIsPendingOverSpreadPlusOneAndImmediateTasksAreFree) {
  struct Case {
    VxUInt32 spread;
    int ranOthers;  // of the ten ordinary tasks
  } cases[] = {{0, 10}, {1, 10}, {4, 3}, {11, 2}, {12, 1}};
  for (const Case& c : cases) {
    Jobs jobs;
    Log log;
    VxSATaskQueue q;
    VxSATaskOwner listener;
    VxSATaskOwner emitters[10];
    for (int i = 0; i < 10; ++i)
      ASSERT_TRUE(emitters[i].Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToListener, &log, i));
    ASSERT_TRUE(listener.Enqueue<TestTask>(q, nullptr, VxSATaskKind_ListenerRayCasting, &log, 100));
    EXPECT_EQ(0u, listener.GetTask()->GetPriority(q.GetFrameCount()));

    VxSARunStats stats;
    q.PrepareJobs(c.spread, nullptr, stats);
    EXPECT_EQ(VxUInt32(c.ranOthers + 1), q.NumTasksToRun()) << c.spread;
    EXPECT_EQ(1u, stats.uListenerRayCastingTasks);
    EXPECT_EQ(VxUInt32(10 - c.ranOthers), g_spatialAudioTasksRemaining);
    EXPECT_EQ(VxUInt32(c.ranOthers + 1), g_spatialAudioTasksExecuted);
    int delayed = 0;
    for (auto& e : emitters)
      if (e.GetTask() && e.GetTask()->GetState() == VxSATask::State_Delayed) ++delayed;
    EXPECT_EQ(10 - c.ranOthers, delayed) << c.spread;
    // Never-run owners preview each frame they wait.
    EXPECT_EQ(10 - c.ranOthers, log.previews.load());
    VX::JobMgr::Job job = q.RunAsync();
    EXPECT_EQ(VX_Success, VX::JobMgr::WorkUntilDone(job));
    EXPECT_EQ(c.ranOthers + 1, log.runs.load());
    EXPECT_FALSE(listener.HasTask());
    EXPECT_EQ(1u, q.GetFrameCount());
    EXPECT_EQ(c.ranOthers < 10, q.HasPendingTasks());
    q.Term();
  }
}

TEST(VxSATaskQueue, EarlierFramesPopFirstAndNeverRunOwnersBeforeThemAll) {
  ScopedMemoryMgr mem;
  Log log;
  VxSATaskQueue q;
  VxSATaskOwner a, b, c, fresh;
  for (VxSATaskOwner* p : {&a, &b, &c}) p->SetLastExecutionFrame(1);
  for (int i = 0; i < 4; ++i) q.FinishRun();  // an empty run still counts a frame
  ASSERT_EQ(4u, q.GetFrameCount());
  ASSERT_TRUE(a.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 43));
  EXPECT_EQ(43u, a.GetTask()->GetPriority(4));
  q.FinishRun();
  ASSERT_TRUE(b.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToListener, &log, 51));
  ASSERT_TRUE(c.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 53));
  ASSERT_TRUE(fresh.Enqueue<TestTask>(q, nullptr, VxSATaskKind_PortalRayCasting, &log, 2));
  EXPECT_EQ(51u, b.GetTask()->GetPriority(5));
  EXPECT_EQ(53u, c.GetTask()->GetPriority(5));
  EXPECT_EQ(2u, fresh.GetTask()->GetPriority(5));
  std::vector<int> popped;
  while (VxSATask* p = q.Pop()) {
    popped.push_back(static_cast<TestTask*>(p)->Id());
    q.DeleteTask(p);  // the queue holds the task's storage
  }
  EXPECT_EQ((std::vector<int>{2, 43, 51, 53}), popped);
  EXPECT_FALSE(a.HasTask());  // deleting a task frees its owner
}

TEST(VxSATaskQueue, AnOwnerDoneInFrameZeroCountsAsNeverRun) {
  Jobs jobs;
  Log log;
  VxSATaskQueue q;
  VxSATaskOwner x, z, y;
  ASSERT_TRUE(x.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 1));
  RunFrame(q, 1);  // x completes in frame 0
  ASSERT_TRUE(z.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 2));
  RunFrame(q, 1);  // z completes in frame 1
  EXPECT_EQ(0u, x.GetLastExecutionFrame());
  EXPECT_EQ(1u, z.GetLastExecutionFrame());
  ASSERT_EQ(2u, q.GetFrameCount());
  ASSERT_TRUE(x.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 3));
  ASSERT_TRUE(z.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 4));
  ASSERT_TRUE(y.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToListener, &log, 5));
  EXPECT_EQ(3u, x.GetTask()->GetPriority(2));
  EXPECT_EQ(23u, z.GetTask()->GetPriority(2));
  log.order.clear();
  RunFrame(q, 4);  // budget 3 / 4 + 1 = 1: y only
  EXPECT_EQ((std::vector<int>{5}), log.order);
  EXPECT_EQ(1, log.previews.load());  // x's preview; z has run before
  EXPECT_EQ(VxSATask::State_Delayed, x.GetTask()->GetState());
  EXPECT_EQ(VxSATask::State_Delayed, z.GetTask()->GetState());
  // Asked again while delayed: queued again, no second task.
  VxSATask* pHeld = x.GetTask();
  EXPECT_FALSE(x.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 6));
  EXPECT_EQ(pHeld, x.GetTask());
  EXPECT_EQ(VxSATask::State_Queued, x.GetTask()->GetState());
  EXPECT_FALSE(x.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 7));
  EXPECT_EQ(VxSATask::State_Queued, x.GetTask()->GetState());
  RunFrame(q, 1);
  EXPECT_EQ((std::vector<int>{5, 3, 4}), log.order);
  EXPECT_FALSE(q.HasPendingTasks());
}

TEST(VxSATaskQueue, ACancelledTaskCostsNothingAndIsDeletedWhenItReachesTheRoot) {
  Jobs jobs;
  Log log;
  VxSATaskQueue q;
  VxSATaskOwner first, cancelling, later;
  later.SetLastExecutionFrame(7);
  q.FinishRun();  // frame 1: the owner that ran before asks at 13
  ASSERT_TRUE(first.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToListener, &log, 1));
  ASSERT_TRUE(cancelling.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 2, true));
  ASSERT_TRUE(later.Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, 3));
  RunFrame(q, 4);  // budget 1: 1 runs; 2 (never run) previews and cancels; 3 has run before
  EXPECT_EQ((std::vector<int>{1}), log.order);
  EXPECT_FALSE(cancelling.HasTask());
  EXPECT_EQ(2u, q.NumPendingTasks());
  RunFrame(q, 4);  // budget 1: the cancelled one is skipped free, 3 runs
  EXPECT_EQ((std::vector<int>{1, 3}), log.order);
  EXPECT_FALSE(q.HasPendingTasks());
}

TEST(VxSATaskQueue, AnOwnerThatGoesLeavesItsConsequentsFreeAndItsTaskCancelled) {
  Jobs jobs;
  Log log;
  VxSATaskQueue q;
  VxSATaskOwner consequent;
  {
    VxSATaskOwner antecedent;
    ASSERT_TRUE(antecedent.Enqueue<TestTask>(q, nullptr, VxSATaskKind_PortalRayCasting, &log, 1));
    ASSERT_TRUE(consequent.Enqueue<TestTask>(q, &antecedent, VxSATaskKind_EmitterToPortal, &log, 2));
    EXPECT_EQ(antecedent.GetTask(), consequent.GetTask()->GetAntecedentTask());
  }
  EXPECT_EQ(nullptr, consequent.GetTask()->GetAntecedentOwner());
  EXPECT_EQ(2u, q.NumPendingTasks());
  RunFrame(q, 1);
  EXPECT_EQ((std::vector<int>{2}), log.order);
  EXPECT_FALSE(consequent.HasTask());
}

TEST(VxSATaskQueue, ATaskWhoseJobCannotBeMadeIsDroppedAndItsOwnerFreed) {
  ScopedMemoryMgr mem;  // no job manager: no job can be made
  Log log;
  VxSATaskQueue q;
  VxSATaskOwner listener, emitter;
  ASSERT_TRUE(listener.Enqueue<TestTask>(q, nullptr, VxSATaskKind_ListenerRayCasting, &log, 1));
  ASSERT_TRUE(emitter.Enqueue<TestTask>(q, &listener, VxSATaskKind_EmitterToListener, &log, 2));
  VxSARunStats stats;
  q.PrepareJobs(1, nullptr, stats);
  EXPECT_EQ(0u, q.NumTasksToRun());
  EXPECT_EQ(0u, stats.uListenerRayCastingTasks);
  EXPECT_FALSE(q.HasPendingTasks());
  EXPECT_FALSE(listener.HasTask());
  EXPECT_FALSE(emitter.HasTask());
  VX::JobMgr::Job job = q.RunAsync();  // nothing to run: the run ends at once
  EXPECT_FALSE(job.HasJob());
  EXPECT_EQ(1u, q.GetFrameCount());
  EXPECT_EQ(0, log.runs.load());
  // The owners may ask again.
  EXPECT_TRUE(emitter.Enqueue<TestTask>(q, &listener, VxSATaskKind_EmitterToListener, &log, 3));
}

TEST(VxSATaskQueue, ManyTasksOfOneRunAllRunBeforeTheRunEnds) {
  // More than the dispatch's stack of jobs holds at once.
  Jobs jobs;
  Log log;
  VxSATaskQueue q;
  std::vector<VxSATaskOwner> owners(200);
  for (size_t i = 0; i < owners.size(); ++i)
    ASSERT_TRUE(owners[i].Enqueue<TestTask>(q, nullptr, VxSATaskKind_EmitterToPortal, &log, (int)i));
  RunFrame(q, 1);
  EXPECT_EQ(200, log.runs.load());
  for (auto& o : owners) EXPECT_FALSE(o.HasTask());
  EXPECT_EQ(1u, q.GetFrameCount());
}

namespace {

// A listener ray cast with consequents that check it finished before them and add their time.
struct Stage {
  std::atomic<bool> castDone{false};
  std::atomic<int> early{0};
  std::atomic<int> runs{0};
};
class CastTask : public VxSATask {
 public:
  explicit CastTask(Stage* in_p) : VxSATask(VxSATaskKind_ListenerRayCasting), m_p(in_p) {}
  void Execute(VxSoundGeometry*) override {
    std::this_thread::yield();
    m_p->castDone.store(true);
    g_spatialAudioTaskTimes.Add(VxSATaskKind_ListenerRayCasting, 5);
  }
  Stage* m_p;
};
class ValidateTask : public VxSATask {
 public:
  explicit ValidateTask(Stage* in_p) : VxSATask(VxSATaskKind_EmitterToListener), m_p(in_p) {}
  void Execute(VxSoundGeometry*) override {
    if (!m_p->castDone.load()) ++m_p->early;
    ++m_p->runs;
    g_spatialAudioTaskTimes.Add(VxSATaskKind_EmitterToListener, 3);
  }
  Stage* m_p;
};

}  // namespace

TEST(VxSATaskQueueConcurrency, ConsequentsOnLentWorkersWaitForTheirAntecedent) {
  Jobs jobs(4);
  VxSATaskQueue q;
  VxSATaskOwner listener;
  std::vector<VxSATaskOwner> emitters(24);
  g_spatialAudioTaskTimes.Reset();
  int expectedRuns = 0;
  for (int frame = 0; frame < 60; ++frame) {
    Stage stage;
    ASSERT_TRUE(listener.Enqueue<CastTask>(q, nullptr, &stage));
    for (auto& e : emitters) e.Enqueue<ValidateTask>(q, &listener, &stage);
    VxSARunStats stats;
    q.PrepareJobs(1, nullptr, stats);
    expectedRuns += (int)q.NumTasksToRun() - 1;
    VX::JobMgr::Job job = q.RunAsync();
    ASSERT_EQ(VX_Success, VX::JobMgr::WorkUntilDone(job));
    EXPECT_EQ(0, stage.early.load()) << frame;
    EXPECT_EQ(24, stage.runs.load()) << frame;
  }
  EXPECT_EQ(60u, q.GetFrameCount());
  EXPECT_EQ(60u * 5u, g_spatialAudioTaskTimes.Get(VxSATaskKind_ListenerRayCasting));
  EXPECT_EQ(VxUInt64(expectedRuns) * 3u, g_spatialAudioTaskTimes.Get(VxSATaskKind_EmitterToListener));
  g_spatialAudioTaskTimes.Reset();
}

namespace {

// A task that records, when it runs, whether its antecedent (if any) had finished, and marks its
// own end for the tasks waiting on it.
struct Chain {
  std::atomic<int> early{0};
  std::atomic<int> runs{0};
};
class LinkTask : public VxSATask {
 public:
  LinkTask(VxSATaskKind in_eKind, Chain* in_pChain, std::atomic<bool>* in_pDone, const std::atomic<bool>* in_pAfter)
      : VxSATask(in_eKind), m_pChain(in_pChain), m_pDone(in_pDone), m_pAfter(in_pAfter) {}
  void Execute(VxSoundGeometry*) override {
    if (m_pAfter && !m_pAfter->load()) ++m_pChain->early;
    ++m_pChain->runs;
    if (m_pDone) m_pDone->store(true);
  }

 private:
  Chain* m_pChain;
  std::atomic<bool>* m_pDone;
  const std::atomic<bool>* m_pAfter;
};

// A listener's cast, the listener's path to a portal that waits for it, emitters waiting for the
// cast, emitters' paths to the portal waiting for the listener's path, and tasks waiting for
// nothing: every task runs once, after its antecedent, and the run is one job per task that
// others wait for, one job for each group of tasks waiting for the same one (or for none),
// however many threads serve it, and the run's end.
void RunChainFrames(unsigned in_uWorkers, int in_iFrames) {
  Jobs jobs(in_uWorkers);
  VxSATaskQueue q;
  VxSATaskOwner cast, toPortal;
  std::vector<VxSATaskOwner> emitters(40), viaPortal(3), free(10);
  for (int frame = 0; frame < in_iFrames; ++frame) {
    Chain chain;
    std::atomic<bool> castDone{false}, toPortalDone{false};
    ASSERT_TRUE(cast.Enqueue<LinkTask>(q, nullptr, VxSATaskKind_ListenerRayCasting, &chain, &castDone, nullptr));
    ASSERT_TRUE(toPortal.Enqueue<LinkTask>(q, &cast, VxSATaskKind_ListenerToPortal, &chain, &toPortalDone, &castDone));
    for (auto& o : emitters)
      ASSERT_TRUE(o.Enqueue<LinkTask>(q, &cast, VxSATaskKind_EmitterToListener, &chain, nullptr, &castDone));
    for (auto& o : viaPortal)
      ASSERT_TRUE(o.Enqueue<LinkTask>(q, &toPortal, VxSATaskKind_EmitterToPortal, &chain, nullptr, &toPortalDone));
    for (auto& o : free) ASSERT_TRUE(o.Enqueue<LinkTask>(q, nullptr, VxSATaskKind_PortalToPortal, &chain, nullptr, nullptr));
    VxSARunStats stats;
    q.PrepareJobs(1, nullptr, stats);
    ASSERT_EQ(55u, q.NumTasksToRun());
    EXPECT_EQ(1u, stats.uListenerRayCastingTasks);
    EXPECT_EQ(1u, stats.uListenerToPortalTasks);
    EXPECT_EQ(3u, stats.uEmitterToPortalTasks);
    EXPECT_EQ(10u, stats.uPortalToPortalTasks);
    EXPECT_EQ(1u + 1u + 1u + 1u + 1u + 1u, q.NumJobsToRun()) << in_uWorkers;
    VX::JobMgr::Job job = q.RunAsync();
    ASSERT_EQ(VX_Success, VX::JobMgr::WorkUntilDone(job));
    EXPECT_EQ(55, chain.runs.load()) << frame;
    EXPECT_EQ(0, chain.early.load()) << frame;
    EXPECT_FALSE(q.HasPendingTasks());
    EXPECT_EQ(0u, q.NumJobsToRun());
  }
  EXPECT_EQ(VxUInt32(in_iFrames), q.GetFrameCount());
}

}  // namespace

TEST(VxSATaskQueue, ARunIsAFewBatchJobsWhateverItsTaskCount) { RunChainFrames(0, 2); }

TEST(VxSATaskQueueConcurrency, BatchesOnLentWorkersWaitForTheirAntecedents) { RunChainFrames(4, 40); }

TEST(VxSATaskQueue, AConsequentChosenBeforeItsAntecedentStillRunsAfterIt) {
  // The antecedent's owner ran in frame 1, so it asks at frame × 10 + 2; the consequent's never
  // ran and asks at 0 + 3: the consequent is chosen first. Spread 1 takes the heap as it stands,
  // spread 2 pops it (budget 2 of 2 tasks).
  for (VxUInt32 spread : {1u, 2u}) {
    Jobs jobs;
    Log log;
    VxSATaskQueue q;
    VxSATaskOwner portal, emitter;
    portal.SetLastExecutionFrame(1);
    for (int i = 0; i < 3; ++i) q.FinishRun();
    ASSERT_TRUE(portal.Enqueue<TestTask>(q, nullptr, VxSATaskKind_PortalRayCasting, &log, 1));
    ASSERT_TRUE(emitter.Enqueue<TestTask>(q, &portal, VxSATaskKind_EmitterToPortal, &log, 2));
    ASSERT_LT(emitter.GetTask()->GetPriority(q.GetFrameCount()), portal.GetTask()->GetPriority(q.GetFrameCount()));
    RunFrame(q, spread);
    EXPECT_EQ((std::vector<int>{1, 2}), log.order) << spread;
    EXPECT_EQ(0u, q.NumJobsToRun()) << spread;  // the run has ended
  }
}

namespace {
VxUInt64 AllocationsSoFar() {
  VxUInt64 u = 0;
  for (VxUInt32 row = 0; row < VX::MemoryMgr::kNumStatRows; ++row) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats((VxMemID)row, s);
    u += s.uAllocs;
  }
  return u;
}
}  // namespace

TEST(VxSATaskQueue, SteadyFramesMakeTheirTasksWithoutAllocatingAndTermGivesTheBlocksBack) {
  Jobs jobs;
  VX::MemoryMgr::CategoryStats before;
  VX::MemoryMgr::GetCategoryStats(VxMemID_SpatialAudio, before);
  {
    Log log;
    VxSATaskQueue q;
    VxSATaskOwner listener;
    std::vector<VxSATaskOwner> emitters(100);
    auto frame = [&] {
      ASSERT_TRUE(listener.Enqueue<TestTask>(q, nullptr, VxSATaskKind_ListenerRayCasting, &log, 0));
      for (auto& e : emitters) ASSERT_TRUE(e.Enqueue<TestTask>(q, &listener, VxSATaskKind_EmitterToListener, &log, 1));
      RunFrame(q, 1);
    };
    frame();
    frame();  // the job manager's memory settles too
    const VxUInt64 uAllocs = AllocationsSoFar();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(uAllocs, AllocationsSoFar());
    EXPECT_EQ(5 * 101, log.runs.load());
    q.Term();
    VX::MemoryMgr::CategoryStats after;
    VX::MemoryMgr::GetCategoryStats(VxMemID_SpatialAudio, after);
    EXPECT_EQ(before.uUsed, after.uUsed);
  }
}

namespace {

// Worker requests counted and never served.
struct UnservedWorkers {
  static void Request(VX::JobMgr::WorkerFunc in_fn, VxUInt32, VxUInt32 in_uNum, void*) {
    s_fn = in_fn;
    s_owed += (int)in_uNum;
  }
  static VX::JobMgr::WorkerFunc s_fn;
  static int s_owed;
};
VX::JobMgr::WorkerFunc UnservedWorkers::s_fn = nullptr;
int UnservedWorkers::s_owed = 0;

class SlowTask : public VxSATask {
 public:
  SlowTask(VxSATaskKind in_eKind, std::atomic<int>* in_pRuns) : VxSATask(in_eKind), m_pRuns(in_pRuns) {}
  void Execute(VxSoundGeometry*) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
    while (std::chrono::steady_clock::now() < end) {
    }
    ++*m_pRuns;
  }

 private:
  std::atomic<int>* m_pRuns;
};

}  // namespace

// Lent workers are asked to help with a batch long enough to need them, but none comes: the
// thread waiting for the frame runs the cast and the whole batch itself, and the run ends
// without them; the workers that come later find nothing left.
TEST(VxSATaskQueue, ARunEndsWithoutTheLentWorkersItAskedFor) {
  ScopedMemoryMgr mem;
  VxJobMgrSettings s;
  VX::JobMgr::GetDefaultSettings(s);
  s.pfnRequestWorker = &UnservedWorkers::Request;
  for (VxUInt32& m : s.uMaxWorkers) m = 4;
  UnservedWorkers::s_owed = 0;
  ASSERT_EQ(VX_Success, VX::JobMgr::Init(s));
  {
    vxtest::HangWatchdog watchdog("ARunEndsWithoutTheLentWorkersItAskedFor", std::chrono::seconds(60));
    std::atomic<int> runs{0};
    VxSATaskQueue q;
    VxSATaskOwner cast;
    std::vector<VxSATaskOwner> emitters(40);
    ASSERT_TRUE(cast.Enqueue<SlowTask>(q, nullptr, VxSATaskKind_ListenerRayCasting, &runs));
    for (auto& o : emitters) ASSERT_TRUE(o.Enqueue<SlowTask>(q, &cast, VxSATaskKind_EmitterToListener, &runs));
    RunFrame(q, 1);
    EXPECT_EQ(41, runs.load());
    EXPECT_EQ(1u, q.GetFrameCount());
    EXPECT_EQ(4, UnservedWorkers::s_owed);
    EXPECT_TRUE(VX::JobMgr::AllJobsAreComplete());
    for (int i = 0; i < UnservedWorkers::s_owed; ++i) UnservedWorkers::s_fn(VxJobType_External2, 0);
    EXPECT_EQ(41, runs.load());
    EXPECT_EQ(0, VX::JobMgr::Internal::GetNumRequestedWorkers(VxJobType_External2));
  }
  VX::JobMgr::Term();
}
