#include "extension/src/scene/vx_room.h"

#include "extension/src/scene/vx_geometry.h"
#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_gdextension.h"

using namespace godot;

namespace {

// The event or listener node an area senses for (its parent), or null for any other area.
Node *sensing_node(Area3D *p_area) {
    Node *parent = p_area ? p_area->get_parent() : nullptr;
    if (!parent) return nullptr;
    const String cls = parent->get_class();
    return (cls == "VxEvent3D" || cls == "VxListener3D") ? parent : nullptr;
}

} // namespace

VxRoom::VxRoom() { aux_bus = vexlo_scene::authored_object(); }

void VxRoom::_enter_tree() {
    if (vexlo_scene::in_editor()) return;
    VxGeometry *geometry = nullptr;
    if (!associated_geometry.is_empty()) geometry = Object::cast_to<VxGeometry>(get_node_or_null(associated_geometry));
    const Basis basis = get_global_transform().orthonormalized().basis;
    if (Vexlo *vexlo = Vexlo::get_singleton()) {
        // The room's front is its local Z axis as it stands in the world, its up the local Y.
        // The room is described by the geometry's instance (the set's node names the set, not an
        // instance), the one the geometry node sends when it enters.
        vexlo->set_room(this, vexlo_scene::authored_id(aux_bus), reverb_level, transmission_loss, basis.get_column(2),
                        basis.get_column(1), keep_registered, geometry ? geometry->instance_object_for_room() : nullptr);
    }
    // Connected with or without the singleton.
    vexlo_scene::connect_area_signals(this);
}

void VxRoom::_exit_tree() {
    if (vexlo_scene::in_editor()) return;
    if (Vexlo *vexlo = Vexlo::get_singleton()) vexlo->remove_room(this);
}

void VxRoom::_on_area_entered(Area3D *p_area) {
    Node *node = sensing_node(p_area);
    if (!node) return;
    if (Vexlo *vexlo = Vexlo::get_singleton()) vexlo->set_game_object_in_room(node, this);
}

void VxRoom::_on_area_exited(Area3D *p_area) {
    Node *node = sensing_node(p_area);
    if (!node) return;
    if (Vexlo *vexlo = Vexlo::get_singleton()) vexlo->remove_game_object_from_room(node);
}

void VxRoom::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_aux_bus", "aux_bus"), &VxRoom::set_aux_bus);
    ClassDB::bind_method(D_METHOD("get_aux_bus"), &VxRoom::get_aux_bus);
    ClassDB::bind_method(D_METHOD("set_reverb_level", "reverb_level"), &VxRoom::set_reverb_level);
    ClassDB::bind_method(D_METHOD("get_reverb_level"), &VxRoom::get_reverb_level);
    ClassDB::bind_method(D_METHOD("set_transmission_loss", "transmission_loss"), &VxRoom::set_transmission_loss);
    ClassDB::bind_method(D_METHOD("get_transmission_loss"), &VxRoom::get_transmission_loss);
    ClassDB::bind_method(D_METHOD("set_associated_geometry", "associated_geometry"), &VxRoom::set_associated_geometry);
    ClassDB::bind_method(D_METHOD("get_associated_geometry"), &VxRoom::get_associated_geometry);
    ClassDB::bind_method(D_METHOD("set_keep_registered", "keep_registered"), &VxRoom::set_keep_registered);
    ClassDB::bind_method(D_METHOD("get_keep_registered"), &VxRoom::get_keep_registered);
    ClassDB::bind_method(D_METHOD("_on_area_entered", "area"), &VxRoom::_on_area_entered);
    ClassDB::bind_method(D_METHOD("_on_area_exited", "area"), &VxRoom::_on_area_exited);
    ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "aux_bus"), "set_aux_bus", "get_aux_bus");
    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "reverb_level"), "set_reverb_level", "get_reverb_level");
    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "transmission_loss"), "set_transmission_loss", "get_transmission_loss");
    ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "associated_geometry", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "VxGeometry"),
                 "set_associated_geometry", "get_associated_geometry");
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "keep_registered"), "set_keep_registered", "get_keep_registered");
}
