// The batched triangle test (vector build against its scalar build, and hand-worked lanes), the
// intersector's batching, stops and distance bound, and the checkers and filters of the segment
// queries on the shoebox, a wall, a square split along its diagonal and a U-wall.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxScene.h"
#include "spatial/VxTriangleBatch.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {
void SetSlot(VxTriangleBatch4& io_b, int in_slot, const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& n) {
  const Vec3f* src[4] = {&a, &b, &c, &n};
  float(*dst[4])[4][4] = {&io_b.v0, &io_b.v1, &io_b.v2, &io_b.normal};
  for (int k = 0; k < 4; ++k) VxTriangleBatch4::SetLane(*dst[k], in_slot, src[k]->x, src[k]->y, src[k]->z);
}
Vec3f Normal(const Vec3f& a, const Vec3f& b, const Vec3f& c) { return Normalize3((b - a).Cross(c - a)); }

// Records each hit (triangle, t) in order; stops at the hit numbered stopAt (from 1).
struct Recorder : public TriangleIntersector<Recorder, NoFilter> {
  Recorder(const Vec3d& o, const Vec3f& d) : TriangleIntersector<Recorder, NoFilter>(o, d) {
    TransformRay(VX::SpatialAudio::Transform());
    EnablePortalCheck(false);
  }
  std::vector<std::pair<const VxImageSourceTriangle*, float>> hits;
  size_t stopAt = 0;
  bool lowerMin = false;
  void OnBeginGeometryInstance() {}
  void OnEndGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle* in_pTri, const Vec3f&, float in_t) {
    hits.emplace_back(in_pTri, in_t);
    if (lowerMin) m_minDistance = in_t;
    return hits.size() == stopAt;
  }
  VxUInt32 Pending() const { return m_uNumTris; }
};

// A triangle in the plane z = in_z around (cx, cy), with no set (default surface).
VxImageSourceTriangle Tri(float cx, float cy, float in_z) {
  VxImageSourceTriangle t;
  t.Init(nullptr, Vec3f(cx - 1, cy - 1, in_z), Vec3f(cx + 1, cy - 1, in_z), Vec3f(cx, cy + 1, in_z));
  return t;
}
}  // namespace

// Hand-worked lanes: the segment from the origin along (0, 0, 4).
TEST(VxTriangleBatch, HandWorkedLanes) {
  const float dir[4] = {0, 0, 4, 0};
  struct Case {
    const char* name;
    Vec3f a, b, c;
    bool zeroNormal;  // else the triangle's own
    bool hit;
    float t;
  };
  const Case cases[] = {
      {"t = 0, the origin on the triangle", Vec3f(-1, -1, 0), Vec3f(1, -1, 0), Vec3f(0, 1, 0), false, true, 0.0f},
      {"t = 1 at the end", Vec3f(-1, -1, 4), Vec3f(1, -1, 4), Vec3f(0, 1, 4), false, true, 1.0f},
      {"t = 1/2, other winding", Vec3f(-1, -1, 2), Vec3f(0, 1, 2), Vec3f(1, -1, 2), false, true, 0.5f},
      {"behind the origin", Vec3f(-1, -1, -1), Vec3f(1, -1, -1), Vec3f(0, 1, -1), false, false, 0.0f},
      {"beyond the end", Vec3f(-1, -1, 4.5f), Vec3f(1, -1, 4.5f), Vec3f(0, 1, 4.5f), false, false, 0.0f},
      {"through a corner", Vec3f(0, 0, 1), Vec3f(2, 0, 1), Vec3f(0, 2, 1), false, true, 0.25f},
      {"through an edge", Vec3f(-1, 0, 3), Vec3f(1, 0, 3), Vec3f(0, 2, 3), false, true, 0.75f},
      {"beside", Vec3f(1, 1, 2), Vec3f(3, 1, 2), Vec3f(2, 3, 2), false, false, 0.0f},
      {"parallel, in the plane of the segment", Vec3f(0, -1, -1), Vec3f(0, 1, -1), Vec3f(0, 0, 6), false, false, 0.0f},
      {"zero normal", Vec3f(-1, -1, 2), Vec3f(1, -1, 2), Vec3f(0, 1, 2), true, false, 0.0f},
  };
  for (const Case& c : cases) {
    VxTriangleBatch4 batch;
    const Vec3f n = c.zeroNormal ? Vec3f(0, 0, 0) : Normal(c.a, c.b, c.c);
    // The case in lane 2; lanes 0, 1 and 3 hold a hit at t = 1/2 which only lane count admits.
    for (int s = 0; s < 4; ++s) SetSlot(batch, s, Vec3f(-1, -1, 2), Vec3f(1, -1, 2), Vec3f(0, 1, 2), Vec3f(0, 0, 1));
    SetSlot(batch, 2, c.a, c.b, c.c, n);
    for (int simd = 0; simd < 2; ++simd) {
      float t[4];
      int bits = simd ? TriangleBatchSimd::IntersectBatch4(batch, 3, dir, 1.0f, t)
                      : TriangleBatchScalar::IntersectBatch4(batch, 3, dir, 1.0f, t);
      EXPECT_EQ(c.hit, (bits & 4) != 0) << c.name << (simd ? " simd" : " scalar");
      EXPECT_EQ(3, bits & 3) << c.name;
      EXPECT_EQ(0, bits & 8) << c.name << ": lane 3 is beyond the batch";
      if (c.hit) {
        EXPECT_NEAR(c.t, t[2], 1e-6f) << c.name;
      }
    }
  }
  // The distance bound is inclusive.
  VxTriangleBatch4 batch;
  for (int s = 0; s < 4; ++s) SetSlot(batch, s, Vec3f(-1, -1, 2), Vec3f(1, -1, 2), Vec3f(0, 1, 2), Vec3f(0, 0, 1));
  float t[4];
  EXPECT_EQ(0xF, TriangleBatchSimd::IntersectBatch4(batch, 4, dir, 0.5f, t));
  EXPECT_EQ(0, TriangleBatchSimd::IntersectBatch4(batch, 4, dir, 0.49f, t));
}

// Random batches on a grid of halves (so that the edge products are exact in single precision):
// the vector build gives the scalar build's lanes, and t within the division's error.
TEST(VxTriangleBatch, VectorBuildMatchesTheScalarReference) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(-8, 8);
  auto h = [&]() { return 0.5f * float(coord(rng)); };
  int hits = 0, boundaries = 0;
  for (int round = 0; round < 4000; ++round) {
    VxTriangleBatch4 batch;
    for (int s = 0; s < 4; ++s) {
      Vec3f a(h(), h(), h()), b(h(), h(), h()), c(h(), h(), h());
      SetSlot(batch, s, a, b, c, (b - a).Cross(c - a));  // unnormalised: the test needs no unit normal
    }
    const float dir[4] = {h(), h(), h(), 0};
    const VxUInt32 num = 1 + round % 4;
    const float minDistance = round % 3 == 0 ? 0.5f : 1.0f;
    float tv[4], ts[4];
    int bv = TriangleBatchSimd::IntersectBatch4(batch, num, dir, minDistance, tv);
    int bs = TriangleBatchScalar::IntersectBatch4(batch, num, dir, minDistance, ts);
    for (int lane = 0; lane < 4; ++lane) {
      const int m = 1 << lane;
      if (bs & m) {
        ++hits;
        // The two reciprocals differ by the estimate's refinement error: a few parts in 10^7.
        if ((bv & m)) { EXPECT_NEAR(ts[lane], tv[lane], 1e-6f * std::fabs(ts[lane]) + 1e-30f) << round << " " << lane; }
      }
      if ((bs & m) != (bv & m)) {
        // Only a t at a bound may fall on different sides of it.
        const float t = (bs & m) ? ts[lane] : tv[lane];
        EXPECT_TRUE(std::fabs(t - minDistance) < 1e-6f || std::fabs(t) < 1e-6f) << round << " " << lane << " t " << t;
        ++boundaries;
      }
    }
  }
  EXPECT_GT(hits, 500);
  EXPECT_LT(boundaries, hits / 20);
}

// Batching: three triangles wait for FinalCheck; a stop on lane 1 leaves lanes 2 and 3 and every
// later triangle untested; a lane beyond a minimum an earlier lane set is skipped, one equal to it
// passes.
TEST(VxTriangleIntersector, BatchingStopsAndTheDistanceBound) {
  std::vector<VxImageSourceTriangle> tris = {Tri(0, 0, 3), Tri(0, 0, 1), Tri(0, 0, 2), Tri(0, 0, 1),
                                             Tri(0, 0, 0.5f), Tri(0, 0, 4)};
  const Vec3d o(0, 0, 0);
  const Vec3f d(0, 0, 4);
  {
    Recorder r(o, d);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.Add(&tris[i]));
    EXPECT_TRUE(r.hits.empty());
    EXPECT_EQ(3u, r.Pending());
    EXPECT_TRUE(r.FinalCheck());
    ASSERT_EQ(3u, r.hits.size());
    EXPECT_EQ(0u, r.Pending());
  }
  {
    Recorder r(o, d);
    r.stopAt = 2;  // lane 1
    bool goOn = true;
    for (auto& t : tris) goOn = r.Add(&t);
    EXPECT_FALSE(goOn);
    ASSERT_EQ(2u, r.hits.size());
    EXPECT_EQ(&tris[1], r.hits[1].first);
    EXPECT_FALSE(r.FinalCheck());
    EXPECT_TRUE(r.IsOccluded());
    EXPECT_EQ(2u, r.hits.size());
  }
  {
    // Lane 0 at t = 3/4 lowers the minimum; lane 1 (1/4) is nearer and passes, lowering it again;
    // lane 2 (1/2) lies beyond it now and is skipped; lane 3 (1/4) equals it and passes.
    Recorder r(o, d);
    r.lowerMin = true;
    for (int i = 0; i < 4; ++i) r.Add(&tris[i]);
    ASSERT_EQ(3u, r.hits.size());
    EXPECT_EQ(&tris[0], r.hits[0].first);
    EXPECT_EQ(&tris[1], r.hits[1].first);
    EXPECT_EQ(&tris[3], r.hits[2].first);
    EXPECT_FLOAT_EQ(0.25f, r.GetMinDistance());
  }
  {
    // A degenerate triangle (no area: zero normal) is never hit.
    VxImageSourceTriangle flat;
    EXPECT_FALSE(flat.Init(nullptr, Vec3f(-1, 0, 2), Vec3f(1, 0, 2), Vec3f(3, 0, 2)));
    Recorder r(o, d);
    r.Add(&flat);
    EXPECT_FALSE(r.IsOccluded());
  }
}

// Triangles of transmission loss 0 are invisible by default and count once the skip is off.
TEST(VxTriangleIntersector, TransparentTrianglesAreSkippedByDefault) {
  World w;
  Mesh m;
  AddWall(m, 0.0f);
  VxUInt16 clear = m.Surface(0.0f);
  for (auto& t : m.tris) t.surface = clear;
  m.diffraction = false;
  VxGeometrySet* set = w.AddSet(m);
  w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  const Vec3d o(0, 2, -1);
  const Vec3f d(0, 0, 2);
  OcclusionChecker<> byDefault(o, d);
  w.scene.SearchTriangles(o, d, byDefault);
  EXPECT_FALSE(byDefault.IsOccluded());
  EXPECT_EQ(0.0f, byDefault.GetTransmissionLoss());
  OcclusionChecker<> counting(o, d);
  counting.IgnoreTransparentTriangles(false);
  w.scene.SearchTriangles(o, d, counting);
  EXPECT_TRUE(counting.IsOccluded());
  EXPECT_EQ(1.0f, counting.GetTransmissionLoss());
  EXPECT_NEAR(0.5f, counting.GetMinDistance(), 1e-6f);
}

// A transparent wall in front of an opaque one, their four triangles offered in one batch: the
// transparent ones take part in the four-wide test but never count as hits, so the nearest hit
// is the far wall's, with both of its triangles when the segment runs through their diagonal.
TEST(VxTriangleIntersector, TransparentTrianglesInTheBatchNeverHideOrBecomeTheNearestHit) {
  World w;
  Mesh m;
  AddWall(m, 0.0f);  // triangles 0, 1
  AddWall(m, 1.0f);  // triangles 2, 3
  const VxUInt16 clear = m.Surface(0.0f), solid = m.Surface(1.0f);
  for (size_t i = 0; i < m.tris.size(); ++i) m.tris[i].surface = i < 2 ? clear : solid;
  m.diffraction = false;
  VxGeometrySet* set = w.AddSet(m);
  w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  struct Case {
    const char* what;
    Vec3d origin;
    size_t hitTriangles;  // of the far wall, at t = 0.75
  } cases[] = {{"through one triangle", Vec3d(-3, 1, -2), 1}, {"through the diagonal", Vec3d(0, 2, -2), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3f d(0, 0, 4);
    OcclusionCheckerWithHitTriangle<true> nearest(c.origin, d);
    w.scene.SearchNearestTriangles(c.origin, d, nearest);
    ASSERT_TRUE(nearest.HasHit());
    EXPECT_FLOAT_EQ(0.75f, nearest.GetMinDistance());
    ASSERT_EQ(c.hitTriangles, nearest.GetNumHitTriangles());
    for (VxUInt32 i = 0; i < nearest.GetNumHitTriangles(); ++i)
      EXPECT_EQ(1.0f, nearest.GetHitTriangle(i)->GetAcousticSurface().transmissionLoss) << i;
    OcclusionChecker<> blocking(c.origin, d);
    w.scene.SearchTriangles(c.origin, d, blocking);
    EXPECT_TRUE(blocking.IsOccluded());
    EXPECT_FLOAT_EQ(0.75f, blocking.GetMinDistance());
  }
}

// The blocking checker records the first wall the traversal offers that the segment meets: the
// order comes from a recording of the same query's Add calls.
TEST(VxOcclusionChecker, KeepsTheFirstWallOffered) {
  World w;
  Mesh room = ShoeboxMesh();
  room.diffraction = false;
  VxGeometrySet* set = w.AddSet(room);
  VxGeometryInstance* inst = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  const Vec3d o(-2, 2.5, 1.5);
  const Vec3f d(14, 0, 0);  // crosses x = 0 at t = 1/7 and x = 10 at t = 6/7
  struct Order {
    const VxGeometryInstance* pCurrent = nullptr;
    std::vector<VxImageSourceTriangle*> offered;
    Vec3d origin;
    Vec3f direction;
    void BeginGeometryInstance(VxGeometryInstance* in_p) { pCurrent = in_p; }
    RTRay<float> GetRayLocal() const {
      return RTRay<float>(pCurrent->WorldToLocalPosition(origin), pCurrent->WorldToLocalVector(direction));
    }
    bool Add(VxImageSourceTriangle* in_p) {
      offered.push_back(in_p);
      return true;
    }
    bool EndGeometryInstance() { return true; }
  } order;
  order.origin = o;
  order.direction = d;
  w.scene.SearchTriangles(o, d, order);
  // The first offered triangle of faces x = 0 (0) or x = 10 (1) that the segment meets: its own
  // one-triangle test.
  const VxImageSourceTriangle* expected = nullptr;
  for (VxImageSourceTriangle* p : order.offered) {
    Recorder one(o, d);
    one.Add(p);
    if (one.IsOccluded()) {
      expected = p;
      break;
    }
  }
  ASSERT_NE(nullptr, expected);
  OcclusionChecker<> c(o, d);
  w.scene.SearchTriangles(o, d, c);
  ASSERT_TRUE(c.IsOccluded());
  const float tExpected = set->GetTriIdx(expected) / 2 == 0 ? 1.0f / 7.0f : 6.0f / 7.0f;
  EXPECT_NEAR(tExpected, c.GetMinDistance(), 1e-6f);
  EXPECT_NEAR(tExpected * 14.0f - 2.0f, c.getHitPoint().x, 1e-5f);
  EXPECT_EQ(inst, c.GetGeometryInstance());
}

// The nearest-hit checker: a segment through the shared diagonal of a square records both of its
// triangles; a nearer wall empties the list first; the stopping form records exactly one.
TEST(VxOcclusionChecker, HitTrianglesAtTheNearestDistance) {
  World w;
  Mesh square;
  VxUInt16 a = square.V(0, 0, 0), b = square.V(2, 0, 0), c = square.V(2, 2, 0), d = square.V(0, 2, 0);
  square.Quad(a, b, c, d);
  square.diffraction = false;
  VxGeometrySet* set = w.AddSet(square);
  VxGeometryInstance* far = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  const Vec3d o(1, 1, -4);
  const Vec3f dir(0, 0, 8);
  {
    OcclusionCheckerWithHitTriangle<true> n(o, dir);
    w.scene.SearchNearestTriangles(o, dir, n);
    ASSERT_TRUE(n.IsOccluded());
    ASSERT_EQ(2u, n.GetNumHitTriangles());
    EXPECT_NE(n.GetHitTriangle(0), n.GetHitTriangle(1));
    EXPECT_EQ(far, n.GetHitGeometryInstance(0));
    EXPECT_EQ(set->Plane(0), n.getReflector(0));
    EXPECT_NEAR(0.5f, n.GetMinDistance(), 1e-6f);
  }
  {
    OcclusionCheckerWithHitTriangle<false> first(o, dir);
    w.scene.SearchTriangles(o, dir, first);
    ASSERT_TRUE(first.IsOccluded());
    EXPECT_EQ(1u, first.GetNumHitTriangles());
  }
  // A second square nearer the origin, at z = -2 (centred on its diagonal too, but moved so that
  // the segment meets one triangle's inside).
  VxGeometryInstance* near = w.Place(2, set, Placement(Vec3d(0.5, 0, -2)));
  {
    OcclusionCheckerWithHitTriangle<true> n(o, dir);
    w.scene.SearchNearestTriangles(o, dir, n);
    ASSERT_TRUE(n.IsOccluded());
    ASSERT_EQ(1u, n.GetNumHitTriangles());
    EXPECT_EQ(near, n.GetHitGeometryInstance(0));
    EXPECT_NEAR(0.25f, n.GetMinDistance(), 1e-6f);
  }
}

// PlaneFilter skips its wall in its instance only; the same wall placed again still blocks.
TEST(VxQueryFilters, PlaneFilterSkipsItsWallInItsInstanceOnly) {
  World w;
  Mesh m;
  AddWall(m, 0.0f);
  m.diffraction = false;
  VxGeometrySet* set = w.AddSet(m);
  VxGeometryInstance* first = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  ASSERT_EQ(1u, set->NumPlanes());
  const VxImageSourcePlane* wall = set->Plane(0);
  const Vec3d o(0, 2, 0);  // on the wall
  const Vec3f d(0, 0, 5);
  OcclusionChecker<> plain(o, d);
  w.scene.SearchTriangles(o, d, plain);
  EXPECT_TRUE(plain.IsOccluded());
  EXPECT_EQ(0.0f, plain.GetMinDistance());
  OcclusionChecker<PlaneFilter<>> filtered(o, d, PlaneFilter<>(wall, first));
  w.scene.SearchTriangles(o, d, filtered);
  EXPECT_FALSE(filtered.IsOccluded());
  w.Place(2, set, Placement(Vec3d(0, 0, 0)));
  OcclusionChecker<PlaneFilter<>> again(o, d, PlaneFilter<>(wall, first));
  w.scene.SearchTriangles(o, d, again);
  EXPECT_TRUE(again.IsOccluded());
  TwoPlaneFilter both(wall, first, wall, w.scene.Exists(VxSpatialAudioID(2)));
  OcclusionChecker<TwoPlaneFilter> neither(o, d, both);
  w.scene.SearchTriangles(o, d, neither);
  EXPECT_FALSE(neither.IsOccluded());
}

// The U-wall (back y = 0, sides x = 0 and x = 10) and its two vertical edges: a segment leaving the
// edge at (0, 0) towards (12, 1, 2) starts on the back wall and the side x = 0 and crosses the side
// x = 10 at t = 10/12. EdgeFilter skips the faces of its edge only; TwoEdgeFilter and
// PlaneEdgeFilter skip the union of their parts.
TEST(VxQueryFilters, EdgeFiltersSkipTheFacesOfTheirEdges) {
  World w;
  VxGeometrySet* set = w.AddSet(UWallMesh());
  VxGeometryInstance* inst = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  const CVxDiffractionEdge* e0 = nullptr;
  const CVxDiffractionEdge* e10 = nullptr;
  for (VxUInt32 i = 0; i < set->NumEdges(); ++i) {
    const CVxDiffractionEdge* e = set->Edge(i);
    if (std::fabs(e->direction.z) < 0.999f || std::fabs(e->start.y) > 1e-5f) continue;
    if (std::fabs(e->start.x) < 1e-5f) e0 = e;
    if (std::fabs(e->start.x - 10.0f) < 1e-5f) e10 = e;
  }
  ASSERT_NE(nullptr, e0);
  ASSERT_NE(nullptr, e10);
  VxEdgeInstance at0, at10;
  at0.edge = e0;
  at0.geometry = inst;
  at10.edge = e10;
  at10.geometry = inst;
  const VxImageSourcePlane* side10 = set->collisionTris[4].pPlane;
  const Vec3d o(0, 0, 2);
  const Vec3f d(12, 1, 0);
  {
    OcclusionCheckerWithHitTriangle<true, EdgeFilter<>> c(o, d, EdgeFilter<>(at0));
    w.scene.SearchNearestTriangles(o, d, c);
    ASSERT_TRUE(c.IsOccluded());
    EXPECT_EQ(2, set->GetTriIdx(c.GetHitTriangle(0)) / 2);  // the side x = 10
    EXPECT_NEAR(10.0f / 12.0f, c.GetMinDistance(), 1e-6f);
  }
  {
    OcclusionChecker<EdgeFilter<>> otherInstance(o, d, EdgeFilter<>(e0, nullptr));
    w.scene.SearchTriangles(o, d, otherInstance);
    EXPECT_TRUE(otherInstance.IsOccluded());
    EXPECT_EQ(0.0f, otherInstance.GetMinDistance());  // the faces at the origin count again
  }
  {
    OcclusionChecker<TwoEdgeFilter> c(o, d, TwoEdgeFilter(at0, at10));
    w.scene.SearchTriangles(o, d, c);
    EXPECT_FALSE(c.IsOccluded());
  }
  {
    OcclusionChecker<PlaneEdgeFilter> c(o, d, PlaneEdgeFilter(side10, inst, at0));
    w.scene.SearchTriangles(o, d, c);
    EXPECT_FALSE(c.IsOccluded());
  }
  {
    OcclusionChecker<PlaneEdgeFilter> c(o, d, PlaneEdgeFilter(nullptr, nullptr, at0));
    w.scene.SearchTriangles(o, d, c);
    EXPECT_TRUE(c.IsOccluded());
  }
}
