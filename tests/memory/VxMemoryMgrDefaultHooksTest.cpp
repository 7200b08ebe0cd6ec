// The default hook set over the span allocator: which heap serves which block. Built only when
// the default hooks use the span allocator.
#include "memory/VxMemoryMgr.h"


#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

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
