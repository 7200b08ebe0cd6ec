#include "events/VxActionPause.h"

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxPendingAction.h"

CVxActionPause* CVxActionPause::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionPause(in_eActionType, in_uID));
}

VXRESULT CVxActionPause::SetActionSpecificParams(VX::VxBankCursor& io_c) {
  const VxUInt8 uFlags = io_c.Read<VxUInt8>();
  if (io_c.Failed()) return VX_BankReadError;
  m_bIncludePendingResume = (uFlags & 0x1) != 0;
  m_bApplyToStateTransitions = (uFlags & 0x2) != 0;
  m_bApplyToDynamicSequence = (uFlags & 0x4) != 0;
  return VX_Success;
}

void CVxActionPause::SetActionActiveParams(ActionParams& io_rParams) const {
  io_rParams.bApplyToStateTransitions = m_bApplyToStateTransitions;
  io_rParams.bApplyToDynamicSequence = m_bApplyToDynamicSequence;
}

VXRESULT CVxActionPause::Execute(VxPendingAction* in_pEntry) {
  VX_ASSERT(in_pEntry);
  if (!in_pEntry) return VX_InvalidParameter;
  CVxRegisteredObj* pGameObj = IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
  const VxPlayingID playingID = in_pEntry->TargetPlayingID;
  switch (ActionType() & 0xFF) {
    case 0x02:
    case 0x03: {
      CVxParameterNodeBase* pTarget = GetAndRefTarget();
      if (!pTarget) return VX_Success;
      const VXRESULT eRes = Exec(1, pGameObj, playingID);
      if (g_pPendingActionMgr)
        g_pPendingActionMgr->PausePendingAction(pTarget, pGameObj, m_bIncludePendingResume, playingID);
      pTarget->Release();
      return eRes;
    }
    case 0x04:
    case 0x05:
      AllExecExcept(1, pGameObj, playingID);
      if (g_pPendingActionMgr)
        g_pPendingActionMgr->PausePendingActionAllExcept(pGameObj, &m_listElementException, m_bIncludePendingResume,
                                                         playingID);
      return VX_Success;
    default:
      return VX_Success;
  }
}
