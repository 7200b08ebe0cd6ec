// Test fixture: a memory manager, an offline monitor whose local output records every message the
// streaming code posts, and a stream manager to which tests add devices over a FakeIOHook.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stream/FakeIOHook.h"
#include "stream/VxStreamMgr.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"

namespace vxtest {

// What the streaming code posted, as the monitor's local output renders it. The monitor runs
// offline (no thread of its own): every query first dispatches what is queued.
class MessageLog {
 public:
  explicit MessageLog(VxMonitor* in_pMonitor) : m_pMonitor(in_pMonitor) {}
  std::vector<LocalOutput> Outputs() {
    if (m_pMonitor) m_pMonitor->DispatchAll();
    return m_capture.Outputs();
  }
  // A message with this code and exactly this text.
  bool Has(VxUInt32 in_code, const std::string& in_text) {
    for (const LocalOutput& o : Outputs())
      if ((VxUInt32)o.eCode == in_code && o.message == in_text) return true;
    return false;
  }
  size_t Count() { return Outputs().size(); }
  // Messages with this code.
  size_t Count(VxUInt32 in_code) {
    size_t n = 0;
    for (const LocalOutput& o : Outputs())
      if ((VxUInt32)o.eCode == in_code) ++n;
    return n;
  }

 private:
  VxMonitor* m_pMonitor;
  LocalOutputCapture m_capture;
};

class StreamFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pMgr = VX::StreamMgr::Create(s);
    ASSERT_NE(m_pMgr, nullptr);
  }
  void TearDown() override {
    if (m_pMgr) m_pMgr->Destroy();
    VX::StreamMgr::ResetUsingIOThread();
  }
  // Polls until the condition holds or twenty seconds have passed, however loaded the machine is;
  // tells whether it holds.
  template <class TPred>
  static bool WaitUntil(TPred in_pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!in_pred() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return in_pred();
  }
  VxDeviceSettings DefaultDevice() { return OrdinaryPriorityDeviceSettings(); }
  VxDeviceID AddDevice(const VxDeviceSettings& in_s) {
    VxDeviceID id = VX_INVALID_DEVICE_ID;
    EXPECT_EQ(VX_Success, VX::StreamMgr::CreateDevice(in_s, &m_hook, id));
    return id;
  }

  ScopedMemoryMgr m_mem;
  MonitorScope m_monitor{65536};
  MessageLog m_log{m_monitor.Get()};
  FakeIOHook m_hook;
  VX::IVxStreamMgr* m_pMgr = nullptr;
};

}  // namespace vxtest
