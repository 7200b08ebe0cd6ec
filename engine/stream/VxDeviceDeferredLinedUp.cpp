/*
 * Schedules I/O over a hook that takes opens, reads and writes in batches and reports their
 * results later. PerformIO picks tasks while there are free slots, lets each prepare an open or a
 * transfer, and hands what it collected to the hook in up to three calls. The CreateMemView
 * functions tie a view to a memory block and, unless a cached or already loading block serves it,
 * to a transfer record from a fixed pool. Completion detaches the blocks and returns the record,
 * while cancellation only takes the blocks out of the cache. Init sizes the pool and the item
 * arrays by the concurrency limit.
 */
#include "stream/VxDeviceDeferredLinedUp.h"

#include "stream/VxStreamMgr.h"

namespace VX {
namespace StreamMgr {

// The null pointers let Destroy see what Init managed to allocate, and make PerformIO return at
// once before Init.
CVxDeviceDeferredLinedUp::CVxDeviceDeferredLinedUp(IVxLowLevelIOHook* in_pHook)
    : CVxDeviceBase(in_pHook), m_pLowLevelTransfersMem(nullptr), m_pReadItems(nullptr), m_pWriteItems(nullptr),
      m_ppOpenItems(nullptr) {}

// Frees nothing itself: what Init allocated goes back in Destroy.
CVxDeviceDeferredLinedUp::~CVxDeviceDeferredLinedUp() {}

// Sets up the base without a thread, then the pool and arrays, then the thread if one is wanted.
// After a failed allocation the others stay set, for Destroy to free.
VXRESULT CVxDeviceDeferredLinedUp::Init(const VxDeviceSettings& in_settings, VxDeviceID in_deviceID,
                                        bool in_bUseIOThread) {
  // A limit of zero would leave PerformIO without a slot, so nothing could ever be issued.
  if (in_settings.uMaxConcurrentIO == 0) {
    VX_ASSERT(!"Invalid number of concurrent IO tranfers");
    return VX_InvalidParameter;
  }
  VXRESULT eResult = CVxDeviceBase::Init(in_settings, in_deviceID, false);
  if (eResult != VX_Success) return eResult;
  VxUInt32 n = in_settings.uMaxConcurrentIO;
  // Each of the four arrays gets n entries, because one pass queues at most n items and they may
  // all be of the same kind.
  m_pLowLevelTransfersMem =
      static_cast<CVxLowLevelTransferDeferred*>(VxAlloc(VxMemID_Streaming, sizeof(CVxLowLevelTransferDeferred) * n));
  m_pReadItems = static_cast<IVxLowLevelIOHook::BatchIoTransferItem*>(
      VxAlloc(VxMemID_Streaming, sizeof(IVxLowLevelIOHook::BatchIoTransferItem) * n));
  m_pWriteItems = static_cast<IVxLowLevelIOHook::BatchIoTransferItem*>(
      VxAlloc(VxMemID_Streaming, sizeof(IVxLowLevelIOHook::BatchIoTransferItem) * n));
  m_ppOpenItems = static_cast<VxAsyncFileOpenData**>(VxAlloc(VxMemID_Streaming, sizeof(VxAsyncFileOpenData*) * n));
  if (!m_pLowLevelTransfersMem || !m_pReadItems || !m_pWriteItems || !m_ppOpenItems) return VX_Fail;
  for (VxUInt32 i = 0; i < n; ++i) m_listFreeLowLevelTransfers.AddFirst(VxPlacementNew(&m_pLowLevelTransfersMem[i]) CVxLowLevelTransferDeferred());
  // The thread starts last, once the pool it draws from exists.
  if (in_bUseIOThread) {
    // The base was initialised without a thread, so that state is ended before the same set-up
    // runs again with one.
    CVxIOThread::Term();
    return CVxIOThread::Init(in_settings.threadProperties, true);
  }
  return VX_Success;
}

// Shuts down in order: streams first, then the pool and arrays they use, then the base. The
// pointers are nulled, so a second call frees none of these twice.
void CVxDeviceDeferredLinedUp::Destroy() {
  if (!UsingIOThread()) ForceCleanup(false, 100);
  Term();
  if (!UsingIOThread()) {
    // Without a thread nobody cleared the lists: kill what is left and delete the released tasks.
    for (int i = 0; i < 100 && !ClearStreams(); ++i) ForceCleanup(false, 100);
  }
  VX_ASSERT(GetNumConcurrentIO() == 0);
  // The free list is linked through the records themselves, so it is emptied before their memory
  // goes.
  m_listFreeLowLevelTransfers.Term();
  if (m_pLowLevelTransfersMem) VxFree(VxMemID_Streaming, m_pLowLevelTransfersMem);
  if (m_pReadItems) VxFree(VxMemID_Streaming, m_pReadItems);
  if (m_pWriteItems) VxFree(VxMemID_Streaming, m_pWriteItems);
  if (m_ppOpenItems) VxFree(VxMemID_Streaming, m_ppOpenItems);
  m_pLowLevelTransfersMem = nullptr;
  m_pReadItems = m_pWriteItems = nullptr;
  m_ppOpenItems = nullptr;
  CVxDeviceBase::Destroy();
}

CVxStmMemViewDeferred* CVxDeviceDeferredLinedUp::MemViewFactory() { return NewMemView(); }

// One scheduling pass. Tasks served without new I/O take no slot, so the loop goes on until the
// slots are filled or no task is left.
void CVxDeviceDeferredLinedUp::PerformIO() {
  if (!m_pReadItems) return;
  TakeBackReturnedMemory();
  VxUInt32 uInFlight = GetNumConcurrentIO();
  // With a limit of 8 and 5 transfers in flight, 3 items may be queued. The comparison keeps the
  // unsigned subtraction from wrapping when the limit is already reached. This bound also keeps
  // the item arrays from overrunning.
  VxUInt32 uFree = uInFlight < m_uMaxConcurrentIO ? m_uMaxConcurrentIO - uInFlight : 0;
  VxUInt32 uQueued = 0, uReads = 0, uWrites = 0, uOpens = 0;
  BeginSchedulerPass();
  SetChoosingThread(true);
  while (uQueued < uFree) {
    VxReal32 fDeadline = 0;
    CVxStmTask* pTask = PassFindNextTask(fDeadline);
    if (!pTask) break;
    if (pTask->CurrentOp() == CVxStmTask::OpOpen) {
      VxAsyncFileOpenData* pOpen = nullptr;
      if (pTask->PrepareOpen(pOpen) == VX_Success && pOpen && pOpen->IsValid()) {
        m_ppOpenItems[uOpens++] = pOpen;
        ++uQueued;
      } else {
        // A failed open is reported to the task as cancelled, with no view and no slot used.
        pTask->Update(nullptr, VX_Cancelled, false);
      }
      continue;
    }
    VxFileDesc* pDesc = nullptr;
    CVxLowLevelTransferDeferred* pXfer = nullptr;
    bool bExisting = false;
    CVxStmMemView* pView = pTask->PrepareTransfer(pDesc, pXfer, bExisting, false);
    if (!pView) {
      pTask->Update(nullptr, VX_Cancelled, false);
    } else if (!pXfer) {
      // A view without a new transfer has two cases. If its data is already in memory, it
      // completes here. If it joined a transfer in flight, nothing is done, because that
      // transfer's completion will reach it as an observer.
      if (!bExisting) pTask->Update(pView, VX_Success, false);
    } else if (!pXfer->GetWasSentToLLIO()) {
      // The mark keeps the same record from being put in a batch twice.
      pXfer->SetWasSentToLLIO();
      IVxLowLevelIOHook::BatchIoTransferItem& item =
          pTask->CurrentOp() == CVxStmTask::OpWrite ? m_pWriteItems[uWrites++] : m_pReadItems[uReads++];
      item.pFileDesc = pDesc;
      item.ioHeuristics.fDeadline = fDeadline;
      item.ioHeuristics.priority = pTask->Priority();
      item.pTransferInfo = &pXfer->info;
      ++uQueued;
    }
  }
  SetChoosingThread(false);
  if (uOpens) {
    m_pLowLevelHook->BatchOpen(uOpens, m_ppOpenItems);
    // From here uQueued counts reads and writes alone, so a pass with nothing but opens makes no
    // transfer call.
    uQueued -= uOpens;
  }
  if (uQueued) {
    if (uReads) m_pLowLevelHook->BatchRead(uReads, m_pReadItems);
    if (uWrites) m_pLowLevelHook->BatchWrite(uWrites, m_pWriteItems);
  }
}

// Takes a record from the free list and fills it in; null when the pool is empty. The position is
// relative to the task's file, so its offset is added: position 4096 in a file that starts at 2048
// gives 6144.
CVxLowLevelTransferDeferred* CVxDeviceDeferredLinedUp::CreateLowLevelTransfer(CVxStmTask* in_pTask, void* in_pBuffer,
                                                                              VxUInt64 in_uPosition,
                                                                              VxUInt32 in_uBufferSize,
                                                                              VxUInt32 in_uRequestedSize) {
  CVxLowLevelTransferDeferred* pXfer = m_listFreeLowLevelTransfers.First();
  VX_ASSERT(pXfer || !"Not enough cached transfer objects");
  if (!pXfer) return nullptr;
  m_listFreeLowLevelTransfers.RemoveFirst();
  pXfer->Prepare(in_pTask, in_pBuffer, in_uPosition + in_pTask->GetFileOffset(), in_uBufferSize, in_uRequestedSize);
  return pXfer;
}

// Returns a record to the pool. No view may still observe it, since the next
// CreateLowLevelTransfer can hand it out for other data.
void CVxDeviceDeferredLinedUp::DestroyLowLevelTransfer(CVxLowLevelTransferDeferred* in_pTransfer) {
  VX_ASSERT(!in_pTransfer->HasObservers());
  in_pTransfer->Clear();
  m_listFreeLowLevelTransfers.AddFirst(in_pTransfer);
}

// Makes a view on the caller's own buffer, always with a new transfer. On null, nothing stays
// allocated and no transfer is handed out.
CVxStmMemView* CVxDeviceDeferredLinedUp::CreateMemViewStd(CVxStdStmDeferredLinedUp* in_pStm, VxMemBlock* in_pBlock,
                                                          VxUInt32 in_uOffset, VxUInt64 in_uPosition,
                                                          VxUInt32 in_uBufferSize, VxUInt32 in_uRequestedSize,
                                                          CVxLowLevelTransferDeferred*& out_pLowLevelXfer) {
  VxAutoLock<CVxIOThread> lock(*this);
  out_pLowLevelXfer = nullptr;
  CVxStmMemViewDeferred* pView = MemViewFactory();
  if (!pView) return nullptr;
  VxMemBlock* pBlock = in_pBlock;
  // A block points at one transfer at a time. If this one is busy, a temporary descriptor for the
  // same memory carries the new transfer.
  if (pBlock->IsBusy()) {
    m_mgrMemIO.CloneTempBlock(in_pBlock, pBlock);
    if (!pBlock) {
      RecycleMemView(pView);
      return nullptr;
    }
  }
  out_pLowLevelXfer = CreateLowLevelTransfer(in_pStm, static_cast<VxUInt8*>(pBlock->pData) + in_uOffset, in_uPosition,
                                             in_uBufferSize, in_uRequestedSize);
  VX_ASSERT(out_pLowLevelXfer);
  if (!out_pLowLevelXfer) {
    // Does nothing when no clone was made, so the caller's block is left alone.
    m_mgrMemIO.DestroyTempBlock(in_pBlock, pBlock);
    RecycleMemView(pView);
    return nullptr;
  }
  pBlock->pTransfer = out_pLowLevelXfer;
  pView->Attach(pBlock, in_uOffset);
  out_pLowLevelXfer->AddObserver(pView);
  in_pStm->PushTransferRequest(pView);
  return pView;
}

// Finds data for an automatic stream in three steps: a cached block, then several neighbouring
// free blocks filled by one read, then a single block. io_uSize may come back smaller on a cache
// hit. A null result leaves no block reference behind.
CVxStmMemView* CVxDeviceDeferredLinedUp::CreateMemViewAuto(CVxAutoStmDeferredLinedUp* in_pStm, VxFileID in_cacheID,
                                                           VxUInt64 in_uPosition, VxUInt32 in_uMinSize,
                                                           VxUInt32 in_uBlockAlign, bool in_bEof, bool in_bCacheOnly,
                                                           VxUInt32& io_uSize,
                                                           CVxLowLevelTransferDeferred*& out_pNewLowLevelXfer,
                                                           bool& out_bExistingTransfer, const VxUInt32* in_pMoreSizes,
                                                           VxUInt32 in_uMore, CVxStmMemView** out_ppMoreViews,
                                                           VxUInt32* out_puMore) {
  VxAutoLock<CVxIOThread> lock(*this);
  out_pNewLowLevelXfer = nullptr;
  out_bExistingTransfer = false;
  if (out_puMore) *out_puMore = 0;
  VxUInt32 uOffset = 0;
  VxMemBlock* pBlock = nullptr;
  if (m_mgrMemIO.UseCache() && in_cacheID != VX_INVALID_FILE_ID)
    pBlock = m_mgrMemIO.GetCachedBlock(in_cacheID, in_uPosition, in_uMinSize, in_uBlockAlign, in_bEof, io_uSize, uOffset);
  if (in_bCacheOnly) {
    if (!pBlock) return nullptr;
    // Cache-only callers want data that is there now, so a block still loading counts as a miss
    // and its reference is given back.
    if (pBlock->IsBusy()) {
      m_mgrMemIO.ReleaseBlock(pBlock);
      return nullptr;
    }
  }
  CVxStmMemViewDeferred* pView = MemViewFactory();
  if (!pView) {
    if (pBlock) m_mgrMemIO.ReleaseBlock(pBlock);
    return nullptr;
  }
  if (pBlock) {
    pView->Attach(pBlock, uOffset);
    // The block is still being filled for someone else, so the view observes that transfer instead
    // of starting a second read of the same data.
    if (pBlock->IsBusy()) {
      pBlock->pTransfer->AddObserver(pView);
      out_bExistingTransfer = true;
    }
    in_pStm->PushTransferRequest(pView);
    return pView;
  }
  // One read for several neighbouring blocks: fewer calls to the hook and fewer transfer
  // records, each block with its view for the stream (each released on its own, each a cache
  // entry). As many as the pool has side by side, down to two; else one block as usual.
  VxMemBlock* pBlocks[kMaxBlocksPerRead];
  CVxStmMemViewDeferred* pViews[kMaxBlocksPerRead];
  VxUInt32 uSizes[kMaxBlocksPerRead];
  VxUInt32 uCount = 1;
  uSizes[0] = io_uSize;
  pViews[0] = pView;
  const VxUInt64 uSecondPos = in_uPosition + io_uSize;
  if (in_uMore > kMaxBlocksPerRead - 1) in_uMore = kMaxBlocksPerRead - 1;
  // If the second position is cached, a joined read would load it again, so just the first block
  // is read.
  if (in_uMore && out_ppMoreViews && out_puMore && !m_mgrMemIO.HasCachedBlock(in_cacheID, uSecondPos)) {
    for (VxUInt32 i = 0; i < in_uMore; ++i) uSizes[i + 1] = in_pMoreSizes[i];
    for (VxUInt32 n = in_uMore + 1; n >= 2; --n)
      if (m_mgrMemIO.GetNeighbourFreeBlocks(io_uSize, uSizes, n, in_uBlockAlign, pBlocks)) {
        uCount = n;
        break;
      }
    for (VxUInt32 i = 1; i < uCount; ++i) {
      pViews[i] = MemViewFactory();
      if (!pViews[i]) {  // keep the blocks that have views
        // If the second view is missing, block 0 is released too, since one block is taken afresh
        // below. If the third is missing, blocks 0 and 1 stay and the rest go back.
        for (VxUInt32 j = i == 1 ? 0 : i; j < uCount; ++j) m_mgrMemIO.ReleaseBlock(pBlocks[j]);
        uCount = i;  // one alone is taken again below, as usual
        break;
      }
    }
  }
  if (uCount == 1) {
    pBlocks[0] = m_mgrMemIO.GetOldestFreeBlock(io_uSize, in_uBlockAlign);
    if (!pBlocks[0]) {
      RecycleMemView(pView);
      return nullptr;
    }
  }
  pBlock = pBlocks[0];
  VxUInt32 uBufferSize = 0, uRequested = 0;
  // The buffer covers the whole allocations, the request just the bytes wanted. Blocks of 65536
  // with sizes 65536, 65536 and 20000 give a buffer of 196608 and a request of 151072. The read is
  // continuous in memory, so each size but the last must fill its block.
  for (VxUInt32 i = 0; i < uCount; ++i) {
    uBufferSize += pBlocks[i]->uAllocSize;
    uRequested += uSizes[i];
  }
  out_pNewLowLevelXfer = CreateLowLevelTransfer(in_pStm, pBlock->pData, in_uPosition, uBufferSize, uRequested);
  if (!out_pNewLowLevelXfer) {
    for (VxUInt32 i = 0; i < uCount; ++i) {
      m_mgrMemIO.ReleaseBlock(pBlocks[i]);
      RecycleMemView(pViews[i]);
    }
    return nullptr;
  }
  VxUInt64 uPos = in_uPosition;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    // Tagging also sets the block's pTransfer, which completion uses to recognise its blocks. From
    // here other streams can find the block and join the read.
    m_mgrMemIO.TagBlock(pBlocks[i], out_pNewLowLevelXfer, in_cacheID, uPos, uSizes[i]);
    pViews[i]->Attach(pBlocks[i], 0);
    uPos += uSizes[i];
  }
  // The first block's view is the first observer, and the others follow in file order: the
  // completion retires them in the stream's order, so none waits as an out-of-order completion.
  for (VxUInt32 i = uCount; i-- > 0;) out_pNewLowLevelXfer->AddObserver(pViews[i]);
  for (VxUInt32 i = 0; i < uCount; ++i) in_pStm->PushTransferRequest(pViews[i]);
  if (uCount > 1) {
    for (VxUInt32 i = 1; i < uCount; ++i) out_ppMoreViews[i - 1] = pViews[i];
    *out_puMore = uCount - 1;
    // Writers hold the lock, so a plain read and an atomic store are enough; the atomics serve
    // readers without the lock.
    __atomic_store_n(&m_uNumNeighbourTransfers, m_uNumNeighbourTransfers + 1, __ATOMIC_RELAXED);
    __atomic_store_n(&m_uNumJoinedBlocks, m_uNumJoinedBlocks + uCount - 1, __ATOMIC_RELAXED);
  }
  return pView;
}

// Detaches each block from the finished transfer, then recycles the record. The observers come as
// a separate list because the record must have none left when it is destroyed.
void CVxDeviceDeferredLinedUp::OnLowLevelTransferComplete(CVxLowLevelTransferDeferred* in_pTransfer,
                                                          CVxStmMemViewDeferred* in_pObservers, VXRESULT in_eResult) {
  VX_ASSERT(in_pTransfer && in_pObservers);
  for (CVxStmMemViewDeferred* pView = in_pObservers; pView; pView = pView->pNextObserver) {
    VxMemBlock* pMemBlock = pView->Block();
    if (!pMemBlock || pMemBlock->pTransfer != in_pTransfer) continue;  // done already, or another's
    // Several views may share one block; clearing the pointer makes the later ones skip it.
    pMemBlock->pTransfer = nullptr;
    // A failed block must not be found in the cache. Its holders keep it until they release it,
    // and then its memory is freed instead of cached.
    if (in_eResult != VX_Success && pMemBlock->fileID != VX_INVALID_FILE_ID) m_mgrMemIO.UntagBlock(pMemBlock);
  }
  // Comes last, when no observed block points at the record any more.
  DestroyLowLevelTransfer(in_pTransfer);
}

// Hides the blocks of a cancelled transfer from later lookups. pTransfer stays set, as the hook
// may still be writing to the memory until completion.
void CVxDeviceDeferredLinedUp::OnLowLevelTransferCancelled(CVxLowLevelTransferDeferred* in_pTransfer) {
  for (CVxStmMemViewDeferred* pView = in_pTransfer->FirstObserver(); pView; pView = pView->pNextObserver) {
    VxMemBlock* pMemBlock = pView->Block();
    if (pMemBlock && pMemBlock->pTransfer == in_pTransfer && pMemBlock->fileID != VX_INVALID_FILE_ID)
      m_mgrMemIO.UntagBlock(pMemBlock);
  }
  ++m_uNumLowLevelRequestsCancelled;
}

}  // namespace StreamMgr
}  // namespace VX
