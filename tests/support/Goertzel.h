// The Goertzel filter: the power of one frequency in a block of samples, computed on its own
// (no FFT, no engine code), so that a test can tell which of a few known tones a render holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace vxtest {

// |X(f)|^2 / N^2 of the samples in_s[in_first, in_last) at in_fRate: a sine of amplitude A at f
// gives about A^2 / 4 (for a block of many periods), any other frequency far less.
inline double GoertzelPower(const std::vector<double>& in_s, size_t in_first, size_t in_last, double in_fHz,
                            double in_fRate) {
  if (in_last > in_s.size()) in_last = in_s.size();
  if (in_last <= in_first) return 0.0;
  const double w = 2.0 * M_PI * in_fHz / in_fRate, coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = in_first; i < in_last; ++i) {
    const double s0 = in_s[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = (double)(in_last - in_first);
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (n * n);
}

// The index of the strongest of the frequencies in the block, or -1 when none stands out: the
// strongest must hold more than in_fDominance times the power of the next one.
inline int StrongestTone(const std::vector<double>& in_s, size_t in_first, size_t in_last, const std::vector<double>& in_hz,
                         double in_fRate, double in_fDominance = 10.0) {
  int best = -1;
  double bestPower = 0.0, second = 0.0;
  for (size_t k = 0; k < in_hz.size(); ++k) {
    const double p = GoertzelPower(in_s, in_first, in_last, in_hz[k], in_fRate);
    if (p > bestPower) {
      second = bestPower;
      bestPower = p;
      best = (int)k;
    } else if (p > second) {
      second = p;
    }
  }
  return best >= 0 && bestPower > in_fDominance * second ? best : -1;
}

}  // namespace vxtest
