// Spatial audio's room reverb sends, end to end: a bank written by vxbank holds a looping 1 kHz
// sound positioned relative to its listener that uses game-defined aux sends of its own, straight
// under its bus, and an aux bus. Spatial audio runs; once the sound plays, its game object
// carries a spatial-audio component, and a room send written into it (as the rooms would) sends
// the tone to the room's reverb bus at the square root of the send's weight, measured against a
// game-defined send of value 1 to the same bus.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "MemoryCapture.h"
#include "OfflineScene.h"
#include "gameobjects/VxRegistryMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr double kPi = 3.14159265358979323846;

class SpatialRoomSendEndToEnd : public ::testing::Test {
 protected:
  // The room stands where the listener is: its game object is the listener's, so the send is
  // mixed on a game object the emitter has rays toward.
  static constexpr VxGameObjectID kEmitter = 42, kListener = 43, kRoom = kListener;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kBank = 7, kAtt = 300, kBus = 900,
                              kAuxBus = 901;
  static constexpr size_t kFrames = 960;  // 20 periods of 1 kHz

  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_NO_FATAL_FAILURE(StartOfflineScene(kEmitter, kListener, m_uFrame));
    ASSERT_EQ(VX_Success, VX::SpatialAudio::Init(VxSpatialAudioInitSettings()));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    LoadBank();
    VxWorldTransform t;
    t.Set(VxVector64{0, 0, 2}, VxVector{0, 0, -1}, VxVector{0, 1, 0});
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kEmitter, t));
  }
  void TearDown() override { StopOfflineScene(); }

  void LoadBank() {
    vxbank::BankWriter w(kBank);
    std::vector<std::int16_t> s(48000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (std::int16_t)std::lround(32767.0 * 0.5 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
    const vxbank::Bytes media = vxbank::WriteMonoPcmVxm(s, 48000);
    w.Media(kMedia, media);
    vxbank::AttenuationRecipe a;
    a.id = kAtt;
    a.curves.push_back({0, {{0, 0, 4}, {50, -40, 4}}});
    a.slots[0] = 0;
    a.slots[1] = 0;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));
    w.Record(vxbank::Hirc_AuxBus, vxbank::BusRecord(kAuxBus));
    WriteLoopWithGameSends(w, {kSound, kMedia, kEvent, kAction, kBus, kAtt}, media.size());
    const vxbank::Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
  std::vector<std::complex<double>> RenderTone() {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    return CapturedTone(kFrames, 1000.0);
  }
  static double AuxPowerDB(const std::vector<std::complex<double>>& in_with, const std::vector<std::complex<double>>& in_without) {
    return 10.0 * std::log10(std::norm(in_with[0] - in_without[0]) + std::norm(in_with[1] - in_without[1]));
  }

  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  VxUInt32 m_uBankID = 0;
};

}  // namespace

TEST_F(SpatialRoomSendEndToEnd, ARoomSendCarriesTheToneAtTheRootOfItsWeight) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("roomsend.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kEmitter, 0, nullptr, nullptr));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  CVxSpatialAudioComponent* pCmpt = g_pRegistryMgr->GetObj(kEmitter)->GetComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pCmpt) << "the playing sound's voice makes its object's component";
  ASSERT_NE(nullptr, pCmpt->FirstVoice());

  const auto dry = RenderTone();
  // Reference: a game-defined send of value 1 to the same bus on the same game object.
  VxAuxSendValue send = {kRoom, kAuxBus, 1.0f};
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetGameObjectAuxSendValues(kEmitter, &send, 1));
  const double fReference = AuxPowerDB(RenderTone(), dry);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetGameObjectAuxSendValues(kEmitter, nullptr, 0));
  EXPECT_LT(AuxPowerDB(RenderTone(), dry), fReference - 60.0) << "the send is gone again";

  // The room's send, weight 0.25 at reverb level 1: control value 0.5, -6.02 dB.
  VxRoomRvbSend* pSend = pCmpt->GetRoomSendsArray().GetOrAddSend(VxRoomID(kRoom));
  ASSERT_NE(nullptr, pSend);
  pSend->reverbAuxBus = kAuxBus;
  pSend->fReverbLevel = 1.0f;
  pSend->fWeight = 0.25f;
  const double fRoom = AuxPowerDB(RenderTone(), dry);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  EXPECT_GT(fReference, 10.0 * std::log10(std::norm(dry[0]) + std::norm(dry[1])) - 20.0) << "the aux bus carries the tone";
  EXPECT_NEAR(20.0 * std::log10(0.5), fRoom - fReference, 0.1);
}

}  // namespace vxtest
