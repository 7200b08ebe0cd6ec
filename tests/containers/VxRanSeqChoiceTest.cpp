// How a random/sequence container chooses its next child: the random rules (standard with its
// avoid-repeat window, shuffle, weights) checked against draws predicted from a copy of the
// engine's generator, the sequence rules, the passes of continuous walks, the step fallback over
// children that cannot play, forced positions, and the walk that never leaves the playlist.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "base/VxRandom.h"
#include "containers/RanSeqTestSupport.h"

using namespace vxtest;

namespace {

typedef CVxRanSeqCntr C;

class RanSeqChoice : public RanSeqFixture {};

// The draw the next choice takes, read from a copy of the generator.
VxUInt32 NextDraw() {
  CVxRng copy(VXRANDOM::g_VxRng.Seed());
  return copy.RandomInt();
}

TEST_F(RanSeqChoice, StepChoicesFollowEachRule) {
  struct Case {
    const char* name;
    C::VxContainerMode mode;
    C::VxRandomMode random;
    VxUInt16 avoid;
    int n;
    bool restartBackward;
    int picks;
    std::function<void(const std::vector<int>&)> check;
  };
  const Case cases[] = {
      {"standard, avoid-repeat 1: never twice in a row, uniform over the other two", C::ContainerMode_Random,
       C::RandomMode_Normal, 1, 3, false, 6000,
       [](const std::vector<int>& s) {
         std::map<std::pair<int, int>, int> pairs;
         for (size_t i = 1; i < s.size(); ++i) {
           ASSERT_NE(s[i], s[i - 1]) << i;
           ++pairs[{s[i - 1], s[i]}];
         }
         for (int a = 0; a < 3; ++a) {
           const int x = pairs[{a, (a + 1) % 3}], y = pairs[{a, (a + 2) % 3}];
           EXPECT_NEAR(0.5, (double)x / (x + y), 0.05) << a;
         }
       }},
      {"standard, avoid-repeat 5: a window of two, so a fixed rotation", C::ContainerMode_Random, C::RandomMode_Normal, 5, 3,
       false, 60,
       [](const std::vector<int>& s) {
         EXPECT_EQ(3u, std::set<int>(s.begin(), s.begin() + 3).size());
         for (size_t i = 3; i < s.size(); ++i) EXPECT_EQ(s[i - 3], s[i]) << i;
       }},
      {"shuffle, two children, avoid-repeat 0: they alternate across cycles", C::ContainerMode_Random, C::RandomMode_Shuffle, 0,
       2, false, 40,
       [](const std::vector<int>& s) {
         for (size_t i = 1; i < s.size(); ++i) EXPECT_NE(s[i], s[i - 1]) << i;
       }},
      {"shuffle, four children: every cycle holds all four", C::ContainerMode_Random, C::RandomMode_Shuffle, 0, 4, false, 400,
       [](const std::vector<int>& s) {
         for (size_t i = 0; i + 4 <= s.size(); i += 4) EXPECT_EQ(4u, std::set<int>(s.begin() + i, s.begin() + i + 4).size()) << i;
         for (size_t i = 4; i < s.size(); i += 4) EXPECT_NE(s[i], s[i - 1]) << i;  // no repeat across a cycle's edge
       }},
      {"random mode 3 chooses as shuffle", C::ContainerMode_Random, (C::VxRandomMode)3, 0, 4, false, 40,
       [](const std::vector<int>& s) {
         for (size_t i = 0; i + 4 <= s.size(); i += 4) EXPECT_EQ(4u, std::set<int>(s.begin() + i, s.begin() + i + 4).size()) << i;
       }},
      {"sequence: 0 1 2 3 0 ...", C::ContainerMode_Sequence, C::RandomMode_Normal, 0, 4, false, 9,
       [](const std::vector<int>& s) { EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0}), s); }},
      {"sequence, restart backward: 0 1 2 3 2 1 0 1 ...", C::ContainerMode_Sequence, C::RandomMode_Normal, 0, 4, true, 10,
       [](const std::vector<int>& s) { EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1, 2, 3}), s); }},
  };
  VxUniqueID id = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXRANDOM::VxRandomInit(1234);
    C* p = Make(id++, c.mode, c.n);
    p->RandomMode(c.random);
    p->AvoidRepeatingCount(c.avoid);
    p->SetRestartBackward(c.restartBackward);
    const std::vector<int> s = Steps(p, c.picks);
    ASSERT_EQ(std::count(s.begin(), s.end(), -1), 0);
    c.check(s);
  }
}

TEST_F(RanSeqChoice, WeightsOneAndThreeGiveTheFirstChildDrawZeroOnly) {
  C* p = Make(500, C::ContainerMode_Random, 2, {1, 3});
  ASSERT_TRUE(p->IsWeighted());
  VXRANDOM::VxRandomInit(99);
  int second = 0;
  const int kPicks = 4000;
  for (int i = 0; i < kPicks; ++i) {
    const VxUInt32 r = NextDraw() % 4;  // below the total weight
    const std::vector<int> s = Steps(p, 1);
    ASSERT_EQ(r == 0 ? 0 : 1, s[0]) << i;
    second += s[0];
  }
  EXPECT_NEAR(0.75, (double)second / kPicks, 0.03);
}

TEST_F(RanSeqChoice, AnUnweightedDrawCountsTheChoosablePositions) {
  // Standard, avoid-repeat 1, three children: the draw modulo 2 picks among the two not blocked,
  // in playlist order.
  C* p = Make(500, C::ContainerMode_Random, 3);
  p->AvoidRepeatingCount(1);
  VXRANDOM::VxRandomInit(7);
  int last = Steps(p, 1)[0];
  for (int i = 0; i < 200; ++i) {
    const VxUInt32 r = NextDraw() % 2;
    std::vector<int> open;
    for (int q = 0; q < 3; ++q)
      if (q != last) open.push_back(q);
    last = Steps(p, 1)[0];
    ASSERT_EQ(open[r], last) << i;
  }
}

TEST_F(RanSeqChoice, ContinuousWalksUseTheirPasses) {
  struct Case {
    const char* name;
    C::VxContainerMode mode;
    int n;
    bool restartBackward;
    VxInt16 loop;
    std::vector<int> want;  // the whole walk; 60 steps of a walk that does not end
  };
  const Case cases[] = {
      {"sequence, restart backward, two passes", C::ContainerMode_Sequence, 3, true, 2, {0, 1, 2, 1, 0, 1, 2, 1, 0}},
      {"sequence, one pass", C::ContainerMode_Sequence, 2, false, 1, {0, 1}},
      {"one child, three passes", C::ContainerMode_Sequence, 1, false, 3, {0, 0, 0}},
      {"sequence, two passes", C::ContainerMode_Sequence, 3, false, 2, {0, 1, 2, 0, 1, 2}},
  };
  VxUniqueID id = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C* p = Make(id++, c.mode, c.n);
    p->SetContinuous(true);
    p->SetRestartBackward(c.restartBackward);
    EXPECT_EQ(c.want, Walk(p, c.loop, 60));
  }
  // Loop count 0: for ever.
  C* forever = Make(id++, C::ContainerMode_Sequence, 2);
  EXPECT_EQ(60u, Walk(forever, 0, 60).size());
  C* one = Make(id++, C::ContainerMode_Sequence, 1);
  EXPECT_EQ(60u, Walk(one, 0, 60).size());
  // A random walk keeps its own state: a shuffle of three over two passes plays each child twice,
  // once a pass, and leaves the container's states alone.
  C* shuffle = Make(id++, C::ContainerMode_Random, 3);
  shuffle->SetContinuous(true);
  shuffle->RandomMode(C::RandomMode_Shuffle);
  const std::vector<int> w = Walk(shuffle, 2, 60);
  ASSERT_EQ(6u, w.size());
  EXPECT_EQ(3u, std::set<int>(w.begin(), w.begin() + 3).size());
  EXPECT_EQ(3u, std::set<int>(w.begin() + 3, w.end()).size());
  EXPECT_EQ(nullptr, shuffle->GlobalInfo());
}

TEST_F(RanSeqChoice, StepFallbackTriesTheFollowingPositionsThenGivesUp) {
  C* p = Make(500, C::ContainerMode_Random, 4);
  p->AvoidRepeatingCount(1);
  for (int i = 0; i < 4; ++i) Child(i).playable = false;
  VxUInt16 uPos = 0;
  VxUniqueID id = 0;
  VXRANDOM::VxRandomInit(5);
  const int first = (int)(NextDraw() % 4);
  EXPECT_EQ(nullptr, p->GetNextToPlay(nullptr, uPos, id));
  int asked = 0;
  for (int i = 0; i < 4; ++i) asked += Child(i).asked;
  // The first pick, then the positions after it in order (each moving the window on): one
  // attempt a child, the last one named.
  EXPECT_EQ(4, asked);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(1, Child(i).asked) << i;
  EXPECT_EQ(kFirstChild + (first + 3) % 4, id);

  // Only child 2 can play: whatever the first pick, the scan reaches it.
  Child(2).playable = true;
  for (int i = 0; i < 20; ++i) {
    CVxParameterNodeBase* pNode = p->GetNextToPlay(nullptr, uPos, id);
    ASSERT_NE(nullptr, pNode);
    EXPECT_EQ(2, uPos);
    pNode->Release();
  }
}

TEST_F(RanSeqChoice, ForcedAndNextPositionsOfSequences) {
  C* p = Make(500, C::ContainerMode_Sequence, 5);
  p->ForceNextToPlay(2, nullptr, 0);
  EXPECT_EQ(2, p->NextToPlay(nullptr));
  EXPECT_EQ((std::vector<int>{2, 3}), Steps(p, 2));
  p->ForceNextToPlay(5, nullptr, 0);  // past the playlist: nothing
  EXPECT_EQ(4, p->NextToPlay(nullptr));
  p->SetRestartBackward(true);
  Steps(p, 1);  // at the last position
  EXPECT_EQ(3, p->NextToPlay(nullptr));
  EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), Steps(p, 4));
  EXPECT_EQ(1, p->NextToPlay(nullptr));

  // A random container ignores both.
  C* r = Make(501, C::ContainerMode_Random, 5);
  r->ForceNextToPlay(2, nullptr, 0);
  EXPECT_EQ(nullptr, r->GlobalInfo());
  EXPECT_EQ(0, r->NextToPlay(nullptr));

  // A continuous one: the next fresh walk starts there, once.
  C* c = Make(502, C::ContainerMode_Sequence, 5);
  c->SetContinuous(true);
  c->ForceNextToPlay(3, nullptr, 0);
  EXPECT_EQ((std::vector<int>{3, 4}), Walk(c, 1, 10));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Walk(c, 1, 10));
}

TEST_F(RanSeqChoice, ASequenceWalkWithoutResetCarriesOnFromTheSharedState) {
  C* p = Make(500, C::ContainerMode_Sequence, 4);
  p->SetContinuous(true);
  p->ResetPlayListAtEachPlay(false);
  // A walk of one pass stopped after two steps: the next walk starts again with the child the
  // first one chose last.
  CVxContainerBaseInfo* pInfo = nullptr;
  VxLoop loop = LoopOf(1);
  std::vector<int> got;
  for (int i = 0; i < 3; ++i) {
    VxUInt16 uPos = 0;
    VxUniqueID id = 0;
    CVxParameterNodeBase* pNode = p->GetNextToPlayContinuous(nullptr, uPos, id, pInfo, loop);
    ASSERT_NE(nullptr, pNode);
    got.push_back(uPos);
    pNode->Release();
  }
  pInfo->Destroy();
  EXPECT_EQ((std::vector<int>{0, 1, 2}), got);
  EXPECT_EQ(2, p->NextToPlay(nullptr));
  EXPECT_EQ((std::vector<int>{2, 3}), Walk(p, 1, 10));
}

TEST_F(RanSeqChoice, TheWeightedWalkStopsAtTheLastChoosablePosition) {
  // A state whose remaining weight is above what the choosable positions hold (made for another
  // playlist, or weights summing past 2^32): no draw may take the walk past the playlist.
  C* p = Make(500, C::ContainerMode_Random, 3, {1, 1, 1});
  p->AvoidRepeatingCount(1);
  CVxRandomInfo* pInfo = p->CreateRandomInfo(3);
  ASSERT_NE(nullptr, pInfo);
  pInfo->m_wCounter = 3;
  pInfo->FlagAsBlocked(2);
  pInfo->m_listAvoid.AddLast(2);
  pInfo->m_wRemainingItemsToPlay = 2;
  VXRANDOM::VxRandomInit(3);
  for (int i = 0; i < 50; ++i) {
    pInfo->m_ulRemainingWeight = 1000;  // the choosable positions hold 2
    const VxUInt32 r = NextDraw() % 1000;
    bool bValid = false;
    const VxUInt16 uPos = p->SelectRandomly(*pInfo, bValid, nullptr);
    ASSERT_TRUE(bValid);
    ASSERT_EQ(r == 0 ? 0 : 1, uPos) << i;  // position 1 is the last choosable one
    // Back to the first window for the next round.
    pInfo->ResetFlagsPlayedAndBlocked(3);
    pInfo->m_listAvoid.RemoveAll();
    pInfo->m_listAvoid.AddLast(2);
    pInfo->FlagAsBlocked(2);
    pInfo->m_wRemainingItemsToPlay = 2;
    pInfo->m_wCounter = 3;
  }
  pInfo->Destroy();
}

TEST_F(RanSeqChoice, ASequenceStateOutsideThePlaylistStartsOver) {
  C* p = Make(500, C::ContainerMode_Sequence, 3);
  CVxSequenceInfo* pInfo = p->GetExistingSequenceInfo(nullptr);
  ASSERT_NE(nullptr, pInfo);
  pInfo->m_i16LastPositionChosen = 40;  // the playlist was longer when it was saved
  EXPECT_EQ((std::vector<int>{0, 1}), Steps(p, 2));
  pInfo->m_bIsForward = false;
  pInfo->m_i16LastPositionChosen = -1;  // backward with nothing chosen
  EXPECT_EQ((std::vector<int>{0}), Steps(p, 1));
}

TEST_F(RanSeqChoice, NoPlaylistOrNoStateChoosesNothing) {
  C* empty = Make(500, C::ContainerMode_Random, 0);
  EXPECT_EQ((std::vector<int>{-1}), Steps(empty, 1));
  // Without memory for the state, nothing is chosen.
  C* p = Make(501, C::ContainerMode_Random, 3);
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ((std::vector<int>{-1}), Steps(p, 1));
  FailingMemHooks::Disarm();
  EXPECT_EQ(nullptr, p->GlobalInfo());
  // A mode change without memory for the new playlist leaves none: nothing to choose from.
  C* q = Make(502, C::ContainerMode_Sequence, 3);
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, q->Mode(C::ContainerMode_Random));
  FailingMemHooks::Disarm();
  EXPECT_EQ(nullptr, q->PlayList());
  EXPECT_EQ(0, q->GetPlaylistLength());
  EXPECT_EQ((std::vector<int>{-1}), Steps(q, 1));
  EXPECT_EQ(VX_Fail, q->AddPlaylistItem(kFirstChild, 50000));
}

}  // namespace
