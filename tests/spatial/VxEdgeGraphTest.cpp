// Edge-instance sets and the edge graph: membership by path ID, set algebra checked against
// std::set, links by zone, the link iterator's read lock, and links added from many threads.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <set>
#include <thread>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxEdgeGraph.h"
#include "spatial/VxScene.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
// A scene of box instances whose edges the tests link.
struct EdgeWorld {
  ScopedMemoryMgr mem;
  VxImageSourcePlanePool pool;
  VxGeometrySet set{VxSpatialAudioID(1)};
  VxScene scene;
  std::vector<VxGeometryInstance*> inst;
  explicit EdgeWorld(int in_n) {
    EXPECT_EQ(VX_Success, set.Init());
    VxGeometryParams p = BoxMesh(1, 2, 3).Params();
    set.SetParams(p);
    EXPECT_EQ(VX_Success, set.Index(pool));
    EXPECT_EQ(VX_Success, scene.Init());
    for (int i = 0; i < in_n; ++i) inst.push_back(scene.AddGeometryInstance(VxSpatialAudioID(100 + i), &set));
  }
  ~EdgeWorld() {
    while (scene.HasGeometry()) scene.RemoveAndDeleteGeometryInstance((*scene.GetGeometryInstances().Begin())->ID());
    scene.Term();
    set.Unindex(pool);
  }
  VxEdgeInstance E(int in_inst, int in_edge) { return VxEdgeInstance{set.Edge(in_edge), inst[in_inst]}; }
};

typedef std::set<std::pair<VxUInt64, VxUInt32>> Model;  // (instance ID, path ID)

Model Contents(const VxEdgeInstanceSet& in_set) {
  Model m;
  for (VxEdgeInstanceSet::Iter it(&in_set); !it.Done(); it.Next())
    m.insert(std::make_pair(it.GetGeometryInstance()->ID().id, it.GetEdge()->PathID()));
  return m;
}
}  // namespace

TEST(VxEdgeInstanceSet, AddingTwiceAndEqualPathIDsGiveOneElement) {
  EdgeWorld w(2);
  VxEdgeInstanceSet s;
  EXPECT_TRUE(s.AddEdge(w.E(0, 3)));
  EXPECT_FALSE(s.AddEdge(w.E(0, 3)));
  EXPECT_EQ(1u, s.Length());
  EXPECT_TRUE(s.AddEdge(w.E(1, 3)));  // the same edge on another instance is another element
  EXPECT_EQ(2u, s.Length());
  // A distinct edge object with an equal path ID is the same element; the first one stays.
  CVxDiffractionEdge twin(&w.set);
  twin = *w.set.Edge(3);
  EXPECT_FALSE(s.AddEdge(VxEdgeInstance{&twin, w.inst[0]}));
  EXPECT_TRUE(s.HasEdge(VxEdgeInstance{&twin, w.inst[0]}));
  VxEdgeInstanceSet::Iter it(&s);
  EXPECT_EQ(w.set.Edge(3), it.GetEdge());
  EXPECT_TRUE(s.Clear(100));
  EXPECT_FALSE(s.Clear(100));
  EXPECT_EQ(1u, s.Length());
  EXPECT_EQ(1u, s.NumInstances());
}

// Random sets over 6 instances and 12 edges each; subtraction, union and intersection counts
// against the same operations on std::set.
TEST(VxEdgeInstanceSet, SetAlgebraAgreesWithAModel) {
  EdgeWorld w(6);
  std::mt19937 rng(11);
  for (int round = 0; round < 50; ++round) {
    VxEdgeInstanceSet a, b;
    Model ma, mb;
    for (int k = 0; k < 20; ++k) {
      int i = rng() % 6, e = rng() % 12;
      if (a.AddEdge(w.E(i, e))) ma.insert(std::make_pair(100ull + i, w.set.Edge(e)->PathID()));
      i = rng() % 6, e = rng() % 12;
      if (b.AddEdge(w.E(i, e))) mb.insert(std::make_pair(100ull + i, w.set.Edge(e)->PathID()));
    }
    ASSERT_EQ(ma, Contents(a));
    std::set<VxUInt64> ia, ib, both;
    for (auto& x : ma) ia.insert(x.first);
    for (auto& x : mb) ib.insert(x.first);
    for (VxUInt64 id : ia)
      if (ib.count(id)) both.insert(id);
    EXPECT_EQ(both.size(), VxEdgeInstanceSet::CountIntersection(a, b));
    VxEdgeInstanceSet u;
    u.UnionSet(a);
    ASSERT_TRUE(u.UnionSet(b));
    Model mu = ma;
    mu.insert(mb.begin(), mb.end());
    EXPECT_EQ(mu, Contents(u));
    EXPECT_EQ(mu.size(), u.Length());
    EXPECT_EQ(ia.size() + ib.size() - both.size(), u.NumInstances());
    a.SubtractSet(b);
    Model md;
    for (auto& x : ma)
      if (!mb.count(x)) md.insert(x);
    EXPECT_EQ(md, Contents(a));
    EXPECT_EQ(md.size(), a.Length());
    std::set<VxUInt64> id;
    for (auto& x : md) id.insert(x.first);
    EXPECT_EQ(id.size(), a.NumInstances());  // no entry left empty
    VxEdgeInstanceSet t;
    t.Transfer(a);
    EXPECT_EQ(0u, a.Length());
    EXPECT_EQ(md, Contents(t));
  }
}

TEST(VxEdgeGraph, LinksByZoneAndTheLinkIteratorsReadLock) {
  EdgeWorld w(2);
  VxUInt32 before = g_spatialAudioComputedEdges;
  EXPECT_TRUE(CVxEdgeGraph::AddLink(w.E(0, 0), w.E(1, 5), 0, 1));
  EXPECT_TRUE(CVxEdgeGraph::HasLink(w.E(0, 0), w.E(1, 5), 0));
  EXPECT_TRUE(CVxEdgeGraph::HasLink(w.E(0, 0), w.E(1, 5), 1));
  EXPECT_FALSE(CVxEdgeGraph::HasLink(w.E(0, 0), w.E(1, 5), 2));
  EXPECT_FALSE(CVxEdgeGraph::AddLink(w.E(0, 0), w.E(1, 5), 1, 1));  // already there
  EXPECT_EQ(before + 2, g_spatialAudioComputedEdges);
  // Zones (-1, -2): in neither zone, but the edge's visibility set now exists, empty.
  EXPECT_FALSE(CVxEdgeGraph::AddLink(w.E(0, 1), w.E(1, 6), -1, -2));
  ASSERT_NE(nullptr, w.inst[0]->GetEdgeVisibilitySet(w.set.Edge(1)));
  EXPECT_TRUE(w.inst[0]->GetEdgeVisibilitySet(w.set.Edge(1))->IsEmpty());
  EXPECT_FALSE(CVxEdgeGraph::HasLink(w.E(0, 1), w.E(1, 6), 0));
  {
    VxEdgeInstanceSet::EdgeLinkIter it(w.E(0, 2), 0);  // no links at all
    EXPECT_TRUE(it.Done());
    EXPECT_GT(VxEdgeVisibilitySet::edgeVisibilityLock.GetState(), 0);
  }
  EXPECT_EQ(0, VxEdgeVisibilitySet::edgeVisibilityLock.GetState());
  {
    VxEdgeInstanceSet::EdgeLinkIter it(w.E(0, 0), 1);
    ASSERT_FALSE(it.Done());
    EXPECT_EQ(w.set.Edge(5), it.GetEdge());
    EXPECT_EQ(w.inst[1], it.GetGeometryInstance());
    it.Next();
    EXPECT_TRUE(it.Done());
  }
  // Deleting the linked instance drops the links to it.
  EXPECT_EQ(VX_Success, w.scene.RemoveAndDeleteGeometryInstance(VxSpatialAudioID(101)));
  w.inst.pop_back();
  EXPECT_EQ(nullptr, w.inst[0]->GetEdgeVisibilitySet(w.set.Edge(0)));
  EXPECT_EQ(before, g_spatialAudioComputedEdges);
}

// Eight threads add overlapping links and read them back at once; every link is stored once.
TEST(VxEdgeGraphConcurrency, AddLinkFromEightThreads) {
  EdgeWorld w(4);
  VxUInt32 before = g_spatialAudioComputedEdges;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 400; ++k) {
        int from = (k + t) % 4, to = (k * 7 + t) % 4, e0 = k % 12, e1 = (k * 5 + t) % 12;
        CVxEdgeGraph::AddLink(w.E(from, e0), w.E(to, e1), k % 2, (k / 2) % 3 - 1);
        CVxEdgeGraph::HasLink(w.E(to, e1), w.E(from, e0), 0);
        VxEdgeInstanceSet::EdgeLinkIter it(w.E(from, e0), 0);
        for (; !it.Done(); it.Next()) EXPECT_TRUE(it.GetEdge()->IsValid());
      }
    });
  for (auto& th : threads) th.join();
  // Recount what is stored and compare with the links an independent model expects.
  std::set<std::tuple<int, int, int, int, int>> model;
  for (int t = 0; t < 8; ++t)
    for (int k = 0; k < 400; ++k) {
      int from = (k + t) % 4, to = (k * 7 + t) % 4, e0 = k % 12, e1 = (k * 5 + t) % 12;
      int za = k % 2, zb = (k / 2) % 3 - 1;
      for (int z = 0; z < 2; ++z)
        if (za == z || zb == z) model.insert(std::make_tuple(from, e0, z, to, e1));
    }
  size_t stored = 0;
  for (int from = 0; from < 4; ++from)
    for (int e0 = 0; e0 < 12; ++e0)
      for (int z = 0; z < 2; ++z)
        for (int to = 0; to < 4; ++to)
          for (int e1 = 0; e1 < 12; ++e1) {
            bool has = CVxEdgeGraph::HasLink(w.E(from, e0), w.E(to, e1), z);
            EXPECT_EQ(model.count(std::make_tuple(from, e0, z, to, e1)) == 1, has);
            stored += has;
          }
  EXPECT_EQ(model.size(), stored);
  EXPECT_EQ(before + model.size(), g_spatialAudioComputedEdges);
}
