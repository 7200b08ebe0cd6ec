// project.godot loading and saving, and ProjectSettings as the extension sees it.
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

} // namespace
} // namespace vxtest
