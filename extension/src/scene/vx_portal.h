// VxPortal: an opening between two rooms, sized by the box of its first child (a CollisionShape3D
// with a BoxShape3D). A new portal with no child gets a door-sized box child "Shape", in the editor
// too, owned by the edited scene's root so that it is saved with the scene. Declared to spatial
// audio when ready, again on set_portal() or a change of `enabled`; never removed by the node.
// A portal lets sound through from the start: `enabled` is true until the game closes it. Main
// thread.
#pragma once

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/vector3.hpp>

class VxPortal : public godot::Area3D {
    GDCLASS(VxPortal, godot::Area3D)

public:
    void set_front_room(const godot::NodePath &p_front_room) { front_room = p_front_room; }
    godot::NodePath get_front_room() const { return front_room; }
    void set_back_room(const godot::NodePath &p_back_room) { back_room = p_back_room; }
    godot::NodePath get_back_room() const { return back_room; }
    // Another value is stored and, at run time inside the tree, declared at once.
    void set_enabled(bool p_enabled);
    bool get_enabled() const { return enabled; }
    // The full size of the opening, taken from the box when ready.
    godot::Vector3 get_extent() const { return extent; }

    void _enter_tree() override;
    void _ready() override;
    // Declares the portal as it stands now (global transform, extent, rooms, enabled).
    void set_portal();

protected:
    static void _bind_methods();

private:
    godot::Vector3 extent;
    godot::NodePath front_room;
    godot::NodePath back_room;
    bool enabled = true;
    godot::Node *front_room_node = nullptr;
    godot::Node *back_room_node = nullptr;
    godot::CollisionShape3D *shape_node = nullptr;
    godot::BoxShape3D *box = nullptr;
};
