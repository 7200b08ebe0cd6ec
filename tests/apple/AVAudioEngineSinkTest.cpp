// The AVAudioEngine sink on the stand-in's scripted routes: its set-up (route latency, spatial
// audio decisions, channel layouts of the main mix), the rings and render blocks measured on the
// output tap, audio objects, parameter changes, refusals of the platform, and the two ring
// faults this sink guards against (an overrun write, a buffer list of another channel count).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "output/VxSinkBase.h"
#include "output/VxSinkiOS.h"
#include "support/AssertRecorder.h"
#include "support/MonitorTestSupport.h"
#include "tests/apple/SinkTestSupport.h"

using namespace VXAPPLE;
using namespace vxtest;

namespace {


class AVAudioEngineSink : public SinkTest {
 protected:
  // The engine's output as the speaker hears it, frames [from, from + n) of the tap.
  static std::vector<float> Tap(size_t in_from, size_t in_n) {
    const std::vector<float> t = StandIn::OutputTapSamples();
    const size_t c = StandIn::OutputTapChannels();
    std::vector<float> out;
    for (size_t i = in_from * c; i < (in_from + in_n) * c && i < t.size(); ++i) out.push_back(t[i]);
    return out;
  }
  SystemSinkParams m_params;
};

TEST_F(AVAudioEngineSink, HandsFreeRouteDeepensEveryRing) {
  StandIn::SetRoute(StandIn::Route::BluetoothHFP);
  ::testing::internal::CaptureStderr();
  VxAVAudioEngineSink* pSink = Make(VxChannelConfig());
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(pSink);
  EXPECT_NE(std::string::npos,
            err.find("VX Sink: Route requires minimum latency of 0.150000 seconds; adjusted num refills to 8\n"));
  EXPECT_EQ(8u, pSink->GetNumRefills()) << "ceil(0.15 x 48000 / 1024) = 8 > 4";
  // The hands-free route is mono: one channel of 8 buffers, all silence to start with.
  EXPECT_EQ(kMono, pSink->GetMainMixConfig());
  EXPECT_EQ(8u * 1024, pSink->GetEngineSource(0)->m_RingBuffer.Size());
  EXPECT_EQ(8u * 1024, pSink->GetEngineSource(0)->m_RingBuffer.GetNbReadableItems());
}

TEST_F(AVAudioEngineSink, HeadphonesWithThreeDAudioAndObjectsTakeTheObjectFormat) {
  m_ctx.panningRule = 1;
  const bool on = true;
  ASSERT_EQ(VX_Success, m_params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1));
  StandIn::SetRoute(StandIn::Route::Headphones);
  VxAudioFormat format;
  VxAVAudioEngineSink* pSink = Make(VxChannelConfig(), &m_params, nullptr, &format);
  ASSERT_TRUE(pSink);
  EXPECT_EQ(VX_ChannelConfigType_Objects, format.channelConfig.eConfigType);
  Vx3DAudioSinkCapabilities caps;
  caps.Clear();
  ASSERT_EQ(VX_Success, pSink->Get3DAudioCapabilities(caps));
  EXPECT_EQ(VxChannelConfig::Standard(0x2D63F), caps.channelConfig) << "the headphone configuration, 7.1.4 by default";
  EXPECT_EQ(128u, caps.uMaxSystemAudioObjects);
  EXPECT_EQ(128u, caps.uAvailableSystemAudioObjects);
  EXPECT_TRUE(caps.bHasPassthroughMix);
  EXPECT_FALSE(caps.bAcceptsMultichannelObjects);
  EXPECT_EQ(0u, m_params.ChangedMask()) << "the sink takes the changes it started with";
  // Main bed, passthrough, then the objects, each through an environment node of its own.
  ASSERT_EQ(130u, pSink->NumEngineSources());
  auto env = [&](VxUInt32 i) { return pSink->GetEngineSource(i)->m_pEnvironmentNode.get(); };
  EXPECT_EQ(AVAudio3DMixingSourceModeAmbienceBed, env(0)->sourceMode);
  EXPECT_EQ(AVAudio3DMixingSourceModeBypass, env(1)->sourceMode);
  EXPECT_EQ(AVAudio3DMixingRenderingAlgorithmStereoPassThrough, env(1)->renderingAlgorithm);
  for (VxUInt32 i : {2u, 77u, 129u}) {
    EXPECT_EQ(AVAudio3DMixingSourceModePointSource, env(i)->sourceMode);
    EXPECT_EQ(AVAudioEnvironmentDistanceAttenuationModelLinear, env(i)->distanceAttenuationParameters()->distanceAttenuationModel);
    EXPECT_EQ(0.0f, env(i)->distanceAttenuationParameters()->rolloffFactor);
    EXPECT_FALSE(env(i)->reverbParameters()->enable);
    EXPECT_EQ(VxAVAudioEngineSink::SOURCE_DISCONNECTED, pSink->GetEngineSource(i)->State());
  }
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_CONNECTED, pSink->GetEngineSource(0)->State());
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_CONNECTED, pSink->GetEngineSource(1)->State());
  EXPECT_EQ(12u * 1024 * 4, pSink->GetEngineSource(0)->m_RingBuffer.Size());
  EXPECT_EQ(1u * 1024 * 4, pSink->GetEngineSource(2)->m_RingBuffer.Size());

  // Requested stereo: the spatial main mix is stereo.
  VxAVAudioEngineSink* pStereo = Make(kStereo, &m_params);
  ASSERT_TRUE(pStereo);
  EXPECT_TRUE(pStereo->IsSpatialAudio());
  EXPECT_EQ(kStereo, pStereo->GetMainMixConfig());
}

TEST_F(AVAudioEngineSink, MonoRequestHasNoSpatialAudioAndLeavesTheOutputChannels) {
  m_ctx.panningRule = 1;
  const bool on = true;
  m_params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1);
  StandIn::SetRoute(StandIn::Route::Headphones);
  StandIn::ClearCallLog();
  VxAudioFormat format;
  VxAVAudioEngineSink* pSink = Make(kMono, &m_params, nullptr, &format);
  ASSERT_TRUE(pSink);
  EXPECT_FALSE(pSink->IsSpatialAudio());
  EXPECT_EQ(kMono, pSink->GetMainMixConfig());
  EXPECT_EQ(kMono, format.channelConfig);
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioSession.setPreferredOutputNumberOfChannels"));
  EXPECT_EQ(nullptr, pSink->GetEngineSource(0)->m_pEnvironmentNode);
}

TEST_F(AVAudioEngineSink, SpeakersOrNoThreeDAudioBuildTheDirectGraph) {
  struct Row {
    VxUInt32 panning;
    bool allow;
    StandIn::Route route;
  };
  for (const Row& r : {Row{0, true, StandIn::Route::Headphones}, Row{1, false, StandIn::Route::Headphones},
                       Row{1, true, StandIn::Route::BluetoothHFP}}) {
    m_ctx.panningRule = r.panning;
    m_params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &r.allow, 1);
    StandIn::SetRoute(r.route);
    VxAudioFormat format;
    VxAVAudioEngineSink* pSink = Make(VxChannelConfig(), &m_params, nullptr, &format);
    ASSERT_TRUE(pSink);
    EXPECT_FALSE(pSink->IsSpatialAudio()) << r.panning << r.allow;
    EXPECT_NE(VX_ChannelConfigType_Objects, format.channelConfig.eConfigType);
  }
}

TEST_F(AVAudioEngineSink, HeightChannelsAreStrippedWithoutThreeDAudio) {
  StandIn::SetRoute(StandIn::Route::Surround714);
  VxAudioFormat format;
  VxAVAudioEngineSink* pSink = Make(VxChannelConfig(), nullptr, nullptr, &format);
  ASSERT_TRUE(pSink);
  EXPECT_EQ(12, StandIn::PreferredOutputChannels()) << "no request: as many as the route allows";
  EXPECT_EQ(VxChannelConfig::Standard(0x63F), pSink->GetMainMixConfig());
  EXPECT_EQ(VxChannelConfig::Standard(0x63F), format.channelConfig);
  EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7}),
            std::vector<int>(pSink->GetMainMixMapping().channels, pSink->GetMainMixMapping().channels + 8));
  // The source's format is built from the reduced configuration, not the device's layout.
  Strong<AVAudioFormat> f = pSink->GetEngineSource(0)->m_pSourceNode->outputFormatForBus(0);
  ASSERT_TRUE(f && f->channelLayout());
  EXPECT_EQ(8u, f->channelCount());
  EXPECT_EQ(0xBD0008u, f->channelLayout()->layoutTag());

  // With 3D audio allowed (but speakers, so no spatial audio) the heights stay.
  const bool on = true;
  m_params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1);
  VxAVAudioEngineSink* pTall = Make(VxChannelConfig(), &m_params);
  ASSERT_TRUE(pTall);
  EXPECT_EQ(VxChannelConfig::Standard(0x2D63F), pTall->GetMainMixConfig());
  EXPECT_EQ(0xC0000Cu, pTall->GetEngineSource(0)->m_pSourceNode->outputFormatForBus(0)->channelLayout()->layoutTag());
}

TEST_F(AVAudioEngineSink, UnsupportedDeviceLayoutsFallBackToStereo) {
  // A device that describes its channels by labels the table does not have.
  std::vector<std::uint8_t> bytes(AudioChannelLayoutSize(3), 0);
  auto* l = reinterpret_cast<AudioChannelLayout*>(bytes.data());
  l->mNumberChannelDescriptions = 3;
  l->mChannelDescriptions[0].mChannelLabel = 1;
  l->mChannelDescriptions[1].mChannelLabel = 2;
  l->mChannelDescriptions[2].mChannelLabel = 7;
  StandIn::SetOutputLayoutOverride(bytes);
  g_PDSettings.bLogPlatformInfo = true;
  ::testing::internal::CaptureStderr();
  VxAVAudioEngineSink* pSink = Make(kStereo);
  const std::string err = ::testing::internal::GetCapturedStderr();
  g_PDSettings.bLogPlatformInfo = false;
  ASSERT_TRUE(pSink);
  EXPECT_EQ(kStereo, pSink->GetMainMixConfig());
  EXPECT_NE(std::string::npos, err.find("VX Sink: No match for output device's preferred channel layout; falling back to stereo.\n"));
  EXPECT_NE(std::string::npos, err.find("VX Sink: Output config will be 2 channels, mask 0x3. \n"));
}

TEST_F(AVAudioEngineSink, HDMIFiveOneReachesThePlatformBuffersInTheirOrder) {
  StandIn::SetRoute(StandIn::Route::HDMI51);
  StandIn::SetOutputTap();
  VxAudioFormat format;
  VxAVAudioEngineSink* pSink = Make(k51, nullptr, nullptr, &format);
  ASSERT_TRUE(pSink);
  EXPECT_EQ(6, StandIn::PreferredOutputChannels());
  EXPECT_EQ(k51, pSink->GetMainMixConfig());
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::Pump(1024);  // one buffer of the start-up silence played: room for one
  VxUInt32 uNeeded = 0;
  ASSERT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
  ASSERT_EQ(1u, uNeeded);
  // Pipeline planes of 5.1: FL FR FC SL SR, the LFE last; plane c holds (c + 1) / 8.
  PlanarBuffer mix(k51, 1024, [](VxUInt32 c, VxUInt32) { return (float)(c + 1) / 8; });
  pSink->Consume(&mix.buffer, nullptr, VxAudioObjects(), VxRamp());
  pSink->OnFrameEnd();
  StandIn::Pump(3 * 1024 + 1024);
  // The HDMI port's order is L C R Ls Rs LFE.
  const std::vector<float> frame = Tap(4 * 1024 + 500, 1);
  EXPECT_EQ(std::vector<float>({1.0f / 8, 3.0f / 8, 2.0f / 8, 4.0f / 8, 5.0f / 8, 6.0f / 8}), frame);
}

TEST_F(AVAudioEngineSink, RingsStartFullOfSilenceAndAskForABufferOnceOneIsPlayed) {
  StandIn::SetOutputTap();
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  EXPECT_EQ(8192u, pSink->GetEngineSource(0)->m_RingBuffer.Size());
  EXPECT_EQ(8192u, pSink->GetEngineSource(0)->m_RingBuffer.GetNbReadableItems()) << "4 buffers of silence queued";
  VxUInt32 uNeeded = 99;
  EXPECT_EQ(VX_Fail, pSink->IsDataNeeded(uNeeded)) << "the engine has not started";
  ASSERT_EQ(VX_Success, pSink->Reset());
  ASSERT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
  EXPECT_EQ(0u, uNeeded);
  StandIn::SetSlices({470, 471});
  StandIn::Pump(1023);
  ASSERT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
  EXPECT_EQ(0u, uNeeded) << "1023 frames of room is no whole buffer";
  StandIn::Pump(1);
  ASSERT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
  EXPECT_EQ(1u, uNeeded);
  EXPECT_EQ(std::vector<float>(1024 * 2, 0.0f), Tap(0, 2048)) << "the silence played, every sample written";
  EXPECT_FALSE(pSink->IsStarved());
}

TEST_F(AVAudioEngineSink, AFedRingPlaysItsBuffersInOrderAcrossTheRingsEnd) {
  StandIn::SetOutputTap();
  StandIn::SetSlices({470, 471});
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  // Ten buffers, each fed when the sink asks: a ramp per channel, distinct per buffer.
  VxUInt32 fed = 0;
  for (int pass = 0; pass < 14; ++pass) {
    VxUInt32 uNeeded = 0;
    ASSERT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
    for (VxUInt32 b = 0; b < uNeeded && fed < 10; ++b, ++fed) {
      PlanarBuffer mix(kStereo, 1024, [&](VxUInt32 c, VxUInt32 f) { return (c ? -1.0f : 1.0f) * (fed * 1024 + f) / 16384.0f; });
      pSink->Consume(&mix.buffer, nullptr, VxAudioObjects(), VxRamp());
      pSink->OnFrameEnd();
    }
    StandIn::Pump(1024);
  }
  ASSERT_EQ(10u, fed);
  const std::vector<float> out = Tap(4096, 10 * 1024);
  ASSERT_EQ(10u * 1024 * 2, out.size());
  for (VxUInt32 n = 0; n < 10 * 1024; ++n) {
    ASSERT_FLOAT_EQ(n / 16384.0f, out[n * 2]) << n;
    ASSERT_FLOAT_EQ(-(n / 16384.0f), out[n * 2 + 1]) << n;
  }
  EXPECT_EQ(0u, pSink->GetDroppedBuffers());
}

TEST_F(AVAudioEngineSink, AFrameWithoutDataQueuesSilenceOnEveryConnectedSource) {
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::Pump(2048);
  EXPECT_EQ(2048u, QueuedFrames(pSink, 0, 2));
  pSink->OnFrameEnd();
  EXPECT_EQ(3072u, QueuedFrames(pSink, 0, 2));
}

TEST_F(AVAudioEngineSink, RenderBlockUnderrunsZeroTheMissingFramesOrReportSilence) {
  g_PDSettings.bLogPlatformInfo = true;
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  // Leave 256 frames queued (of 0.5), then ask for 512.
  auto& ring = pSink->GetEngineSource(0)->m_RingBuffer;
  ring.IncrementReadIndex(ring.GetNbReadableItems() - 512);
  for (VxUInt32 i = 0; i < 512; ++i) ring.Peek(i) = 0.5f;
  std::vector<float> left(512, 7.0f), right(512, 7.0f);
  std::vector<std::uint8_t> listBytes(AudioBufferListSize(2));
  auto* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
  list->mNumberBuffers = 2;
  list->mBuffers[0] = AudioBuffer{1, 512 * 4, left.data()};
  list->mBuffers[1] = AudioBuffer{1, 512 * 4, right.data()};
  bool silence = false;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(0, pSink->RenderCallbackFunc(0, &silence, 512, list));
  EXPECT_EQ("VX Sink: Starving for 256 frames\n", ::testing::internal::GetCapturedStderr());
  EXPECT_FALSE(silence);
  EXPECT_TRUE(pSink->IsStarved());
  for (VxUInt32 f = 0; f < 512; ++f) {
    ASSERT_EQ(f < 256 ? 0.5f : 0.0f, left[f]) << f;
    ASSERT_EQ(f < 256 ? 0.5f : 0.0f, right[f]) << f;
  }
  EXPECT_EQ(0u, ring.GetNbReadableItems());
  // Nothing queued: the silence flag, and zeros in every buffer (a buffer flagged silent must
  // hold silence: the flag is only a hint to the nodes downstream).
  pSink->ResetStarved();
  std::fill(left.begin(), left.end(), 7.0f);
  std::fill(right.begin(), right.end(), 7.0f);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(0, pSink->RenderCallbackFunc(0, &silence, 512, list));
  ::testing::internal::GetCapturedStderr();
  g_PDSettings.bLogPlatformInfo = false;
  EXPECT_TRUE(silence);
  EXPECT_TRUE(pSink->IsStarved());
  EXPECT_EQ(std::vector<float>(512, 0.0f), left);
  EXPECT_EQ(std::vector<float>(512, 0.0f), right);
}

TEST_F(AVAudioEngineSink, AFullUnderrunPlaysZerosNotWhatTheBuffersHeld) {
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  StandIn::SetOutputTap();
  ASSERT_EQ(VX_Success, pSink->Reset());
  // The four buffers of start-up silence, then nothing fed: the next pull finds the ring empty.
  StandIn::Pump(4096);
  StandIn::Pump(256);
  EXPECT_TRUE(pSink->IsStarved());
  EXPECT_EQ(std::vector<float>(256 * 2, 0.0f), Tap(4096, 256));
}

// The device rebuilds its sink (Term, then a new Init) on every route or configuration change.
// With the host's own output running on the session, whether the engine leaves the session
// active (shared) or tries to deactivate it and is refused (alone), the new sink plays.
TEST_F(AVAudioEngineSink, ARebuildGoesOnWhileAnotherUserKeepsTheSessionRunning) {
  for (const VxUInt32 uBehaviour : {VxAudioSessionBehaviour_SharedWithHost, 0u}) {
    SCOPED_TRACE(uBehaviour);
    StandIn::SetHostOutputRunning(true);
    g_PDSettings.sessionProperties.uInactiveBehaviourBits = uBehaviour;
    ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
    VxAVAudioEngineSink* pOld = Make(kStereo);
    ASSERT_TRUE(pOld);
    ASSERT_EQ(VX_Success, pOld->Reset());
    m_sinks.pop_back();
    StandIn::ClearCallLog();
    EXPECT_EQ(VX_Success, pOld->Term(VxFXMemAlloc::GetLower()));
    EXPECT_EQ(uBehaviour ? 0u : 1u, StandIn::CountCalls("AVAudioSession.setActive(0"));
    EXPECT_EQ(uBehaviour != 0, StandIn::IsHostOutputRunning()) << "deactivating stops the host's output";
    VxAVAudioEngineSink* pNew = Make(kStereo);
    ASSERT_TRUE(pNew);
    ASSERT_EQ(VX_Success, pNew->Reset());
    StandIn::SetOutputTap();
    StandIn::Pump(4096);  // the start-up silence
    PlanarBuffer mix(kStereo, 1024, [](VxUInt32 c, VxUInt32) { return c ? -0.25f : 0.5f; });
    pNew->Consume(&mix.buffer, nullptr, VxAudioObjects(), VxRamp());
    StandIn::Pump(1024);
    EXPECT_EQ(std::vector<float>({0.5f, -0.25f}), Tap(4096, 1));
    m_sinks.pop_back();
    pNew->Term(VxFXMemAlloc::GetLower());
    StandIn::Reset();
    StandIn::SetOSVersion(17, 0, 0);
  }
}

TEST_F(AVAudioEngineSink, AParameterChangeMakesTheNextNeedFail) {
  VxAVAudioEngineSink* pSink = Make(kStereo, &m_params);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  VxUInt32 uNeeded = 0;
  pSink->OnFrameEnd();
  EXPECT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
  const bool off = false;
  m_params.SetParam(SystemSinkParams::ParamID_EnableObjects, &off, 1);
  EXPECT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded)) << "taken at the frame's end";
  pSink->OnFrameEnd();
  EXPECT_EQ(VX_Fail, pSink->IsDataNeeded(uNeeded));
  EXPECT_EQ(0u, m_params.ChangedMask());
}

TEST_F(AVAudioEngineSink, AConfigurationChangeMakesTheNextNeedFail) {
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  VxUInt32 uNeeded = 0;
  EXPECT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
  StandIn::SetRoute(StandIn::Route::Headphones, 2);  // the engine hears its configuration change
  EXPECT_TRUE(pSink->IsResetRequested());
  EXPECT_EQ(VX_Fail, pSink->IsDataNeeded(uNeeded));
}

TEST_F(AVAudioEngineSink, StartFailureIsAFailedReset) {
  g_PDSettings.bLogPlatformInfo = true;
  ::testing::internal::CaptureStderr();
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  StandIn::InjectFailure("AVAudioEngine.start", 1);
  EXPECT_EQ(VX_Fail, pSink->Reset());
  const std::string err = ::testing::internal::GetCapturedStderr();
  g_PDSettings.bLogPlatformInfo = false;
  EXPECT_NE(std::string::npos, err.find("Error while starting AVAudioEngine: The operation couldn't be completed"));
}

TEST_F(AVAudioEngineSink, InitFailuresPassThrough) {
  struct Row {
    const char* call;
    VXRESULT result;
  };
  for (const Row& r : {Row{"AVAudioSession.setActive", VX_Fail}, Row{"AVAudioEngine.init", VX_InsufficientMemory},
                       Row{"AVAudioSourceNode.init", VX_InsufficientMemory}, Row{"AVAudioFormat.init", VX_InsufficientMemory}}) {
    StandIn::InjectFailure(r.call, 1);
    VXRESULT eRes = VX_Success;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, Make(kStereo, nullptr, &eRes));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.result, eRes) << r.call;
  }
  // Each Init activated the session once; each Term deactivates it.
  for (VX::IVxPlugin* p : m_sinks) p->Term(VxFXMemAlloc::GetLower());
  m_sinks.clear();
  EXPECT_EQ(0, VxAudioSession::Instance().GetActivationCount());
}

class AVAudioEngineSinkMonitored : public AVAudioEngineSink {
 protected:
  // What reached the monitor's local output so far.
  std::vector<LocalOutput> Posted(const LocalOutputCapture& in_out) {
    m_monitor->DispatchAll();
    return in_out.Outputs();
  }
  MonitorScope m_monitor{65536};
};

TEST_F(AVAudioEngineSinkMonitored, ARefusedSpatialGraphIsRebuiltWithoutSpatialAudio) {
  ASSERT_EQ(VX_Success, m_monitor.Result());
  LocalOutputCapture out;
  m_ctx.panningRule = 1;
  const bool on = true;
  m_params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1);
  StandIn::SetRoute(StandIn::Route::Headphones);
  // The platform takes no bed of more than 2 channels into an environment node.
  StandIn::RefuseConnections([](const StandIn::ConnectInfo& in) { return in.to == AVNodeKind::Environment && in.channels > 2; });
  VxAudioFormat format;
  VxAVAudioEngineSink* pSink = Make(VxChannelConfig(), &m_params, nullptr, &format);
  ASSERT_TRUE(pSink);
  EXPECT_FALSE(pSink->IsSpatialAudio());
  EXPECT_EQ(kStereo, format.channelConfig) << "the direct graph on the stereo headphones";
  EXPECT_EQ(1u, pSink->NumEngineSources()) << "the spatial sources were destroyed";
  Vx3DAudioSinkCapabilities caps;
  pSink->Get3DAudioCapabilities(caps);
  EXPECT_EQ(0u, caps.uMaxSystemAudioObjects);
  const auto outputs = Posted(out);
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_CannotInitialize3DAudio, outputs[0].eCode);
  EXPECT_EQ(VX::Monitor::ErrorLevel_Error, outputs[0].eLevel);
}

TEST_F(AVAudioEngineSinkMonitored, ARefusedAmbisonicBedRevertsToSevenOneFour) {
  ASSERT_EQ(VX_Success, m_monitor.Result());
  LocalOutputCapture out;
  m_ctx.panningRule = 1;
  const bool on = true;
  m_params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1);
  StandIn::SetRoute(StandIn::Route::Headphones);
  StandIn::RefuseConnections([](const StandIn::ConnectInfo& in) { return (in.layoutTag & 0xFFFF0000) == 0xBE0000; });
  VxChannelConfig ambi;
  ambi.SetAmbisonic(9);
  VxAVAudioEngineSink* pSink = Make(ambi, &m_params);
  ASSERT_TRUE(pSink);
  EXPECT_TRUE(pSink->IsSpatialAudio());
  EXPECT_EQ(VxChannelConfig::Standard(0x2D63F), pSink->GetMainMixConfig());
  const auto outputs = Posted(out);
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_CannotInitializeAmbisonicChannelConfiguration, outputs[0].eCode);
}

TEST_F(AVAudioEngineSinkMonitored, AnInputWithoutChannelsLeavesTheOutputWorking) {
  ASSERT_EQ(VX_Success, m_monitor.Result());
  LocalOutputCapture out;
  StandIn::SetMaximumInputChannels(0);
  g_PDSettings.sessionProperties.eSessionCategory = VxAudioSessionCategoryPlayAndRecord;
  ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
  StandIn::SetOutputTap();
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  const auto outputs = Posted(out);
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_CannotInitializeInputCallbacks, outputs[0].eCode);
  EXPECT_EQ(VX::Monitor::ErrorLevel_Message, outputs[0].eLevel);
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::Pump(1024);
  PlanarBuffer mix(kStereo, 1024, [](VxUInt32, VxUInt32) { return 0.25f; });
  pSink->Consume(&mix.buffer, nullptr, VxAudioObjects(), VxRamp());
  StandIn::Pump(4096);
  EXPECT_EQ(std::vector<float>(2, 0.25f), Tap(4096, 1));
}

TEST_F(AVAudioEngineSink, TheMicrophoneReachesTheInputCallbackInPlayAndRecord) {
  static VxUInt32 s_frames = 0;
  s_frames = 0;
  g_PDSettings.audioCallbacks.inputCallback = [](VXAPPLE::AudioBufferList* in_pList, void*) -> VXRESULT {
    s_frames += in_pList->mBuffers[0].mDataByteSize / 4;
    return VX_Success;
  };
  g_PDSettings.sessionProperties.eSessionCategory = VxAudioSessionCategoryPlayAndRecord;
  ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::Pump(300);
  EXPECT_EQ(300u, s_frames);
  g_PDSettings.audioCallbacks.inputCallback = nullptr;
}

// The platform raises for graph calls it refuses, not only for connections: each is a result,
// never an exception out of the sink.
TEST_F(AVAudioEngineSink, RefusedAttachAndDetachAreResultsNotExceptions) {
  StandIn::InjectFailure("AVAudioEngine.attachNode", 1);
  VXRESULT eRes = VX_Success;
  EXPECT_NO_THROW(Make(kStereo, nullptr, &eRes));
  EXPECT_EQ(VX_Fail, eRes);
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  StandIn::InjectFailure("AVAudioEngine.detachNode");
  m_sinks.pop_back();
  EXPECT_NO_THROW(EXPECT_EQ(VX_Success, pSink->Term(VxFXMemAlloc::GetLower())));
  StandIn::ClearFailures();
}

// An AVAudioSinkNode takes the microphone only at the hardware input's rate: on hardware that
// keeps 44.1 kHz under a 48 kHz engine the chain runs at 44.1 kHz and the game's callback gets the
// microphone at 48 kHz. A 1 kHz sine of amplitude 0.5 comes out as that sine at 48 kHz, within
// linear interpolation's bound A (w h)^2 / 8 (h the input's sample period): 1.27e-3.
TEST_F(AVAudioEngineSink, TheMicrophoneFollowsTheHardwareRateAndReachesTheGameAtTheEnginesRate) {
  static std::vector<float> s_heard;
  s_heard.clear();
  g_PDSettings.audioCallbacks.inputCallback = [](VXAPPLE::AudioBufferList* in_pList, void*) -> VXRESULT {
    const float* p = static_cast<const float*>(in_pList->mBuffers[0].mData);
    s_heard.insert(s_heard.end(), p, p + in_pList->mBuffers[0].mDataByteSize / 4);
    return VX_Success;
  };
  g_PDSettings.sessionProperties.eSessionCategory = VxAudioSessionCategoryPlayAndRecord;
  ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
  StandIn::SetHardwareSampleRate(44100);
  StandIn::SetHardwareKeepsItsRate(true);
  const double kPi = 3.14159265358979323846;
  StandIn::SetMicrophoneSignal([kPi](std::uint64_t n) { return (float)(0.5 * std::sin(2 * kPi * 1000.0 * n / 44100.0)); });
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::SetSlices({441, 512});
  const VxUInt32 kIn = 441 * 10 + 512 * 10;
  StandIn::Pump(kIn);
  // Output k is input position k * 44100 / 48000, taken while it lies before the last input.
  const size_t expected = (size_t)std::floor((kIn - 1) * 48000.0 / 44100.0 - 1e-9) + 1;
  ASSERT_NEAR((double)expected, (double)s_heard.size(), 1.0);
  const double bound = 0.5 * std::pow(2 * kPi * 1000.0 / 44100.0, 2) / 8;
  for (size_t k = 0; k < s_heard.size(); ++k)
    ASSERT_NEAR(0.5 * std::sin(2 * kPi * 1000.0 * k / 48000.0), s_heard[k], bound + 1e-6) << k;
  g_PDSettings.audioCallbacks.inputCallback = nullptr;
}

// ---- Audio objects ----

class AVAudioEngineSinkObjects : public AVAudioEngineSink {
 protected:
  void SetUp() override {
    AVAudioEngineSink::SetUp();
    m_ctx.panningRule = 1;
    const bool on = true;
    m_params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1);
    StandIn::SetRoute(StandIn::Route::Headphones);
    g_settings.fGameUnitsToMeters = 0.5f;
    m_pSink = Make(kStereo, &m_params);
    ASSERT_TRUE(m_pSink);
    ASSERT_EQ(VX_Success, m_pSink->Reset());
  }
  // One frame: the main mix and passthrough silent, the objects given.
  void Frame(std::vector<std::pair<VxAudioObject*, VxAudioBuffer*>> in_objects) {
    PlanarBuffer main(kStereo, 1024, [](VxUInt32, VxUInt32) { return 0.0f; });
    PlanarBuffer pass(kStereo, 1024, [](VxUInt32, VxUInt32) { return 0.0f; });
    std::vector<VxAudioObject*> objs;
    std::vector<VxAudioBuffer*> bufs;
    for (auto& o : in_objects) {
      objs.push_back(o.first);
      bufs.push_back(o.second);
    }
    VxAudioObjects list;
    list.uNumObjects = (VxUInt32)objs.size();
    list.ppObjects = objs.data();
    list.ppObjectBuffers = bufs.data();
    m_pSink->Consume(&main.buffer, &pass.buffer, list, VxRamp());
    m_pSink->OnFrameEnd();
  }
  VxUInt32 Available() {
    Vx3DAudioSinkCapabilities caps;
    m_pSink->Get3DAudioCapabilities(caps);
    return caps.uAvailableSystemAudioObjects;
  }
  VxAVAudioEngineSink* m_pSink = nullptr;
};

TEST_F(AVAudioEngineSinkObjects, AnObjectStartsAlignedEndsAndIsRecycledOnceItsRingIsPlayed) {
  StandIn::Pump(2048);  // two of the four start-up buffers played: two queued
  VxAudioObject obj;
  obj.key = 42;
  obj.positioning.threeD.xform.SetPosition(1.0, 2.0, -3.0);
  PlanarBuffer buf(kMono, 1024, [](VxUInt32, VxUInt32) { return 0.5f; });
  buf.buffer.eState = VX_NoMoreData;
  Frame({{&obj, &buf.buffer}});
  const VxUInt32 i = 2;  // the first object source
  EXPECT_EQ(42u, m_pSink->GetEngineSourceKey(i));
  EXPECT_EQ(3u * 1024, QueuedFrames(m_pSink, i, 1)) << "2 buffers of silence, then its own";
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_EOL, m_pSink->GetEngineSource(i)->State());
  EXPECT_EQ(127u, Available());
  // The listener moves, the source stays at the origin (in metres at 1 for 2 game units).
  AVAudio3DPoint p = m_pSink->GetEngineSource(i)->m_pEnvironmentNode->listenerPosition();
  EXPECT_FLOAT_EQ(-0.5f, p.x);
  EXPECT_FLOAT_EQ(-1.0f, p.y);
  EXPECT_FLOAT_EQ(1.5f, p.z);
  // Not disconnected while its ring holds samples; at the first frame end after it is played.
  StandIn::Pump(2048);
  Frame({});
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_EOL, m_pSink->GetEngineSource(i)->State());
  StandIn::Pump(1024);
  EXPECT_EQ(0u, QueuedFrames(m_pSink, i, 1));
  EXPECT_FALSE(m_pSink->IsStarved()) << "a source at its end does not starve";
  Frame({});
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_DISCONNECTED, m_pSink->GetEngineSource(i)->State());
  EXPECT_EQ(VxAVAudioEngineSink::kNoKey, m_pSink->GetEngineSourceKey(i));
  EXPECT_EQ(128u, Available());
}

TEST_F(AVAudioEngineSinkObjects, ARefusedDisconnectionStillRecyclesTheSource) {
  VxAudioObject obj;
  obj.key = 7;
  PlanarBuffer buf(kMono, 1024, [](VxUInt32, VxUInt32) { return 0.5f; });
  buf.buffer.eState = VX_NoMoreData;
  Frame({{&obj, &buf.buffer}});
  EXPECT_EQ(127u, Available());
  StandIn::Pump(8 * 1024);
  StandIn::InjectFailure("AVAudioEngine.disconnectNodeOutput");
  EXPECT_NO_THROW(Frame({}));
  StandIn::ClearFailures();
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_DISCONNECTED, m_pSink->GetEngineSource(2)->State());
  EXPECT_EQ(128u, Available());
}

TEST_F(AVAudioEngineSinkObjects, AnObjectWithoutFramesEndsAndASecondEndDoesNotCountTwice) {
  StandIn::Pump(1024);
  VxAudioObject obj;
  obj.key = 7;
  PlanarBuffer buf(kMono, 1024, [](VxUInt32, VxUInt32) { return 0.25f; });
  Frame({{&obj, &buf.buffer}});
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_CONNECTED, m_pSink->GetEngineSource(2)->State());
  VxAudioBuffer empty;  // no valid frames: the object ended
  Frame({{&obj, &empty}});
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_EOL, m_pSink->GetEngineSource(2)->State());
  EXPECT_EQ(127u, Available());
  // It delivers again before its source was recycled, then ends again: one source, one count.
  buf.buffer.eState = VX_NoMoreData;
  Frame({{&obj, &buf.buffer}});
  EXPECT_EQ(VxAVAudioEngineSink::kNoKey, m_pSink->GetEngineSourceKey(3)) << "no other source was taken";
  EXPECT_EQ(7u, m_pSink->GetEngineSourceKey(2));
  EXPECT_EQ(127u, Available());
  StandIn::Pump(8192);
  Frame({});
  EXPECT_EQ(128u, Available());
}

TEST_F(AVAudioEngineSinkObjects, ARefusedObjectConnectionIsReportedAndRetried) {
  MonitorScope monitor(65536);
  ASSERT_EQ(VX_Success, monitor.Result());
  LocalOutputCapture out;
  StandIn::Pump(1024);
  VxAudioObject obj;
  obj.key = 9;
  PlanarBuffer buf(kMono, 1024, [](VxUInt32, VxUInt32) { return 0.25f; });
  StandIn::InjectFailure("AVAudioEngine.connect", 1);
  Frame({{&obj, &buf.buffer}});
  monitor->DispatchAll();
  ASSERT_EQ(1u, out.Outputs().size());
  EXPECT_EQ(VX::Monitor::ErrorCode_CannotConnectAVAudioEngineSource, out.Outputs()[0].eCode);
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_DISCONNECTED, m_pSink->GetEngineSource(2)->State());
  EXPECT_EQ(9u, m_pSink->GetEngineSourceKey(2)) << "the key stays on the source";
  StandIn::Pump(1024);
  Frame({{&obj, &buf.buffer}});
  EXPECT_EQ(VxAVAudioEngineSink::SOURCE_CONNECTED, m_pSink->GetEngineSource(2)->State());
  monitor->DispatchAll();
  EXPECT_EQ(1u, out.Outputs().size());
}

// ---- The two ring faults ----

TEST_F(AVAudioEngineSink, AWriteThatDoesNotFitItsRingIsDroppedAndCounted) {
  // A secondary device's sink is not asked how much room it has before the pass: the engine may
  // hand it a buffer while its ring is full.
  StandIn::SetOutputTap();
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  PlanarBuffer loud(kStereo, 1024, [](VxUInt32, VxUInt32) { return 0.9f; });
  pSink->Consume(&loud.buffer, nullptr, VxAudioObjects(), VxRamp());
  pSink->OnFrameEnd();
  pSink->OnFrameEnd();  // a frame without data: its silence does not fit either
  EXPECT_EQ(2u, pSink->GetDroppedBuffers());
  EXPECT_EQ(8192u, pSink->GetEngineSource(0)->m_RingBuffer.GetNbReadableItems());
  StandIn::Pump(4096);
  EXPECT_EQ(std::vector<float>(4096 * 2, 0.0f), Tap(0, 4096)) << "the queued silence is played as it was";
}

TEST_F(AVAudioEngineSink, ABufferListOfAnotherChannelCountDrainsTheRingsOwnFrames) {
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  auto& ring = pSink->GetEngineSource(0)->m_RingBuffer;
  // Interleaved L R: frame f holds (f, -f).
  for (VxUInt32 f = 0; f < 4096; ++f) {
    ring.Peek(2 * f) = (float)f;
    ring.Peek(2 * f + 1) = -(float)f;
  }
  // One buffer: the left channel, the ring advancing by whole frames.
  std::vector<float> a(100, 7.0f), b(100, 7.0f), c(100, 7.0f);
  std::vector<std::uint8_t> listBytes(AudioBufferListSize(3));
  auto* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
  list->mNumberBuffers = 1;
  list->mBuffers[0] = AudioBuffer{1, 400, a.data()};
  bool silence = false;
  pSink->RenderCallbackFunc(0, &silence, 100, list);
  for (VxUInt32 f = 0; f < 100; ++f) ASSERT_EQ((float)f, a[f]) << f;
  EXPECT_EQ(2u * (4096 - 100), ring.GetNbReadableItems());
  // Three buffers: left, right and a zeroed third.
  list->mNumberBuffers = 3;
  list->mBuffers[0] = AudioBuffer{1, 400, a.data()};
  list->mBuffers[1] = AudioBuffer{1, 400, b.data()};
  list->mBuffers[2] = AudioBuffer{1, 400, c.data()};
  pSink->RenderCallbackFunc(0, &silence, 100, list);
  for (VxUInt32 f = 0; f < 100; ++f) {
    ASSERT_EQ((float)(100 + f), a[f]) << f;
    ASSERT_EQ(-(float)(100 + f), b[f]) << f;
    ASSERT_EQ(0.0f, c[f]) << f;
  }
  EXPECT_EQ(2u * (4096 - 200), ring.GetNbReadableItems());
  EXPECT_FALSE(pSink->IsStarved());
}

TEST_F(AVAudioEngineSink, AMappedMainMixNeverWritesABufferTheListLacks) {
  StandIn::SetRoute(StandIn::Route::HDMI51);
  VxAVAudioEngineSink* pSink = Make(k51);
  ASSERT_TRUE(pSink);
  auto& ring = pSink->GetEngineSource(0)->m_RingBuffer;
  for (VxUInt32 f = 0; f < 16; ++f)
    for (VxUInt32 k = 0; k < 6; ++k) ring.Peek(6 * f + k) = (float)(k + 1);
  // Two buffers only: engine FL goes to 0, FR's buffer 2 does not exist, FC goes to 1.
  std::vector<float> a(16, 7.0f), b(16, 7.0f);
  std::vector<std::uint8_t> listBytes(AudioBufferListSize(2));
  auto* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
  list->mNumberBuffers = 2;
  list->mBuffers[0] = AudioBuffer{1, 64, a.data()};
  list->mBuffers[1] = AudioBuffer{1, 64, b.data()};
  bool silence = false;
  pSink->RenderCallbackFunc(0, &silence, 16, list);
  EXPECT_EQ(std::vector<float>(16, 1.0f), a);
  EXPECT_EQ(std::vector<float>(16, 0.0f), b) << "engine channel 1 maps to buffer 2: drained channels are 0 and 1 only";
  EXPECT_EQ(6u * (4096 - 16), ring.GetNbReadableItems());
}

// ---- The system sink's choice ----

TEST_F(AVAudioEngineSink, TheDefaultSinkIsChosenByVersionAndAllowedOutputs) {
  struct Row {
    int major;
    VxUInt32 apis;
    int kind;  // 0 headless, 1 AVAudioEngine, 2 RemoteIO
  };
  for (const Row& r : {Row{17, 3, 1}, Row{13, 1, 1}, Row{17, 2, 2}, Row{12, 1, 2}, Row{17, 0, 2}, Row{0, 3, 0}}) {
    StandIn::SetOSVersion(r.major, 0, 0);
    g_PDSettings.uAllowedOutputAPIs = r.apis;
    VX::IVxPlugin* p = VxCreateDefaultSink(VxFXMemAlloc::GetLower());
    const int kind = dynamic_cast<CVxSinkiOS*>(p)              ? 2
                     : dynamic_cast<VxAVAudioEngineSink*>(p)     ? 1
                     : dynamic_cast<CVxSinkHeadless*>(p)         ? 0
                                                                 : -1;
    EXPECT_EQ(r.kind, kind) << "iOS " << r.major << ", APIs " << r.apis;
    if (p) {
      // Never initialised: destroyed as it was made.
      if (auto* s = dynamic_cast<VxAVAudioEngineSink*>(p)) VxPluginDelete(VxFXMemAlloc::GetLower(), s);
      else if (auto* r = dynamic_cast<CVxSinkiOS*>(p)) VxPluginDelete(VxFXMemAlloc::GetLower(), r);
      else p->Term(VxFXMemAlloc::GetLower());
    }
  }
}

}  // namespace

namespace {

// The device's own thread pulls at the hardware rate while the test's thread feeds the sink
// whenever it has room: one producer, one consumer, meeting only at the ring's count.
TEST_F(AVAudioEngineSink, ConcurrencyTheDeviceThreadPlaysTheFedBuffersInOrder) {
  StandIn::SetOutputTap();
  StandIn::SetSlices({256, 300, 212});
  StandIn::SetClockMode(true);
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  const VxUInt32 kBuffers = 12;
  VxUInt32 fed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fed < kBuffers && std::chrono::steady_clock::now() < deadline) {
    VxUInt32 uNeeded = 0;
    ASSERT_EQ(VX_Success, pSink->IsDataNeeded(uNeeded));
    for (VxUInt32 b = 0; b < uNeeded && fed < kBuffers; ++b, ++fed) {
      PlanarBuffer mix(kStereo, 1024, [&](VxUInt32 c, VxUInt32 f) { return (c ? -1.0f : 1.0f) * (1 + fed * 1024 + f) / 65536.0f; });
      pSink->Consume(&mix.buffer, nullptr, VxAudioObjects(), VxRamp());
      pSink->OnFrameEnd();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(kBuffers, fed);
  const bool bStarvedWhileFed = pSink->IsStarved();
  // Played out: the fed buffers behind the start-up silence.
  while (QueuedFrames(pSink, 0, 2) > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  pSink->GetPlatformEngine()->stop();
  StandIn::SetClockMode(false);
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_GE(tap.size(), (4u + kBuffers) * 1024 * 2);
  for (size_t i = 0; i < 4u * 1024 * 2; ++i) ASSERT_EQ(0.0f, tap[i]) << i;
  // The feeding thread keeps ahead of the device only while the scheduler lets it: on a loaded
  // machine it can sleep past the ring's four buffers, and the device then plays silence until
  // the next buffer comes (that starvation is the sink's behaviour, not a fault). What the two
  // threads must never do is lose, repeat, reorder or tear a frame: every fed frame (all of
  // them non-zero) comes out once, in order, both channels together, whatever silence the
  // device put between them.
  VxUInt32 n = 0;
  for (size_t f = 4096; f < tap.size() / 2; ++f) {
    if (tap[f * 2] == 0.0f && tap[f * 2 + 1] == 0.0f) continue;
    ASSERT_LT(n, kBuffers * 1024) << "frame " << f << " is more than was fed";
    ASSERT_EQ((1 + n) / 65536.0f, tap[f * 2]) << n;
    ASSERT_EQ(-(1.0f + n) / 65536.0f, tap[f * 2 + 1]) << n;
    ++n;
  }
  EXPECT_EQ(kBuffers * 1024, n);
  if (!bStarvedWhileFed) {
    // Fed before it ran out: then the frames follow the start-up silence with no gap at all.
    EXPECT_NE(0.0f, tap[4096 * 2]);
  }
  EXPECT_EQ(0u, pSink->GetDroppedBuffers());
}

}  // namespace
