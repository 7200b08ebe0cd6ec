// Game-sync entries and the manager: targets told as values appear and go at their scopes,
// offsets, ramping and glides advanced by the transition manager, deferred and refused unsets,
// defaults and results, built-in parameters, switch groups bound to parameters, and values
// dropped with the game object or the playing ID they were set for.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxGameSyncQuery.h"
#include "gamesync/VxTransitionManager.h"
#include "lower/VxLEngine.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

struct Change {
  VxGameSyncID id;
  VxRTPCKey key;
  float oldValue, newValue;
};

// A target with its own key that records what it is told.
class RecordingTarget : public IVxGameSyncTarget {
 public:
  explicit RecordingTarget(const VxRTPCKey& in_key) : key(in_key) {}
  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key; }
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override {
    changes.push_back({in_id, in_key, in_old.toFloat(), in_new.toFloat()});
    if (onChange) onChange();
  }
  VxRTPCKey key;
  std::vector<Change> changes;
  std::function<void()> onChange;
};

constexpr VxUInt32 kParam = 1001;
const VxGameSyncID kGP(VxGameSyncType_GameParameter, kParam);

class GameSyncs : public ::testing::Test {
 protected:
  explicit GameSyncs(ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt) : m_mem(in_hooks) {}
  void SetUp() override {
    m_uSavedMs = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = 21;
    ASSERT_EQ(VX_Success, m_mgr.Init());
    g_pGameSyncMgr = &m_mgr;
    g_pTransitionManager = &m_tm;
  }
  void TearDown() override {
    for (auto& t : m_targets) m_mgr.UnregisterGameSyncTarget(t->id, t.get());
    m_tm.Term();
    m_mgr.Term();
    g_pGameSyncMgr = nullptr;
    g_pTransitionManager = nullptr;
    VxAudioLibSettings::g_msPerBufferTick = m_uSavedMs;
  }
  struct Registered : RecordingTarget {
    using RecordingTarget::RecordingTarget;
    VxGameSyncID id;
  };
  RecordingTarget& Target(VxGameSyncID in_id, const VxRTPCKey& in_key) {
    m_targets.emplace_back(new Registered(in_key));
    Registered* t = m_targets.back().get();
    t->id = in_id;
    EXPECT_EQ(VX_Success, m_mgr.RegisterGameSyncTarget(in_id, t));
    return *t;
  }
  VXRESULT Set(const VxRTPCKey& in_key, float in_f, VxTimeMs in_ms = -1, VxValueMeaning in_m = VxValueMeaning_Absolute) {
    const TransParams trans(in_ms, VxCurveInterpolation_Linear);
    const VxGameSyncTransitionParams tp(&trans, false, true);
    return m_mgr.SetGameSyncValue(kGP, in_key, in_f, in_ms >= 0 ? &tp : nullptr, in_m, false);
  }
  void Ticks(VxUInt32 in_from, VxUInt32 in_to) {
    for (VxUInt32 t = in_from; t <= in_to; ++t) m_tm.ProcessTransitionsList(t);
  }
  float Read(const VxRTPCKey& in_key, VXRESULT* out_pRes = nullptr, VxRTPCKey* out_pMatched = nullptr) {
    float f = -1.f;
    const VXRESULT e = m_mgr.GetGameSyncValue(kGP, in_key, f, out_pMatched);
    if (out_pRes) *out_pRes = e;
    return f;
  }

  ScopedMemoryMgr m_mem;
  CVxTransitionManager m_tm;
  CVxGameSyncMgr m_mgr;
  CVxRegisteredObj G{100}, H{200};
  std::vector<std::unique_ptr<Registered>> m_targets;
  VxUInt32 m_uSavedMs = 0;
};

}  // namespace

TEST_F(GameSyncs, AValueAtTheObjectTakesItsTargetsAndGivesThemBack) {
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(), 1.f));
  RecordingTarget& t = Target(kGP, VxRTPCKey(&G, 9));
  RecordingTarget& other = Target(kGP, VxRTPCKey(&H));
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 5.f));
  ASSERT_EQ(1u, t.changes.size());
  EXPECT_EQ(1.f, t.changes[0].oldValue);
  EXPECT_EQ(5.f, t.changes[0].newValue);
  EXPECT_TRUE(t.changes[0].key == VxRTPCKey(&G));
  EXPECT_TRUE(other.changes.empty());
  // The same bits again: nobody is told.
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 5.f));
  EXPECT_EQ(1u, t.changes.size());
  ASSERT_EQ(VX_Success, m_mgr.UnsetGameSyncValue(kGP, VxRTPCKey(&G), nullptr));
  ASSERT_EQ(2u, t.changes.size());
  EXPECT_EQ(5.f, t.changes[1].oldValue);
  EXPECT_EQ(1.f, t.changes[1].newValue);
  // Back with the global value: a global change reaches it.
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(), 2.f));
  EXPECT_EQ(3u, t.changes.size());
  EXPECT_EQ(1u, other.changes.size());
  EXPECT_EQ(VX_Fail, m_mgr.UnsetGameSyncValue(kGP, VxRTPCKey(&G), nullptr));
}

TEST_F(GameSyncs, OffsetsAddToTheValueOrToTheRunningTarget) {
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 3.f));
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 2.f, -1, VxValueMeaning_Offset));
  EXPECT_EQ(5.f, Read(VxRTPCKey(&G)));
  // A ramp 5 -> 10 over 210 ms (10 buffers); an offset of 2 with a time retargets it to 12.
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 10.f, 210));
  Ticks(1, 4);
  const float fMid = Read(VxRTPCKey(&G));
  EXPECT_NEAR(5.f + 5.f * 4 / 10, fMid, 1e-5);
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 2.f, 210, VxValueMeaning_Offset));
  Ticks(5, 40);
  EXPECT_EQ(12.f, Read(VxRTPCKey(&G)));
  // Without a time or ramping an offset stops the ramp and adds to the last step's value.
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 0.f, 210));
  Ticks(41, 45);
  const float fStep = Read(VxRTPCKey(&G));
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 2.f, -1, VxValueMeaning_Offset));
  EXPECT_EQ(fStep + 2.f, Read(VxRTPCKey(&G)));
  Ticks(46, 60);
  EXPECT_EQ(fStep + 2.f, Read(VxRTPCKey(&G)));
}

// Slew rate 10 a second: a first value of a built-in parameter applies at once; 0 -> 5 then ramps
// over 500 ms (24 buffers of 21 ms), each step told to the targets.
TEST_F(GameSyncs, SlewRateRampsChangesStepByStep) {
  ASSERT_TRUE(m_mgr.SetGameSyncInterpolation(kGP, VxTransitionRamping(VxTransitionRampingType_SlewRate, 10.f, 10.f)));
  RecordingTarget& t = Target(kGP, VxRTPCKey(&G));
  const VxGameSyncTransitionParams firstAtOnce(nullptr, false, false);
  ASSERT_EQ(VX_Success, m_mgr.SetGameSyncValue(kGP, VxRTPCKey(&G), 0.f, &firstAtOnce, VxValueMeaning_Absolute, false));
  ASSERT_EQ(VX_Success, m_mgr.SetGameSyncValue(kGP, VxRTPCKey(&G), 0.f, nullptr, VxValueMeaning_Absolute, false));
  t.changes.clear();
  ASSERT_EQ(VX_Success, m_mgr.SetGameSyncValue(kGP, VxRTPCKey(&G), 5.f, nullptr, VxValueMeaning_Absolute, false));
  EXPECT_TRUE(t.changes.empty());
  EXPECT_EQ(0.f, Read(VxRTPCKey(&G)));
  Ticks(1, 30);
  ASSERT_EQ(24u, t.changes.size());
  for (VxUInt32 k = 1; k < 24; ++k) EXPECT_NEAR(5.0 * k / 24, t.changes[k - 1].newValue, 1e-5) << k;
  EXPECT_EQ(5.f, t.changes[23].newValue);
  EXPECT_EQ(5.f, Read(VxRTPCKey(&G)));
}

// A 500 ms unset answers at once; the targets hear the ramp to the fallback; the key goes at the
// end and its targets move to the fallback without a further call.
TEST_F(GameSyncs, ATimedUnsetDropsTheKeyAtTheEnd) {
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(), 1.f));
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 5.f));
  RecordingTarget& t = Target(kGP, VxRTPCKey(&G));
  const TransParams trans(500, VxCurveInterpolation_Linear);
  const VxGameSyncTransitionParams tp(&trans, false, true);
  ASSERT_EQ(VX_Success, m_mgr.UnsetGameSyncValue(kGP, VxRTPCKey(&G), &tp));
  float f;
  EXPECT_TRUE(m_mgr.GetValue(kGP, VxRTPCKey(&G), f));
  Ticks(1, 23);
  EXPECT_TRUE(m_mgr.GetValue(kGP, VxRTPCKey(&G), f));
  Ticks(24, 30);
  EXPECT_FALSE(m_mgr.GetValue(kGP, VxRTPCKey(&G), f));
  ASSERT_EQ(24u, t.changes.size());
  EXPECT_EQ(1.f, t.changes.back().newValue);
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(), 4.f));  // the target now follows the global value
  EXPECT_EQ(25u, t.changes.size());
  // A set during such a ramp cancels the pending unset.
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&H), 9.f));
  ASSERT_EQ(VX_Success, m_mgr.UnsetGameSyncValue(kGP, VxRTPCKey(&H), &tp));
  Ticks(31, 35);
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&H), 7.f, 42));
  Ticks(36, 80);
  EXPECT_TRUE(m_mgr.GetValue(kGP, VxRTPCKey(&H), f));
  EXPECT_EQ(7.f, f);
}

// An unset asked by a target while a set tells it waits for that set to return; an unset asked
// from inside an unset is refused.
TEST_F(GameSyncs, UnsetsFromNotificationsAreDeferredOrRefused) {
  RecordingTarget& t = Target(kGP, VxRTPCKey(&G));
  RecordingTarget& second = Target(kGP, VxRTPCKey(&G, 3));
  VXRESULT eInner = VX_NotImplemented;
  bool bArmed = true;  // the callback cannot clear itself while it runs
  t.onChange = [&] {
    if (!bArmed) return;
    bArmed = false;
    eInner = m_mgr.UnsetGameSyncValue(kGP, VxRTPCKey(&G), nullptr);
  };
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 5.f));
  EXPECT_EQ(VX_Success, eInner);
  float f;
  EXPECT_FALSE(m_mgr.GetValue(kGP, VxRTPCKey(&G), f));  // removed when the set returned
  EXPECT_EQ(0.f, Read(VxRTPCKey(&G, 3)));
  EXPECT_EQ(0, m_mgr.UnsetCount());
  // The target follows the default again.
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(kGP, 8.f));
  EXPECT_EQ(8.f, t.changes.back().newValue);
  EXPECT_EQ(8.f, second.changes.back().newValue);
  // Inside an unset.
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 5.f));
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&H), 6.f));
  bArmed = true;
  t.onChange = [&] {
    if (!bArmed) return;
    bArmed = false;
    AssertRecorder rec;
    eInner = m_mgr.UnsetGameSyncValue(kGP, VxRTPCKey(&H), nullptr);
    EXPECT_TRUE(rec.Saw("Cannot unset a game sync value from a game sync notification"));
  };
  ASSERT_EQ(VX_Success, m_mgr.UnsetGameSyncValue(kGP, VxRTPCKey(&G), nullptr));
  EXPECT_EQ(VX_Fail, eInner);
  EXPECT_TRUE(m_mgr.GetValue(kGP, VxRTPCKey(&H), f));
}

TEST_F(GameSyncs, TablesDefaultsAndResults) {
  EXPECT_EQ(769u, m_mgr.NumBuckets(VxGameSyncType_GameParameter));
  EXPECT_EQ(53u, m_mgr.NumBuckets(VxGameSyncType_MIDIParameter));
  EXPECT_EQ(193u, m_mgr.NumBuckets(VxGameSyncType_Switch));
  float f = 0.f;
  EXPECT_EQ(VX_Success, m_mgr.GetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_MIDIParameter, 131), f));
  EXPECT_EQ(64.f, f);
  VXRESULT e;
  f = Read(VxRTPCKey(&G), &e);
  EXPECT_EQ(VX_IDNotFound, e);
  EXPECT_EQ(-1.f, f);  // not written
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(kGP, 3.f));
  EXPECT_EQ(3.f, Read(VxRTPCKey(&G), &e));
  EXPECT_EQ(VX_PartialSuccess, e);
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 5.f));
  VxRTPCKey matched;
  EXPECT_EQ(5.f, Read(VxRTPCKey(&G, 77), &e, &matched));
  EXPECT_EQ(VX_Success, e);
  EXPECT_TRUE(matched == VxRTPCKey(&G));
  EXPECT_EQ(3.f, Read(VxRTPCKey(&H, 77), &e, &matched));
  EXPECT_TRUE(matched.IsGlobal());
  EXPECT_EQ(VX_InvalidSwitchType, m_mgr.SetSwitch(0, VxRTPCKey(&G), 5));
}

// Types come from banks as bytes: only game parameters, MIDI parameters and switch groups reach
// the tables; anything else is refused, never indexed.
TEST_F(GameSyncs, TypesBeyondTheTablesAreRefused) {
  for (VxUInt8 type : {5, 7, 8, 200, 255}) {
    const VxGameSyncID id((VxGameSyncType)type, 12);
    float f = -1.f;
    AssertRecorder rec;
    EXPECT_EQ(VX_IDNotFound, m_mgr.GetGameSyncValue(id, VxRTPCKey(&G), f, nullptr)) << (int)type;
    EXPECT_EQ(VX_InvalidParameter, m_mgr.SetGameSyncValue(id, VxRTPCKey(&G), 1.f, nullptr, VxValueMeaning_Absolute, false));
    RecordingTarget t{VxRTPCKey(&G)};
    EXPECT_EQ(VX_IDNotFound, m_mgr.RegisterGameSyncTarget(id, &t));
    EXPECT_EQ(VX_IDNotFound, m_mgr.UnregisterGameSyncTarget(id, &t));
    EXPECT_EQ(VX_IDNotFound, m_mgr.GetDefaultGameSyncValue(id, f));
    EXPECT_FALSE(m_mgr.SetDefaultGameSyncValue(id, 1.f));
    m_mgr.UnsetValuesMatching(id, VxRTPCKey());
    EXPECT_EQ(VX_IDNotFound, m_mgr.UnsetGameSyncValue(id, VxRTPCKey(&G), nullptr));
  }
  // A state group goes to the state manager, a modulator to the (absent) modulators.
  float f = 0.f;
  EXPECT_EQ(VX_IDNotFound, m_mgr.GetGameSyncValue(VxGameSyncID(VxGameSyncType_Modulator, 3), VxRTPCKey(), f, nullptr));
}

TEST_F(GameSyncs, BuiltInParameters) {
  m_mgr.BindGameParameterToBuiltIn(kParam, BuiltInParam_Distance);
  EXPECT_EQ(1u, m_mgr.NumBuiltInBindings(BuiltInParam_Distance));
  VXRESULT e;
  Read(VxRTPCKey(), &e);
  EXPECT_EQ(VX_IDNotFound, e);
  EXPECT_FALSE(G.UsesBuiltIn(BuiltInParam_Distance));
  Read(VxRTPCKey(&G), &e);
  EXPECT_EQ(VX_PartialSuccess, e);
  EXPECT_TRUE(G.UsesBuiltIn(BuiltInParam_Distance));
  m_mgr.SetBuiltInGameSyncValue(BuiltInParam_Distance, VxRTPCKey(&G), 42.f);
  EXPECT_EQ(42.f, Read(VxRTPCKey(&G), &e));
  EXPECT_EQ(VX_Success, e);
  // A parameter beyond the ten lists is ignored: the binding stays.
  {
    AssertRecorder rec;
    m_mgr.BindGameParameterToBuiltIn(kParam, (VxBuiltInParam)12);
    m_mgr.BindGameParameterToBuiltIn(kParam, (VxBuiltInParam)0x7FFFFFFF);
    m_mgr.SetBuiltInGameSyncValue((VxBuiltInParam)40, VxRTPCKey(&G), 1.f);
    EXPECT_EQ(2u, rec.Count());
  }
  EXPECT_EQ(1u, m_mgr.NumBuiltInBindings(BuiltInParam_Distance));
  Read(VxRTPCKey(), &e);
  EXPECT_EQ(VX_IDNotFound, e);
  m_mgr.BindGameParameterToBuiltIn(kParam, BuiltInParam_Azimuth);
  EXPECT_EQ(0u, m_mgr.NumBuiltInBindings(BuiltInParam_Distance));
  EXPECT_EQ(1u, m_mgr.NumBuiltInBindings(BuiltInParam_Azimuth));
}

// A switch group driven by a parameter through constant points 0 -> A, 50 -> B.
TEST_F(GameSyncs, ASwitchGroupBoundToAParameter) {
  constexpr VxUInt32 kGroup = 77, kSwitchA = 0x7FC00001u, kSwitchB = 0xFFFFFFF0u;  // NaN bit patterns on purpose
  const VxGameSyncID group(VxGameSyncType_Switch, kGroup);
  RecordingTarget& t = Target(group, VxRTPCKey(&G));
  const VxGraphPointBase<VxUInt32> pts[] = {{0.f, kSwitchA, VxCurveInterpolation_Constant},
                                            {50.f, kSwitchB, VxCurveInterpolation_Constant}};
  ASSERT_EQ(VX_Success, m_mgr.BindGameSyncTo(kGP, group, pts, 2));
  EXPECT_EQ(kSwitchA, m_mgr.GetSwitch(kGroup, VxRTPCKey(&G)));
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 60.f));
  EXPECT_EQ(kSwitchB, m_mgr.GetSwitch(kGroup, VxRTPCKey(&G)));
  ASSERT_FALSE(t.changes.empty());
  EXPECT_EQ(kSwitchB, VxGSValue::SafeFloatToUInt(t.changes.back().newValue));
  EXPECT_EQ(kSwitchA, m_mgr.GetSwitch(kGroup, VxRTPCKey(&H)));
  {
    ReportRecorder reports;
    EXPECT_EQ(VX_Fail, m_mgr.SetSwitch(kGroup, VxRTPCKey(&G), kSwitchA));
    EXPECT_EQ(1u, reports.CountOf(207));
  }
  EXPECT_EQ(kSwitchB, m_mgr.GetSwitch(kGroup, VxRTPCKey(&G)));
  // Unbinding keeps the values; the group can be set again.
  m_mgr.UnbindGameSync(group);
  EXPECT_EQ(kSwitchB, m_mgr.GetSwitch(kGroup, VxRTPCKey(&G)));
  EXPECT_EQ(VX_Success, m_mgr.SetSwitch(kGroup, VxRTPCKey(&G), kSwitchA));
  EXPECT_EQ(kSwitchA, m_mgr.GetSwitch(kGroup, VxRTPCKey(&G)));
  {
    AssertRecorder rec;  // a leader that is no parameter
    EXPECT_EQ(VX_InvalidParameter, m_mgr.BindGameSyncTo(VxGameSyncID(), group, pts, 2));
    EXPECT_EQ(VX_InvalidParameter, m_mgr.BindGameSyncTo(VxGameSyncID(VxGameSyncType_State, 4), group, pts, 2));
  }
  // A group with a default only: 0 from the short form, VX_PartialSuccess from the long one.
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_Switch, 88), VxGSValue(5u).toFloat()));
  EXPECT_EQ(0u, m_mgr.GetSwitch(88, VxRTPCKey(&G)));
  VxUInt32 s = 0;
  EXPECT_EQ(VX_PartialSuccess, m_mgr.GetSwitch(88, VxRTPCKey(&G), s));
  EXPECT_EQ(5u, s);
}

// The game object's and the playing ID's values go with them.
TEST_F(GameSyncs, ValuesGoWithTheirScopes) {
  CVxPlayingMgr playing;
  g_pPlayingMgr = &playing;
  ASSERT_EQ(VX_Success, playing.AddPlayingID(31, 300, 5));
  {
    CVxRegisteredObj obj(300);
    ASSERT_EQ(VX_Success, Set(VxRTPCKey(), 1.f));
    ASSERT_EQ(VX_Success, Set(VxRTPCKey(&obj), 2.f));
    ASSERT_EQ(VX_Success, Set(VxRTPCKey(&obj, 31), 3.f));
    ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 4.f));
    ASSERT_EQ(VX_Success, m_mgr.SetSwitch(9, VxRTPCKey(&obj), 1234));
    EXPECT_EQ(2u, obj.GetGameSyncScope().NumUsers());  // the parameter and the switch group
    float f;
    playing.RemoveItemActiveCount(31);  // the playing ID is released
    EXPECT_FALSE(m_mgr.GetValue(kGP, VxRTPCKey(&obj, 31), f));
    EXPECT_TRUE(m_mgr.GetValue(kGP, VxRTPCKey(&obj), f));
    EXPECT_EQ(1234u, m_mgr.GetSwitch(9, VxRTPCKey(&obj)));
  }  // unregistered
  float f;
  EXPECT_TRUE(m_mgr.GetValue(kGP, VxRTPCKey(), f));
  EXPECT_TRUE(m_mgr.GetValue(kGP, VxRTPCKey(&G), f));
  VxUInt32 s = 7;
  EXPECT_EQ(VX_PartialSuccess, m_mgr.GetSwitch(9, VxRTPCKey(), s));  // the group's value at the object went
  playing.Term();
  g_pPlayingMgr = nullptr;
}

// A binding that cannot be made for lack of memory is a failure; a count of 0 still unbinds.
class GameSyncsLowMemory : public GameSyncs {
 protected:
  GameSyncsLowMemory() : GameSyncs(ScopedMemoryMgr::Hooks_Failing) {}
};

TEST_F(GameSyncsLowMemory, ABindingNotMadeAnswersInsufficientMemory) {
  const VxGameSyncID group(VxGameSyncType_Switch, 5);
  const VxGraphPointBase<VxUInt32> pts[] = {{0.f, 11u, VxCurveInterpolation_Constant}};
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(group, 0.f));
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(kGP, 0.f));
  // The binding object, then its curve block, then (switch form) the points' copy cannot be had.
  const VxRTPCGraphPoint floatPts[] = {{0.f, 1.f, VxCurveInterpolation_Constant}};
  for (std::uint32_t call : {1u, 2u}) {
    FailingMemHooks::FailOnCall(call);
    EXPECT_EQ(VX_InsufficientMemory, m_mgr.BindGameSyncTo(kGP, group, floatPts, 1)) << call;
    FailingMemHooks::Disarm();
    EXPECT_EQ(nullptr, m_mgr.GetEntry(group)->m_pBinding);
  }
  for (std::uint32_t call : {1u, 2u, 3u}) {
    FailingMemHooks::FailOnCall(call);
    EXPECT_EQ(VX_InsufficientMemory, m_mgr.BindGameSyncTo(kGP, group, pts, 1)) << call;
    FailingMemHooks::Disarm();
  }
  EXPECT_EQ(VX_Success, m_mgr.SetSwitch(5, VxRTPCKey(&G), 3));  // not bound
  ASSERT_EQ(VX_Success, m_mgr.BindGameSyncTo(kGP, group, pts, 1));
  {
    ReportRecorder reports;
    EXPECT_EQ(VX_Fail, m_mgr.SetSwitch(5, VxRTPCKey(&G), 3));
  }
  const VxGraphPointBase<VxUInt32>* none = nullptr;
  EXPECT_EQ(VX_Success, m_mgr.BindGameSyncTo(kGP, group, none, 0));
  EXPECT_EQ(VX_Success, m_mgr.SetSwitch(5, VxRTPCKey(&G), 4));
}

TEST_F(GameSyncs, BindingAFollowerDerivesItsDefaultAndTellsItsTargets) {
  const VxGameSyncID follower(VxGameSyncType_GameParameter, 2002);
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(kGP, 4.f));
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G), 6.f));
  RecordingTarget& atG = Target(follower, VxRTPCKey(&G));
  RecordingTarget& atH = Target(follower, VxRTPCKey(&H));
  const VxRTPCGraphPoint doubled[] = {{0.f, 0.f, VxCurveInterpolation_Linear}, {100.f, 200.f, VxCurveInterpolation_Linear}};
  ASSERT_EQ(VX_Success, m_mgr.BindGameSyncTo(kGP, follower, doubled, 2));
  float f;
  EXPECT_EQ(VX_Success, m_mgr.GetDefaultGameSyncValue(follower, f));
  EXPECT_EQ(8.f, f);
  // Both first see the derived default (0 -> 8); at G the leader's value then gives 12.
  ASSERT_EQ(2u, atG.changes.size());
  EXPECT_EQ(8.f, atG.changes[0].newValue);
  EXPECT_EQ(8.f, atG.changes[1].oldValue);
  EXPECT_EQ(12.f, atG.changes[1].newValue);
  ASSERT_EQ(1u, atH.changes.size());
  EXPECT_EQ(8.f, atH.changes[0].newValue);
  // Replacing the curve re-derives; the old binding leaves its leader.
  const VxRTPCGraphPoint tripled[] = {{0.f, 0.f, VxCurveInterpolation_Linear}, {100.f, 300.f, VxCurveInterpolation_Linear}};
  ASSERT_EQ(VX_Success, m_mgr.BindGameSyncTo(kGP, follower, tripled, 2));
  EXPECT_EQ(18.f, atG.changes.back().newValue);
  EXPECT_EQ(12.f, atH.changes.back().newValue);
  EXPECT_EQ(1u, m_mgr.GetEntry(kGP)->m_globalTargets.Length());
  m_mgr.UnbindGameSync(follower);
  EXPECT_EQ(0u, m_mgr.GetEntry(kGP)->m_globalTargets.Length());
}

TEST_F(GameSyncs, QueryReportsTheScopeThatApplied) {
  using namespace VX::SoundEngine::Query;
  RTPCValue_type type = RTPCValue_GameObject;
  float f = 0.f;
  EXPECT_EQ(VX_IDNotFound, GetRTPCValue(kParam, 1, 0, f, type));
  EXPECT_EQ(RTPCValue_Unavailable, type);
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(kGP, 3.f));
  type = RTPCValue_Global;
  EXPECT_EQ(VX_Success, GetRTPCValue(kParam, 1, 0, f, type));
  EXPECT_EQ(RTPCValue_Default, type);
  EXPECT_EQ(3.f, f);
  ASSERT_EQ(VX_Success, Set(VxRTPCKey(), 9.f));
  type = RTPCValue_Global;
  EXPECT_EQ(VX_Success, GetRTPCValue(kParam, 1, 0, f, type));
  EXPECT_EQ(RTPCValue_Global, type);
  EXPECT_EQ(9.f, f);
  type = RTPCValue_Default;
  EXPECT_EQ(VX_Success, GetRTPCValue(kParam, 1, 0, f, type));
  EXPECT_EQ(3.f, f);
}
