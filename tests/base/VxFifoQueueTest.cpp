#include "base/VxFifoQueue.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::ScopedMemoryMgr;

namespace {
// The job manager's form: 64-bit handles, empty value all ones.
typedef VxFifoQueue<VxUInt64, ~0ULL, VxArrayAllocatorNoAlign<VxMemID_Processing>> HandleQueue;
// The sample job-worker manager's form: 32-bit values, empty value 0.
typedef VxFifoQueue<VxUInt32, 0u, VxArrayAllocatorNoAlign<VxMemID_Processing>> TypeQueue;
}  // namespace

TEST(VxFifoQueue, HoldsExactlyItsCapacityAndGivesValuesBackInOrder) {
  ScopedMemoryMgr mm;
  HandleQueue q;
  ASSERT_EQ(q.Init(8192), VX_Success);
  EXPECT_TRUE(q.Empty());
  for (VxUInt64 i = 0; i < 8192; ++i) ASSERT_TRUE(q.Enqueue(i * 7 + 1)) << i;
  EXPECT_FALSE(q.Enqueue(12345));
  EXPECT_FALSE(q.Empty());
  VxUInt64 v = 0;
  for (VxUInt64 i = 0; i < 8192; ++i) {
    ASSERT_TRUE(q.Dequeue(v)) << i;
    ASSERT_EQ(v, i * 7 + 1);
  }
  EXPECT_TRUE(q.Empty());
  EXPECT_FALSE(q.Dequeue(v));
  q.Term();
}

TEST(VxFifoQueue, DequeueOnEmptyChangesNothing) {
  ScopedMemoryMgr mm;
  TypeQueue q;
  ASSERT_EQ(q.Init(4), VX_Success);
  VxUInt32 v = 99;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(q.Dequeue(v));
  EXPECT_EQ(v, 99u);
  // Had a failed dequeue moved a position, the queue would no longer hold four values.
  for (VxUInt32 i = 1; i <= 4; ++i) EXPECT_TRUE(q.Enqueue(i));
  EXPECT_FALSE(q.Enqueue(5));
  for (VxUInt32 i = 1; i <= 4; ++i) {
    ASSERT_TRUE(q.Dequeue(v));
    EXPECT_EQ(v, i);
  }
}

TEST(VxFifoQueue, BehavesAsAFifoOverManyLaps) {
  ScopedMemoryMgr mm;
  TypeQueue q;
  ASSERT_EQ(q.Init(8), VX_Success);
  std::deque<VxUInt32> ref;
  std::mt19937 rng(7);
  VxUInt32 next = 1;
  for (int step = 0; step < 20000; ++step) {
    if (rng() % 2) {
      const bool stored = q.Enqueue(next);
      ASSERT_EQ(stored, ref.size() < 8) << step;
      if (stored) ref.push_back(next);
      ++next;
    } else {
      VxUInt32 v = 0;
      const bool taken = q.Dequeue(v);
      ASSERT_EQ(taken, !ref.empty()) << step;
      if (taken) {
        ASSERT_EQ(v, ref.front());
        ref.pop_front();
      }
    }
    ASSERT_EQ(q.Empty(), ref.empty());
  }
  VxUInt32 v;
  while (q.Dequeue(v)) {}
}

// A run taken at once is the values in order, cut at the count asked for, at the end of what was
// published, and across the end of the cells.
TEST(VxFifoQueue, DequeueUpToTakesARunInOrder) {
  ScopedMemoryMgr mm;
  HandleQueue q;
  ASSERT_EQ(q.Init(4), VX_Success);
  VxUInt64 buf[8];
  EXPECT_EQ(0u, q.DequeueUpTo(buf, 8));
  VxUInt64 next = 0, want = 0;
  for (int lap = 0; lap < 5; ++lap) {  // 3 in, 2 out, 1 in, 2 out: the read position wraps
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(q.Enqueue(next++));
    EXPECT_EQ(3u, q.ApproxSize());
    ASSERT_EQ(2u, q.DequeueUpTo(buf, 2));
    EXPECT_EQ(want++, buf[0]);
    EXPECT_EQ(want++, buf[1]);
    ASSERT_TRUE(q.Enqueue(next++));
    ASSERT_EQ(2u, q.DequeueUpTo(buf, 8));
    EXPECT_EQ(want++, buf[0]);
    EXPECT_EQ(want++, buf[1]);
    EXPECT_EQ(0u, q.DequeueUpTo(buf, 8));
    EXPECT_TRUE(q.Empty());
  }
  ASSERT_TRUE(q.Enqueue(7));
  EXPECT_EQ(0u, q.DequeueUpTo(buf, 0));
  EXPECT_EQ(1u, q.DequeueUpTo(buf, 1));
  EXPECT_EQ(7u, buf[0]);
}

// How many are ready, told from one cell, as the read position wraps and with the queue full.
TEST(VxFifoQueue, HasAtLeastCountsWhatIsReadyFromTheReadPosition) {
  ScopedMemoryMgr mm;
  HandleQueue q;
  ASSERT_EQ(q.Init(8), VX_Success);
  VxUInt64 v = 0;
  for (int lap = 0; lap < 4; ++lap) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.Enqueue(v++));
    EXPECT_TRUE(q.HasAtLeast(0));
    EXPECT_TRUE(q.HasAtLeast(5)) << lap;
    EXPECT_FALSE(q.HasAtLeast(6)) << lap;
    VxUInt64 out = 0;
    ASSERT_TRUE(q.Dequeue(out));
    ASSERT_TRUE(q.Dequeue(out));
    EXPECT_TRUE(q.HasAtLeast(3)) << lap;
    EXPECT_FALSE(q.HasAtLeast(4)) << lap;
    VxUInt64 buf[8];
    ASSERT_EQ(3u, q.DequeueUpTo(buf, 8));
    EXPECT_FALSE(q.HasAtLeast(1)) << lap;
  }
  while (q.Enqueue(v)) ++v;
  EXPECT_TRUE(q.HasAtLeast(8));
  EXPECT_FALSE(q.HasAtLeast(9));
  VxUInt64 buf[8];
  EXPECT_EQ(8u, q.DequeueUpTo(buf, 8));
}

TEST(VxFifoQueue, RefusesACapacityThatIsNotAPowerOfTwo) {
  ScopedMemoryMgr mm;
  for (VxUInt32 capacity : {3u, 6u, 100u, 8191u, 0x80000001u}) {
    SCOPED_TRACE(capacity);
    vxtest::AssertRecorder rec;
    HandleQueue q;
    EXPECT_EQ(q.Init(capacity), VX_InvalidParameter);
    EXPECT_TRUE(rec.Saw("(in_uMaxEntries & (in_uMaxEntries - 1)) == 0"));
    EXPECT_FALSE(q.Enqueue(1));
    VxUInt64 v;
    EXPECT_FALSE(q.Dequeue(v));
  }
  HandleQueue q;
  EXPECT_EQ(q.Init(0), VX_InvalidParameter);  // passes the bit test, but holds nothing
  EXPECT_FALSE(q.Enqueue(1));
}

TEST(VxFifoQueue, TermOfANonEmptyQueueIsReported) {
  ScopedMemoryMgr mm;
  vxtest::AssertRecorder rec;
  HandleQueue q;
  ASSERT_EQ(q.Init(16), VX_Success);
  ASSERT_TRUE(q.Enqueue(3));
  q.Term();
  EXPECT_TRUE(rec.Saw("m_readPos == m_writePos"));
  EXPECT_FALSE(q.Enqueue(3));  // terminated: no storage any more
}

TEST(VxFifoQueue, InitReportsShortMemory) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  vxtest::FailingMemHooks::FailOnCall(1);
  HandleQueue q;
  EXPECT_EQ(q.Init(64), VX_InsufficientMemory);
  EXPECT_FALSE(q.Enqueue(1));
  EXPECT_EQ(q.Init(64), VX_Success);
  EXPECT_TRUE(q.Enqueue(1));
  VxUInt64 v;
  EXPECT_TRUE(q.Dequeue(v));
}

// Several producers and consumers at once, some consumers taking runs of values: every value
// arrives exactly once, and each consumer sees any one producer's values in the order they were
// produced.
TEST(VxFifoQueueConcurrency, EveryValueArrivesOnceAndInProducerOrder) {
  ScopedMemoryMgr mm;
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr VxUInt64 kPerProducer = 50000;
  HandleQueue q;
  ASSERT_EQ(q.Init(64), VX_Success);  // small, so producers often find it full
  std::atomic<int> producersLeft(kProducers);
  std::vector<std::vector<VxUInt64>> received(kConsumers);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (VxUInt64 i = 0; i < kPerProducer; ++i) {
        const VxUInt64 value = ((VxUInt64)p << 32) | i;
        while (!q.Enqueue(value)) std::this_thread::yield();
      }
      --producersLeft;
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&, c] {
      VxUInt64 buf[8];
      for (;;) {
        // Half the consumers take runs of values at once, of 2 and 5 at most.
        const VxUInt32 n = c % 2 ? q.DequeueUpTo(buf, 2 + 3 * (c / 2)) : (q.Dequeue(buf[0]) ? 1u : 0u);
        if (n) {
          received[c].insert(received[c].end(), buf, buf + n);
        } else if (producersLeft.load() == 0 && q.Empty()) {
          break;
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();

  std::vector<VxUInt64> all;
  for (int c = 0; c < kConsumers; ++c) {
    std::vector<VxInt64> last(kProducers, -1);
    for (VxUInt64 v : received[c]) {
      const int p = (int)(v >> 32);
      const VxInt64 seq = (VxInt64)(v & 0xFFFFFFFF);
      ASSERT_LT(p, kProducers);
      ASSERT_GT(seq, last[p]) << "consumer " << c << " saw producer " << p << " out of order";
      last[p] = seq;
    }
    all.insert(all.end(), received[c].begin(), received[c].end());
  }
  ASSERT_EQ(all.size(), kProducers * kPerProducer);
  std::sort(all.begin(), all.end());
  size_t k = 0;
  for (int p = 0; p < kProducers; ++p)
    for (VxUInt64 i = 0; i < kPerProducer; ++i) ASSERT_EQ(all[k++], ((VxUInt64)p << 32) | i);
  EXPECT_TRUE(q.Empty());
}
