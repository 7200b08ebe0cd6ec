#include "stream/VxAutoStmBase.h"

#include <cstring>

#include "base/VxRandom.h"
#include "stream/VxStreamMonitor.h"

extern bool g_bSimulateStreamStarvation;
extern CVxRng g_DebugRNG;

namespace VX {
namespace StreamMgr {

namespace {
VxUInt32 Gcd(VxUInt32 a, VxUInt32 b) {
  while (b) {
    VxUInt32 t = a % b;
    a = b;
    b = t;
  }
  return a;
}
}  // namespace

CVxAutoStmBase::CVxAutoStmBase()
    : m_fThroughput(1.0f), m_uVirtualBufferingSize(0), m_uCurPosition(0), m_uNextExpectedFilePosition(0),
      m_uCacheID(VX_INVALID_FILE_ID), m_uCachingBufferSize(0), m_uLoopStart(0), m_uLoopEnd(0), m_uBufferSize(0),
      m_uMinBufferSize(0), m_uUserBlockSize(0), m_uBlockSize(1), m_uLowLevelBytesTransferred(0),
      m_uNextToGrant(0), m_uMinNumBuffers(1), m_bIsRunning(false), m_bIOError(false), m_bWasStarted(false),
      m_bCachingSizeSet(false), m_uReqBufferSize(0), m_uReqMinBufferSize(0) {
  m_eStmType = VX_StmTypeAutomatic;
}

CVxAutoStmBase::~CVxAutoStmBase() { LowerScheduling(); }

VXRESULT CVxAutoStmBase::Init(const VxAutoStmHeuristics& in_h, VxAutoStmBufSettings* in_pBuf) {
  SetThroughput(in_h.fThroughput > VX_MINIMAL_THROUGHPUT ? in_h.fThroughput : VX_MINIMAL_THROUGHPUT);
  m_uLoopStart = in_h.uLoopStart;
  m_uLoopEnd = in_h.uLoopEnd;
  m_uMinNumBuffers = in_h.uMinNumBuffers ? in_h.uMinNumBuffers : 1;
  m_uCurPosition = m_uNextExpectedFilePosition = 0;
  m_uReqBufferSize = in_pBuf ? in_pBuf->uBufferSize : 0;
  m_uReqMinBufferSize = in_pBuf ? in_pBuf->uMinBufferSize : 0;
  m_uUserBlockSize = in_pBuf ? in_pBuf->uBlockSize : 0;
  return SetPriority(in_h.priority);
}

VXRESULT CVxAutoStmBase::Open(const VxFileOpenData& in_fileOpen, bool) {
  if (in_fileOpen.pFlags) m_uCacheID = in_fileOpen.pFlags->uCacheID;
  return CVxStmTask::Open(in_fileOpen, true);
}

VXRESULT CVxAutoStmBase::AdjustBufferingSettings() {
  VxUInt32 uGran = m_pDevice->GetGranularity();
  m_uBlockSize = m_uLLBlockSize;
  if (m_uUserBlockSize) m_uBlockSize = m_uLLBlockSize * (m_uUserBlockSize / Gcd(m_uLLBlockSize, m_uUserBlockSize));
  m_uBufferSize = uGran - (uGran % m_uBlockSize);
  m_uMinBufferSize = m_uBlockSize;
  if (m_uReqBufferSize) {
    if (m_uReqBufferSize > uGran || (m_uReqBufferSize % m_uBlockSize) != 0) {
      PostMonitorCode(Monitor::ErrorCode_IncompatibleIOSettings, Monitor::ErrorLevel_Error);
      return VX_Fail;
    }
    m_uBufferSize = m_uMinBufferSize = m_uReqBufferSize;
  } else if (m_uReqMinBufferSize > m_uMinBufferSize) {
    m_uMinBufferSize = ((m_uReqMinBufferSize + m_uBlockSize - 1) / m_uBlockSize) * m_uBlockSize;
    if (m_uMinBufferSize > m_uBufferSize) {
      PostMonitorCode(Monitor::ErrorCode_IncompatibleIOSettings, Monitor::ErrorLevel_Error);
      return VX_Fail;
    }
  }
  return VX_Success;
}

VXRESULT CVxAutoStmBase::PostOpenHelper() {
  VxUInt32 uGran = m_pDevice->GetGranularity();
  VxUInt32 uBlock = m_pDevice->GetLowLevelHook()->GetBlockSize(*m_pFileDesc);
  if (uBlock == 0 || uBlock > uGran || (uGran % uBlock) != 0) {
    PostMonitorCode(Monitor::ErrorCode_IncompatibleIOSettings, Monitor::ErrorLevel_Error);
    return VX_Fail;
  }
  m_uLLBlockSize = m_uBlockSize = uBlock;
  m_uLoopStart -= m_uLoopStart % uBlock;
  if (m_uLoopEnd > FileSize()) m_uLoopEnd = (VxUInt32)FileSize();
  if (FileSize() == 0) m_bHasReachedEof = true;
  if (m_eStmType == VX_StmTypeCaching && !m_bCachingSizeSet) SetCachingBufferSize((VxUInt32)FileSize());
  return AdjustBufferingSettings();
}

void CVxAutoStmBase::OnFileDeferredOpen(const VxAsyncFileOpenData& in_openData, VXRESULT in_eResult) {
  if (in_eResult != VX_Success || !m_pFileDesc) {
    UpdateTaskStatus(VX_Fail, false);
    return;
  }
  if (in_openData.pFlags) m_uCacheID = in_openData.pFlags->uCacheID;
  // Reading from here on, before anything below can make the stream ready: a hook that completes
  // the open on another thread leaves the device's scheduler free to pick the stream at once, and
  // it must not take it for an open again.
  m_eOp = OpRead;
  UpdateTaskStatus(VX_Success, false);
  VXRESULT eResult = PostOpenHelper();
  if (eResult == VX_Success) eResult = SetPosition((VxInt64)m_uCurPosition, VX_MoveBegin);
  if (eResult != VX_Success) UpdateTaskStatus(VX_Fail, false);
  if (m_bIsRunning && !m_bIOError) {
    m_bIsRunning = false;
    StartLocked();
  }
}

VxUInt32 CVxAutoStmBase::GetNominalBuffering() {
  if (m_eStmType == VX_StmTypeCaching) return m_uCachingBufferSize;
  VxReal32 fTarget = m_pDevice ? m_pDevice->GetTargetAutoStmBufferLength() : 0.0f;
  return (VxUInt32)(fTarget * m_fThroughput);
}

VxUInt32 CVxAutoStmBase::GetEffectiveViewSize(CVxStmMemView* in_pView) const {
  VxUInt64 uStart = in_pView->StartPosition();
  VxUInt64 uEnd = uStart + in_pView->Size();
  if (m_uLoopEnd && uStart < m_uLoopEnd && uEnd > m_uLoopEnd) return (VxUInt32)(m_uLoopEnd - uStart);
  return in_pView->Size();
}

void CVxAutoStmBase::UpdateReadyForIO() { SetReadyForIO(m_bIsRunning && !m_bHasReachedEof && !m_bIsToBeDestroyed && !m_bIOError); }
void CVxAutoStmBase::SetReachedEof(bool in_bEof) {
  m_bHasReachedEof = in_bEof;
  UpdateReadyForIO();
}
void CVxAutoStmBase::SetRunning(bool in_bRunning) {
  m_bIsRunning = in_bRunning;
  UpdateReadyForIO();
}

VxUInt64 CVxAutoStmBase::NextTransferPosition() {
  VxUInt64 uPosition = GetVirtualFilePosition();
  if (m_uLoopEnd && uPosition >= m_uLoopEnd) uPosition = m_uLoopStart;
  return uPosition;
}

bool CVxAutoStmBase::ClientIsAtLoopEnd() const {
  // The client position, not the expected one: a seek aligns the expected position down to the
  // block, which can leave it below a loop end that the client's position has reached.
  return m_uLoopEnd && (m_uCurPosition >= m_uLoopEnd || m_uNextExpectedFilePosition >= m_uLoopEnd);
}

VxUInt64 CVxAutoStmBase::ClientBufferStart() const {
  return ClientIsAtLoopEnd() ? m_uLoopStart : m_uNextExpectedFilePosition;
}

void CVxAutoStmBase::WrapClientPositionAtLoopEnd() {
  if (ClientIsAtLoopEnd()) m_uCurPosition = m_uNextExpectedFilePosition = m_uLoopStart;
}

void CVxAutoStmBase::UpdateSchedulingStatus() {
  if (IsFileOpened()) {
    CheckVirtualBufferingConsistency();
    // At the end when the next read would start at or past the end of the file: past the last
    // byte of a stream that does not loop, or at a loop whose start lies past the file (its end is
    // kept within the file, its start is not: a media whose header claims more data than its file
    // holds). A stream left ready there would be scheduled for reads of nothing, for ever, and a
    // client blocked on its next buffer would never be woken.
    SetReachedEof(NextTransferPosition() >= FileSize());
  } else {
    UpdateReadyForIO();
  }
  bool bReq = (ReadyForIO() && NeedsBuffering(m_uVirtualBufferingSize)) || (IsToBeDestroyed() && CanBeDestroyed());
  if (bReq)
    RaiseScheduling();
  else
    LowerScheduling();
}

void CVxAutoStmBase::GetPositionForNextTransfer(VxUInt64& out_uPosition, VxUInt32& out_uSize, bool& out_bEof) {
  out_uPosition = NextTransferPosition();
  out_uSize = m_uBufferSize;
  ClampRequestSizeToEof(out_uPosition, out_uSize, out_bEof);
}

void CVxAutoStmBase::AddMemView(CVxStmMemView* in_pView, bool in_bStoreData) {
  if (!in_bStoreData || m_bIsToBeDestroyed || m_bIOError) {
    VxAutoLock<CVxIOThread> lock(*m_pDevice);
    DestroyBuffer(in_pView);
    return;
  }
  VxUInt32 uSize = in_pView->Size();
  bool bLowLevel = in_pView->Status() != CVxStmMemView::TransferStatus_Ready;
  m_uBytesSinceLastProfile += uSize;
  if (bLowLevel) m_uLowLevelBytesTransferred += uSize;
  if (m_pDevice->IsMonitoring()) m_pDevice->PushTransferStatistics(uSize, bLowLevel);
  in_pView->TagAsReady();
  m_listBuffers.AddLast(in_pView);
}

void CVxAutoStmBase::DestroyBuffer(CVxStmMemView* in_pView) {
  VxUInt32 uEff = GetEffectiveViewSize(in_pView);
  SetVirtualBuffering(m_uVirtualBufferingSize >= uEff ? m_uVirtualBufferingSize - uEff : 0);
  m_pDevice->DestroyMemViewAuto(in_pView);
}

void CVxAutoStmBase::UpdateTaskStatus(VXRESULT in_eResult, bool) {
  if (in_eResult == VX_Fail) {
    m_bIOError = true;
    SetRunning(false);
    if (IsFileOpened()) Flush();
    UpdateSchedulingStatus();
  } else {
    UpdateSchedulingStatus();
  }
  if (m_pDevice) m_pDevice->SignalIOCompleted(this);
}

CVxStmMemView* CVxAutoStmBase::GetReadBuffer(void*& out_pBuffer, VxUInt32& out_uSize) {
  if (m_uNextToGrant >= m_listBuffers.Length()) return nullptr;
  // The client's position wraps at the loop end when it takes its next buffer, not when the loop
  // is set: a loop set and dropped again while the client stands at its end leaves it there.
  WrapClientPositionAtLoopEnd();
  CVxStmMemView* pView = m_listBuffers.First();
  for (VxUInt32 i = 0; i < m_uNextToGrant; ++i) pView = pView->pNextView;
  if (pView->StartPosition() != m_uNextExpectedFilePosition) {
    VX_ASSERT(!"Auto stream position inconsistant");
    SetLoopEnd(0);
    Flush();
    return nullptr;
  }
  if (m_uNextToGrant == 255) {
    VX_ASSERT(!"Cannot get more than 255 buffers at once");
    return nullptr;
  }
  ++m_uNextToGrant;
  VxUInt32 uEff = GetEffectiveViewSize(pView);
  SetVirtualBuffering(m_uVirtualBufferingSize >= uEff ? m_uVirtualBufferingSize - uEff : 0);
  VxUInt32 uSkip = (VxUInt32)(m_uCurPosition - m_uNextExpectedFilePosition);
  VxUInt32 uSize = uEff;
  if (uSkip > uSize) uSkip = uSize;
  out_pBuffer = static_cast<VxUInt8*>(pView->Buffer()) + uSkip;
  out_uSize = uSize - uSkip;
  m_uCurPosition = m_uNextExpectedFilePosition = pView->StartPosition() + uEff;
  WrapClientPositionAtLoopEnd();
  UpdateSchedulingStatus();
  return pView;
}

VXRESULT CVxAutoStmBase::GetBuffer(void*& out_pBuffer, VxUInt32& out_uSize, bool in_bWait) {
  out_pBuffer = nullptr;
  out_uSize = 0;
  if (g_bSimulateStreamStarvation && (g_DebugRNG.RandomInt() % 10) == 0) return VX_NoDataReady;
  m_lockStatus.Lock();
  if (m_bIOError) {
    m_lockStatus.Unlock();
    return VX_Fail;
  }
  if (in_bWait && !m_bIsRunning) {
    m_lockStatus.Unlock();
    return VX_InvalidState;
  }
  if (!IsFileOpened()) {
    if (!in_bWait || !GetDevice()) {
      m_lockStatus.Unlock();
      return VX_NoDataReady;
    }
    // Until the open has completed, on whichever device it ends (see WaitOnceForDevice).
    while (!IsFileOpened() && m_eOpenStatus != VX_StmOpenStatus_Complete) WaitOnceForDevice();
    if (!IsFileOpened()) {
      m_lockStatus.Unlock();
      return VX_Fail;
    }
  }
  CVxStmMemView* pView = GetReadBuffer(out_pBuffer, out_uSize);
  if (!pView && !m_bIOError) {
    if (MayFindInCache() && m_pDevice->ExecuteCachedTransfer(this)) pView = GetReadBuffer(out_pBuffer, out_uSize);
    while (!pView && in_bWait && !m_bIOError && !NeedsNoMoreTransfer(0)) {
      SetBlockedStatus();
      m_lockStatus.Unlock();
      m_pDevice->WaitForIOCompletion(this);
      m_lockStatus.Lock();
      pView = GetReadBuffer(out_pBuffer, out_uSize);
    }
  }
  bool bEnd = m_bHasReachedEof && m_uCurPosition >= FileSize();
  bool bErr = m_bIOError;
  m_lockStatus.Unlock();
  if (bErr) return VX_Fail;
  return bEnd ? VX_NoMoreData : (pView ? VX_DataReady : VX_NoDataReady);
}

VXRESULT CVxAutoStmBase::ReleaseBuffer() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (m_uNextToGrant == 0) return VX_Fail;
  CVxStmMemView* pView = m_listBuffers.First();
  m_listBuffers.RemoveFirst();
  m_pDevice->ReturnMemViewAuto(pView);  // granted: not in the virtual buffering
  --m_uNextToGrant;
  UpdateSchedulingStatus();
  return VX_Success;
}

VXRESULT CVxAutoStmBase::QueryBufferingStatus(VxUInt32& out_uNumBytesAvailable) {
  if (m_bIOError) return VX_Fail;
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (!IsFileOpened()) return VX_NoDataReady;
  VXRESULT eResult;
  bool bExecuted;
  do {
    VxUInt32 uSize = 0, i = 0;
    for (BufferList::Iterator it = m_listBuffers.Begin(); it != m_listBuffers.End(); ++it, ++i)
      if (i >= m_uNextToGrant) uSize += GetEffectiveViewSize(*it);
    out_uNumBytesAvailable = uSize;
    eResult = uSize ? VX_DataReady : VX_NoDataReady;
    bExecuted = false;
    if (!NeedsNoMoreTransfer(uSize) && MayFindInCache()) bExecuted = m_pDevice->ExecuteCachedTransfer(this);
  } while (bExecuted);
  if (NeedsNoMoreTransfer(out_uNumBytesAvailable) || m_pDevice->CannotScheduleAutoStreams()) eResult = VX_NoMoreData;
  return m_bIOError ? VX_Fail : eResult;
}

VXRESULT CVxAutoStmBase::SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) {
  VxInt64 iPos;
  switch (in_eMoveMethod) {
    case VX_MoveBegin: iPos = in_iMoveOffset; break;
    case VX_MoveCurrent: iPos = (VxInt64)GetPosition(nullptr) + in_iMoveOffset; break;
    case VX_MoveEnd: iPos = (VxInt64)FileSize() + in_iMoveOffset; break;
    default: return VX_InvalidParameter;
  }
  if (iPos < 0) return VX_InvalidParameter;
  VxAutoLock<CVxLock> lock(m_lockStatus);
  m_uCurPosition = m_uNextExpectedFilePosition = (VxUInt64)iPos;
  if (!IsFileOpened()) return VX_Success;
  if (m_uLLBlockSize > 1) m_uNextExpectedFilePosition -= m_uNextExpectedFilePosition % m_uLLBlockSize;
  // The client's position stays where it asked (GetPosition tells it) until it takes its next
  // buffer; what is kept and what is read next already follows the loop: a position at or past
  // the loop end goes on at the loop start. Kept from the unwrapped position, the buffer of the
  // block that holds the loop end would be granted with nothing left in it after the seek's
  // offset, and the transfers sent there, where the client no longer expects them.
  const VxUInt64 uStart = ClientBufferStart();
  if (m_uNextToGrant < m_listBuffers.Length()) {
    CVxStmMemView* pView = m_listBuffers.First();
    for (VxUInt32 i = 0; i < m_uNextToGrant; ++i) pView = pView->pNextView;
    if (pView->StartPosition() == uStart)
      UpdateSchedulingStatus();
    else
      Flush();
  } else {
    CancelInconsistentPendingTransfers(uStart);
    UpdateSchedulingStatus();
  }
  return VX_Success;
}

void CVxAutoStmBase::ForceFilePosition(VxUInt64 in_uPosition) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  m_uCurPosition = in_uPosition;
  if (m_uNextToGrant >= m_listBuffers.Length()) {
    CancelInconsistentPendingTransfers(in_uPosition);
    UpdateSchedulingStatus();
  } else {
    CVxStmMemView* pView = m_listBuffers.First();
    for (VxUInt32 i = 0; i < m_uNextToGrant; ++i) pView = pView->pNextView;
    if (pView->StartPosition() == in_uPosition)
      UpdateSchedulingStatus();
    else
      Flush();
  }
}

VxUInt64 CVxAutoStmBase::GetPosition(bool* out_pbEndOfStream) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (out_pbEndOfStream) *out_pbEndOfStream = IsFileOpened() && m_uCurPosition >= FileSize();
  return m_uCurPosition;
}

VxUInt64 CVxAutoStmBase::GetFirstBufferPosition() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  return m_listBuffers.First() ? m_listBuffers.First()->StartPosition() : ClientBufferStart();
}

void CVxAutoStmBase::Flush() {
  if (!IsFileOpened()) return;
  CheckVirtualBufferingConsistency();
  CancelAllPendingTransfers();
  {
    VxAutoLock<CVxIOThread> lock(*m_pDevice);
    while (m_listBuffers.Length() > m_uNextToGrant) {
      // The ungranted buffers are at the end of the list.
      BufferList::IteratorEx it = m_listBuffers.BeginEx();
      for (VxUInt32 i = 0; i < m_uNextToGrant; ++i) ++it;
      CVxStmMemView* p = it.pItem;
      m_listBuffers.Erase(it);
      DestroyBuffer(p);
    }
  }
  UpdateSchedulingStatus();
}

VXRESULT CVxAutoStmBase::SetHeuristics(const VxAutoStmHeuristics& in_h) {
  if (SetPriority(in_h.priority) != VX_Success) return VX_InvalidParameter;
  VxAutoLock<CVxLock> lock(m_lockStatus);
  VxReal32 fThroughput = in_h.fThroughput > VX_MINIMAL_THROUGHPUT ? in_h.fThroughput : VX_MINIMAL_THROUGHPUT;
  VxUInt32 uLoopEnd = in_h.uLoopEnd;
  if (IsFileOpened() && uLoopEnd > FileSize()) uLoopEnd = (VxUInt32)FileSize();
  VxUInt8 uMinBuf = in_h.uMinNumBuffers ? in_h.uMinNumBuffers : 1;
  VxUInt32 uLoopStart = in_h.uLoopStart;
  if (IsFileOpened() && m_uLLBlockSize > 1) uLoopStart -= uLoopStart % m_uLLBlockSize;
  if (uLoopEnd == m_uLoopEnd && uLoopStart == m_uLoopStart) {
    if (fThroughput != m_fThroughput || uMinBuf != m_uMinNumBuffers) {
      SetThroughput(fThroughput);
      m_uMinNumBuffers = uMinBuf;
      if (IsFileOpened()) UpdateSchedulingStatus();
    }
    return VX_Success;
  }
  SetThroughput(fThroughput);
  m_uMinNumBuffers = uMinBuf;
  m_uLoopStart = uLoopStart;
  if (!IsFileOpened()) {
    m_uLoopEnd = uLoopEnd;
    return VX_Success;
  }
  SetLoopEnd(uLoopEnd);
  // Keep the buffers that still follow the sequence from the client's position, drop the rest.
  // A client at the new loop end or past it (a small file granted whole before its loop was
  // known) goes on at the loop start, as the transfers will.
  VxUInt64 uExpected = ClientBufferStart();
  {
    VxAutoLock<CVxIOThread> ioLock(*m_pDevice);
    BufferList::IteratorEx it = m_listBuffers.BeginEx();
    for (VxUInt32 i = 0; it.pItem && i < m_uNextToGrant; ++i) ++it;
    while (it.pItem) {
      CVxStmMemView* p = it.pItem;
      if (p->StartPosition() == uExpected) {
        uExpected = p->StartPosition() + GetEffectiveViewSize(p);
        if (m_uLoopEnd && uExpected >= m_uLoopEnd) uExpected = m_uLoopStart;
        ++it;
      } else {
        it = m_listBuffers.Erase(it);
        DestroyBuffer(p);
      }
    }
  }
  CancelInconsistentPendingTransfers(uExpected);
  UpdateSchedulingStatus();
  return VX_Success;
}

void CVxAutoStmBase::GetHeuristics(VxAutoStmHeuristics& out_h) {
  out_h.fThroughput = m_eStmType == VX_StmTypeCaching ? 0.0f : m_fThroughput;
  out_h.uLoopStart = m_uLoopStart;
  out_h.uLoopEnd = m_uLoopEnd;
  out_h.uMinNumBuffers = m_uMinNumBuffers;
  out_h.priority = Priority();
}

VXRESULT CVxAutoStmBase::SetMinimalBufferSize(VxUInt32 in_uSize) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  VxUInt32 uOldMin = m_uMinBufferSize;
  m_uReqBufferSize = 0;
  m_uReqMinBufferSize = in_uSize;
  m_uUserBlockSize = 0;
  if (!IsFileOpened() || !m_pDevice) return VX_Success;
  VXRESULT eResult = AdjustBufferingSettings();
  if (eResult != VX_Success) {
    UpdateTaskStatus(VX_Fail, false);
    return eResult;
  }
  if (m_uMinBufferSize > uOldMin) {
    FlushSmallBuffersAndPendingTransfers(in_uSize);
    UpdateSchedulingStatus();
  }
  return VX_Success;
}

VXRESULT CVxAutoStmBase::StartLocked() {
  if (m_bIsRunning) return VX_Success;
  if (IsFileOpened() && m_pDevice) {
    SetRunning(true);
    UpdateSchedulingStatus();
    m_bWasStarted = true;
    SetLastTransferTime(m_pDevice->GetTime());
    VxAutoLock<CVxIOThread> ioLock(*m_pDevice);
    m_pDevice->NotifyMemChange();
  } else {
    m_bIsRunning = true;
    return VX_Success;
  }
  return m_bIOError ? VX_Fail : VX_Success;
}

VXRESULT CVxAutoStmBase::Start() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (m_bIOError) return VX_Fail;
  return StartLocked();
}

VXRESULT CVxAutoStmBase::Stop() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (IsFileOpened() && m_pDevice) {
    SetRunning(false);
    Flush();
  } else {
    m_bIsRunning = false;
  }
  return VX_Success;
}

void CVxAutoStmBase::Destroy() {
  if (!GetDevice()) {
    __atomic_store_n(&m_bIsToBeDestroyed, true, __ATOMIC_RELEASE);
    NoteSchedulingChange();
    VxDelete(VxMemID_Streaming, this);
    return;
  }
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (IsFileOpened()) {
    CheckVirtualBufferingConsistency();
    // Granted buffers come back to the count, so that Flush destroys them with the others.
    VxUInt32 i = 0;
    for (BufferList::Iterator it = m_listBuffers.Begin(); it != m_listBuffers.End() && i < m_uNextToGrant; ++it, ++i)
      SetVirtualBuffering(m_uVirtualBufferingSize + GetEffectiveViewSize(*it));
    m_uNextToGrant = 0;
    Flush();
  }
  m_uNextToGrant = 0;
  __atomic_store_n(&m_bIsToBeDestroyed, true, __ATOMIC_RELEASE);
    NoteSchedulingChange();
  SetReadyForIO(false);
  UpdateSchedulingStatus();
}

void CVxAutoStmBase::Kill() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  UpdateTaskStatus(VX_Fail, false);
}

void CVxAutoStmBase::ProfileAllowDestruction() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  m_bProfileAllowsDestruction = true;
  if (CanBeDestroyed()) UpdateSchedulingStatus();
}

void CVxAutoStmBase::SetCachingBufferSize(VxUInt32 in_uBytes) {
  VxUInt32 uBlock = m_uBlockSize ? m_uBlockSize : 1;
  VxUInt32 u = in_uBytes ? ((in_uBytes - 1) / uBlock + 1) * uBlock : 0;
  m_uCachingBufferSize = u < 2048 ? 2048 : u;
  m_bCachingSizeSet = true;
}

void CVxAutoStmBase::StartCaching() {
  // The I/O thread marks the stream started when its deferred open completes, under this lock.
  VxAutoLock<CVxLock> lock(m_lockStatus);
  if (m_bWasStarted) Start();
}

VxUInt32 CVxAutoStmBase::StopCaching(VxUInt32 in_uBytesNeeded) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  VxUInt32 uReleased = ReleaseCachingBuffers(in_uBytesNeeded);
  SetRunning(false);
  UpdateSchedulingStatus();
  m_bIsInactive = true;
  return uReleased;
}

VxUInt32 CVxAutoStmBase::ReleaseCachingBuffers(VxUInt32 in_uBytesNeeded) {
  if (in_uBytesNeeded == 0 || m_listBuffers.IsEmpty()) return 0;
  VxAutoLock<CVxIOThread> lock(*m_pDevice);
  VxUInt32 uSum = 0;
  while (uSum < in_uBytesNeeded && m_listBuffers.Length() > m_uNextToGrant) {
    CVxStmMemView* pLast = m_listBuffers.Last();
    m_listBuffers.Remove(pLast);
    uSum += pLast->Size();
    DestroyBuffer(pLast);
  }
  return uSum;
}

void CVxAutoStmBase::GetStreamData(VxStreamData& out_data) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  out_data.uStreamID = m_uStreamID;
  out_data.uPriority = Priority();
  out_data.uFilePosition = m_uCurPosition;
  VxUInt32 uTarget = GetNominalBuffering();
  out_data.uTargetBufferingSize = uTarget;
  VxUInt32 uBuffered = 0, uMem = 0, i = 0;
  for (BufferList::Iterator it = m_listBuffers.Begin(); it != m_listBuffers.End(); ++it, ++i) {
    if (i >= m_uNextToGrant) uBuffered += GetEffectiveViewSize(*it);
    uMem += (*it)->AllocSize();
  }
  out_data.uVirtualBufferingSize = m_uVirtualBufferingSize < uTarget ? m_uVirtualBufferingSize : uTarget;
  out_data.uBufferedSize = uBuffered < uTarget ? uBuffered : uTarget;
  out_data.uMemoryReferenced = uMem;
  out_data.fEstimatedThroughput = m_eStmType == VX_StmTypeCaching ? 0.0f : m_fThroughput;
  out_data.uNumBytesTransfered = m_uBytesSinceLastProfile;
  out_data.uNumBytesTransferedLowLevel = m_uLowLevelBytesTransferred;
  m_uBytesSinceLastProfile = m_uLowLevelBytesTransferred = 0;
  out_data.bActive = m_bWasActive;
  if (m_bIsInactive) m_bWasActive = false;
}

// ---- Memory stream ----------------------------------------------------------------------------

CVxAutoStmMemory::~CVxAutoStmMemory() {
  if (m_pszName) VxFree(VxMemID_Streaming, m_pszName);
}

void CVxAutoStmMemory::Destroy() { delete this; }  // back to the recycled blocks

void CVxAutoStmMemory::GetInfo(VxStreamInfo& out_info) {
  out_info.deviceID = VX_INVALID_DEVICE_ID;
  out_info.pszName = m_pszName;
  out_info.uSize = m_uSize;
  out_info.bIsOpen = true;
  out_info.bIsLanguageSpecific = false;
}

VXRESULT CVxAutoStmMemory::SetStreamName(const char* in_pszName) {
  return ReplaceStreamingString(m_pszName, in_pszName);
}

VXRESULT CVxAutoStmMemory::SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) {
  VxInt64 iPos;
  switch (in_eMoveMethod) {
    case VX_MoveBegin: iPos = in_iMoveOffset; break;
    case VX_MoveCurrent: iPos = (VxInt64)m_uPosition + in_iMoveOffset; break;
    case VX_MoveEnd: iPos = (VxInt64)m_uSize + in_iMoveOffset; break;
    default: return VX_InvalidParameter;
  }
  if (iPos < 0) return VX_InvalidParameter;
  m_uPosition = (VxUInt64)iPos;
  return VX_Success;
}

VXRESULT CVxAutoStmMemory::GetBuffer(void*& out_pBuffer, VxUInt32& out_uSize, bool) {
  out_pBuffer = m_pData + (m_uPosition < m_uSize ? m_uPosition : m_uSize);
  out_uSize = Remaining();
  ++m_uGranted;
  return VX_NoMoreData;
}

VXRESULT CVxAutoStmMemory::ReleaseBuffer() {
  if (m_uGranted == 0) return VX_Fail;
  --m_uGranted;
  return VX_Success;
}

}  // namespace StreamMgr
}  // namespace VX
