// The actions on playing voices through the whole engine: events posted on game objects whose
// stop, pause and resume actions reach the voices the upper renderer keeps, by scope and game
// object, from banks the writer builds.
#include "playback/PlayTestSupport.h"

#include <algorithm>

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"

namespace vxtest {
namespace {

class ActionsEngineTest : public PlayEngineTest {
 protected:
  static constexpr VxGameObjectID kOther = 43;
  static constexpr VxUniqueID kActionsBank = 8;

  void SetUp() override {
    PlayEngineTest::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kOther));
    JobVoice::s_iFramesToLive = -1;  // the voices play until stopped
  }
  // A bank of events each holding one action record.
  void LoadActions(const std::vector<std::pair<VxUniqueID, vxbank::Bytes>>& in_events) {
    vxbank::BankWriter w(kActionsBank);
    VxUniqueID actionID = 60;
    for (const auto& e : in_events) {
      vxbank::Bytes rec = e.second;
      rec[0] = (std::uint8_t)actionID;  // the record's own ID
      w.Record(vxbank::Hirc_Action, rec);
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord((std::uint32_t)e.first, {(std::uint32_t)actionID}));
      ++actionID;
    }
    const Bytes bank = w.Build();
    VxUInt32 uID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uID));
  }
  VxPlayingID PostOn(VxUniqueID in_event, VxGameObjectID in_obj) {
    return VX::SoundEngine::PostEvent(in_event, in_obj, 1, &CountEndOfEvent, nullptr);
  }
  // The game objects of the started voices, sorted.
  static std::vector<VxGameObjectID> Playing() {
    std::vector<VxGameObjectID> out;
    for (CVxPBI* p = CVxURenderer::FirstContext(); p; p = p->pNextItem)
      if (!p->WasStopped()) out.push_back(p->GetGameObjectPtr()->ID());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ActionsEngineTest, AStopOfEverythingForOneGameObjectLeavesTheOthersPlaying) {
  LoadSoundBank();
  LoadActions({{2, vxbank::ActiveActionRecord(0, 0x0105, 0, 0, 4, 0)},
               {3, vxbank::ActiveActionRecord(0, 0x0104, 0, 0, 4, 0)}});
  const VxPlayingID idA = PostOn(kEvent, kObj), idB = PostOn(kEvent, kOther);
  ASSERT_NE(0u, idA);
  ASSERT_NE(0u, idB);
  Render(2);
  ASSERT_EQ((std::vector<VxGameObjectID>{kObj, kOther}), Playing());
  TakeObjects();
  ASSERT_NE(0u, PostOn(2, kObj));
  Render(2);
  EXPECT_EQ((std::vector<VxGameObjectID>{kOther}), Playing());
  EXPECT_EQ(1u, CVxURenderer::NumContexts());
  auto Ended = [](VxPlayingID id) {
    return std::find(EndOfEventCalls().begin(), EndOfEventCalls().end(), id) != EndOfEventCalls().end();
  };
  EXPECT_TRUE(Ended(idA));
  EXPECT_FALSE(Ended(idB));
  // An empty exception list names nothing: every voice of every game object stops.
  ASSERT_NE(0u, PostOn(3, kObj));
  Render(2);
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  EXPECT_TRUE(Ended(idB));
}

TEST_F(ActionsEngineTest, APauseHoldsTheVoicesOfItsTargetUntilEveryPauseIsResumed) {
  LoadSoundBank();
  LoadActions({{2, vxbank::ActiveActionRecord(0, 0x0202, kSound, 0, 4, vxbank::ActiveFlag_IncludePendingResume)},
               {3, vxbank::ActiveActionRecord(0, 0x0302, kSound, 0, 4, 0)},
               {4, vxbank::ActiveActionRecord(0, 0x0302, kSound, 0, 4, vxbank::ActiveFlag_MasterResume)}});
  ASSERT_NE(0u, PostOn(kEvent, kObj));
  Render(2);
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* p = CVxURenderer::FirstContext();
  for (int i = 0; i < 3; ++i) ASSERT_NE(0u, PostOn(2, kObj));
  Render();
  EXPECT_TRUE(p->WasPaused());
  for (int i = 0; i < 2; ++i) ASSERT_NE(0u, PostOn(3, kObj));
  Render();
  EXPECT_TRUE(p->WasPaused());  // three pauses, two resumes
  ASSERT_NE(0u, PostOn(4, kObj));
  Render();
  EXPECT_FALSE(p->WasPaused());  // a master resume clears them all
}

}  // namespace
}  // namespace vxtest
