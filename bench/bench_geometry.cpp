// Acoustic-geometry R-trees: 20,000 triangle boxes (float) and 2,000 instance boxes (double),
// each built by inserts, searched by 2,000 box queries and emptied by removals, against
// Boost.Geometry's rtree<quadratic<16, 4>> on the same boxes in the same run. Then read-only
// occlusion queries over one scene from 8 threads against the same work on one thread, and
// any-hit occlusion rays through that scene against Embree 3's rtcOccluded1 on the same world
// triangles (goal: engine time per ray / Embree's ≤ 4).
// Figures: the Google Benchmark table, then medians over paired rounds (engine and reference
// alternated, so both meet the same machine load): engine time / Boost time (goal ≤ 1.5), and
// the 8-thread speed-up (8 threads' work per wall second / one thread's; goal ≥ 6).
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/function_output_iterator.hpp>
#include <embree3/rtcore.h>

#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bench/support/BenchPairedRounds.h"
#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"
#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxRTree.h"
#include "spatial/VxScene.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

template <class T>
struct Workload {
  std::vector<RTRect<T>> boxes;
  std::vector<RTRect<T>> queries;
  std::vector<int> items;
  Workload(int in_n, T in_extent, T in_size, unsigned in_seed) : items(in_n) {
    std::mt19937 rng(in_seed);
    std::uniform_real_distribution<T> pos(0, in_extent), sz(in_size * T(0.1), in_size);
    for (int i = 0; i < in_n; ++i) {
      T3DVector<T> p(pos(rng), pos(rng), pos(rng));
      boxes.push_back(RTRect<T>(p, p + T3DVector<T>(sz(rng), sz(rng), sz(rng))));
    }
    for (int q = 0; q < 2000; ++q) {
      T3DVector<T> p(pos(rng), pos(rng), pos(rng));
      queries.push_back(RTRect<T>(p, p + T3DVector<T>(in_size * 3, in_size * 3, in_size * 3)));
    }
  }
};

struct Counter {
  size_t n = 0;
  bool Add(const int*) {
    ++n;
    return true;
  }
};

// Insert all, query all, remove all; returns the number of query hits (both sides must agree).
template <class T>
size_t EngineRound(const Workload<T>& w) {
  VxRTree<const int*, T> tree;
  tree.Init();
  for (size_t i = 0; i < w.boxes.size(); ++i) tree.Insert(w.boxes[i], &w.items[i]);
  Counter c;
  for (const auto& q : w.queries) tree.Search(q, c);
  for (size_t i = 0; i < w.boxes.size(); ++i) tree.Remove(w.boxes[i], &w.items[i]);
  return c.n;
}

template <class T>
size_t BoostRound(const Workload<T>& w) {
  typedef bg::model::point<T, 3, bg::cs::cartesian> P;
  typedef bg::model::box<P> B;
  typedef std::pair<B, const int*> V;
  bgi::rtree<V, bgi::quadratic<16, 4>> tree;
  auto box = [](const RTRect<T>& r) { return B(P(r.m_min.x, r.m_min.y, r.m_min.z), P(r.m_max.x, r.m_max.y, r.m_max.z)); };
  for (size_t i = 0; i < w.boxes.size(); ++i) tree.insert(V(box(w.boxes[i]), &w.items[i]));
  size_t n = 0;
  for (const auto& q : w.queries)
    tree.query(bgi::intersects(box(q)), boost::make_function_output_iterator([&n](const V&) { ++n; }));
  for (size_t i = 0; i < w.boxes.size(); ++i) tree.remove(V(box(w.boxes[i]), &w.items[i]));
  return n;
}

const Workload<float>* g_tris;
const Workload<double>* g_insts;

template <class T, size_t (*ROUND)(const Workload<T>&)>
void BM_Round(benchmark::State& state, const Workload<T>* const* in_ppW) {
  for (auto _ : state) benchmark::DoNotOptimize(ROUND(**in_ppW));
}

template <class F>
double Seconds(F in_f) {
  double t0 = vxbench::NowSeconds(CLOCK_MONOTONIC);
  in_f();
  return vxbench::NowSeconds(CLOCK_MONOTONIC) - t0;
}

// A scene of 50 instances of one 2,000-triangle set; occlusion counts along random segments.
struct OcclusionScene {
  VxImageSourcePlanePool pool;
  VxGeometrySet set{VxSpatialAudioID(1)};
  VxScene scene;
  std::vector<std::pair<Vec3d, Vec3f>> rays;
  OcclusionScene() {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    std::vector<VxVertex> v;
    std::vector<VxTriangle> t;
    for (int i = 0; i < 2000; ++i) {
      float x = u(rng), y = u(rng), z = u(rng);
      for (int k = 0; k < 3; ++k) v.push_back(VxVertex{x + u(rng) * 0.1f, y + u(rng) * 0.1f, z + u(rng) * 0.1f});
      VxTriangle tri;
      tri.point0 = (VxUInt16)(3 * i);
      tri.point1 = (VxUInt16)(3 * i + 1);
      tri.point2 = (VxUInt16)(3 * i + 2);
      t.push_back(tri);
    }
    VxGeometryParams p;
    p.Vertices = static_cast<VxVertex*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxVertex) * v.size()));
    p.Triangles = static_cast<VxTriangle*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxTriangle) * t.size()));
    std::copy(v.begin(), v.end(), p.Vertices);
    std::copy(t.begin(), t.end(), p.Triangles);
    p.NumVertices = (VxUInt16)v.size();
    p.NumTriangles = (VxUInt16)t.size();
    set.Init();
    set.SetParams(p);
    set.Index(pool);
    scene.Init();
    for (int i = 0; i < 50; ++i) {
      VxGeometryInstance* inst = scene.AddGeometryInstance(VxSpatialAudioID(10 + i), &set);
      VxGeometryInstanceParams ip;
      ip.PositionAndOrientation.SetPosition(12.0 * (i % 5), 12.0 * ((i / 5) % 5), 12.0 * (i / 25));
      inst->SetParams(ip);
      scene.Index(inst);
    }
    std::uniform_real_distribution<float> w(0.0f, 60.0f);
    for (int r = 0; r < 4000; ++r) {
      Vec3d o(w(rng), w(rng) * 0.5, w(rng) * 0.4);
      rays.emplace_back(o, Vec3f(w(rng) - 30.0f, w(rng) * 0.5f - 15.0f, w(rng) * 0.4f - 12.0f));
    }
  }
  ~OcclusionScene() {
    while (scene.HasGeometry()) scene.RemoveAndDeleteGeometryInstance((*scene.GetGeometryInstances().Begin())->ID());
    scene.Term();
    set.Unindex(pool);
  }
  size_t Run(size_t in_first, size_t in_count) const {
    size_t hits = 0;
    for (size_t k = 0; k < in_count; ++k) {
      const auto& ray = rays[(in_first + k) % rays.size()];
      OcclusionCounter<> counter(ray.first, ray.second);
      struct V {
        OcclusionCounter<>* c;
        size_t* h;
        bool Add(VxGeometryInstance* in_p) {
          c->SearchInstance(in_p);
          return true;
        }
      } v{&counter, &hits};
      scene.GetInstanceIndex().RaySearch(RTRay<double>(ray.first, Vec3d(ray.second.x, ray.second.y, ray.second.z)), v);
      hits += counter.HasHit();
    }
    return hits;
  }
};

// Stops at the first triangle met: the engine's form of an occlusion ray.
struct AnyHitChecker : TriangleIntersector<AnyHitChecker, NoFilter> {
  AnyHitChecker(const Vec3d& in_o, const Vec3f& in_d) : TriangleIntersector(in_o, in_d, NoFilter()) {
    EnablePortalCheck(false);
    IgnoreTransparentTriangles(false);
  }
  void OnBeginGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f&, float) { return true; }
  void OnEndGeometryInstance() {}
};

size_t EngineOccluded(const OcclusionScene& in_s) {
  size_t hits = 0;
  for (const auto& ray : in_s.rays) {
    AnyHitChecker checker(ray.first, ray.second);
    struct V {
      AnyHitChecker* c;
      bool Add(VxGeometryInstance* in_p) { return c->SearchInstance(in_p); }
    } v{&checker};
    in_s.scene.GetInstanceIndex().RaySearch(RTRay<double>(ray.first, Vec3d(ray.second.x, ray.second.y, ray.second.z)), v);
    hits += checker.HasHit();
  }
  return hits;
}

// The scene's triangles taken to world space, in one Embree triangle mesh.
struct EmbreeScene {
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  explicit EmbreeScene(const OcclusionScene& in_s) {
    std::vector<float> verts;
    for (auto it = in_s.scene.GetGeometryInstances().Begin(); it != in_s.scene.GetGeometryInstances().End(); ++it) {
      const VxGeometryInstance* inst = *it;
      const VxGeometrySet* set = inst->GetGeometrySet();
      for (VxUInt32 t = 0; t < set->numTris; ++t) {
        const VxImageSourceTriangle& tri = set->collisionTris[t];
        for (const Vec3f* c : {&tri.A, &tri.B, &tri.C}) {
          Vec3d w = inst->LocalToWorldPosition(*c);
          verts.push_back((float)w.x);
          verts.push_back((float)w.y);
          verts.push_back((float)w.z);
        }
      }
    }
    size_t numTris = verts.size() / 9;
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* vb = (float*)rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), numTris * 3);
    unsigned* ib = (unsigned*)rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), numTris);
    std::copy(verts.begin(), verts.end(), vb);
    for (unsigned i = 0; i < numTris * 3; ++i) ib[i] = i;
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
  }
  ~EmbreeScene() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  size_t Occluded(const OcclusionScene& in_s) const {
    size_t hits = 0;
    for (const auto& ray : in_s.rays) {
      RTCIntersectContext ctx;
      rtcInitIntersectContext(&ctx);
      RTCRay r;
      r.org_x = (float)ray.first.x;
      r.org_y = (float)ray.first.y;
      r.org_z = (float)ray.first.z;
      r.dir_x = ray.second.x;
      r.dir_y = ray.second.y;
      r.dir_z = ray.second.z;
      r.tnear = 0.0f;
      r.tfar = 1.0f;  // the same segment: origin to origin + direction
      r.time = 0.0f;
      r.mask = ~0u;
      r.id = 0;
      r.flags = 0;
      rtcOccluded1(scene, &ctx, &r);
      hits += r.tfar < 0.0f;
    }
    return hits;
  }
};

}  // namespace

int main(int argc, char** argv) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  VX::MemoryMgr::GetCrtHooks(settings);
  if (VX::MemoryMgr::Init(&settings) != VX_Success) return 1;
  {
    Workload<float> tris(20000, 100.0f, 1.0f, 1);
    Workload<double> insts(2000, 1000.0, 20.0, 2);
    g_tris = &tris;
    g_insts = &insts;
    if (EngineRound(tris) != BoostRound(tris) || EngineRound(insts) != BoostRound(insts)) {
      std::printf("the two trees disagree\n");
      return 1;
    }
    benchmark::RegisterBenchmark("rtree_float_20000/vexlo", BM_Round<float, EngineRound<float>>, &g_tris)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rtree_float_20000/boost", BM_Round<float, BoostRound<float>>, &g_tris)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rtree_double_2000/vexlo", BM_Round<double, EngineRound<double>>, &g_insts)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rtree_double_2000/boost", BM_Round<double, BoostRound<double>>, &g_insts)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const int kRounds = 15;
    double rf = vxbench::MedianPairedRatio(kRounds, [&] { return Seconds([&] { EngineRound(tris); }); },
                                           [&] { return Seconds([&] { BoostRound(tris); }); });
    double rd = vxbench::MedianPairedRatio(kRounds, [&] { return Seconds([&] { EngineRound(insts); }); },
                                           [&] { return Seconds([&] { BoostRound(insts); }); });
    std::printf("ratio rtree float 20000 (insert+query+remove) vexlo/boost: %.3f (goal <= 1.5, %d paired rounds)\n", rf, kRounds);
    std::printf("ratio rtree double 2000 (insert+query+remove) vexlo/boost: %.3f (goal <= 1.5, %d paired rounds)\n", rd, kRounds);

    OcclusionScene occ;
    const size_t kPerThread = 2000;
    // Speed-up = (8 x work) / wall(8 threads) over work / wall(1 thread) = 8 x t1 / t8.
    double inv = vxbench::MedianPairedRatio(
        kRounds,
        [&] {
          return Seconds([&] {
            std::vector<std::thread> th;
            for (int t = 0; t < 8; ++t) th.emplace_back([&, t] { benchmark::DoNotOptimize(occ.Run(t * 500, kPerThread)); });
            for (auto& x : th) x.join();
          });
        },
        [&] { return 8.0 * Seconds([&] { benchmark::DoNotOptimize(occ.Run(0, kPerThread)); }); });
    std::printf("speed-up of 8 threads over one, read-only occlusion queries: %.2f (goal >= 6, %d paired rounds)\n",
                inv > 0 ? 1.0 / inv : 0.0, kRounds);
    // The same with a scene of its own per thread: nothing is shared, so what this loses against
    // 8 is the machine's (load, memory bandwidth), and what the shared run loses beyond it would
    // be the queries' (a shared counter, allocation or cache line).
    {
      std::vector<std::unique_ptr<OcclusionScene>> own;
      for (int t = 0; t < 8; ++t) own.emplace_back(new OcclusionScene);
      double invOwn = vxbench::MedianPairedRatio(
          kRounds,
          [&] {
            return Seconds([&] {
              std::vector<std::thread> th;
              for (int t = 0; t < 8; ++t)
                th.emplace_back([&, t] { benchmark::DoNotOptimize(own[t]->Run(t * 500, kPerThread)); });
              for (auto& x : th) x.join();
            });
          },
          [&] { return 8.0 * Seconds([&] { benchmark::DoNotOptimize(occ.Run(0, kPerThread)); }); });
      std::printf("speed-up of 8 threads over one, each thread on its own scene: %.2f (reference for the line above)\n",
                  invOwn > 0 ? 1.0 / invOwn : 0.0);
    }
    {
      double one = Seconds([&] { benchmark::DoNotOptimize(occ.Run(0, kPerThread)); });
      std::printf("one thread's share: %zu rays in %.2f ms\n", kPerThread, one * 1e3);
    }

    EmbreeScene embree(occ);
    size_t he = EngineOccluded(occ), hr = embree.Occluded(occ);
    std::printf("occlusion rays hit: vexlo %zu, embree %zu of %zu\n", he, hr, occ.rays.size());
    double ro = vxbench::MedianPairedRatio(kRounds, [&] { return Seconds([&] { benchmark::DoNotOptimize(EngineOccluded(occ)); }); },
                                           [&] { return Seconds([&] { benchmark::DoNotOptimize(embree.Occluded(occ)); }); });
    std::printf("ratio occlusion ray (any hit, 50 instances x 2000 triangles) vexlo/embree rtcOccluded1: %.3f (goal <= 4, %d paired rounds)\n",
                ro, kRounds);
  }
  VX::MemoryMgr::Term();
  return 0;
}
