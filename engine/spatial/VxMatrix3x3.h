// A 3 x 3 float matrix stored by columns (element (row, column) at column * 3 + row): what turns a
// virtual source's orientation with the bends of its path, and what the reflection plug-in's
// image sources carry. Header-only; nothing allocates.
#pragma once

#include <cmath>

#include "spatial/VxSpatialAudioGeometryTypes.h"

class VxMatrix3x3 {
 public:
  VxMatrix3x3() {
    for (float& v : m) v = 0.0f;
  }

  float& operator()(int in_row, int in_col) { return m[in_col * 3 + in_row]; }
  float operator()(int in_row, int in_col) const { return m[in_col * 3 + in_row]; }
  const float* Data() const { return m; }

  static void Diagonal(VxMatrix3x3& out, float in_d) {
    out = VxMatrix3x3();
    out(0, 0) = out(1, 1) = out(2, 2) = in_d;
  }
  // (i, j) = u_i * v_j.
  static void OuterProduct(VxMatrix3x3& out, const Vec3f& in_u, const Vec3f& in_v) {
    const float u[3] = {in_u.x, in_u.y, in_u.z};
    const float v[3] = {in_v.x, in_v.y, in_v.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out(i, j) = u[i] * v[j];
  }
  // The matrix of k x (): rows (0, -kz, ky), (kz, 0, -kx), (-ky, kx, 0).
  static void CrossProductMatrix(VxMatrix3x3& out, const Vec3f& in_k) {
    out = VxMatrix3x3();
    out(0, 1) = -in_k.z;
    out(0, 2) = in_k.y;
    out(1, 0) = in_k.z;
    out(1, 2) = -in_k.x;
    out(2, 0) = -in_k.y;
    out(2, 1) = in_k.x;
  }
  static void Add(VxMatrix3x3& out, const VxMatrix3x3& in_a, const VxMatrix3x3& in_b) {
    for (int i = 0; i < 9; ++i) out.m[i] = in_a.m[i] + in_b.m[i];
  }
  // The rotation by the angle of that sine and cosine about the unit axis (Rodrigues):
  // c I + (1 - c) (axis (x) axis) + [s axis]x.
  static void Rotation(VxMatrix3x3& out, float in_sin, float in_cos, const Vec3f& in_axis) {
    VxMatrix3x3 outer, cross;
    Diagonal(out, in_cos);
    OuterProduct(outer, in_axis, in_axis);
    outer *= 1.0f - in_cos;
    CrossProductMatrix(cross, in_axis * in_sin);
    out += outer;
    out += cross;
  }

  VxMatrix3x3& operator*=(float in_f) {
    for (float& v : m) v *= in_f;
    return *this;
  }
  VxMatrix3x3& operator+=(const VxMatrix3x3& in_b) {
    for (int i = 0; i < 9; ++i) m[i] += in_b.m[i];
    return *this;
  }
  // The matrix times the column vector.
  template <class T>
  T3DVector<T> operator*(const T3DVector<T>& in_v) const {
    return T3DVector<T>(T(m[0] * in_v.x + m[3] * in_v.y + m[6] * in_v.z), T(m[1] * in_v.x + m[4] * in_v.y + m[7] * in_v.z),
                        T(m[2] * in_v.x + m[5] * in_v.y + m[8] * in_v.z));
  }

 private:
  float m[9];
};
