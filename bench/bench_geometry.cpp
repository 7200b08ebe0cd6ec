// Acoustic-geometry R-trees: 20,000 triangle boxes (float) and 2,000 instance boxes (double),
// each built by inserts, searched by 2,000 box queries and emptied by removals, against
// Boost.Geometry's rtree<quadratic<16, 4>> on the same boxes in the same run. Then read-only
// occlusion queries over one scene from 8 threads against the same work on one thread, and
// any-hit occlusion rays through that scene against Embree 3's rtcOccluded1 on the same world
// triangles (goal: engine time per ray / Embree's ≤ 4). On the same scene and on one large
// instance (a terrain grid of 65,522 triangles, the most a set's 16-bit counts allow): nearest-hit
// rays as the ray engine casts them (the scene's nearest-first search keeping the nearest
// triangles) against Embree's rtcIntersect1 (goal ≤ 4), and segment searches of a set's triangle
// index against Boost.Geometry's rtree<quadratic<16, 4>> intersects(segment) over the same
// triangle boxes (goal ≤ 1.5).
// Figures: the Google Benchmark table, then medians over paired rounds (engine and reference
// alternated, so both meet the same machine load): engine time / Boost time (goal ≤ 1.5), and
// the 8-thread speed-up (8 threads' work per wall second / one thread's; goal ≥ 6).
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/function_output_iterator.hpp>
#include <embree3/rtcore.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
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

// Threads started once; Run calls in_f(t) on each of them, released together, and returns when
// all have finished.
class WorkerGang {
 public:
  explicit WorkerGang(int in_n) {
    for (int t = 0; t < in_n; ++t) m_threads.emplace_back([this, t] { Loop(t); });
  }
  ~WorkerGang() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bQuit = true;
      ++m_round;
    }
    m_start.notify_all();
    for (auto& th : m_threads) th.join();
  }
  void Run(const std::function<void(int)>& in_f) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pWork = &in_f;
      m_left = (int)m_threads.size();
      ++m_round;
    }
    m_start.notify_all();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_left == 0; });
  }

 private:
  void Loop(int in_t) {
    unsigned seen = 0;
    for (;;) {
      const std::function<void(int)>* pWork;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_start.wait(lock, [&] { return m_round != seen; });
        seen = m_round;
        if (m_bQuit) return;
        pWork = m_pWork;
      }
      (*pWork)(in_t);
      std::lock_guard<std::mutex> lock(m_mutex);
      if (--m_left == 0) m_done.notify_one();
    }
  }

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_start, m_done;
  const std::function<void(int)>* m_pWork = nullptr;
  unsigned m_round = 0;
  int m_left = 0;
  bool m_bQuit = false;
};

// Hands the arrays to a set as the game would (copies in category 10, owned by the set).
void FillSet(VxGeometrySet& io_set, VxImageSourcePlanePool& io_pool, const std::vector<VxVertex>& v,
             const std::vector<VxTriangle>& t) {
  VxGeometryParams p;
  p.Vertices = static_cast<VxVertex*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxVertex) * v.size()));
  p.Triangles = static_cast<VxTriangle*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxTriangle) * t.size()));
  std::copy(v.begin(), v.end(), p.Vertices);
  std::copy(t.begin(), t.end(), p.Triangles);
  p.NumVertices = (VxUInt16)v.size();
  p.NumTriangles = (VxUInt16)t.size();
  io_set.Init();
  io_set.SetParams(p);
  io_set.Index(io_pool);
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
    FillSet(set, pool, v, t);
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

// One instance of a terrain grid: 182 x 182 vertices over 100 x 100 with bumps of up to 2,
// 65,522 triangles; segments from above it in random directions, most of them meeting it.
struct TerrainScene {
  VxImageSourcePlanePool pool;
  VxGeometrySet set{VxSpatialAudioID(2)};
  VxScene scene;
  std::vector<std::pair<Vec3d, Vec3f>> rays;
  TerrainScene() {
    const int n = 182;
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> bump(0.0f, 2.0f);
    std::vector<VxVertex> v;
    std::vector<VxTriangle> t;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) v.push_back(VxVertex{100.0f * i / (n - 1), bump(rng), 100.0f * j / (n - 1)});
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        const VxUInt16 a = (VxUInt16)(j * n + i), b = (VxUInt16)(a + 1), c = (VxUInt16)(a + n), d = (VxUInt16)(a + n + 1);
        VxTriangle t0, t1;
        t0.point0 = a;
        t0.point1 = c;
        t0.point2 = b;
        t1.point0 = b;
        t1.point1 = c;
        t1.point2 = d;
        t.push_back(t0);
        t.push_back(t1);
      }
    FillSet(set, pool, v, t);
    scene.Init();
    VxGeometryInstance* inst = scene.AddGeometryInstance(VxSpatialAudioID(100), &set);
    VxGeometryInstanceParams ip;
    ip.PositionAndOrientation.SetPosition(-50.0, 0.0, -50.0);
    inst->SetParams(ip);
    scene.Index(inst);
    std::uniform_real_distribution<float> xz(-50.0f, 50.0f), h(3.0f, 10.0f), dxz(-20.0f, 20.0f), dy(-15.0f, 2.0f);
    for (int r = 0; r < 4000; ++r) rays.emplace_back(Vec3d(xz(rng), h(rng), xz(rng)), Vec3f(dxz(rng), dy(rng), dxz(rng)));
  }
  ~TerrainScene() {
    while (scene.HasGeometry()) scene.RemoveAndDeleteGeometryInstance((*scene.GetGeometryInstances().Begin())->ID());
    scene.Term();
    set.Unindex(pool);
  }
};

// The ray engine's nearest hit: the nearest-first search keeping the nearest triangles. Returns
// the number of hits; the distances summed into io_sum (to compare with Embree's).
size_t EngineNearest(const VxScene& in_scene, const std::vector<std::pair<Vec3d, Vec3f>>& in_rays, double& io_sum) {
  size_t hits = 0;
  for (const auto& ray : in_rays) {
    OcclusionCheckerWithHitTriangle<true> checker(ray.first, ray.second);
    in_scene.SearchNearestTriangles(ray.first, ray.second, checker);
    if (checker.HasHit()) {
      ++hits;
      io_sum += checker.GetMinDistance();
    }
  }
  return hits;
}

// Segment searches of a set's triangle index: the number of triangles whose boxes each segment
// meets, summed.
size_t EngineSegments(const VxGeometrySet& in_set, const std::vector<std::pair<Vec3f, Vec3f>>& in_segs) {
  struct V {
    size_t n = 0;
    bool Add(VxImageSourceTriangle*) {
      ++n;
      return true;
    }
  } v;
  for (const auto& s : in_segs) in_set.GetTriangleIndex().RaySearch(RTRay<float>(s.first, s.second), v);
  return v.n;
}

struct BoostTriangleIndex {
  typedef bg::model::point<float, 3, bg::cs::cartesian> P;
  typedef bg::model::box<P> B;
  typedef bg::model::segment<P> S;
  typedef std::pair<B, const VxImageSourceTriangle*> V;
  bgi::rtree<V, bgi::quadratic<16, 4>> tree;
  explicit BoostTriangleIndex(const VxGeometrySet& in_set) {
    for (VxUInt32 i = 0; i < in_set.numTris; ++i) {
      const RTRect<float> r = in_set.collisionTris[i].Box();
      tree.insert(V(B(P(r.m_min.x, r.m_min.y, r.m_min.z), P(r.m_max.x, r.m_max.y, r.m_max.z)), &in_set.collisionTris[i]));
    }
  }
  size_t Segments(const std::vector<std::pair<Vec3f, Vec3f>>& in_segs) const {
    size_t n = 0;
    for (const auto& s : in_segs) {
      const Vec3f e = s.first + s.second;
      tree.query(bgi::intersects(S(P(s.first.x, s.first.y, s.first.z), P(e.x, e.y, e.z))),
                 boost::make_function_output_iterator([&n](const V&) { ++n; }));
    }
    return n;
  }
};

// A scene's world rays taken into its first instance's frame (both scenes here are searched in
// one set's frame for the segment rows).
std::vector<std::pair<Vec3f, Vec3f>> LocalSegments(const VxScene& in_scene, const std::vector<std::pair<Vec3d, Vec3f>>& in_rays) {
  const VxGeometryInstance* inst = *in_scene.GetGeometryInstances().Begin();
  std::vector<std::pair<Vec3f, Vec3f>> out;
  for (const auto& r : in_rays) out.emplace_back(inst->WorldToLocalPosition(r.first), inst->WorldToLocalVector(r.second));
  return out;
}

// The scene's triangles taken to world space, in one Embree triangle mesh.
struct EmbreeScene {
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  explicit EmbreeScene(const VxScene& in_scene) {
    std::vector<float> verts;
    for (auto it = in_scene.GetGeometryInstances().Begin(); it != in_scene.GetGeometryInstances().End(); ++it) {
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
  static RTCRayHit MakeRay(const std::pair<Vec3d, Vec3f>& ray) {
    RTCRayHit rh;
    RTCRay& r = rh.ray;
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
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
  }
  size_t Nearest(const std::vector<std::pair<Vec3d, Vec3f>>& in_rays, double& io_sum) const {
    size_t hits = 0;
    for (const auto& ray : in_rays) {
      RTCIntersectContext ctx;
      rtcInitIntersectContext(&ctx);
      RTCRayHit rh = MakeRay(ray);
      rtcIntersect1(scene, &ctx, &rh);
      if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
        ++hits;
        io_sum += rh.ray.tfar;
      }
    }
    return hits;
  }
  size_t Occluded(const OcclusionScene& in_s) const {
    size_t hits = 0;
    for (const auto& ray : in_s.rays) {
      RTCIntersectContext ctx;
      rtcInitIntersectContext(&ctx);
      RTCRay r = MakeRay(ray).ray;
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
    const size_t kPerThread = 4000;
    // Thread t's share: kPerThread rays from ray 500 t on. The one-thread side runs the eight
    // shares one after another, the same work; speed-up = wall(one thread) / wall(8 threads).
    // The eight threads are started once and released together each round, so that a round
    // times the queries, not thread start-up.
    WorkerGang gang(8);
    std::vector<std::unique_ptr<OcclusionScene>> own;
    for (int t = 0; t < 8; ++t) own.emplace_back(new OcclusionScene);
    auto shared8 = [&] { return Seconds([&] { gang.Run([&](int t) { benchmark::DoNotOptimize(occ.Run(t * 500, kPerThread)); }); }); };
    auto own8 = [&] { return Seconds([&] { gang.Run([&](int t) { benchmark::DoNotOptimize(own[t]->Run(t * 500, kPerThread)); }); }); };
    auto serial = [&] {
      return Seconds([&] {
        for (int t = 0; t < 8; ++t) benchmark::DoNotOptimize(occ.Run(t * 500, kPerThread));
      });
    };
    shared8();
    own8();
    const double inv = vxbench::MedianPairedRatio(kRounds, shared8, serial);
    std::printf("speed-up of 8 threads over one, read-only occlusion queries: %.2f (goal >= 6, %d paired rounds)\n",
                inv > 0 ? 1.0 / inv : 0.0, kRounds);
    // The same with a scene of its own per thread: nothing is shared, so what this loses against
    // 8 is the machine's (load, memory bandwidth, clock), and what the shared run loses beyond it
    // would be the queries' (a shared counter, allocation or cache line) -- the last line pairs
    // the two directly.
    const double invOwn = vxbench::MedianPairedRatio(kRounds, own8, serial);
    std::printf("speed-up of 8 threads over one, each thread on its own scene: %.2f (reference for the line above)\n",
                invOwn > 0 ? 1.0 / invOwn : 0.0);
    const double sharedOverOwn = vxbench::MedianPairedRatio(kRounds, shared8, own8);
    std::printf("8 threads, shared scene / a scene per thread: %.3f (1 = sharing costs nothing, %d paired rounds)\n",
                sharedOverOwn, kRounds);
    {
      double one = Seconds([&] { benchmark::DoNotOptimize(occ.Run(0, kPerThread)); });
      std::printf("one thread's share: %zu rays in %.2f ms\n", kPerThread, one * 1e3);
    }

    EmbreeScene embree(occ.scene);
    size_t he = EngineOccluded(occ), hr = embree.Occluded(occ);
    std::printf("occlusion rays hit: vexlo %zu, embree %zu of %zu\n", he, hr, occ.rays.size());
    double ro = vxbench::MedianPairedRatio(kRounds, [&] { return Seconds([&] { benchmark::DoNotOptimize(EngineOccluded(occ)); }); },
                                           [&] { return Seconds([&] { benchmark::DoNotOptimize(embree.Occluded(occ)); }); });
    std::printf("ratio occlusion ray (any hit, 50 instances x 2000 triangles) vexlo/embree rtcOccluded1: %.3f (goal <= 4, %d paired rounds)\n",
                ro, kRounds);

    TerrainScene terrain;
    EmbreeScene embreeTerrain(terrain.scene);
    struct NearestCase {
      const char* name;
      const VxScene* scene;
      const std::vector<std::pair<Vec3d, Vec3f>>* rays;
      const EmbreeScene* embree;
    } nearest[] = {{"50 instances x 2000 triangles", &occ.scene, &occ.rays, &embree},
                   {"one instance of 65522 triangles", &terrain.scene, &terrain.rays, &embreeTerrain}};
    for (const NearestCase& c : nearest) {
      double se = 0.0, sr = 0.0;
      const size_t ne = EngineNearest(*c.scene, *c.rays, se), nr = c.embree->Nearest(*c.rays, sr);
      std::printf("nearest-hit rays (%s) hit: vexlo %zu, embree %zu of %zu; mean hit parameter %.5f / %.5f\n", c.name, ne, nr,
                  c.rays->size(), ne ? se / ne : 0.0, nr ? sr / nr : 0.0);
      double sink = 0.0;
      const double rn = vxbench::MedianPairedRatio(
          kRounds, [&] { return Seconds([&] { benchmark::DoNotOptimize(EngineNearest(*c.scene, *c.rays, sink)); }); },
          [&] { return Seconds([&] { benchmark::DoNotOptimize(c.embree->Nearest(*c.rays, sink)); }); });
      std::printf("ratio nearest-hit ray (%s) vexlo/embree rtcIntersect1: %.3f (goal <= 4, %d paired rounds)\n", c.name, rn,
                  kRounds);
    }

    struct SegmentCase {
      const char* name;
      const VxGeometrySet* set;
      std::vector<std::pair<Vec3f, Vec3f>> segs;
    } segments[] = {{"2000-triangle set", &occ.set, LocalSegments(occ.scene, occ.rays)},
                    {"65522-triangle set", &terrain.set, LocalSegments(terrain.scene, terrain.rays)}};
    for (const SegmentCase& c : segments) {
      BoostTriangleIndex boost(*c.set);
      const size_t ne = EngineSegments(*c.set, c.segs), nb = boost.Segments(c.segs);
      std::printf("segment searches (%s) boxes met: vexlo %zu, boost %zu over %zu segments\n", c.name, ne, nb, c.segs.size());
      const double rs = vxbench::MedianPairedRatio(
          kRounds, [&] { return Seconds([&] { benchmark::DoNotOptimize(EngineSegments(*c.set, c.segs)); }); },
          [&] { return Seconds([&] { benchmark::DoNotOptimize(boost.Segments(c.segs)); }); });
      std::printf("ratio segment search of a triangle index (%s) vexlo/boost intersects(segment): %.3f (goal <= 1.5, %d paired rounds)\n",
                  c.name, rs, kRounds);
    }
  }
  VX::MemoryMgr::Term();
  return 0;
}
