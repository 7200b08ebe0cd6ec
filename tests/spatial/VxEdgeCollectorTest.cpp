// The edge-receptor collector: hand-worked crossings of one receptor (behind the origin, short,
// on the border, parallel, zero length), batching, the own-edge filter, the vector build against
// the scalar build, and the scene's edge search over a set's receptors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxEdgeCollector.h"
#include "spatial/VxScene.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {
typedef EdgeCollectorSIMD<CollectorEdgeFilter> Collector;

// The receptor in the plane y = 0 over 0 < x < 2, 0 < z < 4 (sides z, then x; normal +y).
VxEdgeReceptor Receptor(CVxDiffractionEdge* in_pEdge, float in_x0 = 0.0f) {
  VxEdgeReceptor r;
  r.SetShape(Vx3DParallelogram(Vec3f(in_x0, 0, 0), Vec3f(0, 0, 4), Vec3f(2, 0, 0)));
  r.SetEdge(in_pEdge);
  return r;
}
}  // namespace

TEST(VxEdgeCollector, CrossingsOfOneReceptor) {
  World w;
  VxGeometryInstance* inst = w.Place(1, w.AddSet(CornerMesh()), Placement(Vec3d(0, 0, 0)));
  CVxDiffractionEdge edge(nullptr);
  VxEdgeReceptor rec = Receptor(&edge);
  ASSERT_NEAR(1.0f, rec.GetShape().GetNormal().y, 1e-6f);
  struct Case {
    const char* name;
    Vec3d origin;
    Vec3f dir;
    bool listed;
    Vec3f point;
  };
  const Case cases[] = {
      {"crossing", Vec3d(1, -1, 2), Vec3f(0, 2, 0), true, Vec3f(1, 0, 2)},
      // Through the plane half-way: a segment ending exactly on it is a boundary the platforms'
      // divisions put on either side by an ulp.
      {"crossing at an angle", Vec3d(0, -1, 1), Vec3f(2, 2, 2), true, Vec3f(1, 0, 2)},
      {"ending short", Vec3d(1, -1, 2), Vec3f(0, 0.5f, 0), false, Vec3f()},
      {"behind the origin", Vec3d(1, 1, 2), Vec3f(0, 1, 0), true, Vec3f(1, 0, 2)},
      {"on the border x = 0", Vec3d(0, -1, 2), Vec3f(0, 2, 0), false, Vec3f()},
      {"on the border x = 2", Vec3d(2, -1, 2), Vec3f(0, 2, 0), false, Vec3f()},
      {"on the border z = 4", Vec3d(1, -1, 4), Vec3f(0, 2, 0), false, Vec3f()},
      {"beside", Vec3d(3, -1, 2), Vec3f(0, 2, 0), false, Vec3f()},
      {"parallel within 2^-23", Vec3d(1, -1e-3, 2), Vec3f(1, 1e-8f, 0), false, Vec3f()},
      {"zero length", Vec3d(1, 0, 2), Vec3f(0, 0, 0), false, Vec3f()},
  };
  for (const Case& c : cases) {
    Collector col(c.origin, c.dir);
    col.BeginGeometryInstance(inst);
    EXPECT_TRUE(col.Add(&rec));
    EXPECT_TRUE(col.EndGeometryInstance());
    ASSERT_EQ(c.listed ? 1u : 0u, col.GetEdges().Length()) << c.name;
    if (c.listed) {
      const IntersectedEdge& e = col.GetEdges()[0];
      EXPECT_EQ(&edge, e.edgeInstance.edge);
      EXPECT_EQ(inst, e.edgeInstance.geometry);
      EXPECT_NEAR(c.point.x, e.point.x, 1e-5f) << c.name;
      EXPECT_NEAR(c.point.y, e.point.y, 1e-5f) << c.name;
      EXPECT_NEAR(c.point.z, e.point.z, 1e-5f) << c.name;
    }
  }
}

// Three receptors wait for EndGeometryInstance; results keep slot order; the filter's own edge is
// skipped in its own instance only.
TEST(VxEdgeCollector, BatchingAndTheOwnEdgeFilter) {
  World w;
  VxGeometrySet* set = w.AddSet(CornerMesh());
  VxGeometryInstance* a = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  VxGeometryInstance* b = w.Place(2, set, Placement(Vec3d(0, 0, 0)));
  CVxDiffractionEdge e0(nullptr), e1(nullptr), e2(nullptr);
  // Three receptors side by side along x (0-2, 2.5-4.5, 5-7): a segment through the middle one
  // lists that one only.
  VxEdgeReceptor r[3] = {Receptor(&e0, 0.0f), Receptor(&e1, 2.5f), Receptor(&e2, 5.0f)};
  {
    Collector col(Vec3d(3.5, -1, 2), Vec3f(0, 2, 0));  // through the middle receptor
    col.BeginGeometryInstance(a);
    for (auto& x : r) col.Add(&x);
    col.EndGeometryInstance();
    ASSERT_EQ(1u, col.GetEdges().Length());
    EXPECT_EQ(&e1, col.GetEdges()[0].edgeInstance.edge);
  }
  {
    // Receptors stacked at one place: every one is crossed, listed in slot order.
    VxEdgeReceptor same[3] = {Receptor(&e0), Receptor(&e1), Receptor(&e2)};
    Collector col(Vec3d(1, -1, 2), Vec3f(0, 2, 0));
    col.BeginGeometryInstance(a);
    for (auto& x : same) col.Add(&x);
    col.EndGeometryInstance();
    ASSERT_EQ(3u, col.GetEdges().Length());
    EXPECT_EQ(&e0, col.GetEdges()[0].edgeInstance.edge);
    EXPECT_EQ(&e2, col.GetEdges()[2].edgeInstance.edge);
    VxEdgeInstance own;
    own.edge = &e1;
    own.geometry = a;
    for (VxGeometryInstance* inst : {a, b}) {
      Collector filtered(Vec3d(1, -1, 2), Vec3f(0, 2, 0), CollectorEdgeFilter(own));
      filtered.BeginGeometryInstance(inst);
      for (auto& x : same) filtered.Add(&x);
      filtered.EndGeometryInstance();
      EXPECT_EQ(inst == a ? 2u : 3u, filtered.GetEdges().Length());
    }
  }
}

// Random receptors and segments: the vector build lists the scalar build's lanes (away from the
// borders and the end, where the two divisions may round apart) at the same points.
TEST(VxEdgeCollector, VectorBuildMatchesTheScalarReference) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  int listed = 0, apart = 0;
  for (int round = 0; round < 4000; ++round) {
    VxReceptorBatch4 batch;
    for (int s = 0; s < 4; ++s) {
      Vx3DParallelogram p(Vec3f(u(rng), u(rng), u(rng)), Vec3f(u(rng), u(rng), u(rng)), Vec3f(u(rng), u(rng), u(rng)));
      batch.ox[s] = p.origin.x, batch.oy[s] = p.origin.y, batch.oz[s] = p.origin.z;
      batch.nx[s] = p.normal.x, batch.ny[s] = p.normal.y, batch.nz[s] = p.normal.z;
      batch.s1x[s] = p.side1.x, batch.s1y[s] = p.side1.y, batch.s1z[s] = p.side1.z;
      batch.s2x[s] = p.side2.x, batch.s2y[s] = p.side2.y, batch.s2z[s] = p.side2.z;
      batch.s1Length[s] = p.side1Length, batch.s2Length[s] = p.side2Length;
    }
    const Vec3f d(u(rng), u(rng), u(rng));
    const Vec3f unit = Normalize3(d);
    const float o[4] = {u(rng), u(rng), u(rng), 1}, ud[4] = {unit.x, unit.y, unit.z, 0};
    float vx[4], vy[4], vz[4], sx[4], sy[4], sz[4];
    const VxUInt32 n = 1 + round % 4;
    int bv = TriangleBatchSimd::IntersectReceptorsBatch4(batch, n, o, ud, Length3(d), vx, vy, vz);
    int bs = TriangleBatchScalar::IntersectReceptorsBatch4(batch, n, o, ud, Length3(d), sx, sy, sz);
    for (int s = 0; s < 4; ++s) {
      const int m = 1 << s;
      if ((bv & m) && (bs & m)) {
        ++listed;
        EXPECT_NEAR(sx[s], vx[s], 1e-4f);
        EXPECT_NEAR(sy[s], vy[s], 1e-4f);
        EXPECT_NEAR(sz[s], vz[s], 1e-4f);
      } else if ((bv & m) != (bs & m)) {
        ++apart;
      }
    }
  }
  EXPECT_GT(listed, 300);
  EXPECT_LT(apart, listed / 100 + 2);
}

// The scene's edge search over the corner's one wedge edge (along z at the origin): its receptor
// lies in the bisecting plane x = y, on one side of the edge; of two segments crossing that plane
// at (0.5, 0.5, 2) and (-0.5, -0.5, 2), exactly one lists the edge, at that point. An empty scene
// lists nothing.
TEST(VxEdgeCollector, SceneSearchFindsTheCornersEdge) {
  World w;
  {
    Collector col(Vec3d(0, -1, 2), Vec3f(0, 2, 0));
    w.scene.SearchEdges(Vec3d(0, -1, 2), Vec3f(0, 2, 0), col);
    EXPECT_EQ(0u, col.GetEdges().Length());
  }
  VxGeometrySet* set = w.AddSet(CornerMesh());
  VxGeometryInstance* inst = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  const CVxDiffractionEdge* corner = nullptr;
  for (VxUInt32 i = 0; i < set->NumEdges(); ++i)
    if (std::fabs(set->Edge(i)->direction.z) > 0.999f && std::fabs(set->Edge(i)->start.x) < 1e-6f &&
        std::fabs(set->Edge(i)->start.y) < 1e-6f)
      corner = set->Edge(i);
  ASSERT_NE(nullptr, corner);
  int found = 0;
  for (float side : {0.5f, -0.5f}) {
    const Vec3d o(side + 0.5, side - 0.5, 2);
    const Vec3f d(-1, 1, 0);  // crosses x = y at (side, side, 2)
    Collector col(o, d);
    w.scene.SearchEdges(o, d, col);
    for (VxUInt32 i = 0; i < col.GetEdges().Length(); ++i) {
      const IntersectedEdge& e = col.GetEdges()[i];
      if (e.edgeInstance.edge != corner) continue;
      ++found;
      EXPECT_EQ(inst, e.edgeInstance.geometry);
      EXPECT_NEAR(side, e.point.x, 1e-5f);
      EXPECT_NEAR(side, e.point.y, 1e-5f);
      EXPECT_NEAR(2.0f, e.point.z, 1e-5f);
    }
  }
  EXPECT_EQ(1, found);
}
