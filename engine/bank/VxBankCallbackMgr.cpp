#include "bank/VxBankCallbackMgr.h"

#include "memory/VxMemoryMgr.h"

VXRESULT CVxBankCallbackMgr::Init() {
  if (m_bInit) return VX_Success;
  const VXRESULT eRes = VxAtomicListInit(m_cookies, 2, VxMemID_SoundEngine);
  m_bInit = eRes == VX_Success;
  // A list cut short keeps the nodes it made; Term skips a manager that never started, so they
  // go here.
  if (!m_bInit) {
    VxAtomicListTerm(m_cookies, VxMemID_SoundEngine);
    m_cookies = nullptr;
  }
  return eRes;
}

void CVxBankCallbackMgr::Term() {
  if (!m_bInit) return;
  VxAtomicListTerm(m_cookies, VxMemID_SoundEngine);
  m_cookies = nullptr;
  m_bInit = false;
}

VXRESULT CVxBankCallbackMgr::AddCookie(void* in_pCookie) {
  if (!m_bInit) return VX_Fail;
  return VxAtomicListAdd(m_cookies, in_pCookie, VxMemID_SoundEngine);
}

void CVxBankCallbackMgr::RemoveOneCookie(void* in_pCookie) {
  if (m_bInit) VxAtomicListRemove(m_cookies, in_pCookie);
}

void CVxBankCallbackMgr::CancelCookie(void* in_pCookie) {
  if (m_bInit) VxAtomicListRemoveAll(m_cookies, in_pCookie);
}

bool CVxBankCallbackMgr::IsRegistered(void* in_pCookie) {
  return m_bInit && VxAtomicListGetFirst(m_cookies, in_pCookie) != nullptr;
}

void CVxBankCallbackMgr::DoCallback(VxBankCallbackFunc in_pfnCallback, VxUInt32 in_bankID, const void* in_pInMemoryPtr,
                                    VXRESULT in_eResult, void* in_pCookie) {
  if (!in_pfnCallback || !IsRegistered(in_pCookie)) return;
  in_pfnCallback(in_bankID, in_pInMemoryPtr, in_eResult, in_pCookie);
  RemoveOneCookie(in_pCookie);
}
