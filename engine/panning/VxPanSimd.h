// The few four-lane operations the panning point code needs beyond the DSP layer (engine/dsp/
// VxSimd.h): division, square root, the reciprocal and reciprocal-square-root estimates, and a
// lane select. Same back-end rule as VxSimd.h (VXSIMD_FORCE_SCALAR picks the scalar one). Inline;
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
#undef VXPANSIMD_LANES
#endif
}  // namespace VxPanSimd
