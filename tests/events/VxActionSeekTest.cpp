// The seek and reset-playlist actions read from writer-built records: the seek request each scope
// sends (a fraction or a time truncated toward zero, its drawn offset, the snap flag, the
// all-except form reaching every voice), and the reset of a random/sequence container's
// selection states for every game object or one, with the refusals it posts.
#include <gtest/gtest.h>

#include <vector>

#include "base/VxRandom.h"
#include "containers/RanSeqTestSupport.h"
#include "events/VxActionKinds.h"
#include "events/VxURenderer.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPendingAction.h"
#include "vxbank/VxbEventWriter.h"

using namespace vxtest;

namespace {

// A node that keeps the seek requests it gets, from its tree or from the renderer's broadcasts.
class SeekNode : public PlayNode {
 public:
  explicit SeekNode(VxUniqueID in_id) : PlayNode(in_id) {}
  struct Got {
    // Tells a seek sent by the renderer's broadcast from one that reached the node as the action's
    // target.
    bool broadcast;
    // A copy of the request, so it can be inspected after the sender's parameters are gone.
    SeekActionParams seek;
  };
  void ExecuteAction(ActionParams& in_r) override { Keep(in_r, false); }
  void ExecuteActionNoPropagate(ActionParams& in_r) override { Keep(in_r, true); }
  std::vector<Got> got;

 private:
  void Keep(ActionParams& in_r, bool in_bBroadcast) {
    // The type is checked before the downcast. On a mismatch the ASSERT returns and nothing is
    // kept, which is possible only because this function returns void.
    ASSERT_EQ(4u, in_r.eType);
    got.push_back(Got{in_bBroadcast, static_cast<SeekActionParams&>(in_r)});
  }
};

// Gives each test two nodes, 50 and 51, that can be reached by ID and by broadcast, and holds the
// loaded actions until the fixture is destroyed.
class SeekAndReset : public RanSeqFixture {
 protected:
  void SetUp() override {
    RanSeqFixture::SetUp();
    for (VxUniqueID id : {50u, 51u}) {
      m_voices.emplace_back(new SeekNode(id));
      // The index is what lets an action find the node by its target ID; the active list in the
      // next step is what the broadcasts go through.
      ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), m_voices.back().get()));
      ASSERT_EQ(VX_Success, CVxURenderer::AddToActiveNodes(m_voices.back().get()));
    }
  }
  void TearDown() override {
    for (auto& v : m_voices) {
      // The nodes leave the active list and the list is collected before m_voices is cleared.
      CVxURenderer::RemoveFromActiveNodes(v.get());
      v->Release();
    }
    CVxURenderer::GarbageCollectActiveNodes();
    m_voices.clear();
    RanSeqFixture::TearDown();
  }
  // The fixture keeps the reference, so a test must not release the action it gets back.
  CVxAction* Load(const vxbank::Bytes& in_record) {
    const VxUInt16 eType = (VxUInt16)(in_record[4] | (in_record[5] << 8));
    CVxAction* p = CVxAction::Create(eType, 1);
    EXPECT_NE(nullptr, p);
    EXPECT_EQ(VX_Success, p->SetInitialValues(in_record.data(), (VxUInt32)in_record.size()));
    m_actions.push_back(p);
    return p;
  }
  static VXRESULT Run(CVxAction* in_p, CVxRegisteredObj* in_pObj, VxPlayingID in_playingID = 0) {
    VxPendingAction entry(in_pObj);
    entry.pAction = in_p;
    entry.TargetPlayingID = in_playingID;
    const VXRESULT eRes = in_p->Execute(&entry);
    // The entry goes out of scope without an action, because the reference belongs to m_actions.
    entry.pAction = nullptr;
    return eRes;
  }
  // The test framework destroys the fixture after TearDown, so the actions are released once the
  // nodes are already gone.
  ~SeekAndReset() override {
    for (CVxAction* p : m_actions) p->Release();
  }
  std::vector<std::unique_ptr<SeekNode>> m_voices;
  std::vector<CVxAction*> m_actions;
};

TEST_F(SeekAndReset, TheTargetedSeekCarriesAFractionOrATruncatedTime) {
  struct Case {
    const char* name;
    // The recipe reads: relative, value, lowest offset, highest offset, snap, exceptions. Only one
    // of percent and ms is compared, depending on relative.
    vxbank::SeekRecipe recipe;
    bool relative;
    float percent;
    VxInt32 ms;
  } cases[] = {
      {"half of the duration", {true, 0.5f, 0, 0, false, {}}, true, 0.5f, 0},
      {"past the end: the voice clamps it", {true, 1.5f, 0, 0, true, {}}, true, 1.5f, 0},
      {"1500 ms", {false, 1500.f, 0, 0, false, {}}, false, 0, 1500},
      {"0.9 ms truncates to 0", {false, 0.9f, 0, 0, false, {}}, false, 0, 0},
      {"-2.5 ms truncates toward zero", {false, -2.5f, 0, 0, false, {}}, false, 0, -2},
  };
  CVxRegisteredObj obj(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows seek the same node, so the request of the previous row has to go first.
    m_voices[0]->got.clear();
    CVxAction* a = Load(vxbank::SeekActionRecord(1, 0x1E03, 50, c.recipe));
    EXPECT_EQ(VX_Success, Run(a, &obj, 77));
    ASSERT_EQ(1u, m_voices[0]->got.size());
    const SeekNode::Got& g = m_voices[0]->got[0];
    EXPECT_FALSE(g.broadcast);
    EXPECT_EQ(c.relative, g.seek.bIsSeekRelativeToDuration);
    EXPECT_EQ(c.recipe.snap, g.seek.bSnapToMarker);
    if (c.relative) {
      EXPECT_FLOAT_EQ(c.percent, g.seek.fSeekPercent);
    } else {
      EXPECT_EQ(c.ms, g.seek.iSeekTime);
    }
    EXPECT_EQ(&obj, g.seek.pGameObj);
    EXPECT_EQ(77u, g.seek.playingID);
    EXPECT_EQ(0, g.seek.transParams.TransitionTime);
    EXPECT_EQ(VxCurveInterpolation_Linear, g.seek.transParams.eFadeCurve);
    EXPECT_FALSE(g.seek.bIsMasterCall || g.seek.bIsFromBus);
    // Node 51 is active too, but a targeted seek must not reach it.
    EXPECT_TRUE(m_voices[1]->got.empty());
  }
  // Scope 0x02 acts on every game object; a target not loaded answers VX_IDNotFound.
  CVxAction* all = Load(vxbank::SeekActionRecord(1, 0x1E02, 50, {true, 0.25f, 0, 0, false, {}}));
  m_voices[0]->got.clear();
  EXPECT_EQ(VX_Success, Run(all, &obj));
  ASSERT_EQ(1u, m_voices[0]->got.size());
  EXPECT_EQ(nullptr, m_voices[0]->got[0].seek.pGameObj);
  EXPECT_EQ(VX_IDNotFound, Run(Load(vxbank::SeekActionRecord(1, 0x1E03, 999, {})), &obj));
}

TEST_F(SeekAndReset, EachSeekDrawsItsOffset) {
  // Offsets from -100 to 300 around 1000 ms give seeks from 900 to 1300 ms.
  CVxAction* a = Load(vxbank::SeekActionRecord(1, 0x1E02, 50, {false, 1000.f, -100.f, 300.f, false, {}}));
  CVxRegisteredObj obj(7);
  VXRANDOM::VxRandomInit(42);
  for (int i = 0; i < 20; ++i) {
    // Taken before the action runs, so the copy's next number is the one the action will draw.
    CVxRng copy(VXRANDOM::g_VxRng.Seed());
    // With r = 0.5 this is 1000 - 100 + 200 = 1100. Unlike the delays of an action, no 0.5 is
    // added: the fraction is cut off by the cast below.
    const double want = 1000.0 - 100.0 + copy.RandomInt() / 2147483647.0 * 400.0;
    m_voices[0]->got.clear();
    Run(a, &obj);
    ASSERT_EQ(1u, m_voices[0]->got.size());
    EXPECT_EQ((VxInt32)want, m_voices[0]->got[0].seek.iSeekTime) << i;
  }
}

TEST_F(SeekAndReset, AnAllExceptSeekReachesEveryVoiceButTheExcepted) {
  CVxAction* every = Load(vxbank::SeekActionRecord(1, 0x1E04, 0, {true, 0.5f, 0, 0, false, {}}));
  CVxRegisteredObj obj(7);
  EXPECT_EQ(VX_Success, Run(every, &obj));
  for (auto& v : m_voices) {
    ASSERT_EQ(1u, v->got.size());
    EXPECT_TRUE(v->got[0].broadcast);
    EXPECT_EQ(nullptr, v->got[0].seek.pGameObj);  // scope 0x04: every game object
    EXPECT_FLOAT_EQ(0.5f, v->got[0].seek.fSeekPercent);
    v->got.clear();
  }
  // Scope 0x05 keeps the game object, unlike 0x04, and node 51 is listed as an exception.
  CVxAction* but51 = Load(vxbank::SeekActionRecord(1, 0x1E05, 0, {true, 0.5f, 0, 0, false, {{51, false}}}));
  EXPECT_EQ(VX_Success, Run(but51, &obj));
  ASSERT_EQ(1u, m_voices[0]->got.size());
  EXPECT_EQ(&obj, m_voices[0]->got[0].seek.pGameObj);
  EXPECT_TRUE(m_voices[1]->got.empty());
  // A scope the seek does not know does nothing.
  m_voices[0]->got.clear();
  EXPECT_EQ(VX_Success, Run(Load(vxbank::SeekActionRecord(1, 0x1E01, 50, {})), &obj));
  EXPECT_TRUE(m_voices[0]->got.empty());
}

TEST_F(SeekAndReset, ResetPlaylistForOneObjectOrForAll) {
  ReportRecorder reports;
  CVxRegisteredObj a(7), b(8);
  CVxRanSeqCntr* perObj = Make(500, CVxRanSeqCntr::ContainerMode_Sequence, 3);
  // Each game object now has its own state, so resetting one can be told from resetting all.
  perObj->IsGlobal(false);
  // One step for each object creates the states that the resets below remove.
  Steps(perObj, 1, &a);
  Steps(perObj, 1, &b);
  EXPECT_EQ(VX_Success, Run(Load(vxbank::ResetPlaylistActionRecord(1, 0x2203, 500)), &a));
  EXPECT_EQ(nullptr, perObj->FindInfo(&a));
  EXPECT_NE(nullptr, perObj->FindInfo(&b));
  // Run for a again, yet the state of b goes too, since scope 0x02 covers every object.
  EXPECT_EQ(VX_Success, Run(Load(vxbank::ResetPlaylistActionRecord(1, 0x2202, 500)), &a));
  EXPECT_EQ(0u, perObj->NumGameObjectInfos());

  CVxRanSeqCntr* global = Make(501, CVxRanSeqCntr::ContainerMode_Sequence, 3);
  Steps(global, 1);
  // A container with one shared state cannot be reset for a single object: the state stays and
  // report 172 is posted, though the action still returns success.
  EXPECT_EQ(VX_Success, Run(Load(vxbank::ResetPlaylistActionRecord(1, 0x2203, 501)), &a));
  EXPECT_NE(nullptr, global->GlobalInfo());
  EXPECT_EQ(1u, reports.CountOf(172));
  CVxRanSeqCntr* cont = Make(502, CVxRanSeqCntr::ContainerMode_Sequence, 3);
  // A continuous container is refused even for the scope that covers all objects, with report 173.
  cont->SetContinuous(true);
  EXPECT_EQ(VX_Success, Run(Load(vxbank::ResetPlaylistActionRecord(1, 0x2202, 502)), &a));
  EXPECT_EQ(1u, reports.CountOf(173));
  // Another kind of target, a missing one, another scope: nothing.
  EXPECT_EQ(VX_Success, Run(Load(vxbank::ResetPlaylistActionRecord(1, 0x2203, 50)), &a));
  EXPECT_EQ(VX_Success, Run(Load(vxbank::ResetPlaylistActionRecord(1, 0x2203, 999)), &a));
  // Makes sure there is a state that the unknown scope 0x04 could wrongly remove.
  Steps(global, 1);
  EXPECT_EQ(VX_Success, Run(Load(vxbank::ResetPlaylistActionRecord(1, 0x2204, 501)), &a));
  EXPECT_NE(nullptr, global->GlobalInfo());
  // Both counts are unchanged, so the last three actions were ignored without a report.
  EXPECT_EQ(1u, reports.CountOf(172));
  EXPECT_EQ(1u, reports.CountOf(173));
}

}  // namespace
