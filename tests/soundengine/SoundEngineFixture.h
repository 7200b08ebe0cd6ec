// Shared fixture pieces for the sound-engine tests: a stream manager that only exists (the engine
// needs one to start), a recorder of the error items the engine posts to the monitor, and an
// engine started for the test's scope without an audio thread (frames render in RenderAudio).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/IVxStreamMgr.h"
#include "support/NullStreamMgr.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

// The engine needs a stream manager to start; this one only exists.
typedef NullStreamMgr FakeStreamMgr;

struct Report {
  VxUInt32 code;
  std::string arg1;  // the first two arguments as text (numbers in decimal); empty when absent
  std::string arg2;
  VxGameObjectID gameObj;
  VxPlayingID playingID;
  VxUniqueID objectID;
  VxUInt32 level;
  std::vector<std::string> args;  // every argument, in template order
};

// Collects every error item the monitor delivers while in scope, through a sink of its own. When
// no monitor runs yet (calls before Init) it starts one and destroys it again at the end, unless
// the engine took it over in between (Init keeps a running monitor; Term destroys it).
class ReportRecorder : public VX::IALMonitorSink {
 public:
  ReportRecorder() {
    VxMonitor* pMonitor = VxMonitor::Get();
    if (!pMonitor) {
      pMonitor = VxMonitor::Instance();
      if (pMonitor && pMonitor->StartMonitoring() == VX_Success) m_bOwned = true;
    }
    m_pMonitor = pMonitor;
    if (pMonitor) pMonitor->Register(this, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  }
  ~ReportRecorder() override {
    VxMonitor* pMonitor = VxMonitor::Get();
    if (!pMonitor || pMonitor != m_pMonitor) return;  // destroyed by the engine's Term
    if (m_bOwned && !VX::SoundEngine::IsInitialized())
      VxMonitor::Destroy();
    else
      pMonitor->Unregister(this);
  }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  size_t CountOf(VxUInt32 in_code) const {
    size_t n = 0;
    for (const Report& r : All()) n += r.code == in_code;
    return n;
  }
  // What the monitor has delivered, after handing it everything queued so far.
  std::vector<Report> All() const {
    Flush();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  bool Saw(VxUInt32 in_code, const std::string& in_arg1, const std::string& in_arg2 = std::string()) const {
    for (const Report& r : All())
      if (r.code == in_code && r.arg1 == in_arg1 && (in_arg2.empty() || r.arg2 == in_arg2)) return true;
    return false;
  }
  void Clear() {
    Flush();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.clear();
  }

  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    const std::vector<VxUInt8> bytes(p, p + in_uSize);
    if (bytes.size() < 33 || bytes[0] != 27) return;
    const ErrorItemFields f = ParseErrorItem(bytes);
    Report r{f.code, "", "", f.gameObjID, f.playingID, f.objectID, f.level, DecodeArgs(f.code, f.args)};
    if (r.args.size() > 0) r.arg1 = r.args[0];
    if (r.args.size() > 1) r.arg2 = r.args[1];
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.push_back(r);
  }
  void FlushAccumulated() override {}

 private:
  void Flush() const {
    VxMonitor* pMonitor = VxMonitor::Get();
    if (pMonitor && pMonitor == m_pMonitor) pMonitor->DispatchAll();
  }
  // The arguments' byte form read with the test's own walk of the template: "%s" is an i32 length
  // (terminator included, 0 for null) and the bytes; "%u" "%i" "%f" and "$b$m$p$s$w" 4 bytes;
  // "%llu" and "$g" 8 bytes.
  static std::vector<std::string> DecodeArgs(VxUInt32 in_code, const std::vector<VxUInt8>& in_args) {
    std::vector<std::string> out;
    const char* t = VX::Monitor::GetErrorTemplate(in_code);
    size_t pos = 0;
    auto take = [&](size_t n) -> bool { return pos + n <= in_args.size(); };
    for (; t && *t; ++t) {
      if (t[0] == '%' && t[1] == 's') {
        if (!take(4)) break;
        VxInt32 len = 0;
        std::memcpy(&len, in_args.data() + pos, 4);
        pos += 4;
        if (len < 0 || !take((size_t)len)) break;
        out.push_back(len > 0 ? std::string(reinterpret_cast<const char*>(in_args.data() + pos), (size_t)len - 1) : "");
        pos += (size_t)len;
        ++t;
      } else if (t[0] == '%' && (t[1] == 'u' || t[1] == 'i' || t[1] == 'f')) {
        if (!take(4)) break;
        std::string v;
        if (t[1] == 'u') v = std::to_string(ReadU32(in_args, pos));
        if (t[1] == 'i') v = std::to_string((VxInt32)ReadU32(in_args, pos));
        if (t[1] == 'f') {
          float fv;
          std::memcpy(&fv, in_args.data() + pos, 4);
          v = std::to_string(fv);
        }
        out.push_back(v);
        pos += 4;
        ++t;
      } else if (t[0] == '%' && std::strncmp(t, "%llu", 4) == 0) {
        if (!take(8)) break;
        out.push_back(std::to_string(ReadU64(in_args, pos)));
        pos += 8;
        t += 3;
      } else if (t[0] == '$' && t[1] && std::strchr("bmpsw", t[1])) {
        if (!take(4)) break;
        out.push_back(std::to_string(ReadU32(in_args, pos)));
        pos += 4;
        ++t;
      } else if (t[0] == '$' && t[1] == 'g') {
        if (!take(8)) break;
        out.push_back(std::to_string(ReadU64(in_args, pos)));
        pos += 8;
        ++t;
      } else if (t[0] == '$' && t[1] == '$') {
        ++t;
      }
    }
    return out;
  }

  VxMonitor* m_pMonitor = nullptr;
  bool m_bOwned = false;
  mutable std::mutex m_mutex;
  std::vector<Report> m_reports;
};

// The frame size the next engines start with (0: the default). A fixture that needs its own
// sets it from a base constructed before the engine (FrameSizeForEngines).
inline VxUInt32& EngineFrameSizeOverride() {
  static VxUInt32 s_uFrames = 0;
  return s_uFrames;
}
template <VxUInt32 FRAMES>
struct FrameSizeForEngines {
  FrameSizeForEngines() { EngineFrameSizeOverride() = FRAMES; }
  ~FrameSizeForEngines() { EngineFrameSizeOverride() = 0; }
};

// Settings of an engine that renders in the caller's RenderAudio (no audio thread, no bank thread).
inline VxInitSettings SyncSettings(VxUInt32 in_uQueueSize = 262144) {
  VxInitSettings s;
  VX::SoundEngine::GetDefaultInitSettings(s);
  if (EngineFrameSizeOverride()) s.uNumSamplesPerFrame = EngineFrameSizeOverride();
  s.bUseAudioThread = false;
  s.bUseBankMgrThread = false;
  s.uCommandQueueSize = in_uQueueSize;
  return s;
}

// An engine running for the scope.
class ScopedEngine {
 public:
  explicit ScopedEngine(VxInitSettings in_settings = SyncSettings()) : m_settings(in_settings) {
    m_result = VX::SoundEngine::Init(&m_settings, nullptr);
  }
  ~ScopedEngine() { VX::SoundEngine::Term(); }
  VXRESULT Result() const { return m_result; }

 private:
  VxInitSettings m_settings;
  VXRESULT m_result;
};

}  // namespace vxtest
