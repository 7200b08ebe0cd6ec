/*
 * Starts several children from one request while keeping the walk behind that request in order.
 * PlayInternal collects the children for PlayBranches, which opens a SafeContinuationList and,
 * when there are several, gives each child a branch through AddMultiplayItem. The state they share
 * is m_uses: ContRefList counts a list up, ContUnrefList and ContGetList count it down, and
 * whoever takes the last use through ContGetList may go on with the walk. With several children,
 * the play call's own use must be registered before the first child starts and given back after
 * the last.
 */
#include "containers/VxMultiPlayNode.h"

#include "base/VxAssert.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPBIParams.h"

CVxMultiPlayNode* CVxMultiPlayNode::Create(VxUniqueID in_uID, VxUInt32 in_eCategory) {
  return VxNew(VxMemID_Structure, CVxMultiPlayNode(in_uID, in_eCategory));
}

// Entries that remain still own a reference on their list, so each goes through Drop; freeing the
// table alone would leak those references.
CVxMultiPlayNode::~CVxMultiPlayNode() {
  while (!m_uses.IsEmpty()) Drop(m_uses.Length() - 1);
  m_uses.Term();
}

void CVxMultiPlayNode::DestroyIndexable() {
  // The destructor is virtual, so a derived one runs too. The memory goes back to the category
  // Create took it from, so a subclass allocated elsewhere needs its own override.
  this->~CVxMultiPlayNode();
  VxFree(VxMemID_Structure, this);
}

// Length() means not found. ContRefList also relies on it being the index that a newly appended
// entry gets.
VxUInt32 CVxMultiPlayNode::Find(CVxContinuationList* in_pList) const {
  for (VxUInt32 i = 0; i < m_uses.Length(); ++i)
    if (m_uses.Data()[i].pList == in_pList) return i;
  return m_uses.Length();
}

void CVxMultiPlayNode::Drop(VxUInt32 in_uIndex) {
  // The pointer is copied out because Erase removes its entry. Release comes last since it may
  // destroy the list, and by then the table no longer points to it.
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
  // A new entry starts at 0, so the reference is taken once per entry: three calls give uCount 3
  // but one AddRef.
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
    // The new reference comes before the release of the old out_pList, which may be the same list,
    // and before Drop gives up the node's reference, which may be the last one.
    in_pList->AddRef();
    if (out_pList) out_pList->Release();
    out_pList = in_pList;
  }
  Drop(i);
}

void CVxMultiPlayNode::OnBankHold(bool in_bHeld) {
  if (in_bHeld) {
    ++m_uBankHolds;
    return;
  }
  VX_ASSERT(m_uBankHolds > 0);
  // Testing before the decrement keeps an unmatched release from wrapping the unsigned count.
  if (m_uBankHolds > 0 && --m_uBankHolds == 0) EndOwnPlayback();
}

VxUInt32 CVxMultiPlayNode::UseCount(CVxContinuationList* in_pList) const {
  const VxUInt32 i = Find(in_pList);
  return i < m_uses.Length() ? m_uses.Data()[i].uCount : 0;
}

VXRESULT CVxMultiPlayNode::PlayAndContinueAlternateMultiPlay(VxPBIParams& io_params) {
  CVxContinuationList* pList = nullptr;
  CVxContinuationList* pUsed = ContListOf(io_params.pContinuousParams);
  if (pUsed) ContGetList(pUsed, pList);
  // A null pList also means that other uses remain; continuing here as well would advance the walk
  // more than once.
  if (!pList) return VX_Fail;
  // The walk goes on with the enclosing list and the fades, path and pauses of the request; a
  // scheduled continuation holds its own reference on the list.
  ContParams cont(io_params.pContinuousParams);
  cont.spContList.Attach(pList);
  // The copy keeps the caller's request from pointing to cont, which ends with this call.
  VxPBIParams copy = io_params;
  copy.pContinuousParams = &cont;
  return PlayAndContinueAlternate(copy);
}

SafeContinuationList::SafeContinuationList(const VxPBIParams& in_params, CVxMultiPlayNode* in_pNode) {
  if (in_params.ePlaybackType == VxPBIParams::PBI) return;
  CVxContinuationList* pList = ContListOf(in_params.pContinuousParams);
  if (!pList || !in_pNode) return;
  // The node's reference is not enough: ContGetList may drop the entry during the play call, while
  // PlayBranches still uses Get().
  pList->AddRef();
  m_pList = pList;
  in_pNode->ContRefList(pList);
}

SafeContinuationList::~SafeContinuationList() {
  if (m_pList) m_pList->Release();
}

VXRESULT CVxMultiPlayNode::AddMultiplayItem(VxContParamsAndPath& io_rBranch, VxPBIParams& in_rChild,
                                            SafeContinuationList& in_rEnclosing) {
  ContParams* pBranch = io_rBranch.Get();
  ContParams* pEnclosing = in_rChild.pContinuousParams;
  CVxContinueListItem* pItem = ContListOf(pBranch) ? ContListOf(pBranch)->AddItem() : nullptr;
  // The caller's request points to the same pEnclosing, so later branches see a list made here.
  // The SafeContinuationList was filled earlier and still returns null, so these branches get no
  // alternate list.
  if (pItem && pEnclosing && !ContListOf(pEnclosing)) pEnclosing->spContList.Attach(CVxContinuationList::Create());
  if (!pItem || !ContListOf(pEnclosing)) {
    pBranch->spContList = nullptr;
    return VX_InsufficientMemory;
  }
  CVxContinuationList* pAlternate = in_rEnclosing.Get();
  pItem->m_pAlternateContList = pAlternate;
  pItem->SetMultiPlayNode(this);
  const CVxContinueListItem* pFirst = ContListOf(pEnclosing)->At(0);
  if (pFirst) {
    pItem->m_Loop = pFirst->m_Loop;
  } else {
    pItem->m_Loop = VxLoop();
    pItem->m_Loop.lLoopCount = 1;
  }
  if (pAlternate) ContRefList(pAlternate);
  return VX_Success;
}

VXRESULT CVxMultiPlayNode::PlayBranches(VxPBIParams& io_params, CVxParameterNodeBase* const* in_ppChildren,
                                        VxUInt32 in_uCount) {
  SafeContinuationList enclosing(io_params, this);
  // A walk's request without continuation parameters has nothing to branch: its children play plainly.
  const bool bContinuous = io_params.ePlaybackType != VxPBIParams::PBI && io_params.pContinuousParams;
  VXRESULT eLast = VX_Fail;
  bool bPlayed = false;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    CVxParameterNodeBase* pChild = in_ppChildren[i];
    if (!pChild) continue;
    // Each child gets a fresh copy, so what its Play writes into the request does not reach its
    // siblings.
    VxPBIParams child = io_params;
    VXRESULT eRes;
    if (!bContinuous) {
      eRes = pChild->Play(child);
    } else {
      VxContParamsAndPath branch(io_params.pContinuousParams);
      VXRESULT eBranch = VX_Success;
      if (in_uCount == 1) {
        // One child is no branch: it goes on with the walk's own list, the play call's use spent.
        CVxContinuationList* pList = nullptr;
        if (enclosing.Get()) ContGetList(enclosing.Get(), pList);
        branch.Get()->spContList.Attach(pList);
      } else {
        branch.Get()->spContList.Attach(CVxContinuationList::Create());
        eBranch = AddMultiplayItem(branch, child, enclosing);
      }
      if (eBranch != VX_Success) {
        eLast = eBranch;
        continue;
      }
      child.pContinuousParams = branch.Get();
      eRes = pChild->Play(child);
    }
    if (eRes == VX_Success || eRes == VX_PartialSuccess)
      bPlayed = true;
    else
      eLast = eRes;
  }
  if (bContinuous) {
    if (!bPlayed && !IsContinuousPlayback()) {
      if (in_uCount == 1 && enclosing.Get()) {
        // The single child spent the play call's use: its failure continues the walk itself.
        return eLast;
      }
      PlayAndContinueAlternateMultiPlay(io_params);
    } else if (enclosing.Get() && in_uCount != 1) {
      // With two children the count goes from 1 (this call) to 3; giving back the call's use
      // leaves 2, one per branch. The first branch to end lowers it to 1, and the second receives
      // the list.
      ContUnrefList(enclosing.Get());
    }
  }
  return bPlayed ? VX_Success : eLast;
}

VXRESULT CVxMultiPlayNode::PlayInternal(VxPBIParams& io_params) {
  io_params.SetPlayTargetID(ID());
  const VxUInt32 n = Children();
  CVxParameterNodeBase* aInline[8];
  CVxParameterNodeBase** pp = aInline;
  // Up to 8 pointers stay on the stack; a ninth child moves the array to the heap. Working on a
  // copy means that a change of the child map during a Play does not shift the entries being
  // walked.
  if (n > 8) {
    pp = (CVxParameterNodeBase**)VxAlloc(VxMemID_Object, n * sizeof(CVxParameterNodeBase*));
    if (!pp) return VX_InsufficientMemory;
  }
  for (VxUInt32 i = 0; i < n; ++i) pp[i] = ChildAt(i);
  const VXRESULT eRes = PlayBranches(io_params, pp, n);
  if (pp != aInline) VxFree(VxMemID_Object, pp);
  return eRes;
}
