// The Apple stand-in itself: the output formats of the scripted routes, pulling a graph in pump
// mode by slices (sums, channel matching, silence and unwritten samples on the taps), refused
// connections, injected failures, the WAVE file a tap writes, clock mode and the OS query.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/apple/AVFoundation.h"
#include "platform/apple/StandIn.h"

using namespace VXAPPLE;

namespace {

class AppleStandIn : public ::testing::Test {
 protected:
  void SetUp() override { StandIn::Reset(); }
  void TearDown() override { StandIn::Reset(); }

  // A source node whose channel c, frame n (counted over every call) holds c * 1000 + n; it
  // records the frame counts it was asked for.
  Strong<AVAudioSourceNode> Counter(AVAudioChannelCount in_channels, std::vector<std::uint32_t>* out_asked,
                                    float in_scale = 1.0f) {
    auto fmt = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, in_channels, false);
    auto pos = std::make_shared<std::uint32_t>(0);
    return AVAudioSourceNode::initWithFormat(
        fmt, [pos, out_asked, in_scale](bool*, const AudioTimeStamp*, AVAudioFrameCount n, AudioBufferList* list) -> OSStatus {
          if (out_asked) out_asked->push_back(n);
          for (std::uint32_t c = 0; c < list->mNumberBuffers; ++c) {
            float* p = static_cast<float*>(list->mBuffers[c].mData);
            for (std::uint32_t f = 0; f < n; ++f) p[f] = in_scale * (float)(c * 1000 + *pos + f);
          }
          *pos += n;
          return 0;
        });
  }
};

TEST_F(AppleStandIn, RoutesGiveTheirOutputFormats) {
  struct Row {
    StandIn::Route route;
    NSInteger preferred;
    AVAudioChannelCount channels;
    AudioChannelLayoutTag tag;
  };
  const Row rows[] = {
      {StandIn::Route::Speaker, 0, 2, kAudioChannelLayoutTag_Stereo},
      {StandIn::Route::Headphones, 0, 2, kAudioChannelLayoutTag_Stereo},
      {StandIn::Route::HDMI51, 0, 2, kAudioChannelLayoutTag_Stereo},  // stereo until more are asked for
      {StandIn::Route::HDMI51, 6, 6, 0x7B0006},
      {StandIn::Route::Surround714, 12, 12, 0xC0000C},
      {StandIn::Route::Surround714, 8, 8, 0},  // no layout for a count the route does not describe
      {StandIn::Route::BluetoothHFP, 0, 1, kAudioChannelLayoutTag_Mono},
  };
  AVAudioSession* s = AVAudioSession::sharedInstance();
  for (const Row& r : rows) {
    StandIn::SetRoute(r.route);
    if (r.preferred) {
      ASSERT_TRUE(s->setPreferredOutputNumberOfChannels(r.preferred, nullptr));
    }
    AVAudioEngine engine;
    auto fmt = engine.outputNode()->outputFormatForBus(0);
    ASSERT_TRUE(fmt);
    EXPECT_EQ(r.channels, fmt->channelCount());
    EXPECT_EQ(48000.0, fmt->sampleRate());
    EXPECT_EQ(r.tag, fmt->channelLayout() ? fmt->channelLayout()->layoutTag() : 0u);
  }
  StandIn::SetRoute(StandIn::Route::BluetoothHFP);
  auto route = s->currentRoute();
  ASSERT_EQ(1u, route->outputs.size());
  EXPECT_STREQ(AVAudioSessionPortBluetoothHFP, route->outputs[0]->portType());
}

TEST_F(AppleStandIn, PumpPullsBySlicesThroughTheMixerIntoTheOutputTap) {
  StandIn::SetSlices({470, 471});
  StandIn::SetOutputTap();
  AVAudioEngine engine;
  std::vector<std::uint32_t> askedA, askedB;
  auto a = Counter(2, &askedA);
  auto b = Counter(2, &askedB, 0.5f);
  engine.attachNode(a);
  engine.attachNode(b);
  engine.connect(a.get(), engine.mainMixerNode(), a->outputFormatForBus(0));
  engine.connect(b.get(), engine.mainMixerNode(), b->outputFormatForBus(0));
  engine.connect(engine.mainMixerNode(), engine.outputNode(), engine.outputNode()->outputFormatForBus(0));
  EXPECT_EQ(0u, StandIn::Pump(1024)) << "nothing pulls an engine that is not running";
  ASSERT_TRUE(engine.startAndReturnError(nullptr));
  EXPECT_EQ(1024u, StandIn::Pump(1024));
  EXPECT_EQ(1024u, StandIn::Pump(1024));
  // The pattern runs on across calls; a slice never passes the end of the call.
  EXPECT_EQ(std::vector<std::uint32_t>({470, 471, 83, 471, 470, 83}), askedA);
  EXPECT_EQ(askedA, askedB);
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_EQ(2u, StandIn::OutputTapChannels());
  ASSERT_EQ(2048u * 2, tap.size());
  for (std::uint32_t n = 0; n < 2048; ++n)
    for (std::uint32_t c = 0; c < 2; ++c) ASSERT_FLOAT_EQ(1.5f * (c * 1000 + n), tap[n * 2 + c]) << n << " " << c;
  engine.stop();
  EXPECT_EQ(0u, StandIn::Pump(64));
}

TEST_F(AppleStandIn, MonoFeedsTwoOutputsAndSilenceAndUnwrittenSamplesShow) {
  StandIn::SetOutputTap();
  AVAudioEngine engine;
  int call = 0;
  auto mono = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, 1, false);
  auto node = AVAudioSourceNode::initWithFormat(
      mono, [&call](bool* silence, const AudioTimeStamp*, AVAudioFrameCount n, AudioBufferList* list) -> OSStatus {
        float* p = static_cast<float*>(list->mBuffers[0].mData);
        switch (call++) {
          case 0: for (std::uint32_t f = 0; f < n; ++f) p[f] = 0.25f; break;
          case 1: *silence = true; break;            // flagged silent, but left as they were
          default: for (std::uint32_t f = 0; f < n / 2; ++f) p[f] = -0.5f; break;  // half written
        }
        return 0;
      });
  engine.attachNode(node);
  StandIn::TapNode(node.get());
  engine.connect(node.get(), engine.mainMixerNode(), mono);
  engine.connect(engine.mainMixerNode(), engine.outputNode(), engine.outputNode()->outputFormatForBus(0));
  ASSERT_TRUE(engine.startAndReturnError(nullptr));
  StandIn::Pump(4);
  StandIn::Pump(4);
  StandIn::Pump(4);
  // The flag is a hint: what the block left in a buffer it flagged silent is passed on.
  const float u = StandIn::kUnwrittenSample;
  const std::vector<float> expect = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f,  // mono on both sides
                                     u, u, u, u, u, u, u, u,
                                     -0.5f, -0.5f, -0.5f, -0.5f, u, u, u, u};
  EXPECT_EQ(expect, StandIn::OutputTapSamples());
  EXPECT_EQ(std::vector<float>({0.25f, 0.25f, 0.25f, 0.25f, u, u, u, u, -0.5f, -0.5f, u, u}),
            StandIn::NodeTapSamples(node.get()));
}

TEST_F(AppleStandIn, ConnectRaisesForUnattachedNodesNilFormatsAndRefusals) {
  AVAudioEngine engine;
  auto fmt = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, 2, false);
  auto node = Counter(2, nullptr);
  EXPECT_THROW(engine.connect(node.get(), engine.mainMixerNode(), fmt), NSException);
  engine.attachNode(node);
  EXPECT_THROW(engine.connect(node.get(), engine.mainMixerNode(), nullptr), NSException);
  auto env = AVAudioEnvironmentNode::init();
  engine.attachNode(env);
  StandIn::RefuseConnections([](const StandIn::ConnectInfo& in) { return in.to == AVNodeKind::Environment && in.channels > 2; });
  auto six = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, 6, false);
  EXPECT_THROW(engine.connect(node.get(), env.get(), six), NSException);
  EXPECT_NO_THROW(engine.connect(node.get(), env.get(), fmt));
  EXPECT_EQ(env.get(), engine.destinationOf(node.get()));
  StandIn::InjectFailure("AVAudioEngine.connect", 1);
  EXPECT_THROW(engine.connect(env.get(), engine.mainMixerNode(), fmt), NSException);
  EXPECT_NO_THROW(engine.connect(env.get(), engine.mainMixerNode(), fmt)) << "one failure was injected";
  engine.disconnectNodeOutput(node.get());
  EXPECT_EQ(nullptr, engine.destinationOf(node.get()));
  EXPECT_EQ(1u, StandIn::CountCalls("AVAudioEngine.disconnectNodeOutput(AVAudioSourceNode)"));
}

TEST_F(AppleStandIn, InjectedFailuresOfConstructorsAndStart) {
  StandIn::InjectFailure("AVAudioEngine.init", 1);
  EXPECT_FALSE(AVAudioEngine::init());
  EXPECT_TRUE(AVAudioEngine::init());
  StandIn::InjectFailure("AVAudioFormat.init", 2);
  EXPECT_FALSE(AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, 2, false));
  EXPECT_FALSE(AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, false,
                                                   AVAudioChannelLayout::initWithLayoutTag(0x790006)));
  auto f6 = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, false,
                                                AVAudioChannelLayout::initWithLayoutTag(0x790006));
  ASSERT_TRUE(f6);
  EXPECT_EQ(6u, f6->channelCount());
  EXPECT_FALSE(AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, 0, false));
  StandIn::InjectFailure("AVAudioEngine.start", 1);
  AVAudioEngine engine;
  Strong<NSError> error;
  EXPECT_FALSE(engine.startAndReturnError(&error));
  ASSERT_TRUE(error);
  EXPECT_NE(nullptr, std::strstr(error->localizedDescription(), "start refused"));
  EXPECT_FALSE(engine.isRunning());
  EXPECT_TRUE(engine.startAndReturnError(&error));
}

TEST_F(AppleStandIn, TapWritesAFloatWaveFile) {
  const std::string path = ::testing::TempDir() + "standin_tap.wav";
  StandIn::SetOutputTap(path);
  AVAudioEngine engine;
  auto node = Counter(2, nullptr, 1.0f / 4096);
  engine.attachNode(node);
  engine.connect(node.get(), engine.mainMixerNode(), node->outputFormatForBus(0));
  engine.connect(engine.mainMixerNode(), engine.outputNode(), engine.outputNode()->outputFormatForBus(0));
  ASSERT_TRUE(engine.startAndReturnError(nullptr));
  StandIn::Pump(100);
  ASSERT_TRUE(StandIn::CloseTaps());
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(44u + 100 * 2 * 4, b.size());
  auto u32 = [&](size_t o) { std::uint32_t v; std::memcpy(&v, &b[o], 4); return v; };
  auto u16 = [&](size_t o) { std::uint16_t v; std::memcpy(&v, &b[o], 2); return v; };
  EXPECT_EQ(0, std::memcmp(&b[0], "RIFF", 4));
  EXPECT_EQ(b.size() - 8, u32(4));
  EXPECT_EQ(0, std::memcmp(&b[8], "WAVEfmt ", 8));
  EXPECT_EQ(3, u16(20));  // IEEE float
  EXPECT_EQ(2, u16(22));
  EXPECT_EQ(48000u, u32(24));
  EXPECT_EQ(32, u16(34));
  EXPECT_EQ(800u, u32(40));
  float s[2];
  std::memcpy(s, &b[44 + 99 * 8], 8);
  EXPECT_FLOAT_EQ(99.0f / 4096, s[0]);
  EXPECT_FLOAT_EQ(1099.0f / 4096, s[1]);
  std::remove(path.c_str());
}

TEST_F(AppleStandIn, ClockModePullsAtTheHardwareRate) {
  StandIn::SetClockMode(true);
  StandIn::SetSlices({480});
  AVAudioEngine engine;
  std::vector<std::uint32_t> asked;
  std::mutex m;
  auto fmt = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, 48000, 2, false);
  std::thread::id renderThread;
  auto node = AVAudioSourceNode::initWithFormat(fmt, [&](bool* s, const AudioTimeStamp*, AVAudioFrameCount n, AudioBufferList*) {
    std::lock_guard<std::mutex> lock(m);
    asked.push_back(n);
    renderThread = std::this_thread::get_id();
    *s = true;
    return 0;
  });
  engine.attachNode(node);
  engine.connect(node.get(), engine.mainMixerNode(), fmt);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine.startAndReturnError(nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  engine.stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::lock_guard<std::mutex> lock(m);
  // 10 ms a slice: about 20 in 200 ms; generous bounds for a loaded machine.
  EXPECT_GE(asked.size(), 5u);
  EXPECT_LE(asked.size(), (size_t)(seconds * 100) + 2);
  EXPECT_NE(std::this_thread::get_id(), renderThread);
  for (std::uint32_t n : asked) EXPECT_EQ(480u, n);
  const size_t after = asked.size();
  m.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  m.lock();
  EXPECT_EQ(after, asked.size()) << "a stopped engine is not pulled";
}

TEST_F(AppleStandIn, OSVersionQuery) {
  NSProcessInfo* p = NSProcessInfo::processInfo();
  EXPECT_FALSE(p->isOperatingSystemAtLeastVersion({13, 0, 0})) << "no version: not an iOS device";
  EXPECT_FALSE(p->isOperatingSystemAtLeastVersion({0, 0, 0}));
  StandIn::SetOSVersion(12, 4, 1);
  EXPECT_FALSE(p->isOperatingSystemAtLeastVersion({13, 0, 0}));
  EXPECT_TRUE(p->isOperatingSystemAtLeastVersion({12, 4, 0}));
  StandIn::SetOSVersion(13, 0, 0);
  EXPECT_TRUE(p->isOperatingSystemAtLeastVersion({13, 0, 0}));
  StandIn::SetOSVersion(17, 2, 0);
  EXPECT_TRUE(p->isOperatingSystemAtLeastVersion({13, 0, 0}));
  EXPECT_FALSE(p->isOperatingSystemAtLeastVersion({17, 3, 0}));
}

TEST_F(AppleStandIn, RouteChangePostsItsNotifications) {
  std::vector<std::string> heard;
  int observer;
  NSNotificationCenter::defaultCenter()->addObserver(
      &observer, [&](const NSNotification& n) { heard.push_back(n.name + ":" + std::to_string(n.userInfo.count(AVAudioSessionRouteChangeReasonKey) ? n.userInfo.at(AVAudioSessionRouteChangeReasonKey) : 99)); },
      AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance());
  AVAudioEngine engine;
  NSNotificationCenter::defaultCenter()->addObserver(
      &observer, [&](const NSNotification& n) { heard.push_back(n.name); }, AVAudioEngineConfigurationChangeNotification, &engine);
  ASSERT_TRUE(engine.startAndReturnError(nullptr));
  StandIn::SetRoute(StandIn::Route::Headphones, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(&observer);
  EXPECT_EQ(std::vector<std::string>({"AVAudioSessionRouteChangeNotification:1", "AVAudioEngineConfigurationChangeNotification"}),
            heard);
}

}  // namespace
