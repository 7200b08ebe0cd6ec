// VxGeometrySet: one acoustic mesh as the game sent it (vertices, triangles, surfaces in the mesh's
// local frame) and everything derived from it once for all the instances that place it: the
// image-source triangles and planes, the diffraction edges, their receptors, the two R-trees, the
// watertight flag and the bounding box. Owned by the sound-geometry database, changed only on the
// audio thread, read concurrently by queries once indexed.
#pragma once

#include "base/VxArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxDiffractionEdge.h"
#include "spatial/VxImageSourcePlane.h"
#include "spatial/VxRTree.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

class VxGeometrySet {
 public:
  typedef VxRTree<VxImageSourceTriangle*, float> TriangleTree;
  typedef VxRTree<VxEdgeReceptor*, float> EdgeTree;

  explicit VxGeometrySet(VxSpatialAudioID in_id) : m_key(in_id) {}
  ~VxGeometrySet() { Term(); }
  VxGeometrySet(const VxGeometrySet&) = delete;
  VxGeometrySet& operator=(const VxGeometrySet&) = delete;

  // Allocates both tree roots.
  VXRESULT Init();
  // Takes the three arrays out of the parameters (leaving null and 0 there); never allocates.
  // The arrays must have been allocated in category 10 (they are freed there).
  VXRESULT SetParams(VxGeometryParams& io_params);
  // Builds everything derived (allocates, category 9 and 10). Degenerate triangles (no area, not
  // finite, or a vertex index beyond the vertices) are reported (code 163) and skipped; only a
  // memory failure, or a mesh with more diffraction edges or receptors than 16-bit counts hold
  // (VX_Fail), fails the set.
  VXRESULT Index(VxImageSourcePlanePool& io_planePool);
  // Undoes Index.
  void Unindex(VxImageSourcePlanePool& io_planePool);
  // Frees the owned arrays and resets the set (Unindex first).
  void Term();

  // The vertex at that index; an index at or beyond the vertex count gives the origin.
  Vec3f GetVert(VxUInt32 in_index) const;
  const VxAcousticSurface& GetAcousticSurface(VxUInt32 in_surfIdx) const {
    return in_surfIdx < numSurfs ? surfs[in_surfIdx] : sDefaultAcousticSurface;
  }
  const VxAcousticSurface& GetAcousticSurface(const VxImageSourceTriangle* in_pTri) const {
    return GetAcousticSurface(GetSurfIdx(in_pTri));
  }
  VxUInt16 GetTriIdx(const VxImageSourceTriangle* in_pTri) const {
    VxUInt32 idx = (VxUInt32)(in_pTri - collisionTris);
    VX_ASSERT(idx < numTris);
    return (VxUInt16)idx;
  }
  VxUInt16 GetTriIdx(const VxTriangle* in_pTri) const {
    VxUInt32 idx = (VxUInt32)(in_pTri - tris);
    VX_ASSERT(idx < numTris);
    return (VxUInt16)idx;
  }
  VxUInt16 GetSurfIdx(const VxImageSourceTriangle* in_pTri) const { return tris[GetTriIdx(in_pTri)].surface; }

  const TBoundingBox<float>& GetAABB() const { return m_aabb; }
  const TriangleTree& GetTriangleIndex() const { return m_triangleIndex; }
  const EdgeTree& GetEdgeIndex() const { return m_edgeIndex; }
  bool IsMonitoringDirty() const { return bMonitoringDirty; }
  void ClearMonitoringDirty() { bMonitoringDirty = false; }
  VxSpatialAudioID Key() const { return m_key; }
  bool IsWatertight() const { return bIsWatertight; }

  VxUInt32 NumPlanes() const { return m_PlanesIndex.Length(); }
  VxImageSourcePlane* Plane(VxUInt32 i) const { return m_PlanesIndex[i]; }
  VxUInt32 NumEdges() const { return m_Edges.Length(); }
  CVxDiffractionEdge* Edge(VxUInt32 i) const { return m_Edges[i]; }

  static const VxAcousticSurface sDefaultAcousticSurface;  // texture 0, transmission loss 1, no name

  VxSpatialAudioID m_key;
  VxGeometrySet* pNextItem = nullptr;  // the database's hash-list link

  VxTriangle* tris = nullptr;              // owned when bOwnsParams
  VxVertex* verts = nullptr;               // owned when bOwnsParams
  VxAcousticSurface* surfs = nullptr;      // owned when bOwnsParams, with the names
  VxImageSourceTriangle* collisionTris = nullptr;  // owned; one per triangle, at its index
  VxEdgeReceptor* edgeReceptors = nullptr;         // owned
  VxUInt16 numTris = 0;
  VxUInt16 numVerts = 0;
  VxUInt16 numSurfs = 0;
  VxUInt16 numEdgeReceptors = 0;

  bool bOwnsParams = false;
  bool bEnableDiffraction = true;
  bool bEnableDiffractionOnBoundaryEdges = false;
  bool bIsWatertight = true;
  bool bMonitoringDirty = true;

 private:
  struct AdjacencyData;
  struct EdgeTopology;
  VXRESULT IndexTriangle(VxImageSourcePlanePool& io_planePool, VxUInt16 in_tri, bool& out_bPlaced);
  VXRESULT BuildEdges(AdjacencyData* in_pEntries, VxUInt32 in_numEntries);
  void OptimizeEdges(EdgeTopology* io_pTopo, VxUInt32 in_numTopo);
  VXRESULT IndexEdges();
  bool IsTriangleUsable(VxUInt16 in_tri) const;

  TriangleTree m_triangleIndex;
  EdgeTree m_edgeIndex;
  VxArray<VxImageSourcePlane*, VxImageSourcePlane*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_PlanesIndex;  // pooled
  VxArray<CVxDiffractionEdge*, CVxDiffractionEdge*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_Edges;  // owned
  TBoundingBox<float> m_aabb;
};
