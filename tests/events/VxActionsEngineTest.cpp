// The actions on playing voices through the whole engine: events posted on game objects whose
// stop, pause and resume actions reach the voices the upper renderer keeps, by scope and game
// object, from banks the writer builds.
#include "playback/PlayTestSupport.h"

#include <algorithm>
#include <cmath>

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxLimiter.h"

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

namespace vxtest {
namespace {

// The global voice limit through the engine: sounds 100 to 103 of priorities 50, 60, 55 and 40,
// each played by its own event (1 to 4), under a limit of 2 voices.
class VoiceLimitEngineTest : public PlayEngineTest {
 protected:
  void SetUp() override {
    PlayEngineTest::SetUp();
    JobVoice::s_iFramesToLive = -1;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetMaxNumVoicesLimit(2));
  }
  void LoadSounds(std::uint8_t in_eWeakestBehavior, std::uint8_t in_eNewcomerBehavior) {
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    const float prios[4] = {50, 60, 55, 40};
    const std::uint8_t behaviors[4] = {in_eWeakestBehavior, 1, 1, in_eNewcomerBehavior};
    for (std::uint32_t i = 0; i < 4; ++i) {
      vxbank::SourceRecord src;
      src.sourceID = kMedia;
      src.inMemorySize = 256;
      vxbank::NodeBaseRecipe node;
      vxbank::PropRecipe prio;
      prio.id = 6;  // priority
      prio.value = prios[i];
      node.props = {prio};
      node.adv.belowThreshold = behaviors[i];
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(100 + i, src, vxbank::NodeBase(node)));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10 + i, 0x0403, 100 + i));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(1 + i, {10 + i}));
    }
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
  VxPlayingID PostEvent(VxUniqueID in_event) { return VX::SoundEngine::PostEvent(in_event, kObj, 1, nullptr, nullptr); }
  static CVxPBI* VoiceOf(VxUniqueID in_sound) {
    for (CVxPBI* p = CVxURenderer::FirstContext(); p; p = p->pNextItem)
      if (p->GetSoundID() == in_sound) return p;
    return nullptr;
  }
  // The reasons of the object notifications about the sound (count flag removed).
  static std::vector<VxUInt32> ReasonsFor(const std::vector<ObjNotif>& in_n, VxUniqueID in_sound) {
    std::vector<VxUInt32> out;
    for (const ObjNotif& n : in_n)
      if (n.id == in_sound) out.push_back(n.reason & 0xFFFFu);
    return out;
  }
  static bool Has(const std::vector<VxUInt32>& in_v, VxUInt32 in_u) {
    return std::find(in_v.begin(), in_v.end(), in_u) != in_v.end();
  }
};

// A newcomer of 55 among voices of 50 and 60: the 50 voice yields as its behaviour says.
TEST_F(VoiceLimitEngineTest, AStrongerNewcomerKicksTheWeakestVoiceOfKillBehaviour) {
  LoadSounds(1, 1);
  ASSERT_NE(0u, PostEvent(1));
  ASSERT_NE(0u, PostEvent(2));
  Render(2);
  ASSERT_EQ(2u, CVxURenderer::NumContexts());
  TakeObjects();
  ASSERT_NE(0u, PostEvent(3));  // 55 among 50 and 60
  Render();
  ASSERT_NE(nullptr, VoiceOf(102));  // the newcomer started
  EXPECT_FALSE(VoiceOf(102)->IsForcedVirtualized());
  // Kicked by the global limit: it stops with reason 39 and goes.
  EXPECT_TRUE(Has(ReasonsFor(TakeObjects(), 100), 39));
  Render(2);
  EXPECT_EQ(nullptr, VoiceOf(100));
  EXPECT_EQ(2u, CVxURenderer::NumContexts());
  EXPECT_FALSE(VoiceOf(101)->WasKicked());
}

TEST_F(VoiceLimitEngineTest, AStrongerNewcomerLeavesAVirtualBehaviourVoiceToTheFramePass) {
  LoadSounds(2, 1);
  ASSERT_NE(0u, PostEvent(1));
  const VxPlayingID uPlaying60 = PostEvent(2);
  ASSERT_NE(0u, uPlaying60);
  Render(2);
  TakeObjects();
  ASSERT_NE(0u, PostEvent(3));
  Render();
  ASSERT_NE(nullptr, VoiceOf(102));
  EXPECT_FALSE(VoiceOf(102)->IsForcedVirtualized());
  CVxPBI* p50 = VoiceOf(100);
  ASSERT_NE(nullptr, p50);
  EXPECT_FALSE(p50->WasKicked());
  EXPECT_TRUE(p50->IsForcedVirtualized());
  EXPECT_FALSE(Has(ReasonsFor(TakeObjects(), 100), 39));
  Render(2);
  EXPECT_EQ(3u, CVxURenderer::NumContexts());
  EXPECT_TRUE(p50->IsForcedVirtualized());  // set again by every pass while over the limit
  for (VxUniqueID s : {101u, 102u}) EXPECT_FALSE(VoiceOf(s)->IsForcedVirtualized() || VoiceOf(s)->WasKicked());
  // The 60 voice stops: back within the limit, the next passes clear the flag and leave it so.
  VX::SoundEngine::StopPlayingID(uPlaying60);
  Render(3);
  ASSERT_EQ(nullptr, VoiceOf(101));
  ASSERT_EQ(p50, VoiceOf(100));
  EXPECT_FALSE(p50->IsForcedVirtualized());
  EXPECT_FALSE(p50->WasKicked());
  EXPECT_FALSE(VoiceOf(102)->IsForcedVirtualized());
}

TEST_F(VoiceLimitEngineTest, WithoutALimiterTheWeakestOfEveryStartedVoiceIsChosen) {
  LoadSounds(1, 1);
  ASSERT_NE(0u, PostEvent(1));
  ASSERT_NE(0u, PostEvent(2));
  Render(2);
  ASSERT_EQ(2u, CVxURenderer::NumContexts());
  CVxRegisteredObj* pObj = VoiceOf(100)->GetGameObjectPtr();
  CVxParameterNodeBase* pKicked = nullptr;
  // Stronger than neither voice: no one.
  EXPECT_EQ(VX_Fail, CVxURenderer::Kick(45, nullptr, true, false, pKicked, KickFrom_OverGlobalLimit));
  EXPECT_EQ(nullptr, pKicked);
  // Of another game object: none of these voices takes part.
  CVxRegisteredObj other(77);
  EXPECT_EQ(VX_MustBeVirtualized, CVxURenderer::Kick(99, &other, true, true, pKicked, KickFrom_OverGlobalLimit));
  // The weakest of all, of this game object.
  EXPECT_EQ(VX_Success, CVxURenderer::Kick(55, pObj, true, false, pKicked, KickFrom_OverGlobalLimit));
  ASSERT_NE(nullptr, pKicked);
  EXPECT_EQ(100u, pKicked->ID());
  EXPECT_TRUE(VoiceOf(100)->WasKicked());
  EXPECT_EQ((VxUInt32)KickFrom_OverGlobalLimit, VoiceOf(100)->KickedFrom());
  EXPECT_FALSE(VoiceOf(101)->WasKicked());
  EXPECT_TRUE(Has(ReasonsFor(TakeObjects(), 100), 39));
}

TEST_F(VoiceLimitEngineTest, AfterALimitChangeTheVoicesGatherTheirLimitersOnceTheBussesAreValid) {
  LoadSounds(1, 1);
  ASSERT_NE(0u, PostEvent(1));
  ASSERT_NE(0u, PostEvent(2));
  Render(2);
  CVxLimiter* pGlobal = CVxURenderer::GetGlobalLimiter();
  ASSERT_EQ(2u, pGlobal->Length());
  // A limit change took the voices out of their limiters, while a bus chain is being rebuilt.
  for (CVxPBI* p = CVxURenderer::FirstContext(); p; p = p->pNextItem) p->ClearLimiters();
  EXPECT_EQ(0u, pGlobal->Length());
  CVxURenderer::m_bLimitersDirty = true;
  CVxURenderer::m_bBusInvalid = true;
  Render();
  EXPECT_TRUE(CVxURenderer::m_bLimitersDirty);  // waits for the busses
  EXPECT_EQ(0u, pGlobal->Length());
  CVxURenderer::m_bBusInvalid = false;
  Render();
  EXPECT_FALSE(CVxURenderer::m_bLimitersDirty);
  EXPECT_EQ(2u, pGlobal->Length());
}

// A newcomer of 40 among 50 and 60: no one to displace.
TEST_F(VoiceLimitEngineTest, AWeakerNewcomerOfVirtualBehaviourStartsVirtual) {
  LoadSounds(1, 2);
  ASSERT_NE(0u, PostEvent(1));
  ASSERT_NE(0u, PostEvent(2));
  Render(2);
  TakeObjects();
  ASSERT_NE(0u, PostEvent(4));
  Render();
  ASSERT_NE(nullptr, VoiceOf(103));
  EXPECT_TRUE(VoiceOf(103)->IsForcedVirtualized());
  EXPECT_FALSE(Has(ReasonsFor(TakeObjects(), 103), 32));
  for (VxUniqueID s : {100u, 101u}) EXPECT_FALSE(VoiceOf(s)->WasKicked());
}

TEST_F(VoiceLimitEngineTest, AWeakerNewcomerOfKillBehaviourIsRefusedWithReason32) {
  LoadSounds(1, 1);
  ASSERT_NE(0u, PostEvent(1));
  ASSERT_NE(0u, PostEvent(2));
  Render(2);
  TakeObjects();
  ASSERT_NE(0u, PostEvent(4));
  Render();
  EXPECT_EQ(nullptr, VoiceOf(103));
  EXPECT_TRUE(Has(ReasonsFor(TakeObjects(), 103), 32));
  EXPECT_EQ(2u, CVxURenderer::NumContexts());
  for (VxUniqueID s : {100u, 101u}) EXPECT_FALSE(VoiceOf(s)->WasKicked());
}

// A node limit of one voice, across game objects or per game object, the oldest giving way: the
// second play kicks the first, whose notification carries reason 38 (a node limit, not the
// global one), whose event ends, and the newcomer plays on.
TEST_F(VoiceLimitEngineTest, ANodeLimitOfOneKicksTheFirstPlayWithReason38) {
  struct Case {
    const char* name;
    std::uint8_t advFlags;  // 4: one limit for every game object
  };
  const Case cases[] = {{"limit across game objects", 4}, {"limit per game object", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetMaxNumVoicesLimit(100));
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = 256;
    vxbank::NodeBaseRecipe node;
    node.adv.flags = c.advFlags;  // neither kill-newest nor virtual behaviour: the oldest is kicked
    node.adv.maxInstances = 1;
    node.adv.belowThreshold = 1;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(100, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10, 0x0403, 100));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(1, {10}));
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));

    const VxPlayingID first = VX::SoundEngine::PostEvent(1, kObj, 1, &CountEndOfEvent, nullptr);
    ASSERT_NE(0u, first);
    Render(2);
    ASSERT_EQ(1u, CVxURenderer::NumContexts());
    TakeObjects();
    const VxPlayingID second = VX::SoundEngine::PostEvent(1, kObj, 1, &CountEndOfEvent, nullptr);
    ASSERT_NE(0u, second);
    Render(2);
    std::vector<VxUInt32> firstReasons, secondReasons;
    for (const ObjNotif& n : TakeObjects()) {
      if (n.playingID == first) firstReasons.push_back(n.reason & 0xFFFFu);
      if (n.playingID == second) secondReasons.push_back(n.reason & 0xFFFFu);
    }
    EXPECT_TRUE(Has(firstReasons, 38));
    EXPECT_FALSE(Has(firstReasons, 39));
    EXPECT_FALSE(Has(secondReasons, 38));
    ASSERT_EQ(1u, CVxURenderer::NumContexts());
    EXPECT_EQ(second, CVxURenderer::FirstContext()->GetPlayingID());
    EXPECT_FALSE(CVxURenderer::FirstContext()->WasKicked());
    EXPECT_NE(EndOfEventCalls().end(), std::find(EndOfEventCalls().begin(), EndOfEventCalls().end(), first));
    EXPECT_EQ(EndOfEventCalls().end(), std::find(EndOfEventCalls().begin(), EndOfEventCalls().end(), second));

    VX::SoundEngine::StopAll();
    Render(2);
    ASSERT_EQ(0u, CVxURenderer::NumContexts());
    ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_uBankID, nullptr));
    m_uBankID = 0;
    EndOfEventCalls().clear();
    TakeObjects();
  }
}

}  // namespace
}  // namespace vxtest

namespace vxtest {
namespace {

TEST_F(ActionsEngineTest, AStopWithA500MsFadeFollowsItsCurveBufferByBufferThenTheEventEnds) {
  LoadSoundBank();
  LoadActions({{2, vxbank::ActiveActionRecord(0, 0x0103, kSound, 500, 4, 0)}});
  const VxPlayingID id = PostOn(kEvent, kObj);
  ASSERT_NE(0u, id);
  Render(2);
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* p = CVxURenderer::FirstContext();
  EXPECT_FLOAT_EQ(1.0f, p->GetPlayStopFadeRatio());
  // The fade's buffers: 500 ms over buffer ticks of the engine's length, rounded up; a linear
  // curve falls by the same step each buffer.
  const VxUInt32 uMsPerTick = VxAudioLibSettings::g_msPerBufferTick;
  ASSERT_GT(uMsPerTick, 0u);
  const VxUInt32 uTicks = (500u + uMsPerTick - 1u) / uMsPerTick;
  ASSERT_NE(0u, PostOn(2, kObj));
  std::vector<VxReal32> fades;
  for (VxUInt32 i = 0; i < uTicks + 4 && CVxURenderer::NumContexts() == 1; ++i) {
    Render();
    if (CVxURenderer::NumContexts() != 1) break;
    fades.push_back(p->GetPlayStopFadeRatio());
    EXPECT_EQ(std::find(EndOfEventCalls().begin(), EndOfEventCalls().end(), id), EndOfEventCalls().end());
  }
  ASSERT_GE(fades.size(), (size_t)uTicks - 1);
  // The first buffer after the stop is already one step (or none) down; then one step each.
  const VxReal32 fStep = 1.0f / (VxReal32)uTicks;
  const VxReal32 fFirst = fades[0];
  const VxInt32 iFirstStep = (VxInt32)std::lround((1.0f - fFirst) / fStep);
  EXPECT_LE(iFirstStep, 1);
  for (size_t k = 0; k < fades.size(); ++k) {
    const VxReal32 fExpected = std::max(0.0f, 1.0f - (VxReal32)(iFirstStep + (VxInt32)k) * fStep);
    EXPECT_NEAR(fExpected, fades[k], 1e-5f) << "buffer " << k;
  }
  // The fade ran to its last step before 0; the voice ended with its end, then the event ended.
  EXPECT_NEAR(fStep, fades.back(), 1e-5f);
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  EXPECT_LE(fades.size(), (size_t)uTicks + 2);
  Render();
  ASSERT_FALSE(EndOfEventCalls().empty());
  EXPECT_NE(std::find(EndOfEventCalls().begin(), EndOfEventCalls().end(), id), EndOfEventCalls().end());
}

}  // namespace
}  // namespace vxtest

namespace vxtest {
namespace {

TEST_F(ActionsEngineTest, ABreakLetsALoopingVoicePlayToItsEnd) {
  vxbank::NodeBaseRecipe node;
  vxbank::PropRecipe loop;
  loop.id = 84;  // loop count: 0 loops for ever
  loop.isInt = true;
  loop.intValue = 0;
  node.props = {loop};
  LoadSoundBank(node);
  LoadActions({{2, [] {
                  vxbank::ActionRecipe s;
                  s.type = 0x1A02;
                  s.target = (std::uint32_t)kSound;
                  return vxbank::ActionRecordOf(s);
                }()}});
  ASSERT_NE(0u, PostOn(kEvent, kObj));
  Render(2);
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* p = CVxURenderer::FirstContext();
  EXPECT_EQ(0u, p->GetLooping());
  ASSERT_NE(nullptr, p->GetCbx());
  EXPECT_EQ(0u, p->GetCbx()->NumStopLooping());
  ASSERT_NE(0u, PostOn(2, kObj));
  Render();
  ASSERT_EQ(1u, CVxURenderer::NumContexts());  // not stopped: it plays on to its end
  EXPECT_FALSE(p->WasStopped());
  EXPECT_EQ(1u, p->GetLooping());
  EXPECT_EQ(1u, p->GetCbx()->NumStopLooping());
}

}  // namespace
}  // namespace vxtest
