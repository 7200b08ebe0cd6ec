// VxSimdF64: two lanes of doubles on the vector layer's three back-ends (VxSimdScalar, VxSimdSse2,
// VxSimdNeon; see VxSimd.h), for geometry that works in double precision. Every operation is the
// IEEE one per lane (sum, difference, product, quotient and square root correctly rounded, no
// fused multiply-add), so a kernel gives the same bits on each back-end and as the plain scalar
// code it replaces. Min is the select a < b ? a : b (a NaN first operand gives the second), which
// is SSE2's minpd; NEON's vminq propagates NaN, so NEON selects through a mask. Loads and stores
// need no alignment; nothing allocates or touches memory beyond its arguments.
#pragma once

#include "dsp/VxSimd.h"

namespace VxSimdScalar {
struct V2F64 {
  double v[2];
};
struct M2F64 {
  bool v[2];
};
#define VXSIMD_LANES2_(T, expr)                \
  T r;                                         \
  for (int i = 0; i < 2; ++i) r.v[i] = (expr); \
  return r;
static VX_FORCEINLINE V2F64 LoadF64(const double* in_p) { VXSIMD_LANES2_(V2F64, in_p[i]) }
static VX_FORCEINLINE void StoreF64(double* out_p, V2F64 in_a) {
  out_p[0] = in_a.v[0];
  out_p[1] = in_a.v[1];
}
static VX_FORCEINLINE V2F64 SplatF64(double in_a) { return V2F64{{in_a, in_a}}; }
static VX_FORCEINLINE V2F64 SetF64(double in_a, double in_b) { return V2F64{{in_a, in_b}}; }
static VX_FORCEINLINE V2F64 ZeroF64() { return SplatF64(0.0); }
static VX_FORCEINLINE double LaneF64(V2F64 in_a, int in_i) { return in_a.v[in_i]; }
// (a1 a0); (a0 b0) and (a1 b1).
static VX_FORCEINLINE V2F64 SwapF64(V2F64 a) { return V2F64{{a.v[1], a.v[0]}}; }
static VX_FORCEINLINE V2F64 ZipLo(V2F64 a, V2F64 b) { return V2F64{{a.v[0], b.v[0]}}; }
static VX_FORCEINLINE V2F64 ZipHi(V2F64 a, V2F64 b) { return V2F64{{a.v[1], b.v[1]}}; }
static VX_FORCEINLINE V2F64 Add(V2F64 a, V2F64 b) { VXSIMD_LANES2_(V2F64, a.v[i] + b.v[i]) }
static VX_FORCEINLINE V2F64 Sub(V2F64 a, V2F64 b) { VXSIMD_LANES2_(V2F64, a.v[i] - b.v[i]) }
static VX_FORCEINLINE V2F64 Mul(V2F64 a, V2F64 b) { VXSIMD_LANES2_(V2F64, a.v[i] * b.v[i]) }
static VX_FORCEINLINE V2F64 Div(V2F64 a, V2F64 b) { VXSIMD_LANES2_(V2F64, a.v[i] / b.v[i]) }
static VX_FORCEINLINE V2F64 Sqrt(V2F64 a) { VXSIMD_LANES2_(V2F64, __builtin_sqrt(a.v[i])) }
static VX_FORCEINLINE V2F64 Min(V2F64 a, V2F64 b) { VXSIMD_LANES2_(V2F64, a.v[i] < b.v[i] ? a.v[i] : b.v[i]) }
static VX_FORCEINLINE M2F64 CmpGt(V2F64 a, V2F64 b) { VXSIMD_LANES2_(M2F64, a.v[i] > b.v[i]) }
// Lanes of a where m, else +0.
static VX_FORCEINLINE V2F64 Masked(M2F64 m, V2F64 a) { VXSIMD_LANES2_(V2F64, m.v[i] ? a.v[i] : 0.0) }
#undef VXSIMD_LANES2_
}  // namespace VxSimdScalar

#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
typedef __m128d V2F64;
typedef __m128d M2F64;
static VX_FORCEINLINE V2F64 LoadF64(const double* in_p) { return _mm_loadu_pd(in_p); }
static VX_FORCEINLINE void StoreF64(double* out_p, V2F64 in_a) { _mm_storeu_pd(out_p, in_a); }
static VX_FORCEINLINE V2F64 SplatF64(double in_a) { return _mm_set1_pd(in_a); }
static VX_FORCEINLINE V2F64 SetF64(double in_a, double in_b) { return _mm_setr_pd(in_a, in_b); }
static VX_FORCEINLINE V2F64 ZeroF64() { return _mm_setzero_pd(); }
static VX_FORCEINLINE V2F64 SwapF64(V2F64 a) { return _mm_shuffle_pd(a, a, 1); }
static VX_FORCEINLINE V2F64 ZipLo(V2F64 a, V2F64 b) { return _mm_unpacklo_pd(a, b); }
static VX_FORCEINLINE V2F64 ZipHi(V2F64 a, V2F64 b) { return _mm_unpackhi_pd(a, b); }
static VX_FORCEINLINE double LaneF64(V2F64 in_a, int in_i) {
  return in_i == 0 ? _mm_cvtsd_f64(in_a) : _mm_cvtsd_f64(_mm_unpackhi_pd(in_a, in_a));
}
static VX_FORCEINLINE V2F64 Add(V2F64 a, V2F64 b) { return _mm_add_pd(a, b); }
static VX_FORCEINLINE V2F64 Sub(V2F64 a, V2F64 b) { return _mm_sub_pd(a, b); }
static VX_FORCEINLINE V2F64 Mul(V2F64 a, V2F64 b) { return _mm_mul_pd(a, b); }
static VX_FORCEINLINE V2F64 Div(V2F64 a, V2F64 b) { return _mm_div_pd(a, b); }
static VX_FORCEINLINE V2F64 Sqrt(V2F64 a) { return _mm_sqrt_pd(a); }
static VX_FORCEINLINE V2F64 Min(V2F64 a, V2F64 b) { return _mm_min_pd(a, b); }
static VX_FORCEINLINE M2F64 CmpGt(V2F64 a, V2F64 b) { return _mm_cmpgt_pd(a, b); }
static VX_FORCEINLINE V2F64 Masked(M2F64 m, V2F64 a) { return _mm_and_pd(m, a); }
}  // namespace VxSimdSse2
#endif

#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
typedef float64x2_t V2F64;
typedef uint64x2_t M2F64;
static VX_FORCEINLINE V2F64 LoadF64(const double* in_p) { return vld1q_f64(in_p); }
static VX_FORCEINLINE void StoreF64(double* out_p, V2F64 in_a) { vst1q_f64(out_p, in_a); }
static VX_FORCEINLINE V2F64 SplatF64(double in_a) { return vdupq_n_f64(in_a); }
static VX_FORCEINLINE V2F64 SetF64(double in_a, double in_b) { return vcombine_f64(vdup_n_f64(in_a), vdup_n_f64(in_b)); }
static VX_FORCEINLINE V2F64 ZeroF64() { return vdupq_n_f64(0.0); }
static VX_FORCEINLINE V2F64 SwapF64(V2F64 a) { return vextq_f64(a, a, 1); }
static VX_FORCEINLINE V2F64 ZipLo(V2F64 a, V2F64 b) { return vzip1q_f64(a, b); }
static VX_FORCEINLINE V2F64 ZipHi(V2F64 a, V2F64 b) { return vzip2q_f64(a, b); }
static VX_FORCEINLINE double LaneF64(V2F64 in_a, int in_i) { return in_i == 0 ? vgetq_lane_f64(in_a, 0) : vgetq_lane_f64(in_a, 1); }
static VX_FORCEINLINE V2F64 Add(V2F64 a, V2F64 b) { return vaddq_f64(a, b); }
static VX_FORCEINLINE V2F64 Sub(V2F64 a, V2F64 b) { return vsubq_f64(a, b); }
static VX_FORCEINLINE V2F64 Mul(V2F64 a, V2F64 b) { return vmulq_f64(a, b); }
static VX_FORCEINLINE V2F64 Div(V2F64 a, V2F64 b) { return vdivq_f64(a, b); }
static VX_FORCEINLINE V2F64 Sqrt(V2F64 a) { return vsqrtq_f64(a); }
static VX_FORCEINLINE V2F64 Min(V2F64 a, V2F64 b) { return vbslq_f64(vcltq_f64(a, b), a, b); }
static VX_FORCEINLINE M2F64 CmpGt(V2F64 a, V2F64 b) { return vcgtq_f64(a, b); }
static VX_FORCEINLINE V2F64 Masked(M2F64 m, V2F64 a) { return vreinterpretq_f64_u64(vandq_u64(m, vreinterpretq_u64_f64(a))); }
}  // namespace VxSimdNeon
#endif
