#include "soundengine/VxReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(VxReadWriteLock, WriterNestsReadsAndWrites) {
  VxReadWriteLock lock;
  lock.WriteLock();
  EXPECT_TRUE(lock.IsWriteLocked());
  lock.WriteLock();
  EXPECT_EQ(-2, lock.GetState());
  lock.ReadLock();  // a read inside the own write section does not deadlock
  EXPECT_LT(lock.GetState(), 0);
  lock.ReadUnlock();
  lock.WriteUnlock();
  EXPECT_EQ(-1, lock.GetState());
  EXPECT_TRUE(lock.IsWriteLocked());  // owner kept until the state returns to 0
  lock.WriteUnlock();
  EXPECT_EQ(0, lock.GetState());
  EXPECT_FALSE(lock.IsWriteLocked());
}

TEST(VxReadWriteLockConcurrency, IsWriteLockedOnlyOnOwner) {
  VxReadWriteLock lock;
  lock.WriteLock();
  bool bOther = true;
  std::thread t([&] { bOther = lock.IsWriteLocked(); });
  t.join();
  EXPECT_FALSE(bOther);
  lock.WriteUnlock();
}

TEST(VxReadWriteLockConcurrency, WriterWaitsForTenReaders) {
  VxReadWriteLock lock;
  constexpr int kReaders = 10;
  std::atomic<int> inside{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i)
    readers.emplace_back([&] {
      lock.ReadLock();
      ++inside;
      while (!release.load()) std::this_thread::yield();
      lock.ReadUnlock();
    });
  while (inside.load() < kReaders) std::this_thread::yield();
  EXPECT_EQ(kReaders, lock.GetState());
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.WriteLock();
    writerIn = true;
    lock.WriteUnlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(writerIn.load());
  release = true;
  for (auto& t : readers) t.join();
  writer.join();
  EXPECT_TRUE(writerIn.load());
  EXPECT_EQ(0, lock.GetState());
}

TEST(VxReadWriteLockConcurrency, WritersExcludeEachOtherAndReaders) {
  VxReadWriteLock lock;
  int shared[2] = {0, 0};  // written together under the write lock, read together under the read lock
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 4 == 0) {
          VxReadWriteLock::AutoWriteLock w(lock);
          ++shared[0];
          ++shared[1];
        } else {
          VxReadWriteLock::AutoReadLock r(lock);
          if (shared[0] != shared[1]) ++torn;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_EQ(2000, shared[0]);
}
