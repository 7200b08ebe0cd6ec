// Meter kernels against references computed here in double precision (a direct 48-tap
// interpolator, a direct-form biquad pair designed from the K-weighting formulas), and the vector
// build against the scalar one.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/VxMeterKernels.h"

namespace {

const double kPhase0[12] = {0.0017089844, 0.0109863281, -0.0196533203, 0.033203125,  -0.0594482422, 0.1373291016,
                            0.9721679688, -0.1022949219, 0.0476074219, -0.0266113281, 0.0148925781, -0.0083007812};
const double kPhase1[12] = {-0.0291748047, 0.029296875,  -0.0517578125, 0.0891113281, -0.1665039062, 0.4650878906,
                            0.7797851562,  -0.2003173828, 0.1015625,     -0.0582275391, 0.0330810547, -0.0189208984};

double Coef(int in_phase, int in_k) {
  switch (in_phase) {
    case 0: return kPhase0[in_k];
    case 1: return kPhase1[in_k];
    case 2: return kPhase1[11 - in_k];
    default: return kPhase0[11 - in_k];
  }
}

// Largest |interpolated value| over the 12-sample windows ending at in_first..in_last of a signal
// that is zero before its start.
double ReferenceTruePeak(const std::vector<float>& in_x, long in_first, long in_last) {
  double best = 0.0;
  for (long e = in_first; e <= in_last; ++e)
    for (int p = 0; p < 4; ++p) {
      double acc = 0.0;
      for (int k = 0; k < 12; ++k) {
        const long i = e - 11 + k;
        acc += Coef(p, k) * (i >= 0 ? (double)in_x[(size_t)i] : 0.0);
      }
      best = std::max(best, std::fabs(acc));
    }
  return best;
}

std::vector<float> Noise(size_t in_n, unsigned in_seed, float in_amp = 1.0f) {
  std::mt19937 rng(in_seed);
  std::uniform_real_distribution<float> d(-in_amp, in_amp);
  std::vector<float> v(in_n);
  for (float& x : v) x = d(rng);
  return v;
}

struct Build {
  const char* pszName;
  VxReal32 (*peak)(const VxReal32*, VxUInt32);
  VxReal32 (*power)(const VxReal32*, VxUInt32);
  VxReal32 (*rms)(const VxReal32*, VxUInt32);
  VxReal32 (*truePeak)(const VxReal32*, VxReal32*, VxUInt32);
  VxReal32 (*kPower)(DSP::SIMD::BiquadFilter&, DSP::SIMD::BiquadFilter&, const VxReal32*, VxUInt32);
  VxReal32 (*peakIndex)(const VxReal32*, VxUInt32, VxUInt32&);
};
const Build kBuilds[] = {
    {"simd", VX::DspSimd::ComputePeak, VX::DspSimd::ComputePower, VX::DspSimd::ComputeRMS, VX::DspSimd::ComputeTruePeak,
     VX::DspSimd::ComputeChannelKPower, VX::DspSimd::ComputePeakIndex},
    {"scalar", VX::DspScalar::ComputePeak, VX::DspScalar::ComputePower, VX::DspScalar::ComputeRMS,
     VX::DspScalar::ComputeTruePeak, VX::DspScalar::ComputeChannelKPower, VX::DspScalar::ComputePeakIndex},
};

TEST(VxMeterKernels, SilenceAndOneFullScaleSample) {
  for (const Build& b : kBuilds) {
    for (VxUInt32 n : {16u, 20u, 256u, 1024u}) {
      std::vector<float> x(n, 0.0f);
      float hist[12] = {};
      VxUInt32 idx = 99;
      EXPECT_EQ(0.0f, b.peak(x.data(), n)) << b.pszName;
      EXPECT_EQ(0.0f, b.power(x.data(), n)) << b.pszName;
      EXPECT_EQ(0.0f, b.rms(x.data(), n)) << b.pszName;
      EXPECT_EQ(0.0f, b.truePeak(x.data(), hist, n)) << b.pszName;
      EXPECT_EQ(0.0f, b.peakIndex(x.data(), n, idx)) << b.pszName;
      EXPECT_EQ(0u, idx);
      // The full-scale sample anywhere, including the tail past the 16-sample steps.
      for (VxUInt32 at : {0u, n / 2, n - 1}) {
        std::fill(x.begin(), x.end(), 0.0f);
        x[at] = -1.0f;
        EXPECT_EQ(1.0f, b.peak(x.data(), n)) << b.pszName << " n " << n << " at " << at;
        EXPECT_EQ(1.0f, b.power(x.data(), n)) << b.pszName << " n " << n << " at " << at;
        EXPECT_FLOAT_EQ((float)(1.0 / std::sqrt((double)n)), b.rms(x.data(), n)) << b.pszName << " n " << n;
        EXPECT_EQ(-1.0f, b.peakIndex(x.data(), n, idx));
        EXPECT_EQ(at, idx);
      }
    }
  }
}

TEST(VxMeterKernels, ImpulseTruePeakIsTheLargestCoefficientInItsCallOrTheNext) {
  for (const Build& b : kBuilds) {
    for (float sign : {1.0f, -1.0f}) {
      for (VxUInt32 at : {0u, 5u, 200u, 255u}) {
        std::vector<float> x(256, 0.0f), silence(256, 0.0f);
        x[at] = sign;
        float hist[12] = {};
        const float first = b.truePeak(x.data(), hist, 256);
        const float second = b.truePeak(silence.data(), hist, 256);
        EXPECT_FLOAT_EQ(0.97216797f, std::max(first, second)) << b.pszName << " at " << at;
        // The last sample's windows wait for the next call; any other is complete in its own.
        if (at != 255) {
          EXPECT_FLOAT_EQ(0.97216797f, first) << b.pszName << " at " << at;
        }
      }
    }
  }
}

TEST(VxMeterKernels, QuarterRateSineBetweenItsCrests) {
  std::vector<float> x(1024);
  for (size_t i = 0; i < x.size(); ++i) x[i] = (float)std::sin(M_PI / 2.0 * (double)i + M_PI / 4.0);
  const double ref = ReferenceTruePeak(x, 11, 1022);
  EXPECT_NEAR(1.00516, ref, 5e-5);
  for (const Build& b : kBuilds) {
    float hist[12] = {};
    EXPECT_NEAR(0.70710678, b.peak(x.data(), 1024), 1e-6) << b.pszName;
    b.truePeak(x.data(), hist, 1024);  // fills the history: the second buffer has no start-up
    EXPECT_NEAR(ref, b.truePeak(x.data(), hist, 1024), 2e-6) << b.pszName;
  }
}

TEST(VxMeterKernels, TruePeakFollowsTheSignalAcrossBuffers) {
  const VxUInt32 n = 64;
  std::vector<float> x = Noise(n * 6, 7);
  // A loud burst right at a buffer seam, which only the history can see whole.
  x[2 * n - 1] = 1.5f;
  x[2 * n] = -1.5f;
  for (const Build& b : kBuilds) {
    float hist[12] = {};
    for (VxUInt32 buf = 0; buf < 6; ++buf) {
      const long first = (long)(buf * n) - 1, last = (long)((buf + 1) * n) - 2;
      const double ref = ReferenceTruePeak(x, first, last);
      EXPECT_NEAR(ref, b.truePeak(x.data() + buf * n, hist, n), 1e-5 * ref) << b.pszName << " buffer " << buf;
    }
  }
}

TEST(VxMeterKernels, PeakIndexKeepsTheSignAndTheFirstOfEqualPeaks) {
  struct Case {
    std::vector<float> x;
    float value;
    VxUInt32 index;
  } cases[] = {
      {{0.5f, -0.8f, 0.8f}, -0.8f, 1},
      {{0.8f, -0.8f}, 0.8f, 0},
      {{0.1f, 0.2f, 0.3f, -0.31f, 0.0f}, -0.31f, 3},
      {{0.0f, 0.0f}, 0.0f, 0},
  };
  for (const Build& b : kBuilds)
    for (const Case& c : cases) {
      VxUInt32 idx = 99;
      EXPECT_EQ(c.value, b.peakIndex(c.x.data(), (VxUInt32)c.x.size(), idx)) << b.pszName;
      EXPECT_EQ(c.index, idx) << b.pszName;
    }
}

// The K-weighting pair in double precision from the same formulas, filtered in direct form.
struct RefBiquad {
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};
void DesignReference(double fs, RefBiquad& hp, RefBiquad& shelf) {
  {
    const double w = 9443.0 / fs, A = std::pow(10.0, 0.1), alpha = std::sin(w) / 1.42, c = std::cos(w);
    const double beta = 2.0 * std::sqrt(A) * alpha, a0 = (A + 1) - (A - 1) * c + beta;
    shelf.b0 = A * ((A + 1) + (A - 1) * c + beta) / a0;
    shelf.b1 = -2 * A * ((A - 1) + (A + 1) * c) / a0;
    shelf.b2 = A * ((A + 1) + (A - 1) * c - beta) / a0;
    shelf.a1 = 2 * ((A - 1) - (A + 1) * c) / a0;
    shelf.a2 = ((A + 1) - (A - 1) * c - beta) / a0;
  }
  {
    const double w = 238.76105 / fs, alpha = std::sin(w), c = std::cos(w), a0 = 1 + alpha;
    hp.b0 = hp.b2 = (1 + c) / 2 / a0;
    hp.b1 = -(1 + c) / a0;
    hp.a1 = -2 * c / a0;
    hp.a2 = (1 - alpha) / a0;
  }
}

TEST(VxMeterKernels, KPowerMatchesADoublePrecisionFilterPair) {
  const VxUInt32 n = 1024;
  // Near the 38 Hz corner the single-precision recursion of the block-expanded biquad drifts
  // from the double-precision one by about 1 % of the power; in band the two agree to 2e-4.
  struct Signal {
    const char* pszName;
    std::vector<float> x;
    double tolerance;
  };
  std::vector<Signal> signals;
  signals.push_back({"noise", Noise(n * 4, 11, 0.5f), 2e-4});
  std::vector<float> tone(n * 4), low(n * 4);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = 0.5f * (float)std::sin(2.0 * M_PI * 3000.0 * (double)i / 48000.0);
    low[i] = 0.5f * (float)std::sin(2.0 * M_PI * 30.0 * (double)i / 48000.0);
  }
  signals.push_back({"3 kHz", tone, 2e-4});
  signals.push_back({"30 Hz", low, 2e-2});
  for (VxUInt32 fs : {48000u, 44100u}) {
    for (const Signal& s : signals) {
      for (const Build& b : kBuilds) {
        DSP::SIMD::BiquadFilter hp, shelf;
        VX::InitKWeightingFilters(fs, hp, shelf);
        // The kernels run the coefficients the engine designs (single precision); the reference
        // filters with those same values in double precision, and the design itself is checked
        // against the double-precision formulas below.
        const VX::VxKWeightingCoefs k = VX::ComputeKWeightingCoefs(fs);
        RefBiquad rhp{k.highPass[0], k.highPass[1], k.highPass[2], k.highPass[3], k.highPass[4]};
        RefBiquad rshelf{k.shelf[0], k.shelf[1], k.shelf[2], k.shelf[3], k.shelf[4]};
        const std::vector<float> before = s.x;
        for (VxUInt32 buf = 0; buf < 4; ++buf) {
          double ref = 0.0;
          for (VxUInt32 i = 0; i < n; ++i) {
            const double y = rshelf.Step(rhp.Step(s.x[buf * n + i]));
            ref += y * y;
          }
          const float got = b.kPower(hp, shelf, s.x.data() + buf * n, n);
          EXPECT_NEAR(ref, got, s.tolerance * ref) << b.pszName << " " << s.pszName << " fs " << fs << " buffer " << buf;
        }
        EXPECT_EQ(before, s.x) << "the samples are left unchanged";
      }
    }
  }
}

TEST(VxMeterKernels, KWeightingDesignFollowsTheFormulas) {
  for (VxUInt32 fs : {16000u, 44100u, 48000u, 96000u}) {
    RefBiquad hp, shelf;
    DesignReference((double)fs, hp, shelf);
    const VX::VxKWeightingCoefs k = VX::ComputeKWeightingCoefs(fs);
    const double refHp[5] = {hp.b0, hp.b1, hp.b2, hp.a1, hp.a2};
    const double refShelf[5] = {shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2};
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(refHp[i], k.highPass[i], 2e-6) << fs << " high-pass " << i;
      EXPECT_NEAR(refShelf[i], k.shelf[i], 2e-6) << fs << " shelf " << i;
    }
  }
  // The published 48 kHz values of the two stages.
  const VX::VxKWeightingCoefs k = VX::ComputeKWeightingCoefs(48000);
  EXPECT_NEAR(1.53512485958697, k.shelf[0], 1e-3);
  EXPECT_NEAR(-1.69065929318241, k.shelf[3], 1e-3);
  EXPECT_NEAR(-1.99004745483398, k.highPass[3], 1e-4);
  EXPECT_NEAR(0.99007225036621, k.highPass[4], 1e-4);
}

TEST(VxMeterKernels, VectorBuildAgreesWithScalarBuild) {
  for (VxUInt32 n : {16u, 28u, 512u, 2048u}) {
    std::vector<float> x = Noise(n, n);
    const Build& v = kBuilds[0];
    const Build& s = kBuilds[1];
    EXPECT_EQ(s.peak(x.data(), n), v.peak(x.data(), n));
    EXPECT_NEAR(s.power(x.data(), n), v.power(x.data(), n), 1e-6f * s.power(x.data(), n));
    float hv[12] = {}, hs[12] = {};
    EXPECT_NEAR(s.truePeak(x.data(), hs, n), v.truePeak(x.data(), hv, n), 1e-6f);
  }
}

TEST(VxMeterKernels, ChannelBitToIndexPutsTheLfeLast) {
  struct Case {
    VxUInt32 bit, mask, index;
  } cases[] = {
      {0x1, 0x3F, 0}, {0x2, 0x3F, 1}, {0x4, 0x3F, 2}, {0x10, 0x3F, 3}, {0x20, 0x3F, 4}, {0x8, 0x3F, 5},
      {0x200, 0x63F, 5}, {0x400, 0x63F, 6}, {0x8, 0x63F, 7}, {0x2, 0x3, 1}, {0x400, 0x603, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.index, VX::ChannelBitToIndex(c.bit, c.mask)) << std::hex << c.bit << " " << c.mask;
}

}  // namespace
