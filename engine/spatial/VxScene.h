// VxScene: a group of geometry instances that searches see together. Owns its instances; indexes
// their world boxes in two double-precision R-trees (instances for reflection and diffraction,
// instances that define rooms) and records what changed since the last visibility rebuild.
// Changed only on the audio thread while no spatial-audio job runs; searched concurrently.
#pragma once

#include <cmath>

#include "base/VxHashList.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxEdgeCollector.h"
#include "spatial/VxGeometrySetChecker.h"
#include "spatial/VxRTree.h"
#include "spatial/rooms/VxBoxGeometry.h"

class VxAcousticPortal;
class VxPortalEdgeGeometry;

struct VxGeometryInstanceKeyPolicy {
  static VxSpatialAudioID Key(const VxGeometryInstance* in_p) { return in_p->ID(); }
};

class VxScene {
 public:
  typedef VxRTree<VxGeometryInstance*, double> InstanceTree;
  typedef VxHashListBare<VxSpatialAudioID, VxGeometryInstance, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>,
                         VxGeometryInstanceKeyPolicy>
      InstanceMap;

  enum VxSceneState : VxUInt8 { State_InstanceAdded = 2, State_InstanceRemoved = 4, State_IndexChanged = 8 };

  VxScene() {}
  ~VxScene() { Term(); }
  VxScene(const VxScene&) = delete;
  VxScene& operator=(const VxScene&) = delete;

  // Allocates both tree roots and the map's buckets.
  VXRESULT Init();
  // The map must be empty.
  void Term();

  // The instance of that ID (whatever its set), or a new one in category 10 linked here (state
  // bit 2); null when out of memory.
  VxGeometryInstance* AddGeometryInstance(VxSpatialAudioID in_id, VxGeometrySet* in_pSet);
  VxGeometryInstance* Exists(VxSpatialAudioID in_id) const { return m_GeometryInstanceMap.Exists(in_id); }
  const InstanceMap& GetGeometryInstances() const { return m_GeometryInstanceMap; }
  bool HasGeometry() const { return !m_GeometryInstanceMap.IsEmpty(); }
  bool IsUnused() const { return m_GeometryInstanceMap.IsEmpty(); }

  // (Re)inserts the instance in the trees it belongs to, with its current world box.
  void Index(VxGeometryInstance* in_pInstance);
  // Removes it from both trees, through the boxes it was indexed with.
  void Unindex(VxGeometryInstance* in_pInstance);

  // Moves an instance to another scene's map, unindexed (the caller indexes it there).
  VXRESULT TransferInstance(VxScene* in_pToScene, VxGeometryInstance* in_pInstance);
  // Moves every instance of the source here (indexed); the source ends empty. A failed insertion
  // deletes that instance and gives VX_Fail.
  VXRESULT MergeScene(VxScene* in_pSourceScene);
  VXRESULT RemoveAndDeleteGeometryInstance(VxSpatialAudioID in_id);
  void RemoveGeometryInstances(const VxGeometrySet* in_pSet);
  void ReindexGeometryInstances(const VxGeometrySet* in_pSet);
  // The instance of that ID drops all its links; every other drops its links to that ID.
  void ClearEdgeLinksForGeometryInstance(VxSpatialAudioID in_id);
  // The set's instances drop all their links; every other instance drops its links to them.
  void ClearEdgeLinksForGeometrySet(const VxGeometrySet* in_pSet);
  void ClearPortalGeometryForGeometrySet(const VxGeometrySet* in_pSet);
  // Every instance drops its links with that portal edge geometry (when it is built).
  void ClearEdgeLinksForPortal(const VxPortalEdgeGeometry* in_pGeometry);

  // Finds the wall triangles bordering the portal's opening among the triangles meeting its box
  // and builds the edge geometry of the sides asked on them: one geometry serving both sides when
  // one triangle is nearest to both faces, else one per side.
  void ConnectPortal(VxAcousticPortal* in_pPortal, bool in_bFront, bool in_bBack);
  // Builds one edge geometry of the portal on a triangle of the instance; nothing when either is
  // null or the portal's front axis runs parallel to the triangle's plane.
  void InitPortalGeometry(VxAcousticPortal* in_pPortal, const VxImageSourceTriangle* in_pTri, VxGeometryInstance* in_pInstance,
                          bool in_bFront, bool in_bBack, bool in_bBothSides);

  // The triangle queries (see GeometrySetChecker for the checker's part). The instance level is
  // depth-first in branch order, in world coordinates and double precision; each instance's
  // triangles are searched in its own frame. The segment runs from in_origin to in_origin +
  // in_direction. Nothing is locked or allocated: the trees must not change meanwhile.
  // A segment with a coordinate that is not finite meets nothing and is not searched.
  template <class CHECKER>
  void SearchTriangles(const Vec3d& in_origin, const Vec3f& in_direction, CHECKER& io_checker) const {
    if (!IsFiniteSegment(in_origin, in_direction)) return;
    GeometrySetChecker<CHECKER, RaySearchPolicy> setChecker(io_checker);
    m_InstanceIndex.RaySearch(WorldRay(in_origin, in_direction), setChecker);
  }
  // The same nearest first: instances in the order the segment enters their boxes, each searched
  // nearest first, those beyond the nearest hit found so far not searched at all.
  template <class CHECKER>
  void SearchNearestTriangles(const Vec3d& in_origin, const Vec3f& in_direction, CHECKER& io_checker) const {
    if (!IsFiniteSegment(in_origin, in_direction)) return;
    NearestGeometrySetChecker<CHECKER> setChecker(io_checker);
    m_InstanceIndex.RayNearestSearch(WorldRay(in_origin, in_direction), setChecker);
  }
  // The triangles in a world box (the checker supplies its local box per instance).
  template <class CHECKER>
  void SearchTriangles(const TBoundingBox<double>& in_worldBox, CHECKER& io_checker) const {
    GeometrySetChecker<CHECKER, BoxSearchPolicy> setChecker(io_checker);
    m_InstanceIndex.Search(RTRect<double>(in_worldBox), setChecker);
  }
  // The diffraction edges whose receptors the segment passes through (EdgeCollectorSIMD).
  template <class COLLECTOR>
  void SearchEdges(const Vec3d& in_origin, const Vec3f& in_direction, COLLECTOR& io_collector) const {
    if (!IsFiniteSegment(in_origin, in_direction)) return;
    GeometrySetEdgeCollector<COLLECTOR> setCollector(in_origin, in_direction, io_collector);
    m_InstanceIndex.RaySearch(WorldRay(in_origin, in_direction), setCollector);
  }
  // The room instances: crossings of the segment counted per instance (OcclusionCounter), and the
  // nearest boundary points of the instances of one reverb-zone hierarchy near a box.
  template <class COUNTER>
  void SearchRooms(const Vec3d& in_origin, const Vec3f& in_direction, COUNTER& io_counter) const {
    if (!IsFiniteSegment(in_origin, in_direction)) return;
    GeometrySetChecker<COUNTER, RaySearchPolicy> setChecker(io_counter);
    m_RoomIndex.RaySearch(WorldRay(in_origin, in_direction), setChecker);
  }
  template <class ZONE>
  void DistanceToRoomZones(const TBoundingBox<double>& in_box, ZONE& io_zone, VxRoomID in_hierarchy) const {
    RoomHierarchyChecker<ZONE> checker(io_zone, in_hierarchy);
    m_RoomIndex.Search(RTRect<double>(in_box), checker);
  }
  static bool IsFiniteSegment(const Vec3d& in_origin, const Vec3f& in_direction) {
    return std::isfinite(in_origin.x) && std::isfinite(in_origin.y) && std::isfinite(in_origin.z) &&
           std::isfinite(in_direction.x) && std::isfinite(in_direction.y) && std::isfinite(in_direction.z);
  }
  static RTRay<double> WorldRay(const Vec3d& in_origin, const Vec3f& in_direction) {
    return RTRay<double>(in_origin, Vec3d(in_direction.x, in_direction.y, in_direction.z));
  }

  const InstanceTree& GetInstanceIndex() const { return m_InstanceIndex; }
  const InstanceTree& GetRoomIndex() const { return m_RoomIndex; }

  void SetState(VxUInt8 in_bits) { m_state |= in_bits; }
  VxUInt8 GetState() const { return m_state; }
  bool IsDirty() const { return m_state != 0; }
  void ResetState() { m_state = 0; }

  VxScene* pNextItem = nullptr;  // the database's scene list

 private:
  void RemoveAndDelete(VxGeometryInstance* in_pInstance);

  InstanceTree m_InstanceIndex;
  InstanceTree m_RoomIndex;
  InstanceMap m_GeometryInstanceMap;
  VxUInt8 m_state = 0;
};

namespace VX {
namespace SpatialAudio {
// The local (f32) box of the eight corners of a world box taken into an instance's frame.
RTRect<float> WorldBoxToLocal(const VxGeometryInstance& in_instance, const RTRect<double>& in_box);
// t with O + t D on the plane through P of normal N; false when D runs parallel to it.
bool IntersectRayPlane(const Vec3f& in_o, const Vec3f& in_d, const Vec3f& in_n, const Vec3f& in_p, float& out_t);
// The world box of an oriented box's corners.
RTRect<double> GetBoxAABB(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                          const VxExtent& in_extent);
// Separating-axis overlap of a triangle and a box; touching overlaps.
bool IntersectTriangleAABB(const Vec3f& in_a, const Vec3f& in_b, const Vec3f& in_c, const RTRect<float>& in_box);
bool TriangleAABBSeparatingAxisTest(const Vec3f& in_axis, const Vec3f in_corners[3], const Vec3f& in_halfExtents);
}  // namespace SpatialAudio
}  // namespace VX
