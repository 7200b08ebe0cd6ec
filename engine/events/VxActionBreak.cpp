/*
 * Sends a break request to the action's target, then applies the same break to the pending
 * actions. One reference on the target spans both steps and is released at the end.
 */
#include "events/VxActionBreak.h"

#include "base/VxAssert.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxPendingAction.h"

CVxActionBreak* CVxActionBreak::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionBreak(in_eActionType, in_uID));
}

VXRESULT CVxActionBreak::Execute(VxPendingAction* in_pEntry) {
  VX_ASSERT(in_pEntry);
  if (!in_pEntry) return VX_InvalidParameter;
  // An even scope, such as 0x1A02, ignores the entry's object and breaks the target on all
  // objects.
  CVxRegisteredObj* pGameObj = IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
  const VxPlayingID playingID = in_pEntry->TargetPlayingID;
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (!pTarget) {
    // No object notification: only the error, without a playing ID.
    VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                         ElementID(), 0, pGameObj ? pGameObj->ID() : VX_INVALID_GAME_OBJECT, ElementID(),
                                         IsBusTarget());
    return VX_IDNotFound;
  }
  ActionParams params;
  params.eType = 3;
  params.pGameObj = pGameObj;
  params.playingID = playingID;
  // The fade is fixed at 0, so a transition time stored in the action has no effect here.
  params.transParams = TransParams(0, VxCurveInterpolation_Linear);
  params.bIsFromBus = false;
  params.bIsMasterCall = false;
  params.bIsMasterResume = false;
  params.targetNodePtr = pTarget;
  pTarget->ExecuteAction(params);
  // The pending manager may not exist; the break then ends with the nodes and still succeeds.
  if (g_pPendingActionMgr) g_pPendingActionMgr->BreakPendingAction(pTarget, pGameObj, playingID);
  pTarget->Release();
  return VX_Success;
}
