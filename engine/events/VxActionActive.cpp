/*
 * Turns an action on playing voices into a request and sends it either to one target node or,
 * through the upper renderer, to the active nodes outside the exception list. ExecuteByScope picks
 * the path from the low byte of the type. Both paths fill the request with FillParams, let the
 * kind add its flags and dispatch it, after which the kind may reach waiting actions. The
 * exception list those requests point to is filled here, from an array or from a bank record.
 */
#include "events/VxActionActive.h"

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "playback/VxDynamicSequence.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"

VXRESULT CVxActionExcept::SetExceptions(const VexloObjectIDext* in_pList, VxUInt32 in_uCount) {
  m_listElementException.RemoveAll();
  if (!in_uCount) return VX_Success;
  if (!in_pList || m_listElementException.Reserve(in_uCount) != VX_Success) return VX_Fail;
  for (VxUInt32 i = 0; i < in_uCount; ++i) m_listElementException.AddLast(in_pList[i]);
  return VX_Success;
}

VXRESULT CVxActionExcept::SetExceptParams(VX::VxBankCursor& io_c) {
  const VxUInt32 uCount = io_c.ReadVariableSize();
  // Each entry takes 5 bytes (u32 ID, u8 flag), so a count of 3 needs 15 more; checking first
  // keeps a bad count from sizing the reservation.
  if (!io_c.Expect(uCount, 5)) return VX_BankReadError;
  if (!uCount) return VX_Success;
  if (m_listElementException.ReserveExtra(uCount) != VX_Success) return VX_Fail;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VexloObjectIDext entry;
    entry.id = io_c.Read<VxUInt32>();
    entry.bIsBus = io_c.Read<VxUInt8>() != 0;
    m_listElementException.AddLast(entry);
  }
  return io_c.Result();
}

bool CVxActionExcept::IsExcepted(const CVxParameterNodeBase* in_pNode) const {
  // ID and bus flag must both match, so an audio node is not spared by a bus entry with the same
  // ID.
  const VexloObjectIDext id{in_pNode->ID(), in_pNode->IsBusCategory()};
  for (VxUInt32 i = 0; i < m_listElementException.Length(); ++i)
    if (m_listElementException[i] == id) return true;
  return false;
}

VXRESULT CVxActionActive::SetActionParams(VX::VxBankCursor& io_c) {
  // The cursor only moves forward, so these three reads must keep the record's order.
  ReadCurve(io_c);
  const VXRESULT eRes = SetActionSpecificParams(io_c);
  if (eRes != VX_Success) return eRes;
  return SetExceptParams(io_c);
}

void CVxActionActive::FillParams(ActionParams& out_params, VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj,
                                 VxPlayingID in_playingID) const {
  out_params.eType = in_eCommand;
  out_params.pGameObj = in_pGameObj;
  out_params.playingID = in_playingID;
  // The fade is drawn anew for each request: 500 ms stored with range -100 to 100 and r = 0.25
  // gives 500 - 100 + 50 = 450 ms.
  out_params.transParams = TransParams(GetTransitionTime(), (VxCurveInterpolation)CurveType());
  out_params.bIsFromBus = false;
}

VXRESULT CVxActionActive::Exec(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (!pTarget) return VX_IDNotFound;
  ActionParams params;
  FillParams(params, in_eCommand, in_pGameObj, in_playingID);
  params.bIsMasterCall = false;
  // Called after the common fields are set, so a kind can also override them.
  SetActionActiveParams(params);
  pTarget->ExecuteAction(params);
  pTarget->Release();
  return VX_Success;
}

VXRESULT CVxActionActive::AllExecExcept(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  ActionParamsExcept params;
  FillParams(params, in_eCommand, in_pGameObj, in_playingID);
  params.bIsMasterCall = in_pGameObj == nullptr;
  // The request borrows the list, which must stay unchanged until the dispatch returns.
  params.pExceptionList = &m_listElementException;
  SetActionActiveParams(params);
  ExecOnDynamicSequences(params);
  CVxURenderer::ProcessCommandAnyNodeExcept(params);
  return VX_Success;
}

VXRESULT CVxActionActive::ExecuteByScope(VxPendingAction* in_pEntry, const ScopeRules& in_rules) {
  VX_ASSERT(in_pEntry);
  if (!in_pEntry) return VX_InvalidParameter;
  CVxRegisteredObj* pGameObj = IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
  const VxPlayingID playingID = in_pEntry->TargetPlayingID;
  switch (ActionType() & 0xFF) {
    case 0x02:
    case 0x03: {
      // Exec looks the target up again by itself; this reference lets a missing target get the
      // kind's own answer and keeps the node alive for OnTargetPending.
      CVxParameterNodeBase* pTarget = GetAndRefTarget();
      if (!pTarget) return in_rules.eMissingTarget;
      const VXRESULT eRes = Exec(in_rules.eCommand, pGameObj, playingID);
      OnTargetPending(pTarget, pGameObj, playingID);
      pTarget->Release();
      return eRes;
    }
    case 0x04:
    case 0x05:
      if (!in_rules.bAllExcept) return in_rules.eOtherScope;
      AllExecExcept(in_rules.eCommand, pGameObj, playingID);
      OnAllExceptPending(pGameObj, playingID);
      return VX_Success;
    default:
      return in_rules.eOtherScope;
  }
}

void CVxActionActive::ExecOnDynamicSequences(const ActionParams& in_params) {
  if (!in_params.bApplyToDynamicSequence || !g_pIndex) return;
  typedef VxArray<CVxDynamicSequence*, CVxDynamicSequence*, VxArrayAllocatorNoAlign<VxMemID_Object>> Snapshot;
  Snapshot seqs;
  {
    CVxIndexBase& idx = g_pIndex->GetDynamicSequences();
    AutoIndexReadLock lock(idx);
    const VxUInt32 n = idx.Map().Length();
    // Reserving before any AddRef means this early return leaves no reference behind.
    if (n == 0 || seqs.Reserve(n) != VX_Success) return;
    for (CVxIndexBase::MapType::Iterator it = idx.Map().Begin(); it != idx.Map().End(); ++it) {
      (*it)->AddRef();
      seqs.AddLast(static_cast<CVxDynamicSequence*>(*it));
    }
  }
  // Outside the lock: a sequence's command may reach the index itself.
  for (VxUInt32 i = 0; i < seqs.Length(); ++i) {
    seqs[i]->AllExec(in_params.eType, in_params.pGameObj);
    seqs[i]->Release();
  }
  seqs.Term();
}
