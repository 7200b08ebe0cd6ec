// Cost of one spatial-audio task run as the frame update makes it: N tasks queued through their
// owners (one immediate ray cast, the N - 1 others its consequents, every body empty), chosen by
// PrepareJobs, dispatched by RunAsync and ended by FinishRun (the job RunAsync returns, waited on
// by the calling thread), for N = 64, 512 and 4096, with no lent workers and with 4. The
// reference is TBB's task_group in an arena of as many threads running the same N: one task,
// then the N - 1 others it spawns once it has run. Rounds are paired (engine, TBB, ...) on the
// wall clock, and the ratio printed is the median of the per-round ratios (engine / TBB, lower
// is better; goal: 2 or below).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "bench/support/BenchRatios.h"
#include "bench/support/BenchWorkerLender.h"
#include "jobs/VxJobMgr.h"
#include "memory/VxMemoryMgr.h"
#include "spatial/VxSATaskQueue.h"

namespace {

constexpr unsigned kRounds = 21;

class RayCast : public VxSATask {
 public:
  RayCast() : VxSATask(VxSATaskKind_ListenerRayCasting) { SetAsImmediate(true); }
  void Execute(VxSoundGeometry*) override {}
};

class Consequent : public VxSATask {
 public:
  Consequent() : VxSATask(VxSATaskKind_EmitterToListener) {}
  void Execute(VxSoundGeometry*) override {}
};

struct JobMgrRun {
  explicit JobMgrRun(unsigned in_uWorkers) : lender(in_uWorkers) {
    VxJobMgrSettings s;
    VX::JobMgr::GetDefaultSettings(s);
    s.uInitialSlabCount = 64;
    if (in_uWorkers) vxbench::LendWorkers(s, lender, in_uWorkers);
    ok = VX::JobMgr::Init(s) == VX_Success;
  }
  ~JobMgrRun() { VX::JobMgr::Term(); }
  vxbench::WorkerLender lender;
  bool ok;
};

// One frame's run of the N tasks, through the queue as the frame update drives it.
struct TaskRun {
  explicit TaskRun(VxUInt32 in_n) : owners(new VxSATaskOwner[in_n - 1]), n(in_n) {}
  bool Run() {
    if (!rayOwner.Enqueue<RayCast>(queue, nullptr)) return false;
    for (VxUInt32 i = 0; i + 1 < n; ++i)
      if (!owners[i].Enqueue<Consequent>(queue, &rayOwner)) return false;
    VxSARunStats stats;
    queue.PrepareJobs(1, nullptr, stats);  // spread 1: every task runs
    VX::JobMgr::WorkUntilDone(queue.RunAsync());
    return !queue.HasPendingTasks();
  }
  VxSATaskQueue queue;  // outlives the owners, whose tasks it deletes
  VxSATaskOwner rayOwner;
  std::unique_ptr<VxSATaskOwner[]> owners;
  VxUInt32 n;
};

void TbbRun(tbb::task_arena& io_arena, VxUInt32 in_n) {
  io_arena.execute([&] {
    tbb::task_group g;
    g.run([&g, in_n] {
      for (VxUInt32 i = 0; i + 1 < in_n; ++i) g.run([] {});
    });
    g.wait();
  });
}

struct Figure {
  vxbench::PairedResult paired;
  unsigned uPerRound = 1;
};
std::map<std::pair<unsigned, unsigned>, Figure> g_figures;

void BM_TaskRunAgainstTbb(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  const unsigned uWorkers = (unsigned)state.range(1);
  JobMgrRun jobs(uWorkers);
  if (!jobs.ok) {
    state.SkipWithError("job manager init failed");
    return;
  }
  {
    TaskRun run(n);
    tbb::task_arena arena((int)uWorkers + 1);  // the waiting thread takes part on both sides
    const unsigned uPerRound = n >= 4096 ? 4 : (n >= 512 ? 16 : 64);
    bool bOk = true;
    g_figures[{n, uWorkers}].uPerRound = uPerRound;
    vxbench::PairedResult& fig = g_figures[{n, uWorkers}].paired;
    for (auto _ : state) {
      fig = vxbench::RunPairedRounds(
          kRounds, &vxbench::WallNs, nullptr,
          [&] {
            for (unsigned k = 0; k < uPerRound; ++k) bOk = run.Run() && bOk;
          },
          [&] {
            for (unsigned k = 0; k < uPerRound; ++k) TbbRun(arena, n);
          });
      state.SetIterationTime(fig.aNs * 1e-9 / uPerRound);
    }
    if (!bOk) state.SkipWithError("a task could not be queued or run");
    state.counters["engine/tbb"] = fig.timeRatio;
    state.counters["engine_us"] = fig.aNs * 1e-3 / uPerRound;
    state.counters["tbb_us"] = fig.bNs * 1e-3 / uPerRound;
  }
}

BENCHMARK(BM_TaskRunAgainstTbb)
    ->Args({64, 0})
    ->Args({64, 4})
    ->Args({512, 0})
    ->Args({512, 4})
    ->Args({4096, 0})
    ->Args({4096, 4})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nOne run of N spatial-audio tasks (queue, PrepareJobs, RunAsync, FinishRun) against TBB task_group, "
              "median of %u paired rounds on the wall clock (goal: 2 or below)\n",
              kRounds);
  std::printf("%6s %8s %12s %12s %10s\n", "N", "workers", "engine us", "tbb us", "ratio");
  for (const auto& f : g_figures)
    std::printf("%6u %8u %12.2f %12.2f %10.2f\n", f.first.first, f.first.second,
                f.second.paired.aNs * 1e-3 / f.second.uPerRound, f.second.paired.bNs * 1e-3 / f.second.uPerRound,
                f.second.paired.timeRatio);
  VX::MemoryMgr::Term();
  return 0;
}
