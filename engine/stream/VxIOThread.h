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

class CVxClientThreadAware {
 public:
  CVxClientThreadAware() : m_idBlockedThread(VX_NULL_THREAD) {}
  virtual ~CVxClientThreadAware();
  // Marks the calling thread blocked on this object (one at a time); call under the stream's lock.
  void SetBlockedStatus();
  void ClearBlockedStatus() { __atomic_store_n(&m_idBlockedThread, VX_NULL_THREAD, __ATOMIC_RELEASE); }
  bool IsBlocked() const { return __atomic_load_n(&m_idBlockedThread, __ATOMIC_ACQUIRE) != VX_NULL_THREAD; }
  VxThreadID BlockedThreadID() const { return __atomic_load_n(&m_idBlockedThread, __ATOMIC_ACQUIRE); }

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

  // Creates the POSIX objects and, with in_bUseIOThread, the thread. Allocates (thread stack).
  VXRESULT Init(const VxThreadProperties& in_threadProperties, bool in_bUseIOThread);
  // Stops and joins the thread (blocks until it has cleared the device), destroys the objects.
  void Term();

  // The I/O-thread lock (recursive). Blocks.
  void Lock() { pthread_mutex_lock(&m_mutexPendingStmsSem); }
  void Unlock() { pthread_mutex_unlock(&m_mutexPendingStmsSem); }

  // Whether a pass has something to do; with the lock held.
  bool CanSchedule() const;
  // Each takes the I/O-thread lock briefly; never blocks otherwise.
  void StdSemIncr();
  void StdSemDecr();
  void AutoSemIncr();
  void AutoSemDecr();
  // Called with the I/O-thread lock held.
  void NotifyMemIdle() { m_bWaitingForMemory = true; }
  void NotifyMemChange();
  bool CannotScheduleAutoStreams() const { return __atomic_load_n(&m_bWaitingForMemory, __ATOMIC_ACQUIRE); }

  void IncrementIOCount();
  void DecrementIOCount();
  VxUInt32 GetNumConcurrentIO() const { return __atomic_load_n(&m_uNumConcurrentIO, __ATOMIC_ACQUIRE); }
  VxUInt32 GetMaxConcurrentIO() const { return m_uMaxConcurrentIO; }

  // Blocks the calling client until its mark is cleared; the caller holds no stream lock.
  void WaitForIOCompletion(CVxClientThreadAware* in_pWaiter);
  // Clears the client's mark and wakes every blocked client of the device.
  void SignalIOCompleted(CVxClientThreadAware* in_pWaiter);

  // Counters, for tests and profiling.
  VxUInt32 PendingStdStreams() const { return m_cPendingStdStms; }
  VxUInt32 RunningAutoStreams() const { return m_cRunningAutoStms; }
  bool HasThread() const { return m_hIOThread != VX_NULL_THREAD; }

 protected:
  VxUInt32 m_uMaxConcurrentIO;

 private:
  static void* IOSchedThread(void* in_pThis);
  void ClearThreadData();
  void Signal();

  VxThread m_hIOThread;
  pthread_mutex_t m_mutexPendingStmsSem;
  pthread_cond_t m_condAreTasksPending;
  VxUInt32 m_cPendingStdStms;
  VxUInt32 m_cRunningAutoStms;
  bool m_bWaitingForMemory;
  VxUInt32 m_uNumConcurrentIO;
  pthread_mutex_t m_mutexBlockingIO;
  pthread_cond_t m_condBlockingIODone;
  VxThreadProperties m_threadProperties;
  bool m_bRun;
  bool m_bObjectsCreated;
};

}  // namespace StreamMgr
}  // namespace VX
