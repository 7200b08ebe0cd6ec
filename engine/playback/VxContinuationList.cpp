/*
 * Carries the ownership rules of a continuous walk's state: counted references on containers and
 * nodes, cloned selection state, and a path registration paired by constructor and destructor.
 * Copying an item shares the first two but clones the selection state, so two walks advance
 * independently. A list returns its branch uses before its items drop the nodes that count them.
 */
#include "playback/VxContinuationList.h"

#include "containers/VxContainerInfo.h"
#include "containers/VxMultiPlayNode.h"
#include "containers/VxRanSeqCntr.h"
#include "gameobjects/VxPathManager.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPathInfo.h"

CVxContinueListItem::~CVxContinueListItem() {
  if (m_pContainerInfo) m_pContainerInfo->Destroy();
  m_pContainerInfo = nullptr;
  SetMultiPlayNode(nullptr);
  SetContainer(nullptr);
}

void CVxContinueListItem::SetContainer(CVxRanSeqCntr* in_pContainer) {
  // Taking the new reference before dropping the old keeps the object alive when the same pointer
  // is set again.
  if (in_pContainer) in_pContainer->AddRef();
  if (m_pContainer) m_pContainer->Release();
  m_pContainer = in_pContainer;
}

void CVxContinueListItem::SetMultiPlayNode(CVxMultiPlayNode* in_pNode) {
  if (in_pNode) in_pNode->AddRef();
  if (m_pMultiPlayNode) m_pMultiPlayNode->Release();
  m_pMultiPlayNode = in_pNode;
}

CVxContinueListItem& CVxContinueListItem::operator=(const CVxContinueListItem& in_other) {
  if (this == &in_other) return *this;
  // The container goes first because the clone below is sized by the new container's playlist
  // length, or 0 without one.
  SetContainer(in_other.m_pContainer);
  if (m_pContainerInfo) m_pContainerInfo->Destroy();
  m_pContainerInfo = nullptr;
  if (in_other.m_pContainerInfo)
    m_pContainerInfo = in_other.m_pContainerInfo->Clone(m_pContainer ? m_pContainer->PlaylistLength() : 0);
  m_Loop.lLoopCount = in_other.m_Loop.lLoopCount;
  m_Loop.bIsEnabled = in_other.m_Loop.bIsEnabled;
  m_Loop.bIsInfinite = in_other.m_Loop.bIsInfinite;
  SetMultiPlayNode(in_other.m_pMultiPlayNode);
  m_pAlternateContList = in_other.m_pAlternateContList;
  return *this;
}

CVxContinuationList* CVxContinuationList::Create() { return VxNew(VxMemID_Object, CVxContinuationList()); }

void CVxContinuationList::Release() {
  VX_ASSERT(m_iRefCount > 0);
  if (--m_iRefCount > 0) return;
  this->~CVxContinuationList();
  VxFree(VxMemID_Object, this);
}

void CVxContinuationList::Term() {
  for (VxUInt32 i = 0; i < m_listItems.Length(); ++i) {
    CVxContinueListItem& item = m_listItems.Data()[i];
    // Must run before the array is cleared, since destroying an item releases its node.
    if (item.m_pMultiPlayNode && item.m_pAlternateContList) item.m_pMultiPlayNode->ContUnrefList(item.m_pAlternateContList);
  }
  m_listItems.Term();
}

VXRESULT VxLoop::Serialize(VX::IWriteBytes& io_writer) const {
  const VxInt16 count = lLoopCount;
  // Enabled gives 1 and infinite adds 2, so an endless loop is saved as 3.
  const VxUInt8 bits = (VxUInt8)((bIsEnabled ? 1u : 0u) | (bIsInfinite ? 2u : 0u));
  return io_writer.Write(count) && io_writer.Write(bits) ? VX_Success : VX_Fail;
}

VXRESULT VxLoop::Deserialize(VX::IReadBytes& io_reader) {
  VxInt16 count = 0;
  VxUInt8 bits = 0;
  // Both values are read into locals first, so a failed read leaves the loop state unchanged.
  if (!io_reader.Read(count) || !io_reader.Read(bits)) return VX_Fail;
  lLoopCount = count;
  bIsEnabled = bits & 1u;
  bIsInfinite = (bits >> 1) & 1u;
  return VX_Success;
}

VxContParamsAndPath::VxContParamsAndPath(const ContParams* in_pFrom) : m_params(in_pFrom) {
  CVxPath* pPath = m_params.pPathInfo ? m_params.pPathInfo->pPBPath : nullptr;
  // The path is remembered only if registration succeeded, so the destructor removes only a use
  // that was added.
  if (pPath && g_pPathManager && g_pPathManager->AddPotentialUser(pPath) == VX_Success) m_pPath = pPath;
}

VxContParamsAndPath::~VxContParamsAndPath() {
  if (m_pPath && g_pPathManager) g_pPathManager->RemovePotentialUser(m_pPath);
}

ContParams::ContParams(const ContParams* in_pFrom) {
  // A null source leaves the members at their default initializers.
  if (!in_pFrom) return;
  pPlayStopTransition = in_pFrom->pPlayStopTransition;
  pPauseResumeTransition = in_pFrom->pPauseResumeTransition;
  pPathInfo = in_pFrom->pPathInfo;
  uPauseCount = in_pFrom->uPauseCount;
}
