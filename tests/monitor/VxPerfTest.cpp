// The performance counters: block and cursor periods from the buffer duration, a statistics
// block every period while the audio-performance type is watched, nothing without a watcher,
// the audio-performance record's frame percentages, and the timers posted or discarded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxPerf.h"
#include "monitor/VxResourceMonitor.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxSoundEngine.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"

using namespace vxtest;

namespace {

// The lower engine's audio settings for the test's scope.
class AudioSettingsScope {
 public:
  AudioSettingsScope(VxUInt32 in_uMsPerTick, VxUInt32 in_uRate = 48000, VxUInt32 in_uFrame = 480)
      : m_uMs(VxAudioLibSettings::g_msPerBufferTick), m_uRate(VxAudioLibSettings::g_pipelineCoreFrequency),
        m_uFrame(VxAudioLibSettings::g_uNumSamplesPerFrame) {
    VxAudioLibSettings::g_msPerBufferTick = in_uMsPerTick;
    VxAudioLibSettings::g_pipelineCoreFrequency = in_uRate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = in_uFrame;
  }
  ~AudioSettingsScope() {
    VxAudioLibSettings::g_msPerBufferTick = m_uMs;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uRate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uFrame;
  }

 private:
  VxUInt32 m_uMs, m_uRate, m_uFrame;
};

// A monitor without a thread, dispatched by hand, in online mode (offline rendering would make
// every frame a statistics frame).
class OnlineMonitor : public MonitorScope {
 public:
  OnlineMonitor() : MonitorScope(0, true) { OfflineRendering::g_bOfflineRenderingEnabled = false; }
};

}  // namespace

TEST(VxPerf, PeriodsFollowTheBufferDuration) {
  struct Case {
    VxUInt32 uMs;
    VxInt32 iBlock;
    VxInt32 iCursor;
  };
  const Case cases[] = {{21, 9, 2}, {100, 2, 1}, {150, 1, 1}, {10, 20, 5}, {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uMs);
    AudioSettingsScope audio(c.uMs);
    VxPerf::Init();
    EXPECT_EQ(c.iBlock, VxPerf::m_iTicksPerPerfBlock);
    EXPECT_EQ(c.iCursor, VxPerf::m_iTicksPerCursor);
    EXPECT_EQ(0, VxPerf::m_iNextPerf);
    EXPECT_EQ(0, VxPerf::m_iNextCursor);
  }
}

// With 21 ms buffers a block is posted on the first frame and then every 9th; the
// audio-performance record goes every frame.
TEST(VxPerf, StatisticsBlockEveryPeriodWhileWatched) {
  OnlineMonitor monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataAudioPerf));
  AudioSettingsScope audio(21);
  VxPerf::Init();
  const int kFrames = 20;
  int iExpectedBlocks = 0;
  for (int f = 0; f < kFrames; ++f) iExpectedBlocks += (f % 9 == 0);
  for (int f = 0; f < kFrames; ++f) VxPerf::TickAudio();
  monitor->DispatchAll();
  EXPECT_EQ((VxUInt32)iExpectedBlocks, VxPerf::m_uStatisticsBlocks);
  EXPECT_EQ((size_t)kFrames, sink.Items(VxMonitorData::MonitorDataAudioPerf).size());
  monitor->Unregister(&sink);
}

// The filter at 0 (here: no monitor at all) and no subscriber: TickAudio returns at once (no
// countdown, the resource monitor's figure stays).
TEST(VxPerf, NothingHappensWithAZeroFilterAndNoSubscriber) {
  ASSERT_EQ(nullptr, VxMonitor::Get());
  AudioSettingsScope audio(10);
  VxPerf::Init();
  VxResourceMonitor::SetNbActiveEvents(7);
  for (int f = 0; f < 5; ++f) VxPerf::TickAudio();
  EXPECT_EQ(0, VxPerf::m_iNextPerf);
  EXPECT_EQ(0u, VxPerf::m_uStatisticsBlocks);
  EXPECT_EQ(7u, VxResourceMonitor::GetDataSummary()->nbActiveEvents);
}

// A monitor that watches other types: the countdowns run, but no block and no record go out;
// the active-event count is refreshed (no playing manager here: 0).
TEST(VxPerf, NoStatisticsWhileTheAudioPerformanceTypeIsNotWatched) {
  OnlineMonitor monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataTimeStamp));
  AudioSettingsScope audio(10);
  VxPerf::Init();
  VxResourceMonitor::SetNbActiveEvents(7);
  for (int f = 0; f < 5; ++f) VxPerf::TickAudio();
  monitor->DispatchAll();
  EXPECT_EQ(-5, VxPerf::m_iNextPerf);
  EXPECT_EQ(0u, VxPerf::m_uStatisticsBlocks);
  EXPECT_TRUE(sink.Items(VxMonitorData::MonitorDataAudioPerf).empty());
  EXPECT_EQ(0u, VxResourceMonitor::GetDataSummary()->nbActiveEvents);
  monitor->Unregister(&sink);
}

// With only messages watched (what a game that shows no profiler has), a frame that queued
// nothing leaves the monitor thread asleep; a frame after which a message waits wakes it once.
TEST(VxPerf, TheMonitorThreadIsWokenOnlyForQueuedItems) {
  OnlineMonitor monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  AudioSettingsScope audio(10);
  VxPerf::Init();
  monitor->DispatchAll();
  const VxUInt32 uBefore = monitor->NotifySignals();
  for (int f = 0; f < 20; ++f) VxPerf::TickAudio();
  EXPECT_EQ(uBefore, monitor->NotifySignals());
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_VoiceStarving, VX::Monitor::ErrorLevel_Error);
  ASSERT_FALSE(monitor->IsQueueEmpty());
  VxPerf::TickAudio();
  EXPECT_EQ(uBefore + 1, monitor->NotifySignals());
  monitor->DispatchAll();
  EXPECT_EQ(1u, sink.Items(VxMonitorData::MonitorDataMessage).size());
  VxPerf::TickAudio();
  EXPECT_EQ(uBefore + 1, monitor->NotifySignals());
  monitor->Unregister(&sink);
}

// Watching memory (type 16) counts as a statistics watcher: one memory record per block, with
// the 40 rows of the memory manager's figures.
TEST(VxPerf, MemoryRecordGoesWithEveryStatisticsBlock) {
  OnlineMonitor monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMemoryPool));
  void* pBlock = VxAlloc(VxMemID_Integration, 1000);
  ASSERT_NE(nullptr, pBlock);
  AudioSettingsScope audio(21);  // a block every 9 frames: frames 1 and 10 of 10
  VxPerf::Init();
  for (int f = 0; f < 10; ++f) VxPerf::TickAudio();
  monitor->DispatchAll();
  const auto items = sink.Items(VxMonitorData::MonitorDataMemoryPool);
  ASSERT_EQ(2u, items.size());
  ASSERT_EQ(1024u, items[0].size());
  VxUInt32 uRows = 0;
  std::memcpy(&uRows, items[0].data() + 4, 4);
  EXPECT_EQ(40u, uRows);
  VxUInt64 uUsed = 0;
  std::memcpy(&uUsed, items[0].data() + 64 + 24 * VxMemID_Integration, 8);
  EXPECT_GE(uUsed, 1000u);
  VxFree(VxMemID_Integration, pBlock);
  monitor->Unregister(&sink);
}

// Spatial-audio times are reported as a share of the frame (10 ms here), 0 when not positive;
// the per-frame figures are reset after the record, the others kept.
TEST(VxPerf, AudioPerfRecordGivesFramePercentagesAndResetsSpatialFigures) {
  OnlineMonitor monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataAudioPerf));
  AudioSettingsScope audio(10, 48000, 480);  // 480 / 48000 s = 10 ms
  VxPerf::Init();
  g_spatialAudioRTMs = 2.5f;              // 25 %
  g_spatialAudioPathValidationMs = -1.0f;  // 0 %
  g_spatialAudioPortalPathMs = 0.0f;       // 0 %
  g_spatialAudioNbTriangles = 1234;
  VxPerf::TickAudio();
  monitor->DispatchAll();
  const auto items = sink.Items(VxMonitorData::MonitorDataAudioPerf);
  ASSERT_EQ(1u, items.size());
  ASSERT_EQ(100u, items[0].size());
  auto f32 = [&](size_t off) {
    VxReal32 f;
    std::memcpy(&f, items[0].data() + off, 4);
    return f;
  };
  VxUInt32 uTriangles;
  std::memcpy(&uTriangles, items[0].data() + 72, 4);
  EXPECT_FLOAT_EQ(25.0f, f32(64));
  EXPECT_FLOAT_EQ(0.0f, f32(68));
  EXPECT_FLOAT_EQ(0.0f, f32(80));
  EXPECT_EQ(1234u, uTriangles);
  EXPECT_EQ(0.0f, g_spatialAudioRTMs);
  EXPECT_EQ(1234u, g_spatialAudioNbTriangles);
  g_spatialAudioNbTriangles = 0;
  monitor->Unregister(&sink);
}

// The frame's timer items go to the monitor when timer data is watched, and are dropped
// otherwise, so that the rings never fill up.
TEST(VxPerf, PostTimersPostsWhenWatchedAndDiscardsOtherwise) {
  OnlineMonitor monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  VxInitSettings settings;
  VX::SoundEngine::GetDefaultInitSettings(settings);
  ASSERT_EQ(VX_Success, VxAudiolibTimer::Init(&settings));
  VxAudiolibTimer::Enable();
  RecordingSink sink;
  auto readable = []() {
    auto* p = (VxAudiolibTimer::ThreadStruct*)VXPLATFORM::VxTlsGetValue(VxAudiolibTimer::g_tlsSlot);
    return p ? p->iReadable : 0;
  };

  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataAudioPerf));  // not timers
  // The registration's dispatch ran here and timed itself: those items are counted too.
  const VxInt32 iBefore = readable();
  VX::Instrument::g_fnPostMarker(0x10000, nullptr);
  ASSERT_EQ(iBefore + 1, readable());
  VxPerf::PostTimers();
  EXPECT_EQ(0, readable());
  monitor->DispatchAll();
  EXPECT_TRUE(sink.Items(VxMonitorData::MonitorDataTimer).empty());

  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataTimer));
  VX::Instrument::g_fnPostMarker(0x10000, nullptr);
  VxPerf::PostTimers();
  EXPECT_EQ(0, readable());
  monitor->DispatchAll();
  EXPECT_EQ(1u, sink.Items(VxMonitorData::MonitorDataTimer).size());

  monitor->Unregister(&sink);
  VxAudiolibTimer::Disable();
  VxAudiolibTimer::Term();
}

// Each statistics block posts the game objects' statistics items whose types are watched (offline:
// every frame is a block).
TEST(VxPerf, StatisticsBlocksPostTheWatchedGameObjectItems) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  vxtest::RegistryScope registry;
  ASSERT_EQ(VX_Success, registry.reg.RegisterObject(1, "a"));
  AudioSettingsScope audio(10);
  VxPerf::Init();
  struct Case {
    VxUInt64 uWatched;
    std::vector<VxUInt8> posted;
  };
  using namespace VxMonitorData;
  const Case cases[] = {
      {TypeBit(MonitorDataEnvironment) | TypeBit(MonitorDataListeners) | TypeBit(MonitorDataObsOcc),
       {MonitorDataEnvironment, MonitorDataListeners, MonitorDataObsOcc}},
      {TypeBit(MonitorDataObsOcc), {MonitorDataObsOcc}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    monitor->Register(&sink, c.uWatched);
    VxPerf::TickAudio();
    monitor->DispatchAll();
    std::vector<VxUInt8> types;
    for (const auto& item : sink.Items())
      if (item[0] >= MonitorDataEnvironment && item[0] <= MonitorDataObsOcc) types.push_back(item[0]);
    EXPECT_EQ(c.posted, types) << c.uWatched;
    monitor->Unregister(&sink);
  }
}
