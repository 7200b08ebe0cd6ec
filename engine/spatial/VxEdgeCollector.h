// The edges a segment passes next to: each diffraction edge is indexed through a receptor, a
// parallelogram placed along it; the collector intersects the segment with every receptor whose
// box the segment crosses, four at a time on the vector layer, and lists the edges whose receptor
// the segment passes through, with the crossing point in the placing instance's frame. The
// stochastic ray engine discovers edges this way. One collector per query, on its thread's stack;
// only the results array allocates (category 11).
#pragma once

#include "base/VxArray.h"
#include "spatial/VxEdgeGraph.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxGeometrySet.h"
#include "spatial/VxTriangleBatch.h"

struct IntersectedEdge {
  VxEdgeInstance edgeInstance;
  Vec3f point{0.0f, 0.0f, 0.0f};  // in the local frame of edgeInstance.geometry
};

// Keeps a ray that leaves an edge from finding that same edge again (in that instance only).
struct CollectorEdgeFilter {
  VxEdgeInstance edgeInstance;
  CollectorEdgeFilter() {}
  explicit CollectorEdgeFilter(const VxEdgeInstance& in_edge) : edgeInstance(in_edge) {}
  bool Filter(const VxEdgeReceptor* in_pReceptor, const VxGeometryInstance* in_pInstance) const {
    return in_pInstance == edgeInstance.geometry && in_pReceptor->GetEdge() == edgeInstance.edge;
  }
};

template <class TFilter>
class EdgeCollectorSIMD {
 public:
  typedef VxArray<IntersectedEdge, const IntersectedEdge&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> EdgeArray;

  EdgeCollectorSIMD(const Vec3d& in_origin, const Vec3f& in_direction, const TFilter& in_filter = TFilter())
      : m_filter(in_filter), m_origin(in_origin), m_direction(in_direction) {}
  ~EdgeCollectorSIMD() { m_results.Term(); }
  EdgeCollectorSIMD(const EdgeCollectorSIMD&) = delete;
  EdgeCollectorSIMD& operator=(const EdgeCollectorSIMD&) = delete;

  void BeginGeometryInstance(const VxGeometryInstance* in_pInstance) {
    m_pGeometryInstance = in_pInstance;
    m_localOrigin = in_pInstance->WorldToLocalPosition(m_origin);
    m_localDirection = in_pInstance->WorldToLocalVector(m_direction);
    m_unitLocalDirection = VX::SpatialAudio::Normalize3(m_localDirection);
  }
  // Never stops a search.
  bool Add(VxEdgeReceptor* in_receptor) {
    VX_ASSERT(in_receptor != NULL);
    if (!in_receptor) return true;
    if (m_filter.Filter(in_receptor, m_pGeometryInstance)) return true;
    const Vx3DParallelogram& shape = in_receptor->GetShape();
    const VxUInt32 i = m_uNumReceptors;
    m_batch.ox[i] = shape.GetOrigin().x;
    m_batch.oy[i] = shape.GetOrigin().y;
    m_batch.oz[i] = shape.GetOrigin().z;
    m_batch.nx[i] = shape.GetNormal().x;
    m_batch.ny[i] = shape.GetNormal().y;
    m_batch.nz[i] = shape.GetNormal().z;
    m_batch.s1x[i] = shape.GetS1().x;
    m_batch.s1y[i] = shape.GetS1().y;
    m_batch.s1z[i] = shape.GetS1().z;
    m_batch.s2x[i] = shape.GetS2().x;
    m_batch.s2y[i] = shape.GetS2().y;
    m_batch.s2z[i] = shape.GetS2().z;
    m_batch.s1Length[i] = shape.GetS1Length();
    m_batch.s2Length[i] = shape.GetS2Length();
    VX_ASSERT(in_receptor->GetEdge() != nullptr);
    m_pEdges[i] = in_receptor->GetEdge();
    if (++m_uNumReceptors == 4) {
      IntersectReceptors();
      m_uNumReceptors = 0;
    }
    return true;
  }
  void IntersectReceptors() {
    const float o[4] = {m_localOrigin.x, m_localOrigin.y, m_localOrigin.z, 1.0f};
    const float u[4] = {m_unitLocalDirection.x, m_unitLocalDirection.y, m_unitLocalDirection.z, 0.0f};
    alignas(16) float x[4], y[4], z[4];
    const int lanes = VX::SpatialAudio::TriangleBatchSimd::IntersectReceptorsBatch4(
        m_batch, m_uNumReceptors, o, u, VX::SpatialAudio::Length3(m_localDirection), x, y, z);
    for (VxUInt32 i = 0; i < m_uNumReceptors; ++i) {
      if (!(lanes & (1 << i))) continue;
      IntersectedEdge e;
      e.edgeInstance.edge = m_pEdges[i];
      e.edgeInstance.geometry = m_pGeometryInstance;
      e.point = Vec3f(x[i], y[i], z[i]);
      m_results.AddLast(e);  // a result that cannot be stored is dropped
    }
  }
  bool EndGeometryInstance() {
    if (m_uNumReceptors != 0) {
      IntersectReceptors();
      m_uNumReceptors = 0;
    }
    return true;
  }
  const EdgeArray& GetEdges() const {
    VX_ASSERT(m_uNumReceptors == 0);
    return m_results;
  }

 private:
  const VxGeometryInstance* m_pGeometryInstance = nullptr;  // borrowed
  TFilter m_filter;
  Vec3d m_origin;
  Vec3f m_direction;
  Vec3f m_localOrigin;
  Vec3f m_localDirection;
  Vec3f m_unitLocalDirection;
  EdgeArray m_results;
  CVxDiffractionEdge* m_pEdges[4] = {nullptr, nullptr, nullptr, nullptr};  // borrowed
  VxUInt8 m_uNumReceptors = 0;
  VX::SpatialAudio::VxReceptorBatch4 m_batch{};
};

// The instance tree's visitor of an edge search: per instance the set's receptor tree, then the
// instance's portal-edge receptors, with the segment in the instance's frame.
template <class COLLECTOR>
class GeometrySetEdgeCollector {
 public:
  GeometrySetEdgeCollector(const Vec3d& in_origin, const Vec3f& in_direction, COLLECTOR& io_collector)
      : m_origin(in_origin), m_direction(in_direction), m_collector(io_collector) {}
  bool Add(VxGeometryInstance* in_pInstance) {
    m_collector.BeginGeometryInstance(in_pInstance);
    const RTRay<float> local(in_pInstance->WorldToLocalPosition(m_origin), in_pInstance->WorldToLocalVector(m_direction));
    in_pInstance->GetGeometrySet()->GetEdgeIndex().RaySearch(local, m_collector);
    in_pInstance->IntersectRayPortalEdges(local, m_collector);
    return m_collector.EndGeometryInstance();
  }

 private:
  Vec3d m_origin;
  Vec3f m_direction;
  COLLECTOR& m_collector;
};
