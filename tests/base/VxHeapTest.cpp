// CVxHeap: min-heap order against std::priority_queue, with the payload following its key.
#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>

#include "base/VxHeap.h"
#include "support/ScopedMemoryMgr.h"

namespace {

struct Timer {
  VxInt32 key;
  VxUInt32 payload;
};
// The policy takes the key from the stored Timer itself, so one struct carries key and payload
// together through the heap's moves.
typedef CVxHeap<VxInt32, Timer, VxArrayAllocatorNoAlign<VxMemID_Object>, VxMapStructKeyPolicy<VxInt32, Timer>> TimerHeap;

TEST(VxHeapTest, RootIsAlwaysTheSmallestKey) {
  vxtest::ScopedMemoryMgr mem;
  std::mt19937 rng(4);
  TimerHeap heap;
  typedef std::pair<VxInt32, VxUInt32> P;
  std::priority_queue<P, std::vector<P>, std::greater<P>> model;
  for (VxUInt32 step = 0; step < 5000; ++step) {
    // The empty test comes first because top and pop need a non-empty queue.
    if (model.empty() || rng() % 3) {
      VxInt32 key = (VxInt32)(rng() % 1000);
      Timer* t = heap.Insert(key);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->key, key);
      t->payload = (VxUInt32)key * 3 + 1;  // the payload can be checked against its key
      // The model keeps 0 as payload because a heap sets no order among equal keys; the payload is
      // checked against its own key instead.
      model.push({key, 0});
    } else {
      ASSERT_EQ(heap.Root().key, model.top().first) << "step " << step;
      ASSERT_EQ(heap.Root().payload, (VxUInt32)heap.Root().key * 3 + 1);
      heap.RemoveRoot();
      model.pop();
    }
    ASSERT_EQ(heap.Length(), model.size());
    // Index 1 is the first item with a parent; comparing each later item with its parent covers
    // the whole heap order.
    for (VxUInt32 i = 1; i < heap.Length(); ++i) ASSERT_LE(heap[TimerHeap::Parent(i)].key, heap[i].key);
  }
  heap.Term();
}

TEST(VxHeapTest, RemovingTheOnlyRootEmptiesTheHeap) {
  vxtest::ScopedMemoryMgr mem;
  TimerHeap heap;
  heap.Insert(5)->payload = 1;
  heap.RemoveRoot();
  EXPECT_TRUE(heap.IsEmpty());
  heap.RemoveRoot();  // an empty heap stays empty
  EXPECT_TRUE(heap.IsEmpty());
  heap.Term();
}

}  // namespace
