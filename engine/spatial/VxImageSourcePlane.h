// VxImageSourcePlane: the plane shared by a geometry set's coplanar triangles, the surface a
// reflection's image source mirrors through, with the diffraction edges that bound it. Owned by
// the database's plane pool; its lists borrow the set's triangles and edges.
#pragma once

#include "base/VxArray.h"
#include "base/VxDynaBlkPool.h"
#include "spatial/VxGeometryMath.h"
#include "spatial/VxPathNode.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

struct VxImageSourceTriangle;
class CVxDiffractionEdge;

class VxImageSourcePlane : public VxPathNode {
 public:
  // n = normalize((B - A) x (C - A)), d = n · A, area 0, empty lists (no allocation). The hash
  // folds the set's ID, then n and d: equal planes of two sets have two IDs.
  VxImageSourcePlane(VxSpatialAudioID in_setID, const Vec3f& in_a, const Vec3f& in_b, const Vec3f& in_c);
  // Clears the plane pointer of the triangles still listed; frees both lists.
  ~VxImageSourcePlane();
  VxImageSourcePlane(const VxImageSourcePlane&) = delete;
  VxImageSourcePlane& operator=(const VxImageSourcePlane&) = delete;

  const Vec3f& Normal() const { return m_normal; }
  float Offset() const { return m_offset; }
  // The point of the plane nearest the set's origin.
  Vec3f Position() const { return m_normal * m_offset; }
  float Area() const { return m_area; }

  // Both may allocate (category 9).
  bool AddTriangle(VxImageSourceTriangle* in_pTri, float in_area);
  bool AddEdge(CVxDiffractionEdge* in_pEdge) { return m_edges.AddLast(in_pEdge) != nullptr; }
  // The number of triangles (edges) left.
  VxUInt32 RemoveTriangle(VxImageSourceTriangle* in_pTri);
  VxUInt32 RemoveEdge(CVxDiffractionEdge* in_pEdge);

  VxUInt32 NumTriangles() const { return m_triangles.Length(); }
  VxImageSourceTriangle* Triangle(VxUInt32 i) const { return m_triangles[i]; }
  VxUInt32 NumEdges() const { return m_edges.Length(); }
  CVxDiffractionEdge* Edge(VxUInt32 i) const { return m_edges[i]; }

 private:
  Vec3f m_normal;
  float m_offset;
  float m_area = 0.0f;
  VxArray<VxImageSourceTriangle*, VxImageSourceTriangle*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_triangles;  // borrowed
  VxArray<CVxDiffractionEdge*, CVxDiffractionEdge*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_edges;        // borrowed
};

// The database's plane pool: blocks of 128 planes in category 9. Not thread-safe.
class VxImageSourcePlanePool {
 public:
  // Null when no memory.
  VxImageSourcePlane* New(VxSpatialAudioID in_setID, const Vec3f& in_a, const Vec3f& in_b, const Vec3f& in_c) {
    void* pMem = m_pool.Alloc();
    return pMem ? VxPlacementNew(pMem) VxImageSourcePlane(in_setID, in_a, in_b, in_c) : nullptr;
  }
  void Delete(VxImageSourcePlane* in_pPlane) { m_pool.Delete(in_pPlane); }
  bool IsEmpty() const { return m_pool.IsEmpty(); }

 private:
  VxDynaBlkPool<VxImageSourcePlane, 128, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_pool;
};
