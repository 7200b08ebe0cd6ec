// A playback instance's priority, limiters and virtual state: the priority a distance gives, the
// below-threshold behaviours it caches, going virtual and back with the counts it keeps in its
// limiters and in the renderer, what a limit's push does to it, and an interrupted source.
#include "PlayTestSupport.h"

#include <vector>

#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxConversionTable.h"
#include "hierarchy/VxLimiter.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngine.h"
#include "voice/VxVPLNode.h"

namespace vxtest {
namespace {

using BehaviourSound = MemorySound;

class PBIVirtual : public PlayEngineTest {
 protected:
  void SetUp() override {
    PlayEngineTest::SetUp();
    m_pSound = BehaviourSound::Create(kSound);
  }
  void TearDown() override {
    for (CVxPBI* p : m_pbis) {
      p->SkipDecrementPlayCount();
      p->Term(true);
      delete p;
    }
    m_pSound->Release();
    PlayEngineTest::TearDown();
  }
  // An instance of the sound as the play path makes it (not started, no playing ID).
  CVxPBI* Make(PriorityInfo in_prio = PriorityInfo()) {
    VxPBIParams p;
    p.pGameObj = g_pRegistryMgr->GetObj(kObj);
    p.pInstigator = m_pSound;
    VxCustomParamType custom;
    p.userParams.Init(0, custom);
    m_pbis.push_back(new CVxPBI(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(in_prio), 0));
    return m_pbis.back();
  }
  BehaviourSound* m_pSound = nullptr;
  std::vector<CVxPBI*> m_pbis;
};

TEST_F(PBIVirtual, ADistanceMovesThePriorityAlongTheDryCurveWithinZeroToOneHundred) {
  CVxConversionTable curve;
  const VxRTPCGraphPoint pts[] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {100.0f, -96.0f, VxCurveInterpolation_Linear}};
  ASSERT_EQ(VX_Success, curve.Set(pts, 2, VxCurveScaling_None));
  struct Case {
    VxReal32 base, offset, distance, expected;
  };
  const Case cases[] = {
      {50.0f, -20.0f, 0.0f, 50.0f},   {50.0f, -20.0f, 50.0f, 40.0f},  {50.0f, -20.0f, 100.0f, 30.0f},
      {50.0f, -20.0f, 250.0f, 30.0f}, {10.0f, -20.0f, 100.0f, 0.0f},  {95.0f, 20.0f, 100.0f, 100.0f},
      {50.0f, 0.0f, 100.0f, 50.0f},
  };
  for (const Case& c : cases) {
    PriorityInfo info;
    info.priority = c.base;
    info.distanceOffset = c.offset;
    CVxPBI* p = Make(info);
    p->UpdatePriorityWithCurve(&curve, c.distance);
    EXPECT_FLOAT_EQ(c.expected, p->GetPriorityFloat()) << c.base << " " << c.offset << " at " << c.distance;
    EXPECT_FLOAT_EQ(c.base, p->GetPriorityInfo().BasePriority());
  }
  // Without a curve the distance changes nothing.
  CVxPBI* p = Make();
  p->UpdatePriorityWithCurve(nullptr, 80.0f);
  EXPECT_FLOAT_EQ(50.0f, p->GetPriorityFloat());
}

// The priority a voice would have at a distance, as its plug-ins ask for it, follows the dry
// curve of the sound's own attenuation, as a bank gives both: priority 50, lowered by up to 20
// along a curve that ends at 100 m, truncated.
TEST_F(PBIVirtual, ThePriorityAtADistanceFollowsTheSoundsAttenuation) {
  constexpr VxUniqueID kAtt = 300;
  vxbank::AttenuationRecipe a;
  a.id = kAtt;
  a.curves.push_back({0, {{0, 0, 4}, {100, -96, 4}}});
  a.slots[0] = 0;
  vxbank::NodeBaseRecipe node = vxbank::LoopingPositionedNode(0, kAtt);
  node.flags = 1 | 2;  // its own priority, with the distance offset applied
  for (const std::pair<std::uint8_t, float>& prop : {std::pair<std::uint8_t, float>{6, 50.0f}, {56, -20.0f}}) {
    vxbank::PropRecipe r;
    r.id = prop.first;
    r.value = prop.second;
    node.props.push_back(r);
  }
  ASSERT_NO_FATAL_FAILURE(LoadSoundBank(node, kMedia, {}, {a}));
  JobVoice::s_iFramesToLive = -1;
  ASSERT_NE(0u, Post());
  Render(2);
  std::vector<CVxPBI*> voices;
  CVxURenderer::ForEachPBI([](CVxPBI* p, void* c) { static_cast<std::vector<CVxPBI*>*>(c)->push_back(p); }, &voices);
  ASSERT_EQ(1u, voices.size());
  const struct {
    VxReal32 distance;
    VxUInt8 expected;
  } cases[] = {{0.0f, 50}, {25.0f, 45}, {50.0f, 40}, {100.0f, 30}, {250.0f, 30}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, voices[0]->ComputePriorityWithDistance(c.distance)) << c.distance;
}

TEST_F(PBIVirtual, APriorityChangeMovesTheInstanceInItsLimitersAndANonFiniteOneIsRefused) {
  CVxLimiter l(2, true, false);
  CVxPBI* a = Make();
  CVxPBI* b = Make();
  a->GetPriorityKey().priority = 60.0f;
  for (CVxPBI* p : {a, b}) {
    p->GetLimiterArray()->AddLast(&l);
    ASSERT_EQ(VX_Success, l.Add(p));
  }
  EXPECT_EQ(a, l.At(0));
  b->UpdatePriority(70.0f);
  EXPECT_EQ(b, l.At(0));
  EXPECT_EQ(70.0f, b->GetPriorityFloat());
  b->UpdatePriority(250.0f);
  EXPECT_EQ(100.0f, b->GetPriorityFloat());
  TakeObjects();
  b->UpdatePriority(std::numeric_limits<VxReal32>::quiet_NaN());
  EXPECT_EQ(100.0f, b->GetPriorityFloat());
  EXPECT_EQ(b, l.At(0));
  TakeObjects();
  EXPECT_EQ((std::vector<VxUInt32>{151}), m_errors);
  a->UpdatePriority(-5.0f);
  EXPECT_EQ(0.0f, a->GetPriorityFloat());
  for (CVxPBI* p : {a, b}) p->ClearLimiters();
  EXPECT_EQ(0u, l.Length());
}

TEST_F(PBIVirtual, BehavioursAreReadFromTheSoundOnceWithThreeResolvedByItsLooping) {
  struct Case {
    VxUInt32 below, queue;
    std::int32_t loop;
    VxUInt32 expected;
  };
  const Case cases[] = {
      {3, 1, 0, 2},  // loops for ever: virtual
      {3, 1, 1, 1},  // finite: killed
      {0, 2, 1, 0},
      {2, 0, 1, 2},
  };
  for (const Case& c : cases) {
    m_pSound->SetVirtualBehavior(c.below, c.queue);
    m_pSound->Props().SetVxProp(VxPropID_Loop, VxPropValue(c.loop));
    CVxPBI* p = Make();
    VxUInt32 q = 9;
    EXPECT_EQ(c.expected, p->GetVirtualBehavior(q)) << c.below << " loop " << c.loop;
    EXPECT_EQ(c.queue, q);
    // Cached: a later change on the sound is not seen.
    m_pSound->SetVirtualBehavior(1, 0);
    EXPECT_EQ(c.expected, p->GetVirtualBehavior(q));
    EXPECT_EQ(c.expected, p->GetUnsafeUnderThresholdBehavior());
  }
}

TEST_F(PBIVirtual, GoingVirtualCountsOnceInTheLimitersAndTheRendererAndDangerousOnlyWhenItWillNotFollowTime) {
  struct Case {
    VxUInt32 below, queue;
    bool dangerous;
  };
  const Case cases[] = {
      {2, VxVirtualQueueBehavior_FromBeginning, true},
      {2, VxVirtualQueueBehavior_Resume, true},
      {2, VxVirtualQueueBehavior_FromElapsedTime, false},
      {0, VxVirtualQueueBehavior_FromBeginning, false},
  };
  for (const Case& c : cases) {
    const VxUInt32 uVirtual = CVxURenderer::NumVirtualizedSounds();
    const VxUInt32 uDangerous = CVxURenderer::NumDangerousVirtualizedSounds();
    CVxLimiter l(4, true, true);
    CVxPBI* p = Make();
    p->SetVirtualBehavior(c.below);
    p->SetVirtualQueueBehavior(c.queue);
    p->GetLimiterArray()->AddLast(&l);
    ASSERT_EQ(VX_Success, l.Add(p));
    p->Devirtualize(false);  // not virtual: nothing moves
    EXPECT_EQ(uVirtual, CVxURenderer::NumVirtualizedSounds());
    for (int i = 0; i < 2; ++i) p->Virtualize();
    EXPECT_TRUE(p->IsVirtual());
    EXPECT_TRUE(p->VoiceNotLimited());
    EXPECT_EQ(1u, l.GetCurrentVirtualCount());
    EXPECT_EQ(uVirtual + 1, CVxURenderer::NumVirtualizedSounds());
    EXPECT_EQ(uDangerous + (c.dangerous ? 1 : 0), CVxURenderer::NumDangerousVirtualizedSounds()) << c.queue;
    p->Devirtualize(true);
    EXPECT_FALSE(p->IsVirtual());
    EXPECT_EQ(0u, l.GetCurrentVirtualCount());
    EXPECT_EQ(uVirtual, CVxURenderer::NumVirtualizedSounds());
    EXPECT_EQ(uDangerous, CVxURenderer::NumDangerousVirtualizedSounds());
    // An instance that ends virtual gives its counts back.
    p->Virtualize();
    p->DecrementPlayCount();
    EXPECT_FALSE(p->IsVirtual());
    EXPECT_EQ(0u, l.Length());
    EXPECT_EQ(0u, l.GetCurrentVirtualCount());
    EXPECT_EQ(uVirtual, CVxURenderer::NumVirtualizedSounds());
    EXPECT_EQ(uDangerous, CVxURenderer::NumDangerousVirtualizedSounds());
  }
}

TEST_F(PBIVirtual, TheSecondAndLaterDangerousVirtualVoicesPostTheWarningAtALimitOfTwo) {
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetMaxNumDangerousVirtVoicesLimitInternal(2, 0));
  std::vector<CVxPBI*> v;
  for (int i = 0; i < 3; ++i) {
    v.push_back(Make());
    v.back()->SetVirtualBehavior(2);
  }
  TakeObjects();
  std::vector<size_t> counts;
  for (CVxPBI* p : v) {
    p->Virtualize();
    TakeObjects();
    counts.push_back((size_t)std::count(m_errors.begin(), m_errors.end(), 73u));
  }
  EXPECT_EQ((std::vector<size_t>{0, 1, 1}), counts);
  for (CVxPBI* p : v) p->Devirtualize(false);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetMaxNumDangerousVirtVoicesLimitInternal(0, 0));
}

TEST_F(PBIVirtual, ALimitsPushKicksVirtualisesOrLeavesTheInstanceByItsBehaviour) {
  struct Case {
    VxUInt32 below;
    bool kicked, forced;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}}) {
    CVxPBI* p = Make();
    p->SetVirtualBehavior(c.below);
    p->ForceVirtualize(KickFrom_OverNodeLimit);
    EXPECT_EQ(c.kicked, p->WasKicked()) << c.below;
    EXPECT_EQ(c.kicked, p->WasStopped()) << c.below;  // never started: stopped at once
    EXPECT_EQ(c.forced, p->IsForcedVirtualized()) << c.below;
    EXPECT_EQ(c.forced, p->VoiceNotLimited()) << c.below;
    if (c.kicked) {
      EXPECT_EQ((VxUInt32)KickFrom_OverNodeLimit, p->KickedFrom());
    }
    p->ForceDevirtualize();
    EXPECT_FALSE(p->IsForcedVirtualized());
  }
}

TEST_F(PBIVirtual, AnInterruptedContinueToPlayInstanceComesBackFromItsElapsedTime) {
  CVxPBI* p = Make();
  p->SetVirtualBehavior(VxBelowThresholdBehavior_ContinueToPlay);
  p->SetVirtualQueueBehavior(VxVirtualQueueBehavior_Resume);
  p->VirtualizeForInterruption();
  EXPECT_TRUE(p->IsForcedVirtualized());
  EXPECT_TRUE(p->ShouldChangeVirtualBehaviourForInterruption());
  VxUInt32 q = 0;
  EXPECT_EQ((VxUInt32)VxBelowThresholdBehavior_SetAsVirtualVoice, p->GetVirtualBehavior(q));
  EXPECT_EQ((VxUInt32)VxVirtualQueueBehavior_FromElapsedTime, q);
  p->DevirtualizeForInterruption();
  EXPECT_FALSE(p->IsForcedVirtualized());
  EXPECT_EQ((VxUInt32)VxBelowThresholdBehavior_SetAsVirtualVoice, p->GetVirtualBehavior(q));  // the override stays
  // An instance that would be killed keeps its own behaviour.
  CVxPBI* k = Make();
  k->SetVirtualBehavior(VxBelowThresholdBehavior_KillVoice);
  k->VirtualizeForInterruption();
  EXPECT_EQ((VxUInt32)VxBelowThresholdBehavior_KillVoice, k->GetVirtualBehavior(q));
}

TEST_F(PBIVirtual, ARebuiltLimiterListEndsWithTheGlobalLimiterAndCountsAVirtualInstance) {
  CVxPBI* p = Make();
  p->SetVirtualBehavior(2);
  p->Virtualize();
  CVxLimiter* pGlobal = CVxURenderer::GetGlobalLimiter();
  const VxUInt16 uBefore = pGlobal->GetCurrentVirtualCount();
  p->UpdateLimiters();
  ASSERT_FALSE(p->GetLimiters().IsEmpty());
  EXPECT_EQ(pGlobal, p->GetLimiters()[p->GetLimiters().Length() - 1]);
  EXPECT_EQ(uBefore + 1, pGlobal->GetCurrentVirtualCount());
  p->UpdateLimiters();  // a list already there: nothing
  EXPECT_EQ(uBefore + 1, pGlobal->GetCurrentVirtualCount());
  p->ClearLimiters();
  EXPECT_TRUE(p->GetLimiters().IsEmpty());
  EXPECT_EQ(uBefore, pGlobal->GetCurrentVirtualCount());
  p->Devirtualize(false);
}

}  // namespace
}  // namespace vxtest
