#include "containers/VxMultiPlayNode.h"

#include "memory/VxMemoryMgr.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPBIParams.h"

CVxMultiPlayNode* CVxMultiPlayNode::Create(VxUniqueID in_uID, VxUInt32 in_eCategory) {
  return VxNew(VxMemID_Structure, CVxMultiPlayNode(in_uID, in_eCategory));
}

CVxMultiPlayNode::~CVxMultiPlayNode() {
  while (!m_uses.IsEmpty()) Drop(m_uses.Length() - 1);
  m_uses.Term();
}

void CVxMultiPlayNode::DestroyIndexable() {
  this->~CVxMultiPlayNode();
  VxFree(VxMemID_Structure, this);
}

VxUInt32 CVxMultiPlayNode::Find(CVxContinuationList* in_pList) const {
  for (VxUInt32 i = 0; i < m_uses.Length(); ++i)
    if (m_uses.Data()[i].pList == in_pList) return i;
  return m_uses.Length();
}

void CVxMultiPlayNode::Drop(VxUInt32 in_uIndex) {
  CVxContinuationList* pList = m_uses.Data()[in_uIndex].pList;
  m_uses.Erase(in_uIndex);
  if (pList) pList->Release();
}

VXRESULT CVxMultiPlayNode::ContRefList(CVxContinuationList* in_pList) {
  if (!in_pList) return VX_Fail;
  VxUInt32 i = Find(in_pList);
  if (i == m_uses.Length()) {
    if (!m_uses.AddLast(Use{in_pList, 0})) return VX_Fail;
  }
  Use& use = m_uses.Data()[i];
  if (use.uCount == 0) in_pList->AddRef();
  ++use.uCount;
  return VX_Success;
}

VXRESULT CVxMultiPlayNode::ContUnrefList(CVxContinuationList* in_pList) {
  const VxUInt32 i = Find(in_pList);
  if (i == m_uses.Length()) return VX_Success;
  if (m_uses.Data()[i].uCount > 1)
    --m_uses.Data()[i].uCount;
  else
    Drop(i);
  return VX_Success;
}

void CVxMultiPlayNode::ContGetList(CVxContinuationList* in_pList, CVxContinuationList*& out_pList) {
  const VxUInt32 i = Find(in_pList);
  if (i == m_uses.Length()) return;
  if (m_uses.Data()[i].uCount > 1) {
    --m_uses.Data()[i].uCount;
    return;
  }
  if (!IsContinuousPlayback()) {
    in_pList->AddRef();
    if (out_pList) out_pList->Release();
    out_pList = in_pList;
  }
  Drop(i);
}

VxUInt32 CVxMultiPlayNode::UseCount(CVxContinuationList* in_pList) const {
  const VxUInt32 i = Find(in_pList);
  return i < m_uses.Length() ? m_uses.Data()[i].uCount : 0;
}

VXRESULT CVxMultiPlayNode::PlayAndContinueAlternateMultiPlay(VxPBIParams& io_params) {
  CVxContinuationList* pList = nullptr;
  CVxContinuationList* pUsed = ContListOf(io_params.pContinuousParams);
  if (pUsed) ContGetList(pUsed, pList);
  if (!pList) return VX_Fail;
  // The walk goes on with the enclosing list and the fades, path and pauses of the request; a
  // scheduled continuation holds its own reference on the list.
  ContParams cont(io_params.pContinuousParams);
  cont.spContList.Attach(pList);
  VxPBIParams copy = io_params;
  copy.pContinuousParams = &cont;
  return PlayAndContinueAlternate(copy);
}
