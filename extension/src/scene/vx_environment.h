// Environments: zones of the level whose reverb is an aux bus. A VxEnvironment is an Area3D with
// its bus and priority; an environment-aware VxEvent3D senses the zones it stands in through an
// Area3D child of its own, keeps them in a VxEnvironmentData sorted by priority, and each frame
// that something changed sends the winner's bus as its one aux send. Main thread.
#pragma once

#include <vector>

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector3.hpp>

class VxEnvironment : public godot::Area3D {
    GDCLASS(VxEnvironment, godot::Area3D)

public:
    VxEnvironment();
    void set_aux_bus(const godot::Dictionary &p_aux_bus) { aux_bus = p_aux_bus; }
    godot::Dictionary get_aux_bus() const { return aux_bus; }
    void set_priority(int64_t p_priority) { priority = p_priority; }
    int64_t get_priority() const { return priority; }

    // Outside the editor, listens to its own area_entered and area_exited.
    void _enter_tree() override;
    // An area whose parent is an environment-aware VxEvent3D (with its data) adds or removes
    // this environment there; any other area is ignored.
    void _on_area_entered(godot::Area3D *p_area);
    void _on_area_exited(godot::Area3D *p_area);

protected:
    static void _bind_methods();

private:
    godot::Dictionary aux_bus;
    int64_t priority = 0;
};

// The aux sends last computed: one Dictionary per send ("aux_bus_id", "control_value").
struct VxAuxArrayData {
    godot::Array aux_array;
    // Hands the sends to the engine through the singleton; nothing without it.
    void set_values(godot::Object *p_node) const;
};

// Owned by its event node from its entry into the tree to its exit.
class VxEnvironmentData : public godot::Object {
    GDCLASS(VxEnvironmentData, godot::Object)

public:
    // Ascending priority; a new one goes before those of equal priority. Borrowed: an environment
    // leaves through area_exited, which it also emits when it leaves the tree or is freed.
    const std::vector<VxEnvironment *> &get_environments() const { return environments; }
    const VxAuxArrayData &get_aux_array_data() const { return aux_array_data; }
    bool get_is_dirty() const { return is_dirty; }

    void add_environment(VxEnvironment *p_environment);
    void remove_environment(VxEnvironment *p_environment);
    // Less-than by priority; equal priorities give false.
    bool compare_by_priority(godot::Object *p_a, godot::Object *p_b) const;
    // Sends when the list changed or the node moved (an exact comparison, the one cost of a still
    // node); the winner alone gives a send, and an empty list sends zero entries.
    void update_aux_send(godot::Object *p_node, const godot::Vector3 &p_position);

protected:
    static void _bind_methods();

private:
    std::vector<VxEnvironment *> environments;
    VxAuxArrayData aux_array_data;
    godot::Vector3 last_position;
    bool is_dirty = false;
};
