/*
 * Passes the public monitor calls straight on to VxMonitor and keeps no state of its own. The
 * calls that return a result give VX_Success whatever the monitor did with the request, so a
 * caller cannot learn from it whether a message reached anyone.
 */
#include "soundengine/VxMonitorApi.h"

#include "monitor/VxMonitor.h"

namespace VX {
namespace Monitor {

VXRESULT PostCode(ErrorCode in_eError, ErrorLevel in_eLevel, VxPlayingID in_playingID, VxGameObjectID in_gameObjID,
                  VxUniqueID in_objectID, bool in_bIsBus) {
  VxMonitor::Monitor_PostCode(in_eError, in_eLevel, in_playingID, in_gameObjID, in_objectID, in_bIsBus);
  return VX_Success;
}

VXRESULT PostCodeVarArg(ErrorCode in_eError, ErrorLevel in_eLevel, MsgContext in_msgContext, ...) {
  va_list args;
  // C requires va_end in the function that called va_start, so the forwarding call has to stay
  // between the two, with no return added in the middle.
  va_start(args, in_msgContext);
  const MsgContext context = in_msgContext;
  VxMonitor::Monitor_PostCode_VaList(in_eError, in_eLevel, context, args);
  va_end(args);
  return VX_Success;
}

// The caller did the va_start and still owes the va_end. The list may have been read on return, so
// a second use needs a va_copy made beforehand.
VXRESULT PostCodeVaList(ErrorCode in_eError, ErrorLevel in_eLevel, MsgContext in_msgContext, va_list in_args) {
  const MsgContext context = in_msgContext;
  VxMonitor::Monitor_PostCode_VaList(in_eError, in_eLevel, context, in_args);
  return VX_Success;
}

VXRESULT PostString(const char* in_pszError, ErrorLevel in_eLevel, VxPlayingID in_playingID,
                    VxGameObjectID in_gameObjID, VxUniqueID in_objectID, bool in_bIsBus) {
  VxMonitor::Monitor_PostString(in_pszError, in_eLevel, MsgContext(in_playingID, in_gameObjID, in_objectID, in_bIsBus));
  return VX_Success;
}

VXRESULT PostString(const wchar_t* in_pszError, ErrorLevel in_eLevel, VxPlayingID in_playingID,
                    VxGameObjectID in_gameObjID, VxUniqueID in_objectID, bool in_bIsBus) {
  VxMonitor::Monitor_PostString(in_pszError, in_eLevel, MsgContext(in_playingID, in_gameObjID, in_objectID, in_bIsBus));
  return VX_Success;
}

VXRESULT SetLocalOutput(VxUInt32 in_uErrorLevel, LocalOutputFunc in_pfnLocalOutput) {
  VxMonitor::SetLocalOutput(in_uErrorLevel, in_pfnLocalOutput);
  return VX_Success;
}

VXRESULT AddTranslator(VxErrorMessageTranslator* in_pTranslator, bool in_bResetToDefault) {
  VxMonitor::AddTranslator(in_pTranslator, in_bResetToDefault);
  return VX_Success;
}

VXRESULT ResetTranslator() {
  VxMonitor::ResetTranslator();
  return VX_Success;
}

// The result is signed 32-bit milliseconds: its largest value, 2,147,483,647, stands for about
// 24.8 days of rendered audio.
VxInt32 GetTimeStamp() { return (VxInt32)VxMonitor::GetThreadTime(); }

void MonitorStreamMgrInit(const VxStreamMgrSettings& in_streamMgrSettings) {
  VxMonitor::Monitor_StreamMgrInit(in_streamMgrSettings);
}

void MonitorStreamingDeviceInit(VxDeviceID in_deviceID, const VxDeviceSettings& in_deviceSettings) {
  VxMonitor::Monitor_StreamingDeviceInit(in_deviceID, in_deviceSettings);
}

void MonitorStreamingDeviceDestroyed(VxDeviceID in_deviceID) { VxMonitor::Monitor_StreamingDeviceDestroyed(in_deviceID); }

void MonitorStreamMgrTerm() { VxMonitor::Monitor_StreamMgrTerm(); }

}  // namespace Monitor
}  // namespace VX
