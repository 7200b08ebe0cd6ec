// The scenario runner, in process and through the vexlo-host executable.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "HostFixture.h"
#include "tools/vexlo-host/Scenario.h"

namespace vxtest {
namespace {

using Scenario = HostFixture;

TEST_F(Scenario, FixtureScenarioPasses) {
    std::ifstream in(fixture_project() + "/probe.scenario");
    std::stringstream ss;
    ss << in.rdbuf();
    testing::internal::CaptureStdout();
    int failures = vexlo_host::run_scenario(*host, ss.str(), "probe.scenario");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures, 0) << out;
    EXPECT_NE(out.find("signal Probe.ticked({"), std::string::npos);
    EXPECT_NE(out.find("call Probe.add -> 5"), std::string::npos);
    // The last line sums up; the fixture holds nine expectations.
    EXPECT_NE(out.find("scenario passed: 9 checks\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - std::string("scenario passed: 9 checks\n").size()), "scenario passed: 9 checks\n");
}

TEST_F(Scenario, FailuresAreCounted) {
    struct Case {
        const char *line;
    } cases[] = {
        {"new x NoSuchClass root"},
        {"call Probe no_method"},
        {"set Probe no_property 1"},
        {"expect_call 6 Probe add 2 3"},
        {"call Probe add 1"},
        {"expect_signal Probe ticked"},
        {"expect_print never printed"},
        {"frobnicate"},
        {"call Probe add (1"},
        {"frames abc"},
        {"frames -1"},
        {"connect Probe ticked\nexpect_signal Probe ticked none"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(vexlo_host::run_scenario(*host, c.line), 1) << c.line;
        testing::internal::GetCapturedStderr();
    }
}

// Nodes a scenario leaves outside the tree (never added, refused an unknown parent, removed, or
// made under a name taken again later) are freed when it ends; nodes in the tree stay with the scene.
TEST_F(Scenario, NodesLeftOutsideTheTreeAreFreedAtTheEnd) {
    host->call(probe, "clear_events");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vexlo_host::run_scenario(*host, "new lone ProbeNode\nnew kid ProbeNode nowhere\nnew kept ProbeNode root\n"
                                    "new gone ProbeNode root\nremove gone\nnew twice ProbeNode\nnew twice ProbeNode root\n");
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    godot::Array e = events();
    for (const char *freed : {"lone:predelete", "kid:predelete", "gone:predelete"}) EXPECT_TRUE(e.has(freed)) << freed;
    EXPECT_FALSE(e.has("kept:predelete"));
    // A name given twice: the first node, outside the tree, is freed; the second, in it, stays.
    int64_t twice = 0;
    for (int64_t k = 0; k < e.size(); ++k) twice += (godot::String)e[k] == godot::String("twice:predelete");
    EXPECT_EQ(twice, 1);
}

// The root and the singletons are not the scenario's to free, and the tree stays a tree: each such
// line fails, and the host still shuts down cleanly afterwards.
TEST_F(Scenario, TheRootSingletonsAndCyclesAreRefused) {
    struct Case {
        const char *text;
        int failures;
    } cases[] = {
        {"free root", 1},
        {"free Probe", 1},
        {"add root root", 1},
        {"new a Node root\nadd root a", 1},
        // The refused add_child is the scene's error, not a failed line; a run with an error and
        // no check still does not pass.
        {"new a Node root\nnew b Node a\nremove a\nadd a b", 1},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int failures = vexlo_host::run_scenario(*host, c.text);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(failures, c.failures) << c.text;
        ASSERT_NE(host->root(), nullptr);
        EXPECT_EQ(host->root()->get_parent(), nullptr) << c.text;
        EXPECT_NE(host->singleton("Probe"), nullptr) << c.text;
    }
    // A node under its own descendant is refused with the engine's message.
    EXPECT_TRUE(host->log_contains("would result in a cyclic dependency"));
}

// A run in which no check ran does not say "passed": with errors printed on the way it fails.
TEST_F(Scenario, NoCheckRunIsNoPass) {
    struct Case {
        const char *text;
        int failures;
        const char *summary;
    } cases[] = {
        {"call Probe fail_check 1\n", 1, "scenario failed: no check ran, and 1 error was printed\n"},
        {"call Probe fail_check 1\ncall Probe fail_check 2\n", 1, "scenario failed: no check ran, and 2 errors were printed\n"},
        {"call Probe fail_check 0\nframes 1\n", 0, "scenario ran: no checks\n"},
        {"call Probe fail_check 1\nexpect_error is true\n", 0, "scenario passed: 1 check\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.failures, vexlo_host::run_scenario(*host, c.text)) << c.text;
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, out.find(c.summary)) << c.text << out;
        if (c.failures) {
            EXPECT_EQ(std::string::npos, out.find("scenario passed")) << c.text << out;
        }
        host->clear_log();
    }
}

// What the system tells a game reaches the node named and every node below it: an iOS game sent
// to the background and back, losing and regaining focus; its shut-down is the nodes' exit and
// deletion.
TEST_F(Scenario, NotificationsReachTheSubtreeAsTheSystemSendsThem) {
    const char *text =
        "new A ProbeNode root\nnew B ProbeNode A\nset A log_notifications true\nset B log_notifications true\n"
        "call Probe clear_events\n"
        "notify root APPLICATION_PAUSED\nnotify root NOTIFICATION_APPLICATION_RESUMED\n"
        "notify A APPLICATION_FOCUS_OUT\nnotify A 2016\nnotify B WM_CLOSE_REQUEST\nfree A\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, vexlo_host::run_scenario(*host, text)) << host->log().size();
    testing::internal::GetCapturedStdout();
    std::vector<std::string> got;
    for (int i = 0; i < events().size(); ++i) got.push_back(godot::host::std_utf8((godot::String)events()[i]));
    // Freed, a node is told of its deletion first, then leaves the tree with its subtree.
    const std::vector<std::string> want = {"A:n_paused",   "B:n_paused",    "A:n_resumed",  "B:n_resumed",
                                           "A:n_focus_out", "B:n_focus_out", "A:n_focus_in", "B:n_focus_in",
                                           "A:predelete",  "B:exit",        "B:n_exit",     "A:exit",
                                           "A:n_exit",     "B:predelete"};
    EXPECT_EQ(want, got);

    testing::internal::CaptureStderr();
    EXPECT_EQ(1, vexlo_host::run_scenario(*host, "notify root APPLICATION_NAPPING\n"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("unknown notification 'APPLICATION_NAPPING'"));
}

// Bound methods take their defaults when a call leaves the last arguments out, through a call by
// name (Variants) and a typed call alike; Node3D's point conversions are there.
TEST_F(Scenario, LeftOutArgumentsTakeTheirDefaults) {
    const char *text =
        "new C Node3D\ncall root add_child @C\nexpect_call true C is_inside_tree\n"
        "expect_call 0 C get_child_count\nexpect_call null ProjectSettings get_setting \"no/such_key\"\n"
        "expect_call 7 ProjectSettings get_setting \"no/such_key\" 7\n"
        "set C position Vector3(1, 2, 3)\nexpect_call Vector3(1, 2, 4) C to_global Vector3(0, 0, 1)\n"
        "expect_call Vector3(0, 0, 1) C to_local Vector3(1, 2, 4)\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int failures = vexlo_host::run_scenario(*host, text);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, failures) << out;

    godot::Node *root = host->root();
    const vexlo_host::Host::BoundMethod count = host->resolve_method(root, "get_child_count");
    ASSERT_TRUE(count.valid());
    int64_t children = -1;
    ASSERT_TRUE(host->ptrcall(count, root, nullptr, 0, &children));
    EXPECT_EQ((int64_t)root->get_child_count(false), children);
    const GDXBool with_internal = 1;
    const void *args[] = {&with_internal};
    EXPECT_TRUE(host->ptrcall(count, root, args, 1, &children));
    EXPECT_EQ((int64_t)root->get_child_count(true), children);
    // A method without defaults still needs every argument.
    const vexlo_host::Host::BoundMethod add = host->resolve_method(probe, "add");
    EXPECT_FALSE(host->ptrcall(add, probe, nullptr, 0, &children));
}

TEST(ScenarioExecutable, ExitCodeReflectsTheScenario) {
    std::string base = std::string(VEXLO_HOST_EXE) + " --extension " + VEXLO_PROBE_MANIFEST + " --project " + fixture_project();
    EXPECT_EQ(std::system((base + " " + fixture_project() + "/probe.scenario > /dev/null 2>&1").c_str()), 0);
    char tmpl[] = "/tmp/vexlo-bad-scenario-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    std::string bad = "expect_call 1 Probe add 1 1\n";
    ASSERT_EQ(write(fd, bad.data(), bad.size()), (ssize_t)bad.size());
    close(fd);
    int rc = std::system((base + " " + tmpl + " > /dev/null 2>&1").c_str());
    EXPECT_NE(rc, 0);
    std::remove(tmpl);
}

class ScenarioCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vexlo-host-cli-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    std::string scenario(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    std::string host() const { return std::string(VEXLO_HOST_EXE); }
    std::string manifest() const { return std::string(VEXLO_PROBE_MANIFEST); }
    std::string dir;
};

TEST_F(ScenarioCommandLine, RefusesWhatANewUserMightMistype) {
    std::string ok = scenario("ok.scenario", "expect_call 2 Probe add 1 1\n");
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--extension " + manifest() + " --frob " + ok, 2, "unknown option '--frob'"},
        {"--extension " + manifest() + " " + dir, 2, "is a folder, not a scenario file"},
        {"--extension " + manifest() + " " + dir + "/absent.scenario", 2, "cannot read the scenario"},
        {"--extension " + manifest() + " " + ok + " " + ok, 2, "one scenario at a time"},
        {"--extension", 2, "--extension needs a .gdextension file"},
        {ok, 2, "no --extension given"},
        {"--extension " + std::string(VEXLO_PROBE_PATH) + " " + ok, 3, "Extensions load through their .gdextension file"},
        // Loaded and unloaded with nothing run would exit 0 having done nothing.
        {"--extension " + manifest(), 2, "nothing to run: give a scenario file, or --quit-after <n>"},
        {"--extension=" + manifest() + " --editor", 2, "nothing to run"},
        // The WAVE file is written at the end: where it cannot go is told before the run.
        {"--extension " + manifest() + " --audio-out " + dir + "/nowhere/out.wav " + ok, 2, "the folder '" + dir + "/nowhere' does not exist"},
        {"--extension " + manifest() + " --audio-out=" + dir + " " + ok, 2, "is a folder, not a file"},
        {"--extension " + manifest() + " --audio-out /proc/out.wav " + ok, 2, "--audio-out '/proc/out.wav' cannot be written ("},
        {"--extension " + manifest() + " --editor=yes " + ok, 2, "--editor takes no value ('--editor=yes' was given)"},
        {"--extension=" + manifest() + " --quit-after=0", 2, "--quit-after needs a frame count (1 or more)"},
        {"--extension= " + ok, 2, "--extension needs a .gdextension file"},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(run_captured(host() + " " + c.args, out), c.status) << c.args << "\n" << out;
        EXPECT_EQ(occurrences(out, c.message), 1u) << c.args << "\n" << out;
        if (c.status == 2 && c.message.find("scenario") == std::string::npos &&
            c.message.find("folder") == std::string::npos) {
            EXPECT_NE(out.find("usage: vexlo-host"), std::string::npos) << c.args;
        }
    }
}

// "--opt=value" is "--opt value" for every option that takes one.
TEST_F(ScenarioCommandLine, OptionsTakeTheirValueAfterAnEqualsSign) {
    std::string ok = scenario("ok.scenario", "expect_call 2 Probe add 1 1\nframes 2\n");
    std::string out;
    EXPECT_EQ(run_captured(host() + " --extension=" + manifest() + " --user=" + dir + " --audio-frames=256 --audio-out=" + dir +
                               "/out.wav --output-api=1 " + ok, out), 0) << out;
    EXPECT_NE(out.find("scenario passed: 1 check\n"), std::string::npos) << out;
    // The probe plays nothing; the file was asked for and written.
    EXPECT_NE(out.find("audio-out: " + dir + "/out.wav ("), std::string::npos) << out;
    EXPECT_TRUE(std::ifstream(dir + "/out.wav").good());
}

TEST_F(ScenarioCommandLine, WarnsOfAMissingProjectAndFindsABareExtensionName) {
    std::string ok = scenario("ok.scenario", "expect_call 2 Probe add 1 1\n");
    std::string out;
    EXPECT_EQ(run_captured(host() + " --extension " + manifest() + " --project " + dir + "/nowhere " + ok, out), 0) << out;
    EXPECT_NE(out.find("warning: the project folder '" + dir + "/nowhere' does not exist"), std::string::npos) << out;
    std::string manifest_dir = manifest().substr(0, manifest().find_last_of('/'));
    EXPECT_EQ(run_captured("cd '" + manifest_dir + "' && " + host() + " --extension probe.gdextension " + ok, out), 0)
        << out;
    EXPECT_NE(out.find("scenario passed: 1 check\n"), std::string::npos) << out;
}

TEST_F(ScenarioCommandLine, OutputKeepsItsOrderAndNamesNoEmptyPlace) {
    std::string s = scenario("order.scenario", "call Probe add 1 1\nexpect_call 3 Probe add 1 1\ncall Probe add 2 2\n"
                                               "call Probe no_method\n");
    std::string out;
    EXPECT_EQ(run_captured(host() + " --extension " + manifest() + " " + s, out), 1) << out;
    size_t first = out.find("call Probe.add -> 2"), failed = out.find("FAILED: expected 3, got 2"),
           later = out.find("call Probe.add -> 4"), missing = out.find("Nonexistent function 'no_method'");
    ASSERT_NE(failed, std::string::npos) << out;
    ASSERT_NE(later, std::string::npos) << out;
    EXPECT_LT(first, failed);
    EXPECT_LT(failed, later) << out;
    EXPECT_LT(later, missing) << out;
    EXPECT_EQ(out.find("(:0)"), std::string::npos) << out;
    EXPECT_NE(out.find("scenario failed: 2 failures (1 check run)"), std::string::npos) << out;
}

// Asked for help, each tool prints its usage on standard output, exits 0 and runs nothing: it
// writes no file where it runs (the walkthrough once made a folder named "--help").
TEST_F(ScenarioCommandLine, HelpPrintsTheUsageAndRunsNothing) {
    const std::string src = VEXLO_SOURCE_DIR;
    struct Case {
        std::string command;
        std::string usage;
    } cases[] = {
        {host() + " --help", "usage: vexlo-host "},
        {"bash '" + src + "/scripts/test.sh' --help", "usage: scripts/test.sh "},
        {"bash '" + src + "/scripts/demo.sh' --help", "usage: scripts/demo.sh "},
        {"bash '" + src + "/scripts/test-arm64.sh' --help", "usage: scripts/test-arm64.sh "},
        {"bash '" + src + "/scripts/check-release-sockets.sh' --help", "usage: scripts/check-release-sockets.sh "},
        {"bash '" + src + "/scripts/test-estimates.sh' --help", "usage: scripts/test-estimates.sh "},
        {"bash '" + src + "/scripts/ios-bundle.sh' --help", "usage: scripts/ios-bundle.sh "},
#if defined(VXBANK_EXE)
        {std::string(VXBANK_EXE) + " --help", "usage: vxbank "},
#endif
#if defined(VEXLO_DEMO_EXE)
        {std::string(VEXLO_DEMO_EXE) + " --help", "usage: vexlo-demo "},
#endif
    };
    for (const Case &c : cases) {
        std::string out;
        // Standard error is dropped: the usage must come on standard output.
        const int status = run_captured("cd '" + dir + "' && (" + c.command + " 2>/dev/null)", out);
        EXPECT_EQ(0, status) << c.command << "\n" << out;
        if (status != 0) {
            // Why it failed is on the standard error dropped above: run it again to show it.
            std::string why;
            run_captured(c.command, why);
            ADD_FAILURE() << c.command << " with its standard error:\n" << why;
        }
        EXPECT_EQ(0u, out.rfind(c.usage, 0)) << c.command << "\n" << out;
        EXPECT_EQ(std::string::npos, out.find("Memory manager")) << c.command << "\n" << out;
        std::string listing;
        run_captured("ls -A '" + dir + "'", listing);
        EXPECT_EQ("", listing) << c.command;
    }
}

// Every tool answers --version with its name and the project's version on standard output, and
// refuses an option it does not know with the usage on standard error (exit 2), creating nothing
// (demo.sh once made a build folder named after the option).
TEST_F(ScenarioCommandLine, VersionAndUnknownOptions) {
    const std::string src = VEXLO_SOURCE_DIR;
    const std::string version = VEXLO_VERSION;
    struct Case {
        std::string command;
        std::string name;  // the tool's name in both answers
        std::string usage;
    } cases[] = {
        {host(), "vexlo-host", "usage: vexlo-host "},
        {"bash '" + src + "/scripts/test.sh'", "test.sh", "usage: scripts/test.sh "},
        {"bash '" + src + "/scripts/demo.sh'", "demo.sh", "usage: scripts/demo.sh "},
        {"bash '" + src + "/scripts/test-arm64.sh'", "test-arm64.sh", "usage: scripts/test-arm64.sh "},
        {"bash '" + src + "/scripts/check-release-sockets.sh'", "check-release-sockets.sh", "usage: scripts/check-release-sockets.sh "},
        {"bash '" + src + "/scripts/test-estimates.sh'", "test-estimates.sh", "usage: scripts/test-estimates.sh "},
        {"bash '" + src + "/scripts/ios-bundle.sh'", "ios-bundle.sh", "usage: scripts/ios-bundle.sh "},
#if defined(VXBANK_EXE)
        {std::string(VXBANK_EXE), "vxbank", "usage: vxbank "},
#endif
#if defined(VEXLO_DEMO_EXE)
        {std::string(VEXLO_DEMO_EXE), "vexlo-demo", "usage: vexlo-demo "},
#endif
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(0, run_captured("cd '" + dir + "' && (" + c.command + " --version 2>/dev/null)", out)) << c.command;
        EXPECT_EQ(c.name + " " + version + "\n", out) << c.command;

        std::string err;
        const int status = run_captured("cd '" + dir + "' && (" + c.command + " --no-such-option 2>&1 >/dev/null)", err);
        EXPECT_EQ(2, status) << c.command << "\n" << err;
        EXPECT_NE(std::string::npos, err.find("--no-such-option")) << c.command << "\n" << err;
        EXPECT_NE(std::string::npos, err.find(c.usage)) << c.command << "\n" << err;
        std::string listing;
        run_captured("ls -A '" + dir + "'", listing);
        EXPECT_EQ("", listing) << c.command;
    }
}

// vexlo-host's first usage line names every option the lines below it explain.
TEST_F(ScenarioCommandLine, TheFirstUsageLineListsEveryOption) {
    std::string out;
    ASSERT_EQ(0, run_captured(host() + " --help", out)) << out;
    const std::string first = out.substr(0, out.find('\n'));
    std::istringstream lines(out.substr(first.size()));
    std::string line;
    int options = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("  --", 0) != 0) continue;
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        ++options;
        EXPECT_NE(std::string::npos, first.find(option)) << option << " is not in: " << first;
    }
    EXPECT_GE(options, 7) << out;
}

} // namespace
} // namespace vxtest
