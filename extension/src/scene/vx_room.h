// VxRoom: an enclosed space of the level with its own reverb bus. Declared to spatial audio when
// the node enters the tree (oriented by its global transform) and removed when it leaves; the
// event and listener nodes whose sensing area (their direct Area3D child) overlaps the room are
// placed in it. Property changes reach the engine at the next entry. Main thread.
#pragma once

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/node_path.hpp>

class VxRoom : public godot::Area3D {
    GDCLASS(VxRoom, godot::Area3D)

public:
    VxRoom();
    void set_aux_bus(const godot::Dictionary &p_aux_bus) { aux_bus = p_aux_bus; }
    godot::Dictionary get_aux_bus() const { return aux_bus; }
    void set_reverb_level(float p_reverb_level) { reverb_level = p_reverb_level; }
    float get_reverb_level() const { return reverb_level; }
    void set_transmission_loss(float p_transmission_loss) { transmission_loss = p_transmission_loss; }
    float get_transmission_loss() const { return transmission_loss; }
    void set_associated_geometry(const godot::NodePath &p_associated_geometry) { associated_geometry = p_associated_geometry; }
    godot::NodePath get_associated_geometry() const { return associated_geometry; }
    void set_keep_registered(bool p_keep_registered) { keep_registered = p_keep_registered; }
    bool get_keep_registered() const { return keep_registered; }

    void _enter_tree() override;
    void _exit_tree() override;
    void _on_area_entered(godot::Area3D *p_area);
    void _on_area_exited(godot::Area3D *p_area);

protected:
    static void _bind_methods();

private:
    godot::Dictionary aux_bus;
    float reverb_level = 1.0f;
    float transmission_loss = 1.0f;
    godot::NodePath associated_geometry;
    bool keep_registered = true;
};
