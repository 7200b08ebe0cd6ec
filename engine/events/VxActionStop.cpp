/*
 * Turns a stop action into request 0 for the nodes and an abort in the pending action manager. Its
 * two flags come from one bank byte and travel in the node requests; the pending hooks do not use
 * them. They must be set before Execute to have an effect.
 */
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
  // Bit 0 is ignored here, so bytes 0x6 and 0x7 both turn on the two flags.
  m_bApplyToStateTransitions = (uFlags & 0x2) != 0;
  m_bApplyToDynamicSequence = (uFlags & 0x4) != 0;
  return io_c.Result();
}

void CVxActionStop::SetActionActiveParams(ActionParams& io_rParams) const {
  io_rParams.bApplyToStateTransitions = m_bApplyToStateTransitions;
  io_rParams.bApplyToDynamicSequence = m_bApplyToDynamicSequence;
}

VXRESULT CVxActionStop::Execute(VxPendingAction* in_pEntry) {
  return ExecuteByScope(in_pEntry, ScopeRules{0, true, VX_Success, VX_Success});
}

void CVxActionStop::OnTargetPending(CVxParameterNodeBase* in_pTarget, CVxRegisteredObj* in_pGameObj,
                                    VxPlayingID in_playingID) {
  if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingAction(in_pTarget, in_pGameObj, in_playingID);
}

void CVxActionStop::OnAllExceptPending(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  // The exceptions go by address; without a manager the hook does nothing.
  if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingActionAllExcept(in_pGameObj, &m_listElementException, in_playingID);
}
