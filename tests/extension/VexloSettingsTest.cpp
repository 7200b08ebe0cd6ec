// The "vexlo/" project settings: registration with defaults and editor hints, the editor's save,
// kept user values, and the ".iOS" override read at start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "extension/src/vexlo_gdextension.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;
using godot::Variant;

namespace {

struct Row {
    std::string path;
    Variant value;
    int hint;
    const char *hint_string;
};

// Every key in registration order, written out from the settings' documentation.
std::vector<Row> expected_rows() {
    const std::string U = "vexlo/common_user_settings/";
    const std::string M = U + "main_output/";
    const std::string S = U + "spatial_audio/";
    const std::string A = "vexlo/common_advanced_settings/";
    const std::string C = "vexlo/communication_settings/";
    const std::string IOS = "vexlo/ios_advanced_settings/";
    using godot::String;
    return {
        {U + "base_path", String("res://GeneratedSoundBanks"), 14, "res://GeneratedSoundBanks"},
        {U + "startup_language", String("English(US)"), 0, ""},
        {U + "load_init_bank_at_startup", false, 0, ""},
        {U + "suspend_on_focus_loss", false, 0, ""},
        {U + "use_soundbank_names", true, 0, ""},
        {U + "engine_logging", false, 0, ""},
        {U + "maximum_number_of_positioning_paths", int64_t(255), 0, ""},
        {U + "command_queue_size", int64_t(262144), 0, ""},
        {U + "samples_per_frame", int64_t(2), 2, "256, 512, 1024, 2048"},
        {U + "game_units_to_meters", 1.0, 0, ""},
        {M + "audio_device_shareset", String("System"), 0, ""},
        {M + "device_id", int64_t(0), 0, ""},
        {M + "panning_rule", int64_t(0), 2, "Speakers, Headphones"},
        {M + "channel_config/channel_config_type", int64_t(0), 2, "Anonymous, Standard, Ambisonics"},
        {M + "channel_config/channel_mask", int64_t(0), 2, "NONE, Everything, SETUP_ALL_SPEAKERS"},
        {M + "channel_config/number_of_channels", int64_t(0), 0, ""},
        {U + "streaming_look_ahead_ratio", 1.0, 1, "0.0, 1.0"},
        {U + "sample_rate", int64_t(4), 2, "16000, 24000, 32000, 44100, 48000"},
        {U + "number_of_refills_in_voice", int64_t(1), 2, "2, 4"},
        {S + "max_sound_propagation_depth", 8.0, 1, "0.0,8.0"},
        {S + "calc_emitter_virtual_position", true, 0, ""},
        {S + "movement_threshold", 1.0, 0, ""},
        {S + "number_of_primary_rays", int64_t(100), 0, ""},
        {S + "max_reflection_order", 1.0, 1, "0.0,4.0"},
        {S + "max_path_length", 10000.0, 0, ""},
        {S + "enable_geometric_diffraction_and_transmission", true, 0, ""},
        {S + "max_emitter_room_aux_sends", int64_t(0), 0, ""},
        {A + "IO_memory_size", int64_t(2097152), 0, ""},
        {A + "target_auto_stream_buffer_length_ms", int64_t(380), 0, ""},
        {A + "use_stream_cache", false, 0, ""},
        {A + "maximum_pinned_bytes_in_cache", int64_t(4294967295LL), 0, ""},
        {A + "enable_game_sync_preparation", false, 0, ""},
        {A + "continuous_playback_look_ahead", int64_t(1), 0, ""},
        {A + "monitor_queue_pool_size", int64_t(65536), 0, ""},
        {A + "maximum_hardware_timeout_ms", int64_t(1000), 0, ""},
        {A + "debug_out_of_range_check_enabled", false, 0, ""},
        {A + "debug_out_of_range_limit", 16.0, 0, ""},
        {C + "enable_authoring_connection", false, 0, ""},
        {C + "discovery_broadcast_port", int64_t(24024), 0, ""},
        {C + "command_port", int64_t(0), 0, ""},
        {C + "initialize_system_comms", true, 0, ""},
        {C + "network_name", String(""), 0, ""},
        {C + "bind_address", String("0.0.0.0"), 0, ""},
        {"vexlo/macos_advanced_settings/audio_API", int64_t(3), 6, "AVAudioEngine,AudioUnit"},
        {IOS + "audio_API", int64_t(3), 6, "AVAudioEngine,AudioUnit"},
        {IOS + "audio_session_category", int64_t(0), 2, "Ambient, Solo Ambient, Play And Record, Playback"},
        {IOS + "audio_session_category_options", int64_t(13), 6,
         "Mix with others, Duck others, Allow bluetooth, Default to speaker"},
        {IOS + "audio_session_mode", int64_t(0), 2,
         "Default, Voice Chat, Game Chat, Video Recording, Measurement, Movie Playback, Video Chat"},
        {"vexlo/android_advanced_settings/audio_API", int64_t(3), 6, "AAudio, OPENSL_ES"},
        {"vexlo/android_advanced_settings/round_frame_size_to_hw_size", true, 0, ""},
        {"vexlo/linux_advanced_settings/audio_API", int64_t(3), 6, "PulseAudio, ALSA"},
    };
}

std::vector<std::string> vexlo_names(const vexlo_host::Host &host) {
    std::vector<std::string> names;
    for (const std::string &n : host.setting_names())
        if (n.rfind("vexlo/", 0) == 0) names.push_back(n);
    return names;
}

} // namespace

TEST(VexloSettings, AFreshProjectGetsEveryKeyWithItsDefaultAndHint) {
    TempProject project;
    project.install_addon();
    ExtensionHost host(project);
    ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
    const std::vector<Row> rows = expected_rows();
    ASSERT_EQ(51u, rows.size());
    const std::vector<std::string> names = vexlo_names(*host.host);
    ASSERT_EQ(rows.size(), names.size());
    godot::ProjectSettings *settings = godot::ProjectSettings::get_singleton();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        EXPECT_EQ(row.path, names[i]) << i;
        const Variant value = settings->get_setting(godot::String::utf8(row.path.c_str()));
        EXPECT_EQ(row.value.get_type(), value.get_type()) << row.path;
        EXPECT_TRUE(row.value == value) << row.path;
        const godot::Dictionary info = host.host->setting_property_info(row.path);
        EXPECT_EQ(int64_t(row.value.get_type()), int64_t(info["type"])) << row.path;
        EXPECT_EQ(int64_t(row.hint), int64_t(info["hint"])) << row.path;
        EXPECT_EQ(std::string(row.hint_string), std::string(godot::String(info["hint_string"]).utf8().get_data()))
            << row.path;
        EXPECT_EQ(6, int64_t(info["usage"])) << row.path;
    }
    // Outside the editor nothing is saved.
    EXPECT_EQ(0u, host.prints("[Vexlo] Saved Project Settings"));
}

TEST(VexloSettings, TheEditorSavesAndAUserValueIsKept) {
    TempProject project;
    project.install_addon();
    project.write("project.godot",
                  "config_version=5\n\n[vexlo]\n\ncommon_user_settings/samples_per_frame=3\n"
                  "common_user_settings/base_path=\"res://Banks\"\n");
    {
        ExtensionHost host(project, /*editor=*/true);
        ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
        EXPECT_EQ(1u, host.prints("[Vexlo] Saved Project Settings"));
        godot::ProjectSettings *settings = godot::ProjectSettings::get_singleton();
        EXPECT_EQ(3, int64_t(settings->get_setting("vexlo/common_user_settings/samples_per_frame")));
        EXPECT_EQ(godot::String("res://Banks"), godot::String(settings->get_setting("vexlo/common_user_settings/base_path")));
    }
    // The saved file holds every key; the next load keeps the user's values.
    ExtensionHost again(project);
    ASSERT_TRUE(again.load(ExtensionHost::FromManifest)) << again.host->last_load_error();
    godot::ProjectSettings *settings = godot::ProjectSettings::get_singleton();
    EXPECT_EQ(3, int64_t(settings->get_setting("vexlo/common_user_settings/samples_per_frame")));
    EXPECT_EQ(51u, vexlo_names(*again.host).size());
}

TEST(VexloSettings, AFailedSaveIsReportedWithGodotsCode) {
    TempProject project;
    project.install_addon();
    ExtensionHost host(project, /*editor=*/true);
    host.host->set_save_failure(godot::ERR_FILE_CANT_WRITE);
    ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
    const std::string expected =
        "Encountered error " + std::to_string(int(godot::ERR_FILE_CANT_WRITE)) + " when saving Vexlo Project Settings";
    EXPECT_EQ(1u, host.errors(expected)) << host.log_text();
    EXPECT_EQ(0u, host.prints("[Vexlo] Saved Project Settings"));
    EXPECT_EQ(51u, vexlo_names(*host.host).size());
}

TEST(VexloSettings, PlatformKeysWinAndUnknownKeysReadAsEmpty) {
    TempProject project;
    ExtensionHost host(project);
    ASSERT_TRUE(host.load(ExtensionHost::InProcess)) << host.host->last_load_error();
    Vexlo *vexlo = Vexlo::get_singleton();
    ASSERT_NE(nullptr, vexlo);
    vexlo->get_systems().attach_project_settings();
    godot::ProjectSettings *settings = godot::ProjectSettings::get_singleton();
    settings->set_setting("vexlo/common_user_settings/sample_rate.iOS", int64_t(2));
    settings->set_setting("vexlo/ios_advanced_settings/audio_API.iOS", int64_t(1));
    EXPECT_EQ(2, int64_t(vexlo->get_platform_project_setting("vexlo/common_user_settings/sample_rate")));
    EXPECT_EQ(1, int64_t(vexlo->get_platform_project_setting("vexlo/ios_advanced_settings/audio_API")));
    EXPECT_EQ(2, int64_t(vexlo->get_platform_project_setting("vexlo/common_user_settings/samples_per_frame")));

    AssertRecorder asserts;
    const Variant missing = vexlo->get_platform_project_setting("vexlo/common_user_settings/sample_rat");
    EXPECT_EQ(Variant::STRING, missing.get_type());
    EXPECT_TRUE(godot::String(missing).is_empty());
    EXPECT_EQ(1u, host.prints("Failed to get setting vexlo/common_user_settings/sample_rat.iOS"));
    EXPECT_TRUE(asserts.Saw("false"));
    asserts.Clear();
    vexlo->get_platform_project_setting("");
    EXPECT_TRUE(asserts.Saw("!setting.is_empty()"));
}

// A value of the wrong type or out of range in project.godot: at init, one error naming the key as
// read, the value as written, what the key takes and the default used instead; nothing else (no
// assertion) is printed for it, and the engine starts on the default.
TEST(VexloSettings, AMistypedOrOutOfRangeValueIsNamedWithWhatItTakes) {
    struct Case {
        const char *line;  // under [vexlo]
        const char *message;
    } cases[] = {
        {"common_user_settings/samples_per_frame=512",
         "Project setting vexlo/common_user_settings/samples_per_frame is 512; it takes an index from 0 to 3 (0 = 256, "
         "1 = 512, 2 = 1024, 3 = 2048). Using 2 (1024), the default."},
        {"common_user_settings/sample_rate=\"48000\"",
         "Project setting vexlo/common_user_settings/sample_rate is \"48000\"; it takes an index from 0 to 4 (0 = 16000, "
         "1 = 24000, 2 = 32000, 3 = 44100, 4 = 48000). Using 4 (48000), the default."},
        {"common_user_settings/sample_rate=4.5",
         "Project setting vexlo/common_user_settings/sample_rate is 4.5; it takes an index from 0 to 4 (0 = 16000, "
         "1 = 24000, 2 = 32000, 3 = 44100, 4 = 48000). Using 4 (48000), the default."},
        {"common_user_settings/sample_rate.iOS=-1",
         "Project setting vexlo/common_user_settings/sample_rate.iOS is -1; it takes an index from 0 to 4 (0 = 16000, "
         "1 = 24000, 2 = 32000, 3 = 44100, 4 = 48000). Using 4 (48000), the default."},
        {"common_user_settings/engine_logging=\"yes\"",
         "Project setting vexlo/common_user_settings/engine_logging is \"yes\"; it takes true or false. Using false, "
         "the default."},
        {"common_user_settings/base_path=5",
         "Project setting vexlo/common_user_settings/base_path is 5; it takes a folder path in quotes, such as "
         "\"res://GeneratedSoundBanks\". Using \"res://GeneratedSoundBanks\", the default."},
        {"common_user_settings/command_queue_size=-4",
         "Project setting vexlo/common_user_settings/command_queue_size is -4; it takes a whole number from 0 to "
         "4294967295. Using 262144, the default."},
        {"common_user_settings/streaming_look_ahead_ratio=1.5",
         "Project setting vexlo/common_user_settings/streaming_look_ahead_ratio is 1.5; it takes a number from 0 to 1. "
         "Using 1, the default."},
        {"common_user_settings/game_units_to_meters=true",
         "Project setting vexlo/common_user_settings/game_units_to_meters is true; it takes a number. Using 1, the "
         "default."},
        {"communication_settings/discovery_broadcast_port=-1",
         "Project setting vexlo/communication_settings/discovery_broadcast_port is -1; it takes a whole number from "
         "0 to 4294967295. Using 24024, the default."},
        {"ios_advanced_settings/audio_API=4",
         "Project setting vexlo/ios_advanced_settings/audio_API is 4; it takes a sum of flags from 0 to 3 (1 = "
         "AVAudioEngine, 2 = AudioUnit). Using 3, the default."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TempProject project;
        project.install_addon();
        project.write("project.godot", std::string("config_version=5\n\n[vexlo]\n\n") + c.line + "\n");
        ExtensionHost host(project);
        ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
        host.call("init");
        EXPECT_EQ(1u, host.errors(c.message)) << host.log_text();
        EXPECT_EQ(std::string::npos, host.log_text().find("VXASSERT")) << host.log_text();
        EXPECT_TRUE(bool(host.call("is_initialized"))) << host.log_text();
        host.call("shutdown");
    }
    // Whole numbers for a number, and values within range, are taken without a word.
    TempProject project;
    project.install_addon();
    project.write("project.godot", "config_version=5\n\n[vexlo]\n\ncommon_user_settings/game_units_to_meters=2\n"
                                   "common_user_settings/samples_per_frame=1\ncommon_user_settings/sample_rate=3\n");
    ExtensionHost host(project);
    ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
    host.call("init");
    EXPECT_EQ(std::string::npos, host.log_text().find("Project setting")) << host.log_text();
    host.call("shutdown");
}

// A misspelt vexlo/ key in project.godot is read by nothing: at init, one warning names it and the
// known key nearest to it (its platform suffix kept), and the engine starts on the defaults. Keys
// that are the extension's, with or without the suffix, and settings of other sections, are taken
// without a word.
TEST(VexloSettings, AMisspeltKeyIsNamedWithTheNearestKnownOne) {
    struct Case {
        const char *line; // under [vexlo]
        const char *message;
    } cases[] = {
        {"common_user_settings/sample_rat=3",
         "[Vexlo] Project setting vexlo/common_user_settings/sample_rat is not a Vexlo setting and is ignored; the "
         "nearest one is vexlo/common_user_settings/sample_rate."},
        {"common_user_setting/load_init_bank_at_startup=true",
         "[Vexlo] Project setting vexlo/common_user_setting/load_init_bank_at_startup is not a Vexlo setting and is "
         "ignored; the nearest one is vexlo/common_user_settings/load_init_bank_at_startup."},
        {"ios_advanced_settings/audio_api.iOS=1",
         "[Vexlo] Project setting vexlo/ios_advanced_settings/audio_api.iOS is not a Vexlo setting and is ignored; the "
         "nearest one is vexlo/ios_advanced_settings/audio_API.iOS."},
        {"debug/assert_stacktrace=true",
         "[Vexlo] Project setting vexlo/debug/assert_stacktrace is not a Vexlo setting and is ignored; the nearest one "
         "is vexlo/debug/assert_stack_trace."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TempProject project;
        project.install_addon();
        project.write("project.godot", std::string("config_version=5\n\n[application]\n\nconfig/name=\"Typo\"\n\n[vexlo]\n\n") +
                                           c.line + "\ncommon_user_settings/sample_rate.iOS=3\ndebug/assert_stack_trace=false\n");
        ExtensionHost host(project);
        ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
        host.call("init");
        EXPECT_EQ(1u, host.warnings(c.message)) << host.log_text();
        EXPECT_EQ(1u, host.warnings("is not a Vexlo setting")) << host.log_text();
        EXPECT_EQ(0u, host.errors("")) << host.log_text();
        EXPECT_TRUE(bool(host.call("is_initialized"))) << host.log_text();
        host.call("shutdown");
    }
}
