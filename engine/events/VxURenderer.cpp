#include "events/VxURenderer.h"

#include "base/VxAssert.h"
#include "hierarchy/VxLimiter.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"

VxUInt32 CVxURenderer::s_uCommands = 0;
CVxURenderer::UnloadRequests CVxURenderer::s_unloadRequests = {0, 0, 0, nullptr};
VxArray<CVxParameterNodeBase*> CVxURenderer::s_activeNodes;
bool CVxURenderer::s_bActiveNodesRequiresGC = false;

VXRESULT CVxURenderer::Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput) {
  return CVxLEngine::Init(in_uNumSamplesPerFrame, in_mainOutput);
}

void CVxURenderer::Term() {
  CVxLEngine::Term();
  GetGlobalLimiter()->Term();
  s_activeNodes.Term();
  s_bActiveNodesRequiresGC = false;
}

namespace {

// Whether the node lies under the excepted object: the node or one of its ancestors is listed,
// or, for an entry naming a bus, the output bus the node mixes into (its own, else that of its
// nearest ancestor that has one) or a bus above it. Entries compare ID and bus flag together.
bool IsAnException(CVxParameterNodeBase* in_pNode, const VexloObjectIDext& in_exception) {
  CVxParameterNodeBase* pBusStart = nullptr;
  for (CVxParameterNodeBase* p = in_pNode; p; p = p->Parent()) {
    if (VexloObjectIDext{p->ID(), p->IsBusCategory()} == in_exception) return true;
    if (!pBusStart) pBusStart = p->ParentBus();
  }
  if (!in_exception.bIsBus) return false;
  for (CVxParameterNodeBase* pBus = pBusStart; pBus; pBus = pBus->Parent())
    if (VexloObjectIDext{pBus->ID(), pBus->IsBusCategory()} == in_exception) return true;
  return false;
}

bool IsExcepted(CVxParameterNodeBase* in_pNode, const VxActionExceptionList& in_list) {
  for (VxUInt32 i = 0; i < in_list.Length(); ++i)
    if (IsAnException(in_pNode, in_list.Data()[i])) return true;
  return false;
}

}  // namespace

void CVxURenderer::ProcessCommandAnyNode(ActionParams& in_params) {
  ++s_uCommands;
  // By index: a node may leave the list (its entry is nulled, never erased) while it executes.
  for (VxUInt32 i = 0; i < s_activeNodes.Length(); ++i)
    if (CVxParameterNodeBase* pNode = s_activeNodes.Data()[i]) pNode->ExecuteActionNoPropagate(in_params);
}

void CVxURenderer::ProcessCommandAnyNodeExcept(ActionParamsExcept& in_params) {
  const VxActionExceptionList* pList = in_params.pExceptionList;
  if (!pList || pList->IsEmpty()) {
    ProcessCommandAnyNode(in_params);
    return;
  }
  ++s_uCommands;
  for (VxUInt32 i = 0; i < s_activeNodes.Length(); ++i) {
    CVxParameterNodeBase* pNode = s_activeNodes.Data()[i];
    if (pNode && !IsExcepted(pNode, *pList)) pNode->ExecuteActionNoPropagate(in_params);
  }
}

VXRESULT CVxURenderer::AddToActiveNodes(CVxParameterNodeBase* in_pNode) {
  VX_ASSERT(in_pNode);
  if (!in_pNode) return VX_InvalidParameter;
  return s_activeNodes.AddLast(in_pNode) ? VX_Success : VX_InsufficientMemory;
}

void CVxURenderer::RemoveFromActiveNodes(CVxParameterNodeBase* in_pNode) {
  for (VxUInt32 i = 0; i < s_activeNodes.Length(); ++i) {
    if (s_activeNodes.Data()[i] == in_pNode) {
      s_activeNodes.Data()[i] = nullptr;
      s_bActiveNodesRequiresGC = true;
      return;
    }
  }
}

void CVxURenderer::GarbageCollectActiveNodes() {
  if (!s_bActiveNodesRequiresGC) return;
  s_bActiveNodesRequiresGC = false;
  VxUInt32 i = 0;
  while (i < s_activeNodes.Length()) {
    if (s_activeNodes.Data()[i])
      ++i;
    else
      s_activeNodes.EraseSwap(i);  // the moved entry is examined again
  }
  if (s_activeNodes.IsEmpty()) s_activeNodes.Term();
}

VxUInt32 CVxURenderer::NumActiveNodeEntries() { return s_activeNodes.Length(); }

void CVxURenderer::StopAllUsingThisSlot(const CVxUsageSlot* in_pSlot) {
  ++s_unloadRequests.uSlotStops;
  s_unloadRequests.pLastSlotOrMedia = in_pSlot;
}

void CVxURenderer::StopAllUsingThisMedia(const VxUInt8* in_pMedia) {
  ++s_unloadRequests.uMediaStops;
  s_unloadRequests.pLastSlotOrMedia = in_pMedia;
}

void CVxURenderer::DropAllUsingThisMedia(const VxUInt8* in_pMedia) {
  ++s_unloadRequests.uMediaDrops;
  s_unloadRequests.pLastSlotOrMedia = in_pMedia;
}
