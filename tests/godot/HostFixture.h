// A host with the probe extension loaded, quiet unless a test fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/Host.h"

namespace vxtest {

inline std::string fixture_project() { return std::string(VEXLO_GODOT_FIXTURES) + "/project"; }

// A fresh copy of the fixture project, so tests may write project.godot.
inline std::string copy_fixture_project() {
    char tmpl[] = "/tmp/vexlo-godot-project-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string cmd = "cp -r '" + fixture_project() + "/.' '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot copy the fixture project";
    return dir;
}

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override { start(false); }
    void TearDown() override { host.reset(); cleanup(); }

    void start(bool editor) {
        host.reset();
        project = copy_fixture_project();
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
        }
    }
    godot::Array events() { return host->call(probe, "get_events"); }

    std::string project;
    std::unique_ptr<vexlo_host::Host> host;
    godot::Object *probe = nullptr;
};

} // namespace vxtest
