#include "extension/src/scene/vx_state.h"

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_gdextension.h"
#include "soundengine/VxSoundEngine.h"

using namespace godot;

VxState::VxState() {
    state_group = vexlo_scene::authored_object();
    state_value = vexlo_scene::authored_object();
}

void VxState::handle_game_event(VxUtils::GameEvent p_game_event) {
    if (vexlo_scene::in_editor()) return;
    if (p_game_event == trigger_on) set_state();
}

void VxState::set_state() {
    if (!Vexlo::get_singleton()) return;
    const VXRESULT result =
            VX::SoundEngine::SetState(vexlo_scene::resolved_id(state_group), vexlo_scene::resolved_id(state_value));
    if (check_error(result, "set_state_id", VEXLO_SOURCE_PATH, __LINE__,
                    vformat("%s could not set state group %s to %s.", vexlo_scene::node_label(this),
                            vexlo_scene::described(state_group), vexlo_scene::described(state_value))))
        emit_signal("vexlo_state_set", state_group, state_value);
}

void VxState::_enter_tree() { handle_game_event(VxUtils::GAMEEVENT_ENTER_TREE); }
void VxState::_ready() { handle_game_event(VxUtils::GAMEEVENT_READY); }
void VxState::_exit_tree() { handle_game_event(VxUtils::GAMEEVENT_EXIT_TREE); }

void VxState::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_state_group", "state_group"), &VxState::set_state_group);
    ClassDB::bind_method(D_METHOD("get_state_group"), &VxState::get_state_group);
    ClassDB::bind_method(D_METHOD("set_state_value", "state_value"), &VxState::set_state_value);
    ClassDB::bind_method(D_METHOD("get_state_value"), &VxState::get_state_value);
    ClassDB::bind_method(D_METHOD("set_trigger_on", "trigger_on"), &VxState::set_trigger_on);
    ClassDB::bind_method(D_METHOD("get_trigger_on"), &VxState::get_trigger_on);
    ClassDB::bind_method(D_METHOD("handle_game_event", "game_event"), &VxState::handle_game_event);
    ClassDB::bind_method(D_METHOD("set_state"), &VxState::set_state);
    vexlo_scene::add_dictionary_property(get_class_static(), "state_group", "set_state_group", "get_state_group");
    vexlo_scene::add_dictionary_property(get_class_static(), "state_value", "set_state_value", "get_state_value");
    vexlo_scene::add_game_event_property(get_class_static(), "trigger_on", "set_trigger_on", "get_trigger_on");
    ADD_SIGNAL(MethodInfo("vexlo_state_set"));
}
