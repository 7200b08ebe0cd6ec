// A bus effect that plays from its media, heard end to end while that media goes away: a looping
// tone plays into a bus whose effect is a gain read from a media (0.5, in a bank of its own). When
// that bank unloads, the effect is stopped before its media is freed (under AddressSanitizer an
// instance left running would read freed memory) and the bus goes on, its chain rebuilt without
// the media (the gain then unity): the tone's level in the offline capture rises by 6 dB.
#include "LoopingToneRenderTest.h"

#include "BusEffectPlugins.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "output/VxOutputMgr.h"
#include "soundengine/VxPostEvent.h"
#include "vxbank/VxbFxWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6500, kBus = 6501, kGainShareSet = 6510, kGainMedia = 6520;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kHz = 750.0;        // whole periods in a 1024-sample buffer
constexpr float kMediaGain = 0.5f;

vxbank::Bytes InitBank() {
  vxbank::BusRecipe bus;
  bus.id = kBus;
  bus.parent = kMaster;
  bus.fx.slots.push_back({0, kGainShareSet, 2});
  return SystemInitBank(kMaster, {bus});
}

vxbank::Bytes EffectsBank() {
  vxbank::BankWriter w(vxbank::IdOf("Effects"));
  vxbank::FxRecordRecipe fx;
  fx.id = kGainShareSet;
  fx.pluginID = bustest::MergedID(bustest::kMediaGainID);
  fx.media = {kGainMedia};
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  return w.Build();
}

class BusEffectMediaRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    bustest::RegisterChainTestPlugins();
    Load(InitBank());
    Load(FloatMediaBank("GainMedia", kGainMedia, kMediaGain));
    Load(EffectsBank());
    Load(LoopingToneBank("Tone", kBus, {{kHz, -6.0f}}, 24.0 * 1024 / kRate));
  }
};

}  // namespace

TEST_F(BusEffectMediaRender, UnloadingMediaAPlayingBusEffectUsesStopsItCleanly) {
  constexpr int kPhase = 6;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("bus.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(950, kObj));
  for (int f = 0; f < kPhase; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(1, bustest::CountersOf(bustest::kMediaGainID).live.load());
  // The gain media's bank (loaded second: third from the end of the list, last first).
  const VxBankID mediaBank = m_banks[2];
  m_banks.erase(m_banks.begin() + 2);
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(mediaBank, nullptr));
  for (int f = 0; f < kPhase; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  EXPECT_GE(bustest::CountersOf(bustest::kMediaGainID).inits.load(), 2) << "the chain was built again";
  EXPECT_LE(bustest::CountersOf(bustest::kMediaGainID).live.load(), 1);
  const std::vector<double> s = TakeLeftChannel("bus.wav");
  ASSERT_GE(s.size(), (size_t)2 * kPhase * m_uFrame);
  const double withMedia = LevelDB(s, kPhase - 1, kHz, kRate);
  ASSERT_GT(withMedia, -40.0);
  const double without = LevelDB(s, 2 * kPhase - 1, kHz, kRate);
  EXPECT_NEAR(-20.0 * std::log10(kMediaGain), without - withMedia, 0.1);
}

}  // namespace vxtest
