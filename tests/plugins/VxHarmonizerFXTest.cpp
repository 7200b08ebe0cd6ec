// The harmonizer through the plug-in contract: a voice's measured pitch and level, the dry path
// without voices, input type 6, the tail, short buffers, allocation failures and window sizes the
// vocoders refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EffectTestSupport.h"
#include "SpectralTestSupport.h"
#include "plugins/effects/harmonizer/VxHarmonizerFX.h"
#include "plugins/effects/harmonizer/VxHarmonizerFXParams.h"

namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;

struct VoiceBlock {
  bool enable = false;
  float cents = 0, gainDb = 0;
};

std::vector<VxUInt8> Block(VoiceBlock v1, VoiceBlock v2, VxUInt32 inputType, float dryDb, float wetDb, VxUInt32 window,
                           bool syncDry = false) {
  std::vector<VxUInt8> b;
  auto f32 = [&](float f) {
    VxUInt8 x[4];
    std::memcpy(x, &f, 4);
    b.insert(b.end(), x, x + 4);
  };
  auto u32 = [&](VxUInt32 u) {
    VxUInt8 x[4];
    std::memcpy(x, &u, 4);
    b.insert(b.end(), x, x + 4);
  };
  for (const VoiceBlock& v : {v1, v2}) {
    b.push_back(v.enable);
    f32(v.cents);
    f32(v.gainDb);
    u32(0);
    f32(0);
    f32(1000);
    f32(1);
  }
  u32(inputType);
  f32(dryDb);
  f32(wetDb);
  u32(window);
  b.push_back(0);
  b.push_back(syncDry);
  return b;
}

// Runs kBlocks buffers of a sine on the channels in in_toneMask (the others silent) and returns
// each channel's output.
std::vector<std::vector<float>> Render(fxtest::EffectInstance& fx, VxUInt32 in_uChannels, VxUInt32 in_uMask, VxUInt32 in_toneMask,
                                       double in_freq, int in_blocks) {
  std::vector<std::vector<float>> out(in_uChannels);
  for (int b = 0; b < in_blocks; ++b) {
    fxtest::OwnedBuffer buf(in_uChannels, in_uMask, kFrames);
    const std::vector<float> tone = spectest::Sine(in_freq, kRate, kFrames, 0.5, (size_t)b * kFrames);
    for (VxUInt32 c = 0; c < in_uChannels; ++c)
      if (in_toneMask & (1u << c)) std::copy(tone.begin(), tone.end(), buf.Channel(c));
    fx.fx->Execute(&buf.buffer);
    for (VxUInt32 c = 0; c < in_uChannels; ++c) out[c].insert(out[c].end(), buf.Channel(c), buf.Channel(c) + kFrames);
  }
  return out;
}

}  // namespace

// +1200 cents on a 440 Hz sine: an 880 Hz partial at the voice's gain once the vocoder's latency
// (N + N/4 frames) has passed.
TEST(VxHarmonizerFX, OctaveUpVoiceGivesThePartialAtTheVoiceGain) {
  const VxUInt32 N = 1024;
  const auto block = Block({true, 1200.0f, -6.0f}, {}, 0, -96.0f, 0.0f, N);
  fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, block.data(), (VxUInt32)block.size(), kRate,
                            VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  ASSERT_EQ(VX_Success, fx.initResult);
  const auto out = Render(fx, 1, VX_SPEAKER_FRONT_CENTER, 1, 440.0, 24);
  const size_t start = N + N / 4 + 4096, n = 16384;
  const float* y = out[0].data() + start;
  EXPECT_NEAR(880.0, spectest::PeakFrequency(y, n, kRate, 700, 1100), 880.0 * 0.005);
  const double level = spectest::PartialAmplitude(y, n, kRate, 880.0) / 0.5;
  EXPECT_NEAR(-6.0, spectest::Db(level), 0.5);
  EXPECT_LT(spectest::PartialAmplitude(y, n, kRate, 440.0), 0.01);  // the dry signal is at −96 dB
}

// Without a voice nothing is allocated for the wet path, the dry lines stay empty even with the
// dry sync, and the output is the undelayed input at the dry level.
TEST(VxHarmonizerFX, NoVoiceIsTheUndelayedDrySignal) {
  const auto block = Block({}, {}, 0, -6.0f, 0.0f, 1024, true);
  fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, block.data(), (VxUInt32)block.size(), kRate,
                            VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  ASSERT_EQ(VX_Success, fx.initResult);
  EXPECT_FALSE(fx.fx ? static_cast<CVxHarmonizerFX*>(fx.fx)->Info().bWetPathEnabled : true);
  EXPECT_FALSE(static_cast<CVxHarmonizerFX*>(fx.fx)->Info().PhaseVocoder[0].IsInitialized());
  fxtest::OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  const std::vector<float> tone = spectest::Sine(440.0, kRate, kFrames, 0.5);
  std::copy(tone.begin(), tone.end(), buf.Channel(0));
  std::copy(tone.begin(), tone.end(), buf.Channel(1));
  fx.fx->Execute(&buf.buffer);
  const float g = std::pow(10.0f, -6.0f * 0.05f);
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    ASSERT_NEAR(tone[i] * g, buf.Channel(0)[i], 1e-6) << i;
    ASSERT_NEAR(tone[i] * g, buf.Channel(1)[i], 1e-6) << i;
  }
}

// Input type 6 on stereo: only the left feeds the voice, and its wet signal goes to both sides.
TEST(VxHarmonizerFX, InputTypeSixAddsTheLeftWetToBothChannels) {
  const auto block = Block({true, 1200.0f, 0.0f}, {}, 6, -96.0f, 0.0f, 1024);
  fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, block.data(), (VxUInt32)block.size(), kRate,
                            VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  ASSERT_EQ(VX_Success, fx.initResult);
  EXPECT_EQ(1u, static_cast<CVxHarmonizerFX*>(fx.fx)->Info().configProcessed.uNumChannels);
  const auto out = Render(fx, 2, VX_SPEAKER_SETUP_STEREO, 1, 440.0, 16);  // a tone on the left only
  const size_t start = 6000, n = 8192;
  const double left = spectest::PartialAmplitude(out[0].data() + start, n, kRate, 880.0);
  const double right = spectest::PartialAmplitude(out[1].data() + start, n, kRate, 880.0);
  EXPECT_GT(left, 0.3);
  EXPECT_NEAR(left, right, left * 1e-3);
}

// After the input ends, full buffers keep coming for 12 windows before the end passes.
TEST(VxHarmonizerFX, TailLastsTwelveWindows) {
  const VxUInt32 N = 512;
  const auto block = Block({true, 700.0f, 0.0f}, {}, 0, 0.0f, 0.0f, N);
  fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, block.data(), (VxUInt32)block.size(), kRate,
                            VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  ASSERT_EQ(VX_Success, fx.initResult);
  Render(fx, 1, VX_SPEAKER_FRONT_CENTER, 1, 440.0, 2);
  VxUInt32 uTail = 0;
  for (int b = 0; b < 100; ++b) {
    fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
    buf.buffer.uValidFrames = 0;
    buf.buffer.eState = VX_NoMoreData;
    fx.fx->Execute(&buf.buffer);
    EXPECT_EQ(kFrames, buf.buffer.uValidFrames);
    uTail += buf.buffer.uValidFrames;
    if (buf.buffer.eState == VX_NoMoreData) break;  // the last buffer of the tail carries the end
  }
  EXPECT_EQ(12 * N, uTail);
}

TEST(VxHarmonizerFX, ShortBuffersAndFailedScratchPassUntouched) {
  const auto block = Block({true, 700.0f, 0.0f}, {}, 0, -6.0f, 0.0f, 1024);
  fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, block.data(), (VxUInt32)block.size(), kRate,
                            VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  ASSERT_EQ(VX_Success, fx.initResult);
  for (int failing : {0, 1}) {
    fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
    for (VxUInt32 i = 0; i < kFrames; ++i) buf.Channel(0)[i] = 0.25f;
    buf.buffer.uValidFrames = failing ? kFrames : 16;
    fx.alloc.FailAfter(failing ? 0 : -1);
    fx.fx->Execute(&buf.buffer);
    fx.alloc.FailAfter(-1);
    for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ(0.25f, buf.Channel(0)[i]) << failing;
  }
}

// A window size the vocoders refuse fails Init; set while running, the frame passes and the
// change is tried again on the next frame (and stays refused).
TEST(VxHarmonizerFX, RefusedWindowSizeFailsInitAndBypassesExecute) {
  const auto bad = Block({true, 700.0f, 0.0f}, {}, 0, 0.0f, 0.0f, 1023);
  fxtest::EffectInstance refused(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, bad.data(), (VxUInt32)bad.size(), kRate,
                                 VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  EXPECT_EQ(VX_InvalidParameter, refused.initResult);

  const auto good = Block({true, 700.0f, 0.0f}, {}, 0, -6.0f, 0.0f, 1024);
  fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, good.data(), (VxUInt32)good.size(), kRate,
                            VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  ASSERT_EQ(VX_Success, fx.initResult);
  const VxUInt32 uOdd = 1020;
  ASSERT_EQ(VX_Success, fx.params->SetParam(VX_HARMONIZER_WINDOWSIZE_ID, &uOdd, 4));
  for (int frame = 0; frame < 2; ++frame) {
    fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
    for (VxUInt32 i = 0; i < kFrames; ++i) buf.Channel(0)[i] = 0.25f;
    fx.fx->Execute(&buf.buffer);
    for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ(0.25f, buf.Channel(0)[i]) << frame;
    EXPECT_TRUE(static_cast<CVxHarmonizerFXParams*>(fx.params)->HasChanged(VX_HARMONIZER_WINDOWSIZE_ID));
  }
}

TEST(VxHarmonizerFXParams, SetParamConversionsAndIds) {
  CVxHarmonizerFXParams p;
  EXPECT_EQ(VX_InvalidParameter, p.SetParam(VX_HARMONIZER_DRYLEVEL_ID, nullptr, 4));
  const float cents = 1200.0f, db = 50.0f;
  EXPECT_EQ(VX_Success, p.SetParam(VX_HARMONIZER_VOICE2_PITCH_ID, &cents, 4));
  EXPECT_FLOAT_EQ(2.0f, p.m_params.voice[1].fPitchFactor);
  EXPECT_EQ(VX_Success, p.SetParam(VX_HARMONIZER_WETLEVEL_ID, &db, 4));
  EXPECT_NEAR(std::pow(10.0, 24 * 0.05), p.m_params.fWetLevel, 1e-4);  // clamped to 24 dB
  EXPECT_TRUE(p.HasChanged(VX_HARMONIZER_VOICE2_PITCH_ID));
  EXPECT_FALSE(p.HasChanged(VX_HARMONIZER_VOICE1_PITCH_ID));
  const VxHarmonizerFXParams before = p.m_params;
  EXPECT_EQ(VX_Success, p.SetParam(20, &db, 4));  // outside the parameters: nothing stored
  EXPECT_EQ(0, std::memcmp(&before, &p.m_params, sizeof before));
}

// A voice's filter: a Butterworth low-pass at 500 Hz takes the voice's 880 Hz partial down by
// its response there, 1 / √(1 + Ω⁴) with Ω the bilinear-warped frequency ratio.
TEST(VxHarmonizerFX, VoiceFilterAppliesItsResponse) {
  auto render = [](VxUInt32 filterType) {
    auto block = Block({true, 1200.0f, 0.0f}, {}, 0, -96.0f, 0.0f, 1024);
    const float gain = 0.0f, freq = 500.0f, q = 0.7071f;
    std::memcpy(block.data() + 9, &filterType, 4);
    std::memcpy(block.data() + 13, &gain, 4);
    std::memcpy(block.data() + 17, &freq, 4);
    std::memcpy(block.data() + 21, &q, 4);
    fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, block.data(), (VxUInt32)block.size(), kRate,
                              VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    const auto out = Render(fx, 1, VX_SPEAKER_FRONT_CENTER, 1, 440.0, 24);
    return spectest::PartialAmplitude(out[0].data() + 6000, 16384, kRate, 880.0);
  };
  const double plain = render(0), filtered = render(1 + 3);  // low-pass
  const double omega = std::tan(M_PI * 880.0 / kRate) / std::tan(M_PI * 500.0 / kRate);
  EXPECT_NEAR(spectest::Db(1.0 / std::sqrt(1.0 + std::pow(omega, 4))), spectest::Db(filtered / plain), 0.2);
}
