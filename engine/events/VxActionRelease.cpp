#include "events/VxActionRelease.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxPendingAction.h"

CVxActionRelease* CVxActionRelease::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionRelease(in_eActionType, in_uID));
}

VXRESULT CVxActionRelease::Execute(VxPendingAction* in_pEntry) {
  // Only the targeted scopes; no waiting action to reach.
  return ExecuteByScope(in_pEntry, ScopeRules{5, false, VX_Fail, VX_Fail});
}
