// A bus's 3D positioning heard through the whole engine offline: three looping mono tones play on
// one game object, each into its own mono mixing bus under the master. Each bus is positioned in
// 3D relative to the object's listener (position-only spatialisation, direct 2D panning) with an
// attenuation whose dry curve falls linearly in dB, 0 dB at 0 m, -6 dB at 10 m, -40 dB at 50 m;
// the busses differ only in their positioning-type blend (100 %, 50 %, 0 %). The device pans for
// headphones. The game object is moved to two places; at each the level of every tone follows
// the curve at its distance, and its left/right balance is, per channel, the blend's share of the
// headphone law's gains for its direction plus the rest of the 2D pan's (a mono source centred
// on a stereo output: sqrt(1/2) each side). A live edit of the blend reaches the playing
// instance, and a bus positioned by an automation path is heard where the path puts it.
// Everything expected is computed here from the curve's points and the laws, without engine code.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bus/VxBus.h"
#include "jobs/VxGlobalLock.h"
#include "lower/LoopingToneRenderTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineLimits.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "support/EstimateBound.h"
#include "support/HeadphoneLaw.h"
#include "support/StereoToneMeter.h"
#include "vxbank/VxbAttenuationWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 7200, kAtt = 7250;
constexpr VxGameObjectID kObj = 42;       // registered by the engine fixture
constexpr VxGameObjectID kListener = 43;
// A standard mono configuration (front centre), serialised: channels | type << 8 | mask << 12.
constexpr std::uint32_t kMono = 1u | 1u << 8 | 0x4u << 12;

// One bus per blend, each with its tone (whole periods in a buffer of 512 frames or any multiple, apart in
// frequency so that each is measured alone). Tone t is played by event 950 + t.
struct BlendedBus {
  std::uint32_t id;
  float blend;  // percent of 3D
  double hz;
};
constexpr BlendedBus kBusses[] = {{7201, 100.f, 750.0}, {7202, 50.f, 1500.0}, {7203, 0.f, 2250.0}};

// The dry curve: linear in dB between its points, (0 m, 0 dB), (10 m, -6 dB), (50 m, -40 dB).
double CurveDB(double in_d) {
  if (in_d <= 10.0) return -6.0 * in_d / 10.0;
  return -6.0 - 34.0 * (std::min(in_d, 50.0) - 10.0) / 40.0;
}

// The gains of a mono source at (x, z) on the stereo output with a 3D share in_fMix: the share of
// the headphone law's gains and the rest of the centred 2D pan's.
HeadphoneGains BlendedGains(double in_fSin, double in_fMix) {
  const HeadphoneGains g = HeadphoneGainsAt(in_fSin);
  const double c = std::sqrt(0.5);
  return HeadphoneGains{in_fMix * g.left + (1.0 - in_fMix) * c, in_fMix * g.right + (1.0 - in_fMix) * c};
}

// How far a measured balance may lie from the law's. The panner takes the source's direction
// through one reciprocal-square-root estimate (the sine of the azimuth within EstimateBound(1))
// and each gain through a square-root estimate (two estimates: EstimateBound(2)); the 16-bit
// capture leaves at most one step of error on each channel's amplitude. The direction's share is
// bounded by the law's own spread over the sines the estimate allows.
double BalanceBoundDB(double in_fSin, double in_fMix, const StereoTone& in_t) {
  const double e1 = EstimateBound(1), e2 = EstimateBound(2), lsb = 1.0 / 32767.0;
  auto balance = [&](double s) {
    const HeadphoneGains g = BlendedGains(s, in_fMix);
    return 20.0 * std::log10(g.left / g.right);
  };
  const double b = balance(in_fSin);
  const double dir = std::max(std::fabs(balance(in_fSin * (1.0 + e1)) - b), std::fabs(balance(in_fSin * (1.0 - e1)) - b));
  const double gains = 2.0 * 20.0 * std::log10(1.0 + e2);
  const double capture = 20.0 * std::log10(1.0 + lsb / in_t.left) + 20.0 * std::log10(1.0 + lsb / in_t.right);
  return dir + gains + capture + 1e-4;  // and float rounding around them
}

// How far the change of level between two places may lie from the curve's: each place's gain
// goes through the engine's fast power of ten (within 0.25 %, base/VxMath.h) and each channel's
// gain through the square-root estimate; the capture's step on both measurements.
double LevelChangeBoundDB(const StereoTone& in_a, const StereoTone& in_b) {
  const double pow10 = 20.0 * std::log10(1.0025), gains = 20.0 * std::log10(1.0 + EstimateBound(2));
  const double lsb = 1.0 / 32767.0;
  auto capture = [&](const StereoTone& t) { return 20.0 * std::log10(1.0 + lsb / std::min(t.left, t.right)); };
  return 2.0 * (pow10 + gains) + capture(in_a) + capture(in_b) + 1e-4;
}

class Bus3DPositioningRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kListener));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetListeners(kObj, &kListener, 1));
    VxWorldTransform origin;  // at the origin, facing +z with +y up
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kListener, origin));
    LoadBanks();
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPanningRule(1));  // headphones
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  // A fixture's own changes to a bus's positioning.
  virtual void Position(vxbank::BusRecipe&) {}
  void LoadBanks() {
    std::vector<vxbank::BusRecipe> busses;
    for (const BlendedBus& b : kBusses) {
      vxbank::BusRecipe bus;
      bus.id = b.id;
      bus.parent = kMaster;
      bus.channelConfig = kMono;
      vxbank::PropRecipe att;
      att.id = 85;  // attenuation share set
      att.isInt = true;
      att.intValue = (std::int32_t)kAtt;
      bus.props = {att, vxbank::PropRecipe{VxPropID_PositioningTypeBlend, b.blend, false, 0}};
      bus.positioning.flags = 1 | 2;       // its own positioning, relative to the listener, direct 2D panning
      bus.positioning.flags2 = 1 | 0x08;  // 3D position only, attenuation enabled
      Position(bus);
      busses.push_back(bus);
    }
    Load(SystemInitBank(kMaster, busses));
    vxbank::BankWriter w(vxbank::IdOf("BusAttenuation"));
    vxbank::AttenuationRecipe a;
    a.id = kAtt;
    a.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}});
    a.slots[0] = 0;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    Load(w.Build());
    std::vector<LoopingTone> tones;
    for (const BlendedBus& b : kBusses) tones.push_back(LoopingTone{b.hz, -6.0f, b.id});
    Load(LoopingToneBank("Bus3D", kBusses[0].id, tones, 24.0 * 1024 / kRate));
  }
  static void Place(double in_x, double in_z) {
    VxWorldTransform t;
    t.Set(VxVector64{in_x, 0, in_z}, VxVector{0, 0, -1}, VxVector{0, 1, 0});
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kObj, t));
  }
  static CVxBus* Bus(VxUniqueID in_id) {
    CVxIndexable* p = g_pIndex->GetBusses().AddRefIndexable(in_id);
    if (p) p->Release();
    return static_cast<CVxBus*>(p);
  }
  void Frames(int in_frames) {
    for (int f = 0; f < in_frames; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void PostAll() {
    for (std::uint32_t t = 0; t < 3; ++t) ASSERT_NE(0u, VX::SoundEngine::PostEvent(950 + t, kObj));
  }
  std::vector<std::uint8_t> StopCapture(const char* in_pszFile) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<std::uint8_t> b = m_capture.m_files.files[in_pszFile];
    m_capture.m_files.files.clear();
    return b;
  }
  StereoTone Measure(const std::vector<std::uint8_t>& in_wav, int in_buffer, double in_hz) const {
    return MeasureStereoTone(in_wav, 44, (size_t)in_buffer * m_uFrame, m_uFrame, in_hz, kRate);
  }
};

// The 3D bus positioned by an automation path instead of its game object: one vertex, 5 m left
// and 5 m ahead of the listener, held for a minute (the path's frame is the emitter's, here the
// listener's own).
class Bus3DPathRender : public Bus3DPositioningRender {
 protected:
  static constexpr double kX = -5.0, kZ = 5.0;
  void Position(vxbank::BusRecipe& io_bus) override {
    if (io_bus.id != kBusses[0].id) return;
    io_bus.positioning.flags |= 1 << 5;  // emitter with automation
    io_bus.positioning.pathMode = 0;     // step sequence
    io_bus.positioning.vertices = {{(float)kX, 0, (float)kZ, 60000}, {(float)kX, 0, (float)kZ, 0}};
    io_bus.positioning.items.push_back({0, 2});
  }
};

}  // namespace

TEST_F(Bus3DPositioningRender, EachBusFollowsItsCurveWithDistanceAndPansByItsBlendOfTheHeadphoneLawAndItsCentred2DPan) {
  ASSERT_EQ(kRate, VxAudioLibSettings::g_pipelineCoreFrequency);
  for (const BlendedBus& b : kBusses)
    ASSERT_EQ(0u, (m_uFrame * (VxUInt32)b.hz) % kRate) << "a buffer must hold whole periods of each tone";
  for (const BlendedBus& b : kBusses) {
    ASSERT_NE(nullptr, Bus(b.id));
    ASSERT_TRUE(Bus(b.id)->IsMixingBus());
  }
  // Two places, right ahead at 5 m and left ahead at 20 m: the sines of their azimuths are 0.6
  // and -0.6, their curve levels -3 dB and -14.5 dB.
  struct Place2 {
    double x, z;
  };
  const Place2 places[] = {{3, 4}, {-12, 16}};
  ASSERT_NEAR(-3.0, CurveDB(5), 1e-12);
  ASSERT_NEAR(-14.5, CurveDB(20), 1e-12);
  constexpr int kPhase = 6;
  Place(places[0].x, places[0].z);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("bus3d.wav"));
  PostAll();
  Frames(kPhase);
  Place(places[1].x, places[1].z);
  Frames(kPhase);
  const std::vector<std::uint8_t> wav = StopCapture("bus3d.wav");
  ASSERT_GE(wav.size(), 44u + (size_t)(2 * kPhase) * m_uFrame * 4);
  for (const BlendedBus& b : kBusses) {
    const double fMix = b.blend / 100.0;
    // The last buffer of each phase: the move's ramp ended one buffer after it.
    StereoTone t[2];
    for (int k = 0; k < 2; ++k) {
      t[k] = Measure(wav, (k + 1) * kPhase - 1, b.hz);
      ASSERT_GT(t[k].left, 0.005) << "blend " << b.blend << ", place " << k;
      ASSERT_GT(t[k].right, 0.005) << "blend " << b.blend << ", place " << k;
      const double s = SinAzimuth(places[k].x, places[k].z);
      const HeadphoneGains g = BlendedGains(s, fMix);
      EXPECT_NEAR(20.0 * std::log10(g.left / g.right), t[k].BalanceDB(), BalanceBoundDB(s, fMix, t[k]))
          << "blend " << b.blend << ", place " << k;
    }
    // The level change is the curve's: the ray's gain scales both shares alike. The panning's
    // own power at each place is taken out (the headphone law keeps the power; a blend does not).
    auto panPowerDB = [&](int k) {
      const HeadphoneGains g = BlendedGains(SinAzimuth(places[k].x, places[k].z), fMix);
      return 10.0 * std::log10(g.left * g.left + g.right * g.right);
    };
    const double change = (t[1].LevelDB(1.0) - panPowerDB(1)) - (t[0].LevelDB(1.0) - panPowerDB(0));
    EXPECT_NEAR(CurveDB(20) - CurveDB(5), change, LevelChangeBoundDB(t[0], t[1])) << "blend " << b.blend;
  }
}

TEST_F(Bus3DPositioningRender, ALiveBlendEditOnAPlayingBusReachesItsInstance) {
  // The 3D bus, edited to a blend of 0 % while it plays (as the authoring connection's node proxy
  // edits it, under the global lock): its instance takes the change as a positioning notification
  // and pans as the centred 2D pan alone, still attenuated by the curve.
  CVxBus* pBus = Bus(kBusses[0].id);
  ASSERT_NE(nullptr, pBus);
  constexpr int kPhase = 6;
  Place(3, 4);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("blend.wav"));
  PostAll();
  Frames(kPhase);
  {
    CVxFunctionCritical lock;
    // The bus's run-time form of the name takes a game object: the node's edit is the base's.
    CVxParameterNodeBase* pNode = pBus;
    ASSERT_EQ(VX_Success, pNode->SetVxProp(VxPropID_PositioningTypeBlend, 0.f, 0.f, 0.f));
  }
  Frames(kPhase);
  const std::vector<std::uint8_t> wav = StopCapture("blend.wav");
  const double s = SinAzimuth(3, 4);
  const StereoTone before = Measure(wav, kPhase - 1, kBusses[0].hz);
  const StereoTone after = Measure(wav, 2 * kPhase - 1, kBusses[0].hz);
  ASSERT_GT(after.left, 0.005);
  const HeadphoneGains g = BlendedGains(s, 1.0);
  EXPECT_NEAR(20.0 * std::log10(g.left / g.right), before.BalanceDB(), BalanceBoundDB(s, 1.0, before));
  EXPECT_NEAR(0.0, after.BalanceDB(), BalanceBoundDB(s, 0.0, after));
  // Same place, same curve: the level moves by the pans' powers alone (1 for the law, 1 for the
  // centred pan).
  EXPECT_NEAR(before.LevelDB(1.0), after.LevelDB(1.0), LevelChangeBoundDB(before, after));
  // The bus with the 0 % blend stays centred all along: an edit of one bus reaches no other.
  for (int k = 1; k <= 2; ++k) {
    const StereoTone other = Measure(wav, k * kPhase - 1, kBusses[2].hz);
    EXPECT_NEAR(0.0, other.BalanceDB(), BalanceBoundDB(s, 0.0, other)) << "phase " << k;
  }
}

TEST_F(Bus3DPathRender, ABusInstanceFollowsItsBussAutomationPath) {
  // The game object at the listener and facing as it does: the path turns with the emitter.
  VxWorldTransform origin;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kObj, origin));
  constexpr int kPhase = 6;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("buspath.wav"));
  PostAll();
  Frames(kPhase);
  const std::vector<std::uint8_t> wav = StopCapture("buspath.wav");
  const StereoTone t = Measure(wav, kPhase - 1, kBusses[0].hz);
  ASSERT_GT(t.left, 0.005);
  const double s = SinAzimuth(kX, kZ);
  EXPECT_NEAR(HeadphoneBalanceDB(kX, kZ), t.BalanceDB(), BalanceBoundDB(s, 1.0, t));
  // Against the 0 % bus on the game object itself, at the listener (curve 0 dB, centred pan of
  // power 1): the path's distance gives the curve's level.
  const StereoTone ref = Measure(wav, kPhase - 1, kBusses[2].hz);
  EXPECT_NEAR(CurveDB(std::sqrt(kX * kX + kZ * kZ)), t.LevelDB(1.0) - ref.LevelDB(1.0), LevelChangeBoundDB(t, ref));
}

}  // namespace vxtest
