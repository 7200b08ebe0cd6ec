// Vectors and world transforms: the plain geometric records that cross the engine's public
// interface (positions, orientations, spatial-audio parameters). Value types; never allocate.
#pragma once

#include "base/VxTypes.h"

// Three single-precision components; zero by default.
struct VxVector {
  VxReal32 X = 0.0f;
  VxReal32 Y = 0.0f;
  VxReal32 Z = 0.0f;

  VxVector operator*(VxReal32 in_fScale) const { return VxVector{X * in_fScale, Y * in_fScale, Z * in_fScale}; }
  VxVector operator+(const VxVector& in_b) const { return VxVector{X + in_b.X, Y + in_b.Y, Z + in_b.Z}; }
  VxVector& Zero() {
    X = Y = Z = 0.0f;
    return *this;
  }
};

// Three double-precision components (world positions); zero by default.
struct VxVector64 {
  VxReal64 X = 0.0;
  VxReal64 Y = 0.0;
  VxReal64 Z = 0.0;

  VxVector64 operator+(const VxVector64& in_b) const { return VxVector64{X + in_b.X, Y + in_b.Y, Z + in_b.Z}; }
  VxVector64 operator-(const VxVector64& in_b) const { return VxVector64{X - in_b.X, Y - in_b.Y, Z - in_b.Z}; }
};

// Widens each component.
inline VxVector64 ConvertVxVectorToVxVector64(const VxVector& in_v) {
  return VxVector64{static_cast<VxReal64>(in_v.X), static_cast<VxReal64>(in_v.Y), static_cast<VxReal64>(in_v.Z)};
}

// A position with its front and top orientation. The setters copy: they neither normalise nor
// validate (VxMath::IsTransformValid checks a transform). Default: the origin facing +Z, top +Y.
class VxWorldTransform {
 public:
  VxWorldTransform() : m_orientationFront{0.0f, 0.0f, 1.0f}, m_orientationTop{0.0f, 1.0f, 0.0f}, m_position{} {}

  const VxVector& OrientationFront() const { return m_orientationFront; }
  const VxVector& OrientationTop() const { return m_orientationTop; }
  const VxVector64& Position() const { return m_position; }

  void Set(const VxVector64& in_position, const VxVector& in_orientationFront, const VxVector& in_orientationTop) {
    m_position = in_position;
    m_orientationFront = in_orientationFront;
    m_orientationTop = in_orientationTop;
  }
  void Set(VxReal64 in_positionX, VxReal64 in_positionY, VxReal64 in_positionZ, VxReal32 in_frontX, VxReal32 in_frontY,
           VxReal32 in_frontZ, VxReal32 in_topX, VxReal32 in_topY, VxReal32 in_topZ) {
    m_position = VxVector64{in_positionX, in_positionY, in_positionZ};
    SetOrientation(in_frontX, in_frontY, in_frontZ, in_topX, in_topY, in_topZ);
  }
  void SetPosition(const VxVector64& in_position) { m_position = in_position; }
  void SetPosition(VxReal64 in_x, VxReal64 in_y, VxReal64 in_z) { m_position = VxVector64{in_x, in_y, in_z}; }
  void SetOrientation(const VxVector& in_orientationFront, const VxVector& in_orientationTop) {
    m_orientationFront = in_orientationFront;
    m_orientationTop = in_orientationTop;
  }
  void SetOrientation(VxReal32 in_frontX, VxReal32 in_frontY, VxReal32 in_frontZ, VxReal32 in_topX, VxReal32 in_topY,
                      VxReal32 in_topZ) {
    m_orientationFront = VxVector{in_frontX, in_frontY, in_frontZ};
    m_orientationTop = VxVector{in_topX, in_topY, in_topZ};
  }

 private:
  VxVector m_orientationFront;
  VxVector m_orientationTop;
  VxVector64 m_position;
};

static_assert(sizeof(VxVector) == 12, "three floats");
static_assert(sizeof(VxVector64) == 24, "three doubles");
static_assert(sizeof(VxWorldTransform) == 48, "front, top, position");
