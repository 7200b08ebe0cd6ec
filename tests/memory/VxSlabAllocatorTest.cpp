#include "memory/VxSlabAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxPlatform.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::ScopedMemoryMgr;

namespace {

VxUInt32 JobMgrAllocs() {
  VX::MemoryMgr::CategoryStats s;
  VX::MemoryMgr::GetCategoryStats(VxMemID_JobMgr, s);
  return s.uAllocs;
}

std::uintptr_t SlabOf(void* p, VxUInt32 in_uSlabSize) {
  return reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t)(in_uSlabSize - 1);
}

}  // namespace

TEST(VxSlabAllocator, InitRefusesBadSlabSizes) {
  ScopedMemoryMgr mem;
  struct Case {
    VxUInt32 uSize;
    VXRESULT eExpected;
  } cases[] = {
      {0, VX_InvalidParameter}, {1000, VX_InvalidParameter}, {8193, VX_InvalidParameter},
      {3u << 12, VX_InvalidParameter}, {16, VX_InvalidParameter},  // not above the header
      {64, VX_Success},         {8192, VX_Success},
  };
  for (const Case& c : cases) {
    CVxSlabAllocator slab;
    EXPECT_EQ(slab.Init(1, c.uSize), c.eExpected) << "size " << c.uSize;
    if (c.eExpected == VX_Success) {
      EXPECT_EQ(slab.UsableSize(), c.uSize - 24);
      slab.Term();
    }
  }
}

TEST(VxSlabAllocator, InitWithoutAFreeTlsSlotIsRefused) {
  ScopedMemoryMgr mem;
  std::vector<VxUInt32> taken;
  {
    vxtest::AssertRecorder rec;  // the platform reports the exhausted table
    VxUInt32 slot;
    while (VXPLATFORM::VxTlsAllocateSlot(&slot) == 0) taken.push_back(slot);
    CVxSlabAllocator slab;
    EXPECT_EQ(slab.Init(1, 8192), VX_MaxReached);
    EXPECT_FALSE(slab.IsInitialized());
  }
  for (VxUInt32 slot : taken) VXPLATFORM::VxTlsFreeSlot(slot);
  CVxSlabAllocator slab;
  EXPECT_EQ(slab.Init(1, 8192), VX_Success);
  slab.Term();
}

TEST(VxSlabAllocator, InitialBlockFailureIsReported) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  vxtest::FailingMemHooks::FailOnCall(1);
  CVxSlabAllocator slab;
  EXPECT_EQ(slab.Init(4, 8192), VX_InsufficientMemory);
  EXPECT_FALSE(slab.IsInitialized());
  // The slot was given back: initialising again works.
  EXPECT_EQ(slab.Init(4, 8192), VX_Success);
  slab.Term();
}

TEST(VxSlabAllocator, NoInitialSlabsAllocatesOnFirstUse) {
  ScopedMemoryMgr mem;
  const VxUInt32 uBefore = JobMgrAllocs();
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(0, 8192), VX_Success);
  EXPECT_EQ(JobMgrAllocs(), uBefore);
  void* p = slab.Alloc(32, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(JobMgrAllocs(), uBefore + 1);
  EXPECT_EQ(slab.NumAllocatedSlabs(), 1u);
  slab.Free(p);
  slab.ReleaseActiveSlabForThread();
  slab.Term();
}

TEST(VxSlabAllocator, BlocksAreCarvedDownwardAlignedAndDisjoint) {
  ScopedMemoryMgr mem;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(1, 4096), VX_Success);
  struct Block {
    char* p;
    size_t size;
  };
  std::vector<Block> blocks;
  const size_t sizes[] = {1, 7, 16, 24, 40, 3};
  const VxUInt32 aligns[] = {1, 8, 16, 64, 8, 4};
  char* pPrev = nullptr;
  for (int i = 0; i < 6; ++i) {
    char* p = static_cast<char*>(slab.Alloc(sizes[i], aligns[i]));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % aligns[i], 0u);
    if (pPrev) {
      EXPECT_LE(p + sizes[i], pPrev);
    }
    pPrev = p;
    std::memset(p, 0x40 + i, sizes[i]);
    blocks.push_back({p, sizes[i]});
  }
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t b = 0; b < blocks[i].size; ++b) ASSERT_EQ(blocks[i].p[b], (char)(0x40 + i));
  for (const Block& b : blocks) slab.Free(b.p);
  EXPECT_FALSE(slab.CheckForLeaks());
  slab.ReleaseActiveSlabForThread();
  slab.Term();
}

TEST(VxSlabAllocator, UsableSizeFitsOnlyAFreshOrResetSlab) {
  ScopedMemoryMgr mem;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(1, 1024), VX_Success);
  const VxUInt32 uUsable = slab.UsableSize();
  EXPECT_EQ(slab.Alloc(uUsable + 1, 1), nullptr);

  void* pWhole = slab.Alloc(uUsable, 1);  // fresh slab
  ASSERT_NE(pWhole, nullptr);
  const std::uintptr_t first = SlabOf(pWhole, 1024);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pWhole), first);
  slab.Free(pWhole);

  void* pSmall = slab.Alloc(8, 8);  // the full slab is retired and, being empty, reset in place
  ASSERT_NE(pSmall, nullptr);
  EXPECT_EQ(SlabOf(pSmall, 1024), first);
  EXPECT_EQ(slab.NumAllocatedSlabs(), 0u);

  void* pWhole2 = slab.Alloc(uUsable, 1);  // does not fit beside the small block: a new slab
  ASSERT_NE(pWhole2, nullptr);
  EXPECT_NE(SlabOf(pWhole2, 1024), first);
  EXPECT_EQ(slab.NumAllocatedSlabs(), 1u);
  EXPECT_EQ(slab.Alloc(uUsable + 1, 1), nullptr);
  slab.Free(pSmall);
  slab.Free(pWhole2);
  EXPECT_FALSE(slab.CheckForLeaks());
  slab.ReleaseActiveSlabForThread();
  slab.Term();
}

TEST(VxSlabAllocator, StatisticsFollowCarvedBytesAndSlabs) {
  ScopedMemoryMgr mem;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(2, 1024), VX_Success);
  CVxSlabAllocator::Usage u;
  slab.GetUsage(u);
  EXPECT_EQ(u.uBytesInUse, 0u);
  EXPECT_EQ(u.uReservedSlabs, 0u);

  // Independent model: blocks of 100 bytes at alignment 4 from offset 1000 downward.
  std::vector<void*> blocks;
  VxInt64 offset = 1024 - 24, expected = 0;
  for (int i = 0; i < 5; ++i) {
    const VxInt64 next = (offset - 100) & ~3LL;
    expected += offset - next;
    offset = next;
    blocks.push_back(slab.Alloc(100, 4));
  }
  slab.GetUsage(u);
  EXPECT_EQ(u.uBytesInUse, (VxUInt64)expected);
  EXPECT_EQ(u.uPeakBytes, (VxUInt64)expected);
  EXPECT_EQ(u.uReservedSlabs, 1u);
  EXPECT_EQ(u.uPeakReservedSlabs, 1u);

  for (void* p : blocks) slab.Free(p);
  slab.ReleaseActiveSlabForThread();
  slab.GetUsage(u);
  EXPECT_EQ(u.uReservedSlabs, 0u);
  EXPECT_EQ(u.uPeakReservedSlabs, 1u);
  slab.ResetPeaks();
  slab.GetUsage(u);
  EXPECT_EQ(u.uPeakBytes, 0u);
  EXPECT_EQ(u.uPeakReservedSlabs, 0u);
  slab.Term();
}

TEST(VxSlabAllocator, TermReportsALeak) {
  ScopedMemoryMgr mem;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(1, 1024), VX_Success);
  ASSERT_NE(slab.Alloc(16, 8), nullptr);
  EXPECT_TRUE(slab.CheckForLeaks());
  vxtest::AssertRecorder rec;
  slab.Term();
  EXPECT_TRUE(rec.Saw("Memory leak detected in CVxSlabAllocator!"));
}

TEST(VxSlabAllocatorConcurrency, ReleasedSlabIsContinuedByAnotherThread) {
  ScopedMemoryMgr mem;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(1, 4096), VX_Success);
  void* pA = slab.Alloc(64, 8);
  ASSERT_NE(pA, nullptr);
  slab.ReleaseActiveSlabForThread();
  void* pB = nullptr;
  std::thread t([&] {
    pB = slab.Alloc(64, 8);
    slab.ReleaseActiveSlabForThread();
  });
  t.join();
  ASSERT_NE(pB, nullptr);
  EXPECT_EQ(SlabOf(pA, 4096), SlabOf(pB, 4096));
  EXPECT_LT(static_cast<char*>(pB), static_cast<char*>(pA));
  EXPECT_EQ(slab.NumAllocatedSlabs(), 0u);
  slab.Free(pA);
  slab.Free(pB);
  slab.Term();
}

// A slab filled by one thread and freed by others comes back without its filler's help.
TEST(VxSlabAllocatorConcurrency, SlabFreedByOtherThreadsIsRecycled) {
  ScopedMemoryMgr mem;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(2, 4096), VX_Success);
  const int kPerSlab = (4096 - 24) / 64;  // 63 blocks of 64 bytes fill one slab
  std::vector<void*> firstSlab, rest;
  std::thread filler([&] {
    void* p0 = slab.Alloc(64, 64);
    const std::uintptr_t s0 = SlabOf(p0, 4096);
    firstSlab.push_back(p0);
    for (int i = 1; i < kPerSlab + 4; ++i) {
      void* p = slab.Alloc(64, 64);
      (SlabOf(p, 4096) == s0 ? firstSlab : rest).push_back(p);
    }
    // The filler keeps its second slab active and never frees anything itself.
  });
  filler.join();
  ASSERT_EQ((int)firstSlab.size(), kPerSlab);
  const std::uintptr_t s0 = SlabOf(firstSlab[0], 4096);

  std::thread f1([&] {
    for (size_t i = 0; i < firstSlab.size(); i += 2) slab.Free(firstSlab[i]);
  });
  std::thread f2([&] {
    for (size_t i = 1; i < firstSlab.size(); i += 2) slab.Free(firstSlab[i]);
  });
  f1.join();
  f2.join();

  void* pNew = nullptr;
  std::thread taker([&] {
    pNew = slab.Alloc(64, 64);
    slab.Free(pNew);
    slab.ReleaseActiveSlabForThread();
  });
  taker.join();
  EXPECT_EQ(SlabOf(pNew, 4096), s0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pNew), s0 + ((4096 - 24 - 64) & ~63));  // top of a reset slab
  EXPECT_EQ(slab.NumAllocatedSlabs(), 0u);
  for (void* p : rest) slab.Free(p);
  EXPECT_FALSE(slab.CheckForLeaks());
  slab.Term();  // the filler's slab stays reserved by a finished thread: harmless
}

// Producers allocate, consumers on other threads free: every block is freed exactly once, no
// block is handed out twice while alive, and the slab count stays bounded by recycling.
TEST(VxSlabAllocatorConcurrency, CrossThreadAllocFreeStress) {
  ScopedMemoryMgr mem;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(4, 1024), VX_Success);
  constexpr int kProducers = 3, kPerProducer = 20000;
  constexpr size_t kMaxOutstanding = 1000;
  std::mutex m;
  std::deque<std::uint32_t*> inbox;  // oldest first, at most kMaxOutstanding
  std::atomic<int> produced{0}, consumed{0};
  std::atomic<bool> corrupt{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kProducers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerProducer; ++i) {
        auto* p = static_cast<std::uint32_t*>(slab.Alloc(16 + (i % 5) * 8, 8));
        if (!p) {
          corrupt = true;
          break;
        }
        p[0] = (std::uint32_t)(t * kPerProducer + i);
        p[1] = ~p[0];
        // Consumers stop at the first corrupt block: a producer waiting for room must stop too.
        bool bQueued = false;
        while (!bQueued && !corrupt) {
          {
            std::lock_guard<std::mutex> lock(m);
            if (inbox.size() < kMaxOutstanding) {
              inbox.push_back(p);
              bQueued = true;
            }
          }
          if (!bQueued) std::this_thread::yield();
        }
        if (!bQueued) {
          slab.Free(p);
          break;
        }
        ++produced;
      }
      slab.ReleaseActiveSlabForThread();
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&] {
      while (consumed < kProducers * kPerProducer && !corrupt) {
        std::uint32_t* p = nullptr;
        {
          std::lock_guard<std::mutex> lock(m);
          if (!inbox.empty()) {
            p = inbox.front();
            inbox.pop_front();
          }
        }
        if (!p) {
          std::this_thread::yield();
          continue;
        }
        if (p[1] != ~p[0]) corrupt = true;
        p[0] = p[1] = 0;
        slab.Free(p);
        ++consumed;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(corrupt);
  EXPECT_EQ(consumed.load(), kProducers * kPerProducer);
  EXPECT_FALSE(slab.CheckForLeaks());
  // A slab stays reserved while it is someone's active slab or retired with a live block. Live
  // blocks are at most the inbox, one in each consumer's hands and one waiting in each producer's,
  // and all but the consumers' are each producer's most recent ones, so they lie in that
  // producer's last slabs. Blocks take at most 48 bytes, so a slab holds at least
  // 1000 / 48 = 20 of them.
  const VxUInt32 uMinBlocksPerSlab = (1024 - 24) / 48;
  const VxUInt32 uLiveBlocks = (VxUInt32)kMaxOutstanding + 2 + kProducers;
  const VxUInt32 uReservedBound =
      kProducers /* active */ + uLiveBlocks / uMinBlocksPerSlab + kProducers /* partly freed */ + 2 /* consumers */;
  CVxSlabAllocator::Usage u;
  slab.GetUsage(u);
  EXPECT_LE(u.uPeakReservedSlabs, uReservedBound);
  // 60000 blocks are ~2000 slabs' worth. A thread looking for a slab may pass one that is freed
  // just after it looked, so the slabs made can exceed the reserved peak by such misses, but
  // recycling still keeps them far below that.
  EXPECT_LT(slab.NumAllocatedSlabs(), 200u);
  slab.Term();
}
