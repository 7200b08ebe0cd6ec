// The list family: intrusive lists (with and without count and last pointer), the pooled value
// list CVxList2 and its keyed form, checked against std::list models.
#include <gtest/gtest.h>

#include <list>
#include <random>
#include <vector>

#include "base/VxKeyList.h"
#include "base/VxList2.h"
#include "base/VxListBare.h"
#include "base/VxListBareLight.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::FailingMemHooks;

// Carries a separate link for each of two lists, so one item can be in both at once. The lists
// link the items themselves, so a node must stay alive and in place while it is in a list.
struct Node {
  int value = 0;
  Node* pNextItem = nullptr;
  Node* pNextLightItem = nullptr;
};
// An item whose link is called next.
struct NextNode {
  int value = 0;
  NextNode* next = nullptr;
};

// Count and last pointer are both switched on, so Length() and Last() can be checked after each
// edit.
typedef VxListBare<Node, VxListBareNextItem<Node>, VxCountPolicyWithCount, VxLastPolicyWithLast> CountedList;

// Walks the links alone, so it checks them independently of the count and the last pointer. The
// iterator yields a pointer to the item, hence the double dereference.
template <class TList>
std::vector<int> Values(const TList& in_list) {
  std::vector<int> v;
  for (auto it = in_list.Begin(); it != in_list.End(); ++it) v.push_back((*it)->value);
  return v;
}

TEST(VxListBareTest, RandomEditsMatchListModel) {
  // The fixed seed repeats the same edits on each run, so the step number in a failure message
  // leads back to the same edit.
  std::mt19937 rng(3);
  std::vector<Node> nodes(64);
  for (int i = 0; i < 64; ++i) nodes[i].value = i;
  // Guards against adding a node twice. An item has one link for this list, so a second add would
  // overwrite it and break the chain.
  std::vector<bool> inList(64, false);
  CountedList list;
  std::list<int> model;
  for (int step = 0; step < 5000; ++step) {
    int i = (int)(rng() % 64);
    int op = (int)(rng() % 4);
    if (!inList[i]) {
      if (op < 2) {
        list.AddFirst(&nodes[i]);
        model.push_front(i);
      } else if (op == 2) {
        list.AddLast(&nodes[i]);
        model.push_back(i);
      } else {
        // Insert before the first item whose value is greater.
        auto it = list.BeginEx();
        while (it.pItem && it.pItem->value < i) ++it;
        // Insert places the node before the iterator, or at the end when the walk ran out of
        // items. The list is not sorted, since the other adds ignore order: inserting 3 into 5, 2
        // stops at 5 and gives 3, 5, 2.
        list.Insert(it, &nodes[i]);
        auto mit = model.begin();
        while (mit != model.end() && *mit < i) ++mit;
        model.insert(mit, i);
      }
      inList[i] = true;
    } else {
      if (op == 0) {
        // The item removed is the front one, which need not be node i, so its value is read first
        // and its own flag cleared. The model can't be empty here, because node i is in the list.
        int first = model.front();
        EXPECT_EQ(list.RemoveFirst(), VX_Success);
        inList[first] = false;
        model.pop_front();
      } else {
        EXPECT_EQ(list.Remove(&nodes[i]), VX_Success);
        inList[i] = false;
        model.remove(i);
      }
    }
    ASSERT_EQ(Values(list), std::vector<int>(model.begin(), model.end())) << "step " << step;
    ASSERT_EQ(list.Length(), model.size());
    // -1 stands for an empty list and can't clash with an item, whose values run from 0 to 63.
    ASSERT_EQ(list.Last() ? list.Last()->value : -1, model.empty() ? -1 : model.back()) << "step " << step;
  }
}

TEST(VxListBareTest, RemoveItemMovesTheLastPointer) {
  Node a, b, c;
  a.value = 1, b.value = 2, c.value = 3;
  CountedList list;
  EXPECT_EQ(list.RemoveFirst(), VX_Fail);
  list.AddLast(&a);
  list.AddLast(&b);
  list.AddLast(&c);
  // RemoveItem is handed the predecessor. As c is the last item, the last pointer has to fall back
  // to b, or the next AddLast would append to a node outside the list.
  list.RemoveItem(&c, &b);
  EXPECT_EQ(list.Last(), &b);
  list.AddLast(&c);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));

  Node alone;
  CountedList single;
  single.AddFirst(&alone);
  EXPECT_EQ(single.Last(), &alone);
  // A null predecessor means that the item is the first one. Here it is also the last, so both
  // ends must become null.
  single.RemoveItem(&alone, nullptr);
  EXPECT_EQ(single.First(), nullptr);
  EXPECT_EQ(single.Last(), nullptr);
  EXPECT_TRUE(single.IsEmpty());

  Node stranger;
  EXPECT_EQ(list.Remove(&stranger), VX_Fail);

  // Erase while iterating: drop the even values.
  Node d;
  d.value = 4;
  list.AddLast(&d);
  // Erase returns the position after the removed item, so only the other branch advances; doing
  // both would skip an item. From 1, 2, 3, 4 this removes 2 and then 4, the last item, which moves
  // the last pointer back to c.
  for (auto it = list.BeginEx(); it.pItem;) {
    if (it.pItem->value % 2 == 0)
      it = list.Erase(it);
    else
      ++it;
  }
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.Last(), &c);
  EXPECT_EQ(list.Length(), 2u);

  CountedList other;
  other.Transfer(list);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Length(), 0u);
  EXPECT_EQ(Values(other), (std::vector<int>{1, 3}));
  EXPECT_EQ(other.Last(), &c);
  EXPECT_EQ(other.Length(), 2u);
}

TEST(VxListBareTest, LightListAndNextNamedLink) {
  static_assert(sizeof(VxListBareLight<Node>) == sizeof(void*), "one pointer in total");
  Node a, b;
  a.value = 1, b.value = 2;
  VxListBareLight<Node> light;
  CountedList counted;
  // The same items in two lists at once, through their two links.
  light.AddFirst(&a);
  // Adding at the front reverses the order, so the two lists chain the same nodes in opposite
  // directions. A shared link would corrupt one of them.
  light.AddFirst(&b);
  counted.AddLast(&a);
  counted.AddLast(&b);
  EXPECT_EQ(Values(light), (std::vector<int>{2, 1}));
  EXPECT_EQ(Values(counted), (std::vector<int>{1, 2}));

  NextNode x, y;
  x.value = 7, y.value = 8;
  VxListBare<NextNode> nl;
  nl.AddLast(&x);
  nl.AddLast(&y);
  EXPECT_EQ(x.next, &y);
  EXPECT_EQ(nl.Last(), &y);
}

class VxList2Test : public ::testing::Test {
 protected:
  // Outlives the test body, so each list's Term() runs while the memory manager still exists.
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

TEST_F(VxList2Test, BlockOnlyListUsesItsReserveOnly) {
  CVxList2<int, int, VxListAlloc_BlockOnly, VxMemID_Object> list;
  EXPECT_EQ(list.AddLast(1), nullptr) << "no reserve: every addition is refused";
  ASSERT_EQ(list.Reserve(3), VX_Success);
  EXPECT_NE(list.AddLast(1), nullptr);
  EXPECT_NE(list.AddLast(2), nullptr);
  EXPECT_NE(list.AddFirst(0), nullptr);
  const std::uint32_t uCalls = FailingMemHooks::AllocCalls();
  EXPECT_EQ(list.AddLast(3), nullptr);
  EXPECT_EQ(FailingMemHooks::AllocCalls(), uCalls) << "a block-only list never allocates a node";
  // Removes the 0 and frees up its node, which then takes the 3.
  list.RemoveFirst();
  EXPECT_NE(list.AddLast(3), nullptr) << "a removed block node is reused";
  std::vector<int> v;
  for (auto it = list.Begin(); it != list.End(); ++it) v.push_back(*it);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
  list.Term();
}

TEST_F(VxList2Test, ExtraNodesBeyondTheBlockAreFreedOnRemoval) {
  CVxList2<int, int, VxListAlloc_ExtraNodes, VxMemID_Object> list;
  ASSERT_EQ(list.Reserve(2), VX_Success);
  {
    vxtest::AssertRecorder rec;
    // A second reserve is refused with an assert once the list has its block. The recorder is
    // scoped to this one expected assert.
    EXPECT_NE(list.Reserve(4), VX_Success);
    EXPECT_TRUE(rec.Saw("m_ulMinNumListItems == 0"));
  }
  const std::uint32_t uFrees = FailingMemHooks::FreeCalls();
  for (int i = 0; i < 5; ++i) ASSERT_NE(list.AddLast(i), nullptr);
  EXPECT_EQ(list.Length(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.RemoveFirst(), VX_Success);
  EXPECT_EQ(FailingMemHooks::FreeCalls() - uFrees, 3u) << "the three extra nodes are freed";
  EXPECT_EQ(list.RemoveFirst(), VX_Fail);

  // Extra node allocation failure: null, the list unchanged.
  list.AddLast(10);
  // 10 and 11 fill the two block nodes, so 12 is the first value that needs an allocation, which
  // is then made to fail.
  list.AddLast(11);
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(list.AddLast(12), nullptr);
  FailingMemHooks::Disarm();
  EXPECT_EQ(list.Length(), 2u);
  EXPECT_EQ(*list.Exists(11), 11);
  EXPECT_EQ(list.Remove(10), VX_Success);
  EXPECT_EQ(list.Remove(10), VX_Fail);
  list.Term();
}

// Kept extra nodes: the list grows once, then refills to that length without allocating or
// freeing, and Term frees every node it made.
TEST_F(VxList2Test, KeptExtraNodesAreReusedAndFreedAtTerm) {
  CVxList2<int, int, VxListAlloc_KeepExtraNodes, VxMemID_Object> list;
  ASSERT_EQ(list.Reserve(2), VX_Success);
  const std::uint32_t uAllocs = FailingMemHooks::AllocCalls(), uFrees = FailingMemHooks::FreeCalls();
  for (int i = 0; i < 5; ++i) ASSERT_NE(list.AddLast(i), nullptr);
  EXPECT_EQ(FailingMemHooks::AllocCalls() - uAllocs, 3u) << "one node a value beyond the block";
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.RemoveFirst(), VX_Success);
    // Each round overwrites the values of the one before; the last, round 2, leaves 10 * 2 + i,
    // that is 20 to 24.
    for (int i = 0; i < 5; ++i) ASSERT_NE(list.AddLast(10 * round + i), nullptr);
  }
  EXPECT_EQ(FailingMemHooks::AllocCalls() - uAllocs, 3u) << "refilled from the kept nodes";
  EXPECT_EQ(FailingMemHooks::FreeCalls(), uFrees) << "removal frees nothing";
  std::vector<int> v;
  for (auto it = list.Begin(); it != list.End(); ++it) v.push_back(*it);
  EXPECT_EQ(v, (std::vector<int>{20, 21, 22, 23, 24}));
  list.Term();
  EXPECT_EQ(FailingMemHooks::FreeCalls() - uFrees, 4u) << "the three extra nodes and the block";
}

TEST_F(VxList2Test, ReserveFailureReportsInsufficientMemory) {
  CVxList2<int, int, VxListAlloc_BlockOnly, VxMemID_Object> list;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(list.Reserve(8), VX_InsufficientMemory);
  FailingMemHooks::Disarm();
  EXPECT_EQ(list.Reserve(8), VX_Success) << "a failed reserve leaves the list as it was";
  list.Term();
}

TEST_F(VxList2Test, KeyListSetsReplacesAndUnsets) {
  // Nothing is reserved here, so the entries live entirely in extra nodes.
  CVxKeyList<VxUInt32, int, VxListAlloc_ExtraNodes, VxMemID_Object> kl;
  kl.Set(1, 10);
  kl.Set(2, 20);
  kl.Set(1, 11);
  EXPECT_EQ(kl.Length(), 2u);
  EXPECT_EQ(*kl.Exists(1), 11);
  EXPECT_EQ(kl.Exists(3), nullptr);
  EXPECT_TRUE(kl.Unset(1));
  EXPECT_FALSE(kl.Unset(1));
  // Set with a key alone returns the entry already there and leaves its value at 20.
  EXPECT_EQ(*kl.Set(2), 20);
  kl.Term();
}

}  // namespace
