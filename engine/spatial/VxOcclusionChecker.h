// TriangleIntersector: every ray query against acoustic geometry. It moves a world segment into
// one geometry instance's frame at a time, takes the candidate triangles the instance's triangle
// tree finds, tests them four at a time and hands each hit to its checker (the derived class),
// which decides what a hit means. OcclusionCounter is the checker that tells whether a point lies
// inside closed room geometry by counting crossings.
//
// Each query builds its own intersector on its thread's stack; queries only read the geometry.
// Nothing here allocates except the counter's set of containing rooms beyond eight (category 9).
#pragma once

#include <cfloat>
#include <cmath>

#include "base/VxArray.h"
#include "spatial/VxGeometryInstance.h"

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

// TChecker derives from TriangleIntersector<TChecker, TFilter> and provides
// OnBeginGeometryInstance(), TriangleHit(triangle, local hit point, t) -> stop, OnEndGeometryInstance().
template <class TChecker, class TFilter>
class TriangleIntersector {
 public:
  TriangleIntersector(const Vec3d& in_origin, const Vec3f& in_direction, const TFilter& in_filter)
      : m_worldOrigin(in_origin), m_worldDirection(in_direction), m_filter(in_filter) {}

  void EnablePortalCheck(bool in_b) { m_bPortalCheck = in_b; }
  void IgnoreTransparentTriangles(bool in_b) { m_bIgnoreTransparent = in_b; }

  void BeginGeometryInstance(const VxGeometryInstance* in_pInstance) {
    m_pGeoemtryInstance = in_pInstance;
    m_localOrigin = in_pInstance->WorldToLocalPosition(m_worldOrigin);
    m_localDirection = in_pInstance->WorldToLocalVector(m_worldDirection);
    m_uNumTris = 0;
    Self().OnBeginGeometryInstance();
  }
  RTRay<float> GetRayLocal() const {
    VX_ASSERT(m_pGeoemtryInstance != nullptr);
    return RTRay<float>(m_localOrigin, m_localDirection);
  }
  // The tree search's visitor call: batches the triangle; false once the checker has stopped.
  bool Add(VxImageSourceTriangle* in_triangle) {
    VX_ASSERT(in_triangle != NULL);
    if (m_bIgnoreTransparent && in_triangle->GetAcousticSurface().transmissionLoss == 0.0f) return !m_bStop;
    if (m_filter.Filter(in_triangle, m_pGeoemtryInstance)) return !m_bStop;
    VxUInt32 i = m_uNumTris;
    Vec3f a = in_triangle->A - m_localOrigin, b = in_triangle->B - m_localOrigin, c = in_triangle->C - m_localOrigin;
    m_ax[i] = a.x; m_ay[i] = a.y; m_az[i] = a.z;
    m_bx[i] = b.x; m_by[i] = b.y; m_bz[i] = b.z;
    m_cx[i] = c.x; m_cy[i] = c.y; m_cz[i] = c.z;
    m_nx[i] = in_triangle->normal.x; m_ny[i] = in_triangle->normal.y; m_nz[i] = in_triangle->normal.z;
    m_pTris[i] = in_triangle;
    if (++m_uNumTris == 4) {
      IntersectTriangles();
      m_uNumTris = 0;
    }
    return !m_bStop;
  }
  // Tests the batch; returns the stop flag.
  bool IntersectTriangles();
  // Tests a partial batch; true unless stopped.
  bool FinalCheck() {
    if (m_uNumTris > 0) {
      IntersectTriangles();
      m_uNumTris = 0;
    }
    return !m_bStop;
  }
  bool EndGeometryInstance() {
    bool bGoOn = FinalCheck();
    Self().OnEndGeometryInstance();
    m_pGeoemtryInstance = nullptr;
    return bGoOn;
  }
  // Runs the three steps over one instance's triangle tree; false when the checker stopped.
  bool SearchInstance(const VxGeometryInstance* in_pInstance) {
    BeginGeometryInstance(in_pInstance);
    in_pInstance->GetGeometrySet()->GetTriangleIndex().RaySearch(GetRayLocal(), *this);
    return EndGeometryInstance();
  }

  bool HasHit() const { return m_bHit; }
  float GetTMax() const { return m_tMax; }

 protected:
  TChecker& Self() { return *static_cast<TChecker*>(this); }

  // The batch, lane by lane (structure of arrays): corners relative to the local origin, normals.
  alignas(16) float m_ax[4], m_ay[4], m_az[4];
  alignas(16) float m_bx[4], m_by[4], m_bz[4];
  alignas(16) float m_cx[4], m_cy[4], m_cz[4];
  alignas(16) float m_nx[4], m_ny[4], m_nz[4];
  Vec3f m_hitPoint;
  Vec3d m_worldOrigin;
  Vec3f m_worldDirection;
  Vec3f m_localOrigin;
  Vec3f m_localDirection;
  TFilter m_filter;
  VxImageSourceTriangle* m_pTris[4] = {nullptr, nullptr, nullptr, nullptr};  // borrowed
  const VxGeometryInstance* m_pGeoemtryInstance = nullptr;                   // borrowed
  VxUInt32 m_uNumTris = 0;
  float m_tMax = 1.0f;
  bool m_bHit = false;
  bool m_bStop = false;
  bool m_bPortalCheck = true;
  bool m_bIgnoreTransparent = true;
};

// Exact division: t = (N · A') / (N · D) for each lane, no tolerance anywhere. The four lanes run
// as straight-line loops over the arrays above, which the compiler turns into 4-lane SSE2 / NEON.
template <class TChecker, class TFilter>
bool TriangleIntersector<TChecker, TFilter>::IntersectTriangles() {
  const float dx = m_localDirection.x, dy = m_localDirection.y, dz = m_localDirection.z;
  float t[4];
  int pass[4];
  for (int i = 0; i < 4; ++i) {
    float denom = m_nx[i] * dx + m_ny[i] * dy + m_nz[i] * dz;
    float num = m_nx[i] * m_ax[i] + m_ny[i] * m_ay[i] + m_nz[i] * m_az[i];
    t[i] = num / (denom != 0.0f ? denom : 1.0f);
    // e0 = D · (A' x B'), e1 = D · (B' x C'), e2 = D · (C' x A').
    float e0 = dx * (m_ay[i] * m_bz[i] - m_az[i] * m_by[i]) + dy * (m_az[i] * m_bx[i] - m_ax[i] * m_bz[i]) +
               dz * (m_ax[i] * m_by[i] - m_ay[i] * m_bx[i]);
    float e1 = dx * (m_by[i] * m_cz[i] - m_bz[i] * m_cy[i]) + dy * (m_bz[i] * m_cx[i] - m_bx[i] * m_cz[i]) +
               dz * (m_bx[i] * m_cy[i] - m_by[i] * m_cx[i]);
    float e2 = dx * (m_cy[i] * m_az[i] - m_cz[i] * m_ay[i]) + dy * (m_cz[i] * m_ax[i] - m_cx[i] * m_az[i]) +
               dz * (m_cx[i] * m_ay[i] - m_cy[i] * m_ax[i]);
    bool inside = (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f);
    pass[i] = denom != 0.0f && t[i] >= 0.0f && t[i] <= m_tMax && inside;
  }
  for (VxUInt32 i = 0; i < m_uNumTris && !m_bStop; ++i) {
    if (!pass[i] || t[i] > m_tMax) continue;
    Vec3f hit = m_localOrigin + m_localDirection * t[i];
    if (m_pGeoemtryInstance && m_bPortalCheck && m_pGeoemtryInstance->TriangleIntersectsPortal(m_pTris[i], hit)) continue;
    m_hitPoint = hit;
    m_bHit = true;
    m_bStop = Self().TriangleHit(m_pTris[i], hit, t[i]);
  }
  return m_bStop;
}

// Counts the crossings of a segment long enough to leave each instance's box: an odd count puts
// the origin inside. Keeps the highest-priority room instance containing the origin (ties: the
// nearest last crossing, then the first found) and every containing instance's room ID.
template <class TFilter = NoFilter>
class OcclusionCounter : public TriangleIntersector<OcclusionCounter<TFilter>, TFilter> {
  typedef TriangleIntersector<OcclusionCounter<TFilter>, TFilter> Base;

 public:
  OcclusionCounter(const Vec3d& in_origin, const Vec3f& in_direction, const TFilter& in_filter = TFilter())
      : Base(in_origin, in_direction, in_filter) {
    Base::EnablePortalCheck(false);
    Base::IgnoreTransparentTriangles(false);
  }
  ~OcclusionCounter() { m_allContainingRooms.Term(); }

  bool IsInside() const { return m_pInnerGeometryInstance != nullptr; }
  const VxGeometryInstance* GetInnerGeometryInstance() const { return m_pInnerGeometryInstance; }
  // The first eight rooms stay inside the counter, so that concurrent queries do not meet on the
  // memory manager's heap lock; more go to category 9.
  typedef VxArray<VxRoomID, const VxRoomID&, VxHybridAllocator<8 * sizeof(VxRoomID), 8, VxMemID_SpatialAudio>> RoomArray;
  const RoomArray& GetAllContainingRooms() const { return m_allContainingRooms; }

  void OnBeginGeometryInstance() {
    m_uCrossings = 0;
    const TBoundingBox<float>& box = this->m_pGeoemtryInstance->GetGeometrySet()->GetAABB();
    float diag = box.IsEmpty() ? 0.0f : VX::SpatialAudio::Length3(box.m_Max - box.m_Min);
    this->m_localDirection = VX::SpatialAudio::Normalize3(this->m_localDirection) * (1.5f * diag);
  }
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f& in_hit, float) {
    ++m_uCrossings;
    m_lastCrossing = in_hit;
    return false;
  }
  void OnEndGeometryInstance() {
    if ((m_uCrossings & 1u) == 0) return;
    const VxGeometryInstance* pInst = this->m_pGeoemtryInstance;
    Vec3d hitWorld = pInst->LocalToWorldPosition(m_lastCrossing);
    Vec3d d = hitWorld - this->m_worldOrigin;
    double dist2 = d.Dot(d);
    VxRoomID room = pInst->GetDescribedRoomID();
    if (!m_allContainingRooms.Exists(room)) m_allContainingRooms.AddLast(room);  // a failure only loses the ID
    VxUInt32 p = pInst->GetRoomPriority();
    if (p > m_innerPriority || (p == m_innerPriority && dist2 < m_innerDistance)) {
      VX_ASSERT(p >= 1);
      m_pInnerGeometryInstance = pInst;
      m_innerDistance = dist2;
      m_innerPriority = p;
    }
  }

 private:
  RoomArray m_allContainingRooms;
  const VxGeometryInstance* m_pInnerGeometryInstance = nullptr;  // borrowed
  double m_innerDistance = DBL_MAX;
  VxUInt32 m_innerPriority = 1;
  VxUInt32 m_uCrossings = 0;
  Vec3f m_lastCrossing;
};
