// The built-in tremolo as a sound designer's bus effect, heard end to end: a looping tone plays
// into a bus whose effect slot holds a tremolo share set written by the bank writer (depth 50 %,
// 1 Hz sine). Buffer by buffer, the tone's level in the offline capture swings between 0 and
// −6.02 dB (gain 1 − 0.5 + 0.5 · (0.5 + 0.5 sin)), its peaks half a period from its troughs.
#include "lower/LoopingToneRenderTest.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vxbank/VxbEffectBlocks.h"
#include "vxbank/VxbFxWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;  // the engine's rate in these tests
constexpr std::uint32_t kMaster = 6600, kBus = 6601, kTremoloShareSet = 6610;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kHz = 750.0;        // whole periods in a 512- or 1024-sample buffer

vxbank::Bytes InitBank() {
  vxbank::BusRecipe bus;
  bus.id = kBus;
  bus.parent = kMaster;
  bus.fx.slots.push_back({0, kTremoloShareSet, 2});  // slot 0: the share set
  return SystemInitBank(kMaster, {bus});
}

vxbank::Bytes EffectsBank() {
  vxbank::BankWriter w(vxbank::IdOf("Effects"));
  vxbank::FxRecordRecipe fx;
  fx.id = kTremoloShareSet;
  fx.pluginID = vxbank::BuiltInEffectPluginID("tremolo");
  fx.block = vxbank::BuiltInEffectBlock("tremolo", {{"modDepth", 50.0}, {"modFrequency", 1.0}});
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  return w.Build();
}

class TremoloBusEffectRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    Load(InitBank());
    Load(EffectsBank());
    Load(LoopingToneBank("Tone", kBus, {{kHz, -6.0f}}, 24.0 * 1024 / kRate));
  }
};

}  // namespace

TEST_F(TremoloBusEffectRender, TheBusToneSwingsBySixDecibelsOncePerSecond) {
  const double period = (double)kRate / m_uFrame;  // buffers in one second
  const int buffers = (int)(2.2 * period);
  const std::vector<double> s = RenderParameterPhases("Unused", {0.0}, buffers, 950, kObj);
  ASSERT_GE(s.size(), (size_t)buffers * m_uFrame);
  std::vector<double> levels;
  for (int f = 2; f < buffers; ++f) levels.push_back(LevelDB(s, f, kHz, kRate));
  const size_t first = (size_t)std::ceil(period);
  const auto hi = std::max_element(levels.begin(), levels.begin() + first);
  const auto lo = std::min_element(levels.begin(), levels.begin() + first);
  ASSERT_GT(*hi, -30.0);
  // A buffer lasts a small part of the period: its level is within 0.02 dB of the swing's ends.
  EXPECT_NEAR(20.0 * std::log10(0.5), *lo - *hi, 0.05);
  EXPECT_NEAR(period / 2, std::fabs((double)(hi - lo)), 1.5);
  // One period later, the same levels again.
  const size_t i = (size_t)(hi - levels.begin()), j = (size_t)(lo - levels.begin());
  EXPECT_NEAR(*hi, levels[i + (size_t)std::lround(period)], 0.05);
  EXPECT_NEAR(*lo, levels[j + (size_t)std::lround(period)], 0.05);
}

}  // namespace vxtest
