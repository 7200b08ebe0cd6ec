// VxGeometryInstance: one geometry set placed in the world (its transform), with its room role.
// Created, owned and deleted by its scene; the set is shared and not owned. Changed only on the
// audio thread while no spatial-audio job runs; read concurrently by queries.
#pragma once

#include "base/VxHashList.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxEdgeGraph.h"
#include "spatial/VxGeometrySet.h"
#include "spatial/VxSpatialTransform.h"

class VxScene;
class VxAcousticPortal;
class VxPortalEdgeGeometry;

// The portals one triangle of an instance overlaps, keyed by the triangle's index (category 9).
struct VxPortalIntersectionData {
  VxUInt32 key;
  VxArray<VxAcousticPortal*, VxAcousticPortal*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> portals;  // borrowed
  VxPortalIntersectionData* pNextItem = nullptr;
};

// The distinct portal edges lying on one plane of the instance, keyed by the plane's path ID.
struct VxPortalEdgeData {
  VxUInt32 key;
  VxArray<CVxDiffractionEdge*, CVxDiffractionEdge*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>> edges;  // borrowed
  VxPortalEdgeData* pNextItem = nullptr;
};

// The links of one edge of an instance, keyed by the edge's path ID (category 10).
struct VxEdgeVisibilityStruct {
  VxUInt32 key;
  VxEdgeVisibilitySet set;
  VxEdgeVisibilityStruct* pNextItem = nullptr;
};

class VxGeometryInstance {
 public:
  VxGeometryInstance(VxSpatialAudioID in_id, VxGeometrySet* in_pSet) : m_id(in_id), m_geometrySetReference(in_pSet) {}
  ~VxGeometryInstance();
  VxGeometryInstance(const VxGeometryInstance&) = delete;
  VxGeometryInstance& operator=(const VxGeometryInstance&) = delete;

  // Transform (front and up normalised; in_floorPlane picks the local axes, see Transform), the
  // containing room and the reflection flag. The parameters' set ID is ignored: an instance never
  // changes set. Never allocates.
  VXRESULT SetParams(const VxGeometryInstanceParams& in_params, int in_floorPlane = VX::SpatialAudio::FloorPlane_XZ);
  void SetReferential(const VX::SpatialAudio::Transform& in_t) { m_referential = in_t; }
  const VX::SpatialAudio::Transform& GetReferential() const { return m_referential; }

  Vec3d LocalToWorldPosition(const Vec3f& in_p) const { return m_referential.TransformPosition(in_p); }
  Vec3f WorldToLocalPosition(const Vec3d& in_p) const { return m_referential.InverseTransformPosition(in_p); }
  Vec3f LocalToWorldVector(const Vec3f& in_v) const { return m_referential.TransformVector(in_v); }
  Vec3f WorldToLocalVector(const Vec3f& in_v) const { return m_referential.InverseTransformVector(in_v); }

  // The world box of the set's transformed local box; an invalid rect when the set's box is empty.
  RTRect<double> GetAABB() const;

  VxScene* GetScene() const { return m_pScene; }
  void SetScene(VxScene* in_pScene) { m_pScene = in_pScene; }
  VxSpatialAudioID ID() const { return m_id; }
  VxSpatialAudioID Key() const { return m_id; }
  VxGeometrySet* GetGeometrySet() const { return m_geometrySetReference; }
  VxRoomID GetContainingRoomID() const { return m_containingRoomID; }
  VxRoomID GetDescribedRoomID() const { return m_describedRoomID; }
  void SetDescribedRoomID(VxRoomID in_id) { m_describedRoomID = in_id; }
  // The reverb-zone hierarchy of the described room (its top room's ID), kept by the database.
  VxRoomID GetDescribedRoomHierarchyID() const { return m_describedRoomHierarchyID; }
  void SetDescribedRoomHierarchyID(VxRoomID in_id) { m_describedRoomHierarchyID = in_id; }
  VxUInt32 GetRoomPriority() const { return m_roomPriority; }
  bool IsUsedAsRoom() const { return m_roomPriority != 0; }
  // Stores the priority, then turns the set's transparent (transmission loss 0) triangles so that
  // they face out of the room: a triangle whose normal ray starts inside the instance is flipped.
  void UseAsRoom(VxUInt32 in_priority);
  bool IsUsedForReflectionAndDiffraction() const { return m_bUseForReflectionAndDiffraction; }

  // The edge's links or null. Callers hold the edge graph's lock (read for this one).
  VxEdgeVisibilitySet* GetEdgeVisibilitySet(const CVxDiffractionEdge* in_pEdge) const;
  // Created empty when absent (allocates, under the graph's write lock); null when out of memory.
  VxEdgeVisibilitySet* GetOrAddEdgeVisibilitySet(const CVxDiffractionEdge* in_pEdge);
  // Audio thread, no job reading the graph: delete every record, or drop one instance's edges
  // from every record (deleting those left empty).
  void ClearEdgeVisibilitySet();
  void ClearEdgeVisibilityForInstance(VxSpatialAudioID in_id);

  // Drops one portal's edge geometry from every record: the records of its four edges, then its
  // edges from the others (deleting records left empty). Audio thread, no job reading the graph.
  void ClearEdgeVisibilityForPortal(const VxPortalEdgeGeometry* in_pGeometry);

  // The triangle-portal overlaps: VX_Fail when out of memory / when the pair is not recorded.
  VXRESULT AddTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, VxAcousticPortal* in_pPortal);
  VXRESULT RemoveTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, VxAcousticPortal* in_pPortal);
  // True when the local point lies in the box (grown by 0.01) of a portal the triangle overlaps:
  // a ray through an opening passes the wall triangle that the opening is cut into.
  bool TriangleIntersectsPortal(const VxImageSourceTriangle* in_pTri, const Vec3f& in_localPoint) const;
  // The portal edge geometry built on this instance: registered by the geometry itself.
  void AddPortalEdgeGeometry(VxAcousticPortal* in_pPortal, VxPortalEdgeGeometry* in_pGeometry);
  void RemovePortalEdgeGeoemtry(VxAcousticPortal* in_pPortal, VxPortalEdgeGeometry* in_pGeometry);
  // Its receptors (slots naming an edge) in the portal-edge receptor tree, and back out (the
  // latter also clears the geometry's edge links in the scene).
  void IndexPortalEdgeGeometry(VxAcousticPortal* in_pPortal, VxPortalEdgeGeometry* in_pGeometry);
  void UnindexPortalEdgeGeoemtry(VxPortalEdgeGeometry* in_pGeometry);
  // The portal edges on a plane (null and 0 when none).
  CVxDiffractionEdge* const* GetPortalEdges(const VxImageSourcePlane* in_pPlane, VxUInt32& out_count) const;
  const VxRTree<VxEdgeReceptor*, float>& GetPortalEdgeIndex() const { return m_portalEdgeIndex; }
  // The receptors of the portals' edges met by a local segment, offered to the visitor.
  template <class VISITOR>
  void IntersectRayPortalEdges(const RTRay<float>& in_localRay, VISITOR& io_visitor) const {
    m_portalEdgeIndex.RaySearch(in_localRay, io_visitor);
  }
  // Some portal overlaps a triangle or has edge geometry here (emptied records do not count).
  bool HasPortalGeometry() const;
  // Releases every portal overlap and portal edge geometry built on the instance.
  void ClearPortalGeometry();

  // The world boxes the scene indexed the instance with (invalid when not in that tree): removal
  // goes through them, so an instance that has moved since is still found where it was stored.
  RTRect<double> m_indexedInstanceBox{Vec3d(1, 1, 1), Vec3d(-1, -1, -1)};
  RTRect<double> m_indexedRoomBox{Vec3d(1, 1, 1), Vec3d(-1, -1, -1)};
  bool m_bInInstanceIndex = false;
  bool m_bInRoomIndex = false;

  VxGeometryInstance* pNextItem = nullptr;  // the scene's map link

 private:
  void FixTransitionRegionNormals();

  VxSpatialAudioID m_id;
  VxGeometrySet* m_geometrySetReference;  // borrowed
  VxHashListBare<VxUInt32, VxEdgeVisibilityStruct, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>> m_edgeVisibility;  // owned records
  VX::SpatialAudio::Transform m_referential;
  VxScene* m_pScene = nullptr;  // back-pointer
  VxRoomID m_containingRoomID;
  VxRoomID m_describedRoomID;
  VxRoomID m_describedRoomHierarchyID;
  VxUInt32 m_roomPriority = 0;
  bool m_bUseForReflectionAndDiffraction = true;
  VxHashListBare<VxUInt32, VxPortalIntersectionData, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_portalOverlaps;  // owned records
  VxHashListBare<VxUInt32, VxPortalEdgeData, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioGeometry>> m_portalEdges;  // owned records
  VxArray<VxAcousticPortal*, VxAcousticPortal*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_referencedPortalEdges;  // borrowed
  VxRTree<VxEdgeReceptor*, float> m_portalEdgeIndex;  // created on first use
  bool m_bPortalEdgeIndexInit = false;
};
