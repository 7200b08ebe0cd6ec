// Bit-field approximations of decibels and their inverse that the dynamics effects and the meter
// run per sample instead of the library's log10 and pow: the exponent field of a float gives the
// octave, a rational term of its mantissa the rest. Pure functions; any thread, no allocation.
#pragma once

#include <cstring>

#include "base/VxTypes.h"

namespace VX {
namespace FX {

inline VxUInt32 FloatBits(VxReal32 in_f) {
  VxUInt32 u;
  std::memcpy(&u, &in_f, sizeof u);
  return u;
}
inline VxReal32 BitsFloat(VxUInt32 in_u) {
  VxReal32 f;
  std::memcpy(&f, &in_u, sizeof f);
  return f;
}

// log10(x) of a positive float, within about 0.001 (x = 2^(E−127) × M, 1 ≤ M < 2; the rational
// term approximates log10(M)).
inline VxReal32 FastLog10(VxReal32 in_fX) {
  const VxUInt32 u = FloatBits(in_fX);
  const VxReal32 fE = (VxReal32)((u >> 23) & 0xFF);
  const VxReal32 fM = BitsFloat((u & 0x7FFFFF) | 0x3F800000);
  const VxReal32 fM1 = 1.0f + fM;
  return 0.30103f * fE - 38.230812f + 1.1581186f * (fM * fM * fM - 1.0f) / (fM1 * fM1 * fM1);
}

// 10^in_fY for exponents above −37 (0 below, exactly 1 at 0): 2^(y log2 10) built in the bit
// field, with a quadratic fix of the mantissa.
inline VxReal32 FastPow10(VxReal32 in_fY) {
  if (in_fY < -37.0f) return 0.0f;
  if (in_fY == 0.0f) return 1.0f;
  const VxInt32 i = (VxInt32)(in_fY * 27866352.0f + 1065353216.0f);  // 2^23 log2(10); 127 << 23
  const VxReal32 fF = BitsFloat(((VxUInt32)i & 0x7FFFFF) | 0x3F800000);
  return BitsFloat((VxUInt32)i & 0xFF800000) * (0.65304345f + fF * (0.020805772f + 0.32518977f * fF));
}

// Decibels (20 log10) to linear and back with the approximations above.
inline VxReal32 FastDbToLin(VxReal32 in_fDb) { return FastPow10(in_fDb * 0.05f); }
inline VxReal32 FastPowerToDb(VxReal32 in_fPower) { return 10.0f * FastLog10(in_fPower); }

}  // namespace FX
}  // namespace VX
