// Shared by the stream tests and benches: device settings whose I/O thread runs at the ordinary
// priority (a test or bench process may not be allowed a real-time thread). No test framework
// needed, so the benches can include it too.
#pragma once

#include "base/VxPlatform.h"
#include "stream/VxStreamMgr.h"

namespace vxtest {

// The stream manager's default device settings, with an ordinary-priority I/O thread.
inline VxDeviceSettings OrdinaryPriorityDeviceSettings() {
  VxDeviceSettings d;
  VX::StreamMgr::GetDefaultDeviceSettings(d);
  VXPLATFORM::VxGetDefaultThreadProperties(d.threadProperties);
  d.threadProperties.uSchedPolicy = VX_SCHED_OTHER;
  d.threadProperties.nPriority = 0;
  return d;
}

// The engine's stream manager for a scope (memory media are read through it too).
class StreamMgrScope {
 public:
  StreamMgrScope() {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pMgr = VX::StreamMgr::Create(s);
  }
  ~StreamMgrScope() {
    if (m_pMgr) m_pMgr->Destroy();
    VX::StreamMgr::ResetUsingIOThread();
  }
  StreamMgrScope(const StreamMgrScope&) = delete;
  StreamMgrScope& operator=(const StreamMgrScope&) = delete;

 private:
  VX::IVxStreamMgr* m_pMgr = nullptr;
};

}  // namespace vxtest
