// Scene queries: segments and boxes against the instance tree and each reached instance's
// triangle index, with the checker's calls in order, stops that end everything, the nearest hit
// across instances in different frames, and the box search, against hand-worked geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxScene.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {
// Records the calls of the query layer; Add returns false at the stopAt-th call (from 1), after
// which EndGeometryInstance says stop too.
struct CallRecorder {
  Vec3d origin;
  Vec3f direction;
  TBoundingBox<double> worldBox;
  int stopAt = 0;
  int adds = 0;
  const VxGeometryInstance* pCurrent = nullptr;
  std::vector<std::string> calls;
  std::vector<std::pair<VxUInt64, int>> triangles;  // instance ID, triangle index

  void BeginGeometryInstance(VxGeometryInstance* in_p) {
    pCurrent = in_p;
    calls.push_back("begin " + std::to_string(in_p->ID()));
  }
  RTRay<float> GetRayLocal() const {
    return RTRay<float>(pCurrent->WorldToLocalPosition(origin), pCurrent->WorldToLocalVector(direction));
  }
  TBoundingBox<float> GetBoundingBoxLocal() const {
    RTRect<float> r = WorldBoxToLocal(*pCurrent, RTRect<double>(worldBox));
    TBoundingBox<float> b;
    b.m_Min = r.m_min;
    b.m_Max = r.m_max;
    return b;
  }
  bool Add(VxImageSourceTriangle* in_pTri) {
    calls.push_back("add");
    triangles.emplace_back(pCurrent->ID(), in_pTri->pSet->GetTriIdx(in_pTri));
    return ++adds != stopAt;
  }
  float GetMinDistance() const { return 1.0f; }
  bool FinalCheck() { return stopAt == 0 || adds < stopAt; }
  bool EndGeometryInstance() {
    calls.push_back("end");
    return stopAt == 0 || adds < stopAt;
  }
};

// Keeps the nearest hit over every instance: each hit lowers the minimum distance.
struct NearestChecker : public TriangleIntersector<NearestChecker, NoFilter> {
  NearestChecker(const Vec3d& o, const Vec3f& d) : TriangleIntersector<NearestChecker, NoFilter>(o, d) {}
  void OnBeginGeometryInstance() {}
  void OnEndGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle* in_pTri, const Vec3f&, float in_t) {
    m_minDistance = in_t;
    pNearest = in_pTri;
    pNearestInstance = m_pGeoemtryInstance;
    return false;
  }
  const VxImageSourceTriangle* pNearest = nullptr;
  const VxGeometryInstance* pNearestInstance = nullptr;
};

// Stops at the first hit.
struct FirstHitChecker : public TriangleIntersector<FirstHitChecker, NoFilter> {
  FirstHitChecker(const Vec3d& o, const Vec3f& d) : TriangleIntersector<FirstHitChecker, NoFilter>(o, d) {}
  int begun = 0;
  int hits = 0;
  void OnBeginGeometryInstance() { ++begun; }
  void OnEndGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f&, float) {
    ++hits;
    return true;
  }
};

int Face(int in_triIdx) { return in_triIdx / 2; }  // BoxMesh: two triangles per face
}  // namespace

TEST(VxSceneQuery, AnEmptySceneCallsNoCheckerOperation) {
  World w;
  CallRecorder r;
  r.origin = Vec3d(-5, 0, 0);
  r.direction = Vec3f(10, 0, 0);
  w.scene.SearchTriangles(r.origin, r.direction, r);
  w.scene.SearchNearestTriangles(r.origin, r.direction, r);
  r.worldBox.m_Min = Vec3d(-100, -100, -100);
  r.worldBox.m_Max = Vec3d(100, 100, 100);
  w.scene.SearchTriangles(r.worldBox, r);
  EXPECT_TRUE(r.calls.empty());
}

// Two shoeboxes side by side (x 0-10 and x 20-30), the segment along y = 3, z = 2 through both.
// Along the way it crosses the x = const faces (1 and 0 of each box) and touches no other face.
TEST(VxSceneQuery, SegmentSearchVisitsEachInstanceAndAFalseAddEndsEverything) {
  World w;
  VxGeometrySet* set = w.AddSet(ShoeboxMesh());
  w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  w.Place(2, set, Placement(Vec3d(20, 0, 0)));
  const Vec3d origin(-1, 3, 2);
  const Vec3f dir(40, 0, 0);
  {
    CallRecorder r;
    r.origin = origin;
    r.direction = dir;
    w.scene.SearchTriangles(origin, dir, r);
    std::set<std::pair<VxUInt64, int>> faces;
    for (auto& t : r.triangles) faces.insert({t.first, Face(t.second)});
    EXPECT_EQ((std::set<std::pair<VxUInt64, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}), faces);
    ASSERT_EQ(std::string("begin"), r.calls.front().substr(0, 5));
    EXPECT_EQ(std::string("end"), r.calls.back());
    EXPECT_EQ(2, std::count(r.calls.begin(), r.calls.end(), "end"));
  }
  {
    // The first Add says stop: the instance is closed and nothing else is offered.
    CallRecorder r;
    r.origin = origin;
    r.direction = dir;
    r.stopAt = 1;
    w.scene.SearchTriangles(origin, dir, r);
    ASSERT_EQ(3u, r.calls.size());
    EXPECT_EQ("add", r.calls[1]);
    EXPECT_EQ("end", r.calls[2]);
  }
  {
    // A checker that stops at its first hit enters one instance only.
    FirstHitChecker c(origin, dir);
    w.scene.SearchTriangles(origin, dir, c);
    EXPECT_TRUE(c.IsOccluded());
    EXPECT_EQ(1, c.hits);
    EXPECT_EQ(1, c.begun);
  }
  {
    // A segment ending short of the first wall (t = 1 at x = -0.5) meets nothing.
    FirstHitChecker c(origin, Vec3f(0.5f, 0, 0));
    w.scene.SearchTriangles(origin, Vec3f(0.5f, 0, 0), c);
    EXPECT_FALSE(c.IsOccluded());
  }
}

// The nearest hit across instances in different frames: the shoebox at the origin, and a
// shoebox placed rotated and scaled at (30, 0, 0), which covers x 30-36, y 0-20, z 0-3 (local z
// scaled 1.5 to +x, local x scaled 2 to +y, local y scaled 0.5 to +z).
TEST(VxSceneQuery, NearestHitAcrossInstancesComparesSegmentParameters) {
  World w;
  Mesh room = ShoeboxMesh();
  room.diffraction = false;  // edge receptors would widen the set's box
  VxGeometrySet* set = w.AddSet(room);
  VxGeometryInstance* plain = w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  VxGeometryInstance* turned = w.Place(2, set, RotatedScaled(Vec3d(30, 0, 0)));
  RTRect<double> box = turned->GetAABB();
  EXPECT_NEAR(30.0, box.m_min.x, 1e-4);
  EXPECT_NEAR(36.0, box.m_max.x, 1e-4);
  EXPECT_NEAR(20.0, box.m_max.y, 1e-4);
  EXPECT_NEAR(3.0, box.m_max.z, 1e-4);
  struct Case {
    const char* name;
    Vec3d origin;
    Vec3f dir;
    const VxGeometryInstance* instance;
    float t;
    Vec3f localHit;
  };
  const Case cases[] = {
      // From the listener to the wall x = 10 of the plain box: t = 8 / 10.
      {"inside to the far wall", Vec3d(2, 3, 1.2), Vec3f(10, 0, 0), plain, 0.8f, Vec3f(10, 3, 1.2f)},
      // From x = -5 along +x: the plain box's x = 0 wall first, at t = 5 / 50.
      {"plain box first", Vec3d(-5, 2.5, 2), Vec3f(50, 0, 0), plain, 0.1f, Vec3f(0, 2.5f, 2)},
      // From between the boxes: the turned box's local z = 0 face at x = 30, t = 5 / 20; the hit is
      // in that box's frame, (5 / 2, 1 / 0.5, 0).
      {"turned box, local frame", Vec3d(25, 5, 1), Vec3f(20, 0, 0), turned, 0.25f, Vec3f(2.5f, 2, 0)},
      // Backwards from inside the turned box: its local z = 0 face at t = 3 / 10; the plain box lies
      // beyond the segment's end (x = 23).
      {"backwards", Vec3d(33, 5, 1), Vec3f(-10, 0, 0), turned, 0.3f, Vec3f(2.5f, 2, 0)},
  };
  for (const Case& c : cases) {
    NearestChecker n(c.origin, c.dir);
    w.scene.SearchNearestTriangles(c.origin, c.dir, n);
    ASSERT_TRUE(n.IsOccluded()) << c.name;
    EXPECT_EQ(c.instance, n.pNearestInstance) << c.name;
    EXPECT_NEAR(c.t, n.GetMinDistance(), 1e-5f) << c.name;
    EXPECT_NEAR(c.localHit.x, n.getHitPoint().x, 1e-4f) << c.name;
    EXPECT_NEAR(c.localHit.y, n.getHitPoint().y, 1e-4f) << c.name;
    EXPECT_NEAR(c.localHit.z, n.getHitPoint().z, 1e-4f) << c.name;
    // The depth-first search with the same checker finds the same nearest hit.
    NearestChecker d(c.origin, c.dir);
    w.scene.SearchTriangles(c.origin, c.dir, d);
    EXPECT_EQ(n.pNearest, d.pNearest) << c.name;
    EXPECT_EQ(n.pNearestInstance, d.pNearestInstance) << c.name;
  }
}

// A box around the shoebox's corner (10, 6, 4) holds the triangles of faces x = 10, y = 6 and
// z = 4 only; in the turned box the same world box reaches the face its frame puts there.
TEST(VxSceneQuery, BoxSearchFindsTheTrianglesInAWorldBox) {
  World w;
  VxGeometrySet* set = w.AddSet(ShoeboxMesh());
  w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  w.Place(2, set, RotatedScaled(Vec3d(30, 0, 0)));
  struct Case {
    const char* name;
    Vec3d lo, hi;
    std::set<std::pair<VxUInt64, int>> faces;
  };
  const Case cases[] = {
      {"corner of the plain box", Vec3d(9.5, 5.5, 3.5), Vec3d(10.5, 6.5, 4.5), {{1, 1}, {1, 3}, {1, 5}}},
      // World x = 36 is the turned box's local z = 4 face (5), y 9-11 local x 4.5-5.5 and z 1-2
      // local y 2-4: inside that face only.
      {"far face of the turned box", Vec3d(35.9, 9, 1), Vec3d(36.1, 11, 2), {{2, 5}}},
      {"between the boxes", Vec3d(15, 1, 1), Vec3d(25, 2, 2), {}},
  };
  for (const Case& c : cases) {
    CallRecorder r;
    r.worldBox.m_Min = c.lo;
    r.worldBox.m_Max = c.hi;
    w.scene.SearchTriangles(r.worldBox, r);
    std::set<std::pair<VxUInt64, int>> faces;
    for (auto& t : r.triangles) faces.insert({t.first, Face(t.second)});
    EXPECT_EQ(c.faces, faces) << c.name;
  }
}

// Bad input: a NaN origin or a zero-length segment never hits, and nothing crashes.
TEST(VxSceneQuery, NaNOriginsAndZeroLengthSegmentsHitNothing) {
  World w;
  VxGeometrySet* set = w.AddSet(ShoeboxMesh());
  w.Place(1, set, Placement(Vec3d(0, 0, 0)));
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Vec3d origin;
    Vec3f dir;
  };
  const Case cases[] = {
      {"NaN origin", Vec3d(nan, 3, 2), Vec3f(20, 0, 0)},
      {"NaN direction", Vec3d(5, 3, 2), Vec3f(std::nanf(""), 0, 0)},
      {"zero length inside", Vec3d(5, 3, 2), Vec3f(0, 0, 0)},
      {"zero length on a wall", Vec3d(10, 3, 2), Vec3f(0, 0, 0)},
  };
  for (const Case& c : cases) {
    NearestChecker n(c.origin, c.dir);
    w.scene.SearchNearestTriangles(c.origin, c.dir, n);
    EXPECT_FALSE(n.IsOccluded()) << c.name;
    FirstHitChecker f(c.origin, c.dir);
    w.scene.SearchTriangles(c.origin, c.dir, f);
    EXPECT_FALSE(f.IsOccluded()) << c.name;
  }
}
