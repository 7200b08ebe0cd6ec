// A live edit heard end to end: a tool on loopback speaks to the engine's own connection and
// proxy framework while a looping tone plays offline; the test pumps the connection between
// frames as the audio pass would. The tone's level, measured by its frequency in each buffer of
// the capture, moves by exactly the change of the volume sent and stays there once the tool
// releases its proxy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "comm/CommTestPeer.h"
#include "comm/VxComm.h"
#include "comm/VxCommCentral.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "jobs/VxGlobalLock.h"
#include "lower/LoopingToneRenderTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxParameterableProxyRecords.h"
#include "soundengine/VxAudioLibIndex.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6400, kBus = 6401;
constexpr VxGameObjectID kObj = 42;
constexpr VxUInt32 kToolID = 12;
constexpr VxUniqueID kSound = 800;  // the bank's first tone
constexpr std::uint32_t kEvent = 950;
constexpr double kHz = 750.0;  // whole periods in a 1024-sample buffer
constexpr float kBankDB = -12.0f, kSentDB = -21.0f;

class LiveEditHeard : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    LoadInitWithBus(kMaster, kBus);
    Load(LoopingToneBank("Heard", kBus, {{kHz, kBankDB}}, 24.0 * 1024 / kRate));
  }
  void TearDown() override {
    if (m_bConnected) {
      VX::Comm::Term();
      VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kAny);
    }
    LoopingToneRenderTest::TearDown();
  }
  void Connect() {
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kLoopback);
    VxCommSettings settings;
    VX::Comm::GetDefaultInitSettings(settings);
    settings.ports.uDiscoveryBroadcast = 0;
    settings.ports.uCommand = 0;
    std::strncpy(settings.szNetworkName, "Game", sizeof settings.szNetworkName - 1);
    ASSERT_EQ(VX_Success, VX::Comm::Init(settings));
    m_bConnected = true;
    ASSERT_TRUE(m_tool.Connect(VX::Comm::GetCommandPort()));
  }
  // One offline frame, then the connection's pump under the global lock, as the pass runs it.
  void Frame() {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    CVxFunctionCritical lock;
    ASSERT_EQ(VX_Success, g_pCommCentral->Process());
  }
  // Frames until in_done holds (the tool's records run), at most two seconds of them; the count.
  template <class F>
  int FramesUntil(F in_done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int n = 0;
    while (!in_done() && n < 2 * (int)(kRate / m_uFrame) && std::chrono::steady_clock::now() < deadline) {
      Frame();
      ++n;
    }
    EXPECT_TRUE(in_done()) << "the tool's records did not run in time";
    return n;
  }
  static CVxParameterNodeBase* Sound() { return LoadedNode(kSound); }

  TestTool m_tool;
  bool m_bConnected = false;
};

TEST_F(LiveEditHeard, AVolumeEditOnAPlayingSoundMovesItsLevelByTheChangeSentAndStaysAfterRelease) {
  if (!VX::Comm::IsConnectionBuilt()) GTEST_SKIP() << "this build leaves the authoring connection out";
  ASSERT_EQ(kRate, VxAudioLibSettings::g_pipelineCoreFrequency);
  Connect();
  ASSERT_NE(nullptr, Sound());
  constexpr int kPhase = 8;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("heard.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  for (int f = 0; f < kPhase; ++f) Frame();

  // The tool: handshake, a proxy on the sound, its volume.
  ParameterableProxyCommandData::SetValue volume;
  volume.m_objectID = kToolID;
  volume.m_propID = VxPropID_Volume;
  volume.m_value = kSentDB;
  Message edit;
  edit.Add(Handshake("Authoring"))
      .Add(CreateRecord(kToolID, ObjectProxyStoreCommandData::ObjectType_Sound, kSound))
      .Add(volume);
  ASSERT_TRUE(m_tool.SendRaw(TestTool::Frame(edit.Get())));
  const int iEditFrames = FramesUntil([&] { return Sound()->GetAuthoredProp(VxPropID_Volume).fValue == kSentDB; });
  const VxInt32 iHeld = Sound()->GetRefCount();  // the proxy's reference among them
  for (int f = 0; f < kPhase; ++f) Frame();

  Message release;
  release.Add(ReleaseRecord(kToolID));
  ASSERT_TRUE(m_tool.SendRaw(TestTool::Frame(release.Get())));
  const int iReleaseFrames = FramesUntil([&] { return Sound()->GetRefCount() == iHeld - 1; });
  for (int f = 0; f < kPhase; ++f) Frame();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());

  const std::vector<double> s = TakeLeftChannel("heard.wav");
  const int iEdit = kPhase + iEditFrames;  // the first buffer rendered after the edit ran
  const int iRelease = iEdit + kPhase + iReleaseFrames;
  ASSERT_GE(s.size(), (size_t)(iRelease + kPhase) * m_uFrame);
  const double before = LevelDB(s, kPhase - 1, kHz, kRate);
  ASSERT_GT(before, -40.0) << "the tone is heard before the edit";
  for (int f = 2; f < kPhase - 1; ++f) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(before, LevelDB(s, f, kHz, kRate), 0.05);
  }
  // Two buffers to take the change, then the level the sent volume gives, before and after release.
  const double expected = before + (kSentDB - kBankDB);
  for (int f = iEdit + 2; f < iRelease + kPhase; ++f) {
    SCOPED_TRACE(::testing::Message() << "buffer " << f << (f >= iRelease ? " (released)" : ""));
    EXPECT_NEAR(expected, LevelDB(s, f, kHz, kRate), 0.05);
  }
  EXPECT_FLOAT_EQ(kSentDB, Sound()->GetAuthoredProp(VxPropID_Volume).fValue);
}

}  // namespace
}  // namespace vxtest
