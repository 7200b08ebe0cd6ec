// What is aimed at an actor-mixer reaches the sounds below it, end to end and offline: one posted
// event plays three constant mono media from a writer bank, two of them through an actor-mixer.
// A second event stops the actor-mixer: the captured left channel holds the sum of the three
// levels through the mono-on-stereo pan law before the stop, and only the third sound's after.
// A live volume change on the actor-mixer scales its two sounds and leaves the third.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "lower/VxLEngine.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbActorMixerWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

// The engine renders offline, one buffer per RenderAudio, game object 42 registered.
class ActorMixerStop : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kMixer = 500, kPlayEvent = 1, kStopEvent = 2, kStop = 20;
  static constexpr VxUniqueID kSounds[3] = {100, 101, 102};  // the last is not under the mixer
  static constexpr std::int16_t kLevels[3] = {8000, 4000, 2000};

  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver<StreamMgrScope>::SetUp();
  }
  void TearDown() override {
    OfflineEngineTestOver<StreamMgrScope>::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void LoadBank() {
    vxbank::BankWriter w(7);
    std::vector<std::uint32_t> plays;
    for (int i = 0; i < 3; ++i) {
      vxbank::VxmPcm m;
      m.channels = 1;
      m.sampleRate = 48000;
      m.data = vxbank::PcmSamples(std::vector<std::int16_t>(3 * 48000, kLevels[i]));
      const vxbank::Bytes media = vxbank::WritePcmVxm(m);
      w.Media(1000 + i, media);
      vxbank::SourceRecord src;
      src.sourceID = 1000 + i;
      src.inMemorySize = (std::uint32_t)media.size();
      vxbank::NodeBaseRecipe node;
      if (i < 2) node.parent = kMixer;  // not loaded yet: the mixer's list attaches them
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSounds[i], src, vxbank::NodeBase(node)));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10 + i, 0x0403, kSounds[i]));
      plays.push_back(10 + i);
    }
    vxbank::ActorMixerRecipe mixer;
    mixer.id = kMixer;
    mixer.children = {kSounds[1], kSounds[0]};
    w.Record(vxbank::Hirc_ActorMixer, vxbank::ActorMixerRecord(mixer));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kStop, 0x0103, kMixer));  // stop, on the event's object
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kPlayEvent, plays));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kStopEvent, {kStop}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 uBankID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBankID));
  }
  // What the capture holds for voices of these levels: mono on stereo is √½ a side, then 16 bits.
  static double Captured(double in_fLevel) { return std::trunc(in_fLevel / 32768.0 * std::sqrt(0.5) * 32767.0); }

  MemoryCaptureWriterFactory m_capture;
};

constexpr VxUniqueID ActorMixerStop::kSounds[3];
constexpr std::int16_t ActorMixerStop::kLevels[3];

TEST_F(ActorMixerStop, AStopOnTheActorMixerSilencesItsSoundsAndLeavesTheOthers) {
  LoadBank();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("mixer.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kPlayEvent, kObj, 0, nullptr, nullptr));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kStopEvent, kObj, 0, nullptr, nullptr));
  const int kAfter = 6;
  for (int i = 0; i < kAfter; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  ASSERT_EQ(1u, m_capture.m_files.files.count("mixer.wav"));
  const std::vector<std::int16_t> left = WavLeftChannel(m_capture.m_files.files["mixer.wav"]);
  ASSERT_GE(left.size(), (size_t)(4 + kAfter) * m_uFrame);

  const double fAll = Captured(kLevels[0] + kLevels[1] + kLevels[2]);
  const double fThird = Captured(kLevels[2]);
  // Before the stop: a whole buffer with the three voices.
  size_t f0 = 0;
  while (f0 < left.size() && left[f0] == 0) ++f0;
  ASSERT_LT(f0 + 2 * m_uFrame, left.size());
  for (size_t f = f0 + 1; f < f0 + m_uFrame; ++f) ASSERT_NEAR(fAll, left[f], 2.0) << f;
  // The last two buffers: the third sound alone.
  for (size_t f = left.size() - 2 * m_uFrame; f < left.size(); ++f) ASSERT_NEAR(fThird, left[f], 2.0) << f;
}

TEST_F(ActorMixerStop, ALiveVolumeChangeOnTheActorMixerReachesItsPlayingSounds) {
  LoadBank();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("volume.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kPlayEvent, kObj, 0, nullptr, nullptr));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  CVxParameterNodeBase* pMixer = CVxParameterNodeBase::GetNodePtrAndAddRef(kMixer, CVxParameterNodeBase::NodeType_Audio);
  ASSERT_NE(nullptr, pMixer);
  ASSERT_EQ(VX_Success, pMixer->SetVxProp(VxPropID_Volume, -6.f, 0.f, 0.f));  // offline: this thread runs the passes
  pMixer->Release();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<std::int16_t> left = WavLeftChannel(m_capture.m_files.files["volume.wav"]);
  ASSERT_GE(left.size(), (size_t)2 * m_uFrame);
  const double fGain = std::pow(10.0, -6.0 / 20.0);
  const double fExpected = Captured((kLevels[0] + kLevels[1]) * fGain + kLevels[2]);
  // The engine turns dB into gain with its fast power of ten (within 0.25 % of the exact one):
  // the two scaled voices may be off by that much, plus the 16-bit rounding.
  const double fTolerance = Captured((kLevels[0] + kLevels[1]) * fGain) * 0.0025 + 2.0;
  for (size_t f = left.size() - m_uFrame; f < left.size(); ++f) ASSERT_NEAR(fExpected, left[f], fTolerance) << f;
}

}  // namespace
}  // namespace vxtest
