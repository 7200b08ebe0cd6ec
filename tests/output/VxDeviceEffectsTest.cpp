// Device effects: the chain a device builds from its audio-device share set and the game's
// overrides, the refusals (a plug-in twice, not a device effect, a share set not loaded), bypass
// with its one reset, and the ramp an effect hands on.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "bus/VxFxShareSet.h"
#include "output/VxDevice.h"
#include "tests/output/OutputFixture.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

// A device effect that halves the ramp and counts what happens to it.
struct ScriptedEffect : public VX::IVxDeviceEffectPlugin {
  static int s_live, s_inits, s_resets, s_executes;
  static bool s_bDeviceOnly;
  static VXRESULT s_eInit;
  static VxUInt32 s_ctxSlot;
  ScriptedEffect() { ++s_live; }
  ~ScriptedEffect() override { --s_live; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~ScriptedEffect();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override {
    ++s_resets;
    return VX_Success;
  }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = VxPluginTypeEffect;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    out_info.bDeviceOnly = s_bDeviceOnly;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxAudioDeviceEffectPluginContext* in_pContext, VX::IVxPluginParam*,
                VxAudioFormat& io_format, Vx3DAudioSinkCapabilities&) override {
    ++s_inits;
    EXPECT_EQ(2u, io_format.channelConfig.uNumChannels);
    s_ctxSlot = static_cast<VxDevice::EffectPluginContext*>(in_pContext)->Slot();
    return s_eInit;
  }
  void Execute(VxAudioBuffer*, VxAudioBuffer*, VxAudioObjects&, VxRamp& io_gain) override {
    ++s_executes;
    io_gain.fPrev *= 0.5f;
    io_gain.fNext *= 0.5f;
  }
  static VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(ScriptedEffect), __FILE__, __LINE__);
    return p ? new (p) ScriptedEffect() : nullptr;
  }
  static void ResetAll() {
    s_inits = s_resets = s_executes = 0;
    s_bDeviceOnly = true;
    s_eInit = VX_Success;
    s_ctxSlot = 255;
  }
};
int ScriptedEffect::s_live = 0, ScriptedEffect::s_inits = 0, ScriptedEffect::s_resets = 0, ScriptedEffect::s_executes = 0;
bool ScriptedEffect::s_bDeviceOnly = true;
VXRESULT ScriptedEffect::s_eInit = VX_Success;
VxUInt32 ScriptedEffect::s_ctxSlot = 255;

const VxUInt32 kEffectA = CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, 0, 600);
const VxUInt32 kEffectB = CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, 0, 601);

class DeviceEffects : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    ScriptedEffect::ResetAll();
    RegisterSinks();
    ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 600, ScriptedEffect::Create, nullptr));
    ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 601, ScriptedEffect::Create, nullptr));
    LoadShareSet(kScriptedShareSet, kScriptedSinkID);
    AddEffectShareSet(0x100, kEffectA);
    AddEffectShareSet(0x101, kEffectA);  // the same plug-in under another share set
    AddEffectShareSet(0x102, kEffectB);
  }
  void TearDown() override {
    m_pDevice.reset();
    for (CVxFxShareSet* p : m_effects) {
      m_index.GetFxShareSet().Lock().WriteLock();
      m_index.GetFxShareSet().RemoveUnsafe(p->ID(), p);
      m_index.GetFxShareSet().Lock().WriteUnlock();
      p->Release();
    }
    ReleaseShareSets();
    OutputFixture::TearDown();
    EXPECT_EQ(0, ScriptedEffect::s_live);
  }
  void AddEffectShareSet(VxUniqueID in_id, VxUInt32 in_uPlugin) {
    CVxFxShareSet* p = CVxFxShareSet::Create(in_id);
    ASSERT_NE(nullptr, p);
    p->SetID(in_id);
    ASSERT_EQ(VX_Success, p->SetFX(in_uPlugin, nullptr, 0));
    ASSERT_TRUE(vxtest::AddToIndex(m_index.GetFxShareSet(), p));
    m_effects.push_back(p);
  }
  // The audio-device share set's slots, then a device started on its sink.
  VxDevice& Start(std::vector<std::pair<VxUInt32, VxUniqueID>> in_slots) {
    for (auto& s : in_slots) EXPECT_EQ(VX_Success, m_shareSets[0]->SetFX(s.first, s.second, true, SharedSetOverride_Bank));
    m_pDevice.reset(new VxDevice(Settings(kScriptedShareSet, 1), ((VxOutputDeviceID)1 << 32) | kScriptedShareSet, true, false));
    EXPECT_EQ(VX_Success, m_pDevice->CreateSink());
    return *m_pDevice;
  }
  static VxRamp RunFrame(VxDevice& io_device) {
    VxRamp ramp(1.0f, 1.0f);
    VxAudioObjects objects;
    io_device.ExecuteEffects(&io_device.GetMainMixBuffer(), nullptr, objects, ramp);
    return ramp;
  }
  std::vector<CVxFxShareSet*> m_effects;
  std::unique_ptr<VxDevice> m_pDevice;
};

TEST_F(DeviceEffects, TheChainRunsInSlotOrderAndHandsOnTheRamp) {
  VxDevice& d = Start({{3, 0x102}, {1, 0x100}});
  EXPECT_EQ(2, ScriptedEffect::s_live);
  EXPECT_EQ(2u, d.GetNumEffects());
  VxUInt32 slot, plugin, shareSet;
  d.GetEffectInfo(0, slot, plugin, shareSet);
  EXPECT_EQ(1u, slot);
  EXPECT_EQ(kEffectA, plugin);
  EXPECT_EQ(0x100u, shareSet);
  d.GetEffectInfo(5, slot, plugin, shareSet);
  EXPECT_EQ(255u, slot);
  EXPECT_EQ(0xFFFFFFFFu, plugin);
  // Both effects halve the ramp, one after the other; the sink then gets a quarter.
  EXPECT_EQ(VxRamp(0.25f, 0.25f), RunFrame(d));
  EXPECT_EQ(2, ScriptedEffect::s_executes);
  // A new silent sink clears the effects; the records stay until sanitised.
  ASSERT_EQ(VX_Success, d.CreateDummy(VxDevice::eDeviceSilent));
  EXPECT_EQ(0, ScriptedEffect::s_live);
  EXPECT_EQ(VxRamp(1.0f, 1.0f), RunFrame(d));
}

TEST_F(DeviceEffects, RefusedEffects) {
  ReportRecorder reports;
  // One plug-in in two slots: the second one rebuilt fails, the first keeps running.
  VxDevice& d = Start({{0, 0x100}, {1, 0x101}});
  EXPECT_EQ(1, ScriptedEffect::s_live);
  EXPECT_EQ(1u, reports.CountOf(8));
  EXPECT_EQ(VX_MaxReached, d.UpdateEffect(1));
  EXPECT_EQ(VxRamp(0.5f, 0.5f), RunFrame(d));

  struct Case {
    const char* what;
    VxUniqueID overrideID;
    bool deviceOnly;
    VXRESULT initResult;
    VXRESULT expected;
    VxUInt32 code;
  };
  const Case cases[] = {
      {"not a device effect", 0x102, false, VX_Success, VX_NotCompatible, 10},
      {"Init fails", 0x102, true, VX_Fail, VX_Fail, 8},
      {"share set not loaded", 0x999, true, VX_Success, VX_IDNotFound, 136},
      {"fine", 0x102, true, VX_Success, VX_Success, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.Clear();
    ScriptedEffect::s_bDeviceOnly = c.deviceOnly;
    ScriptedEffect::s_eInit = c.initResult;
    EXPECT_EQ(c.expected, d.OverrideEffect(1, c.overrideID));
    EXPECT_EQ(c.overrideID, d.GetEffectShareSetID(1));
    if (c.code) {
      EXPECT_EQ(1u, reports.CountOf(c.code));
      EXPECT_EQ(1, ScriptedEffect::s_live);  // the refused instance is gone at once
    } else {
      EXPECT_TRUE(reports.All().empty());
      EXPECT_EQ(2, ScriptedEffect::s_live);
      EXPECT_EQ(1u, ScriptedEffect::s_ctxSlot);
    }
  }
  // Clearing an override on a slot without record succeeds and makes nothing.
  const VxUInt32 uRecords = d.GetNumEffects();
  EXPECT_EQ(VX_Success, d.OverrideEffect(7, 0));
  EXPECT_EQ(uRecords, d.GetNumEffects());
}

TEST_F(DeviceEffects, ABypassResetsOnceAndBypassAllActsAlike) {
  VxDevice& d = Start({{0, 0x100}});
  const int iResets = ScriptedEffect::s_resets;  // the reset after Init
  struct Step {
    bool slot, all;
    bool runs;
    int resets;  // resets so far (after the start)
  };
  const Step steps[] = {
      {false, false, true, 0}, {true, false, false, 1}, {true, false, false, 1}, {false, false, true, 1},
      {false, true, false, 2}, {true, true, false, 2},  {false, true, false, 2}, {false, false, true, 2},
  };
  int iExecutes = 0;
  for (const Step& s : steps) {
    d.UpdateBypassEffect(0, s.slot);
    d.UpdateBypassAll(s.all);
    const VxRamp r = RunFrame(d);
    iExecutes += s.runs ? 1 : 0;
    EXPECT_EQ(iExecutes, ScriptedEffect::s_executes);
    EXPECT_EQ(s.resets, ScriptedEffect::s_resets - iResets);
    EXPECT_EQ(s.runs ? 0.5f : 1.0f, r.fNext);
  }
}

}  // namespace
