// The default hook set over the span allocator: which heap serves which block. Built only when
// the default hooks use the span allocator.
#include "memory/VxMemoryMgr.h"


#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "memory/VxSpanAlloc.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::ScopedMemoryMgr;

namespace {
vx_rpmalloc_heap_t* Owner(void* p) { return vx_rpmalloc_get_heap_for_ptr(0, p); }

VxMemSettings DefaultSettings(VxUInt32 in_uMaxThreadLocal, VxUInt64 in_uLimit = 0) {
  VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  s.uMaxThreadLocalHeapAllocSize = in_uMaxThreadLocal;
  s.uMemoryLimit = in_uLimit;
  return s;
}

// A block allocated by a thread that never called InitForThread: always the shared heap's.
vx_rpmalloc_heap_t* SharedHeap() {
  vx_rpmalloc_heap_t* pHeap = nullptr;
  std::thread t([&] {
    void* p = VX::MemoryMgr::Malloc(VxMemID_Object, 16);
    pHeap = Owner(p);
    VX::MemoryMgr::Free(VxMemID_Object, p);
  });
  t.join();
  return pHeap;
}
}  // namespace

TEST(VxMemoryMgrDefaultHooks, WithDefaultSettingsEveryBlockIsTheSharedHeaps) {
  VxMemSettings s = DefaultSettings(0);
  ScopedMemoryMgr mm(s);
  vx_rpmalloc_heap_t* pShared = SharedHeap();
  ASSERT_NE(pShared, nullptr);
  VX::MemoryMgr::InitForThread();
  void* p = VX::MemoryMgr::Malloc(VxMemID_Object, 1);
  void* q = VX::MemoryMgr::Malign(VxMemID_Object, 100, 64);
  EXPECT_EQ(Owner(p), pShared);
  EXPECT_EQ(Owner(q), pShared);
  VX::MemoryMgr::Free(VxMemID_Object, p);
  VX::MemoryMgr::Free(VxMemID_Object, q);
  VX::MemoryMgr::TermForThread();
}

TEST(VxMemoryMgrDefaultHooks, SmallBlocksOfAnInitialisedThreadUseItsOwnHeap) {
  VxMemSettings s = DefaultSettings(1024);
  ScopedMemoryMgr mm(s);
  vx_rpmalloc_heap_t* pShared = SharedHeap();
  void* pOther = nullptr;  // a small block of this thread, freed by another thread later
  std::thread t([&] {
    VX::MemoryMgr::InitForThread();
    void* pSmall = VX::MemoryMgr::Malloc(VxMemID_Object, 100);
    vx_rpmalloc_heap_t* pMine = vx_rpmalloc_heap_get_current(0);
    ASSERT_NE(pMine, nullptr);
    EXPECT_NE(pMine, pShared);
    EXPECT_EQ(Owner(pSmall), pMine);
    void* pBig = VX::MemoryMgr::Malloc(VxMemID_Object, 2000);               // above the limit
    void* pMedia = VX::MemoryMgr::Malloc(VxMemType_Media | VxMemID_Media, 100);  // media
    EXPECT_EQ(Owner(pBig), pShared);
    EXPECT_EQ(Owner(pMedia), pShared);
    // Growing a thread block past the limit moves it to the shared heap.
    pSmall = VX::MemoryMgr::Realloc(VxMemID_Object, pSmall, 4000);
    EXPECT_EQ(Owner(pSmall), pShared);
    pOther = VX::MemoryMgr::Malloc(VxMemID_Object, 64);
    EXPECT_EQ(Owner(pOther), pMine);

    // Trim gives the heap back; the next small block acquires one again.
    VX::MemoryMgr::TrimForThread();
    EXPECT_EQ(vx_rpmalloc_heap_get_current(0), nullptr);
    void* pAgain = VX::MemoryMgr::Malloc(VxMemID_Object, 8);
    EXPECT_NE(vx_rpmalloc_heap_get_current(0), nullptr);
    EXPECT_EQ(Owner(pAgain), vx_rpmalloc_heap_get_current(0));
    VX::MemoryMgr::Free(VxMemID_Object, pAgain);
    VX::MemoryMgr::Free(VxMemID_Object, pSmall);
    VX::MemoryMgr::Free(VxMemID_Object, pBig);
    VX::MemoryMgr::Free(VxMemType_Media | VxMemID_Media, pMedia);
    VX::MemoryMgr::TermForThread();
    EXPECT_EQ(vx_rpmalloc_heap_get_current(0), nullptr);
  });
  t.join();
  ASSERT_NE(pOther, nullptr);
  VX::MemoryMgr::Free(VxMemID_Object, pOther);  // a block of a released heap, freed elsewhere
  VX::MemoryMgr::CategoryStats st;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Object, st);
  EXPECT_EQ(st.uUsed, 0u);
}

TEST(VxMemoryMgrDefaultHooks, MemoryLimitRefusesAndStatisticsStayClean) {
  VxMemSettings s = DefaultSettings(0, 4u << 20);
  ScopedMemoryMgr mm(s);
  VX::MemoryMgr::GlobalStats g;
  VX::MemoryMgr::GetGlobalStats(g);
  EXPECT_EQ(g.uMax, 4u << 20);
  EXPECT_GT(g.uReserved, 0u);  // the shared heap's first span
  void* p = VX::MemoryMgr::Malloc(VxMemID_Media, 1 << 20);
  ASSERT_NE(p, nullptr);
  {
    vxtest::AssertRecorder rec;  // the first refusal reaches the error callback
    EXPECT_EQ(VX::MemoryMgr::Malloc(VxMemID_Media, 16u << 20), nullptr);
    EXPECT_EQ(VX::MemoryMgr::Realloc(VxMemID_Media, p, 16u << 20), nullptr);
  }
  VX::MemoryMgr::CategoryStats st;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Media, st);
  EXPECT_EQ(st.uUsed, vx_rpmalloc_usable_size(0, p));
  VX::MemoryMgr::Free(VxMemID_Media, p);
}


// A freed huge block stays mapped for the next of its size: the category's figures drop at the
// free as before, the kept pages still count as reserved, the next block of that size is the same
// memory charged anew, and Term gives the kept pages back with everything else.
TEST(VxMemoryMgrDefaultHooks, AKeptHugeBlockIsReservedButNotCharged) {
  const size_t uReservedBefore = vx_rpmalloc_total_reserved_size();
  {
    VxMemSettings s = DefaultSettings(0);
    ScopedMemoryMgr mm(s);
    ASSERT_TRUE(mm.Owns());
    const size_t uSize = 3u << 20;
    VX::MemoryMgr::CategoryStats before, st;
    VX::MemoryMgr::GetCategoryStats(VxMemID_Media, before);
    void* p = VX::MemoryMgr::Malloc(VxMemID_Media, uSize);
    ASSERT_NE(p, nullptr);
    const size_t uUsable = vx_rpmalloc_usable_size(0, p);
    VX::MemoryMgr::GlobalStats withBlock, afterFree;
    VX::MemoryMgr::GetGlobalStats(withBlock);
    VX::MemoryMgr::Free(VxMemID_Media, p);
    VX::MemoryMgr::GetCategoryStats(VxMemID_Media, st);
    EXPECT_EQ(st.uUsed, before.uUsed);
    EXPECT_EQ(st.uFrees, before.uFrees + 1);
    VX::MemoryMgr::GetGlobalStats(afterFree);
    EXPECT_EQ(afterFree.uReserved, withBlock.uReserved) << "the kept pages are still mapped";
    EXPECT_EQ(afterFree.uUsed, withBlock.uUsed - uUsable);
    EXPECT_GE(vx_rpmalloc_huge_cache_size(0), uSize);
    void* q = VX::MemoryMgr::Malloc(VxMemID_Media, uSize);
    EXPECT_EQ(q, p) << "the next block of that size takes the kept pages";
    VX::MemoryMgr::GetCategoryStats(VxMemID_Media, st);
    EXPECT_EQ(st.uUsed, before.uUsed + uUsable);
    EXPECT_EQ(st.uPeakUsed, before.uUsed + uUsable > before.uPeakUsed ? before.uUsed + uUsable : before.uPeakUsed);
    VX::MemoryMgr::Free(VxMemID_Media, q);
  }
  EXPECT_EQ(vx_rpmalloc_total_reserved_size(), uReservedBefore) << "Term gives the kept pages back";
}

// A memory warning's release unmaps the kept pages at once (not at Term), leaves blocks in use as
// they are, and the next huge block still comes.
TEST(VxMemoryMgrDefaultHooks, ReleasingKeptMemoryUnmapsTheKeptPagesAndLeavesBlocksInUse) {
  VxMemSettings s = DefaultSettings(0);
  ScopedMemoryMgr mm(s);
  ASSERT_TRUE(mm.Owns());
  const size_t uSize = 3u << 20;
  void* pInUse = VX::MemoryMgr::Malloc(VxMemID_Media, uSize);
  void* pFreed = VX::MemoryMgr::Malloc(VxMemID_Media, uSize);
  ASSERT_NE(pInUse, nullptr);
  ASSERT_NE(pFreed, nullptr);
  std::memset(pInUse, 0x3C, uSize);
  VX::MemoryMgr::Free(VxMemID_Media, pFreed);
  ASSERT_GE(vx_rpmalloc_huge_cache_size(0), uSize);
  VX::MemoryMgr::GlobalStats kept, released;
  VX::MemoryMgr::GetGlobalStats(kept);
  VX::MemoryMgr::ReleaseKeptMemory();
  EXPECT_EQ(vx_rpmalloc_huge_cache_size(0), 0u);
  VX::MemoryMgr::GetGlobalStats(released);
  EXPECT_LE(released.uReserved + uSize, kept.uReserved) << "the kept pages went back to the system";
  EXPECT_EQ(released.uUsed, kept.uUsed);
  const unsigned char* b = static_cast<const unsigned char*>(pInUse);
  EXPECT_EQ(b[0], 0x3C);
  EXPECT_EQ(b[uSize - 1], 0x3C);
  void* pNext = VX::MemoryMgr::Malloc(VxMemID_Media, uSize);
  EXPECT_NE(pNext, nullptr);
  VX::MemoryMgr::Free(VxMemID_Media, pNext);
  VX::MemoryMgr::Free(VxMemID_Media, pInUse);
  VX::MemoryMgr::ReleaseKeptMemory();
  EXPECT_EQ(vx_rpmalloc_huge_cache_size(0), 0u);
}

// Every block is charged its usable size as the span allocator reports it, whatever its class
// (small, medium, large, huge), from the shared heap and from a thread's own, and the charge
// comes back whole on release.
TEST(VxMemoryMgrDefaultHooks, EveryBlockIsChargedItsUsableSize) {
  VxMemSettings s = DefaultSettings(1u << 20);
  ScopedMemoryMgr mm(s);
  const size_t sizes[] = {1, 15, 16, 17, 100, 1000, 1025, 5000, 20000, 70000, 300000, 3u << 20};
  for (bool bThreadHeap : {false, true}) {
    if (bThreadHeap) VX::MemoryMgr::InitForThread();
    for (size_t uSize : sizes) {
      SCOPED_TRACE(testing::Message() << (bThreadHeap ? "thread heap, " : "shared heap, ") << uSize << " bytes");
      VX::MemoryMgr::CategoryStats before, after;
      VX::MemoryMgr::GetCategoryStats(VxMemID_Structure, before);
      // Two in a row: the second comes from a span already in use.
      void* p = VX::MemoryMgr::Malloc(VxMemID_Structure, uSize);
      void* q = VX::MemoryMgr::Malloc(VxMemID_Structure, uSize);
      ASSERT_NE(p, nullptr);
      ASSERT_NE(q, nullptr);
      VX::MemoryMgr::GetCategoryStats(VxMemID_Structure, after);
      EXPECT_GE(vx_rpmalloc_usable_size(0, p), uSize);
      EXPECT_EQ(after.uUsed - before.uUsed, vx_rpmalloc_usable_size(0, p) + vx_rpmalloc_usable_size(0, q));
      VX::MemoryMgr::Free(VxMemID_Structure, p);
      VX::MemoryMgr::Free(VxMemID_Structure, q);
      VX::MemoryMgr::GetCategoryStats(VxMemID_Structure, after);
      EXPECT_EQ(after.uUsed, before.uUsed);
    }
    if (bThreadHeap) VX::MemoryMgr::TermForThread();
  }
}

#ifdef __linux__
#include <sys/mman.h>

namespace {
// The system's record of the mapping that holds in_p: its range and its flags (empty when none).
struct MappingRecord {
  VxUIntPtr uBegin = 0, uEnd = 0;
  std::string flags;
};
MappingRecord MappingAt(const void* in_p) {
  MappingRecord rec;
  std::ifstream smaps("/proc/self/smaps");
  const VxUIntPtr a = reinterpret_cast<VxUIntPtr>(in_p);
  bool bInside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long b = 0, e = 0;
    // A mapping's first line is "begin-end perms ..."; its detail lines start with a name and ':'.
    if (line.find(':') > line.find(' ') && std::sscanf(line.c_str(), "%llx-%llx ", &b, &e) == 2) {
      bInside = a >= b && a < e;
      if (bInside) rec.uBegin = b, rec.uEnd = e;
    } else if (bInside && line.rfind("VmFlags:", 0) == 0) {
      rec.flags = line.substr(8);
    }
  }
  return rec;
}

// Whether this system records the large-page advice on a mapping at all: a user-mode emulator (the
// arm64 tests run under qemu) takes the advice and drops it, and the mapping then shows no flag.
bool SystemRecordsLargePageAdvice() {
  const size_t kSize = size_t(4) << 20;
  void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const bool bAdvised = madvise(p, kSize, MADV_HUGEPAGE) == 0 && MappingAt(p).flags.find(" hg") != std::string::npos;
  munmap(p, kSize);
  return bAdvised;
}
}  // namespace

// Large maps hold the voices' state and buffers, which every frame walks: they start on a large-page
// boundary and ask for large pages, and the caller's range is exactly what it asked for (nothing of
// the longer mapping made to align it is left behind, and the release gives all of it back).
TEST(VxMemoryMgrDefaultHooks, LargeAddressSpaceRequestsAreLargePageAlignedAndExact) {
  const size_t kLarge = size_t(2) << 20;
  const bool bFlagShows = SystemRecordsLargePageAdvice();
  for (size_t uSize : {kLarge, kLarge + 64 * 1024, 3 * kLarge + 4096}) {
    char* p = static_cast<char*>(VXPLATFORM::AllocVM(uSize, nullptr));
    ASSERT_NE(p, nullptr) << uSize;
    EXPECT_EQ(reinterpret_cast<VxUIntPtr>(p) % kLarge, 0u) << uSize;
    std::memset(p, 0x5a, uSize);  // all of it is writable
    const MappingRecord rec = MappingAt(p);
    EXPECT_EQ(rec.uBegin, reinterpret_cast<VxUIntPtr>(p)) << uSize;
    EXPECT_EQ(rec.uEnd, reinterpret_cast<VxUIntPtr>(p) + uSize) << uSize;
    if (bFlagShows) {
      EXPECT_NE(rec.flags.find(" hg"), std::string::npos) << "flags:" << rec.flags;
    }
    VXPLATFORM::FreeVM(p, uSize, 0, uSize);
    EXPECT_EQ(MappingAt(p).uEnd, 0u) << uSize;
  }
  // A small request is an ordinary mapping of its size.
  void* pSmall = VXPLATFORM::AllocVM(64 * 1024, nullptr);
  ASSERT_NE(pSmall, nullptr);
  EXPECT_EQ(MappingAt(pSmall).flags.find(" hg"), std::string::npos);
  VXPLATFORM::FreeVM(pSmall, 64 * 1024, 0, 64 * 1024);
}
#endif

// ---- The thread block cache -----------------------------------------------------------------

namespace {
// One category's figures, read from another thread (which sees only what reached the shared rows).
VX::MemoryMgr::CategoryStats StatsSeenElsewhere(VxMemID in_row) {
  VX::MemoryMgr::CategoryStats st;
  std::thread([&] { VX::MemoryMgr::GetCategoryStats(in_row, st); }).join();
  return st;
}

bool AllBytesAre(const void* in_p, size_t in_uSize, unsigned char in_c) {
  const unsigned char* p = static_cast<const unsigned char*>(in_p);
  for (size_t i = 0; i < in_uSize; ++i)
    if (p[i] != in_c) return false;
  return true;
}

// A run of allocations and frees of one size in one category, with or without the cache, on a
// fresh manager. What the run changed in the category's figures once it has ended, as another
// thread reads them, against the same figures worked out here from the blocks' usable sizes.
struct RunResult {
  VxUInt64 uUsed = 0, uPeak = 0;                  // as read
  VxUInt32 uAllocs = 0, uFrees = 0;               // counted during the run, as read
  VxUInt64 uExpectedUsed = 0, uExpectedPeak = 0;  // worked out here
  VxUInt32 uExpectedAllocs = 0, uExpectedFrees = 0;
  bool bFilled = true;  // every new block read 0xCD
};
RunResult RunOfBlocks(bool in_bCached, size_t in_uSize, VxMemID in_memId) {
  // The statistics row of the ID: its category, or the category's device row.
  const VxUInt32 uCategory = (VxUInt32)in_memId & VxMemID_CategoryMask;
  const VxMemID row = (VxMemID)(((VxUInt32)in_memId & VxMemType_Device) ? uCategory + VxMemID_NUM : uCategory);
  VxMemSettings s = DefaultSettings(0);
  ScopedMemoryMgr mm(s);
  RunResult out;
  VX::MemoryMgr::CategoryStats before;
  VX::MemoryMgr::GetCategoryStats(row, before);  // counts and peak outlive a manager
  EXPECT_EQ(before.uUsed, 0u);
  VxUInt64 uUsed = 0, uPeak = 0;
  auto charge = [&](void* p, bool in_bAlloc) {
    const VxUInt64 u = vx_rpmalloc_usable_size(0, p);
    uUsed = in_bAlloc ? uUsed + u : uUsed - u;
    uPeak = uUsed > uPeak ? uUsed : uPeak;
    ++(in_bAlloc ? out.uExpectedAllocs : out.uExpectedFrees);
  };
  std::vector<void*> kept;
  if (in_bCached) VX::MemoryMgr::BeginThreadBlockCache();
  // More blocks than a refill, every third freed at once, one grown and the last twenty freed:
  // the peak lies above the figure the run ends on.
  for (int i = 0; i < 40; ++i) {
    void* p = VX::MemoryMgr::Malloc(in_memId, in_uSize);
    if (!p) {
      ADD_FAILURE() << "allocation failed";
      continue;
    }
    charge(p, true);
    out.bFilled = out.bFilled && AllBytesAre(p, in_uSize, 0xCD);
    if (i % 3 == 0) {
      charge(p, false);
      VX::MemoryMgr::Free(in_memId, p);
    } else {
      kept.push_back(p);
    }
  }
  charge(kept[0], false);
  kept[0] = VX::MemoryMgr::Realloc(in_memId, kept[0], in_uSize * 3);
  charge(kept[0], true);
  for (int i = 0; i < 20; ++i) {
    charge(kept.back(), false);
    VX::MemoryMgr::Free(in_memId, kept.back());
    kept.pop_back();
  }
  if (in_bCached) VX::MemoryMgr::EndThreadBlockCache();
  const VX::MemoryMgr::CategoryStats after = StatsSeenElsewhere(row);
  out.uUsed = after.uUsed;
  out.uPeak = after.uPeakUsed;
  out.uAllocs = after.uAllocs - before.uAllocs;
  out.uFrees = after.uFrees - before.uFrees;
  out.uExpectedUsed = uUsed;
  out.uExpectedPeak = uPeak > before.uPeakUsed ? uPeak : before.uPeakUsed;
  // Freed by another thread after the run: the blocks are ordinary shared-heap blocks.
  std::thread([&] {
    for (void* p : kept) VX::MemoryMgr::Free(in_memId, p);
  }).join();
  VX::MemoryMgr::CategoryStats end;
  VX::MemoryMgr::GetCategoryStats(row, end);
  EXPECT_EQ(end.uUsed, 0u);
  return out;  // the manager's Term asserts that nothing is left charged or mapped
}
}  // namespace

// A cached run charges what the same run charges uncached, and what its blocks' usable sizes add
// up to: bytes in use, peak, allocation and free counts, for sizes in and beyond the cached
// classes, media (never cached) and a device row; new blocks still read 0xCD. Once the run ends
// every figure has reached the shared rows and the stacks' leftovers have gone back (the
// manager's Term asserts that the allocator holds nothing at the end).
TEST(VxMemoryMgrDefaultHooks, ACachedRunChargesWhatAnUncachedRunCharges) {
  struct Case {
    size_t uSize;
    VxMemID memId;
  };
  const Case cases[] = {{1, VxMemID_Event},    {16, VxMemID_Event},      {17, VxMemID_Structure},
                        {100, VxMemID_Object}, {336, VxMemID_Structure}, {1000, VxMemID_Structure},
                        {1024, VxMemID_Event}, {1025, VxMemID_Event},    {5000, VxMemID_Structure},
                        {200, (VxMemID)(VxMemType_Media | VxMemID_Media)},
                        {48, (VxMemID)(VxMemType_Device | VxMemID_Processing)}};
  for (bool bCached : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (bCached ? "cached, " : "uncached, ") << c.uSize << " bytes, ID 0x"
                                      << std::hex << (VxUInt32)c.memId);
      const RunResult r = RunOfBlocks(bCached, c.uSize, c.memId);
      EXPECT_EQ(r.uUsed, r.uExpectedUsed);
      EXPECT_EQ(r.uPeak, r.uExpectedPeak);
      EXPECT_EQ(r.uAllocs, r.uExpectedAllocs);
      EXPECT_EQ(r.uFrees, r.uExpectedFrees);
      EXPECT_TRUE(r.bFilled);
    }
  }
}

// During a run the thread reads its own charges exactly, another thread sees them at most one
// refill late, and the thread's usage profile counts every block at once. Runs nest: an inner end
// leaves the outer run cached.
TEST(VxMemoryMgrDefaultHooks, ACachedRunsFiguresAreExactForItsThreadAndLateByARefillElsewhere) {
  VxMemSettings s = DefaultSettings(0);
  ScopedMemoryMgr mm(s);
  const VxMemID id = VxMemID_Event;
  VX::MemoryMgr::CategoryStats base;  // counts outlive a manager
  VX::MemoryMgr::GetCategoryStats(id, base);
  ASSERT_EQ(base.uUsed, 0u);
  std::vector<void*> blocks;
  size_t uCharged = 0;
  {
    VX::MemoryMgr::ThreadBlockCacheScope outer;
    VX::MemoryMgr::StartProfileThreadUsage();
    for (int i = 0; i < 100; ++i) {
      {
        VX::MemoryMgr::ThreadBlockCacheScope inner;
        blocks.push_back(VX::MemoryMgr::Malloc(id, 64));
      }
      ASSERT_NE(blocks.back(), nullptr);
      uCharged += vx_rpmalloc_usable_size(0, blocks.back());
      const VX::MemoryMgr::CategoryStats elsewhere = StatsSeenElsewhere(id);
      EXPECT_LE(elsewhere.uUsed, uCharged);
      EXPECT_GE(elsewhere.uAllocs - base.uAllocs + 16u, (VxUInt32)blocks.size());
      if (i % 10 == 0) {
        VX::MemoryMgr::CategoryStats mine;
        VX::MemoryMgr::GetCategoryStats(id, mine);
        EXPECT_EQ(mine.uUsed, uCharged);
        EXPECT_EQ(mine.uAllocs - base.uAllocs, (VxUInt32)blocks.size());
      }
    }
    // Blocks of one class come in address order within a refill.
    EXPECT_LT(blocks[1], blocks[2]);
    // Still cached after every inner end: the last blocks have not reached the shared rows.
    EXPECT_LT(StatsSeenElsewhere(id).uAllocs - base.uAllocs, 100u);
    VX::MemoryMgr::GlobalStats g;
    VX::MemoryMgr::GetGlobalStats(g);  // the thread's read passes them on
    EXPECT_EQ(StatsSeenElsewhere(id).uUsed, uCharged);
    EXPECT_EQ(StatsSeenElsewhere(id).uAllocs - base.uAllocs, 100u);
    for (size_t i = 0; i < 50; ++i) VX::MemoryMgr::Free(id, blocks[i]);
    EXPECT_EQ(VX::MemoryMgr::StopProfileThreadUsage(), (VxInt64)(uCharged / 2));
  }
  EXPECT_EQ(StatsSeenElsewhere(id).uUsed, uCharged / 2);
  EXPECT_EQ(StatsSeenElsewhere(id).uFrees - base.uFrees, 50u);
  for (size_t i = 50; i < blocks.size(); ++i) VX::MemoryMgr::Free(id, blocks[i]);
}

// Other hook sets are called for every block inside a run as outside it: their figures reach the
// shared rows at once.
TEST(VxMemoryMgrDefaultHooks, ARunOverTheCHeapHooksIsNotCached) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Crt);
  const VxUInt32 uAllocsBefore = StatsSeenElsewhere(VxMemID_Event).uAllocs;
  VX::MemoryMgr::ThreadBlockCacheScope run;
  void* p = VX::MemoryMgr::Malloc(VxMemID_Event, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(StatsSeenElsewhere(VxMemID_Event).uAllocs, uAllocsBefore + 1);
  VX::MemoryMgr::Free(VxMemID_Event, p);
  EXPECT_EQ(StatsSeenElsewhere(VxMemID_Event).uUsed, 0u);
}
