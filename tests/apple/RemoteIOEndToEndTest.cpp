// The whole engine on the stand-in's RemoteIO unit: an iOS 17 device that allows only the
// RemoteIO output (APIs mask 2). What the main device captures is what the unit's output tap
// heard, a route change to HDMI 5.1 rebuilds the sink with six labelled channels, the microphone
// reaches the game's input callback in Play And Record, a unit that cannot be made leaves the
// device on its fallback, and in clock mode (a device thread at the hardware rate, pulls of 470
// and 471 frames) the render callbacks pace the audio thread without a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "jobs/VxGlobalLock.h"
#include "output/VxAudioSession.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxSinkiOS.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "support/Goertzel.h"
#include "support/HangWatchdog.h"
#include "tests/apple/SinkTestSupport.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace VXAPPLE;
using namespace vxtest;

namespace {

// The signal every rendered buffer pushes into the main device: fn(channel, frame) in its
// configuration, frames counted across buffers.
struct Signal {
  VxChannelConfig config;
  std::function<float(VxUInt32, VxUInt32)> fn;
  VxUInt32 frame = 0;
};

void PushSignal(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie) {
  auto* sig = static_cast<Signal*>(in_pCookie);
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  if (!pDevice) return;
  const VxUInt32 base = sig->frame;
  PlanarBuffer mix(sig->config, 1024, [&](VxUInt32 c, VxUInt32 f) { return sig->fn(c, base + f); });
  pDevice->PushData(&mix.buffer, nullptr, VxAudioObjects(), VxRamp());
  sig->frame += 1024;
}

// An engine of 1024-frame buffers at 48 kHz whose platform allows only the RemoteIO output.
class RemoteIOEngine {
 public:
  explicit RemoteIOEngine(bool in_bAudioThread, VxUInt32 in_eCategory = VxAudioSessionCategorySoloAmbient,
                          VxAudioInputCallbackFunc in_fnInput = nullptr, void* in_pCookie = nullptr) {
    VxInitSettings s = SyncSettings();
    s.uNumSamplesPerFrame = 1024;
    s.bUseAudioThread = in_bAudioThread;
    VxPlatformInitSettings pd;
    VX::SoundEngine::GetDefaultPlatformInitSettings(pd);
    pd.uAllowedOutputAPIs = 2;
    pd.uSampleRate = 48000;
    pd.sessionProperties.eSessionCategory = in_eCategory;
    pd.audioCallbacks.inputCallback = in_fnInput;
    pd.audioCallbacks.inputCallbackCookie = in_pCookie;
    m_result = VX::SoundEngine::Init(&s, &pd);
  }
  ~RemoteIOEngine() { VX::SoundEngine::Term(); }
  VXRESULT Result() const { return m_result; }

 private:
  VXRESULT m_result;
};

class RemoteIOEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    StandIn::Reset();
    StandIn::SetOSVersion(17, 0, 0);
    StandIn::SetOutputTap();
  }
  void TearDown() override { StandIn::Reset(); }

  static CVxSinkiOS* MainSink() {
    VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
    return pDevice ? dynamic_cast<CVxSinkiOS*>(pDevice->Sink()) : nullptr;
  }
  // Renders what the sink has room for, then lets the unit play one buffer; n times.
  static void RenderAndPull(int in_n) {
    for (int b = 0; b < in_n; ++b) {
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
      StandIn::Pump(1024);
    }
  }
  static std::vector<AudioChannelLabel> UnitLabels() {
    const std::vector<ComponentInstanceRecord*> units = StandIn::RunningUnits();
    std::vector<AudioChannelLabel> v;
    if (units.size() != 1) return v;
    const std::vector<std::uint8_t> bytes = StandIn::DescribeUnit(units[0]).layout;
    if (bytes.size() < 12) return v;
    const auto* p = reinterpret_cast<const AudioChannelLayout*>(bytes.data());
    for (VxUInt32 i = 0; i < p->mNumberChannelDescriptions; ++i) v.push_back(p->mChannelDescriptions[i].mChannelLabel);
    return v;
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
};

TEST_F(RemoteIOEndToEnd, TheUnitPlaysWhatTheDeviceCaptured) {
  RemoteIOEngine engine(false);
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  CVxSinkiOS* pSink = MainSink();
  ASSERT_NE(nullptr, pSink) << "only the RemoteIO output is allowed";
  EXPECT_EQ(CVxSinkiOS::UnitStarted, pSink->GetUnitState());
  ASSERT_EQ(1u, StandIn::RunningUnits().size());
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioEngine."));
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  Captured cap;
  ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&OnCapture, &cap)));
  // 440 Hz at -6 dBFS on the left, 660 Hz at -12 dBFS on the right, pulled in uneven slices.
  Signal sig{VxChannelConfig::Standard(0x3), [](VxUInt32 c, VxUInt32 n) {
               return (float)(c == 0 ? 0.5 * std::sin(2 * M_PI * 440.0 * n / 48000.0)
                                     : 0.25 * std::sin(2 * M_PI * 660.0 * n / 48000.0));
             }};
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender, &sig));
  StandIn::SetSlices({470, 471});
  StandIn::SetOutputTap();
  RenderAndPull(12);
  VX::SoundEngine::UnregisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender);
  pDevice->RemoveCaptureCallbackFunc(&OnCapture, &cap);
  // What is still in the ring, in one pull of exactly that (a longer pull would be an underrun,
  // silent as a whole).
  StandIn::SetSlices({});
  StandIn::Pump((VxUInt32)pSink->SamplesReady());

  ASSERT_EQ(2u, cap.channels);
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_EQ(2u, StandIn::OutputTapChannels());
  // The ring holds the frames rendered ahead of the pulls: every captured sample is played, in
  // order, and nothing else but what the unit played before the tone was pushed.
  ASSERT_EQ(cap.samples.size(), sig.frame * 2u);
  size_t first = 0;
  while (first < tap.size() && tap[first] == 0.0f) ++first;
  ASSERT_GE(first, 2u);
  const size_t lead = (first / 2 - 1) * 2;  // the signal's first frame is 0 on both channels
  ASSERT_GE(tap.size(), lead + cap.samples.size());
  for (size_t i = 0; i < cap.samples.size(); ++i) ASSERT_EQ(cap.samples[i], tap[lead + i]) << i;
  for (size_t i = lead + cap.samples.size(); i < tap.size(); ++i) ASSERT_EQ(0.0f, tap[i]) << "after the end, " << i;
  for (VxUInt32 n = 0; n < sig.frame; n += 97)
    for (VxUInt32 c = 0; c < 2; ++c) ASSERT_NEAR(sig.fn(c, n), cap.samples[n * 2 + c], 1e-6) << n;
  EXPECT_EQ(0u, pSink->DroppedFrames());
}

TEST_F(RemoteIOEndToEnd, ARouteChangeToHDMIRebuildsTheSinkWithSixLabelledChannels) {
  RemoteIOEngine engine(false);
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  ASSERT_NE(nullptr, MainSink());
  EXPECT_EQ(VxChannelConfig::Standard(0x3), MainSink()->SpeakersConfig());
  const VxInt32 activations = VxAudioSession::Instance().GetActivationCount();
  // HDMI plugged in (reason 1, a new device): the device resets and makes a new sink.
  const size_t made = StandIn::CountCalls("AudioComponentInstanceNew(");
  StandIn::SetRoute(StandIn::Route::HDMI51, 1);
  // The device is on the silent sink until its next retry point (the first buffers of each
  // second of buffer ticks), and the silent sink's buffers keep time: about a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((StandIn::CountCalls("AudioComponentInstanceNew(") == made || !MainSink()) &&
         std::chrono::steady_clock::now() < deadline) {
    RenderAndPull(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  CVxSinkiOS* pSink = MainSink();
  ASSERT_NE(nullptr, pSink);
  ASSERT_EQ(VxChannelConfig::Standard(0x60F), pSink->SpeakersConfig());
  ASSERT_EQ(1u, StandIn::RunningUnits().size()) << "the old unit went with its sink";
  EXPECT_EQ((std::vector<AudioChannelLabel>{1, 2, 3, 5, 6, 4}), UnitLabels()) << "FL FR FC SL SR LFE";
  EXPECT_EQ(activations, VxAudioSession::Instance().GetActivationCount());
  // Pipeline plane c: a sine of 100 (c + 1) Hz; the unit's channel c is the mixer layout's c.
  Signal sig{VxChannelConfig::Standard(0x60F),
             [](VxUInt32 c, VxUInt32 n) { return (float)(0.1 * (c + 1) * std::sin(2 * M_PI * 100.0 * (c + 1) * n / 48000.0)); }};
  Captured cap;
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&OnCapture, &cap)));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender, &sig));
  StandIn::Pump(8 * 1024);  // drain what was rendered before the signal
  StandIn::SetOutputTap();
  RenderAndPull(3);
  VX::SoundEngine::UnregisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender);
  pDevice->RemoveCaptureCallbackFunc(&OnCapture, &cap);
  StandIn::Pump((VxUInt32)pSink->SamplesReady());
  ASSERT_EQ(6u, cap.channels);
  ASSERT_EQ(6u, StandIn::OutputTapChannels());
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_GE(tap.size(), cap.samples.size());
  // The capture is interleaved by speaker bit (FL FR FC LFE SL SR); the unit's buffers are the
  // mixer layout's, the pipeline's planes (FL FR FC SL SR LFE): capture channel k is tap
  // channel mapping[k].
  const VxUInt32 mapping[6] = {0, 1, 2, 5, 3, 4};
  for (size_t n = 0; n < cap.samples.size() / 6; ++n)
    for (VxUInt32 k = 0; k < 6; ++k) ASSERT_EQ(cap.samples[n * 6 + k], tap[n * 6 + mapping[k]]) << n << " " << k;
  for (VxUInt32 n = 0; n < 3 * 1024; n += 101)
    for (VxUInt32 c = 0; c < 6; ++c) ASSERT_NEAR(sig.fn(c, n), tap[n * 6 + c], 1e-6) << n << " " << c;
}

TEST_F(RemoteIOEndToEnd, PlayAndRecordHandsTheMicrophoneToTheGame) {
  static std::vector<float> s_heard;
  s_heard.clear();
  auto input = [](AudioBufferList* in_pList, void*) -> VXRESULT {
    const float* p = static_cast<const float*>(in_pList->mBuffers[0].mData);
    s_heard.insert(s_heard.end(), p, p + in_pList->mBuffers[0].mDataByteSize / 4);
    return VX_Success;
  };
  auto mic = [](std::uint64_t n) { return (float)(0.5 * std::sin(2 * M_PI * 1000.0 * (double)n / 48000.0)); };
  StandIn::SetMicrophoneSignal(mic);
  RemoteIOEngine engine(false, VxAudioSessionCategoryPlayAndRecord, input, nullptr);
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  ASSERT_NE(nullptr, MainSink());
  StandIn::SetSlices({470, 471});
  RenderAndPull(10);
  ASSERT_EQ(10u * 1024, s_heard.size());
  for (size_t n = 0; n < s_heard.size(); ++n) ASSERT_EQ(mic(n), s_heard[n]) << n;
}

TEST_F(RemoteIOEndToEnd, AUnitThatCannotBeMadeLeavesTheDeviceOnItsFallback) {
  StandIn::InjectFailure("AudioComponentInstanceNew");
  RemoteIOEngine engine(false);
  ASSERT_EQ(VX_Success, engine.Result()) << "a device that cannot start never fails the engine";
  RenderAndPull(2);
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pDevice);
  EXPECT_EQ(nullptr, MainSink());
  EXPECT_NE(nullptr, dynamic_cast<CVxSinkDummy*>(pDevice->Sink())) << "the silent sink";
  EXPECT_GE(StandIn::CountCalls("AudioComponentInstanceNew("), 1u);
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioEngine.")) << "never the other platform sink";
  EXPECT_EQ(0u, StandIn::LiveUnitCount());
  EXPECT_EQ(0, VxAudioSession::Instance().GetActivationCount());
}

// Clock mode: the stand-in's device thread pulls 470 and 471 frames at 48 kHz, each render
// callback wakes the audio thread, which renders; nothing else drives the engine. Once the tone
// has reached the speaker it is played sample for sample. The device keeps real time whatever
// the machine does: a machine so loaded that the audio thread missed a pull's deadline has that
// pull find the ring short, and the device plays silence there (the sink drops what the ring
// held and starts it anew, and the engine reports the starvation), as the hardware would. So the
// tone is heard as stretches between whole silent pulls, each the pushed signal sample for
// sample and in order; on a machine that keeps up it is one stretch.
class RemoteIOEndToEndConcurrency : public RemoteIOEndToEnd {
 protected:
  // The device's sink, read under the global lock: the audio thread makes it.
  static CVxSinkiOS* LockedMainSink() {
    CVxFunctionCritical lock;
    return MainSink();
  }
};

TEST_F(RemoteIOEndToEndConcurrency, InClockModeTheCallbacksPaceTheAudioThreadAndTheToneIsHeardInOrder) {
  StandIn::SetSlices({470, 471});
  StandIn::SetClockMode(true);
  RemoteIOEngine engine(true);
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!LockedMainSink() && std::chrono::steady_clock::now() < opened)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(nullptr, LockedMainSink());
  Signal sig{VxChannelConfig::Standard(0x3),
             [](VxUInt32, VxUInt32 n) { return (float)(0.25 * std::sin(2 * M_PI * 440.0 * n / 48000.0)); }};
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender, &sig));
  // The device plays until the speaker has had what is checked below: a quarter second of sound,
  // one stretch of it whole periods long. A fixed 600 ms left that to the machine's speed: an
  // emulator's audio thread that missed more pulls than it met had too little heard by then.
  {
    HangWatchdog watchdog("the clocked device playing a quarter second of the tone", std::chrono::seconds(120));
    for (;;) {
      const std::vector<float> tap = StandIn::OutputTapSamples();
      size_t sounding = 0, run = 0, longestRun = 0;
      for (size_t i = 0; i < tap.size(); i += 2) {
        run = tap[i] != 0.0f ? run + 1 : 0;
        sounding += tap[i] != 0.0f;
        longestRun = std::max(longestRun, run);
      }
      if (sounding > 48000u / 4 && longestRun >= 1200u) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  StandIn::SetClockMode(false);
  VX::SoundEngine::UnregisterGlobalCallback(&PushSignal, VxGlobalCallbackLocation_BeginRender);
  VxUInt32 pushed;
  {
    CVxFunctionCritical lock;  // the audio thread counted them
    pushed = sig.frame;
  }
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_EQ(2u, StandIn::OutputTapChannels());
  std::vector<double> left;
  for (size_t i = 0; i < tap.size(); i += 2) left.push_back(tap[i]);
  size_t first = 0;
  while (first < left.size() && left[first] == 0.0) ++first;
  ASSERT_GT(first, 0u);
  const size_t start = first - 1;  // the tone's first sample is 0
  ASSERT_GT(left.size(), start + 48000 / 4) << "a quarter second of tone at least";
  // The signal has no sample that is exactly 0 but its first: a run of zeros is a silent pull.
  // Each stretch is found in the signal after the one before it (the first from frame 0).
  size_t heard = 0, longest_from = start, longest = 0, stretches = 0;
  VxUInt32 next = 0;  // the signal's frame after the last stretch
  for (size_t a = start; a < left.size();) {
    size_t b = a + 1;
    while (b < left.size() && left[b] != 0.0) ++b;
    const size_t length = b - a;
    {
      const size_t probe = std::min<size_t>(length, 64);
      VxUInt32 at = next;
      auto matches = [&](VxUInt32 k) {
        for (size_t i = 0; i < probe; ++i)
          if (std::fabs(sig.fn(0, k + (VxUInt32)i) - left[a + i]) > 1e-6) return false;
        return true;
      };
      while (at + length <= pushed && !matches(at)) ++at;
      ASSERT_LE(at + length, pushed) << "the stretch at frame " << a - start << " is not the signal's, after frame " << next;
      for (size_t i = 0; i < length; ++i)
        ASSERT_NEAR(sig.fn(0, at + (VxUInt32)i), left[a + i], 1e-6) << "frame " << i << " of the stretch at " << a - start;
      next = at + (VxUInt32)length;
      heard += length;
      ++stretches;
      if (length > longest) longest = length, longest_from = a;
    }
    a = b;
    while (a < left.size() && left[a] == 0.0) ++a;
  }
  EXPECT_GT(heard, 48000u / 4) << "a quarter second of tone at least, in " << stretches << " stretches";
  // And what it is: 440 Hz at amplitude 0.25, by its power over whole periods (1200 frames).
  ASSERT_GE(longest, 1200u);
  EXPECT_NEAR(0.015625, GoertzelPower(left, longest_from, longest_from + std::min<size_t>(12000, longest / 1200 * 1200), 440.0, 48000.0), 1e-4);
}

}  // namespace
