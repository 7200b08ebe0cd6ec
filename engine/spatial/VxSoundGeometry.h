// VxSoundGeometry: the acoustic-geometry database. Owns the geometry sets, the rooms, the portals
// and the scenes (which own the geometry instances), and keeps them consistent as the game adds,
// changes and removes any of them. One global scene holds every instance that stands in no room
// of its own, and the rooms involved in reverb zones; a room without reverb zones whose instances
// stand in it gets a scene of its own.
//
// Init and Term run on the thread that starts or stops spatial audio; every other change runs on
// the audio thread, one API call at a time, while no spatial-audio job reads the geometry. The
// read-only queries (GetRoom by position, ComputeClosestPointToRoom) only read.
#pragma once

#include "base/VxDynaBlkPool.h"
#include "base/VxHashList.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxImageSourcePlane.h"
#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxScene.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

template <class K, class T>
struct VxKeyMethodPolicy {
  static K Key(const T* in_p) { return in_p->Key(); }
};

struct VxPortalToPortalObstructionStruct {
  VxPortalPair key;
  VxReal32 obstruction;  // above 0
};

class VxSoundGeometry {
 public:
  typedef VxHashListBare<VxRoomID, VxAcousticRoom, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>,
                         VxKeyMethodPolicy<VxRoomID, VxAcousticRoom>>
      RoomMap;
  typedef VxHashListBare<VxSpatialAudioID, VxAcousticPortal, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>,
                         VxKeyMethodPolicy<VxSpatialAudioID, VxAcousticPortal>>
      PortalMap;
  typedef VxHashListBare<VxSpatialAudioID, VxGeometrySet, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>,
                         VxKeyMethodPolicy<VxSpatialAudioID, VxGeometrySet>>
      GeometrySetMap;
  // The containing rooms of GetRoom by position (the first eight inline).
  typedef OcclusionCounter<>::RoomArray RoomSet;

  VxSoundGeometry();
  ~VxSoundGeometry() { Term(); }
  VxSoundGeometry(const VxSoundGeometry&) = delete;
  VxSoundGeometry& operator=(const VxSoundGeometry&) = delete;

  // Creates the global scene: VX_InsufficientMemory without it.
  VXRESULT Init();
  // Removes every room, portal, set, instance and scene.
  void Term();

  // Creates or replaces a set. The parameters' arrays are handed over (or freed) in every case.
  // A set whose Init, SetParams or Index fails is removed with all its instances.
  VXRESULT SetGeometry(VxSpatialAudioID in_setID, VxGeometryParams& io_params);
  VXRESULT RemoveGeometry(VxSpatialAudioID in_setID);
  VXRESULT SetGeometryInstance(VxSpatialAudioID in_instanceID, const VxGeometryInstanceParams& in_params);
  VXRESULT RemoveGeometryInstance(VxSpatialAudioID in_instanceID);
  VXRESULT SetRoom(VxRoomID in_roomID, const VxRoomParams& in_params, const char* in_pszName,
                   VxGameObjectID in_listenerID = VX_INVALID_GAME_OBJECT);
  VXRESULT DeleteRoom(VxRoomID in_roomID);
  VXRESULT SetPortal(VxSpatialAudioID in_portalID, const VxPortalParams& in_params, const char* in_pszName);
  VXRESULT SetReverbZone(VxRoomID in_zoneID, VxRoomID in_parentID, VxReal32 in_width);
  VXRESULT RemoveReverbZone(VxRoomID in_roomID);
  void DeleteAllRoomsAndPortals();
  // VX_IDNotFound, nothing changed, without such a portal. Otherwise its obstruction entries go
  // (in the table and in the game objects that declared one toward it), then the portal itself,
  // unlinked from its rooms.
  VXRESULT DeletePortal(VxSpatialAudioID in_portalID);

  // A value above 0 sets the pair's obstruction (both portals must exist); anything else removes
  // it. The pair is unordered.
  void SetPortalToPortalObstruction(VxSpatialAudioID in_a, VxSpatialAudioID in_b, VxReal32 in_fValue);
  // 0 without an entry.
  VxReal32 GetPortalToPortalObstruction(VxSpatialAudioID in_a, VxSpatialAudioID in_b) const;
  VxUInt32 NumPortalToPortalObstructions() const { return m_PortalToPortalObstruction.Length(); }

  // When anything changed since the last rebuild: reconnects the portals whose rooms or scenes
  // changed to the geometry around them and clears every dirty mark.
  void BuildVisibilityData();
  // Every portal forgets its paths (after a visibility rebuild: the geometry changed).
  void ClearSoundPropagationPaths();
  // Every portal's ray collections start their random sequences over, front side first.
  void ResetPortalsRandomState();

  VxAcousticRoom* GetRoom(VxRoomID in_id) const { return m_Rooms.Exists(in_id); }
  VxAcousticPortal* GetPortal(VxSpatialAudioID in_id) const { return m_Portals.Exists(in_id); }
  VxGeometrySet* GetGeometrySet(VxSpatialAudioID in_id) const { return m_GeometrySets.Exists(in_id); }
  // The first scene (newest first) holding that ID.
  VxGeometryInstance* GetGeometryInstance(VxSpatialAudioID in_id) const;
  // The room containing the position by the majority of three rays drawn from the position's
  // hash (the outdoors room, or null when it does not exist, if none); out_rooms receives the
  // longest list of containing rooms one ray found.
  VxAcousticRoom* GetRoom(const VxVector64& in_position, RoomSet& out_rooms) const;
  VxAcousticRoom* GetOrCreateRoom(VxRoomID in_id);

  // The nearest point of the room's geometry as the calculator defines it (see
  // VxSoundGeometryClosestPoint.h); false without an instance or result.
  template <class CALCULATOR>
  bool ComputeClosestPointToRoom(const VxVector64& in_position, const VxAcousticRoom* in_pRoom,
                                 typename CALCULATOR::Results& out_results) const;

  // The room across the nearest zone boundary of the room's reverb-zone hierarchy that the
  // position lies within the transition width of, the mixing ratio (0.5 on the boundary, 1 at the
  // width) and the boundary's nearest point. False when there is none (the room and ratio are
  // then not written), also for a boundary of a top room (the room output then reads null).
  bool ComputeTransitionRegions(const VxVector64& in_position, bool in_bListener, VxAcousticRoom* const& in_pRoom,
                                VxAcousticRoom*& out_pTransitionRoom, float& out_fRatio, Vec3d& out_closestPoint) const;

  VxScene* GetGlobalScene() const { return m_pGlobalScene; }
  VxScene* FirstScene() const { return m_pScenes; }
  VxUInt32 NumScenes() const;

  // ---- Monitoring records for the authoring tool (VxSoundGeometryMonitor.cpp) ----
  // Sends the kinds whose flag is set (every kind when forced) while the tool watches spatial
  // audio. A kind whose item could not be sent keeps its flag for the next pass.
  void MonitorData(bool in_bForce);
  // One item each; true when it was sent whole (a refused reservation cancels the whole item).
  bool MonitorRoomsAndPortals();
  bool MonitorPortalObstruction();
  // The sets whose own flag is set (every set when forced); true also when none had to go.
  bool MonitorGeometry(bool in_bForce);
  bool MonitorGeometryInstance();
  // Only while the tool also watches the obstruction table.
  bool MonitorPortalToPortal();

  // Change flags: the visibility rebuild and the monitor writer read and clear them.
  bool m_bVisibilityDirty = false;
  bool m_bGeometryMonitorDirty = true;
  bool m_bInstanceMonitorDirty = true;
  bool m_bRoomsAndPortalsMonitorDirty = true;

 private:
  VxScene* CreateScene();
  void DestroyScene(VxScene* in_pScene);
  void DestroySceneIfUnused(VxScene* in_pScene);
  bool IsSceneListed(const VxScene* in_pScene) const;
  void SetRoomScene(VxAcousticRoom* in_pRoom, VxScene* in_pScene);
  bool SetRoomGeometry(VxAcousticRoom* in_pRoom, VxGeometryInstance* in_pInstance);
  // Every room instance takes its described room's current hierarchy (after zones change).
  void RefreshRoomHierarchyIDs();
  VXRESULT LinkPortalToRoom(VxAcousticPortal* in_pPortal, VxRoomID in_roomID);
  VXRESULT ValidatePortalParams(const VxPortalParams& in_params) const;
  void DeleteRoomRecord(VxAcousticRoom* in_pRoom);
  void DeletePortalRecord(VxAcousticPortal* in_pPortal);
  void RemovePortalObstructions(VxAcousticPortal* in_pPortal);
  // Removes the set's instances from every scene, unindexes it and gives it back to the pool.
  void DeleteSet(VxGeometrySet* in_pSet);
  void ClearGeometryReferences(const VxGeometrySet* in_pSet);
  void ReindexGeometryInstances(const VxGeometrySet* in_pSet);
  void RemoveGeometryInstances(const VxGeometrySet* in_pSet);

  RoomMap m_Rooms;
  PortalMap m_Portals;
  GeometrySetMap m_GeometrySets;
  VxSortedKeyArray<VxPortalPair, VxPortalToPortalObstructionStruct, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>>
      m_PortalToPortalObstruction;
  VxDynaBlkPool<VxAcousticRoom, 64, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>> m_RoomPool;
  VxDynaBlkPool<VxAcousticPortal, 64, VxArrayAllocatorAlignedSimd<VxMemID_SpatialAudioGeometry>> m_PortalPool;
  VxDynaBlkPool<VxGeometrySet, 64, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>> m_GeometrySetPool;
  VxImageSourcePlanePool m_PlanePool;
  VxScene* m_pGlobalScene = nullptr;
  VxScene* m_pScenes = nullptr;  // newest first, the global scene included
};

#include "spatial/VxSoundGeometryClosestPoint.h"
