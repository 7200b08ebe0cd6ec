/*
 * Lets a resume act on playing nodes and on actions still paused in the pending lists. One flag
 * byte from the bank fills three booleans, which SetActionActiveParams copies into the node
 * requests. The two pending hooks pass on just the master flag, so a waiting action loses one
 * pause or all of them by the same choice as the nodes.
 */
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
  // The flags change only after a good read, so a truncated record leaves them as they were. A
  // byte of 0x5 gives a master resume that reaches dynamic sequences but not state transitions.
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
  return ExecuteByScope(in_pEntry, ScopeRules{2, true, VX_Success, VX_Success});
}

void CVxActionResume::OnTargetPending(CVxParameterNodeBase* in_pTarget, CVxRegisteredObj* in_pGameObj,
                                      VxPlayingID in_playingID) {
  if (g_pPendingActionMgr)
    g_pPendingActionMgr->ResumePausedPendingAction(in_pTarget, in_pGameObj, m_bIsMasterResume, in_playingID);
}

void CVxActionResume::OnAllExceptPending(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  if (g_pPendingActionMgr)
    g_pPendingActionMgr->ResumePausedPendingActionAllExcept(in_pGameObj, &m_listElementException, m_bIsMasterResume,
                                                            in_playingID);
}
