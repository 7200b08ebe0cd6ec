// Fixture of the blend container tests: a running offline engine over a bank written by the bank
// writer, holding looping tones (each a whole number of periods in 4096 frames at 48 kHz, so that
// they loop seamlessly and fall on exact bins of a 4096-frame block), a sound per tone, one blend
// container over them (layers and flags from the test's record) and the event "Play_Blend". The
// main device's output is captured, and each tone's level is read from it with the test's own
// Goertzel filter.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "containers/VxLayer.h"
#include "containers/VxLayerCntr.h"
#include "containers/VxLayerCntrPlayback.h"
#include "containers/VxSoundBase.h"
#include "gameobjects/VxRegistryMgr.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {

constexpr VxUInt32 kBlendRate = 48000;
constexpr size_t kToneFrames = 4096;
// Bins 40, 80 and 120 of a 4096-frame block at 48 kHz.
const std::vector<double> kBlendHz = {40.0 * kBlendRate / kToneFrames, 80.0 * kBlendRate / kToneFrames,
                                      120.0 * kBlendRate / kToneFrames};
constexpr std::uint32_t kBlendID = 900;
constexpr std::uint32_t kFirstSound = 800;
constexpr VxGameObjectID kObjA = 42, kObjB = 43;

inline std::uint32_t SoundID(int i) { return kFirstSound + (std::uint32_t)i; }

// A mono 16-bit tone of 4096 frames at half scale.
inline vxbank::Bytes LoopTone(double in_hz) {
  std::vector<std::int16_t> s(kToneFrames);
  for (size_t i = 0; i < s.size(); ++i) s[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * in_hz * i / kBlendRate));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kBlendRate;
  m.data = vxbank::PcmSamples(s);
  return vxbank::WritePcmVxm(m);
}

// The blend's record with its children the tones' sounds (three unless the record names others).
inline vxbank::Bytes BlendBank(vxbank::BlendRecipe in_blend, int in_tones = 3) {
  vxbank::BankWriter w(vxbank::IdOf("Blend"));
  in_blend.id = kBlendID;
  const bool bChildren = in_blend.children.empty();
  for (int i = 0; i < in_tones; ++i) {
    const std::uint32_t media = 700 + (std::uint32_t)i;
    const vxbank::Bytes m = LoopTone(kBlendHz[i]);
    w.Media(media, m);
    vxbank::SourceRecord src;
    src.sourceID = media;
    src.inMemorySize = (std::uint32_t)m.size();
    vxbank::NodeBaseRecipe node;
    vxbank::PropRecipe loop;
    loop.id = 84;  // loop count: 0 for ever
    loop.isInt = true;
    loop.intValue = 0;
    node.props.push_back(loop);
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(SoundID(i), src, vxbank::NodeBase(node)));
    if (bChildren) in_blend.children.push_back(SoundID(i));
  }
  w.Record(vxbank::Hirc_LayerCntr, vxbank::BlendRecordOf(in_blend));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(950, 0x0403, kBlendID));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Play_Blend"), {950}));
  return w.Build();
}

// One layer over a game parameter, each child given its fade curve (an empty curve: none).
inline vxbank::BlendLayerRecipe LayerOver(std::uint32_t in_layerID, const char* in_param,
                                        const std::vector<std::vector<vxbank::GraphPoint>>& in_curves,
                                        const std::vector<int>& in_children = {}) {
  vxbank::BlendLayerRecipe l;
  l.id = in_layerID;
  l.syncID = in_param ? vxbank::IdOf(in_param) : 0;
  for (size_t i = 0; i < in_curves.size(); ++i)
    l.assocs.push_back({SoundID(in_children.empty() ? (int)i : in_children[i]), in_curves[i], -1});
  return l;
}

class BlendFixture : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObjB));
  }
  void TearDown() override {
    // The capture writes into this fixture's files: it ends before the engine does.
    if (m_bCapturing) StopCapture();
    if (m_bankID) {
      VX::SoundEngine::StopAll();
      Render(2);
      VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    }
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void Load(const vxbank::BlendRecipe& in_blend, int in_tones = 3) {
    m_bank = BlendBank(in_blend, in_tones);
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }
  void Render(int in_buffers) {
    for (int i = 0; i < in_buffers; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  VxPlayingID Post(VxGameObjectID in_obj = kObjA) { return VX::SoundEngine::PostEvent("Play_Blend", in_obj); }
  static void Set(const char* in_param, VxReal32 in_f, VxGameObjectID in_obj = VX_INVALID_GAME_OBJECT) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(in_param, in_f, in_obj));
  }
  // Borrowed nodes (the bank holds them).
  static CVxLayerCntr* Cntr() { return static_cast<CVxLayerCntr*>(Node(kBlendID)); }
  static CVxSoundBase* Sound(int i) { return static_cast<CVxSoundBase*>(Node(SoundID(i))); }
  static CVxParameterNodeBase* Node(VxUniqueID in_id) {
    CVxIndexable* p = g_pIndex->GetAudioNode().AddRefIndexable(in_id);
    if (p) p->Release();
    return static_cast<CVxParameterNodeBase*>(p);
  }
  static CVxRegisteredObj* Obj(VxGameObjectID in_id) { return g_pRegistryMgr->GetObj(in_id); }
  // The voices of the child (optionally only those of one game object).
  static std::vector<CVxPBI*> Voices(int in_child, VxGameObjectID in_obj = VX_INVALID_GAME_OBJECT) {
    std::vector<CVxPBI*> out;
    for (CVxBehavioralCtx* c = Sound(in_child)->FirstPBI(); c; c = c->pNextLightItem) {
      CVxPBI* p = static_cast<CVxPBI*>(c);
      if (in_obj == VX_INVALID_GAME_OBJECT || p->GetGameObjectPtr() == Obj(in_obj)) out.push_back(p);
    }
    return out;
  }
  // The entry of the layer in a voice's muted map: false when absent.
  static bool LayerEntry(const CVxPBI* in_p, const CVxLayer* in_pLayer, VxReal32& out_fRatio, bool& out_bGlobal) {
    const VxMutedMap& m = in_p->GetMutedMap();
    for (VxUInt32 i = 0; i < m.Length(); ++i)
      if (m.KeyAt(i).m_Identifier == in_pLayer) {
        out_fRatio = m.RatioAt(i);
        out_bGlobal = m.KeyAt(i).m_bIsGlobal;
        return true;
      }
    return false;
  }

  // ---- The captured render ----
  void StartCapture() {
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("blend.wav"));
    m_bCapturing = true;
  }
  // The left side of what was captured since StartCapture, as floats.
  std::vector<double> StopCapture() {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    m_bCapturing = false;
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["blend.wav"])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    return out;
  }
  // The amplitude of tone k in the block [first, first + 4096): 2 sqrt(power).
  static double Amplitude(const std::vector<double>& in_s, size_t in_first, int k) {
    return 2.0 * std::sqrt(GoertzelPower(in_s, in_first, in_first + kToneFrames, kBlendHz[k], kBlendRate));
  }

  MemoryCaptureWriterFactory m_capture;
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  bool m_bCapturing = false;
};

}  // namespace vxtest
