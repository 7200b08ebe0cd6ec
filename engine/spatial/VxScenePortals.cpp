// The scene's side of portals: which wall triangles border an opening, the edge geometry built
// on them, and the box and plane tests this needs.
#include <cmath>

#include "spatial/VxScene.h"
#include "spatial/paths/VxIntersectTriArray.h"
#include "spatial/rooms/VxAcousticPortal.h"

using namespace VX::SpatialAudio;

namespace {

Vec3f Unit(const Vec3f& in_v) { return Normalize3(in_v); }

// Search state of a portal connection: for each triangle meeting the portal's box, the wall
// plane it lies on is crossed along the portal's front axis; the crossing nearest the front face
// gives the front result, the one nearest the back face the back result.
struct PortalConnector {
  VxAcousticPortal* pPortal;
  RTRect<double> worldBox;
  RTRect<float> localBox;
  VxGeometryInstance* pCurrent = nullptr;
  const VxImageSourceTriangle* pFrontTri = nullptr;
  const VxImageSourceTriangle* pBackTri = nullptr;
  VxGeometryInstance* pFrontInstance = nullptr;
  VxGeometryInstance* pBackInstance = nullptr;
  // Both limits start at the opposite face, so a single crossing can win both sides. With a half
  // depth of 0.5, a crossing at 0.2 beats -0.5 for the front and 0.5 for the back; a second at
  // -0.1 then replaces only the back result.
  float bestFront;
  float bestBack;

  explicit PortalConnector(VxAcousticPortal* in_pPortal)
      : pPortal(in_pPortal),
        worldBox(GetBoxAABB(in_pPortal->GetSide(), in_pPortal->GetUp(), in_pPortal->GetFront(), in_pPortal->GetCenter(),
                            in_pPortal->GetExtent())),
        bestFront(-in_pPortal->GetExtent().halfDepth),
        bestBack(in_pPortal->GetExtent().halfDepth) {}

  void BeginGeometryInstance(VxGeometryInstance* in_pInstance) {
    pCurrent = in_pInstance;
    // Recomputed for each instance because the triangles are tested in that instance's own frame.
    localBox = WorldBoxToLocal(*in_pInstance, worldBox);
  }
  TBoundingBox<float> GetBoundingBoxLocal() const {
    TBoundingBox<float> box;
    box.m_Min = localBox.m_min;
    box.m_Max = localBox.m_max;
    return box;
  }
  bool EndGeometryInstance() {
    pCurrent = nullptr;
    return true;
  }

  bool Add(VxImageSourceTriangle* in_pTri) {
    // The local box encloses the portal's world box, which itself encloses the oriented portal, so
    // triangles somewhat outside the opening can pass.
    if (!IntersectTriangleAABB(in_pTri->A, in_pTri->B, in_pTri->C, localBox)) return true;
    const float d = pPortal->GetExtent().halfDepth;
    const Vec3f front = pPortal->GetFront();
    // The probe runs from the centre of the back face along the front axis through the full depth,
    // ending at the centre of the front face.
    const Vec3d back = pPortal->GetCenter() - Vec3d(front.x * d, front.y * d, front.z * d);
    const Vec3f origin = pCurrent->WorldToLocalPosition(back);
    const Vec3f dir = pCurrent->WorldToLocalVector(front * (d * 2.0f));
    if (const VxImageSourcePlane* pPlane = in_pTri->pPlane) {
      Vec3f hit;
      // The whole plane is tested, not just this triangle: the triangle may only border the
      // opening while a coplanar neighbour is the one crossed. Triangles of one plane thus give
      // the same z, and the strict comparisons below keep the first of them for both sides, which
      // lets ConnectPortal recognise a shared wall.
      if (IntersectTriArray([pPlane](VxUInt32 i) { return pPlane->Triangle(i); }, pPlane->NumTriangles(), origin, hit, dir)) {
        const float z = pPortal->WorldToLocal(pCurrent->LocalToWorldPosition(hit)).z;
        if (z > bestFront) {
          pFrontTri = in_pTri;
          pFrontInstance = pCurrent;
          bestFront = z;
        }
        if (z < bestBack) {
          pBackTri = in_pTri;
          pBackInstance = pCurrent;
          bestBack = z;
        }
      }
    }
    // Recorded for each triangle that meets the box, even when the probe misses its plane. Portal
    // and instance must agree on the overlap, so if the second record fails the first is taken
    // back.
    if (pCurrent->AddTrianglePortalOverlap(in_pTri, pPortal) == VX_Success) {
      if (pPortal->AddTrianglePortalOverlap(in_pTri, pCurrent) != VX_Success) {
        VXRESULT res = pCurrent->RemoveTrianglePortalOverlap(in_pTri, pPortal);
        VX_ASSERT(res == VX_Success);
        (void)res;
        pPortal->ClearGeometry(pCurrent);
      }
    } else {
      pPortal->ClearGeometry(pCurrent);
    }
    return true;
  }
};

// The two receptor slots of edge E (partner F) at slot k.
void SetReceptors(VxPortalEdgeGeometry& io_g, const VxGeometryInstance& in_inst, int in_e, int in_f, int in_k, bool in_bBothSides) {
  const CVxDiffractionEdge& e = io_g.edges[in_e];
  const CVxDiffractionEdge& f = io_g.edges[in_f];
  // The partner edge's length is measured in world space, so a scaled instance is accounted for: a
  // local length of 2 under a uniform scale of 3 gives 6.
  const float lambda = Length3(in_inst.LocalToWorldVector(f.direction * f.length));
  const Vec3f side1 = e.direction * e.length;
  VxEdgeReceptor& r0 = io_g.receptors[in_k];
  VxEdgeReceptor& r1 = io_g.receptors[in_k + 1];
  if (in_bBothSides) {
    // The normal is brought to unit length in world space, scaled by lambda and taken back to
    // local. The first receptor starts half of w before the edge, so it extends equally to both
    // sides of the wall.
    const Vec3f w = in_inst.WorldToLocalVector(Unit(in_inst.LocalToWorldVector(e.normal0)) * lambda);
    r0.shape.Set(e.start - w * 0.5f, side1, w);
    // The second receptor lies in the wall's plane, at right angles to the edge, and ends at it.
    const Vec3f c = Unit(e.normal0.Cross(e.direction)) * f.length;
    r1.shape.Set(e.start - c, side1, c);
    r0.pEdge = r1.pEdge = &io_g.edges[in_e];
  } else {
    // With one side served, a single receptor leaves the edge midway between its two normals.
    const Vec3f b = in_inst.WorldToLocalVector(
        Unit(in_inst.LocalToWorldVector(e.normal0) + in_inst.LocalToWorldVector(e.normal1)) * lambda);
    r0.shape.Set(e.start, side1, b);
    r0.pEdge = &io_g.edges[in_e];
    // The shape of this slot is not set here, so the null edge is what marks it as empty.
    r1.pEdge = nullptr;
  }
}

}  // namespace

void VxScene::ClearEdgeLinksForPortal(const VxPortalEdgeGeometry* in_pGeometry) {
  if (!in_pGeometry->GetInstance()) return;
  for (InstanceMap::Iterator it = m_GeometryInstanceMap.Begin(); it != m_GeometryInstanceMap.End(); ++it)
    (*it)->ClearEdgeVisibilityForPortal(in_pGeometry);
}

void VxScene::ConnectPortal(VxAcousticPortal* in_pPortal, bool in_bFront, bool in_bBack) {
  PortalConnector connector(in_pPortal);
  TBoundingBox<double> worldBox;
  worldBox.m_Min = connector.worldBox.m_min;
  worldBox.m_Max = connector.worldBox.m_max;
  SearchTriangles(worldBox, connector);
  // Also true when nothing was found, as all four pointers are then null; InitPortalGeometry
  // returns at once in that case.
  const bool bSame = connector.pFrontTri == connector.pBackTri && connector.pFrontInstance == connector.pBackInstance;
  if (in_bFront)
    InitPortalGeometry(in_pPortal, connector.pFrontTri, connector.pFrontInstance, true, in_bBack && bSame, bSame);
  // Skipped when the front call already served both sides. With both sides asked, one shared
  // triangle gives one call and two different ones give two; with only the back asked, this call
  // runs alone, and bSame still tells that the wall is shared.
  if (in_bBack && !(bSame && in_bFront))
    InitPortalGeometry(in_pPortal, connector.pBackTri, connector.pBackInstance, in_bFront && bSame, true, bSame);
}

void VxScene::InitPortalGeometry(VxAcousticPortal* in_pPortal, const VxImageSourceTriangle* in_pTri,
                                 VxGeometryInstance* in_pInstance, bool in_bFront, bool in_bBack, bool in_bBothSides) {
  if (!in_pTri || !in_pInstance) return;
  const VxExtent& ext = in_pPortal->GetExtent();
  const float w = ext.halfWidth, h = ext.halfHeight, d = ext.halfDepth;
  // Corners of the back face in portal space: bottom left, top left, top right, bottom right. Each
  // is slid along the front axis onto the wall plane.
  const Vec3f corners[4] = {Vec3f(-w, -h, -d), Vec3f(-w, h, -d), Vec3f(w, h, -d), Vec3f(w, -h, -d)};
  const Vec3f v = in_pInstance->WorldToLocalVector(in_pPortal->GetFront() * (d * 2.0f));
  Vec3f p[4];
  for (int i = 0; i < 4; ++i) {
    const Vec3f local = in_pInstance->WorldToLocalPosition(in_pPortal->LocalToWorld(corners[i]));
    float t;
    // Returning here comes before InitPortalEdges, so a parallel wall leaves no half-built
    // geometry on the portal.
    if (!IntersectRayPlane(local, v, in_pTri->normal, in_pTri->A, t)) return;
    // With a half depth of 0.5 and an unscaled wall through the portal's middle, t is 0.5 and the
    // corner moves from z = -0.5 to 0. On a slanted wall t may leave 0 to 1.
    p[i] = local + v * t;
  }
  // One wall point per edge, in the order of ends, found by mirroring a neighbouring corner
  // outwards. For an opening from -1 to 1 on both axes they are (-3, -1), (3, 1), (-1, 3) and (-1,
  // -3).
  const Vec3f m[4] = {p[0] + (p[0] - p[3]), p[2] + (p[2] - p[1]), p[1] + (p[1] - p[0]), p[0] + (p[0] - p[1])};
  VxPortalEdgeGeometry* g = in_pPortal->InitPortalEdges(in_pInstance, in_pTri->pPlane, in_bFront, in_bBack);
  if (!g) return;
  // Edges: left (P0, P1), right (P3, P2), top (P1, P2), bottom (P0, P3), each bordered by the wall
  // towards the outside of the opening.
  const int ends[4][2] = {{0, 1}, {3, 2}, {1, 2}, {0, 3}};
  if (in_bBothSides) {
    for (int i = 0; i < 4; ++i) g->edges[i].Init(p[ends[i][0]], p[ends[i][1]], m[i], in_pTri);
  } else {
    VX_ASSERT(in_bFront || in_bBack);
    // A one-sided edge gets a second face running through the opening's depth, away from the side
    // served: backwards for the front, forwards for the back.
    const Vec3f u = Unit(in_pInstance->WorldToLocalVector(in_pPortal->GetFront() * (in_bFront ? -1.0f : 1.0f)));
    for (int i = 0; i < 4; ++i) {
      const Vec3f& s = p[ends[i][0]];
      g->edges[i].Init(s, p[ends[i][1]], m[i], in_pTri, s + u, nullptr);
    }
  }
  // Each edge is paired with one at right angles to it, whose length sizes its receptors: left and
  // right use the top edge, top and bottom the left one. Edge i fills slots 2i and 2i + 1, so the
  // bottom edge gets 6 and 7.
  const int pairs[4][2] = {{0, 2}, {1, 2}, {2, 0}, {3, 0}};
  for (int i = 0; i < 4; ++i) SetReceptors(*g, *in_pInstance, pairs[i][0], pairs[i][1], 2 * i, in_bBothSides);
  in_pInstance->IndexPortalEdgeGeometry(in_pPortal, g);
  in_pPortal->InitPortalCenter();
}

namespace VX {
namespace SpatialAudio {

bool IntersectRayPlane(const Vec3f& in_o, const Vec3f& in_d, const Vec3f& in_n, const Vec3f& in_p, float& out_t) {
  const float denom = in_n.Dot(in_d);
  if (denom == 0.0f) return false;
  // Solves N.(O + tD - P) = 0 for t, which is not limited to the segment and may be negative or
  // above 1.
  out_t = (in_p - in_o).Dot(in_n) / denom;
  return true;
}

RTRect<double> GetBoxAABB(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                          const VxExtent& in_extent) {
  Vec3d corners[8];
  GetBoxCorners(in_side, in_up, in_front, in_centre, in_extent, corners);
  TBoundingBox<double> box;
  for (const Vec3d& c : corners) box.Update(c);
  return RTRect<double>(box);
}

// True means the axis separates the two, the opposite sense of IntersectTriangleAABB. Corners must
// be relative to the box centre. With half extents of 1 and the x axis, r is 1: corners at x 1.5,
// 2 and 3 are separated, while a lowest x of exactly 1 is not. A zero axis gives 0 throughout and
// never separates, so a degenerate edge rejects nothing.
bool TriangleAABBSeparatingAxisTest(const Vec3f& in_axis, const Vec3f in_q[3], const Vec3f& in_e) {
  const float p0 = in_axis.Dot(in_q[0]), p1 = in_axis.Dot(in_q[1]), p2 = in_axis.Dot(in_q[2]);
  const float r = std::fabs(in_axis.x) * in_e.x + std::fabs(in_axis.y) * in_e.y + std::fabs(in_axis.z) * in_e.z;
  const float lo = std::fmin(p0, std::fmin(p1, p2)), hi = std::fmax(p0, std::fmax(p1, p2));
  return lo > r || hi < -r;
}

bool IntersectTriangleAABB(const Vec3f& in_a, const Vec3f& in_b, const Vec3f& in_c, const RTRect<float>& in_box) {
  const Vec3f m = (in_box.m_min + in_box.m_max) * 0.5f;
  const Vec3f e = (in_box.m_max - in_box.m_min) * 0.5f;
  const Vec3f q[3] = {in_a - m, in_b - m, in_c - m};
  const Vec3f f[3] = {q[1] - q[0], q[2] - q[1], q[0] - q[2]};
  // The next three loops try each triangle edge crossed with the box's z, y and x axes. One
  // separating axis is enough to reject, so the order affects only the cost.
  for (const Vec3f& fi : f)
    if (TriangleAABBSeparatingAxisTest(Vec3f(fi.y, -fi.x, 0.0f), q, e)) return false;
  for (const Vec3f& fi : f)
    if (TriangleAABBSeparatingAxisTest(Vec3f(-fi.z, 0.0f, fi.x), q, e)) return false;
  for (const Vec3f& fi : f)
    if (TriangleAABBSeparatingAxisTest(Vec3f(0.0f, fi.z, -fi.y), q, e)) return false;
  // Last come the box's three face normals and the triangle's own normal, making thirteen axes in
  // all; only when none separates do the shapes overlap.
  const Vec3f axes[4] = {Vec3f(0, 0, 1), Vec3f(1, 0, 0), Vec3f(0, 1, 0), f[1].Cross(f[0])};
  for (const Vec3f& ax : axes)
    if (TriangleAABBSeparatingAxisTest(ax, q, e)) return false;
  return true;
}

}  // namespace SpatialAudio
}  // namespace VX
