/*
 * Records a client's read or write as one memory block with a deadline and a priority, and tracks
 * its status until the device has moved the data. ExecuteOp sets the operation up and asks for
 * service through SetStatus; finished transfers come back through AddMemView and then
 * UpdateTaskStatus, which closes the operation and wakes a blocked client. m_lockStatus guards the
 * status, the result and the sizes, while EffectiveDeadline reads published copies without it.
 */
#include "stream/VxStdStmBase.h"

#include "stream/VxStreamMonitor.h"

namespace VX {
namespace StreamMgr {

CVxStdStmBase::CVxStdStmBase()
    : m_memBlock(nullptr), m_uTotalScheduledSize(0), m_uLeftToSchedule(0), m_fDeadline(0),
      m_eStmStatus(VX_StmStatusIdle), m_eResult(VX_Success), m_uPendingPosition(0), m_bIsOpComplete(true) {
  m_eStmType = VX_StmTypeStandard;
}

CVxStdStmBase::~CVxStdStmBase() { LowerScheduling(); }

VXRESULT CVxStdStmBase::Open(const VxFileOpenData& in_fileOpen, bool) {
  m_eStmStatus = VX_StmStatusPending;
  VXRESULT eResult = CVxStmTask::Open(in_fileOpen, false);
  if (eResult != VX_Success) {
    VxAutoLock<CVxLock> lock(m_lockStatus);
    m_eStmStatus = VX_StmStatusError;
    m_eResult = eResult;
  }
  return eResult;
}

void CVxStdStmBase::OnFileDeferredOpen(const VxAsyncFileOpenData&, VXRESULT in_eResult) {
  if (in_eResult == VX_Success) {
    // SetPosition refuses a pending stream, and Open left this one pending, so the status goes to
    // idle first. The block size must be known by then too, because the position a client asked
    // for before the open is rounded to it.
    m_eStmStatus = VX_StmStatusIdle;
    m_uLLBlockSize = 1;
    if (m_pFileDesc && m_pDevice) {
      VxUInt32 uBlock = m_pDevice->GetLowLevelHook()->GetBlockSize(*m_pFileDesc);
      if (uBlock) m_uLLBlockSize = uBlock;
    }
    m_eOp = OpRead;
    in_eResult = SetPosition((VxInt64)m_uPendingPosition, VX_MoveBegin);
  }
  if (in_eResult == VX_Success)
    SetStatus(VX_StmStatusIdle, VX_Success);
  else
    SetStatus(VX_StmStatusError, in_eResult);
  if (m_pDevice) m_pDevice->SignalIOCompleted(this);
}

// Only prepares the operation; the device issues the transfers later. out_size receives the size
// accepted after the clamp to the end of the file, not a count of bytes moved, and stays unwritten
// when bad arguments, a pending operation or an earlier error end the call.
VXRESULT CVxStdStmBase::ExecuteOp(OpType in_eOp, void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait,
                                  VxInt8 in_priority, VxReal32 in_fDeadline, VxUInt32& out_size) {
  char szMsg[100];
  if (!in_pBuffer) {
    VXPLATFORM::SafeStrFormat(szMsg, sizeof(szMsg), "%s, invalid buffer", "ExecuteOp");
    PostMonitorString(szMsg, Monitor::ErrorLevel_Error);
    return VX_InvalidParameter;
  }
  if (in_priority < VX_MIN_PRIORITY || in_priority > VX_MAX_PRIORITY || in_fDeadline < 0) {
    VXPLATFORM::SafeStrFormat(szMsg, sizeof(szMsg), "%s, Invalid heuristics", "ExecuteOp");
    PostMonitorString(szMsg, Monitor::ErrorLevel_Error);
    return VX_InvalidParameter;
  }
  // The client-visible status includes transfers still in flight after the last one was issued, so
  // an operation never starts over a buffer the previous one still uses.
  if (GetStatus() == VX_StmStatusPending) {
    if (!in_bWait) return VX_TooManyConcurrentOperations;
    WaitForPendingOperation();
  }
  m_lockStatus.Lock();
  if (m_eStmStatus == VX_StmStatusError) {
    m_lockStatus.Unlock();
    return m_eResult;
  }
  out_size = 0;
  m_uTotalScheduledSize = 0;
  m_bIsOpComplete = false;
  m_eOp = in_eOp;
  __atomic_store_n(&m_priority, in_priority, __ATOMIC_RELAXED);
  __atomic_store(&m_fDeadline, &in_fDeadline, __ATOMIC_RELAXED);
  m_memBlock.pData = in_pBuffer;
  m_memBlock.uAvailableSize = in_uReqSize;
  PublishBytesLeftToSchedule();
  VxUInt32 uSize = in_uReqSize;
  if (in_eOp == OpRead) {
    // The size as asked must be a whole number of blocks, even for a read that the end of the file
    // then shortens: with 2048-byte blocks, 5000 leaves 904 and is refused, while 6144 passes.
    // Writes are not tested.
    if (m_uLLBlockSize && (in_uReqSize % m_uLLBlockSize) != 0) {
      m_lockStatus.Unlock();
      return VX_InvalidParameter;
    }
    ClampRequestSizeToEof(m_memBlock.uPosition, uSize, m_bHasReachedEof);
    m_memBlock.uAvailableSize = uSize;
    PublishBytesLeftToSchedule();
    if (uSize == 0) {
      m_bIsOpComplete = true;
      SetStatus(VX_StmStatusCompleted, VX_Success);
      m_lockStatus.Unlock();
      return VX_Success;
    }
  }
  VxInt64 iNow;
  VXPLATFORM::PerformanceCounter(&iNow);
  SetLastTransferTime(iNow);
  if (in_bWait) {
    // The mark is set before the stream becomes pending and the lock is dropped. A completion that
    // ran ahead of the mark would find nobody to release, and the client would then wait for a
    // signal already spent.
    SetBlockedStatus();
    SetStatus(VX_StmStatusPending, VX_Success);
    m_lockStatus.Unlock();
    m_pDevice->WaitForIOCompletion(this);
    out_size = uSize;
    VxAutoLock<CVxLock> lock(m_lockStatus);
    return m_eStmStatus == VX_StmStatusCompleted ? VX_Success : m_eResult;
  }
  SetStatus(VX_StmStatusPending, VX_Success);
  out_size = uSize;
  m_lockStatus.Unlock();
  return VX_Success;
}

void CVxStdStmBase::SetStatus(VxStmStatus in_eStatus, VXRESULT in_eResult) {
  m_eStmStatus = in_eStatus;
  m_eResult = in_eResult;
  // A stream that may now be destroyed asks for service whatever its new status; a finished status
  // would otherwise lower the request.
  if (IsToBeDestroyed() && CanBeDestroyed()) {
    RaiseScheduling();
  } else if (in_eStatus == VX_StmStatusPending) {
    SetReadyForIO(true);
    RaiseScheduling();
  } else {
    SetReadyForIO(false);
    LowerScheduling();
  }
}

VXRESULT CVxStdStmBase::SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) {
  VxInt64 iPos;
  switch (in_eMoveMethod) {
    case VX_MoveBegin: iPos = in_iMoveOffset; break;
    case VX_MoveCurrent: iPos = (VxInt64)GetCurUserPosition() + in_iMoveOffset; break;
    case VX_MoveEnd: iPos = (VxInt64)FileSize() + in_iMoveOffset; break;
    default: return VX_InvalidParameter;
  }
  if (iPos < 0) return VX_InvalidParameter;
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (!IsFileOpened()) {
    m_uPendingPosition = (VxUInt64)iPos;
    return VX_Success;
  }
  if (GetStatus() == VX_StmStatusPending) return VX_Fail;
  m_uPendingPosition = (VxUInt64)iPos;
  VxUInt64 uPos = (VxUInt64)iPos;
  // Rounds down to a block start: with 2048-byte blocks, 5000 becomes 4096, and the client has to
  // skip the other 904 bytes itself.
  if (m_uLLBlockSize > 1) uPos -= uPos % m_uLLBlockSize;
  SetCurUserPosition(uPos);
  m_bHasReachedEof = uPos >= FileSize();
  return VX_Success;
}

VxUInt64 CVxStdStmBase::GetPosition(bool* out_pbEndOfStream) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (!IsFileOpened()) return 0;
  if (out_pbEndOfStream) *out_pbEndOfStream = m_bHasReachedEof;
  return GetCurUserPosition();
}

VxStmStatus CVxStdStmBase::WaitForPendingOperation() {
  m_lockStatus.Lock();
  // The loop covers an open that moves to the next device while the client waits: the old device
  // wakes the client, which then waits on the new one (no device only for the moment of the move).
  while (GetStatus() == VX_StmStatusPending) WaitOnceForDevice();
  VxStmStatus e = GetStatus();
  m_lockStatus.Unlock();
  return e;
}

void CVxStdStmBase::AddMemView(CVxStmMemView* in_pView, bool in_bStoreData) {
  VxUInt32 uSize = 0;
  if (in_bStoreData && !m_bIsToBeDestroyed && m_eStmStatus != VX_StmStatusError) {
    m_bHasReachedEof = false;
    m_bIsOpComplete = true;
    uSize = in_pView->Size();
    VxUInt32 uGran = m_pDevice->GetGranularity();
    if (uSize > uGran) {
      uSize = uGran;
      m_bIsOpComplete = false;
    }
    VxUInt64 uFileSize = FileSize();
    VxUInt64 uStart = in_pView->StartPosition();
    // The start is compared first because the unsigned subtraction would wrap for a view beyond
    // the end. In a 100-byte file, a view of 16 bytes from 90 counts 10, and its end at 106 takes
    // 6 off the operation's size, so the position later stops at 100.
    if (m_eOp == OpRead && uStart <= uFileSize && uSize >= uFileSize - uStart) {
      uSize = (VxUInt32)(uFileSize - uStart);
      m_bHasReachedEof = true;
      m_bIsOpComplete = true;
      VxUInt64 uEnd = in_pView->EndPosition();
      if (uEnd > uFileSize) {
        m_memBlock.uAvailableSize -= (VxUInt32)(uEnd - uFileSize);
        PublishBytesLeftToSchedule();
      }
    }
  }
  // Completions arrive here with the status lock held, so the order is the stream's lock first and
  // the device's second; taking them the other way round could deadlock.
  VxAutoLock<CVxIOThread> lock(*m_pDevice);
  m_uBytesSinceLastProfile += uSize;
  VX_ASSERT(in_pView->Status() != CVxStmMemView::TransferStatus_Ready);
  if (m_pDevice->IsMonitoring()) m_pDevice->PushTransferStatistics(uSize, true);
  m_pDevice->DestroyMemView(&m_memBlock, in_pView);
}

// The client is signalled once no transfer remains, since one still in flight may be using its
// buffer. The status test lets the position advance once per operation and keeps a cancelled or
// failed status from turning into a completed one.
void CVxStdStmBase::UpdateTaskStatus(VXRESULT in_eResult, bool in_bTransfersRemain) {
  if (in_eResult != VX_Success) {
    SetStatus(in_eResult == VX_Cancelled ? VX_StmStatusCancelled : VX_StmStatusError, in_eResult);
    if (!in_bTransfersRemain && m_pDevice) m_pDevice->SignalIOCompleted(this);
  } else if (m_bIsOpComplete) {
    if (m_eStmStatus != VX_StmStatusCompleted && m_eStmStatus != VX_StmStatusCancelled &&
        m_eStmStatus != VX_StmStatusError) {
      SetCurUserPosition(GetCurUserPosition() + m_memBlock.uAvailableSize);
      SetStatus(VX_StmStatusCompleted, VX_Success);
    }
    if (!in_bTransfersRemain && m_pDevice) m_pDevice->SignalIOCompleted(this);
  } else if (m_eStmStatus == VX_StmStatusCancelled && !in_bTransfersRemain) {
    if (m_pDevice) m_pDevice->SignalIOCompleted(this);
  }
}

void CVxStdStmBase::Kill() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  UpdateTaskStatus(VX_Fail, false);
}

// Spreads the deadline over the transfers still to issue and takes off the time since the last
// one. With 40000 bytes left, a granularity of 16384 and a deadline of 90, three transfers get 30
// each; 10 already elapsed leaves 20. An overdue stream, or one with nothing left or no device,
// gets 0.
VxReal32 CVxStdStmBase::EffectiveDeadline() {
  // Without the status lock, which the client holds while it starts an operation and completions
  // hold while they retire transfers: every input is stored whole under that lock, so a value read
  // here is an old or a new one, never a torn one, and a moment's staleness only changes which
  // stream is served first.
  CVxDeviceBase* pDevice = GetDevice();
  VxUInt32 uGran = pDevice ? pDevice->GetGranularity() : 1;
  VxUInt32 uLeft = __atomic_load_n(&m_uLeftToSchedule, __ATOMIC_RELAXED);
  VxUInt32 uNum = (uLeft + uGran - 1) / uGran;
  if (uNum == 0 || !pDevice) return 0.0f;
  VxReal32 fDeadline;
  __atomic_load(&m_fDeadline, &fDeadline, __ATOMIC_RELAXED);
  VxReal32 f = fDeadline / (VxReal32)uNum - TimeSinceLastTransfer(pDevice->GetTime());
  return f > 0.0f ? f : 0.0f;
}

void CVxStdStmBase::GetStreamData(VxStreamData& out_data) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  out_data.uStreamID = m_uStreamID;
  out_data.uPriority = Priority();
  out_data.uFilePosition = GetCurUserPosition();
  out_data.uTargetBufferingSize = out_data.uVirtualBufferingSize = out_data.uBufferedSize = 0;
  out_data.uMemoryReferenced = 0;
  out_data.uNumBytesTransfered = out_data.uNumBytesTransferedLowLevel = m_uBytesSinceLastProfile;
  m_uBytesSinceLastProfile = 0;
  out_data.fEstimatedThroughput = m_fDeadline > 0 ? (VxReal32)m_memBlock.uAvailableSize / m_fDeadline : 0.0f;
  out_data.bActive = m_bWasActive;
  if (m_bIsInactive) m_bWasActive = false;
}

void CVxStdStmBase::ProfileAllowDestruction() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  m_bProfileAllowsDestruction = true;
  // Setting the status again makes SetStatus repeat its destruction test, now with the permission
  // in place.
  SetStatus(VX_StmStatusCancelled, VX_Success);
}

}  // namespace StreamMgr
}  // namespace VX
