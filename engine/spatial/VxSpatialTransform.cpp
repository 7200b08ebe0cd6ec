/*
 * Turns perpendicular axes into a rotation quaternion and uses it to carry points and vectors
 * between an instance's local frame and the world. The forward transforms scale, then rotate, then
 * add the position for points; the inverse ones undo these steps in reverse order, so both sides
 * must change together. Nothing here normalises the quaternion, so the rotations rely on its being
 * of unit length.
 */
#include "spatial/VxSpatialTransform.h"

#include <cmath>

#include "base/VxAssert.h"

namespace {
bool IsFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

VxQuaternion VxQuaternion::FromRotationMatrix(const float m[3][3]) {
  VxQuaternion q;
  float t = m[0][0] + m[1][1] + m[2][2];
  // For a rotation the trace plus 1 is 4w², so s is 2w and r is 1/(4w); a positive trace keeps s
  // above 1.
  if (t > 0.0f) {
    float s = std::sqrt(t + 1.0f);
    q.w = s * 0.5f;
    float r = 0.5f / s;
    q.x = (m[2][1] - m[1][2]) * r;
    q.y = (m[0][2] - m[2][0]) * r;
    q.z = (m[1][0] - m[0][1]) * r;
    return q;
  }
  // Otherwise the largest diagonal element picks the component to divide by, which keeps s at 1 or
  // more for a rotation. A half turn about z, diagonal (-1, -1, 1), gives i = 2, s = 2, z = 1 and
  // w = 0.
  int i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  int j = (i + 1) % 3, k = (i + 2) % 3;
  float s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
  float r = s != 0.0f ? 0.5f / s : 0.0f;
  float v[3];
  v[i] = s * 0.5f;
  v[j] = (m[j][i] + m[i][j]) * r;
  v[k] = (m[k][i] + m[i][k]) * r;
  q.w = (m[k][j] - m[j][k]) * r;
  q.x = v[0];
  q.y = v[1];
  q.z = v[2];
  return q;
}

Vec3f VxQuaternion::RotateVector(const Vec3f& in_v) const {
  // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
  Vec3f u(x, y, z);
  Vec3f c = u.Cross(in_v);
  return in_v + c * (2.0f * w) + u.Cross(c) * 2.0f;
}

Vec3f VxQuaternion::UnrotateVector(const Vec3f& in_v) const {
  // The conjugate equals the inverse only for a unit quaternion.
  VxQuaternion inv;
  inv.w = w;
  inv.x = -x;
  inv.y = -y;
  inv.z = -z;
  return inv.RotateVector(in_v);
}

namespace VX {
namespace SpatialAudio {

Transform Transform::CreateFromVectors(const Vec3f& in_front, const Vec3f& in_up, const Vec3d& in_position,
                                       const Vec3f& in_scale, int in_floorPlane) {
  VX_ASSERT(IsFinite(in_position) && IsFinite(in_scale));
  Transform tr;
  tr.position = in_position;
  tr.scale = in_scale;
  Vec3f side = in_up.Cross(in_front);
  const Vec3f* cols[3];
  // The cases are cyclic shifts of one order, so unit, perpendicular front and up give a proper
  // rotation; swapping two columns would give a reflection, which no quaternion can express.
  switch (in_floorPlane) {
    case FloorPlane_XZ: cols[0] = &side; cols[1] = &in_up; cols[2] = &in_front; break;
    case FloorPlane_XY: cols[0] = &in_front; cols[1] = &side; cols[2] = &in_up; break;
    case FloorPlane_YZ: cols[0] = &in_up; cols[1] = &in_front; cols[2] = &side; break;
    default: VX_ASSERT(false); return tr;
  }
  float m[3][3];
  for (int c = 0; c < 3; ++c) {
    m[0][c] = cols[c]->x;
    m[1][c] = cols[c]->y;
    m[2][c] = cols[c]->z;
  }
  tr.rotation = VxQuaternion::FromRotationMatrix(m);
  return tr;
}

Vec3d Transform::TransformPosition(const Vec3f& in_p) const {
  Vec3f r = rotation.RotateVector(Mul3(scale, in_p));
  Vec3d res(position.x + r.x, position.y + r.y, position.z + r.z);
  VX_ASSERT(IsFinite(res));
  return res;
}

Vec3f Transform::TransformVector(const Vec3f& in_v) const {
  Vec3f res = rotation.RotateVector(Mul3(scale, in_v));
  VX_ASSERT(IsFinite(res));
  return res;
}

Vec3f Transform::InverseTransformPosition(const Vec3d& in_p) const {
  // Subtracting before narrowing keeps small offsets far from the origin: near 1e8 an f32 steps by
  // 8.
  Vec3d d = in_p - position;
  Vec3f u = rotation.UnrotateVector(Vec3f((float)d.x, (float)d.y, (float)d.z));
  // Requires every scale component to be non-zero.
  Vec3f res(u.x / scale.x, u.y / scale.y, u.z / scale.z);
  VX_ASSERT(IsFinite(res));
  return res;
}

Vec3f Transform::InverseTransformVector(const Vec3f& in_v) const {
  Vec3f u = rotation.UnrotateVector(in_v);
  Vec3f res(u.x / scale.x, u.y / scale.y, u.z / scale.z);
  VX_ASSERT(IsFinite(res));
  return res;
}

}  // namespace SpatialAudio
}  // namespace VX
