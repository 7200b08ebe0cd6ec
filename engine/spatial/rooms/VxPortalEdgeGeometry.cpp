/*
 * Binds four edges and their receptor slots to a geometry instance, then derives the opening's
 * centre and axes from the edge midpoints. The edges are held in the instance's frame, so the
 * world-space queries go through m_pInstance and are valid only between Init and Term.
 */
#include "spatial/rooms/VxPortalEdgeGeometry.h"

#include "spatial/VxGeometryInstance.h"

void VxPortalEdgeGeometry::Init(VxAcousticPortal* in_pPortal, VxGeometryInstance* in_pInstance,
                                VxImageSourcePlane* in_pPlane) {
  VX_ASSERT(m_pInstance == nullptr && m_pPlane == nullptr);
  m_pInstance = in_pInstance;
  m_pPlane = in_pPlane;
  for (int i = 0; i < 4; ++i) {
    edges[i].m_pSet = in_pInstance->GetGeometrySet();
    // Edge 3, for example, owns slots 6 and 7. The pointers refer to members of this object, so
    // they stay valid as long as it does.
    receptors[2 * i].pEdge = &edges[i];
    receptors[2 * i + 1].pEdge = &edges[i];
  }
  in_pInstance->AddPortalEdgeGeometry(in_pPortal, this);
}

void VxPortalEdgeGeometry::Term(VxAcousticPortal* in_pPortal) {
  // Makes Term harmless before Init or when repeated.
  if (!m_pInstance) return;
  VxGeometryInstance* pInstance = m_pInstance;
  pInstance->RemovePortalEdgeGeoemtry(in_pPortal, this);
  pInstance->UnindexPortalEdgeGeoemtry(this);
  m_pInstance = nullptr;
  m_pPlane = nullptr;
  for (int i = 0; i < 4; ++i) edges[i].m_pSet = nullptr;
}

namespace {
Vec3f Midpoint(const CVxDiffractionEdge& in_e) { return in_e.start + in_e.direction * (in_e.length * 0.5f); }
}  // namespace

Vec3d VxPortalEdgeGeometry::Center() const {
  const Vec3f mean = (Midpoint(edges[0]) + Midpoint(edges[1]) + Midpoint(edges[2]) + Midpoint(edges[3])) * 0.25f;
  return m_pInstance->LocalToWorldPosition(mean);
}

Vec3d VxPortalEdgeGeometry::Right() const {
  return VX::SpatialAudio::Normalize3(m_pInstance->LocalToWorldPosition(Midpoint(edges[1])) - Center());
}

Vec3d VxPortalEdgeGeometry::Top() const {
  return VX::SpatialAudio::Normalize3(m_pInstance->LocalToWorldPosition(Midpoint(edges[2])) - Center());
}

// Unit length only when right and top are perpendicular.
Vec3d VxPortalEdgeGeometry::Front() const { return Right().Cross(Top()); }

void VxPortalEdgeGeometry::CalculateCenter(VxCalculatedPlaneCenter& io_c) const {
  const Vec3d rd = Right(), td = Top();
  const Vec3f r((float)rd.x, (float)rd.y, (float)rd.z), t((float)td.x, (float)td.y, (float)td.z);
  // One vector carries both sizes: if edge 2 runs 4 along right and edge 1 runs 3 along top, the
  // projections halve to 2 and 1.5.
  const Vec3f v = m_pInstance->LocalToWorldVector(edges[2].direction * edges[2].length + edges[1].direction * edges[1].length);
  io_c.center = io_c.center + Center();
  io_c.right = io_c.right + r;
  io_c.up = io_c.up + t;
  io_c.normal = io_c.normal + r.Cross(t);
  io_c.halfWidth += v.Dot(r) * 0.5f;
  io_c.halfHeight += v.Dot(t) * 0.5f;
}
