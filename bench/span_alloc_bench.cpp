// Span allocator against glibc malloc, mimalloc and jemalloc: small alloc/free pairs on one and on
// eight threads, producer/consumer cross-thread frees, realloc growth, and the memory manager's
// default configuration (one shared heap behind a lock). Prints time ratios at the end.
//
// The reference allocators are loaded with dlopen(RTLD_LOCAL) and called through dlsym, so that
// they never replace malloc for the process (which would make the glibc reference wrong). A
// reference that is not installed is skipped.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "memory/VxSpanAlloc.h"

namespace {

constexpr int kInst = 0;

struct Allocator {
  const char* name;
  void* (*alloc)(size_t);
  void (*free)(void*);
  void* (*realloc)(void*, size_t);
};

// ---- Ours: thread heaps ----
void* SpanAlloc(size_t n) { return vx_rpmalloc(kInst, n); }
void SpanFree(void* p) { vx_rpfree(kInst, p); }
void* SpanRealloc(void* p, size_t n) { return vx_rprealloc(kInst, p, n); }

// ---- Ours as the memory manager's default configuration: one shared heap behind a lock ----
struct SpinLock {
  std::atomic<int> state{0};
  void Lock() {
    while (state.exchange(1, std::memory_order_acquire)) {
      while (state.load(std::memory_order_relaxed)) __builtin_ia32_pause();
    }
  }
  void Unlock() { state.store(0, std::memory_order_release); }
};
SpinLock g_sharedLock;
vx_rpmalloc_heap_t* g_sharedHeap = nullptr;
void* SharedAlloc(size_t n) {
  g_sharedLock.Lock();
  void* p = vx_rpmalloc_heap_alloc(kInst, g_sharedHeap, n);
  g_sharedLock.Unlock();
  return p;
}
void SharedFree(void* p) {
  g_sharedLock.Lock();
  vx_rpmalloc_heap_free(kInst, g_sharedHeap, p);
  g_sharedLock.Unlock();
}
void* SharedRealloc(void* p, size_t n) {
  g_sharedLock.Lock();
  void* q = vx_rpmalloc_heap_realloc(kInst, g_sharedHeap, p, n, 0);
  g_sharedLock.Unlock();
  return q;
}

// ---- glibc ----
void* GlibcAlloc(size_t n) { return std::malloc(n); }
void GlibcFree(void* p) { std::free(p); }
void* GlibcRealloc(void* p, size_t n) { return std::realloc(p, n); }

std::vector<Allocator> g_allocators;

// mimalloc doing the same 0xCD/0xDD fills as the span allocator: separates the allocator's own
// cost from the cost of the fills.
void* (*g_miMalloc)(size_t) = nullptr;
void (*g_miFree)(void*) = nullptr;
size_t (*g_miUsable)(const void*) = nullptr;
void* (*g_miRealloc)(void*, size_t) = nullptr;
void* MiFilledAlloc(size_t n) {
  void* p = g_miMalloc(n);
  if (p) std::memset(p, 0xCD, n);
  return p;
}
void MiFilledFree(void* p) {
  if (p) std::memset(p, 0xDD, g_miUsable(p));
  g_miFree(p);
}
void* MiFilledRealloc(void* p, size_t n) { return g_miRealloc(p, n); }

void LoadReference(const char* in_name, const char* in_lib, const char* in_alloc, const char* in_free,
                   const char* in_realloc) {
  void* lib = dlopen(in_lib, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "reference %s not loadable (%s): skipped\n", in_name, dlerror());
    return;
  }
  Allocator a{in_name, (void* (*)(size_t))dlsym(lib, in_alloc), (void (*)(void*))dlsym(lib, in_free),
              (void* (*)(void*, size_t))dlsym(lib, in_realloc)};
  if (!a.alloc || !a.free || !a.realloc) {
    std::fprintf(stderr, "reference %s lacks its entry points: skipped\n", in_name);
    return;
  }
  g_allocators.push_back(a);
}

// Sizes of the small pairs: 16..256 bytes, a fixed pseudo-random sequence.
std::vector<size_t> MakeSmallSizes() {
  std::vector<size_t> sizes(1024);
  unsigned x = 12345;
  for (size_t& s : sizes) {
    x = x * 1103515245u + 12345u;
    s = 16 + (x >> 16) % 241;
  }
  return sizes;
}
const std::vector<size_t> g_smallSizes = MakeSmallSizes();

// Batches of 64 allocations, then their frees, on each benchmark thread.
void BM_SmallPairs(benchmark::State& state, Allocator a) {
  void* blocks[64];
  size_t k = (size_t)state.thread_index() * 97;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      blocks[i] = a.alloc(g_smallSizes[k++ & 1023]);
      benchmark::DoNotOptimize(blocks[i]);
    }
    for (int i = 0; i < 64; ++i) a.free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

// A producer allocates batches, a consumer thread frees them (every free is cross-thread).
void BM_ProducerConsumer(benchmark::State& state, Allocator a) {
  constexpr int kBatch = 1024;
  std::vector<void*> slots[2] = {std::vector<void*>(kBatch), std::vector<void*>(kBatch)};
  std::atomic<int> full[2] = {{0}, {0}};
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    int which = 0;
    for (;;) {
      while (!full[which].load(std::memory_order_acquire)) {
        if (stop.load(std::memory_order_acquire) && !full[which].load(std::memory_order_acquire)) goto done;
        __builtin_ia32_pause();
      }
      for (void* p : slots[which]) a.free(p);
      full[which].store(0, std::memory_order_release);
      which ^= 1;
    }
  done:
    if (a.free == SpanFree) vx_rpmalloc_thread_finalize(kInst, 1);
  });
  int which = 0;
  size_t k = 0;
  for (auto _ : state) {
    while (full[which].load(std::memory_order_acquire)) __builtin_ia32_pause();
    for (void*& p : slots[which]) p = a.alloc(g_smallSizes[k++ & 1023]);
    full[which].store(1, std::memory_order_release);
    which ^= 1;
  }
  stop.store(true, std::memory_order_release);
  consumer.join();
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// One block grown from 16 bytes to 64 KiB in small steps, then freed.
void BM_ReallocGrowth(benchmark::State& state, Allocator a) {
  for (auto _ : state) {
    size_t size = 16;
    void* p = a.alloc(size);
    while (size < 65536) {
      size += 16 + (size >> 3);
      p = a.realloc(p, size);
      benchmark::DoNotOptimize(p);
    }
    a.free(p);
  }
}

}  // namespace

void PrintRatios(const vxbench::TimeRecorder& in_times) {
  std::printf("\nRatios (our time / reference time; below 1 is faster):\n");
  const char* scenarios[] = {"small_pairs/threads:1", "small_pairs/threads:8", "producer_consumer",
                             "realloc_growth", "shared_locked/threads:1", "shared_locked/threads:8"};
  for (const char* sc : scenarios) {
    const std::string s(sc);
    const std::string base = s.substr(0, s.find('/'));
    const std::string suffix = s.find('/') == std::string::npos ? "" : s.substr(s.find('/'));
    const std::string ours = base + (base == "shared_locked" ? "/span_shared" : "/span") + suffix;
    if (in_times.Time(ours) <= 0) continue;
    std::printf("  %-26s", sc);
    for (const char* ref : {"glibc", "mimalloc", "mimalloc_filled", "jemalloc"}) {
      const std::string refName = (base == "shared_locked" ? std::string("small_pairs") : base) + "/" + ref + suffix;
      if (in_times.Time(refName) > 0) std::printf("  vs %-8s %5.2fx", ref, in_times.Ratio(ours, refName));
    }
    std::printf("\n");
  }
}

int main(int argc, char** argv) {
  // jemalloc uses initial-exec TLS, which a dlopen()ed library gets only with room reserved in
  // the static TLS block: restart once with that room asked for.
  if (!std::getenv("VX_BENCH_REEXEC")) {
    void* probe = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!probe && dlerror()) {
      setenv("VX_BENCH_REEXEC", "1", 1);
      setenv("GLIBC_TUNABLES", "glibc.rtld.optional_static_tls=65536", 1);
      execv("/proc/self/exe", argv);
    } else if (probe) {
      dlclose(probe);
    }
  }
  vx_rpmalloc_initialize(kInst);
  g_sharedHeap = vx_rpmalloc_heap_acquire(kInst);
  g_allocators.push_back({"span", SpanAlloc, SpanFree, SpanRealloc});
  g_allocators.push_back({"glibc", GlibcAlloc, GlibcFree, GlibcRealloc});
  LoadReference("mimalloc", "libmimalloc.so.2", "mi_malloc", "mi_free", "mi_realloc");
  if (void* mi = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL)) {
    g_miMalloc = (void* (*)(size_t))dlsym(mi, "mi_malloc");
    g_miFree = (void (*)(void*))dlsym(mi, "mi_free");
    g_miUsable = (size_t (*)(const void*))dlsym(mi, "mi_usable_size");
    g_miRealloc = (void* (*)(void*, size_t))dlsym(mi, "mi_realloc");
    if (g_miMalloc && g_miFree && g_miUsable && g_miRealloc)
      g_allocators.push_back({"mimalloc_filled", MiFilledAlloc, MiFilledFree, MiFilledRealloc});
  }
  LoadReference("jemalloc", "libjemalloc.so.2", "malloc", "free", "realloc");

  for (const Allocator& a : g_allocators) {
    benchmark::RegisterBenchmark((std::string("small_pairs/") + a.name).c_str(), BM_SmallPairs, a)->Threads(1)->Threads(8)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("producer_consumer/") + a.name).c_str(), BM_ProducerConsumer, a)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("realloc_growth/") + a.name).c_str(), BM_ReallocGrowth, a)->UseRealTime();
  }
  // The memory manager's default configuration: every call through the shared heap's lock.
  Allocator shared{"span_shared", SharedAlloc, SharedFree, SharedRealloc};
  benchmark::RegisterBenchmark("shared_locked/span_shared", BM_SmallPairs, shared)->Threads(1)->Threads(8)->UseRealTime();

  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, PrintRatios, /*in_bMemoryMgr=*/false);
}
