// VxRingBuffer: order through wrap-around and growth (against an std::deque model), misuse
// guards, allocation failure, and one producer with one consumer on two threads.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <thread>

#include "base/VxRingBuffer.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::FailingMemHooks;
typedef VxRingBuffer<VxUInt32> Ring;

class VxRingBufferTest : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

void Write(Ring& io_ring, VxUInt32 in_value) {
  *io_ring.GetWritePtr() = in_value;
  io_ring.IncrementWriteIndex(1);
}
VxUInt32 Read(Ring& io_ring) {
  VxUInt32 v = *io_ring.GetReadPtr();
  io_ring.IncrementReadIndex(1);
  return v;
}

TEST_F(VxRingBufferTest, GrowKeepsWrappedItemsInOrder) {
  Ring ring;
  ASSERT_EQ(ring.Init(4), VX_Success);
  Write(ring, 0);
  Write(ring, 0);
  Read(ring);
  Read(ring);
  Write(ring, 100);  // index 2
  Write(ring, 101);  // index 3
  Write(ring, 102);  // index 0
  ASSERT_EQ(ring.GetReadIndex(), 2u);
  ASSERT_TRUE(ring.Grow(2));
  EXPECT_EQ(ring.Size(), 6u);
  EXPECT_EQ(ring.GetReadIndex(), 4u) << "the part up to the old end moved up by 2";
  EXPECT_EQ(ring.GetNbReadableItems(), 3u);
  EXPECT_EQ(ring.GetNbWritableItems(), 3u);
  EXPECT_EQ(ring.Peek(0), 100u);
  EXPECT_EQ(ring.Peek(1), 101u);
  EXPECT_EQ(ring.Peek(2), 102u);
  for (VxUInt32 v = 103; v < 106; ++v) Write(ring, v);
  for (VxUInt32 v = 100; v < 106; ++v) EXPECT_EQ(Read(ring), v);
  ring.Term();
}

TEST_F(VxRingBufferTest, GrowWhenItemsEndExactlyAtTheOldEnd) {
  // Readable items at 2 and 3, write index wrapped to 0: all the new room must be usable.
  Ring ring;
  ASSERT_EQ(ring.Init(4), VX_Success);
  Write(ring, 0);
  Write(ring, 0);
  Read(ring);
  Read(ring);
  Write(ring, 1);
  Write(ring, 2);
  ASSERT_EQ(ring.GetWriteIndex(), 0u);
  ASSERT_TRUE(ring.Grow(3));
  for (VxUInt32 v = 3; ring.GetNbWritableItems() > 0; ++v) Write(ring, v);
  for (VxUInt32 v = 1; v <= 7; ++v) EXPECT_EQ(Read(ring), v);
  ring.Term();
}

TEST_F(VxRingBufferTest, RandomTrafficMatchesDequeModel) {
  std::mt19937 rng(8);
  Ring ring;
  ASSERT_EQ(ring.Init(3), VX_Success);
  std::deque<VxUInt32> model;
  VxUInt32 next = 0;
  for (int step = 0; step < 20000; ++step) {
    int op = (int)(rng() % 10);
    if (op < 5) {
      VxUInt32 n = rng() % 4;
      if (n > ring.GetNbWritableItems()) {
        if (ring.Size() < 64 && rng() % 2) {
          ASSERT_TRUE(ring.Grow(1 + rng() % 5));
        }
        n = std::min(n, ring.GetNbWritableItems());
      }
      for (VxUInt32 i = 0; i < n; ++i) {
        Write(ring, next);
        model.push_back(next++);
      }
    } else {
      VxUInt32 n = std::min<VxUInt32>(rng() % 4, ring.GetNbReadableItems());
      for (VxUInt32 i = 0; i < n; ++i) {
        ASSERT_EQ(Read(ring), model.front()) << "step " << step;
        model.pop_front();
      }
    }
    ASSERT_EQ(ring.GetNbReadableItems(), model.size());
    for (VxUInt32 i = 0; i < model.size(); ++i) ASSERT_EQ(ring.Peek(i), model[i]) << "step " << step;
  }
  ring.Term();
}

TEST_F(VxRingBufferTest, MisuseIsRefusedAfterTheAssertion) {
  Ring ring;
  ASSERT_EQ(ring.Init(2), VX_Success);
  Write(ring, 9);
  {
    vxtest::AssertRecorder rec;
    ring.IncrementWriteIndex(2);
    EXPECT_TRUE(rec.Saw("GetNbWritableItems() >= nbItems"));
    ring.IncrementReadIndex(2);
    EXPECT_TRUE(rec.Saw("(VxUInt32)m_nbReadableItems >= nbItems"));
    EXPECT_EQ(ring.Peek(1), 0u);
    EXPECT_TRUE(rec.Saw("(VxUInt32)m_nbReadableItems > uOffset"));
  }
  EXPECT_EQ(ring.GetNbReadableItems(), 1u);
  EXPECT_EQ(ring.Peek(0), 9u);
  ring.Reset();
  EXPECT_EQ(ring.GetNbReadableItems(), 0u);
  ring.Term();
  EXPECT_EQ(ring.Size(), 0u);
  EXPECT_EQ(ring.GetWritePtr(), nullptr);
}

TEST_F(VxRingBufferTest, AllocationFailure) {
  Ring ring;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(ring.Init(8), VX_InsufficientMemory);
  FailingMemHooks::Disarm();
  ASSERT_EQ(ring.Init(2), VX_Success);
  Write(ring, 1);
  Write(ring, 2);
  FailingMemHooks::FailFromCall(1);
  EXPECT_FALSE(ring.Grow(4));
  FailingMemHooks::Disarm();
  EXPECT_EQ(ring.Size(), 2u);
  EXPECT_EQ(Read(ring), 1u);
  EXPECT_EQ(Read(ring), 2u);
  ring.Term();
}

// The ring is as long as a few of the output's sample blocks, as where the engine uses it. A
// 16-item ring made every 16 items a hand-over through the scheduler (one side yields until the
// other runs): on a loaded machine each took a round of the run queue, and 12,500 of them took
// more than two minutes under the emulator. The 200,000 items still wrap this one some 200
// times, and each side still meets it full or empty.
TEST(VxRingBufferConcurrency, OneProducerOneConsumerKeepOrder) {
  vxtest::ScopedMemoryMgr mem;
  Ring ring;
  ASSERT_EQ(ring.Init(1024), VX_Success);
  // A count that loses an update leaves each side waiting for the other.
  vxtest::HangWatchdog watchdog("one producer and one consumer of a ring", std::chrono::seconds(60));
  constexpr VxUInt32 kCount = 200000;
  std::thread producer([&ring] {
    for (VxUInt32 v = 0; v < kCount;) {
      VxUInt32 n = ring.GetNbWritableItems();
      if (!n) {
        std::this_thread::yield();
        continue;
      }
      // Write up to the end of the storage, the ring's contiguous room.
      for (VxUInt32 i = 0; i < n && v < kCount && ring.GetWritePtr(); ++i) {
        *ring.GetWritePtr() = v++;
        ring.IncrementWriteIndex(1);
      }
    }
  });
  VxUInt32 expected = 0;
  bool bInOrder = true;
  while (expected < kCount) {
    if (!ring.GetNbReadableItems()) {
      std::this_thread::yield();
      continue;
    }
    VxUInt32 v = *ring.GetReadPtr();
    ring.IncrementReadIndex(1);
    if (v != expected) bInOrder = false;
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(bInOrder);
  ring.Term();
}

}  // namespace
