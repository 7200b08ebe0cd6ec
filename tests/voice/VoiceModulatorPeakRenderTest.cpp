// A voice's level estimate counts the peaks of the modulators on its volume, heard through the
// whole engine offline: a looping tone whose volume follows an envelope (20 ms attack, 100 ms
// decay to a sustain of 0, which the volume curve maps to -200 dB). Once the envelope has decayed,
// the voice's estimate is far below the volume threshold, and a voice set to be killed below the
// threshold ends; one set to continue plays on (silent). Before that, the voice is heard from its
// first buffer: the estimate of the attack's frame is the envelope's peak in it, not its start.
#include <cmath>
#include <vector>

#include "lower/LoopingToneRenderTest.h"
#include "modulators/VxModulator.h"
#include "playback/VxPBI.h"
#include "events/VxURenderer.h"
#include "vxbank/VxbModulatorWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 7200, kBus = 7201, kMod = 7250, kSound = 7260, kMedia = 7261, kAction = 7262,
                        kEvent = 7263;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kHz = 750.0;        // whole periods in a 1024-sample buffer

vxbank::PropRecipe F(VxUInt8 id, float v) { return vxbank::PropRecipe{id, v, false, 0}; }

vxbank::Bytes EnvelopeToneBank(std::uint8_t in_eBelowThreshold) {
  vxbank::BankWriter w(vxbank::IdOf("PeakTone"));
  vxbank::ModulatorRecipe env;
  env.id = kMod;
  env.props = {F(VxModulatorPropID_EnvAttackTime, 0.02f), F(VxModulatorPropID_EnvAttackCurve, 50.f),
               F(VxModulatorPropID_EnvDecayTime, 0.1f), F(VxModulatorPropID_EnvSustainLevel, 0.f)};
  w.Record(vxbank::Hirc_EnvelopeModulator, vxbank::ModulatorRecord(env));
  const vxbank::SourceRecord src = ToneSource(w, kMedia, kHz, 24.0 * 1024 / kRate);
  vxbank::NodeBaseRecipe node = LoopingNode(kBus);
  node.adv.belowThreshold = in_eBelowThreshold;
  node.curves.push_back(ModulatorCurve(kMod, VxPropID_Volume));
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  return w.Build();
}

class VoiceModulatorPeak : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    LoadInitWithBus(kMaster, kBus);
  }
  static bool VoicePlays() {
    for (CVxPBI* p = CVxURenderer::FirstContext(); p; p = p->pNextItem)
      if (p->GetSoundID() == kSound) return true;
    return false;
  }
};

}  // namespace

TEST_F(VoiceModulatorPeak, AVoiceWhoseVolumeEnvelopeDecayedToSilenceIsBelowTheThresholdAndEndsWhenSetToBeKilled) {
  ASSERT_EQ(kRate, VxAudioLibSettings::g_pipelineCoreFrequency);
  const struct {
    std::uint8_t eBelow;  // 0 continue to play, 1 kill the voice
    bool bPlaysAfterDecay;
  } cases[] = {{1, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "below-threshold behaviour " << (int)c.eBelow);
    Load(EnvelopeToneBank(c.eBelow));
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("peak.wav"));
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
    // The envelope has decayed to 0 within half a second (24 buffers).
    constexpr int kFrames = 24;
    for (int f = 0; f < kFrames; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(c.bPlaysAfterDecay, VoicePlays());
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    const std::vector<double> s = TakeLeftChannel("peak.wav");
    ASSERT_GE(s.size(), (size_t)kFrames * m_uFrame);
    // The voice is heard from its first buffer, where the attack starts from silence (the frame's
    // estimate is the envelope's peak in it, not its start value).
    int first = -1;
    for (int b = 0; b < kFrames && first < 0; ++b)
      if (LevelDB(s, b, kHz, kRate) > -40.0) first = b;
    ASSERT_GE(first, 0) << "the voice was never heard";
    EXPECT_EQ(0, first);
    EXPECT_GT(LevelDB(s, 0, kHz, kRate), -30.0);
    // Long decayed: silent either way.
    EXPECT_LT(LevelDB(s, kFrames - 1, kHz, kRate), -90.0);
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    VX::SoundEngine::UnloadBank(m_banks.front(), nullptr);
    m_banks.erase(m_banks.begin());
    VX::SoundEngine::RenderAudio();
  }
}

}  // namespace vxtest
