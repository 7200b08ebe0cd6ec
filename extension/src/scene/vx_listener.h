// The listener nodes: VxListener3D (a Node3D) and VxListener2D (a Node2D) put the engine's
// listener at a place in the scene. Each registers itself as the default listener when it enters
// the tree (the last one entered is the default) and sends its position every frame; it stays
// registered after it leaves. Main thread.
#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/class_db.hpp>

class VxListener3D : public godot::Node3D {
    GDCLASS(VxListener3D, godot::Node3D)

public:
    // Read on entry into the tree only.
    void set_is_spatial(bool p_is_spatial) { is_spatial = p_is_spatial; }
    bool get_is_spatial() const { return is_spatial; }

    void _enter_tree() override;
    void _process(double p_delta) override;

protected:
    static void _bind_methods();

private:
    bool is_spatial = false;
};

class VxListener2D : public godot::Node2D {
    GDCLASS(VxListener2D, godot::Node2D)

public:
    void _enter_tree() override;
    void _process(double p_delta) override;

protected:
    static void _bind_methods() {}
};
