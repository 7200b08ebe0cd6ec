// Test fixture: a memory manager, a stream manager with one device over a FakeIOHook, and a record
// of every message the streaming code posts.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "stream/FakeIOHook.h"
#include "stream/VxStreamMgr.h"
#include "stream/VxStreamMonitor.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

struct PostedMessage {
  VxUInt32 code;
  std::string text;
};

class MessageLog {
 public:
  MessageLog() { VX::StreamMgr::SetStreamMonitorObserver(&MessageLog::Observe, this); }
  ~MessageLog() { VX::StreamMgr::SetStreamMonitorObserver(nullptr, nullptr); }
  bool Has(VxUInt32 in_code, const std::string& in_text) {
    std::lock_guard<std::mutex> l(m_mutex);
    for (auto& m : m_messages)
      if (m.code == in_code && m.text.find(in_text) != std::string::npos) return true;
    return false;
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_messages.size();
  }

 private:
  static void Observe(VxUInt32 in_code, VxUInt32, const char* in_text, void* in_cookie) {
    MessageLog* p = static_cast<MessageLog*>(in_cookie);
    std::lock_guard<std::mutex> l(p->m_mutex);
    p->m_messages.push_back({in_code, in_text});
  }
  std::mutex m_mutex;
  std::vector<PostedMessage> m_messages;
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
  VxDeviceSettings DefaultDevice() {
    VxDeviceSettings d;
    VX::StreamMgr::GetDefaultDeviceSettings(d);
    VXPLATFORM::VxGetDefaultThreadProperties(d.threadProperties);
    d.threadProperties.uSchedPolicy = VX_SCHED_OTHER;
    d.threadProperties.nPriority = 0;
    return d;
  }
  VxDeviceID AddDevice(const VxDeviceSettings& in_s) {
    VxDeviceID id = VX_INVALID_DEVICE_ID;
    EXPECT_EQ(VX_Success, VX::StreamMgr::CreateDevice(in_s, &m_hook, id));
    return id;
  }

  ScopedMemoryMgr m_mem;
  MessageLog m_log;
  FakeIOHook m_hook;
  VX::IVxStreamMgr* m_pMgr = nullptr;
};

}  // namespace vxtest
