// The script API with the game's audio device running as the host plays it (the Apple stand-in
// in pump mode, one buffer of kFrames pulled per game frame after the frame hook that calls
// render_audio): a host with the extension linked in-process (so the engine's state can be read),
// a registered game object, banks of one tone written by the bank writer, and the Callables'
// answers gathered from whatever thread calls them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>

#include "comm/VxComm.h"
#include "extension/src/vexlo_gdextension.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "platform/apple/StandIn.h"
#include "platform/godot/gd_host_helpers.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/IVxStreamMgr.h"
#include "support/ToneBank.h"
#include "tests/extension/EngineTeardown.h"
#include "tests/extension/ExtensionFixture.h"

namespace vxtest {

constexpr uint32_t kDeviceFrames = 1024;  // one engine buffer, pulled per game frame
constexpr uint32_t kDeviceRate = 48000;

// The tone's samples as the bank stores them, at the device's rate.
inline std::vector<std::int16_t> tone_samples(double in_seconds, double in_amplitude) {
    return ToneSamples(in_seconds, in_amplitude, kDeviceRate);
}

// A bank whose event plays that tone once.
inline std::string tone_bank(uint32_t bank_id, uint32_t event_id, double in_seconds, double in_amplitude = 0.5) {
    const vxbank::Bytes b = ToneBank(bank_id, event_id, in_seconds, in_amplitude);
    return std::string(b.begin(), b.end());
}

// The Dictionaries a Callable received, from whatever thread called it.
struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::vector<godot::Dictionary> all;
    godot::Callable callable() {
        return godot::host::callable_from_function([this](const godot::Variant **args, int argc) -> godot::Variant {
            std::lock_guard<std::mutex> lock(m);
            if (argc == 1) all.push_back(godot::Dictionary(*args[0]));
            cv.notify_all();
            return godot::Variant();
        });
    }
    bool wait_for(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return all.size() >= n; });
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m);
        return all.size();
    }
};

// Write the project's banks, then call start_device() from SetUp.
class DeviceFixture : public ::testing::Test {
protected:
    void start_device() {
        vexlo_host::HostOptions o;
        o.project_dir = project.dir();
        o.echo = false;
        o.audio_device = true;
        o.audio_frames = kDeviceFrames;
        host = std::make_unique<vexlo_host::Host>(o);
        ASSERT_TRUE(host->load_extension_entry(&vexlo_library_init, "vexlo")) << host->last_load_error();
        vexlo = Vexlo::get_singleton();
        ASSERT_NE(nullptr, vexlo);
        vexlo->init();
        ASSERT_TRUE(vexlo->is_initialized());
        host->set_frame_hook([this] { vexlo->render_audio(); });
        node = static_cast<godot::Node3D *>(host->instantiate("Node3D"));
        ASSERT_TRUE(vexlo->register_game_obj(node, "Player"));
        host->clear_log();
    }
    void TearDown() override {
        if (vexlo) vxtest::tear_down_everything(vexlo);
        if (node) host->free_object(node);
        host.reset();
        InstallStrictAssertHook();
        VXAPPLE::StandIn::Reset();
    }
    std::string log_text() const {
        std::string out;
        for (const auto &e : host->log()) out += std::to_string((int)e.kind) + ": " + e.text + "\n";
        return out;
    }

    TempProject project;
    std::unique_ptr<vexlo_host::Host> host;
    Vexlo *vexlo = nullptr;
    godot::Node3D *node = nullptr;
};

} // namespace vxtest
