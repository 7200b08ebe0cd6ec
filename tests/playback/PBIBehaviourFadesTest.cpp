// A playing instance's fades, stops, pauses and resumes, through the whole engine: the play/stop
// and pause/resume transitions the instance makes, what it reports, and the volume its voice
// takes from it each frame. Voices are scripted: they start in their first frame, play until
// stopped and record the node volume they were given each frame.
#include "PlayTestSupport.h"

#include <vector>

#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "gamesync/VxTransitionManager.h"
#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/FailingMemHooks.h"
#include "vxbank/VxbEventWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kFlag = 0x01000000u;

// A voice that reports its start from its first frame, plays until stopped, and records the node
// volume of each of its frames.
class FadeVoice : public CVxVPLSrcCbxNode {
 public:
  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, FadeVoice()); }
  VXRESULT AddSrc(CVxPBI* in_pCtx, bool in_bActive) override {
    AttachContext(in_pCtx, in_bActive);
    return FetchStreamedData(in_pCtx);
  }
  void RunFrame() override {
    if (m_iFrames++ == 0 && GetCurrentPBI()) GetCurrentPBI()->Play(1000.0f);
    Volumes().push_back(GetBehavioralVolume());
  }
  static std::vector<VxReal32>& Volumes() {
    static std::vector<VxReal32> s_v;
    return s_v;
  }

 private:
  int m_iFrames = 0;
};

class PBIFades : public PlayEngineTest {
 protected:
  static constexpr VxUniqueID kPlayFadeEvent = 2, kPlayFadeAction = 20;

  void SetUp() override {
    PlayEngineTest::SetUp();
    CVxLEngine::SetVoiceFactory(&FadeVoice::Create);
    FadeVoice::Volumes().clear();
  }
  // The sound bank, plus an event whose play fades in over in_iFadeInMs.
  void LoadFadeBank(std::int32_t in_iFadeInMs) {
    if (m_bLoaded) return;
    m_bLoaded = true;
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = 256;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    vxbank::ActionRecipe play;
    play.id = kPlayFadeAction;
    play.type = 0x0403;
    play.target = kSound;
    play.props.push_back(vxbank::IntProp(vxbank::ActionProp_TransitionTime, in_iFadeInMs));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecordOf(play));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kPlayFadeEvent, {kPlayFadeAction}));
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
  VxPlayingID PostFade() { return VX::SoundEngine::PostEvent(kPlayFadeEvent, kObj, 1, &CountEndOfEvent, nullptr); }
  // Posts the fading play and renders its first frame: the voice has started.
  CVxPBI* StartFading(std::int32_t in_iFadeInMs) {
    LoadFadeBank(in_iFadeInMs);
    if (PostFade() == 0) return nullptr;
    Render();
    return CVxURenderer::NumContexts() == 1 ? CVxURenderer::FirstContext() : nullptr;
  }
  // The instance's command as an action sends it.
  static void Command(CVxPBI* in_pPBI, VxUInt32 in_eType, VxTimeMs in_ms, bool in_bMaster = false) {
    ActionParams cmd;
    cmd.eType = in_eType;
    cmd.transParams = TransParams(in_ms, VxCurveInterpolation_Linear);
    cmd.bIsMasterResume = in_bMaster;
    in_pPBI->ProcessCommand(cmd);
  }
  bool m_bLoaded = false;
  static VxUInt32 Ticks(VxTimeMs in_ms) {
    const VxUInt32 m = VxAudioLibSettings::g_msPerBufferTick ? VxAudioLibSettings::g_msPerBufferTick : 1;
    return (VxUInt32)((in_ms + (VxInt32)m - 1) / (VxInt32)m);
  }
};

TEST_F(PBIFades, AFadeInPostsItsTimeThenItsEndAndTheVoiceFollowsTheFade) {
  CVxPBI* p = StartFading(250);
  ASSERT_NE(nullptr, p);
  ASSERT_NE(nullptr, p->GetPlayStopTransition());
  EXPECT_EQ((VxInt64)0x01000000, p->GetPlayStopTransition()->Target());
  EXPECT_TRUE(p->NeedsFadeIn());
  std::vector<ObjNotif> n = TakeObjects();
  ASSERT_GE(n.size(), 2u);
  EXPECT_EQ(14u, n[0].reason);  // created, with its time
  EXPECT_EQ(250, n[0].time);
  EXPECT_EQ(9u | kFlag, n[1].reason);
  // Each frame the voice gets the fade's linear value at that tick; 15 once it ends.
  const VxUInt32 uTicks = Ticks(250);
  Render((int)uTicks);
  n = TakeObjects();
  ASSERT_EQ(1u, n.size());
  EXPECT_EQ(15u | kFlag, n[0].reason);
  EXPECT_EQ(nullptr, p->GetPlayStopTransition());
  const std::vector<VxReal32>& v = FadeVoice::Volumes();
  ASSERT_EQ(uTicks + 1, v.size());
  for (VxUInt32 k = 0; k < v.size(); ++k) {
    const VxReal32 fExpected = k + 1 >= uTicks ? 1.0f : (VxReal32)(k + 1) / (VxReal32)uTicks;
    EXPECT_NEAR(fExpected, v[k], 1e-5f) << "frame " << k;
  }
}

TEST_F(PBIFades, AZeroStopDuringALongFadeInSilencesTheVoiceInThatFrameAndEndsIt) {
  CVxPBI* p = StartFading(2000);
  ASSERT_NE(nullptr, p);
  Render(3);
  ASSERT_NE(nullptr, p->GetPlayStopTransition());
  TakeObjects();
  Command(p, 0, 0);
  // The fade-in is turned into the stop and dropped; the instance is stopped at once, silent.
  EXPECT_EQ(nullptr, p->GetPlayStopTransition());
  EXPECT_TRUE(p->WasStopped());
  EXPECT_EQ(0.0f, p->GetMutedEffectiveVolume());
  std::vector<ObjNotif> n = TakeObjects();
  ASSERT_EQ(1u, n.size());
  EXPECT_EQ(1u | kFlag, n[0].reason);
  const size_t uBefore = FadeVoice::Volumes().size();
  EXPECT_GT(FadeVoice::Volumes().back(), 0.0f);
  Render();
  ASSERT_EQ(uBefore + 1, FadeVoice::Volumes().size());
  EXPECT_EQ(0.0f, FadeVoice::Volumes().back());  // the voice ramps to 0 over its last frame
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  n = TakeObjects();
  ASSERT_EQ(1u, n.size());  // the stop was its end: no 6 after it
  EXPECT_EQ(26u, n[0].reason);
  EXPECT_EQ(1u, EndOfEventCalls().size());
}

TEST_F(PBIFades, AStopWithAFadeEndsWhenItsFadeEnds) {
  CVxPBI* p = StartFading(0);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(nullptr, p->GetPlayStopTransition());  // no fade-in asked: none made
  TakeObjects();
  Command(p, 0, 100);
  ASSERT_NE(nullptr, p->GetPlayStopTransition());
  EXPECT_EQ((VxInt64)0x02000000, p->GetPlayStopTransition()->Target());
  EXPECT_TRUE(p->IsStopRequested());
  EXPECT_FALSE(p->WasStopped());
  EXPECT_FALSE(p->NeedsFadeIn());
  const VxUInt32 uTicks = Ticks(100);
  Render((int)uTicks - 1);
  EXPECT_FALSE(p->WasStopped());
  EXPECT_EQ(1u, CVxURenderer::NumContexts());
  Render();  // the fade ends at 0 in this frame's transition pass: the voice stops after it
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  const std::vector<ObjNotif> n = TakeObjects();
  ASSERT_EQ(4u, n.size());
  EXPECT_EQ(14u, n[0].reason);
  EXPECT_EQ(100, n[0].time);
  EXPECT_EQ(15u | kFlag, n[1].reason);
  EXPECT_EQ(1u | kFlag, n[2].reason);
  EXPECT_EQ(26u, n[3].reason);
  const std::vector<VxReal32>& v = FadeVoice::Volumes();
  EXPECT_EQ(0.0f, v.back());
}

TEST_F(PBIFades, AStopDuringAPauseFadeOrOfAPausedVoiceActsAtOnce) {
  {
    CVxPBI* p = StartFading(0);
    ASSERT_NE(nullptr, p);
    Command(p, 1, 3000);  // pause fading out
    ASSERT_NE(nullptr, p->GetPauseResumeTransition());
    EXPECT_EQ((VxInt64)0x04000000, p->GetPauseResumeTransition()->Target());
    EXPECT_EQ(1u, p->GetPauseCount());
    EXPECT_FALSE(p->WasPaused());
    TakeObjects();
    Command(p, 0, 1000);
    EXPECT_TRUE(p->WasStopped());
    EXPECT_EQ(nullptr, p->GetPauseResumeTransition());
    EXPECT_EQ(nullptr, p->GetPlayStopTransition());
    const std::vector<ObjNotif> n = TakeObjects();
    ASSERT_EQ(2u, n.size());
    EXPECT_EQ(16u | kFlag, n[0].reason);  // the pause fade abandoned
    EXPECT_EQ(1u | kFlag, n[1].reason);
    Render();
    EXPECT_EQ(0u, CVxURenderer::NumContexts());
  }
  {
    CVxPBI* p = StartFading(0);
    ASSERT_NE(nullptr, p);
    Command(p, 1, 0);
    EXPECT_TRUE(p->WasPaused());
    EXPECT_EQ(0.0f, p->GetMutedEffectiveVolume());
    Render();  // the lower engine pauses the voice itself, at the end of its frame
    ASSERT_NE(nullptr, p->GetCbx());
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Paused, p->GetCbx()->GetState());
    TakeObjects();
    p->SetStopOffset(0);
    Command(p, 0, 500);
    EXPECT_TRUE(p->WasStopped());
    EXPECT_EQ(0xFFFFFFFFu, p->GetStopOffset());  // a pending stop offset of 0 is cleared
    const std::vector<ObjNotif> n = TakeObjects();
    ASSERT_EQ(2u, n.size());
    EXPECT_EQ(5u | kFlag, n[0].reason);
    EXPECT_EQ(1u | kFlag, n[1].reason);
    Render();
    EXPECT_EQ(0u, CVxURenderer::NumContexts());  // a paused voice that is stopped goes too
  }
}

TEST_F(PBIFades, PausesNestAndTheResumeThatEmptiesTheCountOrAMasterResumeUnpauses) {
  struct Case {
    const char* what;
    int pauses;
    int resumes;
    bool master;
    bool paused;
    VxUInt32 count;
  };
  const Case cases[] = {
      {"three pauses, two resumes", 3, 2, false, true, 1},
      {"three pauses, three resumes", 3, 3, false, false, 0},
      {"three pauses, one master resume", 3, 1, true, false, 0},
      {"one resume without pause", 0, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    CVxPBI* p = StartFading(0);
    ASSERT_NE(nullptr, p) << c.what;
    for (int i = 0; i < c.pauses; ++i) Command(p, 1, 0);
    for (int i = 0; i < c.resumes; ++i) Command(p, 2, 0, c.master);
    EXPECT_EQ(c.paused, p->WasPaused()) << c.what;
    EXPECT_EQ(c.count, p->GetPauseCount()) << c.what;
    EXPECT_EQ(c.paused ? 0.0f : 1.0f, p->GetMutedEffectiveVolume()) << c.what;
    Command(p, 0, 0);
    Render();
    EXPECT_EQ(0u, CVxURenderer::NumContexts()) << c.what;
  }
}

TEST_F(PBIFades, AResumeBeforeThePauseFadeEndsTurnsTheFadeBackAndThePauseNeverHappens) {
  CVxPBI* p = StartFading(0);
  ASSERT_NE(nullptr, p);
  Command(p, 1, 1000);
  Render(5);
  const VxReal32 fMid = p->GetPauseResumeFadeRatio();
  EXPECT_LT(fMid, 1.0f);
  EXPECT_GT(fMid, 0.0f);
  Command(p, 2, 1000);
  ASSERT_NE(nullptr, p->GetPauseResumeTransition());
  EXPECT_EQ((VxInt64)0x08000000, p->GetPauseResumeTransition()->Target());
  EXPECT_EQ(0u, p->GetPauseCount());
  // Retargeted towards 1 from where it was.
  Render((int)Ticks(1000));
  EXPECT_FALSE(p->WasPaused());
  EXPECT_EQ(nullptr, p->GetPauseResumeTransition());
  EXPECT_EQ(1.0f, p->GetPauseResumeFadeRatio());
  EXPECT_EQ((VxUInt32)CVxPBI::LEState_Playing, p->GetLEState());
  for (VxReal32 f : FadeVoice::Volumes()) EXPECT_GT(f, 0.0f);
}

TEST_F(PBIFades, AKickedInstanceReportsItsOriginWhenItStops) {
  struct Case {
    VxUInt32 from;
    VxUInt32 reason;
  };
  for (const Case& c : {Case{1, 38}, Case{2, 39}, Case{0, 1}}) {
    CVxPBI* p = StartFading(0);
    ASSERT_NE(nullptr, p);
    TakeObjects();
    p->Kick(c.from);
    EXPECT_TRUE(p->WasKicked());
    EXPECT_EQ(c.from, p->KickedFrom());
    p->Kick(c.from == 1 ? 2 : 1);  // the first origin stays
    EXPECT_EQ(c.from, p->KickedFrom());
    const std::vector<ObjNotif> n = TakeObjects();
    ASSERT_EQ(1u, n.size());
    EXPECT_EQ(c.reason | kFlag, n[0].reason) << c.from;
    Render();
    EXPECT_EQ(0u, CVxURenderer::NumContexts());
  }
}

TEST_F(PBIFades, AFadeThatCannotBeCreatedAppliesItsEndAtOnce) {
  {
    CVxPBI* p = StartFading(0);
    ASSERT_NE(nullptr, p);
    TakeObjects();
    FailingMemHooks::FailOnCall(1);
    Command(p, 1, 500);
    FailingMemHooks::Disarm();
    EXPECT_EQ(nullptr, p->GetPauseResumeTransition());
    EXPECT_TRUE(p->WasPaused());
    EXPECT_EQ(0.0f, p->GetPauseResumeFadeRatio());
    FailingMemHooks::FailOnCall(1);
    Command(p, 2, 500);
    FailingMemHooks::Disarm();
    EXPECT_FALSE(p->WasPaused());
    EXPECT_EQ(1.0f, p->GetPauseResumeFadeRatio());
    FailingMemHooks::FailOnCall(1);
    Command(p, 0, 500);
    FailingMemHooks::Disarm();
    EXPECT_TRUE(p->WasStopped());
    EXPECT_EQ(0.0f, p->GetPlayStopFadeRatio());
    const std::vector<ObjNotif> n = TakeObjects();
    std::vector<VxUInt32> r = Reasons(n);
    // Each fade ends as it is asked for: 15 for the pause, the resume and the stop, then the stop.
    EXPECT_EQ((std::vector<VxUInt32>{15u | kFlag, 15u | kFlag, 15u | kFlag, 1u | kFlag}), r);
    Render();
    EXPECT_EQ(0u, CVxURenderer::NumContexts());
  }
}

// A continuation's instance follows the fade of the item before it; its play with a time of 0
// leaves that fade running: an inherited stop still stops it, with the fade where it was.
TEST_F(PBIFades, APlayOfZeroMsLeavesAnInheritedFadeRunning) {
  LoadSoundBank();
  CVxSound* pSound = static_cast<CVxSound*>(CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, 0));
  ASSERT_NE(nullptr, pSound);
  VxPBIParams params;
  params.pGameObj = g_pRegistryMgr->GetObj(kObj);
  params.pInstigator = pSound;
  VxCustomParamType custom;
  params.userParams.Init(0, custom);
  CVxPBI* p = new CVxPBI(params, pSound, &pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
  p->UpdateTransition(true, 0x02000000, TransParams(200, VxCurveInterpolation_Linear));
  ASSERT_NE(nullptr, p->GetPlayStopTransition());
  TransParams none;
  p->_InitPlay();
  ASSERT_EQ(VX_Success, p->_Play(none, false, false));
  ASSERT_NE(nullptr, p->GetPlayStopTransition());
  EXPECT_EQ((VxInt64)0x02000000, p->GetPlayStopTransition()->Target());
  EXPECT_EQ(1.0f, p->GetPlayStopFadeRatio());
  // The manager's passes carry it on to its end, which stops the instance.
  const VxUInt32 uStart = CVxTransitionManager::Now();
  for (VxUInt32 t = 1; t <= Ticks(200) && !p->WasStopped(); ++t) {
    g_pTransitionManager->ProcessTransitionsList(uStart + t);
    if (t < Ticks(200)) {
      EXPECT_NEAR(1.0f - (VxReal32)t / (VxReal32)Ticks(200), p->GetPlayStopFadeRatio(), 1e-5f);
    }
  }
  EXPECT_TRUE(p->WasStopped());
  EXPECT_EQ(0.0f, p->GetPlayStopFadeRatio());
  CVxLEngineCmds::DequeuePBI(p);
  p->SkipDecrementPlayCount();
  p->Term(true);
  delete p;
  pSound->Release();
}

TEST_F(PBIFades, AVoiceThatEndsDuringItsFadeInReportsTheFadeAbandonedBeforeItsEnd) {
  CVxPBI* p = StartFading(2000);
  ASSERT_NE(nullptr, p);
  Render(2);
  ASSERT_NE(nullptr, p->GetPlayStopTransition());
  TakeObjects();
  p->GetCbx()->Stop();  // the voice ends by itself in this frame
  Render();
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  const std::vector<ObjNotif> n = TakeObjects();
  ASSERT_EQ(3u, n.size());
  EXPECT_EQ(16u | kFlag, n[0].reason);
  EXPECT_EQ(6u | kFlag, n[1].reason);
  EXPECT_EQ(26u, n[2].reason);
  VxUInt16 uFades = 0, uStates = 0;
  g_pTransitionManager->GetTransitionsUsage(uFades, uStates);
  Render();  // the abandoned fade has no user left: the manager drops it
  g_pTransitionManager->GetTransitionsUsage(uFades, uStates);
  EXPECT_EQ(0u, uFades);
}

TEST_F(PBIFades, WasStoppedWaitsForAPendingStopOffsetUntilTheStopIsCarriedOut) {
  CVxPBI* p = StartFading(0);
  ASSERT_NE(nullptr, p);
  EXPECT_FALSE(p->WasStopped());
  p->SetStopOffset(128);
  EXPECT_FALSE(p->WasStopped());
  Command(p, 0, 0);
  EXPECT_TRUE(p->WasStopped());
  EXPECT_EQ(128u, p->GetAndClearStopOffset());
  EXPECT_EQ(0xFFFFFFFFu, p->GetStopOffset());
  Render();
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
}

}  // namespace
}  // namespace vxtest
