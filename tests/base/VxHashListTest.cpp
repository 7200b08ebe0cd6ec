// Chained hash tables: prime-sized growth, lookups against an std::unordered_map model, erasing
// while iterating, and allocation failures.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/VxHashList.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::FailingMemHooks;

class VxHashListTest : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

// The bare table links these objects through pNextItem and hands back their own addresses, so an
// Entry must stay alive and at one address while it is linked.
struct Entry {
  VxUInt32 key = 0;
  Entry* pNextItem = nullptr;
};
typedef VxHashListBare<VxUInt32, Entry> BareTable;

TEST_F(VxHashListTest, BucketsGrowThroughThePrimes) {
  std::vector<Entry> entries(2000);
  BareTable table;
  EXPECT_EQ(table.HashSize(), 0u);
  std::vector<VxUInt32> sizes;
  for (VxUInt32 i = 0; i < entries.size(); ++i) {
    entries[i].key = i * 7919u;
    // Set checks the load before linking. At i = 27 the table holds 27 items, and 27 / 29 = 0.931
    // is above 0.9, so this call moves to 53 buckets and then adds the 28th item.
    if (i == 27) {
      EXPECT_EQ(table.HashSize(), 29u) << "27 items in 29 buckets: load 0.93";
    }
    ASSERT_NE(table.Set(&entries[i]), nullptr);
    if (i == 27) {
      EXPECT_EQ(table.HashSize(), 53u) << "the 28th Set grew the table first";
    }
    // Storing a size only when it differs from the last one leaves the sequence of growth steps.
    // It ends at 3079 because 2000 items pass 0.9 of 1543 (about 1389) but not 0.9 of 3079 (about
    // 2771).
    if (sizes.empty() || sizes.back() != table.HashSize()) sizes.push_back(table.HashSize());
  }
  EXPECT_EQ(sizes, (std::vector<VxUInt32>{29, 53, 97, 193, 389, 769, 1543, 3079}));
  for (const Entry& e : entries) EXPECT_EQ(table.Exists(e.key), &e);
  // The items are unlinked before Term, which asserts on a bare table that still holds some.
  for (const Entry& e : entries) EXPECT_EQ(table.Unset(e.key), &e);
  EXPECT_TRUE(table.IsEmpty());
  table.Term();
}

TEST_F(VxHashListTest, RandomOperationsMatchUnorderedMap) {
  std::mt19937_64 rng(2024);
  VxHashList<VxUInt64, VxInt32> table;
  std::unordered_map<VxUInt64, VxInt32> model;
  for (int step = 0; step < 6000; ++step) {
    // Keys that share their low 32 bits land in one bucket and must still stay apart.
    VxUInt64 key = (rng() % 300) | ((rng() % 3) << 32);
    int op = (int)(rng() % 5);
    if (op < 3) {
      VxInt32* p = table.Set(key);
      ASSERT_NE(p, nullptr);
      *p = step;
      model[key] = step;
    } else {
      EXPECT_EQ(table.Unset(key), model.erase(key) == 1);
    }
    // Probes reach 319 in the low part while stored keys stop at 299, so some lookups are certain
    // misses.
    VxUInt64 probe = (rng() % 320) | ((rng() % 3) << 32);
    VxInt32* pFound = table.Exists(probe);
    auto it = model.find(probe);
    ASSERT_EQ(pFound != nullptr, it != model.end()) << "step " << step;
    if (pFound) {
      ASSERT_EQ(*pFound, it->second);
    }
    ASSERT_EQ(table.Length(), model.size());
  }
  // Iteration visits every item once.
  std::unordered_map<VxUInt64, VxInt32> seen;
  for (auto it = table.Begin(); it != table.End(); ++it) {
    // emplace reports false for a key already seen, which catches an item visited twice; the
    // comparison with the model catches one left out.
    EXPECT_TRUE(seen.emplace((*it)->Assoc.key, (*it)->Assoc.item).second);
  }
  EXPECT_EQ(seen, model);

  // Erase while iterating: drop the odd values, across chains and buckets.
  for (auto it = table.BeginEx(); it != table.End();) {
    // Erase returns the iterator to go on from, so the loop advances only in the other branch; a
    // ++ after Erase would step over an item unchecked.
    if ((*it)->Assoc.item % 2)
      it = table.Erase(it);
    else
      ++it;
  }
  for (auto it = model.begin(); it != model.end();) {
    if (it->second % 2)
      it = model.erase(it);
    else
      ++it;
  }
  EXPECT_EQ(table.Length(), model.size());
  for (auto& kv : model) {
    ASSERT_NE(table.Exists(kv.first), nullptr);
    EXPECT_EQ(*table.Exists(kv.first), kv.second);
  }
  table.Term();  // frees the remaining items: the memory manager's Term checks for leaks
}

TEST_F(VxHashListTest, DuplicateKeyIsReportedAndLinkedAnyway) {
  Entry a, b;
  a.key = b.key = 42;
  BareTable table;
  table.Set(&a);
  {
    vxtest::AssertRecorder rec;
    table.Set(&b);
    EXPECT_TRUE(rec.Saw("!ExistsInList(KEY_POLICY::Key(in_pItem), uiTable)"));
  }
  // Both entries are linked under key 42, so two Unset calls succeed, each taking one, and the
  // third finds nothing.
  EXPECT_EQ(table.Length(), 2u);
  EXPECT_NE(table.Unset(42), nullptr);
  EXPECT_NE(table.Unset(42), nullptr);
  EXPECT_EQ(table.Unset(42), nullptr);
  {
    Entry c;
    c.key = 1;
    table.Set(&c);
    vxtest::AssertRecorder rec;
    table.Term();
    EXPECT_TRUE(rec.Saw("m_uiSize == 0"));
  }
}

TEST_F(VxHashListTest, AllocationFailures) {
  BareTable bare;
  Entry e;
  e.key = 5;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(bare.Set(&e), nullptr) << "no buckets could be had";
  EXPECT_EQ(bare.Exists(5), nullptr);
  EXPECT_FALSE(bare.Init(10));
  FailingMemHooks::Disarm();

  // Growth failure keeps the old buckets and the items in them.
  std::vector<Entry> entries(40);
  // 27 items are the most that 29 buckets take without growing, so the Set after this loop is the
  // first to ask for growth.
  for (VxUInt32 i = 0; i < 27; ++i) {
    entries[i].key = i;
    bare.Set(&entries[i]);
  }
  FailingMemHooks::FailFromCall(1);
  entries[27].key = 27;
  EXPECT_NE(bare.Set(&entries[27]), nullptr) << "linked into the old buckets";
  EXPECT_EQ(bare.HashSize(), 29u);
  EXPECT_EQ(bare.Resize(), VX_Fail);
  FailingMemHooks::Disarm();
  for (VxUInt32 i = 0; i < 28; ++i) EXPECT_EQ(bare.Exists(i), &entries[i]);
  for (VxUInt32 i = 0; i < 28; ++i) bare.Unset(i);
  bare.Term();

  VxHashList<VxUInt32, VxInt32> list;
  // The first Set succeeds so that buckets already exist; the failure that follows then hits the
  // item's own allocation.
  list.Set(1, 10);
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(list.Set(2), nullptr) << "the item could not be allocated";
  FailingMemHooks::Disarm();
  EXPECT_EQ(list.Length(), 1u);
  EXPECT_EQ(list.Exists(2), nullptr);
  list.Term();
}

// A table grows when one more item would find its load (items / buckets in single precision)
// above 0.9: the threshold sits exactly where that comparison turns, for every growth size.
TEST(VxHashListBucketTest, GrowthThresholdIsWhereTheLoadPassesNineTenths) {
  for (VxUInt32 uCount : kHashSizes) {
    const VxUInt32 uAt = VxHashFirstSizeOverLoad(uCount);
    EXPECT_GT((VxReal32)uAt / (VxReal32)uCount, 0.9f) << uCount;
    EXPECT_LE((VxReal32)(uAt - 1) / (VxReal32)uCount, 0.9f) << uCount;
  }
  // With no buckets the threshold is 0, which a table of 0 items already meets.
  EXPECT_EQ(VxHashFirstSizeOverLoad(0), 0u);
  EXPECT_EQ(VxHashFirstSizeOverLoad(29), 27u);  // 27 / 29 = 0.931; 26 / 29 = 0.897
}

}  // namespace
