// Read-only geometry queries from many threads at once: occlusion counts and triangle hits over
// one scene, each thread's answers compared with the same queries run on one thread first.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxScene.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
// Counts triangle hits and keeps no other result. TriangleHit returns false so that the search
// goes on past the first hit and the count covers the rest too.
struct HitCounter : public TriangleIntersector<HitCounter, NoFilter> {
  HitCounter(const Vec3d& o, const Vec3f& d) : TriangleIntersector<HitCounter, NoFilter>(o, d, NoFilter()) {}
  int hits = 0;
  void OnBeginGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f&, float) {
    ++hits;
    return false;
  }
  void OnEndGeometryInstance() {}
};

struct Query {
  Vec3d origin;
  Vec3f dir;
};

// Hits over every instance the ray meets, plus the containing room's ID (all ones: none).
std::pair<int, VxUInt64> RunQuery(const VxScene& in_scene, const Query& in_q) {
  HitCounter hits(in_q.origin, in_q.dir);
  // Adapter for the tree search, which hands each instance it finds to Add; the hits add up in the
  // one counter across instances.
  struct V {
    HitCounter* h;
    bool Add(VxGeometryInstance* in_p) { return h->SearchInstance(in_p); }
  } v{&hits};
  RTRay<double> ray(in_q.origin, Vec3d(in_q.dir.x, in_q.dir.y, in_q.dir.z));
  in_scene.GetInstanceIndex().RaySearch(ray, v);
  OcclusionCounter<> counter(in_q.origin, in_q.dir);
  struct R {
    OcclusionCounter<>* c;
    bool Add(VxGeometryInstance* in_p) { return c->SearchInstance(in_p); }
  } r{&counter};
  in_scene.GetRoomIndex().RaySearch(ray, r);
  // The rooms built below have IDs 1000 to 1029, so all ones cannot be mistaken for a real room.
  VxUInt64 room = counter.IsInside() ? counter.GetInnerGeometryInstance()->GetDescribedRoomID().id : ~0ull;
  return std::make_pair(hits.hits, room);
}
}  // namespace

TEST(VxGeometryConcurrency, QueriesFromEightThreadsMatchOneThread) {
  // Declared first, hence destroyed last, after the pool, set and scene.
  ScopedMemoryMgr mem;
  VxImageSourcePlanePool pool;
  VxGeometrySet set(VxSpatialAudioID(1));
  ASSERT_EQ(VX_Success, set.Init());
  VxGeometryParams p = BoxMesh(4, 3, 5).Params();
  set.SetParams(p);
  ASSERT_EQ(VX_Success, set.Index(pool));
  VxScene scene;
  ASSERT_EQ(VX_Success, scene.Init());
  for (int i = 0; i < 30; ++i) {
    VxGeometryInstance* inst = scene.AddGeometryInstance(VxSpatialAudioID(10 + i), &set);
    VxGeometryInstanceParams ip;
    // A grid of six columns and five rows: i = 8 lands at x = 12, z = 7.
    ip.PositionAndOrientation.SetPosition(6.0 * (i % 6), 0, 7.0 * (i / 6));
    inst->SetParams(ip);
    inst->SetDescribedRoomID(VxRoomID(1000 + i));
    // Priorities run 1, 2, 3 and are never 0, which would keep the instance out of the room tree.
    inst->UseAsRoom(1 + i % 3);
    // Comes after placement and priority, since the trees keep the box an instance had when
    // indexed.
    scene.Index(inst);
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-2.0f, 40.0f), d(-20.0f, 20.0f);
  std::vector<Query> queries(2000);
  // Scaling y by 0.1 keeps origins between -0.2 and 4, near the boxes' height.
  for (Query& q : queries) q = Query{Vec3d(u(rng), u(rng) * 0.1, u(rng)), Vec3f(d(rng), d(rng) * 0.1f, d(rng))};
  std::vector<std::pair<int, VxUInt64>> expected;
  for (const Query& q : queries) expected.push_back(RunQuery(scene, q));
  int inside = 0;
  for (auto& e : expected) inside += e.second != ~0ull;
  // Without enough origins inside rooms, the comparison would mostly match "none" with "none".
  EXPECT_GT(inside, 100);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < queries.size(); ++k) {
        // Each thread runs all 2000 queries from its own start, so different queries overlap: t =
        // 3, k = 1500 gives 2250 % 2000 = 250.
        size_t i = (k + t * 250) % queries.size();
        if (RunQuery(scene, queries[i]) != expected[i]) ++mismatches;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, mismatches.load());
  while (scene.HasGeometry()) scene.RemoveAndDeleteGeometryInstance((*scene.GetGeometryInstances().Begin())->ID());
  scene.Term();
  // Follows the removal of the instances, which refer to this set.
  set.Unindex(pool);
}
