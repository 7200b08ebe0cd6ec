// Godot transforms in the engine's coordinates. Godot's forward is its local -Z and its Z axis
// points the other way from the engine's, so every vector that reaches the engine goes through
// vector3_to_vxvector exactly once: (x, y, z) becomes (x, y, -z). No unit scaling; distances stay
// in Godot units. Pure functions: no allocation, no lock, any thread.
#pragma once

#include <godot_cpp/variant/transform2d.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include "base/VxCommonTypes.h"

namespace vexlo {

// Which vector get_vxvector takes out of a Transform3D.
enum VectorType { POSITION = 0, FORWARD = 1, UP = 2 };

void vector3_to_vxvector(const godot::Vector3 &v, VxVector &out);
// The vector divided by its length; a vector of squared length exactly 0 gives (0, 0, 0).
godot::Vector3 normalised(const godot::Vector3 &v);
// POSITION: the origin; FORWARD: the normalised local Z axis negated; UP: the normalised local Y
// axis; each in engine axes. Another type leaves out unchanged.
void get_vxvector(const godot::Transform3D &transform, VxVector &out, int type);
// The position, front and top of a Transform3D, set into a zeroed world transform.
VxWorldTransform to_world_transform(const godot::Transform3D &transform);
// A 2D transform at a depth: position (origin.x, origin.y, z_depth), front the Y axis laid in the
// horizontal plane (yx, 0, yy) and normalised, top (0, top_y, 0); then the axis rule.
VxWorldTransform to_world_transform(const godot::Transform2D &transform, float z_depth, float top_y);

} // namespace vexlo
