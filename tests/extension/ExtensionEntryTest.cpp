// What Godot sees when it loads libvexlo through addons/vexlo/vexlo.gdextension: the classes,
// the singletons, the exported symbol and the manifest.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/extension/ExtensionFixture.h"

using namespace vxtest;

namespace {

class ExtensionEntry : public ::testing::Test {
protected:
    void SetUp() override {
        project.install_addon();
        host = std::make_unique<ExtensionHost>(project);
        ASSERT_TRUE(host->load(ExtensionHost::FromManifest)) << host->host->last_load_error();
    }
    TempProject project;
    std::unique_ptr<ExtensionHost> host;
};

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t thread_count() {
    size_t count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

// Loading starts no engine thread; init starts them and shutdown ends every one.
TEST(ExtensionThreads, OnlyInitStartsEngineThreadsAndShutdownEndsThem) {
    TempProject project;
    project.install_addon();
    ExtensionHost host(project);
    const size_t before = thread_count();
    ASSERT_TRUE(host.load(ExtensionHost::FromManifest)) << host.host->last_load_error();
    EXPECT_EQ(before, thread_count());
    host.call("init");
    ASSERT_TRUE(bool(host.call("is_initialized"))) << host.log_text();
    EXPECT_GT(thread_count(), before);
    host.call("shutdown");
    EXPECT_EQ(before, thread_count());
}

TEST_F(ExtensionEntry, RegistersTheClassesInOrderWithTheirBases) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VxUtils", "Object"},        {"Vexlo", "Object"},          {"VexloSettings", "RefCounted"},
        {"CookieWrapper", "Object"},  {"VxBank", "Node"},           {"VxListener2D", "Node2D"},
        {"VxListener3D", "Node3D"},   {"VxState", "Node"},          {"VxSwitch", "Node"},
        {"VxEnvironmentData", "Object"}, {"VxEnvironment", "Area3D"}, {"VxEvent2D", "Node2D"},
        {"VxEvent3D", "Node3D"},      {"VxPortal", "Area3D"},       {"VxGeometry", "Node3D"},
        {"VxRoom", "Area3D"},         {"VxEarlyReflections", "Node"},
    };
    const std::vector<std::string> classes = host->host->class_list_of_library();
    ASSERT_EQ(expected.size(), classes.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, classes[i]) << i;
        EXPECT_EQ(expected[i].second, host->host->class_parent(expected[i].first)) << expected[i].first;
    }
    EXPECT_NE(nullptr, host->host->singleton("Vexlo"));
    EXPECT_NE(nullptr, host->host->singleton("VxUtils"));
    EXPECT_EQ(nullptr, host->host->singleton("VexloSettings"));
    // Loading starts nothing of the engine.
    EXPECT_EQ(false, static_cast<bool>(host->call("is_initialized")));
    // Scene nodes can be made and freed.
    godot::Object *node = host->host->instantiate("VxEvent3D");
    ASSERT_NE(nullptr, node);
    host->host->free_object(node);
}

TEST_F(ExtensionEntry, VexloBindsItsLifeCycleMethods) {
    struct Method {
        const char *name;
        std::vector<std::string> arguments;
    } methods[] = {
        {"init", {}}, {"render_audio", {}}, {"shutdown", {}}, {"set_base_path", {"base_path"}},
        {"set_current_language", {"language"}}, {"suspend", {"render_anyway"}}, {"wakeup_from_suspend", {}},
        {"is_initialized", {}}, {"release_kept_memory", {}},
    };
    const std::vector<std::string> bound = host->host->class_methods("Vexlo");
    for (const Method &m : methods) {
        EXPECT_NE(bound.end(), std::find(bound.begin(), bound.end(), m.name)) << m.name;
        EXPECT_EQ(m.arguments, host->host->method_arguments("Vexlo", m.name)) << m.name;
    }
}

TEST_F(ExtensionEntry, UnloadingRemovesTheSingletons) {
    host->host->unload_extension();
    EXPECT_EQ(nullptr, host->host->singleton("Vexlo"));
    EXPECT_EQ(nullptr, host->host->singleton("VxUtils"));
    EXPECT_FALSE(host->host->class_exists("Vexlo"));
    // And it loads again, with fresh singletons.
    ASSERT_TRUE(host->load(ExtensionHost::FromManifest)) << host->host->last_load_error();
    EXPECT_NE(nullptr, host->host->singleton("Vexlo"));
}

TEST(ExtensionLibrary, ExportsOnlyTheEntrySymbol) {
    const std::string cmd = "nm -D --defined-only '" + std::string(VEXLO_ADDON_DIR) + "/libvexlo.so'";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::vector<std::string> exported;
    char line[1024];
    while (fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        // "<address> <type> <name>": code and data symbols only.
        std::istringstream fields(text);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (type == "T" || type == "D" || type == "B" || type == "W" || type == "V" || type == "R")
            exported.push_back(name);
    }
    pclose(pipe);
    EXPECT_EQ(std::vector<std::string>{"vexlo_library_init"}, exported);
}

TEST(ExtensionLibrary, ManifestNamesTheEntryTheMinimumAndEveryLibrary) {
    const std::string text = read_text(std::string(VEXLO_ADDON_DIR) + "/vexlo.gdextension");
    const char *lines[] = {
        "[configuration]",
        "entry_symbol = \"vexlo_library_init\"",
        "compatibility_minimum = \"4.2\"",
        "[libraries]",
        "linux.x86_64 = \"res://addons/vexlo/libvexlo.so\"",
        "ios.arm64.debug = \"res://addons/vexlo/ios/libvexlo.ios.debug.xcframework\"",
        "ios.arm64.release = \"res://addons/vexlo/ios/libvexlo.ios.release.xcframework\"",
        "ios.arm64 = ",
    };
    for (const char *l : lines) EXPECT_NE(std::string::npos, text.find(l)) << l;
    // The Apple link form of the export rule sits beside the ELF one.
    const std::string apple = read_text(std::string(VEXLO_SOURCE_DIR) + "/extension/exports.txt");
    EXPECT_EQ("_vexlo_library_init\n", apple);
}
