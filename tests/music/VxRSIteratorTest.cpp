// The playlist iterator over playlist trees given as items: continuous and step sequences, shuffle
// and standard random groups, weights, loop counts, groups without segments, jumps, the game's
// playlist callback, packed histories (pack then unpack gives the same next choices; the step
// states reach the container only when the segment they chose starts) and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "base/VxRandom.h"
#include "music/VxMusicEngine.h"
#include "music/VxRSIterator.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// A playlist node: a segment when seg is not 0, else a group of its kids.
struct N {
  VxUInt32 id = 0;
  VxUInt32 seg = 0;
  RSType type = RSType_ContinuousSequence;
  std::vector<N> kids;
  VxInt16 loop = 1, lo = 0, hi = 0;
  VxUInt32 weight = kRSDefaultWeight;
  VxUInt16 avoid = 0;
  bool shuffle = true;
};
N Seg(VxUInt32 in_id, VxUInt32 in_seg, VxInt16 in_loop = 1) {
  N n;
  n.id = in_id;
  n.seg = in_seg;
  n.loop = in_loop;
  return n;
}
N Group(VxUInt32 in_id, RSType in_type, std::vector<N> in_kids, VxInt16 in_loop = 1) {
  N n;
  n.id = in_id;
  n.type = in_type;
  n.kids = std::move(in_kids);
  n.loop = in_loop;
  return n;
}
void Flatten(const N& in_n, std::vector<VxMusicRanSeqPlaylistItem>& io_items) {
  VxMusicRanSeqPlaylistItem it;
  it.m_SegmentID = in_n.seg;
  it.m_playlistItemID = in_n.id;
  it.m_NumChildren = (VxUInt32)in_n.kids.size();
  it.m_eRSType = in_n.type;
  it.m_Loop = in_n.loop;
  it.m_LoopMin = in_n.lo;
  it.m_LoopMax = in_n.hi;
  it.m_Weight = in_n.weight;
  it.m_wAvoidRepeatCount = in_n.avoid;
  it.m_bIsShuffle = in_n.shuffle;
  io_items.push_back(it);
  for (const N& k : in_n.kids) Flatten(k, io_items);
}

class RSIterator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_pCntr = CVxMusicRanSeqCntr::Create(900);
    ASSERT_NE(nullptr, m_pCntr);
  }
  void TearDown() override {
    if (m_pCntr) m_pCntr->Release();
  }
  void SetTree(const N& in_root) {
    std::vector<VxMusicRanSeqPlaylistItem> items;
    Flatten(in_root, items);
    ASSERT_EQ(VX_Success, m_pCntr->SetPlayList(items.data(), (VxUInt32)items.size()));
  }
  // The segments of one play, at most in_uMax.
  std::vector<VxUInt32> Play(size_t in_uMax = 100, VxPlayingID in_playingID = 1) {
    VxRSIterator it;
    std::vector<VxUInt32> out;
    if (it.Init(m_pCntr, in_playingID, 42) == VX_Success) {
      while (it.IsValid() && it.GetCurrentSegment() != 0 && out.size() < in_uMax) {
        out.push_back(it.GetCurrentSegment());
        it.JumpNext();
      }
    }
    it.Term();
    return out;
  }
  static std::vector<VxUInt32> Next(VxRSIterator& io_it, size_t in_uCount) {
    std::vector<VxUInt32> out;
    for (size_t i = 0; i < in_uCount && io_it.IsValid() && io_it.GetCurrentSegment(); ++i) {
      out.push_back(io_it.GetCurrentSegment());
      io_it.JumpNext();
    }
    return out;
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
  ScopedEngine m_engine;
  CVxMusicRanSeqCntr* m_pCntr = nullptr;
};

TEST_F(RSIterator, ContinuousSequencesAndTheirLoops) {
  using V = std::vector<VxUInt32>;
  const struct {
    N root;
    V expected;
  } cases[] = {
      {Group(1, RSType_ContinuousSequence, {Seg(2, 11), Seg(3, 12), Seg(4, 13)}), V{11, 12, 13}},
      {Group(1, RSType_ContinuousSequence, {Seg(2, 11), Seg(3, 12), Seg(4, 13)}, 2), V{11, 12, 13, 11, 12, 13}},
      // A segment's own loop plays it again before the walk goes on.
      {Group(1, RSType_ContinuousSequence, {Seg(2, 11, 3), Seg(3, 12)}), V{11, 11, 11, 12}},
      // A nested group plays through before its parent's next child; entered again, afresh.
      {Group(1, RSType_ContinuousSequence, {Group(2, RSType_ContinuousSequence, {Seg(3, 11), Seg(4, 12)}), Seg(5, 13)}, 2),
       V{11, 12, 13, 11, 12, 13}},
      // Groups without any segment below them are skipped.
      {Group(1, RSType_ContinuousSequence,
             {Group(2, RSType_ContinuousSequence, {}), Group(3, RSType_ContinuousRandom, {Group(4, RSType_StepSequence, {})}),
              Seg(5, 13)}),
       V{13}},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SetTree(cases[i].root);
    EXPECT_EQ(cases[i].expected, Play()) << "case " << i;
  }
  // A loop of 0 repeats forever.
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(2, 11), Seg(3, 12)}, 0));
  EXPECT_EQ((V{11, 12, 11, 12, 11, 12, 11}), Play(7));
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(2, 11, 0), Seg(3, 12)}));
  EXPECT_EQ((V{11, 11, 11, 11}), Play(4));
}

// A playlist without segments cannot play: Init fails.
TEST_F(RSIterator, NoSegmentNoPlay) {
  VxRSIterator it;
  EXPECT_EQ(VX_Fail, it.Init(m_pCntr, 1, 42));  // no playlist at all
  SetTree(Group(1, RSType_ContinuousSequence, {Group(2, RSType_ContinuousSequence, {})}));
  EXPECT_EQ(VX_Fail, it.Init(m_pCntr, 1, 42));
  EXPECT_EQ(0u, it.StackDepth());
}

// A step sequence plays one child per play and goes on where the last play's started segment
// left it: a segment scheduled but never started does not move it.
TEST_F(RSIterator, StepSequenceAdvancesPerStartedSegment) {
  SetTree(Group(1, RSType_StepSequence, {Seg(2, 11), Seg(3, 12), Seg(4, 13)}));
  auto onePlay = [&](bool in_bStarts) {
    VxRSIterator it;
    EXPECT_EQ(VX_Success, it.Init(m_pCntr, 1, 42));
    const VxUInt32 seg = it.GetCurrentSegment();
    it.MoveToNextSegment();
    EXPECT_EQ(0u, it.GetCurrentSegment());  // one child per play
    EXPECT_EQ(1u, it.NumPendingHistories());
    if (in_bStarts) { EXPECT_FALSE(it.NotifySegmentPlay().IsEmpty()); }
    it.Term();
    return seg;
  };
  EXPECT_EQ(11u, onePlay(true));
  EXPECT_EQ(12u, onePlay(false));  // scheduled, never started
  EXPECT_EQ(12u, onePlay(true));
  EXPECT_EQ(13u, onePlay(true));
  EXPECT_EQ(11u, onePlay(true));  // and round again
  ASSERT_NE(nullptr, m_pCntr->GetGlobalRSInfo(1));
  // Replacing the playlist drops the stored states.
  SetTree(Group(1, RSType_StepSequence, {Seg(2, 11), Seg(3, 12)}));
  EXPECT_EQ(nullptr, m_pCntr->GetGlobalRSInfo(1));
  EXPECT_EQ(11u, onePlay(true));
}

// A step group inside a continuous sequence gives one child each time the walk passes it, and as
// many as its loop count; a loop of 0 keeps the walk inside it.
TEST_F(RSIterator, StepGroupInsideAContinuousWalk) {
  using V = std::vector<VxUInt32>;
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(2, 11), Group(3, RSType_StepSequence, {Seg(4, 21), Seg(5, 22), Seg(6, 23)})}, 3));
  EXPECT_EQ((V{11, 21, 11, 22, 11, 23}), Play());
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(2, 11), Group(3, RSType_StepSequence, {Seg(4, 21), Seg(5, 22), Seg(6, 23)}, 2)}, 2));
  EXPECT_EQ((V{11, 21, 22, 11, 23, 21}), Play());
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(2, 11), Group(3, RSType_StepSequence, {Seg(4, 21), Seg(5, 22)}, 0)}));
  EXPECT_EQ((V{11, 21, 22, 21, 22, 21}), Play(6));
}

// Shuffle: every cycle plays each child once, and never starts with the child that ended the
// cycle before.
TEST_F(RSIterator, ShuffleNeverRepeatsAcrossCycles) {
  SetTree(Group(1, RSType_ContinuousRandom, {Seg(2, 11), Seg(3, 12), Seg(4, 13)}, 0));
  for (VxUInt64 seed : {1ull, 7ull, 12345ull, 999999ull}) {
    VXRANDOM::VxRandomInit(seed);
    const std::vector<VxUInt32> s = Play(60);
    ASSERT_EQ(60u, s.size());
    for (size_t c = 0; c + 3 <= s.size(); c += 3) {
      EXPECT_EQ((std::set<VxUInt32>{11, 12, 13}), std::set<VxUInt32>(s.begin() + c, s.begin() + c + 3)) << seed << " " << c;
      if (c) { EXPECT_NE(s[c - 1], s[c]) << seed << " cycle at " << c; }
    }
  }
  // A group of one child has nothing to avoid.
  SetTree(Group(1, RSType_ContinuousRandom, {Seg(2, 11)}, 3));
  EXPECT_EQ((std::vector<VxUInt32>{11, 11, 11}), Play());
}

// Standard random without avoid-repeat may repeat a child at once; its cycle (and so its loop)
// ends only when every child has played.
TEST_F(RSIterator, StandardRandomRepeatsAndEndsItsCycleWhenAllPlayed) {
  N root = Group(1, RSType_ContinuousRandom, {Seg(2, 11), Seg(3, 12), Seg(4, 13)}, 0);
  root.shuffle = false;
  SetTree(root);
  VXRANDOM::VxRandomInit(3);
  const std::vector<VxUInt32> s = Play(300);
  size_t repeats = 0;
  for (size_t i = 1; i < s.size(); ++i) repeats += s[i] == s[i - 1];
  EXPECT_GT(repeats, 30u);
  root.loop = 1;
  SetTree(root);
  for (VxUInt64 seed = 1; seed < 20; ++seed) {
    VXRANDOM::VxRandomInit(seed);
    const std::vector<VxUInt32> one = Play();
    ASSERT_GE(one.size(), 3u);
    EXPECT_EQ(3u, std::set<VxUInt32>(one.begin(), one.end()).size());
    // The last one is the first play of the last child still missing.
    EXPECT_EQ(1, std::count(one.begin(), one.end(), one.back())) << seed;
  }
  // With an avoid-repeat window of 1, no child comes twice in a row.
  root.loop = 0;
  root.avoid = 1;
  SetTree(root);
  const std::vector<VxUInt32> w = Play(200);
  for (size_t i = 1; i < w.size(); ++i) EXPECT_NE(w[i], w[i - 1]) << i;
}

// Weights other than the neutral one draw by weight; neutral weights draw by count.
TEST_F(RSIterator, WeightsSwitchToWeightedDraws) {
  N root = Group(1, RSType_ContinuousRandom, {Seg(2, 11), Seg(3, 12), Seg(4, 13)}, 0);
  root.shuffle = false;
  root.kids[0].weight = 1;
  root.kids[1].weight = 1;
  root.kids[2].weight = 998;
  SetTree(root);
  EXPECT_TRUE(m_pCntr->GetPlaylistRoot()->IsUsingWeight());
  VXRANDOM::VxRandomInit(5);
  std::vector<VxUInt32> s = Play(3000);
  const double heavy = (double)std::count(s.begin(), s.end(), 13u) / (double)s.size();
  EXPECT_GT(heavy, 0.95);
  for (N& k : root.kids) k.weight = kRSDefaultWeight;
  SetTree(root);
  EXPECT_FALSE(m_pCntr->GetPlaylistRoot()->IsUsingWeight());
  s = Play(3000);
  for (VxUInt32 id : {11u, 12u, 13u}) {
    const double share = (double)std::count(s.begin(), s.end(), id) / (double)s.size();
    EXPECT_NEAR(1.0 / 3.0, share, 0.05) << id;
  }
}

// Initial loop counts: the loop with a random offset between its bounds, the lower end at least
// 1; with the upper end below the lower one, the lower end.
TEST(RSNodeLoops, InitialLoopCountTable) {
  const struct {
    VxInt16 loop, lo, hi, min, max;
  } cases[] = {{3, -1, 2, 2, 5}, {1, -3, 0, 1, 1}, {0, -1, 5, 0, 0}, {4, 0, 0, 4, 4},
               {1, -3, -1, 1, 1}, {2, -3, -2, 1, 1}, {5, 3, 1, 8, 8}, {2, -5, 1, 1, 3}};
  for (const auto& c : cases) {
    CVxRSSegment n(nullptr);
    n.SetLoop(c.loop, c.lo, c.hi);
    std::set<VxInt16> seen;
    for (int i = 0; i < 400; ++i) seen.insert(n.GetInitialLoopCountLoop());
    EXPECT_EQ(c.min, *seen.begin()) << c.loop << " " << c.lo << " " << c.hi;
    EXPECT_EQ(c.max, *seen.rbegin()) << c.loop << " " << c.lo << " " << c.hi;
    EXPECT_EQ((size_t)(c.max - c.min + 1), seen.size()) << c.loop << " " << c.lo << " " << c.hi;
  }
}

TEST_F(RSIterator, JumpToAnItem) {
  using V = std::vector<VxUInt32>;
  SetTree(Group(1, RSType_ContinuousSequence,
                {Seg(2, 11), Group(3, RSType_ContinuousSequence, {Seg(4, 21), Seg(5, 22)}), Seg(6, 13),
                 Group(7, RSType_ContinuousSequence, {}), Group(8, RSType_ContinuousSequence, {Group(9, RSType_StepSequence, {})}),
                 Seg(10, 14)}));
  VxRSIterator it;
  ASSERT_EQ(VX_Success, it.Init(m_pCntr, 1, 42));
  ASSERT_EQ(VX_Success, it.JumpTo(5));
  EXPECT_EQ(5u, it.GetPlaylistItem());
  EXPECT_EQ((V{22, 13, 14}), Next(it, 10));
  ASSERT_EQ(VX_Success, it.JumpTo(3));
  EXPECT_EQ((V{21, 22, 13, 14}), Next(it, 10));
  ASSERT_EQ(VX_Success, it.JumpTo(1));
  EXPECT_EQ((V{11, 21, 22, 13, 14}), Next(it, 10));
  // Groups without segments, and unknown items, cannot be jumped to.
  for (VxUInt32 id : {7u, 8u, 9u, 77u}) {
    EXPECT_EQ(VX_Fail, it.JumpTo(id)) << id;
    EXPECT_EQ(0u, it.StackDepth());
    ASSERT_EQ(VX_Success, it.Init(m_pCntr, 1, 42));
  }
  // A jump into a random group forces that child and goes on with the others of its cycle.
  N root = Group(1, RSType_ContinuousRandom, {Seg(2, 11), Seg(3, 12), Seg(4, 13)});
  SetTree(root);
  for (VxUInt64 seed = 1; seed < 10; ++seed) {
    VXRANDOM::VxRandomInit(seed);
    ASSERT_EQ(VX_Success, it.JumpTo(3));
    const V s = Next(it, 10);
    ASSERT_EQ(3u, s.size());
    EXPECT_EQ(12u, s[0]);
    EXPECT_EQ((std::set<VxUInt32>{11, 12, 13}), std::set<VxUInt32>(s.begin(), s.end()));
  }
  it.Term();
}

// The live edit: an unchanged playlist keeps its tree and stored states; any change (a sibling
// after an empty group among them) replaces the tree and drops the states.
TEST_F(RSIterator, LiveEditKeepsAnUnchangedPlaylist) {
  const N base = Group(1, RSType_ContinuousSequence,
                       {Group(2, RSType_StepSequence, {Seg(3, 11), Seg(4, 12)}), Group(5, RSType_ContinuousSequence, {}), Seg(6, 13)});
  std::vector<VxMusicRanSeqPlaylistItem> items;
  Flatten(base, items);
  ASSERT_EQ(VX_Success, m_pCntr->SetPlayListChecked(items.data(), (VxUInt32)items.size()));
  VxRSIterator it;
  ASSERT_EQ(VX_Success, it.Init(m_pCntr, 1, 42));
  it.MoveToNextSegment();
  it.NotifySegmentPlay();
  it.Term();
  ASSERT_NE(nullptr, m_pCntr->GetGlobalRSInfo(2));
  const CVxRSNode* pFirst = m_pCntr->GetPlaylistRoot()->GetChildren()[0];
  EXPECT_FALSE(m_pCntr->CheckPlaylistHasChanged(items.data(), (VxUInt32)items.size()));
  ASSERT_EQ(VX_Success, m_pCntr->SetPlayListChecked(items.data(), (VxUInt32)items.size()));
  EXPECT_EQ(pFirst, m_pCntr->GetPlaylistRoot()->GetChildren()[0]);
  EXPECT_NE(nullptr, m_pCntr->GetGlobalRSInfo(2));
  // Fields of every kind, each changed alone.
  const std::vector<std::function<void(N&)>> edits = {
      [](N& r) { r.kids[2].seg = 14; },          // the sibling after the empty group
      [](N& r) { r.kids[2].weight = 7; },
      [](N& r) { r.kids[1].avoid = 1; },         // the empty group itself
      [](N& r) { r.kids[0].type = RSType_StepRandom; },
      [](N& r) { r.kids[0].kids[1].lo = -1; },
      [](N& r) { r.kids[0].kids.pop_back(); },
      [](N& r) { r.loop = 2; },
      [](N& r) { r.kids[0].shuffle = false; },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    N edited = base;
    edits[i](edited);
    std::vector<VxMusicRanSeqPlaylistItem> e;
    Flatten(edited, e);
    EXPECT_TRUE(m_pCntr->CheckPlaylistHasChanged(e.data(), (VxUInt32)e.size())) << "edit " << i;
  }
  // Weights flags are not compared.
  items[1].m_bIsUsingWeight = !items[1].m_bIsUsingWeight;
  EXPECT_FALSE(m_pCntr->CheckPlaylistHasChanged(items.data(), (VxUInt32)items.size()));
  N edited = base;
  edited.kids[2].seg = 14;
  std::vector<VxMusicRanSeqPlaylistItem> e;
  Flatten(edited, e);
  ASSERT_EQ(VX_Success, m_pCntr->SetPlayListChecked(e.data(), (VxUInt32)e.size()));
  EXPECT_EQ(nullptr, m_pCntr->GetGlobalRSInfo(2));
  EXPECT_EQ((std::vector<VxUInt32>{11, 14}), Play());
}

// A record may nest groups as deep as it has items: 100 000 groups one inside the other (then a
// sibling at the top) are built, compared with a live edit, walked and deleted without
// recursion, where a call per level would run out of the thread's stack.
TEST_F(RSIterator, AGroupNestedAHundredThousandDeepIsBuiltComparedWalkedAndDeleted) {
  constexpr VxUInt32 kDepth = 100000;
  std::vector<VxMusicRanSeqPlaylistItem> items;
  VxMusicRanSeqPlaylistItem group;
  group.m_NumChildren = 2;  // the root: the chain and a last segment
  items.push_back(group);
  group.m_NumChildren = 1;
  for (VxUInt32 i = 0; i < kDepth; ++i) {
    group.m_playlistItemID = 10 + i;
    items.push_back(group);
  }
  VxMusicRanSeqPlaylistItem seg;
  seg.m_SegmentID = 77;
  seg.m_playlistItemID = 5;
  items.push_back(seg);
  seg.m_SegmentID = 88;
  seg.m_playlistItemID = 6;
  items.push_back(seg);
  ASSERT_EQ(VX_Success, m_pCntr->SetPlayListChecked(items.data(), (VxUInt32)items.size()));

  const CVxRSSub* pRoot = m_pCntr->GetPlaylistRoot();
  ASSERT_EQ(2u, pRoot->GetChildren().Length());
  const CVxRSNode* pNode = pRoot->GetChildren()[0];
  VxUInt32 uDepth = 0;
  while (!pNode->IsSegment()) {
    const CVxRSSub* pSub = static_cast<const CVxRSSub*>(pNode);
    ASSERT_EQ(1u, pSub->GetChildren().Length()) << uDepth;
    ASSERT_TRUE(pSub->HasSegmentLeaves()) << uDepth;
    pNode = pSub->GetChildren()[0];
    ++uDepth;
  }
  EXPECT_EQ(kDepth, uDepth);
  EXPECT_EQ(77u, static_cast<const CVxRSSegment*>(pNode)->GetSegmentID());
  ASSERT_TRUE(pRoot->GetChildren()[1]->IsSegment());
  EXPECT_EQ(88u, static_cast<const CVxRSSegment*>(pRoot->GetChildren()[1])->GetSegmentID());

  EXPECT_FALSE(m_pCntr->CheckPlaylistHasChanged(items.data(), (VxUInt32)items.size()));
  items[items.size() - 2].m_SegmentID = 78;  // the deepest segment
  EXPECT_TRUE(m_pCntr->CheckPlaylistHasChanged(items.data(), (VxUInt32)items.size()));
  items[items.size() - 2].m_SegmentID = 77;
  items.back().m_Loop = 3;  // the sibling after the whole chain
  EXPECT_TRUE(m_pCntr->CheckPlaylistHasChanged(items.data(), (VxUInt32)items.size()));
  items.back().m_Loop = 1;

  EXPECT_EQ((std::vector<VxUInt32>{77, 88}), Play());
  // Replaced by a flat playlist: the deep tree is deleted.
  const std::vector<VxMusicRanSeqPlaylistItem> flat = {group, seg};
  ASSERT_EQ(VX_Success, m_pCntr->SetPlayList(flat.data(), (VxUInt32)flat.size()));
  EXPECT_EQ((std::vector<VxUInt32>{88}), Play());
}

// Packing then unpacking gives the same next choices.
TEST_F(RSIterator, PackThenUnpackGivesTheSameChoices) {
  N inner = Group(3, RSType_ContinuousRandom, {Seg(4, 21), Seg(5, 22), Seg(6, 23), Seg(7, 24)}, 2);
  inner.avoid = 2;
  inner.shuffle = false;
  N step = Group(8, RSType_StepRandom, {Seg(9, 31), Seg(10, 32), Seg(11, 33)});
  step.kids[0].weight = 7;
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(2, 11, 2), inner, step}, 0));
  VXRANDOM::VxRandomInit(11);
  VxRSIterator it;
  ASSERT_EQ(VX_Success, it.Init(m_pCntr, 1, 42));
  Next(it, 5);
  const CVxMusicPackedHistory h = it.PackIterator();
  ASSERT_FALSE(h.IsEmpty());
  EXPECT_EQ(1u, h.RefCount());
  VXRANDOM::VxRandomInit(99);
  const std::vector<VxUInt32> expected = Next(it, 40);
  ASSERT_EQ(40u, expected.size());

  VxRSIterator other;
  ASSERT_EQ(VX_Success, other.Init(m_pCntr, 2, 43));
  Next(other, 3);
  ASSERT_TRUE(other.UnpackIterator(h));
  VXRANDOM::VxRandomInit(99);
  EXPECT_EQ(expected, Next(other, 40));
  {
    CVxMusicPackedHistory copy = h;
    EXPECT_EQ(2u, h.RefCount());
  }
  EXPECT_EQ(1u, h.RefCount());

  // Every cut of the buffer fails to unpack, and leaves no walk behind.
  for (VxUInt32 len = 0; len < h.Size(); ++len) {
    VxUInt8* p = (VxUInt8*)VxAlloc(VxMemID_Object, h.Size());
    ASSERT_NE(nullptr, p);
    std::memcpy(p, h.Data(), h.Size());
    const VxUInt32 one = 1;
    std::memcpy(p, &one, 4);
    CVxMusicPackedHistory cut;
    cut.Attach(p, len < 4 ? 4 : len, VxMemID_Object);
    VxRSIterator r;
    r.SetRanSeqCntr(m_pCntr);
    EXPECT_FALSE(r.UnpackIterator(cut)) << len;
    EXPECT_EQ(0u, r.StackDepth());
    EXPECT_FALSE(r.IsValid());
    r.Term();
  }
  other.Term();
  it.Term();
}

// A history naming a segment leaf where a group stood cannot be unpacked.
TEST_F(RSIterator, UnpackRefusesALeafAsAGroup) {
  SetTree(Group(1, RSType_ContinuousSequence, {Group(3, RSType_ContinuousSequence, {Seg(4, 21)}), Seg(2, 11)}));
  VxRSIterator it;
  ASSERT_EQ(VX_Success, it.Init(m_pCntr, 1, 42));
  ASSERT_EQ(2u, it.StackDepth());
  const CVxMusicPackedHistory h = it.PackIterator();
  it.Term();  // its walk holds the nodes of the tree replaced below
  // Same tree but item 3 is now a segment, item 4 moved: the stacked ID 3 names a leaf.
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(3, 21), Group(2, RSType_ContinuousSequence, {Seg(4, 11)})}));
  VxRSIterator r;
  r.SetRanSeqCntr(m_pCntr);
  EXPECT_FALSE(r.UnpackIterator(h));
  EXPECT_EQ(0u, r.StackDepth());
}

// The game's playlist callback picks the child; an index past the children keeps the engine's
// choice; its done flag ends the group.
struct CallbackPlan {
  VxUInt32 selection = 0;
  VxUInt32 done = 0;
  int calls = 0;
};
CallbackPlan g_plan;
void PlaylistCallback(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != VX_MUSIC_PLAYLIST_SELECT) return;
  VxMusicPlaylistCallbackInfo* p = static_cast<VxMusicPlaylistCallbackInfo*>(in_pInfo);
  ++g_plan.calls;
  p->uPlaylistSelection = g_plan.selection;
  p->uPlaylistItemDone = g_plan.done;
}

TEST_F(RSIterator, PlaylistCallbackOverridesTheChoice) {
  using V = std::vector<VxUInt32>;
  SetTree(Group(1, RSType_ContinuousSequence, {Seg(2, 11), Seg(3, 12), Seg(4, 13)}));
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(7, 42, 100, 0, &PlaylistCallback, nullptr, VX_MUSIC_PLAYLIST_SELECT));
  g_plan = CallbackPlan();
  g_plan.selection = 2;
  EXPECT_EQ((V{13, 13, 13}), Play(100, 7));  // the engine's index still walks 0, 1, 2
  EXPECT_EQ(3, g_plan.calls);                   // a group the engine finds done is not offered
  g_plan = CallbackPlan();
  g_plan.selection = 3;  // the child count: the engine's choice stays
  EXPECT_EQ((V{11, 12, 13}), Play(100, 7));
  g_plan.done = 1;
  EXPECT_EQ((V{}), Play(100, 7));  // the root is done at once: nothing plays
  EXPECT_EQ((V{11, 12, 13}), Play(100, 1));  // another playing ID has no callback
}

// Allocation failures while entering groups, choosing, packing and unpacking end the walk or
// the history cleanly; no memory stays behind.
TEST(RSIteratorMemory, EveryAllocationFailureIsSurvived) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  CVxMusicRanSeqCntr* p = CVxMusicRanSeqCntr::Create(901);
  ASSERT_NE(nullptr, p);
  N inner = Group(3, RSType_ContinuousRandom, {Seg(4, 21), Seg(5, 22), Seg(6, 23)}, 2);
  inner.avoid = 1;
  std::vector<VxMusicRanSeqPlaylistItem> items;
  Flatten(Group(1, RSType_ContinuousSequence, {Seg(2, 11), inner, Group(8, RSType_StepSequence, {Seg(9, 31), Seg(10, 32)})}), items);
  ASSERT_EQ(VX_Success, p->SetPlayList(items.data(), (VxUInt32)items.size()));
  auto walk = [&] {
    VxRSIterator it;
    size_t n = 0;
    if (it.Init(p, 1, 42) == VX_Success) {
      while (it.IsValid() && it.GetCurrentSegment() && n < 12) {
        it.MoveToNextSegment();
        it.NotifySegmentPlay();
        ++n;
      }
      CVxMusicPackedHistory h = it.PackIterator();
      VxRSIterator r;
      r.SetRanSeqCntr(p);
      if (!h.IsEmpty()) r.UnpackIterator(h);
      r.Term();
      it.JumpTo(5);
    }
    it.Term();
    p->FlushPlaylist();
  };
  // A first walk without failures, so that what the engine makes once is there before counting.
  walk();
  ASSERT_EQ(VX_Success, p->SetPlayList(items.data(), (VxUInt32)items.size()));
  VX::MemoryMgr::CategoryStats before;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Object, before);
  bool bWhole = false;
  for (std::uint32_t call = 1; call < 2000 && !bWhole; ++call) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    walk();
    bWhole = FailingMemHooks::AllocCalls() < call;
    FailingMemHooks::Disarm();
    ASSERT_EQ(VX_Success, p->SetPlayList(items.data(), (VxUInt32)items.size()));
    VX::MemoryMgr::CategoryStats after;
    VX::MemoryMgr::GetCategoryStats(VxMemID_Object, after);
    EXPECT_EQ(before.uUsed, after.uUsed) << call;
  }
  EXPECT_TRUE(bWhole);
  p->Release();
}

}  // namespace
