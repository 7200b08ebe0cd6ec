#include "spatial/VxGeometryInstance.h"

#include "base/VxMath.h"
#include "spatial/VxOcclusionChecker.h"

using namespace VX::SpatialAudio;

VxGeometryInstance::~VxGeometryInstance() {
  VX_ASSERT(m_pScene == nullptr);
  ClearEdgeVisibilitySet();
  m_edgeVisibility.Term();
}

VxEdgeVisibilitySet* VxGeometryInstance::GetEdgeVisibilitySet(const CVxDiffractionEdge* in_pEdge) const {
  VxEdgeVisibilityStruct* p = m_edgeVisibility.Exists(in_pEdge->PathID());
  return p ? &p->set : nullptr;
}

VxEdgeVisibilitySet* VxGeometryInstance::GetOrAddEdgeVisibilitySet(const CVxDiffractionEdge* in_pEdge) {
  if (VxEdgeVisibilitySet* pSet = GetEdgeVisibilitySet(in_pEdge)) return pSet;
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
  if (!pSet->collisionTris) return;
  for (VxUInt32 i = 0; i < pSet->numTris; ++i) {
    VxImageSourceTriangle* pTri = &pSet->collisionTris[i];
    if (!pTri->pPlane || pSet->GetAcousticSurface(pTri).transmissionLoss != 0.0f) continue;
    Vec3f centroid = (pTri->A + pTri->B + pTri->C) * (1.0f / 3.0f);
    OcclusionCounter<TriangleFilter<NoFilter> > counter(LocalToWorldPosition(centroid), LocalToWorldVector(pTri->normal),
                                                       TriangleFilter<NoFilter>(pTri, this));
    counter.SearchInstance(this);
    if (counter.IsInside()) pTri->normal = pTri->normal * -1.0f;
  }
}
