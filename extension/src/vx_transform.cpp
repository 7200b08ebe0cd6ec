/*
 * Builds the engine's world transforms from Godot's 3D and 2D ones. Both to_world_transform
 * overloads collect position, front and top as VxVector, then widen only the position to 64 bits
 * for Set. Directions are normalised in Godot axes first; vector3_to_vxvector converts them last.
 */
#include "extension/src/vx_transform.h"

#include <cmath>

using godot::Vector3;

namespace vexlo {

void vector3_to_vxvector(const Vector3 &v, VxVector &out) {
    out.X = v.x;
    out.Y = v.y;
    out.Z = -v.z;
}

Vector3 normalised(const Vector3 &v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    // Dividing by a zero length would give NaN. Tiny vectors end here too: a component of 1e-30
    // squares to 0 in float.
    if (squared == 0.0f) return Vector3(0, 0, 0);
    const float length = std::sqrt(squared);
    return Vector3(v.x / length, v.y / length, v.z / length);
}

void get_vxvector(const godot::Transform3D &transform, VxVector &out, int type) {
    const godot::Basis &b = transform.basis;
    switch (type) {
    case POSITION: vector3_to_vxvector(transform.origin, out); break;
    case FORWARD: {
        // Basis stores rows, so an axis is a column read across them. Identity gives z (0, 0, 1),
        // negated (0, 0, -1), and (0, 0, 1) in engine axes.
        const Vector3 z = normalised(Vector3(b.rows[0][2], b.rows[1][2], b.rows[2][2]));
        vector3_to_vxvector(Vector3(-z.x, -z.y, -z.z), out);
        break;
    }
    case UP: vector3_to_vxvector(normalised(Vector3(b.rows[0][1], b.rows[1][1], b.rows[2][1])), out); break;
    default: break;
    }
}

VxWorldTransform to_world_transform(const godot::Transform3D &transform) {
    VxVector position, front, top;
    get_vxvector(transform, position, POSITION);
    get_vxvector(transform, front, FORWARD);
    get_vxvector(transform, top, UP);
    VxWorldTransform out;
    out.Set(ConvertVxVectorToVxVector64(position), front, top);
    return out;
}

VxWorldTransform to_world_transform(const godot::Transform2D &transform, float z_depth, float top_y) {
    const godot::Vector2 origin = transform.columns[2], y_axis = transform.columns[1];
    VxVector position, front, top;
    vector3_to_vxvector(Vector3(origin.x, origin.y, z_depth), position);
    // Unrotated, y_axis is (0, 1), so front becomes (0, 0, -1). Its Y stays 0, which keeps it
    // perpendicular to top.
    vector3_to_vxvector(normalised(Vector3(y_axis.x, 0, y_axis.y)), front);
    vector3_to_vxvector(Vector3(0, top_y, 0), top);
    VxWorldTransform out;
    out.Set(ConvertVxVectorToVxVector64(position), front, top);
    return out;
}

} // namespace vexlo
