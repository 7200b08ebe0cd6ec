// VxAcousticPortal: an opening between a front and a back room: an oriented box (centre, side, up,
// front, extent), an enabled flag and links to its two rooms, the wall triangles around its
// opening (recorded with the instances they belong to) and the edge geometry of each side built
// on them. Built from the database's pool; audio thread only.
#pragma once

#include "base/VxAssert.h"
#include "base/VxSet.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxSATaskQueue.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/paths/VxStochasticRay.h"
#include "spatial/rooms/VxAcousticNode.h"
#include "spatial/rooms/VxPortalEdgeGeometry.h"
#include "spatial/rooms/VxPortalSpreadLanes.h"

class VxAcousticRoom;
class VxAcousticPortal;
class CVxSpatialAudioListener;

// Casts the stochastic rays of one side of a portal into the scene of the room on that side,
// round edges only (no reflections), with the largest ray count and diffraction order asked
// while it waited.
class VxSAPortalRayCastingTask : public VxSATask {
 public:
  VxSAPortalRayCastingTask(VxAcousticPortal* in_pPortal, VxUInt32 in_side, VxUInt32 in_uRays, VxUInt32 in_uOrder)
      : VxSATask(VxSATaskKind_PortalRayCasting), m_pPortal(in_pPortal), m_side(in_side), m_uRays(in_uRays),
        m_uOrder(in_uOrder) {}
  void Execute(VxSoundGeometry* in_pGeometry) override;
  // Keeps the larger of the held and new ray counts and diffraction orders.
  void Update(VxUInt32 in_uRays, VxUInt32 in_uOrder) {
    if (in_uRays > m_uRays) m_uRays = in_uRays;
    if (in_uOrder > m_uOrder) m_uOrder = in_uOrder;
  }
  VxAcousticPortal* Portal() const { return m_pPortal; }
  VxUInt32 Side() const { return m_side; }
  VxUInt32 Rays() const { return m_uRays; }
  VxUInt32 Order() const { return m_uOrder; }

 private:
  VxAcousticPortal* m_pPortal;  // borrowed
  VxUInt32 m_side;
  VxUInt32 m_uRays;
  VxUInt32 m_uOrder;
};

class VxAcousticPortal : public VxAcousticNode {
 public:
  enum Side { Side_Front = 0, Side_Back = 1 };
  typedef VxUInt32 FrontOrBack;

  explicit VxAcousticPortal(VxSpatialAudioID in_id) : m_id(in_id) {}
  ~VxAcousticPortal();

  VxSpatialAudioID GetID() const { return m_id; }
  VxSpatialAudioID Key() const { return m_id; }

  // Position, normalised front and up, side = up x front, extent, enabled flag; marks dirty.
  void SetParams(const VxPortalParams& in_params);
  bool IsEnabled() const { return m_bEnabled; }
  VxRoomID GetFrontRoomID() const { return m_frontRoom; }
  VxRoomID GetBackRoomID() const { return m_backRoom; }
  // Links two rooms of different hierarchies: a way out of either.
  bool IsGatewayPortal() const;

  // ---- Rooms and sides: the first link is the front room, the second the back room ----
  inline void GetRooms(VxAcousticRoom*& out_pFront, VxAcousticRoom*& out_pBack) const;
  VxRoomID GetFrontRoom() const;
  // 0 when the room is of the front room's hierarchy, else 1 when of the back room's; 0 for a
  // room on neither side (a caller error).
  inline FrontOrBack IsRoomFrontOrBack(const VxAcousticRoom* in_pRoom) const;
  inline VxAcousticRoom* GetRoomOnOtherSide(VxRoomID in_hierarchy) const;
  inline VxAcousticRoom* GetRoomOnThisSide(VxRoomID in_hierarchy) const;
  // A connected room shares the room's hierarchy.
  bool IsGatewayTo(const VxAcousticRoom* in_pRoom) const;
  VxAcousticRoom* GetConnectedRoom(VxRoomID in_id) const;
  bool IsConnectedTo(VxRoomID in_id) const { return GetConnectedRoom(in_id) != nullptr; }

  // ---- The opening: the calculated plane's centre, axes and half sizes ----
  const VxCalculatedPlaneCenter& GetCalculatedPlaneCenter() const { return m_planeCenter; }
  Vec3d GetClosestPointInOpening(const Vec3d& in_pos) const;
  float DistanceToPortal(const Vec3d& in_pos) const;
  // False when the segment passes through the opening, at out; true when it misses (or both ends
  // lie on one side), out then the nearest point of the opening (pushed to its nearest side edge
  // for ends on one side).
  bool CalcIntersectPoint(const Vec3d& in_p0, const Vec3d& in_p1, Vec3d& out_point) const;
  // The projection onto that side's wall plane; false without edge geometry.
  bool GetClosestPointInPlane(VxUInt32 in_side, const Vec3d& in_pos, Vec3d& out_point) const;
  bool InExtents(const Vec3d& in_pos) const;
  // How wide the opening looks from the position (radians; pi on the opening), the share of the
  // sphere its cone covers, and the angle between the view and the axis through the opening
  // from the room's side.
  float GetApparentSpreadAngle(const Vec3d& in_pos) const;
  float GetSphericalSpreadRatio(const Vec3d& in_pos) const;
  // The same share for up to four portals at once, computed side by side.
  static void GetSphericalSpreadRatios(const VxAcousticPortal* const* in_pPortals, VxUInt32 in_uCount, const Vec3d& in_pos,
                                       float* out_pRatios);
  // The same from four openings laid out beforehand (VxPortalSpreadLanes): the same numbers, to
  // the bit, as from the portals themselves.
  static void GetSphericalSpreadRatios(const VxPortalSpreadLanes& in_lanes, VxUInt32 in_uCount, const Vec3d& in_pos,
                                       float* out_pRatios);
  float GetWetDiffractionAngle(const Vec3d& in_pos, const VxAcousticRoom* in_pRoom) const;
  Vec3d AdjacentRoomPortalPosition(VxRoomID in_room, const Vec3d& in_pos) const;
  Vec3d ListenerRoomPortalPosition(const Vec3d& in_pos) const;
  Vec3d TransitionPortalPosition(const Vec3d& in_pos, const Vec3d& in_other, float in_ratio,
                                 const VxAcousticRoom* in_pRoom) const;
  // Whether the position lies in the transition region and io_room's share of it (1 at the face
  // on its side, 0.5 at the calculated plane).
  bool GetTransitionRoom(const Vec3d& in_pos, VxAcousticRoom*& io_pRoom, VxAcousticRoom*& out_pOther, float& out_ratio,
                         float& out_distance) const;
  Vec3d GetRayTracePosition(VxUInt32 in_side) const;
  Vec3f GetPortalPlaneNormal(VxUInt32 in_side) const;
  bool InFrontOfPortalPlane(VxUInt32 in_side, const Vec3d& in_pos) const;
  // That side's edge geometry, else the other side's; null when neither is built or for a side
  // other than 0 or 1.
  const VxPortalEdgeGeometry* GetEdgeGeometry(VxUInt32 in_side) const;

  // ---- Paths, acoustic values, tasks ----
  VxPropagationPathArray& GetPropagationPaths() { return m_propagationPaths; }
  const VxPropagationPathArray& GetPropagationPaths() const { return m_propagationPaths; }
  CVxDiffractionPaths& GetDiffractionPaths(const VxAcousticRoom* in_pRoom) {
    return m_diffractionPaths[IsRoomFrontOrBack(in_pRoom)];
  }
  void ClearDiffractionPaths(const VxAcousticRoom* in_pRoom) { m_diffractionPaths[IsRoomFrontOrBack(in_pRoom)].Reset(); }
  void ClearPaths();
  // The paths from the listener at pos to this portal on the emitter room's side, through the
  // given chains (VxAcousticPortalPaths.cpp); a portal with one room has none.
  void BuildDiffractionPaths(const VxPropagationPathArray& in_paths, VxRoomID in_emitterRoom,
                             CVxSpatialAudioListener* in_pListener, const Vec3d& in_pos,
                             const VxSoundGeometry* in_pGeom = VX::SpatialAudio::LiveGeometry());
  VxInt32 GetSync() const { return m_iSync; }
  void SetSync(VxInt32 in_i) { m_iSync = in_i; }
  // The room-graph search's first node for this portal while one search runs (audio thread
  // only), null otherwise: the search finds a portal's paths without a lookup.
  void* GetSearchNode() const { return m_pSearchNode; }
  void SetSearchNode(void* in_p) { m_pSearchNode = in_p; }
  float GetGain() const { return m_fGain; }
  float GetWetDiffraction() const { return m_fWetDiffraction; }
  void SetWetDiffraction(float in_f) { m_fWetDiffraction = in_f; }
  float GetObstruction() const { return m_fObstruction; }
  float GetOcclusion() const { return m_fOcclusion; }
  void SetObstructionAndOcclusion(float in_fObstruction, float in_fOcclusion) {
    m_fObstruction = in_fObstruction;
    m_fOcclusion = in_fOcclusion;
    s_bObstructionOcclusionDirty = true;
  }
  static bool IsObstructionOcclusionDirty() { return s_bObstructionOcclusionDirty; }
  static void SetObstructionOcclusionDirty(bool in_b) { s_bObstructionOcclusionDirty = in_b; }
  StochasticRayCollection& GetStochasticRays(VxUInt32 in_side) { return m_rays[in_side]; }
  VxSATaskOwner& GetRaycastingTaskOwner(VxUInt32 in_side) { return m_rayTaskOwners[in_side]; }
  // Uses an edge-discovery frame of the side and asks for its rays to be cast (raising a pending
  // task's rays and order instead of adding one). False when no frame was left or no task could
  // be made.
  bool EnqueueTaskIfNeeded(VxUInt32 in_side, VxUInt32 in_uRays, VxUInt32 in_uOrder, VxSATaskQueue& in_queue);

  // Through the portal's side, up and front axes.
  Vec3d LocalToWorld(const Vec3f& in_local) const;
  Vec3f WorldToLocal(const Vec3d& in_world) const;

  // Re-creates each asked side's edge geometry that was built; then, when the portal overlaps
  // wall triangles, builds the front side's (front asked) or else the back side's on the instance
  // and plane and returns it; null without overlaps.
  VxPortalEdgeGeometry* InitPortalEdges(VxGeometryInstance* in_pInstance, VxImageSourcePlane* in_pPlane, bool in_bFront,
                                        bool in_bBack);
  // Each side's centre: the mean of its edge geometry's corners (world), or the portal's centre.
  void InitPortalCenter();
  const Vec3d& GetSideCenter(Side in_side) const { return m_sideCenter[in_side]; }
  VxPortalEdgeGeometry& EdgeGeometryOf(Side in_side) { return m_edgeGeometry[in_side]; }
  const VxPortalEdgeGeometry& EdgeGeometryOf(Side in_side) const { return m_edgeGeometry[in_side]; }
  // Drops the edge geometry of each side built on that instance (any instance for null) and the
  // triangle overlaps of that instance, on both sides of the record.
  void ClearGeometry(VxGeometryInstance* in_pInstance);
  // Records the pair once; VX_Fail when out of memory.
  VXRESULT AddTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, VxGeometryInstance* in_pInstance);
  bool HasTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, const VxGeometryInstance* in_pInstance) const;
  VxUInt32 NumTriangleOverlaps() const { return m_overlaps.Length(); }

  // Dirty on its own or through one of its rooms: its edge geometry must be rebuilt.
  bool IsDirty() const;

  // The portals this one has an obstruction entry with, and the game objects that declared an
  // obstruction toward it: what deleting the portal must clean up. Adding allocates (category 9)
  // and returns false when it cannot.
  typedef VxSet<VxSpatialAudioID, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> PortalIDSet;
  typedef VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> GameObjectIDSet;
  bool AddPortalObstructionPair(VxSpatialAudioID in_other) { return Insert(m_portalObstructionPairs, in_other); }
  void RemovePortalObstructionPair(VxSpatialAudioID in_other) { m_portalObstructionPairs.Unset(in_other); }
  void RemoveAllPortalObstructionPair() { m_portalObstructionPairs.RemoveAll(); }
  const PortalIDSet& GetPortalObstructionPairs() const { return m_portalObstructionPairs; }
  bool AddGameObjectObstructionPair(VxGameObjectID in_obj) { return Insert(m_gameObjectObstructionPairs, in_obj); }
  void RemoveGameObjectObstructionPair(VxGameObjectID in_obj) { m_gameObjectObstructionPairs.Unset(in_obj); }
  void RemoveAllGameObjectObstructionPairs() { m_gameObjectObstructionPairs.RemoveAll(); }
  const GameObjectIDSet& GetGameObjectObstructionPairs() const { return m_gameObjectObstructionPairs; }

  VxAcousticPortal* pNextItem = nullptr;  // the database's portal list

 private:
  friend struct VxPortalSpreadLanes;
  template <class SET, class T>
  static bool Insert(SET& io_set, const T& in_value) {
    return io_set.Set(in_value) != nullptr;
  }

  VxSpatialAudioID m_id;
  VxRoomID m_frontRoom;
  VxRoomID m_backRoom;
  bool m_bEnabled = false;
  struct Overlap {
    const VxImageSourceTriangle* pTri;
    VxGeometryInstance* pInstance;
  };
  VxArray<Overlap, const Overlap&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_overlaps;  // borrowed pointers
  VxPortalEdgeGeometry m_edgeGeometry[2];
  Vec3d m_sideCenter[2] = {Vec3d(0, 0, 0), Vec3d(0, 0, 0)};
  VxCalculatedPlaneCenter m_planeCenter;
  // The radius of the disc of the opening's area, which the apparent angle reads for every
  // position (set with the extent).
  float m_fDiscRadius = 0.0f;
  VxPropagationPathArray m_propagationPaths;
  CVxDiffractionPaths m_diffractionPaths[2];
  StochasticRayCollection m_rays[2];
  VxSATaskOwner m_rayTaskOwners[2];
  VxInt32 m_iSync = -1;
  void* m_pSearchNode = nullptr;  // borrowed from the running room-graph search
  float m_fGain = 1.0f;
  float m_fWetDiffraction = 0.0f;
  float m_fObstruction = 0.0f;
  float m_fOcclusion = 0.0f;
  static bool s_bObstructionOcclusionDirty;
  PortalIDSet m_portalObstructionPairs;
  GameObjectIDSet m_gameObjectObstructionPairs;
};

// The rooms on either side are read on every path and send of a frame: inline, with the room's
// class complete.
#include "spatial/rooms/VxAcousticRoom.h"

inline void VxAcousticPortal::GetRooms(VxAcousticRoom*& out_pFront, VxAcousticRoom*& out_pBack) const {
  out_pFront = NumLinks() > 0 ? static_cast<VxAcousticRoom*>(Link(0)) : nullptr;
  out_pBack = NumLinks() > 1 ? static_cast<VxAcousticRoom*>(Link(1)) : nullptr;
}

inline VxAcousticPortal::FrontOrBack VxAcousticPortal::IsRoomFrontOrBack(const VxAcousticRoom* in_pRoom) const {
  VX_ASSERT(in_pRoom != nullptr);
  if (!in_pRoom) return Side_Front;
  VxAcousticRoom *pFront, *pBack;
  GetRooms(pFront, pBack);
  const VxRoomID h = in_pRoom->GetHierarchyID();
  if (pFront && pFront->GetHierarchyID() == h) return Side_Front;
  if (pBack && pBack->GetHierarchyID() == h) return Side_Back;
  VX_ASSERT_MSG("!\"room on neither side of the portal\"");
  return Side_Front;
}

inline VxAcousticRoom* VxAcousticPortal::GetRoomOnOtherSide(VxRoomID in_h) const {
  VxAcousticRoom *pFront, *pBack;
  GetRooms(pFront, pBack);
  if (pFront && pFront->GetHierarchyID() == in_h) return pBack;
  if (pBack && pBack->GetHierarchyID() == in_h) return pFront;
  return nullptr;
}

inline VxAcousticRoom* VxAcousticPortal::GetRoomOnThisSide(VxRoomID in_h) const {
  VxAcousticRoom *pFront, *pBack;
  GetRooms(pFront, pBack);
  if (pFront && pFront->GetHierarchyID() == in_h) return pFront;
  if (pBack && pBack->GetHierarchyID() == in_h) return pBack;
  return nullptr;
}

inline bool VxPropagationPath::IsEnabled() const {
  for (VxUInt32 i = 0; i < nodeCount; ++i)
    if (!portals[i]->IsEnabled()) return false;
  return true;
}
