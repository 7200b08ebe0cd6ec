// A voice's parameters walked from its sound up through its containers and then its bus chain:
// sums of authored values, curves and states per node, groups decided by the lowest node that
// overrides them, the stop node, the HDR range, random offsets; and the registration of a
// voice's target along the same hierarchy.
#include <gtest/gtest.h>

#include "containers/VxSound.h"
#include "hierarchy/PlayNode.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/FailingMemHooks.h"
#include "vxbank/VxbNodeWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxUInt32 kParam = 40, kGroup = 61, kLoud = 100;

class ParameterEval : public HierarchyFixture {
 protected:
  void SetUp() override {
    HierarchyFixture::SetUp();
    // S in C1 in C2, C2 routed to B1 whose parent bus is B2.
    s.SetParent(&c1);
    c1.SetParent(&c2);
    c2.SetParentBus(b1.p);
    b1->SetParentBus(b2.p);
    s.SetVolume(-1.0f);
    c1.SetVolume(-2.0f);
    c2.SetVolume(-3.0f);
    b1->Props().SetVxProp(VxPropID_Volume, VxPropValue(-0.5f));
    b2->Props().SetVxProp(VxPropID_Volume, VxPropValue(-0.25f));
    ASSERT_EQ(VX_Success, s.AddRtpcCurve(CurveOn(1, VxPropID_Volume, kParam), MinusX()));
    ASSERT_EQ(VX_Success, b1->AddRtpcCurve(CurveOn(2, VxPropID_Volume, kParam), MinusX()));
    SetParam(kParam, 5.0f);  // each curve adds -5
  }
  // C1 gets a state on its volume: -4 in state kLoud, at once.
  void GiveC1AState() {
    ASSERT_EQ(VX_Success, m_states.AddStateGroup(kGroup));
    NodeBaseRecipe nodeRecord;
    nodeRecord.props = {{VxPropID_Volume, -2.0f}};
    nodeRecord.states.props = {{VxPropID_Volume, 0, true}};
    StateGroupRecipe g;
    g.groupID = kGroup;
    g.states = {{kLoud, {{VxPropID_Volume, -4.0f}}}};
    nodeRecord.states.groups = {g};
    const Bytes b = NodeBase(nodeRecord);
    VX::VxBankCursor c(b.data(), (VxUInt32)b.size());
    ASSERT_EQ(VX_Success, c1.SetNodeBaseParams(c, false));
    m_states.SetStateInternal(kGroup, kLoud, false, false);
  }
  PlayNode c2{30, VxNodeCategory_ActorMixer}, c1{20, VxNodeCategory_RanSeqCntr}, s{10};
  BusRef b2{200}, b1{100};
};

TEST_F(ParameterEval, VolumeSumsTheNodesAndBussesInWalkOrder) {
  GiveC1AState();
  // Every node gets a modulator curve so that the walk lists the nodes in the order it visits them
  // (the busses' own walk collects none).
  for (CVxParameterNodeBase* p : {(CVxParameterNodeBase*)&s, (CVxParameterNodeBase*)&c1, (CVxParameterNodeBase*)&c2})
    ASSERT_EQ(VX_Success, p->AddRtpcCurve(CurveOn(9, VxPropID_Pitch, 77, VxGameSyncType_Modulator), MinusX()));
  VxMutedMap muted;
  VxModulatorToTriggerArray mods;
  const VxSoundParams p = Walk(s, VxRTPCKey(), muted, nullptr, &mods);
  const float expected = -1.0f - 5.0f + (-2.0f - 4.0f) - 3.0f + (-0.5f - 5.0f) - 0.25f;
  EXPECT_FLOAT_EQ(expected, p.Volume());
  ASSERT_EQ(3u, mods.Length());
  const VxUniqueID order[] = {10, 20, 30};
  for (VxUInt32 i = 0; i < 3; ++i) {
    EXPECT_EQ(order[i], mods[i].info.pNode->ID()) << i;
    // Each node gives its own transforms, at voice scope; modulator 77 is not loaded: none listed.
    EXPECT_EQ(static_cast<IVxModulatorXfrmProvider*>(mods[i].info.pNode), mods[i].info.pXfrmProvider) << i;
    EXPECT_EQ(VxModulatorScope_Voice, mods[i].info.eMinScope) << i;
    EXPECT_EQ(0u, mods[i].modulators.Length()) << i;
  }
  EXPECT_EQ(0u, p.NumNonAdditiveEntries());  // the additive filter behaviour keeps no per-source entries
  EXPECT_FLOAT_EQ(12.0f, p.HDRActiveRange());
  EXPECT_TRUE(p.flags & VxSoundParams::Flag_OutputBusServiced);
  mods.Term();
  // The same walk again, without a modulator list to grow: nothing is allocated.
  const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
  const VxSoundParams again = Walk(s, VxRTPCKey(), muted);
  EXPECT_EQ(uBefore, FailingMemHooks::AllocCalls());
  EXPECT_FLOAT_EQ(expected, again.Volume());
}

TEST_F(ParameterEval, TheStopNodeAndWhatIsAboveItAddNothing) {
  const struct {
    const char* name;
    CVxParameterNodeBase* stop;
    float volume;
  } cases[] = {
      {"stop at the sound", &s, 0.0f},
      {"stop at the top container", &c2, -1.0f - 5.0f - 2.0f},
      {"stop at the first bus", b1.p, -1.0f - 5.0f - 2.0f - 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VxMutedMap m;
    EXPECT_FLOAT_EQ(c.volume, Walk(s, VxRTPCKey(), m, c.stop).Volume());
  }
}

TEST_F(ParameterEval, ANodeWithItsOwnBusRoutesTheWalkThroughThatBusOnly) {
  BusRef b3(300);
  b3->Props().SetVxProp(VxPropID_Volume, VxPropValue(-7.0f));
  c1.SetParentBus(b3.p);
  // S, C1, C2 (whose own bus is not visited), then B3.
  EXPECT_FLOAT_EQ(-1.0f - 5.0f - 2.0f - 3.0f - 7.0f, Walk(s).Volume());
}

TEST_F(ParameterEval, SendsComeFromTheLowestNodeThatOverridesThem) {
  NodeBaseRecipe spec1, spec2;
  spec1.aux.flags = 4 | 8;  // overrides the user sends, IDs follow
  spec1.aux.userAux[0] = 11;
  spec1.aux.userAux[1] = 12;
  spec1.props = {{VxPropID_Volume, -2.0f}, {VxPropID_UserAuxSendVolume0, -3.0f}};
  spec2.aux.flags = 8;
  spec2.aux.userAux[0] = 21;
  spec2.props = {{VxPropID_Volume, -3.0f}, {VxPropID_UserAuxSendVolume0, -7.0f}, {VxPropID_UserAuxSendVolume1, -9.0f}};
  for (auto& nb : {std::make_pair(&c1, spec1), std::make_pair(&c2, spec2)}) {
    const Bytes b = NodeBase(nb.second);
    VX::VxBankCursor c(b.data(), (VxUInt32)b.size());
    ASSERT_EQ(VX_Success, nb.first->SetNodeBaseParams(c, false));
  }
  c2.SetParentBus(b1.p);
  const VxSoundParams p = Walk(s);
  EXPECT_EQ(11u, p.userAuxBusIDs[0]);
  EXPECT_EQ(12u, p.userAuxBusIDs[1]);
  EXPECT_FLOAT_EQ(-3.0f, p.GetUserAuxSendVolume(0));
  EXPECT_FLOAT_EQ(0.0f, p.GetUserAuxSendVolume(1));
  // Without the override the top decides.
  c1.SetOverrideBits(PropertyBitArray::UserAuxProps().Bits(), false);
  const VxSoundParams q = Walk(s);
  EXPECT_EQ(21u, q.userAuxBusIDs[0]);
  EXPECT_FLOAT_EQ(-7.0f, q.GetUserAuxSendVolume(0));
  EXPECT_FLOAT_EQ(-9.0f, q.GetUserAuxSendVolume(1));
}

TEST_F(ParameterEval, HdrRangeIsTheDecidingNodesCurveAloneOrItsValue) {
  EXPECT_FLOAT_EQ(12.0f, Walk(s).HDRActiveRange());
  c2.Props().SetVxProp(VxPropID_HDRActiveRange, VxPropValue(20.0f));
  EXPECT_FLOAT_EQ(20.0f, Walk(s).HDRActiveRange());
  ASSERT_EQ(VX_Success, c2.AddRtpcCurve(CurveOn(3, VxPropID_HDRActiveRange, kParam), Identity()));
  EXPECT_FLOAT_EQ(5.0f, Walk(s).HDRActiveRange());  // the curve alone, not 25
  c1.Props().SetVxProp(VxPropID_HDRActiveRange, VxPropValue(8.0f));
  c1.SetOverrideHdrEnvelope(true);
  EXPECT_FLOAT_EQ(8.0f, Walk(s).HDRActiveRange());
}

TEST_F(ParameterEval, RandomOffsetsAreDrawnOncePerRecordGiven) {
  ASSERT_EQ(VX_Success, s.SetVxProp(VxPropID_Volume, -1.0f, -6.0f, -6.0f));  // an empty range: always its minimum
  ASSERT_EQ(VX_Success, c1.SetVxProp(VxPropID_Pitch, 0.0f, 100.0f, 300.0f));
  VxPBIModValues mods;
  VxMutedMap m;
  Walk(s, VxRTPCKey(), m, nullptr, nullptr, &mods);
  EXPECT_FLOAT_EQ(-6.0f, mods.fVolume);
  EXPECT_GE(mods.fPitch, 100.0f);
  EXPECT_LE(mods.fPitch, 300.0f);
  const VxPBIModValues first = mods;
  Walk(s, VxRTPCKey(), m);  // a second walk without the record leaves it as drawn
  EXPECT_EQ(first.fPitch, mods.fPitch);
}

TEST_F(ParameterEval, ATargetRegistersWhereThePropertiesAreDriven) {
  // C1 overrides the user sends and drives send 0; C2 (top) drives send 0 too; every node and
  // bus drives the volume; both busses drive the bus volume.
  c1.SetOverrideBits(PropertyBitArray::UserAuxProps().Bits(), true);
  for (PlayNode* n : {&s, &c1, &c2}) {
    if (!n->HasRTPC(VxPropID_Volume)) {
      ASSERT_EQ(VX_Success, n->AddRtpcCurve(CurveOn(4, VxPropID_Volume, kParam), MinusX()));
    }
  }
  ASSERT_EQ(VX_Success, c1.AddRtpcCurve(CurveOn(5, VxPropID_UserAuxSendVolume0, kParam), MinusX()));
  ASSERT_EQ(VX_Success, c2.AddRtpcCurve(CurveOn(6, VxPropID_UserAuxSendVolume0, kParam), MinusX()));
  for (CVxBus* b : {b1.p, b2.p}) {
    if (!b->HasRTPC(VxPropID_Volume)) {
      ASSERT_EQ(VX_Success, b->AddRtpcCurve(CurveOn(7, VxPropID_Volume, kParam), MinusX()));
    }
  }
  // B1 does not mix (its bus volume is driven by an override, not a curve); B2 is the top bus.
  ASSERT_TRUE(b1->EnableGeneralParam(VxPropID_BusVolume));
  ASSERT_EQ(VX_Success, b2->AddRtpcCurve(CurveOn(8, VxPropID_BusVolume, kParam), MinusX()));
  ASSERT_FALSE(b1->IsMixingBus());
  RecordingTarget t;
  t.RegisterParamTarget(&s);
  auto has = [&t](CVxParameterNodeBase& n, VxUInt32 prop) {
    const CVxParamTargetRegistration* r = n.FindParamTarget(&t);
    return r && r->params.IsSet(prop);
  };
  EXPECT_TRUE(has(c1, VxPropID_UserAuxSendVolume0));
  EXPECT_FALSE(has(c2, VxPropID_UserAuxSendVolume0));  // decided below
  for (CVxParameterNodeBase* n : {(CVxParameterNodeBase*)&s, (CVxParameterNodeBase*)&c1, (CVxParameterNodeBase*)&c2,
                                  (CVxParameterNodeBase*)b1.p, (CVxParameterNodeBase*)b2.p})
    EXPECT_TRUE(has(*n, VxPropID_Volume)) << n->ID();
  EXPECT_TRUE(has(*b1.p, VxPropID_BusVolume));
  EXPECT_FALSE(has(*b2.p, VxPropID_BusVolume));  // the first mixing bus and above
  EXPECT_EQ(5, t.m_iRegCount);
  // The sound goes: every target rooted in it leaves every node and bus; one rooted above stays.
  RecordingTarget other, above;
  other.RegisterParamTarget(&s);
  above.RegisterParamTarget(&c1);
  const VxInt32 iAbove = above.m_iRegCount;
  ASSERT_GT(iAbove, 0);
  s.UnregisterAllParameterTargets();
  EXPECT_EQ(0, t.m_iRegCount);
  EXPECT_EQ(0, other.m_iRegCount);
  EXPECT_EQ(iAbove, above.m_iRegCount);
  EXPECT_EQ(nullptr, c1.FindParamTarget(&t));
  above.UnregisterAllParamTarget();
}

TEST_F(ParameterEval, RemovingTheLastDrivenCurveFreesTheDynamicBlock) {
  PlayNode n(50);
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(1, VxPropID_Pitch, kParam), MinusX()));
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(2, VxPropID_Pitch, kParam), MinusX()));
  RecordingTarget t;
  t.RegisterParamTarget(&n);
  EXPECT_EQ(1u, n.NumParamTargets());
  ASSERT_NE(nullptr, n.GetParamTargets());
  EXPECT_EQ(1u, n.GetParamTargets()->Length());
  n.RemoveRtpcCurve(1);
  EXPECT_TRUE(n.HasRTPC(VxPropID_Pitch));  // the other curve still drives it
  EXPECT_NE(nullptr, n.DynamicParams());
  n.RemoveRtpcCurve(2);
  EXPECT_FALSE(n.HasRTPC(VxPropID_Pitch));
  EXPECT_EQ(nullptr, n.DynamicParams());
  EXPECT_EQ(nullptr, n.GetParamTargets());
  EXPECT_EQ(0, t.m_iRegCount);
}

TEST_F(ParameterEval, PropertiesAbove63KeepTheirOwnBits) {
  // 66 and 2 share "ID modulo 64": each keeps its own bit in the node's sets and the targets' masks.
  PlayNode n(60);
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(1, VxPropID_TrimInTime, kParam), Identity()));
  EXPECT_TRUE(n.HasRTPC(VxPropID_TrimInTime));
  EXPECT_FALSE(n.HasRTPC(VxPropID_LPF));
  VxReal32 f = 0.0f;
  n.GetPropAndRTPCAndStateAdd(f, VxPropID_TrimInTime, VxRTPCKey());
  EXPECT_FLOAT_EQ(5.0f, f);  // the curve on 66 counts
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(2, VxPropID_LPF, kParam), Identity()));
  RecordingTarget trim(VxRTPCKey(), VxParamBitArray::Single(VxPropID_TrimInTime));
  RecordingTarget lpf(VxRTPCKey(), VxParamBitArray::Single(VxPropID_LPF));
  n.RegisterOnThisNode(&trim, VxParamBitArray::Single(VxPropID_TrimInTime));
  n.RegisterOnThisNode(&lpf, VxParamBitArray::Single(VxPropID_LPF));
  n.PushParamUpdate(VxPropID_TrimInTime, nullptr, true, 30.0f, 30.0f);
  ASSERT_EQ(1u, trim.pushes.size());
  EXPECT_EQ(VxPropID_TrimInTime, trim.pushes[0].prop);
  EXPECT_TRUE(lpf.pushes.empty());
  // The game parameter reaches each target through its own curve only.
  trim.pushes.clear();
  SetParam(kParam, 7.0f);
  ASSERT_EQ(1u, trim.pushes.size());
  EXPECT_EQ(VxPropID_TrimInTime, trim.pushes[0].prop);
  ASSERT_EQ(1u, lpf.pushes.size());
  EXPECT_EQ(VxPropID_LPF, lpf.pushes[0].prop);
  n.UnregisterOnThisNode(&trim);
  n.UnregisterOnThisNode(&lpf);
}

// A sound's voice walks like any playable node's: the sound, its parents, then the bus chain of
// the lowest node with an output bus, once.
TEST_F(ParameterEval, ASoundsWalkReachesTheBusChainOfItsLowestRoutedNode) {
  CVxSound* pSound = CVxSound::Create(11);
  ASSERT_NE(nullptr, pSound);
  pSound->Props().SetVxProp(VxPropID_Volume, VxPropValue(-1.5f));
  pSound->SetParent(&c1);
  // Through C2's bus B1 (its curve adds -5) and B2.
  const float fParents = -2.0f - 3.0f;
  EXPECT_FLOAT_EQ(-1.5f + fParents + (-0.5f - 5.0f) - 0.25f, Walk(*pSound).Volume());
  // Its own output bus replaces the chain of the nodes above.
  BusRef own(300);
  own->Props().SetVxProp(VxPropID_Volume, VxPropValue(-0.125f));
  pSound->SetParentBus(own.p);
  const VxSoundParams p = Walk(*pSound);
  EXPECT_FLOAT_EQ(-1.5f + fParents - 0.125f, p.Volume());
  EXPECT_TRUE(p.flags & VxSoundParams::Flag_OutputBusServiced);
  pSound->SetParentBus(nullptr);
  pSound->SetParent(nullptr);
  pSound->Release();
}

// A voice's modulators are started along the walk's order: the sound, its parents, then the bus
// chain of the first routed node; without the bus check the busses are left out.
TEST_F(ParameterEval, ModulatorsAreTriggeredAlongTheWalk) {
  CVxModulatorMgr mgr;
  g_pModulatorMgr = &mgr;
  ASSERT_EQ(VX_Success, s.AddRtpcCurve(CurveOn(21, VxPropID_Pitch, 77, VxGameSyncType_Modulator), MinusX()));
  ASSERT_EQ(VX_Success, c2.AddRtpcCurve(CurveOn(22, VxPropID_Pitch, 78, VxGameSyncType_Modulator), MinusX()));
  ASSERT_EQ(VX_Success, b1->AddRtpcCurve(CurveOn(23, VxPropID_Pitch, 79, VxGameSyncType_Modulator), MinusX()));
  VxModulatorTriggerParams params;
  s.TriggerModulators(params, nullptr, nullptr, true);
  EXPECT_EQ(3u, mgr.GetProviderTriggerCount());
  EXPECT_EQ(b1.p, mgr.GetLastProviderNode());
  EXPECT_EQ(79u, mgr.GetLastModulatorID());
  s.TriggerModulators(params, nullptr, nullptr, false);
  EXPECT_EQ(5u, mgr.GetProviderTriggerCount());
  EXPECT_EQ(&c2, mgr.GetLastProviderNode());
  g_pModulatorMgr = nullptr;
}

}  // namespace
