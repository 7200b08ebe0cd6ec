#include "extension/src/scene/vx_environment.h"

#include <algorithm>

#include <godot_cpp/variant/callable.hpp>

#include "extension/src/scene/vx_event.h"
#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_gdextension.h"

using namespace godot;

namespace {

// The environment data of the event node an area senses for, or null.
VxEnvironmentData *sensing_data(Area3D *p_area) {
    if (!p_area) return nullptr;
    Node *parent = p_area->get_parent();
    if (!parent || parent->get_class() != "VxEvent3D") return nullptr;
    VxEvent3D *event = static_cast<VxEvent3D *>(parent);
    return event->get_is_environment_aware() ? event->get_environment_data() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- VxEnvironment

VxEnvironment::VxEnvironment() { aux_bus = vexlo_scene::authored_object(); }

void VxEnvironment::_enter_tree() {
    if (vexlo_scene::in_editor()) return;
    vexlo_scene::connect_area_signals(this);
}

void VxEnvironment::_on_area_entered(Area3D *p_area) {
    if (VxEnvironmentData *data = sensing_data(p_area)) data->add_environment(this);
}

void VxEnvironment::_on_area_exited(Area3D *p_area) {
    if (VxEnvironmentData *data = sensing_data(p_area)) data->remove_environment(this);
}

void VxEnvironment::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_aux_bus", "aux_bus"), &VxEnvironment::set_aux_bus);
    ClassDB::bind_method(D_METHOD("get_aux_bus"), &VxEnvironment::get_aux_bus);
    ClassDB::bind_method(D_METHOD("set_priority", "priority"), &VxEnvironment::set_priority);
    ClassDB::bind_method(D_METHOD("get_priority"), &VxEnvironment::get_priority);
    ClassDB::bind_method(D_METHOD("_on_area_entered", "area"), &VxEnvironment::_on_area_entered);
    ClassDB::bind_method(D_METHOD("_on_area_exited", "area"), &VxEnvironment::_on_area_exited);
    ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "aux_bus"), "set_aux_bus", "get_aux_bus");
    ADD_PROPERTY(PropertyInfo(Variant::INT, "priority"), "set_priority", "get_priority");
}

// ---------------------------------------------------------------- the sends

void VxAuxArrayData::set_values(Object *p_node) const {
    if (Vexlo *vexlo = Vexlo::get_singleton())
        vexlo->set_game_object_aux_send_values(p_node, aux_array, static_cast<uint32_t>(aux_array.size()));
}

// ---------------------------------------------------------------- VxEnvironmentData

bool VxEnvironmentData::compare_by_priority(Object *p_a, Object *p_b) const {
    const VxEnvironment *a = Object::cast_to<VxEnvironment>(p_a), *b = Object::cast_to<VxEnvironment>(p_b);
    if (!a || !b) return false;
    return a->get_priority() < b->get_priority();
}

void VxEnvironmentData::add_environment(VxEnvironment *p_environment) {
    if (!p_environment) return;
    // The first place whose environment is not less than the new one: before equal priorities.
    const auto at = std::lower_bound(environments.begin(), environments.end(), p_environment,
                                     [this](VxEnvironment *a, VxEnvironment *b) { return compare_by_priority(a, b); });
    environments.insert(at, p_environment);
    is_dirty = true;
}

void VxEnvironmentData::remove_environment(VxEnvironment *p_environment) {
    if (!p_environment) return;
    const auto at = std::find(environments.begin(), environments.end(), p_environment);
    if (at == environments.end()) return;
    environments.erase(at);
    is_dirty = true;
}

void VxEnvironmentData::update_aux_send(Object *p_node, const Vector3 &p_position) {
    if (!is_dirty && p_position == last_position) return;
    aux_array_data.aux_array.clear();
    if (!environments.empty()) {
        Dictionary send;
        send["aux_bus_id"] = static_cast<int64_t>(vexlo_scene::authored_id(environments.front()->get_aux_bus()));
        send["control_value"] = 1.0;
        aux_array_data.aux_array.push_back(send);
    }
    aux_array_data.set_values(p_node);
    last_position = p_position;
    is_dirty = false;
}

void VxEnvironmentData::_bind_methods() {
    ClassDB::bind_method(D_METHOD("compare_by_priority", "a", "b"), &VxEnvironmentData::compare_by_priority);
}
