// The limiters a playback instance joins: those its sound's play count collects, then the
// renderer's global voice limiter; leaving them when the limit settings change and when the
// instance ends; and the renderer's pass that has instances without limiters collect them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxActivityChunk.h"
#include "playback/VxPBI.h"

using namespace vxtest;

namespace {

class InstanceLimiters : public HierarchyFixture {
 protected:
  void SetUp() override {
    HierarchyFixture::SetUp();
    m_pSound = CVxSound::Create(10);
    ASSERT_NE(nullptr, m_pSound);
    m_pSound->Init();
  }
  void TearDown() override {
    // The instances listed with the renderer end and go with it.
    CVxURenderer::DestroyAllPBIs();
    CVxURenderer::m_bLimitersDirty = false;
    CVxURenderer::GetGlobalLimiter()->Term();  // its storage goes with the renderer
    m_pSound->Release();
    HierarchyFixture::TearDown();
  }
  // An instance counted as the renderer counts one (its list filled on the way), initialised and
  // listed with the renderer. Its Init stops at the playing ID (the instance has none), after the
  // limiters were joined.
  CVxPBI* Start(CVxRegisteredObj* in_pObj, VxReal32 in_fPriority, VxUInt32* out_pReason = nullptr) {
    CVxPBI* pbi = VxNew(VxMemID_Object, CVxPBI(m_pSound, in_pObj));
    pbi->GetPriorityKey().priority = in_fPriority;
    pbi->GetPriorityKey().sequenceID = CVxPBI::GetNewSequenceID();
    VxUInt32 uReason = 0;
    const VXRESULT eRes =
        CVxURenderer::IncrementPlayCountAndInit(m_pSound, in_pObj, in_fPriority, VX_Success, false, uReason, pbi, true);
    if (out_pReason) *out_pReason = uReason;
    if (eRes == VX_PartialSuccess) {  // refused: not played
      pbi->Term(true);
      VxDelete(VxMemID_Object, pbi);
      return nullptr;
    }
    CVxURenderer::EnqueueContext(pbi);
    return pbi;
  }
  CVxLimiter& SoundLimiter() { return m_pSound->GetActivityChunk()->m_Limiter.Limiter(); }
  static std::vector<CVxPBI*> Order(const CVxLimiter& in_l) {
    std::vector<CVxPBI*> v;
    for (VxUInt32 i = 0; i < in_l.Length(); ++i) v.push_back(in_l.At(i));
    return v;
  }
  CVxSound* m_pSound = nullptr;
};

TEST_F(InstanceLimiters, AnInstanceJoinsItsNodeLimiterThenTheGlobalOneAndAStrongerNewcomerKicks) {
  m_pSound->SetMaxNumInstances(2);
  CVxLimiter* pGlobal = CVxURenderer::GetGlobalLimiter();
  CVxPBI* a = Start(nullptr, 50.0f);
  CVxPBI* b = Start(nullptr, 60.0f);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(2u, a->GetLimiters().Length());
  EXPECT_EQ(&SoundLimiter(), a->GetLimiters()[0]);
  EXPECT_EQ(pGlobal, a->GetLimiters()[1]);
  EXPECT_EQ((std::vector<CVxPBI*>{b, a}), Order(SoundLimiter()));
  EXPECT_EQ((std::vector<CVxPBI*>{b, a}), Order(*pGlobal));
  // The node's limiter comes before the global one in the renderer's list.
  ASSERT_EQ(2u, CVxURenderer::NumLimiters());
  EXPECT_EQ(&SoundLimiter(), CVxURenderer::LimiterAt(0));
  EXPECT_EQ(pGlobal, CVxURenderer::LimiterAt(1));
  // A weaker third is refused without touching the others; a stronger one displaces the weakest.
  VxUInt32 uReason = 0;
  EXPECT_EQ(nullptr, Start(nullptr, 40.0f, &uReason));
  EXPECT_EQ(32u, uReason);
  EXPECT_FALSE(a->WasKicked());
  EXPECT_EQ(2u, SoundLimiter().Length());
  CVxPBI* c = Start(nullptr, 70.0f);
  ASSERT_NE(nullptr, c);
  EXPECT_TRUE(a->WasKicked());
  EXPECT_EQ(KickFrom_OverNodeLimit, a->KickedFrom());
  EXPECT_EQ((std::vector<CVxPBI*>{c, b, a}), Order(SoundLimiter()));
  // An ending instance leaves both limiters before its count goes.
  a->Term(false);
  EXPECT_EQ(0u, a->GetLimiters().Length());
  EXPECT_EQ((std::vector<CVxPBI*>{c, b}), Order(SoundLimiter()));
  EXPECT_EQ((std::vector<CVxPBI*>{c, b}), Order(*pGlobal));
  EXPECT_EQ(2, m_pSound->GetPlayCount());
}

TEST_F(InstanceLimiters, ALimitChangeEmptiesTheListsAndTheRenderersPassRebuildsThem) {
  m_pSound->SetMaxNumInstances(1);
  CVxPBI* a = Start(nullptr, 50.0f);
  ASSERT_NE(nullptr, a);
  m_pSound->SetMaxNumInstances(2);  // live edit: every instance of the sound leaves its limiters
  CVxPBI* b = nullptr;
  EXPECT_EQ(0u, a->GetLimiters().Length());
  EXPECT_EQ(0u, SoundLimiter().Length());
  EXPECT_EQ(0u, CVxURenderer::GetGlobalLimiter()->Length());
  EXPECT_TRUE(CVxURenderer::m_bLimitersDirty);
  // While the busses are being rebuilt, the pass waits.
  CVxURenderer::m_bBusInvalid = true;
  CVxURenderer::ProcessLimiters();
  EXPECT_TRUE(CVxURenderer::m_bLimitersDirty);
  EXPECT_EQ(0u, a->GetLimiters().Length());
  CVxURenderer::m_bBusInvalid = false;
  CVxURenderer::ProcessLimiters();
  EXPECT_FALSE(CVxURenderer::m_bLimitersDirty);
  ASSERT_EQ(2u, a->GetLimiters().Length());
  EXPECT_EQ(&SoundLimiter(), a->GetLimiters()[0]);
  EXPECT_EQ(2u, SoundLimiter().GetMaxInstances());
  EXPECT_EQ(1, m_pSound->GetPlayCount());  // collecting counted nothing
  // A second pass leaves an instance that has its limiters alone.
  CVxURenderer::m_bLimitersDirty = true;
  CVxURenderer::ProcessLimiters();
  EXPECT_EQ(2u, a->GetLimiters().Length());
  EXPECT_EQ(1u, SoundLimiter().Length());
  b = Start(nullptr, 50.0f);
  ASSERT_NE(nullptr, b);
  EXPECT_FALSE(a->WasKicked());  // the new maximum holds both
  EXPECT_EQ(2u, SoundLimiter().Length());
}

TEST_F(InstanceLimiters, PerObjectLimitersAreRebuiltAndTheLastInstanceFreesThemWithTheChunk) {
  m_pSound->SetIsGlobalLimit(false);
  m_pSound->SetMaxNumInstances(2);
  CVxRegisteredObj g(1), h(2);
  CVxPBI* g1 = Start(&g, 50.0f);
  CVxPBI* h1 = Start(&h, 50.0f);
  ASSERT_TRUE(g1 && h1);
  VxActivityChunk* pChunk = m_pSound->GetActivityChunk();
  ASSERT_EQ(2u, pChunk->NumPerObj());
  CVxLimiter* pG = &pChunk->FindPerObj(&g)->m_pLimiter->Limiter();
  EXPECT_EQ(pG, g1->GetLimiters()[0]);
  EXPECT_NE(pG, h1->GetLimiters()[0]);
  EXPECT_EQ((std::vector<CVxPBI*>{g1}), Order(*pG));
  // Ignoring the parents' limits changes the limiters: all are left, then collected again.
  m_pSound->SetMaxNumInstIgnoreParent(true);
  EXPECT_EQ(0u, pG->Length());
  CVxURenderer::ProcessLimiters();
  pG = &m_pSound->GetActivityChunk()->FindPerObj(&g)->m_pLimiter->Limiter();
  EXPECT_EQ((std::vector<CVxPBI*>{g1}), Order(*pG));
  // G's only instance ends: G's limiter goes; H's stays with H's instance.
  g1->Term(false);
  EXPECT_EQ(nullptr, m_pSound->GetActivityChunk()->FindPerObj(&g));
  EXPECT_NE(nullptr, m_pSound->GetActivityChunk()->FindPerObj(&h));
  h1->Term(false);
  EXPECT_EQ(nullptr, m_pSound->GetActivityChunk());
  EXPECT_EQ(0u, CVxURenderer::GetGlobalLimiter()->Length());
  EXPECT_EQ(0u, CVxURenderer::NumLimiters());
}

TEST_F(InstanceLimiters, AVirtualInstanceIsUncountedAsVirtualWhenItLeavesAndCountedWhenItRejoins) {
  m_pSound->SetMaxNumInstances(4);
  CVxPBI* a = Start(nullptr, 50.0f);
  ASSERT_NE(nullptr, a);
  a->Virtualize();
  a->ClearLimiters();
  a->UpdateLimiters();
  EXPECT_EQ(1u, SoundLimiter().GetCurrentVirtualCount());
  EXPECT_EQ(1u, CVxURenderer::GetGlobalLimiter()->GetCurrentVirtualCount());
  a->ClearLimiters();
  EXPECT_EQ(0u, SoundLimiter().GetCurrentVirtualCount());
  EXPECT_EQ(0u, SoundLimiter().GetCurrentCount());
}

// Any sequence of joins, priority changes, departures and tie-break swaps keeps the limiter in
// the order a plain sort gives: priority descending, then sequence ID (ascending with kill newest,
// descending without), then pipeline ID the same way. Priorities repeat, -0 and +0 included, and
// instances of one play request share a sequence ID.
TEST_F(InstanceLimiters, TheOrderAlwaysEqualsASortOfTheInstancesKeys) {
  PlayNode node(3);
  const VxReal32 kPriorities[] = {0.0f, -0.0f, 10.0f, 50.0f, 50.5f, 99.0f, 100.0f, -5.0f};
  std::vector<std::unique_ptr<CVxPBI>> pbis;
  for (VxUInt32 i = 0; i < 96; ++i) {
    pbis.emplace_back(new CVxPBI(&node, nullptr));
    pbis.back()->GetPriorityKey().sequenceID = 1 + i / 3;  // three instances per play request
    pbis.back()->GetPriorityKey().pipelineID = 1000 - i * 7;
  }
  for (bool bKillNewest : {true, false}) {
    SCOPED_TRACE(bKillNewest ? "kill newest" : "kill oldest");
    CVxLimiter l(0, bKillNewest, false);
    std::vector<bool> in(pbis.size(), false);
    VxUInt32 seed = 12345;
    auto next = [&seed](VxUInt32 n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
      const VxUInt32 k = next((VxUInt32)pbis.size());
      CVxPBI* p = pbis[k].get();
      const VxUInt32 op = next(20);
      if (!in[k]) {
        p->GetPriorityKey().priority = kPriorities[next(8)];
        ASSERT_EQ(VX_Success, l.Add(p));
        in[k] = true;
      } else if (op < 12) {
        const VxReal32 f = kPriorities[next(8)];
        l.Update(f, p);
        p->GetPriorityKey().priority = f;
      } else if (op < 19) {
        l.Remove(p);
        in[k] = false;
      } else {
        l.SwapOrdering();
      }
      std::vector<CVxPBI*> expected;
      for (size_t i = 0; i < pbis.size(); ++i)
        if (in[i]) expected.push_back(pbis[i].get());
      const bool bNewest = l.DoesKillNewest();
      std::sort(expected.begin(), expected.end(), [bNewest](const CVxPBI* a, const CVxPBI* b) {
        const VxPriorityStruct &x = a->GetPriorityKey(), &y = b->GetPriorityKey();
        if (x.priority != y.priority) return x.priority > y.priority;
        if (x.sequenceID != y.sequenceID) return bNewest ? x.sequenceID < y.sequenceID : x.sequenceID > y.sequenceID;
        return bNewest ? x.pipelineID < y.pipelineID : x.pipelineID > y.pipelineID;
      });
      ASSERT_EQ(expected, Order(l)) << "step " << step;
      ASSERT_EQ(expected.size(), (size_t)l.GetCurrentCount());
    }
    while (l.Length()) l.Remove(l.At(0));
  }
}

}  // namespace
