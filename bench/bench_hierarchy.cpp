// Parameter targets: one game-parameter change reaching 1,000 targets that each follow it through
// two curves (the engine's path: the value's entry tells each target, which converts the old and
// new value through each curve and hands the difference on) against a loop over the same targets
// and curve references that converts and calls the same UpdateTargetParam. The engine run counts
// the memory manager's allocations while it notifies.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

constexpr VxUInt32 kTargets = 1000;
constexpr VxUInt32 kParam = 77;

class BenchNode : public CVxParameterNodeBase {
 public:
  BenchNode() : CVxParameterNodeBase(10) {}
  ~BenchNode() override {}
  VxUInt32 NodeCategory() const override { return VxNodeCategory_ActorMixer; }
  void ExecuteAction(ActionParams&) override {}

 protected:
  void DestroyIndexable() override {}
};

class SummingTarget : public CVxParamTarget {
 public:
  SummingTarget() : CVxParamTarget(VxRTPCKey()) {}
  ~SummingTarget() override {
    UnregisterAllParamTarget();
    RemoveAllRtpcCurveRefs();
  }
  VxParamBitArray GetTargetedParamsSet() override { return VxParamBitArray(~(VxUInt64)0); }
  __attribute__((noinline)) void UpdateTargetParam(VxParamUpdateSrcInfo&, VxUInt32 in_target, VxUInt32, VxReal32 in_fValue,
                                                   VxReal32 in_fDelta) override {
    m_fSum += in_fValue + in_fDelta + (VxReal32)in_target;
  }
  VxReal32 m_fSum = 0;
};

using vxbench::g_uAllocs;
VxUInt64 g_uAllocsDuringSets = 0;

struct Setup {
  CVxGameSyncMgr mgr;
  CVxTransitionManager tm;
  BenchNode node;
  std::vector<std::unique_ptr<SummingTarget>> targets;
  Setup() {
    mgr.Init();
    g_pGameSyncMgr = &mgr;
    g_pTransitionManager = &tm;
    const VxRTPCGraphPoint pts[] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {10.0f, 100.0f, VxCurveInterpolation_Linear}};
    for (VxUInt32 c = 0; c < 2; ++c) {
      VxRtpcCurveParams p;
      p.syncID = kParam;
      p.paramID = c;  // volume, pitch
      p.curveID = 100 + c;
      p.numPoints = 2;
      node.AddRtpcCurve(p, pts);
    }
    for (VxUInt32 i = 0; i < kTargets; ++i) {
      targets.emplace_back(new SummingTarget());
      targets.back()->RegisterParamTarget(&node);
    }
    mgr.SetGameParameterValue(kParam, VxRTPCKey(), 0.f, nullptr, VxValueMeaning_Absolute, false);
  }
  ~Setup() {
    targets.clear();
    tm.Term();
    mgr.Term();
    g_pGameSyncMgr = nullptr;
    g_pTransitionManager = nullptr;
    CVxParamTarget::TermTargets();
  }
};

void BM_GameParameterToTargets(benchmark::State& state) {
  Setup s;
  float f = 1.f;
  const VxUInt64 uBefore = g_uAllocs.load();
  for (auto _ : state) {
    f = f == 1.f ? 2.f : 1.f;
    s.mgr.SetGameParameterValue(kParam, VxRTPCKey(), f, nullptr, VxValueMeaning_Absolute, false);
  }
  g_uAllocsDuringSets = g_uAllocs.load() - uBefore;
  state.SetItemsProcessed(state.iterations() * kTargets * 2);
}

void BM_PlainLoopOverTheSameTables(benchmark::State& state) {
  Setup s;
  std::vector<CVxParamTarget*> list;
  for (auto& t : s.targets) list.push_back(t.get());
  const VxGameSyncID id(VxGameSyncType_GameParameter, kParam);
  float f = 1.f;
  for (auto _ : state) {
    const float fOld = f;
    f = f == 1.f ? 2.f : 1.f;
    for (CVxParamTarget* p : list) {
      const VxRtpcCurveRefArray& refs = p->CurveRefs();
      for (VxUInt32 i = refs.LowerBound(id); i < refs.Length() && refs[i]->GetGameSyncID() == id; ++i) {
        const VxRtpcCurve* c = refs[i];
        VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, c->curveID);
        const VxReal32 o = c->Convert(fOld), n = c->Convert(f);
        p->UpdateTargetParam(src, c->paramID, c->paramID, n, n - o);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTargets * 2);
}

BENCHMARK(BM_PlainLoopOverTheSameTables)->MinTime(0.3);
BENCHMARK(BM_GameParameterToTargets)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  const int rc = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& in_times) {
        std::printf("\none change to %u targets with two curves each / a plain loop: %.2f (goal at most 1.5)\n", kTargets,
                    in_times.Ratio("BM_GameParameterToTargets", "BM_PlainLoopOverTheSameTables"));
        std::printf("allocations while setting: %llu (goal 0)\n", (unsigned long long)g_uAllocsDuringSets);
      },
      false);
  VX::MemoryMgr::Term();
  return rc;
}
