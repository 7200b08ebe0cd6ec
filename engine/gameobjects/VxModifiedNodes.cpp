#include "gameobjects/VxModifiedNodes.h"

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"

CVxModifiedNodes::~CVxModifiedNodes() {
  // The owner is being destroyed (its registered part is already gone): nodes use the pointer
  // only as the key of their per-object state, never through it. Registry objects are the only
  // owners nodes keep state for, and the base sits at their start.
  CVxRegisteredObj* pOwner = reinterpret_cast<CVxRegisteredObj*>(GetOwner());
  for (VxUInt32 i = 0; i < m_list.Length(); ++i) {
    const VexloObjectIDext& e = m_list[i];
    CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(
        e.id, e.bIsBus ? CVxParameterNodeBase::NodeType_Bus : CVxParameterNodeBase::NodeType_Audio);
    if (!pNode) continue;  // unloaded meanwhile
    pNode->Unregister(pOwner);
    pNode->Release();
  }
  m_list.Term();
}

VXRESULT CVxModifiedNodes::SetNodeAsModified(CVxParameterNodeBase* in_pNode) {
  if (!in_pNode) {
    VX_ASSERT_MSG("in_pNode");
    return VX_Fail;
  }
  const VexloObjectIDext id{in_pNode->ID(), in_pNode->IsBusCategory()};
  for (VxUInt32 i = 0; i < m_list.Length(); ++i)
    if (m_list[i] == id) return VX_Success;
  return m_list.AddLast(id) ? VX_Success : VX_Fail;
}
