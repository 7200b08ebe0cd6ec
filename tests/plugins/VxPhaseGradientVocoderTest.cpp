// The phase-gradient vocoder on its own, driven as the time stretch drives it: a sinusoid keeps
// its frequency through a stretch and moves by the resampling step through a shift, its phases
// stay coherent from hop to hop (a steady level, nothing but the tone), a click stays a click at
// its stretched time, and silence stays silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "SpectralTestSupport.h"
#include "plugins/effects/common/VxPhaseVocoderDoneRight.h"

using namespace VX::DSP;

namespace {

constexpr VxUInt32 kN = 1024;
constexpr double kRate = 48000.0;
constexpr VxReal32 kTolerance = 0.01f;  // the effect's default: bins 40 dB below the maxima get random phases

// Feeds in_src through the vocoder as the effect's Execute calls it; the first call restarts
// the phases.
std::vector<float> Stretch(CVxPhaseVocoderDoneRight& io_pv, const std::vector<float>& in_src, size_t in_uWanted,
                           VxReal32 in_fAdvance, VxReal32 in_fStep) {
  std::vector<float> temp(kN);
  return fxtest::FeedInBlocks(in_src, in_uWanted, 2000,
                              [&](VxAudioBuffer* io_pIn, VxUInt32 in_uOffset, VxAudioBuffer* io_pOut, bool in_bFirst) {
                                io_pv.ExecutePVDRWithResampling(io_pIn, in_uOffset, io_pOut, in_bFirst, temp.data(),
                                                                in_fAdvance, in_fStep, kTolerance);
                              });
}

struct Vocoder {
  Vocoder() {
    eInit = pv.Init(&alloc, 1, 48000, kN, 0, &random, false);
    pv.Reset(true);
  }
  ~Vocoder() { pv.Term(&alloc); }
  fxtest::TestAllocator alloc;
  CVxRandomValues random{1};
  CVxPhaseVocoderDoneRight pv;
  VXRESULT eInit;
};

}  // namespace

// A 1 kHz tone at 0.5, stretched (advance 2/3: half as long again; 1.5: two thirds as long) or
// shifted (advance 1, step 2^(7/12): a fifth up, same duration). The frequency heard is the
// input's times the step, to a tenth of a hertz over 8192 samples; the level is the input's
// within 1 dB; block by block the level holds within 0.5 dB and what is not the tone stays 25 dB
// below it: the bins' phases advance together from hop to hop. What is left is the overlap's
// ripple of a couple of percent (about -30 dB); phases that did not advance together, as random
// phases on the tone's side bins (a tolerance of 1), leave about -6 dB. The output runs over more
// than 255 synthesis hops of a quarter window, so the 8-bit counter that rotates the three
// analysis slots wraps inside it: a wrap that broke the rotation would be a block off the level.
TEST(VxPhaseGradientVocoder, ASinusoidKeepsItsFrequencyLevelAndPhaseCoherence) {
  const struct {
    VxReal32 advance, step;
  } cases[] = {{2.0f / 3.0f, 1.0f}, {1.5f, 1.0f}, {1.0f, (VxReal32)std::exp2(7.0 / 12.0)}};
  constexpr size_t kOut = 300 * kN / 4 + 8192;
  const std::vector<float> src = spectest::Sine(1000.0, kRate, 2 * kOut, 0.5);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.advance << " " << c.step);
    Vocoder v;
    ASSERT_EQ(VX_Success, v.eInit);
    const std::vector<float> out = Stretch(v.pv, src, kOut, c.advance, c.step);
    ASSERT_GE(out.size(), kOut);
    const double f = 1000.0 * c.step;
    EXPECT_NEAR(f, spectest::PeakFrequency(out.data() + 16384, 8192, kRate, 0.8 * f, 1.2 * f), 0.1);
    const double level = spectest::PartialAmplitude(out.data() + 16384, 8192, kRate, f);
    EXPECT_NEAR(0.0, spectest::Db(level / 0.5), 1.0);
    for (size_t b = 12288; b + 1024 <= kOut; b += 1024) {
      const double a = spectest::PartialAmplitude(out.data() + b, 1024, kRate, f);
      EXPECT_NEAR(0.0, spectest::Db(a / level), 0.5) << b;
      EXPECT_LT(spectest::Db(spectest::ResidualRms(out.data() + b, 1024, kRate, f) / (a / std::sqrt(2.0))), -25.0) << b;
    }
  }
}

// Two clicks 12000 samples apart in silence, stretched by 1.5: two clicks 18000 apart come out,
// give or take a synthesis hop, each with nine tenths of its energy within a window's length of
// its peak (a transient is not smeared over the stretch).
TEST(VxPhaseGradientVocoder, AClickStaysAClickAtItsStretchedTime) {
  Vocoder v;
  ASSERT_EQ(VX_Success, v.eInit);
  std::vector<float> src(40960, 0.0f);
  src[8000] = 0.9f;
  src[20000] = 0.9f;
  const std::vector<float> out = Stretch(v.pv, src, 50000, 2.0f / 3.0f, 1.0f);
  ASSERT_GE(out.size(), 50000u);
  auto Peak = [&](size_t in_lo, size_t in_hi) {
    size_t best = in_lo;
    for (size_t i = in_lo; i < in_hi; ++i)
      if (std::fabs(out[i]) > std::fabs(out[best])) best = i;
    return best;
  };
  const size_t first = Peak(0, 25000), second = Peak(first + 9000, 50000);
  EXPECT_NEAR(18000.0, (double)second - (double)first, kN / 4.0);
  double total = 0.0;
  for (float x : out) total += (double)x * x;
  ASSERT_GT(total, 0.0);
  for (size_t p : {first, second}) {
    double near = 0.0, all = 0.0;
    const size_t lo = p > 9000 ? p - 9000 : 0, hi = std::min(out.size(), p + 9000);
    for (size_t i = lo; i < hi; ++i) {
      const double e = (double)out[i] * out[i];
      all += e;
      if (i + kN >= p && i <= p + kN) near += e;
    }
    EXPECT_GT(near, 0.9 * all) << p;
  }
}

// Silence in, silence out: every bin is zero, so the random phases of the weak bins give zero too,
// and nothing is not a number, however long it lasts.
TEST(VxPhaseGradientVocoder, SilenceStaysSilence) {
  Vocoder v;
  ASSERT_EQ(VX_Success, v.eInit);
  const std::vector<float> src(300 * 1024, 0.0f);
  const std::vector<float> out = Stretch(v.pv, src, 90000, 2.0f / 3.0f, 1.0f);
  ASSERT_GE(out.size(), 90000u);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0.0f, out[i]) << i;
  EXPECT_GT(v.pv.NumAnalysisFrames(), 300u);  // transformed, not passed through
}
