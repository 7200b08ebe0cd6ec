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
#include "gameobjects/VxPathManager.h"
#include "lower/VxLEngine.h"
#include "output/VxCaptureMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "support/HeadphoneLaw.h"
#include "support/StereoToneMeter.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbRanSeqWriter.h"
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

  virtual void LoadBank() {
    vxbank::BankWriter w(kBank);
    const vxbank::Bytes media = WriteShared(w, 1.0);

    // Emitter with automation, continuous and looping: each corner twice (the stop, then the
    // side to the next corner); the last corner's side back to the first is the transition.
    vxbank::NodeBaseRecipe node = vxbank::LoopingPositionedNode(kBus, kAtt);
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
      vxbank::ActionRecipe act;
      act.id = 10 + e.first;
      act.type = e.second;
      act.target = kSound;
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecordOf(act));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(e.first, {act.id}));
    }
    Load(w);
  }
  void Load(vxbank::BankWriter& io_w) {
    const vxbank::Bytes bank = io_w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
  // The media, the attenuation and the bus every bank here holds.
  vxbank::Bytes WriteShared(vxbank::BankWriter& io_w, double in_seconds) {
    // Whole periods of the tone: a loop joins.
    const vxbank::Bytes media = vxbank::WriteToneVxm(kToneHz, kAmplitude, in_seconds, 48000);
    io_w.Media(kMedia, media);
    vxbank::AttenuationRecipe a;
    a.id = kAtt;
    a.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}}});
    a.slots[0] = 0;
    io_w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    io_w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));
    return media;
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

// A continuous sequence of two one-second sounds, positioned by the container with automation: a
// walk's second item goes on along the first item's path, or starts one of its own in the mode
// that gives every sound a new path.
class WalkPathEndToEnd : public PathEndToEnd {
 protected:
  static constexpr VxUniqueID kWalk = 200, kItemA = 101, kItemB = 102;
  static constexpr VxUInt8 kContinuous = 2, kStepNewSound = 4;
  static constexpr VxInt32 kHoldMs = 1000, kMoveMs = 250, kLongMs = 3000;

  void LoadBank() override {}
  // In the continuous mode, one list: front left for a second, a quarter second to the front
  // right, then held there. In the other mode, two lists: front left, and front right; a new path
  // takes the sequence's next list.
  void LoadWalk(VxUInt8 in_eMode, std::uint8_t in_eTransition = vxbank::RanSeqTransition_None, float in_fMs = 0) {
    vxbank::BankWriter w(kBank);
    const vxbank::Bytes media = WriteShared(w, 1.0);
    vxbank::RanSeqRecipe c = vxbank::ContinuousSequenceOf(kWalk, {kItemA, kItemB}, in_eTransition, in_fMs);
    c.node.outputBus = kBus;
    vxbank::PropRecipe att;
    att.id = 85;  // attenuation share set
    att.isInt = true;
    att.intValue = (std::int32_t)kAtt;
    c.node.props.push_back(att);
    c.node.positioning.flags = 1 | 2 | (1 << 5);  // overridden, relative to the listener, emitter with automation
    c.node.positioning.flags2 = 1 | 0x08;         // 3D position, attenuation enabled; not looping
    c.node.positioning.pathMode = in_eMode;
    const Corner& l = kCorners[0];
    const Corner& r = kCorners[1];
    std::vector<vxbank::PathVertexRecipe>& v = c.node.positioning.vertices;
    if (in_eMode == kContinuous) {
      v = {{(float)l.x, 0, (float)l.z, kHoldMs}, {(float)l.x, 0, (float)l.z, kMoveMs},
           {(float)r.x, 0, (float)r.z, kLongMs}, {(float)r.x, 0, (float)r.z, 0}};
      c.node.positioning.items.push_back({0, 4});
    } else {
      v = {{(float)l.x, 0, (float)l.z, kLongMs}, {(float)l.x, 0, (float)l.z, 0},
           {(float)r.x, 0, (float)r.z, kLongMs}, {(float)r.x, 0, (float)r.z, 0}};
      c.node.positioning.items.push_back({0, 2});
      c.node.positioning.items.push_back({2, 2});
    }
    for (VxUniqueID item : {kItemA, kItemB}) {
      vxbank::SourceRecord src;
      src.sourceID = kMedia;
      src.inMemorySize = (std::uint32_t)media.size();
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(item, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    }
    w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecordOf(c));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10 + kPlay, 0x0403, kWalk));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kPlay, {10 + kPlay}));
    Load(w);
  }
  // Every buffer of [in_fromMs, in_toMs) after the post hears the tone from that corner (in
  // buffer ticks of the path's rounding: the items' seconds last a few more of them).
  void ExpectFrom(const Corner& in_c, VxInt32 in_fromMs, VxInt32 in_toMs) {
    const double d = std::sqrt(in_c.x * in_c.x + in_c.z * in_c.z);
    for (size_t b = Buffers(in_fromMs); b < Buffers(in_toMs); ++b) {
      ASSERT_LT(b, m_tones.size());
      EXPECT_NEAR(HeadphoneBalanceDB(in_c.x, in_c.z), m_tones[b].BalanceDB(), 0.2) << in_c.name << ", buffer " << b;
      EXPECT_NEAR(CurveDB(d), m_tones[b].LevelDB(kAmplitude), 0.1) << in_c.name << ", buffer " << b;
    }
  }
  // Posts the walk and renders 2.5 s of it, keeping how many paths the manager holds after each
  // buffer.
  void PlayWalk() {
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("walk-path.wav"));
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(kPlay, kEmitter, 0, nullptr, nullptr));
    for (size_t i = 0; i < Buffers(2500); ++i) {
      ASSERT_NO_FATAL_FAILURE(Render(1));
      m_paths.push_back(g_pPathManager ? g_pPathManager->NumPaths() : 0u);
    }
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  }
  void ExpectOnePath(VxInt32 in_fromMs, VxInt32 in_toMs) {
    for (size_t b = Buffers(in_fromMs); b < Buffers(in_toMs); ++b) EXPECT_EQ(1u, m_paths[b]) << "buffer " << b;
  }
  // The first item at the front left; the second, from 1 s on (or after the delay), at the
  // front right, which the path reaches a quarter second after the first second: a path of its
  // own would hold it at the front left for its first second.
  void ExpectTheWalkGoesOn() {
    ASSERT_NO_FATAL_FAILURE(PlayWalk());
    ExpectFrom(kCorners[0], 250, 900);
    ExpectFrom(kCorners[1], 1400, 1800);
    // One path for the whole walk (kept between the items by the walk itself), gone with its
    // last item.
    ExpectOnePath(0, 1800);
    EXPECT_EQ(0u, m_paths.back());
    EXPECT_LT(m_tones.back().LevelDB(kAmplitude), -60.0) << "the walk has ended";
  }

  std::vector<VxUInt32> m_paths;
};

TEST_F(WalkPathEndToEnd, TheSecondItemGoesOnAlongTheFirstItemsPath) {
  ASSERT_NO_FATAL_FAILURE(LoadWalk(kContinuous));
  ExpectTheWalkGoesOn();
}

// Nobody plays on the path while the walk waits for its next item: the walk keeps it.
TEST_F(WalkPathEndToEnd, ThePathOutlastsTheWaitBetweenItems) {
  ASSERT_NO_FATAL_FAILURE(LoadWalk(kContinuous, vxbank::RanSeqTransition_Delay, 200));
  ExpectTheWalkGoesOn();
  // Silence while it waits.
  for (size_t b = Buffers(960); b < Buffers(1100); ++b) EXPECT_LT(m_tones[b].LevelDB(kAmplitude), -60.0) << b;
}

TEST_F(WalkPathEndToEnd, EverySoundGetsANewPathInTheNewSoundMode) {
  ASSERT_NO_FATAL_FAILURE(LoadWalk(kStepNewSound));
  ASSERT_NO_FATAL_FAILURE(PlayWalk());
  // The second item's path takes the next list: the front right from its start (the first
  // item's path would have held it at the front left).
  ExpectFrom(kCorners[0], 250, 900);
  ExpectFrom(kCorners[1], 1100, 1800);
  // The first item's path goes with it (the two meet only while the second item starts): one
  // path while either plays alone, none after the walk.
  ExpectOnePath(0, 900);
  ExpectOnePath(1100, 1800);
  EXPECT_EQ(0u, m_paths.back());
}

}  // namespace vxtest
