// The built-in gain as a sound designer's bus effect, heard end to end: a looping tone plays into
// a bus whose effect slot holds a gain share set written by the bank writer (the gain's packed
// block from its named fields, its full-band gain driven by the game parameter "Cut" through a curve from 0 dB at 0 to
// −18 dB at 100). The tone's level in the offline capture follows the curve's decibels.
#include "lower/LoopingToneRenderTest.h"

#include <cmath>
#include <vector>

#include "vxbank/VxbEffectBlocks.h"
#include "vxbank/VxbFxWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6500, kBus = 6501, kGainShareSet = 6510;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kHz = 750.0;        // whole periods in a 1024-sample buffer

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
  fx.pluginID = vxbank::BuiltInEffectPluginID("gain");
  fx.block = vxbank::BuiltInEffectBlock("gain", {{"fullbandGain", 0.0}});
  vxbank::RtpcCurveRecipe curve;
  curve.syncID = vxbank::IdOf("Cut");
  curve.accum = 1;  // exclusive
  curve.paramID = 0;  // the full-band gain
  curve.curveID = 1;
  curve.points = {{0.f, 0.f, 4}, {100.f, -18.f, 4}};
  fx.curves.push_back(curve);
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  return w.Build();
}

class GainBusEffectRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    Load(InitBank());
    Load(EffectsBank());
    Load(LoopingToneBank("Tone", kBus, {{kHz, -6.0f}}, 24.0 * 1024 / kRate));
  }
};

}  // namespace

TEST_F(GainBusEffectRender, TheBusToneFollowsTheGainsDecibels) {
  constexpr int kPhase = 6;
  const std::vector<double> cuts = {0.0, 50.0, 100.0, 20.0};
  const std::vector<double> s = RenderParameterPhases("Cut", cuts, kPhase, 950, kObj);
  ASSERT_GE(s.size(), (size_t)4 * kPhase * m_uFrame);
  const double ref = LevelDB(s, kPhase - 1, kHz, kRate);  // the tone at 0 dB, settled
  ASSERT_GT(ref, -30.0);
  for (int ph = 1; ph < 4; ++ph)
    for (int f = ph * kPhase + 2; f < (ph + 1) * kPhase; ++f) {  // two buffers to take the change
      SCOPED_TRACE(::testing::Message() << "Cut " << cuts[ph] << ", buffer " << f);
      EXPECT_NEAR(ref - 18.0 * cuts[ph] / 100.0, LevelDB(s, f, kHz, kRate), 0.1);
    }
}

}  // namespace vxtest
