#include "output/VxOutputMgr.h"

#include "soundengine/VxGlobalPluginContext.h"

bool CVxOutputMgr::s_bHasMainDevice = false;
bool CVxOutputMgr::s_bSilent = false;
bool CVxOutputMgr::s_bSuspended = false;
bool CVxOutputMgr::s_bRenderWhileSuspended = true;
VxUInt32 CVxOutputMgr::s_uBuffersConsumed = 0;
VxRamp CVxOutputMgr::s_masterVolume;
VxDeviceStatusCallbackFunc CVxOutputMgr::s_pSinkCallback = nullptr;

void CVxOutputMgr::CallSinkCallback(const VxOutputSettings& in_settings, VX::VxAudioDeviceEvent in_eEvent,
                                    VXRESULT in_eResult) {
  if (s_pSinkCallback)
    s_pSinkCallback(VX::SoundEngine::GetGlobalPluginContext(), in_settings.audioDeviceShareset, in_settings.idDevice,
                    in_eEvent, in_eResult);
}

void CVxOutputMgr::Term() {
  TermDevices();
  s_bHasMainDevice = false;
  s_bSilent = false;
  s_bSuspended = false;
  s_bRenderWhileSuspended = true;
}

// At start-up (no notification) silent mode lasts until the main device is ready; the device of
// this build is ready at once, so only a reported loss of the device keeps the engine silent.
void CVxOutputMgr::StartSilentMode(bool in_bRender, bool in_bNotify) {
  s_bSilent = in_bNotify || !s_bHasMainDevice;
  // A notified silent mode is the engine's suspension: it renders only when asked to.
  s_bSuspended = in_bNotify;
  s_bRenderWhileSuspended = in_bRender;
}
void CVxOutputMgr::ExitSilentMode() {
  s_bSilent = false;
  s_bSuspended = false;
  s_bRenderWhileSuspended = true;
}
