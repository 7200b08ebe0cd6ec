/*
 * Lets a stream have several transfers in flight while handing their data on in queue order.
 * PrepareTransfer counts a transfer in and creates its view; completions enter through Update or
 * UpdateMany, which park a view that finishes ahead of an older one. Cancelled views move to a
 * second list and stay there until their low-level transfer reports back, because it may still use
 * their memory. The status lock guards both lists, and a count taken by IncrementIOCount must be
 * matched by one DecrementIOCount.
 */
#include "stream/VxDeviceDeferredLinedUp.h"

namespace VX {
namespace StreamMgr {

bool g_bStreamSlowChecks = false;

// ---- Queues shared by both stream kinds ---------------------------------------------------------

template <class TStm>
bool CVxStmDeferredLinedUpBase<TStm>::Update(CVxStmMemView* in_pView, VXRESULT in_eResult,
                                             bool in_bRequiredLowLevelXfer) {
  VxAutoLock<CVxLock> lock(this->m_lockStatus);
  if (!RetireLocked(in_pView, in_eResult, in_bRequiredLowLevelXfer)) return false;
  SettleLocked(in_eResult);
  return in_pView != nullptr;
}

template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::UpdateMany(CVxStmMemView* const* in_ppViews, const bool* in_pbRequired,
                                                 VxUInt32 in_uCount, VXRESULT in_eResult) {
  VxAutoLock<CVxLock> lock(this->m_lockStatus);
  VxUInt32 uRetired = 0;
  // Parked views are not in uRetired. If a later view in the array lets one through,
  // UpdateCompletedTransfers has already counted it out, so three views of which one was parked
  // need two more decrements: one in the loop below and one in SettleLocked.
  for (VxUInt32 i = 0; i < in_uCount; ++i)
    if (RetireLocked(in_ppViews[i], in_eResult, in_pbRequired[i])) ++uRetired;
  if (!uRetired) return;
  // Settled once for all: each retired view but the last still counts out of the transfers in
  // flight here, the last one in the settling.
  if (this->m_pDevice)
    for (VxUInt32 i = 1; i < uRetired; ++i) this->m_pDevice->DecrementIOCount();
  SettleLocked(in_eResult);
}

// With A, B and C issued in that order, C and B finishing first are tagged and stay queued; when A
// finishes, it is added and UpdateCompletedTransfers passes on B and C. A failed or cancelled view
// does not wait for its turn. A null view has nothing to retire but returns true, so that it is
// still settled.
template <class TStm>
bool CVxStmDeferredLinedUpBase<TStm>::RetireLocked(CVxStmMemView* in_pView, VXRESULT in_eResult,
                                                   bool in_bRequiredLowLevelXfer) {
  bool bStoreData = in_pView && in_eResult == VX_Success && in_pView->DoStoreData();
  if (bStoreData && !IsOldestPendingTransfer(in_pView)) {
    if (in_bRequiredLowLevelXfer)
      in_pView->TagAsCompleted();
    else
      in_pView->TagAsReady();
    return false;
  }
  if (in_pView) {
    VX_ASSERT(in_pView->Status() != CVxStmMemView::TransferStatus_Completed &&
              in_pView->Status() != CVxStmMemView::TransferStatus_Ready);
    bool bCancelled = !in_pView->DoStoreData();
    PopTransferRequest(in_pView, bStoreData);
    // The tag comes after the pop, which picks the list to search by the view's status.
    if (!in_bRequiredLowLevelXfer && !bCancelled) in_pView->TagAsReady();
    TStm::AddMemView(in_pView, bStoreData);
    UpdateCompletedTransfers();
  }
  return true;
}

template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::SettleLocked(VXRESULT in_eResult) {
  bool bRemain = !m_listPendingXfers.IsEmpty() || !m_listCancelledXfers.IsEmpty();
  TStm::UpdateTaskStatus(in_eResult, bRemain);
  if (this->m_pDevice) this->m_pDevice->DecrementIOCount();
  this->m_bIsInactive = !this->m_bRequiresScheduling && m_listPendingXfers.IsEmpty() && m_listCancelledXfers.IsEmpty();
}

// A cancelled view is recognised by its status and taken from its own list. A pending one without
// data to store can sit anywhere in the queue and is searched for; otherwise it has to be the
// first, which keeps the data in order.
template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::PopTransferRequest(CVxStmMemView* in_pView, bool in_bStoreData) {
  if (in_pView->Status() == CVxStmMemView::TransferStatus_Cancelled) {
    VXRESULT e = m_listCancelledXfers.Remove(in_pView);
    VX_ASSERT(e == VX_Success || !"Could not find transfer object to dequeue");
    (void)e;
  } else if (!in_bStoreData && !IsOldestPendingTransfer(in_pView)) {
    VXRESULT e = m_listPendingXfers.Remove(in_pView);
    VX_ASSERT(e == VX_Success || !"Could not find transfer object to dequeue");
    (void)e;
  } else {
    VX_ASSERT(m_listPendingXfers.First() == in_pView);
    m_listPendingXfers.RemoveFirst();
  }
}

// Stops at the first view still in transfer, so data behind a gap is held back. A view passed on
// gives up its count here, because parking it did not.
template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::UpdateCompletedTransfers() {
  while (CVxStmMemView* pFirst = m_listPendingXfers.First()) {
    if (pFirst->Status() == CVxStmMemView::TransferStatus_Pending) break;
    VX_ASSERT(pFirst->Status() != CVxStmMemView::TransferStatus_Cancelled);
    m_listPendingXfers.RemoveFirst();
    TStm::AddMemView(pFirst, true);
    if (this->m_pDevice) this->m_pDevice->DecrementIOCount();
  }
}

// The data has arrived but is no longer wanted, so it is dropped. The view's completion has
// already been through Update, hence the count is given back now.
template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::CancelCompleted(CVxStmMemView* in_pView) {
  TStm::AddMemView(in_pView, false);
  if (this->m_pDevice) this->m_pDevice->DecrementIOCount();
}

// The view keeps its I/O count: the completion of the cancelled transfer still has to go through
// Update, which removes it from this list.
template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::AddToCancelledList(CVxStmMemView* in_pView) {
  in_pView->TagAsCancelled();
  CorrectVirtualBufferingAfterCancel(in_pView);
  m_listCancelledXfers.AddFirst(in_pView);
}

// With in_bAllCancelled the hook call is requested for the first view alone: three cancelled views
// ask for one call, against three when other transfers must go on.
template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::CancelCancelledList(bool in_bAllCancelled) {
  bool bAll = in_bAllCancelled;
  bool bCallHook = true;
  IVxLowLevelIOHook* pHook = this->m_pDevice->GetLowLevelHook();
  for (ViewList::Iterator it = m_listCancelledXfers.Begin(); it != m_listCancelledXfers.End(); ++it) {
    static_cast<CVxStmMemViewDeferred*>(*it)->Cancel(pHook, bCallHook, bAll);
    bCallHook = !bAll;
  }
}

template <class TStm>
void CVxStmDeferredLinedUpBase<TStm>::CancelTransfers(ViewList& io_list, bool in_bAllCancelled) {
  while (CVxStmMemView* pView = io_list.First()) {
    io_list.RemoveFirst();
    VX_ASSERT(pView->Status() != CVxStmMemView::TransferStatus_Cancelled || !"Transfer already cancelled");
    if (pView->Status() == CVxStmMemView::TransferStatus_Pending)
      AddToCancelledList(pView);
    else
      CancelCompleted(pView);
  }
  // When io_list was taken out of the middle of the pending queue, finished views that were behind
  // it may now be first and can be passed on.
  UpdateCompletedTransfers();
  CancelCancelledList(in_bAllCancelled);
}

template class CVxStmDeferredLinedUpBase<CVxStdStmBase>;
template class CVxStmDeferredLinedUpBase<CVxAutoStmBase>;

// ---- Standard stream ----------------------------------------------------------------------------

CVxStmMemView* CVxStdStmDeferredLinedUp::PrepareTransfer(VxFileDesc*& out_pFileDesc,
                                                         CVxLowLevelTransferDeferred*& out_pLowLevelXfer,
                                                         bool& out_bExistingTransfer, bool in_bCacheOnly) {
  VX_ASSERT(!in_bCacheOnly || !"Not supported");
  VxAutoLock<CVxLock> lock(m_lockStatus);
  out_pLowLevelXfer = nullptr;
  out_bExistingTransfer = false;
  // Must stay ahead of the null returns below: settling a null view through Update gives one count
  // back, so one has to be taken here.
  m_pDevice->IncrementIOCount();
  if (in_bCacheOnly || m_bIsToBeDestroyed || !ReadyForIO()) return nullptr;
  out_pFileDesc = m_pFileDesc;
  // An operation of 40000 bytes with a granularity of 16384 goes out as 16384, 16384 and 7232,
  // each part starting where the scheduled ones end.
  VxUInt64 uPos = GetCurUserPosition() + m_uTotalScheduledSize;
  VX_ASSERT(m_uTotalScheduledSize <= m_memBlock.uAvailableSize);
  VxUInt32 uBufferSize = m_memBlock.uAvailableSize - m_uTotalScheduledSize;
  if (uBufferSize > m_pDevice->GetGranularity()) uBufferSize = m_pDevice->GetGranularity();
  VxUInt32 uReq = uBufferSize;
  bool bEof = false;
  if (m_eOp == OpRead) ClampRequestSizeToEof(uPos, uReq, bEof);
  CVxStmMemView* pView =
      Device()->CreateMemViewStd(this, &m_memBlock, m_uTotalScheduledSize, uPos, uBufferSize, uReq, out_pLowLevelXfer);
  if (!pView) return nullptr;
  m_uTotalScheduledSize += uReq;
  PublishBytesLeftToSchedule();
  // With everything issued the stream stops asking for service, though its data may still be on
  // the way. GetStatus covers that time by answering pending while the queue holds a view.
  if (bEof || m_uTotalScheduledSize == m_memBlock.uAvailableSize) SetStatus(VX_StmStatusIdle, VX_Success);
  SetLastTransferTime(m_pDevice->GetTime());
  return pView;
}

// SetPosition and WaitForPendingOperation call this with m_lockStatus held, so the lock has to
// allow a second take by the same thread.
VxStmStatus CVxStdStmDeferredLinedUp::GetStatus() {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  return m_listPendingXfers.IsEmpty() ? m_eStmStatus : VX_StmStatusPending;
}

void CVxStdStmDeferredLinedUp::Cancel() {
  bool bWait = false;
  {
    VxAutoLock<CVxLock> lock(m_lockStatus);
    if (!IsFileOpened()) return;
    SetStatus(VX_StmStatusCancelled, VX_Success);
    if (!m_listPendingXfers.IsEmpty() || !m_listCancelledXfers.IsEmpty()) {
      // Marked before cancelling, since a transfer may complete during the cancel itself and its
      // signal must find the mark. The wait comes after the lock is released, because completions
      // need that lock in Update.
      SetBlockedStatus();
      CancelAllPendingTransfers();
      if (m_listCancelledXfers.IsEmpty())
        ClearBlockedStatus();
      else
        bWait = true;
    }
  }
  if (bWait) m_pDevice->WaitForIOCompletion(this);
}

void CVxStdStmDeferredLinedUp::Destroy() {
  if (!m_pDevice) {
    __atomic_store_n(&m_bIsToBeDestroyed, true, __ATOMIC_RELEASE);
    NoteSchedulingChange();
    VxDelete(VxMemID_Streaming, this);
    return;
  }
  // Cancel and wait before releasing: once marked, the I/O thread may delete the stream at any time.
  for (;;) {
    bool bWait = false;
    {
      VxAutoLock<CVxLock> lock(m_lockStatus);
      // Both lists are tested again after a wait, and the stream is marked for destruction in the
      // same locked section that finds them empty, so no transfer of its own is outstanding once
      // the thread may delete it.
      if (!m_listPendingXfers.IsEmpty() || !m_listCancelledXfers.IsEmpty()) {
        SetStatus(VX_StmStatusCancelled, VX_Success);
        SetBlockedStatus();
        CancelAllPendingTransfers();
        if (m_listCancelledXfers.IsEmpty() && m_listPendingXfers.IsEmpty())
          ClearBlockedStatus();
        else
          bWait = true;
      }
      if (!bWait) {
        __atomic_store_n(&m_bIsToBeDestroyed, true, __ATOMIC_RELEASE);
    NoteSchedulingChange();
        SetStatus(VX_StmStatusCancelled, VX_Success);
        return;
      }
    }
    m_pDevice->WaitForIOCompletion(this);
  }
}

// ---- Automatic stream ---------------------------------------------------------------------------

CVxStmMemView* CVxAutoStmDeferredLinedUp::PrepareTransfer(VxFileDesc*& out_pFileDesc,
                                                          CVxLowLevelTransferDeferred*& out_pLowLevelXfer,
                                                          bool& out_bExistingTransfer, bool in_bCacheOnly) {
  VxAutoLock<CVxLock> lock(m_lockStatus);
  out_pLowLevelXfer = nullptr;
  out_bExistingTransfer = false;
  out_pFileDesc = m_pFileDesc;
  m_pDevice->IncrementIOCount();
  if (m_bIsToBeDestroyed || !ReadyForIO()) return nullptr;
  VxUInt64 uPos = 0;
  VxUInt32 uSize = 0;
  bool bEof = false;
  GetPositionForNextTransfer(uPos, uSize, bEof);
  if (uSize == 0) return nullptr;
  VxUInt32 uMin = m_uMinBufferSize < uSize ? m_uMinBufferSize : uSize;
  // The blocks after this one join the same read while the stream would ask for them next anyway:
  // this one is whole, each next starts where the one before ends (no loop back between them),
  // and the stream's buffering still wants more with those before counted. At the end of the
  // file the last one holds what is left. Pinned files fill their budget a block at a time, as
  // the device checks it.
  VxUInt32 uMoreSizes[CVxDeviceDeferredLinedUp::kMaxBlocksPerRead - 1];
  VxUInt32 uMore = 0;
  if (!in_bCacheOnly && !bEof && m_eStmType != VX_StmTypeCaching && uSize == m_uBufferSize) {
    VxUInt64 uNext = uPos + uSize;
    // Counts the joined blocks as if already buffered. With 16384-byte blocks and 16384 bytes
    // buffered, the second block is tested with 32768 and the third with 49152, before any view
    // exists.
    VxUInt32 uCounted = m_uVirtualBufferingSize + uSize;
    while (uMore < CVxDeviceDeferredLinedUp::kMaxBlocksPerRead - 1 && NeedsBuffering(uCounted) &&
           (m_uLoopEnd == 0 || uNext < m_uLoopEnd)) {
      bool bNextEof = false;
      VxUInt32 uNextSize = m_uBufferSize;
      ClampRequestSizeToEof(uNext, uNextSize, bNextEof);
      if (uNextSize == 0) break;
      uMoreSizes[uMore++] = uNextSize;
      if (uNextSize != m_uBufferSize) break;
      uNext += uNextSize;
      uCounted += uNextSize;
    }
  }
  CVxStmMemView* pMore[CVxDeviceDeferredLinedUp::kMaxBlocksPerRead - 1];
  VxUInt32 uMoreViews = 0;
  CVxStmMemView* pView = Device()->CreateMemViewAuto(this, m_uCacheID, uPos, uMin, m_uBlockSize, bEof, in_bCacheOnly,
                                                     uSize, out_pLowLevelXfer, out_bExistingTransfer, uMoreSizes,
                                                     uMore, pMore, &uMoreViews);
  if (!pView) return nullptr;
  VxUInt32 uAdded = GetEffectiveViewSize(pView);
  for (VxUInt32 i = 0; i < uMoreViews; ++i) {
    m_pDevice->IncrementIOCount();  // each view is retired on its own
    uAdded += GetEffectiveViewSize(pMore[i]);
  }
  SetVirtualBuffering(m_uVirtualBufferingSize + uAdded);
  UpdateSchedulingStatus();
  SetLastTransferTime(m_pDevice->GetTime());
  return pView;
}

VxUInt64 CVxAutoStmDeferredLinedUp::GetVirtualFilePosition() {
  if (CVxStmMemView* pLast = m_listPendingXfers.Last()) return pLast->EndPosition();
  // Nothing buffered or on its way: the next transfer brings the client's next buffer.
  if (m_uNextToGrant >= m_listBuffers.Length()) return ClientBufferStart();
  return m_listBuffers.Last()->EndPosition();
}

void CVxAutoStmDeferredLinedUp::CancelAllPendingTransfers() {
  CancelTransfers(m_listPendingXfers, !m_pDevice->UseCache());
}

// Keeps the views that form an unbroken run from the expected position and cancels the rest.
// Expecting 0, views at 0-16 and 16-32 stay and one at 64-80 goes. With a loop from 100 to 400, a
// view ending at 400 makes 100 the next position expected.
void CVxAutoStmDeferredLinedUp::CancelInconsistentPendingTransfers(VxUInt64 in_uExpectedPosition) {
  ViewList toCancel;
  ViewList::IteratorEx it = m_listPendingXfers.BeginEx();
  while (it.pItem) {
    CVxStmMemView* pView = it.pItem;
    VX_ASSERT(pView->Status() != CVxStmMemView::TransferStatus_Cancelled || !"A cancelled transfer is in the pending queue");
    if (pView->StartPosition() == in_uExpectedPosition) {
      in_uExpectedPosition = pView->EndPosition();
      if (m_uLoopEnd && in_uExpectedPosition >= m_uLoopEnd) in_uExpectedPosition = m_uLoopStart;
      ++it;
    } else {
      it = m_listPendingXfers.Erase(it);
      toCancel.AddLast(pView);
    }
  }
  // The hook may be told that all is cancelled only if no kept view is still queued.
  if (!toCancel.IsEmpty()) CancelTransfers(toCancel, !m_pDevice->UseCache() && m_listPendingXfers.IsEmpty());
}

// Cuts the data at the first ungranted piece under the minimum and drops what lies behind it, as
// keeping later data would leave a hole. With a minimum of 4096, ungranted buffers of 16384, 2048
// and 16384 lose the last two, and the whole pending queue follows.
void CVxAutoStmDeferredLinedUp::FlushSmallBuffersAndPendingTransfers(VxUInt32 in_uMinSize) {
  bool bDestroyed = false;
  {
    VxAutoLock<CVxIOThread> lock(*m_pDevice);
    BufferList::IteratorEx it = m_listBuffers.BeginEx();
    for (VxUInt32 i = 0; it.pItem && i < m_uNextToGrant; ++i) ++it;
    while (it.pItem) {
      if (bDestroyed || it.pItem->Size() < in_uMinSize) {
        CVxStmMemView* p = it.pItem;
        it = m_listBuffers.Erase(it);
        DestroyBuffer(p);
        bDestroyed = true;
      } else {
        ++it;
      }
    }
  }
  ViewList::IteratorEx it = m_listPendingXfers.BeginEx();
  bool bCut = bDestroyed;
  while (it.pItem) {
    CVxStmMemView* p = it.pItem;
    if (!bCut && p->Size() < in_uMinSize) bCut = true;
    if (!bCut) {
      ++it;
      continue;
    }
    it = m_listPendingXfers.Erase(it);
    if (p->Status() == CVxStmMemView::TransferStatus_Pending)
      AddToCancelledList(p);
    else
      CancelCompleted(p);
  }
  // If a buffer was dropped, the cut began before the queue and no pending view was kept. A cut
  // inside the queue may have spared earlier views, so the all-cancelled form is not used then.
  CancelCancelledList(bDestroyed && !m_pDevice->UseCache());
}

// Gives up the data at the end of the queue first. For a target of 40000 with two 16384-byte views
// queued, both go for 32768 and the base class is asked for the other 7232. Whole views are
// released, so the result can exceed the target.
VxUInt32 CVxAutoStmDeferredLinedUp::ReleaseCachingBuffers(VxUInt32 in_uTarget) {
  VxUInt32 uReleased = 0;
  while (!m_listPendingXfers.IsEmpty() && uReleased < in_uTarget) {
    CVxStmMemView* pLast = m_listPendingXfers.Last();
    // Read before AddToCancelledList, which clears the view's size.
    uReleased += pLast->Size();
    VXRESULT e = m_listPendingXfers.Remove(pLast);
    VX_ASSERT(e == VX_Success);
    (void)e;
    if (pLast->Status() == CVxStmMemView::TransferStatus_Pending)
      AddToCancelledList(pLast);
    else
      CancelCompleted(pLast);
  }
  UpdateCompletedTransfers();
  if (uReleased < in_uTarget) uReleased += CVxAutoStmBase::ReleaseCachingBuffers(in_uTarget - uReleased);
  CancelCancelledList(m_listPendingXfers.IsEmpty());
  return uReleased;
}

void CVxAutoStmDeferredLinedUp::SetLoopEnd(VxUInt32 in_uLoopEnd) {
  m_uLoopEnd = in_uLoopEnd;
  SetVirtualBuffering(ComputeVirtualBuffering());
}

VxUInt32 CVxAutoStmDeferredLinedUp::ComputeVirtualBuffering() {
  VxUInt32 uSum = 0;
  VxUInt32 i = 0;
  for (BufferList::Iterator it = m_listBuffers.Begin(); it != m_listBuffers.End(); ++it, ++i)
    if (i >= m_uNextToGrant) uSum += GetEffectiveViewSize(*it);
  for (ViewList::Iterator it = m_listPendingXfers.Begin(); it != m_listPendingXfers.End(); ++it)
    uSum += GetEffectiveViewSize(*it);
  return uSum;
}

void CVxAutoStmDeferredLinedUp::CheckVirtualBufferingConsistency() {
  if (!g_bStreamSlowChecks) return;
  VX_ASSERT(ComputeVirtualBuffering() == m_uVirtualBufferingSize);
  for (ViewList::Iterator it = m_listCancelledXfers.Begin(); it != m_listCancelledXfers.End(); ++it)
    VX_ASSERT((*it)->Size() == 0);
}

// Takes the view out of the buffering total: the effective size has to be read before ClearSize
// wipes it. The clamp to 0 prevents an unsigned wrap-around where assertions are compiled out.
void CVxAutoStmDeferredLinedUp::CorrectVirtualBufferingAfterCancel(CVxStmMemView* in_pView) {
  VxUInt32 uEff = GetEffectiveViewSize(in_pView);
  VX_ASSERT(m_uVirtualBufferingSize >= uEff);
  SetVirtualBuffering(m_uVirtualBufferingSize >= uEff ? m_uVirtualBufferingSize - uEff : 0);
  in_pView->ClearSize();
}

}  // namespace StreamMgr
}  // namespace VX
