// The parametric EQ as a bus effect, heard end to end: a looping tone at 750 Hz plays into a bus
// whose effect slot holds an EQ share set written by the bank writer, band 0 a peak at the
// tone's frequency whose gain the game parameter "Boost" drives from 0 dB at 0 to +12 dB at 100
// (the other bands off). At its centre a peak's gain is its own, so the tone's level in the
// offline capture follows the curve's decibels.
#include "lower/LoopingToneRenderTest.h"

#include <cmath>
#include <vector>

#include "vxbank/VxbEffectBlocks.h"
#include "vxbank/VxbFxWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6600, kBus = 6601, kEQShareSet = 6610;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kHz = 750.0;        // whole periods in a 1024-sample buffer

vxbank::Bytes InitBank() {
  vxbank::BusRecipe bus;
  bus.id = kBus;
  bus.parent = kMaster;
  bus.fx.slots.push_back({0, kEQShareSet, 2});  // slot 0: the share set
  return SystemInitBank(kMaster, {bus});
}

vxbank::Bytes EffectsBank() {
  vxbank::BankWriter w(vxbank::IdOf("Effects"));
  vxbank::FxRecordRecipe fx;
  fx.id = kEQShareSet;
  fx.pluginID = vxbank::BuiltInEffectPluginID("parametricEQ");
  fx.block = vxbank::BuiltInEffectBlock(
      "parametricEQ", {{"band0Kind", 6}, {"band0Frequency", kHz}, {"band0Q", 2}, {"band1On", 0}, {"band2On", 0}});
  vxbank::RtpcCurveRecipe curve;
  curve.syncID = vxbank::IdOf("Boost");
  curve.accum = 1;    // exclusive
  curve.paramID = 1;  // band 0's gain
  curve.curveID = 1;
  curve.points = {{0.f, 0.f, 4}, {100.f, 12.f, 4}};
  fx.curves.push_back(curve);
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  return w.Build();
}

class ParametricEQBusEffectRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    Load(InitBank());
    Load(EffectsBank());
    Load(LoopingToneBank("Tone", kBus, {{kHz, -18.0f}}, 24.0 * 1024 / kRate));
  }
};

}  // namespace

TEST_F(ParametricEQBusEffectRender, TheBusToneFollowsThePeaksDecibels) {
  constexpr int kPhase = 6;
  const std::vector<double> boosts = {0.0, 50.0, 100.0, 25.0};
  const std::vector<double> s = RenderParameterPhases("Boost", boosts, kPhase, 950, kObj);
  ASSERT_GE(s.size(), (size_t)4 * kPhase * m_uFrame);
  const double ref = LevelDB(s, kPhase - 1, kHz, kRate);  // the tone at 0 dB, settled
  ASSERT_GT(ref, -40.0);
  for (int ph = 1; ph < 4; ++ph)
    for (int f = ph * kPhase + 2; f < (ph + 1) * kPhase; ++f) {  // two buffers to take the change
      SCOPED_TRACE(::testing::Message() << "Boost " << boosts[ph] << ", buffer " << f);
      EXPECT_NEAR(ref + 12.0 * boosts[ph] / 100.0, LevelDB(s, f, kHz, kRate), 0.1);
    }
}

}  // namespace vxtest
