// Oriented-box geometry shared by rooms and portals: a box is a centre (world, double), three
// orthonormal axes side, up and front (float) and the half sizes along them (VxExtent). Local
// coordinates, distance and containment, the eight corners and the angle a box spreads over seen
// from a point. Pure functions: reentrant, nothing allocates.
#pragma once

#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

namespace VX {
namespace SpatialAudio {

// The arc cosine of the argument clamped to [-1, 1].
float ACos(float in_x);

Vec3f WorldToBoxLocal(const Vec3d& in_pos, const Vec3d& in_centre, const Vec3f& in_side, const Vec3f& in_up,
                      const Vec3f& in_front);
Vec3d BoxLocalToWorld(const Vec3d& in_local, const Vec3d& in_centre, const Vec3f& in_side, const Vec3f& in_up,
                      const Vec3f& in_front);
// Euclidean distance to the box; 0 on or inside it.
float DistanceToBox(const Vec3d& in_pos, const Vec3d& in_centre, const VxExtent& in_extent, const Vec3f& in_side,
                    const Vec3f& in_up, const Vec3f& in_front);
// True on or inside the box, with the depth below the nearest face (0 on a face, and outside).
bool BoxContainsPoint(const Vec3d& in_pos, const Vec3d& in_centre, const VxExtent& in_extent, const Vec3f& in_side,
                      const Vec3f& in_up, const Vec3f& in_front, float& out_depth);
// Corners 0-3 are the face at -up and 4-7 the face at +up, each in the order (-side, -front),
// (-side, +front), (+side, +front), (+side, -front).
void GetBoxCorners(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                   const VxExtent& in_extent, Vec3d out_corners[8]);
// Seen from outside: the widest angle between two corner directions (at most pi), and the
// corners' mean direction.
float CalculateOuterBoxSpread(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                              const VxExtent& in_extent, const Vec3d& in_pos, Vec3f& out_direction);
// Seen from inside: pi on a face, rising linearly to 2 pi at in_width from the nearest face (2 pi
// for a width of 0 or less), the direction pointing out through the near faces (zero deep inside).
float CalculateInnerBoxSpread(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                              const VxExtent& in_extent, float in_width, const Vec3d& in_pos, Vec3f& out_direction);
// Outer or inner spread as the point lies; out_position is a virtual source along the direction,
// at the distance to the box (at least 0.01).
float CalculateBoxSpread(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                         const VxExtent& in_extent, float in_width, const Vec3d& in_pos, Vec3d& out_position);

}  // namespace SpatialAudio
}  // namespace VX
