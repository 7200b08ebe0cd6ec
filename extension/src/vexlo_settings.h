// VexloSettings: registers every "vexlo/" project setting with its default, type and editor hint
// when the library loads, so that the keys appear in the project-settings editor and in
// project.godot; in the editor it also saves the project settings.
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

class VexloSettings : public godot::RefCounted {
    GDCLASS(VexloSettings, godot::RefCounted)

public:
    // One key as it is registered: the full path, its default, its type, its hint.
    struct Key {
        const char *path;
        godot::Variant::Type type;
        int hint;             // a godot::PropertyHint value
        const char *hint_string;
        // Default of the key's type (the other two are unused).
        bool default_bool;
        int64_t default_int;
        double default_float;
        const char *default_string;
    };

    // The 51 keys in registration order.
    static const Key *keys(size_t &r_count);
    static godot::Variant default_of(const Key &key);
    // The key registered at this path ("vexlo/..." without a platform suffix), or nullptr.
    static const Key *find(const godot::String &path);
    // A "vexlo/..." project-setting name (a platform suffix included) that is none of the keys nor
    // another setting the extension reads (vexlo/debug/assert_stack_trace): r_message names it and
    // the known key nearest to it in spelling, and it is true. A misspelt key is otherwise ignored
    // without a word, its default taken.
    static bool unknown(const godot::String &name, godot::String &r_message);
    // Whether a value read for the key is of its type and within what it takes. When it is not,
    // r_message is the one line a developer reads: the key as read (read_path, the platform key
    // when that was the one set), the value, the values the key takes, and the default used instead.
    static bool check(const Key &key, const godot::String &read_path, const godot::Variant &value,
                      godot::String &r_message);

    VexloSettings();

    // Registers the 51 keys (an existing value is kept).
    void add_vexlo_settings();
    void add_setting(const godot::String &name, const godot::Variant &default_value, godot::Variant::Type type, int hint,
                     const godot::String &hint_string, int usage);

protected:
    static void _bind_methods() {}

private:
    godot::String user_settings;
    godot::String main_output_settings;
    godot::String spatial_audio_settings;
    godot::String advanced_settings;
    godot::String communication_settings;
    godot::String windows_advanced_settings;
    godot::String macos_advanced_settings;
    godot::String ios_advanced_settings;
    godot::String android_advanced_settings;
    godot::String linux_advanced_settings;
};
