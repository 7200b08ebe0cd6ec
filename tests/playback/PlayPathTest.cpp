// The upper renderer's play path and the playback instance it makes, called as the node tree calls
// it (outside a frame, on the engine's thread): priority from the distance to the listeners, the
// behavioural context's threshold rule and its deltas, the instance's identity, commands and seeks,
// and the failures the path reports.
#include "PlayTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "bus/VxBus.h"
#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "bank/VxUsageSlot.h"
#include "gameobjects/VxPathManager.h"
#include "gameobjects/VxRegistryMgr.h"
#include "playback/Vx3DAutomationParams.h"
#include "gamesync/VxGameSyncMgr.h"
#include "lower/VxLEngineCmds.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/EventBuilder.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "support/FailingMemHooks.h"

namespace vxtest {
namespace {

// Bit 24, just above the 24 bits that hold a notification's reason. The stop test expects it on
// reasons 9 and 1 of a voice that was started, and not on reason 31 of an instance that never
// played.
constexpr VxUInt32 kFlag = 0x01000000u;

// A sound whose attenuation reaches in_fRadius (none when negative). Indexed nowhere; released by
// the test.
class RadiusSound : public CVxSound {
 public:
  // The caller gets the one reference and gives it back with Release. The source names media 500
  // as in-memory media under plugin 0x00040001, so a play finds its data only once a bank with
  // that media is loaded.
  static RadiusSound* Create(VxUniqueID in_id, VxReal32 in_fRadius = -1.0f) {
    RadiusSound* p = VxNew(VxMemID_Structure, RadiusSound(in_id));
    p->m_fRadius = in_fRadius;
    p->Init();
    VxMediaInformation info;
    info.SetDefault(SrcTypeMemory, 500);
    p->Source().SetSource(0x00040001, info);
    return p;
  }
  // The sign of m_fRadius carries the answer: negative means no attenuation, which returns false
  // and still writes 0 to the output. A radius of exactly 0 counts as an attenuation and returns
  // true.
  bool GetMaxRadius(VxReal32& out_fRadius) const override {
    out_fRadius = m_fRadius < 0.0f ? 0.0f : m_fRadius;
    return m_fRadius >= 0.0f;
  }

 private:
  explicit RadiusSound(VxUniqueID in_id) : CVxSound(in_id) {}
  VxReal32 m_fRadius = -1.0f;
};

class PlayPath : public PlayEngineTest {
 protected:
  // The base fixture goes first, since the sound is allocated and initialised on what it sets up.
  // Derived fixtures rely on the same order to find m_pSound ready.
  void SetUp() override {
    PlayEngineTest::SetUp();
    m_pSound = RadiusSound::Create(kSound);
  }
  void TearDown() override {
    // The voices and instances left go with the engine (its Term stops the voices first).
    m_pSound->Release();
    PlayEngineTest::TearDown();
  }
  CVxRegisteredObj* Obj(VxGameObjectID in_id = kObj) { return g_pRegistryMgr->GetObj(in_id); }
  // A request as a play action makes it, on a registered playing ID.
  VxPBIParams Request(VxPlayingID in_id = 77) {
    VxPBIParams p;
    p.pGameObj = Obj();
    p.pInstigator = m_pSound;
    VxCustomParamType custom;
    p.userParams.Init(in_id, custom);
    // ID 0 is left unregistered on purpose. Tests that build an instance by hand use it, while a
    // request meant for CVxURenderer::Play needs a registered ID, as Init fails without one.
    if (in_id) g_pPlayingMgr->AddPlayingID(in_id, kObj, 1);
    return p;
  }
  // Objects are placed on the x axis only, so the distance between two of them is the difference
  // of their x values. An ASSERT that fails here leaves just this helper; the calling test runs
  // on.
  void Place(VxGameObjectID in_id, VxReal64 x) {
    VxWorldTransform t;
    t.SetPosition(x, 0.0, 0.0);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(in_id, t));
  }
  RadiusSound* m_pSound = nullptr;
};

TEST_F(PlayPath, ThePlayQueuesOneCommandForAnInstanceAttachedToItsPlayingIDWithItsMediaLocked) {
  LoadSoundBank();  // media 500 in memory
  VxPBIParams p = Request();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  ASSERT_EQ(1u, CVxLEngineCmds::Commands().Length());
  const VxLECmd& cmd = (*CVxLEngineCmds::Commands().Begin());
  EXPECT_EQ(pPBI, cmd.m_pCtx);
  EXPECT_EQ(VxLECmd::Type_Play, cmd.m_eType);
  EXPECT_TRUE(pPBI->HasLoadedMedia());
  EXPECT_EQ(1, m_pSound->GetPlayCount());
  EXPECT_EQ(1u, m_pSound->NumPBI());
  EXPECT_EQ(1u, CVxURenderer::NumVoicesInGlobalLimiter());
  EXPECT_EQ(kSound, pPBI->GetPlayTargetID());  // the instigator's ID
  // The instance is held by its playing ID: the ID ends only with it.
  g_pPlayingMgr->RemoveItemActiveCount(77);
  EXPECT_TRUE(g_pPlayingMgr->IsActive(77));
  CVxURenderer::DestroyAllPBIs();
  EXPECT_FALSE(g_pPlayingMgr->IsActive(77));
  EXPECT_EQ(0, m_pSound->GetPlayCount());
  EXPECT_EQ(0u, m_pSound->NumPBI());
}

// The radius is 100 and the object's scaling factor 2, so the scaled radius is 200. At distance 50
// a quarter of the -10 offset applies, and 60 - 2.5 gives 57.5. At 250 the share stops at the
// whole offset, giving 50, and a base of 5 would fall to -5 but is held at 0.
TEST_F(PlayPath, PriorityFollowsTheNearestListenerWithinTheScaledRadius) {
  const VxGameObjectID kListener = 43;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kListener));
  struct Case {
    const char* what;
    VxReal32 base;
    VxReal64 listenerAt;  // < 0: no listener
    bool hasAttenuation;
    VxReal32 expected;
  };
  const Case cases[] = {
      {"half of the scaled radius", 60.0f, 50.0, true, 57.5f},
      {"beyond the radius: the full offset", 60.0f, 250.0, true, 50.0f},
      {"clamped at 0", 5.0f, 250.0, true, 0.0f},
      {"no listener: the full offset", 60.0f, -1.0, true, 50.0f},
      {"no attenuation: the base", 60.0f, 50.0, false, 60.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh sound, so no property or flag carries over from the case before. A
    // radius of -1 makes GetMaxRadius return false, which is how the last case has no attenuation.
    RadiusSound* pSound = RadiusSound::Create(200, c.hasAttenuation ? 100.0f : -1.0f);
    pSound->Props().SetVxProp(VxPropID_Priority, VxPropValue(c.base));
    pSound->Props().SetVxProp(VxPropID_PriorityDistanceOffset, VxPropValue(-10.0f));
    pSound->SetNodeFlag(CVxParameterNodeBase::Flag_PriorityDistFactor, true);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetScalingFactor(kObj, 2.0f));
    if (c.listenerAt >= 0.0) {
      ASSERT_EQ(VX_Success, VX::SoundEngine::SetListeners(kObj, &kListener, 1));
      Render();
      Place(kListener, c.listenerAt);
    } else {
      // The game object lives on through all the cases, so the listener given by the earlier ones
      // has to be taken away here; otherwise the fourth case would still measure a distance.
      ASSERT_EQ(VX_Success, VX::SoundEngine::SetListeners(kObj, nullptr, 0));
    }
    Place(kObj, 0.0);
    // The position and the scaling are set through the engine's interface, and a rendered frame
    // lets them reach the game object before the priority is read from it.
    Render();
    VxReal32 fRadius = 0.0f;
    const PriorityInfoCurrent prio = CVxURenderer::_CalcInitialPriority(pSound, Obj(), fRadius);
    EXPECT_FLOAT_EQ(c.expected, prio.GetCurrent());
    // The radius handed back is already scaled: 100 times 2 gives 200. Without attenuation it is
    // 0, not the -1 the test sound stores.
    EXPECT_FLOAT_EQ(c.hasAttenuation ? 200.0f : 0.0f, fRadius);
    pSound->Release();
  }
}

TEST_F(PlayPath, ANonFinitePriorityIsRefusedWithError151AndThePreviousValueKept) {
  // Emptying the monitor first means that m_errors, as the second TakeObjects leaves it, holds
  // just the errors posted by this test's own calls.
  TakeObjects();
  PriorityInfoCurrent prio;
  EXPECT_EQ(50.0f, prio.GetCurrent());
  prio.SetCurrent(std::numeric_limits<VxReal32>::quiet_NaN());
  EXPECT_EQ(50.0f, prio.GetCurrent());
  // A finite value out of range is treated differently from a NaN: 150 is brought down to 100
  // without an error, so the single 151 expected below comes from the NaN alone.
  prio.SetCurrent(150.0f);
  EXPECT_EQ(100.0f, prio.GetCurrent());
  TakeObjects();
  EXPECT_EQ((std::vector<VxUInt32>{151}), m_errors);
}

TEST_F(PlayPath, TheContextRefusesAQuietStartOnlyWhenItMayNotGoVirtualAndDoesNotPlayDirectly) {
  // The volume of -200 puts the sound far below the threshold, so the three cases differ only in
  // their two flags. Refusal comes back as VX_PartialSuccess with reason 41, not as VX_Fail.
  m_pSound->Props().SetVxProp(VxPropID_Volume, VxPropValue(-200.0f));
  struct Case {
    bool allowVirtual, playDirectly;
    VXRESULT expected;
    VxUInt32 reason;
  };
  const Case cases[] = {{true, false, VX_Success, 0}, {false, false, VX_PartialSuccess, 41}, {false, true, VX_Success, 0}};
  for (const Case& c : cases) {
    VxPBIParams p = Request(0);
    p.bPlayDirectly = c.playDirectly;
    CVxPBI pbi(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
    VxUInt32 reason = 0;
    bool bUnder = false;
    EXPECT_EQ(c.expected, pbi.PreInit(0.0f, nullptr, c.allowVirtual, reason, &p.initialSoundParams, bUnder));
    // A direct play takes none of the node's values (only its control bus's, and it has none).
    EXPECT_EQ(!c.playDirectly, bUnder);
    EXPECT_EQ(c.reason, reason);
    // The instance was built by hand and never raised the sound's play count, so Term must not
    // lower it. The tests that construct instances on the stack all pair these two calls in this
    // order.
    pbi.SkipDecrementPlayCount();
    pbi.Term(true);
  }
}

// The start reads the node's 2D values once for its positioning and its first parameter rebuild;
// any later rebuild reads them again, also when the start's rebuild had nothing to do (the
// parameters were already valid) and so never took the values it was offered.
TEST_F(PlayPath, AStartReadsTheTwoDimensionalValuesAndEveryLaterRebuildReadsThemAgain) {
  for (const bool bValidBeforeStart : {false, true}) {
    SCOPED_TRACE(bValidBeforeStart ? "parameters valid before the start" : "the start rebuilds them");
    m_pSound->Props().SetVxProp(VxPropID_2DPanX, VxPropValue(30.0f));
    m_pSound->Props().SetVxProp(VxPropID_CenterPercent, VxPropValue(40.0f));
    VxPBIParams p = Request(0);
    CVxPBI pbi(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
    // Rebuilding here leaves the parameters valid before PreInit runs, which sets up the case
    // where the start has no rebuild of its own to do.
    if (bValidBeforeStart) { ASSERT_EQ(VX_Success, pbi.CalcEffectiveParams()); }
    VxUInt32 reason = 0;
    bool bUnder = false;
    ASSERT_EQ(VX_Success, pbi.PreInit(0.0f, nullptr, true, reason, &p.initialSoundParams, bUnder));
    EXPECT_FLOAT_EQ(30.0f, pbi.BasePosParams().fPanX);
    EXPECT_FLOAT_EQ(40.0f, pbi.BasePosParams().fCenterPct);
    // The node's values move; the next rebuild takes them.
    m_pSound->Props().SetVxProp(VxPropID_2DPanX, VxPropValue(-20.0f));
    m_pSound->Props().SetVxProp(VxPropID_CenterPercent, VxPropValue(75.0f));
    // The new values were written straight into the node's properties, so the instance is told by
    // hand that its parameters are out of date. With parameters still valid, CalcEffectiveParams
    // would have nothing to rebuild and the old 30 and 40 would stay.
    pbi.ForceParametersDirty();
    ASSERT_EQ(VX_Success, pbi.CalcEffectiveParams());
    EXPECT_FLOAT_EQ(-20.0f, pbi.BasePosParams().fPanX);
    EXPECT_FLOAT_EQ(75.0f, pbi.BasePosParams().fCenterPct);
    pbi.SkipDecrementPlayCount();
    pbi.Term(true);
  }
  m_pSound->Props().SetVxProp(VxPropID_2DPanX, VxPropValue(0.0f));
  m_pSound->Props().SetVxProp(VxPropID_CenterPercent, VxPropValue(100.0f));
}

TEST_F(PlayPath, ContextsTakeTheirDeltasUnlessTheyPlayDirectly) {
  VxPBIParams p = Request(0);
  CVxPBI a(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
  // The flag is changed between the two constructions, so the same request yields one ordinary
  // instance and one direct one. The first keeps the behaviour it was built with, as the volume
  // checks below show.
  p.bPlayDirectly = true;
  CVxPBI b(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
  // Pipeline IDs are handed out one after the other, and a direct play draws from the same
  // sequence as an ordinary one.
  EXPECT_EQ(a.GetPipelineID() + 1, b.GetPipelineID());
  // The targeted properties: 0 to 26, 30, 33, 35 to 49.
  VxUInt64 expected = 0;
  // The mask is built from the ranges and then compared bit by bit, so a property that is wrongly
  // in the set is caught as well as one that is missing. It comes to 27 + 1 + 1 + 15 = 44
  // properties.
  for (VxUInt32 i = 0; i < 64; ++i)
    if (i <= 26 || i == 30 || i == 33 || (i >= 35 && i <= 49)) expected |= (VxUInt64)1 << i;
  VxParamBitArray set = a.GetTargetedParamsSet();
  for (VxUInt32 i = 0; i < 64; ++i) EXPECT_EQ(((expected >> i) & 1) != 0, set.IsSet(i)) << i;
  a.CalcEffectiveParams();
  b.CalcEffectiveParams();
  VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, 1);
  // The same -6 is sent to both instances. The ordinary one moves from 0 to -6, while the direct
  // one stays at 0 because it leaves the update aside.
  a.UpdateTargetParam(src, VxPropID_Volume, VxPropID_Volume, -6.0f, -6.0f);
  b.UpdateTargetParam(src, VxPropID_Volume, VxPropID_Volume, -6.0f, -6.0f);
  EXPECT_EQ(-6.0f, a.GetEffectiveParams().Volume());
  EXPECT_EQ(0.0f, b.GetEffectiveParams().Volume());
  EXPECT_EQ(nullptr, b.GetOutputBusPtr());
  EXPECT_EQ(nullptr, b.GetControlBus());
  // The output-bus volume is converted once per change.
  EXPECT_EQ(1.0f, a.GetOutputBusVolumeValue());
  // A level of -20 dB is a linear gain of 10 to the power -20/20, which is 0.1. The tolerance
  // leaves room for the engine's approximate power function.
  a.UpdateTargetParam(src, VxPropID_OutputBusVolume, VxPropID_OutputBusVolume, -20.0f, -20.0f);
  EXPECT_NEAR(0.1f, a.GetOutputBusVolumeValue(), 1e-3f);  // the engine's fast power
  EXPECT_NEAR(0.1f, a.GetOutputBusVolumeValue(), 1e-3f);  // the engine's fast power
  // Three reads and one change make one conversion: the first read at 0 dB needed none, and the
  // second read after the change reuses the converted value.
  EXPECT_EQ(1u, a.NumOutputBusConversions());
  for (CVxPBI* pbi : {&a, &b}) {
    pbi->SkipDecrementPlayCount();
    pbi->Term(true);
  }
}

TEST_F(PlayPath, TheInstanceTakesItsIdentityFromTheRequest) {
  VxPBIParams p = Request(0);
  // A sequence ID in the request is taken as it is and exempts the instance from the limiter. With
  // 0 the instance draws the next ID of its own instead, which is why two such instances made in a
  // row differ by one.
  p.sequenceID = 900;
  CVxPBI fromRequest(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
  EXPECT_EQ(900u, fromRequest.GetSequenceID());
  EXPECT_TRUE(fromRequest.IsExemptedFromLimiter());
  p.sequenceID = 0;
  p.playTargetID = 55;
  CVxPBI first(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
  CVxPBI second(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
  EXPECT_EQ(first.GetSequenceID() + 1, second.GetSequenceID());
  EXPECT_FALSE(first.IsExemptedFromLimiter());
  // A play target named in the request wins over the instigator. In the first test of this fixture
  // the request names none, and the instigator's ID is reported.
  EXPECT_EQ(55u, first.GetPlayTargetID());
  // The priority key carries the pipeline ID, which differs between instances, so two voices of
  // equal priority can still be told apart.
  EXPECT_EQ(first.GetPipelineID(), first.GetPriorityKey().pipelineID);
  for (CVxPBI* pbi : {&fromRequest, &first, &second}) {
    pbi->SkipDecrementPlayCount();
    pbi->Term(true);
  }
}

TEST_F(PlayPath, APausedStartQueuesPlayPausedWithOnePause) {
  VxPBIParams p = Request();
  p.ePlaybackState = 1;
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  EXPECT_EQ(VxLECmd::Type_PlayPaused, (*CVxLEngineCmds::Commands().Begin()).m_eType);
  EXPECT_EQ(1u, pPBI->GetPauseCount());
  EXPECT_TRUE(pPBI->WasPaused());
  // A master resume clears the pause whatever its depth.
  ActionParams pause;
  // In these commands type 0 stops, 1 pauses and 2 resumes. The paused start already counts as one
  // pause, so this command brings the count to 2, and the master resume then takes it to 0 in one
  // step.
  pause.eType = 1;
  pPBI->ProcessCommand(pause);
  EXPECT_EQ(2u, pPBI->GetPauseCount());
  ActionParams resume;
  resume.eType = 2;
  resume.bIsMasterResume = true;
  pPBI->ProcessCommand(resume);
  EXPECT_EQ(0u, pPBI->GetPauseCount());
  EXPECT_FALSE(pPBI->WasPaused());
}

TEST_F(PlayPath, PlayingIDZeroFailsInitAfterTheLimiterAndLocksNoMedia) {
  // The bank is loaded so that the media could be locked. That HasLoadedMedia is false further
  // down therefore shows that Init gave up before reaching the media, and not that there was none
  // to find.
  LoadSoundBank();
  VxPBIParams p = Request(0);
  // The instance is allocated, not put on the stack, because ClearPBIAndDecrement destroys it.
  CVxPBI* pPBI = VxNew(VxMemID_Object, CVxPBI(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0));
  EXPECT_EQ(VX_Fail, pPBI->Init());
  // Init joins the limiter before it looks at the playing ID, so a failed Init leaves the instance
  // counted there. Whoever called Init has to undo that, here through ClearPBIAndDecrement, which
  // also sets the caller's pointer to null.
  EXPECT_TRUE(pPBI->IsInGlobalLimiter());
  EXPECT_EQ(1u, CVxURenderer::NumVoicesInGlobalLimiter());
  EXPECT_FALSE(pPBI->HasLoadedMedia());
  CVxURenderer::ClearPBIAndDecrement(m_pSound, pPBI, true, Obj());
  EXPECT_EQ(nullptr, pPBI);
  EXPECT_EQ(0u, CVxURenderer::NumVoicesInGlobalLimiter());
  // A direct play joins no limiter, not even the global one.
  VxPBIParams d = Request(78);
  d.bPlayDirectly = true;
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), d));
  EXPECT_FALSE(CVxURenderer::FirstContext()->IsInGlobalLimiter());
  EXPECT_EQ(0u, CVxURenderer::NumVoicesInGlobalLimiter());
}

TEST_F(PlayPath, CommandsReachOnlyTheirGameObjectAndPlayingIDAndSeeksAreClamped) {
  VxPBIParams p = Request();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(50));
  Render();  // registers 50 and starts the voice
  ActionParams stop;
  stop.eType = 0;
  // The stop names a registered object other than the voice's own, so the filter on the game
  // object alone has to turn it away.
  stop.pGameObj = Obj(50);
  pPBI->ProcessCommand(stop);
  EXPECT_FALSE(pPBI->WasStopped());
  // A null object matches voices on whatever object they play, which leaves the playing ID as the
  // only filter. 99 is not the voice's ID, so the stop passes it by; the last stop of the test
  // changes just the ID to 77 and lands.
  stop.pGameObj = nullptr;
  stop.playingID = 99;
  pPBI->ProcessCommand(stop);
  EXPECT_FALSE(pPBI->WasStopped());

  SeekActionParams seek;
  // A time before the start is brought up to 0, and the fraction of 1.5 below is brought down to
  // 1. Both still count as seeks to be carried out.
  seek.iSeekTime = -5;
  pPBI->ProcessCommand(seek);
  EXPECT_TRUE(pPBI->RequiresSourceSeek());
  EXPECT_EQ(0u, pPBI->GetSourceOffset());
  seek.bIsSeekRelativeToDuration = true;
  seek.fSeekPercent = 1.5f;
  pPBI->ProcessCommand(seek);
  VxReal32 f;
  // The source offset is one 32-bit field with two meanings: a sample count after a seek by time,
  // the raw bits of a float after a seek by fraction. IsSeekRelativeToDuration tells which one
  // applies, and memcpy reads the bits without a numeric conversion.
  const VxUInt32 bits = pPBI->GetSourceOffset();
  std::memcpy(&f, &bits, 4);
  EXPECT_EQ(1.0f, f);
  EXPECT_TRUE(pPBI->IsSeekRelativeToDuration());

  stop.playingID = 77;
  pPBI->ProcessCommand(stop);
  EXPECT_TRUE(pPBI->WasStopped());
}

TEST_F(PlayPath, SeeksStoreSamplesOrFractionBitsAndPostTheirTimes) {
  // The sample counts below hold for this rate only, so the test stops here if the pipeline runs
  // at another one.
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  VxPBIParams p = Request();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  TakeObjects();
  // 500 ms at 48000 samples a second is 24000 samples. Asked for at the media's rate of 44100, the
  // same position is 24000 * 44100 / 48000 = 22050.
  pPBI->SeekTimeAbsolute(500, false);
  EXPECT_EQ(24000u, pPBI->GetSourceOffset());
  bool bSnap = true;
  EXPECT_EQ(22050u, pPBI->GetSeekPosition(44100, bSnap));
  EXPECT_FALSE(bSnap);
  EXPECT_EQ(0u, pPBI->GetSourceOffsetRemainder());  // pending
  // The remainder reads 0 for as long as the seek is pending. Setting it settles the seek, and
  // from then on the stored value is returned.
  pPBI->SetSourceOffsetRemainder(123);
  EXPECT_EQ(123u, pPBI->GetSourceOffsetRemainder());
  pPBI->SeekPercent(0.25f, true);
  VxReal32 fStored;
  const VxUInt32 uStored = pPBI->GetSourceOffset();
  std::memcpy(&fStored, &uStored, 4);
  EXPECT_EQ(0.25f, fStored);
  // The stored fraction is applied to the length given here, so 0.25 of 1000 is 250. The snap flag
  // comes back as it was passed to SeekPercent.
  EXPECT_EQ(250u, pPBI->GetSeekPosition(1000, 1000.0f, bSnap));
  EXPECT_TRUE(bSnap);
  const std::vector<ObjNotif> n = TakeObjects();
  ASSERT_EQ(2u, n.size());
  EXPECT_EQ(28u, n[0].reason);
  // The notification carries the time in milliseconds as it was asked for, not the 24000 samples
  // kept in the instance.
  EXPECT_EQ(500, n[0].time);
  EXPECT_EQ(29u, n[1].reason);
  VxReal32 fPosted;
  // A seek by fraction posts a percentage, 25 for 0.25, as float bits inside the integer time
  // field. It has to be copied out as bits; a cast would give a meaningless number.
  std::memcpy(&fPosted, &n[1].time, 4);
  EXPECT_EQ(25.0f, fPosted);
  // Loop points by the media's rate, rounded to nearest.
  VxAudioFormat fmt;
  fmt.uSampleRate = 48000;
  pPBI->SetMediaFormat(fmt);
  m_pSound->Props().SetVxProp(VxPropID_LoopStartOffset, VxPropValue(0.5f));
  // The start offset is 0.5 s * 48000 = 24000 frames. The end offset is 0.00001 s * 48000 = 0.48
  // of a frame, which rounds to 0.
  m_pSound->Props().SetVxProp(VxPropID_LoopEndOffset, VxPropValue(0.00001f));
  EXPECT_EQ(24000u, pPBI->GetLoopStartOffsetFrames());
  EXPECT_EQ(0u, pPBI->GetLoopEndOffsetFrames());
  // A negative frame offset stays as it is.
  pPBI->SetFrameOffset(-10);
  pPBI->ConsumeFrameOffset(100);
  EXPECT_EQ(-10, pPBI->GetFrameOffset());
}

TEST_F(PlayPath, AStopBeforeTheFirstPlayReports31AndAStartedStopCarriesTheFlag) {
  VxPBIParams p = Request(0);
  CVxPBI early(p, m_pSound, &m_pSound->Source(), PriorityInfoCurrent(PriorityInfo()), 0);
  TakeObjects();
  // This instance was never played, so its stop reports 31 without the flag. The report stays in
  // the monitor and is taken together with those of the second instance at the end of the test.
  early._Stop();
  early.SkipDecrementPlayCount();
  early.Term(true);

  VxPBIParams q = Request();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), q));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  Render();  // the voice starts
  pPBI->_Stop();
  // The three come in order: 31 from the instance stopped early, 9 when the rendered frame starts
  // the second voice, and 1 when that voice is stopped.
  EXPECT_EQ((std::vector<VxUInt32>{31, 9 | kFlag, 1 | kFlag}), Reasons(TakeObjects()));
}

TEST_F(PlayPath, AMissingExternalSourceFailsThePlayWith61Then25) {
  VxMediaInformation info;
  info.SetDefault(SrcTypeFile, 600);
  m_pSound->Source().SetSource(0x00080001, info);  // codec 8: given at post time
  ASSERT_TRUE(m_pSound->Source().IsExternal());
  TakeObjects();
  VxPBIParams p = Request();
  // The request carries no external sources at all, so nothing can fill the sound's placeholder.
  // The play fails with nothing left listed, and the same request can then be used for the second
  // attempt.
  EXPECT_EQ(VX_Fail, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  const std::vector<ObjNotif> n = TakeObjects();
  EXPECT_EQ((std::vector<VxUInt32>{61, 25}), m_errors);
  ASSERT_EQ(1u, n.size());
  EXPECT_EQ(30u, n[0].reason);
  // A continuation item reports 31.
  p.bIsFirst = false;
  EXPECT_EQ(VX_Fail, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  EXPECT_EQ((std::vector<VxUInt32>{31}), Reasons(TakeObjects()));
}

TEST_F(PlayPath, AnExternalSourceInMemoryIsClonedForThePlayAndFreedWithIt) {
  VxMediaInformation info;
  info.SetDefault(SrcTypeFile, 600);
  info.fileID = 5;  // the cookie
  m_pSound->Source().SetSource(0x00080001, info);
  // The play reads this array in place, as the pointer comparison at the end shows. It is static
  // because the instance is still there when the test body returns and goes only with the engine.
  static VxUInt8 media[64] = {1, 2, 3};
  VxExternalSourceInfo ext;
  ext.iExternalSrcCookie = 5;
  // The codec comes from the external source and not from the placeholder: the sound says codec 8,
  // yet the instance ends up with plugin ID (4 << 16) + 1.
  ext.idCodec = 4;
  ext.pInMemory = media;
  ext.uiMemorySize = sizeof media;
  VxExternalSourceArray* pArray = nullptr;
  VX::Monitor::ErrorCode eCode;
  ASSERT_EQ(VX_Success, VxExternalSourceArray::Create(1, &ext, pArray, eCode));
  VxPBIParams p = Request();
  VxCustomParamType custom;
  custom.pExternalSrcs = pArray;
  p.userParams.Init(77, custom);
  // The test gives up its own reference before the play. The array lives on because the request's
  // user parameters hold it, and the play below still finds its entry.
  pArray->Release();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  // The instance plays from a clone of its own. The node's source stays a placeholder, so another
  // play can fill it with other media.
  ASSERT_NE(&m_pSound->Source(), pPBI->GetSource());
  EXPECT_TRUE(pPBI->GetSource()->IsExternallySupplied());
  EXPECT_EQ((VxUInt32)SrcTypeMemory, pPBI->GetSrcTypeInfo()->GetType());
  EXPECT_EQ((4u << 16) + 1, pPBI->GetSrcTypeInfo()->pluginID);
  EXPECT_EQ(media, pPBI->GetMediaRef().pData);
  EXPECT_EQ(sizeof media, pPBI->GetMediaRef().uSize);
}

TEST_F(PlayPath, AFullCommandListFailsThePlayWith53AndListsNothing) {
  // Every pre-allocated command item in use: the next command needs an item of its own. Each
  // allocation of a play is failed in turn until the command's is the one that fails. The warm-up
  // play comes first, while the block has room: an item made beyond it would be kept for the next.
  VxPBIParams warm = Request(99);  // the instance pool holds a block from now on
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), warm));
  CVxURenderer::DestroyAllPBIs();
  // This instance has no sound and is never played; it exists to own the pause commands that use
  // up the pre-allocated items.
  CVxPBI filler(nullptr, Obj(), 1);
  for (VxUInt32 i = 0; i < CVxLEngineCmds::kPreallocatedCmds; ++i) ASSERT_EQ(VX_Success, filler._Pause());
  bool bSeen = false;
  for (std::uint32_t k = 1; k < 64 && !bSeen; ++k) {
    // The request is made before the failure is armed, so registering the playing ID does not use
    // up one of the counted allocations. Adding k gives each round an ID of its own.
    VxPBIParams p = Request(100 + k);
    TakeObjects();
    FailingMemHooks::FailOnCall(k);
    const VXRESULT eRes = CVxURenderer::Play(m_pSound, &m_pSound->Source(), p);
    // Disarmed straight after the play, so that neither the checks nor the monitor's own work can
    // meet the failing allocation.
    FailingMemHooks::Disarm();
    TakeObjects();
    if (std::find(m_errors.begin(), m_errors.end(), 53u) != m_errors.end()) {
      bSeen = true;
      // The failure comes late in the play, when the instance has already been counted. Everything
      // must be taken back: the listing, the play count and the place in the global limiter.
      EXPECT_EQ(VX_Fail, eRes);
      EXPECT_EQ(0u, CVxURenderer::NumContexts());
      EXPECT_EQ(0, m_pSound->GetPlayCount());
      EXPECT_EQ(0u, CVxURenderer::NumVoicesInGlobalLimiter());
      // The memory manager's own report of the failed allocation (150) may come first, once
      // until its gate reopens.
      m_errors.erase(std::remove(m_errors.begin(), m_errors.end(), 150u), m_errors.end());
      EXPECT_EQ((std::vector<VxUInt32>{53, 25}), m_errors);
    }
    // Where a failed allocation did not stop the play, its instance is still listed. It has to go
    // before the next round, or the counts checked above would include it.
    CVxURenderer::DestroyAllPBIs();
  }
  // The queued pauses point at the filler on this stack frame, so they must leave the queue before
  // it goes out of scope.
  CVxLEngineCmds::DequeuePBI(&filler);
  // Without this check the test would pass with nothing tested if no round ever failed at the
  // command's allocation.
  EXPECT_TRUE(bSeen);
}

TEST_F(PlayPath, MaxRadiusIsMinusOneForUnknownOrSilentGameObjects) {
  EXPECT_EQ(-1.0f, CVxURenderer::GetMaxRadius(12345));
  // This object is registered but has no voice, and it gives the same -1 as an ID that was never
  // registered. Once a sound of radius 100 plays on it with scaling 2, the answer becomes 200.
  EXPECT_EQ(-1.0f, CVxURenderer::GetMaxRadius(kObj));
  RadiusSound* pSound = RadiusSound::Create(201, 100.0f);
  VxPBIParams p = Request();
  p.pInstigator = pSound;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetScalingFactor(kObj, 2.0f));
  Render();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(pSound, &pSound->Source(), p));
  EXPECT_EQ(200.0f, CVxURenderer::GetMaxRadius(kObj));
  // The instances go before the sound they play is released by the test.
  CVxURenderer::DestroyAllPBIs();
  pSound->Release();
}

TEST_F(PlayPath, ThePlayCountGoesUpTheHierarchyAndLeavesWithTheInstance) {
  // parent (actor-mixer 300) > sound: the parent's limits and activity see the sound's instances.
  TestNode* pMixer = TestNode::Create(300, VxNodeCategory_ActorMixer);
  m_pSound->SetParent(pMixer);
  VxPBIParams a = Request(), b = Request(79);
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), a));
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), b));
  EXPECT_EQ(2, m_pSound->GetPlayCount());
  EXPECT_EQ(2, pMixer->GetPlayCount());
  CVxURenderer::DestroyAllPBIs();
  EXPECT_EQ(0, m_pSound->GetPlayCount());
  EXPECT_EQ(0, pMixer->GetPlayCount());
  // The link to the parent is cut before the mixer is released, because the sound outlives it
  // until TearDown.
  m_pSound->SetParent(nullptr);
  pMixer->Release();
}

TEST_F(PlayPath, BroadcastsSpareTheVoicesUnderAnExceptedActorMixerOrBus) {
  // parent (actor-mixer 300, output bus 400) > sound
  TestNode* pMixer = TestNode::Create(300, VxNodeCategory_ActorMixer);
  CVxBus* pBus = CVxBus::Create(400);
  ASSERT_NE(nullptr, pBus);
  pMixer->SetParentBus(pBus);
  m_pSound->SetParent(pMixer);
  RadiusSound* pOther = RadiusSound::Create(202);
  VxPBIParams a = Request(), b = Request(79);
  b.pInstigator = pOther;
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), a));
  ASSERT_EQ(VX_Success, CVxURenderer::Play(pOther, &pOther->Source(), b));
  // Contexts are listed in the order they were played, so the first is the sound under the mixer
  // and the next one is the unrelated sound.
  CVxPBI* pUnder = CVxURenderer::FirstContext();
  CVxPBI* pFree = pUnder->pNextItem;
  // The first round excepts the mixer by its node ID, the second the bus by its ID with the bus
  // flag set. The voice names neither itself; both are found by walking up from its sound.
  for (const VexloObjectIDext& ex : {VexloObjectIDext{300, false}, VexloObjectIDext{400, true}}) {
    VxActionExceptionList list;
    ASSERT_TRUE(list.AddLast(ex));
    ActionParamsExcept pause;
    pause.eType = 1;
    pause.pExceptionList = &list;
    CVxURenderer::ProcessCommandAnyNodeExcept(pause);
    EXPECT_EQ(0u, pUnder->GetPauseCount()) << ex.id;
    list.Term();
  }
  // Both broadcasts reached the voice outside the hierarchy, one pause each. This proves that the
  // commands were really carried out and that the zero counts above come from the exceptions.
  EXPECT_EQ(2u, pFree->GetPauseCount());
  CVxURenderer::DestroyAllPBIs();
  m_pSound->SetParent(nullptr);
  pMixer->SetParentBus(nullptr);
  pOther->Release();
  pMixer->Release();
  pBus->Release();
}

TEST_F(PlayPath, ANoteOnSetsTheNoteAndItsFrequencyForItsKey) {
  // Note 69 is the A at 440 Hz, and 81 is twelve semitones higher, an octave, so its frequency
  // doubles to 880.
  for (VxUInt8 note : {(VxUInt8)69, (VxUInt8)81}) {
    VxPBIParams p = Request(0);
    p.midiEvent.byType = 0x90;
    p.midiEvent.byChan = 0;
    p.midiEvent.abyData[0] = note;
    p.midiEvent.abyData[1] = 100;
    ASSERT_EQ(VX_Success, m_pSound->HandleMidiEvent(p));
    // The key is made of the object, playing ID 0, the MIDI target and the note with its channel.
    // Each note has its own scope, so the second round cannot read the values of the first.
    const VxRTPCKey key(Obj(), 0, p.GetMidiTargetID(), VxMidiNoteChannelPair(note, 0));
    VxReal32 f = 0.0f;
    ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_MIDIParameter, 132), key, f));
    EXPECT_FLOAT_EQ(note == 69 ? 440.0f : 880.0f, f);
    ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_MIDIParameter, 133), key, f));
    EXPECT_EQ((VxReal32)note, f);
  }
  // A node that plays on note-off refuses the note-on play.
  m_pSound->Props().SetVxProp(VxPropID_MidiPlayOnNoteType, VxPropValue((VxInt32)2));
  VxPBIParams p = Request(0);
  p.midiEvent.byType = 0x90;
  p.midiEvent.abyData[0] = 60;
  // The velocity is 1 because by MIDI convention a note-on with velocity 0 stands for a note-off,
  // which this node would accept.
  p.midiEvent.abyData[1] = 1;
  EXPECT_EQ(VX_RejectedByFilter, m_pSound->PlayInternal(p));
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
}

}  // namespace
}  // namespace vxtest

namespace vxtest {
namespace {

class MediaUnload : public PlayPath {
 protected:
  // A second bank holding only a copy of the sound's media, of that size.
  void LoadCopy(VxUInt32 in_uSize) {
    // The bank carries media alone, under the same ID as the sound's. The engine is asked to copy
    // it, since the buffer built here is gone when the helper returns.
    vxbank::BankWriter w(8);
    w.Media(kMedia, Bytes(in_uSize, 9));
    const Bytes bank = w.Build();
    VxUInt32 id = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
  }
};

TEST_F(MediaUnload, AnEqualCopyElsewhereTakesOverTheVoicesMedia) {
  LoadSoundBank();
  LoadCopy(256);
  VxPBIParams p = Request();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  CVxUsageSlot* pSlot = pPBI->GetMediaRef().pUsageSlot;
  const VxUInt8* pOld = pPBI->GetMediaRef().pData;
  ASSERT_NE(nullptr, pSlot);
  // The slot is marked as unloading before the voices are dealt with, so that the search for a
  // replacement settles on the other bank's copy.
  pSlot->SetUnloadRequested();
  TakeObjects();
  CVxURenderer::StopAllUsingThisSlot(pSlot);
  EXPECT_FALSE(pPBI->WasStopped());
  // The data pointer and the slot have both changed while the size is still 256. An equal size is
  // what lets the voice carry on from the same position in the other copy.
  EXPECT_NE(pOld, pPBI->GetMediaRef().pData);
  EXPECT_NE(pSlot, pPBI->GetMediaRef().pUsageSlot);
  EXPECT_EQ(256u, pPBI->GetMediaRef().uSize);
  TakeObjects();
  EXPECT_TRUE(m_errors.empty());
}

TEST_F(MediaUnload, ACopyOfAnotherSizeIsRefusedWithError81AndTheVoiceStops) {
  LoadSoundBank();
  LoadCopy(300);  // the larger copy is the one played
  VxPBIParams p = Request();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  ASSERT_EQ(300u, pPBI->GetMediaRef().uSize);
  CVxUsageSlot* pSlot = pPBI->GetMediaRef().pUsageSlot;
  pSlot->SetUnloadRequested();
  TakeObjects();
  // With the 300-byte copy unloading, the 256-byte one is all that is left. The sizes differ, so
  // the voice cannot move over and is stopped.
  CVxURenderer::StopAllUsingThisSlot(pSlot);
  EXPECT_TRUE(pPBI->WasStopped());
  TakeObjects();
  EXPECT_EQ((std::vector<VxUInt32>{81}), m_errors);
}

TEST_F(MediaUnload, DroppedMediaStopsAtOnceAndUnusedMediaStopsNothing) {
  LoadSoundBank();
  VxPBIParams p = Request();
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  // Media are matched by address, not by content. This array belongs to no voice, so the first
  // call must leave the playing one alone.
  static const VxUInt8 other[4] = {};
  CVxURenderer::DropAllUsingThisMedia(other);
  EXPECT_FALSE(pPBI->WasStopped());
  pPBI->GetMediaRef().pUsageSlot->SetUnloadRequested();
  CVxURenderer::DropAllUsingThisMedia(pPBI->GetMediaRef().pData);
  EXPECT_TRUE(pPBI->WasStopped());
  EXPECT_EQ(0u, pPBI->GetStopOffset());
}

}  // namespace
}  // namespace vxtest

namespace vxtest {
namespace {

TEST_F(PlayPath, ANoteOnsVelocityLivesInTheInstancesScopeAndGoesWithIt) {
  VxPBIParams p = Request();
  p.midiEvent.byType = 0x90;
  p.midiEvent.abyData[0] = 60;
  p.midiEvent.abyData[1] = 99;
  ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  // The key is copied while the instance is alive, so that the very same scope can be asked again
  // after the instance has gone.
  const VxRTPCKey key = pPBI->GetRTPCKey();
  EXPECT_EQ(pPBI, key.PBI());
  VxReal32 f = 0.0f;
  ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_MIDIParameter, 129), key, f));
  EXPECT_EQ(99.0f, f);
  CVxURenderer::DestroyAllPBIs();
  // The value was stored under the instance and is removed with it; otherwise every note played
  // would leave an entry behind.
  EXPECT_FALSE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_MIDIParameter, 129), key, f));
}

}  // namespace
}  // namespace vxtest

namespace vxtest {
namespace {

TEST_F(PlayPath, AnExternalSourceOfAnotherCookieFailsThePlayAndItsCloneGoes) {
  VxMediaInformation info;
  info.SetDefault(SrcTypeFile, 600);
  info.fileID = 5;  // the cookie
  m_pSound->Source().SetSource(0x00080001, info);
  VxExternalSourceInfo ext[2];
  ext[0].iExternalSrcCookie = 6;  // another placeholder
  ext[0].szFile = "other.vxm";
  ext[1].iExternalSrcCookie = 5;  // the right one, naming no media: passed over
  VxExternalSourceArray* pArray = nullptr;
  VX::Monitor::ErrorCode eCode;
  ASSERT_EQ(VX_Success, VxExternalSourceArray::Create(2, ext, pArray, eCode));
  VxPBIParams p = Request();
  VxCustomParamType custom;
  custom.pExternalSrcs = pArray;
  p.userParams.Init(77, custom);
  pArray->Release();
  TakeObjects();
  const std::uint32_t uFreesBefore = FailingMemHooks::FreeCalls();
  EXPECT_EQ(VX_Fail, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
  // The play clones the source before it finds that no entry serves it, so the failure has to free
  // the clone. The number of frees is the visible trace of that.
  EXPECT_LT(uFreesBefore, FailingMemHooks::FreeCalls());  // the clone was freed
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  EXPECT_EQ((std::vector<VxUInt32>{30}), Reasons(TakeObjects()));
  EXPECT_EQ((std::vector<VxUInt32>{61, 25}), m_errors);
}

// The sound moves on its own along a path of two vertices; every play makes a path of its own.
// A stopped instance leaves its path at the stop; a live replacement of the node's path takes
// every voice off its path at once (the next ray computation sets one up on the new data).
class PlayPathAutomation : public PlayPath {
 protected:
  void SetUp() override {
    PlayPath::SetUp();
    // The override comes first: it gives the node positioning data of its own, which the path set
    // below is stored in. Taking the override away again frees that data.
    m_pSound->PosSetPositioningOverride(true);
    m_pSound->SetListenerRelativeRouting(true);
    m_pSound->PosSet3DPositionType(1);
    ASSERT_EQ(VX_Success, SetPath(5.0f));
  }
  // Builds a straight path from the origin to in_fX on the x axis, passed as raw bytes as stored
  // data would be. The buffers are local, so the node has to keep its own copy of them.
  VXRESULT SetPath(VxReal32 in_fX) {
    VxPathVertex v[2];
    v[0].position = VxVector{0.0f, 0.0f, 0.0f};
    v[0].iDuration = 100;
    v[1].position = VxVector{in_fX, 0.0f, 0.0f};
    v[1].iDuration = 100;
    VxPathListItemOffset l;
    l.ulVerticesOffset = 0;
    l.iNumVertices = 2;
    VxUInt8 vb[sizeof(v)], lb[8];
    std::memcpy(vb, v, sizeof(v));
    std::memcpy(lb, &l, 8);
    return m_pSound->PosSetPath(vb, 2, lb, 1);
  }
  CVxPBI* PlayOne(VxPlayingID in_id) {
    // EXPECT is used and not ASSERT, which cannot appear in a function that returns a value.
    // Callers must pass different IDs, since each call registers its own.
    VxPBIParams p = Request(in_id);
    EXPECT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
    return CVxURenderer::LastContext();  // the newest
  }
};

TEST_F(PlayPathAutomation, AStoppedInstanceLeavesItsPathAtTheStop) {
  CVxPBI* a = PlayOne(77);
  CVxPBI* b = PlayOne(78);
  ASSERT_NE(a, b);
  ASSERT_TRUE(a->GetPath() && b->GetPath());
  ASSERT_EQ(2u, g_pPathManager->NumPaths());
  // The stop alone must release the path. The instance itself stays listed until DestroyAllPBIs,
  // and the other voice's path is untouched because paths are not shared.
  a->_Stop();
  EXPECT_EQ(nullptr, a->GetPath());
  EXPECT_EQ(1u, g_pPathManager->NumPaths()) << "the stopped instance's path is gone before its end";
  EXPECT_TRUE(g_pPathManager->Exists(b->GetPath()));
  CVxURenderer::DestroyAllPBIs();
  EXPECT_EQ(0u, g_pPathManager->NumPaths());
}

TEST_F(PlayPathAutomation, ReplacingThePathTakesEveryVoiceOffItsPath) {
  CVxPBI* a = PlayOne(77);
  CVxPBI* b = PlayOne(78);
  ASSERT_EQ(2u, g_pPathManager->NumPaths());
  // Setting identical data is seen as no change, so the voices keep their paths. The next call
  // moves the end point from 5 to -5, which does replace the arrays and brings the count from 2 to
  // 0.
  ASSERT_EQ(VX_Success, SetPath(5.0f));
  EXPECT_EQ(2u, g_pPathManager->NumPaths()) << "the same data replace nothing";
  ASSERT_EQ(VX_Success, SetPath(-5.0f));
  EXPECT_EQ(0u, g_pPathManager->NumPaths());
  for (CVxPBI* p : {a, b}) {
    EXPECT_EQ(nullptr, p->GetPath());
    // No clone is left pointing into the arrays the node has just replaced.
    EXPECT_TRUE(!p->Get3DAutomation() || !p->Get3DAutomation()->HasPathPlayList());
  }
  CVxURenderer::DestroyAllPBIs();
}

// Dropping the node's own positioning frees its path data: the voices leave their paths first
// (a path stepped afterwards would walk freed vertices).
TEST_F(PlayPathAutomation, DroppingThePositioningTakesEveryVoiceOffItsPath) {
  CVxPBI* a = PlayOne(77);
  ASSERT_NE(nullptr, a->GetPath());
  // The voice is still playing at this point. Its path and its clone's play list must both be let
  // go during this call, because the vertices they refer to are freed by it.
  m_pSound->PosSetPositioningOverride(false);
  EXPECT_EQ(nullptr, a->GetPath());
  EXPECT_EQ(0u, g_pPathManager->NumPaths());
  EXPECT_TRUE(!a->Get3DAutomation() || !a->Get3DAutomation()->HasPathPlayList());
  CVxURenderer::DestroyAllPBIs();
}

}  // namespace
}  // namespace vxtest
