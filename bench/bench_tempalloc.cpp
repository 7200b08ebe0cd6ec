// The temporary allocator's per-allocation cost on its fast path (the thread's own block), with
// and without sentinels, against a plain bump arena doing the same work in the same run. Each
// round makes kAllocs allocations, then gives the blocks back and starts a tick, as the render
// loop does; the per-item time includes that amortised cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/support/BenchRatios.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"

namespace {

namespace TA = VX::TempAlloc;

constexpr int kAllocs = 256;
constexpr size_t kSize = 64;
constexpr VxUInt32 kAlign = 16;
constexpr size_t kArenaSize = 523264;

// The reference: one block, bump down with alignment, reset once per round. Out of line, like the
// allocator's own entry point, so both pay one call.
struct BumpArena {
  alignas(256) static unsigned char s_block[kArenaSize];
  size_t uOffset = kArenaSize;
};
alignas(256) unsigned char BumpArena::s_block[kArenaSize];

__attribute__((noinline)) void* ArenaAlloc(BumpArena& io_arena, size_t in_uSize, size_t in_uAlign) {
  if (in_uSize > io_arena.uOffset) return nullptr;
  size_t uNew = (io_arena.uOffset - in_uSize) & ~(in_uAlign - 1);
  io_arena.uOffset = uNew;
  return BumpArena::s_block + uNew;
}

void BM_BumpArena(benchmark::State& state) {
  BumpArena arena;
  for (auto _ : state) {
    for (int i = 0; i < kAllocs; ++i) benchmark::DoNotOptimize(ArenaAlloc(arena, kSize, kAlign));
    arena.uOffset = kArenaSize;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kAllocs);
}

void RunTempAlloc(benchmark::State& state, bool in_bSentinels) {
  TA::InitSettings settings[TA::Type_NUM];
  TA::GetDefaultSettings(settings);
  settings[0].bSentinels = in_bSentinels;
  TA::Init(settings);
  for (auto _ : state) {
    for (int i = 0; i < kAllocs; ++i) {
      benchmark::DoNotOptimize(
          TA::Malign(TA::Type_AudioRender, TA::Lifetime_Current, kSize, kAlign, "bench"));
    }
    TA::ReleaseBlocksForThread(TA::Type_AudioRender);
    TA::BeginTick(TA::Type_AudioRender);
  }
  state.SetItemsProcessed(state.iterations() * kAllocs);
  TA::ReleaseBlocksForThread(TA::Type_AudioRender);
}

void BM_TempAlloc_NoSentinels(benchmark::State& state) { RunTempAlloc(state, false); }
void BM_TempAlloc_Sentinels(benchmark::State& state) { RunTempAlloc(state, true); }

BENCHMARK(BM_BumpArena)->MinTime(0.3);
BENCHMARK(BM_TempAlloc_NoSentinels)->MinTime(0.3);
BENCHMARK(BM_TempAlloc_Sentinels)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    const double arena = in_times.Time("BM_BumpArena");
    std::printf("\nns per allocation (round of %d, tick included):\n", kAllocs);
    for (const char* name : {"BM_BumpArena", "BM_TempAlloc_NoSentinels", "BM_TempAlloc_Sentinels"}) {
      const double ns = in_times.Time(name) / kAllocs;  // the unit is ns per round
      std::printf("  %-26s %6.2f ns   ratio to bump arena %5.2f\n", name, ns, arena > 0 ? in_times.Time(name) / arena : 0.0);
    }
  });
}
