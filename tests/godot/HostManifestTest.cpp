// Loading extensions through their .gdextension file: the entry symbol, the compatible versions,
// the library chosen by feature tag, and one clear error for each way it can go wrong.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostFixture.h"

using namespace godot;
using vexlo_host::LogEntry;

namespace vxtest {
namespace {

#if defined(__aarch64__)
const std::string kTag = "linux.arm64";
const std::string kArch = "arm64";
#else
const std::string kTag = "linux.x86_64";
const std::string kArch = "x86_64";
#endif

class HostManifest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vexlo-manifest-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    std::string write(const std::string &name, const std::string &text) {
        std::string p = dir + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
    static std::string manifest(const std::string &entry, const std::string &minimum, const std::string &libraries,
                                const std::string &extra = "") {
        return "[configuration]\n\nentry_symbol = \"" + entry + "\"\ncompatibility_minimum = " + minimum + "\n" + extra +
               "\n[libraries]\n\n" + libraries;
    }
    std::string dir;
};

TEST_F(HostManifest, RefusesWithOneClearError) {
    const std::string probe = VEXLO_PROBE_PATH;
    // A manifest that loads the probe here and has one more, iOS, entry.
    auto with_ios = [&](const std::string &entry) {
        return manifest("vexlo_library_init", "\"4.2\"", kTag + " = \"" + probe + "\"\n" + entry + "\n");
    };
    struct Case {
        const char *name;
        std::string text; // empty: the file is not written
        std::string message;
    } cases[] = {
        {"libprobe.so", "", "Extensions load through their .gdextension file, and '"},
        {"absent.gdextension", "", "Can't open the extension file '"},
        {"no_library.gdextension", manifest("vexlo_library_init", "\"4.2\"", kTag + " = \"bin/libgone.so\"\n"),
         "The library bin/libgone.so that "},
        {"no_entry.gdextension", manifest("no_such_entry", "\"4.2\"", kTag + " = \"" + probe + "\"\n"),
         "has no entry symbol 'no_such_entry'"},
        {"too_new.gdextension", manifest("vexlo_library_init", "\"4.4\"", kTag + " = \"" + probe + "\"\n"),
         "needs Godot 4.4 or later (compatibility_minimum); this host is Godot 4.3."},
        {"too_old.gdextension",
         manifest("vexlo_library_init", "\"4.0\"", kTag + " = \"" + probe + "\"\n", "compatibility_maximum = \"4.2\"\n"),
         "works up to Godot 4.2 (compatibility_maximum); this host is Godot 4.3."},
        {"ios_only.gdextension",
         manifest("vexlo_library_init", "\"4.2\"",
                  "ios.debug = \"ios/libvexlo.xcframework\"\nios.release = \"ios/libvexlo.xcframework\"\n"),
         "No library in the [libraries] section of "},
        // iOS entries are never loaded here, but their form is what an iOS export links.
        {"ios_archive.gdextension", with_ios("ios.arm64 = \"ios/libvexlo.a\""),
         "[libraries] ios.arm64 = \"ios/libvexlo.a\": an iOS library is an .xcframework (or .framework) folder"},
        {"ios_bare_extension.gdextension", with_ios("ios.debug = \"ios/.xcframework\""),
         "an iOS library is an .xcframework (or .framework) folder"},
        {"ios_empty_tag.gdextension", with_ios("ios..debug = \"ios/v.xcframework\""),
         "[libraries] ios..debug: '' is not a feature tag"},
        {"ios_odd_tag.gdextension", with_ios("ios.Release = \"ios/v.xcframework\""),
         "[libraries] ios.Release: 'Release' is not a feature tag"},
        {"no_symbol_key.gdextension", "[configuration]\ncompatibility_minimum = \"4.2\"\n[libraries]\n" + kTag + " = \"x.so\"\n",
         "No entry_symbol in the [configuration] section"},
        {"no_minimum.gdextension", "[configuration]\nentry_symbol = \"vexlo_library_init\"\n[libraries]\n" + kTag + " = \"x.so\"\n",
         "No compatibility_minimum"},
        {"open_quote.gdextension", "[configuration]\nentry_symbol = \"vexlo_library_init\n", "unterminated string"},
    };
    for (const Case &c : cases) {
        vexlo_host::HostOptions o;
        o.echo = false;
        vexlo_host::Host host(o);
        std::string path = c.text.empty() ? dir + "/" + c.name : write(c.name, c.text);
        EXPECT_FALSE(host.load_extension(path)) << c.name;
        EXPECT_FALSE(host.extension_loaded());
        EXPECT_NE(host.last_load_error().find(c.message), std::string::npos) << c.name << ": " << host.last_load_error();
        EXPECT_EQ(host.count_log(LogEntry::ERROR, ""), 1u) << c.name;
        EXPECT_EQ(host.singleton("Probe"), nullptr);
    }
}

TEST_F(HostManifest, PicksTheMostSpecificLibraryForThisPlatform) {
    const std::string probe = VEXLO_PROBE_PATH;
    // Only the entry meant for this run points at the probe; the others name files that do not
    // exist, so loading shows which one was taken.
    std::string libraries = "ios.arm64 = \"ios/libvexlo.xcframework\"\n"
                            "ios.debug = \"ios/libvexlo.debug.xcframework\"\n" +
                            kTag + " = \"missing-generic.so\"\n"
                            "linux.editor." + kArch + " = \"EDITOR\"\n"
                            "linux.template." + kArch + " = \"TEMPLATE\"\n";
    for (bool editor : {false, true}) {
        std::string text = libraries;
        size_t at = text.find(editor ? "EDITOR" : "TEMPLATE");
        text.replace(at, editor ? 6 : 8, probe);
        std::string path = write("pick.gdextension", manifest("vexlo_library_init", "4.2", text));
        vexlo_host::HostOptions o;
        o.echo = false;
        o.editor = editor;
        vexlo_host::Host host(o);
        EXPECT_TRUE(host.load_extension(path)) << host.last_load_error();
        EXPECT_NE(host.singleton("Probe"), nullptr);
    }
}

TEST_F(HostManifest, LibraryPathsResolveAgainstTheManifestOrRes) {
    // The probe's own manifest sits beside it and names it by file name alone.
    {
        vexlo_host::HostOptions o;
        o.echo = false;
        vexlo_host::Host host(o);
        EXPECT_TRUE(host.load_extension(VEXLO_PROBE_MANIFEST)) << host.last_load_error();
    }
    // A project's addon: the manifest reached through res://, the library through res:// too.
    std::string addon = dir + "/addons/probe";
    ASSERT_EQ(std::system(("mkdir -p '" + addon + "/bin' && cp '" + std::string(VEXLO_PROBE_PATH) + "' '" + addon +
                           "/bin/libprobe.so'").c_str()),
              0);
    std::ofstream(addon + "/probe.gdextension")
        << manifest("vexlo_library_init", "\"4.2\"", kTag + " = \"res://addons/probe/bin/libprobe.so\"\n");
    std::ofstream(addon + "/relative.gdextension")
        << manifest("vexlo_library_init", "\"4.2\"", kTag + " = \"bin/libprobe.so\"\n");
    for (const char *m : {"res://addons/probe/probe.gdextension", "res://addons/probe/relative.gdextension"}) {
        vexlo_host::HostOptions o;
        o.echo = false;
        o.project_dir = dir;
        vexlo_host::Host host(o);
        EXPECT_TRUE(host.load_extension(m)) << m << ": " << host.last_load_error();
    }
}

TEST(HostManifestText, VersionsCompareByNumber) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {{"4.2", "4.3", -1}, {"4.3", "4.3.0", 0}, {"4.10", "4.9", 1}, {"4.2.1", "4.2", 1}, {"3", "4.0", -1}};
    for (const Case &c : cases) {
        int order = 9;
        ASSERT_TRUE(vexlo_host::compare_versions(c.a, c.b, order)) << c.a;
        EXPECT_EQ(order, c.order) << c.a << " vs " << c.b;
    }
    int order = 0;
    for (const char *bad : {"", "four", "4..2", "4.2-beta", "1.2.3.4"})
        EXPECT_FALSE(vexlo_host::compare_versions(bad, "4.2", order)) << bad;
}

TEST(HostManifestText, ReadsTheSectionsTheEditorWrites) {
    vexlo_host::ExtensionManifest m;
    std::string error;
    ASSERT_TRUE(vexlo_host::parse_manifest("; comment\n[configuration]\n\nentry_symbol = \"vexlo_library_init\"\n"
                                           "compatibility_minimum = 4.2\nreloadable = true\n\n"
                                           "[libraries]\nlinux.x86_64 = \"bin/a \\\"b\\\".so\"\nios.release = \"x.xcframework\"\n"
                                           "[dependencies]\nios.release = {\"y.framework\": \"\"}\n"
                                           "[icons]\nVexlo = \"res://icon.svg\"\n",
                                           "m.gdextension", m, error))
        << error;
    EXPECT_EQ(m.entry_symbol, "vexlo_library_init");
    EXPECT_EQ(m.compatibility_minimum, "4.2");
    EXPECT_TRUE(m.reloadable);
    ASSERT_EQ(m.libraries.size(), 2u);
    EXPECT_EQ(m.libraries[0].second, "bin/a \"b\".so");
    EXPECT_EQ(m.libraries[1].first, "ios.release");
}

// The shipped manifest, read as Godot reads it: the entry with the most tags that are all features
// of the run wins, the first written among equals. An iOS game is a debug or a release build, and
// each must get its own library rather than whichever iOS entry comes first.
TEST(HostManifestText, TheShippedManifestGivesEachRunItsLibrary) {
    std::ifstream in(VEXLO_MANIFEST);
    ASSERT_TRUE(in) << VEXLO_MANIFEST;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vexlo_host::ExtensionManifest m;
    std::string error;
    ASSERT_TRUE(vexlo_host::parse_manifest(text, VEXLO_MANIFEST, m, error)) << error;
    const std::string ios = "res://addons/vexlo/ios/";
    struct Case {
        const char *run;
        std::vector<std::string> features;
        const char *key; // empty: no library fits
        std::string path;
    } cases[] = {
        {"iOS debug export", {"ios", "arm64", "64", "mobile", "template", "debug", "template_debug"}, "ios.arm64.debug",
         ios + "libvexlo.ios.debug.xcframework"},
        {"iOS release export", {"ios", "arm64", "64", "mobile", "template", "release", "template_release"},
         "ios.arm64.release", ios + "libvexlo.ios.release.xcframework"},
        {"iOS, neither debug nor release", {"ios", "arm64"}, "ios.arm64", ios + "libvexlo.ios.release.xcframework"},
        {"iOS simulator on x86_64", {"ios", "x86_64", "64", "simulator", "debug"}, "", ""},
        {"Linux editor", {"linux", "x86_64", "64", "pc", "editor", "debug"}, "linux.x86_64", "res://addons/vexlo/libvexlo.so"},
        {"Linux arm64 game", {"linux", "arm64", "64", "template", "release"}, "linux.arm64", "res://addons/vexlo/libvexlo.so"},
        {"macOS editor", {"macos", "arm64", "64", "pc", "editor", "debug"}, "", ""},
    };
    for (const Case &c : cases) {
        std::string key = "unset";
        EXPECT_EQ(vexlo_host::select_library(m, c.features, &key), c.path) << c.run;
        EXPECT_EQ(key, c.key) << c.run;
    }
    // The host's README shows this manifest; its example is read as one and must say the same.
    std::ifstream readme_in(VEXLO_HOST_README);
    std::string readme((std::istreambuf_iterator<char>(readme_in)), std::istreambuf_iterator<char>());
    size_t block = readme.find("```ini\n"), block_end = readme.find("```", block + 7);
    ASSERT_NE(block, std::string::npos) << VEXLO_HOST_README;
    vexlo_host::ExtensionManifest shown;
    ASSERT_TRUE(vexlo_host::parse_manifest(readme.substr(block + 7, block_end - block - 7), "README", shown, error)) << error;
    EXPECT_EQ(shown.libraries, m.libraries);
    EXPECT_EQ(shown.entry_symbol, m.entry_symbol);
    EXPECT_EQ(shown.compatibility_minimum, m.compatibility_minimum);

    // Among entries of as many fitting tags, the first written wins, whatever the order of tags.
    ASSERT_TRUE(vexlo_host::parse_manifest("[configuration]\nentry_symbol = \"e\"\ncompatibility_minimum = \"4.2\"\n"
                                           "[libraries]\nios.arm64 = \"first.xcframework\"\n"
                                           "arm64.ios = \"second.xcframework\"\nios = \"fewer.xcframework\"\n",
                                           "tie.gdextension", m, error))
        << error;
    EXPECT_EQ(vexlo_host::select_library(m, {"arm64", "ios", "debug"}), "first.xcframework");
    EXPECT_EQ(vexlo_host::select_library(m, {"ios", "debug"}), "fewer.xcframework");
}

TEST_F(HostManifest, AnAddonOutsideTheProjectFindsItsResLibraryBesideIt) {
    std::string addon = dir + "/build/addons/probe";
    ASSERT_EQ(std::system(("mkdir -p '" + addon + "' && cp '" + std::string(VEXLO_PROBE_PATH) + "' '" + addon +
                           "/libprobe.so'").c_str()),
              0);
    std::ofstream(addon + "/probe.gdextension")
        << manifest("vexlo_library_init", "\"4.2\"", kTag + " = \"res://addons/probe/libprobe.so\"\n");
    vexlo_host::HostOptions o;
    o.echo = false;
    o.project_dir = dir + "/elsewhere";
    vexlo_host::Host host(o);
    EXPECT_TRUE(host.load_extension(addon + "/probe.gdextension")) << host.last_load_error();
}

} // namespace
} // namespace vxtest

extern "C" GDExtensionBool linked_probe_init(GDExtensionInterfaceGetProcAddress, GDExtensionClassLibraryPtr,
                                             GDExtensionInitialization *);

namespace vxtest {
namespace {

// A linked extension shares the binding layer with the host: taking it down must leave the
// host's own classes and their methods in place, host after host.
TEST(HostLinkedExtension, StartsFromItsEntryAndLeavesTheHostsClassesWhenItGoes) {
    for (int round = 0; round < 2; ++round) {
        vexlo_host::HostOptions o;
        o.echo = false;
        vexlo_host::Host host(o);
        ASSERT_TRUE(host.load_extension_entry(&linked_probe_init, "linked probe")) << host.last_load_error();
        Object *probe = host.singleton("Probe");
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ((int64_t)host.call(probe, "add", {Variant(2), Variant(3)}), 5);
        EXPECT_EQ(host.class_list_of_library(), (std::vector<std::string>{"ProbeSingleton", "ProbeNode", "ProbeSubNode", "ProbeArea"}));
        host.unload_extension();
        EXPECT_FALSE(host.class_exists("ProbeNode"));
        EXPECT_EQ(host.singleton("Probe"), nullptr);
        for (const char *c : {"Object", "Node", "Node3D", "Area3D", "OS", "Engine"})
            EXPECT_TRUE(host.class_exists(c)) << c << " round " << round;
        bool ok = false;
        EXPECT_EQ(String(host.call(host.singleton("OS"), "get_name", {}, &ok)), String("Linux"));
        EXPECT_TRUE(ok);
        EXPECT_EQ(host.count_log(LogEntry::ERROR, ""), 0u) << round;
    }
}

} // namespace
} // namespace vxtest
