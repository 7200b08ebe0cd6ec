/*
 * Keeps what one placed geometry set knows about the portals cut into it and the diffraction links
 * of its edges, and maps between its local space and the world. Portals and their edge geometry
 * register here and are borrowed, so each registration has to be undone before the portal goes.
 * Triangle overlaps, portal edges by plane and edge links sit in separate hash lists whose records
 * this class allocates and frees. The destructor and the portal clear call back into the portals,
 * which may in turn change these same lists.
 */
#include "spatial/VxGeometryInstance.h"

#include <cmath>

#include "spatial/VxScene.h"
#include "spatial/rooms/VxAcousticPortal.h"

#include "base/VxMath.h"
#include "spatial/VxOcclusionChecker.h"

using namespace VX::SpatialAudio;

// The scene must have let go of the instance first. The link records go before the portals, so a
// portal clearing its edges finds no links left here to sort through. The lists are terminated
// last because ClearPortalGeometry still walks them.
VxGeometryInstance::~VxGeometryInstance() {
  VX_ASSERT(m_pScene == nullptr);
  ClearEdgeVisibilitySet();
  ClearPortalGeometry();
  m_edgeVisibility.Term();
  m_portalOverlaps.Term();
  m_portalEdges.Term();
  m_referencedPortalEdges.Term();
  if (m_bPortalEdgeIndexInit) m_portalEdgeIndex.Term();
}

// Recording the same pair twice succeeds and stores it once. If the portal cannot be appended, a
// new record stays in the list empty, which readers treat as no overlap.
VXRESULT VxGeometryInstance::AddTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, VxAcousticPortal* in_pPortal) {
  VxUInt32 key = m_geometrySetReference->GetTriIdx(in_pTri);
  VxPortalIntersectionData* pData = m_portalOverlaps.Exists(key);
  if (!pData) {
    pData = VxNew(VxMemID_SpatialAudio, VxPortalIntersectionData)();
    if (!pData) return VX_Fail;
    pData->key = key;
    if (!m_portalOverlaps.SetNew(pData)) {
      VxDelete(VxMemID_SpatialAudio, pData);
      return VX_Fail;
    }
  }
  if (pData->portals.Exists(in_pPortal)) return VX_Success;
  return pData->portals.AddLast(in_pPortal) ? VX_Success : VX_Fail;
}

VXRESULT VxGeometryInstance::RemoveTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, VxAcousticPortal* in_pPortal) {
  VxPortalIntersectionData* pData = m_portalOverlaps.Exists(m_geometrySetReference->GetTriIdx(in_pTri));
  if (!pData) return VX_Fail;
  // An emptied record is left in the list; ClearPortalGeometry frees it, and relies on its record
  // surviving a removal made while it loops.
  return pData->portals.RemoveSwap(in_pPortal) == VX_Success ? VX_Success : VX_Fail;
}

bool VxGeometryInstance::TriangleIntersectsPortal(const VxImageSourceTriangle* in_pTri, const Vec3f& in_localPoint) const {
  if (m_portalOverlaps.IsEmpty()) return false;
  const VxPortalIntersectionData* pData = m_portalOverlaps.Exists(m_geometrySetReference->GetTriIdx(in_pTri));
  if (!pData || pData->portals.IsEmpty()) return false;
  const Vec3d world = LocalToWorldPosition(in_localPoint);
  const float kMargin = 0.01f;
  for (VxUInt32 i = 0; i < pData->portals.Length(); ++i) {
    const VxAcousticPortal* pPortal = pData->portals[i];
    const Vec3f p = pPortal->WorldToLocal(world);
    const VxExtent& e = pPortal->GetExtent();
    // The test runs in the portal's own axes, so a rotated portal needs no special case. With
    // halfWidth 1, x = -1.005 passes (1.005 <= 1.01) and x = 1.02 fails. The margin on z also lets
    // a very thin portal catch a hit point slightly off its plane.
    if (std::fabs(p.x) <= e.halfWidth + kMargin && std::fabs(p.y) <= e.halfHeight + kMargin &&
        std::fabs(p.z) <= e.halfDepth + kMargin)
      return true;
  }
  return false;
}

void VxGeometryInstance::AddPortalEdgeGeometry(VxAcousticPortal* in_pPortal, VxPortalEdgeGeometry* in_pGeometry) {
  // Geometry without a plane is filed under key 0. RemovePortalEdgeGeoemtry derives the key again,
  // so the plane must not change in between.
  VxUInt32 key = in_pGeometry->GetPlane() ? in_pGeometry->GetPlane()->PathID() : 0;
  VxPortalEdgeData* pData = m_portalEdges.Exists(key);
  if (!pData) {
    pData = VxNew(VxMemID_SpatialAudioGeometry, VxPortalEdgeData)();
    if (pData) {
      pData->key = key;
      if (!m_portalEdges.SetNew(pData)) {
        VxDelete(VxMemID_SpatialAudioGeometry, pData);
        pData = nullptr;
      }
    }
  }
  if (pData) {
    for (CVxDiffractionEdge& e : in_pGeometry->edges)
      if (!pData->edges.Exists(&e)) pData->edges.AddLast(&e);  // a failure only hides that edge
    // Only a record made just above can be empty here, when none of its edges could be stored.
    if (pData->edges.IsEmpty()) {
      m_portalEdges.Unset(key);
      pData->edges.Term();
      VxDelete(VxMemID_SpatialAudioGeometry, pData);
    }
  }
  // Listed even when no edge was stored, so that ClearPortalGeometry still reaches the portal;
  // once only, though both of its sides may be built here.
  if (!m_referencedPortalEdges.Exists(in_pPortal)) m_referencedPortalEdges.AddLast(in_pPortal);
}

void VxGeometryInstance::RemovePortalEdgeGeoemtry(VxAcousticPortal* in_pPortal, VxPortalEdgeGeometry* in_pGeometry) {
  VxUInt32 key = in_pGeometry->GetPlane() ? in_pGeometry->GetPlane()->PathID() : 0;
  if (VxPortalEdgeData* pData = m_portalEdges.Exists(key)) {
    for (CVxDiffractionEdge& e : in_pGeometry->edges) pData->edges.RemoveSwap(&e);
    if (pData->edges.IsEmpty()) {
      m_portalEdges.Unset(key);
      pData->edges.Term();
      VxDelete(VxMemID_SpatialAudioGeometry, pData);
    }
  }
  // The portal's other side may still stand on this instance.
  bool bOtherSide = false;
  // With both sides on this instance, removing one keeps the portal listed for as long as the
  // other side names this instance.
  for (int s = 0; s < 2; ++s) {
    const VxPortalEdgeGeometry& g = in_pPortal->EdgeGeometryOf((VxAcousticPortal::Side)s);
    if (&g != in_pGeometry && g.GetInstance() == this) bOtherSide = true;
  }
  if (!bOtherSide) m_referencedPortalEdges.RemoveSwap(in_pPortal);
}

void VxGeometryInstance::IndexPortalEdgeGeometry(VxAcousticPortal*, VxPortalEdgeGeometry* in_pGeometry) {
  if (!m_bPortalEdgeIndexInit) {
    if (m_portalEdgeIndex.Init() != VX_Success) return;
    m_bPortalEdgeIndexInit = true;
  }
  // The tree keeps pointers to the receptors, and removal passes the box again, so neither may
  // change while indexed.
  for (VxEdgeReceptor& r : in_pGeometry->receptors)
    if (r.pEdge) m_portalEdgeIndex.Insert(r.shape.Box(), &r);  // a failure only hides that receptor
}

void VxGeometryInstance::UnindexPortalEdgeGeoemtry(VxPortalEdgeGeometry* in_pGeometry) {
  if (m_bPortalEdgeIndexInit) {
    for (VxEdgeReceptor& r : in_pGeometry->receptors)
      if (r.pEdge) m_portalEdgeIndex.Remove(r.shape.Box(), &r);
    // The last receptor out ends the tree; resetting the flag lets the next portal initialise it
    // again.
    if (m_portalEdgeIndex.IsEmpty()) {
      m_portalEdgeIndex.Term();
      m_bPortalEdgeIndexInit = false;
    }
  }
  // Edges of other instances can link to this portal's edges, so the scene does the clearing when
  // there is one; a detached instance can only clean its own records.
  if (m_pScene) m_pScene->ClearEdgeLinksForPortal(in_pGeometry);
  else ClearEdgeVisibilityForPortal(in_pGeometry);
}

CVxDiffractionEdge* const* VxGeometryInstance::GetPortalEdges(const VxImageSourcePlane* in_pPlane, VxUInt32& out_count) const {
  const VxPortalEdgeData* pData = m_portalEdges.Exists(in_pPlane->PathID());
  out_count = pData ? pData->edges.Length() : 0;
  // The pointer goes straight into the record's array, so it holds only until edges on this plane
  // are added or removed.
  return pData && out_count ? pData->edges.Data() : nullptr;
}

bool VxGeometryInstance::HasPortalGeometry() const {
  if (!m_referencedPortalEdges.IsEmpty()) return true;
  // A non-empty list proves nothing, since removals leave empty records behind.
  for (auto it = m_portalOverlaps.Begin(); it != m_portalOverlaps.End(); ++it)
    if (!(*it)->portals.IsEmpty()) return true;
  return false;
}

void VxGeometryInstance::ClearPortalGeometry() {
  while (!m_portalOverlaps.IsEmpty()) {
    VxPortalIntersectionData* pData = *m_portalOverlaps.Begin();
    // Always takes element 0, because ClearGeometry may shrink the array itself. The RemoveSwap
    // after it guarantees progress either way.
    while (!pData->portals.IsEmpty()) {
      VxAcousticPortal* pPortal = pData->portals[0];
      pPortal->ClearGeometry(this);
      // A pair recorded here alone (the portal's own record failed) goes here.
      pData->portals.RemoveSwap(pPortal);
    }
    m_portalOverlaps.Unset(pData->key);
    pData->portals.Term();
    VxDelete(VxMemID_SpatialAudio, pData);
  }
  while (!m_referencedPortalEdges.IsEmpty()) {
    VxAcousticPortal* pPortal = m_referencedPortalEdges[0];
    pPortal->ClearGeometry(this);
    m_referencedPortalEdges.RemoveSwap(pPortal);
  }
  // Nothing here frees plane records; they must all have gone through RemovePortalEdgeGeoemtry,
  // called by the portals.
  VX_ASSERT(m_portalEdges.Length() == 0);
}

void VxGeometryInstance::ClearEdgeVisibilityForPortal(const VxPortalEdgeGeometry* in_pGeometry) {
  for (const CVxDiffractionEdge& e : in_pGeometry->edges) {
    if (VxEdgeVisibilityStruct* p = m_edgeVisibility.Unset(e.PathID())) VxDelete(VxMemID_SpatialAudioGeometry, p);
  }
  // Links name their target by edge and instance, so without an instance there is nothing to
  // match.
  if (m_edgeVisibility.IsEmpty() || !in_pGeometry->GetInstance()) return;
  VxEdgeInstanceSet portalEdges;
  bool bListed = true;
  for (const CVxDiffractionEdge& e : in_pGeometry->edges) {
    VxEdgeInstance ei;
    ei.edge = &e;
    ei.geometry = in_pGeometry->GetInstance();
    // AddEdge returns false both for a duplicate and for lack of memory. Asking HasEdge first
    // leaves only the second meaning: two edges with equal path IDs do not trigger the full clear
    // below.
    if (!portalEdges.HasEdge(ei) && !portalEdges.AddEdge(ei)) bListed = false;
  }
  if (!bListed) {
    // Without the list the links to these edges cannot be told apart: none may outlive them.
    ClearEdgeVisibilitySet();
    return;
  }
  for (auto it = m_edgeVisibility.BeginEx(); it != m_edgeVisibility.End();) {
    VxEdgeVisibilityStruct* p = *it;
    p->set.Subtract(portalEdges);
    if (p->set.IsEmpty()) {
      // The list's link lies inside the record, so it is unlinked before being deleted, and the
      // iterator continues from what Erase returns.
      it = m_edgeVisibility.Erase(it);
      VxDelete(VxMemID_SpatialAudioGeometry, p);
    } else {
      ++it;
    }
  }
}

VxEdgeVisibilitySet* VxGeometryInstance::GetEdgeVisibilitySet(const CVxDiffractionEdge* in_pEdge) const {
  VxEdgeVisibilityStruct* p = m_edgeVisibility.Exists(in_pEdge->PathID());
  return p ? &p->set : nullptr;
}

VxEdgeVisibilitySet* VxGeometryInstance::GetOrAddEdgeVisibilitySet(const CVxDiffractionEdge* in_pEdge) {
  if (VxEdgeVisibilitySet* pSet = GetEdgeVisibilitySet(in_pEdge)) return pSet;
  // The hash table is allocated with the first link, so an instance without links costs none.
  if (m_edgeVisibility.HashSize() == 0 && !m_edgeVisibility.Init(kHashSizes[0])) return nullptr;
  VxEdgeVisibilityStruct* p = VxNew(VxMemID_SpatialAudioGeometry, VxEdgeVisibilityStruct)();
  if (!p) return nullptr;
  p->key = in_pEdge->PathID();
  if (!m_edgeVisibility.SetNew(p)) {
    VxDelete(VxMemID_SpatialAudioGeometry, p);
    return nullptr;
  }
  return &p->set;
}

void VxGeometryInstance::ClearEdgeVisibilitySet() {
  while (!m_edgeVisibility.IsEmpty()) {
    VxEdgeVisibilityStruct* p = m_edgeVisibility.Unset((*m_edgeVisibility.Begin())->key);
    VxDelete(VxMemID_SpatialAudioGeometry, p);
  }
}

// The sets hold borrowed pointers to the other instance, so this has to run before that instance
// is deleted.
void VxGeometryInstance::ClearEdgeVisibilityForInstance(VxSpatialAudioID in_id) {
  for (auto it = m_edgeVisibility.BeginEx(); it != m_edgeVisibility.End();) {
    VxEdgeVisibilityStruct* p = *it;
    p->set.Clear(in_id.id);
    if (p->set.IsEmpty()) {
      it = m_edgeVisibility.Erase(it);
      VxDelete(VxMemID_SpatialAudioGeometry, p);
    } else {
      ++it;
    }
  }
}

VXRESULT VxGeometryInstance::SetParams(const VxGeometryInstanceParams& in_params, int in_floorPlane) {
  const VxWorldTransform& t = in_params.PositionAndOrientation;
  VX_ASSERT(VxMath::IsOrientationValid(t.OrientationFront(), t.OrientationTop()));
  Vec3f front = Normalize3(Vec3f(t.OrientationFront().X, t.OrientationFront().Y, t.OrientationFront().Z));
  Vec3f up = Normalize3(Vec3f(t.OrientationTop().X, t.OrientationTop().Y, t.OrientationTop().Z));
  Vec3d position(t.Position().X, t.Position().Y, t.Position().Z);
  Vec3f scale(in_params.Scale.X, in_params.Scale.Y, in_params.Scale.Z);
  // Only the transform changes here; the boxes the scene indexed the instance with stay as they
  // were, so removal still finds it.
  m_referential = Transform::CreateFromVectors(front, up, position, scale, in_floorPlane);
  m_containingRoomID = in_params.RoomID;
  m_bUseForReflectionAndDiffraction = in_params.UseForReflectionAndDiffraction;
  return VX_Success;
}

RTRect<double> VxGeometryInstance::GetAABB() const {
  const TBoundingBox<float>& box = m_geometrySetReference->GetAABB();
  if (box.IsEmpty()) return RTRect<double>(Vec3d(1, 1, 1), Vec3d(-1, -1, -1));
  TBoundingBox<double> world;
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks max or min on one axis: i = 5 (binary 101) gives max x, min y, max z.
    // All eight are needed because after a rotation any corner can be the extreme one.
    Vec3f corner(i & 1 ? box.m_Max.x : box.m_Min.x, i & 2 ? box.m_Max.y : box.m_Min.y, i & 4 ? box.m_Max.z : box.m_Min.z);
    world.Update(LocalToWorldPosition(corner));
  }
  return RTRect<double>(world);
}

void VxGeometryInstance::UseAsRoom(VxUInt32 in_priority) {
  m_roomPriority = in_priority;
  FixTransitionRegionNormals();
}

void VxGeometryInstance::FixTransitionRegionNormals() {
  VxGeometrySet* pSet = m_geometrySetReference;
  // Without collision triangles there is nothing to turn, and the stored priority stands alone.
  if (!pSet->collisionTris) return;
  for (VxUInt32 i = 0; i < pSet->numTris; ++i) {
    VxImageSourceTriangle* pTri = &pSet->collisionTris[i];
    if (!pTri->pPlane || pSet->GetAcousticSurface(pTri).transmissionLoss != 0.0f) continue;
    Vec3f centroid = (pTri->A + pTri->B + pTri->C) * (1.0f / 3.0f);
    // The ray starts at the centroid, on the triangle itself, which is why the filter is given
    // that triangle.
    OcclusionCounter<TriangleFilter<NoFilter> > counter(LocalToWorldPosition(centroid), LocalToWorldVector(pTri->normal),
                                                       TriangleFilter<NoFilter>(pTri, this));
    counter.SearchInstance(this);
    // The normal is written to the shared set, so other instances of the same set see the turned
    // triangle too.
    if (counter.IsInside()) pTri->normal = pTri->normal * -1.0f;
  }
}
