// VxRaySlabsSimd: the slab test of one segment against four boxes at once, for the spatial index's
// node searches. The boxes come as six rows of four floats (every box's min x, then min y, ...
// max z), as a node stores them, so each row is one load.
// The segment runs from the origin to origin + direction, t in [0, 1], given by its origin and
// the inverse of its direction per axis.
//
// Lane for lane, the result is that of the scalar test it replaces, bit for bit: each axis's two
// slab values are ordered by selects (a < b ? a : b, a > b ? a : b) and folded into a running entry
// (from 0) and exit (from 1) by the same selects, so a NaN slab value (0 x inf, the origin on a
// face plane of an axis the segment does not move along) never moves the entry or the exit. A
// segment lying in a box's max face is therefore inside, one in its min face outside. A lane meets
// when its entry is within its exit and not beyond in_fMaxT; the entries are written for every lane.
//
// SSE2's min/max are exactly those selects; NEON's propagate NaN, so NEON selects through a mask.
// Nothing here allocates or touches memory beyond its arguments.
#pragma once

#include "dsp/VxSimd.h"

#define VXSIMD_RAY_SLABS_KERNEL_(SELMIN, SELMAX)                                                              \
  /* The segment with each value splatted across the lanes, made once per node (or query). */                 \
  struct RaySlabs4Ray {                                                                                        \
    V4F32 origin[3], inv[3], maxT;                                                                             \
  };                                                                                                           \
  static VX_FORCEINLINE RaySlabs4Ray MakeRaySlabs4Ray(const float (&in_origin)[3], const float (&in_inv)[3], float in_fMaxT) { \
    RaySlabs4Ray r;                                                                                            \
    for (int a = 0; a < 3; ++a) {                                                                              \
      r.origin[a] = Splat(in_origin[a]);                                                                       \
      r.inv[a] = Splat(in_inv[a]);                                                                             \
    }                                                                                                          \
    r.maxT = Splat(in_fMaxT);                                                                                  \
    return r;                                                                                                  \
  }                                                                                                            \
  /* Bit i set when the segment meets box i; out_pEnter[0..3] the entry parameters. The boxes' bounds  \
     are rows in_pRows + k in_stride, k = min x, y, z, max x, y, z, four boxes' values each. */             \
  static VX_FORCEINLINE int RaySlabs4Rows(const float* in_pRows, int in_stride, const RaySlabs4Ray& in_ray, float* out_pEnter) { \
    V4F32 enter = Zero(), exit = Splat(1.0f);                                                                  \
    for (int a = 0; a < 3; ++a) {                                                                              \
      const V4F32 t1 = Mul(Sub(Load(in_pRows + a * in_stride), in_ray.origin[a]), in_ray.inv[a]);             \
      const V4F32 t2 = Mul(Sub(Load(in_pRows + (a + 3) * in_stride), in_ray.origin[a]), in_ray.inv[a]);       \
      enter = SELMAX(SELMIN(t1, t2), enter);                                                                   \
      exit = SELMIN(SELMAX(t1, t2), exit);                                                                     \
    }                                                                                                          \
    Store(out_pEnter, enter);                                                                                  \
    return Bits(And(CmpGe(exit, enter), CmpGe(in_ray.maxT, enter)));                                           \
  }                                                                                                            \
  /* Bit i set when box i of the rows overlaps the box (in_min, in_max), touching included: the scalar  \
     test's !(min > other max || other min > max) on each axis, NaN bounds never separating. */        \
  static VX_FORCEINLINE int BoxOverlap4Rows(const float* in_pRows, int in_stride, const float (&in_min)[3],      \
                                            const float (&in_max)[3]) {                                        \
    M4F32 apart = CmpGt(Load(in_pRows), Splat(in_max[0]));                                                     \
    apart = Or(apart, CmpGt(Splat(in_min[0]), Load(in_pRows + 3 * in_stride)));                              \
    for (int a = 1; a < 3; ++a) {                                                                              \
      apart = Or(apart, CmpGt(Load(in_pRows + a * in_stride), Splat(in_max[a])));                              \
      apart = Or(apart, CmpGt(Splat(in_min[a]), Load(in_pRows + (a + 3) * in_stride)));                        \
    }                                                                                                          \
    return ~Bits(apart) & 0xF;                                                                                 \
  }                                                                                                            \
  static VX_FORCEINLINE int RaySlabs4Rows(const float* in_pRows, int in_stride, const float (&in_origin)[3],     \
                                          const float (&in_inv)[3], float in_fMaxT, float* out_pEnter) {         \
    return RaySlabs4Rows(in_pRows, in_stride, MakeRaySlabs4Ray(in_origin, in_inv, in_fMaxT), out_pEnter);       \
  }

namespace VxSimdScalar {
VXSIMD_RAY_SLABS_KERNEL_(Min, Max)
}  // namespace VxSimdScalar

#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
VXSIMD_RAY_SLABS_KERNEL_(Min, Max)
}  // namespace VxSimdSse2
#endif

#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
static VX_FORCEINLINE V4F32 SelectMin_(V4F32 a, V4F32 b) { return Select(CmpLt(a, b), a, b); }
static VX_FORCEINLINE V4F32 SelectMax_(V4F32 a, V4F32 b) { return Select(CmpGt(a, b), a, b); }
VXSIMD_RAY_SLABS_KERNEL_(SelectMin_, SelectMax_)
}  // namespace VxSimdNeon
#endif

#undef VXSIMD_RAY_SLABS_KERNEL_
