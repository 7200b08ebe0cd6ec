// Span allocator on one thread: configuration, size classes, fills, realloc, alignment, the
// memory limit, large and huge blocks, finalisation and bad input.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include "memory/VxAsanPoison.h"
#include "memory/VxSpanAlloc.h"
#include "tests/memory/VxSpanAllocTestHooks.h"

namespace {

constexpr int kInst = 1;  // instance 0 belongs to the memory manager; tests use it only for the limit
constexpr size_t kHeader = 128;

size_t SystemPage() { return (size_t)sysconf(_SC_PAGESIZE); }

// Configures an instance with the counting hooks and finalises it at the end of the test.
class VxSpanAlloc : public ::testing::Test {
 protected:
  void Configure(size_t in_spanSize = 0, size_t in_pageSize = 0, VxUInt64 in_limit = 0, int in_instance = kInst,
                 size_t in_spanMapCount = 0, size_t in_hugeCacheLimit = 0) {
    m_instance = in_instance;
    vxtest::Hooks().Reset(in_pageSize ? in_pageSize : SystemPage());
    m_baseReserved = vx_rpmalloc_total_reserved_size();
    vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
    cfg.span_size = in_spanSize;
    cfg.page_size = in_pageSize;
    cfg.memory_limit = in_limit;
    cfg.span_map_count = in_spanMapCount;
    cfg.huge_cache_limit = in_hugeCacheLimit;
    ASSERT_EQ(0, vx_rpmalloc_initialize_config(m_instance, &cfg));
    m_heap = vx_rpmalloc_heap_acquire(m_instance);
    ASSERT_NE(nullptr, m_heap);
  }
  void TearDown() override {
    if (m_heap) vx_rpmalloc_heap_release(m_instance, m_heap);
    vx_rpmalloc_finalize(m_instance);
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

// A batch of small blocks: as many distinct blocks as asked (over several spans for the largest
// class), each of the class's usable size, 0xCD over the requested bytes whether or not it follows
// the one before (a block freed in between breaks the run), each freed alone; sizes outside the
// small classes get none.
TEST_F(VxSpanAlloc, ABatchOfSmallBlocksIsThatManyFilledBlocksOfOneClass) {
  Configure();
  for (size_t size : {1u, 16u, 100u, 112u, 1024u}) {
    SCOPED_TRACE(size);
    // A hole in the class's free list, so that the batch is not one run.
    void* a = Alloc(size);
    void* b = Alloc(size);
    Free(a);
    std::vector<void*> blocks(100, nullptr);
    size_t usable = 0;
    ASSERT_EQ(100u, vx_rpmalloc_heap_alloc_small_batch(m_instance, m_heap, size, blocks.size(), blocks.data(), &usable));
    EXPECT_EQ(ReferenceBlockSize(size, 65536), usable);
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
    bool bRuns = false;
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(usable, Usable(blocks[i]));
      const unsigned char* p = static_cast<const unsigned char*>(blocks[i]);
      EXPECT_TRUE(std::all_of(p, p + size, [](unsigned char c) { return c == 0xCD; })) << "block " << i;
      bRuns = bRuns || (i > 0 && p == static_cast<const unsigned char*>(blocks[i - 1]) + usable);
    }
    EXPECT_TRUE(bRuns);
    for (void* p : blocks) Free(p);
    Free(b);
  }
  void* none[4] = {};
  size_t usable = 7;
  EXPECT_EQ(0u, vx_rpmalloc_heap_alloc_small_batch(m_instance, m_heap, 0, 4, none, &usable));
  EXPECT_EQ(0u, vx_rpmalloc_heap_alloc_small_batch(m_instance, m_heap, 1025, 4, none, &usable));
  EXPECT_EQ(nullptr, none[0]);
  EXPECT_EQ(7u, usable);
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

// Two set-ups route spare spans through the instance-wide reserve: pages larger than a span (a
// 4 MiB page is one mapping of 64 spans, of which a heap may keep only 32) and more spans mapped
// at once than a heap may reserve. Heap records then come in page-sized blocks: a 4 MiB page
// holds (4 MiB - 96) / 12576 = 333 records, so 256 heaps are made at once instead of 16.
TEST_F(VxSpanAlloc, SpareSpansGoThroughTheInstanceReserve) {
  const size_t span = 65536;
  const size_t heapRecord = (12568 + 15) / 16 * 16;
  struct Case {
    size_t pageSize;      // configured; 0 = the system page
    size_t mapCount;      // requested spans per mapping
    size_t spansPerMap;   // expected spans per mapping
    size_t heapsPerBlock; // heap records made at once
    size_t blockBytes;    // bytes of one heap-record block
  } cases[] = {
      {4u << 20, 0, 64, 256, 4u << 20},
      {0, 64, 64, 16, (16 * heapRecord + 96 + span - 1) / span * span},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageSize);
    Configure(0, c.pageSize, 0, kInst, c.mapCount);
    const vx_rpmalloc_config_t* used = vx_rpmalloc_config(kInst);
    EXPECT_EQ(c.spansPerMap, used->span_map_count);
    vxtest::SpanHookCounters& h = vxtest::Hooks();
    // Every mapping of at least a span is padded by one span so that it can start on a boundary.
    const size_t blockMap = c.blockBytes + span;
    const size_t runMap = c.spansPerMap * span + span;
    EXPECT_EQ(1u, h.maps.load());  // the fixture's heap brought its block
    std::vector<vx_rpmalloc_heap_t*> heaps{m_heap};
    for (size_t i = 1; i < c.heapsPerBlock; ++i) heaps.push_back(vx_rpmalloc_heap_acquire(kInst));
    EXPECT_EQ(1u, h.maps.load()) << "the rest of the block's heaps wait as orphans";
    // The heap records of one block follow each other.
    std::vector<uintptr_t> addresses;
    for (vx_rpmalloc_heap_t* heap : heaps) addresses.push_back((uintptr_t)heap);
    std::sort(addresses.begin(), addresses.end());
    for (size_t i = 1; i < addresses.size(); ++i) ASSERT_EQ(heapRecord, addresses[i] - addresses[i - 1]) << i;
    heaps.push_back(vx_rpmalloc_heap_acquire(kInst));
    EXPECT_EQ(2u, h.maps.load()) << "a full block makes the next heap map a new one";
    size_t blockMaps = 2;
    // Blocks from heaps that bring no reserve: the first maps a run, keeps one span and a heap
    // reserve of 32, and leaves the rest to the instance; the second lives on that rest; the third
    // maps again.
    const size_t firstRest = c.spansPerMap - 1 - 32;
    ASSERT_GT(firstRest, 0u);
    size_t runMaps = 0;
    std::vector<std::pair<vx_rpmalloc_heap_t*, void*>> blocks;
    const size_t expectedRuns[] = {1, 1, 2};
    for (size_t i = 0; i < 3; ++i) {
      vx_rpmalloc_heap_t* heap = heaps[1 + i];
      void* p = vx_rpmalloc_heap_alloc(kInst, heap, 64);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(heap, vx_rpmalloc_get_heap_for_ptr(kInst, p));
      blocks.emplace_back(heap, p);
      runMaps = h.maps.load() - blockMaps;
      EXPECT_EQ(expectedRuns[i], runMaps) << "heap " << i;
    }
    // Huge blocks take whole configured pages.
    const size_t pageBytes = c.pageSize ? c.pageSize : SystemPage();
    const size_t hugeSize = 3u << 20;
    void* huge = Alloc(hugeSize);
    ASSERT_NE(nullptr, huge);
    EXPECT_EQ((hugeSize + kHeader + pageBytes - 1) / pageBytes * pageBytes - kHeader, Usable(huge));
    const size_t hugeMap = (hugeSize + kHeader + pageBytes - 1) / pageBytes * pageBytes + span;
    EXPECT_EQ(blockMaps * blockMap + runMaps * runMap + hugeMap, h.bytesMapped.load());
    Free(huge);
    for (auto& b : blocks) vx_rpmalloc_heap_free(kInst, b.first, b.second);
    for (vx_rpmalloc_heap_t* heap : heaps)
      if (heap != m_heap) vx_rpmalloc_heap_release(kInst, heap);
    vx_rpmalloc_heap_release(kInst, m_heap);
    m_heap = nullptr;
    vx_rpmalloc_finalize(kInst);
    EXPECT_EQ(m_baseReserved, vx_rpmalloc_total_reserved_size());
    EXPECT_EQ(h.bytesMapped.load(), h.bytesReleased.load());
    EXPECT_EQ(0u, h.ErrorCount());
  }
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
    // The first word holds the free-list link; the rest of the block reads 0xDD. (Under the
    // address sanitizer the freed block is closed: the test opens it for the look.)
    VX::Asan::Unpoison(p, usable);
    for (size_t i = sizeof(void*); i < usable; ++i) ASSERT_EQ(0xDD, p[i]) << size << " at " << i;
    VX::Asan::Poison(p, usable);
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
  // Relative to what earlier tests left mapped (a finalised instance keeps heaps that hold blocks).
  const VxUInt64 limit = vx_rpmalloc_total_reserved_size() + (8u << 20);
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
  // The limit goes with instance 0's configuration: once it is finalised, the other instance
  // is not held to it.
  vx_rpmalloc_heap_release(0, m_heap);
  m_heap = nullptr;
  vx_rpmalloc_finalize(0);
  vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
  ASSERT_EQ(0, vx_rpmalloc_initialize_config(kInst, &cfg));
  vx_rpmalloc_heap_t* other = vx_rpmalloc_heap_acquire(kInst);
  void* big1 = vx_rpmalloc_heap_alloc(kInst, other, hugeSize);
  void* big2 = vx_rpmalloc_heap_alloc(kInst, other, hugeSize);
  EXPECT_NE(nullptr, big1);
  EXPECT_NE(nullptr, big2);
  vx_rpmalloc_heap_free(kInst, other, big1);
  vx_rpmalloc_heap_free(kInst, other, big2);
  vx_rpmalloc_heap_release(kInst, other);
  vx_rpmalloc_finalize(kInst);
}

// The two instances have their own heaps and locks but one limit: instance 0's, counting what
// both have mapped.
TEST_F(VxSpanAlloc, BothInstancesCountAgainstInstanceZerosLimit) {
  // Relative to what earlier tests left mapped (a finalised instance keeps heaps that hold blocks).
  const VxUInt64 limit = vx_rpmalloc_total_reserved_size() + (8u << 20);
  Configure(0, 0, limit, 0);
  vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
  cfg.memory_limit = 1u << 30;  // only instance 0's limit counts
  ASSERT_EQ(0, vx_rpmalloc_initialize_config(1, &cfg));
  vx_rpmalloc_heap_t* other = vx_rpmalloc_heap_acquire(1);
  ASSERT_NE(nullptr, other);
  EXPECT_NE(other, m_heap);
  const size_t hugeSize = 5u << 20;
  void* theirs = vx_rpmalloc_heap_alloc(1, other, hugeSize);
  ASSERT_NE(nullptr, theirs);
  EXPECT_EQ(other, vx_rpmalloc_get_heap_for_ptr(1, theirs));
  EXPECT_EQ(nullptr, Alloc(hugeSize)) << "instance 1's mapping must count against the limit";
  EXPECT_EQ(nullptr, vx_rpmalloc_heap_alloc(1, other, hugeSize));
  EXPECT_LE(vx_rpmalloc_total_reserved_size(), limit);
  // Each instance reports its first refusal once.
  EXPECT_EQ(2u, vxtest::Hooks().ErrorCount());
  EXPECT_EQ(nullptr, Alloc(hugeSize));
  EXPECT_EQ(2u, vxtest::Hooks().ErrorCount());
  vx_rpmalloc_heap_free(1, other, theirs);
  void* ours = Alloc(hugeSize);
  EXPECT_NE(nullptr, ours);
  Free(ours);
  vx_rpmalloc_heap_release(1, other);
  vx_rpmalloc_finalize(1);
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

// The pages a huge block of in_size bytes maps (its header included), in bytes.
size_t HugeMapping(size_t in_size) {
  const size_t page = SystemPage();
  return (in_size + kHeader + page - 1) / page * page;
}

// Freed huge blocks kept mapped serve the next huge block of about their size: the same pages, no
// mapping, the ordinary fill; a block much larger or smaller maps its own. The kept bytes and
// spans stay within the cache's limits, oldest out first, and go back to the system when
// released and at finalisation.
TEST_F(VxSpanAlloc, FreedHugeBlocksServeTheNextOfAboutTheirSizeWithinTheCachesLimits) {
  const size_t limit = 12u << 20;
  Configure(0, 0, 0, kInst, 0, limit);
  vxtest::SpanHookCounters& h = vxtest::Hooks();
  const size_t base = vx_rpmalloc_total_reserved_size();
  const size_t size = 4u << 20;
  char* p = static_cast<char*>(Alloc(size));
  ASSERT_NE(nullptr, p);
  const size_t maps = h.maps, released = h.bytesReleased, reserved = vx_rpmalloc_total_reserved_size();
  std::memset(p, 0x11, size);
  Free(p);
  EXPECT_EQ(HugeMapping(size), vx_rpmalloc_huge_cache_size(kInst));
  EXPECT_EQ(released, h.bytesReleased.load()) << "a kept block is not unmapped";
  EXPECT_EQ(reserved, vx_rpmalloc_total_reserved_size()) << "kept pages still count as mapped";

  // The same size, and one a tenth smaller: the kept span, filled as new.
  for (size_t ask : {size, size - size / 10}) {
    SCOPED_TRACE(ask);
    char* q = static_cast<char*>(Alloc(ask));
    ASSERT_EQ(p, q);
    EXPECT_EQ(maps, h.maps.load());
    EXPECT_EQ(0u, vx_rpmalloc_huge_cache_size(kInst));
    EXPECT_EQ(HugeMapping(size) - kHeader, Usable(q));
    EXPECT_EQ(0xCD, (unsigned char)q[0]);
    EXPECT_EQ(0xCD, (unsigned char)q[ask - 1]);
    Free(q);
  }
  // Much smaller or larger than the kept span: a mapping of its own, and the kept span stays.
  for (size_t ask : {size / 2 + 1, size + size / 4}) {
    SCOPED_TRACE(ask);
    void* q = Alloc(ask);
    ASSERT_NE(nullptr, q);
    EXPECT_NE(static_cast<void*>(p), q);
    EXPECT_EQ(HugeMapping(ask) - kHeader, Usable(q));
    Free(q);
  }
  // Every freed span kept so far fits in 12 MiB; the oldest went first when it did not.
  EXPECT_LE(vx_rpmalloc_huge_cache_size(kInst), limit);
  EXPECT_EQ(HugeMapping(size) + HugeMapping(size / 2 + 1) + HugeMapping(size + size / 4),
            vx_rpmalloc_huge_cache_size(kInst));

  // More blocks than slots: four stay, the oldest are unmapped.
  vx_rpmalloc_release_huge_cache(kInst);
  EXPECT_EQ(0u, vx_rpmalloc_huge_cache_size(kInst));
  EXPECT_EQ(base, vx_rpmalloc_total_reserved_size());
  const size_t two = (2u << 20) + 4096;
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(Alloc(two));
  for (void* b : blocks) Free(b);
  EXPECT_EQ(4 * HugeMapping(two), vx_rpmalloc_huge_cache_size(kInst));
  // A block larger than the whole limit is never kept.
  const size_t releasedBefore = h.bytesReleased;
  void* big = Alloc(limit + 1);
  ASSERT_NE(nullptr, big);
  Free(big);
  EXPECT_EQ(4 * HugeMapping(two), vx_rpmalloc_huge_cache_size(kInst));
  EXPECT_GE(h.bytesReleased.load(), releasedBefore + HugeMapping(limit + 1));
  // One that fits pushes out as many of the oldest as it needs.
  void* nine = Alloc(9u << 20);
  Free(nine);
  EXPECT_EQ(HugeMapping(two) + HugeMapping(9u << 20), vx_rpmalloc_huge_cache_size(kInst));

  // Finalisation gives the kept spans back.
  vx_rpmalloc_heap_release(m_instance, m_heap);
  m_heap = nullptr;
  vx_rpmalloc_finalize(m_instance);
  EXPECT_EQ(0u, vx_rpmalloc_huge_cache_size(kInst));
  EXPECT_EQ(m_baseReserved, vx_rpmalloc_total_reserved_size());
  EXPECT_EQ(h.bytesMapped.load(), h.bytesReleased.load());
}

// Kept huge spans count as mapped, and give way to a mapping the memory limit would refuse.
TEST_F(VxSpanAlloc, KeptHugeSpansGoBeforeTheMemoryLimitRefusesAMapping) {
  const VxUInt64 limit = vx_rpmalloc_total_reserved_size() + (16u << 20);
  Configure(0, 0, limit, 0, 0, 16u << 20);
  const size_t room = (size_t)(limit - vx_rpmalloc_total_reserved_size());
  // Each fits the room alone, not both; the second is too large to take the first's span.
  const size_t first = room * 9 / 20, second = first + first / 4 + (1u << 20);
  void* p = Alloc(first);
  ASSERT_NE(nullptr, p);
  Free(p);
  ASSERT_EQ(HugeMapping(first), vx_rpmalloc_huge_cache_size(0));
  void* q = Alloc(second);
  EXPECT_NE(nullptr, q);
  EXPECT_EQ(0u, vx_rpmalloc_huge_cache_size(0));
  EXPECT_LE(vx_rpmalloc_total_reserved_size(), limit);
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount()) << "no refusal was needed";
  Free(q);
  EXPECT_EQ(nullptr, Alloc(room + 1));  // beyond the limit even with nothing kept
  EXPECT_EQ(1u, vxtest::Hooks().ErrorCount());
  EXPECT_EQ(0u, vx_rpmalloc_huge_cache_size(0));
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

}

// A block of half a page or more makes its span's whole free list at once: the first allocation
// hands the rest of the span to the heap's class free list and files the span as full. When that
// block is then freed from outside the heap (here: after the heap was released as an orphan, so
// the free is deferred), the span is still filed as full at finalisation while the class list
// holds every other block. Finalisation must take it off the full list before giving the blocks
// back, or the heap still counts a full span, is taken for busy, and stays mapped for ever.
TEST_F(VxSpanAlloc, FinaliseTakesAFullSpanWithAClassFreeListOffTheFullList) {
  Configure();
  vx_rpmalloc_heap_t* pOwner = vx_rpmalloc_heap_acquire_current(kInst);
  ASSERT_NE(nullptr, pOwner);
  void* p = vx_rpmalloc_heap_alloc(kInst, pOwner, SystemPage());
  ASSERT_NE(nullptr, p);
  vx_rpmalloc_heap_t* pNext = vx_rpmalloc_heap_acquire_current(kInst);  // releases pOwner as an orphan
  ASSERT_NE(nullptr, pNext);
  ASSERT_NE(pOwner, pNext);
  EXPECT_EQ(pOwner, vx_rpmalloc_get_heap_for_ptr(kInst, p));
  vx_rpmalloc_heap_free(kInst, pNext, p);  // deferred into the orphan
  vx_rpmalloc_heap_thread_set_current(kInst, nullptr);  // releases pNext
  vx_rpmalloc_heap_release(kInst, m_heap);
  m_heap = nullptr;
  vx_rpmalloc_finalize(kInst);
  EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
  EXPECT_EQ(m_baseReserved, vx_rpmalloc_total_reserved_size()) << "a heap with no block stayed mapped";
  EXPECT_EQ(vxtest::Hooks().bytesMapped.load(), vxtest::Hooks().bytesReleased.load());
}

// With a block still held, finalisation leaves its heap and mapping in place. That address space
// is never given back, so the case runs in a child process: later tests in this process (and the
// memory manager's check that nothing stays mapped at its end) see a clean allocator.
TEST(VxSpanAllocDeathTest, FinaliseKeepsHeapsThatStillHoldBlocks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vxtest::Hooks().Reset(SystemPage());
        const size_t base = vx_rpmalloc_total_reserved_size();
        vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
        bool ok = vx_rpmalloc_initialize_config(kInst, &cfg) == 0;
        vx_rpmalloc_heap_t* heap = vx_rpmalloc_heap_acquire(kInst);
        ok = ok && heap && vx_rpmalloc_heap_alloc(kInst, heap, 100);
        vx_rpmalloc_heap_release(kInst, heap);
        vx_rpmalloc_finalize(kInst);
        ok = ok && vx_rpmalloc_total_reserved_size() > base && vxtest::Hooks().ErrorCount() == 0 &&
             vxtest::Hooks().bytesReleased.load() < vxtest::Hooks().bytesMapped.load();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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
