// The Vexlo singleton's script methods for banks, game objects, listeners, events, game syncs and
// external sources. Each is a thin adapter on the calling thread: it reports missing arguments
// through the assert hook, converts Godot values, makes one engine call and returns
// check_error's answer (or the engine's value).
#include <algorithm>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/char_string.hpp>

#include "extension/src/cookie_wrapper.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_names.h"
#include "extension/src/vexlo_gdextension.h"
#include "gamesync/VxGameSyncQuery.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineListeners.h"

using namespace godot;

namespace {

VxGameObjectID object_id(const Object *p_object) { return static_cast<VxGameObjectID>(p_object->get_instance_id()); }

String signed_id(const Object *p_object) { return String::num_int64(static_cast<int64_t>(p_object->get_instance_id())); }

// A failure names the caller's line: the defaults are taken where report is called.
bool report(VXRESULT p_result, const char *p_function, const String &p_message, const char *p_file = __builtin_FILE(),
            int p_line = __builtin_LINE()) {
    return check_error(p_result, p_function, vexlo_source_path(p_file), p_line, p_message);
}
// Without a message: a success (the common case) builds nothing and calls nothing.
inline bool report(VXRESULT p_result, const char *p_function, const char *p_file = __builtin_FILE(),
                   int p_line = __builtin_LINE()) {
    return p_result == VX_Success || check_error(p_result, p_function, vexlo_source_path(p_file), p_line, String());
}

// A post that gave no playing ID, by its cause, with the call's words, then the monitor's.
void report_post(VexloCallReasons &p_why, const char *p_function, const String &p_what,
                 const char *p_file = __builtin_FILE(), int p_line = __builtin_LINE()) {
    String message = p_what;
    const VXRESULT result = vexlo_post_failure(p_why, message);
    report(result, p_function, message, p_file, p_line);
}

} // namespace

// ---- Banks ----

bool Vexlo::load_bank(const String &bank_name) { return systems.load_bank(bank_name); }

bool Vexlo::load_bank_id(uint32_t bank_id) { return systems.load_bank_id(bank_id); }

bool Vexlo::load_bank_async(const String &bank_name, CookieWrapper *cookie) {
    VEXLO_CHECK(!bank_name.is_empty(), "!bank_name.is_empty()");
    VEXLO_CHECK(cookie != nullptr, "cookie");
    const CharString utf8 = vexlo_named(bank_name);
    VxUInt32 bank_id = 0;
    return report(VX::SoundEngine::LoadBank(utf8.get_data(), &Vexlo::bank_load_callback, cookie, bank_id, 0),
                  "load_bank_async");
}

bool Vexlo::load_bank_async_id(uint32_t bank_id, CookieWrapper *cookie) {
    VEXLO_CHECK(cookie != nullptr, "cookie");
    return report(VX::SoundEngine::LoadBank(bank_id, &Vexlo::bank_load_callback, cookie, 0), "load_bank_async_id");
}

bool Vexlo::unload_bank(const String &bank_name) {
    VEXLO_CHECK(!bank_name.is_empty(), "!bank_name.is_empty()");
    const CharString utf8 = vexlo_named(bank_name);
    VexloCallReasons why;
    const VXRESULT result = VX::SoundEngine::UnloadBank(utf8.get_data(), nullptr, 0);
    return result == VX_Success || report(result, "unload_bank", why.reasons());
}

bool Vexlo::unload_bank_id(uint32_t bank_id) {
    VexloCallReasons why;
    const VXRESULT result = VX::SoundEngine::UnloadBank(bank_id, nullptr, 0);
    return result == VX_Success || report(result, "unload_bank_id", why.reasons());
}

bool Vexlo::unload_bank_async(const String &bank_name, CookieWrapper *cookie) {
    VEXLO_CHECK(!bank_name.is_empty(), "!bank_name.is_empty()");
    VEXLO_CHECK(cookie != nullptr, "cookie");
    const CharString utf8 = vexlo_named(bank_name);
    return report(VX::SoundEngine::UnloadBank(utf8.get_data(), nullptr, &Vexlo::bank_callback, cookie, 0),
                  "unload_bank_async");
}

bool Vexlo::unload_bank_async_id(uint32_t bank_id, CookieWrapper *cookie) {
    VEXLO_CHECK(cookie != nullptr, "cookie");
    return report(VX::SoundEngine::UnloadBank(bank_id, nullptr, &Vexlo::bank_callback, cookie, 0),
                  "unload_bank_async_id");
}

// ---- Game objects and listeners ----

bool Vexlo::wait_for_init(Object *game_object, const String &name, Waiting kind) {
    if (VX::SoundEngine::IsInitialized()) return false;
    const uint64_t id = static_cast<uint64_t>(game_object->get_instance_id());
    for (const WaitingRegistration &w : waiting_registrations)
        if (w.id == id && w.kind == kind) return true;
    waiting_registrations.push_back(WaitingRegistration{id, name, kind});
    return true;
}

void Vexlo::register_waiting() {
    if (!VX::SoundEngine::IsInitialized()) return;
    std::vector<WaitingRegistration> waiting;
    waiting.swap(waiting_registrations);
    for (const WaitingRegistration &w : waiting) {
        Object *object = ObjectDB::get_instance(w.id);
        if (!object) continue;
        switch (w.kind) {
            case Waiting::GameObject: register_game_obj(object, w.name); break;
            case Waiting::Listener: register_listener(object); break;
            case Waiting::SpatialListener: register_spatial_listener(object); break;
        }
    }
}

bool Vexlo::register_listener(Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    if (wait_for_init(game_object, String(), Waiting::Listener)) return true;
    const VxGameObjectID id = object_id(game_object);
    if (!report(VX::SoundEngine::RegisterGameObj(id, "Default Listener"), "register_listener")) return false;
    return report(VX::SoundEngine::SetDefaultListeners(&id, 1), "register_listener");
}

bool Vexlo::register_game_obj(Object *game_object, const String &name) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(!name.is_empty(), "!game_object_name.is_empty()");
    if (!game_object) return false;
    if (wait_for_init(game_object, name, Waiting::GameObject)) return true;
    const CharString utf8 = name.utf8();
    return report(VX::SoundEngine::RegisterGameObj(object_id(game_object), utf8.get_data()), "register_game_obj",
                  vformat("Failed to register Game Object with name: %s.", name));
}

bool Vexlo::unregister_game_obj(Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    // An object that leaves before the engine runs no longer waits to be registered.
    if (!VX::SoundEngine::IsInitialized()) {
        const uint64_t id = static_cast<uint64_t>(game_object->get_instance_id());
        const size_t before = waiting_registrations.size();
        waiting_registrations.erase(std::remove_if(waiting_registrations.begin(), waiting_registrations.end(),
                                                   [id](const WaitingRegistration &w) { return w.id == id; }),
                                    waiting_registrations.end());
        if (waiting_registrations.size() != before) return true;
    }
    return report(VX::SoundEngine::UnregisterGameObj(object_id(game_object)), "unregister_game_obj");
}

bool Vexlo::set_listeners(Object *emitter, Object *listener) {
    VEXLO_CHECK(emitter != nullptr, "emitter");
    VEXLO_CHECK(listener != nullptr, "listener");
    if (!emitter || !listener) return false;
    const VxGameObjectID listener_id = object_id(listener);
    return report(VX::SoundEngine::SetListeners(object_id(emitter), &listener_id, 1), "set_listeners");
}

void Vexlo::set_random_seed(uint32_t seed) { VX::SoundEngine::SetRandomSeed(seed); }

// ---- Events ----

uint32_t Vexlo::post_event(const String &event_name, Object *game_object) {
    VEXLO_CHECK(!event_name.is_empty(), "!event_name.is_empty()");
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return 0;
    const CharString utf8 = vexlo_named(event_name);
    VexloCallReasons why;
    const VxPlayingID playing_id = VX::SoundEngine::PostEvent(utf8.get_data(), object_id(game_object));
    if (playing_id == VX_INVALID_PLAYING_ID)
        report_post(why, "post_event",
                    vformat("Failed to post Event: %s on Game Object: %s.", event_name, signed_id(game_object)));
    return playing_id;
}

uint32_t Vexlo::post_event_callback(const String &event_name, uint32_t flags, Object *game_object,
                                    CookieWrapper *cookie) {
    VEXLO_CHECK(!event_name.is_empty(), "!event_name.is_empty()");
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(cookie != nullptr, "cookie");
    if (!game_object) return 0;
    const CharString utf8 = vexlo_named(event_name);
    VexloCallReasons why;
    const VxPlayingID playing_id =
            VX::SoundEngine::PostEvent(utf8.get_data(), object_id(game_object), flags, &Vexlo::event_callback, cookie);
    if (playing_id == VX_INVALID_PLAYING_ID)
        report_post(why, "post_event_callback",
                    vformat("Failed to post Event: %s on Game Object: %s.", event_name, signed_id(game_object)));
    return playing_id;
}

uint32_t Vexlo::post_event_id(uint32_t event_id, Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return 0;
    VexloCallReasons why;
    const VxPlayingID playing_id = VX::SoundEngine::PostEvent(event_id, object_id(game_object));
    if (playing_id == VX_INVALID_PLAYING_ID)
        report_post(why, "post_event_id",
                    vformat("Failed to post Event with ID: %s on Game Object: %s.", String::num_uint64(event_id), signed_id(game_object)));
    return playing_id;
}

uint32_t Vexlo::post_event_id_callback(uint32_t event_id, uint32_t flags, Object *game_object, CookieWrapper *cookie) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(cookie != nullptr, "cookie");
    if (!game_object) return 0;
    VexloCallReasons why;
    const VxPlayingID playing_id =
            VX::SoundEngine::PostEvent(event_id, object_id(game_object), flags, &Vexlo::event_callback, cookie);
    if (playing_id == VX_INVALID_PLAYING_ID)
        report_post(why, "post_event_id_callback",
                    vformat("Failed to post Event with ID: %s on Game Object: %s.", String::num_uint64(event_id), signed_id(game_object)));
    return playing_id;
}

void Vexlo::stop_event(uint32_t playing_id, uint32_t fade_time, uint32_t interpolation) {
    if (playing_id == VX_INVALID_PLAYING_ID) return;
    VX::SoundEngine::StopPlayingID(playing_id, fade_time, interpolation);
}

// ---- Switches, states, triggers ----

bool Vexlo::set_switch(const String &switch_group, const String &switch_value, Object *game_object) {
    VEXLO_CHECK(!switch_group.is_empty(), "!switch_group.is_empty()");
    VEXLO_CHECK(!switch_value.is_empty(), "!switch_value.is_empty()");
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    const CharString group = vexlo_named(switch_group), value = vexlo_named(switch_value);
    return report(VX::SoundEngine::SetSwitch(group.get_data(), value.get_data(), object_id(game_object)), "set_switch");
}

bool Vexlo::set_switch_id(uint32_t switch_group_id, uint32_t switch_value_id, Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SoundEngine::SetSwitch(switch_group_id, switch_value_id, object_id(game_object)), "set_switch_id");
}

bool Vexlo::set_state(const String &state_group, const String &state_value) {
    VEXLO_CHECK(!state_group.is_empty(), "!state_group.is_empty()");
    VEXLO_CHECK(!state_value.is_empty(), "!state_value.is_empty()");
    const CharString group = vexlo_named(state_group), value = vexlo_named(state_value);
    return report(VX::SoundEngine::SetState(group.get_data(), value.get_data()), "set_state");
}

bool Vexlo::set_state_id(uint32_t state_group_id, uint32_t state_value_id) {
    return report(VX::SoundEngine::SetState(state_group_id, state_value_id), "set_state_id");
}

bool Vexlo::post_trigger(const String &name, Object *game_object) {
    VEXLO_CHECK(!name.is_empty(), "!trigger_name.is_empty()");
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    const CharString utf8 = vexlo_named(name);
    return report(VX::SoundEngine::PostTrigger(utf8.get_data(), object_id(game_object)), "post_trigger");
}

bool Vexlo::post_trigger_id(uint32_t id, Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SoundEngine::PostTrigger(id, object_id(game_object)), "post_trigger_id");
}

// ---- Game parameters ----

bool Vexlo::set_rtpc_value(const String &name, float value, Object *game_object) {
    VEXLO_CHECK(!name.is_empty(), "!rtpc_name.is_empty()");
    const CharString utf8 = vexlo_named(name);
    const VxGameObjectID id = game_object ? object_id(game_object) : VX_INVALID_GAME_OBJECT;
    return report(VX::SoundEngine::SetRTPCValue(utf8.get_data(), value, id, 0, 4, false), "set_rtpc_value");
}

bool Vexlo::set_rtpc_value_id(uint32_t id, float value, Object *game_object) {
    const VxGameObjectID go = game_object ? object_id(game_object) : VX_INVALID_GAME_OBJECT;
    return report(VX::SoundEngine::SetRTPCValue(id, value, go, 0, 4, false), "set_rtpc_value_id");
}

// A failed query prints its result through check_error and gives 1.0, the value scripts were
// documented to receive on failure; the value itself is only trusted on success.
float Vexlo::get_rtpc_value(const String &name, Object *game_object) {
    VEXLO_CHECK(!name.is_empty(), "!rtpc_name.is_empty()");
    const CharString utf8 = vexlo_named(name);
    VxReal32 value = 0.0f;
    VX::SoundEngine::Query::RTPCValue_type type =
            game_object ? VX::SoundEngine::Query::RTPCValue_GameObject : VX::SoundEngine::Query::RTPCValue_Global;
    const VxGameObjectID go = game_object ? object_id(game_object) : VX_INVALID_GAME_OBJECT;
    const VXRESULT result = VX::SoundEngine::Query::GetRTPCValue(utf8.get_data(), go, 0, value, type);
    if (!report(result, "get_rtpc_value")) return 1.0f;
    return value;
}

float Vexlo::get_rtpc_value_id(uint32_t id, Object *game_object) {
    VxReal32 value = 0.0f;
    VX::SoundEngine::Query::RTPCValue_type type =
            game_object ? VX::SoundEngine::Query::RTPCValue_GameObject : VX::SoundEngine::Query::RTPCValue_Global;
    const VxGameObjectID go = game_object ? object_id(game_object) : VX_INVALID_GAME_OBJECT;
    const VXRESULT result = VX::SoundEngine::Query::GetRTPCValue(id, go, 0, value, type);
    if (!report(result, "get_rtpc_value_id")) return 1.0f;
    return value;
}

// ---- External sources ----

uint32_t Vexlo::post_external_source(const String &event_name, Object *game_object, const String &source_object_name,
                                     const String &filename, uint32_t id_codec) {
    VEXLO_CHECK(!event_name.is_empty(), "!event_name.is_empty()");
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(!source_object_name.is_empty(), "!source_object_name.is_empty()");
    VEXLO_CHECK(!filename.is_empty(), "!filename.is_empty()");
    if (!game_object) return 0;
    const CharString event = event_name.utf8(), source = source_object_name.utf8(), file = filename.utf8();
    VxExternalSourceInfo info;
    info.iExternalSrcCookie = VX::SoundEngine::GetIDFromString(source.get_data());
    info.idCodec = id_codec;
    info.szFile = file.get_data();
    const VxPlayingID playing_id =
            VX::SoundEngine::PostEvent(event.get_data(), object_id(game_object), 0, nullptr, nullptr, 1, &info);
    if (playing_id == VX_INVALID_PLAYING_ID)
        report(VX_InvalidID, "post_external_source",
               vformat("Failed to post External Source with Event: %s on Game Object: %s", event_name, signed_id(game_object)));
    return playing_id;
}

uint32_t Vexlo::post_external_source_id(uint32_t event_id, Object *game_object, uint32_t source_object_id,
                                        const String &filename, uint32_t id_codec) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(!filename.is_empty(), "!filename.is_empty()");
    if (!game_object) return 0;
    const CharString file = filename.utf8();
    VxExternalSourceInfo info;
    info.iExternalSrcCookie = source_object_id;
    info.idCodec = id_codec;
    info.szFile = file.get_data();
    const VxPlayingID playing_id =
            VX::SoundEngine::PostEvent(event_id, object_id(game_object), 0, nullptr, nullptr, 1, &info);
    if (playing_id == VX_INVALID_PLAYING_ID)
        report(VX_InvalidID, "post_external_source_id",
               vformat("Failed to post External Source with Event ID: %s on Game Object: %s", String::num_uint64(event_id), signed_id(game_object)));
    return playing_id;
}

// Bound in the table's order, between the language and the suspend methods.
void Vexlo::bind_script_api() {
    ClassDB::bind_method(D_METHOD("load_bank", "bank_name"), &Vexlo::load_bank);
    ClassDB::bind_method(D_METHOD("load_bank_id", "bank_id"), &Vexlo::load_bank_id);
    ClassDB::bind_method(D_METHOD("load_bank_async", "bank_name", "cookie"), &Vexlo::load_bank_async);
    ClassDB::bind_method(D_METHOD("load_bank_async_id", "bank_id", "cookie"), &Vexlo::load_bank_async_id);
    ClassDB::bind_method(D_METHOD("unload_bank", "bank_name"), &Vexlo::unload_bank);
    ClassDB::bind_method(D_METHOD("unload_bank_id", "bank_id"), &Vexlo::unload_bank_id);
    ClassDB::bind_method(D_METHOD("unload_bank_async", "bank_name", "cookie"), &Vexlo::unload_bank_async);
    ClassDB::bind_method(D_METHOD("unload_bank_async_id", "bank_id", "cookie"), &Vexlo::unload_bank_async_id);
    ClassDB::bind_method(D_METHOD("register_listener", "game_object"), &Vexlo::register_listener);
    ClassDB::bind_method(D_METHOD("register_game_obj", "game_object", "name"), &Vexlo::register_game_obj);
    ClassDB::bind_method(D_METHOD("unregister_game_obj", "game_object"), &Vexlo::unregister_game_obj);
    ClassDB::bind_method(D_METHOD("set_listeners", "emtter", "listener"), &Vexlo::set_listeners);
    ClassDB::bind_method(D_METHOD("set_random_seed", "seed"), &Vexlo::set_random_seed);
    ClassDB::bind_method(D_METHOD("set_3d_position", "game_object", "transform_3d"), &Vexlo::set_3d_position);
    ClassDB::bind_method(D_METHOD("set_2d_position", "game_object", "transform_2d", "z_depth"), &Vexlo::set_2d_position);
    ClassDB::bind_method(D_METHOD("set_multiple_positions_3d", "game_object", "positions", "num_positions",
                                  "multi_position_type"),
                         &Vexlo::set_multiple_positions_3d);
    ClassDB::bind_method(D_METHOD("set_multiple_positions_2d", "game_object", "positions", "z_depths", "num_positions",
                                  "multi_position_type"),
                         &Vexlo::set_multiple_positions_2d);
    ClassDB::bind_method(D_METHOD("set_game_object_radius", "game_object", "outer_radius", "inner_radius"),
                         &Vexlo::set_game_object_radius);
    ClassDB::bind_method(D_METHOD("post_event", "event_name", "game_object"), &Vexlo::post_event);
    ClassDB::bind_method(D_METHOD("post_event_callback", "event_name", "flags", "game_object", "cookie"),
                         &Vexlo::post_event_callback);
    ClassDB::bind_method(D_METHOD("post_event_id", "event_id", "game_object"), &Vexlo::post_event_id);
    ClassDB::bind_method(D_METHOD("post_event_id_callback", "event_id", "flags", "game_object", "cookie"),
                         &Vexlo::post_event_id_callback);
    ClassDB::bind_method(D_METHOD("stop_event", "playing_id", "fade_time", "interpolation"), &Vexlo::stop_event);
    ClassDB::bind_method(D_METHOD("set_switch", "switch_group", "switch_value", "game_object"), &Vexlo::set_switch);
    ClassDB::bind_method(D_METHOD("set_switch_id", "switch_group_id", "switch_value_id", "game_object"),
                         &Vexlo::set_switch_id);
    ClassDB::bind_method(D_METHOD("set_state", "state_group", "state_value"), &Vexlo::set_state);
    ClassDB::bind_method(D_METHOD("set_state_id", "state_group_id", "state_value_id"), &Vexlo::set_state_id);
    ClassDB::bind_method(D_METHOD("get_rtpc_value", "name", "game_object"), &Vexlo::get_rtpc_value);
    ClassDB::bind_method(D_METHOD("get_rtpc_value_id", "id", "game_object"), &Vexlo::get_rtpc_value_id);
    ClassDB::bind_method(D_METHOD("set_rtpc_value", "name", "value", "game_object"), &Vexlo::set_rtpc_value);
    ClassDB::bind_method(D_METHOD("set_rtpc_value_id", "id", "value", "game_object"), &Vexlo::set_rtpc_value_id);
    ClassDB::bind_method(D_METHOD("post_trigger", "name", "game_object"), &Vexlo::post_trigger);
    ClassDB::bind_method(D_METHOD("post_trigger_id", "id", "game_object"), &Vexlo::post_trigger_id);
    ClassDB::bind_method(D_METHOD("post_external_source", "event_name", "game_object", "source_object_name", "filename",
                                  "id_codec"),
                         &Vexlo::post_external_source);
    ClassDB::bind_method(D_METHOD("post_external_source_id", "event_id", "game_object", "source_object_id", "filename",
                                  "id_codec"),
                         &Vexlo::post_external_source_id);
    ClassDB::bind_method(D_METHOD("get_source_play_position", "playing_id", "extrapolate"),
                         &Vexlo::get_source_play_position);
    ClassDB::bind_method(D_METHOD("get_playing_segment_info", "playing_id", "extrapolate"),
                         &Vexlo::get_playing_segment_info);
    ClassDB::bind_method(D_METHOD("set_game_object_output_bus_volume", "game_object", "listener", "f_control_value"),
                         &Vexlo::set_game_object_output_bus_volume);
    ClassDB::bind_method(D_METHOD("set_game_object_aux_send_values", "game_object", "vx_aux_send_values",
                                  "num_send_values"),
                         &Vexlo::set_game_object_aux_send_values);
    ClassDB::bind_method(D_METHOD("set_object_obstruction_and_occlusion", "game_object", "listener", "calculated_obs",
                                  "calculated_occ"),
                         &Vexlo::set_object_obstruction_and_occlusion);
    // The spatial-audio methods of the table come here, once spatial audio has rooms and portals.
    ClassDB::bind_method(D_METHOD("set_geometry", "vertices", "triangles", "acoustic_texture", "transission_loss_value",
                                  "game_object", "enable_diffraction", "enable_diffraction_on_boundary_edges"),
                         &Vexlo::set_geometry);
    ClassDB::bind_method(D_METHOD("remove_geometry", "game_object"), &Vexlo::remove_geometry);
    ClassDB::bind_method(D_METHOD("register_spatial_listener", "game_object"), &Vexlo::register_spatial_listener);
    ClassDB::bind_method(D_METHOD("set_room", "game_object", "aux_bus_id", "reverb_level", "transmission_loss",
                                  "front_vector", "up_vector", "keep_registered", "associated_geometry"),
                         &Vexlo::set_room);
    ClassDB::bind_method(D_METHOD("remove_room", "game_object"), &Vexlo::remove_room);
    ClassDB::bind_method(D_METHOD("set_portal", "game_object", "transform", "extent", "front_room", "back_room", "enabled"),
                         &Vexlo::set_portal);
    ClassDB::bind_method(D_METHOD("remove_portal", "game_object"), &Vexlo::remove_portal);
    ClassDB::bind_method(D_METHOD("set_portal_obstruction_and_occlusion", "portal", "obstruction_value", "occlusion_value"),
                         &Vexlo::set_portal_obstruction_and_occlusion);
    ClassDB::bind_method(D_METHOD("set_game_object_to_portal_obstruction", "game_object", "portal", "obstruction_value"),
                         &Vexlo::set_game_object_to_portal_obstruction);
    ClassDB::bind_method(D_METHOD("set_portal_to_portal_obstruction", "portal0", "portal1", "obstruction_value"),
                         &Vexlo::set_portal_to_portal_obstruction);
    ClassDB::bind_method(D_METHOD("set_game_object_in_room", "game_object", "room"), &Vexlo::set_game_object_in_room);
    ClassDB::bind_method(D_METHOD("remove_game_object_from_room", "game_object"), &Vexlo::remove_game_object_from_room);
    ClassDB::bind_method(D_METHOD("set_early_reflections_aux_send", "game_object", "aux_id"),
                         &Vexlo::set_early_reflections_aux_send);
    ClassDB::bind_method(D_METHOD("set_early_reflections_volume", "game_object", "volume"),
                         &Vexlo::set_early_reflections_volume);
    ClassDB::bind_method(D_METHOD("add_output", "share_set", "output_id"), &Vexlo::add_output);
    ClassDB::bind_method(D_METHOD("remove_output", "output_id"), &Vexlo::remove_output);
}
