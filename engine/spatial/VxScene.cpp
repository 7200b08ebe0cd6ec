/*
 * Keeps an ID map of instances and two box trees in step as instances are added, moved, merged and
 * deleted. Flags and boxes stored on each instance record which trees hold it and under which box,
 * and Index and Unindex are the code here that keeps them current. An instance that leaves is
 * first unindexed, then loses its edge links when it is merged or deleted, and only then leaves
 * the map, because the earlier steps still look it up there. Each change also raises state bits on
 * the scene.
 */
#include "spatial/VxScene.h"

#include "memory/VxMemoryMgr.h"

namespace {
// Written back as an instance's recorded box once it has left a tree, so no stale box stays beside
// a cleared flag.
const RTRect<double> kNoBox(Vec3d(1, 1, 1), Vec3d(-1, -1, -1));
}

VXRESULT VxScene::Init() {
  VXRESULT res = m_InstanceIndex.Init();
  if (res == VX_Success) res = m_RoomIndex.Init();
  if (res == VX_Success && !m_GeometryInstanceMap.Init(kHashSizes[0])) res = VX_InsufficientMemory;
  // A failure at any step undoes the earlier ones. Term's assertion holds here because no instance
  // can have been added yet.
  if (res != VX_Success) Term();
  return res;
}

void VxScene::Term() {
  // Instances are not deleted here, so they must have been removed or merged away before. The
  // destructor calls Term too, so it can run again after an explicit call.
  VX_ASSERT(m_GeometryInstanceMap.Length() == 0);
  m_GeometryInstanceMap.Term();
  m_InstanceIndex.Term();
  m_RoomIndex.Term();
}

VxGeometryInstance* VxScene::AddGeometryInstance(VxSpatialAudioID in_id, VxGeometrySet* in_pSet) {
  // An ID already present wins: in_pSet is then ignored and no state bit is raised.
  if (VxGeometryInstance* pExisting = m_GeometryInstanceMap.Exists(in_id)) return pExisting;
  VxGeometryInstance* pInstance = VxNew(VxMemID_SpatialAudioGeometry, VxGeometryInstance)(in_id, in_pSet);
  if (!pInstance) return nullptr;
  if (!m_GeometryInstanceMap.SetNew(pInstance)) {
    // Until the map accepts the instance it belongs to this function, which must delete it on
    // failure. On success it is in the map but in neither tree until Index is called.
    VxDelete(VxMemID_SpatialAudioGeometry, pInstance);
    return nullptr;
  }
  pInstance->SetScene(this);
  SetState(State_InstanceAdded);
  return pInstance;
}

void VxScene::Unindex(VxGeometryInstance* in_pInstance) {
  VX_ASSERT(in_pInstance->GetGeometrySet() != nullptr);
  VX_ASSERT(m_GeometryInstanceMap.Exists(in_pInstance->ID()) == in_pInstance);
  VX_ASSERT(in_pInstance->GetScene() == this);
  // Raised even when the instance is in neither tree. The flags below make a repeated call remove
  // nothing.
  SetState(State_IndexChanged);
  // Removal goes through the box the instance was stored with: its transform may have changed
  // since, and a removal by the new box would miss the stored entry and leave it dangling.
  if (in_pInstance->m_bInInstanceIndex) {
    m_InstanceIndex.Remove(in_pInstance->m_indexedInstanceBox, in_pInstance);
    in_pInstance->m_bInInstanceIndex = false;
    in_pInstance->m_indexedInstanceBox = kNoBox;
    in_pInstance->ClearPortalGeometry();
  }
  if (in_pInstance->m_bInRoomIndex) {
    m_RoomIndex.Remove(in_pInstance->m_indexedRoomBox, in_pInstance);
    in_pInstance->m_bInRoomIndex = false;
    in_pInstance->m_indexedRoomBox = kNoBox;
  }
}

void VxScene::Index(VxGeometryInstance* in_pInstance) {
  // Removing first keeps an instance to one entry per tree, and uses the old boxes before they are
  // overwritten below.
  Unindex(in_pInstance);
  RTRect<double> box = in_pInstance->GetAABB();
  // An instance without a valid box stays in the map but in neither tree, so tree searches do not
  // meet it.
  if (!box.IsValid()) return;
  // The flag is set only after a successful insertion, so a later Unindex never looks for an entry
  // that was not stored.
  if (in_pInstance->IsUsedForReflectionAndDiffraction() && m_InstanceIndex.Insert(box, in_pInstance) == VX_Success) {
    in_pInstance->m_bInInstanceIndex = true;
    in_pInstance->m_indexedInstanceBox = box;
    SetState(State_IndexChanged);
  }
  // A set re-sent open keeps its instances out of the room tree: an open mesh contains nothing.
  if (in_pInstance->IsUsedAsRoom() && in_pInstance->GetGeometrySet()->IsWatertight()) {
    if (m_RoomIndex.Insert(box, in_pInstance) == VX_Success) {
      in_pInstance->m_bInRoomIndex = true;
      in_pInstance->m_indexedRoomBox = box;
    }
  }
}

VXRESULT VxScene::TransferInstance(VxScene* in_pToScene, VxGeometryInstance* in_pInstance) {
  VX_ASSERT(in_pToScene != this);
  Unindex(in_pInstance);
  m_GeometryInstanceMap.Unset(in_pInstance->ID());
  in_pInstance->SetScene(nullptr);
  // On failure the instance is in neither map and has no scene, but it is not deleted: the caller
  // still holds it.
  if (!in_pToScene->m_GeometryInstanceMap.Set(in_pInstance)) return VX_Fail;
  in_pInstance->SetScene(in_pToScene);
  return VX_Success;
}

VXRESULT VxScene::MergeScene(VxScene* in_pSourceScene) {
  VX_ASSERT(in_pSourceScene != this);
  VXRESULT res = VX_Success;
  while (!in_pSourceScene->m_GeometryInstanceMap.IsEmpty()) {
    // Begin is taken afresh on each pass because Unset below removes the entry it stood on.
    VxGeometryInstance* pInstance = *in_pSourceScene->m_GeometryInstanceMap.Begin();
    in_pSourceScene->Unindex(pInstance);
    in_pSourceScene->SetState(State_InstanceRemoved);
    // Must precede Unset: the function walks the map, and the instance drops its own links only if
    // it is still found there.
    in_pSourceScene->ClearEdgeLinksForGeometryInstance(pInstance->ID());
    in_pSourceScene->m_GeometryInstanceMap.Unset(pInstance->ID());
    if (m_GeometryInstanceMap.Set(pInstance)) {
      pInstance->SetScene(this);
      Index(pInstance);
      SetState(State_InstanceAdded);
    } else {
      // The loop goes on after a failure, so the remaining instances still move and the error is
      // reported at the end.
      res = VX_Fail;
      pInstance->SetScene(nullptr);
      VxDelete(VxMemID_SpatialAudioGeometry, pInstance);
    }
  }
  return res;
}

void VxScene::RemoveAndDelete(VxGeometryInstance* in_pInstance) {
  Unindex(in_pInstance);
  SetState(State_InstanceRemoved);
  ClearEdgeLinksForGeometryInstance(in_pInstance->ID());
  m_GeometryInstanceMap.Unset(in_pInstance->ID());
  in_pInstance->SetScene(nullptr);
  VxDelete(VxMemID_SpatialAudioGeometry, in_pInstance);
}

VXRESULT VxScene::RemoveAndDeleteGeometryInstance(VxSpatialAudioID in_id) {
  VxGeometryInstance* pInstance = m_GeometryInstanceMap.Exists(in_id);
  if (!pInstance) return VX_IDNotFound;
  RemoveAndDelete(pInstance);
  return VX_Success;
}

void VxScene::RemoveGeometryInstances(const VxGeometrySet* in_pSet) {
  for (InstanceMap::Iterator it = m_GeometryInstanceMap.Begin(); it != m_GeometryInstanceMap.End();) {
    VxGeometryInstance* pInstance = *it;
    // Step on before deleting, since RemoveAndDelete takes the current entry out of the map.
    ++it;
    if (pInstance->GetGeometrySet() == in_pSet) RemoveAndDelete(pInstance);
  }
}

void VxScene::ClearEdgeLinksForGeometryInstance(VxSpatialAudioID in_id) {
  for (InstanceMap::Iterator it = m_GeometryInstanceMap.Begin(); it != m_GeometryInstanceMap.End(); ++it) {
    if ((*it)->ID() == in_id)
      (*it)->ClearEdgeVisibilitySet();
    else
      (*it)->ClearEdgeVisibilityForInstance(in_id);
  }
}

// Works in two passes because the second needs the full ID list. With instances 1 and 2 in the set
// and 3 outside, the first pass clears 1 and 2 and lists them, and the second makes 3 drop its
// links to both.
void VxScene::ClearEdgeLinksForGeometrySet(const VxGeometrySet* in_pSet) {
  VxArray<VxSpatialAudioID, const VxSpatialAudioID&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>> ids;
  bool bListed = true;
  for (InstanceMap::Iterator it = m_GeometryInstanceMap.Begin(); it != m_GeometryInstanceMap.End(); ++it) {
    if ((*it)->GetGeometrySet() != in_pSet) continue;
    (*it)->ClearEdgeVisibilitySet();
    if (!ids.AddLast((*it)->ID())) bListed = false;
  }
  for (InstanceMap::Iterator it = m_GeometryInstanceMap.Begin(); it != m_GeometryInstanceMap.End(); ++it) {
    if (!bListed) {
      // Without the list, no link to the set's instances can be told apart: drop them all.
      (*it)->ClearEdgeVisibilitySet();
    } else if ((*it)->GetGeometrySet() != in_pSet) {
      for (VxUInt32 i = 0; i < ids.Length(); ++i) (*it)->ClearEdgeVisibilityForInstance(ids[i]);
    }
  }
  ids.Term();
}

void VxScene::ClearPortalGeometryForGeometrySet(const VxGeometrySet* in_pSet) {
  for (InstanceMap::Iterator it = m_GeometryInstanceMap.Begin(); it != m_GeometryInstanceMap.End(); ++it)
    if ((*it)->GetGeometrySet() == in_pSet) (*it)->ClearPortalGeometry();
}

void VxScene::ReindexGeometryInstances(const VxGeometrySet* in_pSet) {
  // Index changes the trees and the instance but not the map, so the iterator stays valid during
  // the walk.
  for (InstanceMap::Iterator it = m_GeometryInstanceMap.Begin(); it != m_GeometryInstanceMap.End(); ++it)
    if ((*it)->GetGeometrySet() == in_pSet) Index(*it);
}

namespace VX {
namespace SpatialAudio {
RTRect<float> WorldBoxToLocal(const VxGeometryInstance& in_instance, const RTRect<double>& in_box) {
  TBoundingBox<float> local;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick min or max per axis: i = 5 takes max x, min y and max z. All eight
    // corners are needed because under a rotation two opposite ones no longer bound the box.
    Vec3d corner(i & 1 ? in_box.m_max.x : in_box.m_min.x, i & 2 ? in_box.m_max.y : in_box.m_min.y,
                 i & 4 ? in_box.m_max.z : in_box.m_min.z);
    local.Update(in_instance.WorldToLocalPosition(corner));
  }
  return RTRect<float>(local);
}
}  // namespace SpatialAudio
}  // namespace VX
