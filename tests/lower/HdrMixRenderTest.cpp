// High-dynamic-range mixing heard end to end: a sound designer's HDR bus (threshold -12 dB, ratio
// 4, release 0.5 s in dB) with two looping tones at -6 dB and -30 dB, from banks written by the
// bank writer, posted through PostEvent and captured offline. The window and each voice's gain
// are computed here from the bus's formulas; the levels heard are measured by their frequencies
// against a run with the same bus not in HDR.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gamesync/VxGameSyncQuery.h"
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
constexpr std::uint32_t kMaster = 6100, kHdr = 6101, kParam = 6200;
constexpr std::uint32_t kSystemSink = 0x00AE0007;
// Whole periods in 512 and 1024 samples: one tone leaks nothing into the other's measure.
const std::vector<double> kHz = {375.0, 750.0};
constexpr double kThreshold = -12.0, kRatio = 4.0, kRelease = 0.5;
const double kVolume[] = {-6.0, -30.0};

// The Init bank: the system device, the master bus and under it the bus, HDR or not, whose top
// goes to kParam (published range -100 to 200).
vxbank::Bytes InitBank(bool in_bHdr) {
  vxbank::BankWriter w(vxbank::IdOf("Init"));
  vxbank::FxRecordSpec device;
  device.id = vxbank::IdOf("System");
  device.pluginID = kSystemSink;
  w.Record(vxbank::Hirc_AudioDevice, vxbank::AudioDeviceRecord(device, vxbank::FxSlotListSpec()));
  vxbank::BusSpec master;
  master.id = kMaster;
  master.deviceShareSet = device.id;
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(master));
  vxbank::BusSpec hdr;
  hdr.id = kHdr;
  hdr.parent = kMaster;
  hdr.hdr = in_bHdr ? (1 | 2) : 0;  // an HDR bus, its release in dB
  hdr.props = {{VxPropID_HdrThreshold, (float)kThreshold},
               {VxPropID_HdrRatio, (float)kRatio},
               {VxPropID_HdrReleaseTime, (float)kRelease},
               {VxPropID_HdrWindowTopMin, -100.0f}};
  vxbank::PropSpec param;
  param.id = VxPropID_HdrWindowTopGameParam;
  param.isInt = true;
  param.intValue = (std::int32_t)kParam;
  hdr.props.push_back(param);
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(hdr));
  w.Settings(vxbank::GlobalSettings());
  w.Platform("iOS");
  return w.Build();
}

// Two looping tones routed to the bus, at their volumes, each played by its event.
vxbank::Bytes GameBank() {
  vxbank::BankWriter w(vxbank::IdOf("Hdr"));
  for (int t = 0; t < 2; ++t) {
    const std::uint32_t media = 700 + t, sound = 800 + t, action = 900 + t;
    const vxbank::Bytes m = ToneMedia(kHz[t], 24.0 * 1024 / kRate);
    w.Media(media, m);
    vxbank::SourceRecord src;
    src.sourceID = media;
    src.inMemorySize = (std::uint32_t)m.size();
    vxbank::NodeBaseSpec node;
    node.outputBus = kHdr;
    node.props.push_back({VxPropID_Volume, (float)kVolume[t]});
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

class HdrMixRender : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
  }
  void TearDown() override {
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    for (VxBankID id : m_banks) VX::SoundEngine::UnloadBank(id, nullptr);
    for (int i = 0; i < 2; ++i) VX::SoundEngine::RenderAudio();
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void Load(const vxbank::Bytes& in_bank) {
    m_data.push_back(in_bank);
    VxBankID id = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_data.back().data(), (VxUInt32)m_data.back().size(), id));
    m_banks.insert(m_banks.begin(), id);
  }
  // Plays both tones for in_frames buffers, stopping the loud one after in_stopAfter buffers
  // (never when negative); the left channel of the capture, and the published global top after
  // each buffer.
  std::vector<double> Run(int in_frames, int in_stopAfter, std::vector<double>* out_pTops) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("hdr.wav"));
    const VxPlayingID loud = VX::SoundEngine::PostEvent(950, 42);
    EXPECT_NE(0u, loud);
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(951, 42));
    for (int f = 0; f < in_frames; ++f) {
      if (f == in_stopAfter) VX::SoundEngine::StopPlayingID(loud);
      EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      if (out_pTops) {
        VX::SoundEngine::Query::RTPCValue_type type = VX::SoundEngine::Query::RTPCValue_Global;
        VxReal32 fTop = 0.0f;
        VX::SoundEngine::Query::GetRTPCValue(kParam, VX_INVALID_GAME_OBJECT, 0, fTop, type);
        out_pTops->push_back(fTop);
      }
    }
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["hdr.wav"])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    return out;
  }
  // The tone's amplitude in one buffer of the capture, in dB.
  double LevelDB(const std::vector<double>& in_s, int in_buffer, int in_tone) const {
    const double p = GoertzelPower(in_s, (size_t)in_buffer * m_uFrame, (size_t)(in_buffer + 1) * m_uFrame, kHz[in_tone], kRate);
    return 10.0 * std::log10(4.0 * p);
  }

  MemoryCaptureWriterFactory m_capture;
  std::vector<vxbank::Bytes> m_data;
  std::vector<VxBankID> m_banks;
};

TEST_F(HdrMixRender, TheLoudVoiceSetsTheWindowAndTheQuietOneRecoversAlongTheRelease) {
  constexpr int kFrames = 40, kStop = 16;
  // The reference: the same voices through the same bus, not in HDR.
  Load(InitBank(false));
  Load(GameBank());
  const std::vector<double> ref = Run(kFrames, -1, nullptr);
  for (VxBankID id : m_banks) ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(id, nullptr));
  m_banks.clear();
  VX::SoundEngine::RenderAudio();
  Load(InitBank(true));
  Load(GameBank());
  std::vector<double> tops;
  const std::vector<double> hdr = Run(kFrames, kStop, &tops);
  ASSERT_GE(hdr.size(), (size_t)kFrames * m_uFrame);

  // While both play: the loud voice is 6 dB over the threshold, so the window's top is
  // -12 + (1 - 1/4) x 6 = -7.5 dB, and every voice is raised by 0 - (-7.5) dB.
  const double kTop = kThreshold + (1.0 - 1.0 / kRatio) * (kVolume[0] - kThreshold);
  for (int f = 4; f < kStop - 1; ++f) {
    SCOPED_TRACE(f);
    // The voice's level reaches the bus through the engine's fast dB conversion (about 0.01 dB
    // from the exact logarithm).
    EXPECT_NEAR(kTop, tops[f], 0.02);
    for (int t = 0; t < 2; ++t) EXPECT_NEAR(-kTop, LevelDB(hdr, f, t) - LevelDB(ref, f, t), 0.1) << "tone " << t;
  }

  // Once the loud voice has stopped pushing, the window releases toward the threshold by the
  // per-frame coefficient; the quiet voice's gain follows it.
  int first = -1;
  for (int f = kStop; f < kFrames && first < 0; ++f)
    if (tops[f] < tops[kStop - 1] - 1e-3) first = f;
  ASSERT_GE(first, kStop);
  ASSERT_LE(first, kStop + 2);
  const double c = std::exp(-(double)m_uFrame / (kRate * kRelease));
  double expected = tops[first - 1];
  std::vector<double> gain(kFrames, -kTop);
  for (int f = first; f < kFrames; ++f) {
    expected = c * expected + (1.0 - c) * kThreshold;
    ASSERT_NEAR(expected, tops[f], 2e-3) << "frame " << f;
    gain[f] = -expected;
  }
  EXPECT_GT(tops[kFrames - 1] - kThreshold, 0.5) << "still releasing at the end: the run shows the curve";
  // A buffer ramps from the last frame's gain to this one's: its level is their linear mean.
  for (int f = first + 1; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const double meanDB = 20.0 * std::log10(0.5 * (std::pow(10.0, gain[f - 1] / 20.0) + std::pow(10.0, gain[f] / 20.0)));
    EXPECT_NEAR(meanDB, LevelDB(hdr, f, 1) - LevelDB(ref, f, 1), 0.1);
  }
}

}  // namespace
}  // namespace vxtest
