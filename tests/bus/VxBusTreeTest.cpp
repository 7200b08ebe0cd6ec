// The bus tree: which busses mix, how children attach (and which attachments are refused), the
// order in which children are visited, where property notifications go, the parameters that a
// chain of busses hands to voices and to bus instances, and the bus contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bus/VxAuxBus.h"
#include "bus/VxBusCtx.h"
#include "bus/VxMixBusCtx.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "memory/VxMemoryMgr.h"
#include "vxbank/VxbBytes.h"
#include "tests/bus/BusTestSupport.h"

using bustest::BusEngineTest;

namespace {

std::vector<VxUniqueID> g_visits;

// A node routed to a bus: it logs the actions and notifications it receives, and can leave its
// bus (or make another child leave) while it handles an action. Its storage is the test's.
class RoutedNode : public CVxParameterNodeBase {
 public:
  explicit RoutedNode(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams& in_rParams) override {
    g_visits.push_back(ID());
    EXPECT_TRUE(in_rParams.bIsFromBus);
    for (CVxParameterNodeBase* p : leaveOnAction)
      if (p->ParentBus()) static_cast<CVxBus*>(p->ParentBus())->RemoveChild(p);
  }
  void ParamNotification(NotifParams& in_rParams) override { notified.push_back(in_rParams.eType); }
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem&, bool) override { ratios.push_back(in_fRatio); }
  bool IsActiveOrPlaying() const override { return active; }
  void RecalcNotification(bool, bool) override { ++recalcs; }
  void PlayToEnd(CVxRegisteredObj*, CVxParameterNodeBase*, VxPlayingID) override { g_visits.push_back(ID()); }
  VXRESULT PrepareData() override {
    g_visits.push_back(ID());
    return VX_Success;
  }
  void UnPrepareData() override { g_visits.push_back(1000 + ID()); }
  bool active = true;
  int recalcs = 0;
  std::vector<CVxParameterNodeBase*> leaveOnAction;
  std::vector<VxUInt32> notified;
  std::vector<VxReal32> ratios;

 protected:
  void DestroyIndexable() override {}
};

// A bus that logs its actions (and can make siblings leave while it handles one).
class LoggingBus : public CVxBus {
 public:
  static LoggingBus* Make(VxUniqueID in_id) { return VxNew(VxMemID_Structure, LoggingBus(in_id)); }
  void ExecuteAction(ActionParams& in_rParams) override {
    g_visits.push_back(ID());
    for (CVxParameterNodeBase* p : leaveOnAction)
      if (p->ParentBus()) static_cast<CVxBus*>(p->ParentBus())->RemoveChild(p);
    CVxBus::ExecuteAction(in_rParams);
  }
  std::vector<CVxParameterNodeBase*> leaveOnAction;

 protected:
  void PlayToEnd(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, VxPlayingID in_playingID) override {
    g_visits.push_back(ID());
    CVxBus::PlayToEnd(in_pGameObj, in_pNode, in_playingID);
  }
  VXRESULT PrepareData() override {
    g_visits.push_back(ID());
    return VX_Success;
  }
  explicit LoggingBus(VxUniqueID in_id) : CVxBus(in_id) { Init(); }
};

class BusTree : public BusEngineTest {
 protected:
  LoggingBus* LBus(VxUniqueID in_id, CVxBus* in_pParent) {
    LoggingBus* p = LoggingBus::Make(in_id);
    EXPECT_TRUE(vxtest::AddToIndex(g_pIndex->GetBusses(), p));
    EXPECT_EQ(VX_Success, in_pParent->AddChildByPtr(p));
    m_owned.push_back(p);
    return p;
  }
  void Run(CVxBus* in_pBus) {
    g_visits.clear();
    ActionParams params;
    in_pBus->ExecuteAction(params);
  }
};

TEST_F(BusTree, ChildrenAreIteratedByIdAndActionsWalkBackwards) {
  CVxBus* pTop = Bus(1);
  RoutedNode n30(30), n10(10);
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&n30));
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&n10));
  LoggingBus* b20 = LBus(20, pTop);
  LoggingBus* b5 = LBus(5, pTop);
  std::vector<VxUniqueID> order;
  for (CVxBus::ChildrenIterator it = pTop->Begin(); !it.End(); ++it) order.push_back((*it)->ID());
  EXPECT_EQ((std::vector<VxUniqueID>{10, 30, 5, 20}), order);
  EXPECT_EQ(4u, pTop->Children());

  Run(pTop);  // an idle bus passes nothing on
  EXPECT_TRUE(g_visits.empty());
  ASSERT_TRUE(pTop->IncrementActivityCount());
  Run(pTop);
  EXPECT_EQ((std::vector<VxUniqueID>{30, 10, 20, 5}), g_visits);
  // The child busses are idle: they pass nothing further down.
  (void)b20;
  (void)b5;
  pTop->DecrementActivityCount();
}

TEST_F(BusTree, PlayToEndReachesEveryChildAndPreparationTheRoutedOnes) {
  CVxBus* pTop = Bus(1);
  RoutedNode n30(30), n10(10);
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&n30));
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&n10));
  LBus(20, pTop);
  LBus(5, pTop);
  g_visits.clear();
  pTop->PlayToEnd(nullptr, pTop, 0);  // idle or not: every child, in the children's order
  EXPECT_EQ((std::vector<VxUniqueID>{10, 30, 5, 20}), g_visits);
  g_visits.clear();
  EXPECT_EQ(VX_Success, pTop->PrepareData());  // the parent layer's children: the routed ones
  pTop->UnPrepareData();
  EXPECT_EQ((std::vector<VxUniqueID>{10, 30, 1010, 1030}), g_visits);
}

TEST_F(BusTree, ChildrenLeavingDuringAnActionAreNeitherSkippedNorRepeated) {
  struct Case {
    const char* name;
    int leaverIndex;                // which child acts (index in ascending ID order)
    std::vector<int> leaving;       // which children leave during its call
    std::vector<VxUniqueID> visits;
  } const cases[] = {
      {"the visited child leaves", 3, {3}, {40, 30, 20, 10}},
      {"an already visited one leaves", 2, {3}, {40, 30, 20, 10}},
      {"a lower one leaves", 3, {0}, {40, 30, 20}},
      {"the child and the next leave", 2, {2, 1}, {40, 30, 10}},
      {"all leave", 3, {0, 1, 2, 3}, {40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVxBus* pBus = CVxBus::Create(7);
    ASSERT_TRUE(vxtest::AddToIndex(g_pIndex->GetBusses(), pBus));
    ASSERT_TRUE(pBus->IncrementActivityCount());
    RoutedNode a(10), b(20), d(30), e(40);
    RoutedNode* nodes[] = {&a, &b, &d, &e};
    for (RoutedNode* p : nodes) ASSERT_EQ(VX_Success, pBus->AddChildByPtr(p));
    for (int i : c.leaving) nodes[c.leaverIndex]->leaveOnAction.push_back(nodes[i]);
    Run(pBus);
    EXPECT_EQ(c.visits, g_visits);
    pBus->DecrementActivityCount();
    for (RoutedNode* p : nodes) pBus->RemoveChild(p);
    pBus->Release();
  }
  // The same among child busses, by their own walk.
  CVxBus* pTop = Bus(1);
  ASSERT_TRUE(pTop->IncrementActivityCount());
  LoggingBus* b1 = LBus(101, pTop);
  LoggingBus* b2 = LBus(102, pTop);
  LoggingBus* b3 = LBus(103, pTop);
  b3->leaveOnAction = {b3, b2};
  Run(pTop);
  EXPECT_EQ((std::vector<VxUniqueID>{103, 101}), g_visits);
  (void)b1;
  pTop->DecrementActivityCount();
}

TEST_F(BusTree, AttachingRefusesParentsLoopsAndDuplicates) {
  CVxBus* pA = Bus(1);
  CVxBus* pB = Bus(2, pA);
  CVxBus* pC = Bus(3, pB);
  CVxBus* pOther = Bus(4);
  // The checks of a new child, one by one.
  EXPECT_EQ(VX_ChildAlreadyHasAParent, pOther->CanAddChild(pC));
  EXPECT_EQ(VX_CannotAddItselfAsAChild, pA->CanAddChild(pA));
  // A bus above this one would close a loop: C -> B -> A -> C.
  pA->RemoveChild(pB);
  EXPECT_EQ(nullptr, pB->ParentBus());
  EXPECT_EQ(VX_CannotAddItselfAsAChild, pC->CanAddChild(pB));
  EXPECT_EQ(VX_CannotAddItselfAsAChild, pC->AddChildByPtr(pB));
  EXPECT_EQ(nullptr, pB->ParentBus());
  EXPECT_EQ(VX_CannotAddItselfAsAChild, pC->AddChildByPtr(pC));
  ASSERT_EQ(VX_Success, pA->AddChildByPtr(pB));
  // The whole chain up from C now ends at A (a loop would never end).
  int steps = 0;
  for (CVxParameterNodeBase* p = pC; p && steps < 10; p = p->ParentBus()) ++steps;
  EXPECT_EQ(3, steps);
  // Attaching a child of another bus moves it; attaching it again to its bus changes nothing.
  ASSERT_EQ(VX_Success, pOther->AddChildByPtr(pC));
  EXPECT_EQ(pOther, pC->ParentBus());
  EXPECT_EQ(0u, pB->Children());
  EXPECT_EQ(VX_Success, pOther->AddChildByPtr(pC));
  EXPECT_EQ(1u, pOther->Children());
  // A child already listed but without its link back counts as connected.
  RoutedNode n(50);
  ASSERT_EQ(VX_Success, pA->AddChildByPtr(&n));
  n.SetParentBus(nullptr);
  EXPECT_EQ(VX_AlreadyConnected, pA->CanAddChild(&n));
  n.SetParentBus(pA);
  // Detaching from a bus that is not its bus changes nothing.
  pB->RemoveChild(&n);
  EXPECT_EQ(pA, n.ParentBus());
}

TEST_F(BusTree, EachAttachedChildHoldsOneReferenceOnItsBus) {
  CVxBus* pTop = Bus(1);
  const VxInt32 before = pTop->GetRefCount();
  {
    RoutedNode a(10);
    ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&a));
    CVxBus* pChild = CVxBus::Create(2);
    ASSERT_TRUE(vxtest::AddToIndex(g_pIndex->GetBusses(), pChild));
    ASSERT_EQ(VX_Success, pTop->AddChildByPtr(pChild));
    EXPECT_EQ(before + 2, pTop->GetRefCount());
    pChild->Release();  // destroyed: it leaves its bus
    EXPECT_EQ(before + 1, pTop->GetRefCount());
    EXPECT_EQ(1u, pTop->Children());
  }  // the routed node goes too
  EXPECT_EQ(before, pTop->GetRefCount());
  EXPECT_EQ(0u, pTop->Children());
}

TEST_F(BusTree, MixingDecisionFollowsItsElevenRules) {
  struct Case {
    const char* name;
    void (*apply)(CVxBus*);
    bool aux;
  } const cases[] = {
      {"an effect", [](CVxBus* b) { b->EffectSlots().SetFX(0, 77, true, SharedSetOverride_Bank); }, false},
      {"an auxiliary bus", [](CVxBus*) {}, true},
      {"a fixed configuration", [](CVxBus* b) { b->ChannelConfig(VxChannelConfig(2, 0x3)); }, false},
      {"configuration type 14",
       [](CVxBus* b) {
         VxChannelConfig c;
         c.eConfigType = 14;
         b->ChannelConfig(c);
       },
       false},
      {"configuration type 15",
       [](CVxBus* b) {
         VxChannelConfig c;
         c.eConfigType = 15;
         b->ChannelConfig(c);
       },
       false},
      {"listener-relative routing", [](CVxBus* b) { b->SetListenerRelativeRouting(true); }, false},
      {"a speaker-panning type", [](CVxBus* b) { b->SetNodeFlag(1u << 20, true); }, false},
      {"top-level", [](CVxBus* b) { static_cast<CVxBus*>(b->ParentBus())->RemoveChild(b); }, false},
      {"HDR", [](CVxBus* b) { b->SetHdrBus(true); }, false},
      {"game-defined sends", [](CVxBus* b) { b->SetNodeFlag(CVxParameterNodeBase::Flag_UseGameAuxSends, true); }, false},
  };
  CVxBus* pTop = Bus(1);
  EXPECT_TRUE(pTop->IsMixingBus());
  VxUniqueID id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVxBus* pBus = Bus(++id, pTop, c.aux);
    EXPECT_EQ(c.aux, pBus->IsMixingBus());
    c.apply(pBus);
    EXPECT_TRUE(pBus->IsMixingBus());
  }
  // User sends: a bus whose record gives one.
  {
    CVxBus* pBus = Bus(++id, pTop);
    vxbank::ByteWriter w;
    w.u8(8).u32(555).u32(0).u32(0).u32(0).u32(0);  // flags: four user sends follow; reflections
    const vxbank::Bytes b = w.bytes();
    VX::VxBankCursor cur(b.data(), (VxUInt32)b.size());
    ASSERT_EQ(VX_Success, pBus->SetAuxParams(cur));
    EXPECT_TRUE(pBus->IsMixingBus());
  }
  // An RTPC curve on each of the four properties; a curve elsewhere leaves it a control bus.
  for (VxUInt32 prop : {(VxUInt32)VxPropID_Volume, (VxUInt32)VxPropID_BusVolume, (VxUInt32)VxPropID_OutputBusVolume,
                        (VxUInt32)VxPropID_OutputBusLPF, (VxUInt32)VxPropID_OutputBusHPF}) {
    SCOPED_TRACE(prop);
    CVxBus* pBus = Bus(++id, pTop);
    VxRtpcCurveParams params;
    params.syncID = 9;
    params.paramID = prop;
    params.curveID = 60 + prop;
    params.numPoints = 2;
    const VxRTPCGraphPoint pts[2] = {{0.f, 0.f, 4}, {1.f, 1.f, 4}};
    ASSERT_EQ(VX_Success, pBus->AddRtpcCurve(params, pts));
    EXPECT_EQ(prop != VxPropID_Volume, pBus->IsMixingBus());
  }
}

TEST_F(BusTree, ABusVolumeCurveOnAnActiveBusAsksForAFullReevaluation) {
  CVxBus* pTop = Bus(1);
  CVxBus* pBus = Bus(2, pTop);
  ASSERT_TRUE(pBus->IncrementActivityCount());
  Tick();  // the frame handles what was asked so far
  ASSERT_EQ(CVxLEngine::GraphState_None, CVxLEngine::GetGraphState());
  VxRtpcCurveParams params;
  params.syncID = 9;
  params.paramID = VxPropID_BusVolume;
  params.curveID = 61;
  params.numPoints = 2;
  const VxRTPCGraphPoint pts[2] = {{0.f, 0.f, 4}, {1.f, 1.f, 4}};
  ASSERT_EQ(VX_Success, pBus->AddRtpcCurve(params, pts));
  EXPECT_TRUE(pBus->IsMixingBus());
  EXPECT_EQ(CVxLEngine::GraphState_DestroyAll, CVxLEngine::GetGraphState());
  // Removing it makes the bus a control bus again: another re-evaluation.
  Tick();
  ASSERT_EQ(CVxLEngine::GraphState_None, CVxLEngine::GetGraphState());
  pBus->RemoveRtpcCurve(61);
  EXPECT_FALSE(pBus->IsMixingBus());
  EXPECT_EQ(CVxLEngine::GraphState_DestroyAll, CVxLEngine::GetGraphState());
  pBus->DecrementActivityCount();
}

TEST_F(BusTree, NotificationsGoDownOrToTheLowerEngineByProperty) {
  CVxBus* pTop = Bus(1);             // mixing (top-level)
  CVxBus* pOtherTop = Bus(2);
  CVxBus* pControl = Bus(3, pOtherTop);  // non-mixing
  RoutedNode a(10), b(11);
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&a));
  ASSERT_EQ(VX_Success, pControl->AddChildByPtr(&b));
  ASSERT_TRUE(pTop->IncrementActivityCount());
  ASSERT_TRUE(pControl->IncrementActivityCount());
  const VxUInt32 uLower = CVxLEngine::NumBusParamNotifications();
  for (VxUInt32 prop : {13u, 0u, 4u, 27u, 29u, 12u}) {
    NotifParams n;
    n.eType = prop;
    pTop->ParamNotification(n);
    EXPECT_TRUE(n.bIsFromBus);
    NotifParams m;
    m.eType = prop;
    pControl->ParamNotification(m);
  }
  // Mixing bus: volume reaches its children; 13, 4 and 12 go to the lower engine; HDR marks only.
  EXPECT_EQ((std::vector<VxUInt32>{0}), a.notified);
  EXPECT_EQ(uLower + 3, CVxLEngine::NumBusParamNotifications());
  // Non-mixing bus: 13, 0 and 4 reach the children; the rest is dropped.
  EXPECT_EQ((std::vector<VxUInt32>{13, 0, 4}), b.notified);
  // HDR properties set the dirty flags, read once.
  VxReal32 f1, f2;
  bool bMode;
  EXPECT_TRUE(pTop->GetHdrGainComputer(f1, f2));
  EXPECT_FALSE(pTop->GetHdrGainComputer(f1, f2));
  EXPECT_TRUE(pTop->GetHdrBallistics(f1, bMode));
  EXPECT_FALSE(pTop->GetHdrBallistics(f1, bMode));
  NotifParams hdr;
  hdr.eType = 28;
  pTop->ParamNotification(hdr);
  EXPECT_TRUE(pTop->GetHdrGainComputer(f1, f2));
  EXPECT_FALSE(pTop->GetHdrBallistics(f1, bMode));
  pTop->DecrementActivityCount();
  pControl->DecrementActivityCount();
}

TEST_F(BusTree, RecalculationsAndEditsMarkTheHdrFlagsAndReachActiveChildren) {
  CVxBus* pTop = Bus(1);                 // mixing
  CVxBus* pOtherTop = Bus(2);
  CVxBus* pControl = Bus(3, pOtherTop);  // non-mixing
  RoutedNode active(10), idle(11);
  idle.active = false;
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&active));
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(&idle));
  VxReal32 f1, f2;
  bool bMode;
  pTop->GetHdrGainComputer(f1, f2);
  pTop->GetHdrBallistics(f1, bMode);
  pControl->GetHdrBallistics(f1, bMode);
  const VxUInt32 uResets = CVxLEngine::NumBusVolumeResets();
  pTop->RecalcNotification(false, false);
  // A mixing bus: ballistics only, and its volume reset in the lower engine.
  EXPECT_TRUE(pTop->GetHdrBallistics(f1, bMode));
  EXPECT_FALSE(pTop->GetHdrGainComputer(f1, f2));
  EXPECT_EQ(uResets + 1, CVxLEngine::NumBusVolumeResets());
  EXPECT_EQ(1, active.recalcs);
  EXPECT_EQ(0, idle.recalcs);
  pControl->RecalcNotification(false, false);
  EXPECT_FALSE(pControl->GetHdrBallistics(f1, bMode));
  EXPECT_EQ(uResets + 1, CVxLEngine::NumBusVolumeResets());
  // Edits of HDR properties mark the matching flag.
  struct Case {
    std::vector<VxUInt32> props;
    bool gain, ballistics;
  };
  for (const Case& c : {Case{{27}, true, false}, Case{{28}, true, false}, Case{{29}, false, true}, Case{{4}, false, false},
                        Case{{4, 29, 27}, true, true}}) {
    if (c.props.size() == 1) {
      pTop->NotifyParamChanged(true, c.props[0]);
    } else {
      VxParamBitArray bits;
      for (VxUInt32 p : c.props) bits.Set(p, true);
      pTop->NotifyParamsChanged(true, bits);
    }
    EXPECT_EQ(c.gain, pTop->GetHdrGainComputer(f1, f2)) << c.props[0];
    EXPECT_EQ(c.ballistics, pTop->GetHdrBallistics(f1, bMode)) << c.props[0];
  }
}

TEST_F(BusTree, WindowTopIsClampedToItsBounds) {
  CVxBus* pTop = Bus(1);
  for (auto c : {std::make_pair(-3.f, 0.f), std::make_pair(250.f, 200.f), std::make_pair(80.f, 80.f)}) {
    VxReal32 v = c.first;
    pTop->ClampWindowTop(v);
    EXPECT_EQ(c.second, v);
  }
}

// ---- Parameters of a chain: S (-3) -> N1 -> N2 -> M ------------------------------------------

class BusVolumes : public BusEngineTest {
 protected:
  void SetUp() override {
    BusEngineTest::SetUp();
    M = Bus(1);
    N2 = Bus(2, M);
    N1 = Bus(3, N2);
    Set(M, VxPropID_Volume, -4.f);
    Set(M, VxPropID_MakeUpGain, 1.f);
    Set(M, VxPropID_BusVolume, -5.f);
    Set(N2, VxPropID_BusVolume, -3.f);
    Set(N2, VxPropID_OutputBusVolume, -2.f);
    Set(N1, VxPropID_Volume, -2.f);
    Set(N1, VxPropID_MakeUpGain, 3.f);
    Set(N1, VxPropID_BusVolume, -6.f);
    Set(N1, VxPropID_OutputBusVolume, -1.f);
  }
  static void Set(CVxBus* in_pBus, VxUInt32 in_id, VxReal32 in_f) { ASSERT_EQ(VX_Success, in_pBus->Props().SetVxProp(in_id, VxPropValue(in_f))); }
  CVxBus *M = nullptr, *N2 = nullptr, *N1 = nullptr;
};

TEST_F(BusVolumes, AVoiceCollectsVolumeAndMakeUpUpTheChain) {
  ASSERT_FALSE(N1->IsMixingBus());
  ASSERT_FALSE(N2->IsMixingBus());
  ASSERT_TRUE(M->IsMixingBus());
  VxSoundParams p;
  p.wanted.EnableDefaultProps();
  p.wanted.SetBit(VxPropID_BusVolume);
  p.AddToVolume(-3.f);  // the sound's own
  VxMutedMap muted;
  ASSERT_EQ(VX_Success, N1->GetAudioParameters(p, muted, VxRTPCKey()));
  EXPECT_NEAR(-9.f, p.Volume(), 1e-5);
  EXPECT_NEAR(4.f, p.MakeUpGain(), 1e-5);
  EXPECT_NEAR(-6.f, p.BusVolume(), 1e-5);  // only the first bus on the way gives its bus volume
  // A stop node ends the walk there.
  VxSoundParams q;
  q.wanted.EnableDefaultProps();
  ASSERT_EQ(VX_Success, N1->GetAudioParameters(q, muted, VxRTPCKey(), M));
  EXPECT_NEAR(-2.f, q.Volume(), 1e-5);
}

TEST_F(BusVolumes, ControlBussesFoldIntoTheOutputBusVolume) {
  VxSoundParams p;
  N1->GetNonMixingBusParameters(p, VxRTPCKey());
  // -6 (its bus volume) - 1 (its output bus) - 3 - 2 (N2's); M mixes and adds nothing.
  EXPECT_NEAR(-12.f, p.OutputBusVolume(), 1e-5);
  EXPECT_EQ(0.f, p.BusVolume());
  EXPECT_EQ(0.f, p.Volume());
  // A mixing bus hands nothing to the voices beneath it this way.
  VxSoundParams m;
  M->GetNonMixingBusParameters(m, VxRTPCKey());
  EXPECT_EQ(0.f, m.OutputBusVolume());
}

TEST_F(BusVolumes, TheMixBusContextTakesTheBusVolume) {
  CVxMixBusCtx ctx(nullptr, M);
  ASSERT_EQ(VX_Success, ctx.Init());
  ctx.RefreshParameters();
  EXPECT_NEAR(-5.f, ctx.GetEffectiveParams().BusVolume(), 1e-5);
  EXPECT_NEAR(-5.f, ctx.GetEffectiveParams().Volume(), 1e-5);  // the bus volume, not the bus's Volume
  EXPECT_TRUE(ctx.ParamsValid());
  EXPECT_EQ(1u, M->GetActivityCount());
  ctx.Term(false);
  EXPECT_EQ(0u, M->GetActivityCount());
}

TEST_F(BusVolumes, ABusVolumeCurveMovesTheContextWithoutARefresh) {
  // M's bus volume follows game parameter 77 one to one (dB).
  VxRtpcCurveParams params;
  params.syncID = 77;
  params.accum = VxRtpcAccum_Additive;
  params.paramID = VxPropID_BusVolume;
  params.curveID = 5;
  params.numPoints = 2;
  const VxRTPCGraphPoint pts[2] = {{-100.f, -100.f, 4}, {100.f, 100.f, 4}};
  ASSERT_EQ(VX_Success, M->AddRtpcCurve(params, pts));
  CVxMixBusCtx ctx(nullptr, M);
  ASSERT_EQ(VX_Success, ctx.Init());
  ctx.RefreshParameters();
  const VxReal32 fBefore = ctx.GetEffectiveParams().Volume();
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(77, 3.f));
  Tick();
  EXPECT_TRUE(ctx.ParamsValid());
  EXPECT_NEAR(fBefore + 3.f, ctx.GetEffectiveParams().Volume(), 1e-4);
  // A full refresh gives the same.
  ctx.RefreshParameters();
  EXPECT_NEAR(fBefore + 3.f, ctx.GetEffectiveParams().Volume(), 1e-4);
  ctx.Term(false);
}

TEST_F(BusVolumes, BypassDeltasComeBackToTheirCount) {
  ASSERT_EQ(VX_Success, M->EffectSlots().SetFX(2, 77, true, SharedSetOverride_Bank));
  CVxMixBusCtx ctx(nullptr, M);
  ctx.RefreshParameters();
  EXPECT_EQ(0, ctx.GetFxBypass(2));
  VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, 1);
  const VxUInt32 slot2 = VxIndexedPropID(VxPropID_BypassFX, 2).UInt();
  ctx.UpdateTargetParam(src, slot2, slot2, 1.f, 1.f);
  EXPECT_EQ(1, ctx.GetFxBypass(2));
  EXPECT_EQ(0, ctx.GetFxBypass(0));
  ctx.UpdateTargetParam(src, slot2, slot2, 0.f, -1.f);
  EXPECT_EQ(0, ctx.GetFxBypass(2));
  ctx.UpdateTargetParam(src, VxPropID_BypassAllFX, VxPropID_BypassAllFX, 1.f, 1.f);
  EXPECT_EQ(1, ctx.GetFxBypassAll());
}

// ---- Contexts --------------------------------------------------------------------------------

class BusContexts : public BusEngineTest {
 protected:
  CVxRegisteredObj* Obj(VxGameObjectID in_id) {
    EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(in_id));
    Tick();
    return g_pRegistryMgr->GetObj(in_id);
  }
};

TEST_F(BusContexts, MovesKeepTheReferenceCounts) {
  CVxBus* pTop = Bus(1);
  CVxRegisteredObj* pA = Obj(100);
  CVxRegisteredObj* pB = Obj(101);
  ASSERT_TRUE(pA && pB);
  const VxInt32 a0 = pA->RefCount(), b0 = pB->RefCount();
  {
    VX::CVxBusCtx ctxA(pTop, pA);
    VX::CVxBusCtx ctxB(pTop, pB);
    EXPECT_EQ(a0 + 1, pA->RefCount());
    ctxB = std::move(ctxA);  // B's object is released, A's moves without a change
    EXPECT_EQ(b0, pB->RefCount());
    EXPECT_EQ(a0 + 1, pA->RefCount());
    EXPECT_FALSE(ctxA.HasBus());
    EXPECT_FALSE(ctxA.HasGameObject());
    EXPECT_EQ(0u, ctxA.DeviceID());
    VX::CVxBusCtx ctxC(std::move(ctxB));
    EXPECT_EQ(a0 + 1, pA->RefCount());
    EXPECT_EQ(100u, ctxC.GameObjectID());
    VX::CVxBusCtx copy(ctxC);  // a copy holds its own
    EXPECT_EQ(a0 + 2, pA->RefCount());
  }
  EXPECT_EQ(a0, pA->RefCount());
  EXPECT_EQ(b0, pB->RefCount());
  // Looking up an unregistered object gives the bus alone.
  VX::CVxBusCtx none = VX::CVxBusCtx::LookupGameObjectAndCreateBusCtx(pTop, 999);
  EXPECT_TRUE(none.HasBus());
  EXPECT_FALSE(none.HasGameObject());
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, VX::CVxBusCtx(pTop, nullptr).GameObjectID());
  EXPECT_EQ(0u, VX::CVxBusCtx::ForDevice(5).ID());
}

TEST_F(BusContexts, TheParentContextSkipsControlBusses) {
  CVxBus* pTop = Bus(1);
  CVxBus* pControl = Bus(2, pTop);
  CVxBus* pLeaf = Bus(3, pControl);
  CVxRegisteredObj* pObj = Obj(100);
  EXPECT_FALSE(VX::CVxBusCtx(pTop, pObj).FindParentCtx().HasBus());
  VX::CVxBusCtx parent = VX::CVxBusCtx(pLeaf, pObj).FindParentCtx();
  EXPECT_EQ(pTop, parent.GetBus());
  EXPECT_EQ(pObj, parent.GameObject());
  EXPECT_TRUE(parent.IsTopBusCtx());
  // Once the middle bus mixes, it is the parent.
  pControl->ChannelConfig(VxChannelConfig(2, 0x3));
  EXPECT_EQ(pControl, VX::CVxBusCtx(pLeaf, pObj).FindParentCtx().GetBus());
}

TEST_F(BusContexts, MonitoringSoloFollowsItsFormula) {
  struct Case {
    bool busSolo, busMute, objSolo, otherBusSolo, otherObjSolo;
    bool mute, solo;
  } const cases[] = {
      // An explicitly soloed object with no bus soloed anywhere solos the instance.
      {false, false, true, false, false, false, true},
      // ...but not while another bus is soloed.
      {false, false, true, true, false, false, false},
      // A soloed bus with no object soloed anywhere.
      {true, false, false, false, false, false, true},
      // A soloed bus while another object is soloed: not this instance.
      {true, false, false, false, true, false, false},
      // Bus and object both soloed.
      {true, false, true, false, false, false, true},
      // Nothing soloed, bus muted.
      {false, true, false, false, false, true, false},
  };
  CVxBus* pTop = Bus(1);
  CVxBus* pOther = Bus(2);
  CVxRegisteredObj* pObj = Obj(100);
  CVxRegisteredObj* pOtherObj = Obj(101);
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    pTop->MonitoringSolo(c.busSolo);
    pTop->MonitoringMute(c.busMute);
    pOther->MonitoringSolo(c.otherBusSolo);
    pObj->SoloGameObject(c.objSolo, false);
    pOtherObj->SoloGameObject(c.otherObjSolo, false);
    CVxMixBusCtx ctx(pObj, pTop);
    ctx.RefreshMonitoringMuteSolo();
    EXPECT_EQ(c.mute, ctx.IsMonitoringMute());
    EXPECT_EQ(c.solo, ctx.IsMonitoringSolo());
    ctx.ClearMonitoringMuteSolo(false);
    EXPECT_FALSE(ctx.IsMonitoringMute());
    pTop->MonitoringSolo(false);
    pTop->MonitoringMute(false);
    pOther->MonitoringSolo(false);
    pObj->SoloGameObject(false, false);
    pOtherObj->SoloGameObject(false, false);
  }
}

TEST_F(BusContexts, TheAuxListKeepsEachContextOnce) {
  CVxBus* pTop = Bus(1);
  CVxMixBusCtx a(nullptr, pTop), b(nullptr, pTop), c(nullptr, pTop);
  a.AddToAuxList();
  a.AddToAuxList();
  b.AddToAuxList();
  EXPECT_EQ(&b, CVxMixBusCtx::AuxListHead());
  EXPECT_EQ(&a, b.NextAux());
  EXPECT_EQ(nullptr, a.NextAux());
  b.RemoveFromAuxList();
  EXPECT_EQ(&a, CVxMixBusCtx::AuxListHead());
  EXPECT_FALSE(b.IsInAuxList());
  // A walk drops the contexts that no longer send, and walks again for heads added meanwhile.
  static CVxMixBusCtx* s_pAdd;
  static std::vector<CVxMixBusCtx*> s_seen;
  s_pAdd = &c;
  s_seen.clear();
  b.AddToAuxList();
  CVxMixBusCtx::ManageAuxRoutableBusses([](CVxMixBusCtx* p) -> bool {
    s_seen.push_back(p);
    if (s_pAdd) {
      s_pAdd->AddToAuxList();
      s_pAdd = nullptr;
    }
    return p == s_seen.front();  // only the first one seen keeps sending
  });
  EXPECT_TRUE(b.IsInAuxList());
  EXPECT_FALSE(a.IsInAuxList());
  EXPECT_TRUE(std::find(s_seen.begin(), s_seen.end(), &c) != s_seen.end());  // examined in the same analysis
  b.RemoveFromAuxList();
  c.RemoveFromAuxList();
  EXPECT_EQ(nullptr, CVxMixBusCtx::AuxListHead());
}

}  // namespace

namespace {

TEST_F(BusTree, EffectChangesAndPositioningReachTheLowerEngine) {
  CVxBus* pTop = Bus(1);
  CVxBus* pChild = Bus(2, pTop);
  const VxUInt32 uFx = CVxLEngine::NumBusFxUpdates();
  ASSERT_EQ(VX_Success, pChild->SetFX(1, 77, true, 0));
  pChild->BypassFX(1, true, nullptr, false);
  pChild->BypassAllFX(true, nullptr, false);
  EXPECT_EQ(uFx + 3, CVxLEngine::NumBusFxUpdates());
  const VxUInt32 uNotifs = CVxLEngine::NumBusParamNotifications();
  pTop->PositioningChangeNotification(0.5f, VxPropID_2DPanX, nullptr);  // a top bus has nothing to tell
  pChild->PositioningChangeNotification(0.5f, VxPropID_2DPanX, nullptr);
  EXPECT_EQ(uNotifs + 1, CVxLEngine::NumBusParamNotifications());
}

// The reset of every bypass of a bus reaches its instances as two updates, whatever its slots:
// bypass-all, then one re-read of every slot's bypass (where slot after slot was told).
TEST_F(BusTree, TheResetOfEveryBypassReachesTheLowerEngineAsOneRefresh) {
  CVxBus* pTop = Bus(1);
  CVxBus* pChild = Bus(2, pTop);
  for (VxUInt32 uSlot : {0u, 1u, 3u}) {
    ASSERT_EQ(VX_Success, pChild->SetFX(uSlot, 77, true, 0));
    pChild->BypassFX(uSlot, true, nullptr, false);
  }
  const VxUInt32 uFx = CVxLEngine::NumBusFxUpdates();
  pChild->ResetAllBypassFX(nullptr);
  EXPECT_EQ(uFx + 2, CVxLEngine::NumBusFxUpdates());
  for (VxUInt32 uSlot : {0u, 1u, 3u}) EXPECT_FALSE(pChild->GetBypassFX(uSlot, nullptr)) << uSlot;
  // Nothing left to reset: bypass-all alone is told again.
  pChild->ResetAllBypassFX(nullptr);
  EXPECT_EQ(uFx + 3, CVxLEngine::NumBusFxUpdates());
}

}  // namespace

namespace {

class BusMute : public BusEngineTest {};

TEST_F(BusMute, AMuteFadesTheBussRatioAndUnmuteAllBringsItBack) {
  CVxBus* pTop = Bus(1);
  ASSERT_EQ(VX_Success, pTop->AddChildByPtr(Bus(2)));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(100));
  Tick();
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(100);
  ASSERT_NE(nullptr, pObj);
  VxReal32 f = 1.f;
  // A mute for one game object changes nothing.
  pTop->Mute(pObj, VxCurveInterpolation_Linear, 0);
  EXPECT_FALSE(pTop->GetVxProp(VxPropID_MuteRatio, nullptr, f) && f != 1.f);
  // 100 ms, linear: the ratio falls over the frames (21.3 ms each) and reaches 0.
  pTop->Mute(nullptr, VxCurveInterpolation_Linear, 100);
  VxReal32 prev = 1.f;
  bool bBetween = false;
  for (int i = 0; i < 8; ++i) {
    Tick();
    ASSERT_TRUE(pTop->GetVxProp(VxPropID_MuteRatio, nullptr, f));
    EXPECT_LE(f, prev);
    bBetween = bBetween || (f > 0.f && f < 1.f);
    prev = f;
  }
  EXPECT_TRUE(bBetween);
  EXPECT_EQ(0.f, f);
  pTop->UnmuteAll(VxCurveInterpolation_Linear, 0);
  Tick();
  ASSERT_TRUE(pTop->GetVxProp(VxPropID_MuteRatio, nullptr, f));
  EXPECT_EQ(1.f, f);
  VX::SoundEngine::UnregisterGameObj(100);
  Tick();
}

}  // namespace

namespace {

class BusRunTimeValues : public BusEngineTest {};

TEST_F(BusRunTimeValues, AChangeReachesTheTargetsOnceAsTheDifferenceFromTheAuthoredValue) {
  CVxBus* pBus = Bus(1);
  ASSERT_EQ(VX_Success, pBus->Props().SetVxProp(VxPropID_BusVolume, VxPropValue(-3.f)));
  bustest::SummingTarget tgt(1ull << VxPropID_BusVolume | 1ull << VxPropID_Volume);
  tgt.RegisterParamTarget(pBus);
  struct Case {
    VxUInt32 meaning;
    VxReal32 value;
    VxReal32 delta;  // what the targets hear
    VxReal32 total;  // the bus volume a context then reads
  };
  for (const Case& c : {Case{VxValueMeaning_Absolute, -7.f, -4.f, -7.f}, Case{VxValueMeaning_Offset, 2.5f, 2.5f, -4.5f},
                        Case{VxValueMeaning_Absolute, -3.f, 1.5f, -3.f}}) {
    const int n0 = tgt.count[VxPropID_BusVolume];
    const VxReal32 s0 = tgt.sum[VxPropID_BusVolume];
    pBus->SetVxProp(VxPropID_BusVolume, nullptr, c.meaning, c.value, VxCurveInterpolation_Linear, 0);
    EXPECT_EQ(n0 + 1, tgt.count[VxPropID_BusVolume]) << c.value;
    EXPECT_NEAR(c.delta, tgt.sum[VxPropID_BusVolume] - s0, 1e-5f) << c.value;
    VxSoundParams p;
    pBus->GetMixingBusParameters(p, VxRTPCKey());
    EXPECT_NEAR(c.total, p.BusVolume(), 1e-5f) << c.value;
  }
  tgt.UnregisterAllParamTarget();
}

}  // namespace
