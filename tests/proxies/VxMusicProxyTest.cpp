// The music proxies over whole messages: the music engine's start-up installs their builder as
// the framework's external handler (types 13 to 16; built-in types never reach it; other types
// make nothing); a method ID means what the proxy's class says (68 a track's source, a segment's
// meter); a track's switch group arrives as (group, type), a switch container's as (type,
// group); a playlist tree equal to the current one rebuilds nothing; trees owing items, switch
// arguments fewer than the tree is deep and meters the grid cannot divide by are refused whole;
// every record cut anywhere is refused.
#include <gtest/gtest.h>

#include <string>

#include "bank/VxBankMgr.h"
#include "containers/VxSwitchCntr.h"
#include "lower/VxLEngine.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicSwitchCntr.h"
#include "music/VxMusicTrack.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxContainerProxyRecords.h"
#include "proxies/VxMusicProxyConnected.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngine.h"
#include "support/AssertRecorder.h"
#include "support/ConnectedTool.h"

using namespace vxtest;
using namespace ObjectProxyStoreCommandData;
namespace MN = MusicNodeProxyCommandData;
namespace TA = MusicTransAwareProxyCommandData;
namespace RS = MusicRanSeqProxyCommandData;
namespace SG = SegmentProxyCommandData;
namespace TR = TrackProxyCommandData;
namespace MS = MultiSwitchProxyCommandData;
namespace W = MusicSwitchProxyCommandData;

namespace {

constexpr VxUInt32 kToolID = 61;
constexpr VxUniqueID kObjID = 6100;

template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}

// The handler the music engine installed, counted: what reaches it and what it built.
VxObjectProxyBuildFunc s_pfnMusic = nullptr;
std::vector<std::pair<VxUInt32, bool>> s_reached;
bool CountingHandler(void* in_pStorage, const Create& in_rCreate) {
  const bool bBuilt = s_pfnMusic(in_pStorage, in_rCreate);
  s_reached.emplace_back(in_rCreate.m_eObjectType, bBuilt);
  return bBuilt;
}

VxMusicRanSeqPlaylistItem Group(VxUInt32 in_uItemID, VxUInt32 in_uChildren) {
  VxMusicRanSeqPlaylistItem it;
  it.m_playlistItemID = in_uItemID;
  it.m_NumChildren = in_uChildren;
  return it;
}
VxMusicRanSeqPlaylistItem Leaf(VxUInt32 in_uItemID, VxUniqueID in_segment) {
  VxMusicRanSeqPlaylistItem it;
  it.m_playlistItemID = in_uItemID;
  it.m_SegmentID = in_segment;
  return it;
}

VxMeterInfo Meter(VxReal32 in_fTempo, VxUInt8 in_uBeatValue, VxUInt8 in_uBeatsBar, VxReal64 in_fGridMs) {
  VxMeterInfo m;
  m.fTempo = in_fTempo;
  m.uTimeSigBeatValue = in_uBeatValue;
  m.uTimeSigNumBeatsBar = in_uBeatsBar;
  m.fGridPeriod = in_fGridMs;
  m.fGridOffset = 0.0;
  return m;
}

class MusicProxy : public EngineProxyTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_uOldRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
    g_pExternalProxyHandler = nullptr;
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
    s_pfnMusic = g_pExternalProxyHandler;
    ASSERT_NE(nullptr, s_pfnMusic);  // installed by the music engine's start-up
    g_pExternalProxyHandler = &CountingHandler;
    s_reached.clear();
    EngineProxyTest::SetUp();
  }
  void TearDown() override {
    g_pExternalProxyHandler = s_pfnMusic;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uOldRate;
  }
  void CreateProxy(VxUInt32 in_type, VxUniqueID in_id = kObjID, VxUInt32 in_toolID = kToolID) {
    CreateToolProxy(in_toolID, in_type, in_id);
  }
  template <class T>
  T* Indexed(VxUniqueID in_id = kObjID) {
    return IndexedIn<T>(g_pIndex->GetAudioNode(), in_id);
  }
  Executed SendTree(const std::vector<VxMusicRanSeqPlaylistItem>& in_items) {
    RS::SetPlayList rec;
    rec.m_param1.m_pItems = const_cast<VxMusicRanSeqPlaylistItem*>(in_items.data());
    rec.m_param1.m_uCount = (VxUInt32)in_items.size();
    return Run(BytesOf(rec));
  }
  Executed SendMeter(const VxMeterInfo* in_pMeter) {
    MN::MeterInfo rec;
    rec.m_bHasMeter = in_pMeter != nullptr;
    if (in_pMeter) rec.m_meter = *in_pMeter;
    return Run(BytesOf(rec));
  }

  VxUInt32 m_uOldRate = 0;
};

TEST_F(MusicProxy, TheMusicKindsReachTheMusicHandlerAndBuildTheirProxies) {
  const struct {
    VxUInt32 type;
    VxUInt32 category;  // of the object the proxy made
  } kinds[] = {
      {ObjectType_MusicTrack, VxNodeCategory_MusicTrack},
      {ObjectType_MusicSegment, VxNodeCategory_MusicSegment},
      {ObjectType_MusicRanSeq, VxNodeCategory_MusicRanSeqCntr},
      {ObjectType_MusicSwitch, VxNodeCategory_MusicSwitchCntr},
  };
  VxUniqueID id = kObjID;
  VxUInt32 toolID = kToolID;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.type);
    s_reached.clear();
    CreateProxy(k.type, ++id, ++toolID);
    ASSERT_EQ(1u, s_reached.size());
    EXPECT_EQ(k.type, s_reached[0].first);
    EXPECT_TRUE(s_reached[0].second);
    CVxParameterNodeBase* pNode = Indexed<CVxParameterNodeBase>(id);
    ASSERT_NE(nullptr, pNode);
    EXPECT_EQ(k.category, pNode->NodeCategory());
  }
  // An attenuation is built in: the music handler never sees it. Type 25 reaches it and makes
  // nothing.
  s_reached.clear();
  CreateProxy(ObjectType_Attenuation, 9001, 900);
  EXPECT_TRUE(s_reached.empty());
  CreateProxy(ObjectType_Count, 9002, 901);
  ASSERT_EQ(1u, s_reached.size());
  EXPECT_EQ((VxUInt32)ObjectType_Count, s_reached[0].first);
  EXPECT_FALSE(s_reached[0].second);
}

TEST_F(MusicProxy, Method68AddsATracksSourceAndSetsASegmentsMeter) {
  CreateProxy(ObjectType_MusicTrack, kObjID, kToolID);
  CreateProxy(ObjectType_MusicSegment, kObjID + 1, kToolID + 1);
  CVxMusicTrack* pTrack = Indexed<CVxMusicTrack>(kObjID);
  CVxMusicSegment* pSeg = Indexed<CVxMusicSegment>(kObjID + 1);
  ASSERT_NE(nullptr, pTrack);
  ASSERT_NE(nullptr, pSeg);

  TR::AddSource src;
  src.m_sourceID = 900;
  src.m_pluginID = 0x40001;
  src.m_cacheID = 77;
  src.m_eSrcType = 0;
  ASSERT_TRUE(Run(BytesOf(src)).bAccepted);
  EXPECT_EQ(1u, pTrack->NumSources());
  EXPECT_NE(nullptr, pTrack->GetSourcePtr(900));
  ASSERT_TRUE(Run(BytesOf(src)).bAccepted);  // the same source ID again: kept, not doubled
  EXPECT_EQ(1u, pTrack->NumSources());
  TR::IsZeroLatency zero;
  zero.m_param1 = true;
  ASSERT_TRUE(Run(BytesOf(zero)).bAccepted);
  EXPECT_TRUE(pTrack->GetSourcePtr(900)->IsZeroLatency());

  // 120 bpm in 4/4 at 48 kHz: a beat of 24000 samples, a bar of 96000; a 1000 ms grid of 48000.
  const VxMeterInfo m = Meter(120.0f, 4, 4, 1000.0);
  MN::MeterInfo rec;
  rec.m_bHasMeter = true;
  rec.m_meter = m;
  rec.m_objectID = kToolID + 1;
  ASSERT_TRUE(Run(Message().Add(rec).Get()).bAccepted);
  ASSERT_TRUE(pSeg->HasOwnGrid());
  EXPECT_EQ(24000u, pSeg->GetMusicGrid().uBeatDuration);
  EXPECT_EQ(96000u, pSeg->GetMusicGrid().uBarDuration);
  EXPECT_EQ(48000u, pSeg->GetMusicGrid().uGridDuration);
  EXPECT_EQ(1u, pTrack->NumSources());  // the track's 68 was not the segment's
}

TEST_F(MusicProxy, AMeterTheGridCannotDivideByIsRefusedWholeAndChangesNothing) {
  CreateProxy(ObjectType_MusicSegment);
  CVxMusicSegment* pSeg = Indexed<CVxMusicSegment>();
  ASSERT_NE(nullptr, pSeg);
  const VxMeterInfo good = Meter(90.0f, 8, 6, 500.0);
  ASSERT_TRUE(SendMeter(&good).bAccepted);
  ASSERT_TRUE(pSeg->HasOwnGrid());
  const VxMusicGrid before = pSeg->GetMusicGrid();
  const struct {
    const char* name;
    VxMeterInfo meter;
  } bad[] = {
      {"tempo 0", Meter(0.0f, 4, 4, 1000.0)},       {"tempo < 0", Meter(-120.0f, 4, 4, 1000.0)},
      {"beat value 0", Meter(120.0f, 0, 4, 1000.0)}, {"beats per bar 0", Meter(120.0f, 4, 0, 1000.0)},
      {"grid period 0", Meter(120.0f, 4, 4, 0.0)},   {"grid period < 0", Meter(120.0f, 4, 4, -250.0)},
  };
  MN::SetOverride after;  // the record after a refused meter still runs
  after.m_param1 = 2;
  after.m_param2 = 1;
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    AssertRecorder asserts;
    MN::MeterInfo rec;
    rec.m_bHasMeter = true;
    rec.m_meter = b.meter;
    rec.m_objectID = after.m_objectID = kToolID;
    ASSERT_TRUE(Run(Message().Add(rec).Add(after).Get()).bAccepted);
    EXPECT_TRUE(pSeg->HasOwnGrid());
    EXPECT_EQ(before.uBeatDuration, pSeg->GetMusicGrid().uBeatDuration);
    EXPECT_EQ(before.uBarDuration, pSeg->GetMusicGrid().uBarDuration);
    EXPECT_EQ(before.uGridDuration, pSeg->GetMusicGrid().uGridDuration);
    EXPECT_TRUE(pSeg->OverridesParentMidiTempo());
  }
  ASSERT_TRUE(SendMeter(nullptr).bAccepted);  // no meter: the parent's grid again
  EXPECT_FALSE(pSeg->HasOwnGrid());
}

TEST_F(MusicProxy, ATracksSwitchGroupArrivesAsGroupThenTypeAndAContainersAsTypeThenGroup) {
  CreateProxy(ObjectType_MusicTrack, kObjID, kToolID);
  CreateProxy(ObjectType_SwitchContainer, kObjID + 1, kToolID + 1);
  CVxMusicTrack* pTrack = Indexed<CVxMusicTrack>(kObjID);
  CVxSwitchCntr* pCntr = Indexed<CVxSwitchCntr>(kObjID + 1);
  ASSERT_NE(nullptr, pTrack);
  ASSERT_NE(nullptr, pCntr);
  TR::SetSwitchGroup group;
  group.m_param1 = 1234;
  group.m_param2 = 1;
  // On a track of another type the setting is taken and changes nothing.
  ASSERT_TRUE(Run(BytesOf(group)).bAccepted);
  EXPECT_EQ(nullptr, pTrack->GetTrackSwitchInfo());
  TR::SetMusicTrackType type;
  type.m_param1 = VxMusicTrackType_Switch;
  ASSERT_TRUE(Run(BytesOf(type)).bAccepted);
  ASSERT_TRUE(Run(BytesOf(group)).bAccepted);
  const TrackSwitchInfo* pInfo = pTrack->GetTrackSwitchInfo();
  ASSERT_NE(nullptr, pInfo);
  EXPECT_EQ(1234u, pInfo->groupID);
  EXPECT_TRUE(pInfo->bIsState);

  SwitchContainerProxyCommandData::SetSwitchGroup same;
  same.m_param1 = 1;
  same.m_param2 = 1234;
  same.m_objectID = kToolID + 1;
  ASSERT_TRUE(Run(Message().Add(same).Get()).bAccepted);
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_State, 1234), pCntr->SwitchGroup());

  // Type 0 on the track: a switch group. Default, associations and the rule follow.
  group.m_param2 = 0;
  ASSERT_TRUE(Run(BytesOf(group)).bAccepted);
  EXPECT_FALSE(pTrack->GetTrackSwitchInfo()->bIsState);
  TR::SetDefaultSwitch def;
  def.m_param1 = 55;
  VxUInt32 assoc[3] = {7, 8, 9};
  TR::SetSwitchAssoc assocRec;
  assocRec.m_param1.m_pItems = assoc;
  assocRec.m_param1.m_uCount = 3;
  TR::SetTransRule rule;
  rule.m_param1.eSyncType = 3;
  rule.m_param1.iSrcFadeOffset = 4800;  // 100 ms on the wire
  ASSERT_TRUE(Run(BytesOf(def)).bAccepted);
  ASSERT_TRUE(Run(BytesOf(assocRec)).bAccepted);
  ASSERT_TRUE(Run(BytesOf(rule)).bAccepted);
  pInfo = pTrack->GetTrackSwitchInfo();
  EXPECT_EQ(55u, pInfo->uDefaultSwitch);
  ASSERT_EQ(3u, pInfo->uNumAssoc);
  EXPECT_EQ((std::vector<VxUInt32>{7, 8, 9}), std::vector<VxUInt32>(pInfo->pAssoc, pInfo->pAssoc + 3));
  EXPECT_EQ(3u, pInfo->rule.eSyncType);
  EXPECT_EQ(4800, pInfo->rule.iSrcFadeOffset);
}

TEST_F(MusicProxy, APlaylistTreeEqualToTheCurrentOneRebuildsNothingAndOneOwingItemsIsRefused) {
  CreateProxy(ObjectType_MusicRanSeq);
  CVxMusicRanSeqCntr* pCntr = Indexed<CVxMusicRanSeqCntr>();
  ASSERT_NE(nullptr, pCntr);
  // Root of two: a segment and a group of one segment.
  const std::vector<VxMusicRanSeqPlaylistItem> tree = {Group(1, 2), Leaf(2, 7001), Group(3, 1), Leaf(4, 7002)};
  ASSERT_TRUE(SendTree(tree).bAccepted);
  const CVxRSSub* pRoot = pCntr->GetPlaylistRoot();
  ASSERT_EQ(2u, pRoot->GetChildren().Length());
  const CVxRSNode* pFirst = pRoot->GetChildren()[0];
  const size_t itemsBefore = m_channel.Items().size();
  ASSERT_TRUE(SendTree(tree).bAccepted);
  EXPECT_EQ(pFirst, pRoot->GetChildren()[0]);  // not rebuilt
  EXPECT_EQ(itemsBefore, m_channel.Items().size());

  // Trees that owe items: the root's count, a group's count, a count near 2^32.
  std::vector<VxMusicRanSeqPlaylistItem> huge = tree;
  huge[2].m_NumChildren = 0xFFFFFFFFu;
  const std::vector<std::vector<VxMusicRanSeqPlaylistItem>> owing = {
      {Group(1, 2), Leaf(2, 7003)}, {Group(1, 2), Leaf(2, 7003), Group(3, 2), Leaf(4, 7004)}, huge};
  for (size_t i = 0; i < owing.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(SendTree(owing[i]).bAccepted);  // read whole
    ASSERT_EQ(2u, pRoot->GetChildren().Length());
    EXPECT_EQ(pFirst, pRoot->GetChildren()[0]);
  }
  // A different whole tree is taken.
  ASSERT_TRUE(SendTree({Group(1, 1), Leaf(2, 7005)}).bAccepted);
  EXPECT_EQ(1u, pRoot->GetChildren().Length());
}

TEST_F(MusicProxy, SwitchArgumentsFewerThanTheTreeIsDeepAreRefused) {
  CreateProxy(ObjectType_MusicSwitch);
  CVxMusicSwitchCntr* pCntr = Indexed<CVxMusicSwitchCntr>();
  ASSERT_NE(nullptr, pCntr);
  // A tree of two levels: root, one child (key 0), its child (key 0) naming node 4242.
  VxUInt8 tree[36] = {};
  tree[4] = 1;
  tree[6] = 1;  // root: first child 1, one child
  tree[16] = 2;
  tree[18] = 1;  // level 1: first child 2, one child
  tree[28] = 0x92;
  tree[29] = 0x10;  // 4242
  tree[10] = tree[22] = tree[34] = 100;
  MS::SetDecisionTree treeRec;
  treeRec.m_uDepth = 2;
  treeRec.m_tree.m_pItems = tree;
  treeRec.m_tree.m_uCount = sizeof tree;
  ASSERT_TRUE(Run(BytesOf(treeRec)).bAccepted);
  ASSERT_EQ(2u, pCntr->GetTreeDepth());

  VxUInt32 ids[2] = {501, 502};
  VxUInt8 types[2] = {1, 0};
  MS::SetArguments two;
  two.m_args.m_pItems = ids;
  two.m_args.m_uCount = 2;
  two.m_groupTypes.m_pItems = types;
  two.m_groupTypes.m_uCount = 2;
  ASSERT_TRUE(Run(BytesOf(two)).bAccepted);
  ASSERT_EQ(2u, pCntr->NumArguments());
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_State, 501), pCntr->GetSwitchSyncID(0));
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_Switch, 502), pCntr->GetSwitchSyncID(1));

  VxUInt32 oneID[1] = {601};
  VxUInt8 oneType[1] = {0};
  MS::SetArguments one;
  one.m_args.m_pItems = oneID;
  one.m_args.m_uCount = 1;
  one.m_groupTypes.m_pItems = oneType;
  one.m_groupTypes.m_uCount = 1;
  MS::SetArguments differ;
  differ.m_args.m_pItems = ids;
  differ.m_args.m_uCount = 2;
  differ.m_groupTypes.m_pItems = oneType;
  differ.m_groupTypes.m_uCount = 1;
  W::ContinuePlayback cont;
  cont.m_param1 = false;
  one.m_objectID = differ.m_objectID = cont.m_objectID = kToolID;
  ASSERT_TRUE(Run(Message().Add(one).Add(differ).Add(cont).Get()).bAccepted);
  EXPECT_EQ(2u, pCntr->NumArguments());
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_State, 501), pCntr->GetSwitchSyncID(0));
  EXPECT_FALSE(pCntr->ContinuePlayback());  // the record after them ran

  MS::SetIntValue mode;  // property 60: the tree's mode, from the low 8 bits
  mode.m_propID = 60;
  mode.m_value = 0x101;
  ASSERT_TRUE(Run(BytesOf(mode)).bAccepted);
  EXPECT_EQ(1u, pCntr->DecisionTree().GetMode());
}

TEST_F(MusicProxy, RulesMarkersAndTheTracksOwnMethodsReachTheirObjects) {
  CreateProxy(ObjectType_MusicRanSeq, kObjID, kToolID);
  CreateProxy(ObjectType_MusicSegment, kObjID + 1, kToolID + 1);
  CreateProxy(ObjectType_MusicTrack, kObjID + 2, kToolID + 2);
  CVxMusicRanSeqCntr* pCntr = Indexed<CVxMusicRanSeqCntr>(kObjID);
  CVxMusicSegment* pSeg = Indexed<CVxMusicSegment>(kObjID + 1);
  CVxMusicTrack* pTrack = Indexed<CVxMusicTrack>(kObjID + 2);
  ASSERT_TRUE(pCntr && pSeg && pTrack);
  VxUInt32 src[1] = {11};
  VxUInt32 dest[2] = {21, 22};
  VxVexloMusicTransitionRule rules[1];
  rules[0].pSrcIDs = src;
  rules[0].uNumSrc = 1;
  rules[0].pDestIDs = dest;
  rules[0].uNumDest = 2;
  rules[0].destFade.iFadeOffsetMs = 250;
  TA::SetRules rulesRec;
  rulesRec.m_rules.m_pItems = rules;
  rulesRec.m_rules.m_uCount = 1;
  rulesRec.m_objectID = kToolID;
  ASSERT_TRUE(Run(Message().Add(rulesRec).Get()).bAccepted);
  ASSERT_EQ(1u, pCntr->NumRules());
  EXPECT_EQ(2u, pCntr->Rule(0).destIDs.Length());
  EXPECT_EQ(12000, pCntr->Rule(0).destRule.fadeParams.iFadeOffset);  // 250 ms at 48 kHz

  char name[] = "Exit";
  VxMusicMarkerVexlo markers[2];
  markers[0].id = 1;
  markers[0].uPosition = 0;
  markers[1].id = 2;
  markers[1].uPosition = 96000;  // 2000 ms on the wire
  markers[1].pszName = name;
  SG::SetMarkers markRec;
  markRec.m_param1.m_pItems = markers;
  markRec.m_param1.m_uCount = 2;
  markRec.m_objectID = kToolID + 1;
  SG::Duration dur;
  dur.m_param1 = 2500.0;
  dur.m_objectID = kToolID + 1;
  const Bytes wire = Message().Add(markRec).Add(dur).Get();
  ASSERT_TRUE(Run(wire).bAccepted);
  ASSERT_EQ(2u, pSeg->NumCues());
  EXPECT_EQ(nullptr, pSeg->Cue(0).pszName);  // an empty name is none, nothing copied
  EXPECT_EQ(96000u, pSeg->Cue(1).uPosition);
  ASSERT_NE(nullptr, pSeg->Cue(1).pszName);
  EXPECT_STREQ("Exit", pSeg->Cue(1).pszName);
  // The segment's copy, not the received bytes.
  EXPECT_TRUE(pSeg->Cue(1).pszName < (const char*)wire.data() || pSeg->Cue(1).pszName >= (const char*)wire.data() + wire.size());
  EXPECT_EQ(120000u, pSeg->Duration());

  TR::SetOverride ovr;
  ovr.m_param1 = 1;
  ovr.m_param2 = 1;
  TR::SetFlag flag;
  flag.m_param1 = 0;
  flag.m_param2 = 7;
  TR::Dropped72 d72;
  TR::Dropped73 d73;
  TR::LookAheadTime look;
  look.m_param1 = 100;
  for (auto* p : {&ovr.m_objectID, &flag.m_objectID, &d72.m_objectID, &d73.m_objectID, &look.m_objectID}) *p = kToolID + 2;
  ASSERT_TRUE(Run(Message().Add(ovr).Add(flag).Add(d72).Add(d73).Add(look).Get()).bAccepted);
  EXPECT_TRUE(pTrack->OverridesParentMidiTarget());
  EXPECT_FALSE(pTrack->OverridesParentMidiTempo());
  EXPECT_TRUE(pTrack->MidiTargetIsBus());
}

// A track's clip curve edited live: the points (x in seconds) replace the clip's curve of that type,
// none remove it, and other clips' curves stay.
TEST_F(MusicProxy, ClipAutomationEditsReplaceOrRemoveOneClipsCurve) {
  CreateProxy(ObjectType_MusicTrack, kObjID, kToolID);
  CVxMusicTrack* pTrack = Indexed<CVxMusicTrack>(kObjID);
  ASSERT_NE(nullptr, pTrack);
  auto send = [&](VxUInt32 in_uClip, VxClipAutomationType in_eType, std::vector<VxRTPCGraphPoint> in_points) {
    TR::AddClipAutomation rec;
    rec.m_uClipIndex = in_uClip;
    rec.m_eType = in_eType;
    rec.m_points.m_pItems = in_points.data();
    rec.m_points.m_uCount = (VxUInt32)in_points.size();
    rec.m_objectID = kToolID;
    ASSERT_TRUE(Run(Message().Add(rec).Get()).bAccepted);
  };
  send(0, VxClipAutomationType_Volume, {{0.0f, 1.0f, VxCurveInterpolation_Linear}, {1.0f, 0.5f, VxCurveInterpolation_Linear}});
  send(1, VxClipAutomationType_LPF, {{0.0f, 10.0f, VxCurveInterpolation_Linear}, {0.5f, 20.0f, VxCurveInterpolation_Linear}});
  ASSERT_EQ(2u, pTrack->NumClipAutomations());
  const CVxClipAutomation* pVol = pTrack->GetClipAutomation(0, VxClipAutomationType_Volume);
  ASSERT_NE(nullptr, pVol);
  ASSERT_EQ(2u, pVol->Curve().Size());
  EXPECT_FLOAT_EQ(48000.0f, pVol->Curve().Point(1).From);  // 1 s at 48 kHz
  EXPECT_FLOAT_EQ(0.5f, pVol->Curve().Point(1).To);

  // The same clip and type again: replaced, not added.
  send(0, VxClipAutomationType_Volume,
       {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {0.25f, 1.0f, VxCurveInterpolation_Linear}, {2.0f, 0.0f, VxCurveInterpolation_Linear}});
  ASSERT_EQ(2u, pTrack->NumClipAutomations());
  pVol = pTrack->GetClipAutomation(0, VxClipAutomationType_Volume);
  ASSERT_NE(nullptr, pVol);
  ASSERT_EQ(3u, pVol->Curve().Size());
  EXPECT_FLOAT_EQ(12000.0f, pVol->Curve().Point(1).From);
  const CVxClipAutomation* pLpf = pTrack->GetClipAutomation(1, VxClipAutomationType_LPF);
  ASSERT_NE(nullptr, pLpf);
  EXPECT_FLOAT_EQ(24000.0f, pLpf->Curve().Point(1).From);
  EXPECT_FLOAT_EQ(20.0f, pLpf->Curve().Point(1).To);

  // No points: removed; the other clip's curve keeps its values.
  send(0, VxClipAutomationType_Volume, {});
  EXPECT_EQ(1u, pTrack->NumClipAutomations());
  EXPECT_EQ(nullptr, pTrack->GetClipAutomation(0, VxClipAutomationType_Volume));
  pLpf = pTrack->GetClipAutomation(1, VxClipAutomationType_LPF);
  ASSERT_NE(nullptr, pLpf);
  EXPECT_FLOAT_EQ(20.0f, pLpf->Curve().Point(1).To);
}

// A track's source sent live keeps its file name, and only a source of the tool's in-memory media
// (type 3) is announced to the bank manager, once: a MIDI one (codec 16 in the plug-in ID's upper
// half) starts its read at once, any other waits for a source to ask. Each case uses its own ID
// with bytes already in the media table, so the announcement leaves a swap record (or, started,
// none left once the read that has no file failed) and the table's entry count tells the calls.
TEST_F(MusicProxy, ATracksSourceKeepsItsFileAndOnlyInMemoryMediaIsAnnouncedOnceMidiStartingItsRead) {
  vxtest::ConnectedTool tool;  // live swapping counts only while a tool is there
  g_pBankManager->EnableLiveAssetSwap(true);
  CreateProxy(ObjectType_MusicTrack, kObjID, kToolID);
  CVxMusicTrack* pTrack = Indexed<CVxMusicTrack>(kObjID);
  ASSERT_NE(nullptr, pTrack);
  constexpr VxUInt32 kPcm = 0x00010001, kMidi = 0x00100001;
  static VxUInt8 bytes[64] = {1};
  const struct {
    VxUInt32 source, plugin, type;
    bool announced, started;
  } cases[] = {
      {801, kPcm, 0, false, false}, {802, kPcm, 1, false, false}, {803, kPcm, 2, false, false},
      {804, kPcm, 3, true, false},  {805, kPcm, 4, false, false}, {811, kMidi, 0, false, false},
      {812, kMidi, 1, false, false}, {814, kMidi, 3, true, true},  {815, kMidi, 4, false, false},
  };
  for (const auto& c : cases) {
    VxSourceSettings set{c.source, bytes, sizeof(bytes)};
    ASSERT_EQ(VX_Success, g_pBankManager->AddMediaToTable(&set, 1));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE("source " + std::to_string(c.source) + " type " + std::to_string(c.type));
    const VxUInt32 uSwapsBefore = g_pBankManager->NumSwappingMedia();
    TR::AddSource src;
    src.m_sourceID = c.source;
    src.m_pluginID = c.plugin;
    src.m_fileName.m_psz = "clip.vxm";
    src.m_cacheID = 0x5EED;
    src.m_eSrcType = c.type;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(Run(BytesOf(src)).bAccepted);  // the second is kept as it is
    const CVxMusicSource* pSrc = pTrack->GetSourcePtr(c.source);
    ASSERT_NE(nullptr, pSrc);
    ASSERT_NE(nullptr, pSrc->GetFilename());
    EXPECT_STREQ("clip.vxm", pSrc->GetFilename());
    EXPECT_TRUE(pSrc->UseFilenameString());
    EXPECT_EQ(c.type, pSrc->GetType());
    VxSwappingMediaInfo* pSwap = g_pBankManager->FindSwappingMedia(c.source);
    const VxUInt32 uSwapsAfter = g_pBankManager->NumSwappingMedia();
    if (!c.announced) {
      EXPECT_EQ(nullptr, pSwap);
      EXPECT_EQ(uSwapsBefore, uSwapsAfter);
    } else if (c.started) {
      // The read began at once: the record is gone with the file that is not there.
      EXPECT_TRUE(pSwap == nullptr || !pSwap->bNotStarted);
    } else {
      ASSERT_NE(nullptr, pSwap);
      EXPECT_TRUE(pSwap->bNotStarted);
      EXPECT_EQ(0x5EEDu, pSwap->uRequestedHash);
      EXPECT_EQ(uSwapsBefore + 1, uSwapsAfter);  // one record: one announcement
    }
  }
  EXPECT_EQ(0u, pTrack->GetSourcePtr(814)->StreamingLookAhead());  // a MIDI source keeps none
  g_pBankManager->EnableLiveAssetSwap(false);
  for (const auto& c : cases) {
    VxSourceSettings set{c.source, bytes, sizeof(bytes)};
    g_pBankManager->RemoveMediaFromTable(&set, 1);
  }
}

TEST_F(MusicProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  VxUInt32 ids[2] = {3, 4};
  VxVexloMusicTransitionRule rules[1];
  rules[0].pSrcIDs = ids;
  rules[0].uNumSrc = 2;
  rules[0].pDestIDs = ids;
  rules[0].uNumDest = 1;
  TA::SetRules rulesRec;
  rulesRec.m_rules.m_pItems = rules;
  rulesRec.m_rules.m_uCount = 1;
  const std::vector<VxMusicRanSeqPlaylistItem> tree = {Group(1, 1), Leaf(2, 7001)};
  RS::SetPlayList treeRec;
  treeRec.m_param1.m_pItems = const_cast<VxMusicRanSeqPlaylistItem*>(tree.data());
  treeRec.m_param1.m_uCount = 2;
  char name[] = "A";
  VxMusicMarkerVexlo markers[1];
  markers[0].pszName = name;
  SG::SetMarkers markRec;
  markRec.m_param1.m_pItems = markers;
  markRec.m_param1.m_uCount = 1;
  SG::StartPos start;
  const VxMeterInfo m = Meter(120.0f, 4, 4, 1000.0);
  MN::MeterInfo meter;
  meter.m_bHasMeter = true;
  meter.m_meter = m;
  CVxStinger stingers[1];
  MN::SetStingers stingRec;
  stingRec.m_param1.m_pItems = stingers;
  stingRec.m_param1.m_uCount = 1;
  TR::AddSource src;
  src.m_sourceID = 5;
  VxTrackSrcInfo clips[1];
  TR::SetPlayList clipRec;
  clipRec.m_clips.m_pItems = clips;
  clipRec.m_clips.m_uCount = 1;
  VxGraphPointBase<VxReal32> points[2] = {};
  TR::AddClipAutomation autoRec;
  autoRec.m_points.m_pItems = points;
  autoRec.m_points.m_uCount = 2;
  TR::SetTransRule trRule;
  TR::SetSwitchGroup group;
  W::ContinuePlayback cont;
  VxUInt32 args[1] = {3};
  VxUInt8 types[1] = {0};
  MS::SetArguments argRec;
  argRec.m_args.m_pItems = args;
  argRec.m_args.m_uCount = 1;
  argRec.m_groupTypes.m_pItems = types;
  argRec.m_groupTypes.m_uCount = 1;
  const struct {
    VxUInt32 type;
    Bytes record;
  } records[] = {
      {ObjectType_MusicRanSeq, BytesOf(rulesRec)},   {ObjectType_MusicRanSeq, BytesOf(treeRec)},
      {ObjectType_MusicSegment, BytesOf(markRec)},   {ObjectType_MusicSegment, BytesOf(start)},
      {ObjectType_MusicSegment, BytesOf(meter)},     {ObjectType_MusicSegment, BytesOf(stingRec)},
      {ObjectType_MusicTrack, BytesOf(src)},         {ObjectType_MusicTrack, BytesOf(clipRec)},
      {ObjectType_MusicTrack, BytesOf(autoRec)},     {ObjectType_MusicTrack, BytesOf(trRule)},
      {ObjectType_MusicTrack, BytesOf(group)},       {ObjectType_MusicSwitch, BytesOf(cont)},
      {ObjectType_MusicSwitch, BytesOf(argRec)},
  };
  VxUniqueID id = kObjID;
  for (const auto& r : records) {
    CreateProxy(r.type, ++id);
    const VxInt64 blocksBefore = BlocksInUse();
    for (size_t cut = 1; cut < r.record.size(); ++cut) {
      SCOPED_TRACE(std::to_string(r.type) + ": " + std::to_string(cut) + " of " + std::to_string(r.record.size()));
      const Bytes part(r.record.begin(), r.record.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
      EXPECT_EQ(blocksBefore, BlocksInUse());  // nothing a cut record read is left allocated
    }
    EXPECT_TRUE(Run(r.record).bAccepted);
    ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  }
}

}  // namespace
