// Geometry instances, the triangle intersector and the occlusion counter, and scenes: transforms
// by floor plane, world boxes, hits against a double-precision reference, crossing counts for
// nested rooms, transition-triangle orientation, and scene indexing of moved instances.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <map>
#include <set>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxScene.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {

// Records every hit: triangle index and t.
struct HitRecorder : public TriangleIntersector<HitRecorder, NoFilter> {
  HitRecorder(const Vec3d& o, const Vec3f& d) : TriangleIntersector<HitRecorder, NoFilter>(o, d, NoFilter()) {}
  std::vector<std::pair<int, float>> hits;
  void OnBeginGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle* in_pTri, const Vec3f&, float in_t) {
    hits.emplace_back(in_pTri->pSet->GetTriIdx(in_pTri), in_t);
    return false;
  }
  void OnEndGeometryInstance() {}
  std::set<int> Triangles() const {
    std::set<int> s;
    for (auto& h : hits) s.insert(h.first);
    return s;
  }
};

struct InstanceCollector {
  std::vector<VxGeometryInstance*> found;
  bool Add(VxGeometryInstance* in_p) {
    found.push_back(in_p);
    return true;
  }
};

}  // namespace

TEST(VxGeometryInstance, FloorPlaneMapsLocalAxesToFrontSideAndUp) {
  // front = +x, up = +z, so side = up x front = +y.
  const Vec3f front(1, 0, 0), up(0, 0, 1), side(0, 1, 0);
  struct Case {
    int floor;
    Vec3f x, y, z;  // where local x, y, z go
  };
  const Case cases[] = {{0, side, up, front}, {1, front, side, up}, {2, up, front, side}};
  for (const Case& c : cases) {
    Transform t = Transform::CreateFromVectors(front, up, Vec3d(10, 20, 30), Vec3f(1, 1, 1), c.floor);
    const Vec3f axes[3] = {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1)};
    const Vec3f* expected[3] = {&c.x, &c.y, &c.z};
    for (int a = 0; a < 3; ++a) {
      Vec3f w = t.TransformVector(axes[a]);
      EXPECT_NEAR(expected[a]->x, w.x, 1e-6f) << c.floor << a;
      EXPECT_NEAR(expected[a]->y, w.y, 1e-6f) << c.floor << a;
      EXPECT_NEAR(expected[a]->z, w.z, 1e-6f) << c.floor << a;
    }
  }
  // Scale, rotation and position, and back: a rotated, stretched point against hand arithmetic.
  Transform t = Transform::CreateFromVectors(front, up, Vec3d(1000.5, -2, 3), Vec3f(2, 3, 4), 0);
  Vec3d w = t.TransformPosition(Vec3f(1, 1, 1));
  // local x (side, +y world) * 2, local y (up, +z) * 3, local z (front, +x) * 4.
  EXPECT_NEAR(1004.5, w.x, 1e-5);
  EXPECT_NEAR(0.0, w.y, 1e-5);
  EXPECT_NEAR(6.0, w.z, 1e-5);
  Vec3f back = t.InverseTransformPosition(w);
  EXPECT_NEAR(1.0f, back.x, 1e-5f);
  EXPECT_NEAR(1.0f, back.y, 1e-5f);
  EXPECT_NEAR(1.0f, back.z, 1e-5f);
}

TEST(VxGeometryInstance, AnInstanceOfASetWithoutBoxIsNeverIndexed) {
  World w;
  Mesh degenerate;
  degenerate.T(degenerate.V(0, 0, 0), degenerate.V(1, 0, 0), degenerate.V(2, 0, 0));  // skipped
  VxGeometrySet* empty = w.AddSet(degenerate);
  VxGeometryInstance* inst = w.Place(1, empty, Placement(Vec3d(0, 0, 0)));
  inst->UseAsRoom(10);
  w.scene.Index(inst);
  EXPECT_FALSE(inst->GetAABB().IsValid());
  EXPECT_TRUE(w.scene.GetInstanceIndex().IsEmpty());
  EXPECT_TRUE(w.scene.GetRoomIndex().IsEmpty());
  // The box of a placed set: eight transformed corners.
  Mesh plain = BoxMesh(1, 2, 3);
  plain.diffraction = false;  // edge receptors would widen the set's box
  VxGeometryInstance* box = w.Place(2, w.AddSet(plain), Placement(Vec3d(5, 0, 0), {1, 0, 0}, {0, 1, 0}));
  RTRect<double> aabb = box->GetAABB();
  // front +x, up +y: local z goes to +x, local x to side = up x front = -z.
  EXPECT_NEAR(5.0, aabb.m_min.x, 1e-5);
  EXPECT_NEAR(8.0, aabb.m_max.x, 1e-5);
  EXPECT_NEAR(-1.0, aabb.m_min.z, 1e-5);
  EXPECT_NEAR(0.0, aabb.m_max.z, 1e-5);
  EXPECT_NEAR(2.0, aabb.m_max.y, 1e-5);
}

// The 2 x 2 square in z = 0 made of triangles 0 (0,0)-(2,0)-(2,2) and 1 (0,0)-(2,2)-(0,2), their
// shared edge the diagonal.
TEST(VxTriangleIntersector, TouchingSharedEdgesAndParallelRays) {
  World w;
  Mesh m;
  VxUInt16 a = m.V(0, 0, 0), b = m.V(2, 0, 0), c = m.V(2, 2, 0), d = m.V(0, 2, 0);
  m.Quad(a, b, c, d);
  VxGeometryInstance* inst = w.Place(1, w.AddSet(m), Placement(Vec3d(0, 0, 0)));
  struct Case {
    const char* name;
    Vec3d origin;
    Vec3f dir;
    std::set<int> tris;
  };
  const Case cases[] = {
      {"starts on triangle 0", Vec3d(1.5, 0.5, 0), Vec3f(0, 0, 1), {0}},
      {"through the shared diagonal", Vec3d(1, 1, -1), Vec3f(0, 0, 2), {0, 1}},
      {"through a corner shared by both", Vec3d(2, 2, 1), Vec3f(0, 0, -2), {0, 1}},
      {"ends on triangle 1", Vec3d(0.5, 1.5, 1), Vec3f(0, 0, -1), {1}},
      {"stops short", Vec3d(0.5, 1.5, 1), Vec3f(0, 0, -0.999f), {}},
      {"in the plane, parallel", Vec3d(-1, 1, 0), Vec3f(4, 0, 0), {}},
      {"beside the square", Vec3d(2.5, 1, 1), Vec3f(0, 0, -2), {}},
  };
  for (const Case& cs : cases) {
    HitRecorder r(cs.origin, cs.dir);
    r.SearchInstance(inst);
    EXPECT_EQ(cs.tris, r.Triangles()) << cs.name;
    EXPECT_EQ(cs.tris.size(), r.hits.size()) << cs.name;
  }
}

// Random segments against a random triangle soup, each hit compared with a double-precision
// Möller-Trumbore reference. Cases within 1e-4 of an edge or of the segment's ends are left out:
// there single and double precision may rightly disagree.
TEST(VxTriangleIntersector, HitsAgreeWithADoublePrecisionReference) {
  World w;
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-5.0f, 5.0f);
  Mesh m;
  const int kTris = 300;
  for (int i = 0; i < kTris; ++i) m.T(m.V(u(rng), u(rng), u(rng)), m.V(u(rng), u(rng), u(rng)), m.V(u(rng), u(rng), u(rng)));
  VxGeometrySet* set = w.AddSet(m);
  VxGeometryInstance* inst = w.Place(1, set, Placement(Vec3d(100, -50, 25), {0.6f, 0, 0.8f}, {0, 1, 0}, {1.5f, 0.5f, 2}));
  int compared = 0, hitsSeen = 0;
  for (int q = 0; q < 400; ++q) {
    Vec3f lo(u(rng), u(rng), u(rng)), ld(u(rng) * 2, u(rng) * 2, u(rng) * 2);
    Vec3d worldO = inst->LocalToWorldPosition(lo);
    Vec3f worldD = inst->LocalToWorldVector(ld);
    HitRecorder r(worldO, worldD);
    r.SearchInstance(inst);
    std::map<int, float> got;
    for (auto& h : r.hits) got[h.first] = h.second;
    for (int i = 0; i < kTris; ++i) {
      const VxTriangle& t = m.tris[i];
      auto P = [&](VxUInt16 k) { return Vec3d(m.verts[k].X, m.verts[k].Y, m.verts[k].Z); };
      Vec3d A = P(t.point0), B = P(t.point1), C = P(t.point2);
      Vec3d O(lo.x, lo.y, lo.z), D(ld.x, ld.y, ld.z);
      Vec3d e1 = B - A, e2 = C - A, p = D.Cross(e2);
      double det = e1.Dot(p);
      if (std::fabs(det) < 1e-9) continue;
      Vec3d s = O - A;
      double bu = s.Dot(p) / det;
      Vec3d qv = s.Cross(e1);
      double bv = D.Dot(qv) / det;
      double tt = e2.Dot(qv) / det;
      double margin = std::min(std::min(bu, bv), 1.0 - bu - bv);
      if (std::fabs(margin) < 1e-4 || std::fabs(tt) < 1e-4 || std::fabs(tt - 1.0) < 1e-4) continue;
      bool refHit = margin > 0 && tt > 0 && tt < 1;
      ++compared;
      EXPECT_EQ(refHit, got.count(i) == 1) << q << " " << i;
      if (refHit && got.count(i)) {
        ++hitsSeen;
        EXPECT_NEAR(tt, got[i], 1e-4 * std::max(1.0, tt)) << q << " " << i;
      }
    }
  }
  EXPECT_GT(compared, 100000);
  EXPECT_GT(hitsSeen, 500);
}

namespace {
// Runs the occlusion counter over the scene's room tree, as a room query does.
template <class COUNTER>
void CountRooms(const VxScene& in_scene, COUNTER& io_counter, const Vec3d& in_o, const Vec3f& in_d) {
  in_scene.SearchRooms(in_o, in_d, io_counter);
}
}  // namespace

TEST(VxOcclusionCounter, NestedRoomsGiveTheHigherPriorityAndBothRoomIDs) {
  World w;
  VxGeometryInstance* outer = w.Place(1, w.AddSet(BoxMesh(10, 10, 10)), Placement(Vec3d(0, 0, 0)));
  VxGeometryInstance* inner = w.Place(2, w.AddSet(BoxMesh(2, 2, 2)), Placement(Vec3d(4, 4, 4)));
  outer->SetDescribedRoomID(VxRoomID(500));
  inner->SetDescribedRoomID(VxRoomID(600));
  struct Case {
    VxUInt32 outerPriority, innerPriority;
    Vec3d point;
    const VxGeometryInstance* expected;
    size_t rooms;
  };
  // Points off the faces' diagonals: a ray through a diagonal crosses both its triangles.
  const Case cases[] = {
      {50, 100, Vec3d(5.3, 4.6, 5.2), inner, 2},
      {100, 50, Vec3d(5.3, 4.6, 5.2), outer, 2},
      {50, 100, Vec3d(1.3, 1.7, 2.1), outer, 1},     // in the outer room only
      {50, 100, Vec3d(-1, 5.3, 5.7), nullptr, 0},    // outdoors
      {100, 100, Vec3d(5.3, 4.6, 4.5), inner, 2},    // equal priority: the nearer last crossing
  };
  for (const Case& c : cases) {
    outer->UseAsRoom(c.outerPriority);
    inner->UseAsRoom(c.innerPriority);
    w.scene.Index(outer);
    w.scene.Index(inner);
    for (Vec3f dir : {Vec3f(0, 0, 1), Vec3f(0.3f, -0.7f, 0.2f), Vec3f(-1, 0, 0)}) {
      OcclusionCounter<> counter(c.point, dir);
      CountRooms(w.scene, counter, c.point, dir);
      EXPECT_EQ(c.expected, counter.GetInnerGeometryInstance()) << c.point.x << " " << dir.x;
      EXPECT_EQ(c.expected != nullptr, counter.IsInside());
      EXPECT_EQ(c.rooms, counter.GetAllContainingRooms().Length());
    }
  }
  // A priority-0 instance containing the point is listed among the containing rooms but never
  // becomes the inner one (it is not in the room tree: offered by hand).
  inner->UseAsRoom(0);
  OcclusionCounter<> counter(Vec3d(5.3, 4.6, 5.2), Vec3f(0, 0, 1));
  counter.SearchInstance(inner);
  EXPECT_FALSE(counter.IsInside());
  ASSERT_EQ(1u, counter.GetAllContainingRooms().Length());
  EXPECT_EQ(VxRoomID(600), counter.GetAllContainingRooms()[0]);
}

// The lid of a room box is transparent (transmission loss 0) and wound so that its normal faces
// into the room; making the instance a room turns it outward once. Priority 0 changes nothing.
TEST(VxGeometryInstance, InwardTransitionTrianglesFlipOnce) {
  World w;
  Mesh probe;
  VxUInt16 clear = probe.Surface(0.0f);
  const VxUInt16 faces[6] = {VX_SPATIAL_INVALID_INDEX, VX_SPATIAL_INVALID_INDEX, VX_SPATIAL_INVALID_INDEX,
                             VX_SPATIAL_INVALID_INDEX, clear, clear};
  Mesh m = BoxMesh(2, 2, 2, faces);
  m.surfs = probe.surfs;
  // Wind the z = 2 lid inward (normal -z); the z = 0 floor stays outward (normal -z).
  for (int k = 10; k < 12; ++k) std::swap(m.tris[k].point1, m.tris[k].point2);
  VxGeometrySet* set = w.AddSet(m);
  VxGeometryInstance* inst = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  auto lidZ = [&] { return std::make_pair(set->collisionTris[10].normal.z, set->collisionTris[11].normal.z); };
  auto floorZ = [&] { return std::make_pair(set->collisionTris[8].normal.z, set->collisionTris[9].normal.z); };
  EXPECT_FLOAT_EQ(-1.0f, lidZ().first);
  inst->UseAsRoom(0);
  EXPECT_FLOAT_EQ(-1.0f, lidZ().first);
  for (int round = 0; round < 2; ++round) {
    inst->UseAsRoom(20);
    EXPECT_FLOAT_EQ(1.0f, lidZ().first) << round;
    EXPECT_FLOAT_EQ(1.0f, lidZ().second) << round;
    EXPECT_FLOAT_EQ(-1.0f, floorZ().first) << round;
    EXPECT_FLOAT_EQ(-1.0f, floorZ().second) << round;
  }
}

// An instance keeps the box it was indexed with: moving it and indexing again removes the old
// entry, and deleting it leaves nothing behind in the trees. Forty neighbours near the old place
// give the trees internal nodes, so that a removal is steered by the box it is given.
TEST(VxScene, AMovedInstanceLeavesNoEntryAtItsOldPlace) {
  World w;
  VxGeometrySet* box = w.AddSet(BoxMesh(1, 1, 1));
  for (int i = 0; i < 40; ++i) {
    VxGeometryInstance* n = w.Place(100 + i, box, Placement(Vec3d(2.0 * (i % 8), 3.0 + 2.0 * (i / 8), 0)));
    n->UseAsRoom(1);
    w.scene.Index(n);
  }
  VxGeometryInstance* inst = w.Place(7, box, Placement(Vec3d(0, 0, 0)));
  inst->UseAsRoom(5);
  w.scene.Index(inst);
  auto foundAt = [&](const VxScene::InstanceTree& in_tree, double x) {
    InstanceCollector c;
    in_tree.Search(RTRect<double>(Vec3d(x + 0.4, 0.4, 0.4), Vec3d(x + 0.6, 0.6, 0.6)), c);
    return c.found.size();
  };
  ASSERT_EQ(1u, foundAt(w.scene.GetInstanceIndex(), 0));
  inst->SetParams(Placement(Vec3d(50, 0, 0)));
  w.scene.Index(inst);
  ASSERT_EQ(1, w.scene.GetInstanceIndex().Root()->m_level);
  EXPECT_EQ(0u, foundAt(w.scene.GetInstanceIndex(), 0));
  EXPECT_EQ(0u, foundAt(w.scene.GetRoomIndex(), 0));
  EXPECT_EQ(1u, foundAt(w.scene.GetInstanceIndex(), 50));
  EXPECT_EQ(1u, foundAt(w.scene.GetRoomIndex(), 50));
  inst->SetParams(Placement(Vec3d(90, 0, 0)));  // moved again, not re-indexed before deletion
  EXPECT_EQ(VX_Success, w.scene.RemoveAndDeleteGeometryInstance(VxSpatialAudioID(7)));
  EXPECT_EQ(0u, foundAt(w.scene.GetInstanceIndex(), 50));
  EXPECT_EQ(0u, foundAt(w.scene.GetRoomIndex(), 50));
  InstanceCollector all;
  w.scene.GetInstanceIndex().Search(RTRect<double>(Vec3d(-1e3, -1e3, -1e3), Vec3d(1e3, 1e3, 1e3)), all);
  EXPECT_EQ(40u, all.found.size());
  EXPECT_EQ(VX_IDNotFound, w.scene.RemoveAndDeleteGeometryInstance(VxSpatialAudioID(7)));
}

TEST(VxScene, MergeMovesEveryInstanceAndMarksBothScenes) {
  World w;
  VxGeometrySet* box = w.AddSet(BoxMesh(1, 1, 1));
  VxScene other;
  ASSERT_EQ(VX_Success, other.Init());
  for (VxUInt64 id = 1; id <= 5; ++id) {
    VxGeometryInstance* inst = other.AddGeometryInstance(VxSpatialAudioID(id), box);
    inst->SetParams(Placement(Vec3d(3.0 * id, 0, 0)));
    other.Index(inst);
  }
  EXPECT_EQ(other.AddGeometryInstance(VxSpatialAudioID(3), box), other.Exists(VxSpatialAudioID(3)));
  other.ResetState();
  w.scene.ResetState();
  EXPECT_EQ(VX_Success, w.scene.MergeScene(&other));
  EXPECT_TRUE(other.IsUnused());
  EXPECT_TRUE(other.GetInstanceIndex().IsEmpty());
  EXPECT_TRUE(other.GetState() & VxScene::State_InstanceRemoved);
  EXPECT_TRUE(w.scene.GetState() & VxScene::State_InstanceAdded);
  EXPECT_EQ(5u, w.scene.GetGeometryInstances().Length());
  InstanceCollector c;
  w.scene.GetInstanceIndex().Search(RTRect<double>(Vec3d(-100, -100, -100), Vec3d(100, 100, 100)), c);
  EXPECT_EQ(5u, c.found.size());
  for (VxGeometryInstance* p : c.found) EXPECT_EQ(&w.scene, p->GetScene());
  other.Term();
}
