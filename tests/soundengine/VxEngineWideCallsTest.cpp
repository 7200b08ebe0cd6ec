// The engine-wide and device calls of the sound engine: limits and their setters' priorities, the
// job workers' maximum, the output devices' configuration, further outputs and their volume, the
// device of a top-level bus, output IDs, capture callbacks, effect slots and bus configuration,
// output capture with markers, and the clocks. Their refusals (code, named argument, result) and
// what reaches the audio thread's devices once a frame ran.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/VxMath.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineEffects.h"
#include "soundengine/VxSoundEngineOutputs.h"
#include "support/AssertRecorder.h"
#include "support/LoopingToneBanks.h"
#include "support/StreamTestSupport.h"
#include "jobs/WorkerLender.h"

namespace vxtest {
namespace {

using namespace VX::SoundEngine;

// The Init bank's busses, named so that the name forms find them.
const std::uint32_t kMaster = vxbank::IdOf("Master"), kChild = vxbank::IdOf("Child");
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void CountFrames(VxAudioBuffer&, VxOutputDeviceID, void* in_pCookie) { ++*static_cast<int*>(in_pCookie); }

TEST(EngineWideCalls, BeforeInitTheCallsRefuseAsTheirCallerIsTold) {
  ScopedMemoryMgr mem;
  ReportRecorder reports;
  const VxReal32 angles[3] = {30.f, 90.f, 150.f};
  int frames = 0;
  const std::vector<std::pair<std::string, std::function<VXRESULT()>>> reported = {
      {"SetJobMgrMaxActiveWorkers", [] { return SetJobMgrMaxActiveWorkers(0, 2); }},
      {"SetPanningRule", [] { return SetPanningRule(1); }},
      {"SetSpeakerAngles", [&] { return SetSpeakerAngles(angles, 3, 0.f); }},
      {"ReplaceOutput", [] { return ReplaceOutput(VxOutputSettings(), 0); }},
      {"SetOutputVolume", [] { return SetOutputVolume(0, 0.5f); }},
      {"SetBusDevice", [] { return SetBusDevice(1u, 2u); }},
      {"RegisterCaptureCallback", [&] { return RegisterCaptureCallback(&CountFrames, 0, &frames); }},
      {"SetBusEffect", [] { return SetBusEffect(1u, 0, 2); }},
      {"SetActorMixerEffect", [] { return SetActorMixerEffect(1, 0, 2); }},
      {"SetOutputDeviceEffect", [] { return SetOutputDeviceEffect(0, 0, 2); }},
      {"SetMixer", [] { return SetMixer(1u, 2u); }},
      {"SetBusConfig", [] { return SetBusConfig(1u, VxChannelConfig()); }},
      {"StartOutputCapture", [] { return StartOutputCapture("a.wav"); }},
      {"StopOutputCapture", [] { return StopOutputCapture(); }},
  };
  for (const auto& c : reported) {
    reports.Clear();
    EXPECT_EQ(VX_NotInitialized, c.second()) << c.first;
    EXPECT_TRUE(reports.Saw(205, c.first)) << c.first;
  }
  reports.Clear();
  EXPECT_EQ(0u, GetBufferTick());
  EXPECT_EQ(0u, GetSampleTick());
  EXPECT_EQ(2u, reports.CountOf(205));
  // Without a report: the wait for the device, the markers, the output ID.
  reports.Clear();
  EXPECT_EQ(VX_NotInitialized, WaitSoundEngineInit());
  EXPECT_EQ(VX_NotInitialized, AddOutputCaptureMarker("abc"));
  EXPECT_EQ(0u, GetOutputID(0u, 0));
  EXPECT_EQ(0x0000000300000005ull, GetOutputID(5u, 3));
  EXPECT_EQ(0u, reports.All().size());
  // A null bus name is refused before the initialisation check.
  const std::vector<std::pair<std::string, std::function<VXRESULT()>>> named = {
      {"VX::SoundEngine::SetBusEffect", [] { return SetBusEffect((const char*)nullptr, 0, 2); }},
      {"VX::SoundEngine::SetMixer", [] { return SetMixer((const char*)nullptr, 2u); }},
      {"VX::SoundEngine::SetBusConfig", [] { return SetBusConfig((const char*)nullptr, VxChannelConfig()); }},
  };
  for (const auto& c : named) {
    reports.Clear();
    EXPECT_EQ(VX_InvalidID, c.second()) << c.first;
    EXPECT_TRUE(reports.Saw(195, "in_pszBusName", c.first)) << c.first;
    EXPECT_EQ(0u, reports.CountOf(205)) << c.first;
  }
}

class EngineWide : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    OfflineEngineTestOver::SetUp();
    vxbank::BusRecipe child;
    child.id = kChild;
    child.parent = kMaster;
    m_init = SystemInitBank(kMaster, {child});
    ASSERT_EQ(VX_Success, LoadBankMemoryView(m_init.data(), (VxUInt32)m_init.size(), m_bank));
    ASSERT_EQ(VX_Success, RenderAudio());
    m_reports.Clear();
  }
  void TearDown() override {
    UnloadBank(m_bank, m_init.data());
    OfflineEngineTestOver::TearDown();
  }
  vxbank::Bytes m_init;
  VxBankID m_bank = 0;
  ReportRecorder m_reports;
};

TEST_F(EngineWide, TheVolumeThresholdKeepsItsRangeAndItsSettersPriority) {
  const struct {
    float dB;
    VXRESULT want;
    VxUInt32 code;
  } cases[] = {{-96.3f, VX_Success, 0}, {-96.31f, VX_InvalidParameter, 195}, {0.01f, VX_InvalidParameter, 195},
               {kNaN, VX_InvalidFloatValue, 181}, {0.f, VX_Success, 0}, {-40.f, VX_Success, 0}};
  for (const auto& c : cases) {
    m_reports.Clear();
    EXPECT_EQ(c.want, SetVolumeThreshold(c.dB)) << c.dB;
    if (c.code) {
      EXPECT_TRUE(m_reports.Saw(c.code, "in_fVolumeThresholdDB")) << c.dB;
    }
  }
  // The linear threshold voices compare against: the larger of the exact and the fast conversion.
  EXPECT_FLOAT_EQ(-40.f, GetVolumeThreshold());
  const float fExact = (float)std::pow(10.0, -40.0 / 20.0);
  EXPECT_EQ(std::max(fExact, VxMath::dBToLin(-40.f)), GetVolumeThresholdLinear());
  EXPECT_NEAR(0.01f, GetVolumeThresholdLinear(), 1e-6f);
  // The Init bank's value (priority 2) no longer replaces the game's, and still succeeds.
  EXPECT_EQ(VX_Success, SetVolumeThresholdInternal(-50.f, 2));
  EXPECT_FLOAT_EQ(-40.f, GetVolumeThreshold());
  EXPECT_EQ(VX_Success, SetVolumeThresholdInternal(-60.f, 0));
  EXPECT_FLOAT_EQ(-60.f, GetVolumeThreshold());
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, SetMaxNumVoicesLimit(0));
  EXPECT_TRUE(m_reports.Saw(195, "in_maxNumberVoices", "VX::SoundEngine::SetMaxNumVoicesLimit"));
  EXPECT_EQ(VX_Success, SetMaxNumVoicesLimit(40));
  EXPECT_EQ(VX_Success, SetMaxNumVoicesLimitInternal(10, 2));
  EXPECT_EQ(40u, GetMaxNumVoicesLimit());
}

// The game, the tool and the bank thread set the limits together: a setter of lower priority
// never replaces one of higher priority that reported success. (Run under ThreadSanitizer too.)
TEST_F(EngineWide, LimitsSetConcurrencyFromThreeThreadsKeepTheHighestPriority) {
  for (int round = 0; round < 200; ++round) {
    ResetEngineLimits();
    std::thread bank([] {
      for (int i = 0; i < 50; ++i) SetVolumeThresholdInternal(-50.f, 2);
    });
    std::thread tool([] {
      for (int i = 0; i < 50; ++i) SetVolumeThresholdInternal(-45.f, 1);
    });
    EXPECT_EQ(VX_Success, SetVolumeThreshold(-40.f));
    bank.join();
    tool.join();
    ASSERT_FLOAT_EQ(-40.f, GetVolumeThreshold()) << "round " << round;
  }
}

TEST_F(EngineWide, WorkersNeedTheirCallbackAndAType) {
  // These settings lend no workers: refused without a report.
  EXPECT_EQ(VX_NotInitialized, SetJobMgrMaxActiveWorkers(0, 2));
  EXPECT_EQ(0u, m_reports.All().size());
}

TEST(EngineWideWorkers, AnEngineThatLendsWorkersTakesANewMaximumPerType) {
  ScopedMemoryMgr mem;
  StreamMgrScope streams;
  WorkerLender lender(2);
  VxInitSettings settings = SyncSettings();
  lender.Fill(settings.jobMgrSettings, 2);
  ScopedEngine engine(settings);
  ASSERT_EQ(VX_Success, engine.Result());
  ReportRecorder reports;
  EXPECT_EQ(VX_InvalidParameter, SetJobMgrMaxActiveWorkers(3, 1));
  EXPECT_EQ(VX_InvalidParameter, SetJobMgrMaxActiveWorkers(0, 0));
  EXPECT_EQ(0u, reports.All().size());
  EXPECT_EQ(VX_Success, SetJobMgrMaxActiveWorkers(1, 1));
  EXPECT_EQ(1u, VX::JobMgr::GetMaximumWorkers(1));
  EXPECT_EQ(2u, VX::JobMgr::GetMaximumWorkers(0));
}

// A graph of type-1 jobs on an engine lending 4 workers runs on at most the maximum set for the
// type: each job stays long enough for the other lent threads to join in if they were allowed.
TEST(EngineWideWorkers, AGraphRunsOnAtMostTheWorkersItsTypeAllows) {
  ScopedMemoryMgr mem;
  StreamMgrScope streams;
  WorkerLender lender(4);
  VxInitSettings settings = SyncSettings();
  lender.Fill(settings.jobMgrSettings, 4);
  ScopedEngine engine(settings);
  ASSERT_EQ(VX_Success, engine.Result());
  for (VxUInt32 uMax : {1u, 2u, 4u}) {
    ASSERT_EQ(VX_Success, SetJobMgrMaxActiveWorkers(1, uMax));
    std::atomic<int> running{0}, most{0}, done{0};
    constexpr int kJobs = 24;
    VX::JobMgr::JobGraphBuilder graph(kJobs, "capped", 1);
    for (int i = 0; i < kJobs; ++i)
      graph.AddJob(
          [&] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            --running;
            ++done;
          },
          (VxUInt32)i, 0, 1);
    VX::JobMgr::WorkUntilDone(graph.DispatchGraph());
    EXPECT_EQ(kJobs, done.load());
    EXPECT_GE((int)uMax, most.load()) << "maximum " << uMax;
    EXPECT_LE(1, most.load());
  }
}

// With an audio thread the main device is made on its first frames, after Init has returned: the
// wait wakes that thread until the device runs, and the device queries then read it.
TEST(EngineWideWait, TheWaitReturnsOnceTheAudioThreadHasMadeTheMainDevice) {
  ScopedMemoryMgr mem;
  StreamMgrScope streams;
  VxInitSettings settings = SyncSettings();
  settings.bUseAudioThread = true;
  ScopedEngine engine(settings);
  ASSERT_EQ(VX_Success, engine.Result());
  ReportRecorder reports;
  EXPECT_EQ(VX_Success, WaitSoundEngineInit());
  EXPECT_TRUE(CVxOutputMgr::MainDeviceInitialized());
  EXPECT_NE(0u, GetSpeakerConfiguration().uNumChannels);
  EXPECT_EQ(0u, reports.CountOf(205));
}

TEST_F(EngineWide, DeviceQueriesReadTheMainDeviceAndRefuseOthers) {
  EXPECT_EQ(VX_Success, WaitSoundEngineInit());
  EXPECT_NE(0u, GetSpeakerConfiguration(0).uNumChannels);
  const VxOutputDeviceID kNone = 0x0000000912345678ull;
  EXPECT_EQ(0u, GetSpeakerConfiguration(kNone).uNumChannels);
  EXPECT_EQ(0u, m_reports.All().size()) << "an empty configuration is not reported";
  VxUInt32 rule = 7;
  EXPECT_EQ(VX_IDNotFound, GetPanningRule(rule, kNone));
  EXPECT_TRUE(m_reports.Saw(78, "VX::SoundEngine::GetPanningRule"));
  VxChannelConfig config;
  Vx3DAudioSinkCapabilities caps;
  EXPECT_EQ(VX_IDNotFound, GetOutputDeviceConfiguration(kNone, config, caps));
  VxReal32 got[4] = {};
  VxUInt32 n = 4;
  VxReal32 height = 0;
  EXPECT_EQ(VX_IDNotFound, GetSpeakerAngles(got, n, height, kNone));
  EXPECT_EQ(3u, m_reports.CountOf(78));

  // The panning rule and the angles reach the device with the next frame.
  EXPECT_EQ(VX_Success, SetPanningRule(1));
  VxReal32 angles[3] = {30.f, 90.f, 150.f};
  EXPECT_EQ(VX_Success, SetSpeakerAngles(angles, 3, 20.f));
  angles[0] = 10.f;  // the record holds its own copy
  ASSERT_EQ(VX_Success, RenderAudio());
  EXPECT_EQ(VX_Success, GetPanningRule(rule));
  EXPECT_EQ(1u, rule);
  n = 4;
  ASSERT_EQ(VX_Success, GetSpeakerAngles(got, n, height));
  ASSERT_EQ(3u, n);
  EXPECT_FLOAT_EQ(30.f, got[0]);
  EXPECT_FLOAT_EQ(90.f, got[1]);
  EXPECT_FLOAT_EQ(150.f, got[2]);
  EXPECT_FLOAT_EQ(20.f, height);
}

TEST_F(EngineWide, SpeakerAnglesAreRefusedBeforeAnythingIsQueued) {
  const VxReal32 two[2] = {30.f, 90.f}, nan[3] = {30.f, kNaN, 150.f}, unsorted[3] = {90.f, 30.f, 150.f};
  const struct {
    const VxReal32* angles;
    VxUInt32 count;
    VXRESULT want;
    VxUInt32 code;
    const char* param;
  } cases[] = {{two, 2, VX_InvalidParameter, 195, "in_uNumAngles"},
               {nullptr, 3, VX_InvalidParameter, 195, "in_pfSpeakerAngles"},
               {nan, 3, VX_InvalidFloatValue, 181, "in_pfSpeakerAngles"},
               {unsorted, 3, VX_InvalidParameter, 195, "Speaker angles do not meet the  specifications"}};
  for (const auto& c : cases) {
    AssertRecorder asserts;
    m_reports.Clear();
    EXPECT_EQ(c.want, SetSpeakerAngles(c.angles, c.count, 0.f)) << c.param;
    EXPECT_TRUE(m_reports.Saw(c.code, c.param, "VX::SoundEngine::SetSpeakerAngles")) << c.param;
  }
  ASSERT_EQ(VX_Success, RenderAudio());
  VxReal32 got[4] = {};
  VxUInt32 n = 4;
  VxReal32 height = 0;
  ASSERT_EQ(VX_Success, GetSpeakerAngles(got, n, height));
  EXPECT_NE(90.f, got[0]) << "no refused angles reached the device";
}

TEST_F(EngineWide, OutputCallsCheckTheirBusAndShareSet) {
  const struct {
    const char* what;
    std::function<VXRESULT()> call;
    VXRESULT want;
    VxUInt32 code;
  } cases[] = {
      {"replace with an unknown share set", [] { VxOutputSettings s; s.audioDeviceShareset = 4242; return ReplaceOutput(s, 0); },
       VX_IDNotFound, 126},
      {"volume not finite", [] { return SetOutputVolume(0, kNaN); }, VX_InvalidFloatValue, 181},
      {"unknown bus", [] { return SetBusDevice(4242u, vxbank::IdOf("System")); }, VX_IDNotFound, 141},
      {"unknown bus by name", [] { return SetBusDevice("NoSuchBus", "System"); }, VX_IDNotFound, 125},
      {"child bus", [] { return SetBusDevice(kChild, vxbank::IdOf("System")); }, VX_InvalidParameter, 130},
      {"child bus by name", [] { return SetBusDevice("Child", "System"); }, VX_InvalidParameter, 130},
      {"unknown share set", [] { return SetBusDevice(kMaster, 4242u); }, VX_IDNotFound, 126},
      {"unknown bus by wide name", [] { return SetBusDevice(L"NoSuchBus", L"System"); }, VX_IDNotFound, 125},
      {"unknown share set by name", [] { return SetBusDevice(L"Master", L"NoSuchDevice"); }, VX_IDNotFound, 127},
      {"top bus, known share set", [] { return SetBusDevice(kMaster, vxbank::IdOf("System")); }, VX_Success, 0},
      {"volume", [] { return SetOutputVolume(0, 0.5f); }, VX_Success, 0},
  };
  for (const auto& c : cases) {
    m_reports.Clear();
    EXPECT_EQ(c.want, c.call()) << c.what;
    if (c.code) {
      EXPECT_EQ(1u, m_reports.CountOf(c.code)) << c.what;
    } else {
      EXPECT_EQ(0u, m_reports.All().size()) << c.what;
    }
  }
  EXPECT_EQ(VX_Success, RenderAudio());
  // Output IDs: the main device's for (0, 0) once the engine runs; a pair as given otherwise.
  VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pMain);
  EXPECT_EQ(pMain->GetOutputID(), GetOutputID(0u, 0));
  EXPECT_EQ(pMain->GetOutputID(), GetOutputID("System", 0));
  EXPECT_EQ(0x0000000300000005ull, GetOutputID(5u, 3));
}

TEST_F(EngineWide, ACaptureCallbackIsRegisteredOncePerCallbackAndCookie) {
  int frames = 0, other = 0;
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, RegisterCaptureCallback(nullptr, 0, &frames));
  EXPECT_TRUE(m_reports.Saw(195, "in_pfnCallback", "VX::SoundEngine::RegisterCaptureCallback"));
  EXPECT_EQ(VX_DeviceNotFound, RegisterCaptureCallback(&CountFrames, 0x0000000912345678ull, &frames));
  EXPECT_TRUE(m_reports.Saw(78, "VX::SoundEngine::RegisterCaptureCallback"));
  EXPECT_EQ(VX_Success, RegisterCaptureCallback(&CountFrames, 0, &frames));
  EXPECT_EQ(VX_Success, RegisterCaptureCallback(&CountFrames, 0, &frames));
  EXPECT_EQ(VX_Success, RegisterCaptureCallback(&CountFrames, 0, &other));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, RenderAudio());
  EXPECT_EQ(3, frames) << "one record for the same callback and cookie";
  EXPECT_EQ(3, other);
  EXPECT_EQ(VX_Success, UnregisterCaptureCallback(&CountFrames, 0, &frames));
  for (int i = 0; i < 2; ++i) ASSERT_EQ(VX_Success, RenderAudio());
  EXPECT_EQ(3, frames);
  EXPECT_EQ(5, other);
  EXPECT_EQ(VX_Success, UnregisterCaptureCallback(&CountFrames, 0, &other));
  EXPECT_EQ(VX_Success, UnregisterCaptureCallback(&CountFrames, 0, &other)) << "none left: still a success";
}

TEST_F(EngineWide, EffectSlotCallsCheckTheirSlotAndBus) {
  const struct {
    const char* what;
    std::function<VXRESULT()> call;
    VXRESULT want;
    VxUInt32 code;
    int asserts;
  } cases[] = {
      {"bus slot 254", [] { return SetBusEffect(kMaster, 254, 5); }, VX_Success, 0, 0},
      {"bus slot 255, before the bus lookup", [] { return SetBusEffect(4242u, 255, 5); }, VX_InvalidParameter, 195, 0},
      {"no such bus", [] { return SetBusEffect(4242u, 0, 5); }, VX_IDNotFound, 138, 0},
      {"by name", [] { return SetBusEffect(L"NoSuchBus", 0, 5); }, VX_IDNotFound, 138, 0},
      {"actor-mixer not looked up", [] { return SetActorMixerEffect(4242, 0, 5); }, VX_Success, 0, 0},
      {"actor-mixer 0", [] { return SetActorMixerEffect(0, 0, 5); }, VX_InvalidParameter, 0, 1},
      {"actor-mixer slot 255", [] { return SetActorMixerEffect(4242, 255, 5); }, VX_InvalidParameter, 0, 0},
      {"device slot 255", [] { return SetOutputDeviceEffect(0, 255, 5); }, VX_InvalidParameter, 0, 0},
      {"device slot 0", [] { return SetOutputDeviceEffect(0, 0, 0); }, VX_Success, 0, 0},
      {"bus config of bus 0", [] { return SetBusConfig(0u, VxChannelConfig()); }, VX_Success, 0, 1},
      {"mixer", [] { return SetMixer(kMaster, 5u); }, VX_Success, 0, 0},
  };
  for (const auto& c : cases) {
    AssertRecorder asserts;
    m_reports.Clear();
    EXPECT_EQ(c.want, c.call()) << c.what;
    EXPECT_EQ(c.code ? 1u : 0u, m_reports.All().size()) << c.what;
    if (c.code) {
      EXPECT_EQ(1u, m_reports.CountOf(c.code)) << c.what;
    }
    EXPECT_EQ((size_t)c.asserts, asserts.Count()) << c.what;
  }
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, SetBusEffect(kMaster, 255, 5));
  EXPECT_TRUE(m_reports.Saw(195, "in_uFXIndex", "SetBusEffect"));
  EXPECT_EQ(VX_Success, RenderAudio());
}

TEST_F(EngineWide, ACaptureIsWrittenWithItsMarkersAndTheClocksCountFrames) {
  MemoryCaptureWriterFactory capture;
  VxCaptureMgr::Instance()->SetWriter(&capture);
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, StartOutputCapture(""));
  EXPECT_TRUE(m_reports.Saw(195, "in_CaptureFileName (length = 0)", "VX::SoundEngine::StartOutputCapture"));
  EXPECT_EQ(VX_InvalidParameter, StartOutputCapture(nullptr));
  EXPECT_TRUE(m_reports.Saw(195, "in_CaptureFileName", "VX::SoundEngine::StartOutputCapture"));
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, AddOutputCaptureMarker(""));
  EXPECT_EQ(VX_InvalidParameter, AddOutputCaptureMarker(nullptr));
  EXPECT_EQ(VX_InvalidParameter, AddOutputCaptureBinaryMarker("x", 0));
  EXPECT_EQ(0u, m_reports.All().size());

  const VxUInt32 uTick0 = GetBufferTick();
  EXPECT_EQ((VxUInt64)uTick0 * m_uFrame, GetSampleTick());
  EXPECT_EQ(VX_Success, StartOutputCapture("engine.wav"));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(VX_Success, RenderAudio());
  EXPECT_EQ(VX_Success, AddOutputCaptureMarker("abc"));
  const VxUInt8 data[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(VX_Success, AddOutputCaptureBinaryMarker(data, sizeof data));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(VX_Success, RenderAudio());
  EXPECT_EQ(VX_Success, StopOutputCapture());
  ASSERT_EQ(VX_Success, RenderAudio());
  EXPECT_EQ(11u, GetBufferTick() - uTick0);
  EXPECT_EQ((VxUInt64)GetBufferTick() * m_uFrame, GetSampleTick());
  EXPECT_EQ(48000u, GetSampleRate());
  VxCaptureMgr::Instance()->SetWriter(nullptr);
  // The file holds the ten frames of the capture and the text marker's label.
  const std::vector<VxUInt8>& wav = capture.m_files.files["engine.wav"];
  EXPECT_EQ((size_t)10 * m_uFrame, WavLeftChannel(wav).size());
  const std::string bytes(wav.begin(), wav.end());
  EXPECT_NE(std::string::npos, bytes.find("labl")) << "the markers' labels";
  EXPECT_NE(std::string::npos, bytes.find(std::string("abc\0", 4))) << "the text with its terminator";
}

}  // namespace
}  // namespace vxtest
