// The host's audio device: one buffer pulled per frame after the frame hook, paced at the
// buffer's duration, the output tap written as a WAVE file at unload, and the level and frequency
// it reports measured against the test's own tone.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/apple/AVFoundation.h"
#include "platform/apple/StandIn.h"
#include "tools/vexlo-host/Host.h"

using namespace VXAPPLE;

namespace {

// A running platform engine whose one source plays a 1 kHz tone at 0.5 on both channels and
// records when it was asked, relative to the host's frames.
struct ToneDevice {
  Strong<AVAudioEngine> engine = AVAudioEngine::init();
  Strong<AVAudioSourceNode> node;
  std::vector<std::uint64_t> pullsAtFrame;
  std::uint64_t hookFrames = 0;
  std::uint64_t n = 0;
  ToneDevice() {
    auto fmt = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, 2, false);
    node = AVAudioSourceNode::initWithFormat(fmt, [this](bool*, const AudioTimeStamp*, AVAudioFrameCount frames,
                                                         AudioBufferList* list) -> OSStatus {
      pullsAtFrame.push_back(hookFrames);
      for (AVAudioFrameCount f = 0; f < frames; ++f, ++n) {
        const float v = (float)(0.5 * std::sin(2 * M_PI * 1000.0 * (double)n / 48000.0));
        for (std::uint32_t c = 0; c < list->mNumberBuffers; ++c) static_cast<float*>(list->mBuffers[c].mData)[f] = v;
      }
      return 0;
    });
    engine->attachNode(node);
    engine->connect(node.get(), engine->mainMixerNode(), fmt);
    engine->startAndReturnError(nullptr);
  }
};

TEST(HostAudioDevice, PullsOneBufferPerFrameAfterTheHookAndWritesTheTap) {
  const std::string path = ::testing::TempDir() + "host_audio_device.wav";
  vexlo_host::HostOptions o;
  o.echo = false;
  o.audio_device = true;
  o.audio_frames = 480;
  o.audio_out = path;
  vexlo_host::AudioSummary summary;
  double seconds = 0;
  {
    vexlo_host::Host host(o);
    EXPECT_EQ(480u, host.audio_frames_per_buffer());
    ToneDevice device;
    host.set_frame_hook([&] { ++device.hookFrames; });
    const auto start = std::chrono::steady_clock::now();
    host.run_frames(20);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(20u, host.audio_buffers_pulled());
    // Each pull came after that frame's hook: frame k (from 1) is pulled once k hooks ran.
    ASSERT_EQ(20u, device.pullsAtFrame.size());
    for (std::uint64_t k = 0; k < 20; ++k) EXPECT_EQ(k + 1, device.pullsAtFrame[k]);
    device.engine->stop();
    host.unload_extension();  // nothing loaded: the device's tap is still written
    summary = host.audio_summary();
  }
  EXPECT_GE(seconds, 0.18) << "20 buffers of 10 ms are waited out";
  EXPECT_TRUE(summary.written);
  EXPECT_EQ(20u * 480, summary.frames);
  EXPECT_EQ(2u, summary.channels);
  EXPECT_NEAR(20 * std::log10(0.5 / std::sqrt(2.0)), summary.rms_dbfs, 0.05);
  EXPECT_NEAR(1000.0, summary.frequency_hz, 0.5);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(44u + 20 * 480 * 2 * 4, bytes.size());
  std::remove(path.c_str());
  StandIn::Reset();
}

// Once the device has played, its period passes in every frame: while the app's audio is stopped
// (a suspended game) the frames still take their time, and an engine that the app starts on
// another thread during a frame's period is pulled in that frame, before the period ends.
TEST(HostAudioDevice, AFrameWithoutAnEngineTakesItsPeriodAndAnEngineStartedInItIsPulled) {
  vexlo_host::HostOptions o;
  o.echo = false;
  o.audio_device = true;
  o.audio_frames = 4800;  // 100 ms: room for the starting thread on a busy machine
  {
    vexlo_host::Host host(o);
    ToneDevice device;
    // The device keeps its periods on a clock of its own, started at the first pull: a frame ends
    // when its period's end is reached, whenever the frame began. So the time is taken from before
    // the first frame, and the five frames end no sooner than five periods after it; taken after
    // the second frame, the time this thread spends before the clock is read again would be
    // counted against the three frames without an engine.
    const auto start = std::chrono::steady_clock::now();
    host.run_frames(2);
    EXPECT_EQ(2u, host.audio_buffers_pulled());
    device.engine->stop();
    host.run_frames(3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(2u, host.audio_buffers_pulled());
    EXPECT_GE(seconds, 0.5) << "two periods of 100 ms played and three passed without an engine";
    std::thread app([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      device.engine->startAndReturnError(nullptr);
    });
    host.run_frames(1);
    app.join();
    EXPECT_EQ(3u, host.audio_buffers_pulled()) << "the engine started during the frame was pulled in it";
    device.engine->stop();
    host.unload_extension();
  }
  StandIn::Reset();
}

TEST(HostAudioDevice, MeasuresLevelAndFrequencyOverTheAudiblePart) {
  // 0.25 s of silence, then 0.5 s of 440 Hz at amplitude 0.1 on the first of two channels.
  std::vector<float> s;
  for (int n = 0; n < 12000; ++n) s.insert(s.end(), {0.0f, 0.0f});
  for (int n = 0; n < 24000; ++n) s.insert(s.end(), {(float)(0.1 * std::sin(2 * M_PI * 440.0 * (n + 0.3) / 48000.0)), 0.0f});
  const vexlo_host::AudioSummary a = vexlo_host::Host::measure_audio(s, 2, 48000);
  EXPECT_EQ(36000u, a.frames);
  EXPECT_NEAR(24000.0, (double)a.audible_frames, 2.0);
  // RMS over both channels of the audible part: (0.1 / sqrt 2) / sqrt 2.
  EXPECT_NEAR(20 * std::log10(0.05), a.rms_dbfs, 0.05);
  EXPECT_NEAR(0.1, a.peak, 1e-3);
  EXPECT_NEAR(440.0, a.frequency_hz, 0.1);
  const vexlo_host::AudioSummary silent = vexlo_host::Host::measure_audio(std::vector<float>(100, 0.0f), 2, 48000);
  EXPECT_EQ(0u, silent.audible_frames);
  EXPECT_EQ(0.0, silent.frequency_hz);
}

}  // namespace
