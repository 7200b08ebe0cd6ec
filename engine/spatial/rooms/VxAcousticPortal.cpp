#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

#include "spatial/VxGeometryInstance.h"

void VxAcousticPortal::SetParams(const VxPortalParams& in_params) {
  const VxVector64& p = in_params.Transform.Position();
  m_center = Vec3d(p.X, p.Y, p.Z);
  const VxVector& f = in_params.Transform.OrientationFront();
  const VxVector& u = in_params.Transform.OrientationTop();
  SetOrientation(Vec3f(f.X, f.Y, f.Z), Vec3f(u.X, u.Y, u.Z));
  m_extent = in_params.Extent;
  m_bEnabled = in_params.bEnabled;
  m_frontRoom = in_params.FrontRoom;
  m_backRoom = in_params.BackRoom;
  SetDirty(true);
}

Vec3d VxAcousticPortal::LocalToWorld(const Vec3f& in_l) const {
  Vec3f w = m_side * in_l.x + m_up * in_l.y + m_front * in_l.z;
  return m_center + Vec3d(w.x, w.y, w.z);
}

Vec3f VxAcousticPortal::WorldToLocal(const Vec3d& in_w) const {
  Vec3d d = in_w - m_center;
  Vec3f df((float)d.x, (float)d.y, (float)d.z);
  return Vec3f(df.Dot(m_side), df.Dot(m_up), df.Dot(m_front));
}

VxAcousticPortal::~VxAcousticPortal() {
  ClearGeometry(nullptr);
  m_portalObstructionPairs.Term();
  m_gameObjectObstructionPairs.Term();
  m_overlaps.Term();
}

bool VxAcousticPortal::IsDirty() const {
  if (VxAcousticNode::IsDirty()) return true;
  for (VxUInt32 i = 0; i < NumLinks(); ++i)
    if (static_cast<const VxAcousticRoom*>(Link(i))->IsDirty()) return true;
  return false;
}

VxPortalEdgeGeometry* VxAcousticPortal::InitPortalEdges(VxGeometryInstance* in_pInstance, VxImageSourcePlane* in_pPlane,
                                                        bool in_bFront, bool in_bBack) {
  if (in_bFront) m_edgeGeometry[Side_Front].Term(this);
  if (in_bBack) m_edgeGeometry[Side_Back].Term(this);
  if (m_overlaps.IsEmpty()) return nullptr;
  VxPortalEdgeGeometry& g = m_edgeGeometry[in_bFront ? Side_Front : Side_Back];
  g.Init(this, in_pInstance, in_pPlane);
  return &g;
}

void VxAcousticPortal::InitPortalCenter() {
  for (int s = 0; s < 2; ++s) {
    const VxPortalEdgeGeometry& g = m_edgeGeometry[s];
    if (!g.IsBuilt()) {
      m_sideCenter[s] = m_center;
      continue;
    }
    Vec3d sum(0, 0, 0);
    for (int i = 0; i < 4; ++i) {
      sum = sum + g.GetInstance()->LocalToWorldPosition(g.edges[i].start);
      sum = sum + g.GetInstance()->LocalToWorldPosition(g.edges[i].End());
    }
    m_sideCenter[s] = sum * 0.125;
  }
}

void VxAcousticPortal::ClearGeometry(VxGeometryInstance* in_pInstance) {
  for (int s = 0; s < 2; ++s) {
    VxPortalEdgeGeometry& g = m_edgeGeometry[s];
    if (g.IsBuilt() && (!in_pInstance || g.GetInstance() == in_pInstance)) g.Term(this);
  }
  for (VxUInt32 i = 0; i < m_overlaps.Length();) {
    Overlap o = m_overlaps[i];
    if (in_pInstance && o.pInstance != in_pInstance) {
      ++i;
      continue;
    }
    m_overlaps.EraseSwap(i);
    o.pInstance->RemoveTrianglePortalOverlap(o.pTri, this);
  }
}

VXRESULT VxAcousticPortal::AddTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, VxGeometryInstance* in_pInstance) {
  if (HasTrianglePortalOverlap(in_pTri, in_pInstance)) return VX_Success;
  return m_overlaps.AddLast(Overlap{in_pTri, in_pInstance}) ? VX_Success : VX_Fail;
}

bool VxAcousticPortal::HasTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri,
                                                const VxGeometryInstance* in_pInstance) const {
  for (VxUInt32 i = 0; i < m_overlaps.Length(); ++i)
    if (m_overlaps[i].pTri == in_pTri && m_overlaps[i].pInstance == in_pInstance) return true;
  return false;
}

bool VxAcousticPortal::IsGatewayPortal() const {
  if (NumLinks() != 2) return false;
  return static_cast<const VxAcousticRoom*>(Link(0))->GetHierarchyID() !=
         static_cast<const VxAcousticRoom*>(Link(1))->GetHierarchyID();
}
