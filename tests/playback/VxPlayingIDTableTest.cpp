// The playing manager's table of records by playing ID, against a plain model (a vector of
// (key, value) pairs in insertion order): random inserts, re-inserts and erases over keys that
// collide in the index and keys spread wide, with every lookup and the order walked checked after
// each step; records that never move; the allocations stopping once the table has grown; and a
// failed allocation that leaves the table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "playback/VxPlayingIDTable.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// A record that counts its lives, so that the table's construction and destruction are seen.
struct Record {
  Record() { ++s_iLive; }
  ~Record() { --s_iLive; }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  VxUInt32 value = 0;
  static inline int s_iLive = 0;
};

typedef CVxPlayingIDTable<Record> Table;
typedef std::vector<std::pair<VxPlayingID, VxUInt32>> Model;

void ExpectSame(const Table& in_table, const Model& in_model) {
  ASSERT_EQ(in_model.size(), in_table.Length());
  size_t i = 0;
  const Table::Node* pPrev = nullptr;
  for (Table::Node* p = in_table.First(); p; pPrev = p, p = p->pNext, ++i) {
    ASSERT_LT(i, in_model.size());
    EXPECT_EQ(in_model[i].first, p->key);
    EXPECT_EQ(in_model[i].second, p->item.value);
    EXPECT_EQ(pPrev, p->pPrev);
  }
  EXPECT_EQ(in_model.size(), i);
  EXPECT_EQ((int)in_model.size(), Record::s_iLive);
}

struct KeyCase {
  const char* name;
  VxUInt32 keyRange;   // keys drawn from [1, keyRange]
  VxUInt32 keyStride;  // times this (strided keys land in few buckets of a small index)
  int steps;
};

class PlayingIDTableChurn : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PlayingIDTableChurn, MatchesAnInsertionOrderedModelThroughChurn) {
  ScopedMemoryMgr mem;
  const KeyCase& c = GetParam();
  std::mt19937 rng(1234);
  Table table;
  Model model;
  std::vector<Record*> where;  // each model entry's record, which must never move
  for (int step = 0; step < c.steps; ++step) {
    const VxPlayingID key = (1 + rng() % c.keyRange) * c.keyStride;
    auto it = std::find_if(model.begin(), model.end(), [key](const auto& e) { return e.first == key; });
    const bool bErase = rng() % 3 == 0;
    if (bErase) {
      EXPECT_EQ(it != model.end(), table.Erase(key));
      if (it != model.end()) {
        where.erase(where.begin() + (it - model.begin()));
        model.erase(it);
      }
    } else {
      Record* p = table.Insert(key);
      ASSERT_NE(nullptr, p);
      if (it != model.end()) {
        EXPECT_EQ(where[it - model.begin()], p);  // an existing key answers its own record
        EXPECT_EQ(it->second, p->value);
      } else {
        EXPECT_EQ(0u, p->value);  // a new record starts default
        p->value = (VxUInt32)step;
        model.emplace_back(key, (VxUInt32)step);
        where.push_back(p);
      }
    }
    // The key just touched is found where it was put (or not, once erased), an absent one is not;
    // now and then every held key is looked up and the order walked.
    if (bErase) {
      EXPECT_EQ(nullptr, table.Find(key));
    } else {
      const auto held = std::find_if(model.begin(), model.end(), [key](const auto& e) { return e.first == key; });
      EXPECT_EQ(where[held - model.begin()], table.Find(key));
    }
    const VxPlayingID absent = (c.keyRange + 1 + rng() % 50) * c.keyStride;
    EXPECT_EQ(nullptr, table.Find(absent));
    if (step % 97 == 0) {
      for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(where[i], table.Find(model[i].first));
      ExpectSame(table, model);
    }
  }
  ExpectSame(table, model);
  table.Term();
  EXPECT_EQ(0, Record::s_iLive);
  EXPECT_EQ(0u, table.Length());
  EXPECT_EQ(nullptr, table.Find(model.empty() ? 1 : model[0].first));
}

INSTANTIATE_TEST_SUITE_P(Keys, PlayingIDTableChurn,
                         ::testing::Values(KeyCase{"FewKeysMuchReuse", 40, 1, 3000},
                                           KeyCase{"ManyKeysIndexGrows", 3000, 1, 12000},
                                           KeyCase{"StridedKeysShareBuckets", 500, 1u << 22, 4000},
                                           KeyCase{"SpreadKeys", 2000000000u, 1, 3000}),
                         [](const ::testing::TestParamInfo<KeyCase>& in_info) { return in_info.param.name; });

// The road the engine takes: IDs from a counter that wraps past the largest ID to 1, a moving
// window of short-lived records beside long-lived ones whose IDs the window passes again and
// again in the index, through the index's growth.
TEST(PlayingIDTable, CounterIDsInAMovingWindowBesideLongLivedOnes) {
  ScopedMemoryMgr mem;
  Table table;
  std::vector<VxPlayingID> longLived;
  VxPlayingID next = 0xFFFFFFFFu - 20000u;
  auto take = [&next] {
    const VxPlayingID id = next++;
    if (next == 0) next = 1;
    return id;
  };
  for (int i = 0; i < 700; ++i) {
    const VxPlayingID id = take();
    longLived.push_back(id);
    ASSERT_NE(nullptr, table.Insert(id));
    table.Find(id)->value = id ^ 0x5A5A5A5Au;
    for (int k = 0; k < 5; ++k) take();  // others' IDs in between
  }
  std::vector<VxPlayingID> window;
  for (int step = 0; step < 60000; ++step) {
    const VxPlayingID id = take();
    Record* p = table.Insert(id);
    ASSERT_NE(nullptr, p);
    p->value = id ^ 0x5A5A5A5Au;
    window.push_back(id);
    if (window.size() > 2500) {
      ASSERT_TRUE(table.Erase(window.front()));
      EXPECT_EQ(nullptr, table.Find(window.front()));
      window.erase(window.begin());
    }
    if (step % 997 == 0) {
      for (VxPlayingID k : longLived) ASSERT_NE(nullptr, table.Find(k)) << k;
      for (VxPlayingID k : longLived) EXPECT_EQ(k ^ 0x5A5A5A5Au, table.Find(k)->value);
      for (VxPlayingID k : window) ASSERT_NE(nullptr, table.Find(k)) << k;
    }
  }
  EXPECT_EQ(longLived.size() + window.size(), table.Length());
  EXPECT_EQ(nullptr, table.Find(0));
  table.Term();
}

TEST(PlayingIDTable, OnceGrownAddingAndErasingAllocateNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  Table table;
  for (VxPlayingID id = 1; id <= 5000; ++id) ASSERT_NE(nullptr, table.Insert(id));
  for (VxPlayingID id = 1; id <= 5000; ++id) ASSERT_TRUE(table.Erase(id));
  FailingMemHooks::FailFromCall(1);  // every allocation from here on fails
  for (VxPlayingID id = 10001; id <= 15000; ++id) ASSERT_NE(nullptr, table.Insert(id)) << id;
  for (VxPlayingID id = 10001; id <= 15000; id += 2) ASSERT_TRUE(table.Erase(id));
  FailingMemHooks::Disarm();
  EXPECT_EQ(2500u, table.Length());
  EXPECT_NE(nullptr, table.Find(10002));
  EXPECT_EQ(nullptr, table.Find(10001));
}

TEST(PlayingIDTable, AFailedAllocationLeavesTheTableAsItWas) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  Table table;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(nullptr, table.Insert(7));  // no index, no node
  FailingMemHooks::Disarm();
  EXPECT_EQ(0u, table.Length());
  EXPECT_EQ(nullptr, table.First());
  // Filled to a block's end, the next node needs a block: its failure changes nothing.
  VxPlayingID id = 1;
  for (; id <= 128; ++id) ASSERT_NE(nullptr, table.Insert(id));
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(nullptr, table.Insert(id));
  // The index could not grow either, yet every held key is still found.
  FailingMemHooks::Disarm();
  EXPECT_EQ(128u, table.Length());
  EXPECT_EQ(nullptr, table.Find(id));
  for (VxPlayingID k = 1; k <= 128; ++k) EXPECT_NE(nullptr, table.Find(k));
  EXPECT_NE(nullptr, table.Insert(id));
  EXPECT_EQ(129u, table.Length());
}

}  // namespace
