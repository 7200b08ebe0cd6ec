// Span allocator on one thread: configuration, size classes, fills, realloc, alignment, the
// memory limit, large and huge blocks, finalisation and bad input.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "memory/VxSpanAlloc.h"
#include "tests/memory/VxSpanAllocTestHooks.h"

namespace {

constexpr int kInst = 1;  // instance 0 belongs to the memory manager; tests use it only for the limit
constexpr size_t kHeader = 128;

size_t SystemPage() { return (size_t)sysconf(_SC_PAGESIZE); }

// Configures an instance with the counting hooks and finalises it at the end of the test.
class VxSpanAlloc : public ::testing::Test {
 protected:
  void Configure(size_t in_spanSize = 0, size_t in_pageSize = 0, VxUInt64 in_limit = 0, int in_instance = kInst) {
    m_instance = in_instance;
    vxtest::Hooks().Reset(in_pageSize ? in_pageSize : SystemPage());
    m_baseReserved = vx_rpmalloc_total_reserved_size();
    vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
    cfg.span_size = in_spanSize;
    cfg.page_size = in_pageSize;
    cfg.memory_limit = in_limit;
    ASSERT_EQ(0, vx_rpmalloc_initialize_config(m_instance, &cfg));
    m_heap = vx_rpmalloc_heap_acquire(m_instance);
    ASSERT_NE(nullptr, m_heap);
  }
  void TearDown() override {
    if (m_heap) vx_rpmalloc_heap_release(m_instance, m_heap);
    vx_rpmalloc_finalize(m_instance);
    if (m_instance == 0) {
      vx_rpmalloc_config_t cfg{};
      vx_rpmalloc_initialize_config(0, &cfg);  // clears the overall limit for later tests
      vx_rpmalloc_finalize(0);
    }
  }
  void* Alloc(size_t in_size) { return vx_rpmalloc_heap_alloc(m_instance, m_heap, in_size); }
  void Free(void* in_p) { vx_rpmalloc_heap_free(m_instance, m_heap, in_p); }
  size_t Usable(void* in_p) { return vx_rpmalloc_usable_size(m_instance, in_p); }

  int m_instance = kInst;
  vx_rpmalloc_heap_t* m_heap = nullptr;
  size_t m_baseReserved = 0;
};

// Reference block size for a small or medium request, from the class rules: 16-byte steps up to
// 1024, then 512-byte steps, a medium class taking over every smaller medium class that fits as
// many blocks in a span.
size_t ReferenceBlockSize(size_t in_size, size_t in_span) {
  if (in_size <= 1024) return in_size ? (in_size + 15) / 16 * 16 : 16;
  size_t limit = (in_span - kHeader) / 2;
  if (limit > 32256) limit = 32256;
  size_t top = 1024;
  while (top + 512 <= limit) top += 512;
  size_t block = 1024 + (in_size - 1024 + 511) / 512 * 512;
  const size_t count = (in_span - kHeader) / block;
  while (block + 512 <= top && (in_span - kHeader) / (block + 512) == count) block += 512;
  return block;
}

TEST_F(VxSpanAlloc, SizeBoundariesGiveClassUsableSizes) {
  Configure();
  const size_t span = 65536;
  const size_t page = SystemPage();
  struct Case {
    size_t size;
    size_t usable;
  } cases[] = {
      {0, 16},        {1, 16},        {16, 16},       {17, 32},      {1008, 1008},   {1024, 1024},
      {1025, 1536},   {1536, 1536},   {1537, 2048},   {16000, 21504}, {21504, 21504}, {21505, 32256},
      {32256, 32256},                                                 // largest medium
      {32257, span - kHeader},                                        // smallest large: one span
      {span - kHeader, span - kHeader},
      {span - kHeader + 1, 2 * span - kHeader},
      {32 * span - kHeader, 32 * span - kHeader},                     // largest large
      {32 * span - kHeader + 1, (32 * span + 1 + page - 1) / page * page - kHeader},  // huge
  };
  for (const Case& c : cases) {
    if (c.size <= 32256) {
      ASSERT_EQ(c.usable, ReferenceBlockSize(c.size, span)) << c.size;
    }
    void* p = Alloc(c.size);
    ASSERT_NE(nullptr, p) << c.size;
    EXPECT_EQ(c.usable, Usable(p)) << "size " << c.size;
    EXPECT_EQ(0u, (uintptr_t)p % 16) << c.size;
    Free(p);
  }
  // Every medium size agrees with the reference, class sharing included.
  for (size_t size = 1025; size <= 32256; size += 97) {
    void* p = Alloc(size);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ReferenceBlockSize(size, span), Usable(p)) << size;
    Free(p);
  }
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
}

TEST_F(VxSpanAlloc, SmallSpansCapTheMediumLimitAtTheirLargestClass) {
  Configure(16384);
  // (16384 - 128) / 2 = 8128, so the largest medium class is 7680; above it blocks are large.
  void* p = Alloc(7680);
  EXPECT_EQ(7680u, Usable(p));
  void* q = Alloc(7681);
  EXPECT_EQ(16384u - kHeader, Usable(q));
  void* r = Alloc(7000);
  EXPECT_EQ(ReferenceBlockSize(7000, 16384), Usable(r));
  Free(p);
  Free(q);
  Free(r);
}

TEST_F(VxSpanAlloc, ConfigurationValuesWrittenBack) {
  struct Case {
    size_t requested;
    size_t used;
  } cases[] = {{0, 65536}, {1000, 4096}, {100000, 131072}, {1u << 20, 262144}, {65536, 65536}};
  for (const Case& c : cases) {
    vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
    cfg.span_size = c.requested;
    ASSERT_EQ(0, vx_rpmalloc_initialize_config(kInst, &cfg));
    const vx_rpmalloc_config_t* used = vx_rpmalloc_config(kInst);
    EXPECT_EQ(c.used, used->span_size) << c.requested;
    EXPECT_EQ(SystemPage(), used->page_size);
    EXPECT_EQ(32u, used->span_map_count);
    vx_rpmalloc_finalize(kInst);
  }
  vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
  cfg.page_size = 3000;  // rounded down to a power of two
  ASSERT_EQ(0, vx_rpmalloc_initialize_config(kInst, &cfg));
  EXPECT_EQ(2048u, vx_rpmalloc_config(kInst)->page_size);
  vx_rpmalloc_finalize(kInst);
}

TEST_F(VxSpanAlloc, ConfiguredSixteenKiBPagesShapeEveryMapping) {
  const size_t page = 16384;
  Configure(0, page);
  std::vector<void*> blocks;
  for (size_t size : {size_t(24), size_t(3000), size_t(70000), size_t(3 * 1024 * 1024), size_t(5 * 1024 * 1024 + 7)})
    blocks.push_back(Alloc(size));
  for (void* p : blocks) ASSERT_NE(nullptr, p);
  // Huge blocks take whole configured pages.
  const size_t huge = 5 * 1024 * 1024 + 7;
  EXPECT_EQ((huge + kHeader + page - 1) / page * page - kHeader, Usable(blocks.back()));
  // The small block's lazily linked free list stops at a 16 KiB page, not a system page: the
  // 24-byte class (32-byte blocks) links (16384 - 128) / 32 blocks first, all within one page.
  for (void* p : blocks) Free(p);
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
  vx_rpmalloc_thread_statistics_t stats;
  vx_rpmalloc_thread_statistics(kInst, &stats);  // no thread heap: zeroed
  EXPECT_EQ(0u, stats.sizecache);
}

TEST_F(VxSpanAlloc, FreshBlocksReadCDAndFreedBlocksReadDD) {
  Configure();
  for (size_t size : {size_t(40), size_t(3000), size_t(100000), size_t(3u << 20)}) {
    unsigned char* p = (unsigned char*)Alloc(size);
    ASSERT_NE(nullptr, p);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(0xCD, p[i]) << size << " at " << i;
    const size_t usable = Usable(p);
    if (size > 3000) {
      Free(p);
      continue;  // large and huge memory may go back to the system
    }
    Free(p);
    // The first word holds the free-list link; the rest of the block reads 0xDD.
    for (size_t i = sizeof(void*); i < usable; ++i) ASSERT_EQ(0xDD, p[i]) << size << " at " << i;
  }
  unsigned char* z = (unsigned char*)vx_rpmalloc_heap_calloc(kInst, m_heap, 10, 30);
  ASSERT_NE(nullptr, z);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(0, z[i]);
  Free(z);
}

TEST_F(VxSpanAlloc, ReallocKeepsFittingBlocksAndGrowsByAtLeastThreeEighths) {
  Configure();
  unsigned char* p = (unsigned char*)Alloc(1000);
  ASSERT_EQ(1008u, Usable(p));
  for (int i = 0; i < 1000; ++i) p[i] = (unsigned char)i;
  EXPECT_EQ(p, vx_rpmalloc_heap_realloc(kInst, m_heap, p, 1008, 0));  // fits: same block
  EXPECT_EQ(nullptr, vx_rpmalloc_heap_realloc(kInst, m_heap, p, 1100, VX_RPMALLOC_GROW_OR_FAIL));
  unsigned char* q = (unsigned char*)vx_rpmalloc_heap_realloc(kInst, m_heap, p, 1100, 0);
  ASSERT_NE(nullptr, q);
  // 1008 + 1008/4 + 1008/8 = 1386 bytes requested, served by the 1536-byte class.
  EXPECT_EQ(1536u, Usable(q));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ((unsigned char)i, q[i]);
  // A large block shrinking to no less than half stays in place; growing past its spans moves.
  unsigned char* l = (unsigned char*)vx_rpmalloc_heap_realloc(kInst, m_heap, q, 200000, 0);
  ASSERT_NE(nullptr, l);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ((unsigned char)i, l[i]);
  EXPECT_EQ(l, vx_rpmalloc_heap_realloc(kInst, m_heap, l, 150000, 0));
  unsigned char* m = (unsigned char*)vx_rpmalloc_heap_realloc(kInst, m_heap, l, 900000, 0);
  ASSERT_NE(nullptr, m);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ((unsigned char)i, m[i]);
  Free(m);
  // A null address allocates.
  void* n = vx_rpmalloc_heap_realloc(kInst, m_heap, nullptr, 64, 0);
  EXPECT_EQ(64u, Usable(n));
  Free(n);
}

TEST_F(VxSpanAlloc, AlignedBlocksAndRefusedAlignments) {
  Configure();
  void* p = vx_rpmalloc_heap_aligned_alloc(kInst, m_heap, 64, 100);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, (uintptr_t)p % 128);
  EXPECT_EQ(128u, Usable(p));  // the 128-byte class, naturally aligned
  Free(p);
  const size_t page = SystemPage();
  for (size_t alignment : {size_t(16), size_t(32), size_t(256), size_t(1024), page, 2 * page, size_t(32768)}) {
    for (size_t size : {size_t(1), size_t(200), size_t(5000), size_t(100000)}) {
      unsigned char* a = (unsigned char*)vx_rpmalloc_heap_aligned_alloc(kInst, m_heap, alignment, size);
      ASSERT_NE(nullptr, a) << alignment << " " << size;
      EXPECT_EQ(0u, (uintptr_t)a % alignment) << alignment << " " << size;
      EXPECT_GE(Usable(a), size);
      EXPECT_EQ(m_heap, vx_rpmalloc_get_heap_for_ptr(kInst, a));
      std::memset(a, 0x5A, size);
      // Growing keeps the alignment and the contents.
      unsigned char* b = (unsigned char*)vx_rpmalloc_heap_aligned_realloc(kInst, m_heap, a, alignment, size * 3, 0);
      ASSERT_NE(nullptr, b);
      EXPECT_EQ(0u, (uintptr_t)b % alignment);
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(0x5A, b[i]);
      Free(b);
    }
  }
  // Not a power of two, or not below the span size: null, and nothing is reported.
  for (size_t alignment : {size_t(3), size_t(48), size_t(3000), size_t(65536), size_t(1u << 20)}) {
    errno = 0;
    EXPECT_EQ(nullptr, vx_rpmalloc_heap_aligned_alloc(kInst, m_heap, alignment, 64)) << alignment;
    EXPECT_EQ(EINVAL, errno);
  }
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
}

TEST_F(VxSpanAlloc, MemoryLimitRefusesMappingsAndReportsOnce) {
  const VxUInt64 limit = 8u << 20;
  Configure(0, 0, limit, 0);
  const size_t hugeSize = 5u << 20;
  void* big = Alloc(hugeSize);
  ASSERT_NE(nullptr, big);
  EXPECT_EQ(nullptr, Alloc(hugeSize));  // would pass the limit: refused before mapping
  EXPECT_LE(vx_rpmalloc_total_reserved_size(), limit);
  // A smaller mapping still fits.
  void* small = Alloc(64);
  EXPECT_NE(nullptr, small);
  EXPECT_EQ(nullptr, Alloc(hugeSize));
  EXPECT_EQ(nullptr, vx_rpmalloc_heap_aligned_alloc(0, m_heap, 8192, hugeSize));
  ASSERT_EQ(1u, vxtest::Hooks().ErrorCount());
  EXPECT_NE(std::string::npos, vxtest::Hooks().errors[0].find("Memory limit"));
  Free(small);
  Free(big);
  // Once the huge block is back, the same request succeeds.
  void* again = Alloc(hugeSize);
  EXPECT_NE(nullptr, again);
  Free(again);
}

TEST_F(VxSpanAlloc, LargeSpansAreCachedAndHugeOnesUnmapped) {
  Configure();
  void* warm = Alloc(64);  // maps the first run of spans
  const size_t mapsBefore = vxtest::Hooks().maps;
  void* large = Alloc(200000);
  ASSERT_NE(nullptr, large);
  Free(large);
  void* again = Alloc(200000);  // from the heap's reserve or cache, no new mapping
  EXPECT_EQ(mapsBefore, vxtest::Hooks().maps.load());
  Free(again);
  const size_t released = vxtest::Hooks().bytesReleased;
  void* huge = Alloc(4u << 20);
  ASSERT_NE(nullptr, huge);
  const size_t reserved = vx_rpmalloc_total_reserved_size();
  Free(huge);
  EXPECT_GT(vxtest::Hooks().bytesReleased.load(), released + (4u << 20));
  EXPECT_LT(vx_rpmalloc_total_reserved_size(), reserved);
  Free(warm);
}

TEST_F(VxSpanAlloc, FinaliseGivesBackEverythingUnlessBlocksRemain) {
  Configure();
  std::vector<void*> blocks;
  for (size_t i = 0; i < 2000; ++i) blocks.push_back(Alloc((i * 37) % 40000 + 1));
  for (void* p : blocks) Free(p);
  vx_rpmalloc_heap_release(kInst, m_heap);
  m_heap = nullptr;
  vx_rpmalloc_finalize(kInst);
  EXPECT_EQ(m_baseReserved, vx_rpmalloc_total_reserved_size());
  EXPECT_EQ(vxtest::Hooks().bytesMapped.load(), vxtest::Hooks().bytesReleased.load());

  // With a block still held, its heap and mapping stay.
  Configure();
  void* kept = Alloc(100);
  ASSERT_NE(nullptr, kept);
  vx_rpmalloc_heap_release(kInst, m_heap);
  m_heap = nullptr;
  vx_rpmalloc_finalize(kInst);
  EXPECT_GT(vx_rpmalloc_total_reserved_size(), m_baseReserved);
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
}

TEST_F(VxSpanAlloc, FreeAllReturnsEveryBlock) {
  Configure();
  for (size_t i = 0; i < 500; ++i) Alloc((i * 131) % 70000 + 1);
  Alloc(3u << 20);
  vx_rpmalloc_heap_free_all(kInst, m_heap);
  vx_rpmalloc_heap_release(kInst, m_heap);
  m_heap = nullptr;
  vx_rpmalloc_finalize(kInst);
  EXPECT_EQ(m_baseReserved, vx_rpmalloc_total_reserved_size());
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
}

TEST_F(VxSpanAlloc, ThreadHeapCallsAndBadInput) {
  Configure();
  EXPECT_FALSE(vx_rpmalloc_is_thread_initialized(kInst));
  void* p = vx_rpmalloc(kInst, 200);  // sets up the thread heap on first use
  ASSERT_NE(nullptr, p);
  EXPECT_TRUE(vx_rpmalloc_is_thread_initialized(kInst));
  EXPECT_EQ(vx_rpmalloc_heap_get_current(kInst), vx_rpmalloc_get_heap_for_ptr(kInst, p));
  p = vx_rprealloc(kInst, p, 5000);
  EXPECT_GE(vx_rpmalloc_usable_size(kInst, p), 5000u);
  vx_rpfree(kInst, p);
  void* out = (void*)1;
  EXPECT_EQ(0, vx_rpposix_memalign(kInst, &out, 256, 10));
  EXPECT_EQ(0u, (uintptr_t)out % 256);
  vx_rpfree(kInst, out);
  EXPECT_EQ(22, vx_rpposix_memalign(kInst, nullptr, 256, 10));
  EXPECT_EQ(12, vx_rpposix_memalign(kInst, &out, 48, 10));
  EXPECT_EQ(nullptr, vx_rpcalloc(kInst, SIZE_MAX / 2, 4));  // count x size overflows
  EXPECT_EQ(nullptr, vx_rpmalloc(7, 10));
  EXPECT_EQ(-1, vx_rpmalloc_initialize_config(-1, nullptr));
  EXPECT_EQ(nullptr, vx_rpmalloc_heap_alloc(kInst, nullptr, 10));
  EXPECT_EQ(0u, vx_rpmalloc_usable_size(kInst, nullptr));
  EXPECT_EQ(nullptr, vx_rpmalloc_get_heap_for_ptr(kInst, nullptr));
  vx_rpfree(kInst, nullptr);
  vx_rpmalloc_heap_release(kInst, nullptr);
  vx_rpmalloc_thread_finalize(kInst, 1);
  EXPECT_FALSE(vx_rpmalloc_is_thread_initialized(kInst));
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
}

}  // namespace
