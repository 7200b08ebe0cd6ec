// The RemoteIO sink on the stand-in's output unit: what it tells the unit for each route, the
// ring's depth, the microphone in Play And Record, the platform calls that fail, the unit's states
// through Reset and Term, and the session activations it pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "output/VxSinkiOS.h"
#include "support/AssertRecorder.h"
#include "tests/apple/SinkTestSupport.h"

using namespace VXAPPLE;
using namespace vxtest;

namespace {

constexpr AudioChannelLabel U = kAudioChannelLabel_Unknown;

class RemoteIOSink : public SinkTest {
 protected:
  void SetUp() override {
    SinkTest::SetUp();
    g_settings.uNumSamplesPerFrame = 1024;
    g_settings.uMaxHardwareTimeoutMs = 1000;
    g_PDSettings.uAllowedOutputAPIs = 2;
    CVxSinkiOS::InitRemoteAudioUnit();
    ASSERT_TRUE(CVxSinkiOS::IsRemoteAudioUnitPrepared());
  }
  void TearDown() override {
    for (CVxSinkiOS* p : m_rio) p->Term(VxFXMemAlloc::GetLower());
    m_rio.clear();
    g_PDSettings.audioCallbacks.inputCallback = nullptr;
    g_PDSettings.audioCallbacks.inputCallbackCookie = nullptr;
    EXPECT_EQ(0u, StandIn::LiveUnitCount()) << "every unit made was disposed";
    EXPECT_EQ(0, VxAudioSession::Instance().GetActivationCount()) << "activations paired";
    SinkTest::TearDown();
  }
  // A sink made and initialised for the request; terminated at the end of the test whatever Init
  // answered (as the device does).
  CVxSinkiOS* Make(VxChannelConfig in_requested, VXRESULT* out_eRes = nullptr, VxAudioFormat* out_format = nullptr) {
    auto* pSink = static_cast<CVxSinkiOS*>(VxCreateLegacySink(VxFXMemAlloc::GetLower()));
    EXPECT_NE(nullptr, pSink);
    if (!pSink) return nullptr;
    m_rio.push_back(pSink);
    VxAudioFormat format;
    format.channelConfig = in_requested;
    const VXRESULT eRes = pSink->Init(VxFXMemAlloc::GetLower(), &m_ctx, nullptr, format);
    if (out_eRes) *out_eRes = eRes;
    if (out_format) *out_format = format;
    return pSink;
  }
  void UsePlayAndRecord() {
    g_PDSettings.sessionProperties.eSessionCategory = VxAudioSessionCategoryPlayAndRecord;
    VxAudioSession::Instance().Term();
    ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
  }
  static std::vector<AudioChannelLabel> Labels(const AudioChannelLayout* in_p) {
    std::vector<AudioChannelLabel> v;
    for (VxUInt32 i = 0; in_p && i < in_p->mNumberChannelDescriptions; ++i) v.push_back(in_p->mChannelDescriptions[i].mChannelLabel);
    return v;
  }
  static std::vector<AudioChannelLabel> Labels(const std::vector<std::uint8_t>& in_bytes) {
    return in_bytes.size() >= 12 ? Labels(reinterpret_cast<const AudioChannelLayout*>(in_bytes.data()))
                                 : std::vector<AudioChannelLabel>();
  }
  // The calls of the log that are AudioToolbox's (the session's left out).
  static std::vector<std::string> UnitCalls() {
    std::vector<std::string> v;
    for (const std::string& e : StandIn::CallLog())
      if (e.compare(0, 5, "Audio") == 0 && e.compare(0, 14, "AudioComponentF") != 0) {
        // The unit's address varies: keep the call's name and property arguments.
        const size_t p = e.find("(0x");
        v.push_back(p == std::string::npos ? e : e.substr(0, p) + "()");
      }
    return v;
  }

  std::vector<CVxSinkiOS*> m_rio;
};

TEST_F(RemoteIOSink, TheSpeakerRouteConfiguresAStereoUnitAndItsRing) {
  VxAudioFormat format;
  VXRESULT eRes;
  StandIn::ClearCallLog();
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes, &format);
  ASSERT_EQ(VX_Success, eRes);
  EXPECT_EQ(kStereo, format.channelConfig);
  EXPECT_EQ(kStereo, pSink->SpeakersConfig());
  EXPECT_EQ(CVxSinkiOS::UnitInitialized, pSink->GetUnitState());
  EXPECT_EQ((std::vector<std::string>{"AudioComponentInstanceNew(rioc)", "AudioUnitSetProperty(2003, 2, 0, 4)",
                                      "AudioUnitSetProperty(8, 1, 0, 40)", "AudioUnitSetProperty(19, 1, 0, 52)",
                                      "AudioUnitSetProperty(23, 1, 0, 16)", "AudioUnitInitialize()"}),
            UnitCalls());
  const StandIn::UnitInfo unit = StandIn::DescribeUnit(pSink->GetOutputUnit());
  ASSERT_TRUE(unit.exists);
  EXPECT_TRUE(unit.initialized);
  EXPECT_FALSE(unit.started);
  EXPECT_TRUE(unit.outputEnabled);
  EXPECT_FALSE(unit.inputEnabled);
  EXPECT_TRUE(unit.hasRenderCallback);
  EXPECT_FALSE(unit.hasInputCallback);
  const AudioStreamBasicDescription& d = unit.clientFormat;
  EXPECT_EQ(48000.0, d.mSampleRate);
  EXPECT_EQ(0x6C70636Du, d.mFormatID);
  EXPECT_EQ(0x29u, d.mFormatFlags);
  EXPECT_EQ(4u, d.mBytesPerPacket);
  EXPECT_EQ(1u, d.mFramesPerPacket);
  EXPECT_EQ(4u, d.mBytesPerFrame);
  EXPECT_EQ(2u, d.mChannelsPerFrame);
  EXPECT_EQ(32u, d.mBitsPerChannel);
  EXPECT_EQ(0u, d.mReserved);
  EXPECT_EQ((std::vector<AudioChannelLabel>{1, 2}), Labels(unit.layout));
  EXPECT_EQ(4u * 1024, pSink->BufferSize()) << "the refill count of engine frames";
  EXPECT_EQ(4 * 1024, pSink->SamplesReady()) << "full of silence: the first pulls do not starve";
  EXPECT_EQ(1, VxAudioSession::Instance().GetActivationCount());
  // The device starts it.
  ASSERT_EQ(VX_Success, pSink->Reset());
  EXPECT_EQ(CVxSinkiOS::UnitStarted, pSink->GetUnitState());
  ASSERT_EQ(1u, StandIn::RunningUnits().size());
  StandIn::SetOutputTap();
  StandIn::Pump(1024);
  EXPECT_FALSE(pSink->IsStarved());
  EXPECT_EQ(std::vector<float>(2 * 1024, 0.0f), StandIn::OutputTapSamples());
}

// What the route reports decides the route layout the sink describes, and so what it renders.
TEST_F(RemoteIOSink, TheRouteLayoutComesFromItsPortsLabelsOrItsChannelCount) {
  struct Row {
    const char* what;
    std::vector<StandIn::Port> ports;  // empty: the route's own
    int maxChannels;                   // negative: the route's
    StandIn::Route route;
    VxChannelConfig requested;
    AudioChannelLayoutTag tag;         // of the route layout
    std::vector<AudioChannelLabel> routeLabels;  // its descriptions
    VxChannelConfig negotiated;
    std::vector<AudioChannelLabel> mixer;
  };
  const std::vector<AudioChannelLabel> unknown2 = {U, U};
  const std::vector<AudioChannelLabel> none;
  for (const Row& r : {
           Row{"HDMI 5.1 labels", {}, -1, StandIn::Route::HDMI51, k51, 0, {1, 3, 2, 5, 6, 4}, k51, {1, 2, 3, 5, 6, 4}},
           Row{"HDMI 5.1, stereo asked", {}, -1, StandIn::Route::HDMI51, kStereo, 0, {1, 3, 2, 5, 6, 4}, kStereo, {1, 2}},
           Row{"7.1.4 labels, 5.1 asked", {}, -1, StandIn::Route::Surround714, k51, 0,
               {1, 2, 3, 4, 5, 6, 33, 34, 13, 15, 52, 54}, k51, {1, 2, 3, 5, 6, 4}},
           Row{"unknown labels", {{AVAudioSessionPortHeadphones, "H", unknown2}}, -1, StandIn::Route::Headphones,
               VxChannelConfig(), 0x650002, unknown2, kStereo, {1, 2}},
           Row{"a port shorter than the maximum", {{AVAudioSessionPortHDMI, "H", {1, 2}}}, 6, StandIn::Route::HDMI51,
               VxChannelConfig(), 0x790006, none, k51, {1, 2, 3, 5, 6, 4}},
           Row{"the longest port of two", {{AVAudioSessionPortHDMI, "A", {1, 2}}, {AVAudioSessionPortHDMI, "B", {1, 2, 3, 4, 5, 6}}},
               6, StandIn::Route::HDMI51, VxChannelConfig(), 0, {1, 2, 3, 4, 5, 6}, k51, {1, 2, 3, 5, 6, 4}},
           Row{"9 unlabelled", {{AVAudioSessionPortHDMI, "H", {}}}, 9, StandIn::Route::HDMI51, VxChannelConfig(), 0x800008,
               none, VxChannelConfig::Standard(0x63F), {1, 2, 3, 33, 34, 5, 6, 4}},
           Row{"13 unlabelled", {{AVAudioSessionPortHDMI, "H", {}}}, 13, StandIn::Route::HDMI51, VxChannelConfig(), 0xC0000C,
               none, VxChannelConfig::Standard(0x2D63F), {1, 2, 3, 33, 34, 5, 6, 13, 15, 16, 18, 4}},
           Row{"20 unlabelled", {{AVAudioSessionPortHDMI, "H", {}}}, 20, StandIn::Route::HDMI51, VxChannelConfig(), 0x930014,
               none, [] {
                 VxChannelConfig c;
                 c.SetAnonymous(20);
                 return c;
               }(),
               {0x10000, 0x10001, 0x10002, 0x10003, 0x10004, 0x10005, 0x10006, 0x10007, 0x10008, 0x10009, 0x1000A, 0x1000B,
                0x1000C, 0x1000D, 0x1000E, 0x1000F, 0x10010, 0x10011, 0x10012, 0x10013}},
           Row{"hands-free headset", {}, -1, StandIn::Route::BluetoothHFP, VxChannelConfig(), 0, {42}, kMono, {3}},
       }) {
    SCOPED_TRACE(r.what);
    StandIn::SetRoute(r.route);
    StandIn::SetOutputPorts(r.ports);
    StandIn::SetMaximumOutputChannels(r.maxChannels);
    VXRESULT eRes;
    VxAudioFormat format;
    CVxSinkiOS* pSink = Make(r.requested, &eRes, &format);
    ASSERT_EQ(VX_Success, eRes);
    const AudioChannelLayout* pRoute = pSink->GetLayout().GetOriginalLayout();
    ASSERT_NE(nullptr, pRoute);
    EXPECT_EQ(r.tag, pRoute->mChannelLayoutTag);
    EXPECT_EQ(r.routeLabels, Labels(pRoute));
    EXPECT_EQ(r.negotiated, format.channelConfig);
    const StandIn::UnitInfo unit = StandIn::DescribeUnit(pSink->GetOutputUnit());
    EXPECT_EQ(r.mixer, Labels(unit.layout));
    EXPECT_EQ(r.negotiated.uNumChannels, unit.clientFormat.mChannelsPerFrame);
    m_rio.back()->Term(VxFXMemAlloc::GetLower());
    m_rio.pop_back();
  }
}

TEST_F(RemoteIOSink, ARouteWithoutOutputsWarnsAndRendersStereo) {
  StandIn::SetMaximumOutputChannels(0);
  ::testing::internal::CaptureStderr();
  VXRESULT eRes;
  VxAudioFormat format;
  CVxSinkiOS* pSink = Make(k51, &eRes, &format);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(VX_Success, eRes);
  EXPECT_NE(std::string::npos, err.find("VX Warning: Failed to retrieve preferred out channel layout. Using stereo instead.\n"));
  EXPECT_EQ(kStereo, format.channelConfig);
  EXPECT_EQ(nullptr, pSink->GetLayout().GetOriginalLayout());
  EXPECT_EQ((std::vector<AudioChannelLabel>{1, 2}), Labels(StandIn::DescribeUnit(pSink->GetOutputUnit()).layout));
}

TEST_F(RemoteIOSink, AHandsFreeRouteGetsAnEighthOfASecondAndTwoFrames) {
  struct Row {
    VxUInt32 timeoutBefore, timeoutAfter;
  };
  for (const Row& r : {Row{500, 2000}, Row{3000, 3000}}) {
    StandIn::SetRoute(StandIn::Route::BluetoothHFP);
    g_PDSettings.uRefillBufferCount = 3;
    g_settings.uMaxHardwareTimeoutMs = r.timeoutBefore;
    VXRESULT eRes;
    CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
    ASSERT_EQ(VX_Success, eRes);
    EXPECT_EQ(8u * 1024, pSink->BufferSize()) << "ceil(0.125 x 48000 / 1024) + 2 frames";
    EXPECT_EQ(r.timeoutAfter, g_settings.uMaxHardwareTimeoutMs);
  }
}

TEST_F(RemoteIOSink, PlaybackInstallsNoInputCallback) {
  g_PDSettings.sessionProperties.eSessionCategory = VxAudioSessionCategoryPlayback;
  VxAudioSession::Instance().Term();
  ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
  g_PDSettings.audioCallbacks.inputCallback = [](AudioBufferList*, void*) -> VXRESULT { return VX_Success; };
  StandIn::ClearCallLog();
  VXRESULT eRes;
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
  ASSERT_EQ(VX_Success, eRes);
  EXPECT_FALSE(pSink->HasInputCallback()) << "SetInputCallback is not called";
  const StandIn::UnitInfo unit = StandIn::DescribeUnit(pSink->GetOutputUnit());
  EXPECT_FALSE(unit.inputEnabled);
  EXPECT_FALSE(unit.hasInputCallback);
  EXPECT_EQ(0u, StandIn::CountCalls("AudioUnitSetProperty(2005"));
}

// The game's callback gets the microphone as the unit renders it, sample for sample, one list of
// one mono buffer per pull.
TEST_F(RemoteIOSink, PlayAndRecordHandsTheMicrophoneToTheInputCallback) {
  UsePlayAndRecord();
  struct Heard {
    std::vector<float> samples;
    std::vector<VxUInt32> pulls;
  } heard;
  g_PDSettings.audioCallbacks.inputCallback = [](AudioBufferList* in_pList, void* in_pCookie) -> VXRESULT {
    auto* h = static_cast<Heard*>(in_pCookie);
    if (in_pList->mNumberBuffers != 1 || in_pList->mBuffers[0].mNumberChannels != 1) return VX_Fail;
    const VxUInt32 n = in_pList->mBuffers[0].mDataByteSize / 4;
    const float* p = static_cast<const float*>(in_pList->mBuffers[0].mData);
    h->samples.insert(h->samples.end(), p, p + n);
    h->pulls.push_back(n);
    return VX_Success;
  };
  g_PDSettings.audioCallbacks.inputCallbackCookie = &heard;
  auto mic = [](std::uint64_t n) { return (float)(0.3 * std::sin(2 * M_PI * 1000.0 * (double)n / 48000.0)); };
  StandIn::SetMicrophoneSignal(mic);
  StandIn::ClearCallLog();
  VXRESULT eRes;
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
  ASSERT_EQ(VX_Success, eRes);
  EXPECT_EQ((std::vector<std::string>{"AudioComponentInstanceNew(rioc)", "AudioUnitSetProperty(2003, 2, 0, 4)",
                                      "AudioUnitSetProperty(2003, 1, 1, 4)", "AudioUnitSetProperty(8, 1, 0, 40)",
                                      "AudioUnitSetProperty(8, 2, 1, 40)", "AudioUnitSetProperty(19, 1, 0, 52)",
                                      "AudioUnitSetProperty(2005, 0, 0, 16)", "AudioUnitSetProperty(23, 1, 0, 16)",
                                      "AudioUnitInitialize()"}),
            UnitCalls());
  const StandIn::UnitInfo unit = StandIn::DescribeUnit(pSink->GetOutputUnit());
  EXPECT_TRUE(unit.inputEnabled);
  EXPECT_EQ(1u, unit.micFormat.mChannelsPerFrame);
  EXPECT_EQ(0x29u, unit.micFormat.mFormatFlags);
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::SetSlices({470, 471});
  StandIn::Pump(941 * 2);
  EXPECT_EQ((std::vector<VxUInt32>{470, 471, 470, 471}), heard.pulls);
  ASSERT_EQ(941u * 2, heard.samples.size());
  for (size_t n = 0; n < heard.samples.size(); ++n) ASSERT_EQ(mic(n), heard.samples[n]) << n;
  EXPECT_EQ(471u, pSink->GetInputBufferFrames()) << "grown to the largest pull";
}

TEST_F(RemoteIOSink, TheInputCallbackReportsWhatFailed) {
  UsePlayAndRecord();
  static VXRESULT s_answer = VX_Success;
  static int s_calls = 0;
  s_calls = 0;
  g_PDSettings.audioCallbacks.inputCallback = [](AudioBufferList*, void*) -> VXRESULT {
    ++s_calls;
    return s_answer;
  };
  VXRESULT eRes;
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
  ASSERT_EQ(VX_Success, eRes);
  struct Row {
    const char* what;
    VXRESULT answer;
    bool renderFails;
    OSStatus status;
    int calls;
  };
  for (const Row& r : {Row{"the game takes it", VX_Success, false, 0, 1},
                       Row{"the game refuses it", VX_Fail, false, 2003334207, 1},
                       Row{"the microphone does not render", VX_Success, true, -10863, 0}}) {
    SCOPED_TRACE(r.what);
    s_answer = r.answer;
    s_calls = 0;
    if (r.renderFails) StandIn::InjectFailure("AudioUnitRender", 1);
    EXPECT_EQ(r.status, CVxSinkiOS::InputCallbackFunc(pSink, nullptr, nullptr, 1, 256, nullptr));
    EXPECT_EQ(r.calls, s_calls);
  }
  EXPECT_EQ(2003334207, CVxSinkiOS::InputCallbackFunc(nullptr, nullptr, nullptr, 1, 256, nullptr)) << "no sink";
}

// A larger pull than the input buffer holds grows it; when that fails there is no buffer to
// render into, and the callback says so to the platform instead of writing through null.
TEST_F(RemoteIOSink, AnInputBufferThatCannotGrowFailsThePull) {
  UsePlayAndRecord();
  static int s_calls = 0;
  s_calls = 0;
  g_PDSettings.audioCallbacks.inputCallback = [](AudioBufferList*, void*) -> VXRESULT {
    ++s_calls;
    return VX_Success;
  };
  VXRESULT eRes;
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
  ASSERT_EQ(VX_Success, eRes);
  ASSERT_EQ(0, CVxSinkiOS::InputCallbackFunc(pSink, nullptr, nullptr, 1, 256, nullptr));
  EXPECT_EQ(256u, pSink->GetInputBufferFrames());
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(2003334207, CVxSinkiOS::InputCallbackFunc(pSink, nullptr, nullptr, 1, 512, nullptr));
  FailingMemHooks::Disarm();
  EXPECT_EQ(0u, pSink->GetInputBufferFrames());
  EXPECT_EQ(1, s_calls) << "the game got nothing from the failed pull";
  // The next pull grows it again.
  EXPECT_EQ(0, CVxSinkiOS::InputCallbackFunc(pSink, nullptr, nullptr, 1, 128, nullptr));
  EXPECT_EQ(128u, pSink->GetInputBufferFrames());
  EXPECT_EQ(2, s_calls);
}

TEST_F(RemoteIOSink, ResetRestartsAStartedUnitAndLeavesAnUninitialisedOneAlone) {
  VXRESULT eRes;
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
  ASSERT_EQ(VX_Success, eRes);
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::ClearCallLog();
  ASSERT_EQ(VX_Success, pSink->Reset());
  EXPECT_EQ((std::vector<std::string>{"AudioOutputUnitStop()", "AudioOutputUnitStart()"}), UnitCalls());
  EXPECT_EQ(CVxSinkiOS::UnitStarted, pSink->GetUnitState());
  // A unit that could not be initialised stays created: Reset does nothing and succeeds.
  StandIn::InjectFailure("AudioUnitInitialize", 1);
  CVxSinkiOS* pOther = Make(VxChannelConfig(), &eRes);
  EXPECT_EQ(VX_Fail, eRes);
  ASSERT_EQ(CVxSinkiOS::UnitCreated, pOther->GetUnitState());
  StandIn::ClearCallLog();
  EXPECT_EQ(VX_Success, pOther->Reset());
  EXPECT_TRUE(UnitCalls().empty());
  // A start the unit refuses is the device's failure.
  StandIn::InjectFailure("AudioOutputUnitStart", 1);
  EXPECT_EQ(VX_Fail, pSink->Reset());
  EXPECT_EQ(CVxSinkiOS::UnitInitialized, pSink->GetUnitState());
}

TEST_F(RemoteIOSink, TermStopsDisposesAndDeactivatesOnce) {
  VXRESULT eRes;
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
  ASSERT_EQ(VX_Success, eRes);
  ASSERT_EQ(VX_Success, pSink->Reset());
  StandIn::ClearCallLog();
  m_rio.clear();
  EXPECT_EQ(VX_Success, pSink->Term(VxFXMemAlloc::GetLower()));
  EXPECT_EQ((std::vector<std::string>{"AudioOutputUnitStop()", "AudioUnitUninitialize()", "AudioComponentInstanceDispose()"}),
            UnitCalls());
  EXPECT_TRUE(StandIn::RunningUnits().empty());
  EXPECT_EQ(0, VxAudioSession::Instance().GetActivationCount());
  EXPECT_FALSE(StandIn::IsSessionActive());
}

// Every platform call that fails makes Init fail (the stream format of the output bus excepted,
// which is only asserted), and the sink still terminates with its unit disposed and its session
// activation given back.
TEST_F(RemoteIOSink, APlatformCallThatFailsFailsInit) {
  struct Row {
    const char* call;
    bool playAndRecord;
    VXRESULT result;
  };
  for (const Row& r : {Row{"AudioComponentInstanceNew", false, VX_Fail}, Row{"AudioUnitSetProperty.2003.2.0", false, VX_Fail},
                       Row{"AudioUnitSetProperty.2003.1.1", true, VX_Fail}, Row{"AudioUnitSetProperty.8.2.1", true, VX_Fail},
                       Row{"AudioUnitSetProperty.19", false, VX_Fail}, Row{"AudioUnitSetProperty.2005", true, VX_Fail},
                       Row{"AudioUnitSetProperty.23", false, VX_Fail}, Row{"AudioUnitInitialize", false, VX_Fail},
                       Row{"AudioUnitSetProperty.8.1.0", false, VX_Success},
                       Row{"AVAudioSession.setActive", false, VX_Fail}}) {
    SCOPED_TRACE(r.call);
    g_PDSettings.sessionProperties.eSessionCategory =
        r.playAndRecord ? VxAudioSessionCategoryPlayAndRecord : VxAudioSessionCategorySoloAmbient;
    VxAudioSession::Instance().Term();
    ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
    g_PDSettings.audioCallbacks.inputCallback = [](AudioBufferList*, void*) -> VXRESULT { return VX_Success; };
    StandIn::InjectFailure(r.call, 1);
    AssertRecorder asserts;
    VXRESULT eRes;
    CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
    EXPECT_EQ(r.result, eRes);
    EXPECT_EQ(r.result == VX_Success, asserts.Saw("result == noErr"));
    m_rio.pop_back();
    pSink->Term(VxFXMemAlloc::GetLower());
    EXPECT_EQ(0u, StandIn::LiveUnitCount());
    EXPECT_EQ(0, VxAudioSession::Instance().GetActivationCount());
    StandIn::ClearFailures();
  }
}

TEST_F(RemoteIOSink, ARingThatCannotBeAllocatedIsInsufficientMemory) {
  // The ring is the last allocation of Init: count them once, then fail that one.
  VxUInt32 before = FailingMemHooks::AllocCalls();
  VXRESULT eRes;
  Make(VxChannelConfig(), &eRes);
  ASSERT_EQ(VX_Success, eRes);
  const VxUInt32 allocations = FailingMemHooks::AllocCalls() - before;
  m_rio.back()->Term(VxFXMemAlloc::GetLower());
  m_rio.pop_back();
  FailingMemHooks::FailOnCall(allocations);
  CVxSinkiOS* pSink = Make(VxChannelConfig(), &eRes);
  FailingMemHooks::Disarm();
  EXPECT_EQ(VX_InsufficientMemory, eRes);
  EXPECT_FALSE(pSink->HasBuffer());
}

}  // namespace
