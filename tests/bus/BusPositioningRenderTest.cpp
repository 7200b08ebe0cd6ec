// Live positioning edits on a bus heard through the whole engine offline: a looping mono tone
// plays into a stereo mixing bus under the master; the bus's pan is edited between frames (as the
// authoring connection's proxy does, under the global lock), and the bus's instance in the lower
// engine pans its output by the balance law, computed here. An edit that makes the bus read its
// positioning again starts its modulators again for that instance.
#include <cmath>
#include <vector>

#include "bus/VxBus.h"
#include "jobs/VxGlobalLock.h"
#include "lower/LoopingToneRenderTest.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/StereoToneMeter.h"
#include "vxbank/VxbModulatorWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 7100, kBus = 7101, kMod = 7150;
constexpr std::uint32_t kEvent = 950;  // the tone bank's first event
constexpr VxGameObjectID kObj = 42;    // registered by the engine fixture
constexpr double kHz = 750.0;          // whole periods in a 1024-sample buffer
// A standard stereo configuration, serialised: channels | type << 8 | mask << 12.
constexpr std::uint32_t kStereo = 2u | 1u << 8 | 0x3u << 12;

vxbank::PropRecipe F(VxUInt8 id, float v) { return vxbank::PropRecipe{id, v, false, 0}; }

// The balance law of a stereo bus panned into a stereo parent: with x = (pan / 100 + 1) / 2 the
// left channel keeps sqrt(2 (1 - x)) of its level and the right sqrt(2 x) (constant power, unity
// at the centre). The left/right balance in dB of a centred source.
double BalanceDBAtPan(double in_pan) {
  const double x = std::fmin(1.0, std::fmax(0.0, 0.5 * in_pan / 100.0 + 0.5));
  return 20.0 * std::log10(std::sqrt(1.0 - x) / std::sqrt(x));
}

class BusPositioningRender : public LoopingToneRenderTest {
 protected:
  // The bus mixes (a channel configuration of its own); with in_bEnvelope its bus volume follows
  // envelope kMod from silence to 0 dB.
  void LoadBanks(bool in_bEnvelope) {
    vxbank::BusRecipe bus;
    bus.id = kBus;
    bus.parent = kMaster;
    bus.channelConfig = kStereo;
    bus.positioning.flags = 1u | 1u << 2;  // its own positioning: balance-fade panning
    if (in_bEnvelope) {
      bus.curves.push_back(ModulatorCurve(kMod, VxPropID_BusVolume));
      vxbank::ModulatorRecipe env;
      env.id = kMod;
      // 100 ms linear attack, then held at 1.
      env.props = {F(VxModulatorPropID_EnvAttackTime, 0.1f), F(VxModulatorPropID_EnvAttackCurve, 50.f),
                   F(VxModulatorPropID_EnvDecayTime, 1.f), F(VxModulatorPropID_EnvSustainLevel, 100.f)};
      vxbank::BankWriter w(vxbank::IdOf("BusEnvelope"));
      w.Record(vxbank::Hirc_EnvelopeModulator, vxbank::ModulatorRecord(env));
      Load(SystemInitBank(kMaster, {bus}));
      Load(w.Build());
    } else {
      Load(SystemInitBank(kMaster, {bus}));
    }
    Load(LoopingToneBank("BusPositioning", kBus, {{kHz, -6.0f}}, 24.0 * 1024 / kRate));
  }
  CVxBus* Bus(VxUniqueID in_id) {
    CVxIndexable* p = g_pIndex->GetBusses().AddRefIndexable(in_id);
    if (p) p->Release();
    return static_cast<CVxBus*>(p);
  }
  // A property edit as the authoring connection's node proxy makes it (the bus's run-time form
  // of the name takes a game object).
  static VXRESULT Edit(CVxParameterNodeBase* in_pNode, VxUInt32 in_eProp, VxReal32 in_fValue) {
    return in_pNode->SetVxProp(in_eProp, in_fValue, 0.f, 0.f);
  }
  // Renders in_frames buffers into the running capture.
  void Frames(int in_frames) {
    for (int f = 0; f < in_frames; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  std::vector<std::uint8_t> StopCapture(const char* in_pszFile) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<std::uint8_t> b = m_capture.m_files.files[in_pszFile];
    m_capture.m_files.files.clear();
    return b;
  }
  StereoTone Measure(const std::vector<std::uint8_t>& in_wav, int in_buffer) const {
    return MeasureStereoTone(in_wav, 44, (size_t)in_buffer * m_uFrame, m_uFrame, kHz, kRate);
  }
};

}  // namespace

TEST_F(BusPositioningRender, ALivePanOnAMixingBusPansItsInstanceByTheBalanceLawAndEachEditMovesByItsChange) {
  ASSERT_EQ(kRate, VxAudioLibSettings::g_pipelineCoreFrequency);
  LoadBanks(false);
  CVxBus* pBus = Bus(kBus);
  ASSERT_NE(nullptr, pBus);
  ASSERT_TRUE(pBus->IsMixingBus());
  constexpr int kPhase = 6;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("buspan.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  Frames(kPhase);
  // Each edit sets the authored value; the instance takes the change from the one before, so the
  // last edit's value is where it stands (a wrong accumulation would leave it elsewhere).
  const double pans[] = {50.0, -30.0, 0.0};
  for (double pan : pans) {
    {
      CVxFunctionCritical lock;
      ASSERT_EQ(VX_Success, Edit(pBus, VxPropID_2DPanX, (VxReal32)pan));
    }
    Frames(kPhase);
  }
  const std::vector<std::uint8_t> wav = StopCapture("buspan.wav");
  ASSERT_GE(wav.size(), 44u + (size_t)(4 * kPhase) * m_uFrame * 4);
  // The last buffer of each phase: the pan's ramp ended one buffer after the edit. The total power
  // stays that of the centre (constant-power law).
  const StereoTone centre = Measure(wav, kPhase - 1);
  ASSERT_GT(centre.left, 0.05);
  EXPECT_NEAR(0.0, centre.BalanceDB(), 0.05);
  for (size_t i = 0; i < 3; ++i) {
    const StereoTone t = Measure(wav, (int)(i + 2) * kPhase - 1);
    EXPECT_NEAR(BalanceDBAtPan(pans[i]), t.BalanceDB(), 0.05) << "pan " << pans[i];
    EXPECT_NEAR(centre.LevelDB(1.0), t.LevelDB(1.0), 0.05) << "pan " << pans[i];
  }
}

TEST_F(BusPositioningRender, APanEditOnTheTopLevelBusLeavesTheOutputCentred) {
  LoadBanks(false);
  CVxBus* pMaster = Bus(kMaster);
  ASSERT_NE(nullptr, pMaster);
  ASSERT_TRUE(pMaster->IsTopBus());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("masterpan.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  Frames(4);
  {
    CVxFunctionCritical lock;
    ASSERT_EQ(VX_Success, Edit(pMaster, VxPropID_2DPanX, 80.f));
  }
  Frames(4);
  const std::vector<std::uint8_t> wav = StopCapture("masterpan.wav");
  const StereoTone t = Measure(wav, 7);
  ASSERT_GT(t.left, 0.05);
  EXPECT_NEAR(0.0, t.BalanceDB(), 0.05);
}

TEST_F(BusPositioningRender, AnEditThatMakesThePlayingBusReadItsPositioningAgainStartsItsModulatorsForItsInstance) {
  LoadBanks(true);
  CVxBus* pBus = Bus(kBus);
  ASSERT_NE(nullptr, pBus);
  ASSERT_NE(nullptr, g_pModulatorMgr);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("busenv.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  constexpr int kSteady = 10;
  Frames(kSteady);
  // The envelope was heard: the bus's modulators run for its instance.
  const VxUInt32 uBefore = g_pModulatorMgr->GetProviderTriggerCount();
  Frames(2);
  EXPECT_EQ(uBefore, g_pModulatorMgr->GetProviderTriggerCount()) << "steady frames start nothing";
  {
    CVxFunctionCritical lock;
    pBus->PosSetSpatializationMode(1);
  }
  Frames(2);
  // The one instance of the bus dropped its positioning and refreshed in full: the bus's one
  // modulator curve started again, as its first trigger, from the bus.
  EXPECT_EQ(uBefore + 1, g_pModulatorMgr->GetProviderTriggerCount());
  EXPECT_EQ(pBus, g_pModulatorMgr->GetLastProviderNode());
  EXPECT_EQ(1u, g_pModulatorMgr->GetLastTriggerMode());
  const std::vector<std::uint8_t> wav = StopCapture("busenv.wav");
  EXPECT_LT(Measure(wav, 0).LevelDB(1.0) + 1.0, Measure(wav, kSteady - 1).LevelDB(1.0));
}

}  // namespace vxtest
