// Cost per job of the job manager on a 1,000-job fan-out / fan-in (1,000 independent leaf jobs,
// one join, the waiting thread blocked in WorkUntilDone), with no lent workers (everything runs
// on the waiting thread) and with 4 lent workers, against TBB's task_group in an arena of the
// same number of threads, in the same run. A leaf writes one int, so the time is the overhead.
// Rounds are paired (engine, TBB, engine, ...) on the wall clock (the work is on several
// threads), and the ratio printed is the median of the per-round ratios (engine / TBB, lower is
// better; goal: 2 or below), with ns per job of each side.
// Then a frame's work as the engine meets it: 64 independent jobs of about 5 microseconds each,
// the workers coming from the sample worker pool (samples/VxJobWorkerMgr, 2 and 4 threads)
// through the job-manager settings it makes, against TBB's task_group in an arena of as many
// threads (goal: 1.3 or below).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "bench/support/BenchRatios.h"
#include "bench/support/BenchWorkerLender.h"
#include "jobs/VxJobMgr.h"
#include "memory/VxMemoryMgr.h"
#include "samples/VxJobWorkerMgr.h"

using namespace VX::JobMgr;

namespace {

constexpr int kJobs = 1000;
constexpr int kStride = 16;  // one leaf's output per cache line
constexpr int kFanOutsPerRound = 20;
constexpr unsigned kRounds = 31;

struct JobMgrRun {
  explicit JobMgrRun(unsigned in_uWorkers) : lender(in_uWorkers) {
    VxJobMgrSettings s;
    GetDefaultSettings(s);
    s.uInitialSlabCount = 64;
    if (in_uWorkers) vxbench::LendWorkers(s, lender, in_uWorkers);
    ok = Init(s) == VX_Success;
  }
  ~JobMgrRun() { Term(); }
  vxbench::WorkerLender lender;
  bool ok;
};

// One fan-out / fan-in of each kind.
void ThenWhenAll(int* io_p, std::vector<Job>& io_jobs) {
  for (int i = 0; i < kJobs; ++i) io_jobs[i] = Job().Then([io_p, i] { io_p[i * kStride] = i; }, "leaf", 1);
  WorkUntilDone(WhenAll(io_jobs.data(), kJobs, "join", 1));
}
void Graph(int* io_p) {
  JobGraphBuilder g(kJobs, "fan", 1);
  for (int i = 0; i < kJobs; ++i) g.AddJob([io_p, i] { io_p[i * kStride] = i; }, (VxUInt32)i, 0, 1);
  WorkUntilDone(g.DispatchGraph());
}
void TaskGroup(tbb::task_arena& io_arena, int* io_p) {
  io_arena.execute([&] {
    tbb::task_group g;
    for (int i = 0; i < kJobs; ++i) g.run([io_p, i] { io_p[i * kStride] = i; });
    g.wait();
  });
}

struct Figures {
  vxbench::PairedResult then, graph;  // each against TBB
};
std::map<unsigned, Figures> g_figures;

// Engine and TBB alive together, their rounds alternated: Then+WhenAll against TBB, then the
// graph builder against TBB.
void BM_JobsAgainstTbb(benchmark::State& state) {
  const unsigned uWorkers = (unsigned)state.range(0);
  JobMgrRun run(uWorkers);
  if (!run.ok) {
    state.SkipWithError("job manager init failed");
    return;
  }
  // The waiting thread takes part in TBB; with 0 workers it alone runs the tasks.
  tbb::task_arena arena((int)uWorkers + 1);
  std::vector<int> out(kJobs * kStride);
  std::vector<Job> jobs(kJobs);
  int* p = out.data();
  Figures& fig = g_figures[uWorkers];
  auto tbbRound = [&] {
    for (int k = 0; k < kFanOutsPerRound; ++k) TaskGroup(arena, p);
  };
  for (auto _ : state) {
    fig.then = vxbench::RunPairedRounds(
        kRounds, &vxbench::WallNs, nullptr,
        [&] {
          for (int k = 0; k < kFanOutsPerRound; ++k) ThenWhenAll(p, jobs);
        },
        tbbRound);
    fig.graph = vxbench::RunPairedRounds(
        kRounds, &vxbench::WallNs, nullptr,
        [&] {
          for (int k = 0; k < kFanOutsPerRound; ++k) Graph(p);
        },
        tbbRound);
    state.SetIterationTime(fig.graph.aNs * 1e-9 / kFanOutsPerRound);
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["graph/tbb"] = fig.graph.timeRatio;
  state.counters["then/tbb"] = fig.then.timeRatio;
}

BENCHMARK(BM_JobsAgainstTbb)->Arg(0)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- A frame of 5-microsecond jobs on the worker pool ----

constexpr int kFrameJobs = 64;
constexpr int kFramesPerRound = 20;
int g_iWorkIterations = 1;  // calibrated in main to about 5 microseconds

// The same arithmetic on both sides; the result is kept so that it is not optimised away.
void Work(double* io_p) {
  double x = *io_p;
  for (int i = 0; i < g_iWorkIterations; ++i) x = x * 0.999999 + 1e-7;
  *io_p = x;
}
void CalibrateWork() {
  double x = 1.0;
  g_iWorkIterations = 100000;
  const double t0 = vxbench::WallNs();
  for (int k = 0; k < 20; ++k) Work(&x);
  const double nsPerIteration = (vxbench::WallNs() - t0) / (20.0 * g_iWorkIterations);
  benchmark::DoNotOptimize(x);
  g_iWorkIterations = (int)(5000.0 / nsPerIteration);
  if (g_iWorkIterations < 1) g_iWorkIterations = 1;
}

void PoolFrame(double* io_p) {
  JobGraphBuilder g(kFrameJobs, "frame", 1);
  for (int i = 0; i < kFrameJobs; ++i) g.AddJob([io_p, i] { Work(&io_p[i * 8]); }, (VxUInt32)i, 0, 1);
  WorkUntilDone(g.DispatchGraph());
}
void TbbFrame(tbb::task_arena& io_arena, double* io_p) {
  io_arena.execute([&] {
    tbb::task_group g;
    for (int i = 0; i < kFrameJobs; ++i) g.run([io_p, i] { Work(&io_p[i * 8]); });
    g.wait();
  });
}

std::map<unsigned, vxbench::PairedResult> g_poolFigures;

void BM_PoolFrameAgainstTbb(benchmark::State& state) {
  const unsigned uThreads = (unsigned)state.range(0);
  VX::JobWorkerMgr::InitSettings pool;
  pool.uNumWorkerThreads = uThreads;
  if (VX::JobWorkerMgr::InitWorkers(pool) != VX_Success || Init(pool.GetJobMgrSettings()) != VX_Success) {
    VX::JobWorkerMgr::TermWorkers();
    state.SkipWithError("pool or job manager init failed");
    return;
  }
  {
    // Type-1 jobs run on the pool's threads only (the waiting thread serves type 3): as many
    // threads work on each side.
    tbb::task_arena arena((int)uThreads);
    std::vector<double> out(kFrameJobs * 8, 1.0);  // one job's value per cache line
    double* p = out.data();
    vxbench::PairedResult& fig = g_poolFigures[uThreads];
    for (auto _ : state) {
      fig = vxbench::RunPairedRounds(
          kRounds, &vxbench::WallNs, nullptr,
          [&] {
            for (int k = 0; k < kFramesPerRound; ++k) PoolFrame(p);
          },
          [&] {
            for (int k = 0; k < kFramesPerRound; ++k) TbbFrame(arena, p);
          });
      state.SetIterationTime(fig.aNs * 1e-9 / kFramesPerRound);
    }
    benchmark::DoNotOptimize(out.data());
    state.counters["pool/tbb"] = fig.timeRatio;
  }
  Term();
  VX::JobWorkerMgr::TermWorkers();
}

BENCHMARK(BM_PoolFrameAgainstTbb)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  CalibrateWork();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Nanoseconds of one round of kFanOutsPerRound fan-outs -> nanoseconds per job.
  const double perJob = 1.0 / ((double)kFanOutsPerRound * kJobs);
  std::printf("\nns per job on a 1,000-job fan-out/fan-in, and engine / TBB task_group, median of %u paired rounds "
              "on the wall clock (goal: 2 or below)\n",
              kRounds);
  std::printf("%-8s %12s %12s %12s %12s %12s\n", "workers", "Then+WhenAll", "tbb", "Then/tbb", "graph", "graph/tbb");
  for (const auto& it : g_figures) {
    const Figures& f = it.second;
    std::printf("%-8u %12.1f %12.1f %12.2f %12.1f %12.2f\n", it.first, f.then.aNs * perJob, f.then.bNs * perJob,
                f.then.timeRatio, f.graph.aNs * perJob, f.graph.timeRatio);
  }
  std::printf("\nus per frame of %d jobs of about 5 us, workers from the worker pool, and pool / TBB task_group "
              "in an arena of as many threads, median of %u paired rounds on the wall clock (goal: 1.3 or below)\n",
              kFrameJobs, kRounds);
  std::printf("%-8s %12s %12s %12s\n", "threads", "pool", "tbb", "pool/tbb");
  for (const auto& it : g_poolFigures)
    std::printf("%-8u %12.1f %12.1f %12.2f\n", it.first, it.second.aNs * 1e-3 / kFramesPerRound,
                it.second.bNs * 1e-3 / kFramesPerRound, it.second.timeRatio);
  benchmark::Shutdown();
  VX::MemoryMgr::Term();
  return 0;
}
