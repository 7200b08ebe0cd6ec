// The built-in sine source heard through a voice: a bank from our writer names it by its plug-in
// ID with a parameter block, an event plays it, and the offline capture shows the tone at the
// level of the same sine played from PCM media, at its frequency, for its one second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bus/VxEffectsMgr.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "plugins/effects/VxBuiltInEffects.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/StreamTestSupport.h"
#include "support/ToneBank.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {
namespace {

constexpr double kHz = 440.0;
constexpr VxUInt32 kRate = 48000;

// Event 10 plays the half-scale PCM sine (looping), event 11 the built-in sine source at −6.02 dB
// (0.5) for one second, once.
vxbank::Bytes SineBank() {
  vxbank::BankWriter w(83);
  vxbank::Bytes pcm = ToneMedia(kHz, 1.0);
  w.Media(501, pcm);
  vxbank::NodeBaseRecipe looping;
  looping.props.push_back(vxbank::PropRecipe{VxPropID_Loop, 0, true, 0});
  vxbank::SourceRecord media;
  media.sourceID = 501;
  media.inMemorySize = (std::uint32_t)pcm.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(100, media, vxbank::NodeBase(looping)));
  const std::uint32_t plugin = CVxEffectsMgr::GetMergedID(VxPluginTypeSource, 0, VX_PLUGINID_SINE);
  vxbank::SourceRecord src;
  src.pluginID = plugin;
  src.sourceID = 901;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(101, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  vxbank::FxRecordRecipe fx;
  fx.id = 901;
  fx.pluginID = plugin;
  const float block[3] = {(float)kHz, -6.0206f, 1.0f};
  const std::uint32_t mask = VX_SPEAKER_FRONT_CENTER;
  fx.block.resize(16);
  std::memcpy(fx.block.data(), block, 12);
  std::memcpy(fx.block.data() + 12, &mask, 4);
  w.Record(vxbank::Hirc_FxCustom, vxbank::FxRecord(fx));
  for (std::uint32_t i = 0; i < 2; ++i) {
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(20 + i, 0x0403, 100 + i));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(10 + i, {20 + i}));
  }
  return w.Build();
}

class SineSourceVoice : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    m_bank = SineBank();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }
  void TearDown() override {
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    CVxOutputMgr::StopOutputCapture();
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  // The capture's left channel after in_buffers buffers of the event, in [-1, 1).
  std::vector<double> Play(VxUniqueID in_event, VxUInt32 in_buffers) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("sine.wav"));
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(in_event, 42));
    for (VxUInt32 i = 0; i < in_buffers; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["sine.wav"])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    return out;
  }

  MemoryCaptureWriterFactory m_capture;
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
};

TEST_F(SineSourceVoice, TheSineSourcePlaysItsToneAtItsLevelForOneSecondThenEnds) {
  const VxUInt32 uBuffers = (3 * kRate / 2) / m_uFrame;  // 1.5 s
  const std::vector<double> ref = Play(10, uBuffers);
  const std::vector<double> s = Play(11, uBuffers);
  ASSERT_GE(ref.size(), (size_t)kRate);
  ASSERT_GE(s.size(), (size_t)(5 * kRate / 4));
  // The level over whole buffers well inside the second, against the media's.
  const size_t a = 4 * m_uFrame, b = a + 32 * m_uFrame;
  const double refAmp = 2.0 * std::sqrt(GoertzelPower(ref, a, b, kHz, kRate));
  const double amp = 2.0 * std::sqrt(GoertzelPower(s, a, b, kHz, kRate));
  ASSERT_GT(refAmp, 0.05);
  EXPECT_NEAR(20 * std::log10(refAmp), 20 * std::log10(amp), 0.1);
  // The frequency from the zero crossings of the heard second.
  double first = -1, last = -1;
  int n = 0;
  size_t lastNonZero = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] != 0.0) lastNonZero = i;
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++n;
    }
  }
  ASSERT_GT(n, 400);
  EXPECT_NEAR(kHz, (n - 1) * (double)kRate / (last - first), kHz * 1e-4);
  // Heard for its second (the voice starts within the first buffer), silent after.
  EXPECT_GE(lastNonZero, (size_t)kRate - m_uFrame);
  EXPECT_LE(lastNonZero, (size_t)kRate + 2 * m_uFrame);
}

}  // namespace
}  // namespace vxtest
