// A running engine at 48 kHz and 1024 samples a buffer rendering offline (one buffer per
// RenderAudio, so ticks are exact), with helpers to make indexed busses, register game objects,
// read bus notifications and error reports, and a parameter target that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "bus/VxBus.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxParamTarget.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/IndexTestSupport.h"

namespace bustest {

// The main output's audio-device share set of the next engine (0: none named).
inline VxUInt32& MainShareSet() {
  static VxUInt32 s_u = 0;
  return s_u;
}

inline VxInitSettings Settings1024() {
  VxInitSettings s = vxtest::SyncSettings();
  s.uNumSamplesPerFrame = 1024;
  s.mainOutputSettings.audioDeviceShareset = MainShareSet();
  return s;
}

// Records the bus notifications (bus ID, kind) the monitor delivers.
class BusNotifSink : public VX::IALMonitorSink {
 public:
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    if (in_uSize < 12 || p[0] != VxMonitorData::MonitorDataBusNotif) return;
    VxUInt32 bus, kind;
    std::memcpy(&bus, p + 4, 4);
    std::memcpy(&kind, p + 8, 4);
    items.emplace_back(bus, kind);
  }
  void FlushAccumulated() override {}
  std::vector<std::pair<VxUInt32, VxUInt32>> items;
};

// A parameter target that sums the deltas it receives per property.
class SummingTarget : public CVxParamTarget {
 public:
  explicit SummingTarget(VxUInt64 in_props) : CVxParamTarget(VxRTPCKey()), m_props(in_props) {}
  ~SummingTarget() override { UnregisterAllParamTarget(); }
  VxParamBitArray GetTargetedParamsSet() override { return VxParamBitArray(m_props); }
  void UpdateTargetParam(VxParamUpdateSrcInfo&, VxUInt32 in_target, VxUInt32, VxReal32 in_fValue, VxReal32 in_fDelta) override {
    if (in_target < 64) {
      sum[in_target] += in_fDelta;
      last[in_target] = in_fValue;
      ++count[in_target];
    }
  }
  VxReal32 sum[64] = {};
  VxReal32 last[64] = {};
  int count[64] = {};

 private:
  VxUInt64 m_props;
};

class BusEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_EQ(1024u, VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
    ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(1024.f / 48000.f));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    VxMonitor::Get()->Register(&m_notifs, VxMonitorData::TypeBit(VxMonitorData::MonitorDataBusNotif));
  }
  void TearDown() override {
    VxMonitor::Get()->Unregister(&m_notifs);
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it) (*it)->Release();
    m_owned.clear();
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::RenderAudio();
  }
  // An indexed bus (attached to its parent like a bank record would); the test holds one
  // reference until TearDown.
  CVxBus* Bus(VxUniqueID in_id, CVxBus* in_pParent = nullptr, bool in_bAux = false) {
    CVxBus* p = CVxBus::Create(in_id, in_bAux);
    EXPECT_NE(nullptr, p);
    EXPECT_TRUE(vxtest::AddToIndex(g_pIndex->GetBusses(), p));
    if (in_pParent) {
      EXPECT_EQ(VX_Success, in_pParent->AddChildByPtr(p));
    }
    m_owned.push_back(p);
    return p;
  }
  // One buffer.
  void Tick(int in_n = 1) {
    for (int i = 0; i < in_n; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  std::vector<std::pair<VxUInt32, VxUInt32>> TakeBusNotifs() {
    VxMonitor::Get()->DispatchNotification();
    std::vector<std::pair<VxUInt32, VxUInt32>> out;
    out.swap(m_notifs.items);
    return out;
  }
  size_t CountNotif(const std::vector<std::pair<VxUInt32, VxUInt32>>& in_items, VxUInt32 in_bus, VxUInt32 in_kind) {
    size_t n = 0;
    for (const auto& i : in_items) n += i.first == in_bus && i.second == in_kind;
    return n;
  }

  vxtest::ScopedMemoryMgr m_mem;
  vxtest::FakeStreamMgr m_stream;
  vxtest::ScopedEngine m_engine{Settings1024()};
  vxtest::ReportRecorder m_reports;
  BusNotifSink m_notifs;
  std::vector<CVxIndexable*> m_owned;
};

// The decibels of a linear gain, in double precision.
inline double DbOf(double in_lin) { return 20.0 * std::log10(in_lin); }

}  // namespace bustest
