// The blend container, its layers and its playback records, in a running engine over banks of the
// bank writer: reading the record (cut and lying records, a layer already there, an association
// naming another container's child), the active ranges derived from fade curves, which children
// a play starts, the fade ratios in the voices' muted maps, and how a playing blend starts and
// stops children as its game parameters move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "containers/BlendTestSupport.h"
#include "support/DeltaLogCapture.h"
#include "vxbank/VxbRanSeqWriter.h"

namespace vxtest {
namespace {

using vxbank::GraphPoint;

// Fades of the textbook crossfade: A audible on [0, 50], B on [50, 100].
const std::vector<GraphPoint> kLow = {{0, 1, 4}, {50, 0, 9}, {100, 0, 9}};
const std::vector<GraphPoint> kHigh = {{0, 0, 9}, {50, 0, 4}, {100, 1, 9}};
const std::vector<GraphPoint> kFlatOne = {{0, 1, 4}, {100, 1, 9}};

vxbank::BlendRecipe OneLayer(bool in_bContinuous, const std::vector<std::vector<GraphPoint>>& in_curves,
                           const char* in_param = "Speed") {
  vxbank::BlendRecipe b;
  b.continuous = in_bContinuous;
  b.layers.push_back(LayerOver(1, in_param, in_curves));
  return b;
}

class BlendCntr : public BlendFixture {};

// ---- Active ranges ------------------------------------------------------------------------------

TEST_F(BlendCntr, RangesFollowTheCurvesAudibleStretches) {
  struct Case {
    const char* name;
    std::vector<VxRTPCGraphPoint> points;
    std::vector<std::pair<float, float>> ranges;
  };
  const std::vector<Case> cases = {
      {"rise and fall", {{0, 0, 4}, {50, 1, 4}, {100, 0, 4}}, {{0, 100}}},
      {"constant steps", {{0, 1, 9}, {50, 0, 9}, {100, 0, 9}}, {{0, 50}}},
      {"two stretches", {{0, 0, 4}, {25, 1, 4}, {50, 0, 9}, {75, 0, 4}, {100, 1, 9}}, {{0, 50}, {75, 100}}},
      {"a single zero inside", {{0, 1, 4}, {40, 0, 4}, {60, 1, 4}, {100, 0, 9}}, {{0, 100}}},
      {"silent throughout", {{0, 0, 9}, {100, 0, 9}}, {}},
      {"one point", {{10, 1, 4}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVxLayerChildAssociation a;
    ASSERT_EQ(VX_Success, a.SetFadeCurve(c.points.data(), (VxUInt32)c.points.size()));
    ASSERT_EQ(c.ranges.size(), a.NumRanges());
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i].first, a.RangeAt((VxUInt32)i).min);
      EXPECT_EQ(c.ranges[i].second, a.RangeAt((VxUInt32)i).max);
    }
    // Bounds are inside; beyond the last range, before the first and NaN are outside.
    if (!c.ranges.empty()) {
      EXPECT_FALSE(a.IsOutsideOfActiveRange(c.ranges[0].first));
      EXPECT_FALSE(a.IsOutsideOfActiveRange(c.ranges.back().second));
      EXPECT_TRUE(a.IsOutsideOfActiveRange(c.ranges.back().second + 1));
      EXPECT_TRUE(a.IsOutsideOfActiveRange(c.ranges[0].first - 1));
      EXPECT_TRUE(a.IsOutsideOfActiveRange(std::nanf("")));
    } else {
      EXPECT_FALSE(a.IsOutsideOfActiveRange(1000.f));
    }
  }
}

TEST_F(BlendCntr, TheSameCurveAgainRecomputesNothingAndNoCurveIsNeverOutside) {
  CVxLayerChildAssociation a;
  const std::vector<VxRTPCGraphPoint> p = {{0, 1, 9}, {50, 0, 9}, {100, 0, 9}};
  ASSERT_EQ(VX_Success, a.SetFadeCurve(p.data(), 3));
  EXPECT_EQ(VX_PartialSuccess, a.SetFadeCurve(p.data(), 3));
  ASSERT_EQ(1u, a.NumRanges());
  EXPECT_TRUE(a.IsOutsideOfActiveRange(70.f));
  EXPECT_EQ(VX_Success, a.SetFadeCurve(nullptr, 0));
  EXPECT_FALSE(a.HasFadeCurve());
  EXPECT_FALSE(a.IsOutsideOfActiveRange(70.f));
}

// ---- Reading the record -------------------------------------------------------------------------

// A record that exercises every part: node base, two children, two layers (the first with an
// RTPC curve), fade curves and the flag.
vxbank::BlendRecipe FullRecord() {
  vxbank::BlendRecipe b;
  b.id = 0;
  b.children = {5000, 5001};
  vxbank::BlendLayerRecipe l1 = LayerOver(61, "Speed", {kLow, kHigh}, {0, 1});
  vxbank::RtpcCurveRecipe curve;
  curve.syncID = vxbank::IdOf("Load");
  curve.paramID = 0;  // volume
  curve.curveID = 7;
  curve.points = {{0, 0, 4}, {100, -12, 4}};
  l1.curves.push_back(curve);
  l1.assocs[0].child = 5000;
  l1.assocs[1].child = 5001;
  vxbank::BlendLayerRecipe l2;
  l2.id = 62;
  l2.syncID = vxbank::IdOf("Load");
  l2.assocs.push_back({5001, kFlatOne, -1});
  b.layers = {l1, l2};
  b.continuous = true;
  return b;
}

VXRESULT ReadRecord(const vxbank::Bytes& in_bytes, CVxLayerCntr** out_ppKeep = nullptr) {
  CVxLayerCntr* p = CVxLayerCntr::Create(0);
  if (!p) return VX_InsufficientMemory;
  const VXRESULT eRes = p->SetInitialValues(in_bytes.data(), (VxUInt32)in_bytes.size());
  if (out_ppKeep)
    *out_ppKeep = p;
  else
    p->Release();
  return eRes;
}

TEST_F(BlendCntr, AWholeRecordReadsItsLayersCurvesAndFlag) {
  CVxLayerCntr* p = nullptr;
  ASSERT_EQ(VX_Success, ReadRecord(vxbank::BlendRecordOf(FullRecord()), &p));
  ASSERT_EQ(2u, p->NumLayers());
  EXPECT_TRUE(p->IsContinuousValidation());
  CVxLayer* l1 = p->LayerAt(0);
  EXPECT_EQ(61u, l1->ID());
  EXPECT_EQ(p, l1->GetOwner());
  EXPECT_EQ(vxbank::IdOf("Speed"), l1->CrossfadingGameSync().id);
  EXPECT_EQ(VxGameSyncType_GameParameter, l1->CrossfadingGameSync().type);
  ASSERT_EQ(1u, l1->RtpcCurves().Length());
  EXPECT_EQ(7u, l1->RtpcCurves()[0]->curveID);
  ASSERT_EQ(2u, l1->NumAssocs());
  ASSERT_NE(nullptr, l1->FindAssoc(5000));
  EXPECT_EQ(1u, l1->FindAssoc(5000)->NumRanges());
  EXPECT_EQ(nullptr, l1->FindAssoc(5000)->Child());  // not loaded: linked when it comes
  EXPECT_EQ(62u, p->LayerAt(1)->ID());
  p->Release();
}

TEST_F(BlendCntr, ARecordCutAtAnyByteIsABankReadError) {
  const vxbank::Bytes whole = vxbank::BlendRecordOf(FullRecord());
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(VX_BankReadError, ReadRecord(vxbank::Bytes(whole.begin(), whole.begin() + n)));
  }
  // No layer of a refused record stays in the layer index.
  EXPECT_EQ(0u, g_pIndex->GetLayers().Length());
}

TEST_F(BlendCntr, CountsBeyondTheRecordAreRefusedBeforeReserving) {
  struct Case {
    const char* name;
    void (*lie)(vxbank::BlendRecipe&);
  };
  const Case cases[] = {
      {"children", [](vxbank::BlendRecipe& b) { b.claimedChildren = 0x10000000; }},
      {"layers", [](vxbank::BlendRecipe& b) { b.claimedLayers = 0x7FFFFFFF; }},
      {"associations", [](vxbank::BlendRecipe& b) { b.layers[1].claimedAssocs = 0x7FFFFFFF; }},
      {"fade points", [](vxbank::BlendRecipe& b) { b.layers[0].assocs[0].claimedPoints = 0x7FFFFFFF; }},
      {"curve points", [](vxbank::BlendRecipe& b) { b.layers[0].curves[0].claimedPoints = 0xFFFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::BlendRecipe b = FullRecord();
    c.lie(b);
    // A reservation of what the counts claim would fail the allocator (VX_InsufficientMemory).
    EXPECT_EQ(VX_BankReadError, ReadRecord(vxbank::BlendRecordOf(b)));
  }
  EXPECT_EQ(0u, g_pIndex->GetLayers().Length());
}

TEST_F(BlendCntr, ALayerAlreadyInTheIndexIsTakenOverUnchanged) {
  bool bExists = false;
  CVxLayer* pLive = g_pIndex->GetLayers().CreateInIndex<CVxLayer>(61, bExists);
  ASSERT_NE(nullptr, pLive);
  pLive->SetCrossfadingRTPC(vxbank::IdOf("Other"), VxGameSyncType_GameParameter, false);
  CVxLayerCntr* p = nullptr;
  ASSERT_EQ(VX_Success, ReadRecord(vxbank::BlendRecordOf(FullRecord()), &p));
  ASSERT_EQ(2u, p->NumLayers());
  EXPECT_EQ(pLive, p->LayerAt(0));
  EXPECT_EQ(p, pLive->GetOwner());
  EXPECT_EQ(vxbank::IdOf("Other"), pLive->CrossfadingGameSync().id);
  EXPECT_EQ(0u, pLive->NumAssocs());
  EXPECT_EQ(0u, pLive->RtpcCurves().Length());
  // The record goes on with the next layer.
  EXPECT_EQ(vxbank::IdOf("Load"), p->LayerAt(1)->CrossfadingGameSync().id);
  EXPECT_EQ(1u, p->LayerAt(1)->NumAssocs());
  p->Release();
  EXPECT_EQ(nullptr, pLive->GetOwner());
  pLive->Release();
}

TEST_F(BlendCntr, AnAssociationNamingAnotherContainersChildFails) {
  Load(OneLayer(false, {kLow, kHigh}));
  // Sound 800 is a child of the loaded blend: a second blend's layer cannot take it.
  vxbank::BlendRecipe other;
  other.layers.push_back(LayerOver(70, "Speed", {kLow}, {0}));
  EXPECT_EQ(VX_Fail, ReadRecord(vxbank::BlendRecordOf(other)));
  EXPECT_EQ(nullptr, g_pIndex->GetLayers().AddRefIndexable(70));
  // The loaded blend's own association links the child.
  EXPECT_EQ(Sound(0), Cntr()->LayerAt(0)->FindAssoc(SoundID(0))->Child());
}

TEST_F(BlendCntr, SetLayersReordersTheLayersKeptAndUnlinksTheOnesLeftOut) {
  vxbank::BlendRecipe b;
  b.layers = {LayerOver(1, "Speed", {kLow}), LayerOver(2, "Load", {kHigh}, {1})};
  Load(b);
  CVxLayerCntr* c = Cntr();
  CVxLayer* l1 = c->LayerAt(0);
  CVxLayer* l2 = c->LayerAt(1);
  const VxInt32 iRef1 = l1->GetRefCount(), iRef2 = l2->GetRefCount();
  const VxUniqueID swapped[] = {2, 1};
  ASSERT_EQ(VX_Success, c->SetLayers(swapped, 2));
  ASSERT_EQ(2u, c->NumLayers());
  EXPECT_EQ(l2, c->LayerAt(0));
  EXPECT_EQ(l1, c->LayerAt(1));
  EXPECT_EQ(iRef1, l1->GetRefCount());
  EXPECT_EQ(iRef2, l2->GetRefCount());
  EXPECT_EQ(c, l2->GetOwner());
  EXPECT_EQ(Sound(1), l2->FindAssoc(SoundID(1))->Child());
  l2->AddRef();  // looked at once it is left out
  const VxUniqueID one[] = {1, 999};  // an ID that names no layer is skipped
  ASSERT_EQ(VX_Success, c->SetLayers(one, 2));
  ASSERT_EQ(1u, c->NumLayers());
  EXPECT_EQ(l1, c->LayerAt(0));
  EXPECT_EQ(nullptr, l2->GetOwner());
  EXPECT_EQ(nullptr, l2->FindAssoc(SoundID(1))->Child());
  EXPECT_EQ(Sound(0), l1->FindAssoc(SoundID(0))->Child());
  l2->Release();
}

// ---- Play: which children start -----------------------------------------------------------------

TEST_F(BlendCntr, WithoutLayersEveryChildPlaysWithNoRatio) {
  for (bool bContinuous : {false, true}) {
    SCOPED_TRACE(bContinuous);
    vxbank::BlendRecipe b;
    b.continuous = bContinuous;
    Load(b);
    ASSERT_NE(0u, Post());
    Render(2);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(1u, Voices(i).size()) << i;
      EXPECT_EQ(0u, Voices(i)[0]->GetMutedMap().Length()) << i;
    }
    EXPECT_EQ(1u, Cntr()->NumPlaybackRecords());
    VX::SoundEngine::StopAll();
    Render(3);
    VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
  }
}

TEST_F(BlendCntr, ContinuousPlayStartsOnlyChildrenNoLayerExcludes) {
  struct Case {
    const char* name;
    const char* param;  // the layer's game parameter (null: ID 0)
    float speed;
    std::vector<bool> playing;  // children 0, 1 (covered) and 2 (uncovered)
  };
  const Case cases[] = {
      {"low speed", "Speed", 20, {true, false, true}},
      {"high speed", "Speed", 80, {false, true, true}},
      {"both at the boundary", "Speed", 50, {true, true, true}},
      {"game sync 0 never excludes", nullptr, 80, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(OneLayer(true, {kLow, kHigh}, c.param));
    Set("Speed", c.speed);
    ASSERT_NE(0u, Post());
    Render(2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.playing[i], !Voices(i).empty()) << i;
    VX::SoundEngine::StopAll();
    Render(3);
    EXPECT_EQ(0u, Cntr()->NumPlaybackRecords());
    VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
  }
}

TEST_F(BlendCntr, AContinuousPlayWithNothingStartedKeepsARecordThatStartsChildrenLater) {
  Load(OneLayer(true, {kLow}));
  Set("Speed", 80);
  bool bEnded = false;
  const VxPlayingID id = VX::SoundEngine::PostEvent(
      vxbank::IdOf("Play_Blend"), kObjA, 1,
      [](VxUInt32 in_eType, void* in_pInfo) {
        if (in_eType == 1) *static_cast<bool*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie) = true;
      },
      &bEnded);
  ASSERT_NE(0u, id);
  Render(4);
  EXPECT_FALSE(bEnded);
  ASSERT_EQ(1u, Cntr()->NumPlaybackRecords());
  EXPECT_TRUE(Cntr()->FirstPlaybackRecord()->IsContinuous());
  EXPECT_TRUE(Voices(0).empty());
  Set("Speed", 20);
  Render(2);
  EXPECT_EQ(1u, Voices(0).size());
  EXPECT_EQ(id, Voices(0)[0]->GetPlayingID());
  // A stop ends the record, then the voice, then the event.
  Cntr()->Stop();
  Render(4);
  EXPECT_EQ(0u, Cntr()->NumPlaybackRecords());
  EXPECT_TRUE(bEnded);
}

TEST_F(BlendCntr, AChildStopsWhenItsCountGoesToOneAndStartsWhenItReturnsToZero) {
  Load(OneLayer(true, {kLow}));  // child 2 (and 1) uncovered
  Set("Speed", 20);
  ASSERT_NE(0u, Post());
  Render(2);
  ASSERT_EQ(1u, Voices(0).size());
  const std::vector<std::pair<float, bool>> steps = {{30, true}, {70, false}, {90, false}, {40, true}, {60, false}, {0, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.first);
    Set("Speed", s.first);
    Render(3);
    EXPECT_EQ(s.second, !Voices(0).empty());
    EXPECT_LE(Voices(0).size(), 1u);
    EXPECT_EQ(1u, Voices(2).size());  // an uncovered child is never stopped
  }
}

TEST_F(BlendCntr, StepPlayRecordsOnlyMoveRatios) {
  Load(OneLayer(false, {kLow, kHigh}));
  Set("Speed", 20);
  ASSERT_NE(0u, Post());
  Render(2);
  ASSERT_EQ(1u, Voices(0).size());
  ASSERT_EQ(1u, Voices(1).size());  // step play starts every child, excluded or not
  const CVxLayer* pLayer = Cntr()->LayerAt(0);
  const struct {
    float speed, ratio0, ratio1;
  } steps[] = {{80, 0.f, 0.6f}, {10, 0.8f, 0.f}, {50, 0.f, 0.f}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.speed);
    Set("Speed", s.speed);
    Render(2);
    ASSERT_EQ(1u, Voices(0).size());
    ASSERT_EQ(1u, Voices(1).size());
    VxReal32 f = -1;
    bool bGlobal = false;
    ASSERT_TRUE(LayerEntry(Voices(0)[0], pLayer, f, bGlobal));
    EXPECT_NEAR(s.ratio0, f, 1e-6);
    EXPECT_TRUE(bGlobal);
    ASSERT_TRUE(LayerEntry(Voices(1)[0], pLayer, f, bGlobal));
    EXPECT_NEAR(s.ratio1, f, 1e-6);
  }
}

TEST_F(BlendCntr, ARatioOfOneAddsNoEntryGloballyAndAnEntryOfOnePerObject) {
  struct Case {
    const char* name;
    VxGameObjectID setOn;
    bool bEntry;
  };
  const Case cases[] = {{"global value", VX_INVALID_GAME_OBJECT, false}, {"the object's value", kObjA, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(OneLayer(false, {kFlatOne}));
    Set("Speed", 30, c.setOn);
    ASSERT_NE(0u, Post());
    Render(2);
    ASSERT_EQ(1u, Voices(0).size());
    VxReal32 f = -1;
    bool bGlobal = true;
    EXPECT_EQ(c.bEntry, LayerEntry(Voices(0)[0], Cntr()->LayerAt(0), f, bGlobal));
    if (c.bEntry) {
      EXPECT_EQ(1.f, f);
      EXPECT_FALSE(bGlobal);
    }
    VX::SoundEngine::StopAll();
    Render(3);
    VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
    VX::SoundEngine::ResetRTPCValue("Speed", c.setOn);
    Render(1);
  }
}

TEST_F(BlendCntr, APausedBlendStartsAReturningChildPaused) {
  Load(OneLayer(true, {kLow}));
  Set("Speed", 80);
  ASSERT_NE(0u, Post());
  Render(2);
  ASSERT_TRUE(Voices(0).empty());
  Cntr()->Pause();
  Render(1);
  Set("Speed", 20);
  Render(2);
  ASSERT_EQ(1u, Voices(0).size());
  EXPECT_TRUE(Voices(0)[0]->WasPaused());
  Cntr()->Resume();
  Render(1);
  EXPECT_FALSE(Voices(0)[0]->WasPaused());
  // Resumed, the record starts children playing again.
  Set("Speed", 80);
  Render(3);
  Set("Speed", 20);
  Render(2);
  ASSERT_EQ(1u, Voices(0).size());
  EXPECT_FALSE(Voices(0)[0]->WasPaused());
}

TEST_F(BlendCntr, AStopWithAGameObjectEndsThatObjectsRecordsOnly) {
  Load(OneLayer(true, {kLow}));
  Set("Speed", 20);
  ASSERT_NE(0u, Post(kObjA));
  ASSERT_NE(0u, Post(kObjB));
  Render(2);
  ASSERT_EQ(2u, Cntr()->NumPlaybackRecords());
  Cntr()->Stop(Obj(kObjA));
  Render(3);
  ASSERT_EQ(1u, Cntr()->NumPlaybackRecords());
  EXPECT_EQ(Obj(kObjB), Cntr()->FirstPlaybackRecord()->GameObj());
  EXPECT_TRUE(Voices(0, kObjA).empty());
  EXPECT_EQ(1u, Voices(0, kObjB).size());
  // The remaining record still follows the parameter; the ended one starts nothing.
  Set("Speed", 80);
  Render(3);
  Set("Speed", 20);
  Render(2);
  EXPECT_TRUE(Voices(0, kObjA).empty());
  EXPECT_EQ(1u, Voices(0, kObjB).size());
}

TEST_F(BlendCntr, AGameObjectsValueMovesOnlyItsOwnRecord) {
  Load(OneLayer(true, {kLow}));
  Set("Speed", 20);
  ASSERT_NE(0u, Post(kObjA));
  ASSERT_NE(0u, Post(kObjB));
  Render(2);
  Set("Speed", 80, kObjA);
  Render(3);
  EXPECT_TRUE(Voices(0, kObjA).empty());
  EXPECT_EQ(1u, Voices(0, kObjB).size());
}

// A curve added to a layer while its children play reaches their voices (which then follow its
// game parameter), and leaves them when it is removed; the same curve again notifies nobody.
TEST_F(BlendCntr, ALayerCurveAddedLiveReachesThePlayingVoicesAndLeavesThemWhenRemoved) {
  Load(OneLayer(false, {kLow, kHigh}));
  Set("Speed", 20);
  ASSERT_NE(0u, Post());
  Render(2);
  CVxLayer* pLayer = Cntr()->LayerAt(0);
  auto refs = [&](int in_child) {
    const VxRtpcCurveRefArray& r = Voices(in_child)[0]->CurveRefs();
    int n = 0;
    for (VxUInt32 i = 0; i < r.Length(); ++i) n += r[i]->ownerType == VxRtpcCurve::OwnerType_Layer;
    return n;
  };
  ASSERT_EQ(0, refs(0));
  VxRtpcCurveParams params;
  params.syncID = vxbank::IdOf("Load");
  params.accum = VxRtpcAccum_Additive;
  params.paramID = 0;
  params.curveID = 9;
  params.numPoints = 2;
  const VxRTPCGraphPoint points[] = {{0, 0, 4}, {100, -12, 4}};
  ASSERT_EQ(VX_Success, pLayer->AddRtpcCurve(params, points));
  EXPECT_EQ(1, refs(0));
  EXPECT_EQ(1, refs(1));
  EXPECT_EQ(VX_Success, pLayer->AddRtpcCurve(params, points));
  EXPECT_EQ(1, refs(0));
  pLayer->RemoveRtpcCurve(9);
  EXPECT_EQ(0, refs(0));
  EXPECT_EQ(0, refs(1));
  EXPECT_EQ(0u, pLayer->RtpcCurves().Length());
}

// ---- Mended faults ------------------------------------------------------------------------------

// A child covered by two layers plays exactly while neither excludes it, whatever the order in
// which the two parameters leave and re-enter its ranges.
TEST_F(BlendCntr, AChildCoveredByTwoLayersPlaysOnlyWhileNeitherExcludesIt) {
  struct Case {
    const char* name;
    float speed0, load0;
    std::vector<std::pair<const char*, float>> moves;
  };
  const Case cases[] = {
      {"both leave, the first returns first", 20, 20, {{"Speed", 80}, {"Load", 80}, {"Speed", 20}, {"Load", 20}}},
      {"both leave, the second returns first", 20, 20, {{"Speed", 80}, {"Load", 80}, {"Load", 20}, {"Speed", 20}}},
      {"excluded at play by the second", 20, 80, {{"Load", 20}, {"Speed", 80}, {"Speed", 20}}},
      {"excluded at play by both", 80, 80, {{"Load", 20}, {"Speed", 20}, {"Load", 80}, {"Load", 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::BlendRecipe b;
    b.continuous = true;
    b.layers.push_back(LayerOver(1, "Speed", {kLow}));
    b.layers.push_back(LayerOver(2, "Load", {kLow}));
    Load(b);
    float speed = c.speed0, load = c.load0;
    Set("Speed", speed);
    Set("Load", load);
    ASSERT_NE(0u, Post());
    Render(2);
    auto expected = [&] { return speed <= 50 && load <= 50; };
    EXPECT_EQ(expected(), !Voices(0).empty()) << "at play";
    for (const auto& m : c.moves) {
      (std::strcmp(m.first, "Speed") == 0 ? speed : load) = m.second;
      Set(m.first, m.second);
      Render(3);
      EXPECT_EQ(expected(), !Voices(0).empty()) << m.first << " to " << m.second;
      EXPECT_LE(Voices(0).size(), 1u);
    }
    VX::SoundEngine::StopAll();
    Render(3);
    VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
  }
}

// An association without fade curve gives its child no ratio at play; a change of the game sync
// must not silence it either.
TEST_F(BlendCntr, AnAssociationWithoutFadeCurveGetsNoRatioWhenTheValueMoves) {
  for (bool bContinuous : {false, true}) {
    SCOPED_TRACE(bContinuous);
    Load(OneLayer(bContinuous, {kLow, {}}));
    Set("Speed", 20);
    ASSERT_NE(0u, Post());
    Render(2);
    ASSERT_EQ(1u, Voices(1).size());
    const CVxLayer* pLayer = Cntr()->LayerAt(0);
    VxReal32 f = -1;
    bool bGlobal = false;
    EXPECT_FALSE(LayerEntry(Voices(1)[0], pLayer, f, bGlobal));
    for (float s : {70.f, 30.f, 90.f}) {
      Set("Speed", s);
      Render(2);
      ASSERT_EQ(1u, Voices(1).size());
      EXPECT_FALSE(LayerEntry(Voices(1)[0], pLayer, f, bGlobal)) << s << ": ratio " << f;
    }
    // The child with a curve follows it meanwhile (step play keeps it at its ratio 0).
    if (!bContinuous) {
      ASSERT_TRUE(LayerEntry(Voices(0)[0], pLayer, f, bGlobal));
      EXPECT_EQ(0.f, f);
    }
    VX::SoundEngine::StopAll();
    Render(3);
    VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
  }
}

// ---- What the profiler's delta log tells of a layer --------------------------------------------

// Whether a record holds the RTPC entry {delta type 9, property, output, object, game sync,
// input} (18 bytes, little-endian, unaligned).
bool HoldsRtpc(const objitems::Bytes& in_r, VxUInt8 in_uProp, float in_fOut, VxUInt32 in_object, VxUInt32 in_sync, float in_fIn) {
  objitems::Bytes want(18);
  want[0] = 9;
  want[1] = in_uProp;
  std::memcpy(&want[2], &in_fOut, 4);
  std::memcpy(&want[6], &in_object, 4);
  std::memcpy(&want[10], &in_sync, 4);
  std::memcpy(&want[14], &in_fIn, 4);
  return std::search(in_r.begin(), in_r.end(), want.begin(), want.end()) != in_r.end();
}

// The crossfade ratio reaches a voice inside the layer's bracket: the log names the layer (ID 1),
// not the container or the sound, as the source of the ratio. At Speed 25 the fade is half way
// down: the record is {game parameter, property 7 (the mute ratio), 0.5, layer 1, Speed, 25}.
TEST_F(BlendCntr, TheDeltaLogNamesTheLayerAsTheSourceOfItsRatio) {
  Load(OneLayer(false, {kLow}));
  Set("Speed", 25);
  DeltaLogCapture log;
  ASSERT_NE(0u, Post());
  Render(2);
  const VxUInt32 speed = vxbank::IdOf("Speed");
  bool bRatio = false;
  for (const objitems::Bytes& r : log.Records()) bRatio = bRatio || HoldsRtpc(r, VxPropID_MuteRatio, 0.5f, 1, speed, 25.f);
  EXPECT_TRUE(bRatio);
}

// A continuous blend's record holds a reference on the container: the unload of its bank ends
// the record, and with it the event, which nothing else would ever stop.
TEST_F(BlendCntr, AContinuousRecordEndsWithItsBanksUnload) {
  Load(OneLayer(true, {kLow, kHigh}));
  Set("Speed", 25);
  int iEnded = 0;
  auto OnEvent = [](VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) ++*static_cast<int*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie);
  };
  ASSERT_NE(0u, VX::SoundEngine::PostEvent("Play_Blend", kObjA, 1, OnEvent, &iEnded));
  Render(4);
  ASSERT_EQ(1u, Cntr()->NumPlaybackRecords());
  ASSERT_EQ(0, iEnded);
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_bankID, nullptr));
  m_bankID = 0;
  Render(4);
  EXPECT_EQ(1, iEnded) << "the event ends with its bank";
}

}  // namespace
}  // namespace vxtest
