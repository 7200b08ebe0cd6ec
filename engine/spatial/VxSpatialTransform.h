// VX::SpatialAudio::Transform: where a geometry instance stands: rotation quaternion (w, x, y, z),
// f64 position and per-axis f32 scale, with the position and vector transforms between the
// instance's local frame (f32) and the world (f64). Plain values; nothing allocates.
#pragma once

#include "base/VxCommonTypes.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

struct VxQuaternion {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

  // The rotation of an orthonormal matrix m[row][col] (trace method).
  static VxQuaternion FromRotationMatrix(const float in_m[3][3]);
  Vec3f RotateVector(const Vec3f& in_v) const;
  Vec3f UnrotateVector(const Vec3f& in_v) const;
};

namespace VX {
namespace SpatialAudio {

// Which local axes the set's mesh uses for the instance's front, side and up: 0 = (side, up,
// front) as local (x, y, z); 1 = (front, side, up); 2 = (up, front, side).
enum VxFloorPlane { FloorPlane_XZ = 0, FloorPlane_XY = 1, FloorPlane_YZ = 2 };

struct Transform {
  VxQuaternion rotation;
  Vec3d position;
  Vec3f scale{1.0f, 1.0f, 1.0f};

  // Side = up x front; the rotation maps local axes to the world by the floor plane above.
  static Transform CreateFromVectors(const Vec3f& in_front, const Vec3f& in_up, const Vec3d& in_position,
                                     const Vec3f& in_scale, int in_floorPlane);

  // rotate(scale ⊙ p) + position.
  Vec3d TransformPosition(const Vec3f& in_p) const;
  Vec3d operator*(const Vec3f& in_p) const { return TransformPosition(in_p); }
  Vec3f TransformVector(const Vec3f& in_v) const;
  // (1 / scale) ⊙ unrotate(P - position), the difference taken in f64, then narrowed.
  Vec3f InverseTransformPosition(const Vec3d& in_p) const;
  Vec3f InverseTransformVector(const Vec3f& in_v) const;
};

}  // namespace SpatialAudio
}  // namespace VX
