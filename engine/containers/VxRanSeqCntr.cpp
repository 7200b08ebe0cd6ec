#include "containers/VxRanSeqCntr.h"

#include "bank/VxBankCursor.h"
#include "containers/VxContainerInfo.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxContinuationList.h"

CVxRanSeqCntr* CVxRanSeqCntr::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxRanSeqCntr(in_uID)); }

void CVxRanSeqCntr::DestroyIndexable() {
  this->~CVxRanSeqCntr();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxRanSeqCntr::AddToPlaylist(VxUniqueID in_childID) {
  return m_playlist.AddLast(in_childID) ? VX_Success : VX_InsufficientMemory;
}

VxReal32 CVxRanSeqCntr::TransitionTime(const VxRTPCKey& in_key) const {
  return m_fTransitionTimeMs + GetRTPCAndStateAdd(VxPropID_RanSeqTransitionTime, in_key);
}

bool CVxRanSeqCntr::CanContinueAfterCompleteLoop(VxLoop* io_pLoop) {
  if (!io_pLoop) return true;
  if (!io_pLoop->bIsEnabled) return false;
  if (io_pLoop->bIsInfinite) return true;
  return --io_pLoop->lLoopCount != 0;
}

CVxParameterNodeBase* CVxRanSeqCntr::GetNextToPlayContinuous(CVxRegisteredObj* /*in_pGameObj*/,
                                                             VxUInt16& out_uPosition, VxUniqueID& out_nodeID,
                                                             CVxContainerBaseInfo*& io_pInfo, VxLoop& io_loop) {
  out_uPosition = 0;
  out_nodeID = 0;
  const VxUInt32 n = m_playlist.Length();
  if (n == 0) return nullptr;
  if (n == 1) {
    if (io_loop.lLoopCount <= 0) return nullptr;
    if (!io_loop.bIsInfinite) --io_loop.lLoopCount;
    out_nodeID = m_playlist.Data()[0];
    return GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
  }
  if (!io_pInfo) {
    io_pInfo = CVxSequenceInfo::Create();
    if (!io_pInfo) return nullptr;
  }
  VX_ASSERT(io_pInfo->GetKind() == CVxContainerBaseInfo::Kind_Sequence);
  if (io_pInfo->GetKind() != CVxContainerBaseInfo::Kind_Sequence) return nullptr;
  CVxSequenceInfo* pSeq = static_cast<CVxSequenceInfo*>(io_pInfo);

  // Sequential choice: forward to the end, then either back (a bounce uses no pass) or from the
  // start again when the loop allows another pass.
  VxInt32 iPos;
  bool bValid = true;
  const VxInt32 iLast = pSeq->m_i16LastPositionChosen;
  if (pSeq->m_bIsForward) {
    if (iLast + 1 != (VxInt32)n) {
      iPos = iLast + 1;
    } else if (m_bRestartBackward) {
      iPos = iLast - 1;
      pSeq->m_bIsForward = false;
    } else {
      iPos = 0;
      bValid = CanContinueAfterCompleteLoop(&io_loop);
    }
  } else if (iLast != 0) {
    iPos = iLast - 1;
  } else {
    iPos = 1;
    pSeq->m_bIsForward = true;
    bValid = CanContinueAfterCompleteLoop(&io_loop);
  }
  pSeq->m_i16LastPositionChosen = (VxInt16)iPos;
  if (!bValid) return nullptr;
  out_uPosition = (VxUInt16)iPos;
  out_nodeID = m_playlist.Data()[iPos];
  return GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
}

VXRESULT CVxRanSeqCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // ID
  const VxUInt16 uCount = c.Read<VxUInt16>();
  if (!c.Expect(uCount, 4)) return VX_BankReadError;
  for (VxUInt16 i = 0; i < uCount; ++i)
    if (AddToPlaylist(c.Read<VxUInt32>()) != VX_Success) return VX_InsufficientMemory;
  return c.Result();
}
