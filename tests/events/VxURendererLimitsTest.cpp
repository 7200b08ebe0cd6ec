// The renderer's side of voice limits: the kick decision for a newcomer (the weakest voice that
// may give way, the kill-newest tie-break, continue-to-play voices, virtual behaviour), the
// choice over every voice without a limiter, the frame pass and its maximum of 0, and the
// counts of virtual voices with their warning.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "events/VxURenderer.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxLimiter.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "playback/VxPBI.h"
#include "soundengine/VxSoundEngine.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kContinue = VxBelowThresholdBehavior_ContinueToPlay;
constexpr VxUInt32 kKill = VxBelowThresholdBehavior_KillVoice;
constexpr VxUInt32 kVirtual = VxBelowThresholdBehavior_SetAsVirtualVoice;

struct Voice {
  VxReal32 priority;
  VxUInt32 behavior;
};

class RendererLimits : public HierarchyFixture {
 protected:
  // A voice of the node with the priority, sequence ID and below-threshold behaviour; it has a
  // lower-engine voice that reports it audible.
  CVxPBI* Make(VxReal32 in_fPriority, VxUInt32 in_seq, VxUInt32 in_eBehavior, CVxRegisteredObj* in_pObj = nullptr) {
    m_pbis.emplace_back(new CVxPBI(&m_node, in_pObj));
    CVxPBI* p = m_pbis.back().get();
    p->GetPriorityKey().priority = in_fPriority;
    p->GetPriorityKey().sequenceID = in_seq;
    p->SetVirtualBehavior(in_eBehavior);
    p->SetCbx(reinterpret_cast<CVxVPLSrcCbxNode*>(&m_cbx));
    return p;
  }
  // The limiters are the tests' own (each leaves the renderer's list as it goes).
  void TearDown() override {
    for (auto& p : m_pbis) p->SetCbx(nullptr);
    m_pbis.clear();
    HierarchyFixture::TearDown();
  }
  // A limiter holding the voices in order (sequence IDs from 1).
  CVxLimiter& Fill(CVxLimiter& io_l, const std::vector<Voice>& in_voices) {
    VxUInt32 seq = 1;
    for (const Voice& v : in_voices) EXPECT_EQ(VX_Success, io_l.Add(Make(v.priority, seq++, v.behavior)));
    return io_l;
  }
  // Not a sound: the instances then read no below-threshold behaviour from it (the tests set it).
  PlayNode m_node{7, VxNodeCategory_ActorMixer};
  int m_cbx = 0;
  std::vector<std::unique_ptr<CVxPBI>> m_pbis;
};

// Which voice (by priority) was kicked, or -1.
VxReal32 KickedPriority(const CVxLimiter& in_l) {
  for (VxUInt32 i = 0; i < in_l.Length(); ++i)
    if (in_l.At(i)->WasKicked()) return in_l.At(i)->GetPriorityKey().priority;
  return -1.0f;
}

}  // namespace

TEST_F(RendererLimits, TheNewcomerTakesThePlaceOfTheWeakestVoiceThatMayGiveWay) {
  struct Case {
    const char* name;
    std::vector<Voice> voices;
    VxReal32 newcomer;
    bool killNewest, useVirtual;
    VXRESULT result;
    VxReal32 kicked;   // priority of the voice kicked, -1: none
    bool namesNode;    // the kicked-node output receives the sound
  };
  const Case cases[] = {
      {"weakest of behaviour 1 is kicked", {{50, kKill}, {60, kKill}}, 55, true, true, VX_Success, 50, true},
      {"weakest of behaviour 2 stays for the frame pass", {{50, kVirtual}, {60, kKill}}, 55, true, true, VX_Success, -1, true},
      {"without virtual behaviour any weakest is kicked", {{50, kVirtual}, {60, kKill}}, 55, true, false, VX_Success, 50, true},
      {"no weaker voice: virtual", {{50, kKill}, {60, kKill}}, 40, true, true, VX_MustBeVirtualized, -1, false},
      {"no weaker voice: refused", {{50, kKill}, {60, kKill}}, 40, true, false, VX_Fail, -1, false},
      {"equal with kill-newest: the newcomer yields", {{50, kKill}, {50, kKill}}, 50, true, false, VX_Fail, -1, false},
      {"room left: nothing happens", {{50, kKill}}, 10, true, false, VX_Success, -1, false},
      {"a continue-to-play voice within the limit lets the newcomer in", {{50, kContinue}, {60, kKill}}, 55, true, true,
       VX_Success, -1, false},
      {"a continue-to-play voice is never the one to go", {{30, kKill}, {50, kContinue}, {60, kKill}}, 55, true, true,
       VX_Success, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVxLimiter l(2, c.killNewest, c.useVirtual);
    Fill(l, c.voices);
    CVxParameterNodeBase* pKicked = nullptr;
    EXPECT_EQ(c.result, CVxURenderer::Kick(&l, 2, c.newcomer, nullptr, c.killNewest, c.useVirtual, pKicked,
                                           KickFrom_OverNodeLimit));
    EXPECT_EQ(c.kicked, KickedPriority(l));
    EXPECT_EQ(c.namesNode ? &m_node : nullptr, pKicked);
    for (VxUInt32 i = 0; i < l.Length(); ++i)
      if (l.At(i)->WasKicked()) {
        EXPECT_EQ((VxUInt32)KickFrom_OverNodeLimit, l.At(i)->KickedFrom());
      }
    while (l.Length()) l.Remove(l.At(0));
  }
}

TEST_F(RendererLimits, EqualPrioritiesWithoutKillNewestSendTheOldestAway) {
  // Without kill-newest the oldest voice (smallest sequence ID) is last in the order.
  CVxLimiter l(2, false, false);
  CVxPBI* pOld = Make(50, 3, kKill);
  CVxPBI* pNew = Make(50, 8, kKill);
  ASSERT_EQ(VX_Success, l.Add(pNew));
  ASSERT_EQ(VX_Success, l.Add(pOld));
  CVxParameterNodeBase* pKicked = nullptr;
  EXPECT_EQ(VX_Success, CVxURenderer::Kick(&l, 2, 50, nullptr, false, false, pKicked, KickFrom_OverNodeLimit));
  EXPECT_TRUE(pOld->WasKicked());
  EXPECT_FALSE(pNew->WasKicked());
}

TEST_F(RendererLimits, OnlyVoicesThatCountTakePart) {
  // Kicked, forced-virtual, virtual and exempt voices are not counted; another game object's
  // voices are not counted when the kick is for one game object.
  CVxRegisteredObj go1(1), go2(2);
  CVxLimiter l(2, true, false);
  CVxPBI* a = Make(40, 1, kKill, &go1);
  CVxPBI* b = Make(45, 2, kKill, &go1);
  CVxPBI* other = Make(30, 3, kKill, &go2);
  CVxPBI* forced = Make(20, 4, kKill, &go1);
  forced->ForceVirtualize();
  CVxPBI* virt = Make(20, 5, kKill, &go1);
  virt->Virtualize();
  for (CVxPBI* p : {a, b, other, forced, virt}) ASSERT_EQ(VX_Success, l.Add(p));
  CVxParameterNodeBase* pKicked = nullptr;
  // Of game object 1, two voices count: a newcomer of 50 displaces the weaker of them.
  EXPECT_EQ(VX_Success, CVxURenderer::Kick(&l, 2, 50, &go1, true, false, pKicked, KickFrom_OverNodeLimit));
  EXPECT_TRUE(a->WasKicked());
  for (CVxPBI* p : {b, other, forced, virt}) EXPECT_FALSE(p->WasKicked());
  // a no longer counts: there is room.
  pKicked = nullptr;
  EXPECT_EQ(VX_Success, CVxURenderer::Kick(&l, 2, 10, &go1, true, false, pKicked, KickFrom_OverNodeLimit));
  EXPECT_EQ(nullptr, pKicked);
  // For every game object, b and other count, and the newcomer of 10 has no weaker voice.
  EXPECT_EQ(VX_Fail, CVxURenderer::Kick(&l, 2, 10, nullptr, true, false, pKicked, KickFrom_OverNodeLimit));
  EXPECT_EQ(VX_Success, CVxURenderer::Kick(nullptr, 0, 10, nullptr, true, false, pKicked, KickFrom_OverNodeLimit));
}

namespace {
// The kick decision as plainly stated, over the limiter's voices in order: every voice that takes
// part is counted; the last one met that is no stronger than the newcomer and may give way is the
// weakest; a continue-to-play voice no stronger than the newcomer met within the maximum lets it
// in. Returns the result and the voice that must go (null: none).
struct ModelKick {
  VXRESULT result;
  CVxPBI* pKicked;
};
ModelKick KickModel(const CVxLimiter& in_l, VxUInt32 in_uMax, VxReal32 in_fNew, const CVxRegisteredObj* in_pObj,
                    bool in_bKillNewest, bool in_bUseVirtual) {
  VxUInt32 uCount = 0;
  bool bContinueWithin = false;
  CVxPBI* pWeakest = nullptr;
  for (VxUInt32 i = 0; i < in_l.Length(); ++i) {
    CVxPBI* p = in_l.At(i);
    if ((in_pObj && p->GetGameObjectPtr() != in_pObj) || p->WasKicked() || p->VoiceNotLimited()) continue;
    ++uCount;
    if (p->GetPriorityKey().priority > in_fNew) continue;
    const VxUInt32 eBehavior = in_bUseVirtual ? p->GetVirtualBehavior() : kVirtual;
    if (eBehavior == kContinue) {
      if (uCount <= in_uMax) bContinueWithin = true;
      continue;
    }
    pWeakest = p;
  }
  if (uCount + 1 <= in_uMax) return {VX_Success, nullptr};
  if (pWeakest && (in_fNew < pWeakest->GetPriorityKey().priority ||
                   (in_fNew == pWeakest->GetPriorityKey().priority && in_bKillNewest)))
    pWeakest = nullptr;
  if (!pWeakest && !bContinueWithin) return {in_bUseVirtual ? VX_MustBeVirtualized : VX_Fail, nullptr};
  // With the virtual behaviour a voice of behaviour 2 is chosen but left for the frame pass.
  if (pWeakest && in_bUseVirtual && pWeakest->GetVirtualBehavior() != kKill) return {VX_Success, nullptr};
  return {VX_Success, pWeakest};
}
}  // namespace

TEST_F(RendererLimits, TheKickDecidesAsThePlainWalkOverEveryVoiceDoes) {
  // Random limiters: tied and scattered priorities, the three behaviours, two game objects, voices
  // that do not take part (kicked, forced virtual, virtual) anywhere in the order, maxima below,
  // at and above the number of voices.
  std::mt19937 rng(77);
  CVxRegisteredObj go1(1), go2(2);
  for (int round = 0; round < 400; ++round) {
    const bool bKillNewest = rng() % 2, bUseVirtual = rng() % 2;
    CVxLimiter l(0, bKillNewest, bUseVirtual);
    const VxUInt32 n = 1 + rng() % 60;
    const VxUInt32 uPriorities = 1 + rng() % 8;  // few values: many ties
    for (VxUInt32 i = 0; i < n; ++i) {
      const VxUInt32 behaviors[] = {kKill, kVirtual, kContinue};
      CVxPBI* p = Make((VxReal32)(10 * (rng() % uPriorities)), i + 1, behaviors[rng() % 3], rng() % 2 ? &go1 : &go2);
      ASSERT_EQ(VX_Success, l.Add(p));
      const VxUInt32 r = rng() % 10;
      if (r == 0) p->Kick(KickFrom_Stopped);
      if (r == 1) p->ForceVirtualize();
    }
    const VxUInt32 uMax = rng() % (n + 3);
    const VxReal32 fNew = (VxReal32)(10 * (rng() % (uPriorities + 1)) - 5 * (rng() % 2));
    const CVxRegisteredObj* pObj = rng() % 3 == 0 ? &go1 : nullptr;
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " voices, max " << uMax << ", newcomer " << fNew);
    const ModelKick expected = KickModel(l, uMax, fNew, pObj, bKillNewest, bUseVirtual);
    std::vector<bool> kickedBefore;
    for (VxUInt32 i = 0; i < l.Length(); ++i) kickedBefore.push_back(l.At(i)->WasKicked());
    CVxParameterNodeBase* pKicked = nullptr;
    EXPECT_EQ(expected.result, CVxURenderer::Kick(&l, (VxUInt16)uMax, fNew, const_cast<CVxRegisteredObj*>(pObj),
                                                  bKillNewest, bUseVirtual, pKicked, KickFrom_OverNodeLimit));
    for (VxUInt32 i = 0; i < l.Length(); ++i)
      EXPECT_EQ(kickedBefore[i] || l.At(i) == expected.pKicked, l.At(i)->WasKicked()) << "voice " << i;
    while (l.Length()) l.Remove(l.At(0));
    for (auto& p : m_pbis) p->SetCbx(nullptr);
    m_pbis.clear();
  }
}

TEST_F(RendererLimits, LimitersAreListedNodesFirstDeepestFirstThenBussesThenTheGlobalOne) {
  struct LimitCase {
    VxLimiterKey::LimiterType type;
    VxUInt64 depth, id;
  };
  // Registered in this order as their first voices arrive; two share a key (one node's
  // per-game-object limiters): the later one goes before the earlier.
  const LimitCase cases[] = {{VxLimiterKey::LimiterType_Bus, 1, 30},  {VxLimiterKey::LimiterType_Node, 1, 20},
                        {VxLimiterKey::LimiterType_Global, 0, 0}, {VxLimiterKey::LimiterType_Node, 3, 21},
                        {VxLimiterKey::LimiterType_Bus, 2, 31},  {VxLimiterKey::LimiterType_Node, 3, 21}};
  std::vector<std::unique_ptr<CVxLimiter>> limiters;
  for (const LimitCase& sp : cases) {
    limiters.emplace_back(new CVxLimiter(4, true, false));
    limiters.back()->SetKey(sp.type, sp.depth, sp.id);
    ASSERT_EQ(VX_Success, limiters.back()->Add(Make(50, 1, kKill)));
  }
  const std::vector<CVxLimiter*> expected = {limiters[5].get(), limiters[3].get(), limiters[1].get(),
                                             limiters[4].get(), limiters[0].get(), limiters[2].get()};
  ASSERT_EQ(expected.size(), (size_t)CVxURenderer::NumLimiters());
  for (VxUInt32 i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], CVxURenderer::LimiterAt(i)) << i;
  // The last voice leaving a limiter takes it off the list; the others keep their order.
  limiters[3]->Remove(limiters[3]->At(0));
  EXPECT_EQ(5u, CVxURenderer::NumLimiters());
  EXPECT_EQ(limiters[5].get(), CVxURenderer::LimiterAt(0));
  EXPECT_EQ(limiters[1].get(), CVxURenderer::LimiterAt(1));
  for (auto& l : limiters)
    while (l->Length()) l->Remove(l->At(0));
  EXPECT_EQ(0u, CVxURenderer::NumLimiters());
}

TEST_F(RendererLimits, TheFramePassVirtualisesWhatTheKickLeftAndAMaximumOfZeroNeverEnforces) {
  // Limit 2, virtual behaviour: voices 50 (behaviour 2) and 60; the newcomer 55 joins. The kick
  // leaves 50 playing; the frame pass forces it virtual, and clears that again once the excess
  // is gone.
  CVxLimiter l(2, true, true);
  CVxPBI* p50 = Make(50, 1, kVirtual);
  CVxPBI* p60 = Make(60, 2, kKill);
  for (CVxPBI* p : {p50, p60}) ASSERT_EQ(VX_Success, l.Add(p));
  CVxParameterNodeBase* pKicked = nullptr;
  ASSERT_EQ(VX_Success, CVxURenderer::Kick(&l, 2, 55, nullptr, true, true, pKicked, KickFrom_OverNodeLimit));
  CVxPBI* p55 = Make(55, 3, kKill);
  ASSERT_EQ(VX_Success, l.Add(p55));
  EXPECT_FALSE(p50->IsForcedVirtualized());
  CVxURenderer::ProcessLimiters();
  EXPECT_TRUE(p50->IsForcedVirtualized());
  EXPECT_FALSE(p50->WasKicked());
  for (CVxPBI* p : {p55, p60}) EXPECT_FALSE(p->IsForcedVirtualized() || p->WasKicked());
  // Within the limit again, the pass leaves the flag cleared (the renderer clears it on its
  // started voices at the start of each pass).
  l.Remove(p60);
  p50->ForceDevirtualize();
  CVxURenderer::ProcessLimiters();
  EXPECT_FALSE(p50->IsForcedVirtualized());
  // A maximum of 0: nothing is enforced, however many voices.
  CVxLimiter z(0, true, false);
  std::vector<CVxPBI*> many;
  for (VxUInt32 i = 0; i < 5; ++i) {
    many.push_back(Make((VxReal32)(10 * i), 10 + i, kKill));
    ASSERT_EQ(VX_Success, z.Add(many.back()));
  }
  CVxURenderer::ProcessLimiters();
  for (CVxPBI* p : many) EXPECT_FALSE(p->WasKicked());
}

TEST_F(RendererLimits, WithoutALimiterTheWeakestOfAllStartedVoicesIsChosen) {
  // No started voice: the newcomer has no one to displace.
  CVxParameterNodeBase* pKicked = nullptr;
  EXPECT_EQ(VX_Fail, CVxURenderer::Kick(50, nullptr, true, false, pKicked, KickFrom_OverGlobalLimit));
  EXPECT_EQ(VX_MustBeVirtualized, CVxURenderer::Kick(50, nullptr, true, true, pKicked, KickFrom_OverGlobalLimit));
  EXPECT_EQ(nullptr, pKicked);
}

TEST(RendererVirtualCounts, DangerousVirtualVoicesWarnFromTheLimitOn) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, 1ULL << VxMonitorData::MonitorDataMessage);
  auto Warnings = [&]() {
    VxMonitor::Get()->DispatchNotification();
    VxUInt32 n = 0;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataMessage))
      if (ParseErrorItem(item).code == VX::Monitor::ErrorCode_VirtualVoiceLimit) ++n;
    sink.Clear();
    return n;
  };
  struct Case {
    VxUInt16 limit;
    std::vector<VxUInt32> warningsPerIncrement;
  };
  const Case cases[] = {{0, {0, 0, 0}}, {2, {0, 1, 1}}, {1, {1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    CVxURenderer::SetMaxNumDangerousVirtVoices(c.limit);
    for (VxUInt32 w : c.warningsPerIncrement) {
      CVxURenderer::IncrementDangerousVirtualCount();
      EXPECT_EQ(w, Warnings());
    }
    EXPECT_EQ(3u, CVxURenderer::NumDangerousVirtualizedSounds());
    for (int i = 0; i < 4; ++i) CVxURenderer::DecrementDangerousVirtualCount();  // never below 0
    EXPECT_EQ(0u, CVxURenderer::NumDangerousVirtualizedSounds());
  }
  CVxURenderer::IncrementVirtualCount();
  CVxURenderer::DecrementVirtualCount();
  CVxURenderer::DecrementVirtualCount();
  EXPECT_EQ(0u, CVxURenderer::NumVirtualizedSounds());
  CVxURenderer::SetMaxNumDangerousVirtVoices(0);
  monitor->Unregister(&sink);
}

TEST(RendererVirtualCounts, VoicesThatWillRestartOrResumeCountAsDangerousAndTheEngineSettingWarns) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, 1ULL << VxMonitorData::MonitorDataMessage);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetMaxNumDangerousVirtVoicesLimitInternal(2, 0));
  // Queue behaviours: 0 from the beginning, 1 from the elapsed time, 2 resume.
  struct Case {
    VxUInt32 behavior, queue;
    bool dangerous;
  };
  const Case cases[] = {{kVirtual, 0, true}, {kVirtual, 1, false}, {kVirtual, 2, true}, {kKill, 0, false}};
  std::vector<std::unique_ptr<CVxPBI>> pbis;
  std::vector<VxUInt32> dangerousAfter;
  for (const Case& c : cases) {
    pbis.emplace_back(new CVxPBI(nullptr, nullptr));
    pbis.back()->SetVirtualBehavior(c.behavior);
    pbis.back()->SetVirtualQueueBehavior(c.queue);
    pbis.back()->Virtualize();
    pbis.back()->Virtualize();  // twice counts once
    dangerousAfter.push_back(CVxURenderer::NumDangerousVirtualizedSounds());
  }
  EXPECT_EQ((std::vector<VxUInt32>{1, 1, 2, 2}), dangerousAfter);
  EXPECT_EQ(4u, CVxURenderer::NumVirtualizedSounds());
  VxMonitor::Get()->DispatchNotification();
  VxUInt32 warnings = 0;
  for (const auto& item : sink.Items(VxMonitorData::MonitorDataMessage))
    if (ParseErrorItem(item).code == VX::Monitor::ErrorCode_VirtualVoiceLimit) ++warnings;
  EXPECT_EQ(1u, warnings);  // the second dangerous voice reached the limit of 2
  for (auto& p : pbis) p->Devirtualize(false);
  EXPECT_EQ(0u, CVxURenderer::NumVirtualizedSounds());
  EXPECT_EQ(0u, CVxURenderer::NumDangerousVirtualizedSounds());
  VX::SoundEngine::ResetEngineLimits();
  CVxURenderer::SetMaxNumDangerousVirtVoices(0);
  monitor->Unregister(&sink);
}
