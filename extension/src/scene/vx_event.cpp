#include "extension/src/scene/vx_event.h"

#include <godot_cpp/classes/thread.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable.hpp>

#include "extension/src/cookie_wrapper.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/scene/vx_environment.h"
#include "extension/src/vexlo_gdextension.h"
#include "soundengine/VxSoundEngine.h"

using namespace godot;

// ---------------------------------------------------------------- the shared core

VxEventCore::VxEventCore(Object *p_node) : node(p_node) {
    event = vexlo_scene::authored_object();
    cookie = memnew(CookieWrapper);
    cookie->set_cookie(Callable(node, "callback_emitter"));
}

VxEventCore::~VxEventCore() { free_cookie(); }

void VxEventCore::free_cookie() {
    if (!cookie) return;
    CookieWrapper *gone = cookie;
    cookie = nullptr;
    memdelete(gone);
}

void VxEventCore::handle_game_event(VxUtils::GameEvent p_game_event) {
    if (vexlo_scene::in_editor()) return;
    if (p_game_event == trigger_on) post_event();
    if (p_game_event == stop_on) stop_event();
}

uint32_t VxEventCore::connected_callback_flags() const {
    const VxUtils *utils = VxUtils::get_singleton();
    if (!utils) return 0;
    uint32_t flags = 0;
    for (const auto &entry : utils->signal_names)
        if (!node->get_signal_connection_list(entry.value).is_empty()) flags |= static_cast<uint32_t>(entry.key);
    return flags;
}

void VxEventCore::post_event() {
    if (!Vexlo::get_singleton()) return;
    callback_flags = connected_callback_flags();
    const uint32_t event_id = vexlo_scene::resolved_id(event);
    playing_id = VX_INVALID_PLAYING_ID;
    if (event_id == 0) {
        check_error(VX_InvalidID, "post_event_id", VEXLO_SOURCE_PATH, __LINE__,
                    vformat("%s has no event to post: its event has %s. Give it the event's name or ID.",
                            vexlo_scene::node_label(node), vexlo_scene::described(event)));
        return;
    }
    const VxGameObjectID game_object = static_cast<VxGameObjectID>(node->get_instance_id());
    // Past PREDELETE (a node freed in the tree posting on Exit Tree) there is no cookie to hand out.
    VexloCallReasons why;
    if (callback_flags != 0 && cookie)
        playing_id = VX::SoundEngine::PostEvent(event_id, game_object, callback_flags, &Vexlo::event_callback, cookie);
    else
        playing_id = VX::SoundEngine::PostEvent(event_id, game_object);
    if (playing_id == VX_INVALID_PLAYING_ID) {
        String message = vformat("%s failed to post its event %s on Game Object: %s (is the bank that holds it loaded?).",
                                 vexlo_scene::node_label(node), vexlo_scene::described(event),
                                 String::num_int64(static_cast<int64_t>(game_object)));
        const VXRESULT result = vexlo_post_failure(why, message);
        check_error(result, "post_event_id", VEXLO_SOURCE_PATH, __LINE__, message);
    }
}

void VxEventCore::stop_event() {
    if (Vexlo *vexlo = Vexlo::get_singleton()) vexlo->stop_event(playing_id, stop_fade_time, interpolation_mode);
}

void VxEventCore::callback_emitter(const Dictionary &p_data) {
    Thread::set_thread_safety_checks_enabled(false);
    const VxUtils *utils = VxUtils::get_singleton();
    if (!utils) return;
    const int64_t type = p_data.get("callback_type", 1);
    // A value outside 32 bits names no type; it must not wrap onto one.
    if (type < 0 || type > int64_t(UINT32_MAX)) return;
    const StringName *signal = utils->signal_names.getptr(static_cast<VxUtils::VxCallbackType>(type));
    if (signal) node->emit_signal(*signal, p_data);
}

bool VxEventCore::enter_tree() {
    if (vexlo_scene::in_editor()) {
        in_editor = true;
        return false;
    }
    if (Vexlo *vexlo = Vexlo::get_singleton()) {
        Node *as_node = Object::cast_to<Node>(node);
        vexlo->register_game_obj(node, String(as_node->get_name()));
    }
    return true;
}

// ---------------------------------------------------------------- binding, shared by both nodes

namespace {

template <typename T>
void bind_event_node() {
    const StringName cls = T::get_class_static();
    ClassDB::bind_method(D_METHOD("set_event", "event"), &T::set_event);
    ClassDB::bind_method(D_METHOD("get_event"), &T::get_event);
    ClassDB::bind_method(D_METHOD("set_trigger_on", "trigger_on"), &T::set_trigger_on);
    ClassDB::bind_method(D_METHOD("get_trigger_on"), &T::get_trigger_on);
    ClassDB::bind_method(D_METHOD("set_stop_on", "stop_on"), &T::set_stop_on);
    ClassDB::bind_method(D_METHOD("get_stop_on"), &T::get_stop_on);
    ClassDB::bind_method(D_METHOD("set_stop_fade_time", "stop_fade_time"), &T::set_stop_fade_time);
    ClassDB::bind_method(D_METHOD("get_stop_fade_time"), &T::get_stop_fade_time);
    ClassDB::bind_method(D_METHOD("set_interpolation_mode", "interpolation_mode"), &T::set_interpolation_mode);
    ClassDB::bind_method(D_METHOD("get_interpolation_mode"), &T::get_interpolation_mode);
    ClassDB::bind_method(D_METHOD("handle_game_event", "game_event"), &T::handle_game_event);
    ClassDB::bind_method(D_METHOD("post_event"), &T::post_event);
    ClassDB::bind_method(D_METHOD("stop_event"), &T::stop_event);
    ClassDB::bind_method(D_METHOD("callback_emitter", "data"), &T::callback_emitter);

    vexlo_scene::add_dictionary_property(cls, "event", "set_event", "get_event");
    vexlo_scene::add_game_event_property(cls, "trigger_on", "set_trigger_on", "get_trigger_on");
    vexlo_scene::add_game_event_property(cls, "stop_on", "set_stop_on", "get_stop_on");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "stop_fade_time"), "set_stop_fade_time", "get_stop_fade_time");
    // Each choice stores the curve's value: LASTFADECURVE is EXP3's 8, CONSTANT 9.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "interpolation_mode", PROPERTY_HINT_ENUM,
                                       "LOG3:0,SINE:1,LOG1:2,INVSCURVE:3,LINEAR:4,SCURVE:5,EXP1:6,SINERECIP:7,EXP3:8,"
                                       "LASTFADECURVE:8,CONSTANT:9"),
                          "set_interpolation_mode", "get_interpolation_mode");
}

// One signal per entry of the callback table, in the order of the callback types.
template <typename T>
void bind_event_signals() {
    const VxUtils *utils = VxUtils::get_singleton();
    if (!utils) return;
    for (const auto &entry : utils->signal_names)
        ClassDB::add_signal(T::get_class_static(), MethodInfo(String(entry.value), PropertyInfo(Variant::DICTIONARY, "data")));
}

} // namespace

// ---------------------------------------------------------------- VxEvent3D

VxEvent3D::~VxEvent3D() { free_environment_data(); }

void VxEvent3D::free_environment_data() {
    if (!environment_data) return;
    VxEnvironmentData *gone = environment_data;
    environment_data = nullptr;
    memdelete(gone);
}

void VxEvent3D::_enter_tree() {
    if (!core.enter_tree()) return;
    if (is_environment_aware) environment_data = memnew(VxEnvironmentData);
    core.handle_game_event(VxUtils::GAMEEVENT_ENTER_TREE);
}

void VxEvent3D::_ready() { core.handle_game_event(VxUtils::GAMEEVENT_READY); }

void VxEvent3D::_exit_tree() {
    if (is_environment_aware) free_environment_data();
    core.handle_game_event(VxUtils::GAMEEVENT_EXIT_TREE);
}

void VxEvent3D::_process(double) {
    if (core.in_editor) return;
    Vexlo *vexlo = Vexlo::get_singleton();
    if (!vexlo) return;
    const Transform3D t = get_global_transform();
    vexlo->set_3d_position(this, t);
    if (is_environment_aware && environment_data) environment_data->update_aux_send(this, t.origin);
}

void VxEvent3D::_notification(int p_what) {
    if (p_what == NOTIFICATION_PREDELETE) core.free_cookie();
}

void VxEvent3D::_bind_methods() {
    bind_event_node<VxEvent3D>();
    ClassDB::bind_method(D_METHOD("set_is_environment_aware", "is_environment_aware"), &VxEvent3D::set_is_environment_aware);
    ClassDB::bind_method(D_METHOD("get_is_environment_aware"), &VxEvent3D::get_is_environment_aware);
    ADD_PROPERTY(PropertyInfo(Variant::BOOL, "is_environment_aware"), "set_is_environment_aware", "get_is_environment_aware");
    bind_event_signals<VxEvent3D>();
}

// ---------------------------------------------------------------- VxEvent2D

void VxEvent2D::_enter_tree() {
    if (!core.enter_tree()) return;
    core.handle_game_event(VxUtils::GAMEEVENT_ENTER_TREE);
}

void VxEvent2D::_ready() { core.handle_game_event(VxUtils::GAMEEVENT_READY); }

void VxEvent2D::_exit_tree() { core.handle_game_event(VxUtils::GAMEEVENT_EXIT_TREE); }

void VxEvent2D::_process(double) {
    if (core.in_editor) return;
    if (Vexlo *vexlo = Vexlo::get_singleton())
        vexlo->set_2d_position(this, get_global_transform(), static_cast<float>(get_z_index()));
}

void VxEvent2D::_notification(int p_what) {
    if (p_what == NOTIFICATION_PREDELETE) core.free_cookie();
}

void VxEvent2D::_bind_methods() {
    bind_event_node<VxEvent2D>();
    bind_event_signals<VxEvent2D>();
}
