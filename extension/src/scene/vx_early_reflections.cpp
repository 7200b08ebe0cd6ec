#include "extension/src/scene/vx_early_reflections.h"

#include <godot_cpp/variant/utility_functions.hpp>

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_gdextension.h"

using namespace godot;

VxEarlyReflections::VxEarlyReflections() { aux_bus = vexlo_scene::authored_object(); }

void VxEarlyReflections::_enter_tree() {
    if (vexlo_scene::in_editor()) return;
    if (game_object_path.is_empty()) {
        UtilityFunctions::push_warning("GameObject NodePath in VxEarlyReflections is empty, id: ",
                                       String::num_int64((int64_t)get_instance_id()));
        return;
    }
    // A path to nowhere is reported by the lookup itself.
    Node *target = get_node<Node>(game_object_path);
    if (!target) return;
    Vexlo *vexlo = Vexlo::get_singleton();
    if (!vexlo) return;
    vexlo->set_early_reflections_aux_send(target, vexlo_scene::authored_id(aux_bus));
    vexlo->set_early_reflections_volume(target, volume);
}

void VxEarlyReflections::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_aux_bus", "aux_bus"), &VxEarlyReflections::set_aux_bus);
    ClassDB::bind_method(D_METHOD("get_aux_bus"), &VxEarlyReflections::get_aux_bus);
    ClassDB::bind_method(D_METHOD("set_game_object_path", "game_object_path"), &VxEarlyReflections::set_game_object_path);
    ClassDB::bind_method(D_METHOD("get_game_object_path"), &VxEarlyReflections::get_game_object_path);
    ClassDB::bind_method(D_METHOD("set_volume", "volume"), &VxEarlyReflections::set_volume);
    ClassDB::bind_method(D_METHOD("get_volume"), &VxEarlyReflections::get_volume);
    ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "aux_bus"), "set_aux_bus", "get_aux_bus");
    ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "game_object_path", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"),
                 "set_game_object_path", "get_game_object_path");
    ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "volume"), "set_volume", "get_volume");
}
