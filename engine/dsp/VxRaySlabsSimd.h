// VxRaySlabsSimd: the slab test of one segment against four boxes at once, for the spatial index's
// node searches. The boxes come as four consecutive records of six floats each (min x, y, z, max
// x, y, z), as a node stores them; they are turned into rows of one bound per lane in registers.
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
  /* Bit i set when the segment meets box i (in_pBoxes + 6 i); out_pEnter[0..3] the entry parameters. */       \
  static VX_FORCEINLINE int RaySlabs4(const float* in_pBoxes, const float (&in_origin)[3], const float (&in_inv)[3], \
                                      float in_fMaxT, float* out_pEnter) {                                     \
    /* (min x, y, z, max x) and (min z, max x, y, z) of each box, each read within its own record. */          \
    V4F32 lo0 = Load(in_pBoxes), lo1 = Load(in_pBoxes + 6), lo2 = Load(in_pBoxes + 12), lo3 = Load(in_pBoxes + 18); \
    V4F32 hi0 = Load(in_pBoxes + 2), hi1 = Load(in_pBoxes + 8), hi2 = Load(in_pBoxes + 14), hi3 = Load(in_pBoxes + 20); \
    Transpose4x4(lo0, lo1, lo2, lo3);                                                                          \
    Transpose4x4(hi0, hi1, hi2, hi3);                                                                          \
    const V4F32 mins[3] = {lo0, lo1, lo2}, maxs[3] = {hi1, hi2, hi3};                                          \
    V4F32 enter = Zero(), exit = Splat(1.0f);                                                                  \
    for (int a = 0; a < 3; ++a) {                                                                              \
      const V4F32 o = Splat(in_origin[a]), inv = Splat(in_inv[a]);                                             \
      const V4F32 t1 = Mul(Sub(mins[a], o), inv);                                                              \
      const V4F32 t2 = Mul(Sub(maxs[a], o), inv);                                                              \
      enter = SELMAX(SELMIN(t1, t2), enter);                                                                   \
      exit = SELMIN(SELMAX(t1, t2), exit);                                                                     \
    }                                                                                                          \
    Store(out_pEnter, enter);                                                                                  \
    return Bits(And(CmpGe(exit, enter), CmpGe(Splat(in_fMaxT), enter)));                                       \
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
