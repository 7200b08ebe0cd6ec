// The authoring tool soloing and muting game objects, heard end to end: two looping tones from a
// bank written by the bank writer, each posted on its own game object and captured offline. The
// level of each tone is measured by its frequency in every buffer, against the buffers before the
// change.
#include "LoopingToneRenderTest.h"

#include <vector>

#include "gameobjects/VxRegistryMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxPostEvent.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6300, kBus = 6301;
constexpr VxGameObjectID kObjA = 42, kObjB = 43;
// Whole periods in a 1024-sample buffer: one tone leaks nothing into the other's measure.
const double kHz[] = {375.0, 750.0};

vxbank::Bytes InitBank() {
  vxbank::BusRecipe bus;
  bus.id = kBus;
  bus.parent = kMaster;
  return SystemInitBank(kMaster, {bus});
}

// Two looping tones at -12 dB into the bus, each played by its event (950, 951).
vxbank::Bytes GameBank() {
  return LoopingToneBank("Solo", kBus, {{kHz[0], -12.0f}, {kHz[1], -12.0f}}, 24.0 * 1024 / kRate);
}

class MonitoringSoloRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObjB));
    Load(InitBank());
    Load(GameBank());
  }
  void TearDown() override {
    CVxRegistryMgr::ResetMonitoringMuteSolo();
    LoopingToneRenderTest::TearDown();
  }
};

TEST_F(MonitoringSoloRender, ASoloedObjectIsHeardAloneAndAMutedOneIsSilencedUntilCleared) {
  // Phases of 8 buffers: both heard; A soloed; solo cleared; B muted; mute cleared.
  constexpr int kPhase = 8, kPhases = 5;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("solo.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(950, kObjA));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(951, kObjB));
  for (int f = 0; f < kPhase * kPhases; ++f) {
    VXRESULT eRes = VX_Success;
    if (f == kPhase) eRes = g_pRegistryMgr->MonitoringSoloGameObj(kObjA, true, true);
    if (f == 2 * kPhase) eRes = g_pRegistryMgr->MonitoringSoloGameObj(kObjA, false, true);
    if (f == 3 * kPhase) eRes = g_pRegistryMgr->MonitoringMuteGameObj(kObjB, true, true);
    if (f == 4 * kPhase) g_pRegistryMgr->ClearSoloMuteGameObj(kObjB);
    ASSERT_EQ(VX_Success, eRes);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<double> s = TakeLeftChannel("solo.wav");
  ASSERT_GE(s.size(), (size_t)kPhase * kPhases * m_uFrame);
  std::vector<std::vector<double>> level(2);
  for (int t = 0; t < 2; ++t)
    for (int f = 0; f < kPhase * kPhases; ++f) level[t].push_back(LevelDB(s, f, kHz[t], kRate));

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
