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
      m_cPendingStdStms(0),
      m_cRunningAutoStms(0),
      m_bWaitingForMemory(false),
      m_uNumConcurrentIO(0),
      m_threadProperties(),
      m_bRun(false),
      m_bObjectsCreated(false) {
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
  VX::MemoryMgr::InitForThread();
  pThis->OnThreadStart();
  for (;;) {
    pthread_mutex_lock(&pThis->m_mutexPendingStmsSem);
    while (!pThis->CanSchedule() && pThis->m_bRun) {
      int ret = pthread_cond_wait(&pThis->m_condAreTasksPending, &pThis->m_mutexPendingStmsSem);
      VX_ASSERT(ret == 0 || !"Error while waiting for condition variable");
    }
    bool bRun = pThis->m_bRun;
    pthread_mutex_unlock(&pThis->m_mutexPendingStmsSem);
    if (!bRun) {
      if (pThis->ClearStreams()) break;
      VXPLATFORM::VxSleep(1);
    }
    pThis->PerformIO();
  }
  VX::MemoryMgr::TermForThread();
  return nullptr;
}

bool CVxIOThread::CanSchedule() const {
  return m_uNumConcurrentIO < m_uMaxConcurrentIO &&
         (m_cPendingStdStms > 0 || (m_cRunningAutoStms > 0 && !m_bWaitingForMemory));
}

void CVxIOThread::Signal() {
  int ret = pthread_cond_signal(&m_condAreTasksPending);
  VX_ASSERT(ret == 0);
}

void CVxIOThread::StdSemIncr() {
  VxAutoLock<CVxIOThread> lock(*this);
  if (m_cPendingStdStms++ == 0) Signal();
}

void CVxIOThread::StdSemDecr() {
  VxAutoLock<CVxIOThread> lock(*this);
  VX_ASSERT(m_cPendingStdStms > 0);
  if (m_cPendingStdStms > 0) --m_cPendingStdStms;
}

void CVxIOThread::AutoSemIncr() {
  VxAutoLock<CVxIOThread> lock(*this);
  if (m_cRunningAutoStms++ == 0 && !m_bWaitingForMemory) Signal();
}

void CVxIOThread::AutoSemDecr() {
  VxAutoLock<CVxIOThread> lock(*this);
  VX_ASSERT(m_cRunningAutoStms > 0);
  if (m_cRunningAutoStms > 0) --m_cRunningAutoStms;
}

void CVxIOThread::NotifyMemChange() {
  if (m_bWaitingForMemory) {
    __atomic_store_n(&m_bWaitingForMemory, false, __ATOMIC_RELEASE);
    if (m_cRunningAutoStms > 0) Signal();
  }
}

void CVxIOThread::IncrementIOCount() {
  VxAutoLock<CVxIOThread> lock(*this);
  __atomic_add_fetch(&m_uNumConcurrentIO, 1, __ATOMIC_ACQ_REL);
}

void CVxIOThread::DecrementIOCount() {
  VxAutoLock<CVxIOThread> lock(*this);
  VX_ASSERT(m_uNumConcurrentIO > 0);
  if (m_uNumConcurrentIO > 0) __atomic_sub_fetch(&m_uNumConcurrentIO, 1, __ATOMIC_ACQ_REL);
  Signal();
}

void CVxIOThread::WaitForIOCompletion(CVxClientThreadAware* in_pWaiter) {
  int r = pthread_mutex_lock(&m_mutexBlockingIO);
  VX_ASSERT(r == 0 || !"pthread_mutex_lock( &m_mutexBlockingIO ) == 0");
  while (in_pWaiter->IsBlocked()) {
    r = pthread_cond_wait(&m_condBlockingIODone, &m_mutexBlockingIO);
    VX_ASSERT(r == 0 || !"pthread_cond_wait( &m_condBlockingIODone, &m_mutexBlockingIO ) == 0");
  }
  r = pthread_mutex_unlock(&m_mutexBlockingIO);
  VX_ASSERT(r == 0 || !"pthread_mutex_unlock( &m_mutexBlockingIO ) == 0");
}

void CVxIOThread::SignalIOCompleted(CVxClientThreadAware* in_pWaiter) {
  pthread_mutex_lock(&m_mutexBlockingIO);
  in_pWaiter->ClearBlockedStatus();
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
