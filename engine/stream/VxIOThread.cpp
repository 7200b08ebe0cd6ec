#include "stream/VxIOThread.h"

#include <cerrno>
#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
namespace StreamMgr {

CVxClientThreadAware::~CVxClientThreadAware() { VX_ASSERT(!IsBlocked()); }

void CVxClientThreadAware::SetBlockedStatus() {
  VX_ASSERT(m_idBlockedThread == VX_NULL_THREAD);
  __atomic_store_n(&m_idBlockedThread, VXPLATFORM::CurrentThread(), __ATOMIC_RELEASE);
}

CVxIOThread::CVxIOThread()
    : m_uMaxConcurrentIO(0),
      m_hIOThread(VX_NULL_THREAD),
      m_idIOThread(VX_NULL_THREAD),
      m_threadProperties(),
      m_bRun(false),
      m_bObjectsCreated(false),
      m_bWaitingForMemory(false),
      m_bSleeping(false),
      m_iPassCpu(-1),
      m_padBeforeThreadFields(),
      m_uNumConcurrentIO(0),
      m_bInPass(false),
      m_bWakeClientsAfterPass(false),
      m_bWakeHeld(false),
      m_iWakeHeldSince(0),
      m_padBeforeCounters(),
      m_cPendingStdStms(0),
      m_cRunningAutoStms(0),
      m_padAfterCounters(),
      m_uSleepingClients(0) {
  ClearThreadData();
}

CVxIOThread::~CVxIOThread() {}

void CVxIOThread::ClearThreadData() {
  std::memset(&m_mutexPendingStmsSem, 0, sizeof(m_mutexPendingStmsSem));
  std::memset(&m_condAreTasksPending, 0, sizeof(m_condAreTasksPending));
  std::memset(&m_mutexBlockingIO, 0, sizeof(m_mutexBlockingIO));
  std::memset(&m_condBlockingIODone, 0, sizeof(m_condBlockingIODone));
}

VXRESULT CVxIOThread::Init(const VxThreadProperties& in_threadProperties, bool in_bUseIOThread) {
  pthread_mutexattr_t mutex_attr;
  pthread_condattr_t cond_attr;
  VX_VERIFY(!pthread_mutexattr_init(&mutex_attr));
  VX_VERIFY(!pthread_condattr_init(&cond_attr));
  if (pthread_mutex_init(&m_mutexBlockingIO, &mutex_attr) != 0) return VX_Fail;
  if (pthread_cond_init(&m_condBlockingIODone, &cond_attr) != 0) {
    pthread_mutex_destroy(&m_mutexBlockingIO);
    return VX_Fail;
  }
  VX_VERIFY(!pthread_mutexattr_settype(&mutex_attr, PTHREAD_MUTEX_RECURSIVE));
  if (pthread_mutex_init(&m_mutexPendingStmsSem, &mutex_attr) != 0 ||
      pthread_cond_init(&m_condAreTasksPending, &cond_attr) != 0) {
    pthread_mutex_destroy(&m_mutexBlockingIO);
    pthread_cond_destroy(&m_condBlockingIODone);
    return VX_Fail;
  }
  VX_VERIFY(!pthread_mutexattr_destroy(&mutex_attr));
  VX_VERIFY(!pthread_condattr_destroy(&cond_attr));
  m_bObjectsCreated = true;
  m_cPendingStdStms = 0;
  m_cRunningAutoStms = 0;
  m_uNumConcurrentIO = 0;
  if (!in_bUseIOThread) return VX_Success;

  m_threadProperties = in_threadProperties;
  m_bRun = true;
  VXPLATFORM::VxCreateThread(IOSchedThread, this, m_threadProperties, &m_hIOThread, "VX::IOThread");
  return VXPLATFORM::VxIsValidThread(&m_hIOThread) ? VX_Success : VX_Fail;
}

void* CVxIOThread::IOSchedThread(void* in_pThis) {
  CVxIOThread* pThis = static_cast<CVxIOThread*>(in_pThis);
  __atomic_store_n(&pThis->m_idIOThread, VXPLATFORM::CurrentThread(), __ATOMIC_RELEASE);
  VX::MemoryMgr::InitForThread();
  pThis->OnThreadStart();
  for (;;) {
    pthread_mutex_lock(&pThis->m_mutexPendingStmsSem);
    while (!pThis->CanSchedule() && pThis->m_bRun) {
      // Clients released by the passes are woken before the thread sleeps (see HoldsClientWake).
      if (pThis->m_bWakeClientsAfterPass) {
        pthread_mutex_unlock(&pThis->m_mutexPendingStmsSem);
        pThis->BroadcastIOCompleted();
        pthread_mutex_lock(&pThis->m_mutexPendingStmsSem);
        continue;
      }
      // Published before the last look at the counters, which their writers change before they
      // read it: either this look sees the change, or the writer sees the mark and signals.
      __atomic_store_n(&pThis->m_bSleeping, true, __ATOMIC_SEQ_CST);
      // Memory handed in meanwhile may end a wait for memory: a client that handed it in before
      // the mark was set does not signal.
      pThis->TakeBackReturnedMemory();
      if (pThis->CanSchedule()) {
        __atomic_store_n(&pThis->m_bSleeping, false, __ATOMIC_RELAXED);
        break;
      }
      int ret = pthread_cond_wait(&pThis->m_condAreTasksPending, &pThis->m_mutexPendingStmsSem);
      __atomic_store_n(&pThis->m_bSleeping, false, __ATOMIC_RELAXED);
      VX_ASSERT(ret == 0 || !"Error while waiting for condition variable");
    }
    bool bRun = pThis->m_bRun;
    pthread_mutex_unlock(&pThis->m_mutexPendingStmsSem);
    if (!bRun) {
      pThis->m_bInPass = true;
      bool bCleared = pThis->ClearStreams();
      pThis->m_bInPass = false;
      if (pThis->m_bWakeClientsAfterPass) pThis->BroadcastIOCompleted();
      if (bCleared) break;
      VXPLATFORM::VxSleep(1);
    }
    pThis->m_bInPass = true;
    const VxInt32 iCpu = VXPLATFORM::CurrentProcessor();
    if (iCpu != __atomic_load_n(&pThis->m_iPassCpu, __ATOMIC_RELAXED))
      __atomic_store_n(&pThis->m_iPassCpu, iCpu, __ATOMIC_RELAXED);
    pThis->PerformIO();
    pThis->m_bInPass = false;
    if (pThis->m_bWakeClientsAfterPass && !pThis->HoldsClientWake()) pThis->BroadcastIOCompleted();
  }
  VX::MemoryMgr::TermForThread();
  __atomic_store_n(&pThis->m_idIOThread, VX_NULL_THREAD, __ATOMIC_RELEASE);
  return nullptr;
}

bool CVxIOThread::HoldsClientWake() {
  // With more to do at once, the wake-up waits for the next passes, up to kWakeHoldMs after the
  // first pass that released a client: a woken client that shares the thread's processor takes
  // it at once, consumes the few buffers one pass filled and sleeps again, two switches for
  // every pass. A client watching its mark saw it cleared at the completion and needs no wake.
  VxInt64 iNow;
  VXPLATFORM::PerformanceCounter(&iNow);
  if (!m_bWakeHeld) {
    m_bWakeHeld = true;
    m_iWakeHeldSince = iNow;
  }
  if (VXPLATFORM::Elapsed(iNow, m_iWakeHeldSince) < kWakeHoldMs && CanSchedule()) return true;
  m_bWakeHeld = false;
  return false;
}

bool CVxIOThread::CanSchedule() const {
  // The counters change without the lock on the I/O thread itself (see WakeFromOtherThread).
  return __atomic_load_n(&m_uNumConcurrentIO, __ATOMIC_SEQ_CST) < m_uMaxConcurrentIO &&
         (__atomic_load_n(&m_cPendingStdStms, __ATOMIC_SEQ_CST) > 0 ||
          (__atomic_load_n(&m_cRunningAutoStms, __ATOMIC_SEQ_CST) > 0 &&
           !__atomic_load_n(&m_bWaitingForMemory, __ATOMIC_ACQUIRE)));
}

void CVxIOThread::Signal() {
  int ret = pthread_cond_signal(&m_condAreTasksPending);
  VX_ASSERT(ret == 0);
}

// The thread sleeps only after it has found, under the lock, that it cannot schedule. A change that
// lets it schedule again is therefore made or followed by a signal under the lock, except when it
// comes from the I/O thread itself: it is awake, and checks again before it sleeps. (A synchronous
// hook completes its transfers inside the pass, so most changes come from the thread itself.)
void CVxIOThread::WakeFromOtherThread() {
  if (OnIOThread()) return;
  // The caller changed a counter (sequentially consistent) first: a thread that is not marked
  // asleep sees the change before it sleeps, so only a marked one needs the lock and the signal.
  if (!__atomic_load_n(&m_bSleeping, __ATOMIC_SEQ_CST)) return;
  VxAutoLock<CVxIOThread> lock(*this);
  Signal();
}

bool CVxIOThread::Decrement(VxUInt32& io_uCounter) {
  VxUInt32 u = __atomic_load_n(&io_uCounter, __ATOMIC_ACQUIRE);
  for (;;) {
    if (u == 0) return false;  // an underflow: reported by the caller, the counter stays at 0
    if (__atomic_compare_exchange_n(&io_uCounter, &u, u - 1, true, __ATOMIC_SEQ_CST, __ATOMIC_ACQUIRE)) return true;
  }
}

void CVxIOThread::StdSemIncr() {
  if (OnIOThread()) {
    __atomic_add_fetch(&m_cPendingStdStms, 1, __ATOMIC_ACQ_REL);
    return;
  }
  __atomic_fetch_add(&m_cPendingStdStms, 1, __ATOMIC_SEQ_CST);
  WakeFromOtherThread();
}

void CVxIOThread::StdSemDecr() {
  if (!Decrement(m_cPendingStdStms)) VX_ASSERT_MSG("m_cPendingStdStms > 0");
}

void CVxIOThread::AutoSemIncr() {
  if (OnIOThread()) {
    __atomic_add_fetch(&m_cRunningAutoStms, 1, __ATOMIC_ACQ_REL);
    return;
  }
  __atomic_fetch_add(&m_cRunningAutoStms, 1, __ATOMIC_SEQ_CST);
  if (!__atomic_load_n(&m_bSleeping, __ATOMIC_SEQ_CST)) return;  // see WakeFromOtherThread
  // Under the lock, like the memory notifications that read the count: a thread asleep until
  // memory comes free is woken by them, not here.
  VxAutoLock<CVxIOThread> lock(*this);
  if (!__atomic_load_n(&m_bWaitingForMemory, __ATOMIC_ACQUIRE)) Signal();
}

void CVxIOThread::AutoSemDecr() {
  if (!Decrement(m_cRunningAutoStms)) VX_ASSERT_MSG("m_cRunningAutoStms > 0");
}

void CVxIOThread::NotifyMemChange() {
  if (__atomic_load_n(&m_bWaitingForMemory, __ATOMIC_ACQUIRE)) {
    __atomic_store_n(&m_bWaitingForMemory, false, __ATOMIC_RELEASE);
    if (__atomic_load_n(&m_cRunningAutoStms, __ATOMIC_ACQUIRE) > 0) Signal();
  }
}

void CVxIOThread::WakeForReturnedMemory() {
  // The caller published its memory (sequentially consistent) first: see WakeFromOtherThread.
  if (OnIOThread() || !__atomic_load_n(&m_bSleeping, __ATOMIC_SEQ_CST)) return;
  VxAutoLock<CVxIOThread> lock(*this);
  // A thread asleep with enough memory waits for streams to want service, not for this memory.
  if (__atomic_load_n(&m_bWaitingForMemory, __ATOMIC_ACQUIRE)) Signal();
}

void CVxIOThread::IncrementIOCount() { __atomic_add_fetch(&m_uNumConcurrentIO, 1, __ATOMIC_ACQ_REL); }

void CVxIOThread::DecrementIOCount() {
  if (!Decrement(m_uNumConcurrentIO)) VX_ASSERT_MSG("m_uNumConcurrentIO > 0");
  WakeFromOtherThread();
}

void CVxIOThread::WatchMark(CVxClientThreadAware* in_pWaiter) {
  VxInt64 iStart;
  VXPLATFORM::PerformanceCounter(&iStart);
  for (VxUInt32 i = 1;; ++i) {
    VXPLATFORM::VxSpinHint();
    if (!in_pWaiter->IsBlocked()) return;
    // The mark only, at every turn: the stream's device pointer shares a cache line with what the
    // I/O thread writes at each of the stream's transfers, and a watcher reading it there would
    // cost every such write a trip to the watcher's cache. A device move is rare: seen at once
    // asleep, and within sixteen turns here.
    if ((i & 15) == 0) {
      if (!in_pWaiter->WaitsOn(this)) return;
      VxInt64 iNow;
      VXPLATFORM::PerformanceCounter(&iNow);
      if (VXPLATFORM::Elapsed(iNow, iStart) > kWaitSpinMs) break;
    }
  }
}

void CVxIOThread::WaitForIOCompletion(CVxClientThreadAware* in_pWaiter) {
  if (!in_pWaiter->IsBlocked()) return;
  const VxInt32 iPassCpu = __atomic_load_n(&m_iPassCpu, __ATOMIC_RELAXED);
  if (iPassCpu < 0 || iPassCpu != VXPLATFORM::CurrentProcessor()) WatchMark(in_pWaiter);
  if (!in_pWaiter->IsBlocked() || !in_pWaiter->WaitsOn(this)) return;
  int r = pthread_mutex_lock(&m_mutexBlockingIO);
  VX_ASSERT(r == 0 || !"pthread_mutex_lock( &m_mutexBlockingIO ) == 0");
  // Counted before the look at the mark, and the releaser clears the mark before it looks at the
  // count (both fenced): either this look sees the mark cleared, or the releaser sees the count
  // and broadcasts under the mutex, which it cannot take before this thread waits.
  __atomic_add_fetch(&m_uSleepingClients, 1, __ATOMIC_SEQ_CST);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  while (in_pWaiter->IsBlocked() && in_pWaiter->WaitsOn(this)) {
    r = pthread_cond_wait(&m_condBlockingIODone, &m_mutexBlockingIO);
    VX_ASSERT(r == 0 || !"pthread_cond_wait( &m_condBlockingIODone, &m_mutexBlockingIO ) == 0");
  }
  __atomic_sub_fetch(&m_uSleepingClients, 1, __ATOMIC_SEQ_CST);
  r = pthread_mutex_unlock(&m_mutexBlockingIO);
  VX_ASSERT(r == 0 || !"pthread_mutex_unlock( &m_mutexBlockingIO ) == 0");
}

void CVxIOThread::SignalIOCompleted(CVxClientThreadAware* in_pWaiter) {
  // Most completions find no client waiting for them: no lock, no wake-up of the others.
  if (!in_pWaiter->IsBlocked()) return;
  if (OnIOThread() && m_bInPass) {  // the flag is the I/O thread's own: read it only there
    // A client that checks its mark before the broadcast returns at once; one that waits already,
    // or starts to (its check and its wait are one step under the wait mutex), gets the broadcast.
    in_pWaiter->ClearBlockedStatus();
    m_bWakeClientsAfterPass = true;
    return;
  }
  in_pWaiter->ClearBlockedStatus();
  if (!ClientsMaySleep()) return;  // the client still watches its mark, and sees it cleared
  pthread_mutex_lock(&m_mutexBlockingIO);
  int eSignalResult = pthread_cond_broadcast(&m_condBlockingIODone);
  VX_ASSERT(eSignalResult == 0);
  pthread_mutex_unlock(&m_mutexBlockingIO);
}

bool CVxIOThread::ClientsMaySleep() const {
  // After the marks were cleared: see WaitForIOCompletion.
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  return __atomic_load_n(&m_uSleepingClients, __ATOMIC_SEQ_CST) != 0;
}

void CVxIOThread::WakeAllClients() {
  pthread_mutex_lock(&m_mutexBlockingIO);
  int eSignalResult = pthread_cond_broadcast(&m_condBlockingIODone);
  VX_ASSERT(eSignalResult == 0);
  pthread_mutex_unlock(&m_mutexBlockingIO);
}

void CVxIOThread::BroadcastIOCompleted() {
  m_bWakeClientsAfterPass = false;
  m_bWakeHeld = false;
  if (!ClientsMaySleep()) return;  // every released client was watching its mark
  pthread_mutex_lock(&m_mutexBlockingIO);
  int eSignalResult = pthread_cond_broadcast(&m_condBlockingIODone);
  VX_ASSERT(eSignalResult == 0);
  pthread_mutex_unlock(&m_mutexBlockingIO);
}

void CVxIOThread::Term() {
  if (m_bObjectsCreated) {
    pthread_mutex_lock(&m_mutexPendingStmsSem);
    m_bRun = false;
    pthread_cond_signal(&m_condAreTasksPending);
    pthread_mutex_unlock(&m_mutexPendingStmsSem);
  }
  if (m_hIOThread != VX_NULL_THREAD) {
    VXPLATFORM::VxWaitForSingleThread(&m_hIOThread);
    VXPLATFORM::VxClearThread(&m_hIOThread);
    m_hIOThread = VX_NULL_THREAD;
  }
  if (m_bObjectsCreated) {
    pthread_mutex_destroy(&m_mutexPendingStmsSem);
    pthread_cond_destroy(&m_condAreTasksPending);
    pthread_mutex_destroy(&m_mutexBlockingIO);
    pthread_cond_destroy(&m_condBlockingIODone);
    m_bObjectsCreated = false;
    ClearThreadData();
  }
}

}  // namespace StreamMgr
}  // namespace VX
