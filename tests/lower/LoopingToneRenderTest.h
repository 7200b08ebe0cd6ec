// The fixture of the render tests that listen to looping tones through the whole engine offline:
// the capture written to memory, banks loaded from bytes (unloaded at the end, last first), and
// each tone's level measured by its frequency in a buffer of the capture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hierarchy/VxParameterNodeBase.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/LoopingToneBanks.h"
#include "support/StreamTestSupport.h"

namespace vxtest {

class LoopingToneRenderTest : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
  }
  void TearDown() override {
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    for (VxBankID id : m_banks) VX::SoundEngine::UnloadBank(id, nullptr);
    for (int i = 0; i < 2; ++i) VX::SoundEngine::RenderAudio();
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void Load(const vxbank::Bytes& in_bank) {
    m_data.push_back(in_bank);
    VxBankID id = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_data.back().data(), (VxUInt32)m_data.back().size(), id));
    m_banks.insert(m_banks.begin(), id);
  }
  // The init bank with one bus under the master, the tones' usual output.
  void LoadInitWithBus(std::uint32_t in_master, std::uint32_t in_bus) {
    vxbank::BusRecipe bus;
    bus.id = in_bus;
    bus.parent = in_master;
    Load(SystemInitBank(in_master, {bus}));
  }
  // A loaded audio node (its bank holds it: no reference is kept), or null.
  static CVxParameterNodeBase* LoadedNode(VxUniqueID in_id) {
    CVxIndexable* p = g_pIndex->GetAudioNode().AddRefIndexable(in_id);
    if (p) p->Release();
    return static_cast<CVxParameterNodeBase*>(p);
  }
  // The left channel of a captured file, as floats of full scale; the file is forgotten.
  std::vector<double> TakeLeftChannel(const char* in_pszFile) {
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files[in_pszFile])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    return out;
  }
  // Plays event in_event on in_obj and renders one phase of in_uFramesPerPhase buffers per value
  // of the game parameter in_pszParam, capturing the output; returns the capture's left channel.
  std::vector<double> RenderParameterPhases(const char* in_pszParam, const std::vector<double>& in_values,
                                            int in_framesPerPhase, VxUInt32 in_event, VxGameObjectID in_obj) {
    std::vector<double> out;
    EXPECT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(in_pszParam, (VxReal32)in_values.at(0)));
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("phases.wav"));
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(in_event, in_obj));
    for (double v : in_values) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(in_pszParam, (VxReal32)v));
      for (int f = 0; f < in_framesPerPhase; ++f) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    }
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    out = TakeLeftChannel("phases.wav");
    EXPECT_GE(out.size(), in_values.size() * in_framesPerPhase * m_uFrame);
    return out;
  }
  // A tone's amplitude in dB in one buffer of the capture.
  double LevelDB(const std::vector<double>& in_s, int in_buffer, double in_hz, VxUInt32 in_uRate) const {
    const double p = GoertzelPower(in_s, (size_t)in_buffer * m_uFrame, (size_t)(in_buffer + 1) * m_uFrame, in_hz, in_uRate);
    return 10.0 * std::log10(4.0 * p + 1e-30);
  }

  MemoryCaptureWriterFactory m_capture;
  std::vector<vxbank::Bytes> m_data;
  std::vector<VxBankID> m_banks;
};

}  // namespace vxtest
