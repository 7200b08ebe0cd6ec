// The stomp allocator against Electric Fence, the same program on one thread: 10,000 malloc/free
// pairs of 16 to 4,096 bytes (one fixed random sequence), each block's first and last byte
// written. Electric Fence is loaded with dlopen(RTLD_LOCAL) and called through dlsym, so the
// program's own allocator stays the C library's. Its malloc calls its memalign through the
// dynamic linker, which would reach the C library's, so the bench calls its memalign itself,
// with the 16-byte alignment that the stomp allocator gives a block asked for without one.
// Rounds of the two alternate; the ratio is the median of the per-round ratios on thread CPU
// time (system calls and page faults included). Goals: 1.5 or below with stack capture, 1.1
// without.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "memory/VxStompAllocator.h"

namespace {

constexpr int kPairs = 10000;
constexpr size_t kMinSize = 16;
constexpr size_t kMaxSize = 4096;
unsigned g_uRounds = 21;

void* (*g_efMemalign)(size_t, size_t) = nullptr;
void (*g_efFree)(void*) = nullptr;

bool LoadElectricFence() {
  // Before its first call: no banner on standard error, and its defaults otherwise.
  setenv("EF_DISABLE_BANNER", "1", 1);
  void* h = dlopen("libefence.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!h) return false;
  g_efMemalign = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(h, "memalign"));
  g_efFree = reinterpret_cast<void (*)(void*)>(dlsym(h, "free"));
  return g_efMemalign && g_efFree;
}

const std::vector<size_t>& Sizes() {
  static const std::vector<size_t> s_sizes = [] {
    std::mt19937 rng(57);
    std::uniform_int_distribution<size_t> dist(kMinSize, kMaxSize);
    std::vector<size_t> v(kPairs);
    for (size_t& n : v) n = dist(rng);
    return v;
  }();
  return s_sizes;
}

inline void Touch(void* in_p, size_t in_n) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(in_p);
  p[0] = 1;
  p[in_n - 1] = 1;
}

void StompRound() {
  for (size_t n : Sizes()) {
    void* p = VxStompAllocatorMalloc(VxMemID_Object, n);
    Touch(p, n);
    VxStompAllocatorFree(VxMemID_Object, p);
  }
}

void ElectricFenceRound() {
  for (size_t n : Sizes()) {
    void* p = g_efMemalign(16, n);
    Touch(p, n);
    g_efFree(p);
  }
}

struct Figure {
  bool bOk = false;
  double ratio = 0, stompNs = 0, efenceNs = 0;
};
Figure g_figures[2];  // stack capture off, on

void BM_Pairs(benchmark::State& state, int in_iCapture) {
  if (!g_efMemalign) {
    state.SkipWithError("libefence.so.0 not found (Debian package electric-fence)");
    return;
  }
  g_VxStompAllocatorCaptureStackTraces = in_iCapture;
  StompRound();  // warm both (Electric Fence maps its pool on first use)
  ElectricFenceRound();
  Figure& fig = g_figures[in_iCapture];
  for (auto _ : state) {
    const vxbench::PairedResult r =
        vxbench::RunPairedRounds(g_uRounds, &vxbench::ThreadCpuNs, nullptr, [] { StompRound(); },
                                 [] { ElectricFenceRound(); });
    fig.ratio = r.timeRatio;
    fig.stompNs = r.aNs / kPairs;
    fig.efenceNs = r.bNs / kPairs;
    state.SetIterationTime(r.aNs * 1e-9);
  }
  fig.bOk = true;
  g_VxStompAllocatorCaptureStackTraces = 1;
}

void Print(const vxbench::TimeRecorder&) {
  std::printf("\n%d malloc/free pairs of %zu to %zu bytes on one thread; stomp allocator / Electric Fence, "
              "median of %u paired rounds on thread CPU time\n",
              kPairs, kMinSize, kMaxSize, g_uRounds);
  std::printf("%-16s %12s %12s %8s %6s\n", "stack capture", "stomp ns", "efence ns", "ratio", "goal");
  const char* names[2] = {"off", "on"};
  const double goals[2] = {1.1, 1.5};
  for (int i = 0; i < 2; ++i)
    if (g_figures[i].bOk)
      std::printf("%-16s %12.1f %12.1f %8.3f %6.2f\n", names[i], g_figures[i].stompNs, g_figures[i].efenceNs,
                  g_figures[i].ratio, goals[i]);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) g_uRounds = (unsigned)std::max(1, std::atoi(argv[i + 1]));
  LoadElectricFence();
  benchmark::RegisterBenchmark("BM_Pairs/capture-off", &BM_Pairs, 0)->Iterations(1)->UseManualTime();
  benchmark::RegisterBenchmark("BM_Pairs/capture-on", &BM_Pairs, 1)->Iterations(1)->UseManualTime();
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, &Print, false);
}
