// The block recycler: blocks given back while it is open come back last given first, however
// many are free at once; a recycler that cannot keep a block (closed, or its list cannot grow)
// frees it; closing frees every free block and the list itself.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "memory/VxBlockRecycler.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::FailingMemHooks;

namespace {

class BlockRecycler : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

TEST_F(BlockRecycler, BlocksComeBackLastGivenFirstAtAnyCountWithoutAllocating) {
  // 300 free at once: past the list's first room (64) and two of its doublings.
  VxBlockRecycler r(48, VxMemID_Object);
  ASSERT_EQ(VX_Success, r.Open());
  std::vector<void*> blocks;
  for (int i = 0; i < 300; ++i) {
    void* p = r.Take(__FILE__, __LINE__);
    ASSERT_NE(nullptr, p);
    blocks.push_back(p);
  }
  EXPECT_EQ(300u, std::set<void*>(blocks.begin(), blocks.end()).size());
  for (void* p : blocks) r.Give(p);
  EXPECT_EQ(300u, r.FreeBlocks());
  const VxInt64 uBlocks = vxtest::BlocksInUse();
  FailingMemHooks::Reset();
  for (int i = 299; i >= 0; --i) EXPECT_EQ(blocks[i], r.Take(__FILE__, __LINE__)) << i;
  EXPECT_EQ(0u, r.FreeBlocks());
  // Given back and taken again in turn: the same block, the one whose lines were touched last.
  for (int i = 0; i < 3; ++i) {
    r.Give(blocks[7]);
    EXPECT_EQ(blocks[7], r.Take(__FILE__, __LINE__));
  }
  for (void* p : blocks) r.Give(p);
  EXPECT_EQ(0u, FailingMemHooks::AllocCalls());  // the list had room for all of them
  EXPECT_EQ(uBlocks, vxtest::BlocksInUse());
  // Closing frees the 300 blocks and the list.
  r.Close();
  EXPECT_EQ(0u, r.FreeBlocks());
  EXPECT_EQ(uBlocks - 301, vxtest::BlocksInUse());
}

TEST_F(BlockRecycler, ABlockItCannotKeepIsFreed) {
  VxBlockRecycler r(32, VxMemID_Object);
  const VxInt64 uStart = vxtest::BlocksInUse();
  // Closed: a block given back goes to the memory manager.
  void* p = r.Take(__FILE__, __LINE__);
  ASSERT_NE(nullptr, p);
  r.Give(p);
  EXPECT_EQ(0u, r.FreeBlocks());
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
  // Open (the list makes its first room, 64), with the list full and its growth failing: the 65th block is freed, the others
  // stay listed; once memory is back the list grows and keeps the next one.
  ASSERT_EQ(VX_Success, r.Open());
  std::vector<void*> blocks;
  for (int i = 0; i < 66; ++i) blocks.push_back(r.Take(__FILE__, __LINE__));
  for (int i = 0; i < 64; ++i) r.Give(blocks[i]);
  EXPECT_EQ(64u, r.FreeBlocks());
  const VxInt64 uFull = vxtest::BlocksInUse();
  FailingMemHooks::Reset();
  FailingMemHooks::FailOnCall(1);
  r.Give(blocks[64]);
  FailingMemHooks::Disarm();
  EXPECT_EQ(64u, r.FreeBlocks());
  EXPECT_EQ(uFull - 1, vxtest::BlocksInUse());
  r.Give(blocks[65]);
  EXPECT_EQ(65u, r.FreeBlocks());
  EXPECT_EQ(blocks[65], r.Take(__FILE__, __LINE__));
  r.Give(blocks[65]);
  r.Close();
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
}

TEST_F(BlockRecycler, ConcurrencyTakersAndGiversLoseNoBlock) {
  VxBlockRecycler r(64, VxMemID_Object);
  const VxInt64 uStart = vxtest::BlocksInUse();
  ASSERT_EQ(VX_Success, r.Open());
  constexpr int kThreads = 4, kRounds = 2000, kHeld = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&r, t] {
      std::vector<VxUInt32*> held;
      for (int n = 0; n < kRounds; ++n) {
        for (int k = 0; k < kHeld; ++k) {
          VxUInt32* p = static_cast<VxUInt32*>(r.Take(__FILE__, __LINE__));
          ASSERT_NE(nullptr, p);
          *p = (VxUInt32)(t * 1000000 + n);  // a block is held by one thread only
          held.push_back(p);
        }
        for (VxUInt32* p : held) {
          EXPECT_EQ((VxUInt32)(t * 1000000 + n), *p);
          r.Give(p);
        }
        held.clear();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // Every block made is free again: as many as were held at once at most, none lost.
  const VxInt64 uMade = vxtest::BlocksInUse() - uStart;
  EXPECT_GE((VxInt64)r.FreeBlocks(), (VxInt64)kHeld);
  EXPECT_LE(r.FreeBlocks(), (VxUInt32)(kThreads * kHeld));
  EXPECT_GE(uMade, (VxInt64)r.FreeBlocks() + 1);  // the blocks and the list's array
  r.Close();
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
}

}  // namespace
