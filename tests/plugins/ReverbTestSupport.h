// What the reverb tests share: running per-channel signals through an in-place effect buffer by
// buffer, an octave band-pass in double precision (two cascaded band-pass sections at the band's
// centre, Q √2) and the reverberation time of an impulse response by Schroeder's backward
// integration, T20 (the fall from −5 to −25 dB, by a least-squares line, extended to 60 dB).
// Independent of the engine's filters.
#pragma once

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"

namespace fxtest {

// One vector per channel in, the same out; buffers of in_uMax frames with in_uValid valid.
inline std::vector<std::vector<float>> RunChannels(VX::IVxInPlaceEffect* in_pFx, VxChannelConfig in_config,
                                                   const std::vector<std::vector<float>>& in_signal,
                                                   VxUInt16 in_uMax, VxUInt16 in_uValid) {
  const VxUInt32 n = in_config.uNumChannels;
  std::vector<std::vector<float>> out(n);
  OwnedBuffer buf(n, 0, in_uMax);
  buf.buffer.channelConfig = in_config;
  for (size_t at = 0; at < in_signal[0].size(); at += in_uValid) {
    buf.buffer.uValidFrames = in_uValid;
    for (VxUInt32 c = 0; c < n; ++c)
      for (VxUInt32 i = 0; i < in_uValid; ++i) buf.Channel(c)[i] = at + i < in_signal[c].size() ? in_signal[c][at + i] : 0.0f;
    in_pFx->Execute(&buf.buffer);
    for (VxUInt32 c = 0; c < n; ++c) out[c].insert(out[c].end(), buf.Channel(c), buf.Channel(c) + in_uValid);
  }
  return out;
}

inline std::vector<double> OctaveBand(const std::vector<float>& in_x, double in_fCentre, double in_fRate) {
  const double w = 2.0 * M_PI * in_fCentre / in_fRate, alpha = std::sin(w) / (2.0 * std::sqrt(2.0));
  const double a0 = 1 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
  std::vector<double> y(in_x.begin(), in_x.end());
  for (int pass = 0; pass < 2; ++pass) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y) {
      const double x = v, out = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = out;
      v = out;
    }
  }
  return y;
}

// T20 in seconds of an impulse response (already band-limited or not); 0 when the decay never
// reaches −25 dB.
inline double T20(const std::vector<double>& in_h, double in_fRate) {
  std::vector<double> edc(in_h.size());
  double acc = 0;
  for (size_t i = in_h.size(); i-- > 0;) {
    acc += in_h[i] * in_h[i];
    edc[i] = acc;
  }
  if (acc <= 0) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (size_t i = 0; i < edc.size(); ++i) {
    const double db = 10.0 * std::log10(edc[i] / edc[0] + 1e-300);
    if (db > -5.0) continue;
    if (db < -25.0) break;
    const double t = (double)i / in_fRate;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    ++n;
  }
  if (n < 2) return 0;
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);  // dB per second
  return slope < 0 ? -60.0 / slope : 0;
}

}  // namespace fxtest
