// Game-sync values: the key tree's best-match lookup against a hash map of full keys that
// broadens the key one field at a time (up to six lookups), over 1,000 game objects with four
// playing IDs each; and a global value change reaching 1,000 targets against 1,000 virtual calls
// over a std::vector. The second run counts the memory manager's allocations while it notifies.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxRTPCKeyTree.h"

namespace {

constexpr VxUInt32 kObjects = 1000;
constexpr VxUInt32 kPlayingIDs = 4;
constexpr VxUInt32 kTargets = 1000;

// Made-up addresses, non-null and distinct (64, 128, ... 64,000), that serve only as key values.
// No object lives there, so nothing may dereference them.
CVxRegisteredObj* Obj(VxUInt32 i) { return reinterpret_cast<CVxRegisteredObj*>((VxUIntPtr)(i + 1) * 64); }
CVxPBI* Pbi(VxUInt32 i) { return reinterpret_cast<CVxPBI*>((VxUIntPtr)(i + 1) * 32); }

// Queries name every field; half of them have a value at their playing ID, the others only at
// their game object.
std::vector<VxRTPCKey> Queries() {
  std::vector<VxRTPCKey> q;
  // 7919 shares no factor with 1000, so i * 7919 % 1000 visits each object exactly once in
  // scattered order (0, 919, 838, ...) rather than in insertion order. Each object gets eight
  // queries, 8,000 in all: playing IDs 1 to 4 have a value of their own, 5 to 8 fall back to the
  // object's.
  for (VxUInt32 i = 0; i < kObjects; ++i)
    for (VxUInt32 j = 0; j < 2 * kPlayingIDs; ++j)
      q.emplace_back(Obj((i * 7919) % kObjects), j + 1, 500, VxMidiNoteChannelPair(60, 3), Pbi(j));
  return q;
}

struct KeyHash {
  size_t operator()(const VxRTPCKey& k) const {
    // Starts from the game object and folds in the other five fields by multiply and xor, so
    // swapping two field values normally changes the hash. Only field values enter it, so equal
    // keys hash equally, as unordered_map requires.
    size_t h = (size_t)(VxUIntPtr)k.GameObj();
    for (size_t v : {(size_t)k.PlayingID(), (size_t)k.MidiTargetID(), (size_t)k.MidiChannelNo(), (size_t)k.MidiNoteNo(),
                     (size_t)(VxUIntPtr)k.PBI()})
      h = h * 1000003u ^ v;
    return h;
  }
};

void BM_KeyTreeFindBestMatch(benchmark::State& state) {
  VxRTPCKeyTree<VxUInt32> tree;
  bool bExisted;
  // Five entries per object, 5,000 in total. BM_HashMapBroadening stores the same keys and values,
  // so the two searches must arrive at the same sum; keep both fills in step.
  for (VxUInt32 i = 0; i < kObjects; ++i) {
    *tree.Set(VxRTPCKey(Obj(i)), bExisted) = i;
    for (VxUInt32 j = 0; j < kPlayingIDs; ++j) *tree.Set(VxRTPCKey(Obj(i), j + 1), bExisted) = i * 10 + j;
  }
  const std::vector<VxRTPCKey> queries = Queries();
  for (auto _ : state) {
    VxUInt32 sum = 0;
    for (const VxRTPCKey& q : queries) {
      VxRTPCKey key = q;
      // The result is dereferenced unchecked, which relies on each queried object having an
      // object-level value to fall back on.
      sum += *tree.FindBestMatch(key);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * queries.size());
  tree.Term();
}

void BM_HashMapBroadening(benchmark::State& state) {
  std::unordered_map<VxRTPCKey, VxUInt32, KeyHash> map;
  for (VxUInt32 i = 0; i < kObjects; ++i) {
    map[VxRTPCKey(Obj(i))] = i;
    for (VxUInt32 j = 0; j < kPlayingIDs; ++j) map[VxRTPCKey(Obj(i), j + 1)] = i * 10 + j;
  }
  const std::vector<VxRTPCKey> queries = Queries();
  for (auto _ : state) {
    VxUInt32 sum = 0;
    for (const VxRTPCKey& q : queries) {
      // Broadens from the narrowest field: at most six lookups.
      VxRTPCKey key = q;
      // Level 6 tries the full key; each lower level also clears the field at that index. Playing
      // ID 1 hits at level 2, once only object and playing ID are left, after five lookups;
      // playing ID 5 hits at level 1 after six. Level 0, the global key, is not reached with these
      // queries.
      for (int level = 6; level >= 0; --level) {
        if (level < 6) VxInvalidateFieldsFrom(key, level);
        auto it = map.find(key);
        if (it != map.end()) {
          sum += it->second;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * queries.size());
}

class CountingTarget : public IVxGameSyncTarget {
 public:
  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return m_key; }
  // Kept out of line so that each notification costs a real call in both benchmarks, even where
  // the compiler could work out the target's type.
  __attribute__((noinline)) void OnGameSyncValueChanged(VxGameSyncID, const VxRTPCKey&, const VxGSValue&,
                                                        const VxGSValue& in_new) override {
    m_uSum += in_new.toInt();
  }
  VxRTPCKey m_key;
  VxUInt32 m_uSum = 0;
};

using vxbench::g_uAllocs;
// Carries the count from the benchmark to the report printed in main. Google Benchmark may call
// the function several times while it settles on an iteration count, and each call overwrites
// this, so the last one is reported.
VxUInt64 g_uAllocsDuringSets = 0;

void BM_GlobalSetToTargets(benchmark::State& state) {
  CVxGameSyncMgr mgr;
  mgr.Init();
  // Created at full size because the manager is given the elements' addresses; growing the vector
  // later would leave them dangling.
  std::vector<CountingTarget> targets(kTargets);
  const VxGameSyncID id(VxGameSyncType_GameParameter, 77);
  for (CountingTarget& t : targets) mgr.RegisterGameSyncTarget(id, &t);
  // The first set happens before the counter is read, so whatever it allocates to create the value
  // is not charged to the loop.
  mgr.SetGameSyncValue(id, VxRTPCKey(), 0.f, nullptr, VxValueMeaning_Absolute, false);
  float f = 1.f;
  const VxUInt64 uBefore = g_uAllocs.load();
  for (auto _ : state) {
    // Alternates between 2 and 1, so each set is a real change of value: 0 to 2, 2 to 1, 1 to 2.
    f = f == 1.f ? 2.f : 1.f;
    mgr.SetGameSyncValue(id, VxRTPCKey(), f, nullptr, VxValueMeaning_Absolute, false);
  }
  g_uAllocsDuringSets = g_uAllocs.load() - uBefore;
  state.SetItemsProcessed(state.iterations() * kTargets);
  // The targets leave the manager while both still exist, before Term and before the vector is
  // destroyed.
  for (CountingTarget& t : targets) mgr.UnregisterGameSyncTarget(id, &t);
  mgr.Term();
}

void BM_VectorOfVirtualCalls(benchmark::State& state) {
  std::vector<CountingTarget> targets(kTargets);
  std::vector<IVxGameSyncTarget*> list;
  for (CountingTarget& t : targets) list.push_back(&t);
  const VxGameSyncID id(VxGameSyncType_GameParameter, 77);
  const VxRTPCKey key;
  float f = 1.f;
  for (auto _ : state) {
    f = f == 1.f ? 2.f : 1.f;
    // The old value is the other one of the pair: when f is 2, old is 1. Building both values is
    // part of the timed work, once per 1,000 calls.
    const VxGSValue oldValue(f == 1.f ? 2.f : 1.f), newValue(f);
    for (IVxGameSyncTarget* p : list) p->OnGameSyncValueChanged(id, key, oldValue, newValue);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTargets);
}

BENCHMARK(BM_HashMapBroadening)->MinTime(0.3);
BENCHMARK(BM_KeyTreeFindBestMatch)->MinTime(0.3);
BENCHMARK(BM_VectorOfVirtualCalls)->MinTime(0.3);
BENCHMARK(BM_GlobalSetToTargets)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the benchmarks, whose manager allocations are to be counted; a failure ends
  // the program with code 1.
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  const int rc = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& in_times) {
        std::printf("\nbest match, key tree / hash map with broadening: %.2f (goal at most 1.0)\n",
                    in_times.Ratio("BM_KeyTreeFindBestMatch", "BM_HashMapBroadening"));
        std::printf("global set to %u targets / as many virtual calls: %.2f (goal at most 2.0)\n", kTargets,
                    in_times.Ratio("BM_GlobalSetToTargets", "BM_VectorOfVirtualCalls"));
        std::printf("allocations while setting: %llu (goal 0)\n", (unsigned long long)g_uAllocsDuringSets);
      },
      false);
  // Runs after all benchmarks have terminated their tree and manager, so nothing of theirs is
  // released too late.
  VX::MemoryMgr::Term();
  return rc;
}
