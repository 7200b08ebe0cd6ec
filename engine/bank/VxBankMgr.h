// CVxBankMgr: the bank manager; CVxThreadedBankMgr loads banks on its own "VX::BankManager" thread.
// Created by the sound engine's Init, stopped and deleted by Term.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"

class CVxBankMgr {
 public:
  CVxBankMgr() {}
  virtual ~CVxBankMgr() {}
  virtual VXRESULT Init() { return VX_Success; }
  virtual void Term() {}
  virtual void StopThread() {}
  virtual bool HasThread() const { return false; }
  bool IsSwappingMedia() const { return false; }
  void UpdateSwappingMedia() {}
};

class CVxThreadedBankMgr : public CVxBankMgr {
 public:
  CVxThreadedBankMgr();
  ~CVxThreadedBankMgr() override;
  // Starts the bank thread; VX_Fail when it cannot be created. Allocates (thread stack).
  VXRESULT Init() override;
  void Term() override { StopThread(); }
  // Wakes and joins the bank thread. Blocks.
  void StopThread() override;
  bool HasThread() const override { return VXPLATFORM::VxIsValidThread(const_cast<VxThread*>(&m_thread)); }

 private:
  static VX_THREAD_RETURN_TYPE ThreadFunc(VX_THREAD_ROUTINE_PARAMETER);
  VxThread m_thread;
  VxEvent m_wakeup;
  volatile VxInt32 m_iStop;
};
