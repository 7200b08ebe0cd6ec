#include "lower/VxAudioThread.h"

#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioMgr.h"

CVxAudioThread::CVxAudioThread() : m_hThread(VX_NULL_THREAD), m_eventMgrThreadDrive(nullptr), m_iStop(0), m_iRunning(0) {}

CVxAudioThread::~CVxAudioThread() {
  Stop();
  if (m_eventMgrThreadDrive) VXPLATFORM::VxDestroyEvent(m_eventMgrThreadDrive);
}

VXRESULT CVxAudioThread::Start(const VxThreadProperties& in_props) {
  if (!m_eventMgrThreadDrive && VXPLATFORM::VxCreateEvent(m_eventMgrThreadDrive) != VX_Success) return VX_Fail;
  VXPLATFORM::VxAtomicStore32(&m_iStop, 0);
  VXPLATFORM::VxCreateThread(EventMgrThreadFunc, this, in_props, &m_hThread, "VX::EventManager");
  if (!VXPLATFORM::VxIsValidThread(&m_hThread)) {
    VXPLATFORM::VxClearThread(&m_hThread);
    return VX_Fail;
  }
  VXPLATFORM::VxAtomicStore32(&m_iRunning, 1);
  return VX_Success;
}

void CVxAudioThread::Stop() {
  if (!VXPLATFORM::VxIsValidThread(&m_hThread)) return;
  VXPLATFORM::VxAtomicStore32(&m_iStop, 1);
  VXPLATFORM::VxSignalEvent(m_eventMgrThreadDrive);
  VXPLATFORM::VxWaitForSingleThread(&m_hThread);
  VXPLATFORM::VxCloseThread(&m_hThread);
  VXPLATFORM::VxClearThread(&m_hThread);
  VXPLATFORM::VxAtomicStore32(&m_iRunning, 0);
  // A fresh event: wake-ups given after the last pass must not reach the next start.
  VXPLATFORM::VxDestroyEvent(m_eventMgrThreadDrive);
  VXPLATFORM::VxCreateEvent(m_eventMgrThreadDrive);
}

void CVxAudioThread::WakeupEventsConsumer() {
  if (VXPLATFORM::VxAtomicLoad32(&m_iRunning) && m_eventMgrThreadDrive) VXPLATFORM::VxSignalEvent(m_eventMgrThreadDrive);
}

bool CVxAudioThread::IsAudioThread() const {
  return m_hThread != VX_NULL_THREAD && pthread_equal(m_hThread, pthread_self());
}

VX_THREAD_RETURN_TYPE CVxAudioThread::EventMgrThreadFunc(VX_THREAD_ROUTINE_PARAMETER) {
  CVxAudioThread* pThis = static_cast<CVxAudioThread*>(lpParameter);
  VX::MemoryMgr::InitForThread();
  while (!VXPLATFORM::VxAtomicLoad32(&pThis->m_iStop)) {
    if (g_pAudioMgr) g_pAudioMgr->PerformOnline();
    VXPLATFORM::VxWaitForEvent(pThis->m_eventMgrThreadDrive);
  }
  VX::MemoryMgr::TermForThread();
  VX_THREAD_RETURN;
}
