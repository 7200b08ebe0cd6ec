// A voice's parameter walk: a sound five nodes deep routed to a chain of three busses, every node
// and bus with two authored properties (volume, pitch) and one volume curve on a game parameter,
// against a plain loop that sums the same values and converts the same curves for the same key.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bus/VxBus.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxParameterNode.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

constexpr VxUInt32 kParam = 12;

// The least a node needs to be created: playing and actions do nothing, because the benchmark only
// reads parameters through the node.
class BenchNode : public CVxParameterNode {
 public:
  explicit BenchNode(VxUniqueID in_id) : CVxParameterNode(in_id) { Init(); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_ActorMixer; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT PlayInternal(VxPBIParams&) override { return VX_Success; }

 protected:
  // Left empty because Setup's unique_ptr owns the node; deleting it here as well would free it
  // twice.
  void DestroyIndexable() override {}
};

// The globals are pointed at this object's own managers, so only one Setup may be alive at a time.
// Each benchmark builds its own.
struct Setup {
  CVxGameSyncMgr mgr;
  CVxTransitionManager tm;
  std::vector<std::unique_ptr<BenchNode>> nodes;
  std::vector<CVxBus*> busses;
  std::vector<CVxParameterNodeBase*> all;
  Setup() {
    mgr.Init();
    g_pGameSyncMgr = &mgr;
    g_pTransitionManager = &tm;
    for (VxUInt32 i = 0; i < 5; ++i) {
      nodes.emplace_back(new BenchNode(10 + i));
      // The chain grows upwards: nodes[0] is the deepest node and nodes[4] the top.
      if (i) nodes[i - 1]->SetParent(nodes[i].get());
      all.push_back(nodes[i].get());
    }
    for (VxUInt32 i = 0; i < 3; ++i) {
      busses.push_back(CVxBus::Create(100 + i));
      if (i) busses[i - 1]->SetParentBus(busses[i]);
      all.push_back(busses[i]);
    }
    // Only the top node is given a bus, so the walk climbs all five nodes before it reaches
    // busses[0], then busses[1] and busses[2].
    nodes.back()->SetParentBus(busses[0]);
    const VxRTPCGraphPoint pts[] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {10.0f, -10.0f, VxCurveInterpolation_Linear}};
    for (CVxParameterNodeBase* n : all) {
      n->Props().SetVxProp(VxPropID_Volume, VxPropValue(-1.0f));
      n->Props().SetVxProp(VxPropID_Pitch, VxPropValue(10.0f));
      VxRtpcCurveParams p;
      p.syncID = kParam;
      p.paramID = VxPropID_Volume;
      p.curveID = 1;
      p.numPoints = 2;
      n->AddRtpcCurve(p, pts);
    }
    // At 3.0 the line from (0, 0) to (10, -10) gives -3, so each of the eight nodes and busses
    // adds -1 - 3 = -4 to the volume: -32 in all, with a pitch of 80.
    mgr.SetGameParameterValue(kParam, VxRTPCKey(), 3.0f, nullptr, VxValueMeaning_Absolute, false);
  }
  ~Setup() {
    nodes.front()->SetParent(nullptr);
    nodes.clear();
    // Released after the nodes routed to them are gone; the managers and their global pointers go
    // last, so they still exist during the teardown.
    for (CVxBus* b : busses) b->Release();
    tm.Term();
    mgr.Term();
    g_pGameSyncMgr = nullptr;
    g_pTransitionManager = nullptr;
  }
};

void BM_GetAudioParameters(benchmark::State& state) {
  Setup s;
  VxMutedMap muted;
  const VxRTPCKey key;
  VxSoundParams p;
  for (auto _ : state) {
    // Reset in every iteration so that no walk starts from the results of the one before.
    p.ClearEx();
    p.wanted.EnableDefaultProps();
    p.ResetServicedFlags();
    s.nodes.front()->GetAudioParameters(p, muted, key, nullptr, nullptr, true, nullptr, nullptr);
    benchmark::DoNotOptimize(p.values[0]);
  }
}

void BM_PlainSumOfTheSameValuesAndCurves(benchmark::State& state) {
  Setup s;
  const VxRTPCKey key;
  for (auto _ : state) {
    VxReal32 volume = 0, pitch = 0;
    for (CVxParameterNodeBase* n : s.all) {
      // The 0 default lets a node without the property add nothing.
      volume += n->Props().GetVxProp(VxPropID_Volume, VxPropValue(0.0f)).fValue;
      pitch += n->Props().GetVxProp(VxPropID_Pitch, VxPropValue(0.0f)).fValue;
      for (VxRtpcCurveArray::Iterator it = n->RtpcCurves().Begin(); it != n->RtpcCurves().End(); ++it) {
        VxReal32 x = 0;
        // Looked up per curve, not once before the loop, so the reference also pays for eight
        // lookups a pass.
        s.mgr.GetGameSyncValue((*it)->GetGameSyncID(), key, x, nullptr);
        volume += (*it)->Convert(x);
      }
    }
    benchmark::DoNotOptimize(volume);
    benchmark::DoNotOptimize(pitch);
  }
}

BENCHMARK(BM_PlainSumOfTheSameValuesAndCurves)->MinTime(0.3);
BENCHMARK(BM_GetAudioParameters)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    // Ratio finds both timings by name, so a renamed benchmark must be renamed here too.
    std::printf("\nparameter walk of a sound 5 deep over 3 busses / a plain sum of the same values and curves: %.2f (goal at most 3)\n",
                in_times.Ratio("BM_GetAudioParameters", "BM_PlainSumOfTheSameValuesAndCurves"));
  });
}
