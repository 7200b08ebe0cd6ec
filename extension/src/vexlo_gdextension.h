// Vexlo: the engine singleton that scripts call. This class holds its life cycle: init, shutdown,
// suspend and wake-up, the per-frame render call, and the bank path and language the engine's
// file I/O uses. Every method runs on the caller's thread and reports failures through
// check_error.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

#include "extension/src/vexlo_systems.h"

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

    bool initialize_vexlo_systems() { return systems.initialize_vexlo_systems(); }
    bool shutdown_vexlo_system() { return systems.shutdown_vexlo_system(); }
    godot::Variant get_platform_project_setting(const godot::String &setting) const {
        return systems.get_platform_project_setting(setting);
    }
    VexloSystems &get_systems() { return systems; }

protected:
    static void _bind_methods();

private:
    static Vexlo *singleton;
    // Platform suffixes of the settings; this build reads ".iOS" only.
    const char *const platform_suffixes[5] = {".Windows", ".OSX", ".iOS", ".Android", ".Linux"};
    VexloSystems systems;
};
