// Effect definitions: the record (parameter block, media, curves, state chunk, properties) cut and
// lied about, edits reaching running instances, the media fetch, and the parameter subscriptions
// that carry game-parameter and state changes into each instance's parameter object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "bus/VxAudioDevice.h"
#include "bus/VxFxCustom.h"
#include "bus/VxFxShareSet.h"
#include "bus/VxPluginRTPCSub.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "modulators/VxModulatorMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "support/DeltaLogCapture.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "tests/bus/BusTestPlugins.h"
#include "tests/soundengine/SoundEngineFixture.h"
#include "vxbank/VxbFxWriter.h"

using namespace vxtest;
using namespace bustest;

namespace {

vxbank::RtpcCurveRecipe Curve(VxUInt32 in_gp, VxUInt8 in_accum, VxUInt32 in_param, VxUInt32 in_curveID, float in_slope) {
  vxbank::RtpcCurveRecipe c;
  c.syncID = in_gp;
  c.syncType = 0;
  c.accum = in_accum;
  c.paramID = in_param;
  c.curveID = in_curveID;
  c.points = {{0.f, 0.f, 4}, {100.f, 100.f * in_slope, 4}};
  return c;
}

struct FxDeleter {
  void operator()(CVxFxBase* p) const {
    if (p) p->Release();
  }
};
typedef std::unique_ptr<CVxFxShareSet, FxDeleter> ShareSetPtr;

class FxDefinition : public ::testing::Test {
 protected:
  void SetUp() override {
    CVxEffectsMgr::Term();
    RegisterTestPlugins();
    RecordingParam::Log().clear();
    RecordingParam::InitAnswer() = VX_Success;
    ASSERT_EQ(VX_Success, m_gs.Init());
    PluginRTPCSub::SetGameSyncMgr(&m_gs);
    // Effects follow their state groups in the state manager; fades run on the transitions.
    m_pSavedStates = g_pStateMgr;
    m_pSavedTm = g_pTransitionManager;
    ASSERT_EQ(VX_Success, m_states.Init());
    for (VxUInt32 g : {80u, 90u}) ASSERT_EQ(VX_Success, m_states.AddStateGroup(g));
    g_pStateMgr = &m_states;
    g_pTransitionManager = &m_tm;
  }
  void TearDown() override {
    m_tm.Term();
    m_states.Term();
    g_pStateMgr = m_pSavedStates;
    g_pTransitionManager = m_pSavedTm;
    PluginRTPCSub::SetGameSyncMgr(nullptr);
    m_gs.Term();
    CVxEffectsMgr::Term();
    EXPECT_EQ(0, RecordingParam::Live());
  }
  VXRESULT Read(CVxFxBase* in_pFx, const vxbank::Bytes& in_rec, VxUInt32* out_pLeft = nullptr) {
    const VxUInt8* p = in_rec.data();
    VxUInt32 n = (VxUInt32)in_rec.size();
    const VXRESULT eRes = in_pFx->SetInitialValues(p, n);
    if (out_pLeft) *out_pLeft = n;
    return eRes;
  }
  ShareSetPtr Load(const vxbank::FxRecordRecipe& in_recipe) {
    ShareSetPtr p(CVxFxShareSet::Create(in_recipe.id));
    EXPECT_EQ(VX_Success, Read(p.get(), vxbank::FxRecord(in_recipe)));
    return p;
  }
  void SetGP(VxUInt32 in_id, float in_value) {
    ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(in_id, VxRTPCKey(), in_value, nullptr, VxValueMeaning_Absolute, false));
  }
  static float LastValue(const PluginRTPCSub& in_sub, VxInt16 in_id) {
    const std::vector<ParamCall> calls = static_cast<RecordingParam*>(in_sub.GetParam())->Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->id == in_id) return it->AsFloat();
    return NAN;
  }

  // A state change without transition.
  void SetState(VxUInt32 in_group, VxUInt32 in_state) { m_states.SetStateInternal(in_group, in_state, true, false); }

  ScopedMemoryMgr m_mem;
  CVxGameSyncMgr m_gs;
  CVxStateMgr m_states;
  CVxTransitionManager m_tm;
  CVxStateMgr* m_pSavedStates = nullptr;
  CVxTransitionManager* m_pSavedTm = nullptr;
};

vxbank::FxRecordRecipe FullRecipe() {
  vxbank::FxRecordRecipe s;
  s.id = 500;
  s.pluginID = TestEffectID();
  s.block = {1, 2, 3, 4, 5};
  s.media = {0x111, 0x222, 0x333};
  s.curves = {Curve(70, 2, 3, 1, 1.f)};
  s.stateProps = {{4, 3, 0}};
  s.stateGroups = {{80, 0, {{81, {{4, 0.5f}}}, {82, {}}}}};
  s.props = {{3, 2, 10.f}, {200, 0, 7.f}};
  return s;
}

TEST_F(FxDefinition, RecordFillsEveryPart) {
  const vxbank::Bytes rec = vxbank::FxRecord(FullRecipe());
  ShareSetPtr fx(CVxFxShareSet::Create(500));
  VxUInt32 left = 99;
  ASSERT_EQ(VX_Success, Read(fx.get(), rec, &left));
  EXPECT_EQ(0u, left);
  EXPECT_TRUE(fx->IsShareSet());
  EXPECT_EQ(TestEffectID(), fx->GetFXID());
  ASSERT_NE(nullptr, fx->GetFXParam());
  EXPECT_EQ((std::vector<VxUInt8>{1, 2, 3, 4, 5}), static_cast<RecordingParam*>(fx->GetFXParam())->block);
  ASSERT_EQ(3u, fx->NumMedia());
  EXPECT_EQ(0x111u, fx->GetMediaID(0));
  EXPECT_EQ(0x222u, fx->GetMediaID(1));
  EXPECT_EQ(0x333u, fx->GetMediaID(2));
  EXPECT_EQ(0xFFFFFFFFu, fx->GetMediaID(3));
  EXPECT_TRUE(fx->IsUsingMedia(0x222));
  EXPECT_FALSE(fx->IsUsingMedia(0x444));
  ASSERT_EQ(1u, fx->GetCurves().Length());
  EXPECT_EQ(VxRtpcCurve::OwnerType_Fx, fx->GetCurves()[0]->ownerType);
  EXPECT_EQ(500u, fx->GetCurves()[0]->ownerID);
  ASSERT_NE(nullptr, fx->GetStateChunks());
  EXPECT_EQ(1u, fx->GetStateChunks()->Length());
  // Property 3 from its record; property 4 driven by states (added at the multiplicative base).
  const PluginPropertyValue* p3 = fx->FindProperty(3);
  ASSERT_NE(nullptr, p3);
  EXPECT_EQ(2u, p3->accum);
  EXPECT_EQ(10.f, p3->value);
  const PluginPropertyValue* p4 = fx->FindProperty(4);
  ASSERT_NE(nullptr, p4);
  EXPECT_EQ(3u, p4->accum);
  EXPECT_EQ(1.f, p4->value);
  EXPECT_EQ(0u, fx->FindProperty(200)->accum);
}

TEST_F(FxDefinition, MinimalRecordSizeAndNoPlugin) {
  struct Case {
    VxUInt32 pluginID;
    vxbank::Bytes block;
    bool hasParam;
  } const cases[] = {
      {0xFFFFFFFF, {9, 9, 9, 9, 9, 9}, false},  // block skipped, no parameter object
      {0xFFFFFFFF, {}, false},
      {TestEffectID(), {7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block.size());
    vxbank::FxRecordRecipe s;
    s.id = 1;
    s.pluginID = c.pluginID;
    s.block = c.block;
    vxbank::Bytes rec = vxbank::FxRecord(s);
    // ID, plug-in, size, block, media count, curve count, an empty state chunk (2), property count.
    EXPECT_EQ(4u + 4 + 4 + c.block.size() + 1 + 2 + 2 + 2, rec.size());
    rec.push_back(0xEE);  // what follows the record is not read
    ShareSetPtr fx(CVxFxShareSet::Create(1));
    VxUInt32 left = 0;
    ASSERT_EQ(VX_Success, Read(fx.get(), rec, &left));
    EXPECT_EQ(1u, left);
    EXPECT_EQ(c.pluginID, fx->GetFXID());
    EXPECT_EQ(c.hasParam, fx->GetFXParam() != nullptr);
    EXPECT_FALSE(fx->HaveStateData());  // an empty state chunk allocates nothing
    EXPECT_EQ(nullptr, fx->GetStateProperties());
    EXPECT_EQ(nullptr, fx->GetStateChunks());
  }
}

TEST_F(FxDefinition, UnregisteredPluginIsStoredAloneWithCode42) {
  ReportRecorder reports;
  vxbank::FxRecordRecipe s;
  s.id = 2;
  s.pluginID = CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, 99, 99);
  s.block = {1, 2};
  ShareSetPtr fx = Load(s);
  EXPECT_EQ(s.pluginID, fx->GetFXID());
  EXPECT_EQ(nullptr, fx->GetFXParam());
  EXPECT_EQ(1u, reports.CountOf(42));
  // Its instances get no parameter object and join nothing.
  PluginRTPCSub sub;
  EXPECT_EQ(nullptr, sub.Clone(fx.get(), VxRTPCKey(), true));
  EXPECT_EQ(nullptr, fx->FirstInstance());
  EXPECT_EQ(1, fx->GetRefCount());
}

TEST_F(FxDefinition, ParameterInitFailureLeavesTheDefinitionAsItWas) {
  vxbank::FxRecordRecipe s = FullRecipe();
  RecordingParam::InitAnswer() = VX_InvalidFile;
  ShareSetPtr fx(CVxFxShareSet::Create(500));
  EXPECT_EQ(VX_InvalidFile, Read(fx.get(), vxbank::FxRecord(s)));
  EXPECT_EQ(CVxFxBase::kNoPlugin, fx->GetFXID());
  EXPECT_EQ(nullptr, fx->GetFXParam());
}

// Every cut of every record kind fails with the reader's error, and nothing is read past the
// cut (the bytes after it are poisoned by being absent: ASan sees any over-read). No leaks.
TEST_F(FxDefinition, RecordsCutAtEveryByte) {
  const vxbank::FxRecordRecipe desc = FullRecipe();
  vxbank::FxSlotListRecipe slots;
  slots.bypassBits = 1;
  slots.slots = {{0, 0x600, 2}, {3, 0, 1}};
  const vxbank::Bytes recs[] = {vxbank::FxRecord(desc), vxbank::AudioDeviceRecord(desc, slots)};
  for (int kind = 0; kind < 3; ++kind) {
    const vxbank::Bytes& full = recs[kind == 2 ? 1 : 0];
    for (size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " cut " << cut);
      std::vector<VxUInt8> bytes(full.begin(), full.begin() + cut);
      const VxUInt8* p = bytes.empty() ? nullptr : bytes.data();
      VxUInt32 n = (VxUInt32)cut;
      CVxFxBase* pFx = kind == 0 ? (CVxFxBase*)CVxFxShareSet::Create(1)
                     : kind == 1 ? (CVxFxBase*)CVxFxCustom::Create(1)
                                 : (CVxFxBase*)CVxAudioDevice::Create(1);
      std::vector<VxUInt8> copy(bytes);  // exactly cut bytes on the heap
      p = copy.empty() ? nullptr : copy.data();
      EXPECT_EQ(VX_BankReadError, pFx->SetInitialValues(p, n));
      pFx->Release();
    }
  }
}

TEST_F(FxDefinition, LyingCountsFailBeforeReadingPastTheRecord) {
  struct Case {
    const char* what;
    void (*apply)(vxbank::FxRecordRecipe&);
  } const cases[] = {
      {"block", [](vxbank::FxRecordRecipe& s) { s.claimedBlockSize = 0xFFFFFF00; }},
      {"media", [](vxbank::FxRecordRecipe& s) { s.claimedMedia = 200; }},
      {"curves", [](vxbank::FxRecordRecipe& s) { s.claimedCurves = 60000; }},
      {"points", [](vxbank::FxRecordRecipe& s) { s.curves[0].claimedPoints = 5000; }},
      {"state properties", [](vxbank::FxRecordRecipe& s) { s.claimedStateProps = 100000; }},
      {"state groups", [](vxbank::FxRecordRecipe& s) { s.claimedStateGroups = 100000; }},
      {"properties", [](vxbank::FxRecordRecipe& s) { s.claimedProps = 60000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxbank::FxRecordRecipe s = FullRecipe();
    c.apply(s);
    ShareSetPtr fx(CVxFxShareSet::Create(1));
    EXPECT_EQ(VX_BankReadError, Read(fx.get(), vxbank::FxRecord(s)));
  }
  // A device whose slot list claims more entries than it holds.
  vxbank::FxSlotListRecipe slots;
  slots.slots = {{0, 0x600, 2}};
  slots.claimedSlots = 9;
  CVxAudioDevice* pDev = CVxAudioDevice::Create(3);
  EXPECT_EQ(VX_BankReadError, Read(pDev, vxbank::AudioDeviceRecord(FullRecipe(), slots)));
  EXPECT_EQ(0x600u, pDev->GetEffectID(0));
  pDev->Release();
}

TEST(FxDefinitionMemory, AllocationFailuresGive52AndLeakNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  ASSERT_TRUE(mem.Owns());
  CVxEffectsMgr::Term();
  RegisterTestPlugins();
  const vxbank::Bytes rec = vxbank::FxRecord(FullRecipe());
  bool bSawFailure = false;
  for (VxUInt32 call = 1; call < 60; ++call) {
    SCOPED_TRACE(call);
    CVxFxShareSet* pFx = CVxFxShareSet::Create(1);
    ASSERT_NE(nullptr, pFx);
    FailingMemHooks::FailOnCall(FailingMemHooks::AllocCalls() + 1 + call - 1);
    const VxUInt8* p = rec.data();
    VxUInt32 n = (VxUInt32)rec.size();
    const VXRESULT eRes = pFx->SetInitialValues(p, n);
    FailingMemHooks::Disarm();
    // The parameter object that cannot be had leaves the plug-in ID alone (success); any other
    // allocation is the record's failure.
    EXPECT_TRUE(eRes == VX_Success || eRes == VX_InsufficientMemory) << eRes;
    bSawFailure |= eRes == VX_InsufficientMemory;
    pFx->Release();
  }
  EXPECT_TRUE(bSawFailure);
  CVxEffectsMgr::Term();
}

TEST_F(FxDefinition, EditsReachInstancesOnlyWhenTheyChangeSomething) {
  vxbank::FxRecordRecipe s;
  s.id = 9;
  s.pluginID = TestEffectID();
  s.props = {{5, 0, 1.f}};
  ShareSetPtr fx = Load(s);
  PluginRTPCSub a, b;
  ASSERT_NE(nullptr, a.Clone(fx.get(), VxRTPCKey(), true));
  ASSERT_NE(nullptr, b.Clone(fx.get(), VxRTPCKey(), true));
  EXPECT_EQ(3, fx->GetRefCount());
  RecordingParam::Log().clear();
  auto instanceCalls = [&] {
    return static_cast<RecordingParam*>(a.GetParam())->Calls().size() +
           static_cast<RecordingParam*>(b.GetParam())->Calls().size();
  };
  const float same = 1.f, other = 2.f;
  const double raw = 3.0;
  fx->SetFXParam(5, &same, 4, true);  // unchanged, undriven: the definition's object only
  EXPECT_EQ(0u, instanceCalls());
  EXPECT_EQ(1u, static_cast<RecordingParam*>(fx->GetFXParam())->Calls().size());
  fx->SetFXParam(5, &other, 4, true);  // changed: the raw value to both
  EXPECT_EQ(2u, instanceCalls());
  EXPECT_EQ(2.f, LastValue(a, 5));
  fx->SetFXParam(5, &raw, 8, true);  // size 8 is never a property: always sent
  fx->SetFXParam(5, &raw, 8, true);
  EXPECT_EQ(6u, instanceCalls());
  {
    AssertRecorder rec;
    fx->SetFXParam(5, nullptr, 4, false);  // null data changes nothing
  }
  EXPECT_EQ(6u, instanceCalls());
  // A driven property is recomputed with the new base.
  fx->SetValueAccumType(5, 2);
  fx->SetFXParam(5, &same, 4, true);
  EXPECT_EQ(1.f, LastValue(a, 5));
  a.Term();
  EXPECT_EQ(2, fx->GetRefCount());
}

TEST_F(FxDefinition, PropertyValuesAndAccumulationTypes) {
  ShareSetPtr fx(CVxFxShareSet::Create(4));
  fx->SetValueAccumType(10, 0);
  EXPECT_EQ(nullptr, fx->FindProperty(10));
  fx->SetValueAccumType(11, 3);
  ASSERT_NE(nullptr, fx->FindProperty(11));
  EXPECT_EQ(1.f, fx->FindProperty(11)->value);
  fx->SetValueAccumType(12, 5);
  EXPECT_EQ(0.f, fx->FindProperty(12)->value);
  VxUInt8 accum = 9;
  EXPECT_TRUE(fx->SetPropertyValue(13, 4.f, accum));  // new: added undriven
  EXPECT_EQ(0u, accum);
  EXPECT_FALSE(fx->SetPropertyValue(13, 4.f, accum));
  EXPECT_TRUE(fx->SetPropertyValue(11, 4.f, accum));
  EXPECT_EQ(3u, accum);
  EXPECT_EQ(VX_Success, fx->InitPropertyValue(11, 6.f, 2));
  EXPECT_EQ(2u, fx->FindProperty(11)->accum);
  EXPECT_EQ(3u, fx->NumProperties());
}

TEST_F(FxDefinition, TheSameCurveTwiceIsOneCurveAndOneNotification) {
  vxbank::FxRecordRecipe s;
  s.id = 6;
  s.pluginID = TestEffectID();
  ShareSetPtr fx = Load(s);
  PluginRTPCSub sub;
  ASSERT_NE(nullptr, sub.Clone(fx.get(), VxRTPCKey(), true));
  RecordingParam::Log().clear();
  VxRtpcCurveParams params;
  params.syncID = 70;
  params.accum = 1;
  params.paramID = 3;
  params.curveID = 77;
  params.numPoints = 2;
  const VxRTPCGraphPoint pts[2] = {{0.f, 0.f, 4}, {100.f, 50.f, 4}};
  ASSERT_EQ(VX_Success, fx->AddRtpcCurve(params, pts));
  const size_t after = RecordingParam::Log().size();
  EXPECT_GT(after, 0u);
  EXPECT_EQ(VX_Success, fx->AddRtpcCurve(params, pts));
  EXPECT_EQ(1u, fx->GetCurves().Length());
  EXPECT_EQ(after, RecordingParam::Log().size());
  // The instance follows the curve; removing it stops that.
  SetGP(70, 40.f);
  EXPECT_EQ(20.f, LastValue(sub, 3));
  fx->RemoveRtpcCurve(77);
  EXPECT_EQ(0u, fx->GetCurves().Length());
  RecordingParam::Log().clear();
  SetGP(70, 80.f);
  EXPECT_TRUE(static_cast<RecordingParam*>(sub.GetParam())->Calls().empty());
}

// Two curves (game parameters 70 and 71) and a state group on one multiplicative property.
TEST_F(FxDefinition, MultiplicativePropertyIsBaseTimesCurvesTimesStates) {
  vxbank::FxRecordRecipe s;
  s.id = 7;
  s.pluginID = TestEffectID();
  s.curves = {Curve(70, 3, 3, 1, 0.02f), Curve(71, 3, 3, 2, 0.01f)};
  s.stateProps = {{3, 3, 0}};
  s.stateGroups = {{80, 0, {{81, {{3, 0.5f}}}, {82, {{3, 4.f}}}}}};
  s.props = {{3, 3, 8.f}};
  SetGP(70, 50.f);  // curve value 1.0
  SetGP(71, 50.f);  // curve value 0.5
  ShareSetPtr fx = Load(s);
  PluginRTPCSub a, b;
  ASSERT_NE(nullptr, a.Clone(fx.get(), VxRTPCKey(), true));
  ASSERT_NE(nullptr, b.Clone(fx.get(), VxRTPCKey(), true));
  EXPECT_FLOAT_EQ(8.f * 1.f * 0.5f, LastValue(a, 3));  // no state set: the group gives 1

  SetGP(70, 25.f);  // 0.5
  EXPECT_FLOAT_EQ(8.f * 0.5f * 0.5f, LastValue(a, 3));
  EXPECT_FLOAT_EQ(8.f * 0.5f * 0.5f, LastValue(b, 3));

  // A state change replaces the group's share in both instances.
  SetState(80, 81);
  EXPECT_FLOAT_EQ(8.f * 0.5f * 0.5f * 0.5f, LastValue(a, 3));
  EXPECT_FLOAT_EQ(8.f * 0.5f * 0.5f * 0.5f, LastValue(b, 3));
  SetState(80, 82);
  EXPECT_FLOAT_EQ(8.f * 0.5f * 0.5f * 4.f, LastValue(a, 3));
  EXPECT_FLOAT_EQ(8.f * 0.5f * 0.5f * 4.f, LastValue(b, 3));
  SetGP(71, 100.f);  // 1.0
  EXPECT_FLOAT_EQ(8.f * 0.5f * 1.f * 4.f, LastValue(a, 3));
  float v = 0.f;
  ASSERT_TRUE(b.GetPropertyValue(3, v));
  EXPECT_FLOAT_EQ(16.f, v);
}

TEST_F(FxDefinition, AdditiveExclusiveAndBooleanProperties) {
  vxbank::FxRecordRecipe s;
  s.id = 8;
  s.pluginID = TestEffectID();
  s.curves = {Curve(70, 2, 1, 1, 0.1f), Curve(72, 1, 2, 2, 1.f), Curve(73, 4, 6, 3, 0.01f)};
  s.stateProps = {{1, 2, 0}};
  s.stateGroups = {{80, 0, {{81, {{1, 100.f}}}}}};
  s.props = {{1, 2, 1000.f}, {2, 1, 5.f}, {6, 4, 40.f}};
  SetGP(70, 20.f);   // additive curve value 2
  SetGP(73, 100.f);  // boolean curve value 1
  ShareSetPtr fx = Load(s);
  SetState(80, 81);
  PluginRTPCSub sub;
  ASSERT_NE(nullptr, sub.Clone(fx.get(), VxRTPCKey(), true));
  const float before = LastValue(sub, 1);
  EXPECT_FLOAT_EQ(1000.f + 100.f + 2.f, before);
  SetGP(70, 50.f);  // 2 -> 5
  EXPECT_FLOAT_EQ(3.f, LastValue(sub, 1) - before);
  // Boolean: the curve's value, whatever the base.
  EXPECT_FLOAT_EQ(1.f, LastValue(sub, 6));
  // Exclusive: the new curve value.
  SetGP(72, 33.f);
  EXPECT_FLOAT_EQ(33.f, LastValue(sub, 2));
}

// Repeated changes of one game parameter take a short road once the first has found the
// property: it must still see a second curve of that game parameter come and go, and the value
// array moving when a property the definition does not list gets its first value.
TEST_F(FxDefinition, RepeatedChangesFollowCurvesAndValuesAddedLater) {
  vxbank::FxRecordRecipe s;
  s.id = 9;
  s.pluginID = TestEffectID();
  s.curves = {Curve(70, 2, 1, 1, 0.1f)};
  s.props = {{1, 2, 1000.f}, {2, 2, 0.f}, {3, 2, 0.f}, {4, 2, 0.f}};
  ShareSetPtr fx = Load(s);
  PluginRTPCSub sub;
  ASSERT_NE(nullptr, sub.Clone(fx.get(), VxRTPCKey(), true));
  const auto Expect = [&](float in_fValue, const char* in_pszWhen) {
    float stored = NAN;
    EXPECT_TRUE(sub.GetPropertyValue(1, stored)) << in_pszWhen;
    EXPECT_FLOAT_EQ(in_fValue, stored) << in_pszWhen;
    EXPECT_FLOAT_EQ(in_fValue, LastValue(sub, 1)) << in_pszWhen;
  };
  // Back and forth (the curve's cache answers) and to new values (it does not).
  const float gp[] = {20.f, 50.f, 20.f, 50.f, 30.f, 70.f, 70.f, 0.f};
  for (float v : gp) {
    SetGP(70, v);
    Expect(1000.f + 0.1f * v, "one curve");
  }
  // A second curve of the same game parameter on the same property: both move it.
  VxRtpcCurveParams params;
  params.syncID = 70;
  params.accum = 2;
  params.paramID = 1;
  params.curveID = 2;
  params.numPoints = 2;
  const VxRTPCGraphPoint pts[2] = {{0.f, 0.f, 4}, {100.f, 200.f, 4}};
  ASSERT_EQ(VX_Success, fx->AddRtpcCurve(params, pts));
  Expect(1000.f, "after the curve is added");
  for (float v : {10.f, 40.f, 10.f}) {
    SetGP(70, v);
    Expect(1000.f + 0.1f * v + 2.f * v, "two curves");
  }
  // Removing it rebuilds the property from the first curve alone.
  fx->RemoveRtpcCurve(2);
  Expect(1000.f + 0.1f * 10.f, "after the curve is removed");
  for (float v : {60.f, 10.f}) {
    SetGP(70, v);
    Expect(1000.f + 0.1f * v, "second curve removed");
  }
  // A fifth driven property, rebuilt from a base the definition does not list, takes the values
  // out of the subscription to the heap.
  EXPECT_EQ(0u, sub.CalculateProperty(9, 4.f));
  EXPECT_FLOAT_EQ(4.f, LastValue(sub, 9));
  // A full rebuild writes the values where they now live; the next change must start from there.
  sub.CalculateProperties();
  const float rebuilt = 1000.f + 0.1f * 10.f;
  Expect(rebuilt, "rebuilt");
  // Values the curve has just converted, so that the short road is the one taken.
  SetGP(70, 60.f);
  Expect(rebuilt + 0.1f * 50.f, "after the values moved");
  SetGP(70, 10.f);
  Expect(rebuilt, "after the values moved, back");
  // The only curve of the game parameter goes: its changes reach nothing any more.
  const size_t uCalls = static_cast<RecordingParam*>(sub.GetParam())->Calls().size();
  fx->RemoveRtpcCurve(1);
  const size_t uAfterRemove = static_cast<RecordingParam*>(sub.GetParam())->Calls().size();
  EXPECT_LE(uCalls, uAfterRemove);
  SetGP(70, 90.f);
  EXPECT_EQ(uAfterRemove, static_cast<RecordingParam*>(sub.GetParam())->Calls().size());
}

// The RTPC records of the parameter-delta log: delta type, property, curve output, object, game
// sync, game-sync value (18 bytes each, after the sound brace's 5-byte header).
struct RecapRecord {
  VxUInt8 type, prop;
  float out;
  VxUInt32 object, gameSync;
  float in;
};
std::vector<RecapRecord> RecapRecords(const VxUInt8* in_p, VxUInt32 in_uSize) {
  std::vector<RecapRecord> v;
  for (VxUInt32 o = 5; o + 18 <= in_uSize; o += 18) {
    RecapRecord r;
    r.type = in_p[o];
    r.prop = in_p[o + 1];
    std::memcpy(&r.out, in_p + o + 2, 4);
    std::memcpy(&r.object, in_p + o + 6, 4);
    std::memcpy(&r.gameSync, in_p + o + 10, 4);
    std::memcpy(&r.in, in_p + o + 14, 4);
    v.push_back(r);
  }
  return v;
}

TEST_F(FxDefinition, TheRecapLogsTheGameParametersDrivingTheInstanceForItsKey) {
  vxbank::FxRecordRecipe s;
  s.id = 11;
  s.pluginID = TestEffectID();
  vxbank::RtpcCurveRecipe midi = Curve(71, 2, 2, 2, 1.f);
  midi.syncType = 1;  // a MIDI parameter: not a game parameter the manager can be asked for
  s.curves = {Curve(70, 2, 1, 1, 0.1f), midi, Curve(72, 1, 3, 3, 2.f)};
  s.props = {{1, 2, 0.f}, {2, 2, 0.f}, {3, 1, 0.f}};
  ShareSetPtr fx = Load(s);
  const VxRTPCKey key(nullptr, 555);  // one playing ID's key
  PluginRTPCSub sub;
  ASSERT_NE(nullptr, sub.Clone(fx.get(), key, true));
  sub.UpdateContextID(12, 34);
  ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(70, key, 30.f, nullptr, VxValueMeaning_Absolute, false));
  SetGP(70, 90.f);  // the global value: not this instance's
  ASSERT_TRUE(m_gs.SetDefaultGameParameterValue(72, 4.f));

  // Nothing without the log, nor without an open brace.
  sub.RecapGameSyncs();
  vxtest::DeltaLogCapture log;
  sub.RecapGameSyncs();
  EXPECT_TRUE(log.Records().empty());

  VxDeltaMonitorEnabled::OpenSoundBrace(12, 34);
  sub.RecapGameSyncs();
  VxDeltaMonitorEnabled::CloseSoundBrace();
  const std::vector<vxtest::objitems::Bytes> recs = log.Records();
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(5u + 2u * 18u, recs[0].size());
  const std::vector<RecapRecord> r = RecapRecords(recs[0].data(), (VxUInt32)recs[0].size());
  ASSERT_EQ(2u, r.size());
  // Game parameter 70 for the instance's key, through its curve (slope 0.1).
  EXPECT_EQ(9, r[0].type);
  EXPECT_EQ(86, r[0].prop);
  EXPECT_FLOAT_EQ(3.f, r[0].out);
  EXPECT_EQ(12u, r[0].object);
  EXPECT_EQ(70u, r[0].gameSync);
  EXPECT_FLOAT_EQ(30.f, r[0].in);
  // Game parameter 72 has only its default value.
  EXPECT_EQ(72u, r[1].gameSync);
  EXPECT_FLOAT_EQ(4.f, r[1].in);
  EXPECT_FLOAT_EQ(8.f, r[1].out);
}

// The engine's state manager drives an effect's state groups: the state in force when the
// effect is loaded, then each change, reach the running instances; a group the manager did not
// know is created there.
TEST_F(FxDefinition, TheStateManagerDrivesTheEffectsStateGroups) {
  CVxTransitionManager tm;
  CVxTransitionManager* const pSavedTm = g_pTransitionManager;
  CVxStateMgr* const pSavedStates = g_pStateMgr;
  g_pTransitionManager = &tm;
  CVxStateMgr states;
  ASSERT_EQ(VX_Success, states.Init());
  g_pStateMgr = &states;
  ASSERT_EQ(VX_Success, states.AddStateGroup(80));
  states.SetStateInternal(80, 82, true, false);
  {
    vxbank::FxRecordRecipe s;
    s.id = 12;
    s.pluginID = TestEffectID();
    s.stateProps = {{3, 3, 0}, {5, 2, 0}};
    s.stateGroups = {{90, 0, {{91, {{5, 1.f}}}}}, {80, 0, {{81, {{3, 0.5f}}}, {82, {{3, 4.f}, {5, 10.f}}}}}};
    s.props = {{3, 3, 8.f}, {5, 2, 100.f}};
    ShareSetPtr fx = Load(s);
    PluginRTPCSub a, b;
    ASSERT_NE(nullptr, a.Clone(fx.get(), VxRTPCKey(), true));
    ASSERT_NE(nullptr, b.Clone(fx.get(), VxRTPCKey(), true));
    EXPECT_FLOAT_EQ(8.f * 4.f, LastValue(a, 3));  // state 82 was in force
    EXPECT_FLOAT_EQ(110.f, LastValue(a, 5));
    states.SetStateInternal(80, 81, true, false);
    for (const PluginRTPCSub* p : {&a, &b}) {
      EXPECT_FLOAT_EQ(8.f * 0.5f, LastValue(*p, 3));
      EXPECT_FLOAT_EQ(100.f, LastValue(*p, 5));
    }
    // Group 90 was created in the manager by the load; its state adds to property 5.
    states.SetStateInternal(90, 91, true, false);
    EXPECT_FLOAT_EQ(101.f, LastValue(a, 5));
    EXPECT_FLOAT_EQ(101.f, LastValue(b, 5));
  }
  // The effect is gone: a state change reaches nobody.
  states.SetStateInternal(80, 82, true, false);
  g_pStateMgr = pSavedStates;
  states.Term();
  tm.Term();
  g_pTransitionManager = pSavedTm;
}

// An instance that registers starts the modulators driving its definition's curves, once each;
// one cloned without registration starts none.
TEST_F(FxDefinition, RegisteringAnInstanceTriggersTheModulatorsOfItsCurves) {
  CVxModulatorMgr modulators;
  CVxModulatorMgr* const pSaved = g_pModulatorMgr;
  g_pModulatorMgr = &modulators;
  vxbank::FxRecordRecipe s;
  s.id = 13;
  s.pluginID = TestEffectID();
  vxbank::RtpcCurveRecipe lfo = Curve(600, 2, 2, 2, 1.f);
  lfo.syncType = 4;  // a modulator
  s.curves = {Curve(70, 2, 1, 1, 1.f), lfo};
  s.props = {{1, 2, 0.f}, {2, 2, 0.f}};
  ShareSetPtr fx = Load(s);
  PluginRTPCSub a, b;
  ASSERT_NE(nullptr, a.Clone(fx.get(), VxRTPCKey(), false));
  EXPECT_EQ(0u, modulators.GetProviderTriggerCount());
  ASSERT_EQ(VX_Success, a.RegisterGameSyncs());
  EXPECT_EQ(1u, modulators.GetProviderTriggerCount());
  EXPECT_EQ(600u, modulators.GetLastModulatorID());
  ASSERT_NE(nullptr, b.Clone(fx.get(), VxRTPCKey(), true));
  EXPECT_EQ(2u, modulators.GetProviderTriggerCount());
  g_pModulatorMgr = pSaved;
}

TEST_F(FxDefinition, TakeFromMovesTheInstance) {
  vxbank::FxRecordRecipe s;
  s.id = 10;
  s.pluginID = TestEffectID();
  s.curves = {Curve(70, 1, 1, 1, 1.f)};
  s.props = {{1, 1, 0.f}};
  ShareSetPtr fx = Load(s);
  PluginRTPCSub a, b;
  VX::IVxPluginParam* pClone = a.Clone(fx.get(), VxRTPCKey(), true);
  ASSERT_NE(nullptr, pClone);
  a.UpdateContextID(12, 34);
  EXPECT_EQ(2, fx->GetRefCount());
  b.TakeFrom(a);
  EXPECT_EQ(2, fx->GetRefCount());
  EXPECT_EQ(&b, fx->FirstInstance());
  EXPECT_EQ(nullptr, b.pNextItem);
  EXPECT_EQ(pClone, b.GetParam());
  EXPECT_EQ(nullptr, a.GetParam());
  EXPECT_EQ(12u, b.GetContextID());
  EXPECT_EQ(34u, b.GetContextPipelineID());
  EXPECT_EQ(VX_Success, b.RegisterGameSyncs());
  SetGP(70, 9.f);
  EXPECT_EQ(9.f, LastValue(b, 1));
}

TEST_F(FxDefinition, AudioDeviceReadsItsSlots) {
  vxbank::FxRecordRecipe s;
  s.id = 11;
  s.pluginID = TestSinkID();
  {
    CVxAudioDevice* pDev = CVxAudioDevice::Create(11);
    // Count 0: no bypass byte follows.
    vxbank::Bytes rec = vxbank::AudioDeviceRecord(s, {});
    EXPECT_EQ(vxbank::FxRecord(s).size() + 1, rec.size());
    EXPECT_EQ(VX_Success, Read(pDev, rec));
    EXPECT_EQ(nullptr, pDev->GetEffectSlots());
    EXPECT_EQ(1u, pDev->NumBypassUpdates());
    pDev->Release();
  }
  vxbank::FxSlotListRecipe slots;
  slots.bypassBits = 4;
  slots.slots = {{0, 0x600, 2}, {2, 0x601, 1}};
  CVxAudioDevice* pDev = CVxAudioDevice::Create(11);
  ASSERT_EQ(VX_Success, Read(pDev, vxbank::AudioDeviceRecord(s, slots)));
  EXPECT_EQ(TestSinkID(), pDev->GetFXID());
  EXPECT_EQ(0x600u, pDev->GetEffectID(0));
  EXPECT_EQ(0x601u, pDev->GetEffectID(2));
  EXPECT_TRUE(pDev->GetBypassEffect(2));
  EXPECT_TRUE(pDev->GetBypassAll());
  EXPECT_EQ(2u, pDev->NumFXUpdates());
  EXPECT_EQ(VX_Success, pDev->SetBypassFX(0, true));
  EXPECT_EQ(2u, pDev->NumBypassUpdates());
  pDev->Release();
}

// The media fetch answers "not ready" whenever any media lacks data, also when the loaded one
// comes last.
TEST_F(FxDefinition, FetchDataArrayIsNotReadyWhileAnyMediaIsMissing) {
  // The engine brings its own state and transition managers.
  g_pStateMgr = m_pSavedStates;
  g_pTransitionManager = m_pSavedTm;
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_NE(nullptr, g_pBankManager);
  static VxUInt8 media[64] = {1, 2, 3};
  VxSourceSettings set = {0x222, media, sizeof(media)};
  ASSERT_EQ(VX_Success, g_pBankManager->AddMediaToTable(&set, 1));
  struct Case {
    std::vector<VxUInt32> ids;
    VXRESULT expected;
    VXRESULT refreshed;  // the bank manager cannot refresh media it has no entry for
  } const cases[] = {
      {{0x111, 0x222}, VX_FormatNotReady, VX_Fail},  // missing first, loaded second
      {{0x222, 0x111}, VX_FormatNotReady, VX_Fail},
      {{0x222}, VX_Success, VX_Success},
      {{}, VX_Success, VX_Success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.size());
    ShareSetPtr fx(CVxFxShareSet::Create(20));
    ASSERT_EQ(VX_Success, fx->SetMediaID((VxUInt32)c.ids.size(), c.ids.data()));
    VxDataReferenceArray refs;
    EXPECT_EQ(c.expected, fx->FetchDataArray(refs, false));
    EXPECT_EQ(c.ids.size(), refs.Length());
    EXPECT_EQ(c.refreshed, fx->FetchDataArray(refs, false));
    CVxFxBase::ReleaseDataArray(refs);
  }
  ASSERT_EQ(VX_Success, g_pBankManager->RemoveMediaFromTable(&set, 1));
}

}  // namespace

namespace {

TEST_F(FxDefinition, StatePropertiesWithoutGroupsDriveNothing) {
  vxbank::FxRecordRecipe s;
  s.id = 30;
  s.pluginID = TestEffectID();
  s.stateProps = {{5, 3, 0}};
  s.props = {{6, 0, 2.f}};
  ShareSetPtr fx = Load(s);
  EXPECT_EQ(nullptr, fx->FindProperty(5));
  EXPECT_EQ(0u, fx->FindProperty(6)->accum);
  EXPECT_TRUE(fx->HaveStateData());
}

// Once registered, game-parameter and state changes reach the instance without allocating.
TEST(FxDefinitionMemory, UpdatesAfterRegistrationAllocateNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  ASSERT_TRUE(mem.Owns());
  CVxEffectsMgr::Term();
  RegisterTestPlugins();
  CVxGameSyncMgr gs;
  ASSERT_EQ(VX_Success, gs.Init());
  PluginRTPCSub::SetGameSyncMgr(&gs);
  CVxStateMgr states;
  ASSERT_EQ(VX_Success, states.Init());
  for (VxUInt32 g : {80u, 90u}) ASSERT_EQ(VX_Success, states.AddStateGroup(g));
  CVxStateMgr* const pSavedStates = g_pStateMgr;
  g_pStateMgr = &states;
  CVxTransitionManager tm;
  CVxTransitionManager* const pSavedTm = g_pTransitionManager;
  g_pTransitionManager = &tm;
  vxbank::FxRecordRecipe s;
  s.id = 31;
  s.pluginID = TestEffectID();
  s.curves = {Curve(70, 3, 3, 1, 0.02f), Curve(71, 5, 4, 2, 1.f)};
  s.stateProps = {{3, 3, 0}, {4, 5, 0}};
  s.stateGroups = {{90, 0, {{91, {{3, 2.f}}}}}, {80, 0, {{81, {{3, 0.5f}, {4, 9.f}}}}}};
  s.props = {{3, 3, 8.f}, {4, 5, 1.f}};
  ASSERT_EQ(VX_Success, gs.SetGameParameterValue(70, VxRTPCKey(), 50.f, nullptr, VxValueMeaning_Absolute, false));
  ASSERT_EQ(VX_Success, gs.SetGameParameterValue(71, VxRTPCKey(), 3.f, nullptr, VxValueMeaning_Absolute, false));
  CVxFxShareSet* pFx = CVxFxShareSet::Create(31);
  const vxbank::Bytes rec = vxbank::FxRecord(s);
  const VxUInt8* p = rec.data();
  VxUInt32 n = (VxUInt32)rec.size();
  ASSERT_EQ(VX_Success, pFx->SetInitialValues(p, n));
  PluginRTPCSub sub;
  ASSERT_NE(nullptr, sub.Clone(pFx, VxRTPCKey(), true));
  const std::uint32_t before = FailingMemHooks::AllocCalls();
  for (float v : {10.f, 20.f, 30.f}) {
    ASSERT_EQ(VX_Success, gs.SetGameParameterValue(70, VxRTPCKey(), v, nullptr, VxValueMeaning_Absolute, false));
    ASSERT_EQ(VX_Success, gs.SetGameParameterValue(71, VxRTPCKey(), v, nullptr, VxValueMeaning_Absolute, false));
  }
  states.SetStateInternal(80, 81, true, false);
  states.SetStateInternal(90, 91, true, false);
  EXPECT_EQ(before, FailingMemHooks::AllocCalls());
  float v = 0.f;
  ASSERT_TRUE(sub.GetPropertyValue(3, v));
  EXPECT_FLOAT_EQ(8.f * 0.6f * 0.5f * 2.f, v);
  ASSERT_TRUE(sub.GetPropertyValue(4, v));
  EXPECT_FLOAT_EQ(30.f, v);  // the largest of base 1, curve 30 and state 9
  sub.Term();
  pFx->Release();
  g_pStateMgr = pSavedStates;
  states.Term();
  g_pTransitionManager = pSavedTm;
  PluginRTPCSub::SetGameSyncMgr(nullptr);
  gs.Term();
  CVxEffectsMgr::Term();
}

}  // namespace

namespace {

TEST_F(FxDefinition, UpdateRtpcCurvesKeepsUnchangedCurvesQuietly) {
  vxbank::FxRecordRecipe s;
  s.id = 40;
  s.pluginID = TestEffectID();
  s.curves = {Curve(70, 1, 1, 1, 1.f), Curve(71, 1, 2, 2, 1.f), Curve(72, 1, 3, 3, 1.f)};
  ShareSetPtr fx = Load(s);
  PluginRTPCSub sub;
  ASSERT_NE(nullptr, sub.Clone(fx.get(), VxRTPCKey(), true));
  const VxRtpcCurve* pKept = fx->GetCurves()[0];
  VxRtpcCurveParams params[3];
  const VxRTPCGraphPoint pts[6] = {{0.f, 0.f, 4}, {100.f, 100.f, 4},   // curve 1 as it was
                                   {0.f, 0.f, 4}, {100.f, 50.f, 4},    // curve 2 changed
                                   {0.f, 0.f, 4}, {100.f, 10.f, 4}};   // curve 4 new (curve 3 gone)
  const VxUInt32 ids[3][3] = {{70, 1, 1}, {71, 2, 2}, {73, 4, 4}};
  for (int i = 0; i < 3; ++i) {
    params[i].syncID = ids[i][0];
    params[i].paramID = ids[i][1];
    params[i].curveID = ids[i][2];
    params[i].accum = 1;
    params[i].numPoints = 2;
  }
  fx->UpdateRtpcCurves(params, 3, pts, 6);
  ASSERT_EQ(3u, fx->GetCurves().Length());
  EXPECT_EQ(pKept, fx->GetCurves()[0]);
  EXPECT_EQ(2u, fx->GetCurves()[1]->curveID);
  EXPECT_EQ(4u, fx->GetCurves()[2]->curveID);
  SetGP(71, 40.f);
  EXPECT_FLOAT_EQ(20.f, LastValue(sub, 2));
  SetGP(73, 50.f);
  EXPECT_FLOAT_EQ(5.f, LastValue(sub, 4));
  RecordingParam::Log().clear();
  SetGP(72, 10.f);  // the removed curve's game parameter reaches nobody
  EXPECT_TRUE(RecordingParam::Log().empty());
  {
    AssertRecorder rec;
    fx->UpdateRtpcCurves(params, 3, pts, 5);  // points claimed beyond the array: refused
  }
  EXPECT_EQ(3u, fx->GetCurves().Length());
}

}  // namespace
