// One untrusted script run by the host's script runner against a running engine, as a game's
// scene script drives the extension: a host over a small project (the playable bank of
// fuzz/PlayableBank.h as res://Banks/iOS/Playable.bnk), the extension's sources linked in and
// loaded from their entry, the engine started once with Vexlo.init(). Each input is compiled as a
// .gd file and attached to a node put under a stage node: its _enter_tree and _ready run, a frame
// runs (_process, _physics_process), every other function it declares is called with no arguments,
// then the node leaves the tree (_exit_tree) and is freed. Afterwards everything playing stops and
// every bank unloads, so each input starts from the same engine. Shared by the script_run fuzz
// target and the test that replays its corpus.
//
// Scripts that end or restart the engine, write the project (shutdown, init, suspend, save, the
// base path, the language) or free or move nodes are the host doing as told, and would leave the
// next input another engine or the harness a node it no longer owns: skipped.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "extension/src/register_types.h"
#include "fuzz/PlayableBank.h"
#include "monitor/VxMonitor.h"
#include "platform/godot/gd_host_helpers.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/ScriptRunner.h"

namespace vxfuzz {

constexpr size_t kMaxScriptFunctions = 16;  // functions called by name, beyond the lifecycle ones

inline bool ScriptBounded(const std::string& in_text) {
  for (const char* word : {"shutdown", "init", "suspend", "save", "base_path", "language", "request_close", "quit", "free",
                           "_child"})
    if (in_text.find(word) != std::string::npos) return false;
  return true;
}

// The functions a script declares ("func name("), lifecycle ones left out, at most
// kMaxScriptFunctions.
inline std::vector<std::string> DeclaredFunctions(const std::string& in_text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (names.size() < kMaxScriptFunctions && (at = in_text.find("func ", at)) != std::string::npos) {
    at += 5;
    size_t end = at;
    while (end < in_text.size() && (std::isalnum((unsigned char)in_text[end]) || in_text[end] == '_')) ++end;
    std::string name = in_text.substr(at, end - at);
    if (name.empty() || name == "_enter_tree" || name == "_ready" || name == "_process" || name == "_physics_process" ||
        name == "_exit_tree")
      continue;
    names.push_back(name);
  }
  return names;
}

// The host, its project and the running engine, made once.
class ScriptEngine {
 public:
  ScriptEngine() {
    char tmpl[] = "/tmp/vexlo-fuzz-script-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) std::abort();
    m_dir = dir;
    Write("project.godot",
          "config_version=5\n\n[vexlo]\n\ncommon_user_settings/base_path=\"res://Banks\"\n"
          "common_user_settings/load_init_bank_at_startup=false\ncommon_user_settings/use_soundbank_names=true\n");
    const vxbank::Bytes bank = Playable(false);
    mkdir((m_dir + "/Banks").c_str(), 0755);
    mkdir((m_dir + "/Banks/iOS").c_str(), 0755);
    Write("Banks/iOS/Playable.bnk", std::string(bank.begin(), bank.end()));
    vexlo_host::HostOptions options;
    options.project_dir = m_dir;
    options.user_dir = m_dir + "/user";
    mkdir(options.user_dir.c_str(), 0755);
    options.echo = false;
    m_host = std::make_unique<vexlo_host::Host>(options);
    if (!m_host->load_extension_entry(&vexlo_library_init, "vexlo")) std::abort();
    m_host->call(m_host->singleton("Vexlo"), "init");
    if (!VX::SoundEngine::IsInitialized()) std::abort();
    // Every refused call posts its codes; printing them would only slow the run.
    VxMonitor::SetLocalOutput(0, nullptr);
    m_stage = memnew(godot::Node3D);
    m_stage->set_name("Stage");
    m_host->root()->add_child(m_stage);
    m_host->clear_log();
  }
  ~ScriptEngine() {
    m_host->call(m_host->singleton("Vexlo"), "shutdown");
    m_host.reset();
    const std::string cmd = "rm -rf '" + m_dir + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  vexlo_host::Host& Host() { return *m_host; }
  godot::Node* Stage() const { return m_stage; }

 private:
  void Write(const std::string& in_rel, const std::string& in_bytes) const {
    std::ofstream out(m_dir + "/" + in_rel, std::ios::binary);
    out << in_bytes;
  }
  std::string m_dir;
  std::unique_ptr<vexlo_host::Host> m_host;
  godot::Node* m_stage = nullptr;  // the root's, freed with the tree
};

inline void ScriptRunOne(ScriptEngine& io_engine, const uint8_t* in_data, size_t in_size) {
  if (in_size > (1u << 16)) return;
  const std::string text(reinterpret_cast<const char*>(in_data), in_size);
  if (!ScriptBounded(text)) return;
  vexlo_host::Host& host = io_engine.Host();
  const vexlo_host::LoadErrorSink quiet = [](const std::string&) {};
  godot::Ref<godot::Script> script;
  script.instantiate();
  vexlo_host::compile_script_functions(script.ptr(), "res://fuzz.gd", text, {}, quiet, quiet);
  godot::Node3D* node = memnew(godot::Node3D);
  node->set_name("Player");
  if (!vexlo_host::attach_script(node, godot::Variant(script.ptr()))) __builtin_trap();
  io_engine.Stage()->add_child(node);
  host.run_frames(1);
  for (const std::string& name : DeclaredFunctions(text)) {
    godot::Variant ignored;
    vexlo_host::call_script_function(node, name, nullptr, 0, ignored);
  }
  io_engine.Stage()->remove_child(node);
  memdelete(node);
  host.flush_deferred();
  VX::SoundEngine::StopAll();
  host.call(host.singleton("Vexlo"), "render_audio");
  VX::SoundEngine::ClearBanks();
  // The game objects the script registered name nodes that are gone.
  VX::SoundEngine::UnregisterAllGameObj();
  host.call(host.singleton("Vexlo"), "render_audio");
  host.clear_log();
}

}  // namespace vxfuzz
