// Triangle filters of the segment queries: small values copied into a checker, each answering
// whether a triangle offered in an instance must be skipped (neither tested nor counted). A path
// segment leaving a reflecting wall or bending round an edge starts or ends on that geometry; the
// filter keeps the query from counting it. Filters nest: a filter applies its own rule, then its
// inner filter's. They compare identities (planes, edges, instances), never distances.
#pragma once

#include "spatial/VxEdgeGraph.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxImageSourcePlane.h"

// Skips nothing.
struct NoFilter {
  bool Filter(const VxImageSourceTriangle*, const VxGeometryInstance*) const { return false; }
};

// Skips exactly one triangle of one instance.
template <class TInner = NoFilter>
struct TriangleFilter {
  const VxImageSourceTriangle* pTriangle = nullptr;
  const VxGeometryInstance* pInstance = nullptr;
  TInner inner;
  TriangleFilter(const VxImageSourceTriangle* in_pTri, const VxGeometryInstance* in_pInstance)
      : pTriangle(in_pTri), pInstance(in_pInstance) {}
  bool Filter(const VxImageSourceTriangle* in_pTri, const VxGeometryInstance* in_pInstance) const {
    return (in_pTri == pTriangle && in_pInstance == pInstance) || inner.Filter(in_pTri, in_pInstance);
  }
};

// Skips the triangles of one plane in one instance (the same plane placed by another instance
// still counts). A null plane skips nothing of its own.
template <class TInner = NoFilter>
struct PlaneFilter {
  const VxImageSourcePlane* plane = nullptr;
  const VxGeometryInstance* instance = nullptr;
  TInner inner;
  PlaneFilter(const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance)
      : plane(in_pPlane), instance(in_pInstance) {}
  PlaneFilter(const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance, const TInner& in_inner)
      : plane(in_pPlane), instance(in_pInstance), inner(in_inner) {}
  bool Filter(const VxImageSourceTriangle* in_pTri, const VxGeometryInstance* in_pInstance) const {
    if (plane && in_pInstance == instance && in_pTri->pPlane == plane) return true;
    return inner.Filter(in_pTri, in_pInstance);
  }
};

namespace VX {
namespace SpatialAudio {
// Whether the triangle's plane borders the edge in that instance: for a portal edge through the
// instance's portal-edge list of the plane, else through the plane's own edge list.
inline bool PlaneBordersEdge(const VxImageSourcePlane* in_pPlane, const CVxDiffractionEdge* in_pEdge,
                             const VxGeometryInstance* in_pInstance) {
  if (!in_pPlane || !in_pEdge) return false;
  if (in_pEdge->isPortalEdge) {
    VxUInt32 n = 0;
    CVxDiffractionEdge* const* pEdges = in_pInstance ? in_pInstance->GetPortalEdges(in_pPlane, n) : nullptr;
    for (VxUInt32 i = 0; i < n; ++i)
      if (pEdges[i] == in_pEdge) return true;
    return false;
  }
  for (VxUInt32 i = 0; i < in_pPlane->NumEdges(); ++i)
    if (in_pPlane->Edge(i) == in_pEdge) return true;
  return false;
}
}  // namespace SpatialAudio
}  // namespace VX

// Skips the triangles of the planes that border one edge, in the edge's instance.
template <class TInner = NoFilter>
struct EdgeFilter {
  VxEdgeInstance edgeInstance;
  TInner inner;
  explicit EdgeFilter(const VxEdgeInstance& in_edge) : edgeInstance(in_edge) {}
  EdgeFilter(const CVxDiffractionEdge* in_pEdge, const VxGeometryInstance* in_pInstance) {
    edgeInstance.edge = in_pEdge;
    edgeInstance.geometry = in_pInstance;
  }
  EdgeFilter(const VxEdgeInstance& in_edge, const TInner& in_inner) : edgeInstance(in_edge), inner(in_inner) {}
  bool Filter(const VxImageSourceTriangle* in_pTri, const VxGeometryInstance* in_pInstance) const {
    if (edgeInstance.edge && in_pInstance == edgeInstance.geometry &&
        VX::SpatialAudio::PlaneBordersEdge(in_pTri->pPlane, edgeInstance.edge, in_pInstance))
      return true;
    return inner.Filter(in_pTri, in_pInstance);
  }
};

// The union of two edges' faces (the first is the outer filter).
struct TwoEdgeFilter : public EdgeFilter<EdgeFilter<NoFilter>> {
  TwoEdgeFilter(const VxEdgeInstance& in_first, const VxEdgeInstance& in_second)
      : EdgeFilter<EdgeFilter<NoFilter>>(in_first, EdgeFilter<NoFilter>(in_second)) {}
};

// A plane in its instance, or the faces of an edge in its instance.
struct PlaneEdgeFilter : public PlaneFilter<EdgeFilter<NoFilter>> {
  PlaneEdgeFilter(const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance, const VxEdgeInstance& in_edge)
      : PlaneFilter<EdgeFilter<NoFilter>>(in_pPlane, in_pInstance, EdgeFilter<NoFilter>(in_edge)) {}
};

// Two planes, each in its instance (the first pair is the outer filter).
struct TwoPlaneFilter : public PlaneFilter<PlaneFilter<NoFilter>> {
  TwoPlaneFilter(const VxImageSourcePlane* in_pPlane0, const VxGeometryInstance* in_pInstance0,
                 const VxImageSourcePlane* in_pPlane1, const VxGeometryInstance* in_pInstance1)
      : PlaneFilter<PlaneFilter<NoFilter>>(in_pPlane0, in_pInstance0, PlaneFilter<NoFilter>(in_pPlane1, in_pInstance1)) {}
};
