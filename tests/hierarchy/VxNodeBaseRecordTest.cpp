// The node-base record read through our writer: every part in place, the short forms (no
// effects, positioning without override), partial loads, records cut at every byte, lying counts,
// and the refusals of bad slots, play-list items and state chunks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "bus/VxBus.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/TestNode.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/IndexTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbNodeWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxUInt32 kBus = 900, kParent = 800, kGroup = 61;

class NodeRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    ASSERT_EQ(VX_Success, m_states.Init());
    g_pStateMgr = &m_states;
    g_pTransitionManager = &m_tm;
    m_pBus = CVxBus::Create(kBus);
    ASSERT_NE(nullptr, m_pBus);
    ASSERT_TRUE(AddToIndex(m_index.GetBusses(), m_pBus));
    m_parent.SetID(kParent);
    ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), &m_parent));
  }
  void TearDown() override {
    m_pBus->Release();
    m_parent.Release();
    m_index.Term();
    g_pIndex = nullptr;
    m_states.Term();
    g_pStateMgr = nullptr;
    m_tm.Term();
    g_pTransitionManager = nullptr;
  }
  // Reads the record into a fresh node, hands it to the check, and frees it.
  VXRESULT Read(const Bytes& in_b, bool in_bPartial = false, const std::function<void(TestNode&, VX::VxBankCursor&)>& in_check = {}) {
    std::unique_ptr<TestNode> pNode(new TestNode(0));
    VX::VxBankCursor c(in_b.data(), (VxUInt32)in_b.size());
    const VXRESULT eRes = pNode->SetNodeBaseParams(c, in_bPartial);
    if (in_check) in_check(*pNode, c);
    if (m_parent.children.size()) m_parent.children.clear();
    return eRes;
  }
  static NodeBaseRecipe Full() {
    NodeBaseRecipe s;
    s.fx.overrideParent = true;
    s.fx.bypassAll = true;
    s.fx.entries = {{0, 1000, true, true, false}, {3, 1003, false, false, false}, {7, 1007, false, true, true}};
    s.metadata.overrideParent = true;
    s.metadata.entries = {{0, 2000, true}, {1, 0, true}, {2, 2002, false}};
    s.outputBus = kBus;
    s.parent = kParent;
    s.flags = 1 | 8 | 16 | 32;  // priority override, note tracking override and on, break on note-off
    PropRecipe vol;
    vol.id = VxPropID_Volume;
    vol.value = -6.0f;
    PropRecipe root;
    root.id = VxPropID_MidiTrackingRootNote;
    root.isInt = true;
    root.intValue = 48;
    PropRecipe pri;
    pri.id = VxPropID_Priority;
    pri.value = 80.0f;
    s.props = {vol, root, pri};
    s.ranges = {{VxPropID_Pitch, -100.0f, 100.0f}};
    s.positioning.flags = 1 | 2 | (2 << 2) | (1 << 5);
    s.positioning.flags2 = 1 | 8 | 0x40;
    s.positioning.pathMode = 3;
    s.positioning.transitionTime = 250;
    s.positioning.vertices = {{1, 2, 3, 100}, {4, 5, 6, 200}, {7, 8, 9, 300}};
    s.positioning.items = {{0, 2, 10, 20, 30}, {2, 1, 1, 2, 3}};
    s.aux.flags = 1 | 2 | 4 | 8 | 16;
    s.aux.userAux[0] = 31;
    s.aux.userAux[3] = 34;
    s.aux.reflectionsBus = 35;
    s.adv.flags = 4;
    s.adv.maxInstances = 0x7FF;
    StateGroupRecipe g;
    g.groupID = kGroup;
    g.states = {{100, {{VxPropID_Volume, -12.0f}, {VxPropID_Pitch, 50.0f}}}, {200, {}}};
    s.states.props = {{VxPropID_Volume, 0, true}, {VxPropID_Pitch, 0, false}};
    s.states.groups = {g};
    RtpcCurveRecipe curve;
    curve.syncID = 7;
    curve.paramID = VxPropID_Volume;
    curve.curveID = 70;
    curve.points = {{0, 0, 4}, {1, 1, 4}};
    s.curves = {curve};
    return s;
  }

  ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
  CVxStateMgr m_states;
  CVxTransitionManager m_tm;
  CVxBus* m_pBus = nullptr;
  TestNode m_parent{0};
};

}  // namespace

TEST_F(NodeRecords, EveryPartLandsInItsPlace) {
  ReportRecorder reports;
  const Bytes b = NodeBase(Full());
  ASSERT_EQ(VX_Success, Read(b, false, [&](TestNode& n, VX::VxBankCursor& c) {
    EXPECT_TRUE(c.AtEnd());
    // Effects: the rendered slot keeps only its mark.
    EXPECT_TRUE(n.IsOverridden(48) && n.IsOverridden(49));
    EXPECT_EQ(1000u, n.GetFX(0));
    EXPECT_EQ(1003u, n.GetFX(3));
    EXPECT_EQ(0u, n.GetFX(7));
    EXPECT_TRUE(n.GetEffectSlot(7)->bRendered);
    EXPECT_TRUE(n.GetBypassFX(0, nullptr));
    EXPECT_FALSE(n.GetEffectSlot(3)->bShareSet);
    EXPECT_TRUE(n.EffectSlots().GetBypassAll());
    // Metadata: an ID of 0 leaves its slot empty.
    EXPECT_TRUE(n.IsOverridden(54));
    ASSERT_EQ(3u, n.GetNumMetadataSlots());
    EXPECT_EQ(2000u, n.GetMetadataSlot(0)->id);
    EXPECT_EQ(0u, n.GetMetadataSlot(1)->id);
    EXPECT_FALSE(n.GetMetadataSlot(2)->bShareSet);
    // The output bus adopts the node; the parent too.
    EXPECT_EQ(m_pBus, n.ParentBus());
    EXPECT_EQ(CVxParameterNodeBase::kOutputBusBits, n.OverriddenParams() & CVxParameterNodeBase::kOutputBusBits);
    EXPECT_EQ(&m_parent, n.Parent());
    // Flags, properties.
    EXPECT_TRUE(n.PriorityOverrideParent());
    VxInt32 rootNote = 0;
    EXPECT_TRUE(n.IsMidiNoteTracking(rootNote));
    EXPECT_EQ(48, rootNote);
    // Break-on-note-off follows the MIDI events override, which the node lacks: the parent answers.
    EXPECT_FALSE(n.IsMidiBreakLoopOnNoteOff());
    EXPECT_EQ(-6.0f, n.GetAuthoredProp(VxPropID_Volume).fValue);
    EXPECT_EQ(80.0f, n.GetAuthoredProp(VxPropID_Priority).fValue);
    EXPECT_EQ(1.0f, n.GetAuthoredProp(VxPropID_MuteRatio).fValue);  // default
    EXPECT_EQ(100.0f, n.m_ranges.FindProp(VxPropID_Pitch)->m_max.fValue);
    // Positioning with its path.
    EXPECT_TRUE(n.PositioningInfoOverrideParent());
    EXPECT_EQ(2u, n.SpeakerPanningType());
    EXPECT_EQ(1u, n.PositioningSettings() & 7);
    EXPECT_TRUE(n.PositioningSettings() & (1 << 6));
    const CVx3DAutomationParamsEx* pAuto = n.Get3DAutomation();
    ASSERT_NE(nullptr, pAuto);
    const Vx3DAutomationParams* a = pAuto->GetParams();
    EXPECT_EQ(3u, a->m_ePathMode);
    EXPECT_EQ(250, a->m_TransitionTime);
    ASSERT_EQ(2u, pAuto->NumPlayListItems());
    EXPECT_TRUE(pAuto->IsLooping());
    EXPECT_EQ(a->m_pArrayVertex + 2, a->m_pArrayPlaylist[1].pVertices);
    EXPECT_EQ(7.0f, a->m_pArrayPlaylist[1].pVertices[0].position.X);
    EXPECT_EQ(20.0f, a->m_pArrayPlaylist[0].fRangeY);
    // Sends, advanced settings, states, curves.
    EXPECT_EQ(31u, n.GetAuxBusSend(0));
    EXPECT_EQ(34u, n.GetAuxBusSend(3));
    EXPECT_EQ(35u, n.GetReflectionsAuxBus());
    EXPECT_TRUE(n.IsOverridden(12) && n.IsOverridden(8) && n.IsOverridden(26));
    EXPECT_EQ(0x3FF, n.m_maxInstances);
    ASSERT_NE(nullptr, n.FindChunk(kGroup));
    EXPECT_EQ(2u, n.FindChunk(kGroup)->m_states.Length());
    EXPECT_TRUE(n.IsStateProperty(VxPropID_Pitch));
    EXPECT_EQ(1u, n.RtpcCurves().Length());
    EXPECT_TRUE(n.HasRtpcOn(VxPropID_Volume));
  }));
  // The group was not known: reported and added, with the chunk a member.
  EXPECT_EQ(1u, reports.CountOf(221));
  EXPECT_TRUE(m_states.HasStateGroup(kGroup));
}

TEST_F(NodeRecords, ShortForms) {
  // No effects: two bytes, the authored bypass-all untouched.
  ByteWriter fx;
  WriteFxChunk(fx, FxChunkRecipe());
  EXPECT_EQ(2u, fx.size());
  // Positioning without override: one byte, listener-relative still read; override without
  // listener-relative: one byte too.
  for (VxUInt8 flags : {(VxUInt8)2, (VxUInt8)(2 | 0x7C), (VxUInt8)1}) {
    SCOPED_TRACE((int)flags);
    const Bytes b = {flags, 0xEE};
    TestNode n;
    VX::VxBankCursor c(b.data(), (VxUInt32)b.size());
    ASSERT_EQ(VX_Success, n.SetPositioningParams(c));
    EXPECT_EQ(1u, c.Remaining());
    EXPECT_EQ((flags & 2) != 0, (n.NodeFlags() & CVxParameterNodeBase::Flag_ListenerRelative) != 0);
    EXPECT_EQ((flags & 1) != 0, n.PositioningInfoOverrideParent());
    EXPECT_EQ(0u, n.PositioningSettings());
  }
}

TEST_F(NodeRecords, APartialLoadReadsOnlyTheEffects) {
  NodeBaseRecipe s = Full();
  ByteWriter fx;
  WriteFxChunk(fx, s.fx);
  const Bytes b = NodeBase(s);
  ASSERT_EQ(VX_Success, Read(b, true, [&](TestNode& n, VX::VxBankCursor& c) {
    EXPECT_EQ(b.size() - fx.size(), c.Remaining());
    EXPECT_TRUE(n.GetEffectSlot(7)->bRendered);
    EXPECT_EQ(0u, n.GetFX(0));
    EXPECT_FALSE(n.IsOverridden(48));
    EXPECT_EQ(nullptr, n.ParentBus());
  }));
}

TEST_F(NodeRecords, EveryCutIsABankReadError) {
  const Bytes b = NodeBase(Full());
  for (size_t cut = 0; cut < b.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Bytes part(b.begin(), b.begin() + cut);
    EXPECT_EQ(VX_BankReadError, Read(part));
  }
}

TEST_F(NodeRecords, OutputBusNotLoaded) {
  ReportRecorder reports;
  NodeBaseRecipe s;
  s.outputBus = 4242;
  EXPECT_EQ(VX_InitBankNotLoaded, Read(NodeBase(s)));
  EXPECT_EQ(1u, reports.CountOf(147));
  // A parent that is not loaded is skipped without a word.
  s.outputBus = 0;
  s.parent = 4343;
  reports.Clear();
  EXPECT_EQ(VX_Success, Read(NodeBase(s)));
  EXPECT_TRUE(reports.All().empty());
}

// Counts that claim more than the record holds are refused before anything is sized by them.
TEST_F(NodeRecords, LyingCountsAreBankReadErrors) {
  std::vector<std::function<void(NodeBaseRecipe&)>> lies = {
      [](NodeBaseRecipe& s) { s.fx.claimedEntries = 200; },
      [](NodeBaseRecipe& s) { s.metadata.claimedEntries = 250; },
      [](NodeBaseRecipe& s) { s.positioning.claimedVertices = 0x10000000; },
      [](NodeBaseRecipe& s) { s.positioning.claimedVertices = 0x10000001; },  // 16 times it wraps to 16
      [](NodeBaseRecipe& s) { s.positioning.claimedItems = 0x10000000; },
      [](NodeBaseRecipe& s) { s.states.claimedProps = 0x0FFFFFFF; },
      [](NodeBaseRecipe& s) { s.states.claimedGroups = 0x0FFFFFFF; },
      [](NodeBaseRecipe& s) { s.states.groups[0].claimedStates = 0xFFFF; },
  };
  for (size_t i = 0; i < lies.size(); ++i) {
    SCOPED_TRACE(i);
    NodeBaseRecipe s = Full();
    lies[i](s);
    EXPECT_EQ(VX_BankReadError, Read(NodeBase(s)));
  }
}

// A vertex count whose byte size wraps around 32 bits names 16 bytes that are there, followed
// by a valid play list: the path must not be built for 2^28 + 1 vertices.
TEST_F(NodeRecords, AVertexCountThatWrapsIsRefused) {
  ByteWriter w;
  w.u8(1 | 2 | (1 << 5)).u8(0).u8(0).i32(0).u32(0x10000001u);
  w.f32(1).f32(2).f32(3).i32(100);
  w.u32(1).u32(0).u32(2).f32(0).f32(0).f32(0);
  TestNode n;
  VX::VxBankCursor c(w.bytes().data(), (VxUInt32)w.size());
  EXPECT_EQ(VX_BankReadError, n.SetPositioningParams(c));
  EXPECT_TRUE(n.Get3DAutomation() == nullptr || n.Get3DAutomation()->GetParams()->m_pArrayVertex == nullptr);
}

TEST_F(NodeRecords, BadSlotsAndPathsAreRefused) {
  // Slot 255 is past the 255 slots.
  for (FxEntryRecipe e : {FxEntryRecipe{255, 1000, false, true, false}, FxEntryRecipe{255, 1000, false, true, true},
                        FxEntryRecipe{255, 0, true, true, false}}) {
    SCOPED_TRACE(e.rendered);
    NodeBaseRecipe s;
    s.fx.entries = {{1, 5, false, true, false}, e};
    EXPECT_EQ(VX_InvalidParameter, Read(NodeBase(s)));
  }
  // A play-list item whose vertices run past the path.
  for (PlayListItemRecipe item : {PlayListItemRecipe{2, 2}, PlayListItemRecipe{3, 1}, PlayListItemRecipe{0, 4}}) {
    SCOPED_TRACE(item.offset);
    NodeBaseRecipe p = Full();
    p.positioning.items = {item};
    EXPECT_EQ(VX_Fail, Read(NodeBase(p)));
  }
  NodeBaseRecipe ok = Full();
  ok.positioning.items = {{1, 2}};
  EXPECT_EQ(VX_Success, Read(NodeBase(ok)));
  // Metadata slots past the allocated count.
  TestNode n;
  EXPECT_EQ(VX_InvalidParameter, n.SetMetadata(0, 1, true, 0));
  ASSERT_EQ(VX_Success, n.AllocateMetadata(2, 0));
  EXPECT_EQ(VX_Success, n.SetMetadata(1, 5, true, 0));
  EXPECT_EQ(VX_InvalidParameter, n.SetMetadata(2, 5, true, 0));
  NodeBaseRecipe m;
  m.metadata.entries = {{0, 1, true}, {5, 2, true}};
  EXPECT_EQ(VX_InvalidParameter, Read(NodeBase(m)));
}

TEST_F(NodeRecords, StateChunkRefusals) {
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(10));
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(20));
  auto group = [](VxUInt32 id, std::vector<StateRecipe> states) {
    StateGroupRecipe g;
    g.groupID = id;
    g.states = std::move(states);
    return g;
  };
  struct Case {
    const char* what;
    std::vector<StateGroupRecipe> groups;
    VXRESULT expected;
  };
  const Case cases[] = {
      {"decreasing", {group(20, {}), group(10, {})}, VX_Success},
      {"increasing", {group(10, {}), group(20, {})}, VX_InsufficientMemory},
      {"group twice", {group(20, {}), group(20, {})}, VX_BankReadError},
      {"state twice", {group(20, {{1, {}}, {1, {}}})}, VX_BankReadError},
      {"states decreasing", {group(20, {{2, {}}, {1, {}}})}, VX_InsufficientMemory},
      {"keys 5,5", {group(20, {{1, {{5, 1.0f}, {5, 2.0f}}}})}, VX_InvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeBaseRecipe s;
    s.states.groups = c.groups;
    EXPECT_EQ(c.expected, Read(NodeBase(s)));
  }
  // A node that left frees its chunks and leaves its groups: the groups' states change quietly.
  m_states.SetStateInternal(20, 1, false, false);
}

TEST_F(NodeRecords, StateChangesReachTheChunks) {
  NodeBaseRecipe s;
  s.states.groups.resize(1);
  s.states.groups[0].groupID = kGroup;
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(kGroup));
  const Bytes b = NodeBase(s);
  TestNode n;
  VX::VxBankCursor c(b.data(), (VxUInt32)b.size());
  ASSERT_EQ(VX_Success, n.SetNodeBaseParams(c, false));
  ASSERT_NE(nullptr, n.FindChunk(kGroup));
  EXPECT_EQ(VX_HASH_STATE_NONE, n.FindChunk(kGroup)->m_ulActualState);
  m_states.SetStateInternal(kGroup, 100, false, false);
  EXPECT_EQ(100u, n.FindChunk(kGroup)->m_ulActualState);
  // A removed group tells its members "none".
  ASSERT_EQ(VX_Success, m_states.RemoveStateGroup(kGroup));
  EXPECT_EQ(VX_HASH_STATE_NONE, n.FindChunk(kGroup)->m_ulActualState);
}

TEST_F(NodeRecords, ResettingAllStatesTurnsStateUseBackOn) {
  TestNode n(321);
  ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), &n));
  n.UseState(false);
  m_parent.UseState(false);
  ASSERT_EQ(VX_Success, m_states.ResetAllStates());
  EXPECT_TRUE(n.IsUsingState());
  EXPECT_TRUE(m_parent.IsUsingState());
  EXPECT_FALSE(n.Release());
}
