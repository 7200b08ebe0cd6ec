// Portals and the walls around them: which wall triangles border an opening (a single wall, a
// thick wall, no wall), the four edges and eight receptor slots built there, the opening letting
// rays through the wall it is cut into, the portal geometry dropped with its instance or portal,
// and the triangle/box overlap test.
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryFixtures.h"
#include "spatial/VxSoundGeometry.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {

void Wall(Mesh& io_m, float in_z) { AddWall(io_m, in_z); }

// A door 2 wide, 3 high and 1 deep, centred on (0, 1.5, 0) and facing +z.
VxPortalParams Door(double in_x = 0.0) { return DoorAt(in_x, 1.5, 1.0f, 1.5f); }

struct PortalWorld {
  ScopedMemoryMgr mem;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  explicit PortalWorld(const Mesh& in_wall, double in_doorX = 0.0) {
    EXPECT_EQ(VX_Success, db.Init());
    VxGeometryParams p = in_wall.Params();
    EXPECT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(1), p));
    VxGeometryInstanceParams ip;
    ip.GeometrySetID = VxSpatialAudioID(1);
    EXPECT_EQ(VX_Success, db.SetGeometryInstance(VxSpatialAudioID(10), ip));
    EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(3), Door(in_doorX), "door"));
  }
  VxAcousticPortal* Portal() { return db.GetPortal(VxSpatialAudioID(3)); }
  VxGeometryInstance* Instance() { return db.GetGeometryInstance(VxSpatialAudioID(10)); }
  VxScene* Scene() { return db.GetGlobalScene(); }
};

void ExpectNear(const Vec3f& in_expected, const Vec3f& in_v, const char* in_what) {
  EXPECT_NEAR(in_expected.x, in_v.x, 1e-5f) << in_what;
  EXPECT_NEAR(in_expected.y, in_v.y, 1e-5f) << in_what;
  EXPECT_NEAR(in_expected.z, in_v.z, 1e-5f) << in_what;
}

// Stops at the first triangle met, looking through portal openings.
struct Blocker : TriangleIntersector<Blocker, NoFilter> {
  Blocker(const Vec3d& o, const Vec3f& d) : TriangleIntersector<Blocker, NoFilter>(o, d, NoFilter()) {}
  void OnBeginGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f&, float) { return true; }
  void OnEndGeometryInstance() {}
};

bool Blocked(const VxGeometryInstance* in_pInstance, const Vec3d& in_from, const Vec3f& in_dir) {
  Blocker b(in_from, in_dir);
  b.SearchInstance(in_pInstance);
  return b.HasHit();
}

}  // namespace

// One wall plane crossing the door's box: one geometry serves both sides, built on the front
// side; its edges frame the opening on the wall (left, right, top, bottom), each receptor pair
// names its edge, and the opening lets rays through the wall within 0.01 of its box.
TEST(VxPortalConnection, APortalInOneWallGetsOneGeometryForBothSides) {
  Mesh m;
  Wall(m, 0.0f);
  PortalWorld w(m);
  w.Scene()->ConnectPortal(w.Portal(), true, true);
  VxPortalEdgeGeometry& g = w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Front);
  ASSERT_TRUE(g.IsBuilt());
  EXPECT_FALSE(w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Back).IsBuilt());
  EXPECT_EQ(w.Instance(), g.GetInstance());
  EXPECT_EQ(2u, w.Portal()->NumTriangleOverlaps());
  const Vec3f ends[4][2] = {{Vec3f(-1, 0, 0), Vec3f(-1, 3, 0)},
                            {Vec3f(1, 0, 0), Vec3f(1, 3, 0)},
                            {Vec3f(-1, 3, 0), Vec3f(1, 3, 0)},
                            {Vec3f(-1, 0, 0), Vec3f(1, 0, 0)}};
  const float partner[4] = {2, 2, 3, 3};  // width for the vertical edges, height for the others
  for (int i = 0; i < 4; ++i) {
    const CVxDiffractionEdge& e = g.edges[i];
    ExpectNear(ends[i][0], e.start, "start");
    ExpectNear(ends[i][1], e.End(), "end");
    EXPECT_TRUE(e.IsValid()) << i;
    EXPECT_EQ(w.Instance()->GetGeometrySet(), e.m_pSet) << i;
    // Bordered by the wall alone: the two face normals are the wall's two sides.
    EXPECT_NEAR(-1.0f, e.normal0.Dot(e.normal1), 1e-5f) << i;
    EXPECT_NEAR(1.0f, std::fabs(e.normal0.z), 1e-5f) << i;
    for (int k = 0; k < 2; ++k) {
      const VxEdgeReceptor& r = g.receptors[2 * i + k];
      EXPECT_EQ(&g.edges[i], r.pEdge) << i << k;
      EXPECT_NEAR(e.length, r.shape.side1Length, 1e-5f) << i << k;
      EXPECT_NEAR(partner[i], r.shape.side2Length, 1e-5f) << i << k;
    }
  }
  VxUInt32 n = 0;
  ASSERT_NE(nullptr, w.Instance()->GetPortalEdges(g.GetPlane(), n));
  EXPECT_EQ(4u, n);
  EXPECT_FALSE(w.Instance()->GetPortalEdgeIndex().IsEmpty());
  ExpectNear(Vec3f(0, 1.5f, 0), Vec3f((float)w.Portal()->GetSideCenter(VxAcousticPortal::Side_Front).x,
                                      (float)w.Portal()->GetSideCenter(VxAcousticPortal::Side_Front).y,
                                      (float)w.Portal()->GetSideCenter(VxAcousticPortal::Side_Front).z),
             "centre");

  const struct {
    double x, y;
    bool blocked;
  } rays[] = {{0.0, 1.5, false}, {1.009, 1.5, false}, {-0.5, 3.009, false}, {1.012, 1.5, true}, {3.0, 1.5, true}, {0.0, 3.5, true}};
  for (const auto& r : rays)
    EXPECT_EQ(r.blocked, Blocked(w.Instance(), Vec3d(r.x, r.y, -2.0), Vec3f(0, 0, 4))) << r.x << ", " << r.y;
}

// A thick wall (two planes inside the door's box): the front geometry stands on the plane
// nearest the front face, the back geometry on the plane nearest the back face; each is
// one-sided, its second receptor slot naming no edge.
TEST(VxPortalConnection, AThickWallGetsFrontAndBackOnTheNearestPlanes) {
  Mesh m;
  Wall(m, 0.2f);
  Wall(m, -0.2f);
  PortalWorld w(m);
  w.Scene()->ConnectPortal(w.Portal(), true, true);
  const struct {
    VxAcousticPortal::Side side;
    float z;
  } sides[] = {{VxAcousticPortal::Side_Front, 0.2f}, {VxAcousticPortal::Side_Back, -0.2f}};
  for (const auto& s : sides) {
    VxPortalEdgeGeometry& g = w.Portal()->EdgeGeometryOf(s.side);
    ASSERT_TRUE(g.IsBuilt()) << s.side;
    EXPECT_NEAR(s.z, g.GetPlane()->Offset() * g.GetPlane()->Normal().z, 1e-5f) << s.side;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(s.z, g.edges[i].start.z, 1e-5f) << s.side << i;
      EXPECT_TRUE(g.edges[i].IsValid()) << s.side << i;
      EXPECT_EQ(&g.edges[i], g.receptors[2 * i].pEdge) << s.side << i;
      EXPECT_EQ(nullptr, g.receptors[2 * i + 1].pEdge) << s.side << i;
    }
  }
  EXPECT_EQ(4u, w.Portal()->NumTriangleOverlaps());
  // Asking for one side rebuilds only that side.
  w.Scene()->ConnectPortal(w.Portal(), false, true);
  EXPECT_TRUE(w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Front).IsBuilt());
  EXPECT_TRUE(w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Back).IsBuilt());
}

// A door away from every wall meets no triangle and gets nothing; a triangle parallel to the
// door's front axis cannot take the projected corners, and the geometry already built stays.
TEST(VxPortalConnection, NoTriangleOrAParallelPlaneBuildsNothing) {
  {
    Mesh m;
    Wall(m, 0.0f);
    PortalWorld w(m, 20.0);
    w.Scene()->ConnectPortal(w.Portal(), true, true);
    EXPECT_FALSE(w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Front).IsBuilt());
    EXPECT_FALSE(w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Back).IsBuilt());
    EXPECT_EQ(0u, w.Portal()->NumTriangleOverlaps());
    EXPECT_FALSE(w.Instance()->HasPortalGeometry());
  }
  Mesh m;
  Wall(m, 0.0f);
  VxUInt16 a = m.V(0, 0, -3), b = m.V(0, 4, -3), c = m.V(0, 4, 3);  // the plane x = 0
  m.T(a, b, c);
  PortalWorld w(m);
  w.Scene()->ConnectPortal(w.Portal(), true, true);
  VxPortalEdgeGeometry& g = w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Front);
  ASSERT_TRUE(g.IsBuilt());
  const VxImageSourcePlane* pWall = g.GetPlane();
  const VxImageSourceTriangle* pSide = &w.Instance()->GetGeometrySet()->collisionTris[2];
  ASSERT_NEAR(1.0f, std::fabs(pSide->normal.x), 1e-6f);
  w.Scene()->InitPortalGeometry(w.Portal(), pSide, w.Instance(), true, true, true);
  ASSERT_TRUE(g.IsBuilt());
  EXPECT_EQ(pWall, g.GetPlane());
  EXPECT_NEAR(0.0f, g.edges[0].start.z, 1e-6f);
}

// Unindexing the instance, removing it, or deleting the portal drops every portal record on
// both sides: no overlap, edge, receptor or link to a portal edge is left behind.
TEST(VxPortalConnection, PortalGeometryGoesWithItsInstanceOrItsPortal) {
  Mesh m;
  Wall(m, 0.0f);
  // The monitor's count of visibility links: every link made here is gone once the worlds are.
  const VxUInt32 uLinksBefore = g_spatialAudioComputedEdges;
  for (int variant = 0; variant < 3; ++variant) {
    PortalWorld w(m);
    w.Scene()->ConnectPortal(w.Portal(), true, true);
    VxGeometryInstance* inst = w.Instance();
    VxPortalEdgeGeometry& g = w.Portal()->EdgeGeometryOf(VxAcousticPortal::Side_Front);
    ASSERT_TRUE(g.IsBuilt());
    // A link from a wall edge of another instance to a portal edge.
    Mesh other;
    Wall(other, 0.0f);
    other.boundaryDiffraction = true;
    VxGeometryParams p = other.Params();
    ASSERT_EQ(VX_Success, w.db.SetGeometry(VxSpatialAudioID(2), p));
    VxGeometryInstanceParams ip;
    ip.GeometrySetID = VxSpatialAudioID(2);
    ip.PositionAndOrientation.SetPosition(0, 0, 10);
    ASSERT_EQ(VX_Success, w.db.SetGeometryInstance(VxSpatialAudioID(20), ip));
    VxGeometryInstance* far = w.db.GetGeometryInstance(VxSpatialAudioID(20));
    ASSERT_GT(far->GetGeometrySet()->NumEdges(), 0u);
    const CVxDiffractionEdge* wallEdge = far->GetGeometrySet()->Edge(0);
    VxEdgeVisibilitySet* links = far->GetOrAddEdgeVisibilitySet(wallEdge);
    ASSERT_NE(nullptr, links);
    VxEdgeInstance toPortal;
    toPortal.edge = &g.edges[0];
    toPortal.geometry = inst;
    ASSERT_TRUE(links->AddEdge(toPortal, 0, 0));
    ASSERT_NE(nullptr, inst->GetOrAddEdgeVisibilitySet(&g.edges[1]));
    const CVxDiffractionEdge portalEdge = g.edges[1];  // a copy: the portal may go, its ID stays

    if (variant == 0) {
      w.Scene()->Unindex(inst);
    } else if (variant == 1) {
      ASSERT_EQ(VX_Success, w.db.RemoveGeometryInstance(VxSpatialAudioID(10)));
      inst = nullptr;
    } else {
      w.db.DeleteAllRoomsAndPortals();
    }
    if (inst) {
      EXPECT_FALSE(inst->HasPortalGeometry()) << variant;
      EXPECT_TRUE(inst->GetPortalEdgeIndex().IsEmpty()) << variant;
      EXPECT_EQ(nullptr, inst->GetEdgeVisibilitySet(&portalEdge)) << variant;
    }
    if (variant < 2) {
      EXPECT_FALSE(g.IsBuilt()) << variant;
      EXPECT_EQ(0u, w.Portal()->NumTriangleOverlaps()) << variant;
    }
    EXPECT_EQ(nullptr, far->GetEdgeVisibilitySet(wallEdge)) << variant;  // its only link went
  }
  EXPECT_EQ(uLinksBefore, g_spatialAudioComputedEdges);
}

// The separating-axis test: touching on a face, an edge or a corner overlaps; a triangle passing
// through the box with every corner outside overlaps; one beside it, or past a box edge along a
// diagonal (only the cross-product axes separate it), does not.
TEST(VxPortalConnection, TriangleBoxOverlapCountsTouching) {
  const RTRect<float> box(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
  const struct {
    Vec3f a, b, c;
    bool overlap;
    const char* what;
  } cases[] = {
      {Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(1, 0, 1), true, "on a face"},
      {Vec3f(1, 1, -1), Vec3f(1, 1, 2), Vec3f(3, 3, 0), true, "along an edge"},
      {Vec3f(1, 1, 1), Vec3f(2, 1, 1), Vec3f(1, 2, 1), true, "at a corner"},
      {Vec3f(-5, 0.5f, -5), Vec3f(5, 0.5f, -5), Vec3f(0, 0.5f, 5), true, "through, corners outside"},
      {Vec3f(0.2f, 0.2f, 0.2f), Vec3f(0.3f, 0.2f, 0.2f), Vec3f(0.2f, 0.3f, 0.2f), true, "inside"},
      {Vec3f(1.01f, 0, 0), Vec3f(1.01f, 1, 0), Vec3f(1.01f, 0, 1), false, "beside a face"},
      {Vec3f(2.1f, 0, -1), Vec3f(0, 2.1f, -1), Vec3f(0, 2.1f, 2), false, "past an edge, diagonal"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.overlap, IntersectTriangleAABB(c.a, c.b, c.c, box)) << c.what;
  float t = 0.0f;
  EXPECT_FALSE(IntersectRayPlane(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 1), Vec3f(0, 0, 2), t));
  ASSERT_TRUE(IntersectRayPlane(Vec3f(0, 0, 0), Vec3f(0, 0, 4), Vec3f(0, 0, 1), Vec3f(0, 0, 2), t));
  EXPECT_FLOAT_EQ(0.5f, t);
}
