// The headless host's outside inputs, one function each, shared by their fuzz targets and by the
// tests that replay the targets' corpora: a text value (and the same text as a project.godot), a
// scenario, an extension manifest, a text scene (and the same text as a scene's script). A fault is a crash or a sanitizer report, or a value the host
// writes that it cannot read back (traps).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/Manifest.h"
#include "tools/vexlo-host/Scenario.h"
#include "tools/vexlo-host/SceneLoader.h"
#include "tools/vexlo-host/ScriptRunner.h"
#include "tools/vexlo-host/VariantText.h"

namespace vxfuzz {

// A quiet host with no extension and a fixed user:// folder (made once), for one input.
inline vexlo_host::HostOptions QuietHostOptions() {
    static const std::string s_user = [] {
        char tmpl[] = "/tmp/vexlo-fuzz-user-XXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    vexlo_host::HostOptions o;
    o.echo = false;
    o.user_dir = s_user;
    return o;
}

// The input as one literal (read back after writing when it parses), then as a project.godot read
// into the host. One host may serve every input (starting one costs far more than a parse): the
// settings a file sets only add up, they change nothing the parser does.
inline void TextValueOne(vexlo_host::Host &host, const uint8_t *in_data, size_t in_size) {
    const std::string text(reinterpret_cast<const char *>(in_data), in_size);
    godot::Variant value;
    godot::String error;
    if (vexlo_host::parse_variant(godot::String::utf8(text.c_str()), value, error)) {
        const godot::String written = vexlo_host::write_variant(value);
        godot::Variant back;
        if (!vexlo_host::parse_variant(written, back, error)) __builtin_trap();
    }
    const std::vector<std::string> before = host.setting_names();
    host.load_project_settings_text(text, "project.godot");
    // The settings the file added go again, and the log its errors filled: each input leaves the
    // host as it found it (what grows from input to input would hide a leak, and slow the run).
    for (const std::string &name : host.setting_names())
        if (std::find(before.begin(), before.end(), name) == before.end())
            godot::ProjectSettings::get_singleton()->set_setting(godot::String::utf8(name.c_str()), godot::Variant());
    host.clear_log();
}

// Frames the scenario runs: at most this many a line, or the input is skipped (a long run of
// frames is time, not input the runner parses).
constexpr size_t kMaxScenarioFrames = 64;

inline bool ScenarioFramesBounded(const std::string &in_text) {
    size_t at = 0;
    while ((at = in_text.find("frames", at)) != std::string::npos) {
        at += 6;
        size_t k = at;
        while (k < in_text.size() && (in_text[k] == ' ' || in_text[k] == '\t')) ++k;
        size_t digits = 0;
        unsigned long long n = 0;
        while (k < in_text.size() && in_text[k] >= '0' && in_text[k] <= '9' && digits < 12) n = n * 10 + (unsigned)(in_text[k++] - '0'), ++digits;
        if (n > kMaxScenarioFrames) return false;
    }
    return true;
}

// The input as a scenario against a host with no extension: its own classes and singletons.
inline void ScenarioOne(const uint8_t *in_data, size_t in_size) {
    const std::string text(reinterpret_cast<const char *>(in_data), in_size);
    if (!ScenarioFramesBounded(text)) return;
    vexlo_host::Host host(QuietHostOptions());
    vexlo_host::run_scenario(host, text, "fuzz.scenario");
}

// The input as a .gdextension file: parsed, its library chosen for this host and for others, its
// versions compared with this host's.
inline void ManifestOne(const uint8_t *in_data, size_t in_size) {
    const std::string text(reinterpret_cast<const char *>(in_data), in_size);
    vexlo_host::ExtensionManifest m;
    std::string error;
    if (!vexlo_host::parse_manifest(text, "fuzz.gdextension", m, error)) return;
    std::string key;
    for (const char *tags : {"linux.x86_64.debug.template", "ios.arm64.release", ""}) {
        std::vector<std::string> features;
        std::string t = tags;
        for (size_t b = 0; b < t.size();) {
            size_t e = t.find('.', b);
            if (e == std::string::npos) e = t.size();
            features.push_back(t.substr(b, e - b));
            b = e + 1;
        }
        vexlo_host::select_library(m, features, &key);
    }
    int order = 0;
    if (!vexlo_host::compare_versions(m.compatibility_minimum, vexlo_host::kHostGodotVersion, order)) __builtin_trap();
    if (!m.compatibility_maximum.empty() &&
        !vexlo_host::compare_versions(m.compatibility_maximum, vexlo_host::kHostGodotVersion, order))
        __builtin_trap();
}

// The input as a text scene, read and (when it loads) instantiated and freed, as a text resource,
// then as a script whose functions are read and looked up. Its functions are not run: their calls
// could reach any singleton of the host (writing project.godot, waiting on the clock). The host
// has no extension, so scenes hold its own classes; the log each input fills is cleared.
inline void SceneOne(vexlo_host::Host &host, const uint8_t *in_data, size_t in_size) {
    const std::string text(reinterpret_cast<const char *>(in_data), in_size);
    const vexlo_host::LoadErrorSink quiet = [](const std::string &) {};
    // No uid resolves: the fuzzed text names files the project does not hold.
    const vexlo_host::TextLoadContext context{quiet, quiet, [](const std::string &) { return std::string(); }};
    godot::Ref<godot::PackedScene> scene = vexlo_host::load_text_scene("res://fuzz.tscn", text, context);
    if (scene.is_valid()) {
        if (godot::Node *node = scene->instantiate()) memdelete(node);
    }
    // The same text as a resource file.
    vexlo_host::load_text_resource("res://fuzz.tres", text, context);
    godot::Ref<godot::Script> script;
    script.instantiate();
    vexlo_host::compile_script_functions(script.ptr(), "res://fuzz.gd", text, {}, quiet, quiet);
    godot::Node *holder = memnew(godot::Node3D);
    if (!vexlo_host::attach_script(holder, godot::Variant(script.ptr()))) __builtin_trap();
    for (const char *name : {"_enter_tree", "_ready", "_process", "_physics_process", "_exit_tree"})
        vexlo_host::script_virtual(holder, name);
    memdelete(holder);
    host.clear_log();
}

}  // namespace vxfuzz
