// A sound designer's automation path, end to end: a bank written by vxbank holds a looping 750 Hz
// sound that moves on its own around the listener, on a square of 10 m sides (1 s per side) with
// a half-second stop at each corner; the attenuation's dry curve falls linearly from 0 dB at 0 m
// to -6 dB at 10 m. The event is posted, the engine renders offline on headphones, and at each
// corner the captured tone's left/right balance is the headphone law's for that corner's
// direction and its level the curve's at that corner's distance. A pause holds the sound where it
// is: after it, the path reaches its next corner as many buffers later as it was paused.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MemoryCapture.h"
#include "OfflineScene.h"
#include "lower/VxLEngine.h"
#include "output/VxCaptureMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "support/StereoToneMeter.h"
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
constexpr double kToneHz = 750.0;  // whole periods in a buffer of 64 frames or any multiple at 48 kHz

// The square's corners, 5 m left or right and 5 m ahead or behind (engine axes: x right, z ahead),
// walked A, B, C, D and back to A.
struct Corner {
  const char* name;
  double x, z;
};
constexpr Corner kCorners[] = {{"front left", -5, 5}, {"front right", 5, 5}, {"back right", 5, -5}, {"back left", -5, -5}};
constexpr std::int32_t kStopMs = 500, kSideMs = 1000;

// The headphone law on a stereo output, as the panner states it: with s the sine of the source's
// azimuth (-1 full left), the power q = (s / 2 + 1/sqrt(2) - (1/sqrt(2) - 1/2) s^2)^2 goes right
// and 1 - q left; the gains are their square roots. Balance in dB of amplitude, left over right.
double HeadphoneBalanceDB(double in_x, double in_z) {
  const double s = in_x / std::sqrt(in_x * in_x + in_z * in_z);
  const double r = 0.5 * s + std::sqrt(0.5) - (std::sqrt(0.5) - 0.5) * s * s;
  const double q = r * r;
  return 10.0 * std::log10((1.0 - q) / q);
}

// The dry curve: linear in dB from (0 m, 0 dB) to (10 m, -6 dB), held past its end.
double CurveDB(double in_d) { return -6.0 * std::fmin(in_d, 10.0) / 10.0; }

class PathEndToEnd : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kEmitter = 42, kListener = 43;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kPlay = 1, kPause = 2, kResume = 3, kBank = 8, kAtt = 300,
                              kBus = 900;

  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_NO_FATAL_FAILURE(StartOfflineScene(kEmitter, kListener, m_uFrame));
    ASSERT_EQ(0u, (m_uFrame * (VxUInt32)kToneHz) % 48000u) << "a buffer must hold whole periods of the tone";
    // The emitter at the origin facing ahead too: the path's frame is the listener's.
    VxWorldTransform origin;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kEmitter, origin));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
    ASSERT_NE(nullptr, pDevice);
    pDevice->SetPanningRule(1);  // headphones: every direction reaches both ears
    LoadBank();
  }
  void TearDown() override { StopOfflineScene(); }

  void LoadBank() {
    vxbank::BankWriter w(kBank);
    // One second: 750 whole periods, the loop joins.
    const vxbank::Bytes media = vxbank::WriteToneVxm(kToneHz, kAmplitude, 1.0, 48000);
    w.Media(kMedia, media);
    vxbank::AttenuationSpec a;
    a.id = kAtt;
    a.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}}});
    a.slots[0] = 0;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));

    // Emitter with automation, continuous and looping: each corner twice (the stop, then the
    // side to the next corner); the last corner's side back to the first is the transition.
    vxbank::NodeBaseSpec node = vxbank::LoopingPositionedNode(kBus, kAtt);
    node.positioning.flags |= 1 << 5;
    node.positioning.flags2 |= 0x40;
    node.positioning.pathMode = 2;
    node.positioning.transitionTime = kSideMs;
    for (const Corner& c : kCorners) {
      node.positioning.vertices.push_back({(float)c.x, 0, (float)c.z, kStopMs});
      node.positioning.vertices.push_back({(float)c.x, 0, (float)c.z, kSideMs});
    }
    node.positioning.items.push_back({0, (std::uint32_t)node.positioning.vertices.size()});
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    const std::pair<VxUniqueID, std::uint16_t> events[] = {{kPlay, 0x0403}, {kPause, 0x0203}, {kResume, 0x0303}};
    for (const auto& e : events) {
      vxbank::ActionSpec act;
      act.id = 10 + e.first;
      act.type = e.second;
      act.target = kSound;
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecordOf(act));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(e.first, {act.id}));
    }
    const vxbank::Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }

  // Renders in_buffers buffers, each followed by the tone the capture holds for it.
  void Render(int in_buffers) {
    for (int i = 0; i < in_buffers; ++i) {
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      ASSERT_GE(g_file.size(), 44u + (size_t)m_uFrame * 4) << "nothing captured";
      const size_t uFrames = (g_file.size() - 44) / 4;
      m_tones.push_back(MeasureStereoTone(g_file, 44, uFrames - m_uFrame, m_uFrame, kToneHz, 48000.0));
    }
  }
  // A vertex's duration in buffers: whole buffers, rounded up.
  static size_t Buffers(std::int32_t in_ms) {
    const size_t m = VxAudioLibSettings::g_msPerBufferTick;
    return ((size_t)in_ms + m - 1) / m;
  }
  static size_t CornerStart(size_t in_k) { return in_k * (Buffers(kStopMs) + Buffers(kSideMs)); }

  // Every buffer of the middle of corner in_k's stop (in_shift buffers late) is at that corner.
  void ExpectAtCorner(size_t in_k, size_t in_shift) {
    const Corner& c = kCorners[in_k];
    const double d = std::sqrt(c.x * c.x + c.z * c.z);
    const size_t uStop = CornerStart(in_k) + in_shift;
    // The middle half of the stop: room for the buffer the post took and the gain ramp.
    for (size_t b = uStop + Buffers(kStopMs) / 4; b < uStop + 3 * Buffers(kStopMs) / 4; ++b) {
      ASSERT_LT(b, m_tones.size());
      EXPECT_NEAR(HeadphoneBalanceDB(c.x, c.z), m_tones[b].BalanceDB(), 0.2) << c.name << ", buffer " << b;
      EXPECT_NEAR(CurveDB(d), m_tones[b].LevelDB(kAmplitude), 0.1) << c.name << ", buffer " << b;
    }
  }

  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  VxUInt32 m_uBankID = 0;
  std::vector<StereoTone> m_tones;  // one per buffer rendered since the post
};

}  // namespace

TEST_F(PathEndToEnd, EachCornerPansAndAttenuatesByItsDirectionAndDistance) {
  // The law's corners, worked by hand: s = -1/sqrt(2) sends (1/4)^2 right, s = 1/sqrt(2) 0.957^2.
  ASSERT_NEAR(10.0 * std::log10(0.9375 / 0.0625), HeadphoneBalanceDB(-5, 5), 1e-9);
  ASSERT_NEAR(10.0 * std::log10((1.0 - 0.9160534) / 0.9160534), HeadphoneBalanceDB(5, -5), 1e-5);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("path.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kPlay, kEmitter, 0, nullptr, nullptr));
  const size_t uLap = CornerStart(4);
  Render((int)(uLap + CornerStart(1)));
  for (size_t k = 0; k < 4; ++k) ExpectAtCorner(k, 0);
  ExpectAtCorner(0, uLap);  // the loop comes back to the first corner
  // Half-way along a side the source is straight ahead: both ears alike.
  const size_t uMid = Buffers(kStopMs) + Buffers(kSideMs) / 2;
  EXPECT_NEAR(0.0, m_tones[uMid].BalanceDB(), 1.0);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
}

TEST_F(PathEndToEnd, APauseHoldsThePathWhereItIs) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("path-pause.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kPlay, kEmitter, 0, nullptr, nullptr));
  // Into the first side, then 30 buffers paused.
  const size_t uPause = Buffers(kStopMs) + Buffers(kSideMs) / 4;
  constexpr size_t kPaused = 30;
  Render((int)uPause);
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kPause, kEmitter, 0, nullptr, nullptr));
  Render((int)kPaused);
  for (size_t b = uPause + 2; b < uPause + kPaused; ++b) EXPECT_LT(m_tones[b].LevelDB(kAmplitude), -60.0) << b;
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kResume, kEmitter, 0, nullptr, nullptr));
  Render((int)CornerStart(3));
  // The second corner comes 30 buffers late; when the stop there would have begun, the sound is
  // still on its way, 70 % along the side (2 m right, 5 m ahead).
  ExpectAtCorner(1, kPaused);
  ExpectAtCorner(2, kPaused);
  const size_t uWouldBe = CornerStart(1) + 2;
  // Moving, the balance changes by about 0.3 dB a buffer here, and the walk runs one buffer ahead
  // of the post's: 1 dB.
  EXPECT_NEAR(HeadphoneBalanceDB(2, 5), m_tones[uWouldBe].BalanceDB(), 1.0);
  EXPECT_GT(std::fabs(m_tones[uWouldBe].BalanceDB() - HeadphoneBalanceDB(5, 5)), 3.0);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
}

}  // namespace vxtest
