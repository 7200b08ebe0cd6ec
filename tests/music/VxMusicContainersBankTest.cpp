// Music switch and playlist containers from banks: their records (with the transition rules)
// written by the bank writer and read through the music engine's bank entry, every cut and every
// lying count, the children they take, their arguments and trees, and the rules' lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bank/BankTestSupport.h"
#include "music/MusicBankTest.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicSwitchCntr.h"
#include "music/VxMusicTrack.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "vxbank/VxbMusicWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxUInt32 kBank = 41;
constexpr VxUInt32 kSegA = 300, kSegB = 301, kSegC = 302, kSegD = 303, kSegT = 304;
constexpr VxUInt32 kSwitch = 400, kPlaylist = 410, kInner = 411;
constexpr VxUInt32 kGroup = 77, kStateGroup = 78;
constexpr VxUInt32 kAny = 0xFFFFFFFFu;

struct CoreRate {
  explicit CoreRate(VxUInt32 in_rate) : saved(VxAudioLibSettings::g_pipelineCoreFrequency) {
    VxAudioLibSettings::g_pipelineCoreFrequency = in_rate;
  }
  ~CoreRate() { VxAudioLibSettings::g_pipelineCoreFrequency = saved; }
  VxUInt32 saved;
};

TransitionRuleRecipe RuleOf(std::vector<VxUInt32> in_src, std::vector<VxUInt32> in_dest, VxUInt32 in_sync) {
  TransitionRuleRecipe r;
  r.sources = std::move(in_src);
  r.destinations = std::move(in_dest);
  r.syncType = in_sync;
  return r;
}

// Rules 0 any → any, 1 A → any, 2 A → B; rule 2 also fades and plays a transition segment.
std::vector<TransitionRuleRecipe> ThreeRules() {
  std::vector<TransitionRuleRecipe> rules = {RuleOf({kAny}, {kAny}, 0), RuleOf({kSegA}, {kAny}, 2),
                                           RuleOf({kSegA}, {kSegB}, 7)};
  TransitionRuleRecipe& r = rules[2];
  r.srcFade = {500, 1, 1000};
  r.srcCueFilter = 55;
  r.playPostExit = 1;
  r.destFade = {250, 9, -10};
  r.destCueFilter = 66;
  r.jumpToID = 12;
  r.jumpToType = 0xFFFA;  // only the low 3 bits are kept: 2
  r.entryType = 0x0C;     // 4
  r.playPreEntry = 1;
  r.matchSourceCueName = 3;
  r.hasObject = true;
  r.object = {kSegT, {100, 4, 20}, {200, 4, -20}, 1, 0};
  return rules;
}

MusicSwitchRecipe SwitchOf(std::vector<VxUInt32> in_children = {kSegA, kSegB}) {
  MusicSwitchRecipe s;
  s.node.id = kSwitch;
  s.node.children = std::move(in_children);
  s.rules = ThreeRules();
  s.continuePlayback = 0;
  s.argumentGroups = {kGroup, kStateGroup};
  s.argumentTypes = {7, 1};  // any type but 1 is a switch group
  s.mode = 1;
  s.tree = TreeBranch(0, {TreeBranch(0, {TreeLeaf(0, kSegA)}), TreeBranch(5, {TreeLeaf(9, kSegB)})});
  return s;
}

MusicPlaylistRecipe PlaylistOf(std::vector<VxUInt32> in_children = {kSegA, kSegB}) {
  MusicPlaylistRecipe p;
  p.node.id = kPlaylist;
  p.node.children = std::move(in_children);
  p.rules = {RuleOf({kAny}, {kAny}, 7)};
  MusicPlaylistItemRecipe root;
  root.segment = 999;  // a root with a segment ID is still the root group
  root.itemID = 1;
  root.children = 2;
  root.loop = 2;
  MusicPlaylistItemRecipe a;
  a.segment = kSegA;
  a.itemID = 2;
  a.loop = 3;
  a.loopMin = -1;
  a.loopMax = 2;
  MusicPlaylistItemRecipe g;
  g.itemID = 3;
  g.children = 1;
  g.type = 3;
  g.avoidRepeat = 2;
  g.shuffle = 0;
  g.weight = 10;
  MusicPlaylistItemRecipe b;
  b.segment = kSegB;
  b.itemID = 4;
  p.items = {root, a, g, b};
  return p;
}

class MusicContainers : public MusicBankTest {
 protected:
  CVxMusicSwitchCntr* Switch() { return Node<CVxMusicSwitchCntr>(kSwitch, VxNodeCategory_MusicSwitchCntr); }
  CVxMusicRanSeqCntr* Playlist() { return Node<CVxMusicRanSeqCntr>(kPlaylist, VxNodeCategory_MusicRanSeqCntr); }
  CVxMusicSegment* Segment(VxUInt32 in_id) { return Node<CVxMusicSegment>(in_id, VxNodeCategory_MusicSegment); }
  static void AddSegments(BankWriter& io_w, const std::vector<VxUInt32>& in_ids, VxUInt32 in_parent = 0) {
    for (VxUInt32 id : in_ids) {
      SegmentRecipe s = SegmentOf(id, {}, 2);
      s.node.node.parent = in_parent;
      io_w.Record(Hirc_MusicSegment, MusicSegmentRecord(s));
    }
  }
};

TEST_F(MusicContainers, SwitchRecordTakesEveryField) {
  BankWriter w(kBank);
  AddSegments(w, {kSegA, kSegB});
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(SwitchOf()));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicSwitchCntr* p = Switch();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(2u, p->Children());
  EXPECT_FALSE(p->ContinuePlayback());
  ASSERT_EQ(2u, p->GetTreeDepth());
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_Switch, kGroup), p->GetSwitchSyncID(0));
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_State, kStateGroup), p->GetSwitchSyncID(1));
  EXPECT_FALSE(p->GetSwitchSyncID(2).IsValid());
  EXPECT_EQ(VxDecisionTree::Mode_Weighted, p->DecisionTree().GetMode());
  EXPECT_EQ(VX_Success, p->SetVxPropInt(CVxMusicSwitchCntr::kPropTreeMode, 0x100, 0, 0x1FF));
  EXPECT_EQ(VxDecisionTree::Mode_BestMatch, p->DecisionTree().GetMode());
  const VxUInt32 toB[] = {5, 9}, toA[] = {1, 2};
  EXPECT_EQ(kSegB, p->ResolvePath(toB, 2, 0));
  EXPECT_EQ(kSegA, p->ResolvePath(toA, 2, 0));

  ASSERT_EQ(3u, p->NumRules());
  const VxMusicTransitionRule& r = p->Rule(2);
  EXPECT_EQ(2u, r.index);
  EXPECT_EQ(SyncTypeExitCue, r.srcRule.eSyncType);
  EXPECT_EQ(500, r.srcRule.fadeParams.transitionTime);
  EXPECT_EQ(1u, (VxUInt32)r.srcRule.fadeParams.eFadeCurve);
  EXPECT_EQ(48000, r.srcRule.fadeParams.iFadeOffset);
  EXPECT_EQ(55u, r.srcRule.uCueFilterHash);
  EXPECT_TRUE(r.srcRule.bPlayPostExit);
  EXPECT_EQ(250, r.destRule.fadeParams.transitionTime);
  EXPECT_EQ(-480, r.destRule.fadeParams.iFadeOffset);
  EXPECT_EQ(66u, r.destRule.uCueFilterHash);
  EXPECT_EQ(12u, r.destRule.uJumpToID);
  EXPECT_EQ(2u, r.destRule.eJumpToType);
  EXPECT_EQ(4u, r.destRule.eEntryType);
  EXPECT_TRUE(r.destRule.bPlayPreEntry);
  EXPECT_TRUE(r.destRule.bDestMatchSourceCueName);
  ASSERT_NE(nullptr, r.pTransObj);
  EXPECT_EQ(kSegT, r.pTransObj->segmentID);
  EXPECT_EQ(960, r.pTransObj->fadeInParams.iFadeOffset);
  EXPECT_EQ(-960, r.pTransObj->fadeOutParams.iFadeOffset);
  EXPECT_TRUE(r.pTransObj->bPlayPreEntry);
  EXPECT_FALSE(r.pTransObj->bPlayPostExit);
  EXPECT_EQ(nullptr, p->Rule(0).pTransObj);
  EXPECT_EQ(VX_Success, Unload(kBank));
  EXPECT_EQ(0u, NumObjects());
}

// The lookup by IDs: the rule defined last whose lists match wins; an empty list never matches.
TEST_F(MusicContainers, RuleLookupTable) {
  MusicSwitchRecipe s = SwitchOf({});
  s.rules = ThreeRules();
  s.rules.push_back(RuleOf({kSegD}, {}, 3));            // 3: an empty destination list
  s.rules.push_back(RuleOf({kSegC, kSegD}, {kSegB}, 1));  // 4: both C and D to B
  s.rules.push_back(RuleOf({kSegC}, {kSegB, kSegD}, 5));  // 5: C to B, later than 4
  BankWriter w(kBank);
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(s));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  const CVxMusicSwitchCntr* p = Switch();
  ASSERT_NE(nullptr, p);
  const struct {
    VxUInt32 src, dest, rule;
  } cases[] = {{kSegA, kSegB, 2}, {kSegA, kSegC, 1}, {kSegB, kSegB, 0}, {kSegD, kSegB, 4},
               {kSegC, kSegB, 5}, {kSegD, kSegC, 0}, {kSegC, kSegD, 5}, {kSegC, kSegA, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.rule, p->GetTransitionRule(c.src, c.dest).index) << c.src << " -> " << c.dest;
}

// A rule written for a playlist inside the switch covers its segments, through the ancestry
// lookup only.
TEST_F(MusicContainers, RuleOnAPlaylistCoversItsSegments) {
  BankWriter w(kBank);
  AddSegments(w, {kSegA}, kPlaylist);
  AddSegments(w, {kSegB}, kSwitch);
  MusicPlaylistRecipe pl = PlaylistOf({kSegA});
  pl.node.node.parent = kSwitch;
  pl.items.resize(2);
  pl.items[0].children = 1;
  w.Record(Hirc_MusicPlaylist, MusicPlaylistRecord(pl));
  MusicSwitchRecipe s = SwitchOf({kPlaylist, kSegB});
  s.rules = {RuleOf({kAny}, {kAny}, 0), RuleOf({kPlaylist}, {kSegB}, 2), RuleOf({kSegB}, {kPlaylist}, 3)};
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(s));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicSwitchCntr* p = Switch();
  ASSERT_NE(nullptr, p);
  CVxMusicSegment* a = Segment(kSegA);
  CVxMusicSegment* b = Segment(kSegB);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(Playlist(), a->Parent());
  ASSERT_EQ(p, Playlist()->Parent());
  EXPECT_EQ(1u, p->GetTransitionRule(p, kSegA, a, kSegB, b).index);
  EXPECT_EQ(2u, p->GetTransitionRule(p, kSegB, b, kSegA, a).index);
  EXPECT_EQ(0u, p->GetTransitionRule(kSegA, kSegB).index);
  // The walk stops below the owner: a rule naming the owner itself covers nothing.
  MusicSwitchRecipe own = s;
  own.rules = {RuleOf({kAny}, {kAny}, 0), RuleOf({kSwitch}, {kAny}, 2)};
  EXPECT_EQ(VX_Success, Unload(kBank));
  BankWriter w2(kBank);
  AddSegments(w2, {kSegA, kSegB}, kSwitch);
  own.node.children = {kSegA, kSegB};
  w2.Record(Hirc_MusicSwitch, MusicSwitchRecord(own));
  ASSERT_EQ(VX_Success, Load(w2.Build()));
  EXPECT_EQ(0u, Switch()->GetTransitionRule(Switch(), kSegA, Segment(kSegA), kSegB, Segment(kSegB)).index);
}

// Fade offsets are milliseconds at the core rate, truncated toward zero.
TEST(MusicTransitionRules, FadeOffsetsInSamples) {
  const struct {
    VxUInt32 rate;
    VxInt32 ms, samples;
  } cases[] = {{48000, 1000, 48000}, {44100, -10, -441}, {44100, 1, 44}, {44100, -1, -44}, {48000, 0, 0},
               {48000, 0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    CoreRate rate(c.rate);
    EXPECT_EQ(c.samples, CVxMusicTransAware::FadeOffsetSamples(c.ms)) << c.ms << " ms at " << c.rate;
  }
}

// A node left without rules (a record of none, a live edit of none) answers every lookup with the
// panic rule: leave at the exit cue with the post-exit, enter at the entry cue.
TEST_F(MusicContainers, NoRulesGiveThePanicRule) {
  MusicSwitchRecipe s = SwitchOf({});
  s.rules.clear();
  BankWriter w(kBank);
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(s));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicSwitchCntr* p = Switch();
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(0u, p->NumRules());
  const VxMusicTransitionRule& panic = CVxMusicTransAware::GetPanicTransitionRule();
  EXPECT_EQ(&panic, &p->GetTransitionRule(kSegA, kSegB));
  EXPECT_EQ(&panic, &p->GetTransitionRule(p, kSegA, nullptr, kSegB, nullptr));
  EXPECT_EQ(SyncTypeExitCue, panic.srcRule.eSyncType);
  EXPECT_TRUE(panic.srcRule.bPlayPostExit);
  EXPECT_EQ((VxUInt32)EntryTypeEntryMarker, panic.destRule.eEntryType);
  EXPECT_EQ(nullptr, panic.pTransObj);
  EXPECT_TRUE(VxMusicTransitionRule::ListHolds(panic.srcIDs, 12345));

  // A live edit of no rules fails and leaves the node without any, still answering.
  VxVexloMusicTransitionRule one;
  const VxUInt32 ids[] = {kSegA};
  one.pSrcIDs = ids;
  one.uNumSrc = 1;
  one.pDestIDs = ids;
  one.uNumDest = 1;
  one.srcFade.iFadeOffsetMs = -10;
  one.eSrcSyncType = 0x22;  // 5 bits: 2
  one.eDestEntryType = 9;   // 3 bits: 1
  one.bHasTransObject = true;
  one.transSegmentID = kSegT;
  one.transFadeIn.iFadeOffsetMs = 1000;
  ASSERT_EQ(VX_Success, p->SetRules(1, &one));
  ASSERT_EQ(1u, p->NumRules());
  EXPECT_EQ(-480, p->Rule(0).srcRule.fadeParams.iFadeOffset);
  EXPECT_EQ(2u, p->Rule(0).srcRule.eSyncType);
  EXPECT_EQ(1u, p->Rule(0).destRule.eEntryType);
  ASSERT_NE(nullptr, p->Rule(0).pTransObj);
  EXPECT_EQ(48000, p->Rule(0).pTransObj->fadeInParams.iFadeOffset);
  EXPECT_EQ(0u, p->GetTransitionRule(kSegB, kSegB).index);  // no match: rule 0
  EXPECT_EQ(VX_Fail, p->SetRules(0, &one));
  EXPECT_EQ(0u, p->NumRules());
  EXPECT_EQ(&panic, &p->GetTransitionRule(kSegA, kSegA));
}

TEST_F(MusicContainers, PlaylistRecordBuildsTheTree) {
  BankWriter w(kBank);
  AddSegments(w, {kSegA, kSegB});
  w.Record(Hirc_MusicPlaylist, MusicPlaylistRecord(PlaylistOf()));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicRanSeqCntr* p = Playlist();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(2u, p->Children());
  ASSERT_EQ(1u, p->NumRules());
  const CVxRSSub* root = p->GetPlaylistRoot();
  EXPECT_EQ(1u, root->PlaylistItemID());
  EXPECT_EQ(2, root->GetLoop());
  EXPECT_TRUE(root->HasSegmentLeaves());
  EXPECT_TRUE(root->IsUsingWeight());  // the group weighs 10
  ASSERT_EQ(2u, root->GetChildren().Length());
  const CVxRSNode* a = root->GetChildren()[0];
  ASSERT_TRUE(a->IsSegment());
  EXPECT_EQ(kSegA, static_cast<const CVxRSSegment*>(a)->GetSegmentID());
  EXPECT_EQ(3, a->GetLoop());
  EXPECT_EQ(-1, a->GetLoopMin());
  EXPECT_EQ(2, a->GetLoopMax());
  ASSERT_FALSE(root->GetChildren()[1]->IsSegment());
  const CVxRSSub* g = static_cast<const CVxRSSub*>(root->GetChildren()[1]);
  EXPECT_EQ(RSType_StepRandom, g->GetType());
  EXPECT_EQ(2u, g->AvoidRepeatCount());
  EXPECT_FALSE(g->RandomModeIsShuffle());
  EXPECT_FALSE(g->IsUsingWeight());
  EXPECT_EQ(10u, g->GetWeight());
  ASSERT_EQ(1u, g->GetChildren().Length());
  EXPECT_EQ(g, g->GetChildren()[0]->Parent());
}

// Every cut of either record fails the load with VX_BankReadError and leaves no object and no
// memory behind.
TEST_F(MusicContainers, EveryCutOfBothRecordsFailsTheLoad) {
  const VxUInt64 uBefore = BankMemoryInUse();
  for (VxUInt8 type : {Hirc_MusicSwitch, Hirc_MusicPlaylist}) {
    const Bytes whole = type == Hirc_MusicSwitch ? MusicSwitchRecord(SwitchOf({})) : MusicPlaylistRecord(PlaylistOf({}));
    for (size_t len = 0; len < whole.size(); ++len) {
      BankWriter w(kBank);
      w.Record(type, Bytes(whole.begin(), whole.begin() + (std::ptrdiff_t)len));
      EXPECT_EQ(VX_BankReadError, Load(w.Build())) << (int)type << " cut at " << len;
      EXPECT_EQ(0u, NumObjects()) << (int)type << " cut at " << len;
      EXPECT_EQ(0u, NumBanks());
    }
    // Bytes after the record's last field are a broken record too.
    Bytes longer = whole;
    longer.push_back(0);
    BankWriter w(kBank);
    w.Record(type, longer);
    EXPECT_EQ(VX_BankReadError, Load(w.Build())) << (int)type;
  }
  EXPECT_EQ(uBefore, BankMemoryInUse());
}

// Counts the records cannot hold are refused; a refused record releases its object, with the
// children that had attached to it.
TEST_F(MusicContainers, LyingCountsFailTheLoad) {
  std::vector<std::pair<VxUInt8, Bytes>> cases;
  MusicSwitchRecipe s = SwitchOf();
  s.claimedArguments = 3;
  cases.push_back({Hirc_MusicSwitch, MusicSwitchRecord(s)});
  s = SwitchOf();
  s.claimedArguments = 0x40000000;
  cases.push_back({Hirc_MusicSwitch, MusicSwitchRecord(s)});
  s = SwitchOf();
  s.claimedTreeSize = 1000;
  cases.push_back({Hirc_MusicSwitch, MusicSwitchRecord(s)});
  s = SwitchOf();
  s.claimedRules = 0x10000000;
  cases.push_back({Hirc_MusicSwitch, MusicSwitchRecord(s)});
  s = SwitchOf();
  s.rules[1].claimedSources = 0x20000000;
  cases.push_back({Hirc_MusicSwitch, MusicSwitchRecord(s)});
  s = SwitchOf();
  s.rawTree = Bytes(12, 0xFF);  // a root whose children lie past the tree
  s.rawTree[0] = 0;
  cases.push_back({Hirc_MusicSwitch, MusicSwitchRecord(s)});
  MusicPlaylistRecipe p = PlaylistOf();
  p.claimedItems = 0x7FFFFFFF;
  cases.push_back({Hirc_MusicPlaylist, MusicPlaylistRecord(p)});
  // Child counts that need more items than the record has: the root's, then a group's.
  p = PlaylistOf();
  p.items[0].children = 3;
  cases.push_back({Hirc_MusicPlaylist, MusicPlaylistRecord(p)});
  p = PlaylistOf();
  p.items[2].children = 2;
  cases.push_back({Hirc_MusicPlaylist, MusicPlaylistRecord(p)});
  p = PlaylistOf();
  p.items[2].children = 0xFFFFFFFF;
  cases.push_back({Hirc_MusicPlaylist, MusicPlaylistRecord(p)});
  for (size_t i = 0; i < cases.size(); ++i) {
    BankWriter w(kBank);
    AddSegments(w, {kSegA, kSegB});
    w.Record(cases[i].first, cases[i].second);
    EXPECT_EQ(VX_BankReadError, Load(w.Build())) << "case " << i;
    EXPECT_EQ(0u, NumObjects()) << "case " << i;
  }
}

// A segment's child count is not read: segments have no items below them.
TEST(MusicPlaylistItems, OnlyGroupsOweItems) {
  VxMusicRanSeqPlaylistItem items[3];
  items[0].m_NumChildren = 2;
  items[1].m_SegmentID = 5;
  items[1].m_NumChildren = 1000;
  items[2].m_SegmentID = 6;
  EXPECT_TRUE(VxPlaylistItemsFormATree(items, 3));
  EXPECT_FALSE(VxPlaylistItemsFormATree(items, 2));
  items[1].m_SegmentID = 0;  // a group now: it owes 1000 items
  EXPECT_FALSE(VxPlaylistItemsFormATree(items, 3));
  EXPECT_TRUE(VxPlaylistItemsFormATree(items, 0));
}

// A switch record under a segment's ID: reported, skipped, the segment kept.
TEST_F(MusicContainers, ObjectOfAnotherKindUnderTheID) {
  BankWriter w(kBank);
  AddSegments(w, {kSwitch, kPlaylist});
  MusicSwitchRecipe s = SwitchOf({});
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(s));
  w.Record(Hirc_MusicPlaylist, MusicPlaylistRecord(PlaylistOf({})));
  AssertRecorder asserts;
  EXPECT_EQ(VX_Success, Load(w.Build()));
  const std::vector<VxUInt32> codes = Codes();
  EXPECT_EQ(2, std::count(codes.begin(), codes.end(), (VxUInt32)VX::Monitor::ErrorCode_LoadingBankMismatch));
  EXPECT_NE(nullptr, Segment(kSwitch));
  EXPECT_NE(nullptr, Segment(kPlaylist));
}

// Which children each container takes, in the order of the checks.
TEST_F(MusicContainers, ChildrenEachContainerTakes) {
  BankWriter w(kBank);
  AddSegments(w, {kSegA, kSegB});
  TrackRecipe t;
  t.id = 500;
  w.Record(Hirc_MusicTrack, MusicTrackRecord(t));
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(SwitchOf({kSegA})));
  w.Record(Hirc_MusicPlaylist, MusicPlaylistRecord(PlaylistOf({})));
  MusicSwitchRecipe inner = SwitchOf({});
  inner.node.id = kInner;
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(inner));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicSwitchCntr* sw = Switch();
  CVxMusicRanSeqCntr* pl = Playlist();
  CVxMusicSwitchCntr* in = Node<CVxMusicSwitchCntr>(kInner, VxNodeCategory_MusicSwitchCntr);
  CVxParameterNodeBase* track = Node<CVxParameterNodeBase>(500, VxNodeCategory_MusicTrack);
  ASSERT_TRUE(sw && pl && in && track);
  EXPECT_EQ(VX_NotCompatible, sw->CanAddChild(track));
  EXPECT_EQ(VX_ChildAlreadyHasAParent, sw->CanAddChild(Segment(kSegA)));
  EXPECT_EQ(VX_Success, sw->CanAddChild(Segment(kSegB)));
  EXPECT_EQ(VX_Success, sw->CanAddChild(pl));
  EXPECT_EQ(VX_Success, sw->CanAddChild(in));
  EXPECT_EQ(VX_CannotAddItselfAsAChild, sw->CanAddChild(sw));
  EXPECT_EQ(VX_NotCompatible, pl->CanAddChild(track));
  EXPECT_EQ(VX_NotCompatible, pl->CanAddChild(in));
  EXPECT_EQ(VX_Success, pl->CanAddChild(Segment(kSegB)));
  EXPECT_EQ(VX_ChildAlreadyHasAParent, pl->CanAddChild(Segment(kSegA)));
  EXPECT_EQ(VX_Success, in->AddChild(kSegB));
  EXPECT_EQ(in, Segment(kSegB)->Parent());
}

// A playlist holding as many children as it can refuses one more with code 148.
class FullPlaylist : public CVxMusicRanSeqCntr {
 public:
  FullPlaylist() : CVxMusicRanSeqCntr(998) { Init(); }
  VxUInt16 Children() const override { return 65535; }

 protected:
  void DestroyIndexable() override {}
};

TEST_F(MusicContainers, The65536thPlaylistChildIsRefused) {
  BankWriter w(kBank);
  AddSegments(w, {kSegA});
  ASSERT_EQ(VX_Success, Load(w.Build()));
  FullPlaylist full;
  EXPECT_EQ(VX_MaxReached, full.CanAddChild(Segment(kSegA)));
  const std::vector<VxUInt32> codes = Codes();
  EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), (VxUInt32)VX::Monitor::ErrorCode_TooManyChildren));
}

// Arguments: unchanged ones keep the stored array; ones stored for fewer levels than the tree
// has count as changed, and the levels past them give the invalid ID.
TEST_F(MusicContainers, ArgumentsAgainstTheTreeDepth) {
  BankWriter w(kBank);
  MusicSwitchRecipe s = SwitchOf({});
  s.argumentGroups = {kGroup};
  s.argumentTypes = {0};
  s.tree = TreeBranch(0, {TreeLeaf(3, kSegA)});
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(s));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicSwitchCntr* p = Switch();
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(1u, p->GetTreeDepth());
  // A tree of two levels arrives before its arguments.
  const Bytes tree2 = DecisionTreeBytes(TreeBranch(0, {TreeBranch(3, {TreeLeaf(4, kSegB)})}), 2);
  ASSERT_EQ(VX_Success, p->SetDecisionTree(tree2.data(), (VxUInt32)tree2.size(), 2));
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_Switch, kGroup), p->GetSwitchSyncID(0));
  EXPECT_FALSE(p->GetSwitchSyncID(1).IsValid());
  const VxUInt32 ids2[] = {kGroup, kStateGroup};
  const VxUInt8 types2[] = {2, 1};  // 2 is no state group: a switch group
  ASSERT_EQ(VX_Success, p->SetArguments(ids2, types2, 2));
  EXPECT_EQ(2u, p->NumArguments());
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_Switch, kGroup), p->GetSwitchSyncID(0));
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_State, kStateGroup), p->GetSwitchSyncID(1));
  // The same arguments again change nothing (type bytes other than 1 are all switch groups).
  const VxUInt8 types2b[] = {0, 1};
  const VxUInt64 uUsed = BankMemoryInUse();
  EXPECT_EQ(VX_Success, p->SetArguments(ids2, types2b, 2));
  EXPECT_EQ(uUsed, BankMemoryInUse());
  const VxUInt32 path[] = {3, 4};
  EXPECT_EQ(kSegB, p->ResolvePath(path, 2, 0));
}

// A transition segment is prepared with the container's data; when it cannot be, nothing of the
// container stays prepared.
TEST_F(MusicContainers, TransitionSegmentsArePreparedWithTheData) {
  BankWriter w(kBank);
  AddSegments(w, {kSegA, kSegB, kSegT});
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(SwitchOf()));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicSwitchCntr* p = Switch();
  ASSERT_NE(nullptr, p);
  const VxInt32 iRefsT = RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegT);
  const VxInt32 iRefsA = RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA);
  ASSERT_EQ(VX_Success, p->PrepareData());
  EXPECT_EQ(iRefsT + 1, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegT));
  p->UnPrepareData();
  EXPECT_EQ(iRefsT, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegT));
  EXPECT_EQ(iRefsA, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA));

  // Without its transition segment loaded the preparation fails and holds nothing.
  MusicSwitchRecipe s = SwitchOf();
  s.node.id = kInner;
  s.node.children = {};
  s.rules[2].object.segment = 12345;
  BankWriter w2(kBank + 1);
  w2.Record(Hirc_MusicSwitch, MusicSwitchRecord(s));
  ASSERT_EQ(VX_Success, Load(w2.Build()));
  CVxMusicSwitchCntr* q = Node<CVxMusicSwitchCntr>(kInner, VxNodeCategory_MusicSwitchCntr);
  ASSERT_NE(nullptr, q);
  EXPECT_NE(VX_Success, q->PrepareData());
  EXPECT_EQ(iRefsT, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegT));
}

// With game-sync preparation on, a one-level switch prepares only the children of the values the
// game prepared (and of the wildcard); a tree of two levels prepares every child.
TEST_F(MusicContainers, GameSyncPreparationOfOneLevel) {
  BankWriter w(kBank);
  AddSegments(w, {kSegA, kSegB, kSegC});
  MusicSwitchRecipe s = SwitchOf({kSegA, kSegB, kSegC});
  s.rules = {RuleOf({kAny}, {kAny}, 0)};
  s.argumentGroups = {kGroup};
  s.argumentTypes = {0};
  s.tree = TreeBranch(0, {TreeLeaf(0, kSegC), TreeLeaf(5, kSegA), TreeLeaf(6, kSegB)});
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(s));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxMusicSwitchCntr* p = Switch();
  ASSERT_NE(nullptr, p);
  const bool bSaved = g_settings.bEnableGameSyncPreparation;
  g_settings.bEnableGameSyncPreparation = true;
  CVxPreparedContent* pContent = p->GetPreparedContent(kGroup, VxGroupType_Switch);
  ASSERT_NE(nullptr, pContent);
  ASSERT_TRUE(pContent->AddValue(5));
  const VxInt32 refs[] = {RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA), RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegB),
                          RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegC)};
  ASSERT_EQ(VX_Success, p->PrepareData());
  EXPECT_EQ(refs[0] + 1, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA));
  EXPECT_EQ(refs[1], RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegB));
  EXPECT_EQ(refs[2] + 1, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegC));
  ASSERT_EQ(VX_Success, p->PrepareData());  // only counts
  EXPECT_EQ(refs[0] + 1, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA));
  // The game prepares value 6: its child follows.
  EXPECT_EQ(VX_Success, p->ModifyActiveState(6, true));
  EXPECT_EQ(refs[1] + 1, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegB));
  EXPECT_EQ(VX_Success, p->ModifyActiveState(6, false));
  p->UnPrepareData();
  EXPECT_EQ(refs[0] + 1, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA));
  p->UnPrepareData();
  EXPECT_EQ(refs[0], RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA));
  EXPECT_EQ(refs[2], RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegC));

  EXPECT_EQ(0, p->m_iPreparationCount);

  // Two levels: the children are prepared as any music node's, not through the group's values.
  const Bytes tree2 = DecisionTreeBytes(TreeBranch(0, {TreeBranch(5, {TreeLeaf(1, kSegA)})}), 2);
  ASSERT_EQ(VX_Success, p->SetDecisionTree(tree2.data(), (VxUInt32)tree2.size(), 2));
  ASSERT_EQ(VX_Success, p->PrepareData());
  EXPECT_EQ(0, p->m_iPreparationCount);
  EXPECT_EQ(refs[0], RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegA));
  p->UnPrepareData();
  g_settings.bEnableGameSyncPreparation = bSaved;
}

// Each allocation of a bank load of both containers failing in turn: the load fails, and neither
// an object nor a byte of memory is left; then the load succeeds with every rule and item.
TEST(MusicContainersMemory, EveryAllocationFailureLeavesNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  BankWriter w(kBank);
  w.Record(Hirc_MusicSwitch, MusicSwitchRecord(SwitchOf({})));
  w.Record(Hirc_MusicPlaylist, MusicPlaylistRecord(PlaylistOf({})));
  const Bytes bank = w.Build();
  const VxUInt64 uBefore = BankMemoryInUse();
  VxUInt32 uFailures = 0;
  VXRESULT eRes = VX_Fail;
  for (std::uint32_t call = 1; call < 5000 && eRes != VX_Success; ++call) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    VxUInt32 id = 0;
    eRes = VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id);
    FailingMemHooks::Disarm();
    if (eRes == VX_Success) break;
    ++uFailures;
    EXPECT_EQ(nullptr, g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kSwitch)) << call;
    EXPECT_EQ(nullptr, g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kPlaylist)) << call;
    EXPECT_EQ(uBefore, BankMemoryInUse()) << call;
  }
  ASSERT_EQ(VX_Success, eRes);
  EXPECT_GT(uFailures, 10u);
  CVxIndexable* pSw = g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kSwitch);
  CVxIndexable* pPl = g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kPlaylist);
  ASSERT_TRUE(pSw && pPl);
  EXPECT_EQ(3u, static_cast<CVxMusicSwitchCntr*>(pSw)->NumRules());
  EXPECT_EQ(2u, static_cast<CVxMusicRanSeqCntr*>(pPl)->GetPlaylistRoot()->GetChildren().Length());
  pSw->Release();
  pPl->Release();
}

}  // namespace
