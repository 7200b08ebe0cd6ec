// The script API with the game's audio device running as the host plays it (the Apple stand-in
// in pump mode, one buffer per frame): a playing source's position advances with the buffers the
// device took, and a bank unloaded while its event plays stops what plays and comes back, even
// though the main thread that waits is also the one that pulls the device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>

#include "bank/VxBankMgr.h"
#include "comm/VxComm.h"
#include "extension/src/cookie_wrapper.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vx_utils.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "platform/apple/StandIn.h"
#include "platform/godot/gd_host_helpers.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/IVxStreamMgr.h"
#include "tests/extension/ExtensionFixture.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

using namespace vxtest;
using godot::Dictionary;
using godot::Variant;

namespace {

constexpr uint32_t kFrames = 1024;  // one engine buffer, pulled per game frame
constexpr uint32_t kRate = 48000;
constexpr double kBufferMs = 1000.0 * kFrames / kRate;

// A bank whose event plays a 3-second 440 Hz tone at 0.5, mono.
std::string tone_bank(uint32_t bank_id, uint32_t event_id) {
    const uint32_t frames = 3 * kRate;
    std::vector<std::int16_t> s(frames);
    for (uint32_t i = 0; i < frames; ++i) s[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = kRate;
    m.data = vxbank::PcmSamples(s);
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    vxbank::BankWriter w(bank_id);
    w.Media(501, media);
    vxbank::SourceRecord src;
    src.sourceID = 501;
    src.inMemorySize = (std::uint32_t)media.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(100, src, vxbank::NodeBase(vxbank::NodeBaseSpec())));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10, 0x0403, 100));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(event_id, {10}));
    const vxbank::Bytes b = w.Build();
    return std::string(b.begin(), b.end());
}

// The Dictionaries a Callable received, from whatever thread called it.
struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Dictionary> all;
    godot::Callable callable() {
        return godot::host::callable_from_function([this](const Variant **args, int argc) -> Variant {
            std::lock_guard<std::mutex> lock(m);
            if (argc == 1) all.push_back(Dictionary(*args[0]));
            cv.notify_all();
            return Variant();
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

class VexloDevice : public ::testing::Test {
protected:
    void SetUp() override {
        project.write("GeneratedSoundBanks/iOS/Long.bnk",
                      tone_bank(VX::SoundEngine::GetIDFromString("Long"), VX::SoundEngine::GetIDFromString("Play_Long")));
        vexlo_host::HostOptions o;
        o.project_dir = project.dir();
        o.echo = false;
        o.audio_device = true;
        o.audio_frames = kFrames;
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
        if (vexlo) {
            VX::Comm::Term();
            VX::MusicEngine::Term();
            VX::SoundEngine::Term();
            vexlo->get_systems().file_io_handler().term();
            if (VX::IVxStreamMgr *mgr = VX::IVxStreamMgr::Get()) mgr->Destroy();
            VX::MemoryMgr::Term();
        }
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
    bool loaded(uint32_t id) { return g_pBankManager->GetBankListRef().Get(VxBankKey{id, 0, nullptr}) != nullptr; }
    // The peak of the tap's last in_frames frames.
    static float tail_peak(size_t in_frames) {
        const std::vector<float> tap = VXAPPLE::StandIn::OutputTapSamples();
        const size_t n = std::min(tap.size(), in_frames * VXAPPLE::StandIn::OutputTapChannels());
        float peak = 0;
        for (size_t i = tap.size() - n; i < tap.size(); ++i) peak = std::max(peak, std::fabs(tap[i]));
        return peak;
    }

    TempProject project;
    std::unique_ptr<vexlo_host::Host> host;
    Vexlo *vexlo = nullptr;
    godot::Node3D *node = nullptr;
};

} // namespace

TEST_F(VexloDevice, ASourcesPlayPositionAdvancesWithTheBuffersTheDeviceTook) {
    ASSERT_TRUE(vexlo->load_bank("Long")) << log_text();
    Received got;
    CookieWrapper *cookie = static_cast<CookieWrapper *>(host->instantiate("CookieWrapper"));
    cookie->set_cookie(got.callable());
    const uint32_t flags = VxUtils::VX_END_OF_EVENT | VxUtils::VX_ENABLE_GET_SOURCE_PLAY_POSITION;
    const uint32_t playing = vexlo->post_event_callback("Play_Long", flags, node, cookie);
    ASSERT_NE(0u, playing) << log_text();
    host->run_frames(8);
    const int64_t first = vexlo->get_source_play_position(playing, false);
    host->run_frames(10);
    const int64_t later = vexlo->get_source_play_position(playing, false);
    EXPECT_EQ(0u, host->count_log(vexlo_host::LogEntry::ERROR, "")) << log_text();
    // Ten buffers more, give or take the one the audio thread may still be rendering.
    EXPECT_NEAR(10 * kBufferMs, double(later - first), kBufferMs + 1) << first << " then " << later;
    EXPECT_GT(first, 0);
    EXPECT_LT(later, 3000);
    // Extrapolated, the position is never behind the recorded one.
    EXPECT_GE(vexlo->get_source_play_position(playing, true), later);
    vexlo->stop_event(playing, 0, VxUtils::VX_CURVE_LINEAR);
    host->run_frames(4);
    ASSERT_TRUE(got.wait_for(1));
    host->clear_log();
    EXPECT_EQ(0, vexlo->get_source_play_position(playing, false));
    EXPECT_EQ(1u, host->count_log(vexlo_host::LogEntry::ERROR, "[VX_PlayingIDNotFound]: get_source_play_position"))
            << log_text();
    host->free_object(cookie);
}

// The main thread that waits in the unload is the one that pulls the device; the host's device
// goes on taking buffers while it waits, as hardware does, so the audio thread can stop the voice
// and release the bank.
TEST_F(VexloDevice, UnloadingABankWhileItsEventPlaysStopsItAndReturns) {
    const uint32_t bank = VX::SoundEngine::GetIDFromString("Long");
    ASSERT_TRUE(vexlo->load_bank("Long")) << log_text();
    Received got;
    CookieWrapper *cookie = static_cast<CookieWrapper *>(host->instantiate("CookieWrapper"));
    cookie->set_cookie(got.callable());
    const uint32_t playing = vexlo->post_event_callback("Play_Long", VxUtils::VX_END_OF_EVENT, node, cookie);
    ASSERT_NE(0u, playing) << log_text();
    host->run_frames(20);
    ASSERT_GT(tail_peak(4 * kFrames), 0.3f) << "the tone plays";
    ASSERT_EQ(0u, got.size()) << "and has not ended";

    // Should the unload wait for a device nobody pulls, this thread comes to its rescue after a
    // while so that the test ends (and fails) instead of hanging.
    std::atomic<bool> done{false}, rescued{false};
    std::thread rescue([&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            rescued = true;
            VXAPPLE::StandIn::Pump(kFrames);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const uint64_t stalled_before = host->audio_buffers_pulled_while_stalled();
    const bool unloaded = vexlo->unload_bank("Long");
    done = true;
    rescue.join();
    EXPECT_TRUE(unloaded) << log_text();
    EXPECT_FALSE(rescued) << "the unload waited for a device that nobody pulled";
    EXPECT_GT(host->audio_buffers_pulled_while_stalled(), stalled_before);
    EXPECT_FALSE(loaded(bank));

    // What played has stopped: its end came once, and the device plays silence from now on.
    ASSERT_TRUE(got.wait_for(1)) << log_text();
    host->run_frames(8);
    EXPECT_EQ(1u, got.size());
    EXPECT_EQ(1, int64_t(got.all[0]["callback_type"]));
    EXPECT_EQ(int64_t(playing), int64_t(got.all[0]["playingID"]));
    EXPECT_EQ(0.0f, tail_peak(4 * kFrames));
    // The bank's event is gone with it.
    EXPECT_EQ(0u, vexlo->post_event("Play_Long", node));
    // And it loads and plays again.
    ASSERT_TRUE(vexlo->load_bank("Long")) << log_text();
    EXPECT_NE(0u, vexlo->post_event("Play_Long", node));
    host->run_frames(10);
    EXPECT_GT(tail_peak(4 * kFrames), 0.3f);
    host->free_object(cookie);
}
