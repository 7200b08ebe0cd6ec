// NearestPointToTriangle: the query behind every nearest-point calculator of room geometry. For
// a query point (the centre of a world box) it takes the triangles of one geometry instance at a
// time, keeps those whose surface lets sound through (transmission loss exactly 0: a room's
// openings and transition faces), finds the nearest point of four triangles at once on the vector
// layer and hands each to the calculator (TCalc, which derives from it) through
// TriangleHit(triangle, local point) -> stop. Hooks OnBeginGeometryInstance and
// OnEndGeometryInstance frame each instance. Stack objects; the query allocates nothing.
#pragma once

#include "spatial/VxGeometryInstance.h"
#include "spatial/VxQueryFilters.h"
#include "spatial/VxTriangleBatch.h"

template <class TCalc, class TFilter>
class NearestPointToTriangle {
 public:
  explicit NearestPointToTriangle(const TBoundingBox<double>& in_worldBox, const TFilter& in_filter = TFilter())
      : m_worldBox(in_worldBox), m_worldCenter((in_worldBox.m_Min + in_worldBox.m_Max) * 0.5), m_filter(in_filter) {}
  virtual ~NearestPointToTriangle() {}

  void BeginGeometryInstance(const VxGeometryInstance* in_pInstance) {
    m_pGeometryInstance = in_pInstance;
    TransformAABB(in_pInstance->GetReferential());
    m_uNumTri = 0;
    Self().OnBeginGeometryInstance();
  }
  // The world box's eight corners in the instance's frame, bounded; the local point is its centre.
  void TransformAABB(const VX::SpatialAudio::Transform& in_transform) {
    m_localBox = TBoundingBox<float>();
    for (int i = 0; i < 8; ++i) {
      Vec3d corner(i & 1 ? m_worldBox.m_Max.x : m_worldBox.m_Min.x, i & 2 ? m_worldBox.m_Max.y : m_worldBox.m_Min.y,
                   i & 4 ? m_worldBox.m_Max.z : m_worldBox.m_Min.z);
      m_localBox.Update(in_transform.InverseTransformPosition(corner));
    }
    m_localPoint = (m_localBox.m_Min + m_localBox.m_Max) * 0.5f;
  }
  TBoundingBox<float> GetBoundingBoxLocal() const { return m_localBox; }

  // True while the search should go on.
  bool Add(const VxImageSourceTriangle* in_triangle) {
    VX_ASSERT(in_triangle != NULL);
    if (!in_triangle) return !m_bStop;
    if (!(in_triangle->GetAcousticSurface().transmissionLoss == 0.0f)) return !m_bStop;
    if (m_filter.Filter(in_triangle, m_pGeometryInstance)) return !m_bStop;
    const VxUInt32 i = m_uNumTri;
    StoreLane(m_batch.v0, i, in_triangle->A);
    StoreLane(m_batch.v1, i, in_triangle->B);
    StoreLane(m_batch.v2, i, in_triangle->C);
    m_pTriangles[i] = in_triangle;
    if (++m_uNumTri == 4) {
      ComputeClosestPoint();
      m_uNumTri = 0;
    }
    return !m_bStop;
  }
  bool FinalCheck() {
    if (m_uNumTri > 0) {
      ComputeClosestPoint();
      m_uNumTri = 0;
    }
    return !m_bStop;
  }
  bool EndGeometryInstance() {
    bool bGoOn = FinalCheck();
    Self().OnEndGeometryInstance();
    return bGoOn;
  }

  // The lanes below the buffered count, in order, each handed to the calculator until it stops.
  void ComputeClosestPoint() {
    const float p[4] = {m_localPoint.x, m_localPoint.y, m_localPoint.z, 0.0f};
    alignas(16) float x[4], y[4], z[4];
    VX::SpatialAudio::TriangleBatchSimd::ClosestPointsBatch4(m_batch, p, x, y, z);
    for (VxUInt32 i = 0; i < m_uNumTri && !m_bStop; ++i) m_bStop = Self().TriangleHit(m_pTriangles[i], Vec3f(x[i], y[i], z[i]));
  }

 protected:
  TCalc& Self() { return *static_cast<TCalc*>(this); }
  static void StoreLane(float (&out_rows)[4][4], VxUInt32 in_lane, const Vec3f& in_v) {
    VX::SpatialAudio::VxTriangleBatch4::SetLane(out_rows, in_lane, in_v.x, in_v.y, in_v.z);
  }

  VX::SpatialAudio::VxTriangleBatch4 m_batch;
  const VxImageSourceTriangle* m_pTriangles[4] = {nullptr, nullptr, nullptr, nullptr};  // borrowed
  VxUInt32 m_uNumTri = 0;
  TBoundingBox<double> m_worldBox;
  Vec3d m_worldCenter;
  TBoundingBox<float> m_localBox;
  Vec3f m_localPoint;
  TFilter m_filter;
  bool m_bStop = false;
  const VxGeometryInstance* m_pGeometryInstance = nullptr;  // borrowed
};
