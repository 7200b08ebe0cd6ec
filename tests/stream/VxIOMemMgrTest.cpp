#include <gtest/gtest.h>

#include <cstdlib>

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
