// Bus instances: N mixing busses (a tree with fan-out 4), each with a bus-volume curve on one game
// parameter, two duck items on its bus volume and a state-driven property, and one mix-bus
// context each. One iteration changes the game parameter (which reaches every context through
// its curve) and then refreshes every context's parameters. The reference does the same sums on
// plain arrays: per bus, the curve's value, the authored and state values and the two ducks. The
// engine run counts the memory manager's allocations.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "bus/VxBus.h"
#include "bus/VxMixBusCtx.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

constexpr VxUInt32 kParam = 77;
const VxRTPCGraphPoint kPoints[] = {{0.0f, -12.0f, VxCurveInterpolation_Linear}, {10.0f, 0.0f, VxCurveInterpolation_Linear}};

using vxbench::g_uAllocs;
VxUInt64 g_uAllocsDuringRuns[3] = {0, 0, 0};

struct Setup {
  CVxAudioLibIndex index;
  CVxGameSyncMgr mgr;
  CVxTransitionManager tm;
  std::vector<CVxBus*> busses;
  std::vector<std::unique_ptr<CVxMixBusCtx>> ctxs;
  explicit Setup(VxUInt32 in_n) {
    index.Init();
    g_pIndex = &index;
    mgr.Init();
    g_pGameSyncMgr = &mgr;
    g_pTransitionManager = &tm;
    for (VxUInt32 i = 0; i < in_n; ++i) {
      CVxBus* p = CVxBus::Create(1000 + i);
      if (i > 0) busses[(i - 1) / 4]->AddChildByPtr(p);
      p->ChannelConfig(VxChannelConfig(2, 0x3));  // every bus mixes
      p->Props().SetVxProp(VxPropID_BusVolume, VxPropValue(-1.0f - 0.01f * (VxReal32)i));
      p->Props().SetVxProp(VxPropID_OutputBusVolume, VxPropValue(-0.5f));
      VxRtpcCurveParams c;
      c.syncID = kParam;
      c.accum = VxRtpcAccum_Additive;
      c.paramID = VxPropID_BusVolume;
      c.curveID = 10;
      c.numPoints = 2;
      p->AddRtpcCurve(c, kPoints);
      p->Duck(1, -3.f, 0, VxCurveInterpolation_Linear, VxPropID_BusVolume);
      p->Duck(2, -2.f, 0, VxCurveInterpolation_Linear, VxPropID_BusVolume);
      busses.push_back(p);
    }
    mgr.SetGameParameterValue(kParam, VxRTPCKey(), 5.f, nullptr, VxValueMeaning_Absolute, false);
    for (CVxBus* p : busses) {
      ctxs.emplace_back(new CVxMixBusCtx(nullptr, p));
      ctxs.back()->Init();
      ctxs.back()->RefreshParameters();
    }
  }
  ~Setup() {
    ctxs.clear();
    for (auto it = busses.rbegin(); it != busses.rend(); ++it) (*it)->Release();
    tm.Term();
    mgr.Term();
    index.Term();
    g_pGameSyncMgr = nullptr;
    g_pTransitionManager = nullptr;
    g_pIndex = nullptr;
    CVxParamTarget::TermTargets();
  }
};

int IndexOf(VxUInt32 in_n) { return in_n == 16 ? 0 : in_n == 64 ? 1 : 2; }

void BM_Bus(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  Setup s(n);
  float f = 4.f;
  VxReal32 fSink = 0;
  const VxUInt64 uBefore = g_uAllocs.load();
  for (auto _ : state) {
    f = f == 4.f ? 6.f : 4.f;
    s.mgr.SetGameParameterValue(kParam, VxRTPCKey(), f, nullptr, VxValueMeaning_Absolute, false);
    for (auto& c : s.ctxs) {
      c->RefreshParameters();
      fSink += c->GetEffectiveParams().Volume();
    }
    benchmark::DoNotOptimize(fSink);
  }
  g_uAllocsDuringRuns[IndexOf(n)] = g_uAllocs.load() - uBefore;
  state.SetItemsProcessed(state.iterations() * n);
}

// The same sums on arrays: the curve's new value and its change per bus (the notification), then
// per bus the bus volume from authored value, curve value and the two ducks, folded into the
// volume, and the output-bus volume.
struct PlainBus {
  VxReal32 authored, outputBus, duck1, duck2, curveValue, volume, busVolume, outVolume;
};

void BM_PlainLoop(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  Setup s(n);  // the same curve objects and their conversion
  const VxRtpcCurve* pCurve = *s.busses[0]->RtpcCurves().Begin();
  std::vector<PlainBus> arr(n);
  for (VxUInt32 i = 0; i < n; ++i) arr[i] = PlainBus{-1.0f - 0.01f * (VxReal32)i, -0.5f, -3.f, -2.f, 0, 0, 0, 0};
  float f = 4.f;
  VxReal32 fSink = 0;
  for (auto _ : state) {
    f = f == 4.f ? 6.f : 4.f;
    for (PlainBus& b : arr) {
      const VxReal32 v = pCurve->Convert(f);
      b.volume += v - b.curveValue;
      b.curveValue = v;
    }
    for (PlainBus& b : arr) {
      b.curveValue = pCurve->Convert(f);  // the refresh evaluates the curve again
      b.busVolume = b.authored + b.curveValue + b.duck1 + b.duck2;
      b.outVolume = b.outputBus;
      b.volume = b.busVolume;
      fSink += b.volume;
    }
    benchmark::DoNotOptimize(fSink);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_PlainLoop)->Arg(16)->Arg(64)->Arg(256)->MinTime(0.2);
BENCHMARK(BM_Bus)->Arg(16)->Arg(64)->Arg(256)->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  const int rc = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& in_times) {
        const char* names[] = {"16", "64", "256"};
        for (int i = 0; i < 3; ++i) {
          const std::string a = std::string("BM_Bus/") + names[i], b = std::string("BM_PlainLoop/") + names[i];
          std::printf("\n%s mixing busses, a game-parameter change and a refresh of every context / a plain loop: %.2f (goal at most 3)",
                      names[i], in_times.Ratio(a.c_str(), b.c_str()));
          std::printf("\nallocations: %llu (goal 0)", (unsigned long long)g_uAllocsDuringRuns[i]);
        }
        std::printf("\n");
      },
      false);
  VX::MemoryMgr::Term();
  return rc;
}
