// Stochastic rays and their collections: hashes against FNV-1 written out here, which chains are
// the same path, duplicate counting, child rays and their length limit, images through planes
// and edges, and the discovery counters, on the shoebox's planes and edges placed twice.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/paths/VxStochasticRay.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {
VxUInt32 Fnv1(const std::vector<unsigned char>& in_bytes) {
  VxUInt32 h = 0x811C9DC5u;
  for (unsigned char b : in_bytes) h = (h * 0x01000193u) ^ b;
  return h;
}
template <class T>
void Append(std::vector<unsigned char>& io_bytes, const T& in_value) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&in_value);
  io_bytes.insert(io_bytes.end(), p, p + sizeof(T));
}

struct Shoebox {
  World w;
  VxGeometrySet* set = nullptr;
  VxGeometryInstance* a = nullptr;
  VxGeometryInstance* b = nullptr;
  Shoebox() {
    set = w.AddSet(ShoeboxMesh());
    a = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
    b = w.Place(2, set, Placement(Vec3d(20, 0, 0)));
  }
  // The ray through the given planes of one instance, hit points offset by in_shift.
  VxStochasticRay Through(std::initializer_list<int> in_planes, const VxGeometryInstance* in_pInst, float in_shift = 0) {
    StochasticRayCollection c;
    VxStochasticRay ray;
    for (int p : in_planes) {
      VxStochasticRay next;
      EXPECT_TRUE(c.ComputeRay(ray, Vec3d(1, 1, 1), Vec3f(1, 0, 0), set->Plane(p), in_pInst, Vec3f(in_shift, 1, 1), next));
      ray = next;
    }
    return ray;
  }
};
}  // namespace

TEST(VxStochasticRay, HashesAndWhichChainsAreTheSamePath) {
  Shoebox s;
  VxStochasticRay empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_TRUE(empty.IsDirectDiffractionPath());
  EXPECT_EQ(0x811C9DC5u, empty.ComputeHash());

  VxStochasticRay r1 = s.Through({0, 2}, s.a, 0.0f);
  VxStochasticRay r2 = s.Through({0, 2}, s.a, 3.0f);  // other hit points
  VxStochasticRay swapped = s.Through({2, 0}, s.a);
  VxStochasticRay placedElsewhere = s.Through({0, 2}, s.b);
  std::vector<unsigned char> bytes;
  for (int p : {0, 2}) {
    Append(bytes, s.set->Plane(p)->PathID());
    Append(bytes, VxUInt64(1));
  }
  EXPECT_EQ(Fnv1(bytes), r1.ComputeHash());
  EXPECT_EQ(r1.ComputeHash(), r2.ComputeHash());
  EXPECT_NE(r1.ComputeHash(), swapped.ComputeHash());
  EXPECT_NE(r1.ComputeHash(), placedElsewhere.ComputeHash());
  EXPECT_TRUE(r1.IsValid());
  EXPECT_FALSE(r1.IsDirectDiffractionPath());

  StochasticRayCollection c;
  ASSERT_NE(nullptr, c.AddRay(r1));
  EXPECT_TRUE(SearchStochasticPath(c, r2));
  EXPECT_FALSE(SearchStochasticPath(c, swapped));
  EXPECT_TRUE(c.Exists(r2));
  EXPECT_FALSE(c.Exists(swapped));

  // An edge source and a reflector source of one instance are never equal; two edge sources of
  // one edge are, whatever their zones and points.
  StochasticSource plane, edge, sameEdge;
  plane.setReflector(s.set->Plane(0), s.a, Vec3f(0, 1, 1));
  edge.setDiffractionEdge(s.set->Edge(0), s.a, 0, Vec3f(0, 0, 1));
  sameEdge.setDiffractionEdge(s.set->Edge(0), s.a, 1, Vec3f(0, 0, 3));
  EXPECT_TRUE(plane != edge);
  EXPECT_TRUE(edge != plane);
  EXPECT_FALSE(edge != sameEdge);
  EXPECT_EQ(s.set->Edge(0), edge.getEdgeInstance().edge);
  EXPECT_EQ(s.a, edge.getEdgeInstance().geometry);
}

TEST(VxStochasticRayCollection, DuplicatesAreCountedAndRemovalsKeepTheRest) {
  Shoebox s;
  StochasticRayCollection c;
  VxStochasticRay r = s.Through({1}, s.a);
  VxStochasticRay other = s.Through({3}, s.a);
  ASSERT_NE(nullptr, c.AddRay(r));
  ASSERT_NE(nullptr, c.AddRay(r));
  ASSERT_NE(nullptr, c.AddRay(other));
  EXPECT_EQ(3u, c.Length());
  StochasticRayCollection::Iterator it = c.Begin();
  it = c.RemoveRaySwap(it);  // the last ray (other) moves into place 0
  EXPECT_EQ(2u, c.Length());
  EXPECT_TRUE(c.Exists(r));
  EXPECT_TRUE(c.Exists(other));
  EXPECT_EQ(other.ComputeHash(), it->ComputeHash());
  it = c.RemoveRaySwap(it);
  EXPECT_FALSE(c.Exists(other));
  EXPECT_TRUE(c.Exists(r));

  // The discovery ratio: 1 before any reset and after a reset while empty; then modified rays
  // over the rays at the reset.
  StochasticRayCollection d;
  EXPECT_EQ(1.0f, d.GetRayDiscoveryRatio());
  d.ResetRayDiscoveryRatio();
  EXPECT_EQ(1.0f, d.GetRayDiscoveryRatio());
  for (int p = 0; p < 4; ++p) ASSERT_NE(nullptr, d.AddRay(s.Through({p}, s.a)));
  d.ResetRayDiscoveryRatio();
  d.AddRay(s.Through({4}, s.a));
  StochasticRayCollection::Iterator first = d.Begin();
  d.RemoveRaySwap(first);
  EXPECT_EQ(0.5f, d.GetRayDiscoveryRatio());

  d.Clear(true);
  EXPECT_EQ(0u, d.Length());
  EXPECT_FALSE(d.Exists(s.Through({0}, s.a)));
  EXPECT_EQ(1.0f, d.GetRayDiscoveryRatio());
}

TEST(VxStochasticRayCollection, EdgeDiscoveryCountdown) {
  StochasticRayCollection c;
  EXPECT_TRUE(c.EdgeDiscovered());
  EXPECT_TRUE(c.DecrementEdgeDiscoveryFames());  // 3 -> 2
  c.SetNbOfDiscoveredEdges(0);                   // stays at 2
  EXPECT_TRUE(c.DecrementEdgeDiscoveryFames());
  EXPECT_TRUE(c.DecrementEdgeDiscoveryFames());
  EXPECT_FALSE(c.DecrementEdgeDiscoveryFames());
  EXPECT_FALSE(c.EdgeDiscovered());
  c.SetNbOfDiscoveredEdges(5);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.DecrementEdgeDiscoveryFames()) << i;
  EXPECT_FALSE(c.DecrementEdgeDiscoveryFames());
}

// Child rays copy the parent's chain and add one source; eight sources fill a path record, and
// a ninth is refused. The parent and the collection stay as they were.
TEST(VxStochasticRayCollection, ChildRaysAndTheirLengthLimit) {
  Shoebox s;
  StochasticRayCollection c;
  VxStochasticRay ray;
  for (VxUInt32 i = 0; i < VX_MAX_STOCHASTIC_SOURCES; ++i) {
    VxStochasticRay next;
    const bool bEdge = i % 2 == 1;
    const bool ok = bEdge ? c.ComputeRay(ray, Vec3d(i, 0, 0), Vec3f(0, 1, 0), s.set->Edge(i), s.a, 1, Vec3f(), next)
                          : c.ComputeRay(ray, Vec3d(i, 0, 0), Vec3f(0, 1, 0), s.set->Plane(i % 6), s.a, Vec3f(), next);
    ASSERT_TRUE(ok) << i;
    EXPECT_EQ(i + 1, next.NumSources());
    EXPECT_EQ(double(i), next.m_rayOrigin.x);
    EXPECT_EQ(bEdge, next.Source(i).isEdgeSource());
    ray = next;
  }
  VxStochasticRay ninth;
  EXPECT_FALSE(c.ComputeRay(ray, Vec3d(9, 0, 0), Vec3f(0, 1, 0), s.set->Plane(0), s.a, Vec3f(), ninth));
  EXPECT_EQ(VX_MAX_STOCHASTIC_SOURCES, ray.NumSources());
  EXPECT_EQ(0u, c.Length());
}

// Images: the floor's mirror image of the emitter (7, 2, 1.5) is (7, 2, -1.5); a point on the
// plane is its own image; an edge source gives its diffraction point.
TEST(VxStochasticRay, ImagesThroughPlanesAndEdges) {
  Shoebox s;
  const VxImageSourcePlane* floor = nullptr;
  for (VxUInt32 i = 0; i < s.set->NumPlanes(); ++i)
    if (std::fabs(s.set->Plane(i)->Normal().z) > 0.999f && std::fabs(s.set->Plane(i)->Offset()) < 1e-6f)
      floor = s.set->Plane(i);
  ASSERT_NE(nullptr, floor);
  StochasticSource src;
  src.setReflector(floor, s.a, Vec3f(7, 2, 0));
  Vec3f image;
  ASSERT_TRUE(src.ComputeImage(Vec3f(2, 3, 1.2f), Vec3f(7, 2, 1.5f), Vec3f(7, 2, 1.5f), image));
  EXPECT_NEAR(7.0f, image.x, 1e-6f);
  EXPECT_NEAR(2.0f, image.y, 1e-6f);
  EXPECT_NEAR(-1.5f, image.z, 1e-6f);
  ASSERT_TRUE(src.ComputeImage(Vec3f(), Vec3f(), Vec3f(4, 5, 0), image));
  EXPECT_EQ(4.0f, image.x);
  EXPECT_EQ(0.0f, image.z);
  // The shoebox's vertical edge at (10, 6): a point on each side at equal distance, heights 1 and
  // 3, diffract halfway up, at z = 2.
  const CVxDiffractionEdge* corner = nullptr;
  for (VxUInt32 i = 0; i < s.set->NumEdges(); ++i) {
    const CVxDiffractionEdge* e = s.set->Edge(i);
    if (std::fabs(e->direction.z) > 0.999f && std::fabs(e->start.x - 10) < 1e-5f && std::fabs(e->start.y - 6) < 1e-5f)
      corner = e;
  }
  ASSERT_NE(nullptr, corner);
  StochasticSource edgeSrc;
  edgeSrc.setDiffractionEdge(corner, s.a, 0, Vec3f(10, 6, 2));
  ASSERT_TRUE(edgeSrc.ComputeImage(Vec3f(11, 5, 1), Vec3f(9, 7, 3), Vec3f(), image));
  EXPECT_NEAR(10.0f, image.x, 1e-5f);
  EXPECT_NEAR(6.0f, image.y, 1e-5f);
  EXPECT_NEAR(2.0f, image.z, 1e-5f);
}

// Diffraction rays for display: a child copies its parent's polyline and appends its own origin;
// beyond eight positions the record takes memory and keeps them all.
TEST(VxDiffractionRayCollection, ChildrenExtendTheirParentsPolyline) {
  ScopedMemoryMgr mem;
  VxDiffractionRayCollection rays;
  VxDiffractionRay* root = rays.AddRay(Vec3d(0, 0, 0), Vec3f(1, 0, 0), nullptr);
  ASSERT_NE(nullptr, root);
  VxDiffractionRay parent;
  parent.Copy(*root);
  for (int i = 1; i <= 9; ++i) {
    VxDiffractionRay* child = rays.AddRay(Vec3d(i, 0, 0), Vec3f(0, 1, 0), &parent);
    ASSERT_NE(nullptr, child);
    parent.Copy(*child);
  }
  EXPECT_EQ(10u, rays.Length());
  const VxDiffractionRay& last = rays[9];
  ASSERT_EQ(10u, last.GetPositions().Length());
  for (VxUInt32 i = 0; i < 10; ++i) EXPECT_EQ(double(i), last.GetPositions()[i].x);
  EXPECT_EQ(9.0, last.GetOrigin().x);
  EXPECT_EQ(1.0f, last.GetDirection().y);
  EXPECT_EQ(1u, rays[0].GetPositions().Length());
}
