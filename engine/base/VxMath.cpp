/*
 * Carries the array limit check, random range, reciprocal estimates and four-lane vector
 * arithmetic. SSE, NEON or plain code is chosen at compile time, so a build holds one variant of
 * each. The dot, cross and permute functions are written once, on top of small Mul, Add, Sub,
 * Splat and Transpose4 helpers that have a version per platform. A change to one helper version
 * therefore has to be mirrored in the other two. Apart from the draw in RandRange, results depend
 * only on the arguments.
 */
#include "base/VxMath.h"

#include "base/VxRandom.h"

namespace VxMath {

bool IsValidFloatArrayLimit(const VxReal32* in_pValues, VxInt32 in_iCount, VxReal32 in_fLimit) {
  // Tested before the pointer, so an empty array passes even when it is null.
  if (in_iCount <= 0) return true;
  if (!in_pValues) return false;
  // Clearing the low four bits rounds down to a multiple of 16: a count of 37 gives 32, and the
  // last loop handles the other 5.
  const VxInt32 iBlocked = in_iCount & ~15;
  VxInt32 i = 0;
#if defined(VXMATH_SSE)
  const __m128 vLimit = _mm_set1_ps(in_fLimit);
  // Masking off the sign bit gives the absolute value without a branch.
  const __m128 vAbsMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  for (; i < iBlocked; i += 16) {
    // |v| < limit is false for NaN, so a NaN fails its block.
    __m128 vOk = _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(in_pValues + i), vAbsMask), vLimit);
    vOk = _mm_and_ps(vOk, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(in_pValues + i + 4), vAbsMask), vLimit));
    vOk = _mm_and_ps(vOk, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(in_pValues + i + 8), vAbsMask), vLimit));
    vOk = _mm_and_ps(vOk, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(in_pValues + i + 12), vAbsMask), vLimit));
    // The four compares were ANDed lane by lane, so 0xF means all 16 values passed.
    if (_mm_movemask_ps(vOk) != 0xF) return false;
  }
#elif defined(VXMATH_NEON)
  const float32x4_t vLimit = vdupq_n_f32(in_fLimit);
  for (; i < iBlocked; i += 16) {
    uint32x4_t vOk = vcltq_f32(vabsq_f32(vld1q_f32(in_pValues + i)), vLimit);
    vOk = vandq_u32(vOk, vcltq_f32(vabsq_f32(vld1q_f32(in_pValues + i + 4)), vLimit));
    vOk = vandq_u32(vOk, vcltq_f32(vabsq_f32(vld1q_f32(in_pValues + i + 8)), vLimit));
    vOk = vandq_u32(vOk, vcltq_f32(vabsq_f32(vld1q_f32(in_pValues + i + 12)), vLimit));
    // Each lane is all ones or zero, so the minimum is all ones only when no lane failed.
    if (vminvq_u32(vOk) != 0xFFFFFFFFu) return false;
  }
#else
  // Keeps the strict compare for the same leading values as the SIMD loops, so the verdict does
  // not depend on the platform.
  for (; i < iBlocked; ++i)
    if (!(std::fabs(in_pValues[i]) < in_fLimit)) return false;
#endif
  for (; i < in_iCount; ++i) {
    const VxReal32 f = in_pValues[i];
    // NaN already fails the range test; the finiteness test matters when the limit itself is
    // infinite. The bounds are inclusive here: with limit 1, a value of 1 passes at index 16 of 17
    // but fails at index 3.
    if (!(f >= -in_fLimit && f <= in_fLimit) || IsNotFinite(f)) return false;
  }
  return true;
}

VxReal32 RandRange(VxReal32 in_a, VxReal32 in_b) {
  // Reversed bounds collapse to a: (5, 2) yields 5, and a draw is still consumed.
  if (in_b < in_a) in_b = in_a;
  const VxInt32 iDraw = static_cast<VxInt32>(VXRANDOM::VxRandom());
  // Divides by 2^31 in double, where the integer is exact. A draw of 1073741824 gives 0.5, so the
  // range 2 to 6 returns 4.
  const VxReal32 r = static_cast<VxReal32>(static_cast<VxReal64>(iDraw) / 2147483648.0);
  return r * (in_b - in_a) + in_a;
}

VxReal32 FastRSqrt(VxReal32 in_x) {
#if defined(VX_ESTIMATE_WORST_CASE)
  // This branch comes first, so it overrides the hardware estimate: the exact result is scaled by
  // the factor from VxEstimate.
  return (1.0f / std::sqrt(in_x)) * VxEstimate::RSqrtScale();
#elif defined(VXMATH_SSE)
  return _mm_cvtss_f32(_mm_rsqrt_ps(_mm_set1_ps(in_x)));
#elif defined(VXMATH_NEON)
  // NEON's estimate carries about 8 bits, SSE2's about 12: one Newton-Raphson step brings it
  // to at least SSE2's precision, so both platforms give the same gains.
  const float32x4_t x = vdupq_n_f32(in_x);
  const float32x4_t e = vrsqrteq_f32(x);
  // vrsqrtsq_f32 returns (3 - e*e*x) / 2, the Newton-Raphson correction factor. For a zero times
  // infinity product it returns 1.5, which is what preserves the two limit cases.
  return vgetq_lane_f32(vmulq_f32(e, vrsqrtsq_f32(vmulq_f32(e, e), x)), 0);  // keeps 0 → inf, inf → 0
#else
  return 1.0f / std::sqrt(in_x);
#endif
}

VxReal32 FastRcp(VxReal32 in_x) {
#if defined(VX_ESTIMATE_WORST_CASE)
  return (1.0f / in_x) * VxEstimate::RcpScale();
#elif defined(VXMATH_SSE)
  return _mm_cvtss_f32(_mm_rcp_ps(_mm_set1_ps(in_x)));
#elif defined(VXMATH_NEON)
  const float32x4_t x = vdupq_n_f32(in_x);
  const float32x4_t e = vrecpeq_f32(x);
  // vrecpsq_f32 returns 2 - x*e. With x = 4 and e = 0.24 the step gives 0.24 * 1.04 = 0.2496,
  // closer to 0.25.
  return vgetq_lane_f32(vmulq_f32(e, vrecpsq_f32(x, e)), 0);
#else
  return 1.0f / in_x;
#endif
}

VxReal32 FastSqrtLarge(VxReal32 in_x) {
#if defined(VXMATH_SSE) && !defined(VX_ESTIMATE_WORST_CASE)
  // Zero goes to infinity and back to 0, whereas x * rsqrt(x) would give NaN.
  return _mm_cvtss_f32(_mm_rcp_ps(_mm_rsqrt_ps(_mm_set1_ps(in_x))));
#elif defined(VXMATH_SSE) || defined(VXMATH_NEON)
  // Going through both functions picks up their refinement on NEON, or both scale factors in a
  // worst-case build.
  return FastRcp(FastRSqrt(in_x));
#else
  return std::sqrt(in_x);
#endif
}

VxV4F32 LoadV4(const VxReal32* in_pValues) {
#if defined(VXMATH_SSE)
  // The unaligned form accepts any float address, so callers need no 16-byte alignment.
  return _mm_loadu_ps(in_pValues);
#elif defined(VXMATH_NEON)
  return vld1q_f32(in_pValues);
#else
  VxV4F32 v;
  for (int i = 0; i < 4; ++i) v.f[i] = in_pValues[i];
  return v;
#endif
}

void StoreV4(VxReal32* out_pValues, const VxV4F32& in_v) {
#if defined(VXMATH_SSE)
  _mm_storeu_ps(out_pValues, in_v);
#elif defined(VXMATH_NEON)
  vst1q_f32(out_pValues, in_v);
#else
  for (int i = 0; i < 4; ++i) out_pValues[i] = in_v.f[i];
#endif
}

VxV4I32 LoadV4I32(const VxUInt32* in_pValues) {
#if defined(VXMATH_SSE)
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_pValues));
#elif defined(VXMATH_NEON)
  return vld1q_u32(in_pValues);
#else
  VxV4I32 v;
  for (int i = 0; i < 4; ++i) v.u[i] = in_pValues[i];
  return v;
#endif
}

bool TestOnesV4I32(const VxV4I32& in_v) {
#if defined(VXMATH_SSE)
  // The compare turns a lane into all ones only on an exact match; a lane of 0xFFFFFFFE becomes
  // zero and clears four of the 16 mask bits.
  return _mm_movemask_epi8(_mm_cmpeq_epi32(in_v, _mm_set1_epi32(-1))) == 0xFFFF;
#elif defined(VXMATH_NEON)
  return vminvq_u32(in_v) == 0xFFFFFFFFu;
#else
  return (in_v.u[0] & in_v.u[1] & in_v.u[2] & in_v.u[3]) == 0xFFFFFFFFu;
#endif
}

#if defined(VXMATH_SSE)
namespace {
inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
// The shuffle needs a compile-time constant, hence the switch. Only lanes 0 to 2 are supported:
// any other number selects lane 2.
inline __m128 Splat(__m128 v, int lane) {
  switch (lane) {
    case 0: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    default: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  }
}
inline void Transpose4(__m128& r0, __m128& r1, __m128& r2, __m128& r3) { _MM_TRANSPOSE4_PS(r0, r1, r2, r3); }
}  // namespace
#elif defined(VXMATH_NEON)
namespace {
inline float32x4_t Mul(float32x4_t a, float32x4_t b) { return vmulq_f32(a, b); }
inline float32x4_t Add(float32x4_t a, float32x4_t b) { return vaddq_f32(a, b); }
inline float32x4_t Sub(float32x4_t a, float32x4_t b) { return vsubq_f32(a, b); }
inline float32x4_t Splat(float32x4_t v, int lane) {
  switch (lane) {
    case 0: return vdupq_laneq_f32(v, 0);
    case 1: return vdupq_laneq_f32(v, 1);
    default: return vdupq_laneq_f32(v, 2);
  }
}
inline void Transpose4(float32x4_t& r0, float32x4_t& r1, float32x4_t& r2, float32x4_t& r3) {
  const float32x4x2_t t01 = vtrnq_f32(r0, r1);  // (a0 b0 a2 b2), (a1 b1 a3 b3)
  const float32x4x2_t t23 = vtrnq_f32(r2, r3);  // (c0 d0 c2 d2), (c1 d1 c3 d3)
  // The low halves supply columns 0 and 1, the high halves 2 and 3. Both pairs were read into
  // temporaries above, so overwriting the rows is harmless.
  r0 = vcombine_f32(vget_low_f32(t01.val[0]), vget_low_f32(t23.val[0]));
  r1 = vcombine_f32(vget_low_f32(t01.val[1]), vget_low_f32(t23.val[1]));
  r2 = vcombine_f32(vget_high_f32(t01.val[0]), vget_high_f32(t23.val[0]));
  r3 = vcombine_f32(vget_high_f32(t01.val[1]), vget_high_f32(t23.val[1]));
}
}  // namespace
#else
namespace {
inline VxV4F32 Mul(const VxV4F32& a, const VxV4F32& b) {
  VxV4F32 r;
  for (int i = 0; i < 4; ++i) r.f[i] = a.f[i] * b.f[i];
  return r;
}
inline VxV4F32 Add(const VxV4F32& a, const VxV4F32& b) {
  VxV4F32 r;
  for (int i = 0; i < 4; ++i) r.f[i] = a.f[i] + b.f[i];
  return r;
}
inline VxV4F32 Sub(const VxV4F32& a, const VxV4F32& b) {
  VxV4F32 r;
  for (int i = 0; i < 4; ++i) r.f[i] = a.f[i] - b.f[i];
  return r;
}
inline VxV4F32 Splat(const VxV4F32& v, int lane) {
  VxV4F32 r;
  for (int i = 0; i < 4; ++i) r.f[i] = v.f[lane];
  return r;
}
inline void Transpose4(VxV4F32& r0, VxV4F32& r1, VxV4F32& r2, VxV4F32& r3) {
  VxV4F32* rows[4] = {&r0, &r1, &r2, &r3};
  // Starting j at i + 1 swaps each off-diagonal pair once; a full scan would swap it back.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const VxReal32 f = rows[i]->f[j];
      rows[i]->f[j] = rows[j]->f[i];
      rows[j]->f[i] = f;
    }
}
}  // namespace
#endif

// Both are one 4x4 transpose: four xyz(w) points in, their x, y and z lanes out, and back (the
// unused fourth row repeats z).
void PermuteVectors3(const VxV4F32& in_a, const VxV4F32& in_b, const VxV4F32& in_c, const VxV4F32& in_d,
                     VxV4F32& out_X, VxV4F32& out_Y, VxV4F32& out_Z) {
  // Transpose4 works in place, so it runs on copies; this also lets outputs alias inputs.
  VxV4F32 r0 = in_a, r1 = in_b, r2 = in_c, r3 = in_d;
  Transpose4(r0, r1, r2, r3);
  out_X = r0;
  out_Y = r1;
  out_Z = r2;
}

void UnpermuteVectors3(const VxV4F32& in_X, const VxV4F32& in_Y, const VxV4F32& in_Z, VxV4F32& out_a,
                       VxV4F32& out_b, VxV4F32& out_c, VxV4F32& out_d) {
  VxV4F32 r0 = in_X, r1 = in_Y, r2 = in_Z, r3 = in_Z;
  Transpose4(r0, r1, r2, r3);
  out_a = r0;
  out_b = r1;
  out_c = r2;
  out_d = r3;
}

VxV4F32 DotPoduct3_4x4(const VxV4F32& in_aX, const VxV4F32& in_aY, const VxV4F32& in_aZ, const VxV4F32& in_bX,
                       const VxV4F32& in_bY, const VxV4F32& in_bZ) {
  return Add(Add(Mul(in_aX, in_bX), Mul(in_aY, in_bY)), Mul(in_aZ, in_bZ));
}

VxV4F32 DotPoduct3_1x4(const VxV4F32& in_v, const VxV4F32& in_bX, const VxV4F32& in_bY, const VxV4F32& in_bZ) {
  // With v = (1, 2, 3) and (4, 5, 6) in one lane of b, that lane yields 4 + 10 + 18 = 32.
  return DotPoduct3_4x4(Splat(in_v, 0), Splat(in_v, 1), Splat(in_v, 2), in_bX, in_bY, in_bZ);
}

void CrossProduct3_4x4(const VxV4F32& in_aX, const VxV4F32& in_aY, const VxV4F32& in_aZ, const VxV4F32& in_bX,
                       const VxV4F32& in_bY, const VxV4F32& in_bZ, VxV4F32& out_cX, VxV4F32& out_cY, VxV4F32& out_cZ) {
  // Computed into temporaries first: the outputs may alias the inputs.
  const VxV4F32 cX = Sub(Mul(in_aY, in_bZ), Mul(in_aZ, in_bY));
  const VxV4F32 cY = Sub(Mul(in_aZ, in_bX), Mul(in_aX, in_bZ));
  // Operand order sets the sign: (1, 0, 0) x (0, 1, 0) gives Z = 1, and swapping a and b gives -1.
  const VxV4F32 cZ = Sub(Mul(in_aX, in_bY), Mul(in_aY, in_bX));
  out_cX = cX;
  out_cY = cY;
  out_cZ = cZ;
}

}  // namespace VxMath
