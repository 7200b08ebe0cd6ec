// VxDynaBlkPool: chunk lifetime, item separation under random traffic, fills and failures.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "base/VxDynaBlkPool.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::FailingMemHooks;

// The nonzero defaults reveal whether New() ran the constructor.
struct Thing {
  VxUInt64 a = 1;
  VxUInt32 b = 2;
};
// Four items to a chunk, which the chunk counts below rely on.
typedef VxDynaBlkPool<Thing, 4, VxArrayAllocatorNoAlign<VxMemID_Object>> Pool;

// Each test gets its own fixture and memory manager. The pools are locals of the test bodies, so
// they are gone before the manager is.
class VxDynaBlkPoolTest : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

TEST_F(VxDynaBlkPoolTest, ChunkIsFreedWithItsLastItem) {
  Pool pool;
  std::vector<Thing*> things;
  // Nine items at four per chunk fill two chunks and put one item in a third.
  for (int i = 0; i < 9; ++i) things.push_back(pool.New());
  EXPECT_EQ(pool.NumChunks(), 3u);
  EXPECT_EQ(things[0]->a, 1u);
  EXPECT_EQ(things[0]->b, 2u);
  pool.Delete(things[8]);  // the newest chunk held only this one
  EXPECT_EQ(pool.NumChunks(), 2u);
  std::uint32_t uCalls = FailingMemHooks::AllocCalls();
  Thing* pAgain = pool.New();
  EXPECT_EQ(FailingMemHooks::AllocCalls() - uCalls, 1u) << "a new chunk was allocated";
  EXPECT_EQ(pool.NumChunks(), 3u);
  pool.Delete(pAgain);
  for (int i = 0; i < 8; ++i) pool.Delete(things[i]);
  EXPECT_TRUE(pool.IsEmpty());
}

// Alloc() and Free() are used here because New() would run the constructor over the fill.
TEST_F(VxDynaBlkPoolTest, FillPatterns) {
  Pool pool;
  unsigned char* p = static_cast<unsigned char*>(pool.Alloc());
  for (size_t i = 0; i < sizeof(Thing); ++i) ASSERT_EQ(p[i], 0xAA);
  // The first item stays allocated so that freeing this one does not release the chunk, and its
  // bytes can still be read.
  unsigned char* q = static_cast<unsigned char*>(pool.Alloc());
  pool.Free(q);
  for (size_t i = sizeof(void*); i < sizeof(Thing); ++i) ASSERT_EQ(q[i], 0xDD) << "past the free-list link";
  pool.Free(p);
}

TEST_F(VxDynaBlkPoolTest, RandomTrafficKeepsItemsApart) {
  std::mt19937 rng(21);
  Pool pool;
  std::map<Thing*, VxUInt32> live;
  for (VxUInt32 step = 0; step < 5000; ++step) {
    // Two steps in three add an item, so the pool grows while removals leave gaps at random
    // places.
    if (live.empty() || rng() % 3 != 0) {
      Thing* p = pool.New();
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(live.count(p), 0u) << "handed out twice";
      p->a = step;
      // The two fields check each other: an overlapping write from a neighbour would break the
      // pair.
      p->b = ~step;
      live[p] = step;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      pool.Delete(it->first);
      live.erase(it);
    }
    if (step % 50 == 0) {
      for (auto& kv : live) {
        ASSERT_EQ(kv.first->a, kv.second);
        ASSERT_EQ(kv.first->b, ~kv.second);
      }
    }
  }
  for (auto& kv : live) pool.Delete(kv.first);
  EXPECT_TRUE(pool.IsEmpty());
}

TEST_F(VxDynaBlkPoolTest, ForeignItemAndAllocationFailure) {
  Pool pool;
  Thing* p = pool.New();
  Thing stranger;
  {
    vxtest::AssertRecorder rec;
    pool.Free(&stranger);
    EXPECT_TRUE(rec.Saw("pChunk != NULL"));
  }
  // Neither the 0xDD fill nor a free-list link was written into it.
  EXPECT_EQ(stranger.a, 1u) << "a foreign item is left alone";
  // Together with the first item this makes four, so the next New() needs a new chunk and meets
  // the failure.
  for (int i = 0; i < 3; ++i) pool.New();  // fill the chunk
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(pool.New(), nullptr);
  FailingMemHooks::Disarm();
  EXPECT_EQ(pool.NumChunks(), 1u);
  pool.Delete(p);
  pool.Term();  // frees the chunk with its three live items
  EXPECT_TRUE(pool.IsEmpty());
}

}  // namespace
