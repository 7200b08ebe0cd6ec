#include "extension/src/vexlo_settings.h"

#include <algorithm>
#include <string>
#include <vector>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

using namespace godot;

namespace {

#define USER "vexlo/common_user_settings/"
#define MAIN_OUTPUT "vexlo/common_user_settings/main_output/"
#define SPATIAL "vexlo/common_user_settings/spatial_audio/"
#define ADVANCED "vexlo/common_advanced_settings/"
#define COMM "vexlo/communication_settings/"
#define MACOS "vexlo/macos_advanced_settings/"
#define IOS "vexlo/ios_advanced_settings/"
#define ANDROID "vexlo/android_advanced_settings/"
#define LINUX "vexlo/linux_advanced_settings/"

constexpr Variant::Type B = Variant::BOOL;
constexpr Variant::Type I = Variant::INT;
constexpr Variant::Type F = Variant::FLOAT;
constexpr Variant::Type S = Variant::STRING;
constexpr int NONE = PROPERTY_HINT_NONE;
constexpr int RANGE = PROPERTY_HINT_RANGE;
constexpr int ENUM = PROPERTY_HINT_ENUM;
constexpr int FLAGS = PROPERTY_HINT_FLAGS;
constexpr int DIR = PROPERTY_HINT_DIR;

// path, type, hint, hint string, then the default in the field of its type.
const VexloSettings::Key kKeys[] = {
    {USER "base_path", S, DIR, "res://GeneratedSoundBanks", false, 0, 0.0, "res://GeneratedSoundBanks"},
    {USER "startup_language", S, NONE, "", false, 0, 0.0, "English(US)"},
    {USER "load_init_bank_at_startup", B, NONE, "", false, 0, 0.0, nullptr},
    {USER "suspend_on_focus_loss", B, NONE, "", false, 0, 0.0, nullptr},
    {USER "use_soundbank_names", B, NONE, "", true, 0, 0.0, nullptr},
    {USER "engine_logging", B, NONE, "", false, 0, 0.0, nullptr},
    {USER "maximum_number_of_positioning_paths", I, NONE, "", false, 255, 0.0, nullptr},
    {USER "command_queue_size", I, NONE, "", false, 262144, 0.0, nullptr},
    {USER "samples_per_frame", I, ENUM, "256, 512, 1024, 2048", false, 2, 0.0, nullptr},
    {USER "game_units_to_meters", F, NONE, "", false, 0, 1.0, nullptr},
    {MAIN_OUTPUT "audio_device_shareset", S, NONE, "", false, 0, 0.0, "System"},
    {MAIN_OUTPUT "device_id", I, NONE, "", false, 0, 0.0, nullptr},
    {MAIN_OUTPUT "panning_rule", I, ENUM, "Speakers, Headphones", false, 0, 0.0, nullptr},
    {MAIN_OUTPUT "channel_config/channel_config_type", I, ENUM, "Anonymous, Standard, Ambisonics", false, 0, 0.0, nullptr},
    {MAIN_OUTPUT "channel_config/channel_mask", I, ENUM, "NONE, Everything, SETUP_ALL_SPEAKERS", false, 0, 0.0, nullptr},
    {MAIN_OUTPUT "channel_config/number_of_channels", I, NONE, "", false, 0, 0.0, nullptr},
    {USER "streaming_look_ahead_ratio", F, RANGE, "0.0, 1.0", false, 0, 1.0, nullptr},
    {USER "sample_rate", I, ENUM, "16000, 24000, 32000, 44100, 48000", false, 4, 0.0, nullptr},
    {USER "number_of_refills_in_voice", I, ENUM, "2, 4", false, 1, 0.0, nullptr},
    {SPATIAL "max_sound_propagation_depth", F, RANGE, "0.0,8.0", false, 0, 8.0, nullptr},
    {SPATIAL "calc_emitter_virtual_position", B, NONE, "", true, 0, 0.0, nullptr},
    {SPATIAL "movement_threshold", F, NONE, "", false, 0, 1.0, nullptr},
    {SPATIAL "number_of_primary_rays", I, NONE, "", false, 100, 0.0, nullptr},
    {SPATIAL "max_reflection_order", F, RANGE, "0.0,4.0", false, 0, 1.0, nullptr},
    {SPATIAL "max_path_length", F, NONE, "", false, 0, 10000.0, nullptr},
    {SPATIAL "enable_geometric_diffraction_and_transmission", B, NONE, "", true, 0, 0.0, nullptr},
    {SPATIAL "max_emitter_room_aux_sends", I, NONE, "", false, 0, 0.0, nullptr},
    {ADVANCED "IO_memory_size", I, NONE, "", false, 2097152, 0.0, nullptr},
    {ADVANCED "target_auto_stream_buffer_length_ms", I, NONE, "", false, 380, 0.0, nullptr},
    {ADVANCED "use_stream_cache", B, NONE, "", false, 0, 0.0, nullptr},
    {ADVANCED "maximum_pinned_bytes_in_cache", I, NONE, "", false, 4294967295LL, 0.0, nullptr},
    {ADVANCED "enable_game_sync_preparation", B, NONE, "", false, 0, 0.0, nullptr},
    {ADVANCED "continuous_playback_look_ahead", I, NONE, "", false, 1, 0.0, nullptr},
    {ADVANCED "monitor_queue_pool_size", I, NONE, "", false, 65536, 0.0, nullptr},
    {ADVANCED "maximum_hardware_timeout_ms", I, NONE, "", false, 1000, 0.0, nullptr},
    {ADVANCED "debug_out_of_range_check_enabled", B, NONE, "", false, 0, 0.0, nullptr},
    {ADVANCED "debug_out_of_range_limit", F, NONE, "", false, 0, 16.0, nullptr},
    {COMM "enable_authoring_connection", B, NONE, "", false, 0, 0.0, nullptr},
    {COMM "discovery_broadcast_port", I, NONE, "", false, 24024, 0.0, nullptr},
    {COMM "command_port", I, NONE, "", false, 0, 0.0, nullptr},
    {COMM "initialize_system_comms", B, NONE, "", true, 0, 0.0, nullptr},
    {COMM "network_name", S, NONE, "", false, 0, 0.0, ""},
    {COMM "bind_address", S, NONE, "", false, 0, 0.0, "0.0.0.0"},
    {MACOS "audio_API", I, FLAGS, "AVAudioEngine,AudioUnit", false, 3, 0.0, nullptr},
    {IOS "audio_API", I, FLAGS, "AVAudioEngine,AudioUnit", false, 3, 0.0, nullptr},
    {IOS "audio_session_category", I, ENUM, "Ambient, Solo Ambient, Play And Record, Playback", false, 0, 0.0, nullptr},
    {IOS "audio_session_category_options", I, FLAGS, "Mix with others, Duck others, Allow bluetooth, Default to speaker",
     false, 13, 0.0, nullptr},
    {IOS "audio_session_mode", I, ENUM,
     "Default, Voice Chat, Game Chat, Video Recording, Measurement, Movie Playback, Video Chat", false, 0, 0.0, nullptr},
    {ANDROID "audio_API", I, FLAGS, "AAudio, OPENSL_ES", false, 3, 0.0, nullptr},
    {ANDROID "round_frame_size_to_hw_size", B, NONE, "", true, 0, 0.0, nullptr},
    {LINUX "audio_API", I, FLAGS, "PulseAudio, ALSA", false, 3, 0.0, nullptr},
};

} // namespace

const VexloSettings::Key *VexloSettings::keys(size_t &r_count) {
    r_count = sizeof(kKeys) / sizeof(kKeys[0]);
    return kKeys;
}

Variant VexloSettings::default_of(const Key &key) {
    switch (key.type) {
        case Variant::BOOL: return key.default_bool;
        case Variant::INT: return key.default_int;
        case Variant::FLOAT: return key.default_float;
        default: return String::utf8(key.default_string ? key.default_string : "");
    }
}

const VexloSettings::Key *VexloSettings::find(const String &path) {
    for (const Key &key : kKeys)
        if (path == key.path) return &key;
    return nullptr;
}

namespace {

// The edits (insertions, deletions, substitutions) that make one text the other.
size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Read by the extension besides the keys (vexlo_error.cpp).
const char *const kOtherSettings[] = {"vexlo/debug/assert_stack_trace"};

} // namespace

bool VexloSettings::unknown(const String &name, String &r_message) {
    if (!name.begins_with("vexlo/")) return false;
    const String suffix = ".iOS";
    const String path = name.ends_with(suffix) ? name.substr(0, name.length() - suffix.length()) : name;
    if (find(path)) return false;
    for (const char *other : kOtherSettings)
        if (path == other) return false;
    const std::string wanted = path.utf8().get_data();
    const char *nearest = kOtherSettings[0];
    size_t best = edit_distance(wanted, nearest);
    for (const Key &key : kKeys) {
        const size_t d = edit_distance(wanted, key.path);
        if (d < best) {
            best = d;
            nearest = key.path;
        }
    }
    r_message = "[Vexlo] Project setting " + name + " is not a Vexlo setting and is ignored; the nearest one is " +
                String(nearest) + (name.ends_with(suffix) ? suffix : String()) + ".";
    return true;
}

namespace {

// The items of an enum or flags hint: "256, 512, 1024" is three.
PackedStringArray hint_items(const VexloSettings::Key &key) {
    PackedStringArray items = String(key.hint_string).split(",");
    for (int64_t i = 0; i < items.size(); ++i) items.set(i, items[i].strip_edges());
    return items;
}

// A value as project.godot writes it: a string in quotes, anything else as Godot prints it.
String setting_text(const Variant &value) {
    if (value.get_type() == Variant::STRING) return "\"" + String(value).c_escape() + "\"";
    if (value.get_type() == Variant::NIL) return "null";
    return value.stringify();
}

String number_text(double value) { return Variant(value).stringify(); }

} // namespace

bool VexloSettings::check(const Key &key, const String &read_path, const Variant &value, String &r_message) {
    const Variant::Type type = value.get_type();
    const PackedStringArray items = hint_items(key);
    String takes;
    bool ok = false;
    switch (key.type) {
        case Variant::BOOL:
            takes = "true or false";
            ok = type == Variant::BOOL;
            break;
        case Variant::INT: {
            const int64_t v = type == Variant::INT ? static_cast<int64_t>(value) : 0;
            if (key.hint == PROPERTY_HINT_ENUM) {
                takes = "an index from 0 to " + String::num_int64(items.size() - 1) + " (";
                for (int64_t i = 0; i < items.size(); ++i)
                    takes += (i ? ", " : "") + String::num_int64(i) + " = " + items[i];
                takes += ")";
                ok = type == Variant::INT && v >= 0 && v < items.size();
            } else if (key.hint == PROPERTY_HINT_FLAGS) {
                const int64_t all = (int64_t(1) << items.size()) - 1;
                takes = "a sum of flags from 0 to " + String::num_int64(all) + " (";
                for (int64_t i = 0; i < items.size(); ++i)
                    takes += (i ? ", " : "") + String::num_int64(int64_t(1) << i) + " = " + items[i];
                takes += ")";
                ok = type == Variant::INT && v >= 0 && v <= all;
            } else {
                // Read as 32-bit unsigned values (a port keeps its low 16 bits).
                takes = "a whole number from 0 to 4294967295";
                ok = type == Variant::INT && v >= 0 && v <= int64_t(4294967295LL);
            }
            break;
        }
        case Variant::FLOAT: {
            // A whole number is a number too: "1" for 1.0 is what a person writes.
            const bool number = type == Variant::FLOAT || type == Variant::INT;
            const double v = number ? static_cast<double>(value) : 0.0;
            if (key.hint == PROPERTY_HINT_RANGE && items.size() >= 2) {
                const double lo = items[0].to_float(), hi = items[1].to_float();
                takes = "a number from " + number_text(lo) + " to " + number_text(hi);
                ok = number && v >= lo && v <= hi;
            } else {
                takes = "a number";
                ok = number && v == v;
            }
            break;
        }
        default:
            takes = key.hint == PROPERTY_HINT_DIR ? String("a folder path in quotes, such as \"") + key.hint_string + "\""
                                                  : String("a string in quotes");
            ok = type == Variant::STRING;
            break;
    }
    if (ok) return true;
    const Variant fallback = default_of(key);
    String used = setting_text(fallback);
    if (key.hint == PROPERTY_HINT_ENUM && key.default_int >= 0 && key.default_int < items.size())
        used += " (" + items[key.default_int] + ")";
    r_message = "Project setting " + read_path + " is " + setting_text(value) + "; it takes " + takes + ". Using " +
                used + ", the default.";
    return false;
}

VexloSettings::VexloSettings() {
    user_settings = USER;
    main_output_settings = MAIN_OUTPUT;
    spatial_audio_settings = SPATIAL;
    advanced_settings = ADVANCED;
    communication_settings = COMM;
    windows_advanced_settings = "vexlo/windows_advanced_settings/";
    macos_advanced_settings = MACOS;
    ios_advanced_settings = IOS;
    android_advanced_settings = ANDROID;
    linux_advanced_settings = LINUX;

    add_vexlo_settings();

    if (Engine::get_singleton()->is_editor_hint()) {
        const Error error = ProjectSettings::get_singleton()->save();
        if (error == OK) {
            UtilityFunctions::print("[Vexlo] Saved Project Settings");
        } else {
            Array values;
            values.push_back(static_cast<int64_t>(error));
            UtilityFunctions::push_error(String("Encountered error {0} when saving Vexlo Project Settings").format(values, "{_}"));
        }
    }
}

void VexloSettings::add_vexlo_settings() {
    for (const Key &key : kKeys)
        add_setting(key.path, default_of(key), key.type, key.hint, key.hint_string, PROPERTY_USAGE_DEFAULT);
}

void VexloSettings::add_setting(const String &name, const Variant &default_value, Variant::Type type, int hint,
                                const String &hint_string, int usage) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    Dictionary info;
    info["name"] = name;
    info["type"] = static_cast<int64_t>(type);
    info["hint"] = static_cast<int64_t>(hint);
    info["hint_string"] = hint_string;
    info["usage"] = static_cast<int64_t>(usage);
    if (!settings->has_setting(name)) settings->set_setting(name, default_value);
    settings->add_property_info(info);
}
