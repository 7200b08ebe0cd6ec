#include "stream/VxStreamMonitor.h"

#include <cstdarg>

#include "monitor/VxMonitor.h"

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

// The profiler keeps no per-device records yet: nothing reads these notifications, so they stay
// empty until it does.
void MonitorStreamMgrInit(const VxStreamMgrSettings&) {}
void MonitorStreamingDeviceInit(VxDeviceID, const VxDeviceSettings&) {}
void MonitorStreamingDeviceDestroyed(VxDeviceID) {}
void MonitorStreamMgrTerm() {}

}  // namespace StreamMgr
}  // namespace VX
