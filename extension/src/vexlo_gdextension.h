// Vexlo: the engine singleton that scripts call. This class holds its life cycle: init, shutdown,
// suspend and wake-up, the per-frame render call, and the bank path and language the engine's
// file I/O uses. Every method runs on the caller's thread and reports failures through
// check_error.
#pragma once

#include <vector>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/transform2d.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector3.hpp>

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
    // Gives the system back the memory the engine keeps mapped for reuse (an unloaded bank's pages):
    // for the game's NOTIFICATION_OS_MEMORY_WARNING, or after a level's banks are unloaded.
    void release_kept_memory();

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

    // ---- Script API: positions (vexlo_script_objects.cpp) ----
    // Each sets both the emitter and the listener position of the object, in engine axes.
    bool set_3d_position(godot::Object *game_object, const godot::Transform3D &transform_3d);
    bool set_2d_position(godot::Object *game_object, const godot::Transform2D &transform_2d, float z_depth);
    bool set_multiple_positions_3d(godot::Object *game_object, const godot::Array &positions, int64_t num_positions,
                                   int64_t multi_position_type);
    bool set_multiple_positions_2d(godot::Object *game_object, const godot::Array &positions,
                                   const godot::Array &z_depths, int64_t num_positions, int64_t multi_position_type);
    // Forwards to spatial audio, which refuses an outer radius below the inner one.
    bool set_game_object_radius(godot::Object *game_object, float outer_radius, float inner_radius);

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
    // Queries (no lock of the extension; the engine's repositories take their own).
    int64_t get_source_play_position(uint32_t playing_id, bool extrapolate);
    godot::Dictionary get_playing_segment_info(uint32_t playing_id, bool extrapolate);
    // A game object's mixing values towards its listeners (a null object names none).
    bool set_game_object_output_bus_volume(godot::Object *game_object, godot::Object *listener, float f_control_value);
    bool set_game_object_aux_send_values(godot::Object *game_object, const godot::Array &vx_aux_send_values,
                                         uint32_t num_send_values);
    bool set_object_obstruction_and_occlusion(godot::Object *game_object, godot::Object *listener, float calculated_obs,
                                              float calculated_occ);
    // Further outputs: the new output's ID is not returned; remove_output widens the script's ID.
    bool add_output(const godot::String &share_set, uint32_t output_id);
    bool remove_output(uint32_t output_id);

    // ---- Script API: spatial audio (vexlo_script_spatial.cpp) ----
    // Geometry from a mesh: vertices (Vector3, Godot axes) de-duplicated by exact position,
    // triangles as three indices each; degenerate triangles are left out with a printed line.
    bool set_geometry(const godot::Array &vertices, const godot::Array &triangles, godot::Object *acoustic_texture,
                      float transission_loss_value, godot::Object *game_object, bool enable_diffraction,
                      bool enable_diffraction_on_boundary_edges);
    bool remove_geometry(godot::Object *game_object);
    // Called by the geometry node only (not bound to scripts).
    bool set_geometry_instance(godot::Object *game_object, const godot::Transform3D &transform, godot::Object *instance,
                               godot::Object *room);
    bool remove_geometry_instance(godot::Object *instance);
    bool register_spatial_listener(godot::Object *game_object);
    bool set_room(godot::Object *game_object, uint32_t aux_bus_id, float reverb_level, float transmission_loss,
                  const godot::Vector3 &front_vector, const godot::Vector3 &up_vector, bool keep_registered,
                  godot::Object *associated_geometry);
    bool remove_room(godot::Object *game_object);
    // The extent is the full size of the opening (the engine takes half sizes).
    bool set_portal(godot::Object *game_object, const godot::Transform3D &transform, const godot::Vector3 &extent,
                    godot::Object *front_room, godot::Object *back_room, bool enabled);
    bool remove_portal(godot::Object *game_object);
    bool set_portal_obstruction_and_occlusion(godot::Object *portal, float obstruction_value, float occlusion_value);
    bool set_game_object_to_portal_obstruction(godot::Object *game_object, godot::Object *portal, float obstruction_value);
    bool set_portal_to_portal_obstruction(godot::Object *portal0, godot::Object *portal1, float obstruction_value);
    bool set_game_object_in_room(godot::Object *game_object, godot::Object *room);
    // Puts the object in the outdoors room (the invalid room ID).
    bool remove_game_object_from_room(godot::Object *game_object);
    bool set_early_reflections_aux_send(godot::Object *game_object, uint32_t aux_id);
    bool set_early_reflections_volume(godot::Object *game_object, float volume);

    // ---- Engine callbacks to scripts (vexlo_callbacks.cpp) ----
    // Run on the engine thread that raises them, one at a time under callback_data_lock.
    static void event_callback(uint32_t type, void *info);
    // An unload's answer: "bank_id", "result", "message" (empty).
    static void bank_callback(uint32_t bank_id, const void *in_memory_bank_ptr, VXRESULT result, void *cookie);
    // A load's answer: the same keys; a failed load's "message" is the error it also prints, in
    // the words a synchronous load's failure has (and the record that stopped it, if one did).
    static void bank_load_callback(uint32_t bank_id, const void *in_memory_bank_ptr, VXRESULT result, void *cookie);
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
    // A registration asked for before init(): done once the engine runs (scene nodes enter the
    // tree before a script's _ready() starts the engine), dropped when its object leaves first.
    enum class Waiting : uint8_t { GameObject, Listener, SpatialListener };
    struct WaitingRegistration {
        uint64_t id;
        godot::String name;
        Waiting kind;
    };
    // True when the engine is not running yet and the registration waits for it.
    bool wait_for_init(godot::Object *game_object, const godot::String &name, Waiting kind);
    // After init(): the waiting registrations of the objects that still live, in their order.
    void register_waiting();
    std::vector<WaitingRegistration> waiting_registrations;

    static Vexlo *singleton;
    // Platform suffixes of the settings; this build reads ".iOS" only.
    const char *const platform_suffixes[5] = {".Windows", ".OSX", ".iOS", ".Android", ".Linux"};
    VexloSystems systems;
};
