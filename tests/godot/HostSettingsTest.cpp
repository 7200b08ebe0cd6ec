// project.godot loading and saving, and ProjectSettings as the extension sees it.
#include <cmath>
#include <fstream>
#include <sstream>

#include "HostFixture.h"

using namespace godot;
using vexlo_host::LogEntry;

namespace vxtest {
namespace {

using HostSettings = HostFixture;

TEST_F(HostSettings, ReadsSectionsAndLiteralsFromTheProjectFile) {
    EXPECT_EQ((String)host->call(probe, "read_setting", {Variant("application/config/name")}), String("Probe Project"));
    EXPECT_EQ((int64_t)host->call(probe, "read_setting", {Variant("vexlo/common_user_settings/samples_per_frame")}), 2);
    EXPECT_DOUBLE_EQ((double)host->call(probe, "read_setting", {Variant("vexlo/common_user_settings/game_units_to_meters")}), 1.5);
    Dictionary d = host->call(probe, "read_setting", {Variant("vexlo/common_user_settings/dict")});
    EXPECT_EQ((int64_t)d["a"], 1);
    EXPECT_EQ(Array(d["b"]).size(), 2);
    EXPECT_EQ((String)host->call(probe, "read_setting", {Variant("vexlo/missing")}), String("missing"));
    EXPECT_EQ((int64_t)host->call(probe, "read_setting", {Variant("config_version")}), 5);
}

TEST_F(HostSettings, SavedSettingsReadBackWithInfoAndExistingValuesKept) {
    host->call(probe, "define_setting", {Variant("vexlo/new/flag"), Variant(true)});
    host->call(probe, "define_setting", {Variant("vexlo/common_user_settings/samples_per_frame"), Variant(3)});
    Dictionary info = host->setting_property_info("vexlo/new/flag");
    EXPECT_EQ((int64_t)info["type"], (int64_t)Variant::BOOL);
    EXPECT_EQ((int64_t)info["usage"], 6);
    ASSERT_TRUE(host->save_project_settings());
    vexlo_host::HostOptions o;
    o.project_dir = project;
    o.echo = false;
    host.reset();
    vexlo_host::Host again(o);
    ProjectSettings *ps = ProjectSettings::get_singleton();
    EXPECT_TRUE((bool)ps->get_setting("vexlo/new/flag"));
    EXPECT_EQ((int64_t)ps->get_setting("vexlo/common_user_settings/samples_per_frame"), 2); // not overwritten
    EXPECT_EQ((String)ps->get_setting("application/config/name"), String("Probe Project"));
    EXPECT_EQ(again.count_log(LogEntry::ERROR, ""), 0u);
}

TEST_F(HostSettings, FailedSaveReturnsTheError) {
    host->set_save_failure(ERR_FILE_CANT_WRITE);
    EXPECT_EQ(ProjectSettings::get_singleton()->save(), ERR_FILE_CANT_WRITE);
    host->set_save_failure(OK);
    EXPECT_EQ(ProjectSettings::get_singleton()->save(), OK);
}

TEST(HostSettingsFile, MalformedLinesAreReportedWithTheirNumberAndSkipped) {
    char tmpl[] = "/tmp/vexlo-godot-bad-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    {
        std::ofstream f(dir + "/project.godot");
        f << "; header\n[a]\n\ngood=1\nthis line is wrong\nbad=nonsense_word\nlater=Vector3(1, 2, 3)\n[broken\n";
    }
    vexlo_host::HostOptions o;
    o.project_dir = dir;
    o.echo = false;
    vexlo_host::Host host(o);
    EXPECT_EQ(host.count_log(LogEntry::ERROR, "project.godot:5: malformed line 'this line is wrong'"), 1u);
    EXPECT_EQ(host.count_log(LogEntry::ERROR, "project.godot:6:"), 1u);
    EXPECT_EQ(host.count_log(LogEntry::ERROR, "project.godot:8: malformed section line"), 1u);
    ProjectSettings *ps = ProjectSettings::get_singleton();
    EXPECT_EQ((int64_t)ps->get_setting("a/good"), 1);
    EXPECT_EQ((Vector3)ps->get_setting("a/later"), Vector3(1, 2, 3));
    EXPECT_FALSE(ps->has_setting("a/bad"));
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// Integers their type cannot hold are refused on their line, as the integer vectors are, and the
// setting is left out rather than read wrapped.
TEST(HostSettingsFile, IntegersOutsideTheirTypeAreRefusedWithTheirLineNumber) {
    char tmpl[] = "/tmp/vexlo-godot-wide-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    {
        std::ofstream f(dir + "/project.godot");
        f << "[a]\nbytes=PackedByteArray(300, -1)\nints=PackedInt32Array(3e9)\nlongs=PackedInt64Array(1e19, -1e300)\n"
             "huge=99999999999999999999\nvec=Vector2i(3e9, 0)\nfine=PackedInt32Array(-2147483648)\n";
    }
    vexlo_host::HostOptions o;
    o.project_dir = dir;
    o.echo = false;
    vexlo_host::Host host(o);
    const char *refused[] = {"project.godot:2: ", "project.godot:3: ", "project.godot:4: ", "project.godot:5: ",
                             "project.godot:6: "};
    for (const char *line : refused) EXPECT_EQ(host.count_log(LogEntry::ERROR, line), 1u) << line;
    EXPECT_EQ(host.count_log(LogEntry::ERROR, "project.godot:7:"), 0u);
    ProjectSettings *ps = ProjectSettings::get_singleton();
    for (const char *key : {"a/bytes", "a/ints", "a/longs", "a/huge", "a/vec"}) EXPECT_FALSE(ps->has_setting(key)) << key;
    EXPECT_EQ(((PackedInt32Array)ps->get_setting("a/fine")).size(), 1);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// A project.godot as the editor writes it: the input map's Object(...) events, colours, packed and
// typed arrays, string names, integer vectors, infinities and a transform, all read without an
// error and written back so that they read the same.
TEST(HostSettingsFile, AnEditorWrittenProjectLoadsAndRoundTrips) {
    std::string fixture = std::string(VEXLO_GODOT_FIXTURES) + "/editor_project";
    char tmpl[] = "/tmp/vexlo-godot-editor-XXXXXX";
    std::string copy = mkdtemp(tmpl);
    for (int round = 0; round < 2; ++round) {
        vexlo_host::HostOptions o;
        o.project_dir = round == 0 ? fixture : copy;
        o.echo = false;
        vexlo_host::Host host(o);
        EXPECT_EQ(host.count_log(LogEntry::ERROR, ""), 0u) << "round " << round;
        for (const LogEntry &e : host.log()) ADD_FAILURE() << e.text;
        ProjectSettings *ps = ProjectSettings::get_singleton();
        PackedStringArray features = ps->get_setting("application/config/features");
        ASSERT_EQ(features.size(), 2);
        EXPECT_EQ(features[1], String("Mobile"));
        Color bg = ps->get_setting("application/boot_splash/bg_color");
        EXPECT_FLOAT_EQ(bg.g, 0.0784314f);
        EXPECT_FLOAT_EQ(bg.a, 1.0f);
        Dictionary move = ps->get_setting("input/move_left");
        EXPECT_DOUBLE_EQ((double)move["deadzone"], 0.5);
        Array events = move["events"];
        ASSERT_EQ(events.size(), 2);
        Object *key = events[0];
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->get_class(), String("InputEventKey"));
        EXPECT_TRUE(key->is_class("InputEventWithModifiers"));
        String cls;
        Dictionary props;
        ASSERT_TRUE(host::get_text_object(Object::cast_to<Resource>(key), cls, props));
        EXPECT_EQ((int64_t)props["physical_keycode"], 65);
        bool ok = false;
        EXPECT_EQ((int64_t)host.get(key, "unicode", &ok), 97); // read as the engine's own property
        EXPECT_TRUE(ok);
        EXPECT_EQ(((Object *)events[1])->get_class(), String("InputEventJoypadButton"));
        Dictionary fire = ps->get_setting("input/fire");
        Object *click = Array(fire["events"])[0];
        ASSERT_TRUE(host::get_text_object(Object::cast_to<Resource>(click), cls, props));
        EXPECT_EQ((Vector2)props["global_position"], Vector2(146, 59));
        EXPECT_EQ((int64_t)ps->get_setting("physics/common/physics_ticks_per_second"), 120);
        EXPECT_EQ(ps->get_setting("vexlo/common_user_settings/startup_language").get_type(), Variant::STRING_NAME);
        EXPECT_EQ((Vector2i)ps->get_setting("vexlo/advanced_settings/tile_size"), Vector2i(64, 32));
        EXPECT_EQ((Rect2i)ps->get_setting("vexlo/advanced_settings/area"), Rect2i(0, 0, 640, 480));
        EXPECT_EQ((Vector3i)ps->get_setting("vexlo/advanced_settings/cell"), Vector3i(1, -2, 3));
        Array tags = ps->get_setting("vexlo/advanced_settings/tags");
        ASSERT_EQ(tags.size(), 2);
        EXPECT_EQ(tags[1].get_type(), Variant::STRING_NAME);
        PackedVector2Array curve = ps->get_setting("vexlo/advanced_settings/curve");
        ASSERT_EQ(curve.size(), 3);
        EXPECT_EQ(curve[1], Vector2(0.5f, 0.8f));
        EXPECT_TRUE(std::isinf((double)ps->get_setting("vexlo/advanced_settings/far")));
        EXPECT_LT((double)ps->get_setting("vexlo/advanced_settings/near"), 0.0);
        // The listener is turned +90 degrees about Y: its x axis points along -Z.
        Transform3D t = ps->get_setting("vexlo/advanced_settings/listener_start");
        EXPECT_TRUE(t.basis.xform(Vector3(1, 0, 0)).is_equal_approx(Vector3(0, 0, -1))) << host::std_utf8(Variant(t).stringify());
        EXPECT_TRUE(t.basis.xform(Vector3(0, 0, 1)).is_equal_approx(Vector3(1, 0, 0)));
        Basis turn(Vector3(0, 1, 0), (real_t)(Math::PI / 2));
        for (int r = 0; r < 3; ++r) EXPECT_TRUE(t.basis.rows[r].is_equal_approx(turn.rows[r])) << r;
        EXPECT_EQ(t.origin, Vector3(2, 0, -3));
        if (round == 0) {
            host.set_editor_hint(true);
            ASSERT_TRUE(host.save_project_settings(copy + "/project.godot"));
        }
    }
    std::string cmd = "rm -rf '" + copy + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// A value left open ends at the next section header: the setting is reported, and the
// sections after it still load.
TEST(HostSettingsFile, AnUnterminatedValueEndsAtTheNextSection) {
    struct Case {
        const char *text;
    } cases[] = {
        {"[a]\nname=\"no closing quote\nother=2\n[b]\nx=1\n"},
        {"[a]\nname=[1, 2,\n3\n[b]\nx=1\n"},
        {"[a]\nname={\n\"k\": 1\n[b]\nx=1\n"},
    };
    for (const Case &c : cases) {
        char tmpl[] = "/tmp/vexlo-godot-open-XXXXXX";
        std::string dir = mkdtemp(tmpl);
        std::ofstream(dir + "/project.godot") << c.text;
        vexlo_host::HostOptions o;
        o.project_dir = dir;
        o.echo = false;
        vexlo_host::Host host(o);
        EXPECT_EQ(host.count_log(LogEntry::ERROR, "project.godot:2: unterminated value for 'name'"), 1u) << c.text;
        EXPECT_EQ(host.count_log(LogEntry::ERROR, ""), 1u) << c.text;
        ProjectSettings *ps = ProjectSettings::get_singleton();
        EXPECT_EQ((int64_t)ps->get_setting("b/x", -1), 1) << c.text;
        EXPECT_FALSE(ps->has_setting("a/name"));
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

} // namespace
} // namespace vxtest
