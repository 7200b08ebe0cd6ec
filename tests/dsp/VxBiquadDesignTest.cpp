// The filter designs by their frequency responses: each design's |H(e^jw)| at named frequencies,
// against the textbook design evaluated here in double precision with the exact 10^(dB/40), and
// the values a sound designer reads off (a peak's gain at its centre, a shelf's plateau, a
// Butterworth's −3 dB point). Bad arguments give the identity section.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "dsp/VxBiquadDesign.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

struct Coefs {
  double b0, b1, b2, a0, a1, a2;
};

double ResponseDb(const Coefs& c, double in_hz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * in_hz / kRate), z2 = z1 * z1;
  return 20.0 * std::log10(std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (c.a0 + c.a1 * z1 + c.a2 * z2)));
}
double ResponseDb(const DSP::BiquadDesign& d, double in_hz) {
  return ResponseDb({d.fB0, d.fB1, d.fB2, 1.0, d.fA1, d.fA2}, in_hz);
}

// The textbook designs, in double precision.
Coefs Reference(VxUInt32 in_type, double f, double g, double Q) {
  f = std::min(f, 0.45 * kRate);
  const double A = std::pow(10.0, g / 40.0), w = 2 * kPi * f / kRate, c = std::cos(w), s = std::sin(w);
  const double alpha = s / (2 * Q);
  const double rs = in_type >= 7 ? 2 * std::sqrt(A) * alpha : std::sqrt(2.0) * std::sqrt(A) * s;
  const double K = std::tan(kPi * f / kRate), r2 = std::sqrt(2.0);
  switch (in_type) {
    case 0: case 7:
      return {A * ((A + 1) - (A - 1) * c + rs), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - rs),
              (A + 1) + (A - 1) * c + rs, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - rs};
    case 2: case 8:
      return {A * ((A + 1) + (A - 1) * c + rs), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - rs),
              (A + 1) - (A - 1) * c + rs, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - rs};
    case 1: return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    case 3: return {K * K, 2 * K * K, K * K, 1 + r2 * K + K * K, 2 * (K * K - 1), 1 - r2 * K + K * K};
    case 4: return {1, -2, 1, 1 + r2 * K + K * K, 2 * (K * K - 1), 1 - r2 * K + K * K};
    case 5: return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
    default: return {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};
  }
}

TEST(BiquadDesign, EveryTypeFollowsTheTextbookResponse) {
  struct Case {
    VxUInt32 type;
    float f, g, Q;
  };
  const Case cases[] = {{0, 120, 6, 0.7071f},  {1, 1000, 12, 2},     {1, 300, -9, 0.5f}, {2, 5000, -6, 0.7071f},
                        {3, 1000, 0, 0.7071f}, {4, 200, 0, 0.7071f}, {5, 2000, 0, 4},    {6, 60, 0, 8},
                        {7, 400, 9, 3},        {8, 8000, -12, 0.9f}, {3, 30000, 0, 1}};
  const double freqs[] = {20, 60, 100, 120, 400, 1000, 2000, 5000, 10000, 18000};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.f << " Hz, " << c.g << " dB, Q " << c.Q);
    const DSP::BiquadDesign d = DSP::ComputeBiquadDesign(c.type, (float)kRate, c.f, c.g, c.Q);
    const Coefs ref = Reference(c.type, c.f, c.g, c.Q);
    for (double hz : freqs) {
      const double want = ResponseDb(ref, hz);
      if (want < -60.0) continue;  // deep in a notch or a stop band the dB figure is all rounding
      EXPECT_NEAR(want, ResponseDb(d, hz), 0.05) << hz << " Hz";
    }
  }
}

TEST(BiquadDesign, TheFiguresASoundDesignerReadsOff) {
  const DSP::BiquadDesign peak = DSP::ComputeBiquadDesign(DSP::FilterType_Peak, 48000, 1000, 12, 2);
  EXPECT_NEAR(12.0, ResponseDb(peak, 1000), 0.05);
  const DSP::BiquadDesign shelf = DSP::ComputeBiquadDesign(DSP::FilterType_LowShelf, 48000, 120, 6, 1);
  EXPECT_NEAR(6.0, ResponseDb(shelf, 0.0), 0.05);
  EXPECT_NEAR(0.0, ResponseDb(shelf, 10000), 0.05);
  const DSP::BiquadDesign lp = DSP::ComputeBiquadDesign(DSP::FilterType_LowPass, 48000, 1000, 0, 1);
  EXPECT_NEAR(-3.0103, ResponseDb(lp, 1000), 0.05);
  EXPECT_NEAR(0.0, ResponseDb(lp, 0.0), 1e-4);
  // At 0 dB the shelves and the peak are identities (b = a).
  for (VxUInt32 t : {0u, 1u, 2u, 7u, 8u}) {
    const DSP::BiquadDesign d = DSP::ComputeBiquadDesign(t, 48000, 700, 0, 1.3f);
    EXPECT_NEAR(d.fB1, d.fA1, 1e-6) << t;
    EXPECT_NEAR(d.fB2, d.fA2, 1e-6) << t;
    EXPECT_NEAR(1.0f, d.fB0, 1e-6) << t;
  }
}

TEST(BiquadDesign, TheFastAmplitudeIsCloseToTheExactOne) {
  EXPECT_EQ(1.0f, DSP::BiquadShelfAmplitude(0.0f));
  EXPECT_EQ(0.0f, DSP::BiquadShelfAmplitude(-1500.0f));
  // A quadratic over each octave: its error peaks near 0.23 % (0.02 dB) inside an octave.
  for (float g = -96.0f; g <= 24.0f; g += 0.5f)
    EXPECT_NEAR(1.0, DSP::BiquadShelfAmplitude(g) / std::pow(10.0, g / 40.0), 2.5e-3) << g;
  EXPECT_GT(DSP::BiquadShelfAmplitude(1e9f), 1e37f);  // saturates far above, never wraps to garbage
}

// Values that would give a section that is not finite give the identity instead.
TEST(BiquadDesign, BadArgumentsGiveTheIdentitySection) {
  struct Case {
    const char* name;
    VxUInt32 type;
    float fs, f, g, Q;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"Q 0", 1, 48000, 1000, 6, 0},       {"negative Q", 5, 48000, 1000, 0, -1}, {"frequency 0", 3, 48000, 0, 0, 1},
      {"negative frequency", 4, 48000, -5, 0, 1}, {"type 9", 9, 48000, 1000, 0, 1}, {"NaN gain", 1, 48000, 1000, nan, 1},
      {"NaN frequency", 0, 48000, nan, 3, 1}, {"infinite Q", 1, 48000, 1000, 3, INFINITY}, {"rate 0", 1, 0, 1000, 3, 1},
      {"a gain whose amplitude overflows", 0, 48000, 1000, 1e9f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DSP::BiquadDesign d = DSP::ComputeBiquadDesign(c.type, c.fs, c.f, c.g, c.Q);
    EXPECT_EQ(1.0f, d.fB0);
    EXPECT_EQ(0.0f, d.fB1);
    EXPECT_EQ(0.0f, d.fB2);
    EXPECT_EQ(0.0f, d.fA1);
    EXPECT_EQ(0.0f, d.fA2);
  }
}

}  // namespace
