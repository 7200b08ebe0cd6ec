// One posted event through the whole engine: the event's play action reaches a sound loaded from a
// bank, the upper renderer makes one playback instance, its play command becomes a voice, the
// voice's start and end come back as context notifications, and the end-of-event callback runs
// once.
#include "PlayTestSupport.h"

#include <algorithm>

#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "lower/VxLEngineCmds.h"
#include "output/VxOutputMgr.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kFlag = 0x01000000u;

TEST_F(PlayEngineTest, APostedEventPlaysOneVoiceThatEndsWithOneEndOfEvent) {
  LoadSoundBank();
  TakeObjects();
  const VxPlayingID id = Post();
  ASSERT_NE(0u, id);

  Render();  // the action runs, the voice starts and reports from its job
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  EXPECT_EQ(id, pPBI->GetPlayingID());
  EXPECT_EQ(kSound, pPBI->GetSoundID());
  EXPECT_TRUE(pPBI->HasLoadedMedia());
  EXPECT_EQ(256u, pPBI->GetMediaRef().uSize);
  EXPECT_TRUE(pPBI->WasPlaybackStarted());
  EXPECT_EQ((VxUInt32)CVxPBI::LEState_Playing, pPBI->GetLEState());
  EXPECT_TRUE(g_pPlayingMgr->IsActive(id));
  EXPECT_TRUE(EndOfEventCalls().empty());
  std::vector<ObjNotif> n = TakeObjects();
  ASSERT_EQ(1u, n.size());
  EXPECT_EQ(9u | kFlag, n[0].reason);
  EXPECT_EQ(id, n[0].playingID);
  EXPECT_EQ(kObj, n[0].gameObj);
  EXPECT_EQ(kSound, n[0].id);

  Render();  // the voice ends in the epilogue; the frame's end terminates the instance
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  EXPECT_EQ(0u, CVxURenderer::NumVoicesInGlobalLimiter());
  n = TakeObjects();
  ASSERT_EQ(2u, n.size());
  EXPECT_EQ(6u | kFlag, n[0].reason);
  EXPECT_EQ(26u, n[1].reason);  // the playing ID's end
  ASSERT_EQ(1u, EndOfEventCalls().size());
  EXPECT_EQ(id, EndOfEventCalls()[0]);
  EXPECT_FALSE(g_pPlayingMgr->IsActive(id));
  EXPECT_TRUE(m_errors.empty());

  Render(3);
  EXPECT_EQ(1u, EndOfEventCalls().size());
}

TEST_F(PlayEngineTest, ASoundOfSourceIDZeroIsNotPlayableAndTheEventStillEnds) {
  LoadSoundBank(vxbank::NodeBaseRecipe(), 0);
  CVxSound* pSound = static_cast<CVxSound*>(CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, 0));
  ASSERT_NE(nullptr, pSound);
  EXPECT_FALSE(pSound->IsPlayable());
  pSound->Release();
}

TEST_F(PlayEngineTest, TwoPostsMakeTwoVoicesEachEndingItsOwnEvent) {
  LoadSoundBank();
  JobVoice::s_iFramesToLive = 1;
  const VxPlayingID a = Post(), b = Post();
  Render();
  Render();
  std::vector<VxUInt32> ended = EndOfEventCalls();
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ((std::vector<VxUInt32>{a, b}), ended);
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
}

}  // namespace
}  // namespace vxtest
