// The block recycler: blocks given back while it is open come back last given first, however
// many are free at once; a recycler that cannot keep a block (closed, or its list cannot grow)
// frees it; closing frees every free block and the list itself.
#include <gtest/gtest.h>

#include <atomic>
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
  // Every block made is free again: as many as were held at once at most, and those a thread's
  // stash kept from the others (a taker found the shared list empty while they sat there), none lost.
  const VxInt64 uMade = vxtest::BlocksInUse() - uStart;
  EXPECT_GE((VxInt64)r.FreeBlocks(), (VxInt64)kHeld);
  EXPECT_LE(r.FreeBlocks(), (VxUInt32)(kThreads * kHeld + VxBlockRecycler::kStashes * VxBlockRecycler::kStash));
  EXPECT_GE(uMade, (VxInt64)r.FreeBlocks() + 1);  // the blocks and the list's array
  r.Close();
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
}

// The stash: a thread that makes kClaimRun locked calls in a row owns it. Each call here is one
// Take of a block the list holds, given straight back (the list keeps the same block on top).
void ClaimStash(VxBlockRecycler& io_r) {
  void* p = io_r.Take(__FILE__, __LINE__);
  for (VxUInt32 i = 0; i < VxBlockRecycler::kClaimRun; ++i) {
    io_r.Give(p);
    p = io_r.Take(__FILE__, __LINE__);
  }
  io_r.Give(p);
}

TEST_F(BlockRecycler, AStashThatFillsAndSpillsKeepsOneStackWithoutAllocating) {
  VxBlockRecycler r(40, VxMemID_Object);
  const VxInt64 uStart = vxtest::BlocksInUse();
  ASSERT_EQ(VX_Success, r.Open());
  ClaimStash(r);
  ASSERT_EQ(1u, r.FreeBlocks());
  ASSERT_EQ(1u, r.StashedBlocks());  // the claimer's last Give went onto its stash
  // Past several spills (a spill moves the stash's oldest half onto the list).
  constexpr int kBlocks = 100;
  std::vector<void*> blocks;
  for (int i = 0; i < kBlocks; ++i) blocks.push_back(r.Take(__FILE__, __LINE__));
  EXPECT_EQ(0u, r.FreeBlocks());
  EXPECT_EQ((size_t)kBlocks, std::set<void*>(blocks.begin(), blocks.end()).size());
  for (void* p : blocks) r.Give(p);
  EXPECT_EQ((VxUInt32)kBlocks, r.FreeBlocks());
  EXPECT_GE(r.StashedBlocks(), VxBlockRecycler::kStash - VxBlockRecycler::kBatch);
  EXPECT_LE(r.StashedBlocks(), VxBlockRecycler::kStash);
  FailingMemHooks::Reset();
  // Refills bring them back last given first, across the stash and the list.
  for (int i = kBlocks - 1; i >= 0; --i) EXPECT_EQ(blocks[i], r.Take(__FILE__, __LINE__)) << i;
  EXPECT_EQ(0u, r.FreeBlocks());
  for (void* p : blocks) r.Give(p);
  EXPECT_EQ(0u, FailingMemHooks::AllocCalls());
  r.Close();
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
}

TEST_F(BlockRecycler, ASpillTheListCannotTakeFreesTheBlockGiven) {
  VxBlockRecycler r(40, VxMemID_Object);
  const VxInt64 uStart = vxtest::BlocksInUse();
  ASSERT_EQ(VX_Success, r.Open());
  ClaimStash(r);
  void* pFirst = r.Take(__FILE__, __LINE__);
  // The list's first room (64) and a full stash: 64 + kStash blocks free.
  const int kFull = 64 + (int)VxBlockRecycler::kStash;
  std::vector<void*> blocks{pFirst};
  for (int i = 1; i < kFull + 1; ++i) blocks.push_back(r.Take(__FILE__, __LINE__));
  for (int i = 0; i < kFull; ++i) r.Give(blocks[i]);
  ASSERT_EQ((VxUInt32)kFull, r.FreeBlocks());
  ASSERT_EQ(VxBlockRecycler::kStash, r.StashedBlocks());
  const VxInt64 uFull = vxtest::BlocksInUse();
  FailingMemHooks::Reset();
  FailingMemHooks::FailOnCall(1);
  r.Give(blocks[kFull]);
  FailingMemHooks::Disarm();
  EXPECT_EQ((VxUInt32)kFull, r.FreeBlocks());
  EXPECT_EQ(uFull - 1, vxtest::BlocksInUse());
  // Last given first still: the stash's top is the last block it kept.
  EXPECT_EQ(blocks[kFull - 1], r.Take(__FILE__, __LINE__));
  r.Give(blocks[kFull - 1]);
  r.Close();
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
}

TEST_F(BlockRecycler, TheOwnersCloseFreesItsStashAndLaterBlocksAtOnce) {
  VxBlockRecycler r(40, VxMemID_Object);
  const VxInt64 uStart = vxtest::BlocksInUse();
  ASSERT_EQ(VX_Success, r.Open());
  ASSERT_EQ(VX_Success, r.Open());  // nested
  ClaimStash(r);
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(r.Take(__FILE__, __LINE__));
  for (int i = 0; i < 9; ++i) r.Give(blocks[i]);
  r.Close();  // not the last: the stash stays
  EXPECT_EQ(9u, r.StashedBlocks());
  r.Close();
  EXPECT_EQ(0u, r.FreeBlocks());
  EXPECT_EQ(uStart + 1, vxtest::BlocksInUse());
  r.Give(blocks[9]);
  EXPECT_EQ(0u, r.FreeBlocks());
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
  // Opened again: a new owner claims the stash as before.
  ASSERT_EQ(VX_Success, r.Open());
  ClaimStash(r);
  EXPECT_EQ(1u, r.StashedBlocks());
  r.Close();
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
}

TEST_F(BlockRecycler, ConcurrencyBlocksTakenOnOneThreadAndGivenOnAnotherComeBack) {
  VxBlockRecycler r(64, VxMemID_Object);
  const VxInt64 uStart = vxtest::BlocksInUse();
  ASSERT_EQ(VX_Success, r.Open());
  ClaimStash(r);  // this thread owns the stash
  constexpr int kRounds = 200, kBlocks = 50;
  std::atomic<int> iGiven{0};
  std::vector<void*> blocks(kBlocks);
  std::set<void*> seen;
  for (int n = 0; n < kRounds; ++n) {
    for (void*& p : blocks) {
      p = r.Take(__FILE__, __LINE__);
      ASSERT_NE(nullptr, p);
      seen.insert(p);
    }
    // Another thread gives them back (the shared list); this thread's next Takes refill from it,
    // while it gives its own back onto its stash.
    std::thread giver([&] {
      for (int i = 0; i < kBlocks / 2; ++i) r.Give(blocks[i]);
      iGiven.fetch_add(1);
    });
    for (int i = kBlocks / 2; i < kBlocks; ++i) r.Give(blocks[i]);
    giver.join();
  }
  EXPECT_EQ(kRounds, iGiven.load());
  EXPECT_EQ((VxUInt32)seen.size(), r.FreeBlocks());  // none lost, none made twice
  EXPECT_LE(seen.size(), (size_t)(kBlocks + VxBlockRecycler::kStash));
  r.Close();
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
}

TEST_F(BlockRecycler, ConcurrencyAnotherThreadsStashGoesBackWhenItCallsOrEnds) {
  VxBlockRecycler r(64, VxMemID_Object);
  const VxInt64 uStart = vxtest::BlocksInUse();
  ASSERT_EQ(VX_Success, r.Open());
  std::atomic<int> iStep{0};
  void* pLast = nullptr;
  // A thread owns the stash, keeps 20 blocks in it, and waits while this thread closes the
  // recycler: its next Give finds it closed and frees the stash with the block.
  std::thread owner([&] {
    ClaimStash(r);
    std::vector<void*> blocks;
    for (int i = 0; i < 21; ++i) blocks.push_back(r.Take(__FILE__, __LINE__));
    for (int i = 0; i < 20; ++i) r.Give(blocks[i]);
    pLast = blocks[20];
    iStep.store(1);
    while (iStep.load() != 2) std::this_thread::yield();
    r.Give(pLast);
    EXPECT_EQ(0u, r.StashedBlocks());
  });
  while (iStep.load() != 1) std::this_thread::yield();
  EXPECT_EQ(20u, r.StashedBlocks());
  r.Close();
  EXPECT_EQ(20u, r.FreeBlocks());  // still the owner's until it calls
  iStep.store(2);
  owner.join();
  EXPECT_EQ(0u, r.FreeBlocks());
  EXPECT_EQ(uStart, vxtest::BlocksInUse());
  // A thread that ends with a stash hands it back: onto the list while open, freed when closed.
  for (bool bCloseFirst : {false, true}) {
    ASSERT_EQ(VX_Success, r.Open());
    std::thread ender([&] {
      ClaimStash(r);
      std::vector<void*> blocks;
      for (int i = 0; i < 12; ++i) blocks.push_back(r.Take(__FILE__, __LINE__));
      for (void* p : blocks) r.Give(p);
      EXPECT_EQ(12u, r.StashedBlocks());
      if (bCloseFirst) r.Close();  // the owner's own last close: frees its stash too
    });
    ender.join();
    EXPECT_EQ(0u, r.StashedBlocks());
    if (!bCloseFirst) {
      EXPECT_EQ(12u, r.FreeBlocks());  // on the shared list now
      r.Close();
    }
    EXPECT_EQ(uStart, vxtest::BlocksInUse()) << bCloseFirst;
  }
}

}  // namespace
