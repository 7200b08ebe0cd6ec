#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "stream/VxIOMemMgr.h"
#include "support/ScopedMemoryMgr.h"

using namespace VX::StreamMgr;

TEST(VxBuddyBlockPool, DefaultLevelsAndSplitting) {
  vxtest::ScopedMemoryMgr mem;
  VxBuddyBlockPool pool;
  ASSERT_EQ(VX_Success, pool.Init(2097152, 16384, 512, 0, nullptr));
  EXPECT_EQ(6u, pool.NumLevels());
  EXPECT_EQ(128u, pool.NumFreeBlocks(5));
  EXPECT_EQ(nullptr, pool.Alloc(16385));
  void* p = pool.Alloc(3000);
  ASSERT_EQ(pool.Memory(), p);
  // 1,024 bytes at 3,072, 4,096 at 4,096 and 8,192 at 8,192.
  EXPECT_EQ(1u, pool.NumFreeBlocks(1));
  EXPECT_EQ(3072u, pool.FreeBlockOffset(1, 0));
  EXPECT_EQ(4096u, pool.FreeBlockOffset(3, 0));
  EXPECT_EQ(8192u, pool.FreeBlockOffset(4, 0));
  EXPECT_EQ(127u, pool.NumFreeBlocks(5));
  pool.Free(p, 3000);
  EXPECT_EQ(128u, pool.NumFreeBlocks(5));
  EXPECT_EQ(0u, pool.FreeBlockOffset(5, 0));
  for (VxUInt32 l = 0; l < 5; ++l) EXPECT_EQ(0u, pool.NumFreeBlocks(l));
  EXPECT_EQ(VX_InvalidParameter, VxBuddyBlockPool().Init(1000, 16384, 512, 0, nullptr));
  EXPECT_EQ(VX_InvalidParameter, VxBuddyBlockPool().Init(65536, 16000, 512, 0, nullptr));
}

TEST(VxBuddyBlockPool, RandomAllocationsAlwaysMergeBack) {
  vxtest::ScopedMemoryMgr mem;
  VxBuddyBlockPool pool;
  ASSERT_EQ(VX_Success, pool.Init(65536, 16384, 512, 0, nullptr));
  std::srand(5);
  std::vector<std::pair<void*, VxUInt32>> live;
  for (int i = 0; i < 2000; ++i) {
    if (live.empty() || std::rand() % 2) {
      VxUInt32 n = 1 + (VxUInt32)(std::rand() % 16384);
      if (void* p = pool.Alloc(n)) {
        for (auto& l : live) ASSERT_TRUE((char*)p + n <= (char*)l.first || (char*)l.first + l.second <= (char*)p);
        live.push_back({p, n});
      }
    } else {
      size_t k = (size_t)std::rand() % live.size();
      pool.Free(live[k].first, live[k].second);
      live.erase(live.begin() + (long)k);
    }
  }
  for (auto& l : live) pool.Free(l.first, l.second);
  EXPECT_EQ(4u, pool.NumFreeBlocks(5));
}

namespace {
// The pool's rule on sets of free offsets, one per level: a request takes the lowest free block of
// the smallest level that holds it and has one, and gives back the rest as aligned pieces; a freed
// allocation goes back piece by piece, each merged with its free buddy up to the largest size.
class BuddyModel {
 public:
  BuddyModel(VxUInt32 in_uPool, VxUInt32 in_uMax, VxUInt32 in_uMin) : m_uMin(in_uMin) {
    while ((in_uMin << m_uLevels) <= in_uMax) ++m_uLevels;
    m_free.resize(m_uLevels);
    for (VxUInt32 o = 0; o + in_uMax <= in_uPool; o += in_uMax) m_free[m_uLevels - 1].insert(o);
  }
  VxUInt32 Levels() const { return m_uLevels; }
  const std::set<VxUInt32>& Free(VxUInt32 in_uLevel) const { return m_free[in_uLevel]; }
  long Alloc(VxUInt32 in_uSize) {
    VxUInt32 l = 0;
    while (l < m_uLevels && Size(l) < in_uSize) ++l;
    while (l < m_uLevels && m_free[l].empty()) ++l;
    if (l >= m_uLevels) return -1;
    const VxUInt32 uStart = *m_free[l].begin();
    m_free[l].erase(m_free[l].begin());
    const VxUInt32 uRest = Size(l) - in_uSize;
    for (VxUInt32 j = 0; j < l; ++j)
      if (uRest & Size(j)) m_free[j].insert(uStart + Size(l) - (uRest & ~(Size(j) - 1)));
    return uStart;
  }
  void Free(VxUInt32 in_uOffset, VxUInt32 in_uSize) {
    const VxUInt32 uRounded = (in_uSize + m_uMin - 1) & ~(m_uMin - 1);
    for (int j = (int)m_uLevels - 1; j >= 0; --j) {
      if (!(uRounded & Size((VxUInt32)j))) continue;
      VxUInt32 o = in_uOffset, l = (VxUInt32)j;
      in_uOffset += Size(l);
      while (l + 1 < m_uLevels && m_free[l].erase(o ^ Size(l))) {
        o &= ~Size(l);
        ++l;
      }
      m_free[l].insert(o);
    }
  }

 private:
  VxUInt32 Size(VxUInt32 in_uLevel) const { return m_uMin << in_uLevel; }
  VxUInt32 m_uMin, m_uLevels = 0;
  std::vector<std::set<VxUInt32>> m_free;
};
}  // namespace

// Random requests of every size, on a small pool and on one with thousands of blocks per level:
// each allocation is where the rule puts it, and the free blocks of every level are those of the
// rule, in address order.
TEST(VxBuddyBlockPool, AllocationsFollowTheBuddyRuleOnEveryLevel) {
  vxtest::ScopedMemoryMgr mem;
  struct Shape {
    VxUInt32 uPool, uMax, uMin;
    int nSteps;
  };
  for (const Shape& shape : {Shape{65536, 16384, 512, 3000}, Shape{2097152 + 5000, 16384, 512, 6000},
                             Shape{1 << 20, 1 << 20, 512, 3000}}) {
    VxBuddyBlockPool pool;
    ASSERT_EQ(VX_Success, pool.Init(shape.uPool, shape.uMax, shape.uMin, 0, nullptr));
    BuddyModel model(shape.uPool, shape.uMax, shape.uMin);
    ASSERT_EQ(model.Levels(), pool.NumLevels());
    std::srand(11);
    std::vector<std::pair<VxUInt32, VxUInt32>> live;  // offset, size
    for (int i = 0; i < shape.nSteps; ++i) {
      if (live.empty() || std::rand() % 5 < 3) {
        const VxUInt32 uSize = 1 + (VxUInt32)(std::rand() % (std::rand() % 2 ? shape.uMax : 2048));
        void* p = pool.Alloc(uSize);
        const long expected = model.Alloc(uSize);
        ASSERT_EQ(expected, p ? (long)((VxUInt8*)p - (VxUInt8*)pool.Memory()) : -1L) << "step " << i;
        if (p) live.push_back({(VxUInt32)expected, uSize});
      } else {
        const size_t k = (size_t)std::rand() % live.size();
        pool.Free((VxUInt8*)pool.Memory() + live[k].first, live[k].second);
        model.Free(live[k].first, live[k].second);
        live.erase(live.begin() + (long)k);
      }
      for (VxUInt32 l = 0; l < model.Levels(); ++l) ASSERT_EQ(model.Free(l).size(), pool.NumFreeBlocks(l)) << i;
      if (i % 500 == 0)
        for (VxUInt32 l = 0; l < model.Levels(); ++l) {
          VxUInt32 n = 0;
          for (VxUInt32 o : model.Free(l)) ASSERT_EQ(o, pool.FreeBlockOffset(l, n++)) << "level " << l;
        }
    }
    for (auto& l : live) pool.Free((VxUInt8*)pool.Memory() + l.first, l.second);
    EXPECT_EQ(shape.uPool / shape.uMax, pool.NumFreeBlocks(model.Levels() - 1));
  }
}

namespace {
VxDeviceSettings Settings(bool in_bCache, VxUInt32 in_uSize, void* in_pMem = nullptr) {
  VxDeviceSettings s = {};
  s.uIOMemorySize = in_uSize;
  s.uIOMemoryAlignment = 16;
  s.uGranularity = 16384;
  s.bUseStreamCache = in_bCache;
  s.pIOMemory = in_pMem;
  return s;
}
}  // namespace

// Runs of neighbouring free top-level blocks, against a model of which blocks are free: the lowest
// such run (also across the boundary of two 64-bit words of the free bits), none when no free
// blocks touch, and every block given back on its own merges with what is free beside it.
TEST(VxBuddyBlockPool, NeighbourRunsAreTheLowestFreeBlocksSideBySide) {
  vxtest::ScopedMemoryMgr mem;
  constexpr VxUInt32 kBlock = 4096, kBlocks = 200;  // four words of bits at the top level
  VxBuddyBlockPool pool;
  ASSERT_EQ(VX_Success, pool.Init(kBlocks * kBlock, kBlock, 512, 0, nullptr));
  const VxUInt32 kTop = pool.NumLevels() - 1;
  std::vector<bool> used(kBlocks, false);
  auto offsetOf = [&](void* p) { return (VxUInt32)(static_cast<VxUInt8*>(p) - static_cast<VxUInt8*>(pool.Memory())); };
  auto lowestRun = [&](VxUInt32 in_uCount) -> int {
    for (VxUInt32 i = 0; i + in_uCount <= kBlocks; ++i) {
      VxUInt32 k = 0;
      while (k < in_uCount && !used[i + k]) ++k;
      if (k == in_uCount) return (int)i;
    }
    return -1;
  };
  // Take every block, then free a chosen pattern: isolated blocks, a pair across words 0 and 1
  // (blocks 63 and 64), and a pair at 130.
  for (VxUInt32 i = 0; i < kBlocks; ++i) {
    void* p = pool.Alloc(kBlock);
    ASSERT_NE(nullptr, p);
    used[offsetOf(p) / kBlock] = true;
  }
  EXPECT_EQ(nullptr, pool.AllocNeighbours(kBlock, 2));
  for (VxUInt32 i : {1u, 3u, 5u, 70u}) {
    pool.Free(static_cast<VxUInt8*>(pool.Memory()) + i * kBlock, kBlock);
    used[i] = false;
  }
  EXPECT_EQ(nullptr, pool.AllocNeighbours(kBlock, 2));  // free blocks, none side by side
  for (VxUInt32 i : {63u, 64u, 130u, 131u}) {
    pool.Free(static_cast<VxUInt8*>(pool.Memory()) + i * kBlock, kBlock);
    used[i] = false;
  }
  void* p = pool.AllocNeighbours(kBlock, 2);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(63u * kBlock, offsetOf(p));
  used[63] = used[64] = true;
  p = pool.AllocNeighbours(kBlock, 2);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(130u * kBlock, offsetOf(p));
  used[130] = used[131] = true;
  EXPECT_EQ(nullptr, pool.AllocNeighbours(kBlock, 2));
  EXPECT_EQ(nullptr, pool.AllocNeighbours(kBlock / 2, 2));  // not a whole block of its level: refused
  // Random frees, singles and runs of two to four taken and given back block by block.
  std::srand(7);
  for (int step = 0; step < 4000; ++step) {
    const VxUInt32 i = (VxUInt32)std::rand() % kBlocks;
    if (std::rand() % 3 == 0) {
      const VxUInt32 uCount = 2 + (VxUInt32)std::rand() % 3;
      const int expected = lowestRun(uCount);
      void* q = pool.AllocNeighbours(kBlock, uCount);
      ASSERT_EQ(expected < 0, q == nullptr) << step;
      if (q) {
        ASSERT_EQ((VxUInt32)expected * kBlock, offsetOf(q)) << step;
        for (VxUInt32 k = 0; k < uCount; ++k) used[(size_t)expected + k] = true;
      }
    } else if (used[i]) {
      pool.Free(static_cast<VxUInt8*>(pool.Memory()) + i * kBlock, kBlock);
      used[i] = false;
    } else {
      void* q = pool.Alloc(kBlock);
      if (q) {
        ASSERT_FALSE(used[offsetOf(q) / kBlock]) << step;
        used[offsetOf(q) / kBlock] = true;
      } else {
        for (bool u : used) ASSERT_TRUE(u) << step;
      }
    }
    VxUInt32 nFree = 0;
    for (bool u : used) nFree += u ? 0 : 1;
    ASSERT_EQ(nFree, pool.NumFreeBlocks(kTop)) << step;
  }
  for (VxUInt32 i = 0; i < kBlocks; ++i)
    if (used[i]) pool.Free(static_cast<VxUInt8*>(pool.Memory()) + i * kBlock, kBlock);
  EXPECT_EQ(kBlocks, pool.NumFreeBlocks(kTop));
  for (VxUInt32 l = 0; l < kTop; ++l) EXPECT_EQ(0u, pool.NumFreeBlocks(l));
}

TEST(VxIOMemMgr, CacheLookupOffsetsAndRefusals) {
  vxtest::ScopedMemoryMgr mem;
  alignas(16384) static VxUInt8 s_mem[65536];
  CVxIOMemMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init(Settings(true, 65536, s_mem), nullptr));
  VxMemBlock* b = mgr.GetOldestFreeBlock(16384, 1);
  ASSERT_NE(nullptr, b);
  mgr.TagBlock(b, nullptr, 7, 32768, 16384);
  EXPECT_EQ(0u, mgr.ReleaseBlock(b));
  EXPECT_EQ(16384u, mgr.CachedFreeBytes());
  VxUInt32 size = 16384, offset = 0;
  VxMemBlock* hit = mgr.GetCachedBlock(7, 40960, 2048, 2048, false, size, offset);
  ASSERT_EQ(b, hit);
  EXPECT_EQ(8192u, offset);
  EXPECT_EQ(8192u, size);
  EXPECT_EQ(0u, mgr.CachedFreeBytes());
  mgr.ReleaseBlock(hit);
  size = 4096;
  EXPECT_EQ(nullptr, mgr.GetCachedBlock(7, 40960, 2048, 2048, false, size, offset));
  size = 16384;
  EXPECT_EQ(nullptr, mgr.GetCachedBlock(8, 40960, 2048, 2048, false, size, offset));
  EXPECT_TRUE(mgr.CheckCacheConsistency());
  mgr.FlushCache();
  EXPECT_EQ(0u, mgr.CachedFreeBytes());
  size = 16384;
  EXPECT_EQ(nullptr, mgr.GetCachedBlock(7, 32768, 2048, 2048, false, size, offset));
  EXPECT_EQ(0u, mgr.UsedBytes());
}

TEST(VxIOMemMgr, EvictionIsOldestReleasedFirst) {
  vxtest::ScopedMemoryMgr mem;
  CVxIOMemMgr mgr;
  ASSERT_EQ(VX_Success, mgr.Init(Settings(true, 2 * 16384), nullptr));
  VxMemBlock* a = mgr.GetOldestFreeBlock(16384, 1);
  VxMemBlock* b = mgr.GetOldestFreeBlock(16384, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(nullptr, mgr.GetOldestFreeBlock(16384, 1));
  mgr.TagBlock(a, nullptr, 1, 0, 16384);
  mgr.TagBlock(b, nullptr, 1, 16384, 16384);
  mgr.ReleaseBlock(b);
  mgr.ReleaseBlock(a);
  // b was released first: it is recycled first, and a stays findable.
  VxMemBlock* c = mgr.GetOldestFreeBlock(16384, 1);
  EXPECT_EQ(b, c);
  mgr.TagBlock(c, nullptr, VX_INVALID_FILE_ID, 0, 16384);
  VxUInt32 size = 16384, offset = 0;
  EXPECT_EQ(a, mgr.GetCachedBlock(1, 0, 1, 1, false, size, offset));
  mgr.ReleaseBlock(a);
  mgr.ReleaseBlock(c);
  // Without the cache a released block goes straight back.
  CVxIOMemMgr plain;
  ASSERT_EQ(VX_Success, plain.Init(Settings(false, 16384), nullptr));
  VxMemBlock* d = plain.GetOldestFreeBlock(16384, 1);
  plain.TagBlock(d, nullptr, 1, 0, 16384);
  plain.ReleaseBlock(d);
  EXPECT_EQ(0u, plain.UsedBytes());
  // An I/O memory smaller than the granularity: no block at all.
  CVxIOMemMgr tiny;
  ASSERT_EQ(VX_Success, tiny.Init(Settings(false, 1000), nullptr));
  EXPECT_EQ(nullptr, tiny.GetOldestFreeBlock(512, 1));
  mgr.Term();
}
