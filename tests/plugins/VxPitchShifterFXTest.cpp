// The pitch shifter: line and tail lengths, the exact delay at a ratio of 1, the measured
// transposition, the channels it shifts, and the lines and ratios it keeps within bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EffectTestSupport.h"
#include "SpectralTestSupport.h"
#include "plugins/effects/common/VxDelayPitchShift.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFX.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFXParams.h"

namespace {

constexpr VxUInt16 kFrames = 1024;

std::vector<VxUInt8> Block(VxUInt32 inputType, float dryDb, float wetDb, float delayMs, bool lfe, bool syncDry, float cents) {
  std::vector<VxUInt8> b;
  auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const VxUInt8*)p, (const VxUInt8*)p + n); };
  const VxUInt32 zero = 0;
  const float one = 1.0f, thousand = 1000.0f;
  put(&inputType, 4);
  put(&dryDb, 4);
  put(&wetDb, 4);
  put(&delayMs, 4);
  b.push_back(lfe);
  b.push_back(syncDry);
  put(&cents, 4);
  put(&zero, 4);
  put(&one, 4);
  put(&thousand, 4);
  put(&one, 4);
  return b;
}

const CVxPitchShifterFX& Fx(fxtest::EffectInstance& in_fx) { return *static_cast<CVxPitchShifterFX*>(in_fx.fx); }

}  // namespace

TEST(VxPitchShifterFX, LineTailAndDryLengthsFromTheDelayTime) {
  struct Case {
    VxUInt32 rate;
    VxUInt32 L, tail, dry;
  } cases[] = {{48000, 2400, 2400, 1200}, {44100, 2208, 2205, 1100}};
  for (const Case& c : cases) {
    const auto block = Block(0, 0, 0, 50.0f, false, true, 0);
    fxtest::EffectInstance fx(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, block.data(), (VxUInt32)block.size(),
                              c.rate, VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    ASSERT_EQ(VX_Success, fx.initResult);
    EXPECT_EQ(c.L, Fx(fx).Info().PitchShifter.GetDelayLength()) << c.rate;
    EXPECT_EQ(c.tail, Fx(fx).Info().uTailLength) << c.rate;
    EXPECT_EQ(c.dry, Fx(fx).Info().DryDelay[0].GetDelayLength()) << c.rate;
  }
}

// A ratio of exactly 1: the line's output is the input delayed by L/2, sample for sample (to the
// rounding of the cross-fade's a1 + (a2 − a1) · 1).
TEST(VxDelayPitchShift, UnitRatioIsADelayOfHalfTheLine) {
  fxtest::TestAllocator alloc;
  VX::DSP::VxDelayPitchShift ps;
  ASSERT_EQ(VX_Success, ps.Init(&alloc, 50.0f, 1, 48000));
  ps.Reset();
  ps.SetPitchFactor(1.0f);
  const VxUInt32 H = ps.GetDelayLength() / 2;
  std::vector<float> in(8192), out(8192);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * (float)i) + 0.001f * (float)(i % 7);
  for (size_t off = 0; off < in.size(); off += 512) ps.ProcessChannel(in.data() + off, out.data() + off, 512, 0);
  double err = 0;
  for (size_t i = 0; i < in.size(); ++i) err = std::max(err, (double)std::fabs((i >= H ? in[i - H] : 0.0f) - out[i]));
  EXPECT_LT(err, 2e-7);
  ps.Term(&alloc);
}

// +1200 cents on 440 Hz comes out at 880 Hz with the default delay time. (Much shorter lines
// cross-fade their taps so often that the fade's sidebands dominate a pure tone's spectrum.)
TEST(VxPitchShifterFX, OctaveUpOnASineMeasuresAnOctaveUp) {
  for (float delayMs : {50.0f}) {
    const auto block = Block(0, -1000.0f, 0.0f, delayMs, false, false, 1200.0f);
    fxtest::EffectInstance fx(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, block.data(), (VxUInt32)block.size(),
                              48000, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    ASSERT_EQ(VX_Success, fx.initResult);
    EXPECT_FLOAT_EQ(-1.0f, Fx(fx).Info().PitchShifter.GetIncrement());
    std::vector<float> all;
    for (int b = 0; b < 20; ++b) {
      fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
      const auto tone = spectest::Sine(440.0, 48000, kFrames, 0.5, (size_t)b * kFrames);
      std::copy(tone.begin(), tone.end(), buf.Channel(0));
      fx.fx->Execute(&buf.buffer);
      all.insert(all.end(), buf.Channel(0), buf.Channel(0) + kFrames);
    }
    EXPECT_NEAR(880.0, spectest::PeakFrequency(all.data() + 4096, 16384, 48000, 700, 1100), 880.0 * 0.005) << delayMs;
  }
}

// Input type 2 on 5.1 shifts front left and right only; the others get the dry level (and the
// dry delay with the sync, LFE included).
TEST(VxPitchShifterFX, InputTypeTwoOnFivePointOneShiftsTheFrontPair) {
  const auto block = Block(2, -6.0f, 0.0f, 20.0f, false, true, 700.0f);
  const VxChannelConfig c51(6, fxtest::kSpeaker51);
  fxtest::EffectInstance fx(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, block.data(), (VxUInt32)block.size(), 48000, c51);
  ASSERT_EQ(VX_Success, fx.initResult);
  EXPECT_EQ(2u, Fx(fx).Info().configProcessed.uNumChannels);
  fxtest::OwnedBuffer buf(6, fxtest::kSpeaker51, kFrames);
  for (VxUInt32 c = 0; c < 6; ++c)
    for (VxUInt32 i = 0; i < kFrames; ++i) buf.Channel(c)[i] = 1.0f + (float)c;
  fx.fx->Execute(&buf.buffer);
  const float g = std::pow(10.0f, -6.0f * 0.05f);
  const VxUInt32 uDry = Fx(fx).Info().DryDelay[2].GetDelayLength();
  for (VxUInt32 c = 2; c < 6; ++c) {
    EXPECT_EQ(0.0f, buf.Channel(c)[uDry - 1]) << c;  // still the dry delay's silence
    EXPECT_NEAR((1.0f + c) * g, buf.Channel(c)[uDry], 1e-5) << c;
  }
}

// A buffer of fewer than 32 frames passes untouched; SetParam without a value is refused.
TEST(VxPitchShifterFX, ShortBufferAndNullValue) {
  const auto block = Block(0, -6.0f, 0.0f, 50.0f, false, false, 300.0f);
  fxtest::EffectInstance fx(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, block.data(), (VxUInt32)block.size(), 48000,
                            VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  ASSERT_EQ(VX_Success, fx.initResult);
  fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) buf.Channel(0)[i] = 0.5f;
  buf.buffer.uValidFrames = 16;
  fx.fx->Execute(&buf.buffer);
  for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ(0.5f, buf.Channel(0)[i]);
  auto* params = static_cast<CVxPitchShifterFXParams*>(fx.params);
  EXPECT_EQ(VX_InvalidParameter, params->SetParam(VX_PITCHSHIFTER_PITCH_ID, nullptr, 4));
  EXPECT_FALSE(params->HasChanged(VX_PITCHSHIFTER_PITCH_ID));
  const float cents = 3000.0f;
  EXPECT_EQ(VX_Success, params->SetParam(VX_PITCHSHIFTER_PITCH_ID, &cents, 4));
  EXPECT_FLOAT_EQ(4.0f, params->m_params.fPitchFactor);
}

// A delay time that gives no line (0 ms, negative, NaN) still gets the shortest line, which
// processes; without it the segment length is 0 and processing never advances.
TEST(VxDelayPitchShift, LinesAreNeverShorterThanTheMinimum) {
  for (float ms : {0.0f, -5.0f, NAN, 1.0f}) {
    fxtest::TestAllocator alloc;
    VX::DSP::VxDelayPitchShift ps;
    ASSERT_EQ(VX_Success, ps.Init(&alloc, ms, 1, 48000));
    ASSERT_EQ(VX::DSP::VxDelayPitchShift::kMinDelayLength, ps.GetDelayLength()) << ms;
    ps.Reset();
    ps.SetPitchFactor(1.5f);
    std::vector<float> in(1024, 0.25f), out(1024);
    ps.ProcessChannel(in.data(), out.data(), 1024, 0);
    for (float f : out) ASSERT_TRUE(std::isfinite(f));
    ps.Term(&alloc);
  }
}

// A ratio from any source (the block is not clamped) is held to [0.25, 4]. On a short line a far
// larger one would let one sample's drift pass the line's single wrap and read outside it.
TEST(VxPitchShifterFX, RatiosFromTheBlockAreClampedToTwoOctaves) {
  for (float delayMs : {5.0f, 50.0f}) {
    const auto block = Block(0, -1000.0f, 0.0f, delayMs, false, false, 12000.0f);  // a ratio of 1024
    fxtest::EffectInstance fx(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, block.data(), (VxUInt32)block.size(),
                              48000, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    ASSERT_EQ(VX_Success, fx.initResult);
    EXPECT_FLOAT_EQ(-3.0f, Fx(fx).Info().PitchShifter.GetIncrement());
    const float fL = (float)Fx(fx).Info().PitchShifter.GetDelayLength();
    std::vector<float> all;
    for (int b = 0; b < 12; ++b) {
      fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
      const auto tone = spectest::Sine(220.0, 48000, kFrames, 0.5, (size_t)b * kFrames);
      std::copy(tone.begin(), tone.end(), buf.Channel(0));
      fx.fx->Execute(&buf.buffer);
      const float D = Fx(fx).Info().PitchShifter.GetReadOffset(0);
      EXPECT_TRUE(D >= 0.0f && D < fL) << D;
      all.insert(all.end(), buf.Channel(0), buf.Channel(0) + kFrames);
    }
    for (float f : all) ASSERT_TRUE(std::isfinite(f));
  }
}

// The wet path's filter: a Butterworth low-pass at 500 Hz takes the shifted 880 Hz partial down
// by its response there, 1 / √(1 + Ω⁴) with Ω the bilinear-warped frequency ratio.
TEST(VxPitchShifterFX, WetFilterAppliesItsResponse) {
  auto render = [](VxUInt32 filterType) {
    auto block = Block(0, -1000.0f, 0.0f, 50.0f, false, false, 1200.0f);
    const float freq = 500.0f, gain = 0.0f, q = 0.7071f;
    std::memcpy(block.data() + 22, &filterType, 4);
    std::memcpy(block.data() + 26, &gain, 4);
    std::memcpy(block.data() + 30, &freq, 4);
    std::memcpy(block.data() + 34, &q, 4);
    fxtest::EffectInstance fx(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, block.data(), (VxUInt32)block.size(), 48000,
                              VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    std::vector<float> all;
    for (int b = 0; b < 20; ++b) {
      fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
      const auto tone = spectest::Sine(440.0, 48000, kFrames, 0.5, (size_t)b * kFrames);
      std::copy(tone.begin(), tone.end(), buf.Channel(0));
      fx.fx->Execute(&buf.buffer);
      all.insert(all.end(), buf.Channel(0), buf.Channel(0) + kFrames);
    }
    return spectest::PartialAmplitude(all.data() + 4096, 16384, 48000, 880.0);
  };
  const double plain = render(0), filtered = render(1 + 3);  // low-pass
  const double omega = std::tan(M_PI * 880.0 / 48000.0) / std::tan(M_PI * 500.0 / 48000.0);
  EXPECT_NEAR(spectest::Db(1.0 / std::sqrt(1.0 + std::pow(omega, 4))), spectest::Db(filtered / plain), 0.2);
}
