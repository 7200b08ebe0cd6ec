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
  // Media swapping (the authoring tool replacing media in place): while a swap runs the frame
  // serves the authoring connection even in passes that render nothing. The swap's owner marks
  // it; UpdateSwappingMedia is called once per pass to advance it. Audio thread; no allocation.
  bool IsSwappingMedia() const { return m_bSwappingMedia; }
  void SetSwappingMedia(bool in_bSwapping) { m_bSwappingMedia = in_bSwapping; }
  void UpdateSwappingMedia() { ++m_uSwapUpdates; }
  // Passes that called UpdateSwappingMedia (diagnostics).
  VxUInt32 GetSwapUpdateCount() const { return m_uSwapUpdates; }

 private:
  bool m_bSwappingMedia = false;
  VxUInt32 m_uSwapUpdates = 0;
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
