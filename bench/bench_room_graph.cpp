// The room-graph search from a listener's room (every non-dominated chain of portals to every
// portal, recorded on the portals) on a 4 x 4 grid of rooms (24 portals, no obstruction) and a
// chain of 8 rooms, against Boost.Graph's dijkstra_shortest_paths over the same portal graph
// (portals as vertices, an edge between two portals of one room weighted by the distance of
// their centres) run from each gateway portal of the listener's room. Dijkstra keeps one best
// distance per portal; the search keeps every unbeaten chain and writes them out, so the goal
// is a bound on the overhead: engine time / Boost time <= 3.
// Figures: the Google Benchmark table, then the median over paired rounds (engine and reference
// alternated, so both meet the same machine load) of per-round ratios, and the allocations the
// engine made over all rounds once its storage was warmed by one search (goal: 0).
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/BenchPairedRounds.h"
#include "bench/support/CountingMemHooks.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_weight_t, float>>
    PortalGraph;

struct World {
  VxSoundGeometry db;
  VxRoomID listenerRoom;
  std::vector<VxSpatialAudioID> portals;
  std::vector<VxAcousticPortal*> portalPtrs;
  PortalGraph graph;
  std::vector<int> sources;  // the listener room's gateway portals, as vertices
  std::vector<float> dist;
  std::vector<PortalGraph::vertex_descriptor> pred;

  World() { db.Init(); }
  ~World() { db.Term(); }

  void Room(VxUInt64 in_id) { db.SetRoom(VxRoomID(in_id), VxRoomParams(), "room"); }
  void Portal(double x, double z, VxVector in_front, VxUInt64 in_front_room, VxUInt64 in_back_room) {
    VxPortalParams p;
    p.Transform.SetPosition(x, 0, z);
    p.Transform.SetOrientation(in_front, VxVector{0, 1, 0});
    p.Extent.halfWidth = p.Extent.halfHeight = 1.0f;
    p.Extent.halfDepth = 0.5f;
    p.bEnabled = true;
    p.FrontRoom = VxRoomID(in_front_room);
    p.BackRoom = VxRoomID(in_back_room);
    const VxSpatialAudioID id(1000 + portals.size());
    db.SetPortal(id, p, "door");
    portals.push_back(id);
  }
  // The portal graph as the search sees it: portals sharing a room are neighbours.
  void BuildGraph() {
    for (VxSpatialAudioID id : portals) portalPtrs.push_back(db.GetPortal(id));
    graph = PortalGraph(portals.size());
    for (size_t a = 0; a < portals.size(); ++a) {
      VxAcousticPortal* pa = db.GetPortal(portals[a]);
      for (size_t b = a + 1; b < portals.size(); ++b) {
        VxAcousticPortal* pb = db.GetPortal(portals[b]);
        bool bShared = false;
        for (VxUInt32 i = 0; i < pa->NumLinks(); ++i) bShared |= pb->IsLinkedTo(pa->Link(i));
        if (!bShared) continue;
        const Vec3d d = pa->GetCenter() - pb->GetCenter();
        boost::add_edge(a, b, (float)std::sqrt(d.Dot(d)), graph);
      }
    }
    VxAcousticRoom* pRoom = db.GetRoom(listenerRoom);
    const VxRoomHierarchy::PortalArray& g = pRoom->GetGatewayPortals();
    for (VxUInt32 i = 0; i < g.Length(); ++i)
      for (size_t v = 0; v < portals.size(); ++v)
        if (portals[v] == g[i]->GetID()) sources.push_back((int)v);
    dist.resize(portals.size());
    pred.resize(portals.size());
  }
  float Dijkstra() {
    float sum = 0.0f;
    for (int s : sources) {
      boost::dijkstra_shortest_paths(graph, (PortalGraph::vertex_descriptor)s,
                                     boost::predecessor_map(pred.data()).distance_map(dist.data()));
      for (float d : dist) sum += d;
    }
    return sum;
  }
};

struct Grid : World {
  // Rooms 10 x 10 at (10 i, 10 j), ID 1 + i + 4 j; the listener in the corner room.
  Grid() {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) Room(1 + i + 4 * j);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 3; ++i) Portal(10.0 * (i + 1), 10.0 * j + 5, VxVector{1, 0, 0}, 2 + i + 4 * j, 1 + i + 4 * j);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) Portal(10.0 * i + 5, 10.0 * (j + 1), VxVector{0, 0, 1}, 1 + i + 4 * (j + 1), 1 + i + 4 * j);
    listenerRoom = VxRoomID(1);
    BuildGraph();
  }
};

struct Chain : World {
  Chain() {
    for (int i = 0; i < 8; ++i) Room(1 + i);
    for (int i = 1; i < 8; ++i) Portal(10.0 * i, 0, VxVector{1, 0, 0}, 1 + i, i);
    listenerRoom = VxRoomID(1);
    BuildGraph();
  }
};

CVxSpatialAudioListener* g_pListener = nullptr;

// One search: the listener's counter advances, as between its updates, so every portal reached
// is cleared and written again.
float Search(World& io_w) {
  g_pListener->GetSpatialAudioComponent()->FinishUpdate();
  io_w.db.GetRoom(io_w.listenerRoom)->PropagateSound(g_pListener, 8, io_w.db);
  float sum = 0.0f;
  for (VxAcousticPortal* p : io_w.portalPtrs) sum += (float)p->GetPropagationPaths().Length();
  return sum;
}

constexpr int kSearchesPerRound = 200;

double Seconds(const std::function<void()>& in_f) {
  const double t0 = vxbench::NowSeconds(CLOCK_MONOTONIC);
  in_f();
  return vxbench::NowSeconds(CLOCK_MONOTONIC) - t0;
}

template <class W>
void BM_Engine(benchmark::State& state, W* in_pW) {
  for (auto _ : state) benchmark::DoNotOptimize(Search(*in_pW));
}
template <class W>
void BM_Boost(benchmark::State& state, W* in_pW) {
  for (auto _ : state) benchmark::DoNotOptimize(in_pW->Dijkstra());
}

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  {
    CVxRegistryMgr reg;
    g_pRegistryMgr = &reg;
    reg.Init();
    reg.RegisterObject(30, nullptr);
    reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
    g_pListener = reg.GetObj(30)->CreateComponent<CVxSpatialAudioListener>();
    {
      Grid grid;
      Chain chain;
      // Warm: the first search of each world allocates the traversal's blocks and the portals'
      // path arrays.
      Search(grid);
      Search(chain);
      std::printf("grid: %zu portals, %zu gateway portals of the listener's room; chain: %zu portals\n",
                  grid.portals.size(), grid.sources.size(), chain.portals.size());

      benchmark::RegisterBenchmark("room_graph_grid4x4/vexlo", BM_Engine<Grid>, &grid);
      benchmark::RegisterBenchmark("room_graph_grid4x4/boost_dijkstra", BM_Boost<Grid>, &grid);
      benchmark::RegisterBenchmark("room_graph_chain8/vexlo", BM_Engine<Chain>, &chain);
      benchmark::RegisterBenchmark("room_graph_chain8/boost_dijkstra", BM_Boost<Chain>, &chain);
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();

      const int kRounds = 15;
      const VxUInt64 uAllocsBefore = vxbench::g_uAllocs.load();
      double rg = vxbench::MedianPairedRatio(
          kRounds, [&] { return Seconds([&] { for (int i = 0; i < kSearchesPerRound; ++i) benchmark::DoNotOptimize(Search(grid)); }); },
          [&] { return Seconds([&] { for (int i = 0; i < kSearchesPerRound; ++i) benchmark::DoNotOptimize(grid.Dijkstra()); }); });
      double rc = vxbench::MedianPairedRatio(
          kRounds, [&] { return Seconds([&] { for (int i = 0; i < kSearchesPerRound; ++i) benchmark::DoNotOptimize(Search(chain)); }); },
          [&] { return Seconds([&] { for (int i = 0; i < kSearchesPerRound; ++i) benchmark::DoNotOptimize(chain.Dijkstra()); }); });
      const VxUInt64 uAllocs = vxbench::g_uAllocs.load() - uAllocsBefore;
      std::printf("ratio room graph 4x4 grid (24 portals) vexlo/boost dijkstra: %.3f (goal <= 3, %d paired rounds)\n", rg, kRounds);
      std::printf("ratio room graph chain of 8 vexlo/boost dijkstra: %.3f (goal <= 3, %d paired rounds)\n", rc, kRounds);
      std::printf("engine allocations over the paired rounds (warmed; the reference allocates none either): %llu (goal 0)\n",
                  (unsigned long long)uAllocs);
    }
    reg.Term();
    g_pRegistryMgr = nullptr;
  }
  VX::MemoryMgr::Term();
  return 0;
}
