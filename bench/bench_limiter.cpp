// A limiter's upkeep: 256 instances added with scattered priorities, each moved to a new
// priority, then all removed, against a std::multiset with the same order doing the same
// operations in the same sequence (erase and insert for a move).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "hierarchy/VxLimiter.h"
#include "playback/VxPBI.h"

namespace {

constexpr VxUInt32 kInstances = 256;

struct Key {
  VxReal32 priority;
  VxUInt32 pipelineID, seqID;
};
// The limiter's order with kill newest: higher priority first, then the older.
struct KeyLess {
  bool operator()(const Key& a, const Key& b) const {
    if (a.priority != b.priority) return a.priority > b.priority;
    if (a.seqID != b.seqID) return a.seqID < b.seqID;
    return a.pipelineID < b.pipelineID;
  }
};

VxReal32 PriorityOf(VxUInt32 i, VxUInt32 round) { return (VxReal32)((i * 37u + round * 11u) % 101u); }

struct Instances {
  std::vector<std::unique_ptr<CVxPBI>> pbis;
  Instances() {
    for (VxUInt32 i = 0; i < kInstances; ++i) {
      pbis.emplace_back(new CVxPBI(nullptr, nullptr));
      pbis.back()->GetPriorityKey().sequenceID = i + 1;
    }
  }
};

// One pass of each side: every instance added, moved, then removed.
struct LimiterPass {
  Instances in;
  CVxLimiter l{0, true, false};
  void operator()() {
    for (VxUInt32 i = 0; i < kInstances; ++i) {
      in.pbis[i]->GetPriorityKey().priority = PriorityOf(i, 0);
      l.Add(in.pbis[i].get());
    }
    for (VxUInt32 i = 0; i < kInstances; ++i) {
      const VxReal32 p = PriorityOf(i, 1);
      l.Update(p, in.pbis[i].get());
      in.pbis[i]->GetPriorityKey().priority = p;
    }
    for (VxUInt32 i = 0; i < kInstances; ++i) l.Remove(in.pbis[i].get());
    benchmark::DoNotOptimize(l.Length());
  }
};

// The multiset keeps each element's iterator, so that a move and a removal erase without a
// search (the limiter finds an instance's entry by its key each time).
struct MultisetPass {
  Instances in;
  std::multiset<Key, KeyLess> s;
  std::vector<std::multiset<Key, KeyLess>::iterator> where = std::vector<std::multiset<Key, KeyLess>::iterator>(kInstances);
  void operator()() {
    for (VxUInt32 i = 0; i < kInstances; ++i) where[i] = s.insert(Key{PriorityOf(i, 0), in.pbis[i]->GetPipelineID(), i + 1});
    for (VxUInt32 i = 0; i < kInstances; ++i) {
      const Key k{PriorityOf(i, 1), in.pbis[i]->GetPipelineID(), i + 1};
      s.erase(where[i]);
      where[i] = s.insert(k);
    }
    for (VxUInt32 i = 0; i < kInstances; ++i) s.erase(where[i]);
    benchmark::DoNotOptimize(s.size());
  }
};

void BM_LimiterAddUpdateRemove(benchmark::State& state) {
  LimiterPass pass;
  for (auto _ : state) pass();
}

void BM_MultisetSameOperations(benchmark::State& state) {
  MultisetPass pass;
  for (auto _ : state) pass();
}

BENCHMARK(BM_MultisetSameOperations)->MinTime(0.3);
BENCHMARK(BM_LimiterAddUpdateRemove)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    std::printf("\nlimiter add/update/remove of %u instances / std::multiset in the same order: %.2f (goal at most 1.0)\n",
                kInstances, in_times.Ratio("BM_LimiterAddUpdateRemove", "BM_MultisetSameOperations"));
    // The same in paired rounds (limiter, multiset, limiter, ...: the median of the per-round
    // ratios on this thread's CPU time), the figure to go by on a loaded machine.
    LimiterPass limiter;
    MultisetPass multiset;
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        101, &vxbench::ThreadCpuNs, nullptr, [&] { for (int i = 0; i < 20; ++i) limiter(); },
        [&] { for (int i = 0; i < 20; ++i) multiset(); });
    std::printf("the same in paired rounds: %.2f\n", r.timeRatio);
  });
}
