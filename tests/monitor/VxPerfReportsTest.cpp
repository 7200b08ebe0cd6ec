// The performance tick's report schedule (statistics blocks and cursor reports by buffer
// duration), its lock-free idle path, and the streaming and sound-info reports it sends: at most
// 16 streaming devices, at most 100 playing IDs of the sound-info game object, and the one empty
// sound-info record that clears the display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "gameobjects/VxPositionRepository.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "monitor/VxPerf.h"
#include "monitor/VxResourceMonitor.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxUnloadHandlers.h"
#include "support/HangWatchdog.h"
#include "support/MonitorTestSupport.h"
#include "support/NullStreamMgr.h"

namespace vxtest {
namespace {

using VxMonitorData::TypeBit;

// Sets the global buffer duration for one scope and puts the old value back in the destructor, so
// a case that leaves early does not change the tick length for later tests.
class MsPerTickScope {
 public:
  explicit MsPerTickScope(VxUInt32 in_uMs) : m_uOld(VxAudioLibSettings::g_msPerBufferTick) {
    VxAudioLibSettings::g_msPerBufferTick = in_uMs;
  }
  ~MsPerTickScope() { VxAudioLibSettings::g_msPerBufferTick = m_uOld; }

 private:
  VxUInt32 m_uOld;
};

// Counts the frames on which the music engine's handler is asked for its data (every cursor
// report and every statistics block).
int g_iHandlerCalls = 0;
// The callback takes no arguments and carries no context, so the count has to live in a global.
// The schedule test sets it to 0 before each tick.
void CountingHandler() { ++g_iHandlerCalls; }

// At 21 ms the blocks are 9 frames, or 189 ms, apart; at 100 ms they are 2 frames, or 200 ms,
// apart; at 150 ms each frame is a block. Cursor reports at 21 ms come every second frame, but a
// block restarts their count: after frame 8 comes the block at 9, and the next report is at 11,
// not 10.
TEST(VxPerfSchedule, BlocksAndCursorReportsFollowTheBufferDuration) {
  struct Case {
    VxUInt32 uMs;
    std::vector<int> blocks;   // frames with a statistics block
    std::vector<int> cursors;  // frames with a cursor report (blocks included)
  };
  const Case cases[] = {
      {21, {0, 9, 18}, {0, 2, 4, 6, 8, 9, 11, 13, 15, 17, 18}},
      {100, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {150, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  MonitorScope monitor(0, true);
  OfflineRendering::g_bOfflineRenderingEnabled = false;  // offline, every frame is a block
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  // A sink has to watch performance data, or the tick would take its idle path and report nothing.
  monitor->Register(&sink, TypeBit(VxMonitorData::MonitorDataAudioPerf));
  const VxExternalProfileHandlerCallback pOld = g_pExternalProfileHandlerCallback;
  g_pExternalProfileHandlerCallback = &CountingHandler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uMs);
    MsPerTickScope ms(c.uMs);
    // Starts the schedule afresh with the new duration, so frame 0 is a block in each case and
    // nothing carries over from the case before. It has to follow the change of the tick length.
    VxPerf::Init();
    std::vector<int> blocks, cursors;
    for (int f = 0; f < 20; ++f) {
      // A block is recognised by the change in the running counter, so the counter's value at the
      // start of a case does not matter.
      const VxUInt32 uBlocks = VxPerf::m_uStatisticsBlocks;
      g_iHandlerCalls = 0;
      VxPerf::TickAudio();
      if (VxPerf::m_uStatisticsBlocks != uBlocks) blocks.push_back(f);
      if (g_iHandlerCalls) cursors.push_back(f);
      // A block contains the cursor report, so a frame on which both fall due must still ask the
      // handler only once.
      EXPECT_LE(g_iHandlerCalls, 1);
    }
    EXPECT_EQ(c.blocks, blocks);
    EXPECT_EQ(c.cursors, cursors);
  }
  g_pExternalProfileHandlerCallback = pOld;
  monitor->Unregister(&sink);
}

// The idle path takes no lock: another thread holding the global lock does not hold it up.
TEST(VxPerfSchedule, AZeroFilterWithoutSubscriberTakesNoLock) {
  // Both conditions are needed to reach the idle path: no monitor, hence a filter of 0, and no
  // subscriber to resource data.
  ASSERT_EQ(nullptr, VxMonitor::Get());
  ASSERT_FALSE(VxResourceMonitor::HasSubscribers());
  std::atomic<bool> bHeld{false}, bDone{false};
  std::thread holder([&] {
    CVxGlobalLock::Instance().LockOuter();
    // Set only after the lock is taken. The test waits for it before ticking; without that, the
    // ticks could finish before the lock was held and prove nothing.
    bHeld = true;
    while (!bDone) std::this_thread::yield();
    CVxGlobalLock::Instance().UnlockOuter();
  });
  while (!bHeld) std::this_thread::yield();
  {
    // If the tick did wait for the lock, neither thread could go on, because the holder lets go
    // only after bDone. The watchdog turns that deadlock into a reported failure after 20 seconds,
    // and its scope ends before bDone is set.
    HangWatchdog watchdog("TickAudio with the filter at 0 waited for the global lock", std::chrono::seconds(20));
    for (int f = 0; f < 3; ++f) VxPerf::TickAudio();
  }
  bDone = true;
  holder.join();
}

// ---- Streaming ----

class FakeStream : public VX::IVxStreamProfile {
 public:
  explicit FakeStream(VxUInt32 in_id) : m_id(in_id) {}
  void GetStreamRecord(VxStreamRecord& out_r) override {
    // The whole record is reset before the ID is set, so no field is left over from the caller's
    // buffer.
    out_r = VxStreamRecord();
    out_r.uStreamID = m_id;
  }
  void GetStreamData(VxStreamData& out_d) override {
    out_d = VxStreamData();
    out_d.uStreamID = m_id;
  }
  bool IsNew() override { return m_bNew; }
  void ClearNew() override { m_bNew = false; }

 private:
  VxUInt32 m_id;
  bool m_bNew = true;
};

class FakeDevice : public VX::IVxDeviceProfile {
 public:
  // The stream's ID is derived from the device's: device 15 owns stream 1015. A record can thus be
  // traced to its device.
  explicit FakeDevice(VxDeviceID in_id) : m_id(in_id), m_stream(1000 + in_id) {}
  void OnProfileStart() override { ++iStarts; }
  void OnProfileEnd() override { ++iEnds; }
  void GetDesc(VxDeviceDesc& out_d) override {
    out_d = VxDeviceDesc();
    out_d.deviceID = m_id;
  }
  void GetData(VxDeviceData& out_d) override {
    out_d = VxDeviceData();
    out_d.deviceID = m_id;
  }
  bool IsNew() override { return m_bNew; }
  void ClearNew() override { m_bNew = false; }
  VxUInt32 GetNumStreams() override { return 1; }
  // The index is ignored because each device has one stream. The pointer leads into the device
  // itself and is valid only while that device stays where it is in the vector.
  VX::IVxStreamProfile* GetStreamProfile(VxUInt32) override { return &m_stream; }
  int iStarts = 0, iEnds = 0;

 private:
  VxDeviceID m_id;
  bool m_bNew = true;
  FakeStream m_stream;
};

class ProfiledStreamMgr : public NullStreamMgr, public VX::IVxStreamMgrProfile {
 public:
  explicit ProfiledStreamMgr(VxUInt32 in_uDevices) {
    // Growing the vector may move the devices. That does no harm here, as no pointer to one is
    // handed out before the constructor ends, but devices must not be added later while a profile
    // pointer is in use.
    for (VxUInt32 i = 0; i < in_uDevices; ++i) devices.emplace_back(i);
  }
  VX::IVxStreamMgrProfile* GetStreamMgrProfile() override { return this; }
  VXRESULT StartMonitoring() override { return VX_Success; }
  void StopMonitoring() override {}
  VxUInt32 GetNumDevices() override { return (VxUInt32)devices.size(); }
  VX::IVxDeviceProfile* GetDeviceProfile(VxUInt32 in_u) override { return &devices[in_u]; }
  std::vector<FakeDevice> devices;
};

TEST(VxPerfStreaming, SeventeenDevicesReportTheFirstSixteen) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  // The manager is not passed to PostStreamingStats; its existence during the call is enough for
  // its devices to be found. Seventeen is one more than a report can hold.
  ProfiledStreamMgr streams(17);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(VxMonitorData::MonitorDataStreaming) | TypeBit(VxMonitorData::MonitorDataStreamsRecord) |
                               TypeBit(VxMonitorData::MonitorDataDevicesRecord) |
                               TypeBit(VxMonitorData::MonitorDataStreamingDevice));
  VxInt64 now;
  VXPLATFORM::PerformanceCounter(&now);
  VxPerf::PostStreamingStats(now);
  monitor->DispatchAll();
  const auto devices = sink.Items(VxMonitorData::MonitorDataDevicesRecord);
  const auto newStreams = sink.Items(VxMonitorData::MonitorDataStreamsRecord);
  const auto deviceData = sink.Items(VxMonitorData::MonitorDataStreamingDevice);
  const auto streamData = sink.Items(VxMonitorData::MonitorDataStreaming);
  ASSERT_EQ(16u, devices.size());
  ASSERT_EQ(16u, newStreams.size());
  for (VxUInt32 i = 0; i < 16; ++i) {
    EXPECT_EQ(48u, devices[i].size());
    EXPECT_EQ(i, ReadU32(devices[i], 4)) << "device order";
    // New streams are reported one to an item: a count of 1 at offset 4, then a 152-byte record
    // that begins with the stream ID. The figures further down put sixteen entries into a single
    // item instead.
    ASSERT_EQ(8u + 152u, newStreams[i].size());
    EXPECT_EQ(1u, ReadU32(newStreams[i], 4));
    EXPECT_EQ(1000u + i, ReadU32(newStreams[i], 8));
  }
  ASSERT_EQ(1u, deviceData.size());
  EXPECT_EQ(16u, ReadU32(deviceData[0], 8));
  // The count is at offset 8 and the entries start at 12, 68 bytes each. The last entry begins at
  // 12 + 15 * 68 = 1032 and the item ends at 1100.
  ASSERT_EQ(12u + 16u * 68u, deviceData[0].size());
  EXPECT_EQ(15u, ReadU32(deviceData[0], 12 + 15 * 68));
  ASSERT_EQ(1u, streamData.size());
  EXPECT_EQ(16u, ReadU32(streamData[0], 8));
  // The same layout with 48 bytes per stream: the last entry begins at 732 and the item ends at
  // 780.
  ASSERT_EQ(12u + 16u * 48u, streamData[0].size());
  EXPECT_EQ(1015u, ReadU32(streamData[0], 12 + 15 * 48));
  // The seventeenth device must not even be started. For the others each start needs its matching
  // end, or a device would be left in profiling mode.
  for (VxUInt32 i = 0; i < 17; ++i) {
    EXPECT_EQ(i < 16 ? 1 : 0, streams.devices[i].iStarts) << i;
    EXPECT_EQ(streams.devices[i].iStarts, streams.devices[i].iEnds) << i;
  }

  // Next time nothing is new: only the figures.
  sink.Clear();
  // The devices keep their state between the calls, so the missing records show that the first
  // report cleared the new flag on both devices and streams.
  VxPerf::PostStreamingStats(now);
  monitor->DispatchAll();
  EXPECT_TRUE(sink.Items(VxMonitorData::MonitorDataDevicesRecord).empty());
  EXPECT_TRUE(sink.Items(VxMonitorData::MonitorDataStreamsRecord).empty());
  EXPECT_EQ(1u, sink.Items(VxMonitorData::MonitorDataStreamingDevice).size());
  monitor->Unregister(&sink);
}

// ---- Sound info ----

class SoundInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    // The test body uses the repository without a check. A fatal failure in SetUp keeps the body
    // from running with a null pointer.
    ASSERT_NE(nullptr, g_pPositionRepository);
    VxMonitor::Get()->Register(&m_sink, TypeBit(VxMonitorData::MonitorDataSoundInfo));
  }
  // Runs before the fixture's members are destroyed, while the monitor still exists. m_sink is the
  // first member to go, so it must be unregistered by then.
  void TearDown() override { VxMonitor::Get()->Unregister(&m_sink); }
  // Dispatches, copies the items and empties the sink, so each call returns only what was posted
  // since the last one.
  std::vector<std::vector<VxUInt8>> Take() {
    VxMonitor::Get()->DispatchAll();
    const auto out = m_sink.Items(VxMonitorData::MonitorDataSoundInfo);
    m_sink.Clear();
    return out;
  }

  // The order of these members matters: the engine is built after the memory manager and the
  // stream manager, and is destroyed before them.
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  RecordingSink m_sink;
  int m_sources[101] = {};  // stand-ins for source nodes: only their addresses count
};

TEST_F(SoundInfo, AHundredAndOnePlayingIDsReportAHundredThenOneEmptyRecord) {
  constexpr VxPlayingID kFirst = 5000;
  for (VxPlayingID i = 0; i < 101; ++i) {
    ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(kFirst + i, VxPerf::kSoundInfoGameObject, 1));
    // The source is known by its address, which has to be the same in AddSource,
    // UpdatePositionInfo and RemoveSource. The node ID 700 + i is what the report shows.
    g_pPositionRepository->AddSource(kFirst + i, &m_sources[i], 700 + i);
    VxBufferPosInformation info;
    // Positions step by 480 samples, 10 ms at 48000 Hz. The last one is 480 * 101 = 48480, well
    // inside the 480000 samples of the file.
    info.uStartPos = 480 * (i + 1);
    info.fLastRate = 1.0f;
    info.uFileEnd = 480000;
    info.uSampleRate = 48000;
    g_pPositionRepository->UpdatePositionInfo(kFirst + i, info, &m_sources[i]);
  }
  // Another game object's playing ID is no sound info.
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(9999, 42, 1));

  VxPerf::PostSoundInfo();
  auto items = Take();
  ASSERT_EQ(1u, items.size());
  const std::uint32_t p = ReadU32(items[0], 4);
  ASSERT_EQ(100u, p);
  ASSERT_EQ(8u + 20u * 100u, items[0].size());
  // Which of the 101 playing IDs is left out, and in what order the rest appear, is not fixed. The
  // test therefore checks that each node lies in 700 to 800 and that the hundred are distinct,
  // which rules out an entry reported twice.
  std::set<std::uint32_t> nodes;
  for (std::uint32_t k = 0; k < p; ++k) {
    const std::uint32_t node = ReadU32(items[0], 8 + 20 * k);
    EXPECT_GE(node, 700u);
    EXPECT_LT(node, 801u);
    nodes.insert(node);
  }
  EXPECT_EQ(100u, nodes.size()) << "a hundred different playing IDs";

  for (VxPlayingID i = 0; i < 101; ++i) {
    g_pPositionRepository->RemoveSource(kFirst + i, &m_sources[i]);
    g_pPlayingMgr->RemoveItemActiveCount(kFirst + i);  // ends the playing ID
  }
  // The playing ID of game object 42 has to end too, since the count checked next covers the
  // playing IDs of every game object.
  g_pPlayingMgr->RemoveItemActiveCount(9999);
  ASSERT_EQ(0u, g_pPlayingMgr->NumPlayingIDs());
  // The first report without playing IDs still sends an item, 8 bytes with a count of 0, because
  // the one before had entries. The call after it finds nothing left to clear and sends none, so
  // an idle display costs no queue space.
  VxPerf::PostSoundInfo();
  items = Take();
  ASSERT_EQ(1u, items.size()) << "the display is cleared once";
  EXPECT_EQ(8u, items[0].size());
  EXPECT_EQ(0u, ReadU32(items[0], 4));
  VxPerf::PostSoundInfo();
  EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace vxtest
