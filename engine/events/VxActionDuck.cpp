/*
 * Passes a delayed ducking notification to the target bus.
 */
#include "events/VxActionDuck.h"

#include "bus/VxBus.h"
#include "memory/VxMemoryMgr.h"

CVxActionDuck* CVxActionDuck::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Event, CVxActionDuck(in_uID)); }

VXRESULT CVxActionDuck::Execute(VxPendingAction*) {
  // Asking for the bus type, whatever the action's bus flag says, is what makes the cast below
  // valid.
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(ElementID(), CVxParameterNodeBase::NodeType_Bus);
  if (!pNode) return VX_IDNotFound;
  static_cast<CVxBus*>(pNode)->DuckNotif();
  pNode->Release();
  return VX_Success;
}
