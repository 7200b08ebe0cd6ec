// CVxStdStmBase: a standard stream's explicit, one-at-a-time reads and writes, split by the device
// into transfers of at most its granularity. The deferred device's variant queues the transfers.
#pragma once

#include "stream/VxDeviceBase.h"

namespace VX {
namespace StreamMgr {

class CVxStdStmBase : public CVxStmTask, public IVxStdStream {
 public:
  CVxStdStmBase();
  ~CVxStdStmBase() override;

  // IVxStdStream
  void GetInfo(VxStreamInfo& out_info) override { CVxStmTask::GetInfo(out_info); }
  VxFileDesc* GetFileDescriptor() override { return m_pFileDesc; }
  VXRESULT SetStreamName(const char* in_pszName) override { return CVxStmTask::SetStreamName(in_pszName); }
  VxUInt32 GetBlockSize() override { return m_uLLBlockSize; }
  VXRESULT Read(void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8 in_priority, VxReal32 in_fDeadline,
                VxUInt32& out_size) override {
    return ExecuteOp(OpRead, in_pBuffer, in_uReqSize, in_bWait, in_priority, in_fDeadline, out_size);
  }
  VXRESULT Write(void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8 in_priority, VxReal32 in_fDeadline,
                 VxUInt32& out_size) override {
    return ExecuteOp(OpWrite, in_pBuffer, in_uReqSize, in_bWait, in_priority, in_fDeadline, out_size);
  }
  VxUInt64 GetPosition(bool* out_pbEndOfStream) override;
  VXRESULT SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) override;
  void* GetData(VxUInt32& out_size) override {
    out_size = m_memBlock.uAvailableSize;
    return m_memBlock.pData;
  }
  VxStmStatus GetStatus() override { return m_eStmStatus; }
  VxStmStatus WaitForPendingOperation() override;

  // CVxStmTask
  VXRESULT Open(const VxFileOpenData& in_fileOpen, bool in_bIsAutomaticStream) override;
  void OnFileDeferredOpen(const VxAsyncFileOpenData& in_openData, VXRESULT in_eResult) override;
  void Kill() override;
  // Lock-free (no allocation, no lock): the scheduler asks every ready task for it at each choice.
  VxReal32 EffectiveDeadline() override;
  void GetStreamData(VxStreamData& out_data) override;
  void ProfileAllowDestruction() override;
  void OnDestroyable() override { SetStatus(VX_StmStatusCancelled, VX_Success); }

  void SetStatus(VxStmStatus in_eStatus, VXRESULT in_eResult);
  void AddMemView(CVxStmMemView* in_pView, bool in_bStoreData);
  void UpdateTaskStatus(VXRESULT in_eResult, bool in_bTransfersRemain);
  VxUInt64 GetCurUserPosition() const { return m_memBlock.uPosition; }
  void SetCurUserPosition(VxUInt64 in_uPos) { m_memBlock.uPosition = in_uPos; }
  VXRESULT GetResult() const { return m_eResult; }

 protected:
  VXRESULT ExecuteOp(OpType in_eOp, void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8 in_priority,
                     VxReal32 in_fDeadline, VxUInt32& out_size);

  // The scheduler reads the deadline without the status lock (EffectiveDeadline): its inputs are
  // kept here, written whole under the lock after every change of the operation's sizes.
  void PublishBytesLeftToSchedule() {
    __atomic_store_n(&m_uLeftToSchedule, m_memBlock.uAvailableSize - m_uTotalScheduledSize, __ATOMIC_RELAXED);
    NoteSchedulingChange();  // with the deadline and priority stored before it
  }

  VxMemBlock m_memBlock;  // the client's side of the current operation
  VxUInt32 m_uTotalScheduledSize;
  VxUInt32 m_uLeftToSchedule;  // m_memBlock.uAvailableSize - m_uTotalScheduledSize, for the scheduler
  VxReal32 m_fDeadline;
  VxStmStatus m_eStmStatus;
  VXRESULT m_eResult;
  VxUInt64 m_uPendingPosition;
  bool m_bIsOpComplete;
};

}  // namespace StreamMgr
}  // namespace VX
