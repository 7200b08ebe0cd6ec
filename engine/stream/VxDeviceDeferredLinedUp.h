// CVxDeviceDeferredLinedUp, the device over a deferred hook (batched opens, reads and writes that
// complete through callbacks), and its streams, which keep their transfers in issue order and
// hand completed data to the client in that order whatever order the hook completes them in.
#pragma once

#include "stream/VxAutoStmBase.h"
#include "stream/VxStdStmBase.h"

namespace VX {
namespace StreamMgr {

class CVxStdStmDeferredLinedUp;
class CVxAutoStmDeferredLinedUp;

class CVxDeviceDeferredLinedUp : public CVxDeviceBase {
 public:
  explicit CVxDeviceDeferredLinedUp(IVxLowLevelIOHook* in_pHook);
  ~CVxDeviceDeferredLinedUp() override;

  VXRESULT Init(const VxDeviceSettings& in_settings, VxDeviceID in_deviceID, bool in_bUseIOThread) override;
  void Destroy() override;
  // One pass: schedule and issue transfers. Allocates nothing (working arrays come from Init).
  void PerformIO() override;
  // A fresh view, from the device's spares when there is one; under the I/O-thread lock.
  CVxStmMemViewDeferred* MemViewFactory() override;

  // Under the I/O-thread lock.
  CVxStmMemView* CreateMemViewStd(CVxStdStmDeferredLinedUp* in_pStm, VxMemBlock* in_pBlock, VxUInt32 in_uOffset,
                                  VxUInt64 in_uPosition, VxUInt32 in_uBufferSize, VxUInt32 in_uRequestedSize,
                                  CVxLowLevelTransferDeferred*& out_pLowLevelXfer);
  // in_uMore > 0 asks for views on the blocks that follow (in_pMoreSizes[i] bytes each, from
  // in_uPosition + io_uSize on) filled by the same transfer, when no cached block holds the
  // second's position and the pool has the blocks side by side (fewer when it has only fewer,
  // down to one more); out_uMore says how many came, in out_ppMoreViews.
  CVxStmMemView* CreateMemViewAuto(CVxAutoStmDeferredLinedUp* in_pStm, VxFileID in_cacheID, VxUInt64 in_uPosition,
                                   VxUInt32 in_uMinSize, VxUInt32 in_uBlockAlign, bool in_bEof, bool in_bCacheOnly,
                                   VxUInt32& io_uSize, CVxLowLevelTransferDeferred*& out_pNewLowLevelXfer,
                                   bool& out_bExistingTransfer, const VxUInt32* in_pMoreSizes = nullptr,
                                   VxUInt32 in_uMore = 0, CVxStmMemView** out_ppMoreViews = nullptr,
                                   VxUInt32* out_puMore = nullptr);
  // The most blocks one read of an automatic stream fills.
  static constexpr VxUInt32 kMaxBlocksPerRead = 4;
  CVxLowLevelTransferDeferred* CreateLowLevelTransfer(CVxStmTask* in_pTask, void* in_pBuffer, VxUInt64 in_uPosition,
                                                      VxUInt32 in_uBufferSize, VxUInt32 in_uRequestedSize);
  void DestroyLowLevelTransfer(CVxLowLevelTransferDeferred* in_pTransfer);
  // Every block the transfer fills is among its observers' blocks (with pTransfer pointing at it):
  // they are released from it (and untagged on failure) and the record goes back to the pool.
  void OnLowLevelTransferComplete(CVxLowLevelTransferDeferred* in_pTransfer, CVxStmMemViewDeferred* in_pObservers,
                                  VXRESULT in_eResult);
  void OnLowLevelTransferCancelled(CVxLowLevelTransferDeferred* in_pTransfer);

  // Reads that filled several neighbouring blocks, and the blocks that joined a read beyond its
  // first (reads + joined blocks = blocks read), for diagnostics and tests.
  VxUInt64 NumNeighbourTransfers() const { return __atomic_load_n(&m_uNumNeighbourTransfers, __ATOMIC_RELAXED); }
  VxUInt64 NumJoinedBlocks() const { return __atomic_load_n(&m_uNumJoinedBlocks, __ATOMIC_RELAXED); }

 private:
  typedef VxListBare<CVxLowLevelTransferDeferred, VxListBareNextItem<CVxLowLevelTransferDeferred>, VxCountPolicyWithCount>
      TransferPool;
  TransferPool m_listFreeLowLevelTransfers;
  CVxLowLevelTransferDeferred* m_pLowLevelTransfersMem;
  IVxLowLevelIOHook::BatchIoTransferItem* m_pReadItems;
  IVxLowLevelIOHook::BatchIoTransferItem* m_pWriteItems;
  VxAsyncFileOpenData** m_ppOpenItems;
  VxUInt64 m_uNumNeighbourTransfers = 0;  // written under the I/O-thread lock, read from anywhere
  VxUInt64 m_uNumJoinedBlocks = 0;
};

// The two queues every stream of the deferred device keeps: issued views in order, and cancelled
// views whose transfer is still out. TStm is CVxStdStmBase or CVxAutoStmBase.
template <class TStm>
class CVxStmDeferredLinedUpBase : public TStm {
 public:
  typedef VxListBare<CVxStmMemView, VxStmMemViewNextItem> ViewList;

  ~CVxStmDeferredLinedUpBase() override {
    VX_ASSERT(m_listPendingXfers.IsEmpty());
    VX_ASSERT(m_listCancelledXfers.IsEmpty());
  }
  // Completions change the transfer lists under the status lock on their own threads, so they are
  // read under it. Lock order: the device's task-list lock (held by the caller), then this one.
  bool CanBeDestroyed() override {
    if (!CVxStmTask::CanBeDestroyed()) return false;
    VxAutoLock<CVxLock> lock(this->m_lockStatus);
    return m_listPendingXfers.IsEmpty() && m_listCancelledXfers.IsEmpty();
  }
  // Retires views in issue order and settles the stream; takes the status lock.
  bool Update(CVxStmMemView* in_pView, VXRESULT in_eResult, bool in_bRequiredLowLevelXfer) override;
  // One hold of the status lock, and the stream settled once, for all the views.
  void UpdateMany(CVxStmMemView* const* in_ppViews, const bool* in_pbRequired, VxUInt32 in_uCount,
                  VXRESULT in_eResult) override;
  void PushTransferRequest(CVxStmMemViewDeferred* in_pView) {
    m_listPendingXfers.AddLast(in_pView);
    in_pView->SetOwner(this);
  }

 protected:
  // Under the status lock. False when the view only waits for the views before it (it is
  // tagged, nothing else changes); true when it was retired (or is null).
  bool RetireLocked(CVxStmMemView* in_pView, VXRESULT in_eResult, bool in_bRequiredLowLevelXfer);
  // Under the status lock, after one or more views were retired: the stream's status and the
  // device's count of transfers in flight (one of them).
  void SettleLocked(VXRESULT in_eResult);
  void PopTransferRequest(CVxStmMemView* in_pView, bool in_bStoreData);
  void CancelTransfers(ViewList& io_list, bool in_bAllCancelled);
  void CancelCompleted(CVxStmMemView* in_pView);
  void AddToCancelledList(CVxStmMemView* in_pView);
  void CancelCancelledList(bool in_bAllCancelled);
  void UpdateCompletedTransfers();
  bool IsOldestPendingTransfer(CVxStmMemView* in_pView) const { return m_listPendingXfers.First() == in_pView; }
  virtual void CorrectVirtualBufferingAfterCancel(CVxStmMemView*) {}
  CVxDeviceDeferredLinedUp* Device() const { return static_cast<CVxDeviceDeferredLinedUp*>(this->m_pDevice); }

  ViewList m_listPendingXfers;
  ViewList m_listCancelledXfers;
};

class CVxStdStmDeferredLinedUp : public CVxStmDeferredLinedUpBase<CVxStdStmBase> {
 public:
  CVxStmMemView* PrepareTransfer(VxFileDesc*& out_pFileDesc, CVxLowLevelTransferDeferred*& out_pLowLevelXfer,
                                 bool& out_bExistingTransfer, bool in_bCacheOnly) override;
  VxStmStatus GetStatus() override;
  void Cancel() override;
  void Destroy() override;

 private:
  void CancelAllPendingTransfers() { CancelTransfers(m_listPendingXfers, true); }
};

class CVxAutoStmDeferredLinedUp : public CVxStmDeferredLinedUpBase<CVxAutoStmBase> {
 public:
  CVxStmMemView* PrepareTransfer(VxFileDesc*& out_pFileDesc, CVxLowLevelTransferDeferred*& out_pLowLevelXfer,
                                 bool& out_bExistingTransfer, bool in_bCacheOnly) override;
  VxUInt32 ReleaseCachingBuffers(VxUInt32 in_uTarget) override;
  VxUInt32 ComputeVirtualBuffering();

 protected:
  VxUInt64 GetVirtualFilePosition() override;
  void CancelAllPendingTransfers() override;
  void CancelInconsistentPendingTransfers(VxUInt64 in_uExpectedPosition) override;
  void FlushSmallBuffersAndPendingTransfers(VxUInt32 in_uMinSize) override;
  void SetLoopEnd(VxUInt32 in_uLoopEnd) override;
  void CheckVirtualBufferingConsistency() override;
  void CorrectVirtualBufferingAfterCancel(CVxStmMemView* in_pView) override;
};

}  // namespace StreamMgr
}  // namespace VX
