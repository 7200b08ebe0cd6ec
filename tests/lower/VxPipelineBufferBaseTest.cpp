// Pipeline-buffer free lists: blocks come back to their size bucket and are reused, a collection
// frees only the blocks no request needed since the previous one, and termination frees the rest.
#include <gtest/gtest.h>

#include <vector>

#include "lower/VxPipelineBufferBase.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
class Buckets {
 public:
  Buckets() { VxPipelineBufferBase::InitFreeListBuckets(); }
  ~Buckets() { VxPipelineBufferBase::TermFreeListBuckets(); }
  ScopedMemoryMgr m_mem;
};
}  // namespace

TEST(VxPipelineBufferBase, SizesMapToPowerOfTwoBuckets) {
  struct Case {
    VxUInt32 uSize;
    VxUInt32 uBucket;
  };
  const Case cases[] = {{1, 0}, {256, 0}, {257, 1}, {512, 1}, {4096, 4}, {32768, 7}, {32769, 8}};
  for (const Case& c : cases) EXPECT_EQ(c.uBucket, VxPipelineBufferBase::BucketOf(c.uSize)) << c.uSize;
}

TEST(VxPipelineBufferBase, FreedBlocksAreReusedFromTheirBucket) {
  Buckets b;
  void* p = VxPipelineBufferBase::AllocBuffer(1000);  // bucket 2 (1024 bytes)
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
  static_cast<char*>(p)[1023] = 1;  // the whole bucket size is usable
  VxPipelineBufferBase::FreeBuffer(p, 1000);
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  EXPECT_EQ(p, VxPipelineBufferBase::AllocBuffer(1024));
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(2));
  VxPipelineBufferBase::FreeBuffer(p, 1024);
  // Larger than the largest bucket: straight to and from the memory manager.
  void* pBig = VxPipelineBufferBase::AllocBuffer(100000);
  ASSERT_NE(nullptr, pBig);
  VxPipelineBufferBase::FreeBuffer(pBig, 100000);
  for (VxUInt32 i = 0; i < VxPipelineBufferBase::kNumBuckets; ++i)
    EXPECT_EQ(i == 2 ? 1u : 0u, VxPipelineBufferBase::NumFreeBlocks(i));
}

// Frame by frame: three blocks in use, then one; the two left idle through a whole interval go
// at the following collection, the one still used each frame stays.
TEST(VxPipelineBufferBase, CollectionFreesOnlyBlocksIdleForAWholeInterval) {
  Buckets b;
  std::vector<void*> v;
  for (int i = 0; i < 3; ++i) v.push_back(VxPipelineBufferBase::AllocBuffer(256));
  for (void* p : v) VxPipelineBufferBase::FreeBuffer(p, 256);
  VxPipelineBufferBase::GarbageCollectFreeListBuckets();  // all three were needed in this interval
  EXPECT_EQ(3u, VxPipelineBufferBase::NumFreeBlocks(0));
  for (int f = 0; f < 3; ++f) {
    void* p = VxPipelineBufferBase::AllocBuffer(200);
    VxPipelineBufferBase::FreeBuffer(p, 200);
    VxPipelineBufferBase::GarbageCollectFreeListBuckets();
  }
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(0));
  EXPECT_EQ(4u, VxPipelineBufferBase::GetCollectionCount());
  VxPipelineBufferBase::GarbageCollectFreeListBuckets();  // not even that one was asked for
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(0));
}

TEST(VxPipelineBufferBase, TermFreesTheFreeBlocksAndLaterFreesGoStraightBack) {
  ScopedMemoryMgr mem;
  VxPipelineBufferBase::InitFreeListBuckets();
  void* pKept = VxPipelineBufferBase::AllocBuffer(300);
  VxPipelineBufferBase::FreeBuffer(VxPipelineBufferBase::AllocBuffer(300), 300);
  VxPipelineBufferBase::TermFreeListBuckets();
  EXPECT_FALSE(VxPipelineBufferBase::IsInitialized());
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(1));
  VxPipelineBufferBase::FreeBuffer(pKept, 300);  // its holder frees it after termination
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(1));
}
