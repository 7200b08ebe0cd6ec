// The command queue's writer slots: a reader's wait covers the writers inside a reservation when
// it starts, and no writer that enters afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "soundengine/VxQueueWriterSlots.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// Two writers hand a reservation over to each other without a gap: each enters, lets the other
// one enter, and leaves only once the other is inside. So from the first entry until they stop,
// some writer is always inside. A wait started meanwhile must still return: the writers it found
// inside leave, and those entering later are not its concern. (A wait for "no writer inside"
// would last until the writers stop.)
TEST(VxQueueWriterSlotsConcurrency, WaitReturnsWhileLaterWritersKeepEntering) {
  vxtest::ScopedMemoryMgr mem;
  VxQueueWriterSlots slots;
  ASSERT_EQ(VX_Success, slots.Init(VxMemID_SoundEngine));
  std::atomic<int> turn{0};
  std::atomic<bool> stop{false};
  auto writer = [&](int in_first) {
    for (int k = in_first; !stop.load(); k += 2) {
      while (turn.load() != k && !stop.load()) std::this_thread::yield();
      if (stop.load()) break;
      slots.Enter();
      turn.store(k + 1);  // the other writer may enter now
      while (turn.load() < k + 2 && !stop.load()) std::this_thread::yield();
      slots.Leave();  // the other writer is inside (or the test is stopping)
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  while (turn.load() < 4) std::this_thread::yield();  // the hand-over runs

  std::atomic<bool> waited{false};
  std::thread reader([&] {
    slots.WaitForWritersInside();
    waited.store(true);
  });
  // Bounded only so that a wrong wait fails instead of hanging: a right one returns within a few
  // hand-overs.
  for (int i = 0; i < 5000 && !waited.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool bReturnedWhileWritersRan = waited.load();
  const int iTurnAtCheck = turn.load();
  stop.store(true);
  a.join();
  b.join();
  reader.join();
  EXPECT_TRUE(bReturnedWhileWritersRan);
  EXPECT_GE(iTurnAtCheck, 4);
  slots.Term(VxMemID_SoundEngine);
}

// A wait covers a writer that is inside when it starts: it returns only after that writer leaves,
// and the record the writer wrote before leaving is visible to the reader.
TEST(VxQueueWriterSlotsConcurrency, WaitCoversTheWriterInsideAndSeesItsRecord) {
  vxtest::ScopedMemoryMgr mem;
  VxQueueWriterSlots slots;
  ASSERT_EQ(VX_Success, slots.Init(VxMemID_SoundEngine));
  std::atomic<bool> inside{false}, release{false};
  VxUInt32 uRecord = 0;  // written by the writer inside its reservation, read by the reader after the wait
  std::thread w([&] {
    slots.Enter();
    inside.store(true);
    while (!release.load()) std::this_thread::yield();
    uRecord = 0xA5A5A5A5u;
    slots.Leave();
  });
  while (!inside.load()) std::this_thread::yield();
  std::atomic<bool> waited{false};
  std::thread reader([&] {
    slots.WaitForWritersInside();
    waited.store(true);
    EXPECT_EQ(0xA5A5A5A5u, uRecord);
  });
  for (int i = 0; i < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(waited.load());  // the writer is still inside
  release.store(true);
  w.join();
  reader.join();
  EXPECT_TRUE(waited.load());
  slots.Term(VxMemID_SoundEngine);
}

}  // namespace
