// CVxEdgePathSearch: diffraction paths round one or more edges between an origin and a
// destination whose straight line is blocked. A best-first search of the edge graph: each node
// is a placed edge reached along a path, costed by length and accumulated bending; the cheapest
// open node is expanded first; a node whose edge sees the destination in its other shadow zone
// yields a path. The multi-start form (from the edges a listener sees) writes diffraction path
// records with their points optimised; the single-start form appends a chain's edges to a ray.
//
// A stack object for one search, bound to the scene whose triangles occlude paths. Nodes come
// from a block pool (category 11) found through a hash of their key (category 11); the open
// list is a heap with lazy deletion (category 9). One task uses it; no lock is taken.
#pragma once

#include <cfloat>

#include "base/VxDynaBlkPool.h"
#include "base/VxHashList.h"
#include "base/VxHeap.h"
#include "spatial/VxEdgeGraph.h"
#include "spatial/VxScene.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/paths/VxSoundPath.h"
#include "spatial/paths/VxStochasticRay.h"

class CVxEdgePathSearch {
 public:
  struct EdgeData {
    EdgeData(const VxEdgeInstance& in_edge, VxUInt8 in_startIndex);

    VxUInt64 Key() const { return key; }
    const CVxDiffractionEdge* GetEdge() const { return edgeInstance.edge; }
    const VxGeometryInstance* GetGeometryInstance() const { return edgeInstance.geometry; }
    // diffraction + angle / π accumulated, then the cost of going straight on to the destination.
    float Cost(float in_maxLength) const;
    const Vec3d& GetEdgePointWorldSpace() const { return pointWorld; }
    Vec3d GetEdgePointWorldSpace(int in_zone) const;
    Vec3f GetEdgePointWithReferenceFrame(const VxGeometryInstance* in_pFrame) const;
    Vec3f GetEdgePointWithReferenceFrame(const VxGeometryInstance* in_pFrame, int in_zone) const;

    Vec3d pointWorld{0.0, 0.0, 0.0};
    Vec3f pointLocal{0.0f, 0.0f, 0.0f};
    Vec3f dirToPrev{0.0f, 0.0f, 0.0f};
    VxEdgeInstance edgeInstance;
    EdgeData* pPrev = nullptr;
    EdgeData* pNextInBucket = nullptr;
    VxUInt64 key = 0;
    float segmentLength = 0.0f;
    float pathLength = FLT_MAX;
    float distanceToDest = FLT_MAX;
    float angle = 0.0f;
    float diffraction = 0.0f;
    VxInt8 zone = -1;
    VxUInt8 startIndex = 0;
    VxInt8 nodeCount = 1;
    VxUInt8 visibility = 0;  // bit 0: known; bit 1: visible
  };

  explicit CVxEdgePathSearch(VxScene* in_pScene) : m_pScene(in_pScene) {}
  ~CVxEdgePathSearch();
  CVxEdgePathSearch(const CVxEdgePathSearch&) = delete;
  CVxEdgePathSearch& operator=(const CVxEdgePathSearch&) = delete;

  // One path at most per start edge, at most in_maxNewPaths in all, written into io_paths; the
  // edges of the paths (those reached while barely bent) join io_usedEdges. True when a path was
  // added.
  bool Search(const Vec3d& in_origin, const VxEdgeInstanceSet& in_startEdges, VxEdgeInstanceSet& io_usedEdges,
              const Vec3d& in_dest, IVxDiffractionPaths& io_paths, VxUInt32 in_maxDegree, VxUInt32 in_maxNewPaths,
              float in_maxLength);
  // The first chain from the start edge towards the destination: its edges after the start edge
  // appended to the ray as diffraction sources. True when a chain was found.
  bool Search(const Vec3d& in_origin, const VxEdgeInstance& in_startEdge, const Vec3d& in_dest, VxStochasticRay& io_ray,
              VxUInt32 in_maxDegree, float in_maxLength);

  // FNV-1 64 over the start index, the instance's ID and the edge's path ID.
  static VxUInt64 MakeKey(const VxEdgeInstance& in_edge, VxUInt8 in_startIndex);
  // (min(length, max) / max + 2 diffraction) / 3.
  static float CostFcn(float in_length, float in_maxLength, float in_diffraction);

 private:
  friend class CVxEdgePathSearchTestPeer;

  struct NextInBucket {
    static EdgeData*& Get(EdgeData* in_p) { return in_p->pNextInBucket; }
  };
  struct MapStruct {
    float key = 0.0f;
    EdgeData* pEdge = nullptr;
  };
  struct MapKeyPolicy {
    static float& Key(MapStruct& in_item) { return in_item.key; }
    static const float& Key(const MapStruct& in_item) { return in_item.key; }
  };

  bool EvalEdge(const VxEdgeInstance& in_edge, EdgeData* in_pPrev, const Vec3f& in_fromLocal, const Vec3d& in_fromWorld,
                const Vec3f& in_srcLocal, const Vec3d& in_srcWorld, const Vec3f& in_dstLocal, const Vec3d& in_dstWorld,
                VxUInt8 in_startIndex, float in_maxLength);
  void Expand(EdgeData* in_pCur, const Vec3d& in_originWorld, const Vec3d& in_destWorld, float in_maxLength);
  EdgeData* Pop();
  bool InsertOpenEdge(EdgeData* in_pNode);
  void ClearOpenList() { m_openList.RemoveAll(); }
  bool VerifyVisibility(EdgeData* in_pNode, const Vec3d& in_originWorld);
  // Whether the destination is seen past the node from its other shadow zone.
  bool SeesDestination(const EdgeData* in_pCur, const Vec3d& in_origin, const Vec3d& in_dest, const Vec3f& in_destLocal);
  bool AddResult(EdgeData* in_pCur, const Vec3d& in_origin, const Vec3d& in_dest, IVxDiffractionPaths& io_paths,
                 VxEdgeInstanceSet& io_usedEdges, VxUInt32 in_limit);
  void AddResult(EdgeData* in_pCur, VxStochasticRay& io_ray);
  bool OptimizePath(EdgeData* in_pCur, VxDiffractionPathSegment& io_path);
  void ReleaseNodes();

  VxScene* m_pScene;  // borrowed
  VxDynaBlkPool<EdgeData, 8, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> m_pool;
  VxHashListBare<VxUInt64, EdgeData, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>,
                 VxHashListBareKeyPolicy<VxUInt64, EdgeData>, NextInBucket>
      m_visited;
  CVxHeap<float, MapStruct, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>, MapKeyPolicy> m_openList;
  float m_fMaxLength = 0.0f;
  // The start indices that have yielded a path (multi-start search).
  VxArray<VxUInt8, VxUInt8, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_found;
};
