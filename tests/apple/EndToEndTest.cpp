// The whole engine on the Apple stand-in in pump mode: the system sink is the AVAudioEngine sink
// on an iOS 17 device, the render blocks wake the audio thread, and what the main device plays
// (its capture) is what the output node's tap heard, four buffers later and channels mapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "bus/VxBus.h"
#include "lower/VxAudioBuffer.h"
#include "output/VxAVAudioEngineSink.h"
#include "output/VxAudioSession.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineLimits.h"
#include "tests/apple/SinkTestSupport.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace VXAPPLE;
using namespace vxtest;

namespace {

class AppleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    StandIn::Reset();
    StandIn::SetOSVersion(17, 0, 0);
    StandIn::SetOutputTap();
  }
  void TearDown() override { StandIn::Reset(); }

  // The main device's AVAudioEngine sink, or null. The main device opens in the engine's first
  // pass after Init.
  static VxAVAudioEngineSink* MainSink() {
    VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
    return pDevice ? dynamic_cast<VxAVAudioEngineSink*>(pDevice->Sink()) : nullptr;
  }
  // Plays n frames of a test signal through the main device the way a frame's mix reaches it:
  // at the start of every rendered buffer the device takes the signal's next buffer (volumes,
  // capture, sink), and the engine's frame ends it. Each frame first lets the device play one
  // buffer, as the hardware asks for it, then renders what the engine is asked for.
  struct Signal {
    VxChannelConfig config;
    std::function<float(VxUInt32, VxUInt32)> fn;
    VxUInt32 frame = 0;
  };
  static void PushSignal(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie) {
    auto* sig = static_cast<Signal*>(in_pCookie);
    const VxUInt32 base = sig->frame;
    PlanarBuffer mix(sig->config, 1024, [&](VxUInt32 c, VxUInt32 f) { return sig->fn(c, base + f); });
    CVxOutputMgr::GetPrimaryDevice()->PushData(&mix.buffer, nullptr, VxAudioObjects(), VxRamp());
    sig->frame += 1024;
  }
  static void PlayFrames(int in_frames, VxChannelConfig in_config, std::function<float(VxUInt32, VxUInt32)> in_signal) {
    Signal sig{in_config, std::move(in_signal)};
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender, &sig));
    for (int b = 0; b < in_frames; ++b) {
      StandIn::Pump(1024);
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
    }
    VX::SoundEngine::UnregisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender);
    EXPECT_EQ((VxUInt32)in_frames * 1024, sig.frame) << "one buffer rendered per buffer played";
    StandIn::Pump(4 * 1024);  // the last buffers, behind the four of start-up silence
  }

  // Pulls in_n buffers as the hardware does, each only once the audio thread has rendered the
  // buffer the pull before it made room for; returns how many were rendered, stopping at the first
  // that did not come. A fixed pause between the pulls left that to the machine: an audio thread
  // slower than the pause had pulls come back to back, the ring of four ran short, and the frames
  // that missed looked like wake-ups that never came.
  static int PumpEachOnceRendered(int in_n) {
    const VxUInt32 before = g_pAudioMgr->GetBufferTick();
    for (int i = 0; i < in_n; ++i) {
      StandIn::Pump(1024);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (g_pAudioMgr->GetBufferTick() < before + (VxUInt32)i + 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (g_pAudioMgr->GetBufferTick() < before + (VxUInt32)i + 1) return i;
    }
    return in_n;
  }

  // A synchronous engine (frames rendered by RenderAudio) of 1024-frame buffers.
  static VxInitSettings Settings(bool in_bAudioThread = false) {
    VxInitSettings s = SyncSettings();
    s.uNumSamplesPerFrame = 1024;
    s.bUseAudioThread = in_bAudioThread;
    return s;
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
};

TEST_F(AppleEndToEnd, TheSpeakerRoutePlaysWhatTheDeviceCaptured) {
  ScopedEngine engine(Settings());
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  VxAVAudioEngineSink* pSink = MainSink();
  ASSERT_NE(nullptr, pSink) << "iOS 17 with the AVAudioEngine output allowed";
  EXPECT_FALSE(pSink->IsSpatialAudio()) << "speakers: no spatial audio";
  EXPECT_EQ(VxChannelConfig::Standard(0x3), pSink->GetMainMixConfig());
  ASSERT_EQ(1u, StandIn::RunningEngines().size());
  Captured cap;
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&OnCapture, &cap)));

  // 440 Hz at -6 dBFS on the left, 660 Hz at -12 dBFS on the right.
  auto tone = [](VxUInt32 c, VxUInt32 n) {
    return (float)(c == 0 ? 0.5 * std::sin(2 * M_PI * 440.0 * n / 48000.0) : 0.25 * std::sin(2 * M_PI * 660.0 * n / 48000.0));
  };
  StandIn::SetSlices({470, 471});
  PlayFrames(12, VxChannelConfig::Standard(0x3), tone);
  pDevice->RemoveCaptureCallbackFunc(&OnCapture, &cap);

  ASSERT_EQ(2u, cap.channels);
  ASSERT_EQ(12u * 1024 * 2, cap.samples.size());
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_EQ(2u, StandIn::OutputTapChannels());
  ASSERT_EQ((12u + 4u) * 1024 * 2, tap.size());
  for (size_t i = 0; i < 4u * 1024 * 2; ++i) ASSERT_EQ(0.0f, tap[i]) << "start-up silence at " << i;
  for (size_t i = 0; i < cap.samples.size(); ++i) ASSERT_EQ(cap.samples[i], tap[4 * 1024 * 2 + i]) << i;
  // And what the device captured is the tone itself.
  for (VxUInt32 n = 0; n < 12 * 1024; n += 97)
    for (VxUInt32 c = 0; c < 2; ++c) ASSERT_NEAR(tone(c, n), cap.samples[n * 2 + c], 1e-6) << n;
  EXPECT_FALSE(pSink->IsStarved());
  EXPECT_EQ(0u, pSink->GetDroppedBuffers());
}

// In Playback the foreground alone neither suspends nor wakes the engine: an interruption whose
// end never comes would leave the game silent for good, unless becoming active wakes it.
TEST_F(AppleEndToEnd, AnInterruptionWithoutAnEndIsOverWhenTheAppIsActiveAgain) {
  ScopedEngine engine(Settings());
  ASSERT_EQ(VX_Success, engine.Result());
  VxAudioSession::Instance().ChangeAudioSessionProperties({VxAudioSessionCategoryPlayback, 0, 0, 1, 0});
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  StandIn::PostNotification(AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionInterruptionTypeKey, 1}});
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  ASSERT_TRUE(CVxOutputMgr::IsSuspended());
  StandIn::PostNotification("UIApplicationDidBecomeActiveNotification", nullptr);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  EXPECT_FALSE(CVxOutputMgr::IsSuspended());
}

TEST_F(AppleEndToEnd, AnHDMIRoutePlaysTheCapturedChannelsInThePortsOrder) {
  StandIn::SetRoute(StandIn::Route::HDMI51);
  ScopedEngine engine(Settings());
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  VxAVAudioEngineSink* pSink = MainSink();
  ASSERT_NE(nullptr, pSink);
  ASSERT_EQ(VxChannelConfig::Standard(0x60F), pSink->GetMainMixConfig()) << "the route's six channels, asked for";
  Captured cap;
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&OnCapture, &cap)));
  // Pipeline plane c: a sine of 100 (c + 1) Hz.
  PlayFrames(3, VxChannelConfig::Standard(0x60F),
             [](VxUInt32 c, VxUInt32 n) { return (float)(0.1 * (c + 1) * std::sin(2 * M_PI * 100.0 * (c + 1) * n / 48000.0)); });
  pDevice->RemoveCaptureCallbackFunc(&OnCapture, &cap);
  ASSERT_EQ(6u, cap.channels);
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_EQ(6u, StandIn::OutputTapChannels());
  ASSERT_EQ((3u + 4u) * 1024 * 6, tap.size());
  // The capture is in the engine's interleaved order (FL FR FC LFE SL SR); the port's buffers
  // are L C R Ls Rs LFE: capture channel k is tap channel mapping[k].
  const VxUInt8 mapping[6] = {0, 2, 1, 5, 3, 4};
  for (size_t n = 0; n < 3 * 1024; ++n)
    for (VxUInt32 k = 0; k < 6; ++k) ASSERT_EQ(cap.samples[n * 6 + k], tap[(4 * 1024 + n) * 6 + mapping[k]]) << n << " " << k;
}

TEST_F(AppleEndToEnd, AnEngineThatCannotStartLeavesTheDeviceOnItsFallback) {
  StandIn::InjectFailure("AVAudioEngine.start");
  ScopedEngine engine(Settings());
  ASSERT_EQ(VX_Success, engine.Result()) << "a device that cannot start never fails the engine";
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pDevice);
  EXPECT_EQ(nullptr, MainSink());
  EXPECT_GE(StandIn::CountCalls("AVAudioEngine.start()"), 1u);
  EXPECT_TRUE(StandIn::RunningEngines().empty());
  // Every sink that was tried was terminated: the session's activations are paired.
  EXPECT_EQ(0, VxAudioSession::Instance().GetActivationCount());
  EXPECT_FALSE(StandIn::IsSessionActive());
}

TEST_F(AppleEndToEnd, RenderBlocksWakeTheAudioThread) {
  ScopedEngine engine(Settings(true));
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!MainSink() && std::chrono::steady_clock::now() < opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(nullptr, MainSink());
  // Nothing else wakes it: no RenderAudio is called. Each pulled buffer frees room for one, and
  // the render block that sees it wakes the audio thread, which renders.
  // Left alone (nothing pulls, nothing renders), it waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const VxUInt32 idle = g_pAudioMgr->GetBufferTick();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(g_pAudioMgr->GetBufferTick(), idle + 1) << "no pulls, no frames";
  EXPECT_EQ(8, PumpEachOnceRendered(8)) << "buffers pulled that woke the audio thread";
}

// The main device is opened by the audio thread's first pass, after Init has returned, and
// nothing has woken that thread yet: the wait wakes it until the device runs, well within its
// 200 tries of 5 ms, and the device queries then read the AVAudioEngine sink's configuration.
TEST_F(AppleEndToEnd, TheWaitReturnsOnceTheAudioThreadHasOpenedTheDevice) {
  ScopedEngine engine(Settings(true));
  ASSERT_EQ(VX_Success, engine.Result());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VX_Success, VX::SoundEngine::WaitSoundEngineInit());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_TRUE(CVxOutputMgr::MainDeviceInitialized());
  // The primary device plays into its AVAudioEngine output as the wait returns, and that output
  // was started once: never stopped and made again at start-up (a second start costs on a device).
  VxAVAudioEngineSink* pSink = MainSink();
  ASSERT_NE(nullptr, pSink) << "the AVAudioEngine output, started";
  const std::vector<std::string> log = StandIn::CallLog();
  EXPECT_EQ(1, std::count(log.begin(), log.end(), std::string("AVAudioEngine.start()")));
  EXPECT_EQ(0, std::count(log.begin(), log.end(), std::string("AVAudioEngine.stop()")));
  EXPECT_EQ(1u, StandIn::RunningEngines().size());
  EXPECT_EQ(pSink->GetMainMixConfig(), VX::SoundEngine::GetSpeakerConfiguration());
  // And it renders: each buffer the hardware pulls wakes the audio thread for one more.
  EXPECT_EQ(4, PumpEachOnceRendered(4)) << "buffers pulled that woke the audio thread";
}

TEST_F(AppleEndToEnd, TheSilenceHintNotificationQueuesTheBackgroundMusicMuteForTheAudioThread) {
  ScopedEngine engine(Settings());
  ASSERT_EQ(VX_Success, engine.Result());
  StandIn::Pump(1024);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));  // the main device opens; the session is active
  ASSERT_NE(nullptr, MainSink());
  ASSERT_FALSE(VX::SoundEngine::GetBackgroundMusicMute());
  struct Row {
    NSUInteger type;  // 1 begin, 0 end
    bool muted;
  };
  bool before = false;
  for (const Row& r : {Row{1, true}, Row{0, false}, Row{1, true}, Row{0, false}}) {
    // Posted on a thread of its own, as the platform's notification thread.
    std::thread poster([&] {
      StandIn::PostNotification(AVAudioSessionSilenceSecondaryAudioHintNotification, AVAudioSession::sharedInstance(),
                                {{AVAudioSessionSilenceSecondaryAudioHintTypeKey, r.type}});
    });
    poster.join();
    EXPECT_EQ(before, VX::SoundEngine::GetBackgroundMusicMute()) << "queued, not switched on the poster's thread";
    StandIn::Pump(1024);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
    EXPECT_EQ(r.muted, VX::SoundEngine::GetBackgroundMusicMute()) << "type " << r.type;
    EXPECT_EQ(r.muted, CVxBus::IsBackgroundMusicMuted());
    before = r.muted;
  }
}

}  // namespace
