// The one place where streaming code posts to the monitor: numbered codes (formatted from the
// monitor's template table), plain strings, and device notifications. Until the monitor's own
// posting is wired in here, messages go to an optional observer (tests and tools install one).
// Callable from any thread; formats into a stack buffer, no allocation, no engine lock.
#pragma once

#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "stream/VxStreamTypes.h"

namespace VX {
namespace StreamMgr {

// Receives every posted message with its code (0 for a plain string) and formatted text.
typedef void (*StreamMonitorObserver)(VxUInt32 in_uCode, VxUInt32 in_uLevel, const char* in_pszText, void* in_pCookie);
void SetStreamMonitorObserver(StreamMonitorObserver in_pObserver, void* in_pCookie);

// Posts code in_eCode at in_eLevel, its template filled with the arguments.
void PostMonitorCode(Monitor::ErrorCode in_eCode, Monitor::ErrorLevel in_eLevel, ...);
// Posts a plain text (a game message).
void PostMonitorString(const char* in_pszText, Monitor::ErrorLevel in_eLevel);

void MonitorStreamMgrInit(const VxStreamMgrSettings& in_settings);
void MonitorStreamingDeviceInit(VxDeviceID in_deviceID, const VxDeviceSettings& in_settings);
void MonitorStreamingDeviceDestroyed(VxDeviceID in_deviceID);
void MonitorStreamMgrTerm();

}  // namespace StreamMgr
}  // namespace VX
