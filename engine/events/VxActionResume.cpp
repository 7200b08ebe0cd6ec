#include "events/VxActionResume.h"

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxPendingAction.h"

CVxActionResume* CVxActionResume::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionResume(in_eActionType, in_uID));
}

VXRESULT CVxActionResume::SetActionSpecificParams(VX::VxBankCursor& io_c) {
  const VxUInt8 uFlags = io_c.Read<VxUInt8>();
  if (io_c.Failed()) return VX_BankReadError;
  m_bIsMasterResume = (uFlags & 0x1) != 0;
  m_bApplyToStateTransitions = (uFlags & 0x2) != 0;
  m_bApplyToDynamicSequence = (uFlags & 0x4) != 0;
  return VX_Success;
}

void CVxActionResume::SetActionActiveParams(ActionParams& io_rParams) const {
  io_rParams.bIsMasterResume = m_bIsMasterResume;
  io_rParams.bApplyToStateTransitions = m_bApplyToStateTransitions;
  io_rParams.bApplyToDynamicSequence = m_bApplyToDynamicSequence;
}

VXRESULT CVxActionResume::Execute(VxPendingAction* in_pEntry) {
  VX_ASSERT(in_pEntry);
  if (!in_pEntry) return VX_InvalidParameter;
  CVxRegisteredObj* pGameObj = IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
  const VxPlayingID playingID = in_pEntry->TargetPlayingID;
  switch (ActionType() & 0xFF) {
    case 0x02:
    case 0x03: {
      CVxParameterNodeBase* pTarget = GetAndRefTarget();
      if (!pTarget) return VX_Success;
      const VXRESULT eRes = Exec(2, pGameObj, playingID);
      if (g_pPendingActionMgr)
        g_pPendingActionMgr->ResumePausedPendingAction(pTarget, pGameObj, m_bIsMasterResume, playingID);
      pTarget->Release();
      return eRes;
    }
    case 0x04:
    case 0x05:
      AllExecExcept(2, pGameObj, playingID);
      if (g_pPendingActionMgr)
        g_pPendingActionMgr->ResumePausedPendingActionAllExcept(pGameObj, &m_listElementException, m_bIsMasterResume,
                                                                playingID);
      return VX_Success;
    default:
      return VX_Success;
  }
}
