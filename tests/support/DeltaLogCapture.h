// The parameter-delta log switched on for a test's scope, with a sink that receives its type-56
// items: uses the running monitor, or starts one (and destroys it at the end) when there is none.
#pragma once

#include <vector>

#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "support/MonitorTestSupport.h"
#include "support/ObjectMonitorItems.h"

namespace vxtest {

class DeltaLogCapture {
 public:
  explicit DeltaLogCapture(bool in_bLogGameSyncs = false) {
    m_pMonitor = VxMonitor::Get();
    if (!m_pMonitor) {
      m_bOwnMonitor = true;
      m_pMonitor = VxMonitor::Instance();
    }
    if (m_pMonitor && !m_pMonitor->IsStarted()) m_pMonitor->StartMonitoring();
    if (!m_pMonitor) return;
    m_pMonitor->Register(&m_sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataParamDelta));
    VxDeltaMonitorEnabled::Enable(in_bLogGameSyncs);
    Records();
  }
  ~DeltaLogCapture() {
    VxDeltaMonitorEnabled::Disable();
    if (!m_pMonitor) return;
    m_pMonitor->Unregister(&m_sink);
    if (m_bOwnMonitor) VxMonitor::Destroy();
  }
  DeltaLogCapture(const DeltaLogCapture&) = delete;
  DeltaLogCapture& operator=(const DeltaLogCapture&) = delete;

  // The delta records posted since the last call, in order.
  std::vector<objitems::Bytes> Records() {
    if (!m_pMonitor) return {};
    m_pMonitor->DispatchAll();
    const std::vector<objitems::Bytes> out = objitems::DeltaRecordsOf(m_sink.Items());
    m_sink.Clear();
    return out;
  }

 private:
  VxMonitor* m_pMonitor = nullptr;
  bool m_bOwnMonitor = false;
  RecordingSink m_sink;
};

}  // namespace vxtest
