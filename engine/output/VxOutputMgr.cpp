#include "output/VxOutputMgr.h"

bool CVxOutputMgr::s_bHasMainDevice = false;
bool CVxOutputMgr::s_bSilent = false;
VxUInt32 CVxOutputMgr::s_uBuffersConsumed = 0;

VXRESULT CVxOutputMgr::InitMainDevice(const VxOutputSettings& in_settings) {
  OpenPrimaryDevice(in_settings);
  s_bHasMainDevice = true;
  s_bSilent = false;
  s_uBuffersConsumed = 0;
  return VX_Success;
}

void CVxOutputMgr::Term() {
  TermDevices();
  s_bHasMainDevice = false;
  s_bSilent = false;
}

// At start-up (no notification) silent mode lasts until the main device is ready; the device of
// this build is ready at once, so only a reported loss of the device keeps the engine silent.
void CVxOutputMgr::StartSilentMode(bool, bool in_bNotify) { s_bSilent = in_bNotify || !s_bHasMainDevice; }
void CVxOutputMgr::ExitSilentMode() { s_bSilent = false; }
