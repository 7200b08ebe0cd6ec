// A host with the probe extension loaded, quiet unless a test fails.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/Host.h"

namespace vxtest {

inline std::string fixture_project(const std::string &name = "project") { return std::string(VEXLO_GODOT_FIXTURES) + "/" + name; }

// A fresh copy of a fixture project, so tests may write project.godot.
inline std::string copy_fixture_project(const std::string &name = "project") {
    char tmpl[] = "/tmp/vexlo-godot-project-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string cmd = "cp -r '" + fixture_project(name) + "/.' '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot copy the fixture project";
    return dir;
}

// Runs a shell command line; returns its exit status and its stdout and stderr together.
inline int run_captured(const std::string &command, std::string &out) {
    out.clear();
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override { start(false); }
    void TearDown() override { host.reset(); cleanup(); }

    void start(bool editor, const std::string &fixture = "project") {
        host.reset();
        cleanup();
        project = copy_fixture_project(fixture);
        vexlo_host::HostOptions o;
        o.project_dir = project;
        o.editor = editor;
        o.echo = false;
        host = std::make_unique<vexlo_host::Host>(o);
        ASSERT_TRUE(host->load_extension(VEXLO_PROBE_MANIFEST)) << host->last_load_error();
        probe = host->singleton("Probe");
        ASSERT_NE(probe, nullptr);
    }
    void cleanup() {
        if (!project.empty()) {
            std::string cmd = "rm -rf '" + project + "'";
            if (std::system(cmd.c_str()) != 0) {}
            project.clear();
        }
    }
    godot::Array events() { return host->call(probe, "get_events"); }

    std::string project;
    std::unique_ptr<vexlo_host::Host> host;
    godot::Object *probe = nullptr;
};

// The same over a copy of fixtures/scenes (a main scene, scripts, a sub-scene), with files
// written into the copy.
class SceneHostFixture : public HostFixture {
protected:
    void SetUp() override { start(false, "scenes"); }
    void write(const std::string &name, const std::string &text) { std::ofstream(project + "/" + name) << text; }
};

} // namespace vxtest
