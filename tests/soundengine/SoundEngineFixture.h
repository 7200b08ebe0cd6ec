// Shared fixture pieces for the sound-engine tests: a stream manager that only exists (the engine
// needs one to start), a recorder of the engine's monitor reports, and an engine started for the
// test's scope without an audio thread (frames render synchronously in RenderAudio).
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"
#include "stream/IVxStreamMgr.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

class FakeStreamMgr : public VX::IVxStreamMgr {
 public:
  FakeStreamMgr() { m_pStreamMgr = this; }
  ~FakeStreamMgr() override { m_pStreamMgr = nullptr; }
  void Destroy() override {}
  VX::IVxStreamMgrProfile* GetStreamMgrProfile() override { return nullptr; }
  VXRESULT CreateStd(const VxFileOpenData&, VX::IVxStdStream*&, bool) override { return VX_NotImplemented; }
  VXRESULT CreateAuto(const VxFileOpenData&, const VxAutoStmHeuristics&, VxAutoStmBufSettings*, VX::IVxAutoStream*&,
                      bool, bool) override {
    return VX_NotImplemented;
  }
  VXRESULT CreateAuto(void*, VxUInt64, const VxAutoStmHeuristics&, VX::IVxAutoStream*&) override {
    return VX_NotImplemented;
  }
  VXRESULT PinFileInCache(VxFileID, VxFileSystemFlags*, VxInt8) override { return VX_NotImplemented; }
  VXRESULT UnpinFileInCache(VxFileID, VxInt8) override { return VX_NotImplemented; }
  VXRESULT UpdateCachingPriority(VxFileID, VxInt8, VxInt8) override { return VX_NotImplemented; }
  VXRESULT GetBufferStatusForPinnedFile(VxFileID, VxReal32&, bool&) override { return VX_NotImplemented; }
  VXRESULT RelocateMemoryStream(VX::IVxAutoStream*, VxUInt8*) override { return VX_NotImplemented; }
};

struct Report {
  VxUInt32 code;
  std::string arg1;
  std::string arg2;
  VxGameObjectID gameObj;
};

// Collects every report of the engine while in scope.
class ReportRecorder {
 public:
  ReportRecorder() {
    s_pActive = this;
    VX::SoundEngine::Report::g_pfnObserver = &ReportRecorder::Observe;
  }
  ~ReportRecorder() {
    VX::SoundEngine::Report::g_pfnObserver = nullptr;
    s_pActive = nullptr;
  }
  size_t CountOf(VxUInt32 in_code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Report& r : m_reports) n += r.code == in_code;
    return n;
  }
  std::vector<Report> All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  bool Saw(VxUInt32 in_code, const std::string& in_arg1, const std::string& in_arg2 = std::string()) const {
    for (const Report& r : All())
      if (r.code == in_code && r.arg1 == in_arg1 && (in_arg2.empty() || r.arg2 == in_arg2)) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.clear();
  }

 private:
  static void Observe(VxUInt32 in_code, VxUInt32, const VX::Monitor::MsgContext& in_ctx, const char* in_p1,
                      const char* in_p2) {
    ReportRecorder* p = s_pActive;
    if (!p) return;
    std::lock_guard<std::mutex> lock(p->m_mutex);
    p->m_reports.push_back(Report{in_code, in_p1 ? in_p1 : "", in_p2 ? in_p2 : "", in_ctx.gameObjID});
  }
  static inline ReportRecorder* s_pActive = nullptr;
  mutable std::mutex m_mutex;
  std::vector<Report> m_reports;
};

// Settings of an engine that renders in the caller's RenderAudio (no audio thread, no bank thread).
inline VxInitSettings SyncSettings(VxUInt32 in_uQueueSize = 262144) {
  VxInitSettings s;
  VX::SoundEngine::GetDefaultInitSettings(s);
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
