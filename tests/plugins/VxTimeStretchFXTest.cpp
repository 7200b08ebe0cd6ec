// The time stretch driven as the host's out-of-place node drives it: measured durations and
// frequencies with both vocoders, the clamp of an empty block's stretch, TimeSkip, the neutral
// frames that start the pass-through, and window sizes the vocoders refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "SpectralTestSupport.h"
#include "plugins/effects/timestretch/VxTimeStretchFX.h"
#include "plugins/effects/timestretch/VxTimeStretchFXParams.h"

namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;

struct Stretch {
  Stretch(const VxTimeStretchFXParams& in_p, VxUInt32 in_uChannels = 1)
      : channels(in_uChannels),
        outOwned(new fxtest::OwnedBuffer(in_uChannels, in_uChannels == 2 ? VX_SPEAKER_SETUP_STEREO : VX_SPEAKER_FRONT_CENTER, kFrames)),
        out(*outOwned),
        inOwned(new fxtest::OwnedBuffer(in_uChannels, in_uChannels == 2 ? VX_SPEAKER_SETUP_STEREO : VX_SPEAKER_FRONT_CENTER, kFrames)) {
    inOwned->buffer.uValidFrames = 0;
    params = static_cast<CVxTimeStretchFXParams*>(CreateVxTimeStretchFXParams(&alloc));
    params->Init(&alloc, nullptr, 0);
    params->m_params = in_p;
    fx = static_cast<CVxTimeStretchFX*>(CreateVxTimeStretchFX(&alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(in_uChannels, in_uChannels == 2 ? VX_SPEAKER_SETUP_STEREO : VX_SPEAKER_FRONT_CENTER);
    initResult = fx->Init(&alloc, nullptr, params, format);
    if (initResult == VX_Success) fx->Reset();
  }
  ~Stretch() {
    fx->Term(&alloc);
    params->Term(&alloc);
  }

  // Pulls in_uOutFrames of output from in_src (the same signal on every channel) as the node
  // does: an input block stays until the effect has consumed it. The input frames consumed.
  size_t Run(const std::vector<float>& in_src, size_t in_uOutFrames, std::vector<float>& out_rendered, int in_maxCalls = 100000) {
    fxtest::OwnedBuffer& in = *inOwned;
    size_t consumed = 0;
    for (int call = 0; call < in_maxCalls && out_rendered.size() < in_uOutFrames; ++call) {
      if (in.buffer.uValidFrames == 0) {
        if (pos + kFrames > in_src.size()) break;
        for (VxUInt32 c = 0; c < channels; ++c) std::copy(in_src.begin() + pos, in_src.begin() + pos + kFrames, in.Channel(c));
        pos += kFrames;
        in.buffer.uValidFrames = kFrames;
        offset = 0;
      }
      in.buffer.eState = VX_DataReady;
      if (out.buffer.eState != VX_DataNeeded) out.buffer.uValidFrames = 0;
      const VxUInt32 before = in.buffer.uValidFrames;
      const VxUInt32 outBefore = out.buffer.uValidFrames;
      fx->Execute(&in.buffer, offset, &out.buffer);
      consumed += before - in.buffer.uValidFrames;
      offset += before - in.buffer.uValidFrames;
      out_rendered.insert(out_rendered.end(), out.Channel(0) + outBefore, out.Channel(0) + out.buffer.uValidFrames);
      if (channels == 2) right.insert(right.end(), out.Channel(1) + outBefore, out.Channel(1) + out.buffer.uValidFrames);
    }
    return consumed;
  }

  VxUInt32 channels;
  fxtest::TestAllocator alloc;
  CVxTimeStretchFXParams* params = nullptr;
  CVxTimeStretchFX* fx = nullptr;
  VXRESULT initResult = VX_Fail;
  size_t pos = 0;
  std::unique_ptr<fxtest::OwnedBuffer> outOwned;
  fxtest::OwnedBuffer& out;
  std::unique_ptr<fxtest::OwnedBuffer> inOwned;  // kept across runs, so that the input stays continuous
  VxUInt32 offset = 0;
  std::vector<float> right;
};

VxTimeStretchFXParams Params(float stretch, float cents, bool gradient, VxUInt32 window = 2048) {
  VxTimeStretchFXParams p;
  p.uWindowSize = window;
  p.fTimeStretchPct = stretch;
  p.fPitchCents = cents;
  p.bPhaseGradient = gradient;
  return p;
}

}  // namespace

// Output frames per input frame consumed follow the stretch (an empty block's 0 % is 25 %), the
// tone's frequency follows the pitch only, with both vocoders. One test per case, so that the
// slow emulated runs of the cases go side by side.
namespace {
struct DurationCase {
  float stretch, cents;
  double ratio, freqOut;
  bool gradient;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
  *os << (c.gradient ? "gradient" : "classic") << " stretch " << c.stretch << " cents " << c.cents;
}

class VxTimeStretchFXDuration : public ::testing::TestWithParam<DurationCase> {};
}  // namespace

TEST_P(VxTimeStretchFXDuration, MeasuredDurationAndFrequency) {
  const DurationCase& c = GetParam();
  Stretch s(Params(c.stretch, c.cents, c.gradient));
  ASSERT_EQ(VX_Success, s.initResult);
  const std::vector<float> src = spectest::Sine(1000.0, kRate, 48000 * 12, 0.5);
  std::vector<float> out;
  // Warm up, then measure the rates over a steady stretch of calls.
  s.Run(src, 16384, out);
  const size_t outStart = out.size();
  const size_t consumed = s.Run(src, outStart + 60000, out);
  const double ratio = (double)(out.size() - outStart) / (double)consumed;
  EXPECT_NEAR(c.ratio, ratio, c.ratio * 0.02);
  const double f = spectest::PeakFrequency(out.data() + outStart, 16384, kRate, 0.8 * c.freqOut, 1.25 * c.freqOut);
  EXPECT_NEAR(c.freqOut, f, c.freqOut * 0.005);
  const double level = spectest::PartialAmplitude(out.data() + outStart, 16384, kRate, f);
  EXPECT_NEAR(0.0, spectest::Db(level / 0.5), 1.5);
}

namespace {
std::vector<DurationCase> DurationCases() {
  const DurationCase cases[] = {{0.0f, 0.0f, 0.25, 1000.0, false},
                                {200.0f, 0.0f, 2.0, 1000.0, false},
                                {100.0f, 1200.0f, 1.0, 2000.0, false},
                                {150.0f, 700.0f, 1.5, 1000.0 * std::pow(2.0, 700.0 / 1200.0), false}};
  std::vector<DurationCase> all;
  for (bool gradient : {false, true}) {
    for (DurationCase c : cases) {
      c.gradient = gradient;
      all.push_back(c);
    }
  }
  return all;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, VxTimeStretchFXDuration, ::testing::ValuesIn(DurationCases()),
                         [](const ::testing::TestParamInfo<DurationCase>& info) {
                           const DurationCase& c = info.param;
                           return std::string(c.gradient ? "Gradient" : "Classic") + "Stretch" + std::to_string((int)c.stretch) +
                                  "Cents" + std::to_string((int)c.cents);
                         });

TEST(VxTimeStretchFX, TimeSkipConvertsOutputFramesToInputFrames) {
  Stretch s(Params(200.0f, 0.0f, false));
  VxUInt32 frames = 1000;
  EXPECT_EQ(VX_DataReady, s.fx->TimeSkip(frames));
  EXPECT_EQ(500u, frames);
  frames = 3;  // 1.5 input frames: one now, the half kept for the next call
  s.fx->TimeSkip(frames);
  EXPECT_EQ(1u, frames);
  frames = 1;
  s.fx->TimeSkip(frames);
  EXPECT_EQ(1u, frames);
  frames = 0;
  EXPECT_EQ(VX_NoMoreData, s.fx->TimeSkip(frames));
}

// Eight neutral frames in a row after a change: the eighth restarts the vocoder in pass-through,
// where no transform runs and the input comes out unchanged; a change leaves it.
TEST(VxTimeStretchFX, EightNeutralFramesStartThePassThrough) {
  for (bool gradient : {false, true}) {
    Stretch s(Params(150.0f, 0.0f, gradient, 1024));
    ASSERT_EQ(VX_Success, s.initResult);
    const std::vector<float> src = spectest::Sine(500.0, kRate, 48000 * 4, 0.5);
    std::vector<float> out;
    s.Run(src, 4096, out);
    s.params->m_params.fTimeStretchPct = 100.0f;
    auto passThrough = [&] { return gradient ? s.fx->PhaseGradient().IsPassThrough() : s.fx->Classic().IsPassThrough(); };
    auto analyses = [&] { return gradient ? s.fx->PhaseGradient().NumAnalysisFrames() : s.fx->Classic().NumAnalysisFrames(); };
    // The count starts at the first frame whose previous parameters (those of the last full
    // output) were not neutral, and the eighth neutral frame from there starts the pass-through.
    int turnedOn = 0;
    for (int call = 1; call <= 12 && !turnedOn; ++call) {
      s.Run(src, out.size() + kFrames, out, 1);
      if (passThrough()) turnedOn = call;
    }
    EXPECT_GE(turnedOn, 8) << gradient;
    EXPECT_LE(turnedOn, 9) << gradient;
    const VxUInt32 uAnalyses = analyses();
    const size_t start = out.size();
    const size_t consumedStart = s.pos;
    s.Run(src, out.size() + 20000, out);
    EXPECT_EQ(uAnalyses, analyses()) << gradient;
    // Past the windows still in flight, the output is the input, delayed: find the delay and
    // compare (the Blackman window's overlap sum ripples by about 1 %).
    const float* y = out.data() + start + 8192;
    double best = 1e9;
    for (size_t d = 0; d < 8192; ++d) {
      const long idx = (long)consumedStart + 8192 - (long)d;
      if (idx < 0) break;
      double e = 0;
      for (size_t i = 0; i < 2048; ++i) e = std::max(e, (double)std::fabs(y[i] - src[(size_t)idx + i]));
      best = std::min(best, e);
    }
    EXPECT_LT(best, gradient ? 0.5 * 0.02 : 0.5 * 0.005) << gradient;
    s.params->m_params.fPitchCents = 100.0f;
    s.Run(src, out.size() + kFrames, out, 1);
    EXPECT_FALSE(passThrough()) << gradient;
  }
}

// A window size the vocoders refuse fails Init; set while running, the input passes unstretched
// (the bypass) and the change is tried again every frame.
TEST(VxTimeStretchFX, RefusedWindowSizeFailsInitAndBypassesExecute) {
  for (VxUInt32 bad : {0u, 1023u, 1020u}) {
    Stretch refused(Params(150.0f, 0.0f, false, bad));
    EXPECT_EQ(VX_InvalidParameter, refused.initResult) << bad;
  }
  Stretch s(Params(200.0f, 0.0f, false, 1024));
  ASSERT_EQ(VX_Success, s.initResult);
  const std::vector<float> src = spectest::Sine(500.0, kRate, 48000, 0.5);
  std::vector<float> out;
  s.Run(src, 8192, out);
  s.params->m_params.uWindowSize = 1020;
  for (int frame = 0; frame < 2; ++frame) {
    fxtest::OwnedBuffer in(1, VX_SPEAKER_FRONT_CENTER, kFrames), o(1, VX_SPEAKER_FRONT_CENTER, kFrames);
    for (VxUInt32 i = 0; i < kFrames; ++i) in.Channel(0)[i] = (float)i;
    o.buffer.uValidFrames = 0;
    s.fx->Execute(&in.buffer, 0, &o.buffer);
    EXPECT_EQ(kFrames, o.buffer.uValidFrames);
    EXPECT_EQ(0u, in.buffer.uValidFrames);
    EXPECT_EQ(VX_DataReady, o.buffer.eState);
    for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ((float)i, o.Channel(0)[i]);
  }
}

TEST(VxTimeStretchFXParams, BlockAndSetParamConversions) {
  CVxTimeStretchFXParams p;
  ASSERT_EQ(VX_Success, p.Init(nullptr, nullptr, 0));
  EXPECT_EQ(2048u, p.m_params.uWindowSize);
  EXPECT_EQ(0.0f, p.m_params.fTimeStretchPct);
  EXPECT_FLOAT_EQ(0.01f, p.m_params.fTolerance);
  EXPECT_EQ(VX_InvalidParameter, p.SetParam(VX_TIMESTRETCH_STRETCH_ID, nullptr, 4));
  const float db = 30.0f, tol = 0.0f;
  p.SetParam(VX_TIMESTRETCH_OUTPUTGAIN_ID, &db, 4);
  EXPECT_NEAR(std::pow(10.0, 24 * 0.05), p.m_params.fOutputGain, 1e-4);
  p.SetParam(VX_TIMESTRETCH_TOLERANCE_ID, &tol, 4);
  EXPECT_NEAR(1.0 - 0.002478838, p.m_params.fTolerance, 1e-6);
  const VxUInt16 one = 1;
  const VxInt16 stereo = 1;
  p.SetParam(VX_TIMESTRETCH_PHASEGRADIENT_ID, &one, 2);
  p.SetParam(VX_TIMESTRETCH_STEREOMODE_ID, &stereo, 2);
  EXPECT_TRUE(p.m_params.bPhaseGradient);
  EXPECT_EQ(1, p.m_params.iStereoMode);
  EXPECT_EQ(VX_Success, p.SetParam(9, &db, 4));
}

// The phase-gradient vocoder's stereo mode: a pair of identical channels goes entirely through
// the centre (the residuals are silent) and comes out once in each output, at the input's level;
// a mono input with the mode asked runs in the normal mode.
TEST(VxTimeStretchFX, StereoCentreCutCarriesWhatBothChannelsShare) {
  VxTimeStretchFXParams p = Params(150.0f, 0.0f, true, 1024);
  p.iStereoMode = 1;
  Stretch s(p, 2);
  ASSERT_EQ(VX_Success, s.initResult);
  EXPECT_TRUE(s.fx->PhaseGradient().IsStereoCenterCut());
  const std::vector<float> src = spectest::Sine(1000.0, kRate, 48000 * 6, 0.5);
  std::vector<float> out;
  s.Run(src, 16384, out);
  const size_t start = out.size();
  const size_t consumed = s.Run(src, start + 30000, out);
  EXPECT_NEAR(1.5, (double)(out.size() - start) / (double)consumed, 0.03);
  double maxDiff = 0;
  for (size_t i = start; i < out.size(); ++i) maxDiff = std::max(maxDiff, (double)std::fabs(out[i] - s.right[i]));
  EXPECT_LT(maxDiff, 1e-6);
  const double f = spectest::PeakFrequency(out.data() + start, 16384, kRate, 800, 1250);
  EXPECT_NEAR(1000.0, f, 5.0);
  EXPECT_NEAR(0.0, spectest::Db(spectest::PartialAmplitude(out.data() + start, 16384, kRate, f) / 0.5), 1.5);

  Stretch mono(p, 1);
  ASSERT_EQ(VX_Success, mono.initResult);
  EXPECT_FALSE(mono.fx->PhaseGradient().IsStereoCenterCut());
}
