// The output manager: the start-up placeholder, the sink fallback ladder with its monitor codes,
// outputs added twice or without distinct listeners, replacement and removal, the retry points,
// suspend and wake-up with their delays, and silent mode.
#include <gtest/gtest.h>

#include <vector>

#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxSinkBase.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/output/OutputFixture.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

struct StatusEvent {
  VxUInt32 shareSet, device;
  VX::VxAudioDeviceEvent event;
  VXRESULT result;
};
std::vector<StatusEvent> g_events;
void OnStatus(VX::IVxGlobalPluginContext*, VxUInt32 in_uShareSet, VxUInt32 in_uDevice, VX::VxAudioDeviceEvent in_e,
              VXRESULT in_eRes) {
  g_events.push_back({in_uShareSet, in_uDevice, in_e, in_eRes});
}

class OutputMgr : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    g_events.clear();
    RegisterSinks();
    LoadShareSet(kScriptedShareSet, kScriptedSinkID);
    LoadShareSet(0x7777, CVxEffectsMgr::GetMergedID(VxPluginTypeSink, 0, 999));  // unregistered sink
  }
  void TearDown() override {
    CVxOutputMgr::Term();
    ReleaseShareSets();
    OutputFixture::TearDown();
  }
};

// A listener set for one call.
struct Listeners {
  Listeners(std::initializer_list<VxGameObjectID> in_ids) {
    for (VxGameObjectID id : in_ids) set.Set(id);
  }
  ~Listeners() { set.Term(); }
  operator const VxListenerSet&() const { return set; }
  VxListenerSet set;
};

TEST_F(OutputMgr, ThePlaceholderRendersSilentlyUntilTheMainDeviceComes) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::Init());
  ASSERT_EQ(1u, CVxOutputMgr::NumDevices());
  VxDevice* p = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0xFFFFFFFF00000000ull, p->GetOutputID());
  EXPECT_EQ(VX_SINK_DUMMY_ID, p->GetSinkPluginID());
  EXPECT_EQ(VxDevice::eDeviceActive, p->GetState());
  EXPECT_TRUE(p->IsSecondaryOutput());
  // Only a silent output: the first pass enters silent mode and renders nothing; from then on the
  // manager's own thread clocks the engine, one buffer a pass.
  EXPECT_EQ(0u, CVxOutputMgr::ManageDevicesState(false));
  EXPECT_EQ(1u, CVxOutputMgr::ManageDevicesState(false));
  EXPECT_TRUE(CVxOutputMgr::AllSecondaryOutputs());
  EXPECT_TRUE(CVxOutputMgr::WaitingForMainDevice());
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kScriptedShareSet, 3)));
  ASSERT_EQ(1u, CVxOutputMgr::NumDevices());
  EXPECT_EQ(((VxOutputDeviceID)3 << 32) | kScriptedShareSet, CVxOutputMgr::GetPrimaryDevice()->GetOutputID());
  EXPECT_TRUE(CVxOutputMgr::MainDeviceInitialized());
  ScriptedSink::s_script.uNeed = 2;
  EXPECT_EQ(2u, CVxOutputMgr::ManageDevicesState(false));
  EXPECT_FALSE(CVxOutputMgr::AllSecondaryOutputs());
  // The same settings again change nothing.
  VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kScriptedShareSet, 3)));
  EXPECT_EQ(pMain, CVxOutputMgr::GetPrimaryDevice());
}

TEST_F(OutputMgr, TheFallbackLadder) {
  struct Case {
    const char* what;
    VxUniqueID shareSet;
    VXRESULT eInit;       // the scripted sink's Init
    VXRESULT expected;    // InitMainDevice
    std::vector<VxUInt32> codes;  // posted, in order
    VxUInt32 plugin;      // the main device's sink
    VxDevice::DeviceState state;
    VxUniqueID finalShareSet;
  };
  const Case cases[] = {
      {"success", kScriptedShareSet, VX_Success, VX_Success, {}, kScriptedSinkID, VxDevice::eDeviceActive,
       kScriptedShareSet},
      {"out of memory", kScriptedShareSet, VX_InsufficientMemory, VX_InsufficientMemory, {76}, 0, VxDevice::eDeviceActive, 0},
      {"device not compatible", kScriptedShareSet, VX_DeviceNotCompatible, VX_Success, {169}, VX_SINK_DUMMY_ID,
       VxDevice::eDeviceActive, kScriptedShareSet},
      {"no device", kScriptedShareSet, VX_DeviceNotFound, VX_Success, {187}, VX_SINK_DUMMY_ID, VxDevice::eDeviceSilent,
       kScriptedShareSet},
      {"share set not loaded", 0x1234, VX_Success, VX_Success, {126, 168}, VX_SINK_SYSTEM_ID, VxDevice::eDeviceActive,
       kSystem},
      {"plug-in not registered", 0x7777, VX_Success, VX_Success, {42, 168}, VX_SINK_SYSTEM_ID, VxDevice::eDeviceActive,
       kSystem},
      {"invalid configuration", kScriptedShareSet, VX_Success, VX_Success, {168}, VX_SINK_SYSTEM_ID,
       VxDevice::eDeviceActive, kSystem},
      {"another failure", kScriptedShareSet, VX_Fail, VX_Success, {}, VX_SINK_DUMMY_ID, VxDevice::eDeviceSilent,
       kScriptedShareSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSink::ResetAll();
    ScriptedSink::s_script.eInit = c.eInit;
    if (std::string(c.what) == "invalid configuration") ScriptedSink::s_script.answer = VxChannelConfig();
    ReportRecorder reports;
    EXPECT_EQ(c.expected, CVxOutputMgr::InitMainDevice(Settings(c.shareSet, 2)));
    std::vector<VxUInt32> codes;
    for (const auto& r : reports.All()) codes.push_back(r.code);
    EXPECT_EQ(c.codes, codes);
    VxDevice* p = CVxOutputMgr::GetPrimaryDevice();
    if (c.plugin == 0) {
      EXPECT_EQ(nullptr, p);  // the device keeps no sink and is not made
    } else {
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(c.plugin, p->GetSinkPluginID());
      EXPECT_EQ(c.state, p->GetState());
      EXPECT_EQ(c.finalShareSet, p->Settings().audioDeviceShareset);
      // A main device that had to fall back to "System" counts as failed.
      EXPECT_EQ(c.finalShareSet == c.shareSet, CVxOutputMgr::MainDeviceInitialized());
    }
    CVxOutputMgr::Term();
  }
  EXPECT_EQ(0, ScriptedSink::s_live);
}

TEST_F(OutputMgr, ASystemDeviceIsReusedByTheFallback) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kSystem, 0)));
  ASSERT_EQ(1u, CVxOutputMgr::NumDevices());
  // A secondary output on a share set that is not loaded ends up on the running "System" device.
  ReportRecorder reports;
  EXPECT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Settings(0x4242, 1), Listeners({9})));
  EXPECT_EQ(1u, CVxOutputMgr::NumDevices());
  EXPECT_EQ(1u, reports.CountOf(126));
  EXPECT_EQ(1u, reports.CountOf(168));
  EXPECT_NE(nullptr, CVxOutputMgr::GetPrimaryDevice()->Listeners().Exists(9));
}

TEST_F(OutputMgr, OutputsAddedTwiceOrWithoutDistinctListeners) {
  CVxOutputMgr::SetSinkCallback(OnStatus);
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kSystem, 0)));
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Settings(kScriptedShareSet, 1), Listeners({1})));
  ASSERT_EQ(2u, CVxOutputMgr::NumDevices());
  // The same output again: code 220, success, nothing made.
  EXPECT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Settings(kScriptedShareSet, 1), Listeners({1})));
  EXPECT_EQ(1u, reports.CountOf(220));
  EXPECT_EQ(2u, CVxOutputMgr::NumDevices());
  // A second device of the share set needs listeners of its own.
  struct Case {
    std::initializer_list<VxGameObjectID> listeners;
    VXRESULT expected;
  };
  for (const Case& c : {Case{{}, VX_NoDistinctListener}, Case{{1, 2}, VX_NoDistinctListener}, Case{{2}, VX_Success}}) {
    reports.Clear();
    EXPECT_EQ(c.expected, CVxOutputMgr::AddOutputDevice(Settings(kScriptedShareSet, 2), Listeners(c.listeners)));
    EXPECT_EQ(c.expected == VX_Success ? 0u : 1u, reports.CountOf(93));
  }
  EXPECT_EQ(3u, CVxOutputMgr::NumDevices());
  EXPECT_TRUE(CVxOutputMgr::GetDevice(((VxOutputDeviceID)1 << 32) | kScriptedShareSet)->IsMultiInstance());
  EXPECT_NE(nullptr, CVxOutputMgr::AssignedListeners().Exists(1));
  EXPECT_NE(nullptr, CVxOutputMgr::AssignedListeners().Exists(2));
  // The primary is first; a share set with a listener-less device refuses a second one.
  EXPECT_TRUE(CVxOutputMgr::DeviceAt(0)->IsPrimary());
  EXPECT_EQ(VX_NoDistinctListener, CVxOutputMgr::AddOutputDevice(Settings(kSystem, 4), Listeners({5})));
  // Removal: a default device ID finds the share set's first device; unknown IDs fail quietly.
  reports.Clear();
  EXPECT_EQ(VX_Success, CVxOutputMgr::RemoveOutputDevice(kScriptedShareSet, true));
  EXPECT_EQ(nullptr, CVxOutputMgr::GetDevice(((VxOutputDeviceID)1 << 32) | kScriptedShareSet));
  EXPECT_EQ(nullptr, CVxOutputMgr::AssignedListeners().Exists(1));
  EXPECT_EQ(VX_Fail, CVxOutputMgr::RemoveOutputDevice(((VxOutputDeviceID)9 << 32) | 0x9999, true));
  EXPECT_TRUE(reports.All().empty());
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(VX::VxAudioDeviceEvent_Closed, g_events.back().event);
  EXPECT_EQ(kScriptedShareSet, g_events.back().shareSet);
  EXPECT_EQ(1u, g_events.back().device);
}

TEST_F(OutputMgr, ReplaceOutput) {
  const VxOutputSettings saved = g_settings.mainOutputSettings;
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kSystem, 0)));
  ReportRecorder reports;
  EXPECT_EQ(VX_DeviceNotFound, CVxOutputMgr::ReplaceDevice(Settings(kScriptedShareSet, 1), ((VxOutputDeviceID)7 << 32) | 9));
  EXPECT_EQ(1u, reports.CountOf(78));
  EXPECT_TRUE(reports.Saw(78, "VX::SoundEngine::ReplaceOutput"));
  // The main device swapped for one of the scripted share set: still primary, first, new sink.
  EXPECT_EQ(VX_Success, CVxOutputMgr::ReplaceDevice(Settings(kScriptedShareSet, 1), 0));
  ASSERT_EQ(1u, CVxOutputMgr::NumDevices());
  VxDevice* p = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(((VxOutputDeviceID)1 << 32) | kScriptedShareSet, p->GetOutputID());
  EXPECT_EQ(kScriptedSinkID, p->GetSinkPluginID());
  // The primary's replacement settings become the engine's main output settings.
  EXPECT_EQ(kScriptedShareSet, g_settings.mainOutputSettings.audioDeviceShareset);
  EXPECT_EQ(1u, g_settings.mainOutputSettings.idDevice);
  g_settings.mainOutputSettings = saved;
}

TEST_F(OutputMgr, RetryPointsAreTheFirstTicksOfEachSecond) {
  struct Case {
    VxUInt32 msPerTick, tick;
    bool force, expected;
  };
  const Case cases[] = {
      {10, 0, false, true},   {10, 3, false, true},  {10, 4, false, false}, {10, 99, false, false},
      {10, 100, false, true}, {10, 57, true, true},  {20, 50, false, true}, {20, 54, false, false},
      {0, 103, false, true},  {0, 104, false, false},  // 0 ms per tick is 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.msPerTick << " ms, tick " << c.tick);
    VxAudioLibSettings::g_msPerBufferTick = c.msPerTick;
    EXPECT_EQ(c.expected, CVxOutputMgr::IsRetryPoint(c.tick, c.force));
  }
  EXPECT_EQ(10u, VxAudioLibSettings::g_msPerBufferTick);

  // A device that lost its sink is retried only at a retry point, then posts 171.
  VxAudioLibSettings::g_msPerBufferTick = 10;
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kScriptedShareSet, 1)));
  VxDevice* p = CVxOutputMgr::GetPrimaryDevice();
  ScriptedSink::s_script.eNeed = VX_Fail;  // the sink fails: the device is reset onto the silent sink
  CVxOutputMgr::SetBufferTickWithoutAudioMgr(50);
  ReportRecorder reports;
  CVxOutputMgr::ManageDevicesState(false);
  EXPECT_EQ(VX_SINK_DUMMY_ID, p->GetSinkPluginID());
  EXPECT_EQ(VxDevice::eDeviceSilent, p->GetState());  // and the engine went silent
  EXPECT_TRUE(CVxOutputMgr::AllSecondaryOutputs());
  EXPECT_EQ(1u, reports.CountOf(170));
  ScriptedSink::s_script.eNeed = VX_Success;
  for (VxUInt32 tick = 51; tick < 100; ++tick) {
    CVxOutputMgr::SetBufferTickWithoutAudioMgr(tick);
    CVxOutputMgr::ManageDevicesState(false);
  }
  EXPECT_EQ(VX_SINK_DUMMY_ID, p->GetSinkPluginID());
  EXPECT_EQ(0u, reports.CountOf(171));
  CVxOutputMgr::SetBufferTickWithoutAudioMgr(101);
  EXPECT_EQ(1u, CVxOutputMgr::ManageDevicesState(false));
  EXPECT_EQ(kScriptedSinkID, p->GetSinkPluginID());
  EXPECT_FALSE(CVxOutputMgr::AllSecondaryOutputs());
  EXPECT_EQ(1u, reports.CountOf(171));
  // The engine's silent start is not announced, and its end is not either.
  reports.Clear();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartSilentMode(true, false));
  EXPECT_EQ(VX_SINK_DUMMY_ID, p->GetSinkPluginID());
  EXPECT_EQ(1u, CVxOutputMgr::ManageDevicesState(false));
  EXPECT_EQ(kScriptedSinkID, p->GetSinkPluginID());
  EXPECT_TRUE(reports.All().empty());
}

TEST_F(OutputMgr, SuspendAndWakeUp) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kScriptedShareSet, 1)));
  VxDevice* p = CVxOutputMgr::GetPrimaryDevice();
  CVxOutputMgr::SetMasterVolume(0.8f);
  ReportRecorder reports;
  // A wake-up while awake changes nothing.
  EXPECT_EQ(VX_PartialSuccess, CVxOutputMgr::SetDeviceSuspended(false, true, 0));
  EXPECT_EQ(CVxOutputMgr::eSuspendNone, CVxOutputMgr::GetSuspendState());
  // Suspend at once: master gain to 0, silent sink, code 170.
  EXPECT_EQ(VX_Success, CVxOutputMgr::SetDeviceSuspended(true, false, 0));
  EXPECT_EQ(CVxOutputMgr::eSuspendActive, CVxOutputMgr::GetSuspendState());
  EXPECT_EQ(0.0f, CVxOutputMgr::GetMasterVolume().fNext);
  EXPECT_EQ(VX_SINK_DUMMY_ID, p->GetSinkPluginID());
  EXPECT_EQ(1u, reports.CountOf(170));
  EXPECT_FALSE(CVxOutputMgr::RenderIsActive());
  // A second suspend only changes the render flag.
  EXPECT_EQ(VX_PartialSuccess, CVxOutputMgr::SetDeviceSuspended(true, true, 0));
  EXPECT_TRUE(CVxOutputMgr::RenderIsActive());
  // While suspended the sink is not asked and nothing is retried.
  EXPECT_EQ(VX_SINK_DUMMY_ID, p->GetSinkPluginID());
  CVxOutputMgr::ManageDevicesState(true);
  EXPECT_EQ(VX_SINK_DUMMY_ID, p->GetSinkPluginID());
  // Wake up at once: the gain comes back and the sink is recreated.
  EXPECT_EQ(VX_Success, CVxOutputMgr::SetDeviceSuspended(false, true, 0));
  EXPECT_EQ(CVxOutputMgr::eSuspendNone, CVxOutputMgr::GetSuspendState());
  EXPECT_FLOAT_EQ(0.8f, CVxOutputMgr::GetMasterVolume().fNext);
  EXPECT_EQ(kScriptedSinkID, p->GetSinkPluginID());
  EXPECT_FALSE(CVxOutputMgr::AllSecondaryOutputs());

  // A suspension with a fade-out: raised to one tick × refills (40 ms), run down by rendered
  // buffers; the pass after it runs out completes the suspension.
  ScriptedSink::s_script.uNeed = 1;
  EXPECT_EQ(VX_PartialSuccess, CVxOutputMgr::SetDeviceSuspended(true, true, 15));
  EXPECT_EQ(CVxOutputMgr::eSuspendPending, CVxOutputMgr::GetSuspendState());
  EXPECT_EQ(40u, CVxOutputMgr::GetSuspendDelay());
  EXPECT_EQ(0.0f, CVxOutputMgr::GetMasterVolume().fNext);
  std::vector<VxUInt32> needs;
  for (int i = 0; i < 6 && CVxOutputMgr::GetSuspendState() != CVxOutputMgr::eSuspendActive; ++i)
    needs.push_back(CVxOutputMgr::ManageDevicesState(false));
  // 40 → 30 → 20 → 10, then the last buffer (10 / 10 = 1); the pass that suspends renders on
  // the silent sink (rendering while suspended was asked for).
  EXPECT_EQ((std::vector<VxUInt32>{1, 1, 1, 1, 1}), needs);
  EXPECT_EQ(CVxOutputMgr::eSuspendActive, CVxOutputMgr::GetSuspendState());
  // A delayed wake-up goes through eWakeupPending.
  EXPECT_EQ(VX_PartialSuccess, CVxOutputMgr::SetDeviceSuspended(false, true, 20));
  EXPECT_EQ(CVxOutputMgr::eWakeupPending, CVxOutputMgr::GetSuspendState());
}

TEST_F(OutputMgr, TheSuspendedThreadStartsAndStops) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::Init());
  EXPECT_EQ(VX_Success, CVxOutputMgr::StartSilentMode(true, true));
  EXPECT_TRUE(CVxOutputMgr::IsSilentMode());
  EXPECT_FALSE(CVxOutputMgr::ExitSilentMode());  // only the placeholder: still silent
  CVxOutputMgr::Term();
  ASSERT_EQ(VX_Success, CVxOutputMgr::Init());
}

}  // namespace
