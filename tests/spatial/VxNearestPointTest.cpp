// Nearest points on room geometry: the four-lane closest-point kernel against the scalar build
// and an exact-division reference, the batching of the query, which triangles take part, and the
// two calculators' distances, spreads and diffraction against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxTriangleBatch.h"
#include "spatial/rooms/VxRoomDistanceCalculators.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {
void Slot(VxTriangleBatch4& io_b, int in_s, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  const Vec3f* src[3] = {&a, &b, &c};
  float(*dst[3])[4][4] = {&io_b.v0, &io_b.v1, &io_b.v2};
  for (int k = 0; k < 3; ++k) VxTriangleBatch4::SetLane(*dst[k], in_s, src[k]->x, src[k]->y, src[k]->z);
}

// Counts the points handed over, with the batch size seen at each.
struct CountingCalc : public NearestPointToTriangle<CountingCalc, NoFilter> {
  explicit CountingCalc(const TBoundingBox<double>& in_box) : NearestPointToTriangle<CountingCalc, NoFilter>(in_box) {}
  std::vector<VxUInt32> batchSizes;
  std::vector<Vec3f> points;
  void OnBeginGeometryInstance() {}
  void OnEndGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f& in_p) {
    batchSizes.push_back(m_uNumTri);
    points.push_back(in_p);
    return false;
  }
};

TBoundingBox<double> PointBox(double x, double y, double z) {
  TBoundingBox<double> b;
  b.Update(Vec3d(x, y, z));
  return b;
}

// The wall x -5..5, y 0..4 at z = 0 (normal +z), with surface loss in_loss, placed once.
struct WallRoom {
  World w;
  VxGeometryInstance* inst = nullptr;
  explicit WallRoom(float in_loss, int in_numExtra = 0) {
    Mesh m;
    AddWall(m, 0.0f);
    for (int i = 0; i < in_numExtra; ++i) {  // small triangles far behind, all at z = -10
      VxUInt16 a = m.V(20.0f + 2 * i, 0, -10), b = m.V(21.0f + 2 * i, 0, -10), c = m.V(20.0f + 2 * i, 1, -10);
      m.T(a, b, c);
    }
    VxUInt16 s = m.Surface(in_loss);
    for (auto& t : m.tris) t.surface = s;
    m.diffraction = false;
    inst = w.Place(1, w.AddSet(m), Placement(Vec3d(0, 0, 0)));
  }
  template <class CALC>
  void Run(CALC& io_calc) {
    io_calc.BeginGeometryInstance(inst);
    const VxGeometrySet* set = inst->GetGeometrySet();
    for (VxUInt32 i = 0; i < set->numTris; ++i) io_calc.Add(&set->collisionTris[i]);
    io_calc.EndGeometryInstance();
    io_calc.FinalCheck();
  }
};
}  // namespace

// Random triangles and points: the vector build against the scalar build and against the exact
// scalar test, within the divisions' estimate error scaled by the geometry's size.
TEST(VxNearestPoint, KernelMatchesTheScalarBuildAndTheExactReference) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f);
  for (int round = 0; round < 3000; ++round) {
    VxTriangleBatch4 batch;
    Vec3f tri[4][3];
    for (int s = 0; s < 4; ++s) {
      for (int k = 0; k < 3; ++k) tri[s][k] = Vec3f(u(rng), u(rng), u(rng));
      Slot(batch, s, tri[s][0], tri[s][1], tri[s][2]);
    }
    const Vec3f p(u(rng) * 2, u(rng) * 2, u(rng) * 2);
    const float pp[4] = {p.x, p.y, p.z, 0};
    float vx[4], vy[4], vz[4], sx[4], sy[4], sz[4];
    TriangleBatchSimd::ClosestPointsBatch4(batch, pp, vx, vy, vz);
    TriangleBatchScalar::ClosestPointsBatch4(batch, pp, sx, sy, sz);
    for (int s = 0; s < 4; ++s) {
      const Vec3f ref = ClosestPointOnTriangle(p, tri[s][0], tri[s][1], tri[s][2]);
      EXPECT_NEAR(sx[s], vx[s], 2e-4f) << round << " " << s;
      EXPECT_NEAR(sy[s], vy[s], 2e-4f) << round << " " << s;
      EXPECT_NEAR(sz[s], vz[s], 2e-4f) << round << " " << s;
      // The distance to the exact nearest point agrees; the point itself may slide along a
      // nearly degenerate edge, the distance cannot.
      const float dRef = Length3(ref - p), dVec = Length3(Vec3f(vx[s], vy[s], vz[s]) - p);
      EXPECT_NEAR(dRef, dVec, 2e-4f) << round << " " << s;
    }
  }
}

// Hand-worked regions of the triangle (0,0,0), (2,0,0), (0,2,0); a point exactly at A lies in
// both the vertex-A and the edge-AB regions, and the vertex wins.
TEST(VxNearestPoint, RegionsOfOneTriangle) {
  struct Case {
    const char* name;
    Vec3f p, expected;
  };
  const Case cases[] = {
      {"at vertex A", Vec3f(0, 0, 0), Vec3f(0, 0, 0)},
      {"beyond A", Vec3f(-1, -1, 3), Vec3f(0, 0, 0)},
      {"beyond B", Vec3f(3, -1, 1), Vec3f(2, 0, 0)},
      {"beyond C", Vec3f(-0.5f, 3, -2), Vec3f(0, 2, 0)},
      {"off edge AB", Vec3f(1, -2, 0), Vec3f(1, 0, 0)},
      {"off edge AC", Vec3f(-3, 1.5f, 1), Vec3f(0, 1.5f, 0)},
      {"off edge BC", Vec3f(2, 2, 0), Vec3f(1, 1, 0)},
      {"above the face", Vec3f(0.5f, 0.5f, 7), Vec3f(0.5f, 0.5f, 0)},
  };
  for (const Case& c : cases) {
    VxTriangleBatch4 batch;
    for (int s = 0; s < 4; ++s) Slot(batch, s, Vec3f(0, 0, 0), Vec3f(2, 0, 0), Vec3f(0, 2, 0));
    const float pp[4] = {c.p.x, c.p.y, c.p.z, 0};
    float x[4], y[4], z[4];
    for (int simd = 0; simd < 2; ++simd) {
      if (simd)
        TriangleBatchSimd::ClosestPointsBatch4(batch, pp, x, y, z);
      else
        TriangleBatchScalar::ClosestPointsBatch4(batch, pp, x, y, z);
      EXPECT_NEAR(c.expected.x, x[1], 1e-5f) << c.name;
      EXPECT_NEAR(c.expected.y, y[1], 1e-5f) << c.name;
      EXPECT_NEAR(c.expected.z, z[1], 1e-5f) << c.name;
    }
  }
  // Exactly A, not a point of the edge near it.
  VxTriangleBatch4 batch;
  for (int s = 0; s < 4; ++s) Slot(batch, s, Vec3f(1, 1, 1), Vec3f(3, 1, 1), Vec3f(1, 3, 1));
  const float pa[4] = {1, 1, 1, 0};
  float x[4], y[4], z[4];
  TriangleBatchSimd::ClosestPointsBatch4(batch, pa, x, y, z);
  EXPECT_EQ(1.0f, x[0]);
  EXPECT_EQ(1.0f, y[0]);
  EXPECT_EQ(1.0f, z[0]);
}

// Five boundary triangles: a batch of four when the fourth comes, a batch of one at FinalCheck.
// Triangles whose loss is not exactly 0 never take part.
TEST(VxNearestPoint, BatchesOfFourThenTheRestAndOnlyLossZeroTriangles) {
  {
    WallRoom room(0.0f, 3);  // 2 wall triangles + 3 small ones
    CountingCalc calc(PointBox(0, 2, 1));
    calc.BeginGeometryInstance(room.inst);
    const VxGeometrySet* set = room.inst->GetGeometrySet();
    ASSERT_EQ(5u, set->numTris);
    for (VxUInt32 i = 0; i < 4; ++i) calc.Add(&set->collisionTris[i]);
    EXPECT_EQ((std::vector<VxUInt32>{4, 4, 4, 4}), calc.batchSizes);
    calc.Add(&set->collisionTris[4]);
    EXPECT_EQ(4u, calc.batchSizes.size());
    calc.EndGeometryInstance();
    EXPECT_EQ((std::vector<VxUInt32>{4, 4, 4, 4, 1}), calc.batchSizes);
    EXPECT_NEAR(0.0f, calc.points[0].x, 1e-5f);  // the wall below the point
    EXPECT_NEAR(0.0f, calc.points[0].z, 1e-5f);
  }
  for (float loss : {0.5f, 1.0f, std::nanf("")}) {
    WallRoom room(loss);
    CountingCalc calc(PointBox(0, 2, 1));
    room.Run(calc);
    EXPECT_TRUE(calc.points.empty()) << loss;
    DistanceToRoomZone<NoFilter> zone(PointBox(0, 2, 1));
    room.Run(zone);
    EXPECT_TRUE(zone.GetResults().IsEmpty()) << loss;
  }
}

// The distance-only calculator: a point 3 in front of the wall gives key 9 and distance 3; off
// the wall's corner (5, 4, 0) by (3, 0, 4) gives 5.
TEST(VxNearestPoint, DistanceToRoomZoneKeysBySquaredDistance) {
  WallRoom room(0.0f);
  struct Case {
    Vec3d p;
    float key;
    Vec3d nearest;
  };
  const Case cases[] = {{Vec3d(1, 2, 3), 9.0f, Vec3d(1, 2, 0)}, {Vec3d(8, 4, -4), 25.0f, Vec3d(5, 4, 0)}};
  for (const Case& c : cases) {
    DistanceToRoomZone<NoFilter> calc(PointBox(c.p.x, c.p.y, c.p.z));
    room.Run(calc);
    ASSERT_EQ(1u, calc.GetResults().Length());
    const auto& r = calc.GetResults()[0];
    EXPECT_NEAR(c.key, r.key, 1e-4f);
    EXPECT_NEAR(std::sqrt(c.key), r.Distance(), 1e-5f);
    EXPECT_NEAR(c.nearest.x, r.point.x, 1e-5);
    EXPECT_NEAR(c.nearest.y, r.point.y, 1e-5);
    EXPECT_NEAR(c.nearest.z, r.point.z, 1e-5);
  }
}

// Spread and diffraction: on the wall the spread is 0.5 (half the sphere); at height h in front
// of the wall's point (0, 2) the wall fills the solid angle of a rectangle of half-sides 5 and 2
// seen from above its centre, 4 asin(ab / sqrt((a² + h²)(b² + h²))); behind the wall nothing faces
// the point, the spread is 0 and the diffraction 0.5 - acos(cos) / π from the nearest point.
TEST(VxNearestPoint, SpreadAndDiffractionFromTheFacingSolidAngle) {
  WallRoom room(0.0f);
  auto spreadOf = [](double in_omega) { return std::sqrt(2.0 * in_omega / (4.0 * M_PI)) / 2.0; };
  {
    // On the wall's corner that both its triangles share, where each finds the corner itself
    // (no division): a point elsewhere on the wall is found through the divisions' estimates, a
    // hair beside itself on some processors, and then the wall's side it lies on is rounding's.
    RoomDistanceAndSpreadCalcaulator<NoFilter> calc(PointBox(5, 4, 0));
    room.Run(calc);
    ASSERT_EQ(1u, calc.GetResults().Length());
    EXPECT_NEAR(0.0f, calc.GetResults()[0].Distance(), 1e-6f);
    EXPECT_NEAR(0.5f, calc.GetResults()[0].spread, 1e-6f);
  }
  for (double h : {0.5, 1.0, 3.0}) {
    const double omega = 4.0 * std::asin(10.0 / std::sqrt((25.0 + h * h) * (4.0 + h * h)));
    RoomDistanceAndSpreadCalcaulator<NoFilter> calc(PointBox(0, 2, h));
    room.Run(calc);
    ASSERT_EQ(1u, calc.GetResults().Length());
    const auto& r = calc.GetResults()[0];
    EXPECT_NEAR(h, r.Distance(), 1e-5) << h;
    EXPECT_NEAR(spreadOf(omega), r.spread, 2e-4) << h;
    EXPECT_EQ(0.0f, r.diffraction) << h;
    EXPECT_NEAR(0.0f, r.point.z, 1e-6) << h;
  }
  struct Behind {
    Vec3d p;
    float diffraction;
  };
  const Behind behind[] = {{Vec3d(0, 2, -2), 0.5f}, {Vec3d(8, 2, -3), 0.25f}};
  for (const Behind& b : behind) {
    RoomDistanceAndSpreadCalcaulator<NoFilter> calc(PointBox(b.p.x, b.p.y, b.p.z));
    room.Run(calc);
    ASSERT_EQ(1u, calc.GetResults().Length());
    const auto& r = calc.GetResults()[0];
    EXPECT_EQ(0.0f, r.spread);
    EXPECT_NEAR(b.diffraction, r.diffraction, 1e-5f) << b.p.x;
    // The direction points at the nearest point.
    const Vec3d t = r.point - b.p;
    const double len = std::sqrt(t.Dot(t));
    EXPECT_NEAR(t.x / len, r.direction.x, 1e-5) << b.p.x;
    EXPECT_NEAR(t.z / len, r.direction.z, 1e-5) << b.p.x;
  }
}
