// The few four-lane operations the panning point code needs beyond the DSP layer (engine/dsp/
// VxSimd.h): division, square root, the reciprocal and reciprocal-square-root estimates, lane
// selects, and lane masks (comparisons, their logic, a four-bit summary, masked values). Same back-end rule as VxSimd.h (VXSIMD_FORCE_SCALAR picks the scalar one). Inline;
// no allocation, no lock.
#pragma once

#include <cmath>

#include "dsp/VxSimd.h"

namespace VxPanSimd {
using V4 = VXSIMD::V4F32;

#if defined(VXSIMD_BACKEND_SSE2)
static VX_FORCEINLINE V4 Div(V4 a, V4 b) { return _mm_div_ps(a, b); }
static VX_FORCEINLINE V4 Sqrt(V4 a) { return _mm_sqrt_ps(a); }
static VX_FORCEINLINE V4 RSqrtEst(V4 a) { return _mm_rsqrt_ps(a); }
static VX_FORCEINLINE V4 RcpEst(V4 a) { return _mm_rcp_ps(a); }
// Lanes of b where a < c, else lanes of d.
static VX_FORCEINLINE V4 SelectLt(V4 a, V4 c, V4 b, V4 d) {
  const V4 m = _mm_cmplt_ps(a, c);
  return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, d));
}
typedef __m128 M4;
static VX_FORCEINLINE M4 CmpGe(V4 a, V4 b) { return _mm_cmpge_ps(a, b); }
static VX_FORCEINLINE M4 CmpLt(V4 a, V4 b) { return _mm_cmplt_ps(a, b); }
static VX_FORCEINLINE M4 CmpGt(V4 a, V4 b) { return _mm_cmpgt_ps(a, b); }
static VX_FORCEINLINE M4 And(M4 a, M4 b) { return _mm_and_ps(a, b); }
static VX_FORCEINLINE M4 Or(M4 a, M4 b) { return _mm_or_ps(a, b); }
// a and not b.
static VX_FORCEINLINE M4 AndNot(M4 a, M4 b) { return _mm_andnot_ps(b, a); }
static VX_FORCEINLINE M4 NoLanes() { return _mm_setzero_ps(); }
// Bit i set when lane i is.
static VX_FORCEINLINE int Bits(M4 m) { return _mm_movemask_ps(m); }
// Lanes of a where m, else 0.
static VX_FORCEINLINE V4 Masked(M4 m, V4 a) { return _mm_and_ps(m, a); }
// Lanes of a where m, else b.
static VX_FORCEINLINE V4 Select(M4 m, V4 a, V4 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
#elif defined(VXSIMD_BACKEND_NEON)
static VX_FORCEINLINE V4 Div(V4 a, V4 b) { return vdivq_f32(a, b); }
static VX_FORCEINLINE V4 Sqrt(V4 a) { return vsqrtq_f32(a); }
// NEON's estimates carry about 8 bits, SSE2's about 12: one Newton-Raphson step brings NEON's
// to at least SSE2's precision, so that the panners give the same gains on both.
static VX_FORCEINLINE V4 RSqrtEst(V4 a) {
  const V4 e = vrsqrteq_f32(a);
  return vmulq_f32(e, vrsqrtsq_f32(vmulq_f32(e, e), a));  // the step keeps 0 → inf and inf → 0
}
static VX_FORCEINLINE V4 RcpEst(V4 a) {
  const V4 e = vrecpeq_f32(a);
  return vmulq_f32(e, vrecpsq_f32(a, e));
}
static VX_FORCEINLINE V4 SelectLt(V4 a, V4 c, V4 b, V4 d) { return vbslq_f32(vcltq_f32(a, c), b, d); }
typedef uint32x4_t M4;
static VX_FORCEINLINE M4 CmpGe(V4 a, V4 b) { return vcgeq_f32(a, b); }
static VX_FORCEINLINE M4 CmpLt(V4 a, V4 b) { return vcltq_f32(a, b); }
static VX_FORCEINLINE M4 CmpGt(V4 a, V4 b) { return vcgtq_f32(a, b); }
static VX_FORCEINLINE M4 And(M4 a, M4 b) { return vandq_u32(a, b); }
static VX_FORCEINLINE M4 Or(M4 a, M4 b) { return vorrq_u32(a, b); }
static VX_FORCEINLINE M4 AndNot(M4 a, M4 b) { return vbicq_u32(a, b); }
static VX_FORCEINLINE M4 NoLanes() { return vdupq_n_u32(0); }
static VX_FORCEINLINE int Bits(M4 m) {
  static const uint32_t kWeights[4] = {1, 2, 4, 8};
  return (int)vaddvq_u32(vandq_u32(m, vld1q_u32(kWeights)));
}
static VX_FORCEINLINE V4 Masked(M4 m, V4 a) { return vreinterpretq_f32_u32(vandq_u32(m, vreinterpretq_u32_f32(a))); }
static VX_FORCEINLINE V4 Select(M4 m, V4 a, V4 b) { return vbslq_f32(m, a, b); }
#else
#define VXPANSIMD_LANES(expr)                 \
  V4 r;                                       \
  for (int i = 0; i < 4; ++i) r.v[i] = (expr); \
  return r;
static VX_FORCEINLINE V4 Div(V4 a, V4 b) { VXPANSIMD_LANES(a.v[i] / b.v[i]) }
static VX_FORCEINLINE V4 Sqrt(V4 a) { VXPANSIMD_LANES(std::sqrt(a.v[i])) }
static VX_FORCEINLINE V4 RSqrtEst(V4 a) { VXPANSIMD_LANES(1.0f / std::sqrt(a.v[i])) }
static VX_FORCEINLINE V4 RcpEst(V4 a) { VXPANSIMD_LANES(1.0f / a.v[i]) }
static VX_FORCEINLINE V4 SelectLt(V4 a, V4 c, V4 b, V4 d) { VXPANSIMD_LANES(a.v[i] < c.v[i] ? b.v[i] : d.v[i]) }
struct M4 {
  bool v[4];
};
#define VXPANSIMD_MASK(expr)                  \
  M4 r;                                       \
  for (int i = 0; i < 4; ++i) r.v[i] = (expr); \
  return r;
static VX_FORCEINLINE M4 CmpGe(V4 a, V4 b) { VXPANSIMD_MASK(a.v[i] >= b.v[i]) }
static VX_FORCEINLINE M4 CmpLt(V4 a, V4 b) { VXPANSIMD_MASK(a.v[i] < b.v[i]) }
static VX_FORCEINLINE M4 CmpGt(V4 a, V4 b) { VXPANSIMD_MASK(a.v[i] > b.v[i]) }
static VX_FORCEINLINE M4 And(M4 a, M4 b) { VXPANSIMD_MASK(a.v[i] && b.v[i]) }
static VX_FORCEINLINE M4 Or(M4 a, M4 b) { VXPANSIMD_MASK(a.v[i] || b.v[i]) }
static VX_FORCEINLINE M4 AndNot(M4 a, M4 b) { VXPANSIMD_MASK(a.v[i] && !b.v[i]) }
static VX_FORCEINLINE M4 NoLanes() { VXPANSIMD_MASK(false) }
static VX_FORCEINLINE int Bits(M4 m) { return (m.v[0] ? 1 : 0) | (m.v[1] ? 2 : 0) | (m.v[2] ? 4 : 0) | (m.v[3] ? 8 : 0); }
static VX_FORCEINLINE V4 Masked(M4 m, V4 a) { VXPANSIMD_LANES(m.v[i] ? a.v[i] : 0.0f) }
static VX_FORCEINLINE V4 Select(M4 m, V4 a, V4 b) { VXPANSIMD_LANES(m.v[i] ? a.v[i] : b.v[i]) }
#undef VXPANSIMD_MASK
#undef VXPANSIMD_LANES
#endif
// The sum of the four lanes, in lane order.
static VX_FORCEINLINE VxReal32 HSum(V4 a) {
  alignas(16) VxReal32 v[4];
  VXSIMD::Store(v, a);
  return (v[0] + v[1]) + (v[2] + v[3]);
}
}  // namespace VxPanSimd
