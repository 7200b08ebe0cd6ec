// The stochastic ray engine: casting (counts, orders, the reflection step's lengths, cleaning,
// visible edges) and validation (statuses by occluder place, refused chains), with the image
// sources of a shoebox room and the diffraction path of a plate checked against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/paths/VxEdgePathSearch.h"
#include "spatial/paths/VxStochasticReflectionEngine.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

// Reaches the engine's internal steps.
class CVxStochasticReflectionEngineTestPeer {
 public:
  static void CleanRays(CVxStochasticReflectionEngine& e, const Vec3d& o, StochasticRayCollection& r) {
    e.CleanRays(o, r);
  }
  static void FastEdgeProcessing(CVxStochasticReflectionEngine& e, RayGenerator& g, float remaining, float weight,
                                 const Vec3d& origin, const Vec3f& v, const VxEdgeInstance& edge, int zone,
                                 const Vec3f& p, const VxEdgeInstance* prevEdge, const Vec3f* prevDir,
                                 StochasticRayCollection& rays, VxDiffractionRayCollection* diffRays) {
    CVxStochasticReflectionEngine::RayTracingParameters params(g);
    params.reflectionsAllowed = false;
    params.diffractionAllowed = true;
    params.reflectionOrder = 1;
    params.diffractionDepth = prevEdge ? 2 : 1;
    params.remainingLength = remaining;
    params.diffractionWeight = weight;
    const VxStochasticRay parent;
    const VxDiffractionRay parentDiff;
    e.FastEdgeProcessing(params, origin, v, edge, zone, p, prevEdge, prevDir, rays, diffRays, parent, parentDiff);
  }
  static bool Extend(CVxStochasticReflectionEngine& e, int status, CVxStochasticReflectionEngine::EmitterInfo& info,
                     const VxEdgeInstance& edge, int zone, const Vec3d& origin, const Vec3d& d, const Vec3d& x,
                     VxStochasticRay& ray) {
    VxReflectionPath path;
    return e.ExtendReflectionWithDiffraction((CVxStochasticReflectionEngine::ValidationStatus)status, info, edge, zone,
                                             origin, d, x, path, ray);
  }
};

namespace {
typedef CVxStochasticReflectionEngine Engine;

// A generator that casts one fixed direction and draws fixed weights.
class FixedGenerator : public RayGenerator {
 public:
  explicit FixedGenerator(const Vec3f& in_dir, float in_weight = 0.5f) : dir(in_dir), weight(in_weight) {}
  void initialize() override {}
  Vec3f NextPrimaryRay() override { return dir; }
  float NextDiffractionWeight() override { return weight; }
  Vec3f dir;
  float weight;
};

double Dist(const Vec3d& a, const Vec3d& b) {
  const Vec3d d = a - b;
  return std::sqrt(d.Dot(d));
}

struct ShoeboxRoom {
  World w;
  VxGeometrySet* set = nullptr;
  VxGeometryInstance* inst = nullptr;
  ShoeboxRoom() {
    set = w.AddSet(ShoeboxMesh());
    inst = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  }
};

// Every valid path of the collection's rays for one emitter and listener.
std::vector<VxReflectionPath> ValidPaths(const Engine& in_engine, const StochasticRayCollection& in_rays,
                                         const Vec3d& in_emitter, const Vec3d& in_listener) {
  std::vector<VxReflectionPath> out;
  for (VxUInt32 i = 0; i < in_rays.Length(); ++i) {
    VxReflectionPath path;
    if (in_engine.ValidatePath(in_emitter, in_listener, in_rays[i], path) == Engine::Status_Valid) out.push_back(path);
  }
  return out;
}

// The image sources of a box room [0, sx] x [0, sy] x [0, sz] up to the second order, mirrored
// by hand: each first-order image, then each distinct image of an image through another wall.
std::vector<Vec3d> BoxImages(const Vec3d& e, const double size[3], int in_order) {
  auto mirror = [&](const Vec3d& p, int wall) {
    Vec3d q = p;
    const int axis = wall / 2;
    const double plane = (wall & 1) ? size[axis] : 0.0;
    double* c = axis == 0 ? &q.x : (axis == 1 ? &q.y : &q.z);
    *c = 2.0 * plane - *c;
    return q;
  };
  std::vector<Vec3d> first, out;
  for (int w = 0; w < 6; ++w) first.push_back(mirror(e, w));
  if (in_order == 1) return first;
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) {
      if (a == b) continue;
      const Vec3d q = mirror(first[a], b);
      bool bDup = false;
      for (const Vec3d& o : out) bDup = bDup || Dist(o, q) < 1e-9;
      bool bSelf = Dist(q, e) < 1e-9;  // the same axis twice on one wall pair cannot happen (a != b)
      if (!bDup && !bSelf) out.push_back(q);
    }
  return out;
}
}  // namespace

TEST(VxStochasticEngine, ConstructorClampsOrders) {
  Engine e(10, 9, 20, 100.0f, 10.0f, 10.0f);
  EXPECT_EQ(4u, e.GetMaxReflectionOrder());
  EXPECT_EQ(8u, e.GetMaxDiffractionOrder());
  e.SetOrderOfDiffraction(12);
  EXPECT_EQ(8u, e.GetMaxDiffractionOrder());
  Engine f(10, 3, 2, 100.0f, 10.0f, 10.0f);
  EXPECT_EQ(3u, f.GetMaxReflectionOrder());
  EXPECT_EQ(2u, f.GetMaxDiffractionOrder());
}

TEST(VxStochasticEngine, CastsOneRayMoreThanAskedAndStoresNothingWithoutOrders) {
  ShoeboxRoom room;
  StochasticRayCollection rays;
  StochasticRayGenerator gen(rays.GetRandomState());
  Engine e(10, 0, 0, 100.0f, 10.0f, 10.0f);
  e.Compute(Vec3d(2, 3, 1.2), &room.w.scene, rays, nullptr, gen);
  EXPECT_EQ(11u, rays.GetNbCastedRays());
  EXPECT_EQ(0u, rays.Length());  // traced, nothing kept
  e.Compute(Vec3d(2, 3, 1.2), &room.w.scene, rays, nullptr, gen);
  EXPECT_EQ(22u, rays.GetNbCastedRays());
}

TEST(VxStochasticEngine, CastingInAnotherSceneClearsTheCollection) {
  ShoeboxRoom room;
  World other;
  VxGeometrySet* s2 = other.AddSet(ShoeboxMesh());
  other.Place(5, s2, Placement(Vec3d(0, 0, 0)));
  StochasticRayCollection rays;
  StochasticRayGenerator gen(rays.GetRandomState());
  Engine e(50, 1, 0, 100.0f, 20.0f, 0.0f);
  e.Compute(Vec3d(2, 3, 1.2), &room.w.scene, rays, nullptr, gen);
  ASSERT_GT(rays.Length(), 0u);
  for (VxUInt32 i = 0; i < rays.Length(); ++i) EXPECT_EQ(room.inst, rays[i].Source(0).getGeometryInstance());
  e.Compute(Vec3d(2, 3, 1.2), &other.scene, rays, nullptr, gen);
  EXPECT_EQ(&other.scene, rays.GetScene());
  EXPECT_EQ(51u, rays.GetNbCastedRays());  // counted from the clear
  for (VxUInt32 i = 0; i < rays.Length(); ++i) EXPECT_NE(room.inst, rays[i].Source(0).getGeometryInstance());
}

// A wall met head-on at distance 3 with 10 left: the reflection point moves 0.001 back towards
// the origin, so 7.001 remain; the stored segment is the rest clamped to the reflection length.
TEST(VxStochasticEngine, HeadOnReflectionLengths) {
  struct Row {
    float reflectionRayLength;
    float segment;
  } rows[] = {{5.0f, 5.0f}, {8.0f, 7.001f}};
  for (const Row& r : rows) {
    World w;
    Mesh m;
    AddWall(m, 3.0f);
    w.Place(1, w.AddSet(m), Placement(Vec3d(0, 0, 0)));
    StochasticRayCollection rays;
    FixedGenerator gen(Vec3f(0, 0, 1));
    Engine e(0, 1, 0, 10.0f, r.reflectionRayLength, 0.0f);
    e.Compute(Vec3d(0, 2, 0), &w.scene, rays, nullptr, gen);
    EXPECT_EQ(1u, rays.GetNbCastedRays());
    ASSERT_EQ(1u, rays.Length()) << r.reflectionRayLength;
    const VxStochasticRay& ray = rays[0];
    EXPECT_NEAR(2.999, ray.m_rayOrigin.z, 1e-5);
    EXPECT_NEAR(0.0, ray.m_rayDirection.x, 1e-6);
    EXPECT_NEAR(-r.segment, ray.m_rayDirection.z, 1e-4) << r.reflectionRayLength;
    EXPECT_NEAR(2.999f, ray.Source(0).getHitPoint().z, 1e-5f);
  }
}

// A listener moved out behind the wall x = 0 sees only that wall's reflection points: every
// stored ray whose first plane is another wall is dropped; those of x = 0 stay.
TEST(VxStochasticEngine, CleaningDropsRaysWhoseFirstPlaneIsHidden) {
  ShoeboxRoom room;
  StochasticRayCollection rays;
  StochasticRayGenerator gen(rays.GetRandomState());
  Engine e(400, 2, 0, 100.0f, 30.0f, 0.0f);
  e.Compute(Vec3d(2, 3, 1.2), &room.w.scene, rays, nullptr, gen);
  const VxImageSourcePlane* wallX0 = room.set->Plane(0);
  ASSERT_NEAR(1.0f, std::fabs(wallX0->Normal().x), 1e-6f);
  ASSERT_NEAR(0.0f, wallX0->Offset(), 1e-6f);
  VxUInt32 onX0 = 0;
  for (VxUInt32 i = 0; i < rays.Length(); ++i) onX0 += rays[i].Source(0).getReflector() == wallX0;
  ASSERT_GT(onX0, 0u);
  ASSERT_GT(rays.Length(), onX0);
  CVxStochasticReflectionEngineTestPeer::CleanRays(e, Vec3d(-1, 3, 2), rays);
  EXPECT_EQ(onX0, rays.Length());
  for (VxUInt32 i = 0; i < rays.Length(); ++i) EXPECT_EQ(wallX0, rays[i].Source(0).getReflector());
  // Back inside, everything left is seen again.
  CVxStochasticReflectionEngineTestPeer::CleanRays(e, Vec3d(2, 3, 1.2), rays);
  EXPECT_EQ(onX0, rays.Length());
}

// The shoebox x 0-10, y 0-6, z 0-4 with the listener at (2, 3, 1.2) and the emitter at
// (7, 2, 1.5): from 1000 rays of order 1, exactly the six wall images, each path as long as its
// image stands from the listener; order 2 adds the 18 second-order images.
TEST(VxStochasticEngine, ShoeboxImageSourcesMatchTheMirroredEmitter) {
  const Vec3d listener(2, 3, 1.2), emitter(7, 2, 1.5);
  const double size[3] = {10, 6, 4};
  for (int order = 1; order <= 2; ++order) {
    ShoeboxRoom room;
    StochasticRayCollection rays;
    StochasticRayGenerator gen(rays.GetRandomState());
    Engine e(1000, order, 0, 100.0f, 100.0f, 0.0f);
    e.Compute(listener, &room.w.scene, rays, nullptr, gen);
    const std::vector<VxReflectionPath> paths = ValidPaths(e, rays, emitter, listener);
    std::vector<Vec3d> expected = BoxImages(emitter, size, 1);
    if (order == 2) {
      const std::vector<Vec3d> second = BoxImages(emitter, size, 2);
      EXPECT_EQ(18u, second.size());
      expected.insert(expected.end(), second.begin(), second.end());
    }
    ASSERT_EQ(expected.size(), paths.size()) << "order " << order;
    std::vector<bool> matched(expected.size(), false);
    for (const VxReflectionPath& p : paths) {
      const Vec3d image = p.CalcImageSource(emitter, listener);
      size_t best = 0;
      for (size_t i = 1; i < expected.size(); ++i)
        if (Dist(expected[i], image) < Dist(expected[best], image)) best = i;
      EXPECT_LT(Dist(expected[best], image), 1e-3) << "order " << order;
      EXPECT_FALSE(matched[best]);
      matched[best] = true;
      EXPECT_NEAR(Dist(expected[best], listener), p.ComputePathLength(listener, emitter), 1e-3);
      EXPECT_EQ(p.GetNumReflections(), p.numPathPoints);
      EXPECT_EQ(0.0f, p.diffraction);
    }
    if (order == 1) {
      // The floor image (7, 2, -1.5) at 5.7697 (16.82 ms at 343 m/s), the wall x = 0 one at 9.0604.
      bool bFloor = false, bWall = false;
      for (const VxReflectionPath& p : paths) {
        const Vec3d image = p.CalcImageSource(emitter, listener);
        const float len = p.ComputePathLength(listener, emitter);
        if (Dist(image, Vec3d(7, 2, -1.5)) < 1e-3) {
          bFloor = true;
          EXPECT_NEAR(5.7697f, len, 1e-3f);
          EXPECT_NEAR(16.82f, len / 343.0f * 1000.0f, 5e-3f);
          EXPECT_NEAR(0.0, p.pathPoints[0].z, 1e-5);  // float geometry
        }
        if (Dist(image, Vec3d(-7, 2, 1.5)) < 1e-3) {
          bWall = true;
          EXPECT_NEAR(9.0604f, len, 1e-3f);
        }
      }
      EXPECT_TRUE(bFloor);
      EXPECT_TRUE(bWall);
      // The next frame casts on, and the same paths keep their IDs.
      std::set<VxUInt32> ids;
      for (const VxReflectionPath& p : paths) ids.insert(p.PathID());
      EXPECT_EQ(6u, ids.size());
      e.Compute(listener, &room.w.scene, rays, nullptr, gen);
      std::set<VxUInt32> again;
      for (const VxReflectionPath& p : ValidPaths(e, rays, emitter, listener)) again.insert(p.PathID());
      EXPECT_EQ(ids, again);
    }
  }
}

// One floor reflection from a hand-made chain: valid with no occluder; an occluder on the leg
// to the emitter gives 4 with the floor point, plane and instance; on the leg to the listener 3.
TEST(VxStochasticEngine, ValidationStatusByOccluderPlace) {
  const Vec3d listener(2, 3, 1.2), emitter(7, 2, 1.5);
  // The floor point of that path, from the mirrored listener (2, 3, -1.2).
  const double t = 1.5 / (1.5 + 1.2);
  const Vec3d floorPt(7 + (2 - 7) * t, 2 + (3 - 2) * t, 0.0);
  struct Row {
    const char* name;
    bool bOccluder;
    Vec3d occluderAt;  // a small square facing x, centred on the leg's middle
    int status;
  } rows[] = {
      {"clear", false, Vec3d(0, 0, 0), Engine::Status_Valid},
      {"emitter leg", true, (emitter + floorPt) * 0.5, Engine::Status_OccludedAtEmitter},
      {"listener leg", true, (listener + floorPt) * 0.5, Engine::Status_OccludedAtListener},
  };
  for (const Row& r : rows) {
    ShoeboxRoom room;
    if (r.bOccluder) {
      Mesh m;
      VxUInt16 a = m.V(0, -0.5f, -0.5f), b = m.V(0, 0.5f, -0.5f), c = m.V(0, 0.5f, 0.5f), d = m.V(0, -0.5f, 0.5f);
      m.Quad(a, b, c, d);
      room.w.Place(2, room.w.AddSet(m), Placement(r.occluderAt));
    }
    const VxImageSourcePlane* floor = room.set->Plane(4);
    ASSERT_NEAR(1.0f, std::fabs(floor->Normal().z), 1e-6f);
    StochasticRayCollection c;
    VxStochasticRay ray;
    ASSERT_TRUE(c.ComputeRay(VxStochasticRay(), floorPt, Vec3f(1, 0, 1), floor, room.inst, Vec3f(0, 0, 0), ray));
    Engine e(0, 1, 0, 100.0f, 100.0f, 0.0f);
    e.SetScene(&room.w.scene);
    VxReflectionPath path;
    Vec3d point(-1, -1, -1);
    const VxImageSourcePlane* plane = nullptr;
    const VxGeometryInstance* inst = nullptr;
    EXPECT_EQ(r.status, e.ValidatePath(emitter, listener, ray, path, &point, &plane, &inst)) << r.name;
    if (r.status == Engine::Status_Valid) {
      EXPECT_EQ(1u, path.numPathPoints);
      EXPECT_NEAR(0.0, Dist(floorPt, path.pathPoints[0]), 1e-5);
      EXPECT_NE(nullptr, path.surfaces[0]);
      EXPECT_EQ(0.0f, path.diffraction);
      EXPECT_EQ(ray.ComputeHash(), path.PathID());
    } else {
      EXPECT_NEAR(0.0, Dist(floorPt, point), 1e-5) << r.name;
      EXPECT_EQ(floor, plane) << r.name;
      EXPECT_EQ(room.inst, inst) << r.name;
    }
  }
}

// A chain through an edge is refused while diffraction on reflections is off; a chain of nine
// sources (more than a path record holds) is refused, not written past the record's end.
TEST(VxStochasticEngine, ValidationRefusesEdgeChainsWhenOffAndChainsOverEight) {
  World w;
  VxGeometrySet* set = w.AddSet(CornerMesh());
  VxGeometryInstance* inst = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  ASSERT_GT(set->NumEdges(), 0u);
  Engine e(0, 1, 1, 100.0f, 100.0f, 100.0f);
  e.SetScene(&w.scene);
  StochasticRayCollection c;
  VxStochasticRay edgeRay;
  ASSERT_TRUE(c.ComputeRay(VxStochasticRay(), Vec3d(0, 0, 2), Vec3f(1, 0, 0), set->Edge(0), inst, 0, Vec3f(0, 0, 2),
                           edgeRay));
  VxReflectionPath path;
  EXPECT_EQ(Engine::Status_Invalid, e.ValidatePath(Vec3d(-1, 2, 2), Vec3d(2, -1, 2), edgeRay, path));

  ShoeboxRoom room;
  e.SetScene(&room.w.scene);
  VxStochasticRay nine;
  for (int i = 0; i < 9; ++i) {
    StochasticSource* s = nine.AddSource();
    ASSERT_NE(nullptr, s);
    s->setReflector(room.set->Plane(i % 2 ? 0 : 1), room.inst, Vec3f(5, 3, 2));
  }
  EXPECT_EQ(Engine::Status_Invalid, e.ValidatePath(Vec3d(7, 2, 1.5), Vec3d(2, 3, 1.2), nine, path));
}

namespace {
// The plate x = 0, -100 <= y <= 0, |z| <= 100, diffracting on its boundary edges; its edge along
// the z axis (y = 0) found by position.
struct Plate {
  World w;
  VxGeometrySet* set = nullptr;
  VxGeometryInstance* inst = nullptr;
  explicit Plate(const VxGeometryInstanceParams& in_place = Placement(Vec3d(0, 0, 0))) {
    Mesh m;
    m.boundaryDiffraction = true;
    VxUInt16 a = m.V(0, -100, -100), b = m.V(0, 0, -100), c = m.V(0, 0, 100), d = m.V(0, -100, 100);
    m.Quad(a, b, c, d);
    set = w.AddSet(m);
    inst = w.Place(1, set, in_place);
  }
  VxEdgeInstance ZEdge() const {
    for (VxUInt32 i = 0; i < set->NumEdges(); ++i) {
      const CVxDiffractionEdge* e = set->Edge(i);
      if (std::fabs(e->direction.z) > 0.999f && std::fabs(e->start.y) < 1e-4f) return VxEdgeInstance{e, inst};
    }
    return VxEdgeInstance{};
  }
};
}  // namespace

// A point on an edge with the next point straight ahead: no turn, a bend of exactly 0. The
// rounded cosine of the diagonal legs lands just above 1.
TEST(VxStochasticEngine, StraightThroughAnEdgeBendsZero) {
  Plate plate;
  const VxEdgeInstance edge = plate.ZEdge();
  ASSERT_NE(nullptr, edge.edge);
  struct Row {
    Vec3d d, b;
  } rows[] = {{Vec3d(1, 1, 2), Vec3d(-1, -1, 2)}, {Vec3d(-1, 1, -3), Vec3d(1, -1, -3)}, {Vec3d(3, 3, 0), Vec3d(-3, -3, 0)}};
  for (const Row& r : rows) {
    const Vec3d a(0, 0, r.d.z);
    float bend = -1.0f;
    EXPECT_TRUE(CalcShadowZoneDiffraction(edge, r.d, r.b, a, bend));
    EXPECT_EQ(0.0f, bend) << r.d.x << " " << r.d.y;
  }
  // Round the plate from (1, -0.5) to (-1, -0.5): the turn between the legs (1, -0.5) and (1, 0.5).
  // Ends that see each other past the edge, or on one side of the plate: no shadow diffraction.
  float bend = -1.0f;
  EXPECT_TRUE(CalcShadowZoneDiffraction(edge, Vec3d(1, -0.5, 0), Vec3d(-1, -0.5, 0), Vec3d(0, 0, 0), bend));
  EXPECT_NEAR(std::acos(0.75 / 1.25) / M_PI, bend, 1e-6);
  EXPECT_FALSE(CalcShadowZoneDiffraction(edge, Vec3d(1, 0.5, 0), Vec3d(-1, 0.5, 0), Vec3d(0, 0, 0), bend));
  EXPECT_FALSE(CalcShadowZoneDiffraction(edge, Vec3d(1, 1, 0), Vec3d(2, -1, 0), Vec3d(0, 0, 0), bend));
}

// A ray that leaves an edge straight on (the previous direction equal to the new one, up to
// rounding) spends no weight and is continued and stored; one leaving grazing the face it
// passes keeps a finite direction.
TEST(VxStochasticEngine, DiffractionContinuationsStayFiniteOnRoundedCosines) {
  // Turned placements put the face normals off the axes, where a rounded dot product of unit
  // vectors can pass 1.
  const VxGeometryInstanceParams placements[] = {Placement(Vec3d(0, 0, 0)), RotatedScaled(Vec3d(3, -2, 1)),
                                                 Placement(Vec3d(1, 2, 3), {0.6f, 0, 0.8f}, {0, 1, 0}),
                                                 Placement(Vec3d(-4, 1, 2), {0.48f, 0.6f, 0.64f}, {0.8f, 0, -0.6f})};
  for (int placement = 0; placement < 4; ++placement) {
    Plate plate(placements[placement]);
    const VxEdgeInstance edge = plate.ZEdge();
    ASSERT_NE(nullptr, edge.edge);
    Engine e(0, 0, 1, 1000.0f, 100.0f, 100.0f);
    e.EnableDiffractionOnReflections(2);
    e.SetScene(&plate.w.scene);
    FixedGenerator gen(Vec3f(1, 0, 0), 0.0f);
    int continued = 0, cases = 0;
    for (int i = 1; i <= 60; ++i) {
      // Origins off the plate's plane on either side, beyond the edge or in front of the plate,
      // some grazing it: the shadow's opening near a full or an empty half turn.
      const Vec3f pLocal = edge.edge->start + edge.edge->direction * (edge.edge->length * (0.1f + 0.0125f * i));
      const float h = (i % 3 == 0) ? 3e-4f * i : 0.7f * i;
      const float across = (i % 4 < 2 ? 1.0f : -1.0f) * (2.0f + 1.3f * i);
      const Vec3f oLocal = pLocal + Vec3f(i % 2 ? h : -h, across, 0.37f * i);
      const Vec3d origin = plate.inst->LocalToWorldPosition(oLocal);
      const int zone = edge.edge->GetZone(plate.inst->WorldToLocalPosition(origin));
      if (zone < 0) continue;
      ++cases;
      const Vec3d pWorld = plate.inst->LocalToWorldPosition(pLocal);
      const Vec3f v((float)(pWorld.x - origin.x), (float)(pWorld.y - origin.y), (float)(pWorld.z - origin.z));
      const Vec3f d = v * (1.0f / Length3(v));
      StochasticRayCollection rays;
      rays.SetScene(&plate.w.scene);
      CVxStochasticReflectionEngineTestPeer::FastEdgeProcessing(e, gen, 1000.0f, 1.0f, origin, v, edge, zone, pLocal,
                                                                nullptr, &d, rays, nullptr);
      if (rays.Length() == 0) continue;
      ++continued;
      const Vec3f& dir = rays[0].m_rayDirection;
      // A NaN angle would leave a zero direction (normalising NaN gives zero): the segment keeps
      // its full diffraction length, 100.
      EXPECT_NEAR(100.0f, Length3(dir), 1e-3f) << placement << " " << i;
      EXPECT_EQ(edge.edge, rays[0].Source(0).getDiffractionEdge());
    }
    EXPECT_GT(cases, 10);
    EXPECT_EQ(cases, continued) << placement;
  }
}

// The plate between a listener at (-1, -1, 0) and an emitter at (1, -1, 0), reach 10: the rays
// find the plate's edge along z, and the edge search gives one path round it through (0, 0, 0),
// 2√2 long.
TEST(VxStochasticEngine, PlateGivesOneDiffractionPathRoundItsEdge) {
  Plate plate;
  const Vec3d listener(-1, -1, 0), emitter(1, -1, 0);
  StochasticRayCollection rays;
  StochasticRayGenerator gen(rays.GetRandomState());
  Engine e(1000, 0, 1, 10.0f, 0.0f, 10.0f);
  e.EnableDirectPathDiffraction(true);
  e.Compute(listener, &plate.w.scene, rays, nullptr, gen);
  const VxEdgeInstance zEdge = plate.ZEdge();
  ASSERT_TRUE(rays.GetVisibleEdges().HasEdge(zEdge));
  EXPECT_EQ(rays.GetVisibleEdges().Length(), e.GetNbOfDiscoveredEdges());

  StochasticRayCollection kept;
  CVxReflectionPaths reflections;
  CVxDiffractionPathSegments diffraction;
  Engine::EmitterInfo info(emitter, kept, reflections, diffraction, 10.0f, false, true);
  e.ComputePaths(listener, rays, info, &plate.w.scene);
  EXPECT_EQ(0u, reflections.Length());
  ASSERT_EQ(1u, diffraction.NumPaths());
  const VxDiffractionPathSegment& p = diffraction[0];
  EXPECT_EQ(1u, p.nodeCount);
  EXPECT_LT(Dist(p.nodes[0], Vec3d(0, 0, 0)), 1e-3);
  EXPECT_NEAR(2.0 * std::sqrt(2.0), Dist(listener, p.nodes[0]) + Dist(p.nodes[0], emitter), 1e-3);
  EXPECT_TRUE(kept.GetVisibleEdges().HasEdge(zEdge));  // the used edge, for the next search
  EXPECT_NE(0u, p.PathID());

  // An emitter the listener sees straight on (same side of the plate): no path round the edge.
  CVxDiffractionPathSegments none;
  StochasticRayCollection kept2;
  Engine::EmitterInfo seen(Vec3d(-1, -3, 0), kept2, reflections, none, 10.0f, false, true);
  e.ComputePaths(listener, rays, seen, &plate.w.scene);
  EXPECT_EQ(0u, none.NumPaths());
  // Beyond reach: nothing.
  CVxDiffractionPathSegments far;
  StochasticRayCollection kept3;
  Engine::EmitterInfo tooFar(emitter, kept3, reflections, far, 2.8f, false, true);
  e.ComputePaths(listener, rays, tooFar, &plate.w.scene);
  EXPECT_EQ(0u, far.NumPaths());
}

// A reflection path found once stays in the target's paths in later frames with no ray meeting
// it again, while it validates; it is dropped once it no longer does.
TEST(VxStochasticEngine, KeptPathOutlivesItsRays) {
  ShoeboxRoom room;
  const Vec3d listener(2, 3, 1.2), emitter(7, 2, 1.5);
  StochasticRayCollection rays;
  StochasticRayGenerator gen(rays.GetRandomState());
  Engine e(1000, 1, 0, 100.0f, 100.0f, 0.0f);
  e.Compute(listener, &room.w.scene, rays, nullptr, gen);
  StochasticRayCollection kept;
  CVxDiffractionPathSegments diffraction;
  {
    CVxReflectionPaths reflections;
    Engine::EmitterInfo info(emitter, kept, reflections, diffraction, 100.0f, true, false);
    e.ComputePaths(listener, rays, info, &room.w.scene);
    EXPECT_EQ(6u, reflections.Length());
    EXPECT_EQ(6u, kept.Length());
  }
  StochasticRayCollection noRays;
  {
    CVxReflectionPaths reflections;
    Engine::EmitterInfo info(emitter, kept, reflections, diffraction, 100.0f, true, false);
    e.ComputePaths(listener, noRays, info, &room.w.scene);
    EXPECT_EQ(6u, reflections.Length());
    EXPECT_EQ(6u, kept.Length());
  }
  {
    // A maximum distance of exactly the longest path's length drops that path, and only it.
    CVxReflectionPaths reflections;
    const double size[3] = {10, 6, 4};
    float longest = 0.0f;
    for (const Vec3d& image : BoxImages(emitter, size, 1)) longest = std::max(longest, (float)Dist(image, listener));
    float exact = 0.0f;  // the length as the path measures itself
    for (VxUInt32 i = 0; i < kept.Length(); ++i) {
      VxReflectionPath p;
      ASSERT_EQ(Engine::Status_Valid, e.ValidatePath(emitter, listener, kept[i], p));
      const float len = p.ComputePathLength(listener, emitter);
      if (std::fabs(len - longest) < 1e-3f) exact = len;
    }
    ASSERT_GT(exact, 0.0f);
    Engine::EmitterInfo info(emitter, kept, reflections, diffraction, exact, true, false);
    e.ComputePaths(listener, noRays, info, &room.w.scene);
    EXPECT_EQ(5u, reflections.Length());
    EXPECT_EQ(5u, kept.Length());
  }
}

// Reaches the edge search's node steps.
class CVxEdgePathSearchTestPeer {
 public:
  static bool EvalStart(CVxEdgePathSearch& s, const VxEdgeInstance& e, const Vec3d& from, const Vec3d& dest) {
    const Vec3f fl = e.geometry->WorldToLocalPosition(from), dl = e.geometry->WorldToLocalPosition(dest);
    s.m_fMaxLength = 10.0f;
    return s.EvalEdge(e, nullptr, fl, from, fl, from, dl, dest, 0, 10.0f);
  }
  static bool Visible(CVxEdgePathSearch& s, const VxEdgeInstance& e, const Vec3d& origin) {
    CVxEdgePathSearch::EdgeData* n = s.m_visited.Exists(CVxEdgePathSearch::MakeKey(e, 0));
    return n && s.VerifyVisibility(n, origin);
  }
};

// A node reached first from a far origin whose leg is clear, its visibility checked, then
// overwritten by a cheaper path from a near origin whose leg a small wall blocks: the new leg is
// tested again, and is hidden.
TEST(VxEdgePathSearch, OverwrittenNodeForgetsItsVisibilityVerdict) {
  Plate plate;
  Mesh m;  // a 0.4 square facing (1, -1, 0), centred on the near origin's leg
  VxUInt16 a = m.V(-0.2f, -0.2f, 0), b = m.V(0.2f, -0.2f, 0), c = m.V(0.2f, 0.2f, 0), d = m.V(-0.2f, 0.2f, 0);
  m.Quad(a, b, c, d);
  const float k = 0.70710678f;
  plate.w.Place(2, plate.w.AddSet(m), Placement(Vec3d(-0.5, 0.5, 0), {k, -k, 0}, {0, 0, 1}));
  const VxEdgeInstance edge = plate.ZEdge();
  ASSERT_NE(nullptr, edge.edge);
  const Vec3d dest(1, -1, 0), far(-3, -1, 0), nearOrigin(-1, 1, 0);
  CVxEdgePathSearch search(&plate.w.scene);
  ASSERT_TRUE(CVxEdgePathSearchTestPeer::EvalStart(search, edge, far, dest));
  EXPECT_TRUE(CVxEdgePathSearchTestPeer::Visible(search, edge, far));
  // Straight past the edge: no bend, so cheaper, and it overwrites the node.
  ASSERT_TRUE(CVxEdgePathSearchTestPeer::EvalStart(search, edge, nearOrigin, dest));
  EXPECT_FALSE(CVxEdgePathSearchTestPeer::Visible(search, edge, nearOrigin));
}

// The edge search from the plate's edge: a start whose origin stands in the plane beyond the
// edge (view zone) makes no node; the single-start form leaves the ray as it was when nothing is
// found and appends nothing for a path of one edge.
TEST(VxEdgePathSearch, StartsAndSingleStartResults) {
  Plate plate;
  const VxEdgeInstance edge = plate.ZEdge();
  CVxEdgePathSearch search(&plate.w.scene);
  EXPECT_FALSE(CVxEdgePathSearchTestPeer::EvalStart(search, edge, Vec3d(0, 3, 0), Vec3d(1, -1, 0)));
  VxStochasticRay ray;
  EXPECT_TRUE(search.Search(Vec3d(-1, -1, 0), edge, Vec3d(1, -1, 0), ray, 3, 10.0f));
  EXPECT_EQ(0u, ray.NumSources());
  // The destination on the origin's side: never a result.
  EXPECT_FALSE(search.Search(Vec3d(-1, -1, 0), edge, Vec3d(-2, -1, 0), ray, 3, 10.0f));
  EXPECT_EQ(0u, ray.NumSources());
  // Too far for the reach.
  EXPECT_FALSE(search.Search(Vec3d(-1, -1, 0), edge, Vec3d(1, -1, 0), ray, 3, 2.8f));
}

namespace {
// A floor z = 0 (40 x 40, facing up), and a thin plate x = in_x, |y| <= 3, 0.8 <= z <= 1.6 whose
// edges diffract: it blocks the floor reflection's leg on its side.
struct FloorAndScreen {
  World w;
  VxGeometrySet* floorSet = nullptr;
  VxGeometryInstance* floor = nullptr;
  VxGeometrySet* screenSet = nullptr;
  VxGeometryInstance* screen = nullptr;
  explicit FloorAndScreen(float in_x) {
    Mesh f;
    VxUInt16 a = f.V(-20, -20, 0), b = f.V(20, -20, 0), c = f.V(20, 20, 0), d = f.V(-20, 20, 0);
    f.Quad(a, b, c, d);
    floorSet = w.AddSet(f);
    floor = w.Place(1, floorSet, Placement(Vec3d(0, 0, 0)));
    Mesh s;
    s.boundaryDiffraction = true;
    VxUInt16 p = s.V(in_x, -3, 0.8f), q = s.V(in_x, 3, 0.8f), r = s.V(in_x, 3, 1.6f), t = s.V(in_x, -3, 1.6f);
    s.Quad(p, q, r, t);
    screenSet = w.AddSet(s);
    screen = w.Place(2, screenSet, Placement(Vec3d(0, 0, 0)));
  }
  // The screen's top edge (z = 1.6, along y).
  VxEdgeInstance TopEdge() const {
    for (VxUInt32 i = 0; i < screenSet->NumEdges(); ++i) {
      const CVxDiffractionEdge* e = screenSet->Edge(i);
      if (std::fabs(e->direction.y) > 0.999f && std::fabs(e->start.z - 1.6f) < 1e-4f) return VxEdgeInstance{e, screen};
    }
    return VxEdgeInstance{};
  }
};
}  // namespace

// A floor reflection blocked near the listener by a screen with a free top edge comes back with
// an edge of the screen first; blocked near the emitter, with the edge last.
TEST(VxStochasticEngine, BlockedReflectionIsRepairedRoundTheOccludersEdge) {
  const Vec3d listener(0, 0, 2), emitter(6, 0, 2);
  struct Row {
    float screenX;
    int status;
    bool bEdgeFirst;
  } rows[] = {{1.0f, Engine::Status_OccludedAtListener, true}, {5.0f, Engine::Status_OccludedAtEmitter, false}};
  for (const Row& r : rows) {
    FloorAndScreen scene(r.screenX);
    Engine e(0, 1, 1, 100.0f, 100.0f, 100.0f);
    e.EnableDiffractionOnReflections(1);
    e.SetScene(&scene.w.scene);
    const VxImageSourcePlane* floorPlane = scene.floorSet->Plane(0);
    StochasticRayCollection kept;
    VxStochasticRay ray;
    ASSERT_TRUE(kept.ComputeRay(VxStochasticRay(), Vec3d(3, 0, 0), Vec3f(1, 0, 1), floorPlane, scene.floor,
                                Vec3f(3, 0, 0), ray));
    VxReflectionPath path;
    ASSERT_EQ(r.status, e.ValidatePath(emitter, listener, ray, path));
    ASSERT_NE(nullptr, kept.AddRay(ray));
    kept.SetScene(&scene.w.scene);

    CVxReflectionPaths reflections;
    CVxDiffractionPathSegments diffraction;
    StochasticRayCollection noRays;
    Engine::EmitterInfo info(emitter, kept, reflections, diffraction, 100.0f, true, false);
    e.ComputePaths(listener, noRays, info, &scene.w.scene);
    ASSERT_EQ(1u, reflections.Length()) << r.screenX;
    ASSERT_EQ(1u, kept.Length());
    const VxStochasticRay& repaired = kept[0];
    ASSERT_EQ(2u, repaired.NumSources());
    const VxUInt32 edgeAt = r.bEdgeFirst ? 0 : 1;
    EXPECT_TRUE(repaired.Source(edgeAt).isEdgeSource()) << r.screenX;
    EXPECT_EQ(floorPlane, repaired.Source(1 - edgeAt).getReflector());
    const VxReflectionPath& p = reflections[0];
    ASSERT_EQ(2u, p.numPathPoints);
    // Path point 0 is nearest the emitter: the edge point is the last one when it is next to the
    // listener.
    const VxUInt32 edgePoint = r.bEdgeFirst ? 1 : 0;
    EXPECT_EQ(nullptr, p.surfaces[edgePoint]);
    EXPECT_NEAR(r.screenX, p.pathPoints[edgePoint].x, 1e-3);
    // Over the top or under the bottom: the first of the screen's edges that bends the path.
    const double z = p.pathPoints[edgePoint].z;
    EXPECT_TRUE(std::fabs(z - 1.6) < 1e-3 || std::fabs(z - 0.8) < 1e-3) << z;
    EXPECT_NEAR(0.0, p.pathPoints[1 - edgePoint].z, 1e-5);
    EXPECT_GT(p.diffraction, 0.0f);
    EXPECT_LT(p.diffraction, 0.5f);
  }
}

// The first casts of a fresh collection (seeds 1, 3, 7) through the shoebox, worked out here:
// each primary direction from the generator's LCG, its first wall by slab distances, the stored
// ray leaving the reflection point 0.001 off the wall along the mirrored direction.
TEST(VxStochasticEngine, GoldenFirstReflectionsFromTheDefaultSeeds) {
  ShoeboxRoom room;
  const Vec3d o(2, 3, 1.2);
  StochasticRayCollection rays;
  EXPECT_EQ(1u, rays.GetRandomState().primarySeed0);
  EXPECT_EQ(3u, rays.GetRandomState().primarySeed1);
  EXPECT_EQ(7u, rays.GetRandomState().secondarySeed);
  StochasticRayGenerator gen(rays.GetRandomState());
  const float reach = 30.0f;
  Engine e(4, 1, 0, reach, reach, 0.0f);
  e.Compute(o, &room.w.scene, rays, nullptr, gen);
  VxUInt64 s0 = 1, s1 = 3;
  auto lcg = [](VxUInt64& s) {
    s = s * 0x5851F42D4C957F2Dull + 1ull;
    return (VxUInt32)(s >> 33);
  };
  std::vector<int> wallsSeen;
  VxUInt32 stored = 0;
  for (int i = 0; i < 5; ++i) {
    const double z = double(lcg(s0)) * 2.0 / 2147483648.0 - 1.0;
    const double phi = double(lcg(s1)) * 6.283185307179586 / 2147483648.0;
    const double rho = std::sqrt(1.0 - z * z);
    const double d[3] = {rho * std::cos(phi), rho * std::sin(phi), z};
    const double p[3] = {o.x, o.y, o.z}, size[3] = {10, 6, 4};
    double tBest = 1e30;
    int axisBest = 0;
    for (int a = 0; a < 3; ++a) {
      if (d[a] == 0.0) continue;
      const double t = ((d[a] > 0 ? size[a] : 0.0) - p[a]) / d[a];
      if (t < tBest) {
        tBest = t;
        axisBest = a;
      }
    }
    const int wall = axisBest * 2 + (d[axisBest] > 0 ? 1 : 0);
    if (std::find(wallsSeen.begin(), wallsSeen.end(), wall) != wallsSeen.end()) continue;  // same chain
    wallsSeen.push_back(wall);
    ASSERT_LT(stored, rays.Length());
    const VxStochasticRay& r = rays[stored++];
    ASSERT_EQ(1u, r.NumSources());
    double hit[3] = {p[0] + d[0] * tBest, p[1] + d[1] * tBest, p[2] + d[2] * tBest};
    double out[3] = {d[0], d[1], d[2]};
    out[axisBest] = -out[axisBest];
    hit[axisBest] += d[axisBest] > 0 ? -0.001 : 0.001;
    EXPECT_NEAR(hit[0], r.m_rayOrigin.x, 2e-4) << i;
    EXPECT_NEAR(hit[1], r.m_rayOrigin.y, 2e-4) << i;
    EXPECT_NEAR(hit[2], r.m_rayOrigin.z, 2e-4) << i;
    const double travelled = Dist(Vec3d(hit[0], hit[1], hit[2]), o);
    const double segment = std::min((double)reach, reach - travelled);
    EXPECT_NEAR(out[0] * segment, r.m_rayDirection.x, 1e-3) << i;
    EXPECT_NEAR(out[1] * segment, r.m_rayDirection.y, 1e-3) << i;
    EXPECT_NEAR(out[2] * segment, r.m_rayDirection.z, 1e-3) << i;
  }
  EXPECT_EQ(stored, rays.Length());
}

// A reflection on the plate whose mirror point falls just past its edge goes on as a view-zone
// diffraction at that edge: one point on the edge, the plate's surface, a bend and a level below
// 1, from the grazing angles. With the emitter straight out from the edge point along the
// plate's normal the first angle is 0, its rounded cosine on turned placements just past 1.
TEST(VxStochasticEngine, MissedReflectionBecomesAViewZoneDiffraction) {
  const VxGeometryInstanceParams placements[] = {Placement(Vec3d(0, 0, 0)), RotatedScaled(Vec3d(3, -2, 1)),
                                                 Placement(Vec3d(1, 2, 3), {0.6f, 0, 0.8f}, {0, 1, 0}),
                                                 Placement(Vec3d(-4, 1, 2), {0.48f, 0.6f, 0.64f}, {0.8f, 0, -0.6f})};
  for (int placement = 0; placement < 4; ++placement) {
    Plate plate(placements[placement]);
    Engine e(0, 1, 0, 100.0f, 100.0f, 0.0f);
    e.SetScene(&plate.w.scene);
    const VxImageSourcePlane* plane = plate.set->Plane(0);
    for (int i = 0; i < 12; ++i) {
      const float z = -40.0f + 7.0f * i;
      const Vec3d emitter = plate.inst->LocalToWorldPosition(Vec3f(1, 0, z));
      const Vec3d listener = plate.inst->LocalToWorldPosition(Vec3f(1, 0.4f, z));
      StochasticRayCollection c;
      VxStochasticRay ray;
      ASSERT_TRUE(c.ComputeRay(VxStochasticRay(), emitter, Vec3f(1, 0, 0), plane, plate.inst, Vec3f(0, 0.2f, z), ray));
      VxReflectionPath path;
      ASSERT_EQ(Engine::Status_Valid, e.ValidatePath(emitter, listener, ray, path)) << placement << " " << i;
      ASSERT_EQ(1u, path.numPathPoints);
      const Vec3f onEdge = plate.inst->WorldToLocalPosition(path.pathPoints[0]);
      EXPECT_NEAR(0.0f, onEdge.x, 1e-3f);
      EXPECT_NEAR(0.0f, onEdge.y, 1e-3f);
      EXPECT_NEAR(z, onEdge.z, 1e-3f);
      EXPECT_NE(nullptr, path.surfaces[0]);
      // θ1 = 0 (the emitter along the normal) and θ2 the angle between the two legs at the edge
      // point, in world: C = θ2, base = π/2.
      const Vec3d t = plate.inst->LocalToWorldPosition(Vec3f(0, 0, z));
      const Vec3d v1 = emitter - t, v2 = listener - t;
      const double theta2 = std::acos(v1.Dot(v2) / std::sqrt(v1.Dot(v1) * v2.Dot(v2)));
      EXPECT_NEAR(theta2 / M_PI, path.pointDiffraction[0], 2e-3) << placement << " " << i;
      EXPECT_NEAR(1.0 - std::pow(theta2 / (M_PI / 2), 2), path.level, 2e-3) << placement << " " << i;
    }
  }
}

// A diffracted ray that turned by 90 degrees at its first edge reaches its second with half its
// weight; turning 90 degrees again there spends the rest: the link between the two edges is still
// recorded in the edge graph, but nothing is stored or traced beyond.
TEST(VxStochasticEngine, TwoRightAngleTurnsSpendTheWholeWeight) {
  struct Row {
    float weight;
    bool bContinued;
  } rows[] = {{1.0f, true}, {0.5f, false}};
  for (const Row& r : rows) {
    Plate plate;
    const VxEdgeInstance edge = plate.ZEdge();
    ASSERT_NE(nullptr, edge.edge);
    // The first edge: the same plate's edge placed again at x = 3, facing the second one.
    const VxEdgeInstance top{edge.edge, plate.w.Place(2, plate.set, Placement(Vec3d(3, 0, 0)))};
    Engine e(0, 0, 4, 1000.0f, 100.0f, 100.0f);
    e.EnableDiffractionOnReflections(4);
    e.SetScene(&plate.w.scene);
    FixedGenerator gen(Vec3f(1, 0, 0), 0.5f);
    StochasticRayCollection rays;
    rays.SetScene(&plate.w.scene);
    const Vec3d origin(2, -1, 50);
    const Vec3f p(0, 0, 50);
    const Vec3f v(-2, 1, 0);
    const Vec3f prevDir(0, 0, -1);  // the leg before: a right angle to v
    CVxStochasticReflectionEngineTestPeer::FastEdgeProcessing(e, gen, 1000.0f, r.weight, origin, v, edge,
                                                              edge.edge->GetZone(Vec3f(2, -1, 50)), p, &top, &prevDir,
                                                              rays, nullptr);
    const int zoneStart = top.edge->GetZone(top.geometry->WorldToLocalPosition(Vec3d(0, 0, edge.edge->start.z)));
    const int zoneEnd = top.edge->GetZone(top.geometry->WorldToLocalPosition(Vec3d(0, 0, edge.edge->End().z)));
    ASSERT_GE(zoneStart, 0);
    EXPECT_TRUE(CVxEdgeGraph::HasLink(top, edge, zoneStart) || CVxEdgeGraph::HasLink(top, edge, zoneEnd)) << r.weight;
    EXPECT_EQ(r.bContinued, rays.Length() > 0) << r.weight;
  }
}

// A blocked path of seven sources is never repaired: the edge would make eight and leave no
// room for the edge search's chain. Six sources take the edge.
TEST(VxStochasticEngine, SevenSourcesAreNeverRepaired) {
  FloorAndScreen scene(1.0f);
  Engine e(0, 1, 1, 100.0f, 100.0f, 100.0f);
  e.EnableDiffractionOnReflections(1);
  e.SetScene(&scene.w.scene);
  const VxEdgeInstance edge = scene.TopEdge();
  ASSERT_NE(nullptr, edge.edge);
  StochasticRayCollection kept;
  CVxReflectionPaths reflections;
  CVxDiffractionPathSegments diffraction;
  Engine::EmitterInfo info(Vec3d(6, 0, 2), kept, reflections, diffraction, 100.0f, true, false);
  for (VxUInt32 n : {7u, 6u}) {
    VxStochasticRay ray;
    for (VxUInt32 i = 0; i < n; ++i) ray.AddSource()->setReflector(scene.floorSet->Plane(0), scene.floor, Vec3f(3, 0, 0));
    const Vec3d listener(0, 0, 2);
    const bool bExtended = CVxStochasticReflectionEngineTestPeer::Extend(
        e, Engine::Status_OccludedAtListener, info, edge, 0, listener, Vec3d(3, 0, -2), Vec3d(3, 0, 0), ray);
    EXPECT_FALSE(bExtended);  // a chain of one floor six times is no valid path either way
    if (n == 7) {
      EXPECT_EQ(7u, ray.NumSources());
      EXPECT_FALSE(ray.Source(0).isEdgeSource());
    } else {
      EXPECT_GE(ray.NumSources(), 7u);
      EXPECT_TRUE(ray.Source(0).isEdgeSource());
    }
  }
}

// A NaN origin sees nothing: no ray is cast or stored, the rays and edges seen before are
// dropped, and no frame transform is handed the NaN.
TEST(VxStochasticEngine, NaNOriginCastsNothing) {
  World w;
  VxGeometrySet* set = w.AddSet(CornerMesh());
  w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  StochasticRayCollection rays;
  StochasticRayGenerator gen(rays.GetRandomState());
  Engine e(300, 2, 1, 50.0f, 50.0f, 50.0f);
  e.EnableDirectPathDiffraction(true);
  e.Compute(Vec3d(-2, 3, 2), &w.scene, rays, nullptr, gen);  // behind one wall, in sight of the edge
  ASSERT_GT(rays.Length(), 0u);
  ASSERT_GT(rays.GetVisibleEdges().Length(), 0u);
  StochasticRayCollection fresh;
  StochasticRayGenerator gen2(fresh.GetRandomState());
  const double nan = std::nan("");
  e.Compute(Vec3d(nan, 1, 1), &w.scene, fresh, nullptr, gen2);
  EXPECT_EQ(0u, fresh.Length());
  EXPECT_EQ(0u, fresh.GetNbCastedRays());
  e.Compute(Vec3d(nan, 1, 1), &w.scene, rays, nullptr, gen);
  EXPECT_EQ(0u, rays.Length());  // no first source is seen from it
  EXPECT_EQ(0u, rays.GetVisibleEdges().Length());

  // Validating or keeping paths towards a NaN end gives nothing either.
  e.Compute(Vec3d(-2, 3, 2), &w.scene, rays, nullptr, gen);
  ASSERT_GT(rays.Length(), 0u);
  VxReflectionPath path;
  EXPECT_EQ(Engine::Status_Invalid, e.ValidatePath(Vec3d(nan, 0, 0), Vec3d(-2, 3, 2), rays[0], path));
  EXPECT_EQ(Engine::Status_Invalid, e.ValidatePath(Vec3d(-1, 4, 2), Vec3d(0, nan, 0), rays[0], path));
  StochasticRayCollection kept;
  CVxReflectionPaths reflections;
  CVxDiffractionPathSegments diffraction;
  Engine::EmitterInfo info(Vec3d(nan, 4, 2), kept, reflections, diffraction, 100.0f, true, true);
  e.ComputePaths(Vec3d(-2, 3, 2), rays, info, &w.scene);
  EXPECT_EQ(0u, reflections.Length());
  EXPECT_EQ(0u, diffraction.NumPaths());
}
