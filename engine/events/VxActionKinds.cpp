#include "events/VxActionKinds.h"

#include "bank/VxBankCursor.h"
#include "base/VxRandom.h"
#include "containers/VxRanSeqCntr.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxPendingAction.h"

CVxActionResetPlaylist* CVxActionResetPlaylist::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionResetPlaylist(in_eType, in_uID));
}

VXRESULT CVxActionResetPlaylist::Execute(VxPendingAction* in_pEntry) {
  CVxRegisteredObj* pGameObj = nullptr;
  switch (ActionType() & 0xFF) {
    case 0x02: break;
    case 0x03:
      if (!in_pEntry) return VX_Success;
      pGameObj = in_pEntry->pGameObj;
      break;
    default: return VX_Success;
  }
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (!pTarget) return VX_Success;
  if (pTarget->NodeCategory() == VxNodeCategory_RanSeqCntr)
    static_cast<CVxRanSeqCntr*>(pTarget)->SafeResetSpecificInfo(pGameObj);
  pTarget->Release();
  return VX_Success;
}

VXRESULT CVxActionSetValue::SetActionParams(VX::VxBankCursor& io_c) {
  ReadCurve(io_c);
  const VXRESULT eRes = SetActionSpecificParams(io_c);
  if (eRes != VX_Success) return eRes;
  return SetExceptParams(io_c);
}
CVxActionMute* CVxActionMute::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionMute(in_eType, in_uID));
}
CVxActionSetVxProp* CVxActionSetVxProp::Create(VxUInt16 in_eType, VxUInt8 in_ePropID, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetVxProp(in_eType, in_ePropID, in_uID));
}
VXRESULT CVxActionSetVxProp::SetActionSpecificParams(VX::VxBankCursor& io_c) {
  m_eValueMeaning = io_c.Read<VxUInt8>();
  m_fBase = io_c.Read<VxReal32>();
  m_fMin = io_c.Read<VxReal32>();
  m_fMax = io_c.Read<VxReal32>();
  return io_c.Result();
}
CVxActionSetGameParameter* CVxActionSetGameParameter::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetGameParameter(in_eType, in_uID));
}
VXRESULT CVxActionSetGameParameter::SetActionSpecificParams(VX::VxBankCursor& io_c) {
  m_bBypassTransition = io_c.Read<VxUInt8>() != 0;
  return CVxActionSetVxProp::SetActionSpecificParams(io_c);
}

CVxActionBypassFX* CVxActionBypassFX::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionBypassFX(in_eType, in_uID));
}
VXRESULT CVxActionBypassFX::SetActionParams(VX::VxBankCursor& io_c) {
  m_bBypass = io_c.Read<VxUInt8>() != 0;
  m_uSlot = io_c.Read<VxUInt8>();
  if (io_c.Failed()) return VX_BankReadError;
  return SetExceptParams(io_c);
}
CVxActionSetFX* CVxActionSetFX::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetFX(in_eType, in_uID));
}
VXRESULT CVxActionSetFX::SetActionParams(VX::VxBankCursor& io_c) {
  m_bIsAudioDevice = io_c.Read<VxUInt8>() != 0;
  m_uSlot = io_c.Read<VxUInt8>();
  m_fxID = io_c.Read<VxUInt32>();
  m_bIsShareSet = io_c.Read<VxUInt8>() != 0;
  if (io_c.Failed()) return VX_BankReadError;
  return SetExceptParams(io_c);
}
CVxActionSeek* CVxActionSeek::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSeek(in_eType, in_uID));
}
void CVxActionSeek::SetSeekPositionTimeAbsolute(VxInt32 in_iBase, VxInt32 in_iMin, VxInt32 in_iMax) {
  m_bRelative = false;
  m_fBase = (VxReal32)in_iBase;
  m_fMin = (VxReal32)in_iMin;
  m_fMax = (VxReal32)in_iMax;
}

void CVxActionSeek::SetSeekPositionPercent(VxReal32 in_fBase, VxReal32 in_fMin, VxReal32 in_fMax) {
  m_bRelative = true;
  m_fBase = in_fBase;
  m_fMin = in_fMin;
  m_fMax = in_fMax;
}

void CVxActionSeek::FillSeekParams(SeekActionParams& out_params, CVxRegisteredObj* in_pGameObj,
                                   VxPlayingID in_playingID) const {
  VxReal32 fOffset = m_fMin;
  if (m_fMax != m_fMin) fOffset += (VxReal32)((VxReal64)VXRANDOM::VxRandom() / 2147483647.0 * (m_fMax - m_fMin));
  const VxReal32 fPosition = m_fBase + fOffset;
  out_params.eType = 4;
  out_params.pGameObj = in_pGameObj;
  out_params.playingID = in_playingID;
  out_params.bIsFromBus = false;
  out_params.bIsMasterCall = false;
  out_params.bIsMasterResume = false;
  out_params.bIsSeekRelativeToDuration = m_bRelative;
  out_params.bSnapToMarker = m_bSnap;
  if (m_bRelative)
    out_params.fSeekPercent = fPosition;
  else
    out_params.iSeekTime = (VxInt32)fPosition;  // toward zero
}

VXRESULT CVxActionSeek::Exec(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (!pTarget) return VX_IDNotFound;
  SeekActionParams params;
  FillSeekParams(params, in_pGameObj, in_playingID);
  params.transParams = TransParams(0, VxCurveInterpolation_Linear);
  pTarget->ExecuteAction(params);
  pTarget->Release();
  return VX_Success;
}

VXRESULT CVxActionSeek::AllExecExcept(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  SeekActionParams params;
  FillSeekParams(params, in_pGameObj, in_playingID);
  params.transParams = TransParams(0, (VxCurveInterpolation)CurveType());
  params.pExceptionList = &m_listElementException;
  CVxURenderer::ProcessCommandAnyNodeExcept(params);
  return VX_Success;
}

VXRESULT CVxActionSeek::Execute(VxPendingAction* in_pEntry) {
  CVxRegisteredObj* pGameObj = in_pEntry && IsGameObjectScoped() ? in_pEntry->pGameObj : nullptr;
  const VxPlayingID playingID = in_pEntry ? in_pEntry->TargetPlayingID : 0;
  switch (ActionType() & 0xFF) {
    case 0x02:
    case 0x03: return Exec(pGameObj, playingID);
    case 0x04:
    case 0x05: AllExecExcept(pGameObj, playingID); return VX_Success;
    default: return VX_Success;
  }
}

VXRESULT CVxActionSeek::SetActionParams(VX::VxBankCursor& io_c) {
  m_bRelative = io_c.Read<VxUInt8>() != 0;
  m_fBase = io_c.Read<VxReal32>();
  m_fMin = io_c.Read<VxReal32>();
  m_fMax = io_c.Read<VxReal32>();
  m_bSnap = io_c.Read<VxUInt8>() != 0;
  if (io_c.Failed()) return VX_BankReadError;
  return SetExceptParams(io_c);
}

CVxActionTrigger* CVxActionTrigger::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionTrigger(in_eType, in_uID));
}
CVxActionUseState* CVxActionUseState::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionUseState(in_eType, in_uID));
}
VXRESULT CVxActionSetGameSync::SetActionParams(VX::VxBankCursor& io_c) {
  m_groupID = io_c.Read<VxUInt32>();
  m_targetID = io_c.Read<VxUInt32>();
  return io_c.Result();
}
CVxActionSetState* CVxActionSetState::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetState(in_eType, in_uID));
}
CVxActionSetSwitch* CVxActionSetSwitch::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionSetSwitch(in_eType, in_uID));
}
