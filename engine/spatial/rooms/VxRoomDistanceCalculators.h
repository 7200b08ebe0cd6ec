// Nearest-point calculators over a room's geometry: given a world point, the nearest point of the
// room's boundary, which is made of the triangles whose surface lets sound through (transmission
// loss 0: the openings and transition surfaces of a room). Triangles are offered one instance at a
// time in the instance's frame; the calculator keeps the boundary ones, measures them four at a
// time and keeps, per instance, the nearest point in world space. Stack objects; nothing here
// allocates beyond the results array (category 9).
#pragma once

#include <cfloat>

#include "base/VxArray.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxGeometryMath.h"

namespace VX {
namespace SpatialAudio {
// The point of triangle (a, b, c) nearest to p, by the triangle's Voronoi regions.
inline Vec3f ClosestPointOnTriangle(const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  Vec3f ab = b - a, ac = c - a, ap = p - a;
  float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  Vec3f bp = p - b;
  float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
  Vec3f cp = p - c;
  float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}
}  // namespace SpatialAudio
}  // namespace VX

template <class TFilter>
class DistanceToRoomZone {
 public:
  struct Results {
    Vec3d point;                   // the nearest boundary point, world space
    VxReal32 distance = FLT_MAX;   // from the query point, world space
    VxRoomID roomID;               // the room the instance describes
  };
  typedef VxArray<Results, const Results&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> ResultArray;

  explicit DistanceToRoomZone(const TBoundingBox<double>& in_box, const TFilter& in_filter = TFilter())
      : m_worldPoint((in_box.m_Min + in_box.m_Max) * 0.5), m_filter(in_filter) {}
  ~DistanceToRoomZone() { m_results.Term(); }

  void BeginGeometryInstance(const VxGeometryInstance* in_pInstance) {
    m_pInstance = in_pInstance;
    m_localPoint = in_pInstance->WorldToLocalPosition(m_worldPoint);
    m_current = Results();
    m_current.roomID = in_pInstance->GetDescribedRoomID();
    m_bFound = false;
    m_uNum = 0;
  }
  void Add(const VxImageSourceTriangle* in_pTri) {
    if (in_pTri->GetAcousticSurface().transmissionLoss != 0.0f) return;
    if (m_filter.Filter(in_pTri, m_pInstance)) return;
    m_batch[m_uNum++] = in_pTri;
    if (m_uNum == 4) ProcessBatch();
  }
  void EndGeometryInstance() {
    ProcessBatch();
    if (m_bFound) Insert(m_current);
    m_pInstance = nullptr;
  }
  void FinalCheck() { ProcessBatch(); }
  const ResultArray& GetResults() const { return m_results; }

 private:
  void ProcessBatch() {
    for (VxUInt32 i = 0; i < m_uNum; ++i) {
      const VxImageSourceTriangle* t = m_batch[i];
      Vec3f local = VX::SpatialAudio::ClosestPointOnTriangle(m_localPoint, t->A, t->B, t->C);
      Vec3d world = m_pInstance->LocalToWorldPosition(local);
      float dist = (float)VX::SpatialAudio::Length3(world - m_worldPoint);
      if (!m_bFound || dist < m_current.distance) {
        m_current.point = world;
        m_current.distance = dist;
        m_bFound = true;
      }
    }
    m_uNum = 0;
  }
  // Nearest first; a failed append only loses that instance's answer.
  void Insert(const Results& in_r) {
    VxUInt32 pos = 0;
    while (pos < m_results.Length() && m_results[pos].distance <= in_r.distance) ++pos;
    if (Results* p = m_results.Insert(pos)) *p = in_r;
  }

  Vec3d m_worldPoint;
  Vec3f m_localPoint;
  TFilter m_filter;
  const VxGeometryInstance* m_pInstance = nullptr;  // borrowed
  const VxImageSourceTriangle* m_batch[4] = {nullptr, nullptr, nullptr, nullptr};
  VxUInt32 m_uNum = 0;
  Results m_current;
  bool m_bFound = false;
  ResultArray m_results;
};
