#include "bus/VxBus.h"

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
