// Output devices: frames pushed into a device on the silent sink and read back from the WAVE file
// its capture writes, the sink choice with its fallbacks and result codes, the status record, the
// meters of a device, and the mix buffers a device keeps when a new sink fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/VxOutputSettings.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorSink.h"
#include <algorithm>
#include "bus/VxAudioDevice.h"
#include "bus/VxEffectsMgr.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "output/VxCaptureMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxSinkBase.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/IndexTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/output/OutputFixture.h"
#include "tests/output/OutputTestSupport.h"

#ifdef VEXLO_TEST_WITH_SAMPLES
#include "samples/VxDefaultIOHookDeferred.h"
#include "stream/VxStreamMgr.h"
#include "support/StreamTestSupport.h"
#endif

using vxtest::WavI16;
using vxtest::WavU32;
using vxtest::ScriptedSink;
using namespace vxtest;

namespace {

// Four offline frames of the main device: a volume ramp on the first, steady gain on the second,
// nothing pushed on the third, and the tone again on the fourth. Every 16-bit sample is the tone
// × the gain of its frame and position × 32767, truncated.
void RenderFourFrames(VxDevice& io_main) {
  CVxOutputMgr::SetMasterVolume(0.5f);
  io_main.SetNextVolume(0.75f);
  for (VxUInt32 f = 0; f < 4; ++f) {
    if (f != 2) {
      VxAudioBuffer& mix = io_main.GetMainMixBuffer();
      FillMix(mix, f);
      io_main.MarkDataReady();
      EXPECT_EQ(VX_Success, io_main.PushData(&mix, nullptr, VxAudioObjects(), VxRamp(1.0f, 1.0f)));
    } else {
      io_main.MeterSilence();
    }
    CVxOutputMgr::EndOfFrame();
  }
}

void ExpectFourFrames(const std::vector<VxUInt8>& in_b) {
  ASSERT_GE(in_b.size(), kHeader);
  ASSERT_EQ(0, std::memcmp("RIFF", in_b.data(), 4));
  ASSERT_EQ(0, std::memcmp("WAVE", in_b.data() + 8, 4));
  EXPECT_EQ(2u, (VxUInt32)(WavU32(in_b, 20) >> 16));  // channels
  EXPECT_EQ(48000u, WavU32(in_b, 24));
  const VxUInt32 uData = WavU32(in_b, 64);
  ASSERT_EQ(4u * kFrames * 2 * 2, uData);
  ASSERT_EQ(kHeader + uData, in_b.size());
  EXPECT_EQ(uData + 60u, WavU32(in_b, 4));
  const double steady = 0.75 * 0.5;
  for (VxUInt32 f = 0; f < 4; ++f)
    for (VxUInt32 i = 0; i < kFrames; ++i) {
      // The first frame ramps from 1 to 0.375, frame k at 1 + (k + 1) × step.
      const double g = f == 0 ? 1.0 + (i + 1) * (steady - 1.0) / kFrames : (f == 2 ? 0.0 : steady);
      const double x = vxtest::Tone(0.8, 750.0, 48000.0, (double)(f * kFrames + i));
      const double ref[2] = {x * g * 32767.0, -0.5 * x * g * 32767.0};
      for (VxUInt32 c = 0; c < 2; ++c) {
        const int got = WavI16(in_b, kHeader + ((f * kFrames + i) * 2 + c) * 2);
        ASSERT_NEAR(std::trunc(ref[c]), got, 1.0) << "frame " << f << " sample " << i << " channel " << c;
      }
    }
}

TEST_F(OutputFixture, OfflineFramesOnTheSilentSinkAreCapturedWithTheirGains) {
  vxtest::MemoryCaptureWriterFactory writer;
  VxCaptureMgr::Instance()->SetWriter(&writer);
  OfflineRendering::g_bOfflineRenderingEnabled = true;
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(VxOutputSettings()));
  VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pMain);
  EXPECT_EQ(VX_SINK_DUMMY_ID, pMain->GetSinkPluginID());
  EXPECT_EQ(VxDevice::eDeviceActive, pMain->GetState());
  EXPECT_EQ(VxChannelConfig(2, 0x3), pMain->GetSpeakerConfig());
  ASSERT_TRUE(pMain->GetMainMixBuffer().HasData());
  EXPECT_EQ(kFrames, pMain->GetMainMixBuffer().MaxFrames());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("out.wav"));
  RenderFourFrames(*pMain);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  ASSERT_EQ(1u, writer.m_files.files.count("out.wav"));
  ExpectFourFrames(writer.m_files.files["out.wav"]);
}

#ifdef VEXLO_TEST_WITH_SAMPLES
// The same render written to disk through the stream manager and read back from the file.
TEST_F(OutputFixture, OfflineFramesReachAWaveFileOnDiskConcurrency) {
  char pattern[] = "/tmp/vexlo-device-wav-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  VX::StreamMgr::ResetUsingIOThread();
  VxStreamMgrSettings s;
  VX::IVxStreamMgr* pMgr = VX::StreamMgr::Create(s);
  ASSERT_NE(nullptr, pMgr);
  {
    CVxDefaultIOHookDeferred hook;
    ASSERT_EQ(VX_Success, hook.Init(vxtest::OrdinaryPriorityDeviceSettings()));
    ASSERT_EQ(VX_Success, hook.AddBasePath(dir.c_str()));
    OfflineRendering::g_bOfflineRenderingEnabled = true;
    ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(VxOutputSettings()));
    VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
    ASSERT_NE(nullptr, pMain);
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("out.wav"));
    RenderFourFrames(*pMain);
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    CVxOutputMgr::Term();
    std::ifstream f(dir + "/out.wav", std::ios::binary);
    const std::vector<VxUInt8> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ExpectFourFrames(b);
    EXPECT_EQ(VX_Success, hook.Term());
  }
  pMgr->Destroy();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
#endif

TEST_F(OutputFixture, CreateSinkResultsAndWhatTheSinkIsTold) {
  RegisterSinks();
  LoadShareSet(kScriptedShareSet, kScriptedSinkID);
  LoadShareSet(0x7777, CVxEffectsMgr::GetMergedID(VxPluginTypeSink, 0, 999));  // nothing registered
  struct Case {
    VxUniqueID shareSet;
    VxUInt32 device;
    bool defaultDevice;
    VXRESULT expected;
    VxUInt32 plugin;     // the sink's plug-in ID after success
    VxUInt32 ctxDevice;  // the device ID the sink's context reports
  };
  const Case cases[] = {
      {0, 0, true, VX_NotCompatible, 0xFFFFFFFF, 0},
      {kSystem, 0, true, VX_Success, VX_SINK_SYSTEM_ID, 0},   // "System" needs no loaded share set
      {0x1234, 0, false, VX_IDNotFound, 0xFFFFFFFF, 0},     // not loaded
      {0x7777, 0, false, VX_PluginNotRegistered, 0xFFFFFFFF, 0},
      {kScriptedShareSet, 5, false, VX_Success, kScriptedSinkID, 5},
      {kScriptedShareSet, 5, true, VX_Success, kScriptedSinkID, 0},  // a default device says 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shareSet);
    ScriptedSink::ResetAll();
    VxDevice device(Settings(c.shareSet, c.device), ((VxOutputDeviceID)c.device << 32) | c.shareSet, true,
                    c.defaultDevice);
    EXPECT_EQ(c.expected, device.CreateSink());
    EXPECT_EQ(c.plugin, device.GetSinkPluginID());
    EXPECT_EQ(c.expected == VX_Success, device.HasSink());
    EXPECT_EQ(c.expected == VX_Success ? VxDevice::eDeviceActive : VxDevice::eDeviceNeedsInit, device.GetState());
    if (c.expected != VX_Success) continue;
    VxUInt32 uDevice = 1, uPlugin = 0;
    device.GetOutputID(uDevice, uPlugin);
    EXPECT_EQ(c.ctxDevice, uDevice);
    EXPECT_EQ(c.plugin, uPlugin);
    EXPECT_EQ(VxChannelConfig(2, 0x3), device.GetSpeakerConfig());
    EXPECT_EQ(2u, device.GetMainMixBuffer().NumChannels());
    if (c.plugin == kScriptedSinkID) {
      EXPECT_EQ(c.ctxDevice, ScriptedSink::s_ctxDeviceID);
      EXPECT_EQ(kScriptedSinkID, ScriptedSink::s_ctxPluginID);
      // The proposed format: the pipeline's rate, planar 32-bit float.
      EXPECT_EQ(48000u, ScriptedSink::s_proposed.uSampleRate);
      EXPECT_EQ(32u, (VxUInt32)ScriptedSink::s_proposed.uBitsPerSample);
      EXPECT_EQ(1u, (VxUInt32)ScriptedSink::s_proposed.uInterleaveID);
    }
  }
  EXPECT_EQ(0, ScriptedSink::s_live);
  ReleaseShareSets();
}

TEST_F(OutputFixture, ASinkThatAnswersBadlyFailsAndLeavesTheRunningSinkAndItsBuffers) {
  RegisterSinks();
  LoadShareSet(kScriptedShareSet, kScriptedSinkID);
  VxDevice device(Settings(kScriptedShareSet, 1), ((VxOutputDeviceID)1 << 32) | kScriptedShareSet, true, false);
  ASSERT_EQ(VX_Success, device.CreateDummy(VxDevice::eDeviceSilent));
  void* pMix = device.GetMainMixBuffer().pData;
  ASSERT_NE(nullptr, pMix);
  struct Case {
    const char* what;
    VXRESULT eInit, eReset;
    VxChannelConfig answer;
    VXRESULT expected;
  };
  const Case cases[] = {
      {"invalid configuration", VX_Success, VX_Success, VxChannelConfig(), VX_NotCompatible},
      {"objects from a channel sink", VX_Success, VX_Success, [] {
         VxChannelConfig c;
         c.SetObject();
         return c;
       }(), VX_NotCompatible},
      {"Init fails", VX_DeviceNotFound, VX_Success, VxChannelConfig(2, 0x3), VX_DeviceNotFound},
      {"Reset fails", VX_Success, VX_Fail, VxChannelConfig(2, 0x3), VX_Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSink::s_script.eInit = c.eInit;
    ScriptedSink::s_script.eReset = c.eReset;
    ScriptedSink::s_script.answer = c.answer;
    EXPECT_EQ(c.expected, device.CreateSink());
    // Still on the silent sink, mixing into the same buffer.
    EXPECT_EQ(VX_SINK_DUMMY_ID, device.GetSinkPluginID());
    EXPECT_EQ(VxDevice::eDeviceSilent, device.GetState());
    EXPECT_EQ(pMix, device.GetMainMixBuffer().pData);
    EXPECT_EQ(VxChannelConfig(2, 0x3), device.GetMainMixBuffer().GetChannelConfig());
    EXPECT_EQ(0, ScriptedSink::s_live);
    // The silent sink asked for again while silent keeps what it has.
    EXPECT_EQ(VX_Success, device.CreateDummy(VxDevice::eDeviceSilent));
    EXPECT_EQ(pMix, device.GetMainMixBuffer().pData);
  }
  // A pushed frame still lands in a buffer the device owns.
  FillMix(device.GetMainMixBuffer(), 0);
  EXPECT_EQ(VX_Success, device.PushData(&device.GetMainMixBuffer(), nullptr, VxAudioObjects(), VxRamp()));
  device.FrameEnd();
  device.Term();
  ReleaseShareSets();
}

TEST_F(OutputFixture, BackChannelsMoveToTheSidesAndTheSinkIsDrivenEveryFrame) {
  RegisterSinks();
  LoadShareSet(kScriptedShareSet, kScriptedSinkID);
  ScriptedSink::s_script.answer = VxChannelConfig::Standard(0x3F);  // 5.1 with back channels
  VxDevice device(Settings(kScriptedShareSet, 1), ((VxOutputDeviceID)1 << 32) | kScriptedShareSet, true, false);
  ASSERT_EQ(VX_Success, device.CreateSink());
  EXPECT_EQ(VxChannelConfig::Standard(0x60F), device.GetSpeakerConfig());
  EXPECT_EQ(6u, device.GetMainMixBuffer().NumChannels());
  EXPECT_FALSE(device.IsSecondaryOutput());
  device.PushData(&device.GetMainMixBuffer(), nullptr, VxAudioObjects(), VxRamp());
  device.FrameEnd();
  device.FrameEnd();
  EXPECT_EQ(1, ScriptedSink::s_consumed);
  EXPECT_EQ(2, ScriptedSink::s_frameEnds);
  // Starvation is the sink's report, reset through the device.
  ScriptedSink::s_script.bStarved = true;
  EXPECT_TRUE(device.IsSinkStarved());
  device.ResetSinkStarved();
  EXPECT_FALSE(device.IsSinkStarved());
  device.Term();
  ReleaseShareSets();
}

TEST_F(OutputFixture, TheStatusRecordIsTwentyFourPackedBytes) {
  VxDevice device(Settings(kSystem, 0), kSystem, true, true);
  ASSERT_EQ(VX_Success, device.CreateDummy(VxDevice::eDeviceActive));
  const VxDevice::StatusRecord r = device.MakeStatusRecord();
  std::vector<VxUInt8> b(sizeof(r));
  std::memcpy(b.data(), &r, sizeof(r));
  ASSERT_EQ(24u, b.size());
  EXPECT_EQ(0u, b[0]);  // not object-based
  EXPECT_EQ(0u, b[1]);  // no passthrough
  EXPECT_EQ(VxChannelConfig(2, 0x3).Serialize(), WavU32(b, 10));
  EXPECT_EQ(VxChannelConfig().Serialize(), WavU32(b, 14));
  EXPECT_EQ(kFrames, (VxUInt32)(b[22] | (b[23] << 8)));
}

// What the device metering callback saw last.
struct MeterSeen {
  int calls = 0;
  VxOutputDeviceID id = 0;
  std::vector<float> peak, rms;
};
MeterSeen g_meterSeen;
void OnDeviceMeter(VxOutputDeviceID in_id, const VxOutputDeviceMeteringCallbackInfo& in_info) {
  ++g_meterSeen.calls;
  g_meterSeen.id = in_id;
  const VxUInt32 n = in_info.mainMixConfig.uNumChannels;
  const float* pPeak = in_info.pMainMixMetering->GetMeterPeak();
  const float* pRMS = in_info.pMainMixMetering->GetMeterRMS();
  g_meterSeen.peak.assign(pPeak, pPeak + n);
  g_meterSeen.rms.assign(pRMS, pRMS + n);
}

TEST_F(OutputFixture, DeviceMetersFollowTheMixAndFallWhenNothingArrives) {
  VxDevice device(Settings(kSystem, 0), kSystem, true, true);
  ASSERT_EQ(VX_Success, device.CreateDummy(VxDevice::eDeviceActive));
  VxDevice::SetDeviceMeteringCallback(OnDeviceMeter);
  g_meterSeen = MeterSeen();
  VxAudioBuffer& mix = device.GetMainMixBuffer();
  // No meter asked for: no context, no callback.
  FillMix(mix, 0);
  device.PushData(&mix, nullptr, VxAudioObjects(), VxRamp());
  EXPECT_EQ(nullptr, device.GetMeterCtx(1));
  EXPECT_EQ(0, g_meterSeen.calls);

  device.EnableMeterCallback(VxMeteringFlags_Peak | VxMeteringFlags_RMS);
  FillMix(mix, 1);
  device.SetNextVolume(0.5f);  // the meters see the frame's final gain
  device.PushData(&mix, nullptr, VxAudioObjects(), VxRamp(1.0f, 1.0f));
  ASSERT_EQ(1, g_meterSeen.calls);
  EXPECT_EQ(kSystem, g_meterSeen.id);
  double peak = 0.0, sum = 0.0;
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    const double x = mix.GetChannel(0)[i];
    peak = std::max(peak, std::fabs(x));
    sum += x * x;
  }
  const double g = 0.5 * 1.0009619;  // the meter's scale on top of the gain
  ASSERT_EQ(2u, g_meterSeen.peak.size());
  EXPECT_NEAR(peak * g, g_meterSeen.peak[0], 1e-6);
  EXPECT_NEAR(0.5 * peak * g, g_meterSeen.peak[1], 1e-6);
  EXPECT_NEAR(std::sqrt(sum / kFrames) * g, g_meterSeen.rms[0], 1e-5);
  // A frame without a mix: the meters fall to nothing instead of keeping the last values.
  device.MeterSilence();
  ASSERT_EQ(2, g_meterSeen.calls);
  EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), g_meterSeen.peak);
  EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), g_meterSeen.rms);
  VxDevice::SetDeviceMeteringCallback(nullptr);
}

// Counts the plug-in data items (type 36) the monitor hands out, with their payload sizes.
class PluginDataSink : public VX::IALMonitorSink {
 public:
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    if (in_uSize >= 36 && p[0] == VxMonitorData::MonitorDataPlugin) sizes.push_back(in_uSize - 36);
  }
  void FlushAccumulated() override {}
  std::vector<VxUInt32> sizes;
};

TEST_F(OutputFixture, TheStatusRecordIsPostedOnlyWhileWatched) {
  VxMonitor* pMonitor = VxMonitor::Instance();
  ASSERT_NE(nullptr, pMonitor);
  ASSERT_EQ(VX_Success, pMonitor->StartMonitoring());
  {
    VxDevice device(Settings(kSystem, 0), kSystem, true, true);
    ASSERT_EQ(VX_Success, device.CreateDummy(VxDevice::eDeviceActive));
    PluginDataSink sink;
    device.FrameEnd();  // nobody watches plug-in data
    pMonitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataPlugin));
    device.FrameEnd();
    device.FrameEnd();
    pMonitor->DispatchAll();
    EXPECT_EQ((std::vector<VxUInt32>{24, 24}), sink.sizes);
    pMonitor->Unregister(&sink);
  }
  VxMonitor::Destroy();
}

}  // namespace
