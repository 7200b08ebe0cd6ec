// VxMath: the engine's numeric helpers: validity tests for the floats, vectors and transforms that
// callers hand to the API, scalar and 3-D vector arithmetic, rotation matrices, rounding and
// interpolation, fast approximations of transcendental functions for per-voice and per-frame code,
// and four-lane helpers that treat four 3-D vectors at once.
// Every function is pure: no allocation, no lock, no blocking; safe on the audio thread. The one
// exception is RandRange, which advances the engine-wide random generator (not synchronised).
#pragma once

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define VXMATH_SSE 1
#elif defined(__ARM_NEON) || defined(__aarch64__)
#include <arm_neon.h>
#define VXMATH_NEON 1
#endif

#include "base/VxAssert.h"
#include "base/VxCommonTypes.h"
#include "base/VxEstimate.h"
#include "base/VxTypes.h"

// Four-lane registers: four floats, and four 32-bit integers.
#if defined(VXMATH_SSE)
typedef __m128 VxV4F32;
typedef __m128i VxV4I32;
#elif defined(VXMATH_NEON)
typedef float32x4_t VxV4F32;
typedef uint32x4_t VxV4I32;
#else
struct VxV4F32 {
  float f[4];
};
struct VxV4I32 {
  VxUInt32 u[4];
};
#endif

namespace VxMath {

constexpr VxReal32 PI = 3.14159265358979f;          // 0x40490FDB
constexpr VxReal32 HALF_PI = 1.57079632679489f;     // 0x3FC90FDB
constexpr VxReal32 TWO_PI = 6.28318530717958f;

// ---- Bit patterns ---------------------------------------------------------------------------

inline VxUInt32 FloatBits(VxReal32 in_f) {
  VxUInt32 u;
  std::memcpy(&u, &in_f, sizeof(u));
  return u;
}
inline VxReal32 BitsToFloat(VxUInt32 in_u) {
  VxReal32 f;
  std::memcpy(&f, &in_u, sizeof(f));
  return f;
}
inline VxUInt64 DoubleBits(VxReal64 in_d) {
  VxUInt64 u;
  std::memcpy(&u, &in_d, sizeof(u));
  return u;
}

// ---- Validity tests -------------------------------------------------------------------------

// Infinite or NaN (the magnitude's bit pattern is above the largest finite value).
inline bool IsNotFinite(VxReal32 in_f) { return (FloatBits(in_f) & 0x7FFFFFFFu) > 0x7F7FFFFFu; }
inline bool IsNotFinite(VxReal64 in_d) { return (DoubleBits(in_d) & 0x7FFFFFFFFFFFFFFFull) > 0x7FEFFFFFFFFFFFFFull; }

inline bool IsValidFloatInput(VxReal32 in_f) { return !IsNotFinite(in_f); }
inline bool IsValidFloat64Input(VxReal64 in_d) { return !IsNotFinite(in_d); }

// Every one of the values is finite; a count at or below 0 passes, a null array with a positive
// count fails.
inline bool IsValidFloatArray(const VxReal32* in_pValues, VxInt32 in_iCount) {
  if (!in_pValues) return in_iCount <= 0;
  for (VxInt32 i = 0; i < in_iCount; ++i)
    if (IsNotFinite(in_pValues[i])) return false;
  return true;
}

inline bool IsValidFloatVector(const VxVector& in_v) {
  return IsValidFloatInput(in_v.X) && IsValidFloatInput(in_v.Y) && IsValidFloatInput(in_v.Z);
}
inline bool IsValidVector64(const VxVector64& in_v) {
  return IsValidFloat64Input(in_v.X) && IsValidFloat64Input(in_v.Y) && IsValidFloat64Input(in_v.Z);
}

inline VxReal32 MagnitudeSquare(const VxVector& in_v) { return in_v.X * in_v.X + in_v.Y * in_v.Y + in_v.Z * in_v.Z; }
inline VxReal64 MagnitudeSquare(const VxVector64& in_v) { return in_v.X * in_v.X + in_v.Y * in_v.Y + in_v.Z * in_v.Z; }
inline VxReal32 DotProduct(const VxVector& in_a, const VxVector& in_b) {
  return in_a.X * in_b.X + in_a.Y * in_b.Y + in_a.Z * in_b.Z;
}

// The squared magnitude lies strictly between 0.9 and 1.1.
inline bool IsVectorNormalized(const VxVector& in_v) {
  const VxReal32 fSq = MagnitudeSquare(in_v);
  return fSq > 0.9f && fSq < 1.1f;
}

// Front and top are normalised and close to perpendicular (squared dot product below 0.1).
inline bool IsOrientationValid(const VxVector& in_front, const VxVector& in_top) {
  if (!IsVectorNormalized(in_front) || !IsVectorNormalized(in_top)) return false;
  const VxReal32 fDot = DotProduct(in_front, in_top);
  return fDot * fDot < 0.1f;
}

inline bool IsTransformValid(const VxWorldTransform& in_transform) {
  return IsValidVector64(in_transform.Position()) &&
         IsOrientationValid(in_transform.OrientationFront(), in_transform.OrientationTop());
}

// Every value lies within the limit. Full blocks of 16 values require |value| < limit (NaN
// fails); the values after the last full block require -limit <= value <= limit and finiteness.
// A null array with a positive count fails.
bool IsValidFloatArrayLimit(const VxReal32* in_pValues, VxInt32 in_iCount, VxReal32 in_fLimit);

// Each component differs by less than 0.001.
inline bool CompareVxVector(const VxVector& in_a, const VxVector& in_b) {
  constexpr VxReal32 kEps = 0.001f;
  return std::fabs(in_a.X - in_b.X) < kEps && std::fabs(in_a.Y - in_b.Y) < kEps && std::fabs(in_a.Z - in_b.Z) < kEps;
}
// Each component differs by less than the single-precision 0.001 widened.
inline bool CompareVxVector64(const VxVector64& in_a, const VxVector64& in_b) {
  constexpr VxReal64 kEps = static_cast<VxReal64>(0.001f);
  return std::fabs(in_a.X - in_b.X) < kEps && std::fabs(in_a.Y - in_b.Y) < kEps && std::fabs(in_a.Z - in_b.Z) < kEps;
}
inline bool CompareVxWorldTransform(const VxWorldTransform& in_a, const VxWorldTransform& in_b) {
  return CompareVxVector64(in_a.Position(), in_b.Position()) &&
         CompareVxVector(in_a.OrientationFront(), in_b.OrientationFront()) &&
         CompareVxVector(in_a.OrientationTop(), in_b.OrientationTop());
}

// ---- Scalar helpers -------------------------------------------------------------------------

template <typename T>
inline T Abs(T in_x) {
  return in_x < T(0) ? -in_x : in_x;
}
template <typename T>
inline T Min(T in_a, T in_b) {
  return in_a < in_b ? in_a : in_b;
}
template <typename T>
inline T Max(T in_a, T in_b) {
  return in_a > in_b ? in_a : in_b;
}

inline VxReal32 Pow(VxReal32 in_fBase, VxReal32 in_fExp) { return std::pow(in_fBase, in_fExp); }

// Arc cosine. An argument outside -1..1 is reported, then clamped so that no NaN reaches the caller.
inline VxReal32 ACos(VxReal32 in_fAngle) {
  VX_ASSERT((in_fAngle <= 1.0f) && (in_fAngle >= -1.0f));
  if (in_fAngle > 1.0f) in_fAngle = 1.0f;
  if (in_fAngle < -1.0f) in_fAngle = -1.0f;
  return std::acos(in_fAngle);
}

inline VxReal32 ToRadians(VxReal32 in_fDegrees) { return in_fDegrees * 0.017453294f; }
inline VxReal32 ToDegrees(VxReal32 in_fRadians) { return in_fRadians * 57.295776f; }

// Halves round away from zero.
inline VxInt32 Round(VxReal32 in_f) { return static_cast<VxInt32>(in_f > 0.0f ? in_f + 0.5f : in_f - 0.5f); }
inline VxInt32 Round64(VxReal64 in_d) { return static_cast<VxInt32>(in_d > 0.0 ? in_d + 0.5 : in_d - 0.5); }
// For non-negative values; a negative value is reported and gives 0.
inline VxUInt32 RoundU(VxReal32 in_value) {
  VX_ASSERT(in_value >= 0);
  if (!(in_value >= 0)) return 0;
  return static_cast<VxUInt32>(in_value + 0.5f);
}

// y0 at or below x0, y1 at or above x1, linear in between.
template <typename T>
inline T Interpolate(T in_x0, T in_y0, T in_x1, T in_y1, T in_x) {
  if (in_x <= in_x0) return in_y0;
  if (in_x >= in_x1) return in_y1;
  return in_y0 + (in_x - in_x0) / (in_x1 - in_x0) * (in_y1 - in_y0);
}
template <typename T>
inline T InterpolateNoCheck(T in_x0, T in_y0, T in_x1, T in_y1, T in_x) {
  return in_y0 + (in_x - in_x0) / (in_x1 - in_x0) * (in_y1 - in_y0);
}
// a at or below t = 0, b at or above t = 1.
template <typename T>
inline T NormalisedInterpolate(T in_a, T in_b, T in_t) {
  if (in_t <= T(0)) return in_a;
  if (in_t >= T(1)) return in_b;
  return in_a + in_t * (in_b - in_a);
}

// A value from a (inclusive) towards b drawn from the engine-wide random generator; b is first
// raised to a when below it. Advances the generator (not synchronised).
VxReal32 RandRange(VxReal32 in_a, VxReal32 in_b);

// ---- Fast approximations --------------------------------------------------------------------

// 10^x within about 0.25 % relative; exactly 1 at 0 and 0 below -37. Inputs above about 38.5
// give infinity and NaN gives NaN.
inline VxReal32 FastPow10(VxReal32 in_x) {
  if (in_x < -37.0f) return 0.0f;
  if (in_x == 0.0f) return 1.0f;
  if (in_x != in_x) return in_x;
  // 2^23 log2(10) and 127 * 2^23: x becomes the bits of a float near 10^x.
  VxReal32 fU = in_x * 27866352.0f + 1065353216.0f;
  // Beyond the exponent range the pattern is that of infinity; stops the integer overflowing.
  if (fU > 2139095040.0f) fU = 2139095040.0f;
  const VxUInt32 u = static_cast<VxUInt32>(fU);
  const VxReal32 e = BitsToFloat(u & 0xFF800000u);
  const VxReal32 m = BitsToFloat((u & 0x007FFFFFu) + 0x3F800000u);
  return e * (0.65304345f + m * (0.020805772f + m * 0.32518977f));
}

// log10(x) for positive finite x, within about 0.001.
inline VxReal32 FastLog10(VxReal32 in_x) {
  const VxUInt32 uBits = FloatBits(in_x);
  const VxReal32 m = BitsToFloat((uBits & 0x007FFFFFu) + 0x3F800000u);
  const VxReal32 k = static_cast<VxReal32>((uBits << 1) >> 24) - 127.0f;
  const VxReal32 mp1 = m + 1.0f;
  const VxReal32 t = 1.1581186f * (m * m * m - 1.0f) / (mp1 * mp1 * mp1);
  return k * 0.69314718f * 0.43429449f + t;
}

inline VxReal32 dBToLin(VxReal32 in_fdB) { return FastPow10(in_fdB * 0.05f); }
inline VxReal32 FastLinTodB(VxReal32 in_fLin) { return 20.0f * FastLog10(in_fLin); }
inline VxReal32 ScalingFromLog(VxReal32 in_x) { return FastPow10(in_x); }
inline VxReal32 ScalingFromLin_dB(VxReal32 in_x) {
  const VxReal32 c = in_x < -1.0f ? -1.0f : (in_x > 1.0f ? 1.0f : in_x);
  const VxReal32 s = in_x < 0.0f ? 1.0f : -1.0f;
  return s * FastLinTodB(s * c + 1.0f);
}

namespace Detail {
inline VxReal32 ASinPoly(VxReal32 a) {
  return ((((((84.314659f * a - 242.71996f) * a + 262.81305f) * a - 131.11235f) * a + 29.661539f) * a - 1.4518384f) * a +
          0.032843702f);
}
}  // namespace Detail

// Arc sine and arc cosine for -1..1; a single polynomial, within about 0.035 rad.
inline VxReal32 FastASin(VxReal32 in_x) {
  const VxReal32 p = Detail::ASinPoly(in_x < 0.0f ? -in_x : in_x);
  return in_x >= 0.0f ? p : -p;
}
inline VxReal32 FastACos(VxReal32 in_x) {
  const VxReal32 b = HALF_PI - Detail::ASinPoly(in_x < 0.0f ? -in_x : in_x);
  return in_x >= 0.0f ? b : PI - b;
}

// sin(x) for |x| up to about pi, within about 0.0011.
inline VxReal32 FastSin(VxReal32 in_fX) {
  const VxReal32 x = in_fX;
  VX_ASSERT(x*x <= PI*PI + 2.0e-06);
  const VxReal32 fAbsX = x < 0.0f ? -x : x;
  const VxReal32 y = 1.2732395f * x - 0.40528470f * x * fAbsX;
  const VxReal32 fAbsY = y < 0.0f ? -y : y;
  return 0.225f * (y * fAbsY - y) + y;
}
// cos(x) for |x| up to about pi, within about 0.0011.
inline VxReal32 FastCos(VxReal32 in_fX) {
  return FastSin(in_fX + (in_fX > HALF_PI ? -4.712389f : HALF_PI));
}

// atan2(y, x) within about 0.005 rad.
inline VxReal32 FastAtan2f(VxReal32 in_y, VxReal32 in_x) {
  if (in_x == 0.0f) {
    if (in_y > 0.0f) return HALF_PI;
    if (in_y == 0.0f) return std::signbit(in_x) ? PI : 0.0f;
    return -HALF_PI;
  }
  const VxReal32 z = in_y / in_x;
  if ((z < 0.0f ? -z : z) < 1.0f) {
    const VxReal32 a = z / (1.0f + 0.28f * z * z);
    if (in_x < 0.0f) return in_y < 0.0f ? a - PI : a + PI;
    return a;
  }
  const VxReal32 a = HALF_PI - z / (z * z + 0.28f);
  return in_y < 0.0f ? a - PI : a;
}

// Hardware estimates: x86's as the instruction gives them (no refinement step), NEON's with one
// Newton-Raphson step; either is within VxEstimate::kRelError of the exact value.
VxReal32 FastRSqrt(VxReal32 in_x);
VxReal32 FastRcp(VxReal32 in_x);
// sqrt(x) as the reciprocal estimate of the reciprocal square-root estimate.
VxReal32 FastSqrtLarge(VxReal32 in_x);

// ---- Vectors and rotation matrices ----------------------------------------------------------

inline VxReal32 Magnitude(const VxVector& in_v) { return std::sqrt(MagnitudeSquare(in_v)); }
inline VxReal64 Magnitude(const VxVector64& in_v) { return std::sqrt(MagnitudeSquare(in_v)); }
inline VxReal32 Distance(const VxVector& in_a, const VxVector& in_b) {
  return Magnitude(VxVector{in_a.X - in_b.X, in_a.Y - in_b.Y, in_a.Z - in_b.Z});
}
inline VxReal64 Distance(const VxVector64& in_a, const VxVector64& in_b) { return Magnitude(in_a - in_b); }

// In place; a zero vector stays unchanged.
inline void Normalise(VxVector& io_v) {
  const VxReal32 fMag = Magnitude(io_v);
  if (fMag != 0.0f) {
    io_v.X /= fMag;
    io_v.Y /= fMag;
    io_v.Z /= fMag;
  }
}

inline VxVector CrossProduct(const VxVector& in_a, const VxVector& in_b) {
  return VxVector{in_a.Y * in_b.Z - in_a.Z * in_b.Y, in_a.Z * in_b.X - in_a.X * in_b.Z, in_a.X * in_b.Y - in_a.Y * in_b.X};
}

// Rotation matrix: nine floats, three rows of three; row 0 the side vector, row 1 the top
// vector, row 2 the front vector.
inline void BuildRotationMx(const VxVector& in_front, const VxVector& in_top, VxReal32* out_M) {
  const VxVector side = CrossProduct(in_top, in_front);
  out_M[0] = side.X;
  out_M[1] = side.Y;
  out_M[2] = side.Z;
  out_M[3] = in_top.X;
  out_M[4] = in_top.Y;
  out_M[5] = in_top.Z;
  out_M[6] = in_front.X;
  out_M[7] = in_front.Y;
  out_M[8] = in_front.Z;
}
inline void FrontTopFromMx(const VxReal32* in_M, VxVector& out_front, VxVector& out_top) {
  out_top = VxVector{in_M[3], in_M[4], in_M[5]};
  out_front = VxVector{in_M[6], in_M[7], in_M[8]};
}
// The vector in the matrix's frame: (v . row 0, v . row 1, v . row 2).
inline void UnrotateVector(const VxVector& in_v, const VxReal32* in_M, VxVector& out_v) {
  const VxVector v = in_v;  // out_v may alias in_v
  out_v.X = v.X * in_M[0] + v.Y * in_M[1] + v.Z * in_M[2];
  out_v.Y = v.X * in_M[3] + v.Y * in_M[4] + v.Z * in_M[5];
  out_v.Z = v.X * in_M[6] + v.Y * in_M[7] + v.Z * in_M[8];
}
// The inverse of UnrotateVector for an orthonormal matrix.
inline void RotateVector(const VxVector& in_v, const VxReal32* in_M, VxVector& out_v) {
  const VxVector v = in_v;
  out_v.X = v.X * in_M[0] + v.Y * in_M[3] + v.Z * in_M[6];
  out_v.Y = v.X * in_M[1] + v.Y * in_M[4] + v.Z * in_M[7];
  out_v.Z = v.X * in_M[2] + v.Y * in_M[5] + v.Z * in_M[8];
}
// C[i + 3j] = A[i] B[3j] + A[i + 3] B[3j + 1] + A[i + 6] B[3j + 2]. C must not alias A or B.
inline void MxMul(const VxReal32* in_A, const VxReal32* in_B, VxReal32* out_C) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      out_C[i + 3 * j] = in_A[i] * in_B[3 * j] + in_A[i + 3] * in_B[3 * j + 1] + in_A[i + 6] * in_B[3 * j + 2];
}
// C[3j + i] = A[3i] B[3j] + A[3i + 1] B[3j + 1] + A[3i + 2] B[3j + 2]. C must not alias A or B.
inline void MxMulT(const VxReal32* in_A, const VxReal32* in_B, VxReal32* out_C) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      out_C[3 * j + i] = in_A[3 * i] * in_B[3 * j] + in_A[3 * i + 1] * in_B[3 * j + 1] + in_A[3 * i + 2] * in_B[3 * j + 2];
}

// ---- Four-lane helpers ----------------------------------------------------------------------

// Transposes four vectors (X, Y, Z in lanes 0..2) into X = (aX, bX, cX, dX), Y, Z likewise.
void PermuteVectors3(const VxV4F32& in_a, const VxV4F32& in_b, const VxV4F32& in_c, const VxV4F32& in_d,
                     VxV4F32& out_X, VxV4F32& out_Y, VxV4F32& out_Z);
// The inverse: a = (X0, Y0, Z0, Z0), ..., d = (X3, Y3, Z3, Z3); lane 3 repeats Z.
void UnpermuteVectors3(const VxV4F32& in_X, const VxV4F32& in_Y, const VxV4F32& in_Z, VxV4F32& out_a,
                       VxV4F32& out_b, VxV4F32& out_c, VxV4F32& out_d);
// Per lane aX bX + aY bY + aZ bZ.
VxV4F32 DotPoduct3_4x4(const VxV4F32& in_aX, const VxV4F32& in_aY, const VxV4F32& in_aZ, const VxV4F32& in_bX,
                       const VxV4F32& in_bY, const VxV4F32& in_bZ);
// The same with v's X, Y, Z (lanes 0..2) each repeated in all four lanes.
VxV4F32 DotPoduct3_1x4(const VxV4F32& in_v, const VxV4F32& in_bX, const VxV4F32& in_bY, const VxV4F32& in_bZ);
// Per lane c = a x b.
void CrossProduct3_4x4(const VxV4F32& in_aX, const VxV4F32& in_aY, const VxV4F32& in_aZ, const VxV4F32& in_bX,
                       const VxV4F32& in_bY, const VxV4F32& in_bZ, VxV4F32& out_cX, VxV4F32& out_cY, VxV4F32& out_cZ);

// Loads and stores between four floats and a register.
VxV4F32 LoadV4(const VxReal32* in_pValues);
void StoreV4(VxReal32* out_pValues, const VxV4F32& in_v);
VxV4I32 LoadV4I32(const VxUInt32* in_pValues);

// True when every bit of all four 32-bit lanes is set.
bool TestOnesV4I32(const VxV4I32& in_v);

}  // namespace VxMath

#define VXSIMD_TESTONES_V4I32(v) (VxMath::TestOnesV4I32(v))
