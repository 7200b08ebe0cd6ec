// A sound designer's attenuation, end to end: a bank written by vxbank holds a looping 1 kHz
// sound positioned in 3D relative to its listener, with an attenuation share set (dry curve
// 0 m 0 dB, 10 m -6 dB, 50 m -40 dB; cone 90/180 degrees, -12 dB outside; occlusion to -20 dB).
// The event is posted, the engine renders offline with the listener at the origin, and the level
// of the captured tone (both channels' power together, so the pan law drops out) follows the
// curve by distance, the cone by the emitter's turn, occlusion set through the API, and the
// listener's scaling; a 100 Hz / 8 kHz pair shows the occlusion's low-pass against the Butterworth
// response of its cutoff, the same pair hears the project's obstruction and occlusion curves
// asked for by the attenuation, and a game-defined aux send keeps its level under obstruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "MemoryCapture.h"
#include "OfflineScene.h"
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
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kBank = 7, kAtt = 300, kBus = 900,
                              kAuxBus = 901;
  // What the bank's media holds: a 1 kHz tone, or a 100 Hz and an 8 kHz tone of half its amplitude
  // each; and whether occlusion also drives a low-pass (0 at no occlusion to 80 at full).
  // With projectCurves, the attenuation's obstruction and occlusion volume and low-pass slots ask
  // for the project's curves, which the bank's environment chunk sets (each a line from 0 at 0 %
  // to its value at 100 %): obstruction -12 dB and low-pass 80, occlusion -24 dB and low-pass 60.
  struct BankRecipe {
    std::vector<double> tonesHz{1000.0};
    bool occlusionLPF = false;
    bool projectCurves = false;
  };
  static constexpr double kProjectObsDB = -12.0, kProjectObsLPF = 80.0, kProjectOccDB = -24.0, kProjectOccLPF = 60.0;

  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_NO_FATAL_FAILURE(StartOfflineScene(kEmitter, kListener, m_uFrame));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void TearDown() override { StopOfflineScene(); }

  void LoadBank() { LoadBank(BankRecipe()); }
  void LoadBank(const BankRecipe& in_recipe) {
    vxbank::BankWriter w(kBank);
    // One second: a whole number of periods of every tone, so the loop joins without a step.
    std::vector<std::int16_t> s(48000);
    const double fAmp = kAmplitude / (double)in_recipe.tonesHz.size();
    for (size_t i = 0; i < s.size(); ++i) {
      double x = 0.0;
      for (double hz : in_recipe.tonesHz) x += fAmp * std::sin(2.0 * kPi * hz * (double)i / 48000.0);
      s[i] = (std::int16_t)std::lround(32767.0 * x);
    }
    const vxbank::Bytes media = vxbank::WriteMonoPcmVxm(s, 48000);
    w.Media(kMedia, media);

    vxbank::AttenuationRecipe a;
    a.id = kAtt;
    a.coneEnabled = true;
    a.insideAngle = 90;
    a.outsideAngle = 180;
    a.outsideVolume = -12;
    a.coneLPF = 30;
    a.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}});
    a.curves.push_back({0, {{0, 0, 4}, {100, -20, 4}}});
    a.curves.push_back({0, {{0, 0, 4}, {100, 80, 4}}});
    a.slots[0] = 0;
    a.slots[10] = 1;
    a.slots[7] = 1;  // obstruction: the same -20 dB at full
    a.slots[1] = 0;  // the game-defined sends fade with distance as the dry path does
    if (in_recipe.occlusionLPF) a.slots[11] = 2;
    if (in_recipe.projectCurves)
      for (int slot : {7, 8, 10, 11}) a.slots[slot] = 254;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    // A sound relative to its listener goes through a bus: one instance per listener.
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));
    w.Record(vxbank::Hirc_AuxBus, vxbank::BusRecord(kAuxBus));

    if (in_recipe.projectCurves) {
      // Six curve records, obstruction then occlusion, each volume, low-pass, high-pass: enabled
      // byte, scaling, point count, points (input, output, linear interpolation).
      vxbank::ByteWriter env;
      const double ends[6] = {kProjectObsDB, kProjectObsLPF, 0, kProjectOccDB, kProjectOccLPF, 0};
      for (double end : ends) {
        env.u8(end != 0 ? 1 : 0).u8(0).u16(2);
        env.f32(0).f32(0).u32(4).f32(100).f32((float)end).u32(4);
      }
      w.RawChunk("ENVS", env.bytes());
    }
    WriteLoopWithGameSends(w, {kSound, kMedia, kEvent, kAction, kBus, kAtt}, media.size());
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

  std::vector<std::complex<double>> Tone(size_t in_frames, double in_fHz) const { return CapturedTone(in_frames, in_fHz); }
  static double PowerDB(const std::vector<std::complex<double>>& in_a) {
    return 10.0 * std::log10(std::norm(in_a[0]) + std::norm(in_a[1]));
  }
  static std::vector<std::complex<double>> Minus(const std::vector<std::complex<double>>& in_a,
                                                 const std::vector<std::complex<double>>& in_b) {
    return {in_a[0] - in_b[0], in_a[1] - in_b[1]};
  }
  // Three buffers for the ramps to settle, then enough for in_frames steady frames.
  void RenderSteady(size_t in_frames) { Render(3 + (int)((in_frames + m_uFrame - 1) / m_uFrame)); }
  void Render(int in_buffers) {
    for (int i = 0; i < in_buffers; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }

  // A 100 Hz / 8 kHz pair, which straddles the low-pass cutoffs measured: the bank loaded with the
  // pair, the emitter 1 m ahead, its event posted and captured.
  static constexpr size_t kPairFrames = 4800;  // 10 periods of 100 Hz and 800 of 8 kHz
  void PlayTonePair(BankRecipe in_recipe, const char* in_pszCapture) {
    in_recipe.tonesHz = {100.0, 8000.0};
    LoadBank(in_recipe);
    Stand(1, 0);
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture(in_pszCapture));
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kEmitter, 0, nullptr, nullptr));
  }
  // The pair's powers in dB over steady frames rendered now.
  std::pair<double, double> PairPowerDB() {
    RenderSteady(kPairFrames);
    return {PowerDB(Tone(kPairFrames, 100.0)), PowerDB(Tone(kPairFrames, 8000.0))};
  }

  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};  // counts the system allocations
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

// The voice low-pass filter's response, worked out here from its definition: a value v maps to a
// cutoff (a line from 20 kHz at 0 to 7 kHz at 30, then about 16.8 x 1.09^(100 - v), with the
// engine's bit-level estimate of the power), and the cutoff to a second-order Butterworth low-pass
// by the bilinear transform, whose magnitude is evaluated at in_fHz.
double LowPassResponseDB(float in_fValue, double in_fHz, double in_fRate) {
  float c;
  if (in_fValue < 30.0f) {
    c = 433.33334f * (30.0f - in_fValue) + 7000.0f;
  } else {
    float t = (100.0f - in_fValue) * 1042939.94f;
    t = t + 1065353216.0f;
    const std::uint32_t u = (std::uint32_t)t, eBits = u & 0xFF800000u, mBits = (u & 0x007FFFFFu) + 0x3F800000u;
    float e, m;
    std::memcpy(&e, &eBits, 4);
    std::memcpy(&m, &mBits, 4);
    c = 16.797443f * (e * (0.65304345f + m * (0.020805772f + m * 0.32518977f)));
  }
  const double fc = std::min((double)c, 0.45 * in_fRate);
  const double C = 1.0 / std::tan(kPi * fc / in_fRate), s = std::sqrt(2.0) * C, q = C * C;
  const double a = 1.0 / (1.0 + s + q), b0 = a, b1 = 2.0 * a, b2 = a, a1 = 2.0 * (1.0 - q) * a, a2 = (1.0 - s + q) * a;
  const std::complex<double> z = std::polar(1.0, -2.0 * kPi * in_fHz / in_fRate);
  const std::complex<double> h = (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
  return 20.0 * std::log10(std::abs(h));
}

TEST_F(AttenuationEndToEnd, OcclusionLowPassesByTheFilterResponseOfItsCurve) {
  BankRecipe recipe;
  recipe.occlusionLPF = true;
  PlayTonePair(recipe, "occlusion.wav");
  const auto clear = PairPowerDB();
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetObjectObstructionAndOcclusion(kEmitter, kListener, 0.0f, 0.5f));
  const auto occluded = PairPowerDB();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  // At 50 % the occlusion curves give -10 dB and a low-pass value of 40 (about 2.96 kHz).
  const double expect100 = -10.0 + LowPassResponseDB(40.0f, 100.0, 48000.0);
  const double expect8k = -10.0 + LowPassResponseDB(40.0f, 8000.0, 48000.0);
  ASSERT_LT(expect8k, -20.0) << "the pair must straddle the cutoff";
  EXPECT_NEAR(expect100, occluded.first - clear.first, 0.5);
  EXPECT_NEAR(expect8k, occluded.second - clear.second, 0.5);
}

// The attenuation asks for the project's obstruction and occlusion curves: obstruction and
// occlusion set by the game each give their own curve's level and low-pass (the stronger low-pass
// of the two when both are set).
TEST_F(AttenuationEndToEnd, TheProjectsObstructionAndOcclusionCurvesGiveTheirLevelAndLowPass) {
  BankRecipe recipe;
  recipe.projectCurves = true;
  PlayTonePair(recipe, "project.wav");
  const auto clear = PairPowerDB();
  const struct {
    const char* what;
    float obstruction, occlusion;
    double levelDB, lpf;
  } cases[] = {
      {"obstruction", 0.5f, 0.0f, kProjectObsDB / 2, kProjectObsLPF / 2},
      {"occlusion", 0.0f, 0.5f, kProjectOccDB / 2, kProjectOccLPF / 2},
      {"both", 0.5f, 0.5f, (kProjectObsDB + kProjectOccDB) / 2, std::max(kProjectObsLPF, kProjectOccLPF) / 2},
      {"obstruction, a quarter", 0.25f, 0.0f, kProjectObsDB / 4, kProjectObsLPF / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetObjectObstructionAndOcclusion(kEmitter, kListener, c.obstruction, c.occlusion));
    const auto heard = PairPowerDB();
    EXPECT_NEAR(c.levelDB + LowPassResponseDB((float)c.lpf, 100.0, 48000.0), heard.first - clear.first, 0.5);
    EXPECT_NEAR(c.levelDB + LowPassResponseDB((float)c.lpf, 8000.0, 48000.0), heard.second - clear.second, 0.5);
  }
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
}

TEST_F(AttenuationEndToEnd, ObstructionLeavesTheGameDefinedAuxSendAlone) {
  LoadBank();
  Stand(1, 0);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("obstruction.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kEmitter, 0, nullptr, nullptr));
  // Each render's 1 kHz tone is the sum of the dry path and, when sent, the aux bus's; the tone
  // is steady, so the aux bus's part is the render with the send less the render without.
  constexpr size_t kFrames = 960;  // 20 periods of 1 kHz
  VxAuxSendValue send = {kListener, kAuxBus, 1.0f};
  auto measure = [&](float in_fObstruction, bool in_bSend) {
    EXPECT_EQ(VX_Success, VX::SoundEngine::SetObjectObstructionAndOcclusion(kEmitter, kListener, in_fObstruction, 0.0f));
    EXPECT_EQ(VX_Success, VX::SoundEngine::SetGameObjectAuxSendValues(kEmitter, in_bSend ? &send : nullptr, in_bSend ? 1 : 0));
    RenderSteady(kFrames);
    return Tone(kFrames, 1000.0);
  };
  const auto clearDry = measure(0.0f, false), clearBoth = measure(0.0f, true);
  const auto blockedDry = measure(1.0f, false), blockedBoth = measure(1.0f, true);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const double auxClear = PowerDB(Minus(clearBoth, clearDry)), auxBlocked = PowerDB(Minus(blockedBoth, blockedDry));
  EXPECT_GT(auxClear, PowerDB(clearDry) - 10.0) << "the aux bus must carry the tone";
  EXPECT_NEAR(-20.0, PowerDB(blockedDry) - PowerDB(clearDry), 0.1) << "full obstruction: the curve's -20 dB on the dry path";
  EXPECT_NEAR(auxClear, auxBlocked, 0.1) << "obstruction must not reach the aux send";
}

TEST_F(AttenuationEndToEnd, AMovingEmitterAllocatesNothingInSteadyBuffers) {
  LoadBank();
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kEmitter, 0, nullptr, nullptr));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetObjectObstructionAndOcclusion(kEmitter, kListener, 0.2f, 0.3f));
  // Every buffer the emitter walks a circle of 20 m and turns along it: its rays are rebuilt.
  int iBuffer = 0;
  auto step = [&] {
    const double a = 0.05 * iBuffer++;
    VxWorldTransform t;
    t.Set(VxVector64{20.0 * std::cos(a), 0, 20.0 * std::sin(a)}, VxVector{(VxReal32)-std::sin(a), 0, (VxReal32)std::cos(a)},
          VxVector{0, 1, 0});
    EXPECT_EQ(VX_Success, VX::SoundEngine::SetPosition(kEmitter, t));
    EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  };
  for (int i = 0; i < 4; ++i) step();
  const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
  for (int i = 0; i < 16; ++i) step();
  EXPECT_EQ(uBefore, FailingMemHooks::AllocCalls());
}

}  // namespace
}  // namespace vxtest
