// The engine's life cycle as the Vexlo singleton runs it: the project settings read into each
// module's init settings, the modules started in order (stopping at the first failure) and
// stopped in reverse. A plain object, so that it runs without the script class around it; every
// call runs on the calling thread (Godot's main thread), blocks and may allocate.
#pragma once

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "extension/src/vexlo_error.h"
#include "extension/src/vx_file_io_handler_godot.h"

namespace godot {
class ProjectSettings;
}

class VexloSystems {
public:
    // The platform suffix whose keys override the plain ones.
    static constexpr const char *kPlatformSuffix = ".iOS";
    static constexpr const char *kUserPrefix = "vexlo/common_user_settings/";
    static constexpr const char *kAdvancedPrefix = "vexlo/common_advanced_settings/";
    static constexpr const char *kSpatialAudioPrefix = "spatial_audio/";
    static constexpr const char *kCommunicationPrefix = "vexlo/communication_settings/";

    // Fetches Godot's ProjectSettings (reported when absent); init does it first.
    void attach_project_settings();
    // The value of a full setting path, the ".iOS" form winning; an empty String (with an
    // assert-hook report and a printed line) for a path that is not set.
    // A value of the wrong type or out of range reads as the key's default.
    godot::Variant get_platform_project_setting(const godot::String &setting) const;
    // Every "vexlo/" key set to a value of the wrong type or out of range, one error each naming
    // the key, the value, what it takes and the default used; init does it before reading them.
    void report_bad_settings() const;

    // Script-facing steps of Vexlo.init: the systems, then base path, language, local output and
    // the Init bank.
    void init();
    bool initialize_vexlo_systems();
    // Vexlo.shutdown: true when the engine was stopped.
    bool shutdown();
    bool shutdown_vexlo_system();

    void set_base_path(const godot::String &base_path);
    void set_current_language(const godot::String &language);
    // Opens a bank file through the stream manager by name or by ID (nothing of its content is
    // read yet); the open's result is reported.
    bool load_bank(const godot::String &name);
    bool load_bank_id(uint32_t bank_id);

    VxFileIOHandlerGodot &file_io_handler() { return io_handler; }

    // Typed readers of one setting (user, advanced, spatial-audio or communication key, or a whole
    // path); the conversions of a missing or mistyped value are those of Godot's Variant: an empty
    // String gives 0, 0.0 and false.
    godot::Variant user(const char *key) const;
    godot::Variant advanced(const char *key) const;
    godot::Variant spatial(const char *key) const;
    godot::Variant communication(const char *key) const;

    // The words of a bank load's failure: why its file did not open, or the record that stopped
    // it (in_refusal, the engine's ": HIRC record ..." words), when one of them was the reason.
    // Any thread (the asynchronous loads' callback gives its script the same words).
    godot::String load_failure(VXRESULT result, const godot::String &bank, const char *in_refusal = "");
    // A synchronous load's failure: load_failure's words, and the monitor's reasons the call gathered.
    godot::String sync_load_failure(VXRESULT result, const godot::String &bank, VexloCallReasons &why);
    // The results of a bank file that did not open; the others are about the bank's bytes.
    static bool is_open_failure(VXRESULT result);

private:
    // The key a setting is read from: its ".iOS" form when set, else itself, else empty.
    godot::String read_path(const godot::String &setting) const;

    godot::ProjectSettings *project_settings = nullptr;
    VxFileIOHandlerGodot io_handler;
};

// Base path plus the platform folder: "<base>/iOS/", with no doubled separator when the base
// path already ends with "/".
godot::String vexlo_platform_bank_path(const godot::String &base_path);

// Conversions of setting values.
uint32_t vexlo_setting_u32(const godot::Variant &value);
int32_t vexlo_setting_i32(const godot::Variant &value);
float vexlo_setting_float(const godot::Variant &value);
bool vexlo_setting_bool(const godot::Variant &value);
godot::String vexlo_setting_string(const godot::Variant &value);
