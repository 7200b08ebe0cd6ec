// A state property added by a live edit to a playing sound is followed from then on: the tone's
// level, measured by its frequency in each buffer of the capture, stays put through the edit and
// moves by exactly the state's volume once the game sets that state.
#include <gtest/gtest.h>

#include "gamesync/VxStateMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "jobs/VxGlobalLock.h"
#include "lower/LoopingToneRenderTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6500, kBus = 6501;
constexpr VxGameObjectID kObj = 42;  // the fixture's
constexpr VxUniqueID kSound = 800;  // the bank's first tone
constexpr std::uint32_t kEvent = 950;
constexpr VxUInt32 kGroup = 5100, kLoud = 5101;
constexpr double kHz = 750.0;  // whole periods in a 1024-sample buffer
constexpr float kBankDB = -12.0f, kStateDB = -9.0f;
constexpr VxUInt8 kAccumAdditive = 2;

class NodeStatePropsHeard : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    LoadInitWithBus(kMaster, kBus);
    Load(LoopingToneBank("StateProps", kBus, {{kHz, kBankDB}}, 24.0 * 1024 / kRate));
  }
  static CVxParameterNodeBase* Sound() { return LoadedNode(kSound); }
  void Frames(int n) {
    for (int f = 0; f < n; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
};

}  // namespace

TEST_F(NodeStatePropsHeard, AStatePropertyAddedWhilePlayingFollowsTheNextStateChange) {
  ASSERT_EQ(kRate, VxAudioLibSettings::g_pipelineCoreFrequency);
  CVxParameterNodeBase* pSound = Sound();
  ASSERT_NE(nullptr, pSound);
  EXPECT_TRUE(pSound->StatePropBits().IsEmpty());
  constexpr int kPhase = 8;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("states.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  Frames(kPhase);
  {
    // The tool's edits, as its records run them under the global lock: the group and the state's
    // volume first, then the state property that makes the volume follow states.
    CVxFunctionCritical lock;
    ASSERT_EQ(VX_Success, g_pStateMgr->AddStateGroup(kGroup));  // as the project's init bank declares it
    pSound->AddStateGroup(kGroup);
    pSound->AddState(kGroup, kLoud);
    pSound->SetStateValue(kGroup, kLoud, VxPropID_Volume, kStateDB, 0.0f);
    const VxStatePropertyUpdate volume{VxPropID_Volume, kAccumAdditive, true};
    pSound->SetStateProperties(1, &volume);
  }
  EXPECT_EQ(VxParamBitArray::Single(VxPropID_Volume), pSound->StatePropBits());
  Frames(kPhase);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetState(kGroup, kLoud));
  Frames(kPhase);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());

  const std::vector<double> s = TakeLeftChannel("states.wav");
  ASSERT_GE(s.size(), (size_t)3 * kPhase * m_uFrame);
  const double before = LevelDB(s, kPhase - 1, kHz, kRate);
  ASSERT_GT(before, -40.0) << "the tone is heard before the edit";
  // Through the edit (the sound's group is in no state of its own yet) nothing moves.
  for (int f = 2; f < 2 * kPhase; ++f) {
    SCOPED_TRACE(::testing::Message() << "buffer " << f);
    EXPECT_NEAR(before, LevelDB(s, f, kHz, kRate), 0.05);
  }
  // Two buffers to take the change, then the state's volume on top of the bank's.
  for (int f = 2 * kPhase + 2; f < 3 * kPhase; ++f) {
    SCOPED_TRACE(::testing::Message() << "buffer " << f);
    EXPECT_NEAR(before + kStateDB, LevelDB(s, f, kHz, kRate), 0.05);
  }
}

}  // namespace vxtest
