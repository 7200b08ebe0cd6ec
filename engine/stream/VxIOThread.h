// CVxIOThread: a device's scheduling thread "VX::IOThread", its counters of streams that want
// service and of transfers in flight, the device-wide recursive I/O-thread lock, and the client
// waits. CVxClientThreadAware marks the one client thread blocked on a stream.
#pragma once

#include <pthread.h>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace StreamMgr {

class CVxIOThread;

class CVxClientThreadAware {
 public:
  CVxClientThreadAware() : m_idBlockedThread(VX_NULL_THREAD) {}
  virtual ~CVxClientThreadAware();
  // Marks the calling thread blocked on this object (one at a time); call under the stream's lock.
  void SetBlockedStatus();
  void ClearBlockedStatus() { __atomic_store_n(&m_idBlockedThread, VX_NULL_THREAD, __ATOMIC_RELEASE); }
  bool IsBlocked() const { return __atomic_load_n(&m_idBlockedThread, __ATOMIC_ACQUIRE) != VX_NULL_THREAD; }
  VxThreadID BlockedThreadID() const { return __atomic_load_n(&m_idBlockedThread, __ATOMIC_ACQUIRE); }
  // Whether a client blocked on this object still waits for in_pIOThread's wake-ups: a stream whose
  // open moved to another device answers false for the old one, so its client leaves and waits on
  // the new device. Any thread; lock-free.
  virtual bool WaitsOn(const CVxIOThread* in_pIOThread) const {
    (void)in_pIOThread;
    return true;
  }

 private:
  VxThreadID m_idBlockedThread;
};

class CVxIOThread {
 public:
  CVxIOThread();
  virtual ~CVxIOThread();

  // The device pass, the cleanup once the thread is told to stop, and the thread's start stamp.
  virtual void PerformIO() = 0;
  virtual bool ClearStreams() = 0;
  virtual void OnThreadStart() = 0;
  // Takes back, under the I/O-thread lock, the memory that clients handed in without it (see
  // CVxDeviceBase::ReturnMemViewAuto); the thread calls it before it decides to sleep.
  virtual void TakeBackReturnedMemory() {}

  // Creates the POSIX objects and, with in_bUseIOThread, the thread. Allocates (thread stack).
  VXRESULT Init(const VxThreadProperties& in_threadProperties, bool in_bUseIOThread);
  // Stops and joins the thread (blocks until it has cleared the device), destroys the objects.
  void Term();

  // The I/O-thread lock (recursive). Blocks. Its holders keep it for a few hundred nanoseconds, so
  // a contender tries for a moment before it sleeps: sleeping, and being woken by the holder's
  // unlock, costs both threads a system call each time.
  void Lock() {
    for (VxUInt32 i = 0; i < kLockSpins; ++i) {
      if (pthread_mutex_trylock(&m_mutexPendingStmsSem) == 0) return;
      VXPLATFORM::VxSpinHint();
    }
    pthread_mutex_lock(&m_mutexPendingStmsSem);
  }
  void Unlock() { pthread_mutex_unlock(&m_mutexPendingStmsSem); }

  // Whether a pass has something to do; with the lock held.
  bool CanSchedule() const;
  // The increments wake the thread when it is asleep, taking the I/O-thread lock briefly; an
  // awake thread (or the I/O thread itself) sees the new count before it sleeps, and costs them
  // no lock. The decrements only count, lock-free. Never block otherwise.
  void StdSemIncr();
  void StdSemDecr();
  void AutoSemIncr();
  void AutoSemDecr();
  // Called with the I/O-thread lock held.
  void NotifyMemIdle() { __atomic_store_n(&m_bWaitingForMemory, true, __ATOMIC_RELEASE); }
  void NotifyMemChange();
  // After a client handed memory in without the lock: wakes the thread when it sleeps for want
  // of memory (it takes the memory back before it sleeps, so an awake thread needs nothing).
  void WakeForReturnedMemory();
  bool CannotScheduleAutoStreams() const { return __atomic_load_n(&m_bWaitingForMemory, __ATOMIC_ACQUIRE); }

  // Lock-free count; DecrementIOCount also wakes the thread (a slot came free) when called on
  // another thread, under the I/O-thread lock.
  void IncrementIOCount();
  void DecrementIOCount();
  VxUInt32 GetNumConcurrentIO() const { return __atomic_load_n(&m_uNumConcurrentIO, __ATOMIC_ACQUIRE); }
  VxUInt32 GetMaxConcurrentIO() const { return m_uMaxConcurrentIO; }

  // Blocks the calling client until its mark is cleared; the caller holds no stream lock. Watches
  // the mark for a few microseconds first (a transfer in the page cache completes in that time):
  // a client that returns without sleeping needs no wake-up system call from the I/O thread. A
  // client on the processor the thread last ran a pass on sleeps at once instead: watching there
  // would only keep the thread from running until the system takes the processor away.
  void WaitForIOCompletion(CVxClientThreadAware* in_pWaiter);
  // Clears the client's mark and wakes every blocked client of the device, unless none sleeps
  // (a client still watching its mark sees it cleared). Nothing to do, and no lock taken, when no
  // client is blocked on in_pWaiter: callers hold the stream's lock, under
  // which a client marks itself before it waits, so a mark set before the call is seen. During a
  // pass of the I/O thread (completions of a synchronous hook) the mark is cleared at once and the
  // wake-up sent once when the pass ends: a woken client would otherwise wait at once for the
  // stream lock that the completion still holds, and one pass may complete several transfers.
  // While the thread has more to do at once, the wake-up waits for the next passes, up to
  // kWakeHoldMs, and never past the thread's next sleep (HoldsClientWake).
  void SignalIOCompleted(CVxClientThreadAware* in_pWaiter);
  // Wakes every blocked client of the device without touching any mark: those whose stream moved
  // to another device leave (WaitsOn), the others go back to sleep. Takes the wait mutex.
  void WakeAllClients();
  // Whether the caller runs on this device's I/O thread.
  bool OnIOThread() const {
    VxThreadID id = __atomic_load_n(&m_idIOThread, __ATOMIC_ACQUIRE);
    return id != VX_NULL_THREAD && pthread_equal(id, VXPLATFORM::CurrentThread());
  }

  // Counters, for tests and profiling.
  VxUInt32 PendingStdStreams() const { return __atomic_load_n(&m_cPendingStdStms, __ATOMIC_ACQUIRE); }
  VxUInt32 RunningAutoStreams() const { return __atomic_load_n(&m_cRunningAutoStms, __ATOMIC_ACQUIRE); }
  bool HasThread() const { return m_hIOThread != VX_NULL_THREAD; }

 protected:
  VxUInt32 m_uMaxConcurrentIO;

 private:
  static constexpr VxUInt32 kLockSpins = 64;
  static constexpr VxReal32 kWaitSpinMs = 0.02f;
  static constexpr VxReal32 kWakeHoldMs = 0.1f;

  static void* IOSchedThread(void* in_pThis);
  // Watches the client's mark for at most kWaitSpinMs; returns early once it is cleared or the
  // client's stream left the device.
  void WatchMark(CVxClientThreadAware* in_pWaiter);
  void ClearThreadData();
  void Signal();
  // Broadcasts to the clients blocked on the device, when one may be asleep: none is when every
  // client whose mark was cleared was still watching it.
  void BroadcastIOCompleted();
  bool ClientsMaySleep() const;
  // After a pass that released clients, on the I/O thread: whether their wake-up waits for the
  // next pass (the thread has more to do, and the first held pass ended under kWakeHoldMs ago).
  bool HoldsClientWake();
  // Wakes the thread under its lock unless the caller is the thread itself.
  void WakeFromOtherThread();
  static bool Decrement(VxUInt32& io_uCounter);  // false (and unchanged) at 0

  // The members fall in groups by the threads that write them, each group on cache lines of its
  // own (the padding keeps them apart whatever the object's alignment): a client that asks the
  // thread whether it runs on it or sleeps, or counts a stream that wants service, then costs the
  // I/O thread no trip of the lines it writes at every transfer, and the reverse.
  // Read at every client call, written seldom.
  VxThread m_hIOThread;
  VxThreadID m_idIOThread;  // set by the thread itself when it starts; VX_NULL_THREAD otherwise
  VxThreadProperties m_threadProperties;
  bool m_bRun;
  bool m_bObjectsCreated;
  bool m_bWaitingForMemory;
  // Set by the thread, under its lock, before its last look at the counters ahead of a wait;
  // cleared when it wakes. Another thread that changed a counter signals only while it is set.
  bool m_bSleeping;
  // The processor the thread last started a pass on (-1 when unknown), written when it changes:
  // a client that runs on that one too does not watch its mark, which the thread could not clear
  // while the watcher holds the processor.
  VxInt32 m_iPassCpu;
  [[maybe_unused]] char m_padBeforeThreadFields[64];
  // Written by the I/O thread at every transfer: its lock (which clients take only off the
  // transfer's road), the transfers in flight, and two flags of its own: it is running a pass,
  // and a client was released meanwhile.
  pthread_mutex_t m_mutexPendingStmsSem;
  VxUInt32 m_uNumConcurrentIO;
  bool m_bInPass;
  bool m_bWakeClientsAfterPass;
  bool m_bWakeHeld;  // a pass ended with released clients left asleep (HoldsClientWake)
  VxInt64 m_iWakeHeldSince;  // the end of the first such pass
  [[maybe_unused]] char m_padBeforeCounters[64];
  // Counted by clients whenever a stream starts or stops wanting service.
  VxUInt32 m_cPendingStdStms;
  VxUInt32 m_cRunningAutoStms;
  [[maybe_unused]] char m_padAfterCounters[56];
  // Used only when one of the two sides sleeps.
  pthread_cond_t m_condAreTasksPending;
  pthread_mutex_t m_mutexBlockingIO;
  pthread_cond_t m_condBlockingIODone;
  // Clients asleep (or about to sleep) in WaitForIOCompletion, counted under m_mutexBlockingIO:
  // a released client that is still watching its mark needs no broadcast.
  VxUInt32 m_uSleepingClients;
};

}  // namespace StreamMgr
}  // namespace VX
