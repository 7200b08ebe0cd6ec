// The two playlists a random/sequence container chooses from, and the selection states it keeps:
// positions, removal, weights and their 32-bit sum; a new state's counts and bit arrays, its
// window reservation, and its copy for a playlist of another length.
#include <gtest/gtest.h>

#include "containers/RanSeqTestSupport.h"

using namespace vxtest;

namespace {

// Playlists are given back through their own Destroy, not through delete, so the smart pointer
// needs this deleter.
struct PlayListDeleter {
  void operator()(CVxPlayList* p) const { p->Destroy(); }
};
typedef std::unique_ptr<CVxPlayList, PlayListDeleter> PlayListPtr;

// Runs the two kinds side by side on lists that hold ID 7 twice, since that is where they differ:
// one removal takes one item from the sequence list but both from the random list.
TEST(PlayList, PositionsRemovalAndWeightsOfBothKinds) {
  ScopedMemoryMgr mem;
  PlayListPtr seq(CVxPlayListSequence::Create());
  ASSERT_TRUE(seq);
  for (VxUniqueID id : {7u, 8u, 7u}) ASSERT_EQ(VX_Success, seq->Add(id, 3));  // the weight is not kept
  // Starts at a value that is not the answer, so the 0 checked below must have been written by the
  // call.
  VxUInt16 uPos = 9;
  ASSERT_TRUE(seq->GetPosition(7, uPos));
  EXPECT_EQ(0, uPos);
  EXPECT_EQ(VX_DEFAULT_PLAYLIST_WEIGHT, seq->GetWeight(0));
  EXPECT_EQ(VX_DEFAULT_PLAYLIST_WEIGHT, seq->GetWeight(2));
  EXPECT_EQ(VX_Success, seq->Remove(7));  // the first occurrence only
  ASSERT_EQ(2u, seq->Length());
  // The list 7, 8, 7 has become 8, 7: the later items moved up and kept their order.
  EXPECT_EQ(8u, seq->ID(0));
  EXPECT_EQ(7u, seq->ID(1));
  EXPECT_EQ(VX_Fail, seq->Remove(9));
  EXPECT_FALSE(seq->GetPosition(9, uPos));

  PlayListPtr rnd(CVxPlayListRandom::Create());
  ASSERT_TRUE(rnd);
  ASSERT_EQ(VX_Success, rnd->Add(7, 50000));
  ASSERT_EQ(VX_Success, rnd->Add(8, 10));
  ASSERT_EQ(VX_Success, rnd->Add(9, 1));
  ASSERT_EQ(VX_Success, rnd->Add(7, 5));
  // 50000 + 10 + 1 + 5, with both items of ID 7 counted.
  EXPECT_EQ(50016u, static_cast<CVxPlayListRandom*>(rnd.get())->CalculateTotalWeight());
  EXPECT_EQ(VX_Success, rnd->Remove(7));  // every item holding it
  ASSERT_EQ(2u, rnd->Length());
  EXPECT_FALSE(rnd->Exists(7));
  // 10 + 1 remain once both items of ID 7 are gone.
  EXPECT_EQ(11u, static_cast<CVxPlayListRandom*>(rnd.get())->CalculateTotalWeight());
  // The index is a position, not an ID: position 0 now holds child 8, so the sum becomes 50000 +
  // 1.
  rnd->SetWeight(0, 50000);
  EXPECT_EQ(50001u, static_cast<CVxPlayListRandom*>(rnd.get())->CalculateTotalWeight());
  rnd->RemoveAll();
  EXPECT_EQ(0u, rnd->Length());
}

// The sum wraps without an error. 0xFFFFFFFF + 2 gives 1, and twice 0x80000000 gives 0, so a total
// of 0 does not mean that the playlist is empty.
TEST(PlayList, TheWeightSumIsTakenModulo2To32) {
  ScopedMemoryMgr mem;
  struct Case {
    std::vector<VxUInt32> weights;
    VxUInt32 total;
  } cases[] = {{{50000, 10, 1}, 50011u}, {{0xFFFFFFFFu, 2}, 1u}, {{0x80000000u, 0x80000000u}, 0u}};
  for (const Case& c : cases) {
    PlayListPtr p(CVxPlayListRandom::Create());
    for (VxUInt32 i = 0; i < c.weights.size(); ++i) ASSERT_EQ(VX_Success, p->Add(i + 1, c.weights[i]));
    EXPECT_EQ(c.total, static_cast<CVxPlayListRandom*>(p.get())->CalculateTotalWeight());
  }
}

TEST(PlayList, AFailedGrowthLeavesThePlaylistAsItWas) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  PlayListPtr p(CVxPlayListSequence::Create());
  ASSERT_TRUE(p);
  // Armed only after the playlist exists, so the allocation that fails is the one made by the add.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, p->Add(1, 1));
  FailingMemHooks::Disarm();
  EXPECT_EQ(0u, p->Length());
}

// Selection states are also released through their own Destroy.
struct InfoDeleter {
  void operator()(CVxContainerBaseInfo* p) const { p->Destroy(); }
};
typedef std::unique_ptr<CVxContainerBaseInfo, InfoDeleter> InfoPtr;

// Checks the starting counts on five items, then the flag layout on nine, the smallest length that
// needs a second byte in each array.
TEST(RandomInfo, ANewStateCountsEveryItemAndSizesTwoBitArrays) {
  ScopedMemoryMgr mem;
  InfoPtr five(CVxRandomInfo::Create(5));
  CVxRandomInfo& r5 = static_cast<CVxRandomInfo&>(*five);
  // Five items at the default weight of 50000 each. Nothing has been played yet, so the remaining
  // weight is the same.
  EXPECT_EQ(250000u, r5.m_ulTotalWeight);
  EXPECT_EQ(250000u, r5.m_ulRemainingWeight);
  EXPECT_EQ(5, r5.m_wRemainingItemsToPlay);
  EXPECT_EQ(5, r5.m_wCounter);
  EXPECT_EQ(VX_Success, r5.Init(10));
  EXPECT_EQ(4u, r5.m_listAvoid.Reserved());  // at most four reserved ...
  for (VxUInt16 i = 0; i < 6; ++i) ASSERT_NE(nullptr, r5.m_listAvoid.AddLast(i));  // ... yet it grows

  InfoPtr nine(CVxRandomInfo::Create(9));
  CVxRandomInfo& r9 = static_cast<CVxRandomInfo&>(*nine);
  ASSERT_EQ(VX_Success, r9.Init(0));
  EXPECT_EQ(0u, r9.m_listAvoid.Reserved());
  // The size of one array: nine bits need two bytes. The two arrays lie one after the other, so
  // Flags() spans four bytes here, played first and blocked from index 2 on.
  EXPECT_EQ(2u, r9.FlagBytes());
  r9.FlagAsBlocked(8);  // bit 0 of the second byte of the blocked array
  r9.FlagSetPlayed(1);
  // Position 1 is bit 1 of the first played byte, hence 0x02. Position 8 is bit 0 of the second
  // blocked byte, which is index 2 + 1 = 3.
  EXPECT_EQ(0x02, r9.Flags()[0]);
  EXPECT_EQ(0x00, r9.Flags()[1]);
  EXPECT_EQ(0x00, r9.Flags()[2]);
  EXPECT_EQ(0x01, r9.Flags()[3]);
  EXPECT_TRUE(r9.IsFlagBlocked(8));
  EXPECT_FALSE(r9.IsFlagBlocked(9));  // past the playlist: clear, and never written
  r9.FlagAsBlocked(9);
  EXPECT_FALSE(r9.IsFlagBlocked(9));
  r9.ResetFlagsPlayedAndBlocked(9);
  EXPECT_FALSE(r9.IsFlagBlocked(8) || r9.IsFlagSetPlayed(1));
}

// One source state of ten items is cloned to the same length, to a shorter one and to a longer
// one.
TEST(RandomInfo, ACloneForAnotherLengthCopiesOnlyWhatBothCover) {
  ScopedMemoryMgr mem;
  InfoPtr src(CVxRandomInfo::Create(10));
  CVxRandomInfo& s = static_cast<CVxRandomInfo&>(*src);
  ASSERT_EQ(VX_Success, s.Init(3));
  s.m_ulRemainingWeight = 123;
  s.m_wRemainingItemsToPlay = 7;
  s.m_wCounter = 4;
  // The order 2, 9, 5 puts the position that a shorter playlist loses in the middle of the window,
  // so the clone has to close the gap and keep the order.
  for (VxUInt16 p : {2, 9, 5}) {
    s.FlagSetPlayed(p);
    s.FlagAsBlocked(p);
    s.m_listAvoid.AddLast(p);
  }
  // A random state for no items is refused with null.
  EXPECT_EQ(nullptr, s.Clone(0));
  InfoPtr same(s.Clone(10));
  ASSERT_TRUE(same);
  CVxRandomInfo& c = static_cast<CVxRandomInfo&>(*same);
  EXPECT_EQ(123u, c.m_ulRemainingWeight);
  EXPECT_EQ(7, c.m_wRemainingItemsToPlay);
  EXPECT_EQ(4, c.m_wCounter);
  EXPECT_EQ(3u, c.m_listAvoid.Length());
  EXPECT_TRUE(c.IsFlagBlocked(9) && c.IsFlagSetPlayed(5));

  InfoPtr shorter(s.Clone(6));  // the playlist lost four items during a walk
  ASSERT_TRUE(shorter);
  CVxRandomInfo& d = static_cast<CVxRandomInfo&>(*shorter);
  EXPECT_EQ(6, d.PlaylistLength());
  // Six positions fit in one byte per array, where the source needed two.
  EXPECT_EQ(1u, d.FlagBytes());
  ASSERT_EQ(2u, d.m_listAvoid.Length());  // 9 is gone
  EXPECT_EQ(2, d.m_listAvoid[0]);
  EXPECT_EQ(5, d.m_listAvoid[1]);
  EXPECT_TRUE(d.IsFlagBlocked(2) && d.IsFlagBlocked(5) && !d.IsFlagBlocked(3));

  InfoPtr longer(s.Clone(20));
  CVxRandomInfo& e = static_cast<CVxRandomInfo&>(*longer);
  EXPECT_TRUE(e.IsFlagBlocked(9));
  // Positions 10 to 15 share a byte with 8 and 9, so stray bits copied along with that byte would
  // show here.
  for (VxUInt32 p = 10; p < 20; ++p) EXPECT_FALSE(e.IsFlagBlocked(p) || e.IsFlagSetPlayed(p)) << p;
}

// The state holds only a direction and a position, so the length passed to Clone plays no part: 0
// is accepted here, unlike for a random state.
TEST(SequenceInfo, ACloneKeepsDirectionAndPosition) {
  ScopedMemoryMgr mem;
  InfoPtr s(CVxSequenceInfo::Create());
  CVxSequenceInfo& q = static_cast<CVxSequenceInfo&>(*s);
  EXPECT_TRUE(q.m_bIsForward);
  // -1 means that nothing has been chosen yet.
  EXPECT_EQ(-1, q.m_i16LastPositionChosen);
  q.m_bIsForward = false;
  q.m_i16LastPositionChosen = 3;
  InfoPtr c(q.Clone(0));
  EXPECT_EQ(CVxContainerBaseInfo::Type_Sequence, c->Type());
  EXPECT_FALSE(static_cast<CVxSequenceInfo&>(*c).m_bIsForward);
  EXPECT_EQ(3, static_cast<CVxSequenceInfo&>(*c).m_i16LastPositionChosen);
}

}  // namespace
