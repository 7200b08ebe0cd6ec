// Play and activity counts along a node's parents and its one bus chain, the instance limits
// applied on the way, the merge of their results, counts that follow a node to another output
// bus, activity chunks that exist only while needed, and state fades counted as activity.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "events/VxURenderer.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxActivityChunk.h"
#include "playback/VxPBI.h"
#include "vxbank/VxbNodeWriter.h"

using namespace vxtest;

namespace {

class PlayCounts : public HierarchyFixture {
 protected:
  // Counts a new instance of the sound for the game object and lets it join what it collected.
  VXRESULT Start(PlayNode& in_sound, CVxRegisteredObj* in_pObj, VxReal32 in_fPriority = 50.0f, VxUInt16* out_pKicks = nullptr) {
    m_pbis.emplace_back(new CVxPBI(&in_sound, in_pObj));
    m_limiters.emplace_back(new VxLimiterArray());
    CVxPBI* pbi = m_pbis.back().get();
    pbi->GetPriorityKey().priority = in_fPriority;
    pbi->GetPriorityKey().sequenceID = CVxPBI::GetNewSequenceID();
    CounterParameters p;
    p.pGameObj = in_pObj;
    p.pPBI = pbi;
    p.fPriority = in_fPriority;
    p.pLimiters = m_limiters.back().get();
    const VXRESULT eRes = in_sound.IncrementPlayCount(p, true, false);
    if (out_pKicks) *out_pKicks = p.uKickedCount;
    if (eRes == VX_Fail) {  // not played: the instance goes at once
      p.pLimiters->RemoveAll();
      End(in_sound, m_pbis.size() - 1);
      m_ended.push_back(m_pbis.size() - 1);
      return eRes;
    }
    for (VxUInt32 i = 0; i < p.pLimiters->Length(); ++i) (*p.pLimiters)[i]->Add(pbi);
    return eRes;
  }
  // Ends instance i: it leaves its limiters, then its count is undone.
  void End(PlayNode& in_sound, size_t i) {
    CVxPBI* pbi = m_pbis[i].get();
    VxLimiterArray& l = *m_limiters[i];
    for (VxUInt32 k = 0; k < l.Length(); ++k) l[k]->Remove(pbi);
    l.Term();
    CounterParameters p;
    p.pGameObj = pbi->GetGameObjectPtr();
    p.pPBI = pbi;
    in_sound.DecrementPlayCount(p);
  }
  void TearDown() override {
    for (auto& l : m_limiters) l->Term();
    m_limiters.clear();
    m_pbis.clear();
    HierarchyFixture::TearDown();
  }
  void EndAll(PlayNode& in_sound) {
    for (size_t i = 0; i < m_pbis.size(); ++i)
      if (std::find(m_ended.begin(), m_ended.end(), i) == m_ended.end()) End(in_sound, i);
  }
  std::vector<size_t> m_ended;
  std::vector<std::unique_ptr<CVxPBI>> m_pbis;
  std::vector<std::unique_ptr<VxLimiterArray>> m_limiters;
};

TEST_F(PlayCounts, ResultsMergeWithFailuresFirstThenVirtual) {
  struct Case {
    VXRESULT previous, next, merged;
  };
  const Case cases[] = {
      {VX_Success, VX_MustBeVirtualized, VX_MustBeVirtualized}, {VX_Fail, VX_MustBeVirtualized, VX_Fail},
      {VX_MustBeVirtualized, VX_Success, VX_MustBeVirtualized}, {VX_MustBeVirtualized, VX_Fail, VX_Fail},
      {VX_Success, VX_Success, VX_Success},                     {VX_Success, VX_InsufficientMemory, VX_InsufficientMemory},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.merged, CVxParameterNodeBase::GetNewResultCodeForVirtualStatus(c.previous, c.next)) << c.previous << " " << c.next;
}

TEST_F(PlayCounts, APerObjectLimitKicksForItsOwnGameObjectOnly) {
  PlayNode s(10);
  s.SetIsGlobalLimit(false);
  s.SetMaxNumInstances(2);
  CVxRegisteredObj g(1), h(2);
  VxUInt16 kicks = 9;
  ASSERT_EQ(VX_Success, Start(s, &g, 50.0f, &kicks));
  EXPECT_EQ(0u, kicks);
  ASSERT_EQ(VX_Success, Start(s, &g));
  EXPECT_EQ(VX_Fail, Start(s, &g, 10.0f, &kicks));  // weaker than both: refused
  EXPECT_EQ(1u, kicks);
  EXPECT_EQ(VX_Success, Start(s, &h, 50.0f, &kicks));  // H's first: its own limiter, no kick
  EXPECT_EQ(0u, kicks);
  ASSERT_NE(nullptr, s.GetActivityChunk());
  EXPECT_EQ(2u, s.GetActivityChunk()->NumPerObj());
  EXPECT_EQ(3, s.GetPlayCount());  // the refused one was undone
  // A stronger third instance of G displaces the weakest one.
  EXPECT_EQ(VX_Success, Start(s, &g, 90.0f, &kicks));
  EXPECT_TRUE(m_pbis[0]->WasKicked() || m_pbis[1]->WasKicked());
  // A global limit frees every per-object limiter, once the instances left them.
  for (size_t i = 0; i < m_pbis.size(); ++i) {
    for (VxUInt32 k = 0; k < m_limiters[i]->Length(); ++k) (*m_limiters[i])[k]->Remove(m_pbis[i].get());
    m_limiters[i]->RemoveAll();
  }
  s.SetIsGlobalLimit(true);
  EXPECT_EQ(0u, s.GetActivityChunk()->NumPerObj());
  EXPECT_TRUE(CVxURenderer::m_bLimitersDirty);
  CVxURenderer::ProcessLimiters();
  EXPECT_FALSE(CVxURenderer::m_bLimitersDirty);
  EndAll(s);
  EXPECT_EQ(nullptr, s.GetActivityChunk());
}

TEST_F(PlayCounts, AGlobalLimitIsAppliedOncePerNewInstance) {
  PlayNode top(30, VxNodeCategory_ActorMixer), s(10);
  s.SetParent(&top);
  top.SetMaxNumInstances(1);
  s.SetMaxNumInstances(1);
  ASSERT_EQ(VX_Success, Start(s, nullptr, 40.0f));
  VxUInt16 kicks = 0;
  EXPECT_EQ(VX_Success, Start(s, nullptr, 60.0f, &kicks));
  EXPECT_EQ(1u, kicks);  // the sound kicked; the actor-mixer's limit is not applied again
  EXPECT_TRUE(m_pbis[0]->WasKicked());
  // Ignoring the parents' limits: the actor-mixer's limit is skipped.
  s.SetMaxNumInstIgnoreParent(true);
  s.SetMaxNumInstances(5);
  EXPECT_EQ(VX_Success, Start(s, nullptr, 10.0f, &kicks));
  EXPECT_EQ(0u, kicks);
  EndAll(s);
}

TEST_F(PlayCounts, CountsFollowTheSoundToAnotherBusAndBack) {
  PlayNode am(30, VxNodeCategory_ActorMixer), s(10);
  BusRef b(100), bTop(101), c(200);
  s.SetParent(&am);
  am.SetParentBus(b.p);
  b->SetParentBus(bTop.p);
  ASSERT_EQ(VX_Success, Start(s, nullptr));
  ASSERT_EQ(VX_Success, Start(s, nullptr));
  EXPECT_EQ(2, am.GetPlayCount());
  EXPECT_EQ(2, am.GetRoutedToBusPlayCount());
  EXPECT_EQ(2, b->GetPlayCount());
  EXPECT_EQ(2, bTop->GetPlayCount());
  EXPECT_EQ(0, b->GetRoutedToBusPlayCount());

  // Setting the output bus moves the counts routed through the node.
  s.SetParentBus(c.p);
  ASSERT_EQ(c.p, s.ParentBus());
  EXPECT_EQ(2, am.GetPlayCount());  // unchanged
  EXPECT_EQ(0, am.GetRoutedToBusPlayCount());
  EXPECT_EQ(0, b->GetPlayCount());
  EXPECT_EQ(0, bTop->GetPlayCount());
  EXPECT_EQ(2, c->GetPlayCount());

  s.SetParentBus(nullptr);
  EXPECT_EQ(2, am.GetRoutedToBusPlayCount());
  EXPECT_EQ(2, b->GetPlayCount());
  EXPECT_EQ(2, bTop->GetPlayCount());
  EXPECT_EQ(0, c->GetPlayCount());

  // The last instance frees the chunks up the chain.
  End(s, 0);
  EXPECT_NE(nullptr, bTop->GetActivityChunk());
  End(s, 1);
  for (CVxParameterNodeBase* n : {(CVxParameterNodeBase*)&s, (CVxParameterNodeBase*)&am, (CVxParameterNodeBase*)b.p,
                                  (CVxParameterNodeBase*)bTop.p, (CVxParameterNodeBase*)c.p})
    EXPECT_EQ(nullptr, n->GetActivityChunk()) << n->ID();
  EXPECT_EQ(0u, VxActivityChunk::NumPoolBlocks());
}

TEST_F(PlayCounts, AChunkGivenBackServesTheNextNodeLikeANewOne) {
  // A node that keeps playing holds the pool's block, so the chunk a ends with is the one b gets.
  PlayNode holder(5), a(10), b(11);
  ASSERT_EQ(VX_Success, Start(holder, nullptr));
  a.SetMaxNumInstances(1);
  a.SetMaxReachedBehavior(true);
  a.SetOverLimitBehavior(true);
  ASSERT_EQ(VX_Success, Start(a, nullptr, 40.0f));
  VxActivityChunk* pChunk = a.GetActivityChunk();
  ASSERT_NE(nullptr, pChunk);
  EXPECT_EQ(&a, pChunk->m_Limiter.GetRootNode());  // a limited node's limiter follows its maximum
  EXPECT_EQ(1u, a.GetPlayCountValid());
  ASSERT_EQ(VX_Success, a.AddToURendererActiveNodes());
  End(a, 1);
  m_ended.push_back(1);
  ASSERT_EQ(nullptr, a.GetActivityChunk());

  ASSERT_EQ(VX_Success, Start(b, nullptr, 40.0f));
  ASSERT_EQ(pChunk, b.GetActivityChunk());
  const CVxLimiter& l = pChunk->m_Limiter.Limiter();
  EXPECT_EQ(nullptr, pChunk->m_Limiter.GetRootNode());
  EXPECT_EQ(0u, pChunk->m_Limiter.CurveRefs().Length());
  EXPECT_EQ(0u, l.GetMaxInstances());
  EXPECT_FALSE(l.DoesKillNewest());
  EXPECT_FALSE(l.UseVirtualBehavior());
  EXPECT_EQ(0u, l.Length());
  EXPECT_EQ(0u, b.GetPlayCountValid());
  EXPECT_EQ(1, b.GetPlayCount());
  EXPECT_EQ(0u, pChunk->NumPlaying());
  VxLimiterKey key;
  key.SetKey(VxLimiterKey::LimiterType_Node, 0, 11);
  EXPECT_EQ(key.key, l.GetLimiterKey().key);
  // b is listed with the renderer as a node of its own.
  EXPECT_FALSE(pChunk->InURendererList());
  const VxUInt32 uEntries = CVxURenderer::NumActiveNodeEntries();
  ASSERT_EQ(VX_Success, b.AddToURendererActiveNodes());
  EXPECT_EQ(uEntries + 1, CVxURenderer::NumActiveNodeEntries());
  // A limit set on b now limits b's new instances with b's settings.
  b.SetMaxNumInstances(1);
  ASSERT_EQ(VX_Success, Start(b, nullptr, 60.0f));
  EXPECT_EQ(1u, l.Length());
  VxUInt16 kicks = 0;
  EXPECT_EQ(VX_Success, Start(b, nullptr, 70.0f, &kicks));
  EXPECT_EQ(1u, kicks);
  EXPECT_TRUE(m_pbis[3]->WasKicked());
  for (size_t i = 2; i < m_pbis.size(); ++i) End(b, i);
  End(holder, 0);
  EXPECT_EQ(nullptr, b.GetActivityChunk());
  EXPECT_EQ(0u, VxActivityChunk::NumPoolBlocks());
  CVxURenderer::GarbageCollectActiveNodes();
  CVxURenderer::m_bLimitersDirty = false;
}

TEST_F(PlayCounts, AChildEndingDuringAnIterationStaysListedUntilItPlaysAgain) {
  PlayNode top(30, VxNodeCategory_ActorMixer), s1(10), s2(11);
  s1.SetParent(&top);
  s2.SetParent(&top);
  ASSERT_EQ(VX_Success, Start(s1, nullptr));
  ASSERT_EQ(VX_Success, Start(s2, nullptr));
  ASSERT_EQ(VX_Success, Start(s2, nullptr));
  std::vector<VxUniqueID> seen;
  {
    VxActivityChunk::Iterator it(top.GetActivityChunk());
    for (; !it.AtEnd(); ++it) {
      seen.push_back((*it)->ID());
      if ((*it)->ID() == 10) End(s1, 0);
    }
  }
  EXPECT_EQ((std::vector<VxUniqueID>{10, 11}), seen);
  EXPECT_EQ(2u, top.GetActivityChunk()->NumPlaying());  // s1's pair stays with count 0
  seen.clear();
  for (VxActivityChunk::Iterator it(top.GetActivityChunk()); !it.AtEnd(); ++it) seen.push_back((*it)->ID());
  EXPECT_EQ((std::vector<VxUniqueID>{11}), seen);
  End(s2, 1);
  End(s2, 2);
  EXPECT_EQ(nullptr, top.GetActivityChunk());
}

TEST_F(PlayCounts, ChangingLimitSettingsOnlyResortsOnAChange) {
  PlayNode s(10);
  s.SetMaxNumInstances(4);
  s.SetMaxReachedBehavior(true);
  for (VxUInt32 i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, Start(s, nullptr));
  const CVxLimiter& l = s.GetActivityChunk()->m_Limiter.Limiter();
  const VxUInt32 firstSeq = l.At(0)->GetPriorityKey().sequenceID;
  s.SetMaxReachedBehavior(true);  // same value: no re-sort
  EXPECT_EQ(firstSeq, l.At(0)->GetPriorityKey().sequenceID);
  s.SetMaxReachedBehavior(false);
  EXPECT_NE(firstSeq, l.At(0)->GetPriorityKey().sequenceID);
  s.SetMaxNumInstances(2);
  EXPECT_EQ(2u, l.GetMaxInstances());
  EndAll(s);
}

TEST_F(PlayCounts, AStateFadeHoldsAnActivityAndAnActiveNodeEntry) {
  constexpr VxUInt32 kGroup = 61, kLoud = 100;
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(kGroup));
  ASSERT_EQ(VX_Success, m_states.SetdefaultTransitionTime(kGroup, 200));
  vxbank::NodeBaseRecipe nodeRecord;
  nodeRecord.states.props = {{VxPropID_Pitch, 0, false}};
  vxbank::StateGroupRecipe g;
  g.groupID = kGroup;
  g.states = {{kLoud, {{VxPropID_Pitch, 100.0f}}}};
  nodeRecord.states.groups = {g};
  const vxbank::Bytes bytes = vxbank::NodeBase(nodeRecord);
  PlayNode top(30, VxNodeCategory_ActorMixer), s(10);
  s.SetParent(&top);
  VX::VxBankCursor c(bytes.data(), (VxUInt32)bytes.size());
  ASSERT_EQ(VX_Success, s.SetNodeBaseParams(c, false));
  m_states.SetStateInternal(kGroup, kLoud, false, false);
  EXPECT_EQ(1, s.GetActivityCount());
  EXPECT_EQ(1, top.GetActivityCount());
  EXPECT_EQ(1u, CVxURenderer::NumActiveNodeEntries());
  Tick(5);
  EXPECT_EQ(1, s.GetActivityCount());
  Tick(10);  // the fade ends
  EXPECT_EQ(0, s.GetActivityCount());
  EXPECT_EQ(nullptr, s.GetActivityChunk());
  EXPECT_EQ(nullptr, top.GetActivityChunk());
  CVxURenderer::GarbageCollectActiveNodes();
  EXPECT_EQ(0u, CVxURenderer::NumActiveNodeEntries());
  s.FlushStateData();
}

}  // namespace
