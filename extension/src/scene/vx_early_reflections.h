// VxEarlyReflections: chooses the early-reflection aux bus and send volume of one emitter (the
// node at `game_object_path`, which should already be a registered game object). Applied once
// each time this node enters the tree. Main thread.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/node_path.hpp>

class VxEarlyReflections : public godot::Node {
    GDCLASS(VxEarlyReflections, godot::Node)

public:
    VxEarlyReflections();
    void set_aux_bus(const godot::Dictionary &p_aux_bus) { aux_bus = p_aux_bus; }
    godot::Dictionary get_aux_bus() const { return aux_bus; }
    void set_game_object_path(const godot::NodePath &p_game_object_path) { game_object_path = p_game_object_path; }
    godot::NodePath get_game_object_path() const { return game_object_path; }
    void set_volume(float p_volume) { volume = p_volume; }
    float get_volume() const { return volume; }

    void _enter_tree() override;

protected:
    static void _bind_methods();

private:
    godot::Dictionary aux_bus;
    godot::NodePath game_object_path;
    float volume = 1.0f;
};
