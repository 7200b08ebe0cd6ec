// VxBoxCornersSimd: the directions from a point to the eight corners of an oriented box, their sum
// and the least cosine between any two of them (the widest pair), which is what the spread of a box
// seen from outside reads; two corners to a vector of doubles (VxSimdF64), on each back-end.
//
// The numbers are those of the plain loops, to the bit: corner k is ((centre + s side) + u up) +
// f front with the signs of GetBoxCorners' order (the sum with -x is the difference with x); its
// direction is (corner - point) times 1 / its length (the length's square summed x, y, z), or zero
// when the length is not above 0; the sum adds the eight directions in corner order from zero;
// each pair's cosine is x x' + y y' + z z' (the products' order within a term does not matter) and
// the least is kept by a < b selects from 1, so a NaN cosine never enters it and the pairs' order
// cannot change it (a -0 or +0 minimum gives the same arc cosine either way).
//
// Corners 2q and 2q + 1 share their side and up signs (side - + - +, up - - + + over q = 0..3) and
// differ in front (- + for even q, + - for odd), so a pair of lanes is one corner sum of side and
// up plus the two signs of front. The 28 pairs are 14 vectors: two of the pairs within each
// vector ((0 1) (2 3), then (4 5) (6 7)), and for each two vectors i < j the lanes against the
// lanes (2i 2j, 2i+1 2j+1) and against the lanes swapped (2i 2j+1, 2i+1 2j).
#pragma once

#include "dsp/VxSimdF64.h"

#define VXSIMD_BOX_CORNERS_KERNEL_                                                                               \
  /* Two corners' directions (or corner - point, before they are normalised), per axis. */                       \
  struct BoxCornerPair {                                                                                         \
    V2F64 x, y, z;                                                                                               \
  };                                                                                                             \
  static VX_FORCEINLINE BoxCornerPair BoxCornerPairUnit_(const BoxCornerPair& in_v) {                            \
    const V2F64 len = Sqrt(Add(Add(Mul(in_v.x, in_v.x), Mul(in_v.y, in_v.y)), Mul(in_v.z, in_v.z)));             \
    const V2F64 inv = Div(SplatF64(1.0), len);                                                                   \
    const M2F64 some = CmpGt(len, ZeroF64());                                                                    \
    return BoxCornerPair{Masked(some, Mul(in_v.x, inv)), Masked(some, Mul(in_v.y, inv)),                         \
                         Masked(some, Mul(in_v.z, inv))};                                                        \
  }                                                                                                              \
  static VX_FORCEINLINE V2F64 BoxPairCosines_(const BoxCornerPair& a, const BoxCornerPair& b) {                  \
    return Add(Add(Mul(a.x, b.x), Mul(a.y, b.y)), Mul(a.z, b.z));                                                \
  }                                                                                                              \
  /* The least so far with the cosines of a's corners against b's, lane to lane and swapped (in_bs). */          \
  static VX_FORCEINLINE V2F64 BoxPairsAgainst_(const BoxCornerPair& a, const BoxCornerPair& b,                   \
                                               const BoxCornerPair& in_bs, V2F64 in_least) {                     \
    return Min(BoxPairCosines_(a, in_bs), Min(BoxPairCosines_(a, b), in_least));                                 \
  }                                                                                                              \
  static VX_FORCEINLINE BoxCornerPair BoxPairSwap_(const BoxCornerPair& a) {                                     \
    return BoxCornerPair{SwapF64(a.x), SwapF64(a.y), SwapF64(a.z)};                                              \
  }                                                                                                              \
  static VX_FORCEINLINE BoxCornerPair BoxPairsLo_(const BoxCornerPair& a, const BoxCornerPair& b) {              \
    return BoxCornerPair{ZipLo(a.x, b.x), ZipLo(a.y, b.y), ZipLo(a.z, b.z)};                                     \
  }                                                                                                              \
  static VX_FORCEINLINE BoxCornerPair BoxPairsHi_(const BoxCornerPair& a, const BoxCornerPair& b) {              \
    return BoxCornerPair{ZipHi(a.x, b.x), ZipHi(a.y, b.y), ZipHi(a.z, b.z)};                                     \
  }                                                                                                              \
  /* One axis of the four corner pairs, minus the point's coordinate. */                                         \
  static VX_FORCEINLINE void BoxCornerAxis_(double c, double s, double u, double f, double p, V2F64& out_q0,     \
                                            V2F64& out_q1, V2F64& out_q2, V2F64& out_q3) {                       \
    const double lo = c - s, hi = c + s;                                                                         \
    const V2F64 fEven = SetF64(-f, f), fOdd = SetF64(f, -f), vp = SplatF64(p);                                   \
    out_q0 = Sub(Add(SplatF64(lo - u), fEven), vp);                                                              \
    out_q1 = Sub(Add(SplatF64(hi - u), fOdd), vp);                                                               \
    out_q2 = Sub(Add(SplatF64(lo + u), fEven), vp);                                                              \
    out_q3 = Sub(Add(SplatF64(hi + u), fOdd), vp);                                                               \
  }                                                                                                              \
  /* The running sums (x y) and (z z) after both corners of a pair, in lane order. */                            \
  static VX_FORCEINLINE void BoxPairSum_(const BoxCornerPair& a, V2F64& io_xy, V2F64& io_zz) {                   \
    io_xy = Add(Add(io_xy, ZipLo(a.x, a.y)), ZipHi(a.x, a.y));                                                   \
    io_zz = Add(Add(io_zz, ZipLo(a.z, a.z)), ZipHi(a.z, a.z));                                                   \
  }                                                                                                              \
  /* in_c the box's centre; in_s, in_u, in_f its side, up and front axes scaled by the half sizes; in_p          \
     the point (x, y, z each). out_sum the eight directions' sum; returns the least pair cosine. */              \
  static VX_FORCEINLINE double BoxCornerDirections(const double (&in_c)[3], const double (&in_s)[3],             \
                                                   const double (&in_u)[3], const double (&in_f)[3],             \
                                                   const double (&in_p)[3], double (&out_sum)[3]) {              \
    BoxCornerPair q0, q1, q2, q3;                                                                                \
    BoxCornerAxis_(in_c[0], in_s[0], in_u[0], in_f[0], in_p[0], q0.x, q1.x, q2.x, q3.x);                         \
    BoxCornerAxis_(in_c[1], in_s[1], in_u[1], in_f[1], in_p[1], q0.y, q1.y, q2.y, q3.y);                         \
    BoxCornerAxis_(in_c[2], in_s[2], in_u[2], in_f[2], in_p[2], q0.z, q1.z, q2.z, q3.z);                         \
    q0 = BoxCornerPairUnit_(q0);                                                                                 \
    q1 = BoxCornerPairUnit_(q1);                                                                                 \
    q2 = BoxCornerPairUnit_(q2);                                                                                 \
    q3 = BoxCornerPairUnit_(q3);                                                                                 \
    V2F64 xy = ZeroF64(), zz = ZeroF64();                                                                        \
    BoxPairSum_(q0, xy, zz);                                                                                     \
    BoxPairSum_(q1, xy, zz);                                                                                     \
    BoxPairSum_(q2, xy, zz);                                                                                     \
    BoxPairSum_(q3, xy, zz);                                                                                     \
    out_sum[0] = LaneF64(xy, 0);                                                                                 \
    out_sum[1] = LaneF64(xy, 1);                                                                                 \
    out_sum[2] = LaneF64(zz, 0);                                                                                 \
    V2F64 least = Min(BoxPairCosines_(BoxPairsLo_(q0, q1), BoxPairsHi_(q0, q1)), SplatF64(1.0));                 \
    least = Min(BoxPairCosines_(BoxPairsLo_(q2, q3), BoxPairsHi_(q2, q3)), least);                               \
    const BoxCornerPair s1 = BoxPairSwap_(q1), s2 = BoxPairSwap_(q2), s3 = BoxPairSwap_(q3);                     \
    least = BoxPairsAgainst_(q0, q1, s1, least);                                                                 \
    least = BoxPairsAgainst_(q0, q2, s2, least);                                                                 \
    least = BoxPairsAgainst_(q1, q2, s2, least);                                                                 \
    least = BoxPairsAgainst_(q0, q3, s3, least);                                                                 \
    least = BoxPairsAgainst_(q1, q3, s3, least);                                                                 \
    least = BoxPairsAgainst_(q2, q3, s3, least);                                                                 \
    const double l0 = LaneF64(least, 0), l1 = LaneF64(least, 1);                                                 \
    return l1 < l0 ? l1 : l0;                                                                                    \
  }

namespace VxSimdScalar {
VXSIMD_BOX_CORNERS_KERNEL_
}  // namespace VxSimdScalar

#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
VXSIMD_BOX_CORNERS_KERNEL_
}  // namespace VxSimdSse2
#endif

#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
VXSIMD_BOX_CORNERS_KERNEL_
}  // namespace VxSimdNeon
#endif

#undef VXSIMD_BOX_CORNERS_KERNEL_
