#include "monitor/VxMonitor.h"

VxMonitor* VxMonitor::m_pInstance = nullptr;

VxMonitor::VxMonitor() : m_bOutOfMemoryMsgGate(true), m_uAllocFailureReports(0) {}

VxMonitor::~VxMonitor() {}

VxMonitor* VxMonitor::Instance() {
  if (!m_pInstance) {
    VxMonitor* pMonitor = VxNew(VxMemID_Profiler, VxMonitor());
    __atomic_store_n(&m_pInstance, pMonitor, __ATOMIC_RELEASE);
  }
  return m_pInstance;
}

void VxMonitor::Destroy() {
  VxMonitor* pMonitor = __atomic_exchange_n(&m_pInstance, nullptr, __ATOMIC_ACQ_REL);
  VxDelete(VxMemID_Profiler, pMonitor);
}

void VxMonitor::MonitorAllocFailure(VxMemID, const char*, size_t, size_t, VxUInt64) {
  VxMonitor* pMonitor = Get();
  if (!pMonitor || !pMonitor->IsOutOfMemoryMsgGateOpen()) return;
  __atomic_store_n(&pMonitor->m_bOutOfMemoryMsgGate, false, __ATOMIC_RELAXED);
  // The error item itself (code 150 with size, category, media and device flags, bytes
  // allocated and limit) is written once error posting exists.
  __atomic_add_fetch(&pMonitor->m_uAllocFailureReports, 1, __ATOMIC_RELAXED);
}
