#include "jobs/VxGlobalLock.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/AssertRecorder.h"

using namespace std::chrono_literals;

namespace {

// Ordered record of what the threads of a test did.
class Trace {
 public:
  void Add(const std::string& in_step) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_steps.push_back(in_step);
  }
  std::vector<std::string> Steps() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_steps;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_steps;
};

// Runs the body on a new thread and tells whether it finished within the time; the thread is
// joined either way (the caller must unblock it first when it did not finish).
class Runner {
 public:
  template <class F>
  explicit Runner(F in_body)
      : m_future(m_done.get_future()), m_thread([this, in_body] {
          in_body();
          m_done.set_value();
        }) {}
  bool FinishesWithin(std::chrono::milliseconds in_time) {
    return m_future.wait_for(in_time) == std::future_status::ready;
  }
  ~Runner() { m_thread.join(); }

 private:
  std::promise<void> m_done;
  std::future<void> m_future;
  std::thread m_thread;
};

}  // namespace

// The frame holder itself, outside any job: the outer lock is recursive.
TEST(VxGlobalLock, ScopeOnTheFrameHolderThreadNests) {
  VX::JobMgr::AcquireGlobalLock();
  {
    CVxFunctionCritical outer;
    CVxFunctionCritical inner;
  }
  VX::JobMgr::ReleaseGlobalLock();
  // Fully released: another thread can take it now.
  Runner other([] { CVxFunctionCritical scope; });
  EXPECT_TRUE(other.FinishesWithin(2s));
}

TEST(VxGlobalLock, ReleasingDuringAJobIsReported) {
  vxtest::AssertRecorder rec;
  VX::JobMgr::AcquireGlobalLock();
  VX::JobMgr::Internal::StartJobWithGlobalLock();
  VX::JobMgr::ReleaseGlobalLock();
  EXPECT_TRUE(rec.Saw("m_owningThread == VX_NULL_THREAD"));
  VX::JobMgr::Internal::EndJobWithGlobalLock();
  EXPECT_EQ(rec.Count(), 1u);
}

TEST(VxGlobalLockConcurrency, CallerWaitsForTheFrameToEnd) {
  Trace trace;
  VX::JobMgr::AcquireGlobalLock();
  std::atomic<bool> started(false);
  Runner caller([&] {
    started = true;
    CVxFunctionCritical scope;
    trace.Add("caller entered");
  });
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(caller.FinishesWithin(50ms));
  trace.Add("frame released");
  VX::JobMgr::ReleaseGlobalLock();
  EXPECT_TRUE(caller.FinishesWithin(2s));
  EXPECT_EQ(trace.Steps(), (std::vector<std::string>{"frame released", "caller entered"}));
}

TEST(VxGlobalLockConcurrency, JobOnALentWorkerDoesNotBlockOnItsFrame) {
  VX::JobMgr::AcquireGlobalLock();  // this thread plays the audio thread
  std::atomic<int> scopesEntered(0);
  Runner worker([&] {
    VX::JobMgr::Internal::StartJobWithGlobalLock();
    {
      CVxFunctionCritical scope;
      CVxFunctionCritical nested;
      ++scopesEntered;
    }
    VX::JobMgr::Internal::EndJobWithGlobalLock();
    // Once the job has ended the worker is an ordinary thread again: it waits for the frame.
    CVxFunctionCritical after;
    ++scopesEntered;
  });
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (scopesEntered.load() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(scopesEntered.load(), 1) << "the job's scope blocked on the frame's lock";
  EXPECT_FALSE(worker.FinishesWithin(30ms));
  EXPECT_EQ(scopesEntered.load(), 1);
  VX::JobMgr::ReleaseGlobalLock();
  EXPECT_TRUE(worker.FinishesWithin(2s));
  EXPECT_EQ(scopesEntered.load(), 2);
}

// The frame's global-lock jobs run one at a time, whichever threads run them, while the frame
// holder's own thread keeps the outer lock throughout.
TEST(VxGlobalLockConcurrency, GlobalLockJobsRunOneAtATime) {
  constexpr int kWorkers = 4;
  constexpr int kJobsEach = 200;
  VX::JobMgr::AcquireGlobalLock();
  std::atomic<int> inside(0);
  std::atomic<int> maxInside(0);
  int unguarded = 0;  // written only inside jobs: the job lock must make this safe
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int j = 0; j < kJobsEach; ++j) {
        VX::JobMgr::Internal::StartJobWithGlobalLock();
        CVxFunctionCritical scope;  // engine code inside the job takes nothing
        const int now = ++inside;
        int seen = maxInside.load();
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {}
        ++unguarded;
        --inside;
        VX::JobMgr::Internal::EndJobWithGlobalLock();
      }
    });
  }
  {
    CVxFunctionCritical scope;  // the audio thread between jobs
  }
  for (std::thread& t : workers) t.join();
  VX::JobMgr::ReleaseGlobalLock();
  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_EQ(unguarded, kWorkers * kJobsEach);
}

TEST(VxGlobalLockConcurrency, JobWithoutAnEngagedLockIsReportedButStillSerialised) {
  vxtest::AssertRecorder rec;
  Trace trace;
  VX::JobMgr::Internal::StartJobWithGlobalLock();
  EXPECT_TRUE(rec.Saw("m_globalLockEngaged == true"));
  Runner other([&] {
    VX::JobMgr::Internal::StartJobWithGlobalLock();
    trace.Add("second job");
    VX::JobMgr::Internal::EndJobWithGlobalLock();
  });
  EXPECT_FALSE(other.FinishesWithin(50ms));
  trace.Add("first job ends");
  VX::JobMgr::Internal::EndJobWithGlobalLock();
  EXPECT_TRUE(other.FinishesWithin(2s));
  EXPECT_EQ(trace.Steps(), (std::vector<std::string>{"first job ends", "second job"}));
}
