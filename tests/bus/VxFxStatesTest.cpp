// An effect's state groups on the generic state-aware base: a state change fades every running
// instance's property along the group's transition (checked tick by tick against the linear
// curve computed here), booleans jump, decibel properties fade in amplitude, and the state chunk
// that the writer makes is refused when its groups, states or keys are out of order.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bus/VxFxShareSet.h"
#include "bus/VxPluginRTPCSub.h"
#include "events/VxURenderer.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/bus/BusTestPlugins.h"
#include "vxbank/VxbFxWriter.h"

using namespace vxtest;
using namespace bustest;

namespace {

constexpr VxUInt32 kWeather = 80, kRain = 81, kDry = 82;  // transition 200 ms: ten ticks of 20 ms
constexpr VxUInt32 kZone = 90, kCave = 91;
constexpr VxUInt16 kMix = 3, kDepth = 5, kMute = 6, kLevel = 7;  // multiply, add, boolean, add in dB

class FxStates : public ::testing::Test {
 protected:
  void SetUp() override {
    CVxEffectsMgr::Term();
    RegisterTestPlugins();
    RecordingParam::Log().clear();
    RecordingParam::InitAnswer() = VX_Success;
    ASSERT_EQ(VX_Success, m_gs.Init());
    PluginRTPCSub::SetGameSyncMgr(&m_gs);
    m_uSavedMs = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = 20;
    m_pSavedStates = g_pStateMgr;
    m_pSavedTm = g_pTransitionManager;
    ASSERT_EQ(VX_Success, m_states.Init());
    ASSERT_EQ(VX_Success, m_states.AddStateGroup(kWeather));
    ASSERT_EQ(VX_Success, m_states.AddStateGroup(kZone));
    ASSERT_EQ(VX_Success, m_states.SetdefaultTransitionTime(kWeather, 200));
    g_pStateMgr = &m_states;
    g_pTransitionManager = &m_tm;
  }
  void TearDown() override {
    m_tm.Term();
    m_states.Term();
    g_pStateMgr = m_pSavedStates;
    g_pTransitionManager = m_pSavedTm;
    VxAudioLibSettings::g_msPerBufferTick = m_uSavedMs;
    PluginRTPCSub::SetGameSyncMgr(nullptr);
    m_gs.Term();
    CVxEffectsMgr::Term();
    EXPECT_EQ(0, RecordingParam::Live());
  }
  static vxbank::FxRecordRecipe Recipe() {
    vxbank::FxRecordRecipe s;
    s.id = 700;
    s.pluginID = TestEffectID();
    s.stateProps = {{kMix, 3, 0}, {kDepth, 2, 0}, {kMute, 4, 0}, {kLevel, 2, 1}};
    // Groups in decreasing ID, states in increasing ID.
    s.stateGroups = {{kZone, 0, {{kCave, {{kMix, 2.f}}}}},
                     {kWeather, 0, {{kRain, {{kMix, 0.5f}, {kDepth, 40.f}, {kMute, 1.f}, {kLevel, -12.f}}}, {kDry, {}}}}};
    s.props = {{kMix, 3, 8.f}, {kDepth, 2, 100.f}, {kMute, 4, 0.f}, {kLevel, 2, 0.f}};
    return s;
  }
  CVxFxShareSet* Load(const vxbank::FxRecordRecipe& in_recipe, VXRESULT in_eExpected = VX_Success) {
    CVxFxShareSet* p = CVxFxShareSet::Create(in_recipe.id);
    const vxbank::Bytes rec = vxbank::FxRecord(in_recipe);
    const VxUInt8* pData = rec.data();
    VxUInt32 n = (VxUInt32)rec.size();
    EXPECT_EQ(in_eExpected, p->SetInitialValues(pData, n));
    return p;
  }
  static float Last(const PluginRTPCSub& in_sub, VxInt16 in_id) {
    const std::vector<ParamCall> calls = static_cast<RecordingParam*>(in_sub.GetParam())->Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->id == in_id) return it->AsFloat();
    return NAN;
  }
  // The transition pass of the next buffer (fades started without an audio manager start at 0).
  void Tick() { m_tm.ProcessTransitionsList(++m_uTick); }
  VxUInt16 RunningStateFades() const {
    VxUInt16 uFades = 0, uStates = 0;
    m_tm.GetTransitionsUsage(uFades, uStates);
    return uStates;
  }

  ScopedMemoryMgr m_mem;
  CVxGameSyncMgr m_gs;
  CVxStateMgr m_states;
  CVxTransitionManager m_tm;
  CVxStateMgr* m_pSavedStates = nullptr;
  CVxTransitionManager* m_pSavedTm = nullptr;
  VxUInt32 m_uSavedMs = 0;
  VxUInt32 m_uTick = 0;
};

// The group's value moves linearly from s to t over n ticks; a decibel value moves linearly in
// amplitude and is read back in decibels.
float Linear(float s, float t, int k, int n) { return k >= n ? t : s + (t - s) * (float)k / (float)n; }
float LinearInAmplitude(float sDb, float tDb, int k, int n) {
  const float a = std::pow(10.f, sDb / 20.f), b = std::pow(10.f, tDb / 20.f);
  return k >= n ? tDb : 20.f * std::log10(a + (b - a) * (float)k / (float)n);
}

TEST_F(FxStates, AStateChangeFadesEveryInstanceAlongTheGroupsTransition) {
  m_states.SetStateInternal(kZone, kCave, true, false);  // the other group's share stays 2
  CVxFxShareSet* fx = Load(Recipe());
  PluginRTPCSub a, b;
  ASSERT_NE(nullptr, a.Clone(fx, VxRTPCKey(), true));
  ASSERT_NE(nullptr, b.Clone(fx, VxRTPCKey(), true));
  EXPECT_FLOAT_EQ(8.f * 2.f, Last(a, kMix));
  EXPECT_FLOAT_EQ(100.f, Last(a, kDepth));

  m_states.SetStateInternal(kWeather, kRain, false, false);
  EXPECT_EQ(3u, RunningStateFades());  // the boolean does not fade
  for (const PluginRTPCSub* p : {&a, &b}) {
    EXPECT_EQ(1.f, Last(*p, kMute));  // at once
    EXPECT_FLOAT_EQ(8.f * 2.f, Last(*p, kMix));  // not yet moved
  }
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    Tick();
    for (const PluginRTPCSub* p : {&a, &b}) {
      // Multiplicative: the weather's share is replaced, the zone's share kept.
      EXPECT_NEAR(8.f * 2.f * Linear(1.f, 0.5f, k, 10), Last(*p, kMix), 1e-5f);
      EXPECT_NEAR(100.f + Linear(0.f, 40.f, k, 10), Last(*p, kDepth), 1e-4f);
      EXPECT_NEAR(LinearInAmplitude(0.f, -12.f, k, 10), Last(*p, kLevel), 0.02f);
    }
  }
  EXPECT_EQ(0u, RunningStateFades());
  EXPECT_FLOAT_EQ(8.f * 2.f * 0.5f, Last(b, kMix));  // the end is exact
  EXPECT_FLOAT_EQ(-12.f, Last(b, kLevel));

  // To a state without values: back to the bases (1 for the multiplicative one) the same way.
  // Without an audio manager every fade starts at buffer tick 0: count this one from there.
  m_uTick = 0;
  m_states.SetStateInternal(kWeather, kDry, false, false);
  EXPECT_EQ(0.f, Last(a, kMute));
  for (int k = 1; k <= 4; ++k) Tick();
  EXPECT_NEAR(8.f * 2.f * Linear(0.5f, 1.f, 4, 10), Last(a, kMix), 1e-5f);
  EXPECT_NEAR(100.f + Linear(40.f, 0.f, 4, 10), Last(b, kDepth), 1e-4f);
  for (int k = 5; k <= 10; ++k) Tick();
  EXPECT_FLOAT_EQ(16.f, Last(a, kMix));
  EXPECT_FLOAT_EQ(100.f, Last(b, kDepth));
  float v = 0.f;
  ASSERT_TRUE(b.GetPropertyValue(kLevel, v));
  EXPECT_FLOAT_EQ(0.f, v);
  a.Term();
  b.Term();
  fx->Release();
}

TEST_F(FxStates, SkippedTransitionsAndPausedFades) {
  CVxFxShareSet* fx = Load(Recipe());
  PluginRTPCSub a;
  ASSERT_NE(nullptr, a.Clone(fx, VxRTPCKey(), true));
  // A change that skips the transition applies at once and starts no fade.
  m_states.SetStateInternal(kWeather, kRain, true, false);
  EXPECT_EQ(0u, RunningStateFades());
  EXPECT_FLOAT_EQ(8.f * 0.5f, Last(a, kMix));
  EXPECT_FLOAT_EQ(140.f, Last(a, kDepth));
  // A paused fade holds its value; resumed, it goes on from where it stood.
  m_states.SetStateInternal(kWeather, kDry, false, false);
  for (int k = 1; k <= 3; ++k) Tick();
  EXPECT_NEAR(140.f - 12.f, Last(a, kDepth), 1e-4f);
  ActionParams pause;
  pause.eType = 1;
  fx->ApplyActionToStateTransitions(pause);
  for (int k = 0; k < 5; ++k) Tick();
  EXPECT_NEAR(140.f - 12.f, Last(a, kDepth), 1e-4f);
  ActionParams resume;
  resume.eType = 2;
  fx->ApplyActionToStateTransitions(resume);
  Tick();
  EXPECT_NEAR(140.f - 16.f, Last(a, kDepth), 1e-4f);
  for (int k = 0; k < 6; ++k) Tick();
  EXPECT_FLOAT_EQ(100.f, Last(a, kDepth));
  EXPECT_EQ(0u, RunningStateFades());
  // With state use off the instances keep what they have; turned on, they are rebuilt.
  fx->UseState(false);
  EXPECT_FLOAT_EQ(8.f, Last(a, kMix));
  m_states.SetStateInternal(kWeather, kRain, true, false);
  EXPECT_FLOAT_EQ(8.f, Last(a, kMix));
  fx->UseState(true);
  EXPECT_FLOAT_EQ(4.f, Last(a, kMix));
  a.Term();
  fx->Release();
}

// An effect that goes while its fade runs leaves nothing behind in the transition manager.
TEST_F(FxStates, ReleasingAnEffectMidFadeDetachesItsFades) {
  CVxFxShareSet* fx = Load(Recipe());
  m_states.SetStateInternal(kWeather, kRain, false, false);
  Tick();
  EXPECT_EQ(3u, RunningStateFades());
  fx->Release();
  Tick();  // a fade without users is dropped at the next pass
  EXPECT_EQ(0u, RunningStateFades());
  m_states.SetStateInternal(kWeather, kDry, false, false);  // reaches nobody
}

TEST_F(FxStates, StateChunksOutOfOrderAreRefused) {
  struct Case {
    const char* what;
    void (*apply)(vxbank::FxRecordRecipe&);
    VXRESULT expected;
  } const cases[] = {
      {"groups in increasing ID", [](vxbank::FxRecordRecipe& s) { std::swap(s.stateGroups[0], s.stateGroups[1]); },
       VX_InsufficientMemory},
      {"a group twice", [](vxbank::FxRecordRecipe& s) { s.stateGroups[0] = s.stateGroups[1]; }, VX_BankReadError},
      {"a state twice", [](vxbank::FxRecordRecipe& s) { s.stateGroups[1].states[1].stateID = kRain; }, VX_BankReadError},
      {"keys 5, 5", [](vxbank::FxRecordRecipe& s) { s.stateGroups[0].states[0].values = {{5, 1.f}, {5, 2.f}}; },
       VX_InvalidParameter},
      {"keys 6, 5", [](vxbank::FxRecordRecipe& s) { s.stateGroups[0].states[0].values = {{6, 1.f}, {5, 2.f}}; },
       VX_InvalidParameter},
      {"states claimed beyond the record", [](vxbank::FxRecordRecipe& s) { s.stateGroups[1].claimedStates = 5000; },
       VX_BankReadError},
      {"values claimed beyond the record", [](vxbank::FxRecordRecipe& s) { s.stateGroups[0].states[0].claimedValues = 5000; },
       VX_BankReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxbank::FxRecordRecipe s = Recipe();
    c.apply(s);
    CVxFxShareSet* fx = Load(s, c.expected);
    fx->Release();  // what was read is freed with the effect (ASan: no leak)
  }
  // The same record in order loads, with both groups followed.
  CVxFxShareSet* fx = Load(Recipe());
  ASSERT_NE(nullptr, fx->GetStateChunks());
  EXPECT_EQ(2u, fx->GetStateChunks()->Length());
  EXPECT_EQ(kWeather, fx->FirstStateChunk()->m_ulStateGroup);  // increasing IDs in the list
  fx->Release();
}

}  // namespace
