// The scenario runner, in process and through the vexlo-host executable.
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
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(vexlo_host::run_scenario(*host, c.line), 1) << c.line;
        testing::internal::GetCapturedStderr();
    }
}

TEST(ScenarioExecutable, ExitCodeReflectsTheScenario) {
    std::string base = std::string(VEXLO_HOST_EXE) + " --extension " + VEXLO_PROBE_PATH + " --project " + fixture_project();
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

} // namespace
} // namespace vxtest
