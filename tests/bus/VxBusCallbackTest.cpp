// Bus and output-device callbacks: registration rules, what the lower engine is told, what a
// callback receives, and a callback that registers again from a bus job while the frame holds the
// global lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "bus/VxBusCallbackMgr.h"
#include "jobs/VxGlobalLock.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"
#include "tests/bus/BusTestSupport.h"

using bustest::BusEngineTest;

namespace {

int g_volumeCalls = 0;
void* g_lastCookie = nullptr;
void OnVolume(VxSpeakerVolumeMatrixCallbackInfo* in_p) {
  ++g_volumeCalls;
  g_lastCookie = in_p->pCookie;
}
void OnVolume2(VxSpeakerVolumeMatrixCallbackInfo*) { g_volumeCalls += 100; }

VxBusMeteringCallbackInfo g_lastMeter;
int g_meterCalls = 0;
void OnMeter(VxBusMeteringCallbackInfo* in_p) {
  ++g_meterCalls;
  g_lastMeter = *in_p;
}

int g_deviceCalls = 0;
VxOutputDeviceMeteringCallbackInfo g_lastDevice;
void OnDevice(VxOutputDeviceMeteringCallbackInfo* in_p) {
  ++g_deviceCalls;
  g_lastDevice = *in_p;
}

class BusCallbacks : public BusEngineTest {
 protected:
  // The primary device is named by the "System" share set, so that its output ID is not 0.
  static void SetUpTestSuite() { bustest::MainShareSet() = 0xE611314A; }
  static void TearDownTestSuite() { bustest::MainShareSet() = 0; }
  void SetUp() override {
    BusEngineTest::SetUp();
    g_volumeCalls = g_meterCalls = g_deviceCalls = 0;
    ASSERT_NE(nullptr, g_pBusCallbackMgr);
  }
  CVxBusCallbackMgr& Mgr() { return *g_pBusCallbackMgr; }
};

TEST_F(BusCallbacks, VolumeCallbacksAreStoredReplacedAndRemoved) {
  EXPECT_EQ(VX_IDNotFound, VX::SoundEngine::RegisterBusVolumeCallback(12, OnVolume));
  EXPECT_FALSE(Mgr().IsVolumeCallbackEnabled(12));
  Bus(12);
  int cookieA = 0, cookieB = 0;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterBusVolumeCallback(12, OnVolume, &cookieA));
  EXPECT_TRUE(CVxLEngine::IsVolumeCallbackEnabled(12));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterBusVolumeCallback(12, OnVolume, &cookieB));
  VxSpeakerVolumeMatrixCallbackInfo info;
  EXPECT_TRUE(Mgr().DoVolumeCallback(12, &info));
  EXPECT_EQ(1, g_volumeCalls);
  EXPECT_EQ(&cookieB, g_lastCookie);
  EXPECT_EQ(&cookieB, info.pCookie);
  EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterBusVolumeCallback(12, nullptr));
  EXPECT_FALSE(CVxLEngine::IsVolumeCallbackEnabled(12));
  EXPECT_FALSE(Mgr().DoVolumeCallback(12, &info));
  EXPECT_EQ(1, g_volumeCalls);
}

TEST_F(BusCallbacks, MeteringGetsItsRegistrationAndInstance) {
  Bus(12);
  int cookie = 0;
  // Flags 0: stored, but not enabled, so the lower engine never meters nor calls it.
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterBusMeteringCallback(12, OnMeter, VxMeteringFlags_None, &cookie));
  EXPECT_EQ(0u, Mgr().IsMeteringCallbackEnabled(12));
  EXPECT_EQ(0u, CVxLEngine::MeteringCallbackFlags(12));
  Tick(3);
  EXPECT_EQ(0, g_meterCalls);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterBusMeteringCallback(12, OnMeter, VxMeteringFlags_Peak, &cookie));
  EXPECT_EQ(VxMeteringFlags_Peak, Mgr().IsMeteringCallbackEnabled(12));
  EXPECT_EQ(VxMeteringFlags_Peak, CVxLEngine::MeteringCallbackFlags(12));
  const VxChannelConfig quad(4, 0x33);
  EXPECT_TRUE(Mgr().DoMeteringCallback(12, 777, nullptr, quad));
  EXPECT_EQ(1, g_meterCalls);
  EXPECT_EQ(&cookie, g_lastMeter.pCookie);
  EXPECT_EQ(777u, g_lastMeter.gameObjID);
  EXPECT_EQ(quad, g_lastMeter.channelConfig);
  EXPECT_EQ(VxMeteringFlags_Peak, g_lastMeter.eMeteringFlags);
  EXPECT_FALSE(Mgr().DoMeteringCallback(13, 777, nullptr, quad));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterBusMeteringCallback(12, nullptr, VxMeteringFlags_Peak));
  EXPECT_EQ(0u, CVxLEngine::MeteringCallbackFlags(12));
}

TEST_F(BusCallbacks, DeviceZeroIsThePrimaryAndUnknownDevicesAreRefused) {
  VxDevice* pPrimary = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pPrimary);
  int cookie = 0;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterOutputDeviceMeteringCallback(0, OnDevice, VxMeteringFlags_RMS, &cookie));
  EXPECT_EQ(VxMeteringFlags_RMS, Mgr().IsDeviceMeteringCallbackEnabled(pPrimary->GetOutputID()));
  VxOutputDeviceMeteringCallbackInfo info;
  EXPECT_TRUE(Mgr().DoDeviceMeteringCallback(pPrimary->GetOutputID(), &info));
  EXPECT_EQ(&cookie, g_lastDevice.pCookie);
  EXPECT_EQ(VxMeteringFlags_RMS, g_lastDevice.eMeteringFlags);
  EXPECT_EQ(VX_DeviceNotFound,
            VX::SoundEngine::RegisterOutputDeviceMeteringCallback(0xDEAD00000001ull, OnDevice, VxMeteringFlags_RMS));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterOutputDeviceMeteringCallback(0, nullptr, VxMeteringFlags_None));
  EXPECT_EQ(0u, Mgr().IsDeviceMeteringCallbackEnabled(pPrimary->GetOutputID()));
}

// A bus job runs a volume callback that registers another one, while the frame's thread holds
// the global lock and waits for that job. The registration is kept aside and applied when the
// frame ends; nothing waits on anything.
void ReRegister(VxSpeakerVolumeMatrixCallbackInfo*) {
  g_volumeCalls += 1;
  VX::SoundEngine::RegisterBusVolumeCallback(12, OnVolume2);
}

TEST_F(BusCallbacks, ConcurrencyAReRegistrationFromABusJobIsDeferredToTheFrameEnd) {
  Bus(12);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterBusVolumeCallback(12, ReRegister));
  VX::JobMgr::AcquireGlobalLock();  // the frame
  std::future<bool> job = std::async(std::launch::async, [this] {
    VxSpeakerVolumeMatrixCallbackInfo info;
    return Mgr().DoVolumeCallback(12, &info);
  });
  const bool bJobEnded = job.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  EXPECT_TRUE(bJobEnded);  // otherwise the frame and the job wait on each other
  EXPECT_EQ(1u, Mgr().NumDeferred());
  VX::JobMgr::ReleaseGlobalLock();
  EXPECT_TRUE(job.get());
  EXPECT_EQ(1, g_volumeCalls);
  Tick();  // the frame's end applies it
  EXPECT_EQ(0u, Mgr().NumDeferred());
  VxSpeakerVolumeMatrixCallbackInfo info;
  EXPECT_TRUE(Mgr().DoVolumeCallback(12, &info));
  EXPECT_EQ(101, g_volumeCalls);
  VX::SoundEngine::RegisterBusVolumeCallback(12, nullptr);
}

}  // namespace
