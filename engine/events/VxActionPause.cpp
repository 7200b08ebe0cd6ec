/*
 * Splits a pause into a request for nodes, whose options SetActionActiveParams fills in, and calls
 * that pause matching actions still waiting in the pending action manager. Execute leaves the
 * choice between targets to the inherited ExecuteByScope. The bank flags must be read before
 * Execute, because both halves depend on them.
 */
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
  // Checked before any flag is assigned, so a failed read leaves the current settings alone.
  if (io_c.Failed()) return VX_BankReadError;
  // A byte of 5 turns on bits 0 and 2 and clears the state transition option.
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
  return ExecuteByScope(in_pEntry, ScopeRules{1, true, VX_Success, VX_Success});
}

void CVxActionPause::OnTargetPending(CVxParameterNodeBase* in_pTarget, CVxRegisteredObj* in_pGameObj,
                                     VxPlayingID in_playingID) {
  if (g_pPendingActionMgr)
    g_pPendingActionMgr->PausePendingAction(in_pTarget, in_pGameObj, m_bIncludePendingResume, in_playingID);
}

void CVxActionPause::OnAllExceptPending(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  // The exception list is passed along so that waiting actions are spared by the same exceptions.
  if (g_pPendingActionMgr)
    g_pPendingActionMgr->PausePendingActionAllExcept(in_pGameObj, &m_listElementException, m_bIncludePendingResume,
                                                     in_playingID);
}
