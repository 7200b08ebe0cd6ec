// Plug-in parameters: one game-parameter change reaching 256 running instances of a share set
// (the game-sync manager notifies each instance's subscription, which converts through its curve,
// folds the change into its property and calls the parameter object's SetParam), against a plain
// loop calling the same virtual SetParam on 256 parameter objects. The same change also reaches
// 256 bus-effect instances spread over 64 bus instances (four per bus, each bus on its own game
// object), made one by one on the heap as a bus's effect chain makes them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxFxShareSet.h"
#include "bus/VxPluginRTPCSub.h"
#include "gamesync/VxGameSyncMgr.h"
#include "lower/VxBusFX.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"

namespace {

constexpr VxUInt32 kInstances = 256;
constexpr VxUInt32 kGameParam = 77;

class SummingParam : public VX::IVxPluginParam {
 public:
  __attribute__((noinline)) VXRESULT SetParam(VxInt16, const void* in_pValue, VxUInt32) override {
    m_fSum += *static_cast<const float*>(in_pValue);
    return VX_Success;
  }
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override {
    void* p = in_pAllocator->Malloc(sizeof(SummingParam), __FILE__, __LINE__);
    return p ? new (p) SummingParam() : nullptr;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, const void*, VxUInt32) override { return VX_Success; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~SummingParam();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT SetParamsBlock(const void*, VxUInt32) override { return VX_Success; }
  float m_fSum = 0.f;
};

VX::IVxPluginParam* CreateParam(VX::IVxPluginMemAlloc* in_pAllocator) {
  void* p = in_pAllocator->Malloc(sizeof(SummingParam), __FILE__, __LINE__);
  return p ? new (p) SummingParam() : nullptr;
}

constexpr VxUInt32 kBusses = 64;

// Bus instances run on game objects; the game-sync manager only compares their addresses.
CVxRegisteredObj* BusObject(VxUInt32 in_uBus) { return reinterpret_cast<CVxRegisteredObj*>((VxUIntPtr)(in_uBus + 1) * 64); }

// A share set whose property 3 follows the game parameter (additive, 0 to 1 over 0 to 100).
CVxFxShareSet* MakeDrivenShareSet() {
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 64, 1, nullptr, CreateParam);
  CVxFxShareSet* pFx = CVxFxShareSet::Create(1);
  pFx->SetFX(CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, 64, 1), nullptr, 0);
  pFx->InitPropertyValue(3, 0.f, 2);
  VxRtpcCurveParams params;
  params.syncID = kGameParam;
  params.accum = 2;
  params.paramID = 3;
  params.curveID = 1;
  params.numPoints = 2;
  const VxRTPCGraphPoint pts[2] = {{0.f, 0.f, 4}, {100.f, 1.f, 4}};
  pFx->AddRtpcCurve(params, pts);
  return pFx;
}

void BM_GameParameterToInstances(benchmark::State& state) {
  CVxGameSyncMgr mgr;
  mgr.Init();
  PluginRTPCSub::SetGameSyncMgr(&mgr);
  CVxFxShareSet* pFx = MakeDrivenShareSet();
  // Subscriptions live inside the objects that run plug-ins; here one array of them.
  std::unique_ptr<PluginRTPCSub[]> subs(new PluginRTPCSub[kInstances]);
  for (VxUInt32 i = 0; i < kInstances; ++i) subs[i].Clone(pFx, VxRTPCKey(), true);
  float f = 10.f;
  for (auto _ : state) {
    f = f == 10.f ? 20.f : 10.f;
    mgr.SetGameParameterValue(kGameParam, VxRTPCKey(), f, nullptr, VxValueMeaning_Absolute, false);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
  subs.reset();
  pFx->Release();
  PluginRTPCSub::SetGameSyncMgr(nullptr);
  mgr.Term();
  CVxEffectsMgr::Term();
}

void BM_GameParameterToBusEffects(benchmark::State& state) {
  CVxGameSyncMgr mgr;
  mgr.Init();
  PluginRTPCSub::SetGameSyncMgr(&mgr);
  CVxFxShareSet* pFx = MakeDrivenShareSet();
  std::vector<CVxBusFX::FX*> instances;
  for (VxUInt32 b = 0; b < kBusses; ++b)
    for (VxUInt32 i = 0; i < kInstances / kBusses; ++i) {
      CVxBusFX::FX* p = VxNew(VxMemID_Processing, CVxBusFX::FX());
      p->Clone(pFx, VxRTPCKey(BusObject(b)), true);
      instances.push_back(p);
    }
  float f = 10.f;
  for (auto _ : state) {
    f = f == 10.f ? 20.f : 10.f;
    mgr.SetGameParameterValue(kGameParam, VxRTPCKey(), f, nullptr, VxValueMeaning_Absolute, false);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
  for (CVxBusFX::FX* p : instances) VxDelete(VxMemID_Processing, p);
  pFx->Release();
  PluginRTPCSub::SetGameSyncMgr(nullptr);
  mgr.Term();
  CVxEffectsMgr::Term();
}

void BM_PlainSetParamLoop(benchmark::State& state) {
  std::vector<VX::IVxPluginParam*> params;
  for (VxUInt32 i = 0; i < kInstances; ++i) params.push_back(CreateParam(VxFXMemAlloc::GetLower()));
  float f = 10.f;
  for (auto _ : state) {
    f = f == 10.f ? 20.f : 10.f;
    for (VX::IVxPluginParam* p : params) p->SetParam(3, &f, sizeof(f));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
  for (VX::IVxPluginParam* p : params) p->Term(VxFXMemAlloc::GetLower());
}

BENCHMARK(BM_PlainSetParamLoop)->MinTime(0.3);
BENCHMARK(BM_GameParameterToInstances)->MinTime(0.3);
BENCHMARK(BM_GameParameterToBusEffects)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    std::printf("\ngame parameter to %u instances / as many plain SetParam calls: %.2f (goal at most 3.0)\n",
                kInstances, in_times.Ratio("BM_GameParameterToInstances", "BM_PlainSetParamLoop"));
    std::printf("game parameter to %u bus-effect instances on %u busses / as many plain SetParam calls: %.2f (goal at most 3.0)\n",
                kInstances, kBusses, in_times.Ratio("BM_GameParameterToBusEffects", "BM_PlainSetParamLoop"));
  });
}
