// VxSimd: the four-lane vector layer every DSP kernel is written on, with three back-ends: SSE2
// (the x86-64 baseline; multiply-add is a product then a sum), NEON (arm64; multiply-add fused) and
// scalar (plain C++ per lane, the reference the tests compare the vector builds with).
//
// Each back-end lives in its own namespace (VxSimdSse2, VxSimdNeon, VxSimdScalar), so that one
// program can hold kernels built on two of them. `VXSIMD` names the back-end of the including
// translation unit: the scalar one when VXSIMD_FORCE_SCALAR is defined before inclusion, else the
// platform's vector one. Everything here is inline, works in registers and touches only the memory
// it is given: no allocation, no lock. Loads and stores need no alignment.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/VxEstimate.h"
#include "base/VxTypes.h"

#if !defined(VXSIMD_FORCE_SCALAR) && (defined(__SSE2__) || defined(_M_X64))
#define VXSIMD_BACKEND_SSE2 1
#include <emmintrin.h>
#elif !defined(VXSIMD_FORCE_SCALAR) && (defined(__ARM_NEON) || defined(__aarch64__))
#define VXSIMD_BACKEND_NEON 1
#include <arm_neon.h>
#else
#define VXSIMD_BACKEND_SCALAR 1
#endif

// ---- scalar -------------------------------------------------------------------------------------
// Always defined: besides being a back-end, it serves the vector back-ends' lane fallbacks.
namespace VxSimdScalar {

struct V4F32 {
  float v[4];
};
struct V4I32 {
  std::int32_t v[4];
};
struct V8I16 {
  std::int16_t v[8];
};

static VX_FORCEINLINE V4F32 Load(const float* in_p) {
  V4F32 r;
  std::memcpy(r.v, in_p, sizeof(r.v));
  return r;
}
static VX_FORCEINLINE void Store(float* out_p, V4F32 in_a) { std::memcpy(out_p, in_a.v, sizeof(in_a.v)); }
static VX_FORCEINLINE V4F32 Set(float in_a, float in_b, float in_c, float in_d) { return V4F32{{in_a, in_b, in_c, in_d}}; }
static VX_FORCEINLINE V4F32 Splat(float in_a) { return V4F32{{in_a, in_a, in_a, in_a}}; }
// Two pairs of adjacent floats: (a[0] a[1] b[0] b[1]). Reads exactly four floats.
static VX_FORCEINLINE V4F32 LoadPairs(const float* in_pA, const float* in_pB) {
  return V4F32{{in_pA[0], in_pA[1], in_pB[0], in_pB[1]}};
}
static VX_FORCEINLINE V4F32 Zero() { return Splat(0.0f); }
static VX_FORCEINLINE float Lane(V4F32 in_a, int in_i) { return in_a.v[in_i]; }
template <int I>
static VX_FORCEINLINE V4F32 Dup(V4F32 in_a) {
  return Splat(in_a.v[I]);
}
#define VXSIMD_SCALAR_BINOP(name, expr)                          \
  static VX_FORCEINLINE V4F32 name(V4F32 in_a, V4F32 in_b) {     \
    V4F32 r;                                                     \
    for (int i = 0; i < 4; ++i) {                                \
      const float a = in_a.v[i], b = in_b.v[i];                  \
      r.v[i] = (expr);                                           \
    }                                                            \
    return r;                                                    \
  }
VXSIMD_SCALAR_BINOP(Add, a + b)
VXSIMD_SCALAR_BINOP(Sub, a - b)
VXSIMD_SCALAR_BINOP(Mul, a * b)
VXSIMD_SCALAR_BINOP(Min, a < b ? a : b)
VXSIMD_SCALAR_BINOP(Max, a > b ? a : b)
#undef VXSIMD_SCALAR_BINOP
// in_a × in_b + in_c, two roundings (the product is stored before the sum).
static VX_FORCEINLINE V4F32 MAdd(V4F32 in_a, V4F32 in_b, V4F32 in_c) {
  V4F32 r;
  for (int i = 0; i < 4; ++i) {
    r.v[i] = in_a.v[i] * in_b.v[i] + in_c.v[i];  // the scalar build is compiled with -ffp-contract=off
  }
  return r;
}
static VX_FORCEINLINE V4F32 Abs(V4F32 in_a) {
  V4F32 r;
  for (int i = 0; i < 4; ++i) r.v[i] = in_a.v[i] < 0.0f ? -in_a.v[i] : (in_a.v[i] == 0.0f ? 0.0f : in_a.v[i]);
  return r;
}
// (a0 b0 a1 b1) and (a2 b2 a3 b3).
static VX_FORCEINLINE V4F32 ZipLo(V4F32 in_a, V4F32 in_b) { return V4F32{{in_a.v[0], in_b.v[0], in_a.v[1], in_b.v[1]}}; }
static VX_FORCEINLINE V4F32 ZipHi(V4F32 in_a, V4F32 in_b) { return V4F32{{in_a.v[2], in_b.v[2], in_a.v[3], in_b.v[3]}}; }
// (a0 a2 b0 b2) and (a1 a3 b1 b3).
static VX_FORCEINLINE V4F32 UnzipEven(V4F32 in_a, V4F32 in_b) { return V4F32{{in_a.v[0], in_a.v[2], in_b.v[0], in_b.v[2]}}; }
static VX_FORCEINLINE V4F32 UnzipOdd(V4F32 in_a, V4F32 in_b) { return V4F32{{in_a.v[1], in_a.v[3], in_b.v[1], in_b.v[3]}}; }
// Row j of the result holds element j of each input row, in input order.
static VX_FORCEINLINE void Transpose4x4(V4F32& io_r0, V4F32& io_r1, V4F32& io_r2, V4F32& io_r3) {
  const V4F32 a = io_r0, b = io_r1, c = io_r2, d = io_r3;
  io_r0 = V4F32{{a.v[0], b.v[0], c.v[0], d.v[0]}};
  io_r1 = V4F32{{a.v[1], b.v[1], c.v[1], d.v[1]}};
  io_r2 = V4F32{{a.v[2], b.v[2], c.v[2], d.v[2]}};
  io_r3 = V4F32{{a.v[3], b.v[3], c.v[3], d.v[3]}};
}

static VX_FORCEINLINE V4I32 LoadI32(const std::int32_t* in_p) {
  V4I32 r;
  std::memcpy(r.v, in_p, sizeof(r.v));
  return r;
}
static VX_FORCEINLINE void StoreI32(std::int32_t* out_p, V4I32 in_a) { std::memcpy(out_p, in_a.v, sizeof(in_a.v)); }
static VX_FORCEINLINE V4I32 SetI32(std::int32_t in_a, std::int32_t in_b, std::int32_t in_c, std::int32_t in_d) {
  return V4I32{{in_a, in_b, in_c, in_d}};
}
static VX_FORCEINLINE V4F32 ToFloat(V4I32 in_a) {
  V4F32 r;
  for (int i = 0; i < 4; ++i) r.v[i] = (float)in_a.v[i];
  return r;
}
// Lane-wise integer sum (wrapping, as unsigned) and bitwise and.
static VX_FORCEINLINE V4I32 AddI32(V4I32 in_a, V4I32 in_b) {
  V4I32 r;
  for (int i = 0; i < 4; ++i) r.v[i] = (std::int32_t)((std::uint32_t)in_a.v[i] + (std::uint32_t)in_b.v[i]);
  return r;
}
static VX_FORCEINLINE V4I32 AndI32(V4I32 in_a, V4I32 in_b) {
  V4I32 r;
  for (int i = 0; i < 4; ++i) r.v[i] = in_a.v[i] & in_b.v[i];
  return r;
}
static VX_FORCEINLINE V4I32 SplatI32(std::int32_t in_a) { return V4I32{{in_a, in_a, in_a, in_a}}; }
// Truncation toward zero, saturated to the 32-bit range (NaN gives 0).
static VX_FORCEINLINE V4I32 ToInt32Sat(V4F32 in_a) {
  V4I32 r;
  for (int i = 0; i < 4; ++i) {
    const float x = in_a.v[i];
    if (!(x == x))
      r.v[i] = 0;
    else if (x >= 2147483648.0f)
      r.v[i] = INT32_MAX;
    else if (x <= -2147483648.0f)
      r.v[i] = INT32_MIN;
    else
      r.v[i] = (std::int32_t)x;
  }
  return r;
}
// Eight 16-bit samples widened to two vectors of four.
static VX_FORCEINLINE void UnpackI16(const std::int16_t* in_p, V4I32& out_lo, V4I32& out_hi) {
  std::int16_t s[8];
  std::memcpy(s, in_p, sizeof(s));
  for (int i = 0; i < 4; ++i) {
    out_lo.v[i] = s[i];
    out_hi.v[i] = s[i + 4];
  }
}
// Four 16-bit samples widened (sign-extended) to 32 bits, unscaled; reads exactly four samples.
static VX_FORCEINLINE V4I32 LoadI16x4(const std::int16_t* in_p) {
  std::int16_t s[4];
  std::memcpy(s, in_p, sizeof(s));
  return V4I32{{s[0], s[1], s[2], s[3]}};
}
// Eight 16-bit samples as floats on the unit scale (each sample / 32768, which is exact): the
// same values as widening, converting and multiplying by 1/32768.
static VX_FORCEINLINE void UnpackI16ToUnit(const std::int16_t* in_p, V4F32& out_lo, V4F32& out_hi) {
  std::int16_t s[8];
  std::memcpy(s, in_p, sizeof(s));
  for (int i = 0; i < 4; ++i) {
    out_lo.v[i] = (float)s[i] * (1.0f / 32768.0f);
    out_hi.v[i] = (float)s[i + 4] * (1.0f / 32768.0f);
  }
}
// in_lo then in_hi, each lane saturated to 16 bits.
static VX_FORCEINLINE V8I16 NarrowSat16(V4I32 in_lo, V4I32 in_hi) {
  V8I16 r;
  for (int i = 0; i < 8; ++i) {
    const std::int32_t x = i < 4 ? in_lo.v[i] : in_hi.v[i - 4];
    r.v[i] = (std::int16_t)(x > 32767 ? 32767 : (x < -32768 ? -32768 : x));
  }
  return r;
}
static VX_FORCEINLINE void StoreI16(std::int16_t* out_p, V8I16 in_a) { std::memcpy(out_p, in_a.v, sizeof(in_a.v)); }
// The low four samples only.
static VX_FORCEINLINE void StoreI16Lo(std::int16_t* out_p, V8I16 in_a) { std::memcpy(out_p, in_a.v, 4 * sizeof(std::int16_t)); }

}  // namespace VxSimdScalar

// ---- SSE2 ---------------------------------------------------------------------------------------
#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {

typedef __m128 V4F32;
typedef __m128i V4I32;
typedef __m128i V8I16;

static VX_FORCEINLINE V4F32 Load(const float* in_p) { return _mm_loadu_ps(in_p); }
static VX_FORCEINLINE void Store(float* out_p, V4F32 in_a) { _mm_storeu_ps(out_p, in_a); }
static VX_FORCEINLINE V4F32 Set(float in_a, float in_b, float in_c, float in_d) { return _mm_setr_ps(in_a, in_b, in_c, in_d); }
static VX_FORCEINLINE V4F32 Splat(float in_a) { return _mm_set1_ps(in_a); }
static VX_FORCEINLINE V4F32 LoadPairs(const float* in_pA, const float* in_pB) {
  // movq (an unaligned 8-byte load) for the low pair, movhps for the high one.
  return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_pA))),
                      reinterpret_cast<const __m64*>(in_pB));
}
static VX_FORCEINLINE V4F32 Zero() { return _mm_setzero_ps(); }
static VX_FORCEINLINE float Lane(V4F32 in_a, int in_i) {
  float v[4];
  _mm_storeu_ps(v, in_a);
  return v[in_i];
}
template <int I>
static VX_FORCEINLINE V4F32 Dup(V4F32 in_a) {
  return _mm_shuffle_ps(in_a, in_a, _MM_SHUFFLE(I, I, I, I));
}
static VX_FORCEINLINE V4F32 Add(V4F32 in_a, V4F32 in_b) { return _mm_add_ps(in_a, in_b); }
static VX_FORCEINLINE V4F32 Sub(V4F32 in_a, V4F32 in_b) { return _mm_sub_ps(in_a, in_b); }
static VX_FORCEINLINE V4F32 Mul(V4F32 in_a, V4F32 in_b) { return _mm_mul_ps(in_a, in_b); }
static VX_FORCEINLINE V4F32 Min(V4F32 in_a, V4F32 in_b) { return _mm_min_ps(in_a, in_b); }
static VX_FORCEINLINE V4F32 Max(V4F32 in_a, V4F32 in_b) { return _mm_max_ps(in_a, in_b); }
// The SSE2 baseline has no fused multiply-add: a product, then a sum.
static VX_FORCEINLINE V4F32 MAdd(V4F32 in_a, V4F32 in_b, V4F32 in_c) { return _mm_add_ps(_mm_mul_ps(in_a, in_b), in_c); }
static VX_FORCEINLINE V4F32 Abs(V4F32 in_a) { return _mm_and_ps(in_a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
static VX_FORCEINLINE V4F32 ZipLo(V4F32 in_a, V4F32 in_b) { return _mm_unpacklo_ps(in_a, in_b); }
static VX_FORCEINLINE V4F32 ZipHi(V4F32 in_a, V4F32 in_b) { return _mm_unpackhi_ps(in_a, in_b); }
static VX_FORCEINLINE V4F32 UnzipEven(V4F32 in_a, V4F32 in_b) { return _mm_shuffle_ps(in_a, in_b, _MM_SHUFFLE(2, 0, 2, 0)); }
static VX_FORCEINLINE V4F32 UnzipOdd(V4F32 in_a, V4F32 in_b) { return _mm_shuffle_ps(in_a, in_b, _MM_SHUFFLE(3, 1, 3, 1)); }
static VX_FORCEINLINE void Transpose4x4(V4F32& io_r0, V4F32& io_r1, V4F32& io_r2, V4F32& io_r3) {
  _MM_TRANSPOSE4_PS(io_r0, io_r1, io_r2, io_r3);
}

static VX_FORCEINLINE V4I32 LoadI32(const std::int32_t* in_p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_p)); }
static VX_FORCEINLINE void StoreI32(std::int32_t* out_p, V4I32 in_a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out_p), in_a); }
static VX_FORCEINLINE V4I32 SetI32(std::int32_t in_a, std::int32_t in_b, std::int32_t in_c, std::int32_t in_d) {
  return _mm_setr_epi32(in_a, in_b, in_c, in_d);
}
static VX_FORCEINLINE V4F32 ToFloat(V4I32 in_a) { return _mm_cvtepi32_ps(in_a); }
static VX_FORCEINLINE V4I32 AddI32(V4I32 in_a, V4I32 in_b) { return _mm_add_epi32(in_a, in_b); }
static VX_FORCEINLINE V4I32 AndI32(V4I32 in_a, V4I32 in_b) { return _mm_and_si128(in_a, in_b); }
static VX_FORCEINLINE V4I32 SplatI32(std::int32_t in_a) { return _mm_set1_epi32(in_a); }
static VX_FORCEINLINE V4I32 ToInt32Sat(V4F32 in_a) {
  // cvttps gives 0x80000000 for anything out of range (and NaN): right for large negatives; fix
  // the large positives and NaN.
  const V4I32 t = _mm_cvttps_epi32(in_a);
  const V4I32 tooBig = _mm_castps_si128(_mm_cmpge_ps(in_a, _mm_set1_ps(2147483648.0f)));
  const V4I32 isNan = _mm_castps_si128(_mm_cmpunord_ps(in_a, in_a));
  V4I32 r = _mm_or_si128(_mm_and_si128(tooBig, _mm_set1_epi32(INT32_MAX)), _mm_andnot_si128(tooBig, t));
  return _mm_andnot_si128(isNan, r);
}
static VX_FORCEINLINE void UnpackI16(const std::int16_t* in_p, V4I32& out_lo, V4I32& out_hi) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_p));
  // Each 16-bit sample into the upper half of a 32-bit lane, then an arithmetic shift down.
  out_lo = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), s), 16);
  out_hi = _mm_srai_epi32(_mm_unpackhi_epi16(_mm_setzero_si128(), s), 16);
}
static VX_FORCEINLINE V4I32 LoadI16x4(const std::int16_t* in_p) {
  const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_p));
  return _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), s), 16);
}
// The float 256 has a step of 2^-15, so the sample offset to unsigned (x + 32768) placed in the
// low mantissa bits of 256 gives 256 + (x + 32768) / 32768 = 257 + x / 32768; subtracting 257 is
// exact. Same results as converting and scaling, in fewer instructions.
static VX_FORCEINLINE void UnpackI16ToUnit(const std::int16_t* in_p, V4F32& out_lo, V4F32& out_hi) {
  const __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in_p)), _mm_set1_epi16((short)0x8000));
  const __m128i exp256 = _mm_set1_epi16(0x4380);  // upper half of the float 256
  const __m128 f257 = _mm_set1_ps(257.0f);
  out_lo = _mm_sub_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(s, exp256)), f257);
  out_hi = _mm_sub_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(s, exp256)), f257);
}
static VX_FORCEINLINE V8I16 NarrowSat16(V4I32 in_lo, V4I32 in_hi) { return _mm_packs_epi32(in_lo, in_hi); }
static VX_FORCEINLINE void StoreI16(std::int16_t* out_p, V8I16 in_a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out_p), in_a); }
static VX_FORCEINLINE void StoreI16Lo(std::int16_t* out_p, V8I16 in_a) { _mm_storel_epi64(reinterpret_cast<__m128i*>(out_p), in_a); }

}  // namespace VxSimdSse2
#endif

// ---- NEON ---------------------------------------------------------------------------------------
#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {

typedef float32x4_t V4F32;
typedef int32x4_t V4I32;
typedef int16x8_t V8I16;

static VX_FORCEINLINE V4F32 Load(const float* in_p) { return vld1q_f32(in_p); }
static VX_FORCEINLINE void Store(float* out_p, V4F32 in_a) { vst1q_f32(out_p, in_a); }
static VX_FORCEINLINE V4F32 Set(float in_a, float in_b, float in_c, float in_d) {
  const float v[4] = {in_a, in_b, in_c, in_d};
  return vld1q_f32(v);
}
static VX_FORCEINLINE V4F32 Splat(float in_a) { return vdupq_n_f32(in_a); }
static VX_FORCEINLINE V4F32 LoadPairs(const float* in_pA, const float* in_pB) { return vcombine_f32(vld1_f32(in_pA), vld1_f32(in_pB)); }
static VX_FORCEINLINE V4F32 Zero() { return vdupq_n_f32(0.0f); }
static VX_FORCEINLINE float Lane(V4F32 in_a, int in_i) {
  float v[4];
  vst1q_f32(v, in_a);
  return v[in_i];
}
template <int I>
static VX_FORCEINLINE V4F32 Dup(V4F32 in_a) {
  return vdupq_laneq_f32(in_a, I);
}
static VX_FORCEINLINE V4F32 Add(V4F32 in_a, V4F32 in_b) { return vaddq_f32(in_a, in_b); }
static VX_FORCEINLINE V4F32 Sub(V4F32 in_a, V4F32 in_b) { return vsubq_f32(in_a, in_b); }
static VX_FORCEINLINE V4F32 Mul(V4F32 in_a, V4F32 in_b) { return vmulq_f32(in_a, in_b); }
static VX_FORCEINLINE V4F32 Min(V4F32 in_a, V4F32 in_b) { return vminq_f32(in_a, in_b); }
static VX_FORCEINLINE V4F32 Max(V4F32 in_a, V4F32 in_b) { return vmaxq_f32(in_a, in_b); }
// Fused: one rounding.
static VX_FORCEINLINE V4F32 MAdd(V4F32 in_a, V4F32 in_b, V4F32 in_c) { return vfmaq_f32(in_c, in_a, in_b); }
static VX_FORCEINLINE V4F32 Abs(V4F32 in_a) { return vabsq_f32(in_a); }
static VX_FORCEINLINE V4F32 ZipLo(V4F32 in_a, V4F32 in_b) { return vzip1q_f32(in_a, in_b); }
static VX_FORCEINLINE V4F32 ZipHi(V4F32 in_a, V4F32 in_b) { return vzip2q_f32(in_a, in_b); }
static VX_FORCEINLINE V4F32 UnzipEven(V4F32 in_a, V4F32 in_b) { return vuzp1q_f32(in_a, in_b); }
static VX_FORCEINLINE V4F32 UnzipOdd(V4F32 in_a, V4F32 in_b) { return vuzp2q_f32(in_a, in_b); }
static VX_FORCEINLINE void Transpose4x4(V4F32& io_r0, V4F32& io_r1, V4F32& io_r2, V4F32& io_r3) {
  const float32x4_t t0 = vzip1q_f32(io_r0, io_r2);  // a0 c0 a1 c1
  const float32x4_t t1 = vzip2q_f32(io_r0, io_r2);  // a2 c2 a3 c3
  const float32x4_t t2 = vzip1q_f32(io_r1, io_r3);  // b0 d0 b1 d1
  const float32x4_t t3 = vzip2q_f32(io_r1, io_r3);  // b2 d2 b3 d3
  io_r0 = vzip1q_f32(t0, t2);                       // a0 b0 c0 d0
  io_r1 = vzip2q_f32(t0, t2);
  io_r2 = vzip1q_f32(t1, t3);
  io_r3 = vzip2q_f32(t1, t3);
}

static VX_FORCEINLINE V4I32 LoadI32(const std::int32_t* in_p) { return vld1q_s32(in_p); }
static VX_FORCEINLINE void StoreI32(std::int32_t* out_p, V4I32 in_a) { vst1q_s32(out_p, in_a); }
static VX_FORCEINLINE V4I32 SetI32(std::int32_t in_a, std::int32_t in_b, std::int32_t in_c, std::int32_t in_d) {
  const std::int32_t v[4] = {in_a, in_b, in_c, in_d};
  return vld1q_s32(v);
}
static VX_FORCEINLINE V4F32 ToFloat(V4I32 in_a) { return vcvtq_f32_s32(in_a); }
static VX_FORCEINLINE V4I32 AddI32(V4I32 in_a, V4I32 in_b) { return vaddq_s32(in_a, in_b); }
static VX_FORCEINLINE V4I32 AndI32(V4I32 in_a, V4I32 in_b) { return vandq_s32(in_a, in_b); }
static VX_FORCEINLINE V4I32 SplatI32(std::int32_t in_a) { return vdupq_n_s32(in_a); }
// vcvtq truncates toward zero and saturates (NaN gives 0).
static VX_FORCEINLINE V4I32 ToInt32Sat(V4F32 in_a) { return vcvtq_s32_f32(in_a); }
static VX_FORCEINLINE void UnpackI16(const std::int16_t* in_p, V4I32& out_lo, V4I32& out_hi) {
  const int16x8_t s = vld1q_s16(in_p);
  out_lo = vmovl_s16(vget_low_s16(s));
  out_hi = vmovl_s16(vget_high_s16(s));
}
static VX_FORCEINLINE V4I32 LoadI16x4(const std::int16_t* in_p) { return vmovl_s16(vld1_s16(in_p)); }
// Fixed-point conversion with 15 fraction bits: x / 32768, exact for 16-bit values.
static VX_FORCEINLINE void UnpackI16ToUnit(const std::int16_t* in_p, V4F32& out_lo, V4F32& out_hi) {
  const int16x8_t s = vld1q_s16(in_p);
  out_lo = vcvtq_n_f32_s32(vmovl_s16(vget_low_s16(s)), 15);
  out_hi = vcvtq_n_f32_s32(vmovl_s16(vget_high_s16(s)), 15);
}
static VX_FORCEINLINE V8I16 NarrowSat16(V4I32 in_lo, V4I32 in_hi) { return vcombine_s16(vqmovn_s32(in_lo), vqmovn_s32(in_hi)); }
static VX_FORCEINLINE void StoreI16(std::int16_t* out_p, V8I16 in_a) { vst1q_s16(out_p, in_a); }
static VX_FORCEINLINE void StoreI16Lo(std::int16_t* out_p, V8I16 in_a) { vst1_s16(out_p, vget_low_s16(in_a)); }

}  // namespace VxSimdNeon
#endif

#if defined(VXSIMD_BACKEND_SSE2)
namespace VXSIMD = VxSimdSse2;
#define VXSIMD_BACKEND_NAME "sse2"
#elif defined(VXSIMD_BACKEND_NEON)
namespace VXSIMD = VxSimdNeon;
#define VXSIMD_BACKEND_NAME "neon"
#else
namespace VXSIMD = VxSimdScalar;
#define VXSIMD_BACKEND_NAME "scalar"
#endif

// ---- Lane masks, division and square roots ------------------------------------------------------
// Added for point code that chooses per lane (the panners' arc and triangle searches): a mask type
// M4F32 with comparisons, their logic, a four-bit summary and masked values; exact division and
// square root; the reciprocal and reciprocal-square-root estimates. NEON's estimates carry about 8
// bits and SSE2's about 12: NEON takes one Newton-Raphson step so that both give the same values
// as the engine's scalar fast functions (VxMath::FastRcp, FastRSqrt) on the same platform, within
// VxEstimate::kRelError of the exact value. The worst-case test build replaces both vector
// back-ends' estimates with the exact value moved by that bound (base/VxEstimate.h).
#if defined(VX_ESTIMATE_WORST_CASE)
#define VXSIMD_WORST_CASE_ESTIMATES_                                                                            \
  static VX_FORCEINLINE V4F32 RSqrtEst(V4F32 a) { return Mul(Div(Splat(1.0f), Sqrt(a)), Splat(VxEstimate::RSqrtScale())); } \
  static VX_FORCEINLINE V4F32 RcpEst(V4F32 a) { return Mul(Div(Splat(1.0f), a), Splat(VxEstimate::RcpScale())); }
#endif
namespace VxSimdScalar {
struct M4F32 {
  bool v[4];
};
#define VXSIMD_LANES_(expr)                    \
  V4F32 r;                                     \
  for (int i = 0; i < 4; ++i) r.v[i] = (expr); \
  return r;
#define VXSIMD_MASK_(expr)                     \
  M4F32 r;                                     \
  for (int i = 0; i < 4; ++i) r.v[i] = (expr); \
  return r;
static VX_FORCEINLINE V4F32 Div(V4F32 a, V4F32 b) { VXSIMD_LANES_(a.v[i] / b.v[i]) }
static VX_FORCEINLINE V4F32 Sqrt(V4F32 a) { VXSIMD_LANES_(__builtin_sqrtf(a.v[i])) }
static VX_FORCEINLINE V4F32 RSqrtEst(V4F32 a) { VXSIMD_LANES_(1.0f / __builtin_sqrtf(a.v[i])) }
static VX_FORCEINLINE V4F32 RcpEst(V4F32 a) { VXSIMD_LANES_(1.0f / a.v[i]) }
static VX_FORCEINLINE M4F32 CmpGe(V4F32 a, V4F32 b) { VXSIMD_MASK_(a.v[i] >= b.v[i]) }
static VX_FORCEINLINE M4F32 CmpLt(V4F32 a, V4F32 b) { VXSIMD_MASK_(a.v[i] < b.v[i]) }
static VX_FORCEINLINE M4F32 CmpGt(V4F32 a, V4F32 b) { VXSIMD_MASK_(a.v[i] > b.v[i]) }
static VX_FORCEINLINE M4F32 CmpEq(V4F32 a, V4F32 b) { VXSIMD_MASK_(a.v[i] == b.v[i]) }
static VX_FORCEINLINE M4F32 And(M4F32 a, M4F32 b) { VXSIMD_MASK_(a.v[i] && b.v[i]) }
static VX_FORCEINLINE M4F32 Or(M4F32 a, M4F32 b) { VXSIMD_MASK_(a.v[i] || b.v[i]) }
// a and not b.
static VX_FORCEINLINE M4F32 AndNot(M4F32 a, M4F32 b) { VXSIMD_MASK_(a.v[i] && !b.v[i]) }
static VX_FORCEINLINE M4F32 NoLanes() { VXSIMD_MASK_(false) }
static VX_FORCEINLINE M4F32 AllLanes() { VXSIMD_MASK_(true) }
// Bit i set when lane i is.
static VX_FORCEINLINE int Bits(M4F32 m) { return (m.v[0] ? 1 : 0) | (m.v[1] ? 2 : 0) | (m.v[2] ? 4 : 0) | (m.v[3] ? 8 : 0); }
// Lanes of a where m, else 0.
static VX_FORCEINLINE V4F32 Masked(M4F32 m, V4F32 a) { VXSIMD_LANES_(m.v[i] ? a.v[i] : 0.0f) }
// Lanes of a where m, else lanes of b.
static VX_FORCEINLINE V4F32 Select(M4F32 m, V4F32 a, V4F32 b) { VXSIMD_LANES_(m.v[i] ? a.v[i] : b.v[i]) }
#undef VXSIMD_MASK_
#undef VXSIMD_LANES_
}  // namespace VxSimdScalar

#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
typedef __m128 M4F32;
static VX_FORCEINLINE V4F32 Div(V4F32 a, V4F32 b) { return _mm_div_ps(a, b); }
static VX_FORCEINLINE V4F32 Sqrt(V4F32 a) { return _mm_sqrt_ps(a); }
#if defined(VX_ESTIMATE_WORST_CASE)
VXSIMD_WORST_CASE_ESTIMATES_
#else
static VX_FORCEINLINE V4F32 RSqrtEst(V4F32 a) { return _mm_rsqrt_ps(a); }
static VX_FORCEINLINE V4F32 RcpEst(V4F32 a) { return _mm_rcp_ps(a); }
#endif
static VX_FORCEINLINE M4F32 CmpGe(V4F32 a, V4F32 b) { return _mm_cmpge_ps(a, b); }
static VX_FORCEINLINE M4F32 CmpLt(V4F32 a, V4F32 b) { return _mm_cmplt_ps(a, b); }
static VX_FORCEINLINE M4F32 CmpGt(V4F32 a, V4F32 b) { return _mm_cmpgt_ps(a, b); }
static VX_FORCEINLINE M4F32 CmpEq(V4F32 a, V4F32 b) { return _mm_cmpeq_ps(a, b); }
static VX_FORCEINLINE M4F32 And(M4F32 a, M4F32 b) { return _mm_and_ps(a, b); }
static VX_FORCEINLINE M4F32 Or(M4F32 a, M4F32 b) { return _mm_or_ps(a, b); }
static VX_FORCEINLINE M4F32 AndNot(M4F32 a, M4F32 b) { return _mm_andnot_ps(b, a); }
static VX_FORCEINLINE M4F32 NoLanes() { return _mm_setzero_ps(); }
static VX_FORCEINLINE M4F32 AllLanes() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }
static VX_FORCEINLINE int Bits(M4F32 m) { return _mm_movemask_ps(m); }
static VX_FORCEINLINE V4F32 Masked(M4F32 m, V4F32 a) { return _mm_and_ps(m, a); }
static VX_FORCEINLINE V4F32 Select(M4F32 m, V4F32 a, V4F32 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
}  // namespace VxSimdSse2
#endif

#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
typedef uint32x4_t M4F32;
static VX_FORCEINLINE V4F32 Div(V4F32 a, V4F32 b) { return vdivq_f32(a, b); }
static VX_FORCEINLINE V4F32 Sqrt(V4F32 a) { return vsqrtq_f32(a); }
#if defined(VX_ESTIMATE_WORST_CASE)
VXSIMD_WORST_CASE_ESTIMATES_
#else
static VX_FORCEINLINE V4F32 RSqrtEst(V4F32 a) {
  const V4F32 e = vrsqrteq_f32(a);
  return vmulq_f32(e, vrsqrtsq_f32(vmulq_f32(e, e), a));  // the step keeps 0 → inf and inf → 0
}
static VX_FORCEINLINE V4F32 RcpEst(V4F32 a) {
  const V4F32 e = vrecpeq_f32(a);
  return vmulq_f32(e, vrecpsq_f32(a, e));
}
#endif
static VX_FORCEINLINE M4F32 CmpGe(V4F32 a, V4F32 b) { return vcgeq_f32(a, b); }
static VX_FORCEINLINE M4F32 CmpLt(V4F32 a, V4F32 b) { return vcltq_f32(a, b); }
static VX_FORCEINLINE M4F32 CmpGt(V4F32 a, V4F32 b) { return vcgtq_f32(a, b); }
static VX_FORCEINLINE M4F32 CmpEq(V4F32 a, V4F32 b) { return vceqq_f32(a, b); }
static VX_FORCEINLINE M4F32 And(M4F32 a, M4F32 b) { return vandq_u32(a, b); }
static VX_FORCEINLINE M4F32 Or(M4F32 a, M4F32 b) { return vorrq_u32(a, b); }
static VX_FORCEINLINE M4F32 AndNot(M4F32 a, M4F32 b) { return vbicq_u32(a, b); }
static VX_FORCEINLINE M4F32 NoLanes() { return vdupq_n_u32(0); }
static VX_FORCEINLINE M4F32 AllLanes() { return vdupq_n_u32(0xFFFFFFFFu); }
static VX_FORCEINLINE int Bits(M4F32 m) {
  static const uint32_t kWeights[4] = {1, 2, 4, 8};
  return (int)vaddvq_u32(vandq_u32(m, vld1q_u32(kWeights)));
}
static VX_FORCEINLINE V4F32 Masked(M4F32 m, V4F32 a) { return vreinterpretq_f32_u32(vandq_u32(m, vreinterpretq_u32_f32(a))); }
static VX_FORCEINLINE V4F32 Select(M4F32 m, V4F32 a, V4F32 b) { return vbslq_f32(m, a, b); }
}  // namespace VxSimdNeon
#endif

// ---- Pairs of frames, and the back-end as a type ------------------------------------------------
// Added for kernels that hold two frames of two channels in one vector, (c0 f0, c0 f1, c1 f0,
// c1 f1) (the DSP helpers' stereo biquad): the low or high halves of two vectors joined, each
// pair's first or second lane repeated in the pair, and the two halves stored apart. `Backend`
// names a back-end as a type, so that code templated on it (a buffer's vector reads and writes)
// needs no #if and the scalar and vector builds can live in one program.
namespace VxSimdScalar {
// (a0 a1 b0 b1) and (a2 a3 b2 b3).
static VX_FORCEINLINE V4F32 PairLo(V4F32 a, V4F32 b) { return V4F32{{a.v[0], a.v[1], b.v[0], b.v[1]}}; }
static VX_FORCEINLINE V4F32 PairHi(V4F32 a, V4F32 b) { return V4F32{{a.v[2], a.v[3], b.v[2], b.v[3]}}; }
// (a0 a0 a2 a2) and (a1 a1 a3 a3).
static VX_FORCEINLINE V4F32 DupPairFirst(V4F32 a) { return V4F32{{a.v[0], a.v[0], a.v[2], a.v[2]}}; }
static VX_FORCEINLINE V4F32 DupPairSecond(V4F32 a) { return V4F32{{a.v[1], a.v[1], a.v[3], a.v[3]}}; }
// Lanes 0 and 1 to out_pA, lanes 2 and 3 to out_pB: writes exactly four floats.
static VX_FORCEINLINE void StorePairs(float* out_pA, float* out_pB, V4F32 in_a) {
  out_pA[0] = in_a.v[0];
  out_pA[1] = in_a.v[1];
  out_pB[0] = in_a.v[2];
  out_pB[1] = in_a.v[3];
}
struct Backend {
  typedef V4F32 Vec;
  static VX_FORCEINLINE Vec Load(const float* in_p) { return VxSimdScalar::Load(in_p); }
  static VX_FORCEINLINE void Store(float* out_p, Vec in_a) { VxSimdScalar::Store(out_p, in_a); }
};
}  // namespace VxSimdScalar

#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
static VX_FORCEINLINE V4F32 PairLo(V4F32 a, V4F32 b) { return _mm_movelh_ps(a, b); }
static VX_FORCEINLINE V4F32 PairHi(V4F32 a, V4F32 b) { return _mm_movehl_ps(b, a); }
static VX_FORCEINLINE V4F32 DupPairFirst(V4F32 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 0, 0)); }
static VX_FORCEINLINE V4F32 DupPairSecond(V4F32 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 1, 1)); }
static VX_FORCEINLINE void StorePairs(float* out_pA, float* out_pB, V4F32 in_a) {
  _mm_storel_pi(reinterpret_cast<__m64*>(out_pA), in_a);
  _mm_storeh_pi(reinterpret_cast<__m64*>(out_pB), in_a);
}
struct Backend {
  typedef V4F32 Vec;
  static VX_FORCEINLINE Vec Load(const float* in_p) { return VxSimdSse2::Load(in_p); }
  static VX_FORCEINLINE void Store(float* out_p, Vec in_a) { VxSimdSse2::Store(out_p, in_a); }
};
}  // namespace VxSimdSse2
#endif

#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
static VX_FORCEINLINE V4F32 PairLo(V4F32 a, V4F32 b) { return vcombine_f32(vget_low_f32(a), vget_low_f32(b)); }
static VX_FORCEINLINE V4F32 PairHi(V4F32 a, V4F32 b) { return vcombine_f32(vget_high_f32(a), vget_high_f32(b)); }
static VX_FORCEINLINE V4F32 DupPairFirst(V4F32 a) { return vtrn1q_f32(a, a); }
static VX_FORCEINLINE V4F32 DupPairSecond(V4F32 a) { return vtrn2q_f32(a, a); }
static VX_FORCEINLINE void StorePairs(float* out_pA, float* out_pB, V4F32 in_a) {
  vst1_f32(out_pA, vget_low_f32(in_a));
  vst1_f32(out_pB, vget_high_f32(in_a));
}
struct Backend {
  typedef V4F32 Vec;
  static VX_FORCEINLINE Vec Load(const float* in_p) { return VxSimdNeon::Load(in_p); }
  static VX_FORCEINLINE void Store(float* out_p, Vec in_a) { VxSimdNeon::Store(out_p, in_a); }
};
}  // namespace VxSimdNeon
#endif

// ---- Linear interpolation of 16-bit pairs -------------------------------------------------------
// Added for the fixed-step resampler, which interpolates 16-bit media without widening it first.
// A vector of pairs holds four (prev, next) pairs of 16-bit samples, pair i in 16-bit lanes 2i and
// 2i + 1. A fraction vector holds, per pair, the 16.16 position's fraction f as (f, ~f): adding
// FracPairsStep(d) advances every f by d modulo 65536, as the positions' fractions advance. (The
// fraction comes first so that SSE2 makes the weights from it with one shift and one add.)
// LerpI16Pairs gives each pair's (prev × (32768 − h) + next × h) × 2^-30 with h = f >> 1 (a
// 15-bit weight): the sum is formed exactly in 32-bit integers and rounded to float once, so
// every back-end gives the same bits (LerpI16Lane is that rule for one pair).
namespace VxSimdScalar {
static VX_FORCEINLINE float LerpI16Lane(std::int32_t in_prev, std::int32_t in_next, std::uint32_t in_uFrac) {
  const std::int32_t h = (std::int32_t)((in_uFrac & 0xFFFFu) >> 1);
  return (float)(in_prev * (32768 - h) + in_next * h) * (1.0f / 1073741824.0f);
}
// Four pairs of adjacent samples (a[0] a[1], b[0] b[1], ...); reads exactly two samples at each.
static VX_FORCEINLINE V8I16 LoadI16Pairs(const std::int16_t* in_pA, const std::int16_t* in_pB, const std::int16_t* in_pC,
                                         const std::int16_t* in_pD) {
  return V8I16{{in_pA[0], in_pA[1], in_pB[0], in_pB[1], in_pC[0], in_pC[1], in_pD[0], in_pD[1]}};
}
// Two adjacent frames of interleaved stereo at each pointer (L R L R: exactly four samples read):
// out_l gets each pointer's two left samples as a pair, out_r the two right ones.
static VX_FORCEINLINE void LoadI16FramePairs(const std::int16_t* in_pA, const std::int16_t* in_pB, const std::int16_t* in_pC,
                                             const std::int16_t* in_pD, V8I16& out_l, V8I16& out_r) {
  const std::int16_t* p[4] = {in_pA, in_pB, in_pC, in_pD};
  for (int i = 0; i < 4; ++i) {
    out_l.v[2 * i] = p[i][0];
    out_l.v[2 * i + 1] = p[i][2];
    out_r.v[2 * i] = p[i][1];
    out_r.v[2 * i + 1] = p[i][3];
  }
}
static VX_FORCEINLINE V8I16 SetI16(std::int16_t in_a, std::int16_t in_b, std::int16_t in_c, std::int16_t in_d, std::int16_t in_e,
                                   std::int16_t in_f, std::int16_t in_g, std::int16_t in_h) {
  return V8I16{{in_a, in_b, in_c, in_d, in_e, in_f, in_g, in_h}};
}
// Lane-wise 16-bit sum, wrapping.
static VX_FORCEINLINE V8I16 AddI16(V8I16 in_a, V8I16 in_b) {
  V8I16 r;
  for (int i = 0; i < 8; ++i) r.v[i] = (std::int16_t)(std::uint16_t)((std::uint16_t)in_a.v[i] + (std::uint16_t)in_b.v[i]);
  return r;
}
static VX_FORCEINLINE V8I16 FracPairs(std::uint32_t in_f0, std::uint32_t in_f1, std::uint32_t in_f2, std::uint32_t in_f3) {
  const std::uint32_t f[4] = {in_f0, in_f1, in_f2, in_f3};
  V8I16 r;
  for (int i = 0; i < 4; ++i) {
    r.v[2 * i] = (std::int16_t)(std::uint16_t)f[i];
    r.v[2 * i + 1] = (std::int16_t)(std::uint16_t)~f[i];
  }
  return r;
}
static VX_FORCEINLINE V8I16 FracPairsStep(std::uint32_t in_uStep) {
  const std::int16_t d = (std::int16_t)(std::uint16_t)in_uStep, nd = (std::int16_t)(std::uint16_t)(0u - in_uStep);
  return V8I16{{d, nd, d, nd, d, nd, d, nd}};
}
static VX_FORCEINLINE V4F32 LerpI16Pairs(V8I16 in_pairs, V8I16 in_frac) {
  V4F32 r;
  for (int i = 0; i < 4; ++i) r.v[i] = LerpI16Lane(in_pairs.v[2 * i], in_pairs.v[2 * i + 1], (std::uint16_t)in_frac.v[2 * i]);
  return r;
}
// LerpI16Pairs before its last multiply: the rule's integer as a float times a sign, so that
// LerpI16Pairs = LerpI16PairsRaw × kLerpI16RawScale exactly (a power of two). A caller that
// multiplies the result by a gain anyway folds the scale into the gain: the same bits, one
// multiply fewer.
constexpr float kLerpI16RawScale = 1.0f / 1073741824.0f;
static VX_FORCEINLINE V4F32 LerpI16PairsRaw(V8I16 in_pairs, V8I16 in_frac) {
  V4F32 r;
  for (int i = 0; i < 4; ++i) {
    const std::int32_t h = (std::int32_t)(((std::uint16_t)in_frac.v[2 * i]) >> 1);
    r.v[i] = (float)(in_pairs.v[2 * i] * (32768 - h) + in_pairs.v[2 * i + 1] * h);
  }
  return r;
}
}  // namespace VxSimdScalar

#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
static VX_FORCEINLINE __m128i LoadI16Pair_(const std::int16_t* in_p) {
  std::int32_t v;
  std::memcpy(&v, in_p, sizeof(v));
  return _mm_cvtsi32_si128(v);
}
static VX_FORCEINLINE V8I16 LoadI16Pairs(const std::int16_t* in_pA, const std::int16_t* in_pB, const std::int16_t* in_pC,
                                         const std::int16_t* in_pD) {
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(LoadI16Pair_(in_pA), LoadI16Pair_(in_pB)),
                            _mm_unpacklo_epi32(LoadI16Pair_(in_pC), LoadI16Pair_(in_pD)));
}
static VX_FORCEINLINE void LoadI16FramePairs(const std::int16_t* in_pA, const std::int16_t* in_pB, const std::int16_t* in_pC,
                                             const std::int16_t* in_pD, V8I16& out_l, V8I16& out_r) {
  // (Lp Rp Ln Rn) per pointer; the words of a and b, then of c and d, interleaved; the previous
  // frames' dwords apart from the next frames'; then each channel's prev and next interleaved.
  const __m128i ab = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_pA)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_pB)));
  const __m128i cd = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_pC)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_pD)));
  const __m128i prev = _mm_unpacklo_epi32(ab, cd);  // Lp0..3 Rp0..3
  const __m128i next = _mm_unpackhi_epi32(ab, cd);  // Ln0..3 Rn0..3
  out_l = _mm_unpacklo_epi16(prev, next);
  out_r = _mm_unpackhi_epi16(prev, next);
}
static VX_FORCEINLINE V8I16 SetI16(std::int16_t in_a, std::int16_t in_b, std::int16_t in_c, std::int16_t in_d, std::int16_t in_e,
                                   std::int16_t in_f, std::int16_t in_g, std::int16_t in_h) {
  return _mm_setr_epi16(in_a, in_b, in_c, in_d, in_e, in_f, in_g, in_h);
}
static VX_FORCEINLINE V8I16 AddI16(V8I16 in_a, V8I16 in_b) { return _mm_add_epi16(in_a, in_b); }
static VX_FORCEINLINE V8I16 FracPairs(std::uint32_t in_f0, std::uint32_t in_f1, std::uint32_t in_f2, std::uint32_t in_f3) {
  const auto pair = [](std::uint32_t f) { return (std::int32_t)(((~f & 0xFFFFu) << 16) | (f & 0xFFFFu)); };
  return _mm_setr_epi32(pair(in_f0), pair(in_f1), pair(in_f2), pair(in_f3));
}
static VX_FORCEINLINE V8I16 FracPairsStep(std::uint32_t in_uStep) {
  return _mm_set1_epi32((std::int32_t)((((0u - in_uStep) & 0xFFFFu) << 16) | (in_uStep & 0xFFFFu)));
}
// (f, ~f) >> 1 is (h, 32767 − h); adding (32768, 32769) modulo 65536 gives the weights
// (h − 32768, −h), all in the signed 16-bit range, and pmaddwd sums the pair's products: minus the
// rule's integer. (With the fraction second, the weights were a constant minus the shifted
// fractions, and SSE2 subtracts into the constant's own register: one copy more a group.)
static VX_FORCEINLINE __m128i LerpI16Weights_(V8I16 in_frac) {
  return _mm_add_epi16(_mm_srli_epi16(in_frac, 1), _mm_set1_epi32((std::int32_t)0x80018000u));
}
static VX_FORCEINLINE V4F32 LerpI16Pairs(V8I16 in_pairs, V8I16 in_frac) {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(in_pairs, LerpI16Weights_(in_frac))), _mm_set1_ps(-1.0f / 1073741824.0f));
}
// (Here the raw value is minus the rule's integer.)
constexpr float kLerpI16RawScale = -1.0f / 1073741824.0f;
static VX_FORCEINLINE V4F32 LerpI16PairsRaw(V8I16 in_pairs, V8I16 in_frac) {
  return _mm_cvtepi32_ps(_mm_madd_epi16(in_pairs, LerpI16Weights_(in_frac)));
}
}  // namespace VxSimdSse2
#endif

#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
static VX_FORCEINLINE V8I16 LoadI16Pairs(const std::int16_t* in_pA, const std::int16_t* in_pB, const std::int16_t* in_pC,
                                         const std::int16_t* in_pD) {
  std::int32_t v[4];
  std::memcpy(&v[0], in_pA, 4);
  std::memcpy(&v[1], in_pB, 4);
  std::memcpy(&v[2], in_pC, 4);
  std::memcpy(&v[3], in_pD, 4);
  return vreinterpretq_s16_s32(vld1q_s32(v));
}
static VX_FORCEINLINE void LoadI16FramePairs(const std::int16_t* in_pA, const std::int16_t* in_pB, const std::int16_t* in_pC,
                                             const std::int16_t* in_pD, V8I16& out_l, V8I16& out_r) {
  // (Lp Rp Ln Rn) per pointer: the even lanes are the left pairs, the odd ones the right.
  const int16x8_t ab = vcombine_s16(vld1_s16(in_pA), vld1_s16(in_pB));
  const int16x8_t cd = vcombine_s16(vld1_s16(in_pC), vld1_s16(in_pD));
  out_l = vuzp1q_s16(ab, cd);
  out_r = vuzp2q_s16(ab, cd);
}
static VX_FORCEINLINE V8I16 SetI16(std::int16_t in_a, std::int16_t in_b, std::int16_t in_c, std::int16_t in_d, std::int16_t in_e,
                                   std::int16_t in_f, std::int16_t in_g, std::int16_t in_h) {
  const std::int16_t v[8] = {in_a, in_b, in_c, in_d, in_e, in_f, in_g, in_h};
  return vld1q_s16(v);
}
static VX_FORCEINLINE V8I16 AddI16(V8I16 in_a, V8I16 in_b) { return vaddq_s16(in_a, in_b); }
static VX_FORCEINLINE V8I16 FracPairs(std::uint32_t in_f0, std::uint32_t in_f1, std::uint32_t in_f2, std::uint32_t in_f3) {
  const auto pair = [](std::uint32_t f) { return (std::int32_t)(((~f & 0xFFFFu) << 16) | (f & 0xFFFFu)); };
  const std::int32_t v[4] = {pair(in_f0), pair(in_f1), pair(in_f2), pair(in_f3)};
  return vreinterpretq_s16_s32(vld1q_s32(v));
}
static VX_FORCEINLINE V8I16 FracPairsStep(std::uint32_t in_uStep) {
  return vreinterpretq_s16_s32(vdupq_n_s32((std::int32_t)((((0u - in_uStep) & 0xFFFFu) << 16) | (in_uStep & 0xFFFFu))));
}
// prev × 2^15 − prev × h + next × h, widening multiply-adds: the rule's integer, exact.
static VX_FORCEINLINE int32x4_t LerpI16Sum_(V8I16 in_pairs, V8I16 in_frac) {
  const int16x4_t prev = vget_low_s16(vuzp1q_s16(in_pairs, in_pairs));
  const int16x4_t next = vget_low_s16(vuzp2q_s16(in_pairs, in_pairs));
  const int16x4_t h = vreinterpret_s16_u16(vshr_n_u16(vget_low_u16(vreinterpretq_u16_s16(vuzp1q_s16(in_frac, in_frac))), 1));
  int32x4_t acc = vshll_n_s16(prev, 15);
  acc = vmlsl_s16(acc, prev, h);
  return vmlal_s16(acc, next, h);
}
// Then a fixed-point conversion with 30 fraction bits (one rounding).
static VX_FORCEINLINE V4F32 LerpI16Pairs(V8I16 in_pairs, V8I16 in_frac) { return vcvtq_n_f32_s32(LerpI16Sum_(in_pairs, in_frac), 30); }
constexpr float kLerpI16RawScale = 1.0f / 1073741824.0f;
static VX_FORCEINLINE V4F32 LerpI16PairsRaw(V8I16 in_pairs, V8I16 in_frac) { return vcvtq_f32_s32(LerpI16Sum_(in_pairs, in_frac)); }
}  // namespace VxSimdNeon
#endif

// ---- Lane reversal ------------------------------------------------------------------------------
// Added for spectra read from both ends at once (the real FFT's last stage pairs bin k with bin
// N/2 − k): the four lanes in reverse order.
namespace VxSimdScalar {
static VX_FORCEINLINE V4F32 Reverse(V4F32 a) { return V4F32{{a.v[3], a.v[2], a.v[1], a.v[0]}}; }
}  // namespace VxSimdScalar
#if defined(VXSIMD_BACKEND_SSE2)
namespace VxSimdSse2 {
static VX_FORCEINLINE V4F32 Reverse(V4F32 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
}  // namespace VxSimdSse2
#endif
#if defined(VXSIMD_BACKEND_NEON)
namespace VxSimdNeon {
static VX_FORCEINLINE V4F32 Reverse(V4F32 a) {
  const float32x4_t r = vrev64q_f32(a);  // (a1 a0 a3 a2)
  return vcombine_f32(vget_high_f32(r), vget_low_f32(r));
}
}  // namespace VxSimdNeon
#endif
