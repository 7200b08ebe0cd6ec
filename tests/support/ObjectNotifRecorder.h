// Records the object notifications (monitor items of type 1) the engine posts while in scope,
// read with the test's own offsets: playing ID at 4, game object at 8, reason at 16, target at 108.
// Pair it with ReportRecorder (error codes), which owns or borrows the running monitor.
#pragma once

#include <cstring>
#include <mutex>
#include <vector>

#include "monitor/VxMonitor.h"

namespace vxtest {

struct ObjectNotif {
  VxPlayingID playingID;
  VxGameObjectID gameObj;
  VxUInt32 reason;
  VxUniqueID target;
};

class ObjectNotifRecorder : public VX::IALMonitorSink {
 public:
  // The monitor must be running (a ReportRecorder made first starts one).
  ObjectNotifRecorder() {
    m_pMonitor = VxMonitor::Get();
    if (m_pMonitor) m_pMonitor->Register(this, VxMonitorData::TypeBit(VxMonitorData::MonitorDataObject));
  }
  ~ObjectNotifRecorder() override {
    if (m_pMonitor && VxMonitor::Get() == m_pMonitor) m_pMonitor->Unregister(this);
  }
  ObjectNotifRecorder(const ObjectNotifRecorder&) = delete;
  ObjectNotifRecorder& operator=(const ObjectNotifRecorder&) = delete;

  std::vector<ObjectNotif> All() const {
    if (m_pMonitor && VxMonitor::Get() == m_pMonitor) m_pMonitor->DispatchAll();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifs;
  }
  size_t CountOf(VxUInt32 in_reason) const {
    size_t n = 0;
    for (const ObjectNotif& o : All()) n += o.reason == in_reason;
    return n;
  }

  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    if (in_uSize < 112 || p[0] != VxMonitorData::MonitorDataObject) return;
    ObjectNotif o;
    std::memcpy(&o.playingID, p + 4, 4);
    std::memcpy(&o.gameObj, p + 8, 8);
    std::memcpy(&o.reason, p + 16, 4);
    std::memcpy(&o.target, p + 108, 4);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifs.push_back(o);
  }
  void FlushAccumulated() override {}

 private:
  VxMonitor* m_pMonitor = nullptr;
  mutable std::mutex m_mutex;
  std::vector<ObjectNotif> m_notifs;
};

}  // namespace vxtest
