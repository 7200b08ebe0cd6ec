#include "lower/VxAudioThread.h"

#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioMgr.h"

VxThread CVxAudioThread::s_hThread = VX_NULL_THREAD;
VxThread CVxAudioThread::s_threadID = VX_NULL_THREAD;

CVxAudioThread::CVxAudioThread() : m_eventMgrThreadDrive(nullptr), m_iStop(0), m_bEventCreationFailed(false) {
  VXPLATFORM::VxClearEvent(m_eventMgrThreadDrive);
  m_bEventCreationFailed = VXPLATFORM::VxCreateEvent(m_eventMgrThreadDrive) != VX_Success;
}

CVxAudioThread::~CVxAudioThread() {
  Stop();
  if (m_eventMgrThreadDrive) VXPLATFORM::VxDestroyEvent(m_eventMgrThreadDrive);
}

VXRESULT CVxAudioThread::Start(const VxThreadProperties& in_props, bool in_bOwnThread) {
  if (m_bEventCreationFailed) {
    VXPLATFORM::VxClearEvent(m_eventMgrThreadDrive);
    return VX_Fail;
  }
  VXPLATFORM::VxAtomicStore32(&m_iStop, 0);
  // Wake-ups given after the last pass of a previous run must not reach this one. The event is
  // drained rather than made anew: a waker that saw the previous thread running may signal it.
  while (VXPLATFORM::VxTryWaitForSemaphore(m_eventMgrThreadDrive)) {
  }
  // Other threads (the silent-mode clock) read it to decide whether to wake this one.
  __atomic_store_n(&m_bOwnThread, in_bOwnThread, __ATOMIC_RELEASE);
  if (!in_bOwnThread) return VX_Success;
  VXPLATFORM::VxCreateThread(EventMgrThreadFunc, this, in_props, &s_hThread, "VX::EventManager");
  if (!VXPLATFORM::VxIsValidThread(&s_hThread)) {
    VXPLATFORM::VxClearThread(&s_hThread);
    __atomic_store_n(&m_bOwnThread, false, __ATOMIC_RELEASE);
    return VX_Fail;
  }
  // The handle names the same thread that records itself as it starts.
  __atomic_store_n(&s_threadID, s_hThread, __ATOMIC_RELEASE);
  return VX_Success;
}

VXRESULT CVxAudioThread::Stop() {
  VXPLATFORM::VxAtomicStore32(&m_iStop, 1);
  if (m_bOwnThread && VXPLATFORM::VxIsValidThread(&s_hThread)) {
    VXPLATFORM::VxSignalEvent(m_eventMgrThreadDrive);
    VXPLATFORM::VxWaitForSingleThread(&s_hThread);
    VXPLATFORM::VxCloseThread(&s_hThread);
    VXPLATFORM::VxClearThread(&s_hThread);
    __atomic_store_n(&s_threadID, VX_NULL_THREAD, __ATOMIC_RELEASE);
  }
  __atomic_store_n(&m_bOwnThread, false, __ATOMIC_RELEASE);
  return m_bEventCreationFailed ? VX_Fail : VX_Success;
}

void CVxAudioThread::WakeupEventsConsumer() {
  if (__atomic_load_n(&m_bOwnThread, __ATOMIC_ACQUIRE) && m_eventMgrThreadDrive) VXPLATFORM::VxSignalEvent(m_eventMgrThreadDrive);
}

bool CVxAudioThread::IsAudioThread() const {
  const VxThread id = __atomic_load_n(&s_threadID, __ATOMIC_ACQUIRE);
  return id != VX_NULL_THREAD && pthread_equal(id, pthread_self());
}

VX_THREAD_RETURN_TYPE CVxAudioThread::EventMgrThreadFunc(VX_THREAD_ROUTINE_PARAMETER) {
  CVxAudioThread* pThis = static_cast<CVxAudioThread*>(lpParameter);
  VX::MemoryMgr::InitForThread();
  __atomic_store_n(&s_threadID, pthread_self(), __ATOMIC_RELEASE);
  CVxLEngine::OnThreadStart();
  // The first pass runs at once; every wake-up makes one more, the stop request's the last.
  for (;;) {
    if (pThis->m_pfnPass)
      pThis->m_pfnPass(pThis->m_pPassCookie);
    else if (g_pAudioMgr)
      g_pAudioMgr->PerformOnline();
    VXPLATFORM::VxWaitForEvent(pThis->m_eventMgrThreadDrive);
    if (VXPLATFORM::VxAtomicLoad32(&pThis->m_iStop)) break;
  }
  CVxLEngine::OnThreadEnd();
  VX::MemoryMgr::TermForThread();
  VX_THREAD_RETURN;
}
