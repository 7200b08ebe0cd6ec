// Vexlo: the engine singleton that scripts call. This class holds its life cycle: init, shutdown,
// suspend and wake-up, the per-frame render call, and the bank path and language the engine's
// file I/O uses. Every method runs on the caller's thread and reports failures through
// check_error.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

#include "base/VxPlatform.h"
#include "extension/src/vexlo_systems.h"

class CookieWrapper;

class Vexlo : public godot::Object {
    GDCLASS(Vexlo, godot::Object)

public:
    Vexlo();
    ~Vexlo();
    // The registered instance; null before registration and after unregistration.
    static Vexlo *get_singleton();

    void init();
    void render_audio();
    void shutdown();
    bool set_base_path(const godot::String &base_path);
    void set_current_language(const godot::String &language);
    bool suspend(bool render_anyway);
    bool wakeup_from_suspend();
    bool is_initialized();

    // ---- Script API: banks, game objects, listeners (vexlo_script_api.cpp) ----
    // Synchronous bank calls block the calling thread until the bank thread is done.
    bool load_bank(const godot::String &bank_name);
    bool load_bank_id(uint32_t bank_id);
    bool load_bank_async(const godot::String &bank_name, CookieWrapper *cookie);
    bool load_bank_async_id(uint32_t bank_id, CookieWrapper *cookie);
    bool unload_bank(const godot::String &bank_name);
    bool unload_bank_id(uint32_t bank_id);
    bool unload_bank_async(const godot::String &bank_name, CookieWrapper *cookie);
    bool unload_bank_async_id(uint32_t bank_id, CookieWrapper *cookie);
    bool register_listener(godot::Object *game_object);
    bool register_game_obj(godot::Object *game_object, const godot::String &name);
    bool unregister_game_obj(godot::Object *game_object);
    bool set_listeners(godot::Object *emitter, godot::Object *listener);
    void set_random_seed(uint32_t seed);

    // ---- Script API: events, game syncs, external sources, queries ----
    uint32_t post_event(const godot::String &event_name, godot::Object *game_object);
    uint32_t post_event_callback(const godot::String &event_name, uint32_t flags, godot::Object *game_object,
                                 CookieWrapper *cookie);
    uint32_t post_event_id(uint32_t event_id, godot::Object *game_object);
    uint32_t post_event_id_callback(uint32_t event_id, uint32_t flags, godot::Object *game_object,
                                    CookieWrapper *cookie);
    void stop_event(uint32_t playing_id, uint32_t fade_time, uint32_t interpolation);
    bool set_switch(const godot::String &switch_group, const godot::String &switch_value, godot::Object *game_object);
    bool set_switch_id(uint32_t switch_group_id, uint32_t switch_value_id, godot::Object *game_object);
    bool set_state(const godot::String &state_group, const godot::String &state_value);
    bool set_state_id(uint32_t state_group_id, uint32_t state_value_id);
    float get_rtpc_value(const godot::String &name, godot::Object *game_object);
    float get_rtpc_value_id(uint32_t id, godot::Object *game_object);
    bool set_rtpc_value(const godot::String &name, float value, godot::Object *game_object);
    bool set_rtpc_value_id(uint32_t id, float value, godot::Object *game_object);
    bool post_trigger(const godot::String &name, godot::Object *game_object);
    bool post_trigger_id(uint32_t id, godot::Object *game_object);
    uint32_t post_external_source(const godot::String &event_name, godot::Object *game_object,
                                  const godot::String &source_object_name, const godot::String &filename,
                                  uint32_t id_codec);
    uint32_t post_external_source_id(uint32_t event_id, godot::Object *game_object, uint32_t source_object_id,
                                     const godot::String &filename, uint32_t id_codec);

    // ---- Engine callbacks to scripts (vexlo_callbacks.cpp) ----
    // Run on the engine thread that raises them, one at a time under callback_data_lock.
    static void event_callback(uint32_t type, void *info);
    static void bank_callback(uint32_t bank_id, const void *in_memory_bank_ptr, VXRESULT result, void *cookie);
    static CVxLock callback_data_lock;

    bool initialize_vexlo_systems() { return systems.initialize_vexlo_systems(); }
    bool shutdown_vexlo_system() { return systems.shutdown_vexlo_system(); }
    godot::Variant get_platform_project_setting(const godot::String &setting) const {
        return systems.get_platform_project_setting(setting);
    }
    VexloSystems &get_systems() { return systems; }

protected:
    static void _bind_methods();
    static void bind_script_api();

private:
    static Vexlo *singleton;
    // Platform suffixes of the settings; this build reads ".iOS" only.
    const char *const platform_suffixes[5] = {".Windows", ".OSX", ".iOS", ".Android", ".Linux"};
    VexloSystems systems;
};
