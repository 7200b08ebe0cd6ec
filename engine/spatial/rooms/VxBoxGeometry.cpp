/*
 * Works in the box's own frame: a world point is projected onto the three axes, so distance and
 * containment become separate comparisons per axis against the half sizes. CalculateBoxSpread ties
 * the parts together: the distance chooses the outer spread, taken from corner directions, or the
 * inner one, taken from the depth under the faces, and the resulting direction places a virtual
 * source. The functions share no state, and the projections give lengths only while the axes are
 * orthonormal.
 */
#include "spatial/rooms/VxBoxGeometry.h"

#include <cfloat>
#include <cmath>

#include "spatial/VxGeometryMath.h"
#include "spatial/rooms/VxBoxCornersSimd.h"

namespace VX {
namespace SpatialAudio {

namespace {
const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;

Vec3f AbsLocal(const Vec3d& in_pos, const Vec3d& in_centre, const Vec3f& in_side, const Vec3f& in_up,
               const Vec3f& in_front) {
  // Folding the point into the positive octant lets one comparison per axis stand for both
  // opposite faces.
  const Vec3f l = WorldToBoxLocal(in_pos, in_centre, in_side, in_up, in_front);
  return Vec3f(std::fabs(l.x), std::fabs(l.y), std::fabs(l.z));
}
}  // namespace

// Rounding can push the dot product of two unit vectors slightly past 1, where acos would return
// NaN; the clamp turns that into an angle of 0 or pi.
float ACos(float in_x) { return std::acos(in_x < -1.0f ? -1.0f : (in_x > 1.0f ? 1.0f : in_x)); }

Vec3f WorldToBoxLocal(const Vec3d& in_pos, const Vec3d& in_centre, const Vec3f& in_side, const Vec3f& in_up,
                      const Vec3f& in_front) {
  // The subtraction is done in double and only the difference is narrowed, so a box far from the
  // world origin keeps its local precision.
  const Vec3d d = in_pos - in_centre;
  const Vec3f df((float)d.x, (float)d.y, (float)d.z);
  return Vec3f(df.Dot(in_side), df.Dot(in_up), df.Dot(in_front));
}

// Inverse of WorldToBoxLocal: with orthonormal axes, summing the axes scaled by the local
// coordinates undoes the projection, so no matrix inverse is needed.
Vec3d BoxLocalToWorld(const Vec3d& in_l, const Vec3d& in_centre, const Vec3f& in_side, const Vec3f& in_up,
                      const Vec3f& in_front) {
  return in_centre + Vec3d(in_l.x * in_side.x + in_l.y * in_up.x + in_l.z * in_front.x,
                           in_l.x * in_side.y + in_l.y * in_up.y + in_l.z * in_front.y,
                           in_l.x * in_side.z + in_l.y * in_up.z + in_l.z * in_front.z);
}

float DistanceToBox(const Vec3d& in_pos, const Vec3d& in_centre, const VxExtent& in_e, const Vec3f& in_side,
                    const Vec3f& in_up, const Vec3f& in_front) {
  const Vec3f a = AbsLocal(in_pos, in_centre, in_side, in_up, in_front);
  const float a3[3] = {a.x, a.y, a.z};
  const float e3[3] = {in_e.halfWidth, in_e.halfHeight, in_e.halfDepth};
  float s = 0.0f;
  // Only axes on which the point lies beyond the face contribute. With half sizes 2, 1, 3 and a
  // folded point (5, 5, 1) the excesses are 3, 4 and none, giving a distance of 5.
  for (int i = 0; i < 3; ++i)
    if (a3[i] > e3[i]) s += (a3[i] - e3[i]) * (a3[i] - e3[i]);
  return std::sqrt(s);
}

bool BoxContainsPoint(const Vec3d& in_pos, const Vec3d& in_centre, const VxExtent& in_e, const Vec3f& in_side,
                      const Vec3f& in_up, const Vec3f& in_front, float& out_depth) {
  const Vec3f a = AbsLocal(in_pos, in_centre, in_side, in_up, in_front);
  // The comparisons are inclusive, so a point exactly on a face counts as inside with depth 0.
  if (a.x <= in_e.halfWidth && a.y <= in_e.halfHeight && a.z <= in_e.halfDepth) {
    const float dx = std::fabs(a.x - in_e.halfWidth), dy = std::fabs(a.y - in_e.halfHeight);
    const float dz = std::fabs(a.z - in_e.halfDepth);
    const float dyz = dy < dz ? dy : dz;
    out_depth = dx < dyz ? dx : dyz;
    return true;
  }
  out_depth = 0.0f;
  return false;
}

void GetBoxCorners(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                   const VxExtent& in_e, Vec3d out_corners[8]) {
  const Vec3f s = in_side * in_e.halfWidth, u = in_up * in_e.halfHeight, f = in_front * in_e.halfDepth;
  const Vec3d sd(s.x, s.y, s.z), ud(u.x, u.y, u.z), fd(f.x, f.y, f.z);
  // Signs of (side, front) around each face, the same rotation at -up and +up.
  static const int kRing[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  // Face 0, k 0 is the centre minus all three half-axis vectors.
  for (int face = 0; face < 2; ++face) {
    const double su = face ? 1.0 : -1.0;
    for (int k = 0; k < 4; ++k)
      out_corners[face * 4 + k] = in_centre + sd * (double)kRing[k][0] + ud * su + fd * (double)kRing[k][1];
  }
}

float CalculateOuterBoxSpread(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                              const VxExtent& in_extent, const Vec3d& in_pos, Vec3f& out_direction) {
  // The corners' directions two at a time (the widest pair: each unordered pair once).
  const Vec3f s = in_side * in_extent.halfWidth, u = in_up * in_extent.halfHeight, f = in_front * in_extent.halfDepth;
  const double c3[3] = {in_centre.x, in_centre.y, in_centre.z}, p3[3] = {in_pos.x, in_pos.y, in_pos.z};
  const double s3[3] = {s.x, s.y, s.z}, u3[3] = {u.x, u.y, u.z}, f3[3] = {f.x, f.y, f.z};
  double sum[3];
  // Cosine falls as the angle grows from 0 to pi, so the smallest dot product belongs to the
  // widest pair and a single arc cosine is enough.
  const double minDot = VXSIMD::BoxCornerDirections(c3, s3, u3, f3, p3, sum);
  const Vec3d mean = Vec3d(sum[0], sum[1], sum[2]) * (1.0 / 8.0);
  out_direction = Normalize3(Vec3f((float)mean.x, (float)mean.y, (float)mean.z));
  return ACos((float)minDot);
}

float CalculateInnerBoxSpread(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                              const VxExtent& in_extent, float in_width, const Vec3d& in_pos, Vec3f& out_direction) {
  out_direction = Vec3f(0.0f, 0.0f, 0.0f);
  // Written as a negation so that a NaN width also returns here; it also keeps the divisions by
  // in_width below away from zero.
  if (!(in_width > 0.0f)) return kTwoPi;
  const Vec3d d = in_pos - in_centre;
  const Vec3f df((float)d.x, (float)d.y, (float)d.z);
  const Vec3f* axes[3] = {&in_side, &in_up, &in_front};
  const float halves[3] = {in_extent.halfWidth, in_extent.halfHeight, in_extent.halfDepth};
  float minDist = FLT_MAX, weightSum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float p = df.Dot(*axes[i]);
    const float dist = halves[i] - std::fabs(p);
    if (dist < minDist) minDist = dist;
    // The weight is 1 on a face and fades to 0 at in_width from it: with half size 5, width 2 and
    // a projection of 4, the remaining distance is 1 and the weight 0.5.
    float t = dist / in_width;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float weight = 1.0f - t;
    out_direction = out_direction + *axes[i] * ((p > 0.0f ? -1.0f : 1.0f) * weight);
    weightSum += weight;
  }
  // The nearest face being closer than in_width means at least one weight is above zero, so the
  // division by weightSum is defined.
  if (minDist < in_width) {
    out_direction = Normalize3(out_direction * (1.0f / weightSum));
    // With width 2 and nearest face 0.5 away, f is 0.25 and the spread is 1.25 pi.
    const float f = minDist / in_width;
    return kPi * (1.0f - f) + kTwoPi * f;
  }
  return kTwoPi;
}

float CalculateBoxSpread(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                         const VxExtent& in_extent, float in_width, const Vec3d& in_pos, Vec3d& out_position) {
  const float dist = DistanceToBox(in_pos, in_centre, in_extent, in_side, in_up, in_front);
  Vec3f dir;
  const float spread = dist > 0.0f
                           ? CalculateOuterBoxSpread(in_side, in_up, in_front, in_centre, in_extent, in_pos, dir)
                           : CalculateInnerBoxSpread(in_side, in_up, in_front, in_centre, in_extent, in_width, in_pos, dir);
  // Inside the box the distance is 0, so the 0.01 floor sets the offset. Where the inner direction
  // is zero, the offset vanishes and out_position equals in_pos.
  const Vec3f offset = dir * (dist > 0.01f ? dist : 0.01f);
  out_position = in_pos + Vec3d(offset.x, offset.y, offset.z);
  return spread;
}

}  // namespace SpatialAudio
}  // namespace VX
