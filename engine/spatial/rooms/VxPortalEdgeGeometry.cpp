#include "spatial/rooms/VxPortalEdgeGeometry.h"

#include "spatial/VxGeometryInstance.h"

void VxPortalEdgeGeometry::Init(VxAcousticPortal* in_pPortal, VxGeometryInstance* in_pInstance,
                                VxImageSourcePlane* in_pPlane) {
  VX_ASSERT(m_pInstance == nullptr && m_pPlane == nullptr);
  m_pInstance = in_pInstance;
  m_pPlane = in_pPlane;
  for (int i = 0; i < 4; ++i) {
    edges[i].m_pSet = in_pInstance->GetGeometrySet();
    receptors[2 * i].pEdge = &edges[i];
    receptors[2 * i + 1].pEdge = &edges[i];
  }
  in_pInstance->AddPortalEdgeGeometry(in_pPortal, this);
}

void VxPortalEdgeGeometry::Term(VxAcousticPortal* in_pPortal) {
  if (!m_pInstance) return;
  VxGeometryInstance* pInstance = m_pInstance;
  pInstance->RemovePortalEdgeGeoemtry(in_pPortal, this);
  pInstance->UnindexPortalEdgeGeoemtry(this);
  m_pInstance = nullptr;
  m_pPlane = nullptr;
  for (int i = 0; i < 4; ++i) edges[i].m_pSet = nullptr;
}
