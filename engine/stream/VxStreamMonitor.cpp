#include "stream/VxStreamMonitor.h"

#include <cstdarg>
#include <cstdio>

namespace VX {
namespace StreamMgr {

namespace {
StreamMonitorObserver s_pObserver = nullptr;
void* s_pObserverCookie = nullptr;
}  // namespace

void SetStreamMonitorObserver(StreamMonitorObserver in_pObserver, void* in_pCookie) {
  __atomic_store_n(&s_pObserverCookie, in_pCookie, __ATOMIC_RELEASE);
  __atomic_store_n(&s_pObserver, in_pObserver, __ATOMIC_RELEASE);
}

void PostMonitorCode(Monitor::ErrorCode in_eCode, Monitor::ErrorLevel in_eLevel, ...) {
  StreamMonitorObserver pObserver = __atomic_load_n(&s_pObserver, __ATOMIC_ACQUIRE);
  if (!pObserver) return;
  const char* pszTemplate = Monitor::GetErrorTemplate((VxUInt32)in_eCode);
  char szText[512];
  szText[0] = 0;
  if (pszTemplate) {
    va_list args;
    va_start(args, in_eLevel);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(szText, sizeof(szText), pszTemplate, args);
#pragma GCC diagnostic pop
    va_end(args);
  }
  pObserver((VxUInt32)in_eCode, (VxUInt32)in_eLevel, szText, __atomic_load_n(&s_pObserverCookie, __ATOMIC_ACQUIRE));
}

void PostMonitorString(const char* in_pszText, Monitor::ErrorLevel in_eLevel) {
  StreamMonitorObserver pObserver = __atomic_load_n(&s_pObserver, __ATOMIC_ACQUIRE);
  if (pObserver) pObserver(0, (VxUInt32)in_eLevel, in_pszText ? in_pszText : "", __atomic_load_n(&s_pObserverCookie, __ATOMIC_ACQUIRE));
}

// The profiler keeps nothing of the stream manager yet: the notifications are no-ops.
void MonitorStreamMgrInit(const VxStreamMgrSettings&) {}
void MonitorStreamingDeviceInit(VxDeviceID, const VxDeviceSettings&) {}
void MonitorStreamingDeviceDestroyed(VxDeviceID) {}
void MonitorStreamMgrTerm() {}

}  // namespace StreamMgr
}  // namespace VX
