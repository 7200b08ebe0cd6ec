// An activity chunk given back to its pool is closed to AddressSanitizer until a node takes it
// again. Built only under AddressSanitizer.
#include "memory/VxAsanPoison.h"

#if defined(VX_ASAN_POISONING)

#include <gtest/gtest.h>

#include "hierarchy/VxActivityChunk.h"
#include "support/ScopedMemoryMgr.h"

TEST(VxActivityChunkPoisonDeathTest, ReadOfAChunkGivenBackIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        vxtest::ScopedMemoryMgr mm;
        VxActivityChunk::KeepSpareBlock(true);  // the block stays while all its chunks are free
        VxActivityChunk* p = VxActivityChunk::Allocate();
        VxActivityChunk::Release(p);
        (void)reinterpret_cast<const volatile char*>(p)[sizeof(VxActivityChunk) / 2];
      },
      "use-after-poison");
}

TEST(VxActivityChunkPoison, AChunkTakenAgainIsWholeAndItsBlockGoesCleanly) {
  vxtest::ScopedMemoryMgr mm;
  VxActivityChunk::KeepSpareBlock(true);
  for (int round = 0; round < 3; ++round) {
    VxActivityChunk* a = VxActivityChunk::Allocate();
    VxActivityChunk* b = VxActivityChunk::Allocate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int sum = 0;
    for (size_t i = 0; i < sizeof(VxActivityChunk); ++i)
      sum += reinterpret_cast<const volatile char*>(a)[i] + reinterpret_cast<const volatile char*>(b)[i];
    (void)sum;
    VxActivityChunk::Release(b);
    VxActivityChunk::Release(a);
  }
  VxActivityChunk::KeepSpareBlock(false);  // frees the empty block and destroys its chunks
  EXPECT_EQ(VxActivityChunk::NumPoolBlocks(), 0u);
}

#endif  // VX_ASAN_POISONING
