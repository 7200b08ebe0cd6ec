// A sound designer's bus effect driven by a game parameter, heard end to end: a looping tone plays
// into a bus whose effect slot holds a gain share set (the chain tests' in-place gain); the gain's property follows the game
// parameter "Drive" through a curve (1 at 0, 0.25 at 100, linear). The bank is written by the bank
// writer, the tone posted through PostEvent, Drive set through SetRTPCValue, and the tone's level
// in the offline capture is compared with the curve's value, computed here.
#include "LoopingToneRenderTest.h"

#include "BusEffectPlugins.h"

#include <cmath>
#include <vector>

#include "bus/VxEffectsMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxPostEvent.h"
#include "vxbank/VxbFxWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6400, kBus = 6401, kGainShareSet = 6410;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kHz = 750.0;  // whole periods in a 1024-sample buffer

// The gain at a value of Drive: the curve's linear segment.
double CurveGain(double in_drive) { return 1.0 - 0.75 * in_drive / 100.0; }

vxbank::Bytes InitBank() {
  vxbank::BusRecipe bus;
  bus.id = kBus;
  bus.parent = kMaster;
  bus.fx.slots.push_back({0, kGainShareSet, 2});  // slot 0: the share set
  return SystemInitBank(kMaster, {bus});
}

vxbank::Bytes EffectsBank() {
  vxbank::BankWriter w(vxbank::IdOf("Effects"));
  vxbank::FxRecordRecipe fx;
  fx.id = kGainShareSet;
  fx.pluginID = bustest::MergedID(bustest::kGainID);  // the chain tests' gain, unity until driven
  vxbank::RtpcCurveRecipe curve;
  curve.syncID = vxbank::IdOf("Drive");
  curve.accum = 1;  // exclusive
  curve.paramID = 0;
  curve.curveID = 1;
  curve.points = {{0.f, 1.f, 4}, {100.f, 0.25f, 4}};
  fx.curves.push_back(curve);
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  return w.Build();
}

class BusEffectRtpcRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    bustest::RegisterChainTestPlugins();
    Load(InitBank());
    Load(EffectsBank());
    Load(LoopingToneBank("Tone", kBus, {{kHz, -6.0f}}, 24.0 * 1024 / kRate));
  }
};

}  // namespace

TEST_F(BusEffectRtpcRender, TheBusGainFollowsTheGameParameterByTheCurvesValue) {
  constexpr int kPhase = 6;
  const std::vector<double> drives = {0.0, 50.0, 100.0, 20.0};
  const std::vector<double> s = RenderParameterPhases("Drive", drives, kPhase, 950, kObj);
  ASSERT_GE(s.size(), (size_t)4 * kPhase * m_uFrame);
  // The tone at unity gain: the settled last buffer of the first phase.
  const double ref = LevelDB(s, kPhase - 1, kHz, kRate);
  ASSERT_GT(ref, -30.0);
  for (int ph = 1; ph < 4; ++ph)
    for (int f = ph * kPhase + 2; f < (ph + 1) * kPhase; ++f) {  // two buffers to take the change
      SCOPED_TRACE(::testing::Message() << "Drive " << drives[ph] << ", buffer " << f);
      EXPECT_NEAR(ref + 20.0 * std::log10(CurveGain(drives[ph])), LevelDB(s, f, kHz, kRate), 0.1);
    }
}

}  // namespace vxtest
