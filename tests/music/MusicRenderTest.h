// Shared by the music render tests: an offline engine of 1024-sample buffers at 48 kHz with the
// music engine started and the output captured, a per-frame hook that runs before the frame's
// music, plays of music nodes made as a play action makes them, and the frames their events
// ended in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNode.h"
#include "music/VxMusicEngine.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"

namespace vxtest {

// The renders' rate and buffer size, a capture's 16-bit step across the stereo pair, and a sample
// count in milliseconds.
constexpr VxUInt32 kRate = 48000;
constexpr VxUInt32 kFrame = 1024;
constexpr double kQuantum = 2.0 / 32768;
inline double Ms(double in_samples) { return in_samples * 1000.0 / kRate; }

// The engine's settings for music renders: synchronous, 1024 samples a buffer.
inline VxInitSettings MusicRenderSettings() {
  VxInitSettings s = SyncSettings();
  s.uNumSamplesPerFrame = kFrame;
  return s;
}

class MusicRenderTest : public ::testing::Test {
 protected:
  explicit MusicRenderTest(VxGameObjectID in_obj) : m_obj(in_obj) {}

  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)((double)kFrame / kRate)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(m_obj));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    // Ours first: a play made in a frame is processed by that frame's music.
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&OnFrame, VxGlobalCallbackLocation_BeginRender, this));
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  }
  void TearDown() override {
    VX::SoundEngine::UnregisterGlobalCallback(&OnFrame, VxGlobalCallbackLocation_BeginRender);
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::RenderAudio();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }

  // Plays the node (one reference handed over) on the test's game object (or in_obj, registered)
  // as a play action does, from inside a frame; its playing ID.
  VxPlayingID PlayNode(CVxParameterNode* in_pNode, VxUInt32 in_uFlags = VX_END_OF_EVENT,
                       VxGameObjectID in_obj = VX_INVALID_GAME_OBJECT) {
    EXPECT_NE(nullptr, in_pNode);
    if (!in_pNode) return 0;
    const VxGameObjectID obj = in_obj == VX_INVALID_GAME_OBJECT ? m_obj : in_obj;
    const VxPlayingID id = VX::SoundEngine::GetNewPlayingID();
    EXPECT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(id, obj, 0, 0, &OnEvent, this, in_uFlags));
    VxPBIParams params;
    params.userParams.Init(id, VxCustomParamType());
    params.pGameObj = g_pRegistryMgr->GetObjAndAddref(obj);
    EXPECT_EQ(VX_Success, in_pNode->PlayInternal(params));
    if (params.pGameObj) params.pGameObj->Release();
    g_pPlayingMgr->RemoveItemActiveCount(id);
    in_pNode->Release();
    return id;
  }

  // Renders in_frames buffers, in_each(f) running inside each before the music; the capture's
  // left side.
  std::vector<double> Render(VxUInt32 in_frames, std::function<void(VxUInt32)> in_each) {
    m_each = in_each;
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("music.wav"));
    for (m_uFrameIndex = 0; m_uFrameIndex < in_frames; ++m_uFrameIndex) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    m_each = nullptr;
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["music.wav"])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    return out;
  }

  // Between a table's cases: the music stops and its bank goes.
  void StopAndUnload() {
    Render(3, [](VxUInt32 f) {
      if (f == 0) CVxMusicRenderer::StopAll();
    });
    VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    m_bankID = 0;
  }

  // An event callback of one of the plays with its record (the type's callback-info struct).
  virtual void OnCallbackInfo(VxUInt32 in_eType, void* /*in_pInfo*/) { OnCallback(in_eType); }
  // An event callback of one of the plays, in the frame it came in.
  virtual void OnCallback(VxUInt32 in_eType) {
    if (in_eType == VX_END_OF_EVENT) endedAt.push_back(m_uFrameIndex);
  }

  // What callbacks write is declared before the engine, whose termination may still call them.
  std::vector<VxUInt32> endedAt;
  std::function<void(VxUInt32)> m_each;
  VxUInt32 m_uFrameIndex = 0;
  MemoryCaptureWriterFactory m_capture;
  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine{MusicRenderSettings()};
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  const VxGameObjectID m_obj;

 private:
  static void OnFrame(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie) {
    auto* p = static_cast<MusicRenderTest*>(in_pCookie);
    if (p->m_each) p->m_each(p->m_uFrameIndex);
  }
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    static_cast<MusicRenderTest*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->OnCallbackInfo(in_eType, in_pInfo);
  }
};

}  // namespace vxtest
