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
#include "spatial/VxQueryFilters.h"
#include "spatial/VxTriangleBatch.h"

// TChecker derives from TriangleIntersector<TChecker, TFilter> and provides
// OnBeginGeometryInstance(), TriangleHit(triangle, local hit point, t) -> stop, OnEndGeometryInstance().
// The query layer drives it: BeginGeometryInstance, GetRayLocal, Add per candidate triangle,
// EndGeometryInstance per instance; nearest-first searches also read GetMinDistance and call
// FinalCheck. It can also be driven by hand over a plain list of triangles (TransformRay with an
// identity transform, Add each, IsOccluded).
template <class TChecker, class TFilter>
class TriangleIntersector {
 public:
  TriangleIntersector(const Vec3d& in_origin, const Vec3f& in_direction, const TFilter& in_filter = TFilter())
      : m_worldOrigin(in_origin), m_worldDirection(in_direction), m_filter(in_filter) {}

  void EnablePortalCheck(bool in_b) { m_bPortalCheck = in_b; }
  void IgnoreTransparentTriangles(bool in_b) { m_bIgnoreTransparent = in_b; }

  void BeginGeometryInstance(const VxGeometryInstance* in_pInstance) {
    m_pGeoemtryInstance = in_pInstance;
    TransformRay(in_pInstance->GetReferential());
    m_uNumTris = 0;
    Self().OnBeginGeometryInstance();
  }
  // The world segment in a frame: origin and direction through the same affine map, so a segment
  // parameter names the same point in every frame.
  void TransformRay(const VX::SpatialAudio::Transform& in_transform) {
    m_localOrigin = in_transform.InverseTransformPosition(m_worldOrigin);
    m_localDirection = in_transform.InverseTransformVector(m_worldDirection);
  }
  RTRay<float> GetRayLocal() const {
    VX_ASSERT(m_pGeoemtryInstance != nullptr);
    return RTRay<float>(m_localOrigin, m_localDirection);
  }
  // The tree search's visitor call: batches the triangle; false once the checker has stopped.
  bool Add(VxImageSourceTriangle* in_triangle) {
    VX_ASSERT(in_triangle != NULL);
    if (!in_triangle) return !m_bStop;
    // Transparent triangles are batched too and passed over only if they are hit (IntersectTriangles):
    // their surface is three reads away, and most triangles a box test lets through are missed.
    if (m_filter.Filter(in_triangle, m_pGeoemtryInstance)) return !m_bStop;
    VxUInt32 i = m_uNumTris;
    StoreLane(m_batch.v0, i, in_triangle->A - m_localOrigin);
    StoreLane(m_batch.v1, i, in_triangle->B - m_localOrigin);
    StoreLane(m_batch.v2, i, in_triangle->C - m_localOrigin);
    StoreLane(m_batch.normal, i, in_triangle->normal);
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
    return bGoOn;
  }
  // Runs the three steps over one instance's triangle tree; false when the checker stopped.
  bool SearchInstance(const VxGeometryInstance* in_pInstance) {
    BeginGeometryInstance(in_pInstance);
    in_pInstance->GetGeometrySet()->GetTriangleIndex().RaySearch(GetRayLocal(), *this);
    return EndGeometryInstance();
  }

  float GetMinDistance() const { return m_minDistance; }
  bool IsOccluded() {
    FinalCheck();
    return m_bHit;
  }
  bool HasHit() const { return m_bHit; }
  bool HasHitPoint() const { return m_bHit; }
  // In the frame of the instance of the hit (GetGeometryInstance for a checker that stops at its
  // first hit), not in world coordinates.
  const Vec3f& getHitPoint() const {
    VX_ASSERT(m_bHit && std::isfinite(m_hitPoint.x) && std::isfinite(m_hitPoint.y) && std::isfinite(m_hitPoint.z));
    return m_hitPoint;
  }
  const VxGeometryInstance* GetGeometryInstance() const { return m_pGeoemtryInstance; }

 protected:
  TChecker& Self() { return *static_cast<TChecker*>(this); }
  static void StoreLane(float (&out_rows)[4][4], VxUInt32 in_lane, const Vec3f& in_v) {
    VX::SpatialAudio::VxTriangleBatch4::SetLane(out_rows, in_lane, in_v.x, in_v.y, in_v.z);
  }

  VX::SpatialAudio::VxTriangleBatch4 m_batch;  // lane i: corners minus the local origin, normal
  Vec3f m_hitPoint;
  Vec3d m_worldOrigin;
  Vec3f m_worldDirection;
  Vec3f m_localOrigin;
  Vec3f m_localDirection;
  TFilter m_filter;
  VxImageSourceTriangle* m_pTris[4] = {nullptr, nullptr, nullptr, nullptr};  // borrowed
  const VxGeometryInstance* m_pGeoemtryInstance = nullptr;                   // borrowed
  VxUInt32 m_uNumTris = 0;
  float m_minDistance = 1.0f;  // the largest segment parameter still accepted
  bool m_bHit = false;
  bool m_bStop = false;
  bool m_bPortalCheck = true;
  bool m_bIgnoreTransparent = true;
};

// The four lanes in one pass of the vector kernel; then the candidates in lane order, each
// checked again against the minimum distance an earlier lane of the batch may have lowered.
template <class TChecker, class TFilter>
bool TriangleIntersector<TChecker, TFilter>::IntersectTriangles() {
  if (m_bStop || m_uNumTris == 0) return m_bStop;
  const float dir[4] = {m_localDirection.x, m_localDirection.y, m_localDirection.z, 0.0f};
  alignas(16) float t[4];
  int candidates = VX::SpatialAudio::TriangleBatchSimd::IntersectBatch4(m_batch, m_uNumTris, dir, m_minDistance, t);
  for (VxUInt32 i = 0; i < 4 && candidates && !m_bStop; ++i) {
    if (!(candidates & (1 << i))) continue;
    candidates &= ~(1 << i);
    if (!(t[i] <= m_minDistance)) continue;  // also NaN
    if (m_bIgnoreTransparent && m_pTris[i]->GetAcousticSurface().transmissionLoss == 0.0f) continue;
    Vec3f hit = m_localOrigin + m_localDirection * t[i];
    if (m_bPortalCheck && m_pGeoemtryInstance && m_pGeoemtryInstance->TriangleIntersectsPortal(m_pTris[i], hit)) continue;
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
    // Long enough to leave the set's box from anywhere inside it.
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

// Stops at the first accepted hit: whether the segment is blocked. The recorded hit is the first
// found in traversal order, not necessarily the nearest.
template <class TFilter = NoFilter>
class OcclusionChecker : public TriangleIntersector<OcclusionChecker<TFilter>, TFilter> {
  typedef TriangleIntersector<OcclusionChecker<TFilter>, TFilter> Base;

 public:
  OcclusionChecker(const Vec3d& in_origin, const Vec3f& in_direction, const TFilter& in_filter = TFilter())
      : Base(in_origin, in_direction, in_filter) {}

  void OnBeginGeometryInstance() {}
  void OnEndGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f& in_point, float in_distance) {
    this->m_minDistance = in_distance;
    this->m_hitPoint = in_point;
    return true;
  }
  // 1 when blocked, else 0 (read after the query, which flushes the batch).
  float GetTransmissionLoss() const {
    VX_ASSERT(this->m_uNumTris == 0);
    return this->m_bHit ? 1.0f : 0.0f;
  }
};

// A triangle as an instance places it.
struct VxTriangleInstance {
  VxImageSourceTriangle* triangle = nullptr;      // borrowed
  const VxGeometryInstance* instance = nullptr;   // borrowed; null for a plain triangle list
};

// Records the triangles hit at the nearest distance found: several when the segment meets a
// shared edge or coincident triangles there, in the order found. With in_bNearest the search
// goes on for nearer hits (a nearer one empties the list first); without, it stops at the first.
// The first entry is held in place; more come from category 0, and an entry that cannot be
// stored is dropped (distance and hit point still follow it).
template <bool in_bNearest, class TFilter = NoFilter>
class OcclusionCheckerWithHitTriangle
    : public TriangleIntersector<OcclusionCheckerWithHitTriangle<in_bNearest, TFilter>, TFilter> {
  typedef TriangleIntersector<OcclusionCheckerWithHitTriangle<in_bNearest, TFilter>, TFilter> Base;

 public:
  OcclusionCheckerWithHitTriangle(const Vec3d& in_origin, const Vec3f& in_direction, const TFilter& in_filter = TFilter())
      : Base(in_origin, in_direction, in_filter) {}
  ~OcclusionCheckerWithHitTriangle() { m_hitTriangles.Term(); }
  OcclusionCheckerWithHitTriangle(const OcclusionCheckerWithHitTriangle&) = delete;
  OcclusionCheckerWithHitTriangle& operator=(const OcclusionCheckerWithHitTriangle&) = delete;

  void OnBeginGeometryInstance() {}
  void OnEndGeometryInstance() {}
  bool TriangleHit(VxImageSourceTriangle* in_pTri, const Vec3f& in_point, float in_distance) {
    VX_ASSERT(in_distance <= this->m_minDistance);
    if (in_distance < this->m_minDistance) m_hitTriangles.RemoveAll();
    VxTriangleInstance entry;
    entry.triangle = in_pTri;
    entry.instance = this->m_pGeoemtryInstance;
    m_hitTriangles.AddLast(entry);
    this->m_minDistance = in_distance;
    this->m_hitPoint = in_point;
    return !in_bNearest;
  }

  VxUInt32 GetNumHitTriangles() const { return m_hitTriangles.Length(); }
  VxImageSourceTriangle* GetHitTriangle(VxUInt32 i) const { return m_hitTriangles[i].triangle; }
  const VxGeometryInstance* GetHitGeometryInstance(VxUInt32 i) const { return m_hitTriangles[i].instance; }
  // The plane a reflected ray leaves from next.
  VxImageSourcePlane* getReflector(VxUInt32 i) const { return m_hitTriangles[i].triangle->pPlane; }

 private:
  VxArray<VxTriangleInstance, const VxTriangleInstance&, VxHybridAllocator<sizeof(VxTriangleInstance), 8, VxMemID_Object>>
      m_hitTriangles;
};
