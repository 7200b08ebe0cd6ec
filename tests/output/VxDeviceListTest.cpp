// The devices a sink offers and the default device they give an output: the plug-in form of the
// device-list call (built-in sinks, the silent sink, a registered sink with and without a device
// enumeration, an unregistered one), the share-set form in a started engine, and the device ID a
// default output takes from its sink's list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "output/VxDeviceList.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineOutputs.h"
#include "support/ShareSetTestSupport.h"
#include "tests/output/OutputFixture.h"

namespace {

// What the scripted sink's device enumeration lists, and its result.
std::vector<VxDeviceDescription> g_listed;
VXRESULT g_eEnumResult = VX_Success;
int g_iEnumCalls = 0;

VxDeviceDescription Described(VxUInt32 in_id, const char* in_name, bool in_bDefault) {
  VxDeviceDescription d;
  d.idDevice = in_id;
  std::strncpy(d.deviceName, in_name, sizeof(d.deviceName) - 1);
  d.deviceName[sizeof(d.deviceName) - 1] = 0;
  d.deviceStateMask = 1;
  d.isDefaultDevice = in_bDefault;
  return d;
}

VXRESULT Enumerate(VxUInt32& io_uMax, VxDeviceDescription* out_pDesc) {
  ++g_iEnumCalls;
  if (g_eEnumResult != VX_Success) return g_eEnumResult;
  VxUInt32 n = 0;
  for (; n < io_uMax && n < g_listed.size(); ++n) out_pDesc[n] = g_listed[n];
  io_uMax = n;
  return VX_Success;
}

constexpr VxUInt32 kListingSink = 501;     // registered with the enumeration
constexpr VxUInt32 kSilentListSink = 502;  // registered without one

}  // namespace

class DeviceList : public vxtest::OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    g_listed.clear();
    g_eEnumResult = VX_Success;
    g_iEnumCalls = 0;
  }
};

TEST_F(DeviceList, ThePluginFormAsksTheBuiltInOrTheRegisteredSink) {
  RegisterSinks();
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, kListingSink, vxtest::ScriptedSink::Create,
                                                      nullptr, Enumerate));
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 7, kSilentListSink, vxtest::ScriptedSink::Create,
                                                      nullptr));
  g_listed = {Described(3, "Speaker", false), Described(9, "Headset", true)};
  vxtest::ReportRecorder reports;
  struct Case {
    VxUInt32 company, plugin, room;
    VXRESULT expected;
    VxUInt32 count;
  } cases[] = {
      {0, 174, 4, VX_NotImplemented, 0},       // the system sink lists nothing here
      {0, 175, 4, VX_NotCompatible, 0},        // another built-in sink
      {0, 181, 4, VX_NotImplemented, 0},       // the silent sink
      {0, kListingSink, 4, VX_Success, 2},     // its whole list
      {0, kListingSink, 1, VX_Success, 1},     // as much as there is room for
      {7, kSilentListSink, 4, VX_NotImplemented, 0},
      {9, 77, 4, VX_PluginNotRegistered, 0},
  };
  for (const Case& c : cases) {
    reports.Clear();
    VxDeviceDescription out[4];
    VxUInt32 count = c.room;
    EXPECT_EQ(c.expected, VX::SoundEngine::GetDeviceList(c.company, c.plugin, count, out)) << c.company << "/" << c.plugin;
    EXPECT_EQ(c.count, count) << c.company << "/" << c.plugin;
    if (c.count) {
      EXPECT_EQ(3u, out[0].idDevice);
      EXPECT_STREQ("Speaker", out[0].deviceName);
    }
    if (c.count > 1) {
      EXPECT_TRUE(out[1].isDefaultDevice);
    }
    EXPECT_EQ(c.expected == VX_PluginNotRegistered ? 1u : 0u, reports.CountOf(42)) << c.company << "/" << c.plugin;
  }
  // A failing enumeration: its result, nothing listed.
  g_eEnumResult = VX_Fail;
  VxDeviceDescription out[4];
  VxUInt32 count = 4;
  EXPECT_EQ(VX_Fail, VX::SoundEngine::GetDeviceList(0, kListingSink, count, out));
  EXPECT_EQ(0u, count);
  // The merged-ID form directly.
  count = 4;
  EXPECT_EQ(VX_PluginNotRegistered, VX::SoundEngine::GetSinkPluginDeviceList(0x12345677, count, out));
}

// Before the engine starts the share-set form refuses; a default output asks no sink then.
TEST_F(DeviceList, TheShareSetFormNeedsAStartedEngine) {
  vxtest::ReportRecorder reports;
  VxDeviceDescription out[2];
  VxUInt32 count = 2;
  EXPECT_EQ(VX_NotInitialized, VX::SoundEngine::GetDeviceList(0x6161u, count, out));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(1u, reports.CountOf(205));
  VxUniqueID shareSet = 0;
  VxUInt32 device = 5;
  CVxOutputMgr::ReplaceIDForDefaultDevice(shareSet, device);
  EXPECT_EQ(vxtest::kSystem, shareSet);
  EXPECT_EQ(0u, device);
  EXPECT_EQ(0, g_iEnumCalls);
}

namespace {
class StartedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    g_listed.clear();
    g_eEnumResult = VX_Success;
    g_iEnumCalls = 0;
    vxtest::ScriptedSink::ResetAll();
  }
  CVxAudioDevice* Load(VxUniqueID in_id, VxUInt32 in_uPluginID) { return vxtest::LoadShareSet(in_id, in_uPluginID); }
  void Unload(CVxAudioDevice* in_p) { vxtest::UnloadShareSet(in_p); }
  vxtest::ScopedMemoryMgr m_mem;
  vxtest::FakeStreamMgr m_stm;
};
}  // namespace

TEST_F(StartedEngine, AShareSetsSinkListsTheDevicesAndNamesTheDefaultOne) {
  vxtest::ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, kListingSink, vxtest::ScriptedSink::Create,
                                                      nullptr, Enumerate));
  constexpr VxUniqueID kShareSet = 0x6161;
  CVxAudioDevice* pShareSet = Load(kShareSet, CVxEffectsMgr::GetMergedID(VxPluginTypeSink, 0, kListingSink));
  ASSERT_NE(nullptr, pShareSet);
  vxtest::ReportRecorder reports;

  // The share set's errors, with the share set as the audio node.
  VxDeviceDescription out[4];
  VxUInt32 count = 4;
  EXPECT_EQ(VX_InvalidID, VX::SoundEngine::GetDeviceList(0u, count, out));
  count = 4;
  EXPECT_EQ(VX_IDNotFound, VX::SoundEngine::GetDeviceList(0x7777u, count, out));
  EXPECT_EQ(0u, count);
  ASSERT_EQ(2u, reports.CountOf(126));
  EXPECT_EQ(0x7777u, reports.All().back().objectID);

  // The device a default output takes: the one marked default, else the first, else 0.
  struct Case {
    std::vector<VxDeviceDescription> listed;
    VXRESULT eResult;
    VxUInt32 expected;
  };
  const Case cases[] = {
      {{Described(3, "Speaker", false), Described(9, "Headset", true)}, VX_Success, 9},
      {{Described(4, "Line out", false), Described(6, "Dock", false)}, VX_Success, 4},
      {{}, VX_Success, 0},
      {{Described(3, "Speaker", true)}, VX_Fail, 0},
  };
  for (const Case& c : cases) {
    g_listed = c.listed;
    g_eEnumResult = c.eResult;
    VxUniqueID shareSet = kShareSet;
    VxUInt32 device = 77;
    CVxOutputMgr::ReplaceIDForDefaultDevice(shareSet, device);
    EXPECT_EQ(kShareSet, shareSet);
    EXPECT_EQ(c.expected, device);
  }

  // An output added with device 0 keeps the output ID the game was given and runs on the sink's
  // default device.
  g_listed = {Described(3, "Speaker", false), Described(9, "Headset", true)};
  g_eEnumResult = VX_Success;
  VxOutputSettings settings;
  settings.audioDeviceShareset = kShareSet;
  settings.idDevice = 0;
  const VxGameObjectID listener = 42;
  VxOutputDeviceID id = 1;
  ASSERT_EQ(VX_Success, VX::SoundEngine::AddOutput(settings, &id, &listener, 1));
  EXPECT_EQ((VxOutputDeviceID)kShareSet, id);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  VxDevice* pDevice = CVxOutputMgr::GetDevice(id);
  if (pDevice) {
    EXPECT_EQ(9u, pDevice->Settings().idDevice);
    EXPECT_TRUE(pDevice->IsDefaultDevice());
  }
  EXPECT_NE(nullptr, pDevice);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RemoveOutput(id));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(nullptr, CVxOutputMgr::GetDevice(id));
  Unload(pShareSet);
}

namespace {
int g_iStatusCalls = 0;
void OnStatus(VX::IVxGlobalPluginContext*, VxUInt32, VxUInt32, VX::VxAudioDeviceEvent, VXRESULT) { ++g_iStatusCalls; }
}  // namespace

// The small platform answers, and the device-status callback stored for the output manager.
TEST_F(DeviceList, PlatformAnswersAndTheStatusCallback) {
  EXPECT_EQ(1u, VX::SoundEngine::GetDeviceIDFromPlayerIndex(0));
  EXPECT_EQ(4u, VX::SoundEngine::GetDeviceIDFromPlayerIndex(3));
  EXPECT_EQ(VX_NotCompatible, VX::SoundEngine::GetDeviceSpatialAudioSupport(0));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterAudioDeviceStatusCallback(OnStatus));
  RegisterSinks();
  g_iStatusCalls = 0;
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Settings(vxtest::kSystem, 3), VxListenerSet()));
  EXPECT_EQ(1, g_iStatusCalls);  // opened
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterAudioDeviceStatusCallback());
  ASSERT_EQ(VX_Success, CVxOutputMgr::RemoveOutputDevice(((VxOutputDeviceID)3 << 32) | vxtest::kSystem, true));
  EXPECT_EQ(1, g_iStatusCalls);
}
