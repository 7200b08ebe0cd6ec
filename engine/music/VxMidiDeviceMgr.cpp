#include "music/VxMidiDeviceMgr.h"

#include "memory/VxMemoryMgr.h"

CVxMidiDeviceMgr* CVxMidiDeviceMgr::s_pInstance = nullptr;

CVxMidiDeviceMgr* CVxMidiDeviceMgr::Create() {
  if (!s_pInstance) s_pInstance = VxNew(VxMemID_SoundEngine, CVxMidiDeviceMgr());
  return s_pInstance;
}

void CVxMidiDeviceMgr::Destroy() {
  if (s_pInstance) VxDelete(VxMemID_SoundEngine, s_pInstance);
  s_pInstance = nullptr;
}
