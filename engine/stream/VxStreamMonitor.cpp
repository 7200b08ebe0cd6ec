#include "stream/VxStreamMonitor.h"

#include <cstdarg>

#include "monitor/VxMonitor.h"
#include "soundengine/VxMonitorApi.h"

namespace VX {
namespace StreamMgr {

void PostMonitorCode(Monitor::ErrorCode in_eCode, Monitor::ErrorLevel in_eLevel, ...) {
  va_list args;
  va_start(args, in_eLevel);
  VxMonitor::Monitor_PostCode_VaList(in_eCode, in_eLevel, Monitor::MsgContext(), args);
  va_end(args);
}

void PostMonitorString(const char* in_pszText, Monitor::ErrorLevel in_eLevel) {
  VxMonitor::Monitor_PostString(in_pszText, in_eLevel);
}

// The profiler keeps a copy of each device's settings from its creation to its destruction.
void MonitorStreamMgrInit(const VxStreamMgrSettings& in_settings) { Monitor::MonitorStreamMgrInit(in_settings); }
void MonitorStreamingDeviceInit(VxDeviceID in_deviceID, const VxDeviceSettings& in_settings) {
  Monitor::MonitorStreamingDeviceInit(in_deviceID, in_settings);
}
void MonitorStreamingDeviceDestroyed(VxDeviceID in_deviceID) { Monitor::MonitorStreamingDeviceDestroyed(in_deviceID); }
void MonitorStreamMgrTerm() { Monitor::MonitorStreamMgrTerm(); }

}  // namespace StreamMgr
}  // namespace VX
