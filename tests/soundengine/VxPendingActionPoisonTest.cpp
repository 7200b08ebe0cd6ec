// A pending-action entry back on the free list is closed to AddressSanitizer until it is taken
// again. Built only under AddressSanitizer.
#include "memory/VxAsanPoison.h"

#if defined(VX_ASAN_POISONING)

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <vector>

#include "soundengine/VxPendingAction.h"
#include "support/ScopedMemoryMgr.h"

TEST(VxPendingActionPoisonDeathTest, ReadOfAnEntryOnTheFreeListIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        vxtest::ScopedMemoryMgr mm;
        VxPendingAction::OpenPool(0);
        VxPendingAction* p = VxNew(VxMemID_Object, VxPendingAction(nullptr));
        VxPendingAction::Destroy(p);
        (void)reinterpret_cast<const volatile char*>(p)[sizeof(VxPendingAction) / 2];
      },
      "use-after-poison");
}

TEST(VxPendingActionPoison, AnEntryTakenFromTheListIsWholeAgain) {
  vxtest::ScopedMemoryMgr mm;
  ASSERT_EQ(VxPendingAction::OpenPool(2), VX_Success);
  for (int round = 0; round < 3; ++round) {
    VxPendingAction* p = VxNew(VxMemID_Object, VxPendingAction(nullptr));
    ASSERT_NE(p, nullptr);
    int sum = 0;
    for (size_t i = 0; i < sizeof(VxPendingAction); ++i) sum += reinterpret_cast<const volatile char*>(p)[i];
    (void)sum;
    VxPendingAction::Destroy(p);
  }
  VxPendingAction::ClosePool();
}

// Entries on the free list stay the pool's own while it is open: the leak checker still reaches
// every one of them through the list (a closed link would hide all but the head).
// Takes and gives back in_uCount entries, leaving no pointer to any of them behind in this frame.
__attribute__((noinline)) bool CycleEntries(size_t in_uCount) {
  std::vector<VxPendingAction*> entries(in_uCount, nullptr);
  for (VxPendingAction*& p : entries) {
    p = VxNew(VxMemID_Object, VxPendingAction(nullptr));
    if (!p) return false;
  }
  for (VxPendingAction*& p : entries) {
    VxPendingAction::Destroy(p);
    p = nullptr;
  }
  return true;
}

TEST(VxPendingActionPoison, EntriesOnTheFreeListAreNotReportedAsLeaks) {
  vxtest::ScopedMemoryMgr mm;  // the C-allocator hooks: each entry is a block of its own
  ASSERT_EQ(VxPendingAction::OpenPool(0), VX_Success);
  ASSERT_TRUE(CycleEntries(8));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  VxPendingAction::ClosePool();
}

#endif  // VX_ASAN_POISONING
