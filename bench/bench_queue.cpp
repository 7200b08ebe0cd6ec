// Throughput of the engine's bounded lock-free queue (VxFifoQueue) with several producers and
// consumers, against two widely used lock-free queues in the same run: moodycamel's
// ConcurrentQueue and boost::lockfree::queue. Every queue holds 64-bit values, is bounded to the
// job manager's 8192 entries (no allocation while measuring), and every thread waits the same
// way when its queue is full or empty. Ratios (engine time / reference time, lower is better)
// are printed after the table.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <boost/lockfree/queue.hpp>
#include <concurrentqueue/concurrentqueue.h>

#include "bench/support/BenchRatios.h"
#include "base/VxFifoQueue.h"
#include "memory/VxMemoryMgr.h"

namespace {

constexpr VxUInt32 kCapacity = 8192;
constexpr VxUInt64 kItems = 1 << 18;  // per run, spread over the producers

typedef VxFifoQueue<VxUInt64, ~0ULL, VxArrayAllocatorNoAlign<VxMemID_Processing>> EngineQueue;

// Adapters: TryPush / TryPop, false when full / empty.
struct EngineAdapter {
  EngineAdapter() { q.Init(kCapacity); }
  ~EngineAdapter() { q.Term(); }
  bool TryPush(VxUInt64 v) { return q.Enqueue(v); }
  bool TryPop(VxUInt64& v) { return q.Dequeue(v); }
  EngineQueue q;
};

struct MoodycamelAdapter {
  MoodycamelAdapter() : q(kCapacity) {}
  // try_enqueue never allocates beyond the initial capacity.
  bool TryPush(VxUInt64 v) { return q.try_enqueue(v); }
  bool TryPop(VxUInt64& v) { return q.try_dequeue(v); }
  moodycamel::ConcurrentQueue<VxUInt64> q;
};

struct BoostAdapter {
  BoostAdapter() : q(kCapacity) {}
  // bounded_push uses only the preallocated nodes.
  bool TryPush(VxUInt64 v) { return q.bounded_push(v); }
  bool TryPop(VxUInt64& v) { return q.pop(v); }
  boost::lockfree::queue<VxUInt64> q;
};

inline void Backoff(int& io_misses) {
  if (++io_misses > 64) {
    std::this_thread::yield();
    io_misses = 0;
  }
}

template <class Q>
void RunOnce(int in_producers, int in_consumers) {
  Q queue;
  std::atomic<VxUInt64> consumed(0);
  std::atomic<bool> go(false);
  std::vector<std::thread> threads;
  const VxUInt64 perProducer = kItems / in_producers;
  const VxUInt64 total = perProducer * in_producers;
  for (int p = 0; p < in_producers; ++p) {
    threads.emplace_back([&, p] {
      while (!go.load(std::memory_order_acquire)) {}
      int misses = 0;
      for (VxUInt64 i = 0; i < perProducer; ++i) {
        const VxUInt64 v = ((VxUInt64)p << 32) | i;
        while (!queue.TryPush(v)) Backoff(misses);
      }
    });
  }
  for (int c = 0; c < in_consumers; ++c) {
    threads.emplace_back([&] {
      while (!go.load(std::memory_order_acquire)) {}
      int misses = 0;
      VxUInt64 v, sum = 0;
      while (consumed.load(std::memory_order_relaxed) < total) {
        if (queue.TryPop(v)) {
          sum += v;
          consumed.fetch_add(1, std::memory_order_relaxed);
        } else {
          Backoff(misses);
        }
      }
      benchmark::DoNotOptimize(sum);
    });
  }
  go.store(true, std::memory_order_release);
  for (std::thread& t : threads) t.join();
}

template <class Q>
void BM_Queue(benchmark::State& state) {
  const int producers = (int)state.range(0);
  const int consumers = (int)state.range(1);
  for (auto _ : state) RunOnce<Q>(producers, consumers);
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)((kItems / producers) * producers));
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (int n : {1, 2, 4, 8}) b->Args({n, n});
  b->Args({1, 4});
  b->Args({4, 1});
  b->Args({1, 8});
  b->Args({8, 1});
}

BENCHMARK_TEMPLATE(BM_Queue, EngineAdapter)->Apply(Shapes)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK_TEMPLATE(BM_Queue, MoodycamelAdapter)->Apply(Shapes)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK_TEMPLATE(BM_Queue, BoostAdapter)->Apply(Shapes)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    std::printf("\nVxFifoQueue time / reference time (producers/consumers; < 1 means the engine is faster)\n");
    std::printf("%-8s %14s %14s\n", "P/C", "vs moodycamel", "vs boost");
    const int shapes[][2] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {1, 4}, {4, 1}, {1, 8}, {8, 1}};
    for (const auto& pc : shapes) {
      const std::string shape = "/" + std::to_string(pc[0]) + "/" + std::to_string(pc[1]);
      const std::string engine = "BM_Queue<EngineAdapter>" + shape;
      std::printf("%d/%-6d %14.2f %14.2f\n", pc[0], pc[1], in_times.Ratio(engine, "BM_Queue<MoodycamelAdapter>" + shape),
                  in_times.Ratio(engine, "BM_Queue<BoostAdapter>" + shape));
    }
  });
}
