// The value actions: mute and unmute, set and reset of node properties, set and reset of game
// parameters. Each scope reaches the target node for every game object or for the event's, or
// (resets) every node that was ever modified, sparing the excepted ones; changes fade with the
// action's transition time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "events/ActionNodes.h"

using namespace vxtest;

namespace {

class ValueActions : public ActionWorld {
 protected:
  VxReal32 Offset(PlayNode& in_n, VxUInt32 in_prop, CVxRegisteredObj* in_pObj) {
    VxReal32 v = 0.0f;
    in_n.GetVxProp(in_prop, in_pObj, v);
    return v;
  }
  VxReal32 VolumeFor(PlayNode& in_n, CVxRegisteredObj* in_pObj) { return Walk(in_n, VxRTPCKey(in_pObj)).Volume(); }
  VxReal32 MuteFor(PlayNode& in_n, CVxRegisteredObj* in_pObj) {
    VxMutedMap m;
    Walk(in_n, VxRTPCKey(in_pObj), m);
    return m.Product();
  }
  VXRESULT SetProp(VxUInt16 in_eType, PlayNode& in_n, CVxRegisteredObj* in_pObj, VxUInt8 in_eMeaning, VxReal32 in_fBase,
                   VxInt32 in_iFadeMs = 0, const std::vector<VexloObjectIDext>& in_except = {}) {
    return Run<CVxActionSetVxProp>(
        in_eType, in_n.ID(), in_pObj, [&](CVxActionSetVxProp& s) { s.SetValue(in_fBase, in_eMeaning, 0.0f, 0.0f); },
        in_except, in_iFadeMs);
  }
  VexloObjectIDext Except(PlayNode& in_n) { return VexloObjectIDext{in_n.ID(), false}; }
};

TEST_F(ValueActions, SetPropertyReachesItsPropertyForTheScopesGameObjects) {
  // The event is posted on a; even scopes change the node's value for every game object.
  struct Case {
    VxUInt16 type;
    VxUInt32 prop;
    bool perObject;
  };
  const Case cases[] = {{0x0A03, VxPropID_Volume, true},  {0x0A02, VxPropID_Volume, false},
                        {0x0803, VxPropID_Pitch, true},   {0x0802, VxPropID_Pitch, false},
                        {0x0C03, VxPropID_BusVolume, true}, {0x0E03, VxPropID_LPF, true},
                        {0x2003, VxPropID_HPF, true},     {0x2002, VxPropID_HPF, false}};
  VxUInt32 i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    PlayNode& n = N(i++ % kNumNodes);
    const VxReal32 fBefore = c.perObject ? Offset(n, c.prop, &a) : Offset(n, c.prop, nullptr);
    EXPECT_EQ(VX_Success, SetProp(c.type, n, &a, VxValueMeaning_Offset, 5.0f));
    VxReal32 v = 0;
    EXPECT_EQ(c.perObject, n.GetVxProp(c.prop, &a, v));
    EXPECT_FLOAT_EQ(fBefore + 5.0f, c.perObject ? Offset(n, c.prop, &a) : Offset(n, c.prop, nullptr));
    if (c.perObject) {
      EXPECT_FALSE(n.GetVxProp(c.prop, &b, v));
    }
  }
}

TEST_F(ValueActions, SetVolumeOffsetsAddUpAndAbsoluteValuesReplaceThem) {
  N(0).SetVolume(-2.0f);
  N(1).SetVolume(-2.0f);
  struct Case {
    VxUInt16 type;
    VxUInt8 meaning;
    int runs;
    VxReal32 heardByA, heardByB;  // authored -2 plus the override
  };
  const Case cases[] = {{0x0A03, VxValueMeaning_Offset, 1, -8.0f, -2.0f},
                        {0x0A03, VxValueMeaning_Offset, 2, -14.0f, -2.0f},
                        {0x0A03, VxValueMeaning_Absolute, 1, -6.0f, -2.0f},
                        {0x0A03, VxValueMeaning_Absolute, 2, -6.0f, -2.0f},
                        {0x0A02, VxValueMeaning_Offset, 2, -14.0f, -14.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " meaning " << (int)c.meaning << " runs " << c.runs);
    PlayNode& n = N(c.type == 0x0A02 ? 1 : 0);
    // Back to the authored value first (a reset of every kind of override).
    n.ResetVxProp(VxPropID_Volume, VxCurveInterpolation_Linear, 0);
    ASSERT_FLOAT_EQ(-2.0f, VolumeFor(n, &a));
    for (int r = 0; r < c.runs; ++r) ASSERT_EQ(VX_Success, SetProp(c.type, n, &a, c.meaning, -6.0f));
    EXPECT_FLOAT_EQ(c.heardByA, VolumeFor(n, &a));
    EXPECT_FLOAT_EQ(c.heardByB, VolumeFor(n, &b));
  }
}

TEST_F(ValueActions, ResetVolumeFadesTheGameObjectsOffsetBackAlongLinearGain) {
  PlayNode& n = N(0);
  ASSERT_EQ(VX_Success, SetProp(0x0A03, n, &a, VxValueMeaning_Offset, -6.0f));
  ASSERT_EQ(VX_Success, SetProp(0x0A03, n, &b, VxValueMeaning_Offset, -6.0f));
  // 200 ms at 20 ms a tick. The fade runs in linear gain: halfway the gain is halfway between
  // 10^(-6/20) and 1.
  ASSERT_EQ(VX_Success, SetProp(0x0B03, n, &a, VxValueMeaning_Offset, 0.0f, 200));
  EXPECT_FLOAT_EQ(-6.0f, VolumeFor(n, &a));
  Tick(5);
  const double half = 20.0 * std::log10((std::pow(10.0, -6.0 / 20.0) + 1.0) / 2.0);
  EXPECT_NEAR(half, VolumeFor(n, &a), 0.05);
  Tick(5);
  EXPECT_FLOAT_EQ(0.0f, VolumeFor(n, &a));
  EXPECT_FLOAT_EQ(-6.0f, VolumeFor(n, &b));  // another game object keeps its change
  // For every game object (0x0B02): per-object offsets at once, the global one with the fade.
  ASSERT_EQ(VX_Success, SetProp(0x0A02, n, nullptr, VxValueMeaning_Offset, -6.0f));
  ASSERT_EQ(VX_Success, SetProp(0x0B02, n, &a, VxValueMeaning_Offset, 0.0f, 200));
  EXPECT_FLOAT_EQ(0.0f, Offset(n, VxPropID_Volume, &b));
  EXPECT_FLOAT_EQ(-6.0f, Offset(n, VxPropID_Volume, nullptr));
  Tick(10);
  EXPECT_FLOAT_EQ(0.0f, Offset(n, VxPropID_Volume, nullptr));
}

TEST_F(ValueActions, ResetAllSparesTheExceptedNodesAndReachesTheScopesLists) {
  // Volume -6 on nodes 0, 1, 2 for a, node 3 for b, and node 0 globally.
  struct Case {
    VxUInt16 type;
    CVxRegisteredObj* entryObj;
    bool exceptNode1;
    // The offsets left afterwards: nodes 0, 1, 2 for a; node 3 for b; node 0 global.
    VxReal32 left[5];
  };
  const Case cases[] = {
      {0x0B05, &a, true, {0, -6, 0, -6, -6}},     // a's list but node 1; b and the global value stay
      {0x0B05, &a, false, {0, 0, 0, -6, -6}},
      {0x0B05, &b, false, {-6, -6, -6, 0, -6}},   // b's list only
      {0x0B04, &a, true, {0, -6, 0, 0, 0}},       // every list, node 0's global value too
      {0x0B05, nullptr, false, {-6, -6, -6, -6, -6}},  // no game object: no list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " except " << c.exceptNode1);
    for (VxUInt32 i = 0; i < kNumNodes; ++i) N(i).ResetVxProp(VxPropID_Volume, VxCurveInterpolation_Linear, 0);
    for (VxUInt32 i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, SetProp(0x0A03, N(i), &a, VxValueMeaning_Absolute, -6.0f));
    ASSERT_EQ(VX_Success, SetProp(0x0A03, N(3), &b, VxValueMeaning_Absolute, -6.0f));
    ASSERT_EQ(VX_Success, SetProp(0x0A02, N(0), nullptr, VxValueMeaning_Absolute, -6.0f));
    std::vector<VexloObjectIDext> except;
    if (c.exceptNode1) except.push_back(Except(N(1)));
    // The target plays no part: the lists name the nodes.
    ASSERT_EQ(VX_Success, SetProp(c.type, N(3), c.entryObj, VxValueMeaning_Offset, 0.0f, 0, except));
    EXPECT_FLOAT_EQ(c.left[0], Offset(N(0), VxPropID_Volume, &a));
    EXPECT_FLOAT_EQ(c.left[1], Offset(N(1), VxPropID_Volume, &a));
    EXPECT_FLOAT_EQ(c.left[2], Offset(N(2), VxPropID_Volume, &a));
    EXPECT_FLOAT_EQ(c.left[3], Offset(N(3), VxPropID_Volume, &b));
    EXPECT_FLOAT_EQ(c.left[4], Offset(N(0), VxPropID_Volume, nullptr));
  }
}

TEST_F(ValueActions, MuteAndTheUnmuteScopes) {
  struct Case {
    VxUInt16 type;
    CVxRegisteredObj* entryObj;
    bool exceptNode3;
    // Mute ratios heard afterwards: node 0 (muted for everyone) by b, node 1 (for a) by a,
    // node 2 (for b) by b, node 3 (for a) by a.
    VxReal32 heard[4];
  };
  const Case cases[] = {
      {0x0704, nullptr, false, {1, 1, 1, 1}},  // every modified node, globally and per object
      {0x0704, nullptr, true, {1, 1, 1, 0}},
      {0x0705, &a, false, {0, 1, 0, 1}},       // a's list only
      {0x0705, &a, true, {0, 1, 0, 0}},
      {0x0703, &a, false, {0, 0, 0, 1}},       // the target (node 3) for a
      {0x0702, &a, false, {0, 0, 0, 0}},       // node 3's global record: it was never muted globally
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " except " << c.exceptNode3);
    ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0602, N(0).ID(), &a));
    ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0603, N(1).ID(), &a));
    ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0603, N(2).ID(), &b));
    ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0603, N(3).ID(), &a));
    ASSERT_EQ(0.0f, MuteFor(N(0), &b));
    ASSERT_EQ(1.0f, MuteFor(N(1), &b));  // a per-object mute leaves the others
    std::vector<VexloObjectIDext> except;
    if (c.exceptNode3) except.push_back(Except(N(3)));
    ASSERT_EQ(VX_Success, Run<CVxActionMute>(c.type, N(3).ID(), c.entryObj, [](CVxActionMute&) {}, except));
    EXPECT_EQ(c.heard[0], MuteFor(N(0), &b));
    EXPECT_EQ(c.heard[1], MuteFor(N(1), &a));
    EXPECT_EQ(c.heard[2], MuteFor(N(2), &b));
    EXPECT_EQ(c.heard[3], MuteFor(N(3), &a));
    for (VxUInt32 i = 0; i < kNumNodes; ++i) N(i).UnmuteAll(VxCurveInterpolation_Linear, 0);
  }
}

TEST_F(ValueActions, AMuteFadesOverTheTransitionTime) {
  ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0603, N(0).ID(), &a, [](CVxActionMute&) {}, {}, 400));
  Tick(10);  // 200 of 400 ms, linear
  EXPECT_NEAR(0.5f, MuteFor(N(0), &a), 0.03f);
  Tick(10);
  EXPECT_EQ(0.0f, MuteFor(N(0), &a));
  EXPECT_EQ(1.0f, MuteFor(N(0), &b));
}

TEST_F(ValueActions, ABusTargetIsFoundAmongTheBussesAndReachedByUnmuteAll) {
  BusRef bus(300);
  ASSERT_NE(nullptr, bus.p);
  ASSERT_TRUE(AddToIndex(g_pIndex->GetBusses(), bus.p));
  m_bTargetIsBus = true;
  ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0602, 300, nullptr));
  VxReal32 ratio = 1;
  ASSERT_TRUE(bus->GetVxProp(VxPropID_MuteRatio, nullptr, ratio));
  EXPECT_EQ(0.0f, ratio);
  ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0702, 300, nullptr));
  ASSERT_TRUE(bus->GetVxProp(VxPropID_MuteRatio, nullptr, ratio));
  EXPECT_EQ(1.0f, ratio);
  // Unmute-all reaches the bus through its list entry, as a bus.
  ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0602, 300, nullptr));
  ASSERT_EQ(VX_Success, Run<CVxActionMute>(0x0704, 300, nullptr));
  ASSERT_TRUE(bus->GetVxProp(VxPropID_MuteRatio, nullptr, ratio));
  EXPECT_EQ(1.0f, ratio);
  m_bTargetIsBus = false;
}

TEST_F(ValueActions, AMissingTargetDoesNothing) {
  EXPECT_EQ(VX_Success, SetProp(0x0A03, N(0), &a, VxValueMeaning_Offset, -6.0f));
  EXPECT_EQ(VX_Success, Run<CVxActionSetVxProp>(0x0A03, 999, &a, [](CVxActionSetVxProp& s) { s.SetValue(-6, 2, 0, 0); }));
  EXPECT_EQ(VX_Success, Run<CVxActionMute>(0x0603, 999, &a));
  EXPECT_FLOAT_EQ(-6.0f, Offset(N(0), VxPropID_Volume, &a));
}

constexpr VxUInt32 kParam = 77;

TEST_F(ValueActions, GameParameterScopesSetAndUnsetTheirOwnValue) {
  struct Case {
    VxUInt16 type;
    bool global, onA;  // where a value is stored afterwards
  };
  const Case cases[] = {{0x1302, true, false}, {0x1303, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    // Posted on a in both cases.
    ASSERT_EQ(VX_Success, Run<CVxActionSetGameParameter>(c.type, kParam, &a, [](CVxActionSetGameParameter& s) {
                s.SetValue(42.0f, VxValueMeaning_Absolute, 0, 0);
              }));
    VxReal32 v = 0;
    EXPECT_EQ(c.global, m_gs.GetValue(VxGameSyncID(VxGameSyncType_GameParameter, kParam), VxRTPCKey(), v));
    if (c.global) {
      EXPECT_FLOAT_EQ(42.0f, v);
    }
    EXPECT_EQ(c.onA, m_gs.GetValue(VxGameSyncID(VxGameSyncType_GameParameter, kParam), VxRTPCKey(&a), v));
    if (c.onA) {
      EXPECT_FLOAT_EQ(42.0f, v);
    }
    // The reset of the same scope takes the value away again.
    ASSERT_EQ(VX_Success, Run<CVxActionSetGameParameter>((VxUInt16)(c.type + 0x0100), kParam, &a));
    EXPECT_FALSE(m_gs.GetValue(VxGameSyncID(VxGameSyncType_GameParameter, kParam), VxRTPCKey(), v));
    EXPECT_FALSE(m_gs.GetValue(VxGameSyncID(VxGameSyncType_GameParameter, kParam), VxRTPCKey(&a), v));
  }
}

TEST_F(ValueActions, AGameParameterRangeDrawsUniformlyAtEveryExecution) {
  CVxActionSetGameParameter* p = static_cast<CVxActionSetGameParameter*>(CVxAction::Create(0x1303));
  ASSERT_NE(nullptr, p);
  p->SetElementID(VexloObjectIDext{kParam, false});
  p->SetValue(5.0f, VxValueMeaning_Absolute, -1.0f, 1.0f);
  const int kRuns = 4000;
  std::vector<double> got;
  VxPendingAction entry(&a);
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_EQ(VX_Success, p->Execute(&entry));
    VxReal32 v = 0;
    ASSERT_TRUE(m_gs.GetValue(VxGameSyncID(VxGameSyncType_GameParameter, kParam), VxRTPCKey(&a), v));
    got.push_back(v);
  }
  p->Release();
  // Uniform on [4, 6]: mean 5 (standard error 0.58 / sqrt(4000) = 0.009), quarters of the range
  // each a quarter of the draws (standard error 0.007), and values between the integers.
  double sum = 0;
  int quarter[4] = {0, 0, 0, 0}, fractional = 0;
  for (double v : got) {
    ASSERT_GE(v, 4.0);
    ASSERT_LE(v, 6.0);
    sum += v;
    ++quarter[std::min(3, (int)((v - 4.0) * 2.0))];
    if (v != std::floor(v)) ++fractional;
  }
  EXPECT_NEAR(5.0, sum / kRuns, 0.05);
  for (int q : quarter) EXPECT_NEAR(0.25, (double)q / kRuns, 0.04);
  EXPECT_GT(fractional, kRuns * 9 / 10);
  EXPECT_LT(*std::min_element(got.begin(), got.end()), 4.05);
  EXPECT_GT(*std::max_element(got.begin(), got.end()), 5.95);
}

TEST_F(ValueActions, AGameParameterOffsetAddsToTheValue) {
  auto offset = [](CVxActionSetGameParameter& s) { s.SetValue(2.5f, VxValueMeaning_Offset, 0, 0); };
  ASSERT_EQ(VX_Success, Run<CVxActionSetGameParameter>(0x1303, kParam, &a, offset));
  ASSERT_EQ(VX_Success, Run<CVxActionSetGameParameter>(0x1303, kParam, &a, offset));
  VxReal32 v = 0;
  ASSERT_TRUE(m_gs.GetValue(VxGameSyncID(VxGameSyncType_GameParameter, kParam), VxRTPCKey(&a), v));
  EXPECT_FLOAT_EQ(5.0f, v);
}

}  // namespace
