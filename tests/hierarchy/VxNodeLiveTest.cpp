// Live operations of a node: property edits told by property group (and logged as live edits),
// override setters that make voices recompute only on a change, tree queries along the output
// bus and the parents, requests run through ExecuteAction, media preparation by ID, metadata
// lists and their gathering along the bus chain, positioning setters and queries, and the music
// sync types asked up the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/VxFXDesc.h"
#include "bus/VxFxCustom.h"
#include "bus/VxFxShareSet.h"
#include "containers/VxSound.h"
#include "events/VxAction.h"
#include "events/VxURenderer.h"
#include "playback/VxBehavioralCtx.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/TestNode.h"
#include "monitor/VxDeltaMonitor.h"
#include "support/DeltaLogCapture.h"
#include "support/AssertRecorder.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;

namespace {

class LiveNode : public PlayNode {
 public:
  explicit LiveNode(VxUniqueID in_id = 0, VxNodeCategory in_eCat = VxNodeCategory_Sound) : PlayNode(in_id, in_eCat) {}
  void ParamNotification(NotifParams& in_p) override { notifs.push_back(in_p); }
  void RecalcNotification(bool, bool) override { ++recalcs; }
  void PropagatePositioningNotification(VxReal32 in_f, VxUInt32 in_id, CVxRegisteredObj*) override {
    positioning.push_back({in_id, in_f});
  }
  void InvalidatePositioning() override { ++invalidations; }
  void ResetRTPC() override { rtpc += 'r'; }
  void UpdateRTPC() override { rtpc += 'u'; }
  void ExecuteAction(ActionParams& in_p) override { actions.push_back(in_p); }
  VXRESULT PrepareData() override {
    ++prepared;
    return prepareResult;
  }
  void UnPrepareData() override { --prepared; }
  std::vector<NotifParams> notifs;
  std::vector<std::pair<VxUInt32, VxReal32>> positioning;
  std::vector<ActionParams> actions;
  std::string rtpc;
  int recalcs = 0, invalidations = 0, prepared = 0;
  VXRESULT prepareResult = VX_Success;
};

class NodeLive : public HierarchyFixture {
 protected:
  void TearDown() override {
    HierarchyFixture::TearDown();
  }
};

}  // namespace

TEST_F(NodeLive, PropertyEditsAreToldByGroupAndLoggedAsLiveEdits) {
  LiveNode top(1, VxNodeCategory_ActorMixer), n(2);
  n.SetParent(&top);
  n.SetPositioningInfoOverrideParent(true);
  vxtest::DeltaLogCapture log;
  struct Case {
    LiveNode* node;
    VxUInt32 id;
    VxReal32 value;
    bool bNotif;       // a property notification with the delta
    VxInt32 posCode;   // a positioning notification (-1: none)
    VxReal32 posValue;
    bool bRecalc;
    bool bLogged;
  };
  const Case cases[] = {
      {&n, VxPropID_Volume, -6.0f, true, -1, 0, false, true},
      {&top, 8, 0.5f, true, -1, 0, false, true},    // a send of the top node: it decides it
      {&n, 8, 0.5f, false, -1, 0, false, false},    // under a parent that decides it: no notice, no log
      {&n, VxPropID_2DPanX, 0.75f, false, VxPropID_2DPanX, 0.75f, false, true},  // the delta (from 0)
      {&n, VxPropID_CenterPercent, 40.0f, false, VxPropID_CenterPercent, 40.0f, false, true},  // the value
      {&n, VxPropID_Priority, 70.0f, false, -1, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    c.node->notifs.clear();
    c.node->positioning.clear();
    c.node->recalcs = 0;
    log.Records();
    ASSERT_EQ(VX_Success, c.node->SetVxProp(c.id, c.value, 0.0f, 0.0f));
    EXPECT_EQ(c.value, c.node->GetAuthoredProp(c.id).fValue);
    ASSERT_EQ(c.bNotif ? 1u : 0u, c.node->notifs.size());
    if (c.bNotif) {
      EXPECT_EQ(c.id, c.node->notifs[0].eType);
      EXPECT_EQ(c.value, c.node->notifs[0].fValue);
      EXPECT_EQ(c.value - g_VxPropDefault[c.id].fValue, c.node->notifs[0].fDelta);
    }
    ASSERT_EQ(c.posCode >= 0 ? 1u : 0u, c.node->positioning.size());
    if (c.posCode >= 0) {
      EXPECT_EQ((VxUInt32)c.posCode, c.node->positioning[0].first);
      EXPECT_FLOAT_EQ(c.posValue, c.node->positioning[0].second);
    }
    EXPECT_EQ(c.bRecalc ? 1 : 0, c.node->recalcs);
    EXPECT_EQ(c.bLogged ? 1u : 0u, log.Records().size());
    // The same value again changes nothing and tells nobody.
    const size_t uNotifs = c.node->notifs.size(), uPos = c.node->positioning.size();
    ASSERT_EQ(VX_Success, c.node->SetVxProp(c.id, c.value, 0.0f, 0.0f));
    EXPECT_EQ(uNotifs, c.node->notifs.size());
    EXPECT_EQ(uPos, c.node->positioning.size());
  }
  // A node that does not override positioning keeps its pans to itself.
  top.SetVxProp(VxPropID_2DPanY, 0.3f, 0.0f, 0.0f);
  EXPECT_TRUE(top.positioning.empty());
  // The playable node still keeps a randomizer range given with the value.
  ASSERT_EQ(VX_Success, n.SetVxProp(VxPropID_Pitch, 100.0f, -10.0f, 10.0f));
  ASSERT_NE(nullptr, n.Ranges().FindProp(VxPropID_Pitch));
}

TEST_F(NodeLive, OverrideSettersRecalcOnlyOnAChange) {
  LiveNode n(2);
  struct Step {
    const char* name;
    void (*apply)(LiveNode&);
    int recalcs;
  };
  const Step steps[] = {
      {"user sends on", [](LiveNode& x) { x.SetOverrideUserAuxSends(true); }, 1},
      {"user sends on again", [](LiveNode& x) { x.SetOverrideUserAuxSends(true); }, 0},
      {"game sends on", [](LiveNode& x) { x.SetOverrideGameAuxSends(true); }, 1},
      {"reflections on", [](LiveNode& x) { x.SetOverrideReflectionsAuxBus(true); }, 1},
      {"reflections off", [](LiveNode& x) { x.SetOverrideReflectionsAuxBus(false); }, 1},
      {"use game sends", [](LiveNode& x) { x.SetUseGameAuxSends(true); }, 1},
      {"use game sends again", [](LiveNode& x) { x.SetUseGameAuxSends(true); }, 0},
      {"send 2", [](LiveNode& x) { EXPECT_EQ(VX_Success, x.SetAuxBusSend(77, 2)); }, 1},
      {"send 2 again", [](LiveNode& x) { EXPECT_EQ(VX_Success, x.SetAuxBusSend(77, 2)); }, 0},
      {"send 4", [](LiveNode& x) { EXPECT_EQ(VX_InvalidParameter, x.SetAuxBusSend(77, 4)); }, 0},
      {"reflections bus", [](LiveNode& x) { x.SetReflectionsAuxBus(88); }, 1},
      {"reflections bus again", [](LiveNode& x) { x.SetReflectionsAuxBus(88); }, 0},
  };
  for (const Step& s : steps) {
    n.recalcs = 0;
    s.apply(n);
    EXPECT_EQ(s.recalcs, n.recalcs) << s.name;
  }
  EXPECT_TRUE(n.GetOverrideUserAuxSends());
  EXPECT_EQ((n.OverriddenParams() & CVxParameterNodeBase::kUserAuxBits), CVxParameterNodeBase::kUserAuxBits);
  EXPECT_TRUE(n.GetOverrideGameAuxSends());
  EXPECT_FALSE(n.GetOverrideReflectionsAuxBus());
  EXPECT_EQ(77u, n.GetAuxBusSend(2));
  EXPECT_EQ(0u, n.GetAuxBusSend(1));
  EXPECT_EQ(88u, n.GetReflectionsAuxBus());
  // The positioning override resets the voices' subscriptions, then registers them again.
  n.SetPositioningInfoOverrideParent(true);
  EXPECT_EQ("ru", n.rtpc);
  EXPECT_TRUE(n.PositioningInfoOverrideParent());
  // So does the priority override, after the voices recompute.
  n.recalcs = 0;
  n.SetPriorityOverrideParent(true);
  EXPECT_EQ(1, n.recalcs);
  EXPECT_EQ("ruru", n.rtpc);
  n.SetPriorityOverrideParent(true);
  EXPECT_EQ("ruru", n.rtpc);
}

TEST_F(NodeLive, TreeQueriesFollowTheOutputBusThenTheParents) {
  BusRef top(100), mid(101);
  mid->SetParentBus(top.p);
  LiveNode am(1, VxNodeCategory_ActorMixer), s(2);
  s.SetParent(&am);
  EXPECT_EQ(nullptr, s.GetControlBus());
  EXPECT_EQ(nullptr, s.GetMixingBus());
  am.SetParentBus(mid.p);
  EXPECT_EQ(mid.p, s.GetControlBus());  // the parent's
  EXPECT_EQ(top.p, s.GetMixingBus());   // the middle bus does not mix; the top one does
  s.SetParentBus(top.p);
  EXPECT_EQ(top.p, s.GetControlBus());  // its own first
  // HDR: this node, else its output bus, else its parent.
  EXPECT_FALSE(s.IsInHdrHierarchy());
  mid->SetHdrBus(true);
  EXPECT_FALSE(s.IsInHdrHierarchy());  // its own bus is not HDR
  EXPECT_TRUE(am.IsInHdrHierarchy());
  s.SetParentBus(nullptr);
  EXPECT_TRUE(s.IsInHdrHierarchy());  // through the parent now
  EXPECT_EQ(0u, (s.OverriddenParams() & CVxParameterNodeBase::kOutputBusBits));
  am.SetParentBus(nullptr);
  // Adding children by ID.
  EXPECT_EQ(VX_InvalidID, am.AddChild(0, false));
  EXPECT_EQ(VX_IDNotFound, am.AddChild(4242, false));
  EXPECT_EQ(VX_InvalidID, am.AddChild(VexloObjectIDext{0, true}));
  EXPECT_EQ(VX_IDNotFound, am.AddChild(VexloObjectIDext{4242, true}));
}

// A voice's monitoring state: solo and mute gathered up the parents until a mute, then along the
// control bus chain up to (not including) the first mixing bus.
TEST_F(NodeLive, MonitoringSoloAndMuteAreGatheredUpTheTreeAndTheControlBusses) {
  struct Reset {
    ~Reset() { CVxParameterNodeBase::ResetMonitoringMuteSolo(); }
  } reset;
  CVxParameterNodeBase::ResetMonitoringMuteSolo();
  BusRef top(110), mid(111);
  mid->SetParentBus(top.p);
  LiveNode top2(3, VxNodeCategory_ActorMixer), am(1, VxNodeCategory_ActorMixer), s(2);
  am.SetParent(&top2);
  s.SetParent(&am);
  am.SetParentBus(mid.p);
  auto Node = [&] {
    bool bSolo = false, bMute = false;
    s.GetMonitoringMuteSoloState(bSolo, bMute);
    return std::make_pair(bSolo, bMute);
  };
  auto Busses = [&] {
    bool bSolo = false, bMute = false;
    s.GetCtrlBusMonitoringMuteSoloState(bSolo, bMute);
    return std::make_pair(bSolo, bMute);
  };
  EXPECT_EQ(std::make_pair(false, false), Node());
  am.MonitoringSolo(true);
  EXPECT_EQ(std::make_pair(true, false), Node());
  top2.MonitoringMute(true);
  EXPECT_EQ(std::make_pair(true, true), Node());
  // A mute below ends the walk: the solo above is not read.
  am.MonitoringSolo(false);
  top2.MonitoringSolo(true);
  s.MonitoringMute(true);
  EXPECT_EQ(std::make_pair(false, true), Node());
  // The top bus mixes: its bits are never read; the middle one's are.
  top->MonitoringSolo(true);
  top->MonitoringMute(true);
  EXPECT_EQ(std::make_pair(false, false), Busses());
  mid->MonitoringSolo(true);
  EXPECT_EQ(std::make_pair(true, false), Busses());
  mid->MonitoringSolo(false);
  mid->MonitoringMute(true);
  EXPECT_EQ(std::make_pair(false, true), Busses());
  // The counters follow the bits, busses apart.
  EXPECT_EQ(2u, CVxParameterNodeBase::g_uMuteCount_bus);
  EXPECT_EQ(2u, CVxParameterNodeBase::g_uMuteCount);
  for (CVxParameterNodeBase* n : {(CVxParameterNodeBase*)&s, (CVxParameterNodeBase*)&am, (CVxParameterNodeBase*)&top2,
                                  (CVxParameterNodeBase*)mid.p, (CVxParameterNodeBase*)top.p}) {
    n->MonitoringSolo(false);
    n->MonitoringMute(false);
  }
  am.SetParentBus(nullptr);
}

TEST_F(NodeLive, RequestsRunThroughExecuteAction) {
  LiveNode n(2);
  CVxRegisteredObj obj(7);
  n.Stop(&obj, 11, 300, VxCurveInterpolation_Log1);
  n.Pause();
  n.Resume(nullptr, 12, 50);
  ASSERT_EQ(3u, n.actions.size());
  struct Expect {
    VxUInt32 type;
    CVxRegisteredObj* obj;
    VxPlayingID id;
    VxInt32 ms;
    VxCurveInterpolation curve;
  };
  const Expect e[] = {{0, &obj, 11, 300, VxCurveInterpolation_Log1},
                      {1, nullptr, 0, 0, VxCurveInterpolation_Linear},
                      {2, nullptr, 12, 50, VxCurveInterpolation_Linear}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].type, n.actions[i].eType);
    EXPECT_EQ(e[i].obj, n.actions[i].pGameObj);
    EXPECT_EQ(e[i].id, n.actions[i].playingID);
    EXPECT_EQ(e[i].ms, n.actions[i].transParams.TransitionTime);
    EXPECT_EQ(e[i].curve, n.actions[i].transParams.eFadeCurve);
    EXPECT_FALSE(n.actions[i].bIsFromBus);
    EXPECT_FALSE(n.actions[i].bIsMasterCall);
    EXPECT_FALSE(n.actions[i].bIsMasterResume);
  }
}

TEST_F(NodeLive, PreparationByIdHoldsOneReference) {
  CVxAudioLibIndex index;
  ASSERT_TRUE(index.Init());
  g_pIndex = &index;
  LiveNode n(21);
  ASSERT_TRUE(AddToIndex(index.GetAudioNode(), &n));
  EXPECT_EQ(VX_Fail, CVxParameterNodeBase::PrepareNodeData(22));  // not loaded
  ASSERT_EQ(VX_Success, CVxParameterNodeBase::PrepareNodeData(21));
  EXPECT_EQ(1, n.prepared);
  EXPECT_EQ(2, n.GetRefCount());  // the preparation's reference
  n.prepareResult = VX_InsufficientMemory;
  EXPECT_EQ(VX_InsufficientMemory, CVxParameterNodeBase::PrepareNodeData(21));
  EXPECT_EQ(2, n.GetRefCount());  // a failed preparation gives its reference back
  CVxParameterNodeBase::UnPrepareNodeData(21);
  CVxParameterNodeBase::UnPrepareNodeData(22);  // not loaded: nothing
  EXPECT_EQ(1, n.GetRefCount());
  n.Release();
  index.Term();
  g_pIndex = nullptr;
}

TEST_F(NodeLive, MetadataListsAndTheirGathering) {
  LiveNode n(2);
  const VxEffectUpdate three[] = {{10, 0, true}, {0, 1, false}, {30, 2, false}};
  EXPECT_EQ(VX_InvalidParameter, n.UpdateMetadata(2, nullptr));
  ASSERT_EQ(VX_Success, n.UpdateMetadata(3, three));
  ASSERT_EQ(3u, n.GetNumMetadataSlots());
  EXPECT_EQ(10u, n.GetMetadataSlot(0)->id);
  EXPECT_TRUE(n.GetMetadataSlot(0)->bShareSet);
  EXPECT_EQ(30u, n.GetMetadataSlot(2)->id);
  // A smaller count keeps the array but clears every entry before the new ones.
  const VxEffectUpdate one[] = {{40, 0, false}};
  ASSERT_EQ(VX_Success, n.UpdateMetadata(1, one));
  ASSERT_EQ(1u, n.GetNumMetadataSlots());
  EXPECT_EQ(40u, n.GetMetadataSlot(0)->id);
  EXPECT_FALSE(n.GetMetadataSlot(0)->bShareSet);
  ASSERT_EQ(VX_Success, n.UpdateMetadata(3, three));
  EXPECT_EQ(30u, n.GetMetadataSlot(2)->id);
  ASSERT_EQ(VX_Success, n.UpdateMetadata(0, nullptr));  // frees it
  EXPECT_EQ(0u, n.GetNumMetadataSlots());

  // Gathering: the first ancestor that overrides metadata, then the busses up to a mixing one.
  BusRef top(100), mid(101);
  mid->SetParentBus(top.p);
  LiveNode am(1, VxNodeCategory_ActorMixer), s(3), direct(4);
  s.SetParent(&am);
  am.SetParentBus(mid.p);
  direct.SetParentBus(top.p);
  ASSERT_EQ(VX_Success, s.UpdateMetadata(1, one));                 // not overriding: ignored
  ASSERT_EQ(VX_Success, am.UpdateMetadata(2, three));
  am.SetOverrideBits((VxUInt64)1 << 54, true);
  ASSERT_EQ(VX_Success, mid->UpdateMetadata(1, one));
  ASSERT_EQ(VX_Success, top->UpdateMetadata(3, three));             // a mixing bus: not taken
  ASSERT_EQ(VX_Success, direct.UpdateMetadata(1, one));
  EXPECT_EQ(3u, s.GetNumMetadata());       // the actor-mixer's two, the middle bus's one
  EXPECT_EQ(1u, direct.GetNumMetadata());  // its first bus mixes: only its own
  EXPECT_EQ(1u, mid->GetNumMetadata());    // a bus starts at itself
  // Without loaded effects the descriptors are empty.
  VxFXDesc d[3];
  d[0].iBypassed = d[1].iBypassed = d[2].iBypassed = 1;
  s.GetMetadataArray(d);
  for (const auto& x : d) {
    EXPECT_EQ(nullptr, x.pFx.Cast());
    EXPECT_EQ(0, x.iBypassed);
  }
  // A node at the top that does not override uses its own.
  am.SetOverrideBits((VxUInt64)1 << 54, false);
  EXPECT_EQ(3u, s.GetNumMetadata());  // the top of the chain (the actor-mixer) still answers
  s.SetParent(nullptr);
  EXPECT_EQ(1u, s.GetNumMetadata());  // now its own, and no bus
  am.SetParentBus(nullptr);
  direct.SetParentBus(nullptr);
}

TEST_F(NodeLive, EffectChainsKeepTheirLevel) {
  LiveNode n(2);
  const VxEffectUpdate live[] = {{500, 1, true}, {600, 4, false}};
  ASSERT_EQ(VX_Success, n.UpdateEffects(2, live, 2));
  EXPECT_EQ(500u, n.GetFX(1));
  EXPECT_EQ(600u, n.GetFX(4));
  const VxEffectUpdate bank[] = {{700, 1, true}};
  ASSERT_EQ(VX_Success, n.UpdateEffects(1, bank, 0));  // a lower level: no change
  EXPECT_EQ(500u, n.GetFX(1));
  const VxEffectUpdate bad[] = {{700, 255, true}};
  EXPECT_EQ(VX_InvalidParameter, n.UpdateEffects(1, bad, 3));
  EXPECT_EQ(500u, n.GetFX(1));
}

TEST_F(NodeLive, PositioningSettersAndQueries) {
  LiveNode parent(1, VxNodeCategory_ActorMixer), n(2);
  n.SetParent(&parent);
  // Automation setters make the parameters (and the override) on first use.
  ASSERT_EQ(VX_Success, n.PosSetPathMode(3));
  ASSERT_NE(nullptr, n.Get3DAutomation());
  EXPECT_TRUE(n.PositioningInfoOverrideParent());
  EXPECT_EQ(3u, n.Get3DAutomation()->GetPathMode());
  ASSERT_EQ(VX_Success, n.PosSetIsLooping(true));
  ASSERT_EQ(VX_Success, n.PosSetTransition(250));
  ASSERT_EQ(VX_Success, n.PosSetTransition(250));  // unchanged: not told again
  EXPECT_TRUE(n.Get3DAutomation()->IsLooping());
  EXPECT_EQ(0u, n.Get3DAutomation()->NumPlayListItems());
  const std::vector<std::pair<VxUInt32, VxReal32>> told = {{68, 3.0f}, {66, 1.0f}, {67, 250.0f}};
  EXPECT_EQ(told, n.positioning);
  // Turning the override off frees the automation; on again, none.
  n.PosSetPositioningOverride(false);
  EXPECT_EQ(nullptr, n.Get3DAutomation());
  n.PosSetPositioningOverride(true);
  EXPECT_EQ(nullptr, n.Get3DAutomation());
  n.PosSetPositioningOverride(false);

  // Without the override the parent holds the positioning.
  parent.PosSetPositioningOverride(true);
  parent.PosSetPanningType(2);
  parent.PosSetSpatializationMode(1);
  parent.PosEnableAttenuation(true);
  parent.PosSetHoldEmitterPosAndOrient(true);
  parent.PosSet3DPositionType(2);  // automated: parameters made
  EXPECT_NE(nullptr, parent.Get3DAutomation());
  parent.positioning.clear();
  parent.PosSetAttenuationID(55);
  parent.PosSetAttenuationID(55);
  EXPECT_EQ((std::vector<std::pair<VxUInt32, VxReal32>>{{70, 55.0f}}), parent.positioning);
  parent.SetVxProp(VxPropID_CenterPercent, 50.0f, 0, 0);
  parent.SetVxProp(VxPropID_PositioningTypeBlend, 80.0f, 0, 0);
  EXPECT_EQ(&parent, n.PositioningHolder());

  CVxParameterNodeBase::BaseGenParams g2;
  CVxParameterNodeBase::VxPositioningParams g3;
  n.GetPositioningParams(VxRTPCKey(), g2, g3);
  EXPECT_EQ(50.0f, g2.fCenterPct);
  EXPECT_EQ(2u, g2.uFlags & 7u);
  EXPECT_EQ(80.0f, g3.fPositioningTypeBlend);
  EXPECT_EQ(55u, g3.attenuationID);
  EXPECT_EQ(2u, g3.settings & 7u);
  EXPECT_NE(0u, g3.settings & (1u << 6));  // attenuation on
  // A curve on "attenuation enabled" decides it from its value.
  ASSERT_EQ(VX_Success, parent.AddRtpcCurve(CurveOn(1, VxPropID_EnableAttenuation, 77), MinusX()));
  SetParam(77, 0.0f);
  n.GetPositioningParams(VxRTPCKey(), g2, g3);
  EXPECT_EQ(0u, g3.settings & (1u << 6));

  CVxParameterNodeBase::VxPositioningInfo info;
  info.fMaxDistance = 9.0f;
  ASSERT_EQ(VX_Success, n.GetStatic3DParams(info));
  EXPECT_FLOAT_EQ(0.5f, info.fCenterPct);
  EXPECT_EQ(2, info.panningType);
  EXPECT_EQ(2, info.posSourceType);
  EXPECT_TRUE(info.bHoldEmitterPosAndOrient);
  EXPECT_EQ(1, info.spatializationMode);
  EXPECT_TRUE(info.bUseAttenuation);
  EXPECT_EQ(0.0f, info.fMaxDistance);  // zeroed first
  // The voice's copy of the automation comes from the holder and shares its arrays.
  CVx3DAutomationParams* pCopy = nullptr;
  n.Get3DAutomationParams(pCopy);
  ASSERT_NE(nullptr, pCopy);
  EXPECT_EQ(parent.ID(), pCopy->GetPathOwner());
  EXPECT_EQ(parent.Get3DAutomation()->GetParams()->m_pArrayVertex, pCopy->GetParams()->m_pArrayVertex);
  CVxParameterNodeBase::Free3DAutomationCopy(pCopy);
  EXPECT_EQ(nullptr, pCopy);
  LiveNode lone(9);
  lone.Get3DAutomationParams(pCopy);
  EXPECT_EQ(nullptr, pCopy);
  VxReal32 r = 1.0f;
  EXPECT_FALSE(n.GetMaxRadius(r));
  EXPECT_EQ(0.0f, r);
}

TEST_F(NodeLive, AutomatedPositionComesFromItsCurves) {
  LiveNode n(2);
  VxReal32 pos[3] = {1.0f, 2.0f, 3.0f};
  n.Get3DPanning(VxRTPCKey(), pos);  // no curve: unchanged
  EXPECT_EQ(1.0f, pos[0]);
  EXPECT_EQ(3.0f, pos[2]);
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(1, VxPropID_3DPanX, 77), Identity()));
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(2, VxPropID_3DPanY, 78), Identity()));
  SetParam(77, 30.0f);
  SetParam(78, 60.0f);
  n.Get3DPanning(VxRTPCKey(), pos);
  EXPECT_FLOAT_EQ(30.0f, pos[0]);  // 38 gives X
  EXPECT_FLOAT_EQ(60.0f, pos[1]);  // 40 gives Y
  EXPECT_FLOAT_EQ(0.0f, pos[2]);   // nothing on 39: reset to 0
}

TEST_F(NodeLive, SyncTypesAreAskedUpTheTree) {
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(5));
  BusRef bus(100);
  LiveNode am(1, VxNodeCategory_ActorMixer), s(2);
  s.SetParent(&am);
  am.SetStateSyncType(5, 7);
  CVxStateAware::CVxStateSyncArray a;
  EXPECT_FALSE(s.CheckSyncTypesInTree(5, a));
  ASSERT_EQ(1u, a.Length());
  EXPECT_EQ(7u, a[0]);
  // The node's output bus follows the group immediately: the search stops there.
  s.SetParentBus(bus.p);
  bus->SetStateSyncType(5, SyncTypeImmediate);
  EXPECT_TRUE(s.CheckSyncTypesInTree(5, a));
  ASSERT_EQ(1u, a.Length());
  EXPECT_EQ(0u, a[0]);
  // The walk's form asks only the first output bus met: a bus above the actor-mixer is not.
  BusRef upper(101);
  upper->SetStateSyncType(5, SyncTypeImmediate);
  am.SetParentBus(upper.p);
  s.SetParentBus(nullptr);
  bool bBusVisited = false;
  a.RemoveAll();
  EXPECT_TRUE(s.GetStateSyncTypes(5, a, bBusVisited));  // the actor-mixer's bus is the first met
  EXPECT_TRUE(bBusVisited);
  s.SetParentBus(bus.p);
  bus->SetStateSyncType(5, 9);
  bBusVisited = false;
  a.RemoveAll();
  EXPECT_FALSE(s.GetStateSyncTypes(5, a, bBusVisited));
  EXPECT_EQ((std::vector<VxUInt32>{9, 7}), (std::vector<VxUInt32>{a[0], a.Length() > 1 ? (VxUInt32)a[1] : 0u}));
  EXPECT_TRUE(s.CheckSyncTypesInTree(5, a));  // the older gathering asks every node's busses
  am.SetParentBus(nullptr);
  s.SetParentBus(nullptr);
  a.Term();
}

TEST_F(NodeLive, ASoundsVoicesTakeItsLiveEdits) {
  CVxSound* s = CVxSound::Create(100);
  ASSERT_NE(nullptr, s);
  CVxRegisteredObj obj(7);
  CVxBehavioralCtx voice(s, &obj);
  s->AddPBI(&voice);
  ASSERT_EQ(VX_Success, s->SetVxProp(VxPropID_Volume, -6.0f, 0.0f, 0.0f));
  ASSERT_EQ(VX_Success, s->SetVxProp(VxPropID_Volume, -4.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(-4.0f, voice.GetEffectiveParams().Volume());  // the deltas add up to the value
  // A positioning edit reaches the voice's positioning by its change, without rebuilding its
  // parameters.
  s->SetPositioningInfoOverrideParent(true);
  ASSERT_EQ(VX_Success, voice.CalcEffectiveParams());
  ASSERT_TRUE(voice.AreParametersValid());
  ASSERT_EQ(VX_Success, s->SetVxProp(VxPropID_2DPanX, 25.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(25.0f, voice.BasePosParams().fPanX);
  ASSERT_EQ(VX_Success, s->SetVxProp(VxPropID_2DPanX, -40.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(-40.0f, voice.BasePosParams().fPanX);
  EXPECT_TRUE(voice.AreParametersValid());
  s->RemovePBI(&voice);
  s->Release();
}

TEST_F(NodeLive, PathPointsMoveInsideTheirItem) {
  LiveNode n(2);
  ASSERT_EQ(VX_Success, n.PosSetTransition(40));  // makes the automation
  // Three vertices; item 0 is vertices 1-2.
  std::vector<VxUInt8> verts(3 * 16, 0), items(8, 0);
  const VxUInt32 item[2] = {1, 2};
  std::memcpy(items.data(), item, 8);
  ASSERT_EQ(VX_Success, n.PosSetPath(verts.data(), 3, items.data(), 1));
  const VxReal32 pos[3] = {1.0f, 2.0f, 3.0f};
  ASSERT_EQ(VX_Success, n.PosUpdatePathPoint(0, 0, pos, 500));
  ASSERT_EQ(VX_Success, n.PosUpdatePathPoint(0, 1, pos, 500));
  const VxPathVertex* pV = n.Get3DAutomation()->GetParams()->m_pArrayVertex;
  for (VxUInt32 i : {1u, 2u}) {
    EXPECT_EQ(1.0f, pV[i].position.X);
    EXPECT_EQ(2.0f, pV[i].position.Y);
    EXPECT_EQ(3.0f, pV[i].position.Z);
  }
  EXPECT_EQ(500, pV[1].iDuration);
  EXPECT_EQ(40, pV[2].iDuration);  // the item's last vertex lasts the transition time
  EXPECT_EQ(0.0f, pV[0].position.X);
  EXPECT_EQ(VX_InvalidParameter, n.PosUpdatePathPoint(0, 2, pos, 1));  // past the item's two
  EXPECT_EQ(VX_InvalidParameter, n.PosUpdatePathPoint(1, 0, pos, 1));  // no second item
}

TEST_F(NodeLive, GatheredMetadataHoldsTheLoadedEffects) {
  CVxAudioLibIndex index;
  ASSERT_TRUE(index.Init());
  g_pIndex = &index;
  CVxFxShareSet* pShare = CVxFxShareSet::Create(10);
  CVxFxCustom* pCustom = CVxFxCustom::Create(30);
  ASSERT_TRUE(pShare && pCustom);
  ASSERT_TRUE(AddToIndex(index.GetFxShareSet(), pShare));
  ASSERT_TRUE(AddToIndex(index.GetFxCustom(), pCustom));
  LiveNode n(2);
  // A share set, an empty entry, a custom effect, and a share-set ID that names a custom effect.
  const VxEffectUpdate list[] = {{10, 0, true}, {0, 1, false}, {30, 2, false}, {30, 3, true}};
  ASSERT_EQ(VX_Success, n.UpdateMetadata(4, list));
  ASSERT_EQ(4u, n.GetNumMetadata());
  {
    VxFXDesc d[4];
    n.GetMetadataArray(d);
    EXPECT_EQ(pShare, d[0].pFx.Cast());
    EXPECT_EQ(nullptr, d[1].pFx.Cast());
    EXPECT_EQ(pCustom, d[2].pFx.Cast());
    EXPECT_EQ(nullptr, d[3].pFx.Cast());  // looked up among the share sets
    EXPECT_EQ(2, pShare->GetRefCount());
    EXPECT_EQ(2, pCustom->GetRefCount());
  }
  // The descriptors gave their references back.
  EXPECT_EQ(1, pShare->GetRefCount());
  EXPECT_EQ(1, pCustom->GetRefCount());
  pShare->Release();
  pCustom->Release();
  index.Term();
  g_pIndex = nullptr;
}

TEST_F(NodeLive, AChildIsAdoptedByIdThroughItsIndex) {
  CVxAudioLibIndex index;
  ASSERT_TRUE(index.Init());
  g_pIndex = &index;
  TestNode parent(30);
  LiveNode child(31);
  ASSERT_TRUE(AddToIndex(index.GetAudioNode(), &child));
  EXPECT_EQ(VX_IDNotFound, parent.AddChild(VexloObjectIDext{31, true}));  // not a bus
  ASSERT_EQ(VX_Success, parent.AddChild(VexloObjectIDext{31, false}));
  EXPECT_EQ(&parent, child.Parent());
  EXPECT_EQ(1, child.GetRefCount());  // the lookup's reference went back
  child.SetParent(nullptr);
  child.Release();
  index.Term();
  g_pIndex = nullptr;
}
