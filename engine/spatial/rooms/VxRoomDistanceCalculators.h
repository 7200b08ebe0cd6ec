// Nearest-point calculators over a room's geometry: given a world point, the nearest point of the
// room's boundary, which is made of the triangles whose surface lets sound through (transmission
// loss 0: the openings and transition surfaces of a room). Triangles are offered one instance at a
// time in the instance's frame; the query (NearestPointToTriangle) keeps the boundary ones and
// measures them four at a time; the calculator keeps, per instance, the nearest point in world
// space. Stack objects; nothing allocates beyond the results and per-plane arrays (category 0).
// ClosestPointOnTriangle is the plain scalar form of the same test, with exact divisions.
#pragma once

#include <cfloat>

#include <cmath>

#include "base/VxArray.h"
#include "base/VxSortedKeyArray.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxGeometryMath.h"
#include "spatial/VxImageSourcePlane.h"
#include "spatial/VxNearestPointToTriangle.h"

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

// The nearest point and its squared distance only, per instance; results sorted by the squared
// distance (the key), category 0.
template <class TFilter>
class DistanceToRoomZone : public NearestPointToTriangle<DistanceToRoomZone<TFilter>, TFilter> {
  typedef NearestPointToTriangle<DistanceToRoomZone<TFilter>, TFilter> Base;

 public:
  struct Results {
    VxReal32 key = FLT_MAX;  // squared distance from the query point
    Vec3d point;             // the nearest boundary point, world space
    VxRoomID roomID;         // the room the instance describes
    VxReal32 Distance() const { return std::sqrt(key); }
  };
  typedef VxSortedKeyArray<VxReal32, Results, VxArrayAllocatorNoAlign<VxMemID_Object>> ResultArray;

  explicit DistanceToRoomZone(const TBoundingBox<double>& in_box, const TFilter& in_filter = TFilter())
      : Base(in_box, in_filter) {}
  ~DistanceToRoomZone() { m_results.Term(); }

  void OnBeginGeometryInstance() {
    m_minDistanceSq = FLT_MAX;
    m_bHit = false;
  }
  bool TriangleHit(const VxImageSourceTriangle*, const Vec3f& in_localPoint) {
    m_bHit = true;
    const Vec3d w = this->m_pGeometryInstance->LocalToWorldPosition(in_localPoint);
    const Vec3d d = this->m_worldCenter - w;
    const float d2 = (float)d.Dot(d);
    if (d2 < m_minDistanceSq) {
      m_minDistanceSq = d2;
      m_closestPoint = w;
    }
    return false;
  }
  void OnEndGeometryInstance() {
    if (!m_bHit) return;
    if (Results* p = m_results.Add(m_minDistanceSq)) {  // a failed insertion only loses this answer
      p->point = m_closestPoint;
      p->roomID = this->m_pGeometryInstance->GetDescribedRoomID();
    }
  }
  const ResultArray& GetResults() const { return m_results; }

 private:
  float m_minDistanceSq = FLT_MAX;
  Vec3d m_closestPoint;
  bool m_bHit = false;
  ResultArray m_results;
};

// Nearest distance and point, a direction towards the room and how wide the room looks from the
// query point (the spread: the solid angle its facing boundary triangles fill), for transmission
// rays and transition-region paths.
template <class TFilter>
class RoomDistanceAndSpreadCalcaulator : public NearestPointToTriangle<RoomDistanceAndSpreadCalcaulator<TFilter>, TFilter> {
  typedef NearestPointToTriangle<RoomDistanceAndSpreadCalcaulator<TFilter>, TFilter> Base;

 public:
  struct Results {
    VxReal32 key = FLT_MAX;  // the distance
    Vec3d point;
    Vec3f direction;  // unit
    VxRoomID roomID;
    VxReal32 spread = 0.0f;       // (0, 1] when the room surrounds or faces the point, else 0
    VxReal32 diffraction = 0.0f;  // [0, 0.5]
    VxReal32 Distance() const { return key; }
  };
  struct PerPlaneData {
    Vec3f direction{0.0f, 0.0f, 0.0f};  // towards the plane's nearest point, not normalised
    Vec3f centroidSum{0.0f, 0.0f, 0.0f};
    const VxImageSourcePlane* key = nullptr;
    VxReal32 minDistance = FLT_MAX;
    VxReal32 solidAngle = 0.0f;
    VxReal32 cosine = 1.0f;
    VxUInt32 count = 0;
  };
  typedef VxSortedKeyArray<VxReal32, Results, VxArrayAllocatorNoAlign<VxMemID_Object>> ResultArray;
  typedef VxSortedKeyArray<const VxImageSourcePlane*, PerPlaneData, VxArrayAllocatorNoAlign<VxMemID_Object>> PlaneArray;

  explicit RoomDistanceAndSpreadCalcaulator(const TBoundingBox<double>& in_box, const TFilter& in_filter = TFilter())
      : Base(in_box, in_filter) {}
  ~RoomDistanceAndSpreadCalcaulator() {
    m_results.Term();
    m_planes.Term();
  }

  void OnBeginGeometryInstance() {
    m_planes.RemoveAll();
    m_minDistance = FLT_MAX;
    m_bHit = false;
    m_cosineAtClosest = 1.0f;
  }
  bool TriangleHit(const VxImageSourceTriangle* in_pTri, const Vec3f& in_localPoint) {
    using namespace VX::SpatialAudio;
    m_bHit = true;
    PerPlaneData* pPlane = m_planes.Set(in_pTri->pPlane);
    if (!pPlane) return true;
    const VxGeometryInstance* pInst = this->m_pGeometryInstance;
    const Vec3d w = pInst->LocalToWorldPosition(in_localPoint);
    const Vec3d dd = w - this->m_worldCenter;
    Vec3f dir((float)dd.x, (float)dd.y, (float)dd.z);
    const Vec3f n = Normalize3(pInst->LocalToWorldVector(in_pTri->normal));
    const float dist = Length3(dir);
    float cosine = 0.0f;
    if (dist > 1.1920929e-7f) {
      cosine = n.Dot(dir) / dist;
      if (cosine < 0.0f) {
        // Facing the point: the solid angle of the spherical triangle its corners make.
        Vec3f u[3];
        const Vec3f* corners[3] = {&in_pTri->A, &in_pTri->B, &in_pTri->C};
        for (int k = 0; k < 3; ++k) {
          const Vec3d cw = pInst->LocalToWorldPosition(*corners[k]) - this->m_worldCenter;
          u[k] = Normalize3(Vec3f((float)cw.x, (float)cw.y, (float)cw.z));
        }
        const Vec3f ab = u[0].Cross(u[1]), bc = u[1].Cross(u[2]), ca = u[2].Cross(u[0]);
        const float lab = Length3(ab), lbc = Length3(bc), lca = Length3(ca);
        if (lab > 0.0f && lbc > 0.0f && lca > 0.0f) {
          auto angle = [](const Vec3f& x, float lx, const Vec3f& y, float ly) {
            float c = x.Dot(y) / (lx * ly);
            c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
            return 3.14159265f - std::acos(c);
          };
          const float omega =
              angle(ab, lab, ca, lca) + angle(ab, lab, bc, lbc) + angle(bc, lbc, ca, lca) - 3.14159265f;
          VX_ASSERT(std::isfinite(omega));
          pPlane->solidAngle += omega;
          pPlane->centroidSum = pPlane->centroidSum + (u[0] + u[1] + u[2]) * (1.0f / 3.0f);
        }
        pPlane->count += 1;
        pPlane->cosine = cosine;
      }
    } else {
      // On the triangle: half the sphere.
      pPlane->solidAngle = 6.2831855f;
      dir = n * -1.0f;
      pPlane->count = 1;
    }
    if (dist < pPlane->minDistance) {
      pPlane->minDistance = dist;
      pPlane->direction = dir;
      if (dist < m_minDistance) {
        m_cosineAtClosest = dist > 0.0f ? cosine : 0.0f;
        m_minDistance = dist;
        m_closestPoint = w;
      }
    }
    return false;
  }
  void OnEndGeometryInstance() {
    using namespace VX::SpatialAudio;
    if (!m_bHit) return;
    Results* pItem = m_results.Add(m_minDistance);
    if (!pItem) {
      this->m_bStop = true;
      return;
    }
    Vec3f accumulated(0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    for (VxUInt32 i = 0; i < m_planes.Length(); ++i) {
      const PerPlaneData& pd = m_planes[i];
      Vec3f mean = pd.count ? pd.centroidSum * (1.0f / (float)pd.count) : pd.centroidSum;
      accumulated = accumulated + mean * pd.solidAngle;
      total += pd.solidAngle;
    }
    pItem->roomID = this->m_pGeometryInstance->GetDescribedRoomID();
    pItem->point = m_closestPoint;
    const Vec3d td = m_closestPoint - this->m_worldCenter;
    const Vec3f toward = Normalize3(Vec3f((float)td.x, (float)td.y, (float)td.z));
    if (total > 0.0f) {
      const Vec3f average = Normalize3(accumulated);
      pItem->spread = std::sqrt(2.0f * total / 12.566371f) / 2.0f;
      VX_ASSERT(pItem->spread > 0.f && pItem->spread <= 1.f);
      const float c = 2.0f * pItem->spread;
      pItem->direction = average * (1.0f - c) + toward * c;
      pItem->diffraction = 0.0f;
    } else {
      pItem->direction = toward;
      pItem->spread = 0.0f;
      pItem->diffraction = 0.5f - std::acos(m_cosineAtClosest > 0.0f ? m_cosineAtClosest : 0.0f) / 3.14159265f;
    }
  }
  const ResultArray& GetResults() const { return m_results; }

 private:
  ResultArray m_results;
  PlaneArray m_planes;
  float m_minDistance = FLT_MAX;
  Vec3d m_closestPoint{0.0, 0.0, 0.0};
  float m_cosineAtClosest = 1.0f;
  bool m_bHit = false;
};
