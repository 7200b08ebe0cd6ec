// The output tests' fixture: the engine globals a device reads (256 frames at 48 kHz), the
// registry with the built-in sinks and a scripted one, and an object index of audio-device share
// sets, all undone after each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "bus/VxAudioDevice.h"
#include "bus/VxEffectsMgr.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "output/VxSinkParams.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/IndexTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/output/OutputTestSupport.h"

namespace vxtest {

inline constexpr VxUInt32 kFrames = 256;
inline constexpr size_t kHeader = 68;
inline constexpr VxUniqueID kSystem = 0xE611314A;
inline constexpr VxUniqueID kScriptedShareSet = 0x5151;
inline const VxUInt32 kScriptedSinkID = CVxEffectsMgr::GetMergedID(VxPluginTypeSink, 0, 500);

// Fills a device's main mix with one frame of the test tone (left) and its negative half (right).
inline void FillMix(VxAudioBuffer& io_mix, VxUInt32 in_uFrameIndex) {
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    const float x = (float)vxtest::Tone(0.8, 750.0, 48000.0, (double)(in_uFrameIndex * kFrames + i));
    io_mix.GetChannel(0)[i] = x;
    io_mix.GetChannel(1)[i] = -0.5f * x;
  }
  io_mix.uValidFrames = kFrames;
}

// Engine globals a device reads, saved and restored around each test.
class OutputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
    m_uSavedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrames;
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
    m_uSavedMsPerTick = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = 10;
    m_uSavedRefills = g_PDSettings.uRefillBufferCount;
    g_PDSettings.uRefillBufferCount = 4;
    CVxOutputMgr::SetBufferTickWithoutAudioMgr(0);
    VxMixer::InitMixerFunctTable();
    VxPipelineBufferBase::InitFreeListBuckets();
    ScriptedSink::ResetAll();
  }
  void TearDown() override {
    CVxOutputMgr::Term();
    CVxEffectsMgr::Term();
    if (m_bIndex) {
      g_pIndex = nullptr;
      m_index.Term();
    }
    OfflineRendering::g_bOfflineRenderingEnabled = false;
    VxPipelineBufferBase::TermFreeListBuckets();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSavedFrames;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uSavedRate;
    VxAudioLibSettings::g_msPerBufferTick = m_uSavedMsPerTick;
    g_PDSettings.uRefillBufferCount = m_uSavedRefills;
    CVxOutputMgr::SetBufferTickWithoutAudioMgr(0);
    CVxOutputMgr::SetSinkCallback(nullptr);
  }
  // The built-in sinks and the scripted one (plug-in 500).
  void RegisterSinks() {
    ASSERT_EQ(VX_Success, CVxEffectsMgr::Init(""));
    ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, 500, ScriptedSink::Create, nullptr));
  }
  // An object index holding one audio-device share set whose sink is the plug-in.
  void LoadShareSet(VxUniqueID in_id, VxUInt32 in_uPluginID) {
    if (!m_bIndex) {
      ASSERT_TRUE(m_index.Init());
      g_pIndex = &m_index;
      m_bIndex = true;
    }
    CVxAudioDevice* pDev = CVxAudioDevice::Create(in_id);
    ASSERT_NE(nullptr, pDev);
    pDev->SetID(in_id);
    ASSERT_EQ(VX_Success, pDev->SetFX(in_uPluginID, nullptr, 0));
    ASSERT_TRUE(vxtest::AddToIndex(m_index.GetFxAudioDevice(), pDev));
    m_shareSets.push_back(pDev);
  }
  void ReleaseShareSets() {
    for (CVxAudioDevice* p : m_shareSets) {
      m_index.GetFxAudioDevice().Lock().WriteLock();
      m_index.GetFxAudioDevice().RemoveUnsafe(p->ID(), p);
      m_index.GetFxAudioDevice().Lock().WriteUnlock();
      p->Release();
    }
    m_shareSets.clear();
  }
  static VxOutputSettings Settings(VxUniqueID in_shareSet, VxUInt32 in_uDevice = 0) {
    VxOutputSettings s;
    s.audioDeviceShareset = in_shareSet;
    s.idDevice = in_uDevice;
    return s;
  }
  vxtest::ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
  bool m_bIndex = false;
  std::vector<CVxAudioDevice*> m_shareSets;
  VxUInt32 m_uSavedFrames = 0, m_uSavedRate = 0, m_uSavedMsPerTick = 0;
  decltype(g_PDSettings.uRefillBufferCount) m_uSavedRefills = 0;
};

}  // namespace vxtest
