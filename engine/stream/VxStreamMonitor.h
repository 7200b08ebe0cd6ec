// The one place where streaming code reports to the monitor: numbered codes with the arguments
// their templates ask for, plain game-message strings, and the device notifications of the
// profiler. Callable from any thread; nothing is formatted here (the monitor's translator renders
// the texts), no allocation, no engine lock (the monitor's queue lock only).
#pragma once

#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "stream/VxStreamTypes.h"

namespace VX {
namespace StreamMgr {

// Posts code in_eCode at in_eLevel with an empty message context; the variadic arguments are the
// values that the code's template takes, in order ("%s" const char*, "%u" unsigned int).
void PostMonitorCode(Monitor::ErrorCode in_eCode, Monitor::ErrorLevel in_eLevel, ...);
// Posts a plain text as a game message.
void PostMonitorString(const char* in_pszText, Monitor::ErrorLevel in_eLevel);

void MonitorStreamMgrInit(const VxStreamMgrSettings& in_settings);
void MonitorStreamingDeviceInit(VxDeviceID in_deviceID, const VxDeviceSettings& in_settings);
void MonitorStreamingDeviceDestroyed(VxDeviceID in_deviceID);
void MonitorStreamMgrTerm();

}  // namespace StreamMgr
}  // namespace VX
