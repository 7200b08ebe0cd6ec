// The four-lane segment-against-triangles test at the heart of every triangle query: a batch of
// up to four triangles, stored relative to the segment's origin, against the segment's direction.
// One source (VxTriangleBatch.inl) is built twice: on the platform's vector back-end for the
// engine and on the scalar back-end as the reference the tests compare it with.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace SpatialAudio {

// Up to four triangles, lane i one triangle: its corners (minus the segment's origin for the
// segment test) and its normal as stored. Each member holds rows, not records: row 0 the four
// lanes' x, row 1 their y, row 2 their z (row 3 unused), so that the kernels read each coordinate
// of the four lanes with one load. SetLane writes one lane's point.
struct alignas(16) VxTriangleBatch4 {
  static void SetLane(float (&out_rows)[4][4], VxUInt32 in_lane, float in_x, float in_y, float in_z) {
    out_rows[0][in_lane] = in_x;
    out_rows[1][in_lane] = in_y;
    out_rows[2][in_lane] = in_z;
  }
  float v0[4][4];
  float v1[4][4];
  float v2[4][4];
  float normal[4][4];
};

// Up to four edge receptors (parallelograms), one lane each: corner, unit normal, unit sides and
// their lengths.
struct alignas(16) VxReceptorBatch4 {
  float ox[4], oy[4], oz[4];
  float nx[4], ny[4], nz[4];
  float s1x[4], s1y[4], s1z[4];
  float s2x[4], s2y[4], s2z[4];
  float s1Length[4], s2Length[4];
};

// The lanes below in_uNumTri whose triangle the segment origin → origin + in_direction (x, y, z, 0)
// meets at 0 <= t <= in_minDistance, both windings, edges and corners included, with t in
// out_t[lane]; bit i for lane i. A normal perpendicular to the direction never hits. t is the
// plane distance times a reciprocal of the denominator taken from the platform's estimate with
// one Newton-Raphson step, not an exact division.
//
// ClosestPointsBatch4: per lane, the point of triangle (v0, v1, v2) nearest to in_point (x, y,
// z, 0), the corners given as they are (not relative to the point), by the triangle's Voronoi
// regions; the first matching region of vertex A, B, C, edge AB, AC, BC, face wins. The divisions
// are the same estimate with one step. The normals are not read.
//
// IntersectReceptorsBatch4: the lanes below in_uNum whose parallelogram the line origin + t unit
// direction crosses strictly inside, at t <= in_length (no lower bound: behind the origin counts),
// not parallel within 2^-23; the crossing points in out_x/y/z.
namespace TriangleBatchSimd {
int IntersectReceptorsBatch4(const VxReceptorBatch4& in_batch, VxUInt32 in_uNum, const float in_origin[4],
                             const float in_unitDirection[4], float in_length, float out_x[4], float out_y[4], float out_z[4]);
int IntersectBatch4(const VxTriangleBatch4& in_batch, VxUInt32 in_uNumTri, const float in_direction[4], float in_minDistance,
                    float out_t[4]);
void ClosestPointsBatch4(const VxTriangleBatch4& in_batch, const float in_point[4], float out_x[4], float out_y[4],
                         float out_z[4]);
}
namespace TriangleBatchScalar {
int IntersectReceptorsBatch4(const VxReceptorBatch4& in_batch, VxUInt32 in_uNum, const float in_origin[4],
                             const float in_unitDirection[4], float in_length, float out_x[4], float out_y[4], float out_z[4]);
int IntersectBatch4(const VxTriangleBatch4& in_batch, VxUInt32 in_uNumTri, const float in_direction[4], float in_minDistance,
                    float out_t[4]);
void ClosestPointsBatch4(const VxTriangleBatch4& in_batch, const float in_point[4], float out_x[4], float out_y[4],
                         float out_z[4]);
}

}  // namespace SpatialAudio
}  // namespace VX
