#include "containers/VxParentNode.h"

#include <cstdio>

#include "hierarchy/VxActivityChunk.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxParentNode::~CVxParentNode() {
  for (VxUInt32 i = 0; i < m_children.Length(); ++i)
    if (m_children[i]->Parent() == this) {
      m_children[i]->SetParent(nullptr);
      m_children[i]->SetListedByParent(false);
    }
  m_children.Term();
}

bool CVxParentNode::HasChildID(VxUniqueID in_id) const {
  for (VxUInt32 i = 0; i < m_children.Length(); ++i)
    if (m_children[i]->ID() == in_id) return true;
  return false;
}

VXRESULT CVxParentNode::SetChildren(VX::VxBankCursor& io_cursor) {
  const VxUInt32 n = io_cursor.Read<VxUInt32>();
  if (io_cursor.Failed() || !io_cursor.Fits(n, 4)) return VX_BankReadError;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUniqueID id = io_cursor.Read<VxUInt32>();
    if (io_cursor.Failed()) return VX_BankReadError;
    const VXRESULT eRes = AddChild(id);
    if (eRes != VX_Success && eRes != VX_IDNotFound) return eRes;
  }
  return VX_Success;
}

VXRESULT CVxParentNode::AddChild(VxUniqueID in_childID) {
  CVxParameterNodeBase* pChild = GetNodePtrAndAddRef(in_childID, NodeType_Audio);
  if (!pChild) return VX_IDNotFound;
  const VXRESULT eRes = AddChildInternal(pChild);
  pChild->Release();
  return eRes;
}

VxUInt32 CVxParentNode::TreeHeight() const {
  // Every tree was built through CheckPlaceInTree, so this recursion is as deep as the bound.
  VxUInt32 uHeight = 0;
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) {
    const VxUInt32 h = m_children[i]->TreeHeight() + 1;
    if (h > uHeight) uHeight = h;
  }
  return uHeight;
}

VXRESULT CVxParentNode::CheckPlaceInTree(const CVxParameterNodeBase* in_pChild) const {
  // A parent link can close a loop only through a node at or above this one (the child has no
  // parent yet); every walk up the tree would then run for ever. The walk stops past the bound:
  // the trees already loaded are no deeper.
  VxUInt32 uDepth = 0;
  for (const CVxParameterNodeBase* p = this; p && uDepth <= VX_MAX_NODE_TREE_DEPTH; p = p->Parent(), ++uDepth) {
    if (p == in_pChild) {
      char szText[160];
      std::snprintf(szText, sizeof(szText),
                    "Object %u not added under object %u: it is that object or one of its parents, which would "
                    "make a loop of parents",
                    (unsigned)in_pChild->ID(), (unsigned)ID());
      VxMonitor::Monitor_PostString(szText, VX::Monitor::ErrorLevel_Error,
                                    VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, in_pChild->ID()));
      return VX_CannotAddItselfAsAChild;
    }
  }
  // uDepth is now this node's depth + 1: the child's own depth under this node.
  return CheckDepthOfChild(in_pChild, uDepth);
}

VXRESULT CVxParentNode::AddChildInternal(CVxParameterNodeBase* in_pChild) {
  VXRESULT eRes = CanAddChild(in_pChild);
  if (eRes != VX_Success) return eRes;
  if ((eRes = CheckPlaceInTree(in_pChild)) != VX_Success) return eRes;
  VxUInt32 lo = 0, hi = m_children.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_children[mid]->ID() < in_pChild->ID())
      lo = mid + 1;
    else
      hi = mid;
  }
  CVxParameterNodeBase** pp = m_children.Insert(lo);
  if (!pp) return VX_Fail;
  *pp = in_pChild;
  in_pChild->SetParent(this);
  in_pChild->SetListedByParent(true);
  AddRef();
  return VX_Success;
}

void CVxParentNode::RemoveChild(CVxParameterNodeBase* in_pChild) {
  for (VxUInt32 i = 0; i < m_children.Length(); ++i)
    if (m_children[i] == in_pChild) {
      m_children.Erase(i);
      in_pChild->SetParent(nullptr);
      in_pChild->SetListedByParent(false);
      Release();
      return;
    }
}

void CVxParentNode::GetChildren(VxUInt32 in_uCapacity, VxObjectInfo* out_pInfos, VxUInt32& io_uIndex, VxInt32 in_iDepth) {
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) {
    if (in_uCapacity && io_uIndex >= in_uCapacity) return;
    if (in_uCapacity && out_pInfos) out_pInfos[io_uIndex] = VxObjectInfo{m_children[i]->ID(), ID(), in_iDepth};
    ++io_uIndex;
    m_children[i]->GetChildren(in_uCapacity, out_pInfos, io_uIndex, in_iDepth + 1);
  }
}

VXRESULT CVxContainerBase::CanAddChild(CVxParameterNodeBase* in_pChild) {
  VX_ASSERT(in_pChild);
  if (!in_pChild) return VX_InvalidParameter;
  if (Children() >= kMaxChildren) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_TooManyChildren, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(), Children(), kMaxChildren);
    return VX_MaxReached;
  }
  const VxUInt32 cat = in_pChild->NodeCategory();
  if (cat != VxNodeCategory_RanSeqCntr && cat != VxNodeCategory_Sound && cat != VxNodeCategory_SwitchCntr &&
      cat != VxNodeCategory_LayerCntr)
    return VX_NotCompatible;
  if (in_pChild->Parent()) return VX_ChildAlreadyHasAParent;
  if (HasChildID(in_pChild->ID())) return VX_AlreadyConnected;
  if (in_pChild == this) return VX_CannotAddItselfAsAChild;
  return VX_Success;
}

void CVxParentNode::RecalcNotification(bool in_bLiveEdit, bool in_bLog) {
  VxActivityChunk* pChunk = GetActivityChunk();
  if (!pChunk || pChunk->InsideIteration()) return;
  for (VxActivityChunk::Iterator it(pChunk); !it.AtEnd(); ++it) (*it)->RecalcNotification(in_bLiveEdit, in_bLog);
}
