// A sound designer's attenuation, end to end: a bank written by vxbank holds a looping 1 kHz
// sound positioned in 3D relative to its listener, with an attenuation share set (dry curve
// 0 m 0 dB, 10 m -6 dB, 50 m -40 dB; cone 90/180 degrees, -12 dB outside; occlusion to -20 dB).
// The event is posted, the engine renders offline with the listener at the origin, and the level
// of the captured tone (both channels' power together, so the pan law drops out) follows the
// curve by distance, the cone by the emitter's turn, occlusion set through the API, and the
// listener's scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MemoryCapture.h"
#include "hierarchy/VxPropBundle.h"
#include "lower/VxLEngine.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 0.5;

class AttenuationEndToEnd : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kEmitter = 42, kListener = 43;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kBank = 7, kAtt = 300, kBus = 900;

  void SetUp() override {
    g_file.clear();
    VxCaptureMgr::Instance()->SetWriter(&g_factory);
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(
                              (VxReal32)((double)m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kEmitter));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kListener));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetListeners(kEmitter, &kListener, 1));
    VxWorldTransform origin;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kListener, origin));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void TearDown() override {
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::RenderAudio();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }

  void LoadBank() {
    vxbank::BankWriter w(kBank);
    std::vector<std::int16_t> s(48000);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = (std::int16_t)std::lround(kAmplitude * 32767.0 * std::sin(2.0 * kPi * 1000.0 * (double)i / 48000.0));
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = 48000;
    m.data = vxbank::PcmSamples(s);
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    w.Media(kMedia, media);

    vxbank::AttenuationSpec a;
    a.id = kAtt;
    a.coneEnabled = true;
    a.insideAngle = 90;
    a.outsideAngle = 180;
    a.outsideVolume = -12;
    a.coneLPF = 30;
    a.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}});
    a.curves.push_back({0, {{0, 0, 4}, {100, -20, 4}}});
    a.slots[0] = 0;
    a.slots[10] = 1;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    // A sound relative to its listener goes through a bus: one instance per listener.
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));

    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    vxbank::NodeBaseSpec node;
    node.outputBus = kBus;
    vxbank::PropSpec loop;
    loop.id = VxPropID_Loop;
    loop.isInt = true;
    loop.intValue = 0;  // for ever
    node.props.push_back(loop);
    vxbank::PropSpec att;
    att.id = VxPropID_AttenuationID;
    att.isInt = true;
    att.intValue = (std::int32_t)kAtt;
    node.props.push_back(att);
    // Positioning overridden, relative to the listener, emitter position type; 3D position only,
    // attenuation enabled.
    node.positioning.flags = 1 | 2;
    node.positioning.flags2 = 1 | 0x08;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }

  // The emitter d metres ahead of the listener, its front turned by in_fTurn from the listener.
  static void Stand(double in_d, double in_fTurn) {
    VxWorldTransform t;
    t.Set(VxVector64{0, 0, in_d}, VxVector{(VxReal32)std::sin(in_fTurn), 0, (VxReal32)-std::cos(in_fTurn)},
          VxVector{0, 1, 0});
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kEmitter, t));
  }

  // Renders three buffers (the ramps settle in the first) and returns the level, in dB against the
  // media's, of the 1 kHz tone in the last one: both channels' powers summed, which the panner
  // keeps constant up to its square-root estimates.
  double Level() {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    const size_t uBytes = (size_t)m_uFrame * 2 * 2;
    if (g_file.size() < 44 + uBytes) return -1000.0;
    const size_t at = g_file.size() - uBytes;
    double power = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
      double re = 0.0, im = 0.0;
      for (VxUInt32 k = 0; k < m_uFrame; ++k) {
        const std::int16_t x = (std::int16_t)U16(g_file, at + (size_t)k * 4 + (size_t)ch * 2);
        const double w = 2.0 * kPi * 1000.0 * k / 48000.0;
        re += x * std::cos(w);
        im += x * std::sin(w);
      }
      // The capture truncates toward zero, which takes 2/pi of a step off a sine's amplitude.
      const double amp = (2.0 * std::sqrt(re * re + im * im) / m_uFrame + 2.0 / kPi) / 32767.0;
      power += amp * amp;
    }
    return 10.0 * std::log10(power / (kAmplitude * kAmplitude));
  }

  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  VxUInt32 m_uBankID = 0;
};

TEST_F(AttenuationEndToEnd, TheToneFollowsDistanceConeOcclusionAndScaling) {
  LoadBank();
  Stand(1, 0);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("attenuation.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kEmitter, 0, nullptr, nullptr));
  const struct {
    double d, turn;
    float fOcclusion, fScale;
    double levelDB, tol;
  } cases[] = {
      {0.001, 0, 0, 1, 0, 0.1},
      {5, 0, 0, 1, -3, 0.1},  // half-way between 0 dB and -6 dB (the curve is linear in dB)
      {10, 0, 0, 1, -6, 0.1},
      {30, 0, 0, 1, -23, 0.1},
      {50, 0, 0, 1, -40, 0.1},
      {80, 0, 0, 1, -40, 0.1},  // past the last point the curve holds
      {10, kPi / 4, 0, 1, -6, 0.1},
      // Half-way between the cone's edges; the engine's emitter angle comes from its fast arccos
      // estimate, which moves the factor by about 1.5 % of the span here.
      {10, 3 * kPi / 8, 0, 1, -12, 0.25},
      {10, kPi, 0, 1, -18, 0.1},
      {10, 0, 0.5f, 1, -16, 0.1},  // the occlusion curve's -10 dB at 50 %
      {20, 0, 0, 2, -6, 0.1},      // a listener scaling of 2 halves the distances
  };
  // The first case, at the listener, is the reference of the others: what the panner's estimates
  // take off the power sum is the same in every case and drops out.
  double fReference = 0.0;
  for (const auto& c : cases) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetScalingFactor(kListener, c.fScale));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetObjectObstructionAndOcclusion(kEmitter, kListener, 0.0f, c.fOcclusion));
    Stand(c.d, c.turn);
    const double fLevel = Level();
    if (&c == cases) fReference = fLevel;
    EXPECT_NEAR(c.levelDB, fLevel - (&c == cases ? 0.0 : fReference), c.tol) << c.d << " m, turn " << c.turn << ", occlusion " << c.fOcclusion;
  }
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
}

}  // namespace
}  // namespace vxtest
