// The list a voice's parameter walk gathers for its modulators: one entry per modulated node with
// the node as the provider of its transforms, each modulator its curves name listed once, and the
// manager's trigger of that list: entries and modulators in order, each after the modulators
// driving its own properties, at the entry's scope. Banks come from the bank writer; the gains are
// checked against the curves' lines computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bank/BankTestSupport.h"
#include "hierarchy/VxParameterNode.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorData.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorToTrigger.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbModulatorWriter.h"
#include "vxbank/VxbNodeWriter.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kFast = 701, kSlow = 702, kDriver = 704, kNoteLfo = 705, kSound = 800, kOther = 801, kBlend = 810,
                   kChild = 811, kLayer = 812;

vxbank::PropRecipe F(VxUInt8 id, float v) { return vxbank::PropRecipe{id, v, false, 0}; }
vxbank::PropRecipe I(VxUInt8 id, VxInt32 v) { return vxbank::PropRecipe{id, 0, true, v}; }

// A curve of a node: the modulator's value 0..1 to in_lowDB..0 dB on property in_param.
vxbank::RtpcCurveRecipe NodeCurve(VxUInt32 in_modulator, VxUInt32 in_param, VxUInt32 in_curveID, float in_lowDB) {
  vxbank::RtpcCurveRecipe c;
  c.syncID = in_modulator;
  c.syncType = VxGameSyncType_Modulator;
  c.paramID = in_param;
  c.curveID = in_curveID;
  c.points = {{0.f, in_lowDB, 4}, {1.f, 0.f, 4}};
  return c;
}

double Lin(double in_dB) { return std::pow(10.0, in_dB / 20.0); }
// The gain a curve from in_lowDB (value 0) to 0 dB (value 1) gives value m: a line in linear gain.
double LineGain(double in_lowDB, double m) { return Lin(in_lowDB) + (1.0 - Lin(in_lowDB)) * m; }

class ModulatorToTrigger : public BankTest {
 protected:
  // Sound kSound: fast LFO kFast on volume (-12 dB) and make-up gain (-20 dB), slow envelope kSlow
  // on volume (-6 dB), a game parameter on pitch (not a modulator: listed nowhere). kDriver drives
  // kFast's depth. Sound kOther: note-scoped LFO kNoteLfo on volume. Blend container kBlend: its
  // child kChild has no curves of its own; layer kLayer puts kFast on its volume (-12 dB) and
  // crossfades it by kSlow.
  void SetUp() override {
    BankTest::SetUp();
    vxbank::ModulatorRecipe fast, slow, driver, note;
    fast.id = kFast;
    fast.props = {F(VxModulatorPropID_LfoFrequency, 40.f), F(VxModulatorPropID_LfoDepth, 100.f),
                  F(VxModulatorPropID_LfoAttack, 0.f)};
    vxbank::RtpcCurveRecipe depth;
    depth.syncID = kDriver;
    depth.syncType = VxGameSyncType_Modulator;
    depth.paramID = VxModulatorPropID_LfoDepth;
    depth.curveID = 9;
    depth.points = {{0.f, 50.f, 4}, {1.f, 100.f, 4}};
    fast.curves = {depth};
    slow.id = kSlow;
    driver.id = kDriver;
    driver.props = {F(VxModulatorPropID_LfoFrequency, 0.f), F(VxModulatorPropID_LfoAttack, 0.f)};
    note.id = kNoteLfo;
    note.props = {I(VxModulatorPropID_Scope, VxModulatorScope_Note)};
    vxbank::BankWriter w(41);
    w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(fast));
    w.Record(vxbank::Hirc_EnvelopeModulator, vxbank::ModulatorRecord(slow));
    w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(driver));
    w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(note));
    vxbank::SourceRecord src;
    src.sourceID = 900;
    vxbank::NodeBaseRecipe node;
    vxbank::RtpcCurveRecipe pitch = NodeCurve(1234, VxPropID_Pitch, 4, -1.f);
    pitch.syncType = VxGameSyncType_GameParameter;
    node.curves = {NodeCurve(kFast, VxPropID_Volume, 1, -12.f), NodeCurve(kSlow, VxPropID_Volume, 2, -6.f),
                   NodeCurve(kFast, VxPropID_MakeUpGain, 3, -20.f), pitch};
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    vxbank::NodeBaseRecipe other;
    other.curves = {NodeCurve(kNoteLfo, VxPropID_Volume, 1, -12.f)};
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kOther, src, vxbank::NodeBase(other)));
    vxbank::NodeBaseRecipe child;
    child.parent = kBlend;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kChild, src, vxbank::NodeBase(child)));
    vxbank::BlendRecipe blend;
    blend.id = kBlend;
    blend.children = {kChild};
    vxbank::BlendLayerRecipe layer;
    layer.id = kLayer;
    layer.curves = {NodeCurve(kFast, VxPropID_Volume, 1, -12.f)};
    layer.syncID = kSlow;
    layer.syncType = VxGameSyncType_Modulator;
    layer.assocs = {vxbank::BlendAssocRecipe{kChild, vxbank::LinearFade(0.f, 1.f, true), -1}};
    blend.layers = {layer};
    w.Record(vxbank::Hirc_LayerCntr, vxbank::BlendRecordOf(blend));
    ASSERT_EQ(Load(w.Build()), VX_Success);
    ASSERT_NE(g_pModulatorMgr, nullptr);
  }
  void TearDown() override {
    if (g_pModulatorMgr) g_pModulatorMgr->TermModulatorEngine();
    Unload(41);
    BankTest::TearDown();
  }
  // The walk's list for a voice of the node.
  static void Gather(VxUInt32 in_node, VxModulatorToTriggerArray& out_mods) {
    CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(in_node, CVxParameterNodeBase::NodeType_Audio);
    ASSERT_NE(p, nullptr);
    VxSoundParams params;
    params.wanted.EnableDefaultProps();
    VxMutedMap muted;
    EXPECT_EQ(VX_Success, p->GetAudioParameters(params, muted, VxRTPCKey(), nullptr, &out_mods, true, nullptr));
    p->Release();
  }
  // The list is one entry: the node, a provider of that ID, voice scope, these modulators in order.
  static void ExpectOneEntry(const VxModulatorToTriggerArray& in_mods, VxUInt32 in_node, VxUInt32 in_provider,
                             const std::vector<VxUInt32>& in_modulators) {
    ASSERT_EQ(in_mods.Length(), 1u);
    const VxModulatorToTrigger& e = in_mods[0];
    EXPECT_EQ(e.info.pNode->ID(), in_node);
    ASSERT_NE(e.info.pXfrmProvider, nullptr);
    EXPECT_EQ(e.info.pXfrmProvider->GetModulatorXfrmsProviderID(), in_provider);
    EXPECT_EQ(e.info.eMinScope, VxModulatorScope_Voice);
    ASSERT_EQ(e.modulators.Length(), (VxUInt32)in_modulators.size());
    for (VxUInt32 i = 0; i < e.modulators.Length(); ++i) EXPECT_EQ(e.modulators[i]->ID(), in_modulators[i]) << i;
  }
  // The data's sources are these modulators, in order, each with that many transforms, all at
  // one key.
  struct Source {
    VxUInt32 modulator, xfrms;
  };
  static void ExpectSources(const CVxModulatorData& in_data, const std::vector<Source>& in_expected) {
    ASSERT_NE(in_data.Data(), nullptr);
    const CVxModulatorPBIData& d = *in_data.Data();
    ASSERT_EQ(d.NumSources(), (VxUInt32)in_expected.size());
    for (VxUInt32 i = 0; i < d.NumSources(); ++i) {
      EXPECT_EQ(d.Source(i).pCtx->GetModulatorID(), in_expected[i].modulator) << i;
      EXPECT_EQ(d.Source(i).uNumXfrms, in_expected[i].xfrms) << i;
      EXPECT_TRUE(d.Source(i).pCtx->GetRTPCKey() == d.Source(0).pCtx->GetRTPCKey()) << i;
    }
  }
  // A voice's trigger; with a stand-in game object, which nothing may read.
  static VxModulatorTriggerParams Voice(uintptr_t n, VxPlayingID in_id, bool in_bGameObj = true) {
    VxModulatorTriggerParams t;
    t.pGameObj = in_bGameObj ? reinterpret_cast<CVxRegisteredObj*>(0x1000) : nullptr;
    t.playingID = in_id;
    t.pPBI = reinterpret_cast<CVxPBI*>(0x2000 + 64 * n);
    return t;
  }
};

}  // namespace

TEST_F(ModulatorToTrigger, ANodesEntryListsEachModulatorOnceAndTheirTransformsMultiply) {
  VxModulatorToTriggerArray mods;
  Gather(kSound, mods);
  // The node is its own provider; its modulators in the order of their first curves, kFast (on
  // two properties) listed once.
  ExpectOneEntry(mods, kSound, kSound, {kFast, kSlow});
  ASSERT_FALSE(HasFailure());
  const VxModulatorToTrigger& e = mods[0];
  EXPECT_EQ(e.info.pXfrmProvider, static_cast<IVxModulatorXfrmProvider*>(e.info.pNode));

  CVxModulatorData data;
  g_pModulatorMgr->Trigger(mods.Data(), mods.Length(), Voice(1, 7), &data);
  // The driver of kFast's depth first (no transforms: it drives no property of the voice), then
  // the entry's modulators in order, all for the voice's key.
  const std::vector<Source> sources = {{kDriver, 0}, {kFast, 2}, {kSlow, 1}};
  ExpectSources(data, sources);
  ASSERT_FALSE(HasFailure());
  const CVxModulatorPBIData& d = *data.Data();
  EXPECT_EQ(d.Source(1).xfrms[0].rtpcParamID, (VxUInt32)VxPropID_Volume);
  EXPECT_EQ(d.Source(1).xfrms[1].rtpcParamID, (VxUInt32)VxPropID_MakeUpGain);
  EXPECT_TRUE(d.Source(1).bBufferUser);
  EXPECT_FALSE(d.Source(0).bBufferUser);

  g_pModulatorMgr->ProcessModulators();
  const VxModulatorPropertyMask volAndMakeUp(33ull), volOnly(1ull);
  VxUInt32 b = 0, g = 0;
  data.GetNumAutomatedModulators(volAndMakeUp, b, g);
  EXPECT_EQ(b, 2u);  // the 40 Hz LFO, per sample, on both properties
  EXPECT_EQ(g, 1u);  // the envelope, one value per frame
  // Three factors, each its own curve's line in linear gain; 2e-3 is the engine's fast dB-to-gain
  // conversion (a polynomial power of ten), not the code under test.
  const double mf = d.Source(1).pCtx->GetPreviousValue(), ms = d.Source(2).pCtx->GetPreviousValue();
  const double expected = LineGain(-12, mf) * LineGain(-20, mf) * LineGain(-6, ms);
  EXPECT_NEAR(data.GetCtrlRateOutput(volAndMakeUp), expected, 2e-3 * 3 * expected);
  const double vol = LineGain(-12, mf) * LineGain(-6, ms);
  EXPECT_NEAR(data.GetCtrlRateOutput(volOnly), vol, 2e-3 * 2 * vol);

  // The node's own retrigger by its curves starts each modulator once too: the same sources, the
  // same transforms, for another voice.
  CVxModulatorData again;
  VxModulatorProviderInfo provider(e.info.pNode, VxModulatorScope_Voice);
  provider.pXfrmProvider = e.info.pNode;
  g_pModulatorMgr->Trigger(provider, e.info.pNode->RtpcCurves(), Voice(2, 7), &again);
  ExpectSources(again, sources);
  mods.Term();
}

TEST_F(ModulatorToTrigger, AnEntrysScopeWidensItsModulatorsForEveryVoiceItTriggers) {
  // A provider that belongs to no single voice (a bus): global scope. Two voices of two playing
  // IDs share one global instance of the note-scoped LFO, and each trigger reports the widening
  // (with the game object's ID: the voices have none here).
  VxModulatorToTriggerArray mods;
  Gather(kOther, mods);
  ASSERT_EQ(mods.Length(), 1u);
  ASSERT_EQ(mods[0].modulators.Length(), 1u);
  const struct {
    VxModulatorScope minScope;
    bool shared;
    size_t reports;
  } cases[] = {{VxModulatorScope_Voice, false, 0}, {VxModulatorScope_Global, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minScope);
    mods[0].info.eMinScope = c.minScope;
    const size_t before = Reports().CountOf(VX::Monitor::ErrorCode_ModulatorScopeError_Inst);
    CVxModulatorData first, second;
    g_pModulatorMgr->Trigger(mods.Data(), mods.Length(), Voice(1, 7, false), &first);
    g_pModulatorMgr->Trigger(mods.Data(), mods.Length(), Voice(2, 8, false), &second);
    ASSERT_NE(first.Data(), nullptr);
    ASSERT_NE(second.Data(), nullptr);
    CVxModulatorCtx* a = first.Data()->Source(0).pCtx;
    CVxModulatorCtx* b = second.Data()->Source(0).pCtx;
    EXPECT_EQ(a == b, c.shared);
    EXPECT_EQ(a->GetScope(), c.shared ? VxModulatorScope_Global : VxModulatorScope_Note);
    EXPECT_EQ(a->GetRTPCKey().IsGlobal(), c.shared);
    EXPECT_EQ(Reports().CountOf(VX::Monitor::ErrorCode_ModulatorScopeError_Inst) - before, c.reports);
    // Both voices hold the instance: it outlives the first.
    first.ReleaseData();
    g_pModulatorMgr->ProcessModulators();
    EXPECT_LT(b->GetState(), VxModulatorState_Finished);
    second.ReleaseData();
    g_pModulatorMgr->ProcessModulators();
  }
  mods.Term();
}

TEST_F(ModulatorToTrigger, ABlendLayerListsItsModulatorsWithTheContainerAsNodeAndItselfAsProvider) {
  VxModulatorToTriggerArray mods;
  Gather(kChild, mods);
  // The child and the container have no modulator curves: the layer's entry alone, the
  // modulator of its curve, then that of its crossfading game sync.
  ExpectOneEntry(mods, kBlend, kLayer, {kFast, kSlow});
  ASSERT_FALSE(HasFailure());
  CVxModulatorData data;
  g_pModulatorMgr->Trigger(mods.Data(), mods.Length(), Voice(1, 7), &data);
  ExpectSources(data, {{kDriver, 0}, {kFast, 1}, {kSlow, 0}});
  ASSERT_FALSE(HasFailure());
  const CVxModulatorPBIData& d = *data.Data();
  // The layer's line on volume, as the node's own would be.
  g_pModulatorMgr->ProcessModulators();
  const double mf = d.Source(1).pCtx->GetPreviousValue();
  EXPECT_NEAR(data.GetCtrlRateOutput(VxModulatorPropertyMask(1ull)), LineGain(-12, mf), 2e-3 * LineGain(-12, mf));
  mods.Term();
}

// A trigger that climbs the tree from the child, as a MIDI note-off's does, starts the layer's
// modulators on the way through the container: the same sources as the voice's start list, the
// layer's line on volume.
TEST_F(ModulatorToTrigger, ATriggerClimbingFromABlendsChildStartsItsLayersModulators) {
  CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(kChild, CVxParameterNodeBase::NodeType_Audio);
  ASSERT_NE(p, nullptr);
  CVxParameterNode* pChild = dynamic_cast<CVxParameterNode*>(p);
  ASSERT_NE(pChild, nullptr);
  CVxModulatorData data;
  pChild->TriggerModulators(Voice(1, 7), &data, nullptr, true);
  p->Release();
  ExpectSources(data, {{kDriver, 0}, {kFast, 1}, {kSlow, 0}});
  ASSERT_FALSE(HasFailure());
  g_pModulatorMgr->ProcessModulators();
  const double mf = data.Data()->Source(1).pCtx->GetPreviousValue();
  EXPECT_NEAR(data.GetCtrlRateOutput(VxModulatorPropertyMask(1ull)), LineGain(-12, mf), 2e-3 * LineGain(-12, mf));
}
