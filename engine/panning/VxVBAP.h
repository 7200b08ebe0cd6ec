// The VBAP map: a precomputed triangulation of a speaker layout with height for three-dimensional
// vector-base amplitude panning, and VxVBAP, the thin facade that creates, uses and frees maps.
//
// Map frame: x front, y left, z up. A map is built once per layout (allocates: the vertex array
// through the plug-in allocator given to Allocate, both lists in category 5), then only read;
// the gain functions allocate nothing and take no lock.
#pragma once

#include "panning/VxPanSimd.h"

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"

// Radius, azimuth (radians, positive to the left), elevation (radians, positive up).
struct VxSphericalCoord {
  VxReal32 r;
  VxReal32 theta;  // azimuth
  VxReal32 phi;    // elevation
};

template <class T>
struct T3DVector {
  T x = 0, y = 0, z = 0;
  T3DVector() {}
  T3DVector(T in_x, T in_y, T in_z) : x(in_x), y(in_y), z(in_z) {}
  T Dot(const T3DVector& in_b) const { return x * in_b.x + y * in_b.y + z * in_b.z; }
  T3DVector operator+(const T3DVector& in_b) const { return T3DVector(x + in_b.x, y + in_b.y, z + in_b.z); }
  T3DVector operator-(const T3DVector& in_b) const { return T3DVector(x - in_b.x, y - in_b.y, z - in_b.z); }
  T3DVector operator*(T in_f) const { return T3DVector(x * in_f, y * in_f, z * in_f); }
  T3DVector Cross(const T3DVector& in_b) const {
    return T3DVector(y * in_b.z - z * in_b.y, z * in_b.x - x * in_b.z, x * in_b.y - y * in_b.x);
  }
  // Exact trigonometry.
  static T3DVector SphericalToCartesian(T in_az, T in_el);
  T3DVector Rotate180X_90Y() const { return T3DVector(-x, z, -y); }
  static T Determinant(const T3DVector& a, const T3DVector& b, const T3DVector& c) {
    return a.x * b.y * c.z + a.y * b.z * c.x + a.z * b.x * c.y - a.z * b.y * c.x - a.y * b.x * c.z - a.x * b.z * c.y;
  }
  bool IsAllPositive() const { return x >= -0.00001f && y >= -0.00001f && z >= -0.00001f; }
};

struct Vx2DVector {
  VxReal32 x = 0, y = 0;
  Vx2DVector() {}
  Vx2DVector(VxReal32 in_x, VxReal32 in_y) : x(in_x), y(in_y) {}
  // One step of wrapping each: azimuth into [-pi, pi], elevation into [-pi/2, pi/2].
  void NormalizeSpherical();
  // (azimuth, elevation) of a vector (asserts a non-zero length).
  void CartesianToSpherical(const T3DVector<VxReal32>& in_v);
  bool IsAllPositive() const { return x >= -0.00001f && y >= -0.00001f; }
};

// The same formula as SphericalToCartesian with the fast sine and cosine.
T3DVector<VxReal32> FastSphericalToCartesian(VxReal32 in_az, VxReal32 in_el);

struct VxVBAPTriplet {
  VxInt32 idx[3];
  T3DVector<VxReal32> centroid;
  VxReal32 fMinDot;
  VxReal32 m[9];  // element (row, column) at 3 × column + row
};

// Four triplets (or pairs) side by side for the one-direction four-wide search: row r holds one
// coefficient of the four (0-2 centroid, 3 the least dot, 4-12 the matrix m[0..8]).
struct VxVBAPLanes {
  VxReal32 v[13][4];
  VxInt32 idx[3][4];
  VxUInt32 uNumLanes;  // 1 to 4 used lanes
};

class VxVBAPMap {
 public:
  VxVBAPMap() {}
  ~VxVBAPMap() {}
  // Reserves both lists and allocates the vertex array; VX_InsufficientMemory (all released)
  // when the vertex array cannot be had.
  VXRESULT Allocate(VX::IVxPluginMemAlloc* in_pAlloc, VxUInt32 in_uNumSpeakers);
  void Term(VX::IVxPluginMemAlloc* in_pAlloc);
  void PointsToVBAPMap(const VxSphericalCoord* in_pSpeakers, VxUInt32 in_NbPoints);

  void ComputeVBAP(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxUInt32 in_uNumChannels, VxReal32* out_pGains) const;
  void ComputeVBAPSquared(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxUInt32 in_uNumChannels, VxReal32* out_pPower) const;
  void ComputeVBAPSquared(VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxUInt32 in_uNumChannels, VxReal32* out_pPower) const;
  // ComputeVBAPSquared of four cartesian directions at once (xs, ys, zs: four each); the powers
  // of direction k go to out_pPower + k × in_uStride. Same values as the one-direction form.
  void ComputeVBAPSquared4(const VxReal32* in_xs, const VxReal32* in_ys, const VxReal32* in_zs, VxUInt32 in_uNumChannels,
                           VxReal32* out_pPower, VxUInt32 in_uStride) const;
  // The powers of four cartesian directions (one per lane) added to io_pAcc[channel], four
  // partial sums per channel whose lanes add up to the one-direction powers. No-op when the
  // output has fewer channels than the map's speakers.
  void AccumulateVBAPSquared4(VxPanSimd::V4 in_x, VxPanSimd::V4 in_y, VxPanSimd::V4 in_z, VxUInt32 in_uNumChannels,
                              VxPanSimd::V4* io_pAcc) const;
  // The cartesian ComputeVBAPSquared with the triangle (or pair) search four entries at a time:
  // the same powers within rounding, added in the same order.
  void ComputeVBAPSquaredSIMD(VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxUInt32 in_uNumChannels,
                              VxReal32* out_pPower) const;
  // Its core: the powers times in_fWeight added to io_pPower[remap[channel]] (remap null: the
  // channel itself). Above the horizon the direction is taken as (x, y, z) × in_fInvLength, so a
  // caller that knows the length (or has a unit vector) gives it. No-op when the output has fewer
  // channels than the map's speakers.
  void AccumulateVBAPSquaredSIMD(VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxReal32 in_fInvLength,
                                 VxUInt32 in_uNumChannels, VxReal32 in_fWeight, const VxUInt8* in_pRemap,
                                 VxReal32* io_pPower) const;
  static void NormalizePreSquaredGain(VxUInt32 in_uNumChannels, VxReal32* io_pGains);

  VxInt32 NumVertices() const { return m_VerticesCount; }
  VxUInt32 NumTriplets() const { return m_VBAPSlicesHull.Length(); }
  VxUInt32 NumPairs() const { return m_VBAPSlicesHullBelow.Length(); }
  const VxVBAPTriplet& Triplet(VxUInt32 i) const { return m_VBAPSlicesHull[i]; }
  const VxVBAPTriplet& Pair(VxUInt32 i) const { return m_VBAPSlicesHullBelow[i]; }

  // Geometry helpers (exposed for tests).
  static bool ArePointsCCW(const Vx2DVector& a, const Vx2DVector& b, const Vx2DVector& c);
  static bool IsPointInCircle(const Vx2DVector& a, const Vx2DVector& b, const Vx2DVector& c, const Vx2DVector& m);
  static bool IsPointInTriangle(const Vx2DVector& p, const Vx2DVector& a, const Vx2DVector& b, const Vx2DVector& c);
  static VxReal32 DotProduct(const T3DVector<VxReal32>& a, const T3DVector<VxReal32>& b) { return a.Dot(b); }

 private:
  typedef VxArray<VxVBAPTriplet, const VxVBAPTriplet&, VxArrayAllocatorNoAlign<VxMemID_Processing>> TripletList;
  typedef VxArray<VxVBAPLanes, const VxVBAPLanes&, VxArrayAllocatorNoAlign<VxMemID_Processing>> LanesList;
  // The lane copies of both lists (category 5); false when they could not all be had, and the
  // four-wide search then falls back to the one-entry one.
  bool BuildLanes(const TripletList& in_list, LanesList& out_lanes);
  void RunTriangulation(const Vx2DVector* in_pProj);
  bool FindPointInTriangle(const Vx2DVector* in_pProj, VxInt32 i, VxInt32 j, VxInt32 k) const;
  static bool TriangleExistsInList(const TripletList& in_list, VxInt32 i, VxInt32 j, VxInt32 k);
  void ComputeVBAP3D(const T3DVector<VxReal32>& in_v, VxReal32* io_pPower) const;
  void ComputeVBAP2D(VxReal32 in_x, VxReal32 in_y, VxReal32* io_pPower) const;

  VxInt32 m_VerticesCount = 0;
  TripletList m_VBAPSlicesHull;
  TripletList m_VBAPSlicesHullBelow;
  LanesList m_hullLanes;
  LanesList m_belowLanes;
  bool m_bLanes = false;
  T3DVector<VxReal32>* m_pVertices = nullptr;  // owns, through the allocator given to Allocate
};

// Creates, uses and frees maps; every map of one caller goes through one allocator.
struct VxVBAP {
  // Allocates and builds a map; out_map is null when memory is short. Allocates.
  static void PushVertices(VX::IVxPluginMemAlloc* in_pAlloc, const VxSphericalCoord* in_pSpeakers,
                           VxUInt32 in_uNumSpeakers, void*& out_map);
  static VxVBAPMap* AllocateVBAPMap(VX::IVxPluginMemAlloc* in_pAlloc, VxUInt32 in_uNumSpeakers);
  static void Term(VX::IVxPluginMemAlloc* in_pAlloc, void* in_pPannerData);
  static void ComputeVBAP(void* in_pMap, VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxUInt32 in_uNumChannels,
                          VxReal32* out_pGains);
  static void ComputeVBAPSquared(void* in_pMap, VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxUInt32 in_uNumChannels,
                                 VxReal32* out_pPowers);
};
