// Measuring what the spectral and pitch effects render: a tone's frequency (the maximum of the
// windowed spectrum, found to a fraction of a hertz by evaluating the transform at any frequency)
// and a partial's level (a least-squares sine fit), both in double precision, independent of the
// engine's FFT.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace spectest {

inline std::vector<float> Sine(double in_freq, double in_rate, size_t in_n, double in_amp = 1.0, size_t in_start = 0) {
  std::vector<float> x(in_n);
  for (size_t i = 0; i < in_n; ++i) x[i] = (float)(in_amp * std::sin(2.0 * M_PI * in_freq * (double)(i + in_start) / in_rate));
  return x;
}

// |Σ x[i]·w[i]·e^(−2πi f i / fs)| with a Hann window.
inline double WindowedMagnitude(const float* in_x, size_t in_n, double in_rate, double in_freq) {
  double re = 0, im = 0;
  for (size_t i = 0; i < in_n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double)i / (double)(in_n - 1));
    const double a = 2.0 * M_PI * in_freq * (double)i / in_rate;
    re += in_x[i] * w * std::cos(a);
    im -= in_x[i] * w * std::sin(a);
  }
  return std::hypot(re, im);
}

// The frequency of the strongest partial between in_lo and in_hi: a coarse scan, then a
// golden-section search around its maximum.
inline double PeakFrequency(const float* in_x, size_t in_n, double in_rate, double in_lo, double in_hi) {
  const double step = in_rate / (double)in_n / 4.0;
  double best = in_lo, bestMag = -1;
  for (double f = in_lo; f <= in_hi; f += step) {
    const double m = WindowedMagnitude(in_x, in_n, in_rate, f);
    if (m > bestMag) bestMag = m, best = f;
  }
  double a = best - step, b = best + step;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int it = 0; it < 40; ++it) {
    const double c = b - g * (b - a), d = a + g * (b - a);
    if (WindowedMagnitude(in_x, in_n, in_rate, c) > WindowedMagnitude(in_x, in_n, in_rate, d))
      b = d;
    else
      a = c;
  }
  return (a + b) / 2;
}

// The least-squares fit a·sin + b·cos of the partial at in_freq, and the energy the fit leaves
// (Σx² less the fitted part's, the normal equations' identity).
struct PartialFit {
  double a, b, residualEnergy;
};
inline PartialFit FitPartial(const float* in_x, size_t in_n, double in_rate, double in_freq) {
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, xx = 0;
  for (size_t i = 0; i < in_n; ++i) {
    const double ph = 2.0 * M_PI * in_freq * (double)i / in_rate, s = std::sin(ph), c = std::cos(ph);
    ss += s * s, cc += c * c, sc += s * c, xs += in_x[i] * s, xc += in_x[i] * c, xx += (double)in_x[i] * in_x[i];
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  return PartialFit{a, b, xx - (a * xs + b * xc)};
}

// The amplitude of the partial at in_freq: the least-squares fit of a·sin + b·cos.
inline double PartialAmplitude(const float* in_x, size_t in_n, double in_rate, double in_freq) {
  const PartialFit f = FitPartial(in_x, in_n, in_rate, in_freq);
  return std::hypot(f.a, f.b);
}

// The RMS of what is left once the partial at in_freq is taken out.
inline double ResidualRms(const float* in_x, size_t in_n, double in_rate, double in_freq) {
  const PartialFit f = FitPartial(in_x, in_n, in_rate, in_freq);
  return std::sqrt(std::max(0.0, f.residualEnergy) / (double)in_n);
}

inline double Rms(const float* in_x, size_t in_n) {
  double s = 0;
  for (size_t i = 0; i < in_n; ++i) s += (double)in_x[i] * in_x[i];
  return std::sqrt(s / (double)in_n);
}

inline double Db(double in_ratio) { return 20.0 * std::log10(in_ratio); }

}  // namespace spectest
