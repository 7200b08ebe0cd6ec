#include "events/VxActionRelease.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxPendingAction.h"

CVxActionRelease* CVxActionRelease::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionRelease(in_eActionType, in_uID));
}

VXRESULT CVxActionRelease::Execute(VxPendingAction* in_pEntry) {
  VX_ASSERT(in_pEntry);
  if (!in_pEntry) return VX_InvalidParameter;
  switch (ActionType() & 0xFF) {
    case 0x02:
    case 0x03: {
      const VXRESULT eRes = Exec(5, IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr, in_pEntry->TargetPlayingID);
      return eRes == VX_IDNotFound ? VX_Fail : eRes;
    }
    default:
      return VX_Fail;
  }
}
