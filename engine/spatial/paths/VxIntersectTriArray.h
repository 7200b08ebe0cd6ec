// The nearest triangle of a short list met by a segment, all in one set's local frame: the ray
// engine's query for one plane's triangles. Triangles that let sound through (transmission loss 0)
// and portal openings are not looked at. Stack objects; nothing allocates.
#pragma once

#include "spatial/VxOcclusionChecker.h"

// Keeps the nearest hit: each hit shortens the segment, so farther triangles no longer pass.
class NearestHitChecker : public TriangleIntersector<NearestHitChecker, NoFilter> {
 public:
  // The segment from in_origin to in_origin + in_direction, already in the triangles' frame.
  NearestHitChecker(const Vec3f& in_origin, const Vec3f& in_direction)
      : TriangleIntersector<NearestHitChecker, NoFilter>(Vec3d(in_origin.x, in_origin.y, in_origin.z), in_direction,
                                                         NoFilter()) {
    m_localOrigin = in_origin;
    m_localDirection = in_direction;
    EnablePortalCheck(false);
    IgnoreTransparentTriangles(true);
  }
  void OnBeginGeometryInstance() {}
  bool TriangleHit(const VxImageSourceTriangle* in_pTri, const Vec3f& in_hit, float in_t) {
    if (!m_pNearest || in_t < m_minDistance) {
      m_pNearest = in_pTri;
      m_nearestHit = in_hit;
      m_minDistance = in_t;
    }
    return false;
  }
  void OnEndGeometryInstance() {}
  const VxImageSourceTriangle* Nearest() const { return m_pNearest; }
  const Vec3f& NearestHit() const { return m_nearestHit; }

 private:
  const VxImageSourceTriangle* m_pNearest = nullptr;  // borrowed
  Vec3f m_nearestHit;
};

namespace VX {
namespace SpatialAudio {
// The nearest of the triangles met by the segment origin → origin + direction (its hit point in
// out_hit), or null.
template <class ARRAY>
const VxImageSourceTriangle* IntersectTriArray(const ARRAY& in_tris, VxUInt32 in_count, const Vec3f& in_origin,
                                               Vec3f& out_hit, const Vec3f& in_direction) {
  NearestHitChecker checker(in_origin, in_direction);
  for (VxUInt32 i = 0; i < in_count; ++i) checker.Add(in_tris(i));
  checker.FinalCheck();
  if (checker.Nearest()) out_hit = checker.NearestHit();
  return checker.Nearest();
}
}  // namespace SpatialAudio
}  // namespace VX
