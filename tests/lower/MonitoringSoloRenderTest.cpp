// The authoring tool soloing and muting game objects, heard end to end: two looping tones from a
// bank written by the bank writer, each posted on its own game object and captured offline. The
// level of each tone is measured by its frequency in every buffer, against the buffers before the
// change.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameobjects/VxRegistryMgr.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/StreamTestSupport.h"
#include "support/ToneBank.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBusWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6300, kBus = 6301;
constexpr std::uint32_t kSystemSink = 0x00AE0007;
constexpr VxGameObjectID kObjA = 42, kObjB = 43;
// Whole periods in a 1024-sample buffer: one tone leaks nothing into the other's measure.
const double kHz[] = {375.0, 750.0};

vxbank::Bytes InitBank() {
  vxbank::BankWriter w(vxbank::IdOf("Init"));
  vxbank::FxRecordSpec device;
  device.id = vxbank::IdOf("System");
  device.pluginID = kSystemSink;
  w.Record(vxbank::Hirc_AudioDevice, vxbank::AudioDeviceRecord(device, vxbank::FxSlotListSpec()));
  vxbank::BusSpec master;
  master.id = kMaster;
  master.deviceShareSet = device.id;
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(master));
  vxbank::BusSpec bus;
  bus.id = kBus;
  bus.parent = kMaster;
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(bus));
  w.Settings(vxbank::GlobalSettings());
  w.Platform("iOS");
  return w.Build();
}

// Two looping tones at -12 dB into the bus, each played by its event (950, 951).
vxbank::Bytes GameBank() {
  vxbank::BankWriter w(vxbank::IdOf("Solo"));
  for (int t = 0; t < 2; ++t) {
    const std::uint32_t media = 700 + t, sound = 800 + t, action = 900 + t;
    const vxbank::Bytes m = ToneMedia(kHz[t], 24.0 * 1024 / kRate);
    w.Media(media, m);
    vxbank::SourceRecord src;
    src.sourceID = media;
    src.inMemorySize = (std::uint32_t)m.size();
    vxbank::NodeBaseSpec node;
    node.outputBus = kBus;
    node.props.push_back({VxPropID_Volume, -12.0f});
    vxbank::PropSpec loop;
    loop.id = 84;  // loop count: 0 for ever
    loop.isInt = true;
    node.props.push_back(loop);
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(sound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(action, 0x0403, sound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(950 + t, {action}));
  }
  return w.Build();
}

class MonitoringSoloRender : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObjB));
    for (const vxbank::Bytes& b : {InitBank(), GameBank()}) {
      m_data.push_back(b);
      VxBankID id = 0;
      ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_data.back().data(), (VxUInt32)m_data.back().size(), id));
      m_banks.insert(m_banks.begin(), id);
    }
  }
  void TearDown() override {
    CVxRegistryMgr::ResetMonitoringMuteSolo();
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    for (VxBankID id : m_banks) VX::SoundEngine::UnloadBank(id, nullptr);
    for (int i = 0; i < 2; ++i) VX::SoundEngine::RenderAudio();
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  // Each tone's amplitude in dB in every buffer of the capture.
  std::vector<std::vector<double>> Levels(const std::vector<double>& in_s, int in_frames) const {
    std::vector<std::vector<double>> out(2);
    for (int t = 0; t < 2; ++t)
      for (int f = 0; f < in_frames; ++f) {
        const double p = GoertzelPower(in_s, (size_t)f * m_uFrame, (size_t)(f + 1) * m_uFrame, kHz[t], kRate);
        out[t].push_back(10.0 * std::log10(4.0 * p + 1e-30));
      }
    return out;
  }

  MemoryCaptureWriterFactory m_capture;
  std::vector<vxbank::Bytes> m_data;
  std::vector<VxBankID> m_banks;
};

TEST_F(MonitoringSoloRender, ASoloedObjectIsHeardAloneAndAMutedOneIsSilencedUntilCleared) {
  // Phases of 8 buffers: both heard; A soloed; solo cleared; B muted; mute cleared.
  constexpr int kPhase = 8, kPhases = 5;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("solo.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(950, kObjA));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(951, kObjB));
  for (int f = 0; f < kPhase * kPhases; ++f) {
    if (f == kPhase) ASSERT_EQ(VX_Success, g_pRegistryMgr->MonitoringSoloGameObj(kObjA, true, true));
    if (f == 2 * kPhase) ASSERT_EQ(VX_Success, g_pRegistryMgr->MonitoringSoloGameObj(kObjA, false, true));
    if (f == 3 * kPhase) ASSERT_EQ(VX_Success, g_pRegistryMgr->MonitoringMuteGameObj(kObjB, true, true));
    if (f == 4 * kPhase) g_pRegistryMgr->ClearSoloMuteGameObj(kObjB);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  std::vector<double> s;
  for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["solo.wav"])) s.push_back(v / 32768.0);
  ASSERT_GE(s.size(), (size_t)kPhase * kPhases * m_uFrame);
  const auto level = Levels(s, kPhase * kPhases);

  // The level of each tone while both play, from the settled buffers of the first phase.
  const double ref[2] = {level[0][kPhase - 1], level[1][kPhase - 1]};
  for (int t = 0; t < 2; ++t) ASSERT_GT(ref[t], -40.0) << "tone " << t << " is heard at first";
  // heard[phase][tone]: whether the tone plays at its reference level (else silent).
  const bool heard[kPhases][2] = {{true, true}, {true, false}, {true, true}, {true, false}, {true, true}};
  for (int ph = 0; ph < kPhases; ++ph)
    for (int f = ph * kPhase + 2; f < (ph + 1) * kPhase; ++f)  // two buffers to take the change
      for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(::testing::Message() << "phase " << ph << " buffer " << f << " tone " << t);
        if (heard[ph][t])
          EXPECT_NEAR(ref[t], level[t][f], 0.1);
        else
          EXPECT_LT(level[t][f], ref[t] - 90.0);
      }
}

}  // namespace
}  // namespace vxtest
