// Small vector helpers of the acoustic geometry: componentwise min/max, length and normalisation
// over T3DVector, and TBoundingBox, an axis-aligned box that starts empty and grows by points.
// Header-only; nothing allocates.
#pragma once

#include <cmath>
#include <limits>

#include "panning/VxVBAP.h"  // T3DVector

namespace VX {
namespace SpatialAudio {

template <class T>
inline T3DVector<T> Min3(const T3DVector<T>& a, const T3DVector<T>& b) {
  return T3DVector<T>(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
template <class T>
inline T3DVector<T> Max3(const T3DVector<T>& a, const T3DVector<T>& b) {
  return T3DVector<T>(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
template <class T>
inline T3DVector<T> Mul3(const T3DVector<T>& a, const T3DVector<T>& b) {
  return T3DVector<T>(a.x * b.x, a.y * b.y, a.z * b.z);
}
template <class T>
inline T Length3(const T3DVector<T>& a) {
  return std::sqrt(a.Dot(a));
}
// The unit vector along a; a zero vector stays zero.
template <class T>
inline T3DVector<T> Normalize3(const T3DVector<T>& a) {
  T len = Length3(a);
  return len > T(0) ? a * (T(1) / len) : T3DVector<T>();
}

}  // namespace SpatialAudio
}  // namespace VX

// An axis-aligned box; empty (min at the largest value, max at its negative) until a point is added.
template <class T>
struct TBoundingBox {
  T3DVector<T> m_Min{std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};
  T3DVector<T> m_Max{-std::numeric_limits<T>::max(), -std::numeric_limits<T>::max(), -std::numeric_limits<T>::max()};

  bool IsEmpty() const { return m_Min.x > m_Max.x || m_Min.y > m_Max.y || m_Min.z > m_Max.z; }
  void Update(const T3DVector<T>& in_p) {
    m_Min = VX::SpatialAudio::Min3(m_Min, in_p);
    m_Max = VX::SpatialAudio::Max3(m_Max, in_p);
  }
};
