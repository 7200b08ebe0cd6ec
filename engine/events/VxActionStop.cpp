#include "events/VxActionStop.h"

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxPendingAction.h"

CVxActionStop* CVxActionStop::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionStop(in_eActionType, in_uID));
}

VXRESULT CVxActionStop::SetActionSpecificParams(VX::VxBankCursor& io_c) {
  const VxUInt8 uFlags = io_c.Read<VxUInt8>();
  m_bApplyToStateTransitions = (uFlags & 0x2) != 0;
  m_bApplyToDynamicSequence = (uFlags & 0x4) != 0;
  return io_c.Result();
}

void CVxActionStop::SetActionActiveParams(ActionParams& io_rParams) const {
  io_rParams.bApplyToStateTransitions = m_bApplyToStateTransitions;
  io_rParams.bApplyToDynamicSequence = m_bApplyToDynamicSequence;
}

VXRESULT CVxActionStop::Execute(VxPendingAction* in_pEntry) {
  VX_ASSERT(in_pEntry);
  if (!in_pEntry) return VX_InvalidParameter;
  CVxRegisteredObj* pGameObj = IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
  const VxPlayingID playingID = in_pEntry->TargetPlayingID;
  switch (ActionType() & 0xFF) {
    case 0x02:
    case 0x03: {
      CVxParameterNodeBase* pTarget = GetAndRefTarget();
      if (!pTarget) return VX_Success;
      const VXRESULT eRes = Exec(0, pGameObj, playingID);
      if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingAction(pTarget, pGameObj, playingID);
      pTarget->Release();
      return eRes;
    }
    case 0x04:
    case 0x05:
      AllExecExcept(0, pGameObj, playingID);
      if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingActionAllExcept(pGameObj, &m_listElementException, playingID);
      return VX_Success;
    default:
      return VX_Success;
  }
}
