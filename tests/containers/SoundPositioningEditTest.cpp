// A live positioning edit on a playing sound reaches its voice as a positioning notification, end
// to end: a looping 1 kHz sound positioned in 3D relative to its listener, with an attenuation
// whose dry curve falls linearly in dB from 0 dB at 0 m to -6 dB at 10 m, plays offline with the
// listener at the origin. The edit holds the emitter's position (as the authoring connection's
// node proxy sets it, under the global lock): the voice keeps the level of where the emitter stood
// when it took the edit while the game moves the emitter away, and follows again once the hold is
// released. The levels are the curve's, computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "firstsound/OfflineScene.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "jobs/VxGlobalLock.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 0.5;

class SoundPositioningEdit : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kEmitter = 42, kListener = 43;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kBank = 7, kAtt = 300, kBus = 900;

  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_NO_FATAL_FAILURE(StartOfflineScene(kEmitter, kListener, m_uFrame));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    vxbank::BankWriter w(kBank);
    std::vector<std::int16_t> s(48000);  // one second: whole periods, the loop joins without a step
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = (std::int16_t)std::lround(32767.0 * kAmplitude * std::sin(2.0 * kPi * 1000.0 * (double)i / 48000.0));
    const vxbank::Bytes media = vxbank::WriteMonoPcmVxm(s, 48000);
    w.Media(kMedia, media);
    vxbank::AttenuationRecipe a;
    a.id = kAtt;
    a.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}});
    a.slots[0] = 0;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    // A sound relative to its listener goes through a bus: one instance per listener.
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    const vxbank::NodeBaseRecipe node = vxbank::LoopingPositionedNode(kBus, kAtt);
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
  void TearDown() override {
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 3; ++i) VX::SoundEngine::RenderAudio();
    VX::SoundEngine::UnloadBank(m_uBankID, nullptr);
    StopOfflineScene();
  }

  // The emitter d metres ahead of the listener, facing it.
  static void Stand(double in_d) {
    VxWorldTransform t;
    t.Set(VxVector64{0, 0, in_d}, VxVector{0, 0, -1}, VxVector{0, 1, 0});
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kEmitter, t));
  }
  static CVxParameterNodeBase* Sound() {
    CVxIndexable* p = g_pIndex->GetAudioNode().AddRefIndexable(kSound);
    if (p) p->Release();
    return static_cast<CVxParameterNodeBase*>(p);
  }
  // Renders three buffers (the ramps settle in the first) and returns the level, in dB against the
  // media's, of the tone in the last one: both channels' powers summed, so the pan law drops out.
  double Level() {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    const std::vector<std::complex<double>> a = CapturedTone(m_uFrame, 1000.0);
    return 10.0 * std::log10((std::norm(a[0]) + std::norm(a[1])) / (kAmplitude * kAmplitude));
  }
  // The dry curve's level at a distance inside its first segment.
  static double CurveDB(double in_d) { return -6.0 * in_d / 10.0; }

  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  VxUInt32 m_uBankID = 0;
};

}  // namespace

TEST_F(SoundPositioningEdit, HoldingTheEmitterOnAPlayingSoundKeepsItsLevelWhereItStoodUntilReleased) {
  Stand(0.001);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("hold.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kEmitter, 0, nullptr, nullptr));
  ASSERT_NE(nullptr, Sound());
  // At the listener: the reference of the other levels (the panner's estimates drop out).
  const double ref = Level();
  ASSERT_GT(ref, -3.0);
  Stand(2);
  EXPECT_NEAR(CurveDB(2), Level() - ref, 0.1) << "the voice follows the emitter before the edit";
  {
    CVxFunctionCritical lock;
    Sound()->PosSetHoldEmitterPosAndOrient(true);
  }
  // The voice takes the hold at its next frame, where the emitter stands (2 m), and keeps it.
  EXPECT_NEAR(CurveDB(2), Level() - ref, 0.1);
  Stand(8);
  EXPECT_NEAR(CurveDB(2), Level() - ref, 0.1) << "held: the move is not heard";
  {
    CVxFunctionCritical lock;
    Sound()->PosSetHoldEmitterPosAndOrient(false);
  }
  EXPECT_NEAR(CurveDB(8), Level() - ref, 0.1) << "released: the voice hears the emitter where it is";
  EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
}

}  // namespace vxtest
