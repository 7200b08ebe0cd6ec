#include "extension/src/scene/vx_bank.h"

#include <godot_cpp/classes/project_settings.hpp>

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vexlo_systems.h"

using namespace godot;

namespace {

// The setting as init reads it: the platform key wins over the plain one; true when neither is set.
bool read_use_soundbank_names() {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    const String key = String(VexloSystems::kUserPrefix) + "use_soundbank_names";
    const String platform_key = key + VexloSystems::kPlatformSuffix;
    if (!settings) return true;
    if (settings->has_setting(platform_key)) return vexlo_setting_bool(settings->get_setting(platform_key));
    if (settings->has_setting(key)) return vexlo_setting_bool(settings->get_setting(key));
    return true;
}

} // namespace

VxBank::VxBank() { bank = vexlo_scene::authored_object(); }

void VxBank::handle_game_event(VxUtils::GameEvent p_game_event) {
    if (vexlo_scene::in_editor()) return;
    if (p_game_event == load_on) load_bank();
    if (p_game_event == unload_on) unload_bank();
}

void VxBank::load_bank() {
    Vexlo *vexlo = Vexlo::get_singleton();
    if (!vexlo) return;
    if (use_soundbank_names) vexlo->load_bank(vexlo_scene::authored_name(bank));
    else vexlo->load_bank_id(vexlo_scene::authored_id(bank));
}

void VxBank::unload_bank() {
    Vexlo *vexlo = Vexlo::get_singleton();
    if (!vexlo) return;
    if (use_soundbank_names) vexlo->unload_bank(vexlo_scene::authored_name(bank));
    else vexlo->unload_bank_id(vexlo_scene::authored_id(bank));
}

void VxBank::_enter_tree() {
    use_soundbank_names = read_use_soundbank_names();
    handle_game_event(VxUtils::GAMEEVENT_ENTER_TREE);
}

void VxBank::_ready() { handle_game_event(VxUtils::GAMEEVENT_READY); }

void VxBank::_exit_tree() { handle_game_event(VxUtils::GAMEEVENT_EXIT_TREE); }

void VxBank::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_bank", "bank"), &VxBank::set_bank);
    ClassDB::bind_method(D_METHOD("get_bank"), &VxBank::get_bank);
    ClassDB::bind_method(D_METHOD("set_load_on", "load_on"), &VxBank::set_load_on);
    ClassDB::bind_method(D_METHOD("get_load_on"), &VxBank::get_load_on);
    ClassDB::bind_method(D_METHOD("set_unload_on", "unload_on"), &VxBank::set_unload_on);
    ClassDB::bind_method(D_METHOD("get_unload_on"), &VxBank::get_unload_on);
    ClassDB::bind_method(D_METHOD("handle_game_event", "game_event"), &VxBank::handle_game_event);
    ClassDB::bind_method(D_METHOD("load_bank"), &VxBank::load_bank);
    ClassDB::bind_method(D_METHOD("unload_bank"), &VxBank::unload_bank);
    vexlo_scene::add_dictionary_property(get_class_static(), "bank", "set_bank", "get_bank");
    vexlo_scene::add_game_event_property(get_class_static(), "load_on", "set_load_on", "get_load_on");
    vexlo_scene::add_game_event_property(get_class_static(), "unload_on", "set_unload_on", "get_unload_on");
}
