// Memory the engine's own allocators hold back (freed blocks, recycled slabs, expired scratch
// blocks, bytes not handed out yet) is closed to AddressSanitizer: a read through a stale pointer
// into it is reported, while the bytes of live neighbours stay readable. Built and registered only
// under AddressSanitizer, where the poisoning exists.
#include "memory/VxAsanPoison.h"

#if defined(VX_ASAN_POISONING)

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "memory/VxMemoryMgr.h"
#include "memory/VxSlabAllocator.h"
#include "memory/VxTempAlloc.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::ScopedMemoryMgr;

namespace {

namespace TA = VX::TempAlloc;

// What AddressSanitizer says about a read of freed or closed memory.
constexpr const char* kReport = "heap-use-after-free|use-after-poison";

// A read the compiler must keep; the sanitizer checks it.
char ReadByte(const void* in_p, ptrdiff_t in_iOffset = 0) {
  return static_cast<const volatile char*>(in_p)[in_iOffset];
}

// The memory manager over the span allocator (its default hooks), small blocks on thread heaps.
VxMemSettings SpanSettings() {
  VxMemSettings s;
  VX::MemoryMgr::GetDefaultSettings(s);
  s.uMaxThreadLocalHeapAllocSize = 2048;
  return s;
}

struct SpanCase {
  const char* pszWhat;
  size_t uSize;
  VxUInt32 uAlign;  // 0: Malloc
  bool bThreadHeap;
};

void* AllocSpanCase(const SpanCase& in_case) {
  if (in_case.bThreadHeap) VX::MemoryMgr::InitForThread();
  return in_case.uAlign ? VX::MemoryMgr::Malign(VxMemID_Object, in_case.uSize, in_case.uAlign)
                        : VX::MemoryMgr::Malloc(VxMemID_Object, in_case.uSize);
}

const SpanCase kSpanCases[] = {
    {"small, shared heap", 24, 0, false},
    {"small, thread heap", 40, 0, true},
    {"medium", 5000, 0, false},
    {"large (several spans)", 200000, 0, false},
    {"aligned inside a bigger block", 300, 256, true},
};

TA::InitSettings TempSettings() {
  TA::InitSettings s[TA::Type_NUM];
  TA::GetDefaultSettings(s);
  s[0].uMinimumBlockSize = 8192;
  return s[0];
}

class VxAsanPoisonDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(VxAsanPoisonDeathTest, ReadOfAFreedSpanBlockIsReported) {
  for (const SpanCase& c : kSpanCases) {
    SCOPED_TRACE(c.pszWhat);
    EXPECT_DEATH(
        {
          VxMemSettings s = SpanSettings();
          ScopedMemoryMgr mm(s);
          char* p = static_cast<char*>(AllocSpanCase(c));
          p[0] = 1;
          VX::MemoryMgr::Free(VxMemID_Object, p);
          ReadByte(p, (ptrdiff_t)(c.uSize / 2));
        },
        kReport);
  }
}

TEST_F(VxAsanPoisonDeathTest, ReadOfASpanBlockNotYetHandedOutIsReported) {
  EXPECT_DEATH(
      {
        VxMemSettings s = SpanSettings();
        ScopedMemoryMgr mm(s);
        VX::MemoryMgr::InitForThread();
        // A fresh thread heap: the block after the first one of its span is still the allocator's.
        char* p = static_cast<char*>(VX::MemoryMgr::Malloc(VxMemID_Object, 64));
        ReadByte(p, 64);
      },
      kReport);
}

TEST_F(VxAsanPoisonDeathTest, ReadOfAFreedOrUncarvedSlabByteIsReported) {
  struct Case {
    const char* pszWhat;
    bool bRetireAndFree;  // retire the slab with a block that does not fit, then free its last block
    ptrdiff_t iOffset;
  };
  const Case cases[] = {
      {"a freed block of a retired slab (freed memory until someone takes the slab again)", true, 50},
      {"below the newest block (blocks are carved downward: nothing is carved there yet)", false, -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszWhat);
    EXPECT_DEATH(
        {
          ScopedMemoryMgr mm;
          CVxSlabAllocator slab;
          slab.Init(1, 4096);
          char* p = static_cast<char*>(slab.Alloc(100, 8));
          p[0] = 1;
          if (c.bRetireAndFree) {
            slab.Alloc(slab.UsableSize(), 8);
            slab.Free(p);
          }
          ReadByte(p, c.iOffset);
        },
        kReport);
  }
}

TEST_F(VxAsanPoisonDeathTest, ReadOfAnExpiredTemporaryAllocationIsReported) {
  for (TA::Lifetime eLifetime : {TA::Lifetime_Current, TA::Lifetime_Double}) {
    SCOPED_TRACE(eLifetime);
    EXPECT_DEATH(
        {
          ScopedMemoryMgr mm;
          TA::InitSettings s = TempSettings();
          TA::Init(&s);
          char* p = static_cast<char*>(TA::Malloc(TA::Type_AudioRender, eLifetime, 200, "scratch"));
          p[0] = 1;
          TA::ReleaseBlocksForThread(TA::Type_AudioRender);
          for (int i = 0; i <= (int)eLifetime; ++i) TA::BeginTick(TA::Type_AudioRender);
          ReadByte(p, 100);
        },
        kReport);
  }
}

TEST_F(VxAsanPoisonDeathTest, ReadPastATemporaryBlocksNewestAllocationIsReported) {
  EXPECT_DEATH(
      {
        ScopedMemoryMgr mm;
        TA::InitSettings s = TempSettings();
        TA::Init(&s);
        char* p = static_cast<char*>(TA::Malloc(TA::Type_AudioRender, TA::Lifetime_Current, 64, "scratch"));
        ReadByte(p, -64);  // below its size word: not handed out
      },
      kReport);
}

// The other side: what is live stays readable, however odd the sizes and alignments of the
// neighbours that were freed or closed around it.

TEST(VxAsanPoison, LiveSpanBlocksBesideFreedOnesStayReadable) {
  VxMemSettings s = SpanSettings();
  ScopedMemoryMgr mm(s);
  VX::MemoryMgr::InitForThread();
  std::vector<char*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(static_cast<char*>(VX::MemoryMgr::Malloc(VxMemID_Object, 13)));
  for (size_t i = 0; i < blocks.size(); i += 2) VX::MemoryMgr::Free(VxMemID_Object, blocks[i]);
  int sum = 0;
  for (size_t i = 1; i < blocks.size(); i += 2) {
    for (size_t b = 0; b < 16; ++b) sum += ReadByte(blocks[i], (ptrdiff_t)b);
    VX::MemoryMgr::Free(VxMemID_Object, blocks[i]);
  }
  // A freed block comes back whole: every usable byte can be written again.
  char* p = static_cast<char*>(VX::MemoryMgr::Malloc(VxMemID_Object, 16));
  for (int b = 0; b < 16; ++b) p[b] = (char)b;
  VX::MemoryMgr::Free(VxMemID_Object, p);
  VX::MemoryMgr::TermForThread();
  (void)sum;
}

TEST(VxAsanPoison, LiveSlabBlocksOfOddSizesStayReadable) {
  ScopedMemoryMgr mm;
  CVxSlabAllocator slab;
  ASSERT_EQ(slab.Init(1, 4096), VX_Success);
  // Byte-aligned odd sizes: neighbours share shadow granules.
  std::vector<char*> blocks;
  for (size_t n : {13u, 5u, 7u, 1u, 21u, 3u}) {
    char* p = static_cast<char*>(slab.Alloc(n, 1));
    ASSERT_NE(p, nullptr);
    for (size_t b = 0; b < n; ++b) p[b] = (char)n;
    blocks.push_back(p);
  }
  const size_t sizes[] = {13, 5, 7, 1, 21, 3};
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t b = 0; b < sizes[i]; ++b) EXPECT_EQ(ReadByte(blocks[i], (ptrdiff_t)b), (char)sizes[i]);
  for (char* p : blocks) slab.Free(p);
  // A slab recycled whole hands out every byte again.
  slab.ReleaseActiveSlabForThread();
  char* pWhole = static_cast<char*>(slab.Alloc(slab.UsableSize() - 64, 1));
  ASSERT_NE(pWhole, nullptr);
  pWhole[0] = 1;
  pWhole[slab.UsableSize() - 65] = 1;
  slab.Free(pWhole);
}

TEST(VxAsanPoison, LiveTemporaryAllocationsOfOddSizesStayReadable) {
  ScopedMemoryMgr mm;
  TA::InitSettings s = TempSettings();
  s.bSentinels = false;  // allocations then sit right against each other
  ASSERT_EQ(TA::Init(&s), VX_Success);
  for (int tick = 0; tick < 3; ++tick) {
    std::vector<char*> blocks;
    for (size_t n : {5u, 3u, 9u, 1u, 17u}) {
      char* p = static_cast<char*>(TA::Malloc(TA::Type_AudioRender, TA::Lifetime_Current, n, "odd"));
      ASSERT_NE(p, nullptr);
      for (size_t b = 0; b < n; ++b) p[b] = (char)n;
      blocks.push_back(p);
    }
    const size_t sizes[] = {5, 3, 9, 1, 17};
    for (size_t i = 0; i < blocks.size(); ++i)
      for (size_t b = 0; b < sizes[i]; ++b) EXPECT_EQ(ReadByte(blocks[i], (ptrdiff_t)b), (char)sizes[i]);
    TA::ReleaseBlocksForThread(TA::Type_AudioRender);
    TA::BeginTick(TA::Type_AudioRender);
  }
  TA::Term();
}

#endif  // VX_ASAN_POISONING
