// Threads, recursive locks, events and semaphores of the platform layer.
#include <errno.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxPlatform.h"
#include "base/VxPlatformInternal.h"
#include "support/AssertRecorder.h"

namespace {

// What a created thread sees of its own scheduling.
struct ThreadProbe {
  std::atomic<bool> bRan{false};
  int policy = -1;
  int priority = -1;
};

void* ProbeRoutine(void* in_pArg) {
  ThreadProbe* pProbe = static_cast<ThreadProbe*>(in_pArg);
  sched_param param;
  pthread_getschedparam(pthread_self(), &pProbe->policy, &param);
  pProbe->priority = param.sched_priority;
  pProbe->bRan = true;
  return nullptr;
}

// Whether this process may create real-time threads (root or CAP_SYS_NICE), asked of the OS
// directly rather than through the code under test.
bool CanCreateFifoThreads() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  sched_param param;
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_attr_setschedparam(&attr, &param);
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_t t;
  const int err = pthread_create(&t, &attr, [](void*) -> void* { return nullptr; }, nullptr);
  pthread_attr_destroy(&attr);
  if (err == 0) pthread_join(t, nullptr);
  return err == 0;
}

void RunProbeThread(const VxThreadProperties& in_props, ThreadProbe& out_probe) {
  VxThread thread = VX_NULL_THREAD;
  VXPLATFORM::VxCreateThread(&ProbeRoutine, &out_probe, in_props, &thread, "probe");
  ASSERT_TRUE(VXPLATFORM::VxIsValidThread(&thread));
  VXPLATFORM::VxWaitForSingleThread(&thread);
  VXPLATFORM::VxCloseThread(&thread);
  EXPECT_FALSE(VXPLATFORM::VxIsValidThread(&thread));
  EXPECT_TRUE(out_probe.bRan);
}

int MidFifoPriority() {
  const int lo = sched_get_priority_min(SCHED_FIFO), hi = sched_get_priority_max(SCHED_FIFO);
  return lo + (hi - lo) / 2;
}

}  // namespace

TEST(VxThread, DefaultPropertiesAreFifoMidPriorityWith128KiBStack) {
  VxThreadProperties props;
  VXPLATFORM::VxGetDefaultThreadProperties(props);
  EXPECT_EQ(128u * 1024u, props.uStackSize);
  EXPECT_EQ(SCHED_FIFO, props.uSchedPolicy);
  EXPECT_EQ(MidFifoPriority(), props.nPriority);
  EXPECT_EQ(0xFFFFu, props.uAffinityMask);

  VxThreadProperties high;
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(high);
  EXPECT_EQ(sched_get_priority_max(SCHED_FIFO), high.nPriority);
  EXPECT_EQ(props.uStackSize, high.uStackSize);
  EXPECT_EQ(props.uSchedPolicy, high.uSchedPolicy);
}

TEST(VxThread, CreatedThreadRunsWithRequestedSchedulingAndStack) {
  VxThreadProperties props;
  VXPLATFORM::VxGetDefaultThreadProperties(props);
  ThreadProbe probe;
  RunProbeThread(props, probe);
  if (CanCreateFifoThreads()) {
    EXPECT_EQ(SCHED_FIFO, probe.policy);
    EXPECT_EQ(props.nPriority, probe.priority);
  } else {
    EXPECT_EQ(SCHED_OTHER, probe.policy);  // the unprivileged fallback
  }

  // The stack size reaches the thread: a thread can read its own attributes.
  struct StackProbe {
    size_t uStack = 0;
  } stackProbe;
  VxThread thread = VX_NULL_THREAD;
  VXPLATFORM::VxCreateThread(
      [](void* in_p) -> void* {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
          pthread_attr_getstacksize(&attr, &static_cast<StackProbe*>(in_p)->uStack);
          pthread_attr_destroy(&attr);
        }
        return nullptr;
      },
      &stackProbe, props, &thread, "stack");
  ASSERT_TRUE(VXPLATFORM::VxIsValidThread(&thread));
  VXPLATFORM::VxWaitForSingleThread(&thread);
  EXPECT_GE(stackProbe.uStack, props.uStackSize);
#if !defined(VX_SANITIZE_THREAD)  // the thread sanitizer enlarges thread stacks
  EXPECT_LT(stackProbe.uStack, props.uStackSize + 64 * 1024);
#endif
}

namespace {
// Seam: records the policy and priority of every creation attempt; refuses real-time ones like an
// unprivileged Linux process would, refuses everything, or passes every attempt through.
struct CreateSeam {
  struct Attempt {
    int policy;
    int priority;
  };
  static constexpr int kPassThrough = -1;
  static std::vector<int> s_policies;
  static std::vector<Attempt> s_attempts;
  static int s_forcedError;  // 0: refuse real-time with EPERM only; kPassThrough: refuse nothing;
                             // otherwise refuse all with it

  static int Create(pthread_t* out_pThread, const pthread_attr_t* in_pAttr, void* (*in_pRoutine)(void*), void* in_pArg) {
    int policy = -1;
    pthread_attr_getschedpolicy(in_pAttr, &policy);
    sched_param param;
    param.sched_priority = -1;
    pthread_attr_getschedparam(in_pAttr, &param);
    s_policies.push_back(policy);
    s_attempts.push_back(Attempt{policy, param.sched_priority});
    if (s_forcedError == kPassThrough) return pthread_create(out_pThread, in_pAttr, in_pRoutine, in_pArg);
    if (s_forcedError) return s_forcedError;
    if (policy == SCHED_FIFO || policy == SCHED_RR) return EPERM;
    return pthread_create(out_pThread, in_pAttr, in_pRoutine, in_pArg);
  }

  explicit CreateSeam(int in_forcedError) {
    s_policies.clear();
    s_attempts.clear();
    s_forcedError = in_forcedError;
    VXPLATFORM::g_pfnPthreadCreate = &Create;
  }
  ~CreateSeam() { VXPLATFORM::g_pfnPthreadCreate = &pthread_create; }
};
std::vector<int> CreateSeam::s_policies;
std::vector<CreateSeam::Attempt> CreateSeam::s_attempts;
int CreateSeam::s_forcedError = 0;

int MidPriority(int in_policy) {
  const int lo = sched_get_priority_min(in_policy), hi = sched_get_priority_max(in_policy);
  return lo + (hi - lo) / 2;
}
}  // namespace

// What the requested policy and priority become in the attributes of the creation, read through
// the seam, so that every case runs whether or not this process may create real-time threads:
// an unknown policy is asserted and becomes FIFO; a priority outside the policy's range is
// asserted and becomes the policy's middle priority (the attribute's own 0 is no real-time
// priority on Linux). The thread then runs with that scheduling when the process may use it, or
// with the default policy after the privilege refusal.
TEST(VxThread, RequestedPolicyAndPriorityReachTheCreationAttributes) {
  const int fifoMin = sched_get_priority_min(SCHED_FIFO), fifoMax = sched_get_priority_max(SCHED_FIFO);
  const int rrMax = sched_get_priority_max(SCHED_RR);
  struct Case {
    const char* name;
    int policy, priority;
    int expectedPolicy, expectedPriority;
    std::vector<const char*> asserts;
  };
  const char* const kRange = "nPriority >= minPriority && nPriority <= maxPriority";
  const char* const kPolicy = "!\"VXCreateThread invalid sched policy, will automatically set it to FIFO scheduling\"";
  const std::vector<Case> cases = {
      {"default", VX_SCHED_FIFO, MidPriority(SCHED_FIFO), SCHED_FIFO, MidPriority(SCHED_FIFO), {}},
      {"lowest FIFO", VX_SCHED_FIFO, fifoMin, SCHED_FIFO, fifoMin, {}},
      {"highest FIFO", VX_SCHED_FIFO, fifoMax, SCHED_FIFO, fifoMax, {}},
      {"FIFO above its range", VX_SCHED_FIFO, fifoMax + 10, SCHED_FIFO, MidPriority(SCHED_FIFO), {kRange}},
      {"FIFO below its range", VX_SCHED_FIFO, fifoMin - 1, SCHED_FIFO, MidPriority(SCHED_FIFO), {kRange}},
      {"RR above its range", VX_SCHED_RR, rrMax + 1, SCHED_RR, MidPriority(SCHED_RR), {kRange}},
      {"unknown policy", 12345, MidPriority(SCHED_FIFO), SCHED_FIFO, MidPriority(SCHED_FIFO), {kPolicy}},
      {"unknown policy, priority out of range", 12345, fifoMax + 3, SCHED_FIFO, MidPriority(SCHED_FIFO), {kPolicy, kRange}},
      {"other", VX_SCHED_OTHER, 0, SCHED_OTHER, 0, {}},
      {"other with a priority", VX_SCHED_OTHER, 5, SCHED_OTHER, 0, {kRange}},
  };
  const bool bRealTime = CanCreateFifoThreads();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateSeam seam(CreateSeam::kPassThrough);
    VxThreadProperties props;
    VXPLATFORM::VxGetDefaultThreadProperties(props);
    props.uSchedPolicy = c.policy;
    props.nPriority = c.priority;
    ThreadProbe probe;
    {
      vxtest::AssertRecorder rec;
      RunProbeThread(props, probe);
      for (const char* a : c.asserts) EXPECT_TRUE(rec.Saw(a)) << a;
      EXPECT_EQ(c.asserts.size(), rec.Count());
    }
    ASSERT_FALSE(CreateSeam::s_attempts.empty());
    EXPECT_EQ(c.expectedPolicy, CreateSeam::s_attempts[0].policy);
    EXPECT_EQ(c.expectedPriority, CreateSeam::s_attempts[0].priority);
    const bool bWantsRealTime = c.expectedPolicy != SCHED_OTHER;
    if (bWantsRealTime && !bRealTime) {
      ASSERT_EQ(2u, CreateSeam::s_attempts.size());  // refused for privilege, then the default policy
      EXPECT_EQ(SCHED_OTHER, CreateSeam::s_attempts[1].policy);
      EXPECT_EQ(0, CreateSeam::s_attempts[1].priority);
      EXPECT_EQ(SCHED_OTHER, probe.policy);
    } else {
      EXPECT_EQ(1u, CreateSeam::s_attempts.size());
      EXPECT_EQ(c.expectedPolicy, probe.policy);
      EXPECT_EQ(c.expectedPriority, probe.priority);
    }
  }
}

TEST(VxThread, RealTimePolicyRefusedForLackOfPrivilegeFallsBackToDefaultPolicy) {
  for (int policy : {VX_SCHED_FIFO, VX_SCHED_RR}) {
    CreateSeam seam(0);
    VxThreadProperties props;
    VXPLATFORM::VxGetDefaultThreadProperties(props);
    props.uSchedPolicy = policy;
    ThreadProbe probe;
    RunProbeThread(props, probe);  // the strict hook fails the test on any assertion
    EXPECT_EQ(SCHED_OTHER, probe.policy);
    EXPECT_EQ((std::vector<int>{policy, SCHED_OTHER}), CreateSeam::s_policies);
  }
}

TEST(VxThread, FailedCreationLeavesNullHandle) {
  CreateSeam seam(EAGAIN);
  VxThreadProperties props;
  VXPLATFORM::VxGetDefaultThreadProperties(props);
  VxThread thread = VX_NULL_THREAD;
  ThreadProbe probe;
  vxtest::AssertRecorder rec;
  VXPLATFORM::VxCreateThread(&ProbeRoutine, &probe, props, &thread, "fails");
  EXPECT_FALSE(VXPLATFORM::VxIsValidThread(&thread));
  EXPECT_TRUE(rec.Saw("threadError == 0"));
  EXPECT_EQ(1u, CreateSeam::s_policies.size());  // EAGAIN is not a privilege problem: no retry

  // A null out handle and joining a null handle are reported, not crashes.
  rec.Clear();
  VXPLATFORM::VxCreateThread(&ProbeRoutine, &probe, props, nullptr, "null");
  EXPECT_TRUE(rec.Saw("out_pThread != NULL"));
  rec.Clear();
  VXPLATFORM::VxWaitForSingleThread(&thread);
  VXPLATFORM::VxCloseThread(&thread);
  EXPECT_EQ(2u, rec.Count());
}

TEST(VxThread, SleepWaitsAtLeastTheRequestedTime) {
  const auto t0 = std::chrono::steady_clock::now();
  VXPLATFORM::VxSleep(15);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(15));
}

TEST(VxThreadConcurrency, ManyThreadsRunAndJoin) {
  VxThreadProperties props;
  VXPLATFORM::VxGetDefaultThreadProperties(props);
  props.uSchedPolicy = VX_SCHED_OTHER;  // keep real-time threads off a shared test machine
  props.nPriority = 0;
  std::atomic<int> count{0};
  std::atomic<bool> bSameId{true};
  struct Arg {
    std::atomic<int>* pCount;
  } arg{&count};
  VxThread threads[8];
  for (VxThread& t : threads) {
    VXPLATFORM::VxCreateThread(
        [](void* in_p) -> void* {
          static_cast<Arg*>(in_p)->pCount->fetch_add(1);
          return nullptr;
        },
        &arg, props, &t, "worker");
    ASSERT_TRUE(VXPLATFORM::VxIsValidThread(&t));
  }
  for (VxThread& t : threads) {
    if (pthread_equal(t, VXPLATFORM::CurrentThread())) bSameId = false;
    VXPLATFORM::VxWaitForSingleThread(&t);
  }
  EXPECT_EQ(8, count.load());
  EXPECT_TRUE(bSameId.load());
  EXPECT_TRUE(pthread_equal(pthread_self(), VXPLATFORM::CurrentThread()));
}

// ---- Locks ------------------------------------------------------------------------------------

TEST(VxLockConcurrency, RecursiveLockExcludesOtherThreadsUntilFullyUnlocked) {
  CVxLock lock;
  ASSERT_EQ(VX_Success, lock.Lock());
  ASSERT_EQ(VX_Success, lock.Lock());  // recursive: no deadlock
  std::atomic<bool> bAcquired{false};
  std::thread other([&] {
    VxAutoLock<CVxLock> autoLock(lock);
    bAcquired = true;
  });
  EXPECT_EQ(VX_Success, lock.Unlock());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(bAcquired.load());  // still held once
  EXPECT_EQ(VX_Success, lock.Unlock());
  other.join();
  EXPECT_TRUE(bAcquired.load());
}

TEST(VxLockConcurrency, AutoLockSerialisesIncrements) {
  CVxLock lock;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      VxAutoLock<CVxLock> autoLock(lock);
      ++counter;
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(60000, counter);
}

TEST(VxLockConcurrency, UnlockByNonOwnerFails) {
#if defined(VX_SANITIZE_THREAD)
  GTEST_SKIP() << "the thread sanitizer rightly flags the deliberate misuse";
#endif
  CVxLock lock;
  ASSERT_EQ(VX_Success, lock.Lock());
  VXRESULT res = VX_Success;
  {
    vxtest::AssertRecorder rec;
    std::thread other([&] { res = lock.Unlock(); });
    other.join();
    EXPECT_EQ(1u, rec.Count());
  }
  EXPECT_EQ(VX_Fail, res);
  EXPECT_EQ(VX_Success, lock.Unlock());
}

// Threads that find the lock held sleep until it is free; every one of them gets through once
// the holder lets go (no wake-up is lost when several wait at once).
TEST(VxLockConcurrency, EveryWaiterGetsThroughWhenTheHolderLetsGo) {
  CVxLock lock;
  ASSERT_EQ(VX_Success, lock.Lock());
  constexpr int kWaiters = 4;
  std::atomic<int> iStarted{0}, iThrough{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&] {
      ++iStarted;
      EXPECT_EQ(VX_Success, lock.Lock());
      ++iThrough;
      EXPECT_EQ(VX_Success, lock.Unlock());
    });
  while (iStarted.load() < kWaiters) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0, iThrough.load());
  EXPECT_EQ(VX_Success, lock.Unlock());
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(kWaiters, iThrough.load());
}

// Under contention, with every thread taking the lock twice: never two threads inside at once
// (plain fields, so a sanitizer sees any overlap too), and every section counted.
TEST(VxLockConcurrency, ContendedRecursiveSectionsNeverOverlap) {
  CVxLock lock;
  int iInside = 0;
  long lCount = 0;
  std::atomic<int> iOverlaps{0};
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      VxAutoLock<CVxLock> outer(lock);
      VxAutoLock<CVxLock> inner(lock);
      if (iInside++ != 0) ++iOverlaps;
      ++lCount;
      --iInside;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, iOverlaps.load());
  EXPECT_EQ(80000, lCount);
}

// A lock inside an object that its last user deletes right after its own unlock (the way
// streams and voices end themselves): an earlier unlock still waking a waiter must not touch the
// lock once it is gone (the sanitizers see it if it does).
TEST(VxLockConcurrency, TheLastUserMayDeleteTheLockAtOnce) {
  struct Shared {
    CVxLock lock;
    int iUsers = 3;
  };
  for (int iRound = 0; iRound < 300; ++iRound) {
    Shared* pShared = new Shared;
    std::atomic<int> iReady{0};
    auto use = [&iReady, pShared] {
      ++iReady;
      while (iReady.load() < 3) std::this_thread::yield();
      pShared->lock.Lock();
      const bool bLast = --pShared->iUsers == 0;
      pShared->lock.Unlock();
      if (bLast) delete pShared;
    };
    std::thread a(use), b(use), c(use);
    a.join();
    b.join();
    c.join();
  }
}

// An unlock too many on the holder's thread fails and leaves the lock free for others.
TEST(VxLockConcurrency, UnlockTooManyFailsAndLeavesTheLockFree) {
  CVxLock lock;
  ASSERT_EQ(VX_Success, lock.Lock());
  EXPECT_EQ(VX_Success, lock.Unlock());
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_Fail, lock.Unlock());
    EXPECT_EQ(1u, rec.Count());
  }
  bool bTaken = false;
  std::thread other([&] {
    bTaken = lock.Lock() == VX_Success;
    lock.Unlock();
  });
  other.join();
  EXPECT_TRUE(bTaken);
}

// A thread that takes the lock again the moment it lets it go (the audio thread's frames, back to
// back) does not overtake a waiter that has already lost the lock once: such a waiter is handed
// the lock at the next unlock, so the holder's very next Lock returns only after the waiter has
// had its turn. The holder asks, just before each unlock, whether a waiter is starving, and
// checks after relocking that the waiter's count of holds moved. Counting holds or time instead
// made the result the machine's: on a loaded machine a woken waiter waits for a core while the
// holder goes on, and a waker is preempted by the thread it wakes, which hides a lock that hands
// nothing over. A lock that hands nothing over is caught here at every such unlock; the holder
// steps aside after a few overtakes in a row, so that the waiter still gets through then.
TEST(VxLockConcurrency, AWaiterIsNotOvertakenByAThreadThatRelocksAtOnce) {
  CVxLock lock;
  // The waiter goes on until the holder has seen 20 starving unlocks (a loaded machine makes
  // them rarer: a woken waiter often gets the lock at once there), 2,000 holds at most.
  constexpr VxUInt32 kHandOvers = 20, kMaxWaiterHolds = 2000;
  std::atomic<bool> done{false};
  std::atomic<VxUInt32> waiterHolds{0};
  std::atomic<VxUInt32> uHandOvers{0};  // unlocks made while a waiter was starving
  VxUInt32 uOvertakes = 0;  // of those, relocks that came before the waiter had the lock (holder's)
  std::thread holder([&] {
    bool bStarving = false;
    VxUInt32 uSeen = 0, uInARow = 0;
    while (!done.load(std::memory_order_relaxed)) {
      lock.Lock();
      if (bStarving) {
        ++uHandOvers;
        if (waiterHolds.load() == uSeen) {
          ++uOvertakes;
          ++uInARow;
        } else {
          uInARow = 0;
        }
      }
      const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
      while (std::chrono::steady_clock::now() < end) {
      }
      bStarving = lock.HasStarvingWaiter();
      uSeen = waiterHolds.load();
      lock.Unlock();
      if (uInARow >= 3) {  // step aside, or a lock that hands nothing over starves the waiter
        uInARow = 0;
        bStarving = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  for (VxUInt32 i = 0; i < kMaxWaiterHolds && uHandOvers.load() < kHandOvers; ++i) {
    {
      VxAutoLock<CVxLock> hold(lock);
      waiterHolds.fetch_add(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  done = true;
  holder.join();
  EXPECT_GT(uHandOvers.load(), 0u) << "the waiter never lost the lock after a wake";
  EXPECT_EQ(0u, uOvertakes) << "of " << uHandOvers.load() << " unlocks with a starving waiter";
}

// ---- Events and semaphores --------------------------------------------------------------------

TEST(VxEvent, SignalWithoutWaiterStaysPendingForOneWait) {
  VxEvent ev = nullptr;
  ASSERT_EQ(VX_Success, VXPLATFORM::VxCreateEvent(ev));
  ASSERT_NE(nullptr, ev);
  VXPLATFORM::VxSignalEvent(ev);
  VXPLATFORM::VxWaitForEvent(ev);  // returns at once: the signal was kept
  // Exactly one signal was kept: the semaphore count is back at 0.
  int value = -1;
  sem_getvalue(ev, &value);
  EXPECT_EQ(0, value);
  VXPLATFORM::VxDestroyEvent(ev);
  EXPECT_EQ(nullptr, ev);
}

TEST(VxEvent, DestroyOfNullHandleOnlyClearsIt) {
  VxEvent ev = nullptr;
  VXPLATFORM::VxDestroyEvent(ev);  // the strict hook fails the test on any assertion
  EXPECT_EQ(nullptr, ev);
}

TEST(VxEvent, OperationsOnNullHandleAreReported) {
  VxEvent ev = nullptr;
  vxtest::AssertRecorder rec;
  VXPLATFORM::VxSignalEvent(ev);
  VXPLATFORM::VxWaitForEvent(ev);
  EXPECT_TRUE(rec.Saw("semaphore_signal( in_event ) == noErr"));
  EXPECT_TRUE(rec.Saw("semaphore_wait( in_event ) == noErr"));
}

TEST(VxEventConcurrency, EverySignalReleasesExactlyOneWait) {
  VxEvent request = nullptr, reply = nullptr;
  ASSERT_EQ(VX_Success, VXPLATFORM::VxCreateEvent(request));
  ASSERT_EQ(VX_Success, VXPLATFORM::VxCreateEvent(reply));
  constexpr int kRounds = 200;
  std::atomic<int> served{0};
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      VXPLATFORM::VxWaitForEvent(request);
      served.fetch_add(1);
      VXPLATFORM::VxSignalEvent(reply);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    VXPLATFORM::VxSignalEvent(request);
    VXPLATFORM::VxWaitForEvent(reply);
    EXPECT_EQ(i + 1, served.load());
  }
  worker.join();
  VXPLATFORM::VxDestroyEvent(request);
  VXPLATFORM::VxDestroyEvent(reply);
}

TEST(VxSemaphore, InitialCountAndReleaseCount) {
  VxSemaphore sem = nullptr;
  ASSERT_EQ(VX_Success, VXPLATFORM::VxCreateSemaphore(&sem, 3));
  for (int i = 0; i < 3; ++i) VXPLATFORM::VxWaitForSemaphore(sem);  // none blocks
  int value = -1;
  sem_getvalue(sem, &value);
  EXPECT_EQ(0, value);
  VXPLATFORM::VxReleaseSemaphore(sem, 2);
  sem_getvalue(sem, &value);
  EXPECT_EQ(2, value);
  // A try-wait takes what is there and returns at once when nothing is.
  EXPECT_TRUE(VXPLATFORM::VxTryWaitForSemaphore(sem));
  EXPECT_TRUE(VXPLATFORM::VxTryWaitForSemaphore(sem));
  EXPECT_FALSE(VXPLATFORM::VxTryWaitForSemaphore(sem));
  sem_getvalue(sem, &value);
  EXPECT_EQ(0, value);
  VXPLATFORM::VxDestroySemaphore(sem);
  EXPECT_EQ(nullptr, sem);
  VxSemaphore other = reinterpret_cast<VxSemaphore>(&value);
  VXPLATFORM::VxClearSemaphore(other);
  EXPECT_EQ(nullptr, other);
}

TEST(VxSemaphoreConcurrency, WaiterBlocksUntilReleased) {
  VxSemaphore sem = nullptr;
  ASSERT_EQ(VX_Success, VXPLATFORM::VxCreateSemaphore(&sem, 0));
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      VXPLATFORM::VxWaitForSemaphore(sem);
      passed.fetch_add(1);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0, passed.load());
  VXPLATFORM::VxReleaseSemaphore(sem, 3);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (passed.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(3, passed.load());
  VXPLATFORM::VxReleaseSemaphore(sem, 1);
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(4, passed.load());
  VXPLATFORM::VxDestroySemaphore(sem);
}
