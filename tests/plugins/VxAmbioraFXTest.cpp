// The room reverb through the plug-in contract: the units its defaults build, diffusion, the path
// each layout takes and what the paths mix, the measured decay of its late reverb, parameter
// handling, and what bad parameters and failed allocations leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "EffectTestSupport.h"
#include "ReverbTestSupport.h"
#include "plugins/effects/roomverb/VxAmbioraFX.h"
#include "plugins/effects/roomverb/VxAmbioraFXParams.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

using Path = CVxAmbioraFX::Path;
constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
constexpr VxUInt32 kSpeaker71 = kSpeaker51 | VX_SPEAKER_BACK_LEFT | VX_SPEAKER_BACK_RIGHT;

// An allocator that counts the allocations made while it is watched.
class CountingAllocator : public TestAllocator {
 public:
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char* in_f, VxUInt32 in_l) override {
    ++calls;
    return TestAllocator::Malign(in_uSize, in_uAlign, in_f, in_l);
  }
  int calls = 0;
};

// The effect created as the host does, its parameters adjusted by in_setup before Init (which
// runs at once unless in_bInit is false).
struct RoomInstance {
  RoomInstance(VxUInt32 in_rate, VxChannelConfig in_config, void (*in_setup)(VxAmbioraFXParams&), bool in_bInit = true) {
    params = CreateVxAmbioraFXParams(&alloc);
    params->Init(&alloc, nullptr, 0);
    if (in_setup) in_setup(static_cast<CVxAmbioraFXParams*>(params)->m_params);
    fx = static_cast<VX::IVxInPlaceEffect*>(CreateVxAmbioraFX(&alloc));
    format.uSampleRate = in_rate;
    format.channelConfig = in_config;
    if (in_bInit) Init();
  }
  VXRESULT Init() {
    initResult = fx->Init(&alloc, nullptr, params, format);
    if (initResult == VX_Success) fx->Reset();
    return initResult;
  }
  ~RoomInstance() {
    alloc.FailAfter(-1);
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  CountingAllocator alloc;
  VX::IVxPluginParam* params = nullptr;
  VX::IVxInPlaceEffect* fx = nullptr;
  VxAudioFormat format;
  VXRESULT initResult = VX_Fail;
};

struct Room {
  explicit Room(VxChannelConfig in_config, void (*in_setup)(VxAmbioraFXParams&) = nullptr, VxUInt32 in_rate = kRate)
      : config(in_config), fx(in_rate, in_config, in_setup) {}
  CVxAmbioraFX* Fx() { return static_cast<CVxAmbioraFX*>(fx.fx); }
  VxAmbioraFXParams& P() { return static_cast<CVxAmbioraFXParams*>(fx.params)->m_params; }
  // Runs the channels' signals (one vector per channel) through in buffers of kFrames.
  std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& in_signal) {
    return RunChannels(fx.fx, config, in_signal, kFrames, kFrames);
  }
  VxChannelConfig config;
  RoomInstance fx;
};

std::vector<float> Impulse(size_t in_n) {
  std::vector<float> v(in_n, 0.0f);
  v[0] = 1.0f;
  return v;
}

TEST(AmbioraFX, DefaultUnitsAtFortyEightKilohertz) {
  Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  ASSERT_EQ(VX_Success, room.fx.initResult);
  const CVxAmbioraFX::ReverbState& s = room.Fx()->State();
  ASSERT_EQ(8u, s.uNumReverbUnits);
  std::set<VxUInt32> distinct;
  for (VxUInt32 i = 0; i < 32; ++i) {
    const VxUInt32 L = s.uLineLengths[i];
    distinct.insert(L);
    EXPECT_GE(L, 1627u);
    EXPECT_LE(L, 2437u);
    for (VxUInt32 d = 2; d * d <= L; ++d) ASSERT_NE(0u, L % d) << L << " is not prime";
  }
  EXPECT_EQ(32u, distinct.size());
  EXPECT_EQ(1627u, s.uLineLengths[0]);
  EXPECT_EQ(2437u, s.uLineLengths[31]);
  for (VxUInt32 u = 0; u < 8; ++u) {
    const DSP::FDN4& f = s.pUnits[u].fdn;
    for (int l = 0; l < 3; ++l) EXPECT_LT(f.lines[l].uDelayLineLength, f.lines[3].uDelayLineLength);
    EXPECT_EQ(s.uLineLengths[u], f.lines[0].uDelayLineLength);
    EXPECT_EQ(s.uLineLengths[24 + u], f.lines[3].uDelayLineLength);
    EXPECT_GE(s.uStaggers[u], 3u);
    EXPECT_LE(s.uStaggers[u], 4u);
    EXPECT_EQ(4u, s.pUnits[u].stagger.uDelayLineLength);
  }
  const VxUInt32 allpass[4] = {211, 313, 499, 733};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(allpass[k], s.diffusers[k].uDelayLineLength);
  EXPECT_NEAR(1.0 / std::sqrt(8.0), s.fUnitMixGain, 1e-7);
  EXPECT_EQ(58800u, s.uTailLength);  // (25 ms + 1.2 s) at 48 kHz
}

TEST(AmbioraFX, DiffusionFillsTheChainFromItsEnd) {
  struct Case {
    float pct;
    float g[4];
  } cases[] = {{100, {0.61803f, 0.61803f, 0.61803f, 0.61803f}},
               {50, {0, 0, 0.61803f, 0.61803f}},
               {25, {0, 0, 0, 0.61803f}},
               {0, {0, 0, 0, 0}}};
  Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  for (const Case& c : cases) {
    room.fx.params->SetParam(VX_AMBIORAFXPARAM_DIFFUSION_ID, &c.pct, 4);
    room.Run({std::vector<float>(kFrames), std::vector<float>(kFrames)});
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c.g[k], room.Fx()->State().diffusers[k].fG, 2e-5) << c.pct << " " << k;
  }
}

TEST(AmbioraFX, PathsByLayout) {
  VxChannelConfig foa, hoa, anon;
  foa.SetAmbisonic(4);
  hoa.SetAmbisonic(9);
  anon.SetAnonymous(2);
  struct Case {
    VxChannelConfig config;
    Path path;
  } cases[] = {
      {VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER), Path::Spread1},
      {VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), Path::Spread1},
      {VxChannelConfig(1, VX_SPEAKER_LOW_FREQUENCY), Path::Spread1},
      {VxChannelConfig(3, 0x7), Path::Spread2},
      {VxChannelConfig(4, 0x603), Path::Spread2},
      {VxChannelConfig(5, 0x607), Path::Spread3},
      {VxChannelConfig(6, kSpeaker51), Path::Spread3},
      {VxChannelConfig(8, kSpeaker71), Path::Spread4},
      {VxChannelConfig(7, kSpeaker71 & ~VX_SPEAKER_LOW_FREQUENCY), Path::Spread4},
      {VxChannelConfig(4, 0x33), Path::None},
      {foa, Path::Ambisonics1stOrder},
      {hoa, Path::HOA},
      {anon, Path::None},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, CVxAmbioraFX::ChoosePath(c.config)) << c.config.uChannelMask;
}

// The wet part of every channel (output minus the dry gain times the input).
std::vector<std::vector<double>> Wet(const std::vector<std::vector<float>>& in_in,
                                     const std::vector<std::vector<float>>& in_out, double in_dry) {
  std::vector<std::vector<double>> w(in_out.size());
  for (size_t c = 0; c < in_out.size(); ++c)
    for (size_t i = 0; i < in_out[c].size(); ++i) w[c].push_back(in_out[c][i] - in_dry * (i < in_in[c].size() ? in_in[c][i] : 0.0f));
  return w;
}

TEST(AmbioraFX, MonoGetsTheStereoMixAtZeroWidth) {
  // At 0 degrees direct = cross = 0.707106, so each stereo channel's wet signal is the mono
  // centre's: 0.707106 × (A0 + A1) + 0.707106 × (EL + ER). The stereo input's mixdown equals
  // the mono input when each side carries it over √2.
  const float width = 0.0f;
  auto setup = [](VxAmbioraFXParams& p) {
    p.rtpc.fWidthDeg = 0.0f;
    p.rtpc.fEarlyGain = 0.3f;
  };
  Room mono(VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER), setup);
  Room stereo(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), setup);
  (void)width;
  std::vector<float> x(8 * kFrames);
  for (size_t i = 0; i < x.size(); ++i) x[i] = i < 2000 ? (float)std::sin(0.01 * i * i) : 0.0f;
  std::vector<float> half(x.size());
  for (size_t i = 0; i < x.size(); ++i) half[i] = x[i] / std::sqrt(2.0f);
  const auto m = Wet({x}, mono.Run({x}), 1.0);
  const auto s = Wet({half, half}, stereo.Run({half, half}), 1.0);
  double peak = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    peak = std::max(peak, std::fabs(m[0][i]));
    ASSERT_NEAR(m[0][i], s[0][i], 1e-5) << i;
    ASSERT_NEAR(m[0][i], s[1][i], 1e-5) << i;
  }
  EXPECT_GT(peak, 0.01);  // there is a wet signal to compare
}

TEST(AmbioraFX, ThreePointZeroMixesFrontAndRearAtUnitGainAndKeepsTheParameters) {
  const float minus6 = -6.0f;
  Room a(VxChannelConfig(3, 0x7));
  Room b(VxChannelConfig(3, 0x7));
  b.fx.params->SetParam(VX_AMBIORAFXPARAM_FRONTGAIN_ID, &minus6, 4);
  b.fx.params->SetParam(VX_AMBIORAFXPARAM_REARGAIN_ID, &minus6, 4);
  std::vector<float> x(6 * kFrames, 0.0f);
  x[0] = 1.0f;
  const auto ra = a.Run({x, x, x});
  const auto rb = b.Run({x, x, x});
  for (VxUInt32 c = 0; c < 3; ++c)
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(ra[c][i], rb[c][i]) << c << " " << i;
  // The game's front and rear gains stay what they were set to.
  EXPECT_NEAR(0.501187f, b.P().rtpc.fFrontGain, 1e-5);
  EXPECT_NEAR(0.501187f, b.P().rtpc.fRearGain, 1e-5);
}

TEST(AmbioraFX, FiveOneFrontGainScalesOnlyTheFrontPair) {
  const float minus6 = -6.0f;
  Room a(VxChannelConfig(6, kSpeaker51));
  Room b(VxChannelConfig(6, kSpeaker51));
  b.fx.params->SetParam(VX_AMBIORAFXPARAM_FRONTGAIN_ID, &minus6, 4);
  std::vector<float> x(4 * kFrames, 0.0f), zero(x.size(), 0.0f);
  x[0] = 1.0f;
  const auto wa = Wet({x, x, x, zero, zero, zero}, a.Run({x, x, x, zero, zero, zero}), 1.0);
  const auto wb = Wet({x, x, x, zero, zero, zero}, b.Run({x, x, x, zero, zero, zero}), 1.0);
  // Past the first block (where the gain ramps), the fronts are at half and the rest equal.
  for (size_t i = 256; i < x.size(); ++i) {
    for (int c : {0, 1}) ASSERT_NEAR(0.501187 * wa[c][i], wb[c][i], 1e-6) << c << " " << i;
    for (int c : {2, 3, 4, 5}) ASSERT_NEAR(wa[c][i], wb[c][i], 1e-6) << c << " " << i;
  }
}

TEST(AmbioraFX, AmbisonicsAppliesTheDryGainOnceToEveryChannel) {
  // With no input the wet path is silent: every channel must come out as the dry gain × itself.
  VxChannelConfig hoa;
  hoa.SetAmbisonic(16);
  Room room(hoa, [](VxAmbioraFXParams& p) {
    p.rtpc.fDryGain = 0.5f;
    p.stat.fInCenterGain = 1.0f;
  });
  std::vector<std::vector<float>> in(16, std::vector<float>(kFrames, 0.0f));
  for (VxUInt32 c = 1; c < 16; ++c)
    for (VxUInt32 i = 0; i < kFrames; ++i) in[c][i] = (float)(c + 1) * 0.01f;  // W stays silent
  const auto out = room.Run(in);
  for (VxUInt32 c = 0; c < 16; ++c)
    for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_FLOAT_EQ(0.5f * in[c][i], out[c][i]) << c << " " << i;
}

TEST(AmbioraFX, LfeOnlyOutputRunsWithoutEarlyReflections) {
  Room room(VxChannelConfig(1, VX_SPEAKER_LOW_FREQUENCY));
  ASSERT_EQ(VX_Success, room.fx.initResult);
  EXPECT_EQ(0u, room.Fx()->State().uNumERSignals);
  EXPECT_EQ(nullptr, room.Fx()->State().pERUnit);
  Room stereo(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  EXPECT_EQ(2u, stereo.Fx()->State().uNumERSignals);
}

TEST(AmbioraFX, LateDecayMeasuredInTheFiveHundredHertzOctave) {
  // No early reflections, no dry signal: the impulse response is the late reverb alone.
  Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), [](VxAmbioraFXParams& p) {
    p.stat.bEarlyOn = false;
    p.rtpc.fDryGain = 0.0f;
    p.rtpc.fDecaySec = 1.2f;
  });
  const auto out = room.Run({Impulse(2 * kRate), Impulse(2 * kRate)});
  for (int c = 0; c < 2; ++c) {
    const double t20 = T20(OctaveBand(out[c], 500.0, kRate), kRate);
    EXPECT_NEAR(1.2, t20, 0.15 * 1.2) << "channel " << c;
  }
}

TEST(AmbioraFX, LateGainRampsAcrossTheFirstBlockThenHolds) {
  // Late gain −20 → 0 dB at the fourth buffer (the late signal starts near frame 3000), no early
  // reflections, no dry signal: against a run at 0 dB throughout (same network, same
  // accumulators), the level moves linearly over the first 256 frames of that buffer and is 1
  // afterwards.
  auto setup = [](VxAmbioraFXParams& p) {
    p.stat.bEarlyOn = false;
    p.rtpc.fDryGain = 0.0f;
  };
  Room ramped(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), setup);
  Room full(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), setup);
  const float zeroDb = 0.0f;
  full.fx.params->SetParam(VX_AMBIORAFXPARAM_LATEGAIN_ID, &zeroDb, 4);
  std::vector<float> x(3 * kFrames, 0.0f);
  x[0] = 1.0f;
  ramped.Run({x, x});  // three buffers at −20 dB
  full.Run({x, x});
  ramped.fx.params->SetParam(VX_AMBIORAFXPARAM_LATEGAIN_ID, &zeroDb, 4);
  const std::vector<float> silence(kFrames, 0.0f);
  const auto b = ramped.Run({silence, silence});
  const auto ref = full.Run({silence, silence});
  const double g0 = std::pow(10.0, -1.15), g1 = std::pow(10.0, -0.15);
  int checked = 0;
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    if (std::fabs(ref[0][i]) < 1e-4) continue;
    const double expected = i < 256 ? (g0 + i * (g1 - g0) / 256) / g1 : 1.0;
    EXPECT_NEAR(expected, b[0][i] / ref[0][i], 1e-3) << i;
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

TEST(AmbioraFX, PatternIndexesPastTheTableTakeTheDefault) {
  std::vector<float> x(3 * kFrames, 0.0f);
  x[0] = 1.0f;
  Room reference(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  const auto ref = reference.Run({x, x});
  for (VxUInt32 index : {31u, 32u, 1000u}) {
    VxUInt32 idx = index;
    Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), nullptr);
    ASSERT_EQ(VX_Success, room.fx.initResult);
    room.fx.params->SetParam(VX_AMBIORAFXPARAM_EARLYPATTERN_ID, &idx, 4);
    // Rebuilt from index 23 (the default) again: the same output as the untouched reverb.
    const auto out = room.Run({x, x});
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(ref[0][i], out[0][i]) << index << " " << i;
    EXPECT_NE(nullptr, room.Fx()->State().pERUnit);
  }
  // And at Init.
  Room late(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), [](VxAmbioraFXParams& p) { p.stat.uEarlyPatternIndex = 31; });
  EXPECT_EQ(VX_Success, late.fx.initResult);
}

TEST(AmbioraFX, UnitCountsAreMadeEvenAndAtMostSixteen) {
  struct Case {
    VxUInt32 requested, built;
  } cases[] = {{0, 0}, {1, 2}, {3, 4}, {8, 8}, {15, 16}, {16, 16}, {17, 16}, {40, 16}, {0xFFFFFFFFu, 16}};
  for (const Case& c : cases) {
    const VxUInt32 n = c.requested;
    Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    room.fx.params->SetParam(VX_AMBIORAFXPARAM_UNITCOUNT_ID, &n, 4);
    std::vector<float> x(2 * kFrames, 0.0f);
    x[0] = 1.0f;
    const auto out = room.Run({x, x});
    EXPECT_EQ(c.built, room.Fx()->State().uNumReverbUnits) << c.requested;
    for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
  }
  Room big(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), [](VxAmbioraFXParams& p) { p.stat.uUnitCount = 33; });
  EXPECT_EQ(VX_Success, big.fx.initResult);
  EXPECT_EQ(16u, big.Fx()->State().uNumReverbUnits);
}

TEST(AmbioraFX, BadDecayTimesNeverPoisonTheBuffer) {
  const float nan = std::nanf("");
  for (float decay : {0.0f, -3.0f, nan}) {
    Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    room.fx.params->SetParam(VX_AMBIORAFXPARAM_DECAY_ID, &decay, 4);
    std::vector<float> x(4 * kFrames, 0.0f);
    for (size_t i = 0; i < 500; ++i) x[i] = (float)std::sin(0.1 * i);
    const auto out = room.Run({x, x});
    for (const auto& ch : out)
      for (float v : ch) ASSERT_TRUE(std::isfinite(v)) << decay;
  }
}

TEST(AmbioraFX, SetParamGroupsAndUnknownIds) {
  Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  VxAmbioraFXParams& p = room.P();
  const VxAmbioraFXParams before = p;
  const float v = 3.0f;
  EXPECT_EQ(VX_Success, room.fx.params->SetParam(5, &v, 4));
  EXPECT_EQ(VX_Success, room.fx.params->SetParam(-4, &v, 4));
  EXPECT_EQ(VX_Success, room.fx.params->SetParam(111, &v, 4));
  EXPECT_EQ(0, std::memcmp(&before.rtpc, &p.rtpc, sizeof p.rtpc));
  EXPECT_FALSE(p.bRtpcChanged);
  EXPECT_FALSE(p.bStaticChanged);
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, room.fx.params->SetParam(VX_AMBIORAFXPARAM_DECAY_ID, nullptr, 4));
    EXPECT_TRUE(rec.Saw("in_pValue != NULL"));
  }
  // Tuning sets no flag; RTPC and static IDs set theirs; clamps apply.
  EXPECT_EQ(VX_Success, room.fx.params->SetParam(108, &v, 4));
  EXPECT_EQ(3.0f, p.tuning.fDcCutoffHz);
  EXPECT_FALSE(p.bRtpcChanged || p.bStaticChanged);
  const float wide = 400.0f, loud = 10.0f;
  room.fx.params->SetParam(VX_AMBIORAFXPARAM_WIDTH_ID, &wide, 4);
  EXPECT_EQ(180.0f, p.rtpc.fWidthDeg);
  EXPECT_TRUE(p.bRtpcChanged);
  room.fx.params->SetParam(VX_AMBIORAFXPARAM_LATEGAIN_ID, &loud, 4);
  EXPECT_NEAR(std::pow(10.0, -0.15), p.rtpc.fLateGain, 1e-6);
  const VxUInt8 on = 1;
  room.fx.params->SetParam(VX_AMBIORAFXPARAM_TONEON_ID, &on, 1);
  EXPECT_TRUE(p.stat.bToneOn);
  EXPECT_TRUE(p.bStaticChanged);
}

TEST(AmbioraFX, BlockLayout) {
  std::vector<VxUInt8> block(VX_AMBIORAFX_BLOCK_SIZE, 0);
  auto f32 = [&](size_t at, float v) { std::memcpy(&block[at], &v, 4); };
  auto u32 = [&](size_t at, VxUInt32 v) { std::memcpy(&block[at], &v, 4); };
  f32(0, 2.5f);     // decay
  f32(4, 1.5f);     // HF ratio
  f32(60, -6.0f);   // centre gain
  f32(76, 0.0f);    // late gain
  block[80] = 0;    // early off
  u32(81, 9);       // Cathedral
  f32(85, 10.0f);   // late delay
  u32(105, 4);      // units
  block[109] = 1;   // tone on
  u32(118, 2);      // tone 2 slot
  f32(138, -12.0f); // input LFE
  f32(142 + 4 * 8, 30.0f);  // DC cutoff
  f32(142 + 4 * 10, 25.0f);  // stagger jitter
  CVxAmbioraFXParams params;
  ASSERT_EQ(VX_Success, params.Init(nullptr, block.data(), (VxUInt32)block.size()));
  const VxAmbioraFXParams& p = params.m_params;
  EXPECT_EQ(2.5f, p.rtpc.fDecaySec);
  EXPECT_EQ(1.5f, p.rtpc.fHighFreqDecayRatio);
  EXPECT_NEAR(0.501187f, p.rtpc.fCenterGain, 1e-5);
  EXPECT_NEAR(std::pow(10.0, -0.15), p.rtpc.fLateGain, 1e-6);
  EXPECT_FALSE(p.stat.bEarlyOn);
  EXPECT_EQ(9u, p.stat.uEarlyPatternIndex);
  EXPECT_EQ(10.0f, p.stat.fLateDelayMs);
  EXPECT_EQ(4u, p.stat.uUnitCount);
  EXPECT_TRUE(p.stat.bToneOn);
  EXPECT_EQ(2u, p.stat.eToneSlot[1]);
  EXPECT_NEAR(0.251189f, p.stat.fInLfeGain, 1e-5);
  EXPECT_EQ(30.0f, p.tuning.fDcCutoffHz);
  EXPECT_EQ(25.0f, p.tuning.fUnitStaggerJitterPct);
  EXPECT_TRUE(p.bRtpcChanged && p.bStaticChanged);
}

TEST(AmbioraFX, TheBankWritersBlockReadsBack) {
  const std::vector<VxUInt8> block = vxbank::BuiltInEffectBlock(
      "roomverb", {{"earlyPattern", 9}, {"unitCount", 4}, {"lateGain", 0}, {"unitStaggerJitter", 25}, {"tone2Slot", 1}});
  ASSERT_EQ(VX_AMBIORAFX_BLOCK_SIZE, block.size());
  EXPECT_EQ((118u << 16) + 3u, vxbank::BuiltInEffectPluginID("roomverb"));
  CVxAmbioraFXParams params;
  ASSERT_EQ(VX_Success, params.Init(nullptr, block.data(), (VxUInt32)block.size()));
  const VxAmbioraFXParams& p = params.m_params;
  const VxAmbioraFXParams d;
  EXPECT_EQ(9u, p.stat.uEarlyPatternIndex);
  EXPECT_EQ(4u, p.stat.uUnitCount);
  EXPECT_EQ(1u, p.stat.eToneSlot[1]);
  EXPECT_NEAR(std::pow(10.0, -0.15), p.rtpc.fLateGain, 1e-6);
  EXPECT_EQ(25.0f, p.tuning.fUnitStaggerJitterPct);
  // Every other field at its default.
  EXPECT_EQ(d.rtpc.fDecaySec, p.rtpc.fDecaySec);
  EXPECT_NEAR(d.rtpc.fEarlyGain, p.rtpc.fEarlyGain, 1e-6);
  EXPECT_NEAR(d.rtpc.fLfeGain, p.rtpc.fLfeGain, 1e-9);
  EXPECT_EQ(d.stat.fEarlyRearDelayMs, p.stat.fEarlyRearDelayMs);
  EXPECT_EQ(d.tuning.fDcCutoffHz, p.tuning.fDcCutoffHz);
  EXPECT_EQ(29u, vxbank::BuiltInEffectBlock("matrixreverb", {}).size());
}

TEST(AmbioraFX, ToneControlOnTheWetInputShapesTheReverb) {
  // A −24 dB low shelf at 2 kHz on the wet input: the late reverb's 250 Hz octave falls by about
  // 24 dB against the untouched reverb, its 8 kHz octave hardly moves.
  auto energy = [](const std::vector<float>& in_x, double in_f) {
    const std::vector<double> b = OctaveBand(in_x, in_f, kRate);
    double e = 0;
    for (double v : b) e += v * v;
    return e;
  };
  auto run = [](bool in_bTone) {
    Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO), [](VxAmbioraFXParams& p) {
      p.stat.bEarlyOn = false;
      p.rtpc.fDryGain = 0.0f;
    });
    if (in_bTone) {
      VX::IVxPluginParam* p = room.fx.params;
      const VxUInt8 on = 1;
      const VxUInt32 slot = 3, off = 0, type = 0;
      const float gain = -24.0f, freq = 2000.0f;
      p->SetParam(VX_AMBIORAFXPARAM_TONEON_ID, &on, 1);
      p->SetParam(21, &slot, 4);
      p->SetParam(22, &type, 4);
      p->SetParam(23, &gain, 4);
      p->SetParam(24, &freq, 4);
      p->SetParam(26, &off, 4);
      p->SetParam(31, &off, 4);
    }
    return room.Run({Impulse(kRate), Impulse(kRate)})[0];
  };
  const std::vector<float> plain = run(false), shaped = run(true);
  EXPECT_NEAR(-24.0, 10 * std::log10(energy(shaped, 250) / energy(plain, 250)), 2.0);
  EXPECT_NEAR(0.0, 10 * std::log10(energy(shaped, 8000) / energy(plain, 8000)), 1.0);
}

TEST(AmbioraFX, AllocationFailuresAtInitAndInAStaticUpdate) {
  // Every allocation of Init failing in turn: VX_InsufficientMemory, and Term frees the rest.
  int total = 0;
  {
    RoomInstance room(kRate, VxChannelConfig(6, kSpeaker51), nullptr, false);
    room.alloc.calls = 0;
    ASSERT_EQ(VX_Success, room.Init());
    total = room.alloc.calls;
  }
  ASSERT_GT(total, 10);
  for (int k = 0; k < total; ++k) {
    RoomInstance room(kRate, VxChannelConfig(6, kSpeaker51), nullptr, false);
    room.alloc.FailAfter(k);
    EXPECT_EQ(VX_InsufficientMemory, room.Init()) << k;
  }  // each allocator checks that nothing is left live

  // A static update that cannot allocate: the frame passes as it came, the flag stays, and the
  // next frame retries and succeeds.
  Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  const VxUInt32 units = 4;
  const float minus6 = -6.0f;
  room.fx.params->SetParam(VX_AMBIORAFXPARAM_UNITCOUNT_ID, &units, 4);
  room.fx.params->SetParam(VX_AMBIORAFXPARAM_DRYGAIN_ID, &minus6, 4);
  OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) buf.Channel(0)[i] = buf.Channel(1)[i] = 0.25f;
  const std::vector<float> before = buf.Samples();
  room.fx.alloc.FailAfter(0);
  room.fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(before, buf.Samples());
  EXPECT_TRUE(room.P().bStaticChanged);
  room.fx.alloc.FailAfter(-1);
  room.fx.fx->Execute(&buf.buffer);
  EXPECT_FALSE(room.P().bStaticChanged);
  EXPECT_EQ(4u, room.Fx()->State().uNumReverbUnits);
  // Processed now: the dry gain ramps from 0 dB to −6 dB over the first 256-frame block (the wet
  // signal starts only after the 25 ms pre-delay).
  EXPECT_NEAR(0.25 * 0.501187, buf.Channel(0)[kFrames - 1], 1e-6);
}

TEST(AmbioraFX, ExecuteAllocatesOnlyItsScratch) {
  Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  const int live = room.fx.alloc.Live();
  room.fx.alloc.calls = 0;
  for (int f = 0; f < 10; ++f) room.fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(10, room.fx.alloc.calls);  // one scratch area a call
  EXPECT_EQ(live, room.fx.alloc.Live());
}

TEST(AmbioraFX, PluginInfo) {
  Room room(VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  VxPluginInfo info;
  EXPECT_EQ(VX_Success, room.fx.fx->GetPluginInfo(info));
  EXPECT_EQ(VxPluginTypeEffect, info.eType);
  EXPECT_TRUE(info.bIsInPlace);
  EXPECT_FALSE(info.bAcceptsObjectConfig);
  EXPECT_EQ(VX_DataReady, room.fx.fx->TimeSkip(512));
}

}  // namespace
}  // namespace fxtest
