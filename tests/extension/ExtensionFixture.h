// A host over a fresh temporary project, with the extension loaded either from the built
// addons/vexlo/ folder through its manifest (as Godot loads it) or from the sources linked into
// this test program (the same engine copy as the test, so engine state can be read and
// allocations made to fail).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "extension/src/register_types.h"
#include "soundengine/VxAudioMgr.h"
#include "support/AssertRecorder.h"
#include "tools/vexlo-host/Host.h"

namespace vxtest {

class TempProject {
public:
    TempProject() {
        char tmpl[] = "/tmp/vexlo-ext-project-XXXXXX";
        const char *dir = mkdtemp(tmpl);
        m_dir = dir ? dir : "/tmp";
    }
    ~TempProject() {
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    const std::string &dir() const { return m_dir; }
    // Writes a file under the project (folders made as needed).
    void write(const std::string &relative, const std::string &bytes) const {
        std::string path = m_dir + "/" + relative;
        for (size_t i = m_dir.size() + 1; i < path.size(); ++i)
            if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    void install_addon() const {
        std::string cmd = "mkdir -p '" + m_dir + "/addons' && cp -r '" + std::string(VEXLO_ADDON_DIR) + "' '" + m_dir +
                          "/addons/'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot copy the addon";
    }

private:
    std::string m_dir;
};

class ExtensionHost {
public:
    enum Mode { FromManifest, InProcess };

    explicit ExtensionHost(const TempProject &project, bool editor = false) {
        vexlo_host::HostOptions options;
        options.project_dir = project.dir();
        options.editor = editor;
        options.echo = false;
        host = std::make_unique<vexlo_host::Host>(options);
    }
    ~ExtensionHost() {
        host.reset();
        // The engine installs the extension's assert hook while it runs; the test's own comes back.
        InstallStrictAssertHook();
    }

    bool load(Mode mode) {
        if (mode == FromManifest) return host->load_extension("res://addons/vexlo/vexlo.gdextension");
        return host->load_extension_entry(&vexlo_library_init, "vexlo");
    }

    // The host runs a game's frames back to back in microseconds, where a game's are milliseconds
    // apart: a scene that posts an event and leaves at once can unload the event's bank before the
    // audio thread has run, and the queued play then finds its target gone (the unload takes the
    // bank's objects before the audio thread stops what plays them, as in a game that does both
    // within one audio buffer). Paced, each frame waits until a pass that began after the frame's
    // render request has ended: the pass running when the frame ends, then the next one.
    void pace_frames_with_audio() {
        host->set_frame_hook([] {
            if (!g_pAudioMgr || !g_pAudioMgr->UsesAudioThread()) return;
            const VxUInt32 ended = g_pAudioMgr->GetFramesEnded();
            // A stall guard, not a time limit: a running engine ends a pass every buffer.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (g_pAudioMgr->GetFramesEnded() - ended < 2u) {
                if (std::chrono::steady_clock::now() > give_up) {
                    ADD_FAILURE() << "the audio thread ended no pass in 30 s";
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    godot::Object *vexlo() const { return host->singleton("Vexlo"); }
    godot::Variant call(const std::string &method, const std::vector<godot::Variant> &args = {}) {
        return host->call(vexlo(), method, args);
    }
    size_t errors(const std::string &text) const { return host->count_log(vexlo_host::LogEntry::ERROR, text); }
    size_t warnings(const std::string &text) const { return host->count_log(vexlo_host::LogEntry::WARNING, text); }
    size_t prints(const std::string &text) const { return host->count_log(vexlo_host::LogEntry::PRINT, text); }
    std::string log_text() const {
        std::string out;
        for (const auto &e : host->log()) out += std::to_string((int)e.kind) + ": " + e.text + "\n";
        return out;
    }

    std::unique_ptr<vexlo_host::Host> host;
};

} // namespace vxtest
