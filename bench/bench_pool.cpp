// Pipeline-buffer pool: each iteration takes a one-frame stereo and a one-frame 5.1 buffer,
// touches their first and last samples and gives them back, from 1, 4 and 8 threads at once.
// Reference: glibc malloc/free of the same block sizes (header and samples) in the same run.
// Ratios (pool time / malloc time, lower is better; the goal is 0.5 or below) follow the table:
// the table's (wall time), and the median over paired rounds of the threads' CPU time (pool and
// malloc rounds alternated, so that both meet the same machine load).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchPairedRounds.h"
#include "bench/support/BenchRatios.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"

namespace {

constexpr VxUInt32 kFrame = 1024;  // the extension's frames per buffer

size_t BlockBytes(VxUInt32 in_uChannels) {
  return VxPipelineBufferBase::kHeaderSize + (size_t)kFrame * sizeof(VxReal32) * in_uChannels;
}

void Touch(void* in_p, size_t in_uBytes) {
  volatile VxReal32* p = static_cast<VxReal32*>(in_p);
  p[0] = 1.0f;
  p[in_uBytes / sizeof(VxReal32) - 1] = 1.0f;
}

// One iteration of each side: false when memory ran out.
struct PoolSide {
  VxPipelineBufferBase stereo, surround;
  PoolSide() {
    stereo.channelConfig = VxChannelConfig(2, 0x3);
    surround.channelConfig = VxChannelConfig(6, 0x60F);
  }
  bool Once() {
    if (stereo.GetCachedBuffer() != VX_Success || surround.GetCachedBuffer() != VX_Success) return false;
    Touch(stereo.pData, (size_t)kFrame * 4 * 2);
    Touch(surround.pData, (size_t)kFrame * 4 * 6);
    benchmark::DoNotOptimize(stereo.pData);
    benchmark::DoNotOptimize(surround.pData);
    surround.ReleaseCachedBuffer();
    stereo.ReleaseCachedBuffer();
    return true;
  }
};

struct MallocSide {
  bool Once() {
    const size_t uStereo = BlockBytes(2), uSurround = BlockBytes(6);
    void* a = std::malloc(uStereo);
    void* b = std::malloc(uSurround);
    if (!a || !b) return false;
    Touch(static_cast<char*>(a) + VxPipelineBufferBase::kHeaderSize, uStereo - VxPipelineBufferBase::kHeaderSize);
    Touch(static_cast<char*>(b) + VxPipelineBufferBase::kHeaderSize, uSurround - VxPipelineBufferBase::kHeaderSize);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    std::free(b);
    std::free(a);
    return true;
  }
};

template <class Side>
void BM_Side(benchmark::State& state) {
  Side side;
  for (auto _ : state) {
    if (!side.Once()) {
      state.SkipWithError("out of memory");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

// Paired rounds on one crew of in_threads threads (kept for every round, as the engine's job
// threads are): in each round all of them run the pool side, then all of them the malloc side;
// a side's figure is the sum of its threads' CPU time. The median of the per-round ratios.
double PairedCpuRatio(int in_threads, int in_rounds, int in_iterations) {
  std::vector<double> pool(in_rounds, 0.0), ref(in_rounds, 0.0);
  std::atomic<int> arrived(0);
  std::atomic<double> sums[2]{{0.0}, {0.0}};
  std::vector<std::thread> crew;
  auto addTo = [](std::atomic<double>& io_sum, double in_v) {
    double cur = io_sum.load();
    while (!io_sum.compare_exchange_weak(cur, cur + in_v)) {}
  };
  // Every thread waits at its n-th barrier until all threads have arrived at their n-th.
  auto barrier = [&](int& io_step) {
    arrived.fetch_add(1);
    ++io_step;
    while (arrived.load() < in_threads * io_step) std::this_thread::yield();
  };
  for (int t = 0; t < in_threads; ++t)
    crew.emplace_back([&, t] {
      PoolSide poolSide;
      MallocSide mallocSide;
      int step = 0;
      for (int r = 0; r < in_rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
          barrier(step);
          const double t0 = vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID);
          for (int i = 0; i < in_iterations; ++i)
            if (!(side == 0 ? poolSide.Once() : mallocSide.Once())) break;
          addTo(sums[side], vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID) - t0);
        }
        barrier(step);  // the round's sums are complete
        if (t == 0) {
          pool[r] = sums[0].exchange(0.0);
          ref[r] = sums[1].exchange(0.0);
        }
        barrier(step);
      }
    });
  for (std::thread& th : crew) th.join();
  int r = 0;
  return vxbench::MedianPairedRatio(in_rounds, [&] { return pool[r]; }, [&] { return ref[r++]; });
}

void PrintRatios(const vxbench::TimeRecorder& in_rec) {
  std::printf("\npool / glibc malloc (goal <= 0.5):\n");
  for (int t : {1, 4, 8}) {
    const std::string suffix = "/threads:" + std::to_string(t);
    const double paired = PairedCpuRatio(t, 15, 100000);
    std::printf("  %d thread(s): table %.3f, paired rounds (thread CPU time, median of 15) %.3f\n", t,
                in_rec.Ratio("pool" + suffix, "malloc" + suffix), paired);
  }
}

}  // namespace

int main(int argc, char** argv) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
  VxPipelineBufferBase::InitFreeListBuckets();
  benchmark::RegisterBenchmark("pool", BM_Side<PoolSide>)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
  benchmark::RegisterBenchmark("malloc", BM_Side<MallocSide>)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
  vxbench::TimeRecorder recorder;
  const int iRet = vxbench::RunWithRatios(argc, argv, recorder, PrintRatios, /*in_bMemoryMgr=*/false);
  VxPipelineBufferBase::TermFreeListBuckets();
  VX::MemoryMgr::Term();
  return iRet;
}
