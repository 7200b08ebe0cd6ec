// VxSimdMath: arc tangent, two-argument arc tangent, arc cosine and cosine as short polynomials,
// written once and built four ways: on each back-end of the vector layer (VxSimdScalar, the
// reference; VxSimdSse2; VxSimdNeon), four lanes at a time, and on plain floats (VxSimdMathF32),
// one value at a time, for point code that needs one angle. Square roots are the layer's Sqrt.
// Everything is inline, branch-free and works in registers.
//
// Largest errors against the exact values (the standard library in double) on float arguments,
// measured by the tests over each range and at its edges (radians, or the value for the cosine):
//   Atan(x)      every x, +-infinity giving +-pi/2     1.6e-7 (folded to |x| <= tan(pi/8), degree 9)
//   Atan2(y, x)  finite pairs, (0, 0) giving 0        2.6e-7 (folded as Atan, one division, then the quadrant)
//   ACos(x)      -1..1, clamped outside               3.2e-7 (pi/2 - asin below 1/2, 2 asin(sqrt((1 - x)/2)) above)
//   Cos(x)       -pi..pi                              1.7e-7 (folded to 0..pi/2, Taylor to x^12)
// (measured 1.4e-7, 2.4e-7, 3.0e-7 and 1.5e-7; NEON's fused multiply-adds may move them a little).
// NaN gives NaN (ACos's clamp keeps it). Signed zeros are not told apart: Atan2(y, x) is +pi for
// y = -0 and x < 0, where the standard library gives -pi.
#pragma once

#include "dsp/VxSimd.h"

// ---- the plain-float back-end: the same operations on one value --------------------------------
namespace VxSimdMathF32 {
typedef float V4F32;  // one value: the polynomials below read the same on every back-end
typedef bool M4F32;
static VX_FORCEINLINE V4F32 Splat(float in_a) { return in_a; }
static VX_FORCEINLINE V4F32 Add(V4F32 a, V4F32 b) { return a + b; }
static VX_FORCEINLINE V4F32 Sub(V4F32 a, V4F32 b) { return a - b; }
static VX_FORCEINLINE V4F32 Mul(V4F32 a, V4F32 b) { return a * b; }
static VX_FORCEINLINE V4F32 MAdd(V4F32 a, V4F32 b, V4F32 c) { return a * b + c; }
static VX_FORCEINLINE V4F32 Div(V4F32 a, V4F32 b) { return a / b; }
static VX_FORCEINLINE V4F32 Sqrt(V4F32 a) { return __builtin_sqrtf(a); }
static VX_FORCEINLINE V4F32 Abs(V4F32 a) { return __builtin_fabsf(a); }
static VX_FORCEINLINE V4F32 Min(V4F32 a, V4F32 b) { return a < b ? a : b; }
static VX_FORCEINLINE V4F32 Max(V4F32 a, V4F32 b) { return a > b ? a : b; }
static VX_FORCEINLINE M4F32 CmpLt(V4F32 a, V4F32 b) { return a < b; }
static VX_FORCEINLINE M4F32 CmpGt(V4F32 a, V4F32 b) { return a > b; }
static VX_FORCEINLINE M4F32 CmpEq(V4F32 a, V4F32 b) { return a == b; }
static VX_FORCEINLINE V4F32 Select(M4F32 m, V4F32 a, V4F32 b) { return m ? a : b; }
}  // namespace VxSimdMathF32

namespace VxSimdMathF32 {
#include "dsp/VxSimdMath.inl"
}  // namespace VxSimdMathF32
namespace VxSimdScalar {
#include "dsp/VxSimdMath.inl"
}  // namespace VxSimdScalar
#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
#include "dsp/VxSimdMath.inl"
}  // namespace VxSimdSse2
#endif
#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
#include "dsp/VxSimdMath.inl"
}  // namespace VxSimdNeon
#endif
