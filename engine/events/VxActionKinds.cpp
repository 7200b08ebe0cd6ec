#include "events/VxActionKinds.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxActionResetPlaylist* CVxActionResetPlaylist::Create(VxUInt16 in_eType, VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionResetPlaylist(in_eType, in_uID));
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
