#include "base/VxAtomicList.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::FailingMemHooks;
using vxtest::ScopedMemoryMgr;

namespace {

constexpr VxMemID kCat = VxMemID_Object;

void* P(VxUIntPtr v) { return reinterpret_cast<void*>(v); }

// Number of in-use nodes holding the value, found through the public walk.
int CountOf(VxAtomicListHead& head, void* value) {
  int n = 0;
  for (VxAtomicListNode* node = VxAtomicListGetFirst(head, value); node; node = VxAtomicListGetNext(head, value, node))
    ++n;
  return n;
}

}  // namespace

TEST(VxAtomicList, AddRemoveAndRemoveAllOfARepeatedValue) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  const std::uint32_t allocs0 = FailingMemHooks::AllocCalls(), frees0 = FailingMemHooks::FreeCalls();
  VxAtomicListHead head;
  ASSERT_EQ(VxAtomicListInit(head, 0, kCat), VX_Success);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(VxAtomicListGetFirst(head, P(8)), nullptr);

  ASSERT_EQ(VxAtomicListAdd(head, P(8), kCat), VX_Success);
  ASSERT_EQ(VxAtomicListAdd(head, P(8), kCat), VX_Success);
  ASSERT_EQ(VxAtomicListAdd(head, P(16), kCat), VX_Success);
  EXPECT_EQ(FailingMemHooks::AllocCalls() - allocs0, 3u);  // two nodes for the same value, one for the other
  EXPECT_EQ(CountOf(head, P(8)), 2);
  EXPECT_EQ(CountOf(head, P(16)), 1);

  VxAtomicListRemove(head, P(8));
  EXPECT_EQ(CountOf(head, P(8)), 1);
  VxAtomicListAdd(head, P(8), kCat);
  VxAtomicListRemoveAll(head, P(8));
  EXPECT_EQ(CountOf(head, P(8)), 0);
  EXPECT_EQ(CountOf(head, P(16)), 1);
  VxAtomicListRemove(head, P(32));  // absent: nothing happens
  EXPECT_EQ(CountOf(head, P(16)), 1);

  // Freed nodes are reused before any new one is made.
  const std::uint32_t allocs = FailingMemHooks::AllocCalls();
  ASSERT_EQ(VxAtomicListAdd(head, P(24), kCat), VX_Success);
  ASSERT_EQ(VxAtomicListAdd(head, P(40), kCat), VX_Success);
  EXPECT_EQ(FailingMemHooks::AllocCalls(), allocs);
  EXPECT_EQ(CountOf(head, P(24)), 1);
  EXPECT_EQ(CountOf(head, P(40)), 1);

  VxAtomicListTerm(head, kCat);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(FailingMemHooks::FreeCalls() - frees0, 3u);
}

TEST(VxAtomicList, InitMakesSpareNodesThatAddsFillFirst) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  const std::uint32_t allocs0 = FailingMemHooks::AllocCalls();
  VxAtomicListHead head;
  ASSERT_EQ(VxAtomicListInit(head, 3, kCat), VX_Success);
  EXPECT_EQ(FailingMemHooks::AllocCalls() - allocs0, 3u);
  EXPECT_EQ(VxAtomicListGetFirst(head, nullptr), nullptr);  // spare nodes are not in use
  for (VxUIntPtr v = 1; v <= 3; ++v) ASSERT_EQ(VxAtomicListAdd(head, P(v * 8), kCat), VX_Success);
  EXPECT_EQ(FailingMemHooks::AllocCalls() - allocs0, 3u);
  ASSERT_EQ(VxAtomicListAdd(head, P(32), kCat), VX_Success);
  EXPECT_EQ(FailingMemHooks::AllocCalls() - allocs0, 4u);
  for (VxUIntPtr v = 1; v <= 4; ++v) EXPECT_EQ(CountOf(head, P(v * 8)), 1) << v;
  VxAtomicListTerm(head, kCat);
}

TEST(VxAtomicList, ShortMemoryIsReportedAndKeepsWhatWasMade) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  VxAtomicListHead head;
  FailingMemHooks::FailOnCall(3);
  EXPECT_EQ(VxAtomicListInit(head, 5, kCat), VX_InsufficientMemory);
  EXPECT_NE(head, nullptr);  // the two nodes made so far stay, and Term frees them
  FailingMemHooks::FailFromCall(1);
  // Two spare nodes take two adds without allocating; the third needs memory.
  EXPECT_EQ(VxAtomicListAdd(head, P(8), kCat), VX_Success);
  EXPECT_EQ(VxAtomicListAdd(head, P(16), kCat), VX_Success);
  EXPECT_EQ(VxAtomicListAdd(head, P(24), kCat), VX_InsufficientMemory);
  EXPECT_EQ(CountOf(head, P(24)), 0);
  FailingMemHooks::Disarm();
  VxAtomicListTerm(head, kCat);  // the scope's leak check sees every node freed
}

// Threads add and remove their own values while others walk the list: every thread always finds
// the values it holds, and the list ends holding exactly what was left in it.
TEST(VxAtomicListConcurrency, AddsAndRemovesFromManyThreadsKeepEveryValue) {
  ScopedMemoryMgr mm;
  constexpr int kThreads = 6;
  constexpr int kRounds = 400;
  VxAtomicListHead head;
  ASSERT_EQ(VxAtomicListInit(head, 4, kCat), VX_Success);
  std::atomic<bool> stop(false);
  std::atomic<int> failures(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        void* a = P(((VxUIntPtr)t << 20) | ((VxUIntPtr)r << 3) | 8);
        void* b = P(((VxUIntPtr)t << 20) | 4);
        if (VxAtomicListAdd(head, a, kCat) != VX_Success || VxAtomicListAdd(head, b, kCat) != VX_Success) ++failures;
        if (CountOf(head, a) != 1) ++failures;
        VxAtomicListRemove(head, a);
        if (CountOf(head, a) != 0) ++failures;
      }
    });
  }
  std::thread walker([&] {
    while (!stop.load()) {
      // A walk must always end (no cycle) whatever the writers do.
      int n = 0;
      for (VxAtomicListNode* node = VxAtomicListGetFirst(head, P(4)); node; node = VxAtomicListGetNext(head, P(4), node))
        ++n;
      (void)n;
    }
  });
  for (std::thread& t : threads) t.join();
  stop = true;
  walker.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(CountOf(head, P(((VxUIntPtr)t << 20) | 4)), kRounds) << t;
  for (int t = 0; t < kThreads; ++t) VxAtomicListRemoveAll(head, P(((VxUIntPtr)t << 20) | 4));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(CountOf(head, P(((VxUIntPtr)t << 20) | 4)), 0);
  VxAtomicListTerm(head, kCat);
}
