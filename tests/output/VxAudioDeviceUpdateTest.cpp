// An audio-device share set's slot edits and bypass reach every running output device of that
// share set (its sink plug-in and ID), and no other: a device of another share set on the same
// sink keeps its chain, and the bypass state of the slots in force is pushed, slot by slot.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "bus/VxFxShareSet.h"
#include "output/VxDevice.h"
#include "tests/output/OutputFixture.h"

using namespace vxtest;

namespace {

// A device effect that halves the ramp and counts its Inits.
struct HalvingEffect : public VX::IVxDeviceEffectPlugin {
  static int s_inits, s_live;
  HalvingEffect() { ++s_live; }
  ~HalvingEffect() override { --s_live; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~HalvingEffect();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = VxPluginTypeEffect;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    out_info.bDeviceOnly = true;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxAudioDeviceEffectPluginContext*, VX::IVxPluginParam*, VxAudioFormat&,
                Vx3DAudioSinkCapabilities&) override {
    ++s_inits;
    return VX_Success;
  }
  void Execute(VxAudioBuffer*, VxAudioBuffer*, VxAudioObjects&, VxRamp& io_gain) override {
    io_gain.fPrev *= 0.5f;
    io_gain.fNext *= 0.5f;
  }
  static VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(HalvingEffect), __FILE__, __LINE__);
    return p ? new (p) HalvingEffect() : nullptr;
  }
};
int HalvingEffect::s_inits = 0, HalvingEffect::s_live = 0;

constexpr VxUniqueID kOtherShareSet = 0x5152;
const VxUInt32 kHalving = CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, 0, 610);

class AudioDeviceUpdates : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    HalvingEffect::s_inits = 0;
    RegisterSinks();
    ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 610, HalvingEffect::Create, nullptr));
    LoadShareSet(kScriptedShareSet, kScriptedSinkID);
    LoadShareSet(kOtherShareSet, kScriptedSinkID);
    m_pEffect = CVxFxShareSet::Create(0x100);
    ASSERT_NE(nullptr, m_pEffect);
    m_pEffect->SetID(0x100);
    ASSERT_EQ(VX_Success, m_pEffect->SetFX(kHalving, nullptr, 0));
    ASSERT_TRUE(vxtest::AddToIndex(m_index.GetFxShareSet(), m_pEffect));
    // The main device runs the other share set; two devices of ours, each for its own listener.
    ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(Settings(kOtherShareSet, 0)));
    for (VxUInt32 i = 1; i <= 2; ++i) {
      VxListenerSet listeners;
      listeners.Set(100 + i);
      ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Settings(kScriptedShareSet, i), listeners));
      listeners.Term();
    }
  }
  void TearDown() override {
    CVxOutputMgr::Term();
    m_index.GetFxShareSet().Lock().WriteLock();
    m_index.GetFxShareSet().RemoveUnsafe(m_pEffect->ID(), m_pEffect);
    m_index.GetFxShareSet().Lock().WriteUnlock();
    m_pEffect->Release();
    ReleaseShareSets();
    OutputFixture::TearDown();
    EXPECT_EQ(0, HalvingEffect::s_live);
  }
  // The running devices of one share set.
  static std::vector<VxDevice*> DevicesOf(VxUniqueID in_shareSet) {
    std::vector<VxDevice*> v;
    for (VxUInt32 i = 0; VxDevice* p = CVxOutputMgr::DeviceAt(i); ++i)
      if (p->Settings().audioDeviceShareset == in_shareSet) v.push_back(p);
    return v;
  }
  static float RunFrame(VxDevice& io_device) {
    VxRamp ramp(1.0f, 1.0f);
    VxAudioObjects objects;
    io_device.ExecuteEffects(&io_device.GetMainMixBuffer(), nullptr, objects, ramp);
    return ramp.fNext;
  }
  CVxFxShareSet* m_pEffect = nullptr;
};

}  // namespace

TEST_F(AudioDeviceUpdates, ASlotEditAndItsBypassReachEveryDeviceOfTheShareSet) {
  const std::vector<VxDevice*> ours = DevicesOf(kScriptedShareSet), others = DevicesOf(kOtherShareSet);
  ASSERT_EQ(2u, ours.size());
  ASSERT_EQ(1u, others.size());
  for (VxDevice* p : ours) ASSERT_EQ(0u, p->GetNumEffects());

  // The edit of slot 1 builds that slot on both devices of the share set, on no other.
  ASSERT_EQ(VX_Success, m_shareSets[0]->SetFX(1, 0x100, true, SharedSetOverride_Bank));
  EXPECT_EQ(2, HalvingEffect::s_inits);
  for (VxDevice* p : ours) {
    ASSERT_EQ(1u, p->GetNumEffects());
    VxUInt32 uSlot = 0, uPlugin = 0, uShareSet = 0;
    p->GetEffectInfo(0, uSlot, uPlugin, uShareSet);
    EXPECT_EQ(1u, uSlot);
    EXPECT_EQ(kHalving, uPlugin);
    EXPECT_EQ(0.5f, RunFrame(*p));
  }
  EXPECT_EQ(0u, others[0]->GetNumEffects());
  EXPECT_EQ(1.0f, RunFrame(*others[0]));

  // Bypassing the slot, then everything, then neither.
  const struct {
    bool bSlot, bAll;
    float fGain;
  } steps[] = {{true, false, 1.0f}, {false, true, 1.0f}, {false, false, 0.5f}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "slot " << s.bSlot << ", all " << s.bAll);
    ASSERT_EQ(VX_Success, m_shareSets[0]->SetBypassFX(1, s.bSlot));
    ASSERT_EQ(VX_Success, m_shareSets[0]->SetBypassAll(s.bAll));
    for (VxDevice* p : ours) EXPECT_EQ(s.fGain, RunFrame(*p));
  }
  EXPECT_EQ(2, HalvingEffect::s_inits);  // bypass rebuilds nothing

  // Emptying the slot removes the effect from both devices.
  ASSERT_EQ(VX_Success, m_shareSets[0]->SetFX(1, 0, true, SharedSetOverride_Bank));
  for (VxDevice* p : ours) {
    EXPECT_EQ(0u, p->GetNumEffects());
    EXPECT_EQ(1.0f, RunFrame(*p));
  }
  EXPECT_EQ(0, HalvingEffect::s_live);
}
