#include "extension/src/scene/vx_switch.h"

#include <godot_cpp/variant/utility_functions.hpp>

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_gdextension.h"
#include "soundengine/VxSoundEngine.h"

using namespace godot;

VxSwitch::VxSwitch() {
    switch_group = vexlo_scene::authored_object();
    switch_value = vexlo_scene::authored_object();
}

void VxSwitch::handle_game_event(VxUtils::GameEvent p_game_event) {
    if (vexlo_scene::in_editor()) return;
    if (p_game_event == trigger_on) set_switch();
}

void VxSwitch::set_switch() {
    if (vx_event.is_empty()) {
        UtilityFunctions::push_warning("[Vexlo] VxEvent NodePath in VxSwitch is empty, id: ",
                                       String::num_uint64(get_instance_id()));
        return;
    }
    if (!Vexlo::get_singleton()) return;
    Node *target = get_node<Node>(vx_event);
    if (!target) return;
    const VXRESULT result = VX::SoundEngine::SetSwitch(vexlo_scene::resolved_id(switch_group), vexlo_scene::resolved_id(switch_value),
                                                       static_cast<VxGameObjectID>(target->get_instance_id()));
    if (check_error(result, "set_switch_id", VEXLO_SOURCE_PATH, __LINE__,
                    vformat("%s could not set switch group %s to %s on %s.", vexlo_scene::node_label(this),
                            vexlo_scene::described(switch_group), vexlo_scene::described(switch_value),
                            vexlo_scene::node_label(target))))
        emit_signal("vexlo_switch_set", target, switch_group, switch_value);
}

void VxSwitch::_enter_tree() { handle_game_event(VxUtils::GAMEEVENT_ENTER_TREE); }
void VxSwitch::_ready() { handle_game_event(VxUtils::GAMEEVENT_READY); }
void VxSwitch::_exit_tree() { handle_game_event(VxUtils::GAMEEVENT_EXIT_TREE); }

void VxSwitch::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_vx_event", "vx_event"), &VxSwitch::set_vx_event);
    ClassDB::bind_method(D_METHOD("get_vx_event"), &VxSwitch::get_vx_event);
    ClassDB::bind_method(D_METHOD("set_switch_group", "switch_group"), &VxSwitch::set_switch_group);
    ClassDB::bind_method(D_METHOD("get_switch_group"), &VxSwitch::get_switch_group);
    ClassDB::bind_method(D_METHOD("set_switch_value", "switch_value"), &VxSwitch::set_switch_value);
    ClassDB::bind_method(D_METHOD("get_switch_value"), &VxSwitch::get_switch_value);
    ClassDB::bind_method(D_METHOD("set_trigger_on", "trigger_on"), &VxSwitch::set_trigger_on);
    ClassDB::bind_method(D_METHOD("get_trigger_on"), &VxSwitch::get_trigger_on);
    ClassDB::bind_method(D_METHOD("handle_game_event", "game_event"), &VxSwitch::handle_game_event);
    ClassDB::bind_method(D_METHOD("set_switch"), &VxSwitch::set_switch);
    ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "vx_event", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Node"), "set_vx_event",
                 "get_vx_event");
    vexlo_scene::add_dictionary_property(get_class_static(), "switch_group", "set_switch_group", "get_switch_group");
    vexlo_scene::add_dictionary_property(get_class_static(), "switch_value", "set_switch_value", "get_switch_value");
    vexlo_scene::add_game_event_property(get_class_static(), "trigger_on", "set_trigger_on", "get_trigger_on");
    ADD_SIGNAL(MethodInfo("vexlo_switch_set"));
}
