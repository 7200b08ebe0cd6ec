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
        {"new a Node root\nnew b Node a\nremove a\nadd a b", 0},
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

// Runs a shell command line; returns its exit status and its stdout and stderr together.
int run_captured(const std::string &command, std::string &out) {
    out.clear();
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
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

} // namespace
} // namespace vxtest
