// The small shared records of the acoustic geometry: the float vector of a set's local frame, the
// image-source triangle, the edge receptor's parallelogram and the receptor itself. Plain data;
// nothing here allocates.
#pragma once

#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxGeometryMath.h"
#include "spatial/VxRTree.h"

typedef T3DVector<float> Vec3f;
typedef T3DVector<double> Vec3d;

constexpr VxUInt16 VX_INVALID_TRIANGLE = 0xFFFF;
// Colinearity tolerance of diffraction edges: 1 - |d0 · d1| below it.
constexpr float VX_SA_EPSILON = 0.001f;

class VxGeometrySet;
class VxImageSourcePlane;
class CVxDiffractionEdge;

// One triangle of a set in its local frame, with its unit normal normalize((B - A) x (C - A)).
struct alignas(16) VxImageSourceTriangle {
  Vec3f A, B, C;
  Vec3f normal;
  const VxGeometrySet* pSet = nullptr;   // back-pointer
  VxImageSourcePlane* pPlane = nullptr;  // borrowed; null until indexed

  // False (normal left zero) when the vertices span no area or are not finite.
  bool Init(const VxGeometrySet* in_pSet, const Vec3f& in_a, const Vec3f& in_b, const Vec3f& in_c);
  RTRect<float> Box() const {
    return RTRect<float>(VX::SpatialAudio::Min3(VX::SpatialAudio::Min3(A, B), C),
                         VX::SpatialAudio::Max3(VX::SpatialAudio::Max3(A, B), C));
  }
  // Through the set, or the default surface without one.
  const VxAcousticSurface& GetAcousticSurface() const;
  // Through the set, or 0xFFFF without one.
  VxUInt16 GetSurfIdx() const;
};

// Origin, two sides (unit vector and length each) and the unit normal of side1 x side2. The
// default is the unit square at the origin in the xy plane, facing -z.
struct Vx3DParallelogram {
  Vx3DParallelogram() {}
  Vx3DParallelogram(const Vec3f& in_origin, const Vec3f& in_side1, const Vec3f& in_side2) {
    Set(in_origin, in_side1, in_side2);
  }

  Vec3f origin{0.0f, 0.0f, 0.0f};
  Vec3f side1{1.0f, 0.0f, 0.0f};
  float side1Length = 1.0f;
  Vec3f side2{0.0f, 1.0f, 0.0f};
  float side2Length = 1.0f;
  Vec3f normal{0.0f, 0.0f, -1.0f};

  void Set(const Vec3f& in_origin, const Vec3f& in_side1, const Vec3f& in_side2);
  const Vec3f& GetOrigin() const { return origin; }
  const Vec3f& GetS1() const { return side1; }
  float GetS1Length() const { return side1Length; }
  const Vec3f& GetS2() const { return side2; }
  float GetS2Length() const { return side2Length; }
  const Vec3f& GetNormal() const { return normal; }
  Vec3f Side1() const { return side1 * side1Length; }
  Vec3f Side2() const { return side2 * side2Length; }
  // The box of its four corners.
  RTRect<float> Box() const;
  // Grows the box (not reset first) by the four corners.
  void GetAABB(TBoundingBox<float>& io_box) const;
};

// The shape through which rays find a diffraction edge.
struct alignas(16) VxEdgeReceptor {
  Vx3DParallelogram shape;
  CVxDiffractionEdge* pEdge = nullptr;  // borrowed from the set

  void SetShape(const Vx3DParallelogram& in_shape) { shape = in_shape; }
  const Vx3DParallelogram& GetShape() const { return shape; }
  void SetEdge(CVxDiffractionEdge* in_pEdge) { pEdge = in_pEdge; }
  CVxDiffractionEdge* GetEdge() const { return pEdge; }
};
