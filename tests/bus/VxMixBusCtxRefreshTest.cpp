// A mix-bus context keeps the result of its last full refresh and reuses it while only its own
// curves' game parameters moved. Whatever changed in between, a refresh must give what a fresh
// evaluation of the bus gives: each case below edits the tree one way between two refreshes and
// compares the context with the bus's own answer, field by field.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "bus/VxBus.h"
#include "bus/VxMixBusCtx.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "support/RtpcCurveParams.h"
#include "tests/bus/BusTestSupport.h"

using bustest::BusEngineTest;

namespace {

constexpr VxUInt32 kParamA = 77;
constexpr VxUInt32 kParamB = 78;
constexpr VxGameObjectID kObj = 300;

VxRtpcCurveParams Curve(VxUInt32 in_param, VxUInt32 in_curveID, VxUInt32 in_prop = VxPropID_BusVolume) {
  return vxtest::CurveParams(in_param, in_prop, in_curveID);
}
// 0 to 10 maps to -12 to 0 dB (A) and to -6 to +2 dB (B).
const VxRTPCGraphPoint kPointsA[2] = {{0.f, -12.f, VxCurveInterpolation_Linear}, {10.f, 0.f, VxCurveInterpolation_Linear}};
const VxRTPCGraphPoint kPointsB[2] = {{0.f, -6.f, VxCurveInterpolation_Linear}, {10.f, 2.f, VxCurveInterpolation_Linear}};

// Top M, mixing P (its own channel configuration) below it, mixing C below P; the context is C's
// for one game object. C has two bus-volume curves (A and B), authored bus and output-bus
// volumes and a user aux send volume.
class MixBusCtxRefresh : public BusEngineTest {
 protected:
  void SetUp() override {
    BusEngineTest::SetUp();
    M = Bus(1);
    P = Bus(2, M);
    C = Bus(3, P);
    P->ChannelConfig(VxChannelConfig(2, 0x3));
    C->ChannelConfig(VxChannelConfig(2, 0x3));
    ASSERT_TRUE(P->IsMixingBus());
    Set(P, VxPropID_BusVolume, -2.f);
    Set(P, VxPropID_OutputBusVolume, -1.5f);
    Set(C, VxPropID_BusVolume, -3.f);
    Set(C, VxPropID_OutputBusVolume, -0.5f);
    Set(C, VxPropID_UserAuxSendVolume0, -4.f);
    ASSERT_EQ(VX_Success, C->AddRtpcCurve(Curve(kParamA, 10), kPointsA));
    ASSERT_EQ(VX_Success, C->AddRtpcCurve(Curve(kParamB, 11), kPointsB));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObj));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, 5.f));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamB, 5.f));
    Tick();
    m_pObj = g_pRegistryMgr->GetObj(kObj);
    ASSERT_NE(nullptr, m_pObj);
    m_pCtx.reset(new CVxMixBusCtx(m_pObj, C));
    ASSERT_EQ(VX_Success, m_pCtx->Init());
  }
  void TearDown() override {
    m_pCtx.reset();
    VX::SoundEngine::UnregisterGameObj(kObj);
    Tick();
    BusEngineTest::TearDown();
  }
  static void Set(CVxBus* in_pBus, VxUInt32 in_id, VxReal32 in_f) { ASSERT_EQ(VX_Success, in_pBus->Props().SetVxProp(in_id, VxPropValue(in_f))); }

  // The context's parameters after a refresh against a fresh evaluation of C for the same key.
  void ExpectFresh(const std::string& in_what, CVxMixBusCtx* in_pCtx = nullptr) {
    CVxMixBusCtx* pCtx = in_pCtx ? in_pCtx : m_pCtx.get();
    pCtx->RefreshParameters();
    VxSoundParams fresh;
    pCtx->GetBus()->GetMixingBusParameters(fresh, pCtx->GetRTPCKey());
    const VxSoundParams& got = pCtx->GetEffectiveParams();
    for (VxUInt32 i = 0; i < VxSoundParams::kNumSlots; ++i)
      ASSERT_NEAR(fresh.values[i], got.values[i], 1e-4) << in_what << ", slot " << i;
    for (VxUInt32 i = 0; i < 4; ++i) ASSERT_EQ(fresh.userAuxBusIDs[i], got.userAuxBusIDs[i]) << in_what;
    ASSERT_EQ(fresh.flags, got.flags) << in_what;
    ASSERT_TRUE(pCtx->ParamsValid());
  }

  CVxBus *M = nullptr, *P = nullptr, *C = nullptr;
  CVxRegisteredObj* m_pObj = nullptr;
  std::unique_ptr<CVxMixBusCtx> m_pCtx;
};

TEST_F(MixBusCtxRefresh, ManyGameParameterChangesGiveTheFreshValueEachTime) {
  ExpectFresh("first refresh");
  // More changes than the kept result takes before it is recomputed; globally and for the
  // context's game object, on either curve, with a refresh after each one or after several.
  for (int i = 0; i < 200; ++i) {
    const VxReal32 f = 0.05f * (VxReal32)((i * 37) % 200);
    if (i % 3 == 0)
      ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, f));
    else if (i % 3 == 1)
      ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamB, f, kObj));
    else
      ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, 10.f - f, kObj));
    Tick();
    if (i % 4 != 3) ExpectFresh("change " + std::to_string(i));
  }
  // A global value under the object's own changes nothing for this context.
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, 1.f));
  Tick();
  ExpectFresh("global value under the object's own");
}

TEST_F(MixBusCtxRefresh, EditsBetweenTwoRefreshesAreSeen) {
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const std::vector<Case> cases = {
      {"a run-time bus volume", [&] { C->SetVxProp(VxPropID_BusVolume, nullptr, VxValueMeaning_Absolute, -7.f, 4, 0); }},
      {"the object's run-time bus volume",
       [&] { C->SetVxProp(VxPropID_BusVolume, m_pObj, VxValueMeaning_Offset, 2.5f, 4, 0); }},
      {"one of two bus-volume curves removed", [&] { C->RemoveRtpcCurve(11); }},
      {"a curve added on the aux send volume",
       [&] { ASSERT_EQ(VX_Success, C->AddRtpcCurve(Curve(kParamA, 12, VxPropID_UserAuxSendVolume0), kPointsB)); }},
      {"a duck on the bus volume", [&] { C->Duck(9, -6.f, 0, VxCurveInterpolation_Linear, VxPropID_BusVolume); }},
      {"the duck floor", [&] { C->SetMaxDuckVolume(-1.f); }},
      {"the duck gone", [&] { C->Unduck(9, 0, VxCurveInterpolation_Linear, VxPropID_BusVolume); }},
      {"the parent no longer mixing", [&] { P->ChannelConfig(VxChannelConfig()); }},
      {"the parent's bus volume while it does not mix",
       [&] { P->SetVxProp(VxPropID_BusVolume, nullptr, VxValueMeaning_Absolute, -9.f, 4, 0); }},
      {"a curve on the parent's bus volume", [&] { ASSERT_EQ(VX_Success, P->AddRtpcCurve(Curve(kParamA, 20), kPointsB)); }},
      {"its game parameter while the parent does not mix", [&] {
         ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, 9.f, kObj));
         Tick();
       }},
      {"the parent mixing again", [&] { P->ChannelConfig(VxChannelConfig(2, 0x3)); }},
      {"a game parameter after all that", [&] {
         ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, 8.f, kObj));
         Tick();
       }},
  };
  ExpectFresh("first refresh");
  for (const Case& c : cases) {
    // Prime the kept result with a change it absorbs, then edit.
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamB, 3.f + (VxReal32)(&c - &cases[0]) * 0.25f));
    Tick();
    ExpectFresh(std::string("before ") + c.what);
    c.edit();
    ExpectFresh(c.what);
  }
}

TEST_F(MixBusCtxRefresh, ACurveOfAMixingParentIsNotTheContextsOwn) {
  // The context is registered up the bus tree, so it hears the parent's bus-volume curve too;
  // the parent mixes, so that curve is not part of this bus's parameters.
  ASSERT_EQ(VX_Success, P->AddRtpcCurve(Curve(kParamA, 30), kPointsB));
  CVxMixBusCtx ctx(m_pObj, C);
  ASSERT_EQ(VX_Success, ctx.Init());
  ExpectFresh("first refresh", &ctx);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, (VxReal32)i));
    Tick();
    ExpectFresh("change " + std::to_string(i), &ctx);
  }
  ctx.Term(false);
}

TEST_F(MixBusCtxRefresh, ASecondContextOfTheBusHasItsOwnValues) {
  // A context without a game object sees the global values only.
  CVxMixBusCtx global(nullptr, C);
  ASSERT_EQ(VX_Success, global.Init());
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, 2.f, kObj));
  Tick();
  global.RefreshParameters();
  m_pCtx->RefreshParameters();
  // A at 5 (global) gives -6 dB, at 2 (object) -9.6 dB; B at 5 gives -2 dB; the authored -3.
  EXPECT_NEAR(-3.f - 6.f - 2.f, global.GetEffectiveParams().BusVolume(), 1e-4);
  EXPECT_NEAR(-3.f - 9.6f - 2.f, m_pCtx->GetEffectiveParams().BusVolume(), 1e-4);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParamA, 10.f));
  Tick();
  global.RefreshParameters();
  m_pCtx->RefreshParameters();
  EXPECT_NEAR(-3.f + 0.f - 2.f, global.GetEffectiveParams().BusVolume(), 1e-4);
  EXPECT_NEAR(-3.f - 9.6f - 2.f, m_pCtx->GetEffectiveParams().BusVolume(), 1e-4);
  global.Term(false);
}

}  // namespace
