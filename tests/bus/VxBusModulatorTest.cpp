// Modulators on busses: a bus asks the modulator manager to start the modulators of its curves,
// then the walk goes up the bus tree, stopping under a mixing bus when asked to. A mix-bus context
// starts its bus's modulators again when its positioning changed.
#include <gtest/gtest.h>

#include "bus/VxBus.h"
#include "bus/VxMixBusCtx.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/bus/BusTestSupport.h"

using bustest::BusEngineTest;

namespace {

const VxRTPCGraphPoint kPoints[2] = {{0.f, -6.f, VxCurveInterpolation_Linear}, {1.f, 0.f, VxCurveInterpolation_Linear}};

// Top M, mixing P, control bus N, mixing C (its own channel configuration): C -> N -> P -> M.
class BusModulators : public BusEngineTest {
 protected:
  void SetUp() override {
    BusEngineTest::SetUp();
    ASSERT_NE(nullptr, g_pModulatorMgr);
    M = Bus(1);
    P = Bus(2, M);
    N = Bus(3, P);
    C = Bus(4, N);
    P->ChannelConfig(VxChannelConfig(2, 0x3));
    C->ChannelConfig(VxChannelConfig(2, 0x3));
    ASSERT_TRUE(P->IsMixingBus());
    ASSERT_FALSE(N->IsMixingBus());
  }
  // A modulator on the bus's first user aux send volume (no effect on whether it mixes).
  void AddModulator(CVxBus* in_pBus, VxUInt32 in_modulatorID, VxUInt32 in_curveID, VxGameSyncType in_eType = VxGameSyncType_Modulator) {
    VxRtpcCurveParams c;
    c.syncType = (VxUInt8)in_eType;
    c.syncID = in_modulatorID;
    c.paramID = VxPropID_UserAuxSendVolume0;
    c.curveID = in_curveID;
    c.accum = VxRtpcAccum_Additive;
    c.numPoints = 2;
    ASSERT_EQ(VX_Success, in_pBus->AddRtpcCurve(c, kPoints));
  }
  VxUInt32 Triggers() const { return g_pModulatorMgr->GetProviderTriggerCount(); }
  CVxBus *M = nullptr, *P = nullptr, *N = nullptr, *C = nullptr;
};

TEST_F(BusModulators, TheWalkGoesUpTheBussesAndStopsUnderAMixingBusWhenAsked) {
  AddModulator(C, 901, 1);
  AddModulator(C, 902, 2);
  AddModulator(N, 903, 1);
  AddModulator(P, 904, 1);
  AddModulator(M, 905, 1);
  ASSERT_TRUE(C->HasModulator());
  struct Case {
    CVxBus* from;
    bool stopAtMixing;
    VxUInt32 triggers;  // one per modulator curve on the way
    const CVxBus* lastNode;
    VxUInt32 lastModulator;
  };
  const Case cases[] = {
      {C, true, 3, N, 903},   // C's two, N's; P mixes
      {C, false, 5, M, 905},  // every bus up to the top
      {N, true, 1, N, 903},
      {P, true, 1, P, 904},   // a top bus mixes: the walk stops under it
      {P, false, 2, M, 905},
      {M, false, 1, M, 905},
  };
  for (const Case& c : cases) {
    VxModulatorTriggerParams params;
    params.eTriggerMode = 2;
    const VxUInt32 before = Triggers();
    c.from->TriggerModulators(params, nullptr, nullptr, c.stopAtMixing);
    EXPECT_EQ(c.triggers, Triggers() - before) << "from bus " << c.from->ID();
    EXPECT_EQ(c.lastNode, g_pModulatorMgr->GetLastProviderNode()) << "from bus " << c.from->ID();
    EXPECT_EQ(c.lastModulator, g_pModulatorMgr->GetLastModulatorID()) << "from bus " << c.from->ID();
    EXPECT_EQ(2u, g_pModulatorMgr->GetLastTriggerMode());
  }
}

TEST_F(BusModulators, OnlyModulatorCurvesTriggerAndABusWithoutThemIsPassedThrough) {
  AddModulator(C, 77, 1, VxGameSyncType_GameParameter);  // a game parameter: nothing to start
  AddModulator(P, 906, 1);
  EXPECT_FALSE(C->HasModulator());
  VxModulatorTriggerParams params;
  const VxUInt32 before = Triggers();
  C->TriggerModulators(params, nullptr, nullptr, false);
  EXPECT_EQ(1u, Triggers() - before);
  EXPECT_EQ(P, g_pModulatorMgr->GetLastProviderNode());
  EXPECT_EQ(906u, g_pModulatorMgr->GetLastModulatorID());
}

TEST_F(BusModulators, AContextStartsItsBussModulatorsWhenItsPositioningChanged) {
  AddModulator(C, 907, 1);
  AddModulator(N, 908, 1);
  CVxMixBusCtx ctx(nullptr, C);
  ASSERT_EQ(VX_Success, ctx.Init());
  VxUInt32 before = Triggers();
  ctx.RefreshParameters();
  EXPECT_EQ(0u, Triggers() - before);  // positioning not dirty
  ctx.RecalcNotification(true, false);
  ctx.RefreshParameters();
  EXPECT_EQ(2u, Triggers() - before);  // C's and the control bus N's, not P's
  EXPECT_EQ(N, g_pModulatorMgr->GetLastProviderNode());
  EXPECT_EQ(1u, g_pModulatorMgr->GetLastTriggerMode());
  // The flag is cleared: the next refresh starts nothing.
  before = Triggers();
  ctx.RefreshParameters();
  EXPECT_EQ(0u, Triggers() - before);
  ctx.Term(false);
}

}  // namespace
