// The script enums of VxUtils and the signal-name table, as scripts and the event nodes read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "extension/src/vx_utils.h"
#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;

namespace {

struct Constant {
    const char *name;
    int64_t value;
};

struct Enum {
    const char *name;
    std::vector<Constant> constants;
};

const std::vector<Enum> &expected_enums() {
    static const std::vector<Enum> enums = {
        {"GameEvent",
         {{"GAMEEVENT_NONE", 0}, {"GAMEEVENT_ENTER_TREE", 1}, {"GAMEEVENT_READY", 2}, {"GAMEEVENT_EXIT_TREE", 3}}},
        {"VxCurveInterpolation",
         {{"VX_CURVE_LOG3", 0}, {"VX_CURVE_SINE", 1}, {"VX_CURVE_LOG1", 2}, {"VX_CURVE_INVSCURVE", 3},
          {"VX_CURVE_LINEAR", 4}, {"VX_CURVE_SCURVE", 5}, {"VX_CURVE_EXP1", 6}, {"VX_CURVE_SINERECIP", 7},
          {"VX_CURVE_EXP3", 8}, {"VX_CURVE_LASTFADECURVE", 8}, {"VX_CURVE_CONSTANT", 9}}},
        {"VxCallbackType",
         {{"VX_END_OF_EVENT", 1}, {"VX_END_OF_DYNAMIC_SEQUENCE_ITEM", 2}, {"VX_MARKER", 4}, {"VX_DURATION", 8},
          {"VX_SPEAKER_VOLUME_MATRIX", 16}, {"VX_STARVATION", 32}, {"VX_MUSIC_PLAYLIST_SELECT", 64},
          {"VX_MUSIC_PLAY_STARTED", 128}, {"VX_MUSIC_SYNC_BEAT", 256}, {"VX_MUSIC_SYNC_BAR", 512},
          {"VX_MUSIC_SYNC_ENTRY", 1024}, {"VX_MUSIC_SYNC_EXIT", 2048}, {"VX_MUSIC_SYNC_GRID", 4096},
          {"VX_MUSIC_SYNC_USER_CUE", 8192}, {"VX_MUSIC_SYNC_POINT", 16384}, {"VX_MUSIC_SYNC_ALL", 32512},
          {"VX_MIDI_EVENT", 65536}, {"VX_CALLBACK_BITS", 1048575}, {"VX_ENABLE_GET_SOURCE_PLAY_POSITION", 1048576},
          {"VX_ENABLE_GET_MUSIC_PLAY_POSITION", 2097152}, {"VX_ENABLE_GET_SOURCE_STREAM_BUFFERING", 4194304}}},
        {"MultiPositionType", {{"TYPE_SINGLE_SOURCE", 0}, {"TYPE_MULTI_SOURCES", 1}, {"TYPE_MULTI_DIRECTIONS", 2}}},
        {"VxCodecID",
         {{"VX_CODECID_BANK", 0}, {"VX_CODECID_PCM", 1}, {"VX_CODECID_ADPCM", 2}, {"VX_CODECID_XMA", 3},
          {"VX_CODECID_VORBIS", 4}, {"VX_CODECID_WIIADPCM", 5}, {"VX_CODECID_PCMEX", 7},
          {"VX_CODECID_EXTERNAL_SOURCE", 8}, {"VX_CODECID_XWMA", 9}, {"VX_CODECID_AAC", 10},
          {"VX_CODECID_FILE_PACKAGE", 11}, {"VX_CODECID_ATRAC9", 12}, {"VX_CODECID_VAG", 13},
          {"VX_CODECID_PROFILERCAPTURE", 14}, {"VX_CODECID_ANALYSISFILE", 15}, {"VX_CODECID_MIDI", 16},
          {"VX_CODECID_OPUSNX", 17}, {"VX_CODECID_CAF", 18}, {"VX_CODECID_VXOPUS", 19},
          {"VX_CODECID_VXOPUS_VXM", 20}, {"VX_CODECID_MEMORYMGR_DUMP", 21}, {"VX_CODECID_SONY360", 22},
          {"VX_CODECID_BANK_EVENT", 30}, {"VX_CODECID_BANK_BUS", 31}}},
    };
    return enums;
}

} // namespace

TEST(VxUtilsConstants, EveryEnumInOrderWithItsValues) {
    TempProject project;
    project.install_addon();
    ExtensionHost host(project);
    ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
    size_t total = 0;
    for (const Enum &e : expected_enums()) {
        std::vector<std::string> names;
        for (const Constant &c : e.constants) {
            names.push_back(c.name);
            int64_t value = -1;
            std::string enum_name;
            ASSERT_TRUE(host.host->integer_constant("VxUtils", c.name, value, &enum_name)) << c.name;
            EXPECT_EQ(c.value, value) << c.name;
            EXPECT_EQ(e.name, enum_name) << c.name;
        }
        EXPECT_EQ(names, host.host->enum_constants("VxUtils", e.name)) << e.name;
        total += e.constants.size();
    }
    EXPECT_EQ(63u, total);
    // No method, property or signal of its own.
    EXPECT_TRUE(host.host->class_methods("VxUtils").empty());
    EXPECT_TRUE(host.host->class_signals("VxUtils").empty());
}

TEST(VxUtilsConstants, MasksAreTheOrOfTheirBits) {
    EXPECT_EQ(VxUtils::VX_CURVE_EXP3, VxUtils::VX_CURVE_LASTFADECURVE);
    int all_sync = 0;
    for (int bit = 256; bit <= 16384; bit <<= 1) all_sync |= bit;
    EXPECT_EQ(all_sync, VxUtils::VX_MUSIC_SYNC_ALL);
    EXPECT_EQ((1 << 20) - 1, VxUtils::VX_CALLBACK_BITS);
}

TEST(VxUtilsSignals, OneSignalNamePerCallbackType) {
    TempProject project;
    ExtensionHost host(project);
    ASSERT_TRUE(host.load(ExtensionHost::InProcess)) << host.host->last_load_error();
    VxUtils *utils = VxUtils::get_singleton();
    ASSERT_NE(nullptr, utils);
    struct Entry {
        VxUtils::VxCallbackType type;
        const char *signal;
    } entries[] = {
        {VxUtils::VX_END_OF_EVENT, "end_of_event"},
        {VxUtils::VX_END_OF_DYNAMIC_SEQUENCE_ITEM, "end_of_dynamic_sequence_item"},
        {VxUtils::VX_MARKER, "audio_marker"},
        {VxUtils::VX_DURATION, "duration"},
        {VxUtils::VX_SPEAKER_VOLUME_MATRIX, "speaker_volume_matrix"},
        {VxUtils::VX_STARVATION, "audio_starvation"},
        {VxUtils::VX_MUSIC_PLAYLIST_SELECT, "music_playlist_select"},
        {VxUtils::VX_MUSIC_PLAY_STARTED, "music_play_started"},
        {VxUtils::VX_MUSIC_SYNC_BEAT, "music_sync_beat"},
        {VxUtils::VX_MUSIC_SYNC_BAR, "music_sync_bar"},
        {VxUtils::VX_MUSIC_SYNC_ENTRY, "music_sync_entry"},
        {VxUtils::VX_MUSIC_SYNC_EXIT, "music_sync_exit"},
        {VxUtils::VX_MUSIC_SYNC_GRID, "music_sync_grid"},
        {VxUtils::VX_MUSIC_SYNC_USER_CUE, "music_sync_user_cue"},
        {VxUtils::VX_MUSIC_SYNC_POINT, "music_sync_point"},
        {VxUtils::VX_MUSIC_SYNC_ALL, "music_sync_all"},
        {VxUtils::VX_MIDI_EVENT, "midi_event"},
        {VxUtils::VX_CALLBACK_BITS, "callback_bits"},
        {VxUtils::VX_ENABLE_GET_SOURCE_PLAY_POSITION, "enable_get_source_play_position"},
        {VxUtils::VX_ENABLE_GET_MUSIC_PLAY_POSITION, "enable_get_music_play_position"},
        {VxUtils::VX_ENABLE_GET_SOURCE_STREAM_BUFFERING, "enable_get_source_stream_buffering"},
    };
    EXPECT_EQ(21u, static_cast<size_t>(utils->signal_names.size()));
    for (const Entry &e : entries) {
        ASSERT_TRUE(utils->signal_names.has(e.type)) << e.signal;
        EXPECT_EQ(godot::StringName(e.signal), utils->signal_names[e.type]) << e.signal;
    }
    // A second instance reports and leaves the registered one in place.
    VxUtils *second = memnew(VxUtils);
    EXPECT_EQ(utils, VxUtils::get_singleton());
    EXPECT_EQ(1u, host.errors("Condition \"singleton != nullptr\" is true."));
    memdelete(second);
    EXPECT_EQ(1u, host.errors("Condition \"singleton != this\" is true."));
    EXPECT_EQ(utils, VxUtils::get_singleton());
    host.host->unload_extension();
    EXPECT_EQ(nullptr, VxUtils::get_singleton());
}
