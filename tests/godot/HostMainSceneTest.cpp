// The project run as the game engine runs it: the main scene for n frames, then the quit, in the
// engine's order (the scene leaves the tree and is freed before the extension unloads); through
// the library, a scenario and the vexlo-host command line.
#include <algorithm>
#include <fstream>

#include "HostFixture.h"
#include "tools/vexlo-host/Scenario.h"

using namespace godot;
using vexlo_host::LogEntry;

namespace vxtest {
namespace {

class HostMainScene : public SceneHostFixture {
protected:
    // The index of the first log line holding the text, or the log's size.
    size_t log_index(const std::string &text) {
        std::vector<LogEntry> log = host->log();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].text.find(text) != std::string::npos) return i;
        return log.size();
    }
};

TEST_F(HostMainScene, RunsTheMainSceneThenQuitsInTheEnginesOrder) {
    host->call(probe, "clear_events");
    ASSERT_TRUE(host->run_main_scene(5));
    EXPECT_EQ((int64_t)host->call(probe, "get_frames"), 5); // main.gd's _process, once a frame
    EXPECT_EQ(host->current_scene(), nullptr);
    EXPECT_EQ(host->root()->get_child_count(), 0);
    Array a = events();
    std::vector<std::string> notes;
    for (int64_t i = 0; i < a.size(); ++i) notes.push_back(host::std_utf8(String(a[i])));
    auto at = [&](const std::string &n) { return std::find(notes.begin(), notes.end(), n) - notes.begin(); };
    // In: the root's _enter_tree first, its _ready last; out: the children before the root, and
    // every node out of the tree before the first is freed.
    EXPECT_EQ(at("main:enter"), 0);
    EXPECT_LT(at("sub:ready"), at("main:ready"));
    EXPECT_LT(at("First:exit"), at("main:exit"));
    EXPECT_LT(at("Deep:exit"), at("main:exit"));
    EXPECT_LT(at("main:exit"), at("First:predelete"));
    EXPECT_LT(at("main:exit"), at("Deep:predelete"));
    EXPECT_LT(at("Deep:predelete"), (std::ptrdiff_t)notes.size());
    // All of it before the extension's levels run down.
    host->unload_extension();
    EXPECT_LT(log_index("main: leaving the tree"), log_index("[Probe] down 2"));
    EXPECT_LT(log_index("[Probe] down 2"), host->log().size());
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
}

// The project's autoloads start before its main scene, whether the game runs as --quit-after
// runs it or from a scenario's first scene line.
TEST_F(HostMainScene, AutoloadsStartBeforeTheMainScene) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "run_main_scene" : "scenario");
        start(false, "scenes");
        write("audio.gd", "extends Node\nfunc _enter_tree():\n\tProbe.note(\"audio:enter\")\n");
        ProjectSettings::get_singleton()->set_setting("autoload/Audio", "*res://audio.gd");
        host->call(probe, "clear_events");
        if (run == 0) ASSERT_TRUE(host->run_main_scene(1));
        else EXPECT_EQ(vexlo_host::run_scenario(*host, "scene res://main.tscn\nframes 1\n", "autoload.scenario"), 0);
        Array a = events();
        ASSERT_GE(a.size(), 2);
        EXPECT_EQ(String(a[0]), String("audio:enter"));
        EXPECT_EQ(String(a[1]), String("main:enter"));
        EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    }
}

TEST_F(HostMainScene, WithoutAMainSceneNothingRuns) {
    struct Case {
        const char *value;
        const char *error;
    } cases[] = {
        {nullptr, "Can't run project: no main scene defined in the project."},
        {"res://absent.tscn", "Failed to load the scene 'res://absent.tscn'."},
    };
    for (const Case &c : cases) {
        ProjectSettings::get_singleton()->set_setting("application/run/main_scene", c.value ? Variant(c.value) : Variant());
        host->clear_log();
        EXPECT_FALSE(host->run_main_scene(3)) << c.error;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, c.error), 1u) << c.error;
        EXPECT_EQ((int64_t)host->call(probe, "get_frames"), 0);
    }
}

TEST_F(HostMainScene, ScenarioLoadsAScenesAndNamesItsNodesByPath) {
    testing::internal::CaptureStdout();
    int failures = vexlo_host::run_scenario(*host,
                                            "scene res://main.tscn\n"
                                            "expect_call true Main/First is_inside_tree\n"
                                            "set Main/Sub/Inner/Deep log_process true\n"
                                            "expect_call true /root/Main/Sub/Inner/Deep get_log_process\n"
                                            "expect_call 5 Probe add 2 3\n"
                                            "frames 2\n"
                                            "expect_call 2 Probe get_frames\n"
                                            "expect_no_errors\n",
                                            "scene.scenario");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures, 0) << out;
    Array a = events();
    EXPECT_TRUE(a.has("Deep:process"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(vexlo_host::run_scenario(*host, "scene res://absent.tscn\n"), 1);
    testing::internal::GetCapturedStderr();
}

class MainSceneCommandLine : public ::testing::Test {
protected:
    std::string run(const std::string &args, int &status) {
        std::string out;
        status = run_captured(std::string(VEXLO_HOST_EXE) + " --extension " + VEXLO_PROBE_MANIFEST + " " + args, out);
        return out;
    }
};

TEST_F(MainSceneCommandLine, RunsTheMainSceneWithoutAScenario) {
    int status = -1;
    std::string out = run("--project " + fixture_project("scenes") + " --quit-after 3", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    const size_t ready = out.find("main ready, level 3"), leaving = out.find("main: leaving the tree"),
                 down = out.find("[Probe] down 2");
    EXPECT_NE(ready, std::string::npos) << out;
    EXPECT_LT(ready, leaving) << out;
    EXPECT_LT(leaving, down) << out;
    EXPECT_EQ(occurrences(out, "[Probe] first is ready"), 1u) << out;
}

TEST_F(MainSceneCommandLine, RefusesWhatCannotRun) {
    struct Case {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {"--project " + fixture_project("project") + " --quit-after 3", 1, "no main scene defined"},
        {"--project " + fixture_project("scenes") + " --quit-after 0", 2, "--quit-after needs a frame count"},
        {"--project " + fixture_project("scenes") + " --quit-after x", 2, "--quit-after needs a frame count"},
        {"--project " + fixture_project("scenes") + " --quit-after", 2, "--quit-after needs a frame count"},
        {"--project " + fixture_project("scenes") + " --quit-after 3 " + fixture_project("project") + "/probe.scenario", 2,
         "give one or the other"},
    };
    for (const Case &c : cases) {
        int status = -1;
        std::string out = run(c.args, status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_EQ(occurrences(out, c.message), 1u) << c.args << "\n" << out;
    }
}

} // namespace
} // namespace vxtest
