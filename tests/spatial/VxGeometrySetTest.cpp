// Geometry sets: planes, watertightness, diffraction edges and their receptors on small meshes
// whose answers are worked out by hand; degenerate and over-connected triangles; transparent and
// default surfaces; edge-count limits; allocation failures at every step.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GeometryFixtures.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {
int CountReceptorsOf(VxGeometrySet& in_set, const CVxDiffractionEdge* in_pEdge) {
  int n = 0;
  for (VxUInt32 i = 0; i < in_set.numEdgeReceptors; ++i) n += in_set.edgeReceptors[i].pEdge == in_pEdge;
  return n;
}
struct ItemCounter {
  int n = 0;
  bool Add(void*) {
    ++n;
    return true;
  }
};
}  // namespace

// A 2 x 3 x 4 box: each edge runs along one axis between the two faces that meet there; its
// normals point out of the box, and its receptor is a band of width min(L, A / L) (A the larger
// adjacent face's area) pointing away from the box along the bisector.
TEST(VxGeometrySet, ClosedBoxGivesSixPlanesTwelveWedgeEdgesAndNoDiagonal) {
  MonitorScope monitor(4096);
  ErrorWatcher errors(monitor);
  IndexedSet set(BoxMesh(2, 3, 4));
  ASSERT_EQ(VX_Success, set.Result());
  EXPECT_TRUE(errors.Take().empty());
  EXPECT_EQ(6u, set->NumPlanes());
  EXPECT_TRUE(set->IsWatertight());
  ASSERT_EQ(12u, set->NumEdges());
  EXPECT_EQ(12, set->numEdgeReceptors);
  const float size[3] = {2, 3, 4};
  const Vec3f centre(1.0f, 1.5f, 2.0f);
  for (VxUInt32 i = 0; i < set->NumEdges(); ++i) {
    const CVxDiffractionEdge* e = set->Edge(i);
    EXPECT_TRUE(e->IsValid());
    int axis = std::fabs(e->direction.x) > 0.99f ? 0 : std::fabs(e->direction.y) > 0.99f ? 1 : 2;
    EXPECT_NEAR(1.0f, std::fabs((&e->direction.x)[axis]), 1e-6f) << i;  // no diagonal
    EXPECT_FLOAT_EQ(size[axis], e->length) << i;
    Vec3f mid = e->start + e->direction * (0.5f * e->length);
    EXPECT_GT((mid - centre).Dot(e->normal0), 0.0f) << i;
    EXPECT_GT((mid - centre).Dot(e->normal1), 0.0f) << i;
    EXPECT_NEAR(0.0f, e->normal0.Dot(e->normal1), 1e-6f) << i;
    // The two faces along the edge have areas L*b and L*c (b, c the other two sizes).
    float b = size[(axis + 1) % 3], c = size[(axis + 2) % 3];
    float area = std::max(size[axis] * b, size[axis] * c);
    float w = std::min(size[axis], area / size[axis]);
    ASSERT_EQ(1, CountReceptorsOf(set.Set(), e)) << i;
    for (VxUInt32 r = 0; r < set->numEdgeReceptors; ++r) {
      const VxEdgeReceptor& rec = set->edgeReceptors[r];
      if (rec.pEdge != e) continue;
      EXPECT_FLOAT_EQ(e->length, rec.shape.side1Length);
      EXPECT_NEAR(w, rec.shape.side2Length, 1e-5f) << i;
      EXPECT_GT((mid - centre).Dot(rec.shape.side2), 0.0f);
    }
  }
  for (VxUInt32 p = 0; p < set->NumPlanes(); ++p) {
    EXPECT_EQ(2u, set->Plane(p)->NumTriangles());
    EXPECT_EQ(4u, set->Plane(p)->NumEdges());
  }
  // Twelve triangles in the triangle index; the box holds the mesh.
  ItemCounter all;
  RTRect<float> everything(Vec3f(-10, -10, -10), Vec3f(10, 10, 10));
  set->GetTriangleIndex().Search(everything, all);
  EXPECT_EQ(12, all.n);
  EXPECT_LE(set->GetAABB().m_Min.x, 0.0f);
  EXPECT_GE(set->GetAABB().m_Max.z, 4.0f);
}

TEST(VxGeometrySet, OpenMeshesAndBoundaryDiffraction) {
  struct Case {
    const char* name;
    bool twoTriangles;  // a flat quad instead of one triangle
    bool boundary;
    VxUInt32 planes, edges;
    int receptors;
  };
  const Case cases[] = {
      {"triangle", false, false, 1, 0, 0},
      {"triangle, boundary edges", false, true, 1, 3, 6},
      {"flat quad", true, false, 1, 0, 0},
      {"flat quad, boundary edges", true, true, 1, 4, 8},  // the shared diagonal is no edge
  };
  for (const Case& c : cases) {
    ScopedMemoryMgr mem;
    Mesh m;
    VxUInt16 a = m.V(0, 0, 0), b = m.V(4, 0, 0), d = m.V(4, 4, 0), e = m.V(0, 4, 0);
    if (c.twoTriangles)
      m.Quad(a, b, d, e);
    else
      m.T(a, b, d);
    m.boundaryDiffraction = c.boundary;
    IndexedSet set(m);
    ASSERT_EQ(VX_Success, set.Result()) << c.name;
    EXPECT_FALSE(set->IsWatertight()) << c.name;
    EXPECT_EQ(c.planes, set->NumPlanes()) << c.name;
    EXPECT_EQ(c.edges, set->NumEdges()) << c.name;
    EXPECT_EQ(c.receptors, set->numEdgeReceptors) << c.name;
    for (VxUInt32 i = 0; i < set->NumEdges(); ++i) {
      const CVxDiffractionEdge* edge = set->Edge(i);
      EXPECT_TRUE(edge->IsValid());
      // A one-face edge: its normals are the face's two sides (0, 0, ±1). Its two receptors: a
      // band across the face's plane centred on the edge, and a half-width band in the plane
      // beyond the edge, away from the face.
      EXPECT_NEAR(0.0f, Length3(edge->normal0 + edge->normal1), 1e-6f);
      EXPECT_NEAR(1.0f, std::fabs(edge->normal0.z), 1e-6f);
      Vec3f centre = c.twoTriangles ? Vec3f(2, 2, 0) : Vec3f(8.0f / 3, 4.0f / 3, 0);
      Vec3f mid = edge->start + edge->direction * (0.5f * edge->length);
      int across = 0, beyond = 0;
      for (VxUInt32 r = 0; r < set->numEdgeReceptors; ++r) {
        const VxEdgeReceptor& rec = set->edgeReceptors[r];
        if (rec.pEdge != edge) continue;
        if (std::fabs(rec.shape.side2.z) > 0.999f) {
          ++across;
          EXPECT_NEAR(edge->start.z - 0.5f * rec.shape.side2Length * rec.shape.side2.z, rec.shape.origin.z, 1e-5f);
          EXPECT_NEAR(0.0f, rec.shape.origin.z + 0.5f * rec.shape.Side2().z, 1e-5f);
        } else {
          ++beyond;
          EXPECT_NEAR(0.0f, rec.shape.side2.z, 1e-6f);
          // It runs from origin (away from the face) back to the edge line.
          EXPECT_GT((rec.shape.origin - edge->start).Dot(mid - centre), 0.0f);
          Vec3f back = rec.shape.origin + rec.shape.Side2() - edge->start;
          EXPECT_NEAR(0.0f, Length3(back - edge->direction * back.Dot(edge->direction)), 1e-5f);
        }
      }
      EXPECT_EQ(1, across);
      EXPECT_EQ(1, beyond);
      EXPECT_EQ(2, CountReceptorsOf(set.Set(), edge));
    }
  }
}

// Transparent faces (transmission loss 0) close a volume without bounding edges; a surface index
// of 0xFFFF or beyond the surfaces is the default, opaque surface.
TEST(VxGeometrySet, TransparentAndDefaultSurfacesInTheClassification) {
  struct Case {
    const char* name;
    int topSurface;  // surface of the z = sz face: 0 transparent, 1 opaque, -1 0xFFFF, 9 beyond
    bool boundary;
    VxUInt32 edges;
    int receptors;
  };
  const Case cases[] = {
      {"transparent lid", 0, false, 8, 8},
      {"transparent lid, boundary edges", 0, true, 12, 16},  // 4 one-face edges, two bands each
      {"opaque lid", 1, false, 12, 12},
      {"lid without surface", -1, false, 12, 12},
      {"lid with a surface index beyond the surfaces", 9, false, 12, 12},
  };
  for (const Case& c : cases) {
    ScopedMemoryMgr mem;
    Mesh probe;
    VxUInt16 clear = probe.Surface(0.0f);
    VxUInt16 opaque = probe.Surface(0.5f);
    VxUInt16 top = c.topSurface == 0 ? clear : c.topSurface == 1 ? opaque
                                          : c.topSurface < 0   ? VX_SPATIAL_INVALID_INDEX
                                                               : (VxUInt16)c.topSurface;
    const VxUInt16 faces[6] = {opaque, opaque, opaque, opaque, opaque, top};
    Mesh m = BoxMesh(1, 1, 1, faces);
    m.surfs = probe.surfs;
    m.boundaryDiffraction = c.boundary;
    IndexedSet set(m);
    ASSERT_EQ(VX_Success, set.Result()) << c.name;
    EXPECT_TRUE(set->IsWatertight()) << c.name;
    EXPECT_EQ(c.edges, set->NumEdges()) << c.name;
    EXPECT_EQ(c.receptors, set->numEdgeReceptors) << c.name;
    // Only the opaque faces' triangles border edges.
    for (VxUInt32 i = 0; i < set->NumEdges(); ++i) {
      EXPECT_NE(0.0f, set->Edge(i)->surf0->GetAcousticSurface().transmissionLoss) << c.name;
      EXPECT_NE(0.0f, set->Edge(i)->surf1->GetAcousticSurface().transmissionLoss) << c.name;
    }
  }
  ScopedMemoryMgr mem;
  IndexedSet set(BoxMesh(1, 1, 1));
  EXPECT_EQ(1.0f, set->GetAcousticSurface(VX_SPATIAL_INVALID_INDEX).transmissionLoss);
  EXPECT_EQ(0u, set->GetAcousticSurface(VX_SPATIAL_INVALID_INDEX).textureID);
}

// Two planes meeting along x = 0, y = 0; both strips are cut at z = 1, 2, 3, so the crease is
// four segments: they merge into one edge of length 4 with one receptor.
TEST(VxGeometrySet, AStraightCreaseSplitInFourBecomesOneEdge) {
  ScopedMemoryMgr mem;
  Mesh m;
  VxUInt16 crease[5], floorOut[5], wallUp[5];
  for (int k = 0; k < 5; ++k) {
    crease[k] = m.V(0, 0, float(k));
    floorOut[k] = m.V(2, 0, float(k));
    wallUp[k] = m.V(0, 2, float(k));
  }
  for (int k = 0; k < 4; ++k) {
    m.Quad(crease[k], crease[k + 1], floorOut[k + 1], floorOut[k]);
    m.Quad(crease[k], wallUp[k], wallUp[k + 1], crease[k + 1]);
  }
  IndexedSet set(m);
  ASSERT_EQ(VX_Success, set.Result());
  EXPECT_EQ(2u, set->NumPlanes());
  ASSERT_EQ(1u, set->NumEdges());
  const CVxDiffractionEdge* e = set->Edge(0);
  EXPECT_FLOAT_EQ(4.0f, e->length);
  EXPECT_NEAR(1.0f, std::fabs(e->direction.z), 1e-6f);
  // Both ends of the merged edge are the crease's ends.
  float z0 = e->start.z, z1 = e->End().z;
  EXPECT_NEAR(0.0f, std::min(z0, z1), 1e-5f);
  EXPECT_NEAR(4.0f, std::max(z0, z1), 1e-5f);
  EXPECT_EQ(1, set->numEdgeReceptors);
  EXPECT_EQ(1u, set->Plane(0)->NumEdges());
  EXPECT_EQ(1u, set->Plane(1)->NumEdges());
}

// A degenerate triangle is reported and left out wherever it stands, the last place included;
// a vertex index beyond the vertices is degenerate too (never read).
TEST(VxGeometrySet, DegenerateTrianglesAreReportedAndSkippedWhereverTheyStand) {
  struct Case {
    const char* name;
    bool last;
    int kind;  // 0 colinear, 1 index beyond the vertices, 2 NaN vertex, 3 repeated vertex
  };
  const Case cases[] = {
      {"colinear first", false, 0}, {"colinear last", true, 0},       {"index beyond, first", false, 1},
      {"index beyond, last", true, 1}, {"NaN vertex, last", true, 2}, {"repeated vertex, last", true, 3},
  };
  for (const Case& c : cases) {
    MonitorScope monitor(4096);
    ErrorWatcher errors(monitor);
    Mesh m = BoxMesh(1, 1, 1);
    VxUInt16 a = m.V(5, 0, 0), b = m.V(6, 0, 0), d = m.V(7, 0, 0);
    VxTriangle bad;
    bad.point0 = a;
    bad.point1 = c.kind == 1 ? (VxUInt16)4000 : c.kind == 3 ? a : b;
    bad.point2 = d;
    bad.surface = VX_SPATIAL_INVALID_INDEX;
    if (c.kind == 2) m.verts[b].Y = std::nanf("");
    if (c.kind == 0 || c.kind == 1 || c.kind == 3) m.verts[b].Y = 0.0f;
    if (c.kind == 2) m.verts[d].Y = 1.0f;  // not colinear: only the NaN makes it degenerate
    int badIndex = c.last ? (int)m.tris.size() : 0;
    if (c.last)
      m.tris.push_back(bad);
    else
      m.tris.insert(m.tris.begin(), bad);
    IndexedSet set(m);
    EXPECT_EQ(VX_Success, set.Result()) << c.name;
    EXPECT_EQ(6u, set->NumPlanes()) << c.name;
    EXPECT_EQ(12u, set->NumEdges()) << c.name;
    EXPECT_TRUE(set->IsWatertight()) << c.name;
    EXPECT_EQ(nullptr, set->collisionTris[badIndex].pPlane) << c.name;
    auto items = errors.Take();
    ASSERT_EQ(1u, items.size()) << c.name;
    EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_SetGeometryTriangleTooLarge, items[0].code);
    EXPECT_EQ((VxUInt32)VX::Monitor::ErrorLevel_Error, items[0].level);
    EXPECT_EQ(IntArgs({badIndex, bad.point0, bad.point1, bad.point2}), items[0].args) << c.name;
  }
}

TEST(VxGeometrySet, AThirdTriangleOnASideIsReported) {
  MonitorScope monitor(4096);
  ErrorWatcher errors(monitor);
  Mesh m;
  VxUInt16 a = m.V(0, 0, 0), b = m.V(1, 0, 0);
  m.T(a, b, m.V(0, 1, 0));
  m.T(b, a, m.V(0, -1, 1));
  m.T(a, b, m.V(0, 0, -1));
  IndexedSet set(m);
  EXPECT_EQ(VX_Success, set.Result());
  EXPECT_EQ(3u, set->NumPlanes());
  auto items = errors.Take();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_SetGeometryTooManyTriangleConnected, items[0].code);
  EXPECT_EQ(IntArgs({0, 1, 2, 0, 1}), items[0].args);
}

// Every side a candidate edge once boundary edges count. A rough heightfield of 60 x 60 vertices
// (nearly every triangle its own plane) stays well within 16-bit counts. Beyond them: the lower
// left triangle of each quad of a flat 151 x 151 grid, so that no two triangles share a side and
// all 3 * 150² = 67,500 sides are boundary edges (one plane: indexing does not try a plane per
// triangle, as a rough mesh that large would).
TEST(VxGeometrySet, AMeshWithMoreEdgeCandidatesThanSixteenBitsHoldIsRefused) {
  ScopedMemoryMgr mem;
  for (int n : {60, 151}) {
    const bool rough = n == 60;
    Mesh m;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> h(0.0f, 0.5f);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) m.V(float(i), rough ? h(rng) : 0.0f, float(j));
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        VxUInt16 v = (VxUInt16)(j * n + i);
        m.T(v, (VxUInt16)(v + n), (VxUInt16)(v + 1));
        if (rough) m.T((VxUInt16)(v + 1), (VxUInt16)(v + n), (VxUInt16)(v + n + 1));
      }
    m.boundaryDiffraction = true;
    IndexedSet set(m);
    if (rough) {
      ASSERT_EQ(VX_Success, set.Result());
      EXPECT_GT(set->NumEdges(), 9000u);
    } else {
      EXPECT_EQ(VX_Fail, set.Result());
    }
  }
}

// Every allocation of indexing failing in turn: the result is a memory failure or success, and
// un-indexing and terminating afterwards leave nothing charged (the scope checks for leaks).
TEST(VxGeometrySet, EveryAllocationFailingInTurnLeavesNoLeakAndNoCrash) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  Mesh m = BoxMesh(1, 2, 3);
  m.boundaryDiffraction = true;
  bool bSucceeded = false;
  for (std::uint32_t call = 1; call < 200 && !bSucceeded; ++call) {
    VxImageSourcePlanePool pool;
    VxGeometrySet set(VxSpatialAudioID(7));
    FailingMemHooks::Reset();
    VxGeometryParams p = m.Params();
    FailingMemHooks::FailOnCall(call);
    VXRESULT res = set.Init();
    if (res == VX_Success) {
      set.SetParams(p);
      res = set.Index(pool);
    } else {
      set.SetParams(p);
    }
    FailingMemHooks::Disarm();
    EXPECT_TRUE(res == VX_Success || res == VX_InsufficientMemory) << call;
    bSucceeded = res == VX_Success && FailingMemHooks::FailedCalls() == 0;
    if (res == VX_Success && FailingMemHooks::FailedCalls() > 0) {
      // A failure the set absorbs (a plane's list, receptors, merging) still places every
      // triangle on a plane of its own orientation.
      for (VxUInt32 i = 0; i < set.numTris; ++i) {
        ASSERT_NE(nullptr, set.collisionTris[i].pPlane) << call;
        EXPECT_NEAR(1.0f, set.collisionTris[i].pPlane->Normal().Dot(set.collisionTris[i].normal), 1e-5f) << call;
      }
    }
    set.Unindex(pool);
    set.Term();
    EXPECT_TRUE(pool.IsEmpty()) << call;
  }
  EXPECT_TRUE(bSucceeded);
}

TEST(VxGeometrySet, ReindexingAfterTermGivesTheSameResult) {
  ScopedMemoryMgr mem;
  VxImageSourcePlanePool pool;
  VxGeometrySet set(VxSpatialAudioID(3));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(VX_Success, set.Init());
    VxGeometryParams p = BoxMesh(1, 1, 1).Params();
    set.SetParams(p);
    EXPECT_EQ(nullptr, p.Triangles);
    EXPECT_EQ(0, p.NumVertices);
    ASSERT_EQ(VX_Success, set.Index(pool));
    EXPECT_EQ(6u, set.NumPlanes());
    EXPECT_EQ(12u, set.NumEdges());
    set.Unindex(pool);
    EXPECT_EQ(0u, set.NumPlanes());
    EXPECT_TRUE(set.GetTriangleIndex().IsEmpty());
    EXPECT_TRUE(set.GetEdgeIndex().IsEmpty());
    set.Term();
  }
  EXPECT_TRUE(pool.IsEmpty());
}
