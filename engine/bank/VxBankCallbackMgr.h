// CVxBankCallbackMgr: the cookies of bank commands whose completion callback may still be called.
// A game cancels a cookie and no completion carrying it is delivered afterwards. A cookie may be
// registered several times (once per queued command). Lock-free list; Add may allocate.
#pragma once

#include "bank/VxUsageSlot.h"
#include "base/VxAtomicList.h"
#include "base/VxResult.h"

class CVxBankCallbackMgr {
 public:
  CVxBankCallbackMgr() {}
  ~CVxBankCallbackMgr() { Term(); }
  // Room for two registrations (sound-engine category). VX_InsufficientMemory when it fails.
  VXRESULT Init();
  void Term();

  // One registration more; VX_InsufficientMemory when the list cannot grow.
  VXRESULT AddCookie(void* in_pCookie);
  // One registration less (nothing when none).
  void RemoveOneCookie(void* in_pCookie);
  // Every registration of the cookie.
  void CancelCookie(void* in_pCookie);
  bool IsRegistered(void* in_pCookie);

  // Calls the callback when it is not null and the cookie is still registered, then removes one
  // registration. Runs the game's callback on the calling thread.
  void DoCallback(VxBankCallbackFunc in_pfnCallback, VxUInt32 in_bankID, const void* in_pInMemoryPtr,
                  VXRESULT in_eResult, void* in_pCookie);

 private:
  VxAtomicListHead m_cookies = nullptr;
  bool m_bInit = false;
};
