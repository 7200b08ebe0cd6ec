// The profiler's copies of the streaming devices' settings: kept under the device's ID from its
// creation, forgotten when it is destroyed or when the stream manager ends.
#include "monitor/VxMonitor.h"
#include "stream/StreamFixture.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

// Every case runs the devices' I/O threads beside the test thread.
using StreamDeviceMonitorConcurrency = StreamFixture;

TEST_F(StreamDeviceMonitorConcurrency, DeviceSettingsAreKeptUntilTheDeviceGoes) {
  VxDeviceSettings a = DefaultDevice();
  a.uGranularity = 4096;
  a.uMaxConcurrentIO = 3;
  VxDeviceSettings b = DefaultDevice();
  b.uGranularity = 16384;
  b.fTargetAutoStmBufferLength = 250.0f;
  const VxDeviceID idA = AddDevice(a);
  const VxDeviceID idB = AddDevice(b);
  ASSERT_NE(idA, idB);
  EXPECT_EQ(2u, VxMonitor::NumStreamingDevices());
  VxDeviceSettings out{};
  ASSERT_TRUE(VxMonitor::GetStreamingDeviceSettings(idA, out));
  EXPECT_EQ(4096u, out.uGranularity);
  EXPECT_EQ(3u, out.uMaxConcurrentIO);
  ASSERT_TRUE(VxMonitor::GetStreamingDeviceSettings(idB, out));
  EXPECT_EQ(16384u, out.uGranularity);
  EXPECT_EQ(250.0f, out.fTargetAutoStmBufferLength);

  EXPECT_EQ(VX_Success, VX::StreamMgr::DestroyDevice(idA));
  EXPECT_FALSE(VxMonitor::GetStreamingDeviceSettings(idA, out));
  EXPECT_TRUE(VxMonitor::GetStreamingDeviceSettings(idB, out));
  EXPECT_EQ(1u, VxMonitor::NumStreamingDevices());

  // The stream manager's end forgets every device left.
  m_pMgr->Destroy();
  m_pMgr = nullptr;
  EXPECT_EQ(0u, VxMonitor::NumStreamingDevices());
  EXPECT_FALSE(VxMonitor::GetStreamingDeviceSettings(idB, out));
}

TEST_F(StreamDeviceMonitorConcurrency, RefusedDeviceLeavesNoCopy) {
  AssertRecorder rec;
  VxDeviceSettings s = DefaultDevice();
  s.uMaxConcurrentIO = 0;
  VxDeviceID id = 5;
  EXPECT_EQ(VX_InvalidParameter, VX::StreamMgr::CreateDevice(s, &m_hook, id));
  EXPECT_EQ(0u, VxMonitor::NumStreamingDevices());
}
