// Shared by the recap and capture tests: an engine started over a stream manager of in-memory
// files (settings of the test's choosing, no audio or bank thread), and short names for the
// items a sink received.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryFileStreamMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

class RecapEngine {
 public:
  explicit RecapEngine(VxInitSettings in_settings = SyncSettings(),
                       ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt)
      : m_mem(in_hooks), m_engine(in_settings) {}
  VXRESULT Result() const { return m_engine.Result(); }
  MemoryFileStreamMgr& Streams() { return m_streams; }
  VxMonitor* Monitor() const { return VxMonitor::Get(); }

 private:
  ScopedMemoryMgr m_mem;
  MemoryFileStreamMgr m_streams;
  ScopedEngine m_engine;
};

// "type" or "type/sub-kind" for the type-55 items, one per item, in order.
inline std::string KindOf(const std::vector<VxUInt8>& in_item) {
  std::string s = std::to_string(in_item[0]);
  if (in_item[0] == VxMonitorData::MonitorDataInit) s += "/" + std::to_string(in_item[1]);
  return s;
}
inline std::vector<std::string> Kinds(const std::vector<std::vector<VxUInt8>>& in_items) {
  std::vector<std::string> out;
  for (const auto& item : in_items) out.push_back(KindOf(item));
  return out;
}

}  // namespace vxtest
