// The decision tree: best-match and weighted resolution, the probability test, the monitor item,
// the one-level queries and the check of tree bytes. Trees are laid out by vxbank's writer;
// draws are predicted with the test's own copy of the generator's recurrence.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/VxRandom.h"
#include "events/VxDecisionTree.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbDialogueWriter.h"

using namespace vxtest;

namespace {

constexpr VxUniqueID kOwner = 0xD1A1;
// None of these is 0, because ResolvePath answers 0 when nothing resolves and the expected-pick
// loop below uses 0 for "not found yet".
constexpr VxUniqueID kA = 1001, kB = 1002, kC = 1003;

// state = state × 6364136223846793005 + 1; output = state >> 33.
struct TestRng {
  VxUInt64 state;
  VxUInt32 Next() {
    state = state * 6364136223846793005ull + 1ull;
    // Shifting out 33 of the 64 bits leaves 31, so the largest output is 2147483647, the divisor
    // the probability test uses.
    return (VxUInt32)(state >> 33);
  }
};

using vxbank::TreeBranch;
using vxbank::TreeLeaf;

// Depth 2: the root's children {0, 5}; 5 → {7 → C}; 0 → {0 → A, 7 → B}.
vxbank::Bytes ExampleTree(VxUInt16 wA = 50, VxUInt16 wB = 50, VxUInt16 wC = 50) {
  // The default weights of 50 are neither 0 nor 100, so a test that passes none avoids both
  // special cases of the weighted draw.
  return vxbank::DecisionTreeBytes(
      TreeBranch(0, {TreeBranch(5, {TreeLeaf(7, kC, wC)}), TreeBranch(0, {TreeLeaf(0, kA, wA), TreeLeaf(7, kB, wB)})}), 2);
}

struct DialogueItem {
  VxUInt32 owner, resolved, pathLength, playingID;
  VxUInt16 draw, threshold;
  VxUInt8 decision;
  VxUInt32 eligible, candidates;
  std::vector<VxUInt32> path;
};
// Reads the fields at fixed offsets, so the item must hold at least 36 bytes. The path follows:
// two entries need 44 bytes, and a shorter item gives a path shorter than pathLength instead of a
// read past the end.
DialogueItem ParseDialogue(const std::vector<VxUInt8>& in_b) {
  DialogueItem d{};
  d.owner = ReadU32(in_b, 4);
  d.resolved = ReadU32(in_b, 8);
  d.pathLength = ReadU32(in_b, 12);
  d.playingID = ReadU32(in_b, 16);
  std::memcpy(&d.draw, in_b.data() + 20, 2);
  std::memcpy(&d.threshold, in_b.data() + 22, 2);
  d.decision = in_b[24];
  d.eligible = ReadU32(in_b, 28);
  d.candidates = ReadU32(in_b, 32);
  for (VxUInt32 i = 0; i < d.pathLength && 36 + 4 * i + 4 <= in_b.size(); ++i) d.path.push_back(ReadU32(in_b, 36 + 4 * i));
  return d;
}

class DecisionTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_monitor.Result());
    m_monitor->Register(&m_sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataResolveDialogue));
  }
  // The sink is declared after the monitor and so is destroyed before it; unregistering here keeps
  // the monitor from holding a pointer to a dead sink.
  void TearDown() override {
    m_monitor->Unregister(&m_sink);
  }
  // A failed ASSERT leaves only this helper, not the calling test, which goes on with whatever the
  // tree then holds.
  void Set(VxDecisionTree& io_tree, const vxbank::Bytes& in_bytes, VxUInt32 in_depth) {
    ASSERT_EQ(VX_Success, io_tree.SetTree(in_bytes.data(), (VxUInt32)in_bytes.size(), in_depth));
  }
  // Clears the sink after parsing, so each call returns just the items reported since the previous
  // one. The tests that expect one item per resolution depend on this.
  std::vector<DialogueItem> Items() {
    m_monitor->DispatchAll();
    std::vector<DialogueItem> out;
    for (const auto& b : m_sink.Items(VxMonitorData::MonitorDataResolveDialogue)) out.push_back(ParseDialogue(b));
    m_sink.Clear();
    return out;
  }

  MonitorScope m_monitor;
  RecordingSink m_sink;
};

TEST_F(DecisionTree, BestMatchPrefersExactValuesAndFallsBackToTheWildcardOfTheLevel) {
  // SetMode is not called: a new tree starts in best-match mode.
  VxDecisionTree tree;
  Set(tree, ExampleTree(), 2);
  struct Case {
    VxUInt32 a, b;
    VxUniqueID expected;
  };
  const Case cases[] = {
      {5, 7, kC},  // exact at both levels
      {5, 9, kA},  // 5 has neither 9 nor a wildcard: the root's wildcard, then its wildcard leaf
      {6, 7, kB},  // no 6: the root's wildcard, then the exact 7
      {0, 7, kB},  // the value 0 finds the wildcard child by the search itself
      {0, 0, kA},
      {6, 9, kA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a << ", " << c.b << ")");
    const VxUInt32 path[2] = {c.a, c.b};
    EXPECT_EQ(c.expected, tree.ResolvePath(kOwner, path, 2, 77));
    const auto items = Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(kOwner, items[0].owner);
    EXPECT_EQ(c.expected, items[0].resolved);
    EXPECT_EQ(77u, items[0].playingID);
    EXPECT_EQ((std::vector<VxUInt32>{c.a, c.b}), items[0].path);
    EXPECT_EQ(VxDecisionTree::Decision_NotWeighted, items[0].decision);
    EXPECT_EQ(10000, items[0].draw);  // probabilities 100: no draw
    EXPECT_EQ(10000, items[0].threshold);
  }
}

TEST_F(DecisionTree, WeightedModeGathersExactBranchesFirstAtEveryLevel) {
  VxDecisionTree tree;
  Set(tree, ExampleTree(), 2);
  tree.SetMode(VxDecisionTree::Mode_Weighted);
  std::vector<VxUniqueID> asked;
  // The lambda captures nothing; the list it fills arrives through the cookie, the last argument
  // of ResolvePath.
  auto record = [](VxUniqueID in_owner, VxUniqueID in_node, void* in_cookie) {
    EXPECT_EQ(kOwner, in_owner);
    static_cast<std::vector<VxUniqueID>*>(in_cookie)->push_back(in_node);
    return true;
  };
  const VxUInt32 path[2] = {5, 7};
  // With three weights of 50 any candidate may win, so only a non-zero answer is checked. The
  // order of the callback's calls is the real subject: branch 5 gives C, then the wildcard branch
  // gives its exact 7 (B) before its wildcard (A).
  EXPECT_NE(0u, tree.ResolvePath(kOwner, path, 2, 1, record, &asked));
  EXPECT_EQ((std::vector<VxUniqueID>{kC, kB, kA}), asked);
  const auto items = Items();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(3u, items[0].candidates);
}

TEST_F(DecisionTree, WeightedDrawsFollowTheWeights) {
  struct Case {
    const char* name;
    VxUInt16 wA, wB, wC;
    VxUInt8 decision;
    VxUInt32 eligible;
  };
  // Gathering order for (5, 7): C, B, A.
  const Case cases[] = {
      {"all zero: uniform", 0, 0, 0, VxDecisionTree::Decision_UniformWeight0, 3},
      {"C at 100: always C", 50, 50, 100, VxDecisionTree::Decision_Weight100, 1},
      {"30/10/0: C three in four, A never", 0, 10, 30, VxDecisionTree::Decision_ByWeight, 2},
  };
  const VxUInt32 path[2] = {5, 7};
  const int kDraws = 4000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VxDecisionTree tree;
    Set(tree, ExampleTree(c.wA, c.wB, c.wC), 2);
    tree.SetMode(VxDecisionTree::Mode_Weighted);
    const VxUInt64 seed = 0x5EED0000ull + c.wC;
    // The engine's generator and the local copy start from the same seed and stay in step only
    // while each ResolvePath draws exactly one number. An extra draw in the engine would shift
    // every later prediction.
    VXRANDOM::VxRandomInit(seed);
    TestRng rng{seed};
    const VxUniqueID order[3] = {kC, kB, kA};
    const VxUInt16 weights[3] = {c.wC, c.wB, c.wA};
    std::map<VxUniqueID, int> counts;
    for (int i = 0; i < kDraws; ++i) {
      // The expected pick, by the rules: weight-100 candidates first, then all-zero uniform,
      // then proportional to the weight.
      VxUniqueID expected = 0;
      int n100 = 0, n0 = 0, total = 0;
      for (VxUInt16 w : weights) n100 += w == 100, n0 += w == 0, total += w;
      // Drawn before the case is chosen, since each of the three rules consumes one number.
      const VxUInt32 r0 = rng.Next();
      if (n100) {
        // r counts down only on candidates of weight 100, so it selects the r-th of those and
        // skips the others.
        VxUInt32 r = r0 % n100;
        for (int k = 0; k < 3 && !expected; ++k)
          if (weights[k] == 100 && r-- == 0) expected = order[k];
      } else if (n0 == 3) {
        expected = order[r0 % 3];
      } else {
        // total cannot be 0 here, as the all-zero case was taken above. With weights 30, 10, 0 it
        // is 40: r from 0 to 29 picks C, 30 to 39 becomes 0 to 9 and picks B, and A's weight of 0
        // is never greater than r.
        VxUInt32 r = r0 % total;
        for (int k = 0; k < 3 && !expected; ++k) {
          if (weights[k] > r) expected = order[k];
          else r -= weights[k];
        }
      }
      const VxUniqueID got = tree.ResolvePath(kOwner, path, 2, 1);
      ASSERT_EQ(expected, got) << "draw " << i;
      ++counts[got];
    }
    const auto items = Items();
    ASSERT_EQ((size_t)kDraws, items.size());
    EXPECT_EQ(c.decision, items[0].decision);
    // Eligible counts the candidates the draw could pick, while candidates counts all those
    // gathered: 30/10/0 gives 2 of 3.
    EXPECT_EQ(c.eligible, items[0].eligible);
    EXPECT_EQ(3u, items[0].candidates);
    if (c.wC == 100) {
      EXPECT_EQ(kDraws, counts[kC]);
    }
    if (c.wC == 30) {
      EXPECT_EQ(0, counts[kA]);
      // The standard deviation of this share over 4000 draws is about 0.007, so 0.03 is more than
      // four of them. The fixed seed also makes the result the same on each run.
      EXPECT_NEAR(0.75, counts[kC] / (double)kDraws, 0.03);
    }
    if (c.wC == 0) {
      for (VxUniqueID id : order) EXPECT_NEAR(1.0 / 3, counts[id] / (double)kDraws, 0.03);
    }
  }
}

TEST_F(DecisionTree, ARefusedExactLeafIsFinalInBestMatchButNotInWeightedMode) {
  VxDecisionTree tree;
  Set(tree, vxbank::DecisionTreeBytes(TreeBranch(0, {TreeLeaf(0, kA), TreeLeaf(4, kB)}), 1), 1);
  auto refuseB = [](VxUniqueID, VxUniqueID in_node, void*) { return in_node != kB; };
  const VxUInt32 path[1] = {4};
  EXPECT_EQ(kB, tree.ResolvePath(kOwner, path, 1, 1));
  // The wildcard leaf A sits at the same level, yet best match does not try it once the exact leaf
  // 4 has been refused.
  EXPECT_EQ(0u, tree.ResolvePath(kOwner, path, 1, 1, refuseB, nullptr));
  tree.SetMode(VxDecisionTree::Mode_Weighted);
  EXPECT_EQ(kA, tree.ResolvePath(kOwner, path, 1, 1, refuseB, nullptr));

  // Deeper, a refusal under the exact branch falls back to the upper level's wildcard.
  VxDecisionTree deep;
  Set(deep, ExampleTree(), 2);
  auto refuseC = [](VxUniqueID, VxUniqueID in_node, void*) { return in_node != kC; };
  const VxUInt32 path2[2] = {5, 7};
  // Branch 5 has no leaf but the refused 7, so the search returns to the root's wildcard branch
  // and finds the exact 7 there, which is B.
  EXPECT_EQ(kB, deep.ResolvePath(kOwner, path2, 2, 1, refuseC, nullptr));
}

TEST_F(DecisionTree, TheProbabilityTestDropsDrawsAtOrAboveTheThreshold) {
  VxDecisionTree tree;
  Set(tree, ExampleTree(), 2);
  const VxUInt32 path[2] = {5, 7};

  // 100 and 100: no number is drawn.
  VXRANDOM::VxRandomInit(1234);
  EXPECT_EQ(kC, tree.ResolvePath(kOwner, path, 2, 1));
  // An unchanged seed proves that no number was drawn.
  EXPECT_EQ(1234u, VXRANDOM::g_VxRng.Seed());
  // Discards the item of the resolution above; otherwise the first pass of the loop would find
  // two.
  Items();

  tree.SetProbability(50);
  const VxUInt64 seed = 99;
  VXRANDOM::VxRandomInit(seed);
  TestRng rng{seed};
  int kept = 0, dropped = 0;
  for (int i = 0; i < 400; ++i) {
    // Scales the 31-bit output to 0 to 10000 and truncates. An output of 1073741823 gives 4999 and
    // is kept; 1073741824 gives 5000 and is dropped.
    const VxUInt16 draw = (VxUInt16)(VxUInt32)(rng.Next() / 2147483647.0 * 10000.0);
    const VxUniqueID got = tree.ResolvePath(kOwner, path, 2, 1);
    const auto items = Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(5000, items[0].threshold);
    EXPECT_EQ(draw, items[0].draw);
    EXPECT_EQ(kC, items[0].resolved);  // reported also when dropped
    EXPECT_EQ(draw >= 5000 ? 0u : kC, got) << "draw " << draw;
    (got ? kept : dropped)++;
  }
  // Guards against a seed whose draws all fall on one side, which would leave half of the rule
  // untested.
  EXPECT_GT(kept, 0);
  EXPECT_GT(dropped, 0);
}

TEST_F(DecisionTree, APathOfAnotherLengthResolvesNothingAndReportsNothing) {
  VxDecisionTree tree;
  Set(tree, vxbank::DecisionTreeBytes(TreeBranch(0, {TreeBranch(1, {TreeBranch(2, {TreeLeaf(3, kA)})})}), 3), 3);
  const VxUInt32 path[3] = {1, 2, 3};
  EXPECT_EQ(0u, tree.ResolvePath(kOwner, path, 2, 1));
  EXPECT_TRUE(Items().empty());
  // The same tree resolves with the full path, so the silence above comes from the length alone.
  EXPECT_EQ(kA, tree.ResolvePath(kOwner, path, 3, 1));
  EXPECT_EQ(1u, Items().size());
}

TEST_F(DecisionTree, DepthZeroAnswersWithTheRootAndAnEmptyTreeWithNothing) {
  VxDecisionTree tree;
  EXPECT_EQ(0u, tree.ResolvePath(kOwner, nullptr, 0, 1));
  Set(tree, vxbank::DecisionTreeBytes(TreeLeaf(0, kB), 0), 0);
  EXPECT_EQ(1u, tree.NumNodes());
  EXPECT_EQ(kB, tree.ResolvePath(kOwner, nullptr, 0, 1));
  const VxUInt32 path[1] = {1};
  // Empty bytes are accepted and replace the tree just set, although the depth given is 1.
  Set(tree, vxbank::Bytes(), 1);
  EXPECT_EQ(0u, tree.ResolvePath(kOwner, path, 1, 1));
}

TEST_F(DecisionTree, OneLevelQueriesReadTheRootsChildren) {
  struct Map {
    // The queries fill any map type with this Set, which stores the value and returns its address.
    std::map<VxUInt32, VxUInt32> m;
    VxUInt32* Set(VxUInt32 k, VxUInt32 v) { return &(m[k] = v); }
  };
  VxDecisionTree tree;
  Set(tree, vxbank::DecisionTreeBytes(TreeBranch(0, {TreeLeaf(3, kA), TreeLeaf(9, kB)}), 1), 1);
  Map map;
  // An entry already present for switch 3 must be overwritten with kA, not kept or duplicated.
  map.Set(3, 5);
  EXPECT_EQ(VX_Success, tree.GetSwitchNodeAssoc(map));
  EXPECT_EQ((std::map<VxUInt32, VxUInt32>{{3, kA}, {9, kB}}), map.m);
  EXPECT_EQ(kB, tree.GetAudioNodeForState(9));
  EXPECT_EQ(0u, tree.GetAudioNodeForState(4));

  VxDecisionTree two;
  Set(two, ExampleTree(), 2);
  // Both queries serve trees of depth 1 only, but refuse differently: this one with an error code,
  // the next with 0.
  EXPECT_EQ(VX_NotImplemented, two.GetSwitchNodeAssoc(map));
  EXPECT_EQ(0u, two.GetAudioNodeForState(5));
}

// Tree bytes from a bank or a live edit are checked before they are kept: resolution walks
// child ranges blindly, so a range outside the array would read past it.
TEST_F(DecisionTree, MalformedTreesAreRefusedAndTheCurrentTreeKept) {
  // Writes one 12-byte node: key, first child index, child count, weight 50 and probability 100.
  // In a leaf, the two middle 16-bit values together form the audio node ID.
  auto node = [](vxbank::ByteWriter& w, VxUInt32 key, VxUInt16 first, VxUInt16 count) {
    w.u32(key).u16(first).u16(count).u16(50).u16(100);
  };
  struct Case {
    const char* name;
    vxbank::Bytes bytes;
    VxUInt32 depth;
  };
  std::vector<Case> cases;
  {
    vxbank::ByteWriter w;  // the root claims three children, two exist
    // The range starts at 1 and holds 3, so it would end at index 4 in an array of 3 nodes.
    node(w, 0, 1, 3);
    node(w, 1, 0, 0);
    node(w, 2, 0, 0);
    cases.push_back({"children beyond the array", w.bytes(), 1});
  }
  {
    vxbank::ByteWriter w;  // an interior node whose range starts past the end
    node(w, 0, 1, 1);
    node(w, 5, 40000, 2);
    cases.push_back({"grandchildren beyond the array", w.bytes(), 2});
  }
  {
    vxbank::ByteWriter w;  // the root is its own child
    node(w, 0, 0, 1);
    cases.push_back({"a cycle through the root", w.bytes(), 3});
  }
  {
    vxbank::ByteWriter w;  // two parents share one child range
    node(w, 0, 1, 2);
    // Nodes 1 and 2 both claim index 3. Each range lies inside the array, so a bounds check alone
    // would let this tree through.
    node(w, 1, 3, 1);
    node(w, 2, 3, 1);
    node(w, 7, 1, 0);
    cases.push_back({"shared children", w.bytes(), 2});
  }
  {
    vxbank::Bytes b = ExampleTree();
    b.pop_back();
    cases.push_back({"a partial node", b, 2});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VxDecisionTree tree;
    // Each case starts from a valid tree, so the checks after the refusal can show that it is
    // still there and still resolves.
    Set(tree, ExampleTree(), 2);
    EXPECT_FALSE(VxDecisionTree::IsValidTree(c.bytes.data(), (VxUInt32)c.bytes.size(), c.depth));
    EXPECT_EQ(VX_InvalidParameter, tree.SetTree(c.bytes.data(), (VxUInt32)c.bytes.size(), c.depth));
    EXPECT_EQ(2u, tree.Depth());
    const VxUInt32 path[2] = {5, 7};
    EXPECT_EQ(kC, tree.ResolvePath(kOwner, path, 2, 1));
  }
  // A leaf's middle word is an audio node ID, never a range: leaves are not checked as ranges.
  const vxbank::Bytes big = vxbank::DecisionTreeBytes(TreeBranch(0, {TreeLeaf(1, 0xFFFFFFFFu)}), 1);
  // Read as a range, this ID would be 65535 children from index 65535; the tree passes because
  // depth 1 makes the node a leaf.
  EXPECT_TRUE(VxDecisionTree::IsValidTree(big.data(), (VxUInt32)big.size(), 1));
}

TEST(DecisionTreeMemory, AFailedCopyLeavesAnEmptyTree) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  VxDecisionTree tree;
  const vxbank::Bytes bytes = ExampleTree();
  ASSERT_EQ(VX_Success, tree.SetTree(bytes.data(), (VxUInt32)bytes.size(), 2));
  // The first SetTree has succeeded, so there is a tree to lose when the next allocation fails.
  // Unlike malformed bytes, which leave the current tree in place, a failed copy ends with no
  // nodes.
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX_InsufficientMemory, tree.SetTree(bytes.data(), (VxUInt32)bytes.size(), 2));
  FailingMemHooks::Disarm();
  EXPECT_EQ(0u, tree.NumNodes());
  const VxUInt32 path[2] = {5, 7};
  EXPECT_EQ(0u, tree.ResolvePath(kOwner, path, 2, 1));
}

}  // namespace
