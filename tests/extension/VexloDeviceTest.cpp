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
#include "tests/extension/DeviceFixture.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

using namespace vxtest;
using godot::Dictionary;
using godot::Variant;

namespace {

constexpr uint32_t kFrames = kDeviceFrames;
constexpr double kBufferMs = 1000.0 * kFrames / kDeviceRate;

class VexloDevice : public DeviceFixture {
protected:
    void SetUp() override {
        // A 3-second tone.
        project.write("GeneratedSoundBanks/iOS/Long.bnk",
                      tone_bank(VX::SoundEngine::GetIDFromString("Long"), VX::SoundEngine::GetIDFromString("Play_Long"), 3.0));
        start_device();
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
