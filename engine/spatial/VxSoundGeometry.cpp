/*
 * Applies each geometry change to several linked records at once: the room, portal or set record
 * in its hash list, the scene that holds the instances, and the spatial index inside that scene.
 * The setters find or create the record, choose a target scene, take the instance out of the old
 * scene's index, change it, transfer it if the scene differs, then index it again. A scene other
 * than the global one is destroyed once unused, so scene pointers must be read again after such a
 * step. Changes raise dirty flags, and BuildVisibilityData later reconnects portals and rebuilds
 * room boxes from them. Init must succeed first, because rooms fall back to the global scene.
 */
#include "spatial/VxSoundGeometry.h"

#include <initializer_list>

#include "base/VxHash.h"
#include "base/VxRandom.h"
#include "memory/VxMemoryMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "spatial/VxSpatialAudioComponent.h"

namespace {
// What a set did not take over of a game's geometry arrays.
void FreeGeometryParams(VxGeometryParams& io_params) {
  // SetGeometry calls this last, on success and on failure, so a pointer that is still set here is
  // one no set has claimed. Each surface name is an allocation of its own and must go before the
  // array that points to it.
  if (io_params.Triangles) VxFree(VxMemID_SpatialAudioGeometry, io_params.Triangles);
  if (io_params.Vertices) VxFree(VxMemID_SpatialAudioGeometry, io_params.Vertices);
  if (io_params.Surfaces) {
    for (VxUInt32 i = 0; i < io_params.NumSurfaces; ++i)
      if (io_params.Surfaces[i].strName) VxFree(VxMemID_SpatialAudioGeometry, const_cast<char*>(io_params.Surfaces[i].strName));
    VxFree(VxMemID_SpatialAudioGeometry, io_params.Surfaces);
  }
  // The caller's struct is left empty, so a second call with it frees nothing and the caller keeps
  // no pointer to released memory.
  io_params.Triangles = nullptr;
  io_params.Vertices = nullptr;
  io_params.Surfaces = nullptr;
  io_params.NumTriangles = io_params.NumVertices = io_params.NumSurfaces = 0;
}
// A record from its pool, constructed with its key and put in its hash list; null (nothing kept)
// when either step fails.
template <class T, class POOL, class MAP, class KEY>
T* NewRecord(POOL& io_pool, MAP& io_map, KEY in_key) {
  // The record is built before it is listed because the hash list reads its key from the record
  // itself. If listing fails, it goes back to the pool, so no record exists outside its list.
  void* pMem = io_pool.Alloc();
  T* pRecord = pMem ? VxPlacementNew(pMem) T(in_key) : nullptr;
  if (pRecord && !io_map.Set(pRecord)) {
    io_pool.Delete(pRecord);
    pRecord = nullptr;
  }
  return pRecord;
}
}  // namespace

VxSoundGeometry::VxSoundGeometry() {}

// A hash list that already has its buckets is skipped, so Init can be called again after it failed
// part way without initialising the same list twice.
VXRESULT VxSoundGeometry::Init() {
  VX_ASSERT(m_pGlobalScene == nullptr);
  if (m_Rooms.HashSize() == 0 && !m_Rooms.Init(kHashSizes[0])) return VX_InsufficientMemory;
  if (m_Portals.HashSize() == 0 && !m_Portals.Init(kHashSizes[0])) return VX_InsufficientMemory;
  if (m_GeometrySets.HashSize() == 0 && !m_GeometrySets.Init(kHashSizes[0])) return VX_InsufficientMemory;
  m_pGlobalScene = CreateScene();
  return m_pGlobalScene ? VX_Success : VX_InsufficientMemory;
}

// The order matters. Rooms and portals go first, then the sets, whose removal also removes their
// instances. By then the scenes should hold nothing, which is what the assert in the last loop
// checks.
void VxSoundGeometry::Term() {
  DeleteAllRoomsAndPortals();
  m_Rooms.Term();
  m_Portals.Term();
  while (!m_GeometrySets.IsEmpty()) DeleteSet(*m_GeometrySets.Begin());
  // Cleared only after the sets are gone: RemoveGeometryInstances compares against this pointer to
  // spare the global scene. The loop below then destroys whatever is still listed, the global
  // scene included.
  m_pGlobalScene = nullptr;
  while (m_pScenes) {
    VX_ASSERT(m_pScenes->IsUnused());
    DestroyScene(m_pScenes);
  }
  m_GeometrySets.Term();
  m_PortalToPortalObstruction.Term();
}

// The scene joins the list only after its own Init succeeded, so code walking m_pScenes meets no
// half-built scene.
VxScene* VxSoundGeometry::CreateScene() {
  VxScene* pScene = VxNew(VxMemID_SpatialAudio, VxScene)();
  if (!pScene) return nullptr;
  if (pScene->Init() != VX_Success) {
    VxDelete(VxMemID_SpatialAudio, pScene);
    return nullptr;
  }
  pScene->pNextItem = m_pScenes;
  m_pScenes = pScene;
  return pScene;
}

// Rooms that still point at the scene are moved to the global one before the memory goes. A caller
// that wants a room to have no scene at all must clear its pointer before calling this.
void VxSoundGeometry::DestroyScene(VxScene* in_pScene) {
  VX_ASSERT(in_pScene && in_pScene->IsUnused());
  for (RoomMap::Iterator it = m_Rooms.Begin(); it != m_Rooms.End(); ++it)
    if ((*it)->GetScene() == in_pScene) SetRoomScene(*it, m_pGlobalScene);
  // Walking the address of each link rather than the nodes lets the head of the list and a middle
  // entry be unlinked by the same assignment.
  for (VxScene** pp = &m_pScenes; *pp; pp = &(*pp)->pNextItem) {
    if (*pp == in_pScene) {
      *pp = in_pScene->pNextItem;
      break;
    }
  }
  in_pScene->Term();
  VxDelete(VxMemID_SpatialAudio, in_pScene);
}

// Accepts null and spares the global scene, so callers can pass whatever scene a room or instance
// has just left without checking first.
void VxSoundGeometry::DestroySceneIfUnused(VxScene* in_pScene) {
  if (in_pScene && in_pScene != m_pGlobalScene && in_pScene->IsUnused()) DestroyScene(in_pScene);
}

// Compares addresses and does not read through in_pScene, so it can be asked about a scene that
// may already have been destroyed. SetRoom relies on this.
bool VxSoundGeometry::IsSceneListed(const VxScene* in_pScene) const {
  for (const VxScene* p = m_pScenes; p; p = p->pNextItem)
    if (p == in_pScene) return true;
  return false;
}

VxUInt32 VxSoundGeometry::NumScenes() const {
  VxUInt32 n = 0;
  for (const VxScene* p = m_pScenes; p; p = p->pNextItem) ++n;
  return n;
}

VxGeometryInstance* VxSoundGeometry::GetGeometryInstance(VxSpatialAudioID in_id) const {
  for (const VxScene* p = m_pScenes; p; p = p->pNextItem)
    if (VxGeometryInstance* pInstance = p->Exists(in_id)) return pInstance;
  return nullptr;
}

// Moves a room and takes its associated instance along, since the geometry that describes a room
// has to be in that room's scene. With a null scene the instance is taken out of its index but is
// not transferred. The instance's old scene may be destroyed here, so callers must not use it
// afterwards.
void VxSoundGeometry::SetRoomScene(VxAcousticRoom* in_pRoom, VxScene* in_pScene) {
  in_pRoom->SetScene(in_pScene);
  VxGeometryInstance* pInstance = GetGeometryInstance(in_pRoom->GetAssociatedGeometryInstanceID());
  if (!pInstance || pInstance->GetScene() == in_pScene) return;
  if (VxScene* pOld = pInstance->GetScene()) {
    if (in_pScene) {
      if (pOld->TransferInstance(in_pScene, pInstance) != VX_Success) {
        // No map would take it: it cannot stay half-moved.
        VxDelete(VxMemID_SpatialAudioGeometry, pInstance);
        pInstance = nullptr;
      }
    } else {
      pOld->Unindex(pInstance);
    }
    DestroySceneIfUnused(pOld);
  }
  if (in_pScene && pInstance) in_pScene->Index(pInstance);
}

// Rooms are made on demand, so an instance or portal may name a room before SetRoom describes it.
// Such a room starts in the global scene with default parameters, which SetRoom later replaces.
// The invalid ID stands for the outdoors, which gets a transmission loss of 0 and a name.
VxAcousticRoom* VxSoundGeometry::GetOrCreateRoom(VxRoomID in_id) {
  if (VxAcousticRoom* pRoom = m_Rooms.Exists(in_id)) return pRoom;
  VxAcousticRoom* pRoom = NewRecord<VxAcousticRoom>(m_RoomPool, m_Rooms, in_id);
  if (!pRoom) return nullptr;
  SetRoomScene(pRoom, m_pGlobalScene);
  VxRoomParams params;  // front (0, 0, 1), up (0, 1, 0)
  const char* pszName = nullptr;
  if (!in_id.IsValid()) {
    params.TransmissionLoss = 0.0f;
    pszName = "Outdoors";
  }
  pRoom->SetParams(params, VX_INVALID_GAME_OBJECT, nullptr);
  if (pszName) pRoom->SetName(pszName);
  return pRoom;
}

// Tries to make the instance the shape of the room and returns true if its set is watertight. On
// both paths the instance is left out of its scene's index, so the caller must call Index once it
// has settled the scene.
bool VxSoundGeometry::SetRoomGeometry(VxAcousticRoom* in_pRoom, VxGeometryInstance* in_pInstance) {
  VxRoomID described = in_pInstance->GetDescribedRoomID();
  // An instance describes one room at a time. The room that loses it is marked dirty so that the
  // next rebuild recomputes its bounding box.
  if (described.IsValid() && described != in_pRoom->GetID()) {
    if (VxAcousticRoom* pPrevious = m_Rooms.Exists(described)) pPrevious->SetDirty(true);
  }
  if (VxScene* pScene = in_pInstance->GetScene()) pScene->Unindex(in_pInstance);
  const VxGeometrySet* pSet = in_pInstance->GetGeometrySet();
  if (pSet && pSet->IsWatertight()) {
    // The room becomes dirty only if the described room or the priority really changes, so setting
    // the same values again does not force a new bounding box.
    if (described != in_pRoom->GetID() || in_pInstance->GetRoomPriority() != in_pRoom->GetRoomPriority()) {
      in_pInstance->UseAsRoom(in_pRoom->GetRoomPriority());
      in_pInstance->SetDescribedRoomID(in_pRoom->GetID());
      in_pRoom->SetDirty(true);
    }
    // Refreshed even when nothing else changed, because a room's hierarchy can change through
    // reverb zones while its ID and priority stay the same.
    in_pInstance->SetDescribedRoomHierarchyID(in_pRoom->GetHierarchyID());
    return true;
  }
  // Geometry that is not closed cannot say what lies inside it, so the instance goes back to being
  // ordinary geometry with no described room. The error names it by the set's surface 0, or by an
  // empty string if there is no such name.
  in_pInstance->UseAsRoom(0);
  in_pInstance->SetDescribedRoomID(VxRoomID());
  in_pInstance->SetDescribedRoomHierarchyID(VxRoomID());
  const char* pszName = "";
  if (pSet) {
    const char* p = pSet->GetAcousticSurface(0u).strName;
    if (p) pszName = p;
  }
  VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_GeometryNotWatertight, VX::Monitor::ErrorLevel_Error,
                                     VX::Monitor::MsgContext(), pszName, (unsigned long long)in_pInstance->ID().id);
  return false;
}

// Run before a set's contents are replaced, because edge links and portal geometry in the scenes
// were built from the old contents.
void VxSoundGeometry::ClearGeometryReferences(const VxGeometrySet* in_pSet) {
  for (VxScene* p = m_pScenes; p; p = p->pNextItem) {
    p->ClearEdgeLinksForGeometrySet(in_pSet);
    p->ClearPortalGeometryForGeometrySet(in_pSet);
  }
}

void VxSoundGeometry::ReindexGeometryInstances(const VxGeometrySet* in_pSet) {
  for (VxScene* p = m_pScenes; p; p = p->pNextItem) p->ReindexGeometryInstances(in_pSet);
}

// The next pointer is read before the body runs because the second loop may destroy the current
// scene.
void VxSoundGeometry::RemoveGeometryInstances(const VxGeometrySet* in_pSet) {
  for (VxScene* p = m_pScenes; p;) {
    VxScene* pNext = p->pNextItem;
    p->RemoveGeometryInstances(in_pSet);
    p = pNext;
  }
  // Scenes of rooms emptied by the removal go, as after any instance removal.
  for (VxScene* p = m_pScenes; p;) {
    VxScene* pNext = p->pNextItem;
    if (p != m_pGlobalScene && p->IsUnused()) {
      // The rooms are detached first, otherwise DestroyScene would move them to the global scene.
      // With a null scene, SetGeometryInstance makes a new scene for the room when an instance is
      // next placed in it, and SetRoom puts it in the global scene.
      for (RoomMap::Iterator it = m_Rooms.Begin(); it != m_Rooms.End(); ++it)
        if ((*it)->GetScene() == p) (*it)->SetScene(nullptr);
      DestroyScene(p);
    }
    p = pNext;
  }
}

// Instances go first because they refer to the set. The planes are unindexed and the key is read
// while the set is still whole, and the pool takes the record back last.
void VxSoundGeometry::DeleteSet(VxGeometrySet* in_pSet) {
  RemoveGeometryInstances(in_pSet);
  in_pSet->Unindex(m_PlanePool);
  m_GeometrySets.Unset(in_pSet->Key());
  in_pSet->Term();
  m_GeometrySetPool.Delete(in_pSet);
}

VXRESULT VxSoundGeometry::SetGeometry(VxSpatialAudioID in_setID, VxGeometryParams& io_params) {
  VXRESULT res = VX_Success;
  bool bReplacing = false;
  VxGeometrySet* pSet = m_GeometrySets.Exists(in_setID);
  // A replaced set keeps its record and only its contents are torn down, so instances that point
  // at it stay attached and need no lookup.
  if (pSet) {
    ClearGeometryReferences(pSet);
    pSet->Unindex(m_PlanePool);
    pSet->Term();
    bReplacing = true;
  } else {
    pSet = NewRecord<VxGeometrySet>(m_GeometrySetPool, m_GeometrySets, in_setID);
    if (!pSet) res = VX_Fail;
  }
  if (pSet) {
    // Each step runs only if the one before it succeeded, so res holds the first failure.
    res = pSet->Init();
    if (res == VX_Success) res = pSet->SetParams(io_params);
    if (res == VX_Success) res = pSet->Index(m_PlanePool);
    // The surviving instances were indexed with the old shape and must be indexed again with the
    // new one. This comes before the failure check; on failure DeleteSet then removes those same
    // instances.
    if (bReplacing) ReindexGeometryInstances(pSet);
    if (res != VX_Success) DeleteSet(pSet);
  }
  m_bGeometryMonitorDirty = true;
  m_bVisibilityDirty = true;
  FreeGeometryParams(io_params);
  return res;
}

VXRESULT VxSoundGeometry::RemoveGeometry(VxSpatialAudioID in_setID) {
  VXRESULT res = VX_IDNotFound;
  if (VxGeometrySet* pSet = m_GeometrySets.Exists(in_setID)) {
    DeleteSet(pSet);
    res = VX_Success;
  }
  m_bGeometryMonitorDirty = true;
  m_bInstanceMonitorDirty = true;
  m_bVisibilityDirty = true;
  return res;
}

// Runs in three stages: choose the target scene from RoomID, find or create the instance and let a
// room it describes override that choice, then unindex, update, transfer and index. An invalid or
// unknown set ID is refused before anything is touched.
VXRESULT VxSoundGeometry::SetGeometryInstance(VxSpatialAudioID in_instanceID, const VxGeometryInstanceParams& in_params) {
  if (!in_params.GeometrySetID.IsValid()) return VX_Fail;
  VxGeometrySet* pSet = m_GeometrySets.Exists(in_params.GeometrySetID);
  if (!pSet) return VX_Fail;

  VxScene* pTarget = nullptr;
  if (in_params.RoomID.IsValid()) {
    if (VxAcousticRoom* pRoom = GetOrCreateRoom(in_params.RoomID)) {
      pTarget = pRoom->GetScene();
      // Rooms involved in reverb zones share the global scene, so they get no scene of their own
      // even when geometry is placed in them.
      if (pRoom->IsOrHasReverbZones()) {
        VX_ASSERT(pTarget == m_pGlobalScene);
      } else if (!pTarget || pTarget == m_pGlobalScene) {
        // For example, the first instance placed in a plain room finds that room in the global
        // scene, so a scene is created and the room moves there. A second instance with the same
        // RoomID finds that scene and reuses it. If creation fails, a room that already had a
        // scene stays where it was, while one without any is deleted.
        bool bHadScene = pTarget != nullptr;
        pTarget = CreateScene();
        if (pTarget)
          SetRoomScene(pRoom, pTarget);
        else if (!bHadScene)
          DeleteRoom(in_params.RoomID);
      }
    }
  } else {
    pTarget = m_pGlobalScene;
  }
  if (!pTarget) return VX_InsufficientMemory;

  VxGeometryInstance* pInstance = GetGeometryInstance(in_instanceID);
  if (pInstance) {
    // The room that an instance describes takes precedence over the room it stands in: if the
    // geometry is usable as that room's shape, the instance goes to that room's scene.
    VxRoomID described = pInstance->GetDescribedRoomID();
    VxAcousticRoom* pRoom = described.IsValid() ? m_Rooms.Exists(described) : nullptr;
    if (pRoom && SetRoomGeometry(pRoom, pInstance) && pRoom->GetScene()) pTarget = pRoom->GetScene();
  } else {
    pInstance = pTarget->AddGeometryInstance(in_instanceID, pSet);
    if (!pInstance) {
      DestroySceneIfUnused(pTarget);
      return VX_InsufficientMemory;
    }
    // SetRoom may have named this instance before it existed and found nothing to bind. The search
    // completes that link now, so the two calls can come in either order. It stops at the first
    // room that names the ID.
    for (RoomMap::Iterator it = m_Rooms.Begin(); it != m_Rooms.End(); ++it) {
      VxAcousticRoom* pRoom = *it;
      VxSpatialAudioID assoc = pRoom->GetAssociatedGeometryInstanceID();
      if (assoc.IsValid() && assoc == in_instanceID) {
        if (SetRoomGeometry(pRoom, pInstance) && pRoom->GetScene()) pTarget = pRoom->GetScene();
        break;
      }
    }
  }

  // An instance keeps its indexed boxes until its scene unindexes it: the new transform only
  // reaches the trees through Index below.
  VxScene* pOld = pInstance->GetScene();
  if (pOld) pOld->Unindex(pInstance);
  pInstance->SetParams(in_params);

  VXRESULT res = VX_Success;
  // A new instance was added to the scene chosen from RoomID, so it too can need a transfer if the
  // search above found a room with a different scene.
  if (pTarget && pOld != pTarget) {
    res = pOld->TransferInstance(pTarget, pInstance);
    DestroySceneIfUnused(pOld);
  }
  if (res == VX_Success && pTarget) {
    pTarget->Index(pInstance);
  } else {
    // After a failed transfer the instance may belong to no scene. It is then deleted directly;
    // otherwise the scene that still holds it must remove it, so that no map keeps a dangling
    // entry.
    if (pInstance->GetScene()) pInstance->GetScene()->RemoveAndDeleteGeometryInstance(in_instanceID);
    else VxDelete(VxMemID_SpatialAudioGeometry, pInstance);
    res = res == VX_Success ? VX_Fail : res;
  }
  m_bInstanceMonitorDirty = true;
  m_bVisibilityDirty = true;
  return res;
}

VXRESULT VxSoundGeometry::RemoveGeometryInstance(VxSpatialAudioID in_instanceID) {
  VxGeometryInstance* pInstance = GetGeometryInstance(in_instanceID);
  if (!pInstance) return VX_Fail;
  VxScene* pScene = pInstance->GetScene();
  VX_ASSERT(pScene != nullptr);
  // Read before the removal, which deletes the instance that holds this ID.
  VxRoomID containing = pInstance->GetContainingRoomID();
  VXRESULT res = pScene->RemoveAndDeleteGeometryInstance(in_instanceID);
  if (pScene != m_pGlobalScene && pScene->IsUnused()) {
    // The containing room is detached rather than left for DestroyScene to move to the global
    // scene. Any other room still pointing at this scene does get moved there.
    if (VxAcousticRoom* pRoom = m_Rooms.Exists(containing)) SetRoomScene(pRoom, nullptr);
    DestroyScene(pScene);
  }
  m_bInstanceMonitorDirty = true;
  m_bVisibilityDirty = true;
  return res;
}

VXRESULT VxSoundGeometry::SetRoom(VxRoomID in_roomID, const VxRoomParams& in_params, const char* in_pszName,
                                  VxGameObjectID in_listenerID) {
  // Ensures the outdoors room exists as soon as any room is set, so a position found in no room
  // can resolve to a record.
  GetOrCreateRoom(VxRoomID());
  VXRESULT res = VX_Success;
  VxAcousticRoom* pRoom = m_Rooms.Exists(in_roomID);
  if (pRoom) {
    pRoom->SetDirty(true);
  } else {
    pRoom = NewRecord<VxAcousticRoom>(m_RoomPool, m_Rooms, in_roomID);
    if (!pRoom) res = VX_InsufficientMemory;
  }
  if (pRoom) {
    // The stored pointer may be null after the room's last instance was removed, so the room is
    // given the global scene before it is used.
    if (!pRoom->GetScene() || !IsSceneListed(pRoom->GetScene())) {
      if (!m_pGlobalScene) {
        m_Rooms.Unset(in_roomID);
        m_RoomPool.Delete(pRoom);
        return VX_Fail;
      }
      SetRoomScene(pRoom, m_pGlobalScene);
    }
    // Must come before the instance is bound, since SetRoomGeometry reads the room's priority.
    pRoom->SetParams(in_params, in_listenerID, in_pszName);
    VxSpatialAudioID assoc = in_params.GeometryInstanceID;
    VxGeometryInstance* pInstance = assoc.IsValid() ? GetGeometryInstance(assoc) : nullptr;
    if (pInstance) {
      SetRoomGeometry(pRoom, pInstance);
      VxScene* pOld = pInstance->GetScene();
      if (pOld != pRoom->GetScene()) {
        // Binding has already taken the instance out of the old scene's index, so it can change
        // scenes now. If the transfer fails, no scene owns the instance and it is deleted here.
        // The room itself stays, and the call still returns success.
        if (pOld->TransferInstance(pRoom->GetScene(), pInstance) == VX_Success) {
          DestroySceneIfUnused(pOld);
        } else {
          VxDelete(VxMemID_SpatialAudioGeometry, pInstance);
          pInstance = nullptr;
          DestroySceneIfUnused(pOld);
        }
      }
      if (pInstance) pRoom->GetScene()->Index(pInstance);
    }
  }
  m_bRoomsAndPortalsMonitorDirty = true;
  m_bVisibilityDirty = true;
  return res;
}

void VxSoundGeometry::DeleteRoomRecord(VxAcousticRoom* in_pRoom) {
  m_Rooms.Unset(in_pRoom->GetID());
  m_RoomPool.Delete(in_pRoom);
}

// The room's shape outlives it as ordinary geometry: its instance is unindexed, set to priority 0
// and indexed again. The room's scene is read before the record goes, as it may be unused
// afterwards.
VXRESULT VxSoundGeometry::DeleteRoom(VxRoomID in_roomID) {
  VxAcousticRoom* pRoom = m_Rooms.Exists(in_roomID);
  if (!pRoom) return VX_IDNotFound;
  VxScene* pScene = pRoom->GetScene();
  VxGeometryInstance* pInstance = GetGeometryInstance(pRoom->GetAssociatedGeometryInstanceID());
  if (pInstance && pInstance->GetScene()) {
    VxScene* pInstScene = pInstance->GetScene();
    pInstScene->Unindex(pInstance);
    pInstance->UseAsRoom(0);
    pInstScene->Index(pInstance);
  }
  DeleteRoomRecord(pRoom);
  // The room's zones are roots now: their instances answer for their own hierarchies.
  RefreshRoomHierarchyIDs();
  DestroySceneIfUnused(pScene);
  m_bRoomsAndPortalsMonitorDirty = true;
  return VX_Success;
}

// A portal has to join two different hierarchies, so a room and its own reverb zone are refused as
// a pair. A room that does not exist yet passes, because linking will create it without a parent.
VXRESULT VxSoundGeometry::ValidatePortalParams(const VxPortalParams& in_params) const {
  if (in_params.FrontRoom == in_params.BackRoom) return VX_InvalidParameter;
  const VxAcousticRoom* pFront = m_Rooms.Exists(in_params.FrontRoom);
  const VxAcousticRoom* pBack = m_Rooms.Exists(in_params.BackRoom);
  if (pFront && pBack && pFront->GetHierarchyID() == pBack->GetHierarchyID()) return VX_InvalidParameter;
  return VX_Success;
}

VXRESULT VxSoundGeometry::LinkPortalToRoom(VxAcousticPortal* in_pPortal, VxRoomID in_roomID) {
  VxAcousticRoom* pRoom = GetOrCreateRoom(in_roomID);
  if (!pRoom) return VX_InsufficientMemory;
  return in_pPortal->Link(pRoom, true);
}

void VxSoundGeometry::RemovePortalObstructions(VxAcousticPortal* in_pPortal) {
  const VxSpatialAudioID id = in_pPortal->GetID();
  const VxAcousticPortal::PortalIDSet& portals = in_pPortal->GetPortalObstructionPairs();
  for (VxUInt32 i = 0; i < portals.Length(); ++i) {
    m_PortalToPortalObstruction.Unset(VxPortalPair(id, portals[i]));
    // The other portal forgets the pair too, so that its own deletion finds nothing stale.
    if (VxAcousticPortal* pOther = m_Portals.Exists(portals[i])) pOther->RemovePortalObstructionPair(id);
  }
  // Emptied only after the loop has read all the pairs, as it needs them to find the table entries
  // and the other portals.
  in_pPortal->RemoveAllPortalObstructionPair();
  const VxAcousticPortal::GameObjectIDSet& objects = in_pPortal->GetGameObjectObstructionPairs();
  for (VxUInt32 i = 0; i < objects.Length(); ++i) {
    // Objects unregistered since they declared the obstruction are skipped.
    CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(objects[i]) : nullptr;
    if (CVxSpatialAudioComponent* pCmpt = pObj ? pObj->GetComponent<CVxSpatialAudioComponent>() : nullptr)
      pCmpt->RemoveObstructionToPortal(id);
  }
  in_pPortal->RemoveAllGameObjectObstructionPairs();
}

// Obstructions are removed while the portal and its ID can still be looked up, and the pool takes
// the record back last.
void VxSoundGeometry::DeletePortalRecord(VxAcousticPortal* in_pPortal) {
  RemovePortalObstructions(in_pPortal);
  m_Portals.Unset(in_pPortal->GetID());
  m_PortalPool.Delete(in_pPortal);
}

VXRESULT VxSoundGeometry::SetPortal(VxSpatialAudioID in_portalID, const VxPortalParams& in_params, const char* in_pszName) {
  VXRESULT res = ValidatePortalParams(in_params);
  // Refused parameters leave an existing portal as it was. Only the error is posted and the flags
  // are raised.
  if (res != VX_Success) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SpatialAudio_SiblingPortal, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "VX::SpatialAudio::SetPortal");
  } else {
    VxAcousticPortal* pPortal = m_Portals.Exists(in_portalID);
    if (!pPortal) {
      pPortal = NewRecord<VxAcousticPortal>(m_PortalPool, m_Portals, in_portalID);
    }
    if (!pPortal) {
      res = VX_InsufficientMemory;
    } else {
      pPortal->SetParams(in_params);
      pPortal->SetName(in_pszName);
      // Without this, a portal given new rooms would stay linked to the old ones as well.
      pPortal->ClearLinks();
      // Both sides are attempted even if the first fails, and either failure deletes the portal,
      // including one that existed before the call. A portal linked on one side only is therefore
      // not kept.
      if (LinkPortalToRoom(pPortal, in_params.FrontRoom) != VX_Success) res = VX_InsufficientMemory;
      if (LinkPortalToRoom(pPortal, in_params.BackRoom) != VX_Success) res = VX_InsufficientMemory;
      if (res != VX_Success) DeletePortalRecord(pPortal);
    }
  }
  m_bRoomsAndPortalsMonitorDirty = true;
  m_bVisibilityDirty = true;
  return res;
}

VXRESULT VxSoundGeometry::DeletePortal(VxSpatialAudioID in_portalID) {
  VxAcousticPortal* pPortal = m_Portals.Exists(in_portalID);
  if (!pPortal) return VX_IDNotFound;
  DeletePortalRecord(pPortal);
  m_bVisibilityDirty = true;
  m_bRoomsAndPortalsMonitorDirty = true;
  return VX_Success;
}

// A value of 0.4 stores the entry or overwrites it, whichever order the two IDs come in, while 0,
// a negative value or NaN removes it. Removal works on the table even if one of the portals no
// longer exists.
void VxSoundGeometry::SetPortalToPortalObstruction(VxSpatialAudioID in_a, VxSpatialAudioID in_b, VxReal32 in_fValue) {
  VxAcousticPortal* pA = m_Portals.Exists(in_a);
  VxAcousticPortal* pB = m_Portals.Exists(in_b);
  const VxPortalPair key(in_a, in_b);
  if (in_fValue > 0.0f) {  // false for NaN too: removal
    if (!pA || !pB) return;
    // The portals record the pair first, so that deleting either finds the entry; a table entry
    // that cannot be made leaves the pair reading 0.
    if (!pA->AddPortalObstructionPair(in_b) || !pB->AddPortalObstructionPair(in_a)) return;
    if (VxPortalToPortalObstructionStruct* p = m_PortalToPortalObstruction.Set(key)) p->obstruction = in_fValue;
    return;
  }
  m_PortalToPortalObstruction.Unset(key);
  if (pA && pB) {
    pA->RemovePortalObstructionPair(in_b);
    pB->RemovePortalObstructionPair(in_a);
  }
}

VxReal32 VxSoundGeometry::GetPortalToPortalObstruction(VxSpatialAudioID in_a, VxSpatialAudioID in_b) const {
  const VxPortalToPortalObstructionStruct* p = m_PortalToPortalObstruction.Exists(VxPortalPair(in_a, in_b));
  return p ? p->obstruction : 0.0f;
}

void VxSoundGeometry::BuildVisibilityData() {
  if (!m_bVisibilityDirty) return;
  // Portals first, while rooms and scenes still show their changes: a portal whose room moved to
  // another scene, or whose scene changed, is reconnected even when the portal itself did not.
  for (PortalMap::Iterator it = m_Portals.Begin(); it != m_Portals.End(); ++it) {
    VxAcousticPortal* pPortal = *it;
    if (!pPortal->IsDirty()) continue;
    // Old connections are dropped before the enabled check, so a portal that has been disabled
    // ends up connected to nothing.
    pPortal->ClearGeometry(nullptr);
    if (pPortal->IsEnabled()) {
      const VxAcousticRoom* pFront = m_Rooms.Exists(pPortal->GetFrontRoomID());
      const VxAcousticRoom* pBack = m_Rooms.Exists(pPortal->GetBackRoomID());
      VxScene* pFrontScene = pFront ? pFront->GetScene() : nullptr;
      VxScene* pBackScene = pBack ? pBack->GetScene() : nullptr;
      // The two flags say which sides this scene handles. With both rooms in one scene there is a
      // single call with true, true. With different scenes, the front scene gets true, false and
      // the back scene gets false, true.
      if (pFrontScene) pFrontScene->ConnectPortal(pPortal, true, pBackScene == pFrontScene);
      if (pBackScene && pBackScene != pFrontScene) pBackScene->ConnectPortal(pPortal, false, true);
    }
    m_bRoomsAndPortalsMonitorDirty = true;
  }
  for (RoomMap::Iterator it = m_Rooms.Begin(); it != m_Rooms.End(); ++it) {
    VxAcousticRoom* pRoom = *it;
    if (!pRoom->IsDirty()) continue;
    VxSpatialAudioID assoc = pRoom->GetAssociatedGeometryInstanceID();
    pRoom->RebuildBoundingBox(assoc.IsValid() ? GetGeometryInstance(assoc) : nullptr);
    pRoom->SetDirty(false);
    m_bRoomsAndPortalsMonitorDirty = true;
  }
  // Portal marks and scene states are reset last, after the first loop has used them to decide
  // what to reconnect. Resetting them earlier would hide changes from that loop.
  for (PortalMap::Iterator it = m_Portals.Begin(); it != m_Portals.End(); ++it) (*it)->SetDirty(false);
  for (VxScene* p = m_pScenes; p; p = p->pNextItem) p->ResetState();
  m_bVisibilityDirty = false;
}

VXRESULT VxSoundGeometry::SetReverbZone(VxRoomID in_zoneID, VxRoomID in_parentID, VxReal32 in_width) {
  // Zones live in the global scene: none (Init failed) makes them impossible.
  VxAcousticRoom* pParent = m_pGlobalScene ? GetOrCreateRoom(in_parentID) : nullptr;
  if (!pParent) return VX_Fail;
  // A zone that is the parent or one of its ancestors would close a cycle; a zone reached through
  // a portal from the parent's hierarchy would put a portal inside one hierarchy.
  bool bRefused = in_zoneID == in_parentID || pParent->IsHierarchyConnectedTo(in_zoneID);
  if (bRefused) {
    if (VxAcousticRoom* pZone = m_Rooms.Exists(in_zoneID)) {
      // Re-attaching a zone to the parent it already has changes nothing.
      VxRoomHierarchy* pZoneParent = pZone->Hierarchy().GetParent();
      // Attaching a zone again to its current parent is let through, so its transition width can
      // be changed. A zone named as its own parent stays refused, since no room is its own parent.
      bRefused = !(pZoneParent && pZoneParent->Owner() == pParent);
    }
  }
  if (bRefused) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SpatialAudio_SiblingPortal, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), "VX::SpatialAudio::SetReverbZone");
    return VX_InvalidParameter;
  }
  VXRESULT res = VX_Fail;
  if (VxAcousticRoom* pZone = GetOrCreateRoom(in_zoneID)) {
    // Both rooms must be in the global scene before they are attached. The scene is read again on
    // each pass: if the two shared one, the first pass merges and destroys it, DestroyScene moves
    // the zone room to the global scene, and the second pass has nothing to do.
    for (VxAcousticRoom* pRoom : {pParent, pZone}) {
      VxScene* pScene = pRoom->GetScene();
      VX_ASSERT(pScene != nullptr);
      if (pScene && pScene != m_pGlobalScene) {
        m_pGlobalScene->MergeScene(pScene);
        VX_ASSERT(pScene->IsUnused());
        DestroyScene(pScene);
      }
    }
    res = pZone->AttachToParent(*pParent, in_width);
  }
  RefreshRoomHierarchyIDs();
  m_bInstanceMonitorDirty = true;
  return res;
}

// Instances store a copy of their room's hierarchy ID, which goes stale when zones are attached,
// detached or deleted. An instance is updated only if it names the room in return, because a room
// can be associated with geometry that was not accepted as its shape.
void VxSoundGeometry::RefreshRoomHierarchyIDs() {
  for (RoomMap::Iterator it = m_Rooms.Begin(); it != m_Rooms.End(); ++it) {
    const VxAcousticRoom* pRoom = *it;
    VxGeometryInstance* pInstance = GetGeometryInstance(pRoom->GetAssociatedGeometryInstanceID());
    if (pInstance && pInstance->GetDescribedRoomID() == pRoom->GetID())
      pInstance->SetDescribedRoomHierarchyID(pRoom->GetHierarchyID());
  }
}

// An existing room reports success whether or not it had a parent. It stays in the global scene
// until SetGeometryInstance places an instance in it and gives it its own.
VXRESULT VxSoundGeometry::RemoveReverbZone(VxRoomID in_roomID) {
  VXRESULT res = VX_Fail;
  if (VxAcousticRoom* pRoom = m_Rooms.Exists(in_roomID)) {
    pRoom->RemoveFromParent();
    res = VX_Success;
  }
  RefreshRoomHierarchyIDs();
  m_bInstanceMonitorDirty = true;
  return res;
}

void VxSoundGeometry::DeleteAllRoomsAndPortals() {
  // Begin is taken afresh each time because the deletion removes the entry an iterator would be
  // standing on.
  while (!m_Rooms.IsEmpty()) {
    VxAcousticRoom* pRoom = *m_Rooms.Begin();
    VxScene* pScene = pRoom->GetScene();
    DeleteRoomRecord(pRoom);
    DestroySceneIfUnused(pScene);
  }
  while (!m_Portals.IsEmpty()) DeletePortalRecord(*m_Portals.Begin());
  m_bVisibilityDirty = true;
  m_bRoomsAndPortalsMonitorDirty = true;
}

VxAcousticRoom* VxSoundGeometry::GetRoom(const VxVector64& in_position, RoomSet& out_rooms) const {
  VxRoomID candidates[3];
  out_rooms.RemoveAll();
  // Seeding from the position makes the answer repeatable: the same point gives the same three
  // rays. The state carries on between draws, so each ray continues the sequence instead of
  // repeating the one before.
  VX::FNVHash<VX::Hash64> hash;
  hash.Compute(in_position.X);
  hash.Compute(in_position.Y);
  hash.Compute(in_position.Z);
  VxUInt64 state = hash.Get();
  const Vec3d origin(in_position.X, in_position.Y, in_position.Z);
  for (int i = 0; i < 3; ++i) {
    float d[3];
    for (float& c : d) c = (float)CVxRng::RandomInt(state) / 2147483648.0f;
    Vec3f dir(d[0], d[1], d[2]);
    // One counter collects the hits from all scenes, because the rooms around a point can be
    // spread over several of them. A ray that is not inside anything leaves its candidate at the
    // default ID, which is the outdoors.
    OcclusionCounter<> counter(origin, dir);
    for (const VxScene* p = m_pScenes; p; p = p->pNextItem) p->SearchRooms(origin, dir, counter);
    if (counter.IsInside()) {
      candidates[i] = counter.GetInnerGeometryInstance()->GetDescribedRoomID();
      const RoomSet& all = counter.GetAllContainingRooms();
      // The strict comparison keeps the earlier list when two rays find equally many rooms.
      if (all.Length() > out_rooms.Length()) {
        out_rooms.RemoveAll();
        for (VxUInt32 k = 0; k < all.Length(); ++k) out_rooms.AddLast(all[k]);
      }
    }
  }
  // A majority vote in one pass, where a differing candidate cancels one vote. For A, B, B the
  // second ray cancels A and makes B the choice, and the third confirms it. For A, B, A the choice
  // goes to B and back to A. If all three differ, the last ray's room wins.
  VxRoomID choice = candidates[0];
  int count = 1;
  for (int i = 1; i < 3; ++i) {
    if (candidates[i] == choice) {
      ++count;
    } else if (--count == 0) {
      choice = candidates[i];
      count = 1;
    }
  }
  return m_Rooms.Exists(choice);
}

void VxSoundGeometry::ClearSoundPropagationPaths() {
  for (PortalMap::Iterator it = m_Portals.Begin(); it != m_Portals.End(); ++it) (*it)->ClearPaths();
}

// The loop does not look at whether a portal is enabled, so a disabled one also starts its
// sequence over.
void VxSoundGeometry::ResetPortalsRandomState() {
  for (PortalMap::Iterator it = m_Portals.Begin(); it != m_Portals.End(); ++it) {
    (*it)->GetStochasticRays(0).ResetRandomState();
    (*it)->GetStochasticRays(1).ResetRandomState();
  }
}
