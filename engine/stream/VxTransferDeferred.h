// The two small objects that carry a read or write between a stream and the hook of a deferred
// device: CVxLowLevelTransferDeferred (one request handed to the hook, from the device's fixed
// pool) and CVxStmMemViewDeferred (one stream's window on a block for one transfer). Several views
// may observe one transfer; its completion tells them all.
#pragma once

#include "base/VxListBare.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/IVxLowLevelIOHook.h"
#include "stream/VxIOMemMgr.h"

namespace VX {
namespace StreamMgr {

class CVxStmTask;
class CVxLowLevelTransferDeferred;

// A view on a block for one transfer; allocated per transfer ("Streaming") by the device.
class CVxStmMemView {
 public:
  enum TransferStatus { TransferStatus_Pending = 0, TransferStatus_Completed, TransferStatus_Cancelled, TransferStatus_Ready };

  CVxStmMemView() : pNextView(nullptr), m_pBlock(nullptr), m_uOffsetInBlock(0), m_eStatus(TransferStatus_Ready) {}

  void Attach(VxMemBlock* in_pBlock, VxUInt32 in_uOffset) {
    m_pBlock = in_pBlock;
    m_uOffsetInBlock = in_uOffset;
    m_eStatus = TransferStatus_Pending;
  }
  VxMemBlock* Detach() {
    VxMemBlock* p = m_pBlock;
    m_pBlock = nullptr;
    return p;
  }
  VxMemBlock* Block() const { return m_pBlock; }
  CVxLowLevelTransferDeferred* GetLowLevelTransfer() const { return m_pBlock ? m_pBlock->pTransfer : nullptr; }
  void ClearSize() {
    VX_ASSERT(m_pBlock);
    if (m_pBlock) m_uOffsetInBlock = m_pBlock->uAvailableSize;
  }
  void TagAsCancelled() {
    VX_ASSERT(TransferStatus_Pending == m_eStatus);
    m_eStatus = TransferStatus_Cancelled;
  }
  void TagAsCompleted() {
    VX_ASSERT(TransferStatus_Pending == m_eStatus);
    m_eStatus = TransferStatus_Completed;
  }
  void TagAsReady() { m_eStatus = TransferStatus_Ready; }
  bool DoStoreData() const { return m_eStatus != TransferStatus_Cancelled; }
  TransferStatus Status() const { return (TransferStatus)m_eStatus; }

  VxUInt32 Size() const { return m_pBlock ? m_pBlock->uAvailableSize - m_uOffsetInBlock : 0; }
  VxUInt64 StartPosition() const { return m_pBlock ? m_pBlock->uPosition + m_uOffsetInBlock : 0; }
  VxUInt64 EndPosition() const { return m_pBlock ? m_pBlock->uPosition + m_pBlock->uAvailableSize : 0; }
  void* Buffer() const { return m_pBlock ? static_cast<VxUInt8*>(m_pBlock->pData) + m_uOffsetInBlock : nullptr; }
  VxUInt32 AllocSize() const { return m_pBlock ? m_pBlock->uAllocSize : 0; }

  CVxStmMemView* pNextView;  // link in a stream's queue or buffer list

 protected:
  VxMemBlock* m_pBlock;
  VxUInt32 m_uOffsetInBlock;
  VxUInt32 m_eStatus : 3;
};

struct VxStmMemViewNextItem {
  static CVxStmMemView*& Get(CVxStmMemView* in_p) { return in_p->pNextView; }
};

class CVxStmMemViewDeferred : public CVxStmMemView {
 public:
  CVxStmMemViewDeferred() : pNextObserver(nullptr), m_pOwner(nullptr) {}
  void SetOwner(CVxStmTask* in_pOwner) { m_pOwner = in_pOwner; }
  CVxStmTask* GetOwner() const { return m_pOwner; }
  // Hands the completion to the owner stream (which retires views in issue order).
  void Update(VXRESULT in_eResult, bool in_bRequiredLowLevelXfer);
  // Asks the hook to cancel this view's transfer when it is the view's own; takes the I/O lock.
  void Cancel(IVxLowLevelIOHook* in_pHook, bool in_bCallLowLevelIO, bool& io_bAllCancelled);

  CVxStmMemViewDeferred* pNextObserver;

 private:
  CVxStmTask* m_pOwner;  // back-pointer: the stream whose queue holds the view
};

class CVxLowLevelTransferDeferred {
 public:
  CVxLowLevelTransferDeferred() : pNextItem(nullptr), info(), m_pFirstObserver(nullptr), m_pOwner(nullptr),
                                  m_bWasCancelled(false), m_bWasSentToLLIO(false) {}

  void Prepare(CVxStmTask* in_pOwner, void* in_pBuffer, VxUInt64 in_uPosition, VxUInt32 in_uBufferSize,
               VxUInt32 in_uRequestedSize);
  void AddObserver(CVxStmMemViewDeferred* in_pView) {
    in_pView->pNextObserver = m_pFirstObserver;
    m_pFirstObserver = in_pView;
  }
  bool HasObservers() const { return m_pFirstObserver != nullptr; }
  CVxStmMemViewDeferred* FirstObserver() const { return m_pFirstObserver; }
  bool WasCancelled() const { return m_bWasCancelled; }
  // Only when every observer is a cancelled view of the owner: a read that fills two blocks of
  // one stream goes on while the stream still wants either.
  bool CanCancel() const;
  // With the I/O-thread lock held.
  void Cancel(IVxLowLevelIOHook* in_pHook, bool in_bCallLowLevelIO, bool& io_bAllCancelled);
  void Update(VXRESULT in_eResult);
  bool IsValid() const { return m_pOwner != nullptr; }
  void Clear() { m_pOwner = nullptr; }
  bool GetWasSentToLLIO() const { return m_bWasSentToLLIO; }
  void SetWasSentToLLIO() { m_bWasSentToLLIO = true; }
  CVxStmTask* Owner() const { return m_pOwner; }

  // The hook's completion callback.
  static void LLIOCallback(VxAsyncIOTransferInfo* in_pTransferInfo, VXRESULT in_eResult);

  CVxLowLevelTransferDeferred* pNextItem;  // link in the device's pool
  VxAsyncIOTransferInfo info;

 private:
  CVxStmMemViewDeferred* m_pFirstObserver;
  CVxStmTask* m_pOwner;
  bool m_bWasCancelled;
  bool m_bWasSentToLLIO;
};

}  // namespace StreamMgr
}  // namespace VX
