// Suspend and wake-up through the script API with the game's audio device as the host plays it
// (the Apple stand-in in pump mode, one buffer per game frame), with rendering while suspended
// on and off: after wake-up the device takes one buffer per game frame again, a sound posted then
// is heard whole, and a sound playing when the game suspends is played out and faded rather than
// cut, then kept for the wake-up when nothing renders meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "extension/src/cookie_wrapper.h"
#include "extension/src/vx_utils.h"
#include "jobs/VxGlobalLock.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "tests/extension/DeviceFixture.h"

using namespace vxtest;

namespace {

constexpr double kToneSeconds = 0.4;
constexpr double kToneAmplitude = 0.5;
// The mono tone panned to the centre of the stereo output: each channel carries it at sqrt(1/2).
const double kCentreGain = std::sqrt(0.5);
constexpr uint32_t kToneFrames = 19200;  // 0.4 s at 48 kHz

// The device's recording (channel 0 of the output tap) from one frame on.
std::vector<float> recorded_from(size_t in_firstFrame) {
    const std::vector<float> tap = VXAPPLE::StandIn::OutputTapSamples();
    const uint32_t channels = VXAPPLE::StandIn::OutputTapChannels();
    std::vector<float> out;
    for (size_t i = in_firstFrame * channels; channels && i < tap.size(); i += channels) out.push_back(tap[i]);
    return out;
}

// The audio thread's buffer tick, read under its lock.
uint32_t buffer_tick() {
    CVxFunctionCritical lock;
    return g_pAudioMgr->GetBufferTick();
}

size_t recorded_frames() {
    const uint32_t channels = VXAPPLE::StandIn::OutputTapChannels();
    return channels ? VXAPPLE::StandIn::OutputTapSamples().size() / channels : 0;
}

// Where the sound is: from the first to the last sample above -80 dBFS.
struct Span {
    size_t first = 0, last = 0;
    bool found = false;
    size_t length() const { return found ? last - first + 1 : 0; }
};
Span audible(const std::vector<float> &in_s, size_t in_from = 0, size_t in_to = SIZE_MAX) {
    Span span;
    for (size_t i = in_from; i < in_s.size() && i < in_to; ++i)
        if (std::fabs(in_s[i]) > 1e-4f) {
            if (!span.found) span.first = i;
            span.found = true;
            span.last = i;
        }
    return span;
}

float peak(const std::vector<float> &in_s, size_t in_from, size_t in_count) {
    float p = 0;
    for (size_t i = in_from; i < in_from + in_count && i < in_s.size(); ++i) p = std::max(p, std::fabs(in_s[i]));
    return p;
}

// What the audio thread did with a wake-up: it restarted the output (the wake-up's callback,
// called once the devices are made anew), then rendered buffers (counted as they end).
struct WakeUpWatch {
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    uint32_t rendered = 0;  // buffers ended since the wake-up
    static void Callback(VX::IVxGlobalPluginContext *, VxGlobalCallbackLocation in_where, void *in_cookie) {
        WakeUpWatch &w = *static_cast<WakeUpWatch *>(in_cookie);
        std::lock_guard<std::mutex> lock(w.m);
        if (in_where == VxGlobalCallbackLocation_WakeupFromSuspend) w.woken = true;
        if (in_where == VxGlobalCallbackLocation_EndRender && w.woken) ++w.rendered;
        w.cv.notify_all();
    }
    static constexpr uint32_t kLocations = VxGlobalCallbackLocation_WakeupFromSuspend | VxGlobalCallbackLocation_EndRender;
    void reset() {
        std::lock_guard<std::mutex> lock(m);
        woken = false;
        rendered = 0;
    }
    bool wait_woken() {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return woken; });
    }
    bool wait_rendered() {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return rendered > 0; });
    }
};

class VexloSuspend : public DeviceFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        project.write("GeneratedSoundBanks/iOS/Tone.bnk",
                      tone_bank(VX::SoundEngine::GetIDFromString("Tone"), VX::SoundEngine::GetIDFromString("Play_Tone"),
                                kToneSeconds, kToneAmplitude));
        start_device();
        ASSERT_TRUE(vexlo->load_bank("Tone")) << log_text();
        ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&WakeUpWatch::Callback, WakeUpWatch::kLocations, &m_wakeUp));
    }
    bool render_anyway() const { return GetParam(); }
    // The wake-up reaches the audio thread at once, which makes the output anew; until it has, the
    // device has nothing to take (a game frame then passes without a buffer, as the hardware's
    // cycle would). Frames are counted from there.
    bool wake_up() {
        m_wakeUp.reset();
        const bool ok = vexlo->wakeup_from_suspend();
        return ok && m_wakeUp.wait_woken();
    }
    // The fade-out starts with the next buffer the engine renders. After the game's frame the
    // device has taken a buffer and the audio thread refills the ring in its own time; the
    // suspension is asked for once it has, so that every buffer the game's frames played for is
    // rendered before the fading one (on a loaded machine the refill can come after the frame).
    bool suspend_when_refilled() {
        bool refilled = false;
        for (int i = 0; i < 5000 && !refilled; ++i) {
            {
                CVxFunctionCritical lock;
                VxDevice *device = CVxOutputMgr::GetPrimaryDevice();
                VxUInt32 need = 1;
                refilled = device && device->HasSink() && device->Sink()->IsDataNeeded(need) == VX_Success && need == 0;
            }
            if (!refilled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(refilled) << "the audio thread refilled the device's ring";
        return vexlo->suspend(render_anyway());
    }
    // Runs the frames and answers how many buffers the device took meanwhile, checking that the
    // recording grew by exactly those buffers.
    uint64_t frames_taken(int in_frames) {
        const uint64_t pulled = host->audio_buffers_pulled();
        const size_t recorded = recorded_frames();
        host->run_frames(in_frames);
        const uint64_t taken = host->audio_buffers_pulled() - pulled;
        EXPECT_EQ(taken * kDeviceFrames, recorded_frames() - recorded);
        return taken;
    }
    uint32_t post_tone(Received &io_got) {
        CookieWrapper *cookie = static_cast<CookieWrapper *>(host->instantiate("CookieWrapper"));
        cookie->set_cookie(io_got.callable());
        m_cookies.push_back(cookie);
        return vexlo->post_event_callback("Play_Tone", VxUtils::VX_END_OF_EVENT, node, cookie);
    }
    void TearDown() override {
        if (host)
            for (CookieWrapper *c : m_cookies) host->free_object(c);
        DeviceFixture::TearDown();
    }
    std::vector<CookieWrapper *> m_cookies;
    WakeUpWatch m_wakeUp;  // written by the engine's callbacks: outlives the engine's scope
};

} // namespace

// The game's frames with the suspension of the report: 5 frames, suspend, 5 frames, wake up, then
// N frames. Each cycle runs on from the last one.
TEST_P(VexloSuspend, AfterWakeUpTheDeviceTakesOneBufferPerGameFrame) {
    for (int frames_after : {10, 40, 100}) {
        SCOPED_TRACE(frames_after);
        EXPECT_EQ(5u, frames_taken(5));
        ASSERT_TRUE(suspend_when_refilled()) << log_text();
        // The fade-out plays what the device had queued (its four buffers) and the fading buffer;
        // then the device stops until the wake-up.
        EXPECT_EQ(5u, frames_taken(5));
        const uint64_t while_stopped = frames_taken(5);
        EXPECT_LE(while_stopped, 1u) << "the device stopped while suspended";
        ASSERT_TRUE(wake_up()) << log_text();
        EXPECT_EQ((uint64_t)frames_after, frames_taken(frames_after));
    }
    EXPECT_EQ(0u, host->count_log(vexlo_host::LogEntry::ERROR, "[VX_")) << log_text();
}

// A sound posted right after the wake-up is heard whole: as long as the bank's tone, at its
// level and frequency, sample for sample. The wake-up fades in the first buffer it renders, and
// whatever plays in it: where the post lands depends on whether the audio thread has rendered
// that buffer by the time the post's batch is closed (the wake-up reaches the audio thread at
// once, the post at the game's next render_audio), which the engine leaves to the threads. So
// each case is made to happen: the tone inside the fading buffer (the post's batch closed before
// the audio thread reads the wake-up's), or after it (posted once that buffer is rendered), when
// it starts at its full level.
enum class ToneLands { InTheFadeIn, AfterIt };

class VexloSuspendPost : public VexloSuspend {
protected:
    // Suspends, wakes up and posts the tone where in_lands says; answers the recording from the
    // wake-up on, once the tone ended.
    std::vector<float> post_after_wakeup(ToneLands in_lands, Received &io_got) {
        host->run_frames(5);
        EXPECT_TRUE(suspend_when_refilled());
        host->run_frames(10);
        const size_t woken_at = recorded_frames();
        if (in_lands == ToneLands::InTheFadeIn) {
            // The audio thread takes the global lock for its pass: both batches are queued when it
            // reads the wake-up (the host's device, pulling on its own when the game stalls, cannot
            // have the wake-up's buffer rendered before the post is in).
            m_wakeUp.reset();
            {
                CVxFunctionCritical lock;
                EXPECT_TRUE(vexlo->wakeup_from_suspend());
                EXPECT_NE(0u, post_tone(io_got)) << log_text();
                vexlo->render_audio();
            }
            EXPECT_TRUE(m_wakeUp.wait_woken());
        } else {
            EXPECT_TRUE(wake_up());
            // The game's next frame: the device's pull has the engine render the fading buffer.
            host->run_frames(1);
            EXPECT_TRUE(m_wakeUp.wait_rendered()) << "the wake-up's first buffer";
            EXPECT_NE(0u, post_tone(io_got)) << log_text();
        }
        // 0.4 s is 18.75 buffers; the device's four buffers of latency and a margin.
        EXPECT_EQ(30u, frames_taken(30));
        EXPECT_TRUE(io_got.wait_for(1)) << "the end of the event";
        return recorded_from(woken_at);
    }
};

TEST_P(VexloSuspendPost, ASoundPostedRightAfterWakeUpIsHeardWhole) {
    for (ToneLands lands : {ToneLands::InTheFadeIn, ToneLands::AfterIt}) {
        const bool faded = lands == ToneLands::InTheFadeIn;
        SCOPED_TRACE(faded ? "the tone in the wake-up's fading buffer" : "the tone after the wake-up's buffer");
        Received got;
        const std::vector<float> s = post_after_wakeup(lands, got);
        if (HasFailure()) return;
        const Span tone = audible(s);
        ASSERT_TRUE(tone.found);
        // The reference: the bank's own samples, at the centre of the stereo output.
        const std::vector<std::int16_t> ref = tone_samples(kToneSeconds, kToneAmplitude);
        // A fade-in hides where the tone starts (its first samples stay under the floor): the
        // start is the alignment, within one buffer before the first audible sample, at which the
        // next buffer matches the reference.
        size_t start = tone.first;
        double best = INFINITY;
        for (size_t c = tone.first >= kDeviceFrames ? tone.first - kDeviceFrames : 0; c <= tone.first; ++c) {
            double e = 0;
            for (size_t k = kDeviceFrames; k < 2 * kDeviceFrames && c + k < s.size(); ++k)
                e += std::fabs(s[c + k] - kCentreGain * ref[k] / 32768.0);
            if (e < best) best = e, start = c;
        }
        // Sample for sample: after the fading buffer, or from the first sample.
        const size_t whole_from = faded ? kDeviceFrames : 0;
        double sum = 0, worst = 0;
        size_t n = 0;
        for (size_t k = whole_from; k < ref.size() && start + k < s.size(); ++k, ++n) {
            const double expected = kCentreGain * ref[k] / 32768.0;
            worst = std::max(worst, std::fabs(s[start + k] - expected));
            sum += (double)s[start + k] * s[start + k];
        }
        ASSERT_EQ(ref.size() - whole_from, n);
        // As long as the bank's tone: from its start to its last audible sample.
        EXPECT_NEAR((double)kToneFrames, (double)(tone.last - start + 1), 1.0);
        EXPECT_LT(worst, 1e-3) << "the tone as the bank holds it";
        EXPECT_NEAR(20 * std::log10(kToneAmplitude * kCentreGain / std::sqrt(2.0)), 10 * std::log10(sum / (double)n), 0.05);
        EXPECT_NEAR(kToneAmplitude * kCentreGain, peak(s, start, ref.size()), 2e-3);
        const vexlo_host::AudioSummary a = vexlo_host::Host::measure_audio(
                std::vector<float>(s.begin() + (long)(start + kDeviceFrames), s.begin() + (long)(start + ref.size())), 1,
                kDeviceRate);
        EXPECT_NEAR(440.0, a.frequency_hz, 0.5);
        if (faded) {
            // The wake-up's fade-in: the first buffer rises from silence to the tone's level.
            EXPECT_LT(peak(s, start, 64), 0.1 * kToneAmplitude);
            EXPECT_GT(peak(s, start + kDeviceFrames - 64, 64), 0.9 * kToneAmplitude * kCentreGain);
        } else {
            // A later buffer: the tone starts at its full level, after the silent fading buffer.
            EXPECT_GT(peak(s, start, 64), 0.9 * kToneAmplitude * kCentreGain);
            EXPECT_GE(start, (size_t)kDeviceFrames) << "the fading buffer came first";
        }
    }
}

// A sound that plays when the game suspends: everything the device had queued plays, then one
// buffer fades it out (no cut). Without rendering while suspended the engine stands still, so
// after the wake-up the sound goes on from where the fade-out left it, to its end; with
// rendering it went on silently meanwhile and a suspension longer than it leaves nothing.
TEST_P(VexloSuspend, ASoundPlayingWhenTheGameSuspendsFadesOutAndIsKeptOnlyWithoutRendering) {
    Received got;
    ASSERT_NE(0u, post_tone(got)) << log_text();
    constexpr int kFramesBefore = 8;
    host->run_frames(kFramesBefore);
    ASSERT_TRUE(suspend_when_refilled()) << log_text();
    host->run_frames(6);  // the fade-out, and the device stops
    const uint32_t tick_stopped = buffer_tick();
    host->run_frames(20);
    const uint32_t tick_woken = buffer_tick();
    const size_t woken_at = recorded_frames();
    if (render_anyway()) {
        // 20 frames of 21 ms: the engine ran on its own clock (loosely: a busy machine may delay it).
        EXPECT_GE(tick_woken - tick_stopped, 10u);
        EXPECT_TRUE(got.wait_for(1)) << "the tone ended while suspended";
    } else {
        EXPECT_EQ(tick_stopped, tick_woken) << "nothing renders, nothing moves on";
        EXPECT_EQ(0u, got.size());
    }
    ASSERT_TRUE(wake_up()) << log_text();
    host->run_frames(20);

    const std::vector<float> s = recorded_from(0);
    const Span before = audible(s, 0, woken_at);
    ASSERT_TRUE(before.found);
    // Every buffer the engine had rendered before the suspension was heard: the tone, one buffer
    // per frame run, at its level; then the fading buffer, from the tone's level down to silence.
    const size_t fade = before.first - 1 + kFramesBefore * kDeviceFrames;
    EXPECT_GT(peak(s, fade - kDeviceFrames, kDeviceFrames), 0.99 * kToneAmplitude * kCentreGain);
    EXPECT_GT(peak(s, fade, 64), 0.9 * kToneAmplitude * kCentreGain);
    EXPECT_LT(peak(s, fade + kDeviceFrames - 64, 64), 0.03 * kToneAmplitude);
    EXPECT_NEAR((double)(fade + kDeviceFrames), (double)before.last, 64.0);
    const Span after = audible(s, woken_at);
    if (render_anyway()) {
        EXPECT_FALSE(after.found) << "the tone went on while suspended";
    } else {
        // The rest of the tone: all but what the fade-out consumed (the fading buffer and the
        // three silent ones the delay of the device's depth renders), to its end.
        ASSERT_TRUE(after.found);
        const size_t consumed = (kFramesBefore + 4) * kDeviceFrames;
        EXPECT_NEAR((double)(kToneFrames - consumed), (double)after.length(), 2.0);
        ASSERT_TRUE(got.wait_for(1));
    }
}

namespace {
std::string RenderingName(const ::testing::TestParamInfo<bool> &in_info) {
    return in_info.param ? "Rendering" : "NotRendering";
}
} // namespace
INSTANTIATE_TEST_SUITE_P(RenderWhileSuspended, VexloSuspend, ::testing::Bool(), RenderingName);
INSTANTIATE_TEST_SUITE_P(RenderWhileSuspended, VexloSuspendPost, ::testing::Bool(), RenderingName);
