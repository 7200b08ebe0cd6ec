// Paired rounds for benchmarks whose engine and reference sides run several threads: the two
// sides run alternately (engine, reference, engine, ...) so that both see the same machine load,
// and the figure is the median of the per-round ratios.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vxbench {

inline double NowSeconds(clockid_t in_clock) {
  timespec ts;
  clock_gettime(in_clock, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Each side returns its own measure of one round (seconds of wall or CPU time); the result is the
// median of engine / reference over in_rounds rounds (0 when a side measured nothing).
inline double MedianPairedRatio(int in_rounds, const std::function<double()>& in_engine,
                                const std::function<double()>& in_reference) {
  std::vector<double> ratios;
  for (int r = 0; r < in_rounds; ++r) {
    const double e = in_engine();
    const double ref = in_reference();
    if (e > 0 && ref > 0) ratios.push_back(e / ref);
  }
  if (ratios.empty()) return 0.0;
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  return n % 2 ? ratios[n / 2] : 0.5 * (ratios[n / 2 - 1] + ratios[n / 2]);
}

}  // namespace vxbench
