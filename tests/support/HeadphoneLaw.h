// The headphone law of the 3D panner on a stereo output, as the panner states it, for end-to-end
// tests that check a captured balance against it without engine code: with s the sine of the
// source's azimuth (-1 full left, +1 full right), the power
// q = (s / 2 + 1/sqrt(2) - (1/sqrt(2) - 1/2) s^2)^2 goes right and 1 - q left; the gains are
// their square roots (the two powers always sum to 1).
#pragma once

#include <cmath>

namespace vxtest {

struct HeadphoneGains {
  double left = 0.0, right = 0.0;
};

inline HeadphoneGains HeadphoneGainsAt(double in_fSinAzimuth) {
  const double s = in_fSinAzimuth;
  const double r = 0.5 * s + std::sqrt(0.5) - (std::sqrt(0.5) - 0.5) * s * s;
  return HeadphoneGains{std::sqrt(1.0 - r * r), r};
}

// The sine of the azimuth of a source at (x, z) around a listener at the origin that faces +z.
inline double SinAzimuth(double in_x, double in_z) { return in_x / std::sqrt(in_x * in_x + in_z * in_z); }

// The balance in dB of amplitude, left over right, of a source at (x, z).
inline double HeadphoneBalanceDB(double in_x, double in_z) {
  const HeadphoneGains g = HeadphoneGainsAt(SinAzimuth(in_x, in_z));
  return 20.0 * std::log10(g.left / g.right);
}

}  // namespace vxtest
