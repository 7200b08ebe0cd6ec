#include "bus/VxAudioDevice.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxAudioDevice* CVxAudioDevice::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxAudioDevice(in_uID)); }

void CVxAudioDevice::DestroyIndexable() {
  this->~CVxAudioDevice();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxAudioDevice::SetInitialValues(VX::VxBankCursor& io_cursor) {
  VXRESULT eRes = ReadDefinition(io_cursor);
  if (eRes == VX_Success) eRes = m_slots.SetInitialValues(io_cursor);
  UpdateBypass();
  return eRes;
}

VXRESULT CVxAudioDevice::SetBypassFX(VxUInt32 in_uSlot, bool in_bBypass) {
  const VXRESULT eRes = m_slots.SetBypass((VxUInt8)in_uSlot, in_bBypass);
  if (eRes != VX_Success) return eRes;
  UpdateBypass();
  return VX_Success;
}

VXRESULT CVxAudioDevice::SetBypassAll(bool in_bBypass) {
  const VXRESULT eRes = m_slots.SetBypassAll(in_bBypass);
  if (eRes != VX_Success) return eRes;
  UpdateBypass();
  return VX_Success;
}

void CVxAudioDevice::UpdateFX(VxUInt32 /*in_uSlot*/, CVxRegisteredObj* /*in_pGameObj*/) { ++m_uFXUpdates; }

void CVxAudioDevice::UpdateBypass() { ++m_uBypassUpdates; }
