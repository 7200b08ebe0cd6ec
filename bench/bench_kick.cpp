// Voice limits. One play that must kick: the renderer's kick decision over one limiter of 256,
// 1024 and 4096 voices with scattered priorities, against std::nth_element choosing the same
// victim (the last voice in the limiter's order) over a fresh copy of the same keys. And the
// frame's limiter pass over 50 node limiters of 8 voices with a maximum of 4, against
// std::nth_element picking the same voices beyond each maximum. Same run, same machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxBelowThreshold.h"
#include "hierarchy/VxLimiter.h"
#include "playback/VxPBI.h"

namespace {

// The limiter's order with kill-newest: higher priority first, then the older.
struct Key {
  VxReal32 priority;
  VxUInt32 seqID;
  VxUInt32 index;
};
struct KeyLess {
  bool operator()(const Key& a, const Key& b) const {
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.seqID < b.seqID;
  }
};

VxReal32 PriorityOf(VxUInt32 i) { return (VxReal32)(10u + (i * 37u) % 80u); }

// Voices of behaviour 2 with a lower-engine voice that reports them audible: the kick chooses its
// victim without stopping it (the frame pass would virtualise it), so every iteration makes the
// same decision.
struct Voices {
  explicit Voices(VxUInt32 in_n) {
    for (VxUInt32 i = 0; i < in_n; ++i) {
      pbis.emplace_back(new CVxPBI(nullptr, nullptr));
      CVxPBI* p = pbis.back().get();
      p->GetPriorityKey().priority = PriorityOf(i);
      p->GetPriorityKey().sequenceID = i + 1;
      p->SetVirtualBehavior(VxBelowThresholdBehavior_SetAsVirtualVoice);
      p->SetCbx(reinterpret_cast<CVxVPLSrcCbxNode*>(&cbx));
      keys.push_back(Key{PriorityOf(i), i + 1, i});
    }
  }
  ~Voices() {
    for (auto& p : pbis) p->SetCbx(nullptr);
  }
  std::vector<std::unique_ptr<CVxPBI>> pbis;
  std::vector<Key> keys;
  int cbx = 0;
};

void BM_KickInLimiter(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  Voices v(n);
  CVxLimiter l((VxUInt16)n, true, true);
  for (auto& p : v.pbis) l.Add(p.get());
  CVxParameterNodeBase* pKicked = nullptr;
  for (auto _ : state) {
    const VXRESULT eRes = CVxURenderer::Kick(&l, (VxUInt16)n, 95.0f, nullptr, true, true, pKicked, KickFrom_OverNodeLimit);
    benchmark::DoNotOptimize(eRes);
    benchmark::DoNotOptimize(pKicked);
  }
  while (l.Length()) l.Remove(l.At(0));
}

void BM_NthElementVictim(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  Voices v(n);
  std::vector<Key> scratch(n);
  for (auto _ : state) {
    std::copy(v.keys.begin(), v.keys.end(), scratch.begin());
    std::nth_element(scratch.begin(), scratch.end() - 1, scratch.end(), KeyLess());
    benchmark::DoNotOptimize(scratch.back().index);
  }
}

constexpr VxUInt32 kLimiters = 50, kPerLimiter = 8, kMax = 4;

void BM_ProcessLimiters(benchmark::State& state) {
  Voices v(kLimiters * kPerLimiter);
  std::vector<std::unique_ptr<CVxLimiter>> limiters;
  for (VxUInt32 k = 0; k < kLimiters; ++k) {
    limiters.emplace_back(new CVxLimiter(kMax, true, true));
    limiters.back()->SetKey(VxLimiterKey::LimiterType_Node, 1 + k % 5, 1000 + k);
    for (VxUInt32 i = 0; i < kPerLimiter; ++i) limiters.back()->Add(v.pbis[k * kPerLimiter + i].get());
  }
  for (auto _ : state) {
    CVxURenderer::ProcessLimiters();
    benchmark::ClobberMemory();
  }
  for (auto& l : limiters)
    while (l->Length()) l->Remove(l->At(0));
}

void BM_NthElementBeyondMaximum(benchmark::State& state) {
  Voices v(kLimiters * kPerLimiter);
  std::vector<bool> forced(kLimiters * kPerLimiter, false);
  std::vector<Key> scratch(kPerLimiter);
  for (auto _ : state) {
    for (VxUInt32 k = 0; k < kLimiters; ++k) {
      std::copy(v.keys.begin() + k * kPerLimiter, v.keys.begin() + (k + 1) * kPerLimiter, scratch.begin());
      std::nth_element(scratch.begin(), scratch.begin() + kMax, scratch.end(), KeyLess());
      for (VxUInt32 i = kMax; i < kPerLimiter; ++i) forced[scratch[i].index] = true;
    }
    benchmark::DoNotOptimize(forced);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_NthElementVictim)->Arg(256)->Arg(1024)->Arg(4096)->MinTime(0.3);
BENCHMARK(BM_KickInLimiter)->Arg(256)->Arg(1024)->Arg(4096)->MinTime(0.3);
BENCHMARK(BM_NthElementBeyondMaximum)->MinTime(0.3);
BENCHMARK(BM_ProcessLimiters)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    std::printf("\n");
    for (int n : {256, 1024, 4096}) {
      const std::string s = std::to_string(n);
      std::printf("kick among %4d voices of one limiter / std::nth_element on a copy of the keys: %.2f (goal at most 2)\n", n,
                  in_times.Ratio("BM_KickInLimiter/" + s, "BM_NthElementVictim/" + s));
    }
    std::printf("limiter pass over %u node limiters of %u voices (maximum %u) / std::nth_element per limiter: %.2f "
                "(goal at most 2)\n",
                kLimiters, kPerLimiter, kMax, in_times.Ratio("BM_ProcessLimiters", "BM_NthElementBeyondMaximum"));
  });
}
