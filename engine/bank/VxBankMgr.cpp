#include "bank/VxBankMgr.h"

#include "memory/VxMemoryMgr.h"

CVxThreadedBankMgr::CVxThreadedBankMgr() : m_thread(VX_NULL_THREAD), m_wakeup(nullptr), m_iStop(0) {}

CVxThreadedBankMgr::~CVxThreadedBankMgr() { StopThread(); }

VXRESULT CVxThreadedBankMgr::Init() {
  if (VXPLATFORM::VxCreateEvent(m_wakeup) != VX_Success) return VX_Fail;
  VxThreadProperties props;
  VXPLATFORM::VxGetDefaultThreadProperties(props);
  VXPLATFORM::VxCreateThread(ThreadFunc, this, props, &m_thread, "VX::BankManager");
  return VXPLATFORM::VxIsValidThread(&m_thread) ? VX_Success : VX_Fail;
}

void CVxThreadedBankMgr::StopThread() {
  if (VXPLATFORM::VxIsValidThread(&m_thread)) {
    VXPLATFORM::VxAtomicStore32(&m_iStop, 1);
    VXPLATFORM::VxSignalEvent(m_wakeup);
    VXPLATFORM::VxWaitForSingleThread(&m_thread);
    VXPLATFORM::VxCloseThread(&m_thread);
    VXPLATFORM::VxClearThread(&m_thread);
  }
  if (m_wakeup) VXPLATFORM::VxDestroyEvent(m_wakeup);
}

VX_THREAD_RETURN_TYPE CVxThreadedBankMgr::ThreadFunc(VX_THREAD_ROUTINE_PARAMETER) {
  CVxThreadedBankMgr* pThis = static_cast<CVxThreadedBankMgr*>(lpParameter);
  VX::MemoryMgr::InitForThread();
  while (!VXPLATFORM::VxAtomicLoad32(&pThis->m_iStop)) VXPLATFORM::VxWaitForEvent(pThis->m_wakeup);
  VX::MemoryMgr::TermForThread();
  VX_THREAD_RETURN;
}
