// Cost per job of the job manager on a 1,000-job fan-out / fan-in (1,000 independent leaf jobs,
// one join, the waiting thread blocked in WorkUntilDone), with no lent workers (everything runs
// on the waiting thread) and with 4 lent workers, against TBB's task_group in an arena of the
// same number of threads, in the same run. A leaf writes one int, so the time is the overhead.
// Ratios (engine / TBB, lower is better) and ns per job are printed after the table.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "bench/support/BenchRatios.h"
#include "jobs/VxJobMgr.h"
#include "memory/VxMemoryMgr.h"

using namespace VX::JobMgr;

namespace {

constexpr int kJobs = 1000;
constexpr int kStride = 16;  // one leaf's output per cache line

// The integration's side: long-lived threads that run the worker function once per requested
// worker, spinning briefly before they sleep (as a game's job system would).
class Lender {
 public:
  explicit Lender(unsigned in_uThreads) {
    for (unsigned i = 0; i < in_uThreads; ++i) m_threads.emplace_back([this] { Run(); });
  }
  ~Lender() {
    m_stop = true;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_cv.notify_all();
    for (auto& t : m_threads) t.join();
  }
  static void Request(WorkerFunc in_fn, VxUInt32 in_uType, VxUInt32 in_uNum, void* in_pUser) {
    Lender* self = static_cast<Lender*>(in_pUser);
    self->m_fn = in_fn;
    self->m_type = in_uType;
    self->m_pending += (int)in_uNum;
    if (self->m_sleepers.load() > 0) {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_cv.notify_all();
    }
  }

 private:
  bool TakeOne() {
    int n = m_pending.load();
    while (n > 0)
      if (m_pending.compare_exchange_weak(n, n - 1)) return true;
    return false;
  }
  void Run() {
    while (!m_stop) {
      bool got = false;
      for (int spin = 0; spin < 20000 && !(got = TakeOne()) && !m_stop; ++spin) VXPLATFORM::VxSpinHint();
      if (!got) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_sleepers;
        m_cv.wait(lock, [this] { return m_stop || m_pending.load() > 0; });
        --m_sleepers;
        continue;
      }
      m_fn.load()(m_type.load(), 0);
    }
    while (TakeOne()) m_fn.load()(m_type.load(), 0);  // requests still owed
  }

  std::vector<std::thread> m_threads;
  std::atomic<WorkerFunc> m_fn{nullptr};
  std::atomic<VxUInt32> m_type{0};
  std::atomic<int> m_pending{0};
  std::atomic<int> m_sleepers{0};
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

struct JobMgrRun {
  explicit JobMgrRun(unsigned in_uWorkers) : lender(in_uWorkers) {
    VxJobMgrSettings s;
    GetDefaultSettings(s);
    s.uInitialSlabCount = 64;
    if (in_uWorkers) {
      s.pfnRequestWorker = &Lender::Request;
      s.pUserData = &lender;
      for (VxUInt32& m : s.uMaxWorkers) m = in_uWorkers;
    }
    ok = Init(s) == VX_Success;
  }
  ~JobMgrRun() { Term(); }
  Lender lender;
  bool ok;
};

void BM_VxJobMgr_ThenWhenAll(benchmark::State& state) {
  const unsigned uWorkers = (unsigned)state.range(0);
  JobMgrRun run(uWorkers);
  if (!run.ok) {
    state.SkipWithError("job manager init failed");
    return;
  }
  std::vector<int> out(kJobs * kStride);
  std::vector<Job> jobs(kJobs);
  int* p = out.data();
  for (auto _ : state) {
    for (int i = 0; i < kJobs; ++i) jobs[i] = Job().Then([p, i] { p[i * kStride] = i; }, "leaf", 1);
    WorkUntilDone(WhenAll(jobs.data(), kJobs, "join", 1));
  }
  benchmark::DoNotOptimize(out.data());
  state.SetItemsProcessed(state.iterations() * kJobs);
}

void BM_VxJobMgr_Graph(benchmark::State& state) {
  const unsigned uWorkers = (unsigned)state.range(0);
  JobMgrRun run(uWorkers);
  if (!run.ok) {
    state.SkipWithError("job manager init failed");
    return;
  }
  std::vector<int> out(kJobs * kStride);
  int* p = out.data();
  for (auto _ : state) {
    JobGraphBuilder g(kJobs, "fan", 1);
    for (int i = 0; i < kJobs; ++i) g.AddJob([p, i] { p[i * kStride] = i; }, (VxUInt32)i, 0, 1);
    WorkUntilDone(g.DispatchGraph());
  }
  benchmark::DoNotOptimize(out.data());
  state.SetItemsProcessed(state.iterations() * kJobs);
}

void BM_TbbTaskGroup(benchmark::State& state) {
  const unsigned uWorkers = (unsigned)state.range(0);
  // The waiting thread takes part in TBB; with 0 workers it alone runs the tasks.
  tbb::task_arena arena((int)uWorkers + 1);
  std::vector<int> out(kJobs * kStride);
  int* p = out.data();
  for (auto _ : state) {
    arena.execute([&] {
      tbb::task_group g;
      for (int i = 0; i < kJobs; ++i) g.run([p, i] { p[i * kStride] = i; });
      g.wait();
    });
  }
  benchmark::DoNotOptimize(out.data());
  state.SetItemsProcessed(state.iterations() * kJobs);
}

BENCHMARK(BM_VxJobMgr_ThenWhenAll)->Arg(0)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VxJobMgr_Graph)->Arg(0)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TbbTaskGroup)->Arg(0)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    // Microseconds per iteration of kJobs jobs -> nanoseconds per job.
    auto ns = [&](const char* in_bench, int in_workers) {
      return in_times.Time(std::string(in_bench) + "/" + std::to_string(in_workers)) * 1000.0 / kJobs;
    };
    std::printf("\nns per job on a 1,000-job fan-out/fan-in, and engine / TBB task_group (< 1: engine faster)\n");
    std::printf("%-8s %12s %12s %12s %14s %14s\n", "workers", "Then+WhenAll", "graph", "tbb", "Then/tbb", "graph/tbb");
    for (int workers : {0, 4}) {
      const double a = ns("BM_VxJobMgr_ThenWhenAll", workers), g = ns("BM_VxJobMgr_Graph", workers),
                   t = ns("BM_TbbTaskGroup", workers);
      std::printf("%-8d %12.1f %12.1f %12.1f %14.2f %14.2f\n", workers, a, g, t, t > 0 ? a / t : 0.0,
                  t > 0 ? g / t : 0.0);
    }
  });
}
