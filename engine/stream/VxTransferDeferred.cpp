/*
 * Links the low-level I/O hook with the streams that wait on its transfers. When the hook calls
 * back, the cookie leads to the transfer, whose observers are taken off it under the I/O-thread
 * lock; each view's owner stream is then told with that lock released. Cancellation runs the other
 * way, from view through block and transfer to the hook, with the lock held.
 */
#include "stream/VxTransferDeferred.h"

#include "stream/VxDeviceDeferredLinedUp.h"
#include "stream/VxStreamMonitor.h"

namespace VX {
namespace StreamMgr {

void CVxStmMemViewDeferred::Update(VXRESULT in_eResult, bool in_bRequiredLowLevelXfer) {
  m_pOwner->Update(this, in_eResult, in_bRequiredLowLevelXfer);
}

void CVxStmMemViewDeferred::Cancel(IVxLowLevelIOHook* in_pHook, bool in_bCallLowLevelIO, bool& io_bAllCancelled) {
  CVxDeviceDeferredLinedUp* pDevice = static_cast<CVxDeviceDeferredLinedUp*>(m_pOwner->GetDevice());
  // Completion empties the observer list under this same lock, so the list holds still from the
  // test to the hook call.
  VxAutoLock<CVxIOThread> lock(*pDevice);
  CVxLowLevelTransferDeferred* pXfer = m_pBlock ? m_pBlock->pTransfer : nullptr;
  // A read shared by two views is cancelled once, at the first of them.
  if (pXfer && pXfer->CanCancel() && !(pXfer->WasCancelled() && pXfer->FirstObserver()->pNextObserver)) {
    pDevice->OnLowLevelTransferCancelled(pXfer);
    bool bBefore = io_bAllCancelled;
    pXfer->Cancel(in_pHook, in_bCallLowLevelIO, io_bAllCancelled);
    // A hook may clear the flag but not raise it: a false from before this call must survive it.
    if (!bBefore && io_bAllCancelled) {
      VX_ASSERT(!"Illegal for low-level IO to change io_bAllCancelled from false to true");
      io_bAllCancelled = false;
    }
  }
}

void CVxLowLevelTransferDeferred::Prepare(CVxStmTask* in_pOwner, void* in_pBuffer, VxUInt64 in_uPosition,
                                          VxUInt32 in_uBufferSize, VxUInt32 in_uRequestedSize) {
  // Pooled transfers are reused: completion must have emptied the observers, and the flags below
  // start afresh.
  VX_ASSERT(m_pFirstObserver == nullptr);
  info.uFilePosition = in_uPosition;
  info.uBufferSize = in_uBufferSize;
  info.uRequestedSize = in_uRequestedSize;
  info.pBuffer = in_pBuffer;
  info.pCallback = &CVxLowLevelTransferDeferred::LLIOCallback;
  info.pCookie = this;
  info.pUserData = nullptr;
  m_pOwner = in_pOwner;
  m_bWasCancelled = false;
  m_bWasSentToLLIO = false;
}

bool CVxLowLevelTransferDeferred::CanCancel() const {
  VX_ASSERT(m_pFirstObserver || !"No observers for this low-level transfer");
  if (!m_pFirstObserver) return false;
  // A lone observer only has to belong to the owner; its status is not tested. Of several, one
  // foreign or uncancelled view keeps the read going: one cancelled and one pending give false.
  if (!m_pFirstObserver->pNextObserver) return m_pFirstObserver->GetOwner() == m_pOwner;
  for (const CVxStmMemViewDeferred* p = m_pFirstObserver; p; p = p->pNextObserver)
    if (p->GetOwner() != m_pOwner || p->Status() != CVxStmMemView::TransferStatus_Cancelled) return false;
  return true;
}

void CVxLowLevelTransferDeferred::Cancel(IVxLowLevelIOHook* in_pHook, bool in_bCallLowLevelIO, bool& io_bAllCancelled) {
  if (in_bCallLowLevelIO) {
    // The hook is asked at most once per transfer; a repeat clears the flag, so the caller does
    // not count this one as cancelled.
    if (m_bWasCancelled) {
      io_bAllCancelled = false;
    } else {
      IVxLowLevelIOHook::BatchIoTransferItem item;
      item.pFileDesc = m_pOwner->FileDesc();
      item.ioHeuristics.fDeadline = 0;
      item.ioHeuristics.priority = 0;
      item.pTransferInfo = &info;
      bool* pFlag = &io_bAllCancelled;
      in_pHook->BatchCancel(1, &item, &pFlag);
    }
  }
  m_bWasCancelled = true;
}

void CVxLowLevelTransferDeferred::LLIOCallback(VxAsyncIOTransferInfo* in_pTransferInfo, VXRESULT in_eResult) {
  VX_ASSERT(in_pTransferInfo || !"Invalid transfer info");
  if (!in_pTransferInfo) return;
  CVxLowLevelTransferDeferred* pXfer = static_cast<CVxLowLevelTransferDeferred*>(in_pTransferInfo->pCookie);
  VX_ASSERT(pXfer || !"Invalid transfer object: corrupted cookie");
  if (!pXfer) return;
  VX_ASSERT(pXfer->IsValid() || !"Calling the callback on an idle transfer!");
  if (!pXfer->IsValid()) return;
  if (in_eResult != VX_Success)
    PostMonitorCode(Monitor::ErrorCode_IODevice, Monitor::ErrorLevel_Error,
                    pXfer->m_pOwner->CurrentOp() == CVxStmTask::OpWrite ? "Write" : "Read", (unsigned)in_eResult);
  pXfer->Update(in_eResult);
}

void CVxLowLevelTransferDeferred::Update(VXRESULT in_eResult) {
  // The device is handed this transfer below, so owner and observers are kept in locals and no
  // member is read after the lock is released.
  CVxStmTask* pOwner = m_pOwner;
  CVxDeviceDeferredLinedUp* pDevice = static_cast<CVxDeviceDeferredLinedUp*>(pOwner->GetDevice());
  CVxStmMemViewDeferred* pObservers;
  {
    VxAutoLock<CVxIOThread> lock(*pDevice);
    pObservers = m_pFirstObserver;
    m_pFirstObserver = nullptr;
    VX_ASSERT(pObservers);
    if (!pObservers) return;
    if (pOwner->CurrentOp() == CVxStmTask::OpWrite && pOwner->FileDesc()) {
      // 4096 bytes written at 8192 raise a size of 10000 to 12288; a write ending inside the file
      // changes nothing.
      VxInt64 iEnd = (VxInt64)(info.uFilePosition + info.uRequestedSize);
      if (iEnd > pOwner->FileDesc()->iFileSize) pOwner->FileDesc()->iFileSize = iEnd;
    }
    pDevice->OnLowLevelTransferComplete(this, pObservers, in_eResult);
  }
  // The first observer, and the owner's view of a second block the read filled, needed the read;
  // views that joined it from the cache did not.
  const VxMemBlock* pFirstBlock = pObservers->Block();
  bool bFirst = true;
  while (pObservers) {
    CVxStmMemViewDeferred* pView = pObservers;
    // The link is read and cut before the stream is told, since the view is then the stream's to
    // retire.
    pObservers = pView->pNextObserver;
    pView->pNextObserver = nullptr;
    // With owner A and the list A on block 1, B on block 1, A on block 2, the views get true,
    // false, true.
    const bool bRequired = bFirst || (pView->GetOwner() == pOwner && pView->Block() != pFirstBlock);
    bFirst = false;
    // Only neighbours in the list are grouped, up to the arrays' size; a view beyond that starts
    // the outer loop's next round.
    if (pObservers && pObservers->GetOwner() == pView->GetOwner()) {
      // Views of one stream (the blocks of one read): one visit to the stream.
      CVxStmMemView* pViews[CVxDeviceDeferredLinedUp::kMaxBlocksPerRead];
      bool bRequireds[CVxDeviceDeferredLinedUp::kMaxBlocksPerRead];
      VxUInt32 n = 0;
      pViews[n] = pView;
      bRequireds[n++] = bRequired;
      while (pObservers && pObservers->GetOwner() == pView->GetOwner() &&
             n < CVxDeviceDeferredLinedUp::kMaxBlocksPerRead) {
        CVxStmMemViewDeferred* pNext = pObservers;
        pObservers = pNext->pNextObserver;
        pNext->pNextObserver = nullptr;
        pViews[n] = pNext;
        bRequireds[n++] = pNext->GetOwner() == pOwner && pNext->Block() != pFirstBlock;
      }
      pView->GetOwner()->UpdateMany(pViews, bRequireds, n, in_eResult);
      continue;
    }
    pView->Update(in_eResult, bRequired);
  }
}

}  // namespace StreamMgr
}  // namespace VX
