#include "memory/VxSpinLock.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "memory/VxMemoryMgr.h"
#include "support/AssertRecorder.h"

using VX::MemoryMgr::CVxSpinLock;

namespace {
// Runs TryLock on another thread (which never owns the lock) and reports whether it got it;
// releases it again when it did.
bool OtherThreadCanTake(CVxSpinLock& lock) {
  bool bGot = false;
  std::thread t([&] {
    bGot = lock.TryLock();
    if (bGot) lock.Unlock();
  });
  t.join();
  return bGot;
}
}  // namespace

TEST(VxSpinLock, IsRecursiveAndFreedOnlyAtTheLastUnlock) {
  CVxSpinLock lock;
  EXPECT_TRUE(OtherThreadCanTake(lock));
  lock.Lock();
  EXPECT_TRUE(lock.TryLock());  // the owner again
  lock.Lock();
  EXPECT_FALSE(OtherThreadCanTake(lock));
  lock.Unlock();
  lock.Unlock();
  EXPECT_FALSE(OtherThreadCanTake(lock));
  lock.Unlock();
  EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(VxSpinLock, UnbalancedUnlocksAssertAndChangeNothing) {
  CVxSpinLock lock;
  {
    vxtest::AssertRecorder rec;
    lock.Unlock();  // nobody owns it
    EXPECT_TRUE(rec.Saw("m_lockedThread == VXPLATFORM::CurrentThread()"));
  }
  lock.Lock();
  {
    vxtest::AssertRecorder rec;
    std::thread t([&] { lock.Unlock(); });  // not the owner
    t.join();
    EXPECT_TRUE(rec.Saw("m_lockedThread == VXPLATFORM::CurrentThread()"));
  }
  EXPECT_FALSE(OtherThreadCanTake(lock));  // still held by this thread
  lock.Unlock();
  EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(VxSpinLockConcurrency, CountsExactlyUnderContention) {
  CVxSpinLock lock;
  const int kThreads = 6, kRounds = 10000;
  long counter = 0;  // plain: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        lock.Lock();
        if ((i + t) % 7 == 0) {  // some rounds nest
          lock.Lock();
          ++counter;
          lock.Unlock();
        } else {
          ++counter;
        }
        lock.Unlock();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(counter, (long)kThreads * kRounds);
  EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(VxSpinLockConcurrency, LongHoldHandsTheLockToSleepingWaiters) {
  // The owner holds the lock far beyond the spin time, so the waiters sleep on the semaphore and
  // each release hands the lock to exactly one of them.
  CVxSpinLock lock;
  const int kWaiters = 4;
  std::atomic<int> started{0};
  int inside = 0, maxInside = 0, entered = 0;
  lock.Lock();
  std::vector<std::thread> threads;
  for (int t = 0; t < kWaiters; ++t) {
    threads.emplace_back([&] {
      ++started;
      lock.Lock();
      ++inside;
      if (inside > maxInside) maxInside = inside;
      ++entered;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      --inside;
      lock.Unlock();
    });
  }
  while (started.load() < kWaiters) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lock.Lock();  // recursive while others wait
  EXPECT_EQ(entered, 0);
  lock.Unlock();
  lock.Unlock();
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(entered, kWaiters);
  EXPECT_EQ(maxInside, 1);
  EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(VxSpinLockConcurrency, GlobalHeapLockExcludesOtherThreads) {
  const int kThreads = 4, kRounds = 5000;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        VX::MemoryMgr::AcquireGlobalHeapLock();
        ++counter;
        VX::MemoryMgr::ReleaseGlobalHeapLock();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(counter, (long)kThreads * kRounds);
}
