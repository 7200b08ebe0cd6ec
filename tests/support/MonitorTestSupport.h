// Shared by the monitor tests: a monitor started for a test's scope (threaded or offline, with a
// chosen queue size), a sink that records copies of what it receives, a capturing local output,
// and readers of error items written independently of the engine's reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/VxMonitor.h"
#include "monitor/VxVexloErrorHandler.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

// Starts the monitor (offline: no thread, dispatch by hand) and destroys it at the end.
class MonitorScope {
 public:
  explicit MonitorScope(VxUInt32 in_uQueueSize = 0, bool in_bOffline = true) {
    OfflineRendering::g_bOfflineRenderingEnabled = in_bOffline;
    m_pMonitor = VxMonitor::Instance();
    m_result = m_pMonitor ? m_pMonitor->StartMonitoring(in_uQueueSize) : VX_InsufficientMemory;
  }
  ~MonitorScope() {
    VxMonitor::Destroy();
    OfflineRendering::g_bOfflineRenderingEnabled = false;
  }
  VxMonitor* operator->() const { return m_pMonitor; }
  VxMonitor* Get() const { return m_pMonitor; }
  VXRESULT Result() const { return m_result; }

 private:
  ScopedMemoryMgr m_mem;
  VxMonitor* m_pMonitor = nullptr;
  VXRESULT m_result = VX_Fail;
};

// Keeps a copy of every item it receives, the thread it was called on, and its flushes.
class RecordingSink : public VX::IALMonitorSink {
 public:
  explicit RecordingSink(std::vector<std::string>* io_pOrder = nullptr, const char* in_pszName = "") :
      m_pOrder(io_pOrder), m_name(in_pszName) {}

  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool in_bForReal) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    m_items.emplace_back(p, p + in_uSize);
    m_threads.push_back(std::this_thread::get_id());
    m_bAllForReal = m_bAllForReal && in_bForReal;
    if (m_pOrder) m_pOrder->push_back(m_name);
  }
  void FlushAccumulated() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_flushes;
  }

  std::vector<std::vector<VxUInt8>> Items() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
  }
  // The items of one type.
  std::vector<std::vector<VxUInt8>> Items(VxUInt8 in_type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::vector<VxUInt8>> out;
    for (const auto& item : m_items)
      if (item[0] == in_type) out.push_back(item);
    return out;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
  }
  int Flushes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flushes;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
    m_threads.clear();
    m_flushes = 0;
  }
  bool AllForReal() const { return m_bAllForReal; }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::vector<VxUInt8>> m_items;
  std::vector<std::thread::id> m_threads;
  int m_flushes = 0;
  bool m_bAllForReal = true;
  std::vector<std::string>* m_pOrder;
  std::string m_name;
};

// The local output callback's captures.
struct LocalOutput {
  VX::Monitor::ErrorCode eCode;
  std::string message;
  VX::Monitor::ErrorLevel eLevel;
  VxPlayingID playingID;
  VxGameObjectID gameObjID;
  std::thread::id thread;
};

class LocalOutputCapture {
 public:
  // Installs the callback for the given levels (call after the monitor started: starting resets it).
  explicit LocalOutputCapture(VxUInt32 in_uLevels = VX::Monitor::ErrorLevel_All) {
    s_pCurrent = this;
    VxMonitor::SetLocalOutput(in_uLevels, &Callback);
  }
  ~LocalOutputCapture() {
    VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_Error, nullptr);
    s_pCurrent = nullptr;
  }
  std::vector<LocalOutput> Outputs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
  }

 private:
  static void Callback(VX::Monitor::ErrorCode in_eCode, const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel,
                       VxPlayingID in_playingID, VxGameObjectID in_gameObjID) {
    LocalOutputCapture* pSelf = s_pCurrent;
    if (!pSelf) return;
    std::lock_guard<std::mutex> lock(pSelf->m_mutex);
    pSelf->m_outputs.push_back({in_eCode, in_pszMessage, in_eLevel, in_playingID, in_gameObjID, std::this_thread::get_id()});
  }

  static inline LocalOutputCapture* s_pCurrent = nullptr;
  mutable std::mutex m_mutex;
  std::vector<LocalOutput> m_outputs;
};

// Little-endian field readers of a copied item (the test's own, not the engine's).
inline VxUInt32 ReadU32(const std::vector<VxUInt8>& in_bytes, size_t in_offset) {
  VxUInt32 u = 0;
  std::memcpy(&u, in_bytes.data() + in_offset, 4);
  return u;
}
inline VxUInt64 ReadU64(const std::vector<VxUInt8>& in_bytes, size_t in_offset) {
  VxUInt64 u = 0;
  std::memcpy(&u, in_bytes.data() + in_offset, 8);
  return u;
}

// An error item's fields by their offsets in the item (header 8 bytes, then the payload).
struct ErrorItemFields {
  VxUInt8 subKind;
  VxUInt32 payloadSize;
  VxUInt32 playingID;
  VxUInt64 gameObjID;
  VxUInt32 objectID;
  VxUInt8 isBus;
  VxUInt32 code;
  VxUInt32 level;
  std::vector<VxUInt8> args;
};
inline ErrorItemFields ParseErrorItem(const std::vector<VxUInt8>& in_item) {
  ErrorItemFields f{};
  f.subKind = in_item[1];
  f.payloadSize = ReadU32(in_item, 4);
  f.playingID = ReadU32(in_item, 8);
  f.gameObjID = ReadU64(in_item, 12);
  f.objectID = ReadU32(in_item, 20);
  f.isBus = in_item[24];
  f.code = ReadU32(in_item, 25);
  f.level = ReadU32(in_item, 29);
  f.args.assign(in_item.begin() + 33, in_item.end());
  return f;
}

}  // namespace vxtest
