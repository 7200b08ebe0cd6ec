#include "bus/VxBus.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

bool CVxBus::s_bBackgroundMusicMuted = false;

CVxBus* CVxBus::Create(VxUniqueID in_id, bool in_bIsAuxBus) { return VxNew(VxMemID_Structure, CVxBus(in_id, in_bIsAuxBus)); }

void CVxBus::DestroyIndexable() {
  this->~CVxBus();
  VxFree(VxMemID_Structure, this);
}

void CVxBus::ExecuteAction(ActionParams&) { ++m_uActions; }

void CVxBus::SetBackgroundMusicMute(bool in_bMute) {
  s_bBackgroundMusicMuted = in_bMute;
  if (g_settings.pfnBackgroundMusicChange)
    g_settings.pfnBackgroundMusicChange(in_bMute, g_settings.pBackgroundMusicChangeCookie);
}

void CVxBus::MuteBackgroundMusic() { SetBackgroundMusicMute(true); }
void CVxBus::UnmuteBackgroundMusic() { SetBackgroundMusicMute(false); }

VXRESULT CVxBus::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // ID
  const VxUniqueID parentID = c.Read<VxUInt32>();
  const VxUniqueID deviceID = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  m_parentBusID = parentID;
  SetBusDevice(deviceID);
  return VX_Success;
}
