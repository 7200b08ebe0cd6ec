// VxAcousticPortal: an opening between a front and a back room: an oriented box (centre, side, up,
// front, extent), an enabled flag and links to its two rooms, the wall triangles around its
// opening (recorded with the instances they belong to) and the edge geometry of each side built
// on them. Built from the database's pool; audio thread only.
#pragma once

#include "base/VxSet.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/rooms/VxAcousticNode.h"
#include "spatial/rooms/VxPortalEdgeGeometry.h"

class VxAcousticPortal : public VxAcousticNode {
 public:
  enum Side { Side_Front = 0, Side_Back = 1 };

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
  VxPortalEdgeGeometry& GetEdgeGeometry(Side in_side) { return m_edgeGeometry[in_side]; }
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
  PortalIDSet m_portalObstructionPairs;
  GameObjectIDSet m_gameObjectObstructionPairs;
};
