/*
 * Mixed-radix FFTs of complex or real input, run as a chain of self-sorting stages that alternate
 * between the output and a scratch buffer, so no reordering pass follows. A planner factors the
 * length into radix-8, 4, 3 and 5 stages plus one direct DFT for whatever factor is left. The size
 * query and the initialisation share that plan, so they agree on where each table lies in the
 * caller's single block. The order of use is size query, allocation, initialisation, then
 * transforms, which only read the block. A real transform of N samples runs as a complex one of
 * N/2 with an extra stage that separates or rebuilds the spectrum.
 */
#include "plugins/effects/common/VxFft.h"

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxSimd.h"

namespace VxFft {
namespace {

// The butterflies' small loops are unrolled so that their values stay in registers.
#if defined(__clang__)
#define VXFFT_UNROLL _Pragma("clang loop unroll(full)")
#elif defined(__GNUC__)
// Eight covers the longest of these loops, the ones over a radix-8 butterfly's values.
#define VXFFT_UNROLL _Pragma("GCC unroll 8")
#else
#define VXFFT_UNROLL
#endif

// Each radix stage divides the length by at least 3 and 3^21 exceeds 32 bits, so a plan has at
// most 20 of them plus a generic and a real-spectrum stage.
constexpr VxUInt32 kMaxStages = 64;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSqrt3Over2 = 0.866025403784438647f;
constexpr float kSqrt2Over2 = 0.707106781186547524f;
constexpr float kCos72 = 0.309016994374947424f;
constexpr float kCos36 = 0.809016994374947424f;
constexpr float kSin72 = 0.951056516295153572f;
constexpr float kSin36 = 0.587785252292473129f;

VxUInt32 RadixOf(VxUInt32 in_kind) {
  switch (in_kind) {
    case Radix8_Stage0_Scalar:
    case Radix8_Stage0_V4F32:
      return 8;
    case Radix3_Stage_Scalar:
    case Radix3_Stage_V4F32:
      return 3;
    case Radix4_Stage_Scalar:
    case Radix4_Stage_V4F32:
    case Radix4_StageFinal_V4F32:
      return 4;
    case Radix5_Stage_Scalar:
    case Radix5_Stage_V4F32:
      return 5;
    default:
      // A radix of 1 leaves the plan's running length undivided: the generic stage's stride is
      // then the leftover factor p and its group count N'/p, which is how GenericStage receives p.
      return 1;  // the generic and the real-spectrum stages
  }
}

// Twiddle entries a stage's table holds (m its group count, n' the complex length, N the size).
size_t TwiddleCount(VxUInt32 in_kind, VxUInt32 in_m, VxUInt32 in_nPrime, VxUInt32 in_uN) {
  switch (in_kind) {
    case RadixGeneric_StageFin_Scalar:
      // GenericStage indexes by (k·q) mod N', so it needs the whole circle of roots.
      return in_nPrime;
    case Radix8_Stage0_Scalar:
    case Radix8_Stage0_V4F32:
      // Stage 0 has a single group, whose twiddles are all 1. The zero count makes the
      // initialisation store a null table pointer.
      return 0;
    case Radix3_Stage_Scalar:
    case Radix4_Stage_Scalar:
    case Radix5_Stage_Scalar:
    case Radix4_StageFinal_V4F32:
      // Input k = 0 of a group has twiddle 1 and is not stored, hence r − 1 entries per group.
      return (size_t)(RadixOf(in_kind) - 1) * in_m;
    case Radix3_Stage_V4F32:
    case Radix4_Stage_V4F32:
    case Radix5_Stage_V4F32:
      // Each twiddle stored broadcast, its four real parts then its four imaginary parts.
      return (size_t)4 * (RadixOf(in_kind) - 1) * in_m;
    case CpxToReal_V4F32:
      return in_uN;
    default:
      VX_ASSERT(!"Invalid FFT Stage Type");
      return 0;
  }
}

// Correct only when in_a is a power of two, as the mask needs: 70 aligned to 16 gives 85 & ~15 =
// 80.
size_t AlignUp(size_t in_v, size_t in_a) { return (in_v + in_a - 1) & ~(in_a - 1); }

// Where each part of the block goes, computed alike by the size query and the initialisation.
struct Layout {
  // The arrays are indexed by stage in forward order, also for the inverse; FftKernel alone
  // changes the running order.
  VxUInt32 stages[kMaxStages];
  VxUInt32 stride[kMaxStages];
  VxUInt32 groups[kMaxStages];
  size_t twiddleOffset[kMaxStages];
  VxUInt32 numStages = 0;
  VxUInt32 nPrime = 0;
  // Byte offsets from the start of the block, not addresses, so the same result serves a query
  // that has no memory yet.
  size_t pointersOffset = 0, strideOffset = 0, groupsOffset = 0, fwdOffset = 0, invOffset = 0, size = 0;
};

// Fails on length 0, on an odd real length, whose samples cannot be paired into complex values,
// and on complex length 1, which yields no stages.
bool BuildLayout(FftInputType in_eType, VxUInt32 in_uN, Layout& out_layout) {
  if (in_uN == 0) return false;
  if (in_eType == FftInputType_Real && (in_uN & 1u)) return false;
  out_layout.nPrime = in_eType == FftInputType_Real ? in_uN / 2 : in_uN;
  out_layout.numStages = DetermineFftStages(out_layout.stages, in_eType, in_uN);
  if (out_layout.numStages == 0) return false;
  // Plan arithmetic: b shrinks by each radix; s = b, m = (N' / r) / b.
  VxUInt32 b = out_layout.nPrime;
  // For N' = 48 with radices 4, 3, 4 the strides come out as 12, 4, 1 and the group counts as 1,
  // 4, 12. Radix × groups × stride is N' at each radix stage.
  for (VxUInt32 st = 0; st < out_layout.numStages; ++st) {
    const VxUInt32 r = RadixOf(out_layout.stages[st]);
    b /= r;
    out_layout.stride[st] = b;
    out_layout.groups[st] = b ? (out_layout.nPrime / r) / b : 0;
  }
  // The first 64 bytes belong to the FftConfig structure itself; if it grew past them, the pointer
  // table would overwrite its last fields.
  size_t off = 64;
  out_layout.pointersOffset = off;
  off += sizeof(cpx_bin*) * out_layout.numStages;
  for (VxUInt32 st = 0; st < out_layout.numStages; ++st) {
    // The offset is aligned relative to the block, so a table sits on a 16-byte address only if
    // the block does.
    off = AlignUp(off, 16);
    out_layout.twiddleOffset[st] = off;
    off += sizeof(cpx_bin) * TwiddleCount(out_layout.stages[st], out_layout.groups[st], out_layout.nPrime, in_uN);
  }
  off = AlignUp(off, 16);
  out_layout.strideOffset = off;
  off += sizeof(VxUInt32) * out_layout.numStages;
  out_layout.groupsOffset = off;
  off += sizeof(VxUInt32) * out_layout.numStages;
  off = AlignUp(off, 8);
  out_layout.fwdOffset = off;
  off += sizeof(VxUInt32) * out_layout.numStages;
  out_layout.invOffset = off;
  off += sizeof(VxUInt32) * out_layout.numStages;
  out_layout.size = off;
  return true;
}

// The negated sine makes these forward roots. The inverse conjugates them as it loads them, so
// both directions share one table.
inline cpx_bin Polar(double in_angle) { return cpx_bin{(float)std::cos(in_angle), (float)-std::sin(in_angle)}; }

// W(N')^t, the angle step 2π/N' taken in float as the tables are.
inline cpx_bin Root(VxUInt32 in_t, VxUInt32 in_nPrime) {
  const float fStep = kTwoPi / (float)in_nPrime;
  return Polar((double)fStep * (double)in_t);
}

// ---- Butterflies on one value (scalar lanes) or four (vector lanes), in split form ---------------

struct ScalarLanes {
  // The butterflies and RadixStage are written once against this set of names; VectorLanes
  // supplies the same names for four values at a time.
  typedef float T;
  static constexpr VxUInt32 kLanes = 1;
  static VX_FORCEINLINE T Add(T a, T b) { return a + b; }
  static VX_FORCEINLINE T Sub(T a, T b) { return a - b; }
  static VX_FORCEINLINE T Mul(T a, T b) { return a * b; }
  static VX_FORCEINLINE T Splat(float a) { return a; }
  static VX_FORCEINLINE void Load(const cpx_bin* p, T& re, T& im) {
    re = p->r;
    im = p->i;
  }
  static VX_FORCEINLINE void Store(cpx_bin* p, T re, T im) {
    p->r = re;
    p->i = im;
  }
  // LoadTwiddle's lane test is an ordinary if, so its vector branch is compiled for scalar lanes
  // too and needs this member, although it does not run.
  static VX_FORCEINLINE T LoadLanes(const float* p) { return *p; }
};

struct VectorLanes {
  typedef VXSIMD::V4F32 T;
  static constexpr VxUInt32 kLanes = 4;
  static VX_FORCEINLINE T Add(T a, T b) { return VXSIMD::Add(a, b); }
  static VX_FORCEINLINE T Sub(T a, T b) { return VXSIMD::Sub(a, b); }
  static VX_FORCEINLINE T Mul(T a, T b) { return VXSIMD::Mul(a, b); }
  static VX_FORCEINLINE T Splat(float a) { return VXSIMD::Splat(a); }
  // Four interleaved values, eight consecutive floats, become one vector of real parts and one of
  // imaginary parts. Store does the reverse.
  static VX_FORCEINLINE void Load(const cpx_bin* p, T& re, T& im) {
    const float* f = &p->r;
    const T a = VXSIMD::Load(f), b = VXSIMD::Load(f + 4);
    re = VXSIMD::UnzipEven(a, b);
    im = VXSIMD::UnzipOdd(a, b);
  }
  static VX_FORCEINLINE void Store(cpx_bin* p, T re, T im) {
    float* f = &p->r;
    VXSIMD::Store(f, VXSIMD::ZipLo(re, im));
    VXSIMD::Store(f + 4, VXSIMD::ZipHi(re, im));
  }
  static VX_FORCEINLINE T LoadLanes(const float* p) { return VXSIMD::Load(p); }
  // Between two vector stages the values travel in blocks of four, four real parts then four
  // imaginary parts (the same bytes as four interleaved values), so neither side shuffles.
  static VX_FORCEINLINE void LoadBlock(const cpx_bin* p, T& re, T& im) {
    re = VXSIMD::Load(&p->r);
    im = VXSIMD::Load(&p->r + 4);
  }
  static VX_FORCEINLINE void StoreBlock(cpx_bin* p, T re, T im) {
    VXSIMD::Store(&p->r, re);
    VXSIMD::Store(&p->r + 4, im);
  }
};

// Twiddle t of a radix stage's table: one entry on the scalar path, a broadcast entry (four real
// parts, four imaginary parts) on the vector path, so that no group pays a shuffle for it.
template <class L, bool Inv>
VX_FORCEINLINE void LoadTwiddle(const cpx_bin* tw, VxUInt32 t, typename L::T& wr, typename L::T& wi) {
  // Radix-8 stages pass no table; unit twiddles keep the arrays in RadixStage defined.
  if (!tw) {
    wr = L::Splat(1.0f);
    wi = L::Splat(0.0f);
    return;
  }
  if (L::kLanes == 1) {
    L::Load(tw + t, wr, wi);
  } else {
    const float* f = &tw[(size_t)4 * t].r;
    wr = L::LoadLanes(f);
    wi = L::LoadLanes(f + 4);
  }
  // Conjugating here is what turns the shared forward table into the inverse one.
  if (Inv) wi = L::Sub(L::Splat(0.0f), wi);
}

template <class L>
struct Cx {
  typename L::T re, im;
};

template <class L>
VX_FORCEINLINE Cx<L> CAdd(Cx<L> a, Cx<L> b) {
  return {L::Add(a.re, b.re), L::Add(a.im, b.im)};
}
template <class L>
VX_FORCEINLINE Cx<L> CSub(Cx<L> a, Cx<L> b) {
  return {L::Sub(a.re, b.re), L::Sub(a.im, b.im)};
}
template <class L>
VX_FORCEINLINE Cx<L> CScale(Cx<L> a, typename L::T k) {
  return {L::Mul(a.re, k), L::Mul(a.im, k)};
}
// a × (wr + i·wi).
template <class L>
VX_FORCEINLINE Cx<L> CMul(Cx<L> a, typename L::T wr, typename L::T wi) {
  return {L::Sub(L::Mul(a.re, wr), L::Mul(a.im, wi)), L::Add(L::Mul(a.re, wi), L::Mul(a.im, wr))};
}
// −i·a forward, +i·a inverse.
template <class L, bool Inv>
VX_FORCEINLINE Cx<L> CRot(Cx<L> a) {
  // Multiplying by ±i only swaps the two parts and negates one, so no multiplications are spent on
  // it.
  if (Inv) return {L::Sub(L::Splat(0.0f), a.im), a.re};
  return {a.im, L::Sub(L::Splat(0.0f), a.re)};
}

template <class L, bool Inv>
VX_FORCEINLINE void Dft3(Cx<L>* x) {
  // Uses W(3) = −½ ∓ i·√3/2: outputs 1 and 2 share t2 = x0 − ½(x1 + x2) and differ only in the
  // sign of the rotated difference. All three temporaries must be taken before x[0] is
  // overwritten.
  const Cx<L> t1 = CAdd<L>(x[1], x[2]);
  const Cx<L> t2 = CSub<L>(x[0], CScale<L>(t1, L::Splat(0.5f)));
  const Cx<L> t3 = CRot<L, Inv>(CScale<L>(CSub<L>(x[1], x[2]), L::Splat(kSqrt3Over2)));
  x[0] = CAdd<L>(x[0], t1);
  x[1] = CAdd<L>(t2, t3);
  x[2] = CSub<L>(t2, t3);
}

template <class L, bool Inv>
VX_FORCEINLINE void Dft4(Cx<L>* x) {
  // Two radix-2 layers. The sole twiddle between them is ∓i, applied by CRot, so a radix-4
  // butterfly needs no multiplications.
  const Cx<L> a = CAdd<L>(x[0], x[2]), b = CSub<L>(x[0], x[2]);
  const Cx<L> c = CAdd<L>(x[1], x[3]), d = CRot<L, Inv>(CSub<L>(x[1], x[3]));
  x[0] = CAdd<L>(a, c);
  x[2] = CSub<L>(a, c);
  x[1] = CAdd<L>(b, d);
  x[3] = CSub<L>(b, d);
}

template <class L, bool Inv>
VX_FORCEINLINE void Dft5(Cx<L>* x) {
  // Inputs 1 and 4, and 2 and 3, have conjugate roots, so their sums take only cosines and their
  // differences only sines. Outputs q and 5 − q then differ by the sign of the sine part.
  const Cx<L> a1 = CAdd<L>(x[1], x[4]), b1 = CSub<L>(x[1], x[4]);
  const Cx<L> a2 = CAdd<L>(x[2], x[3]), b2 = CSub<L>(x[2], x[3]);
  // The second angle is 144°, whose cosine is −cos 36° and whose sine is sin 36°.
  const typename L::T c1 = L::Splat(kCos72), c2 = L::Splat(-kCos36), s1 = L::Splat(kSin72), s2 = L::Splat(kSin36);
  const Cx<L> p1 = CAdd<L>(x[0], CAdd<L>(CScale<L>(a1, c1), CScale<L>(a2, c2)));
  const Cx<L> p2 = CAdd<L>(x[0], CAdd<L>(CScale<L>(a1, c2), CScale<L>(a2, c1)));
  const Cx<L> q1 = CRot<L, Inv>(CAdd<L>(CScale<L>(b1, s1), CScale<L>(b2, s2)));
  const Cx<L> q2 = CRot<L, Inv>(CSub<L>(CScale<L>(b1, s2), CScale<L>(b2, s1)));
  x[0] = CAdd<L>(x[0], CAdd<L>(a1, a2));
  x[1] = CAdd<L>(p1, q1);
  x[4] = CSub<L>(p1, q1);
  x[2] = CAdd<L>(p2, q2);
  x[3] = CSub<L>(p2, q2);
}

template <class L, bool Inv>
VX_FORCEINLINE void Dft8(Cx<L>* x) {
  // Splits into two radix-4 transforms of the even and odd inputs, then joins them with the powers
  // of W(8).
  Cx<L> e[4] = {x[0], x[2], x[4], x[6]}, o[4] = {x[1], x[3], x[5], x[7]};
  Dft4<L, Inv>(e);
  Dft4<L, Inv>(o);
  const typename L::T h = L::Splat(kSqrt2Over2);
  const float fSign = Inv ? 1.0f : -1.0f;
  Cx<L> w[4];
  w[0] = o[0];
  // W(8) is (1 ∓ i)/√2 and its cube is (−1 ∓ i)/√2, the upper sign being forward. The square is a
  // plain rotation, so only two of the four odd terms need a complex product.
  w[1] = CMul<L>(o[1], h, L::Splat(fSign * kSqrt2Over2));
  w[2] = CRot<L, Inv>(o[2]);
  w[3] = CMul<L>(o[3], L::Splat(-kSqrt2Over2), L::Splat(fSign * kSqrt2Over2));
  VXFFT_UNROLL
  for (int q = 0; q < 4; ++q) {
    x[q] = CAdd<L>(e[q], w[q]);
    x[q + 4] = CSub<L>(e[q], w[q]);
  }
}

template <class L, int R, bool Inv>
VX_FORCEINLINE void Dft(Cx<L>* x) {
  if (R == 3) Dft3<L, Inv>(x);
  if (R == 4) Dft4<L, Inv>(x);
  if (R == 5) Dft5<L, Inv>(x);
  if (R == 8) Dft8<L, Inv>(x);
}

// One radix-R stage: groups i < m, offsets j < s (L::kLanes at a time). BlockIn / BlockOut: the
// input / output is in blocks of four (vector lanes only; every offset is then a multiple of 4).
template <class L, int R, bool Inv, bool BlockIn = false, bool BlockOut = false>
void RadixStage(const cpx_bin* in, cpx_bin* out, const cpx_bin* tw, VxUInt32 m, VxUInt32 s, float fScale) {
  // Writing output q at distance q·N'/R, instead of back where the inputs came from, is what
  // leaves the final result in natural order. It also means in and out must not overlap.
  const VxUInt32 uQuarter = m * s;  // N' / R
  const bool bScale = fScale != 1.0f;
  const typename L::T scale = L::Splat(fScale);
  for (VxUInt32 i = 0; i < m; ++i) {
    // Element 0 stays unset: the k = 0 input has no twiddle, and the test on k below keeps it from
    // being read.
    typename L::T wr[R], wi[R];
    VXFFT_UNROLL
    for (int k = 1; k < R; ++k) LoadTwiddle<L, Inv>(tw, (R - 1) * i + (k - 1), wr[k], wi[k]);
    // With N' = 48, R = 3, m = 4, s = 4, group 1 at offset 0 reads elements 12, 16, 20 and writes
    // 4, 20, 36.
    const cpx_bin* pIn = in + (size_t)i * R * s;
    cpx_bin* pOut = out + (size_t)i * s;
    // With vector lanes s must be a multiple of 4, or the last step would run into the next
    // input's elements. DetermineFftStages picks vector kinds only when that holds.
    for (VxUInt32 j = 0; j < s; j += L::kLanes) {
      Cx<L> x[R];
      VXFFT_UNROLL
      for (int k = 0; k < R; ++k) {
        // The choice has to be if constexpr: ScalarLanes has no block members, so the discarded
        // branch must not be instantiated.
        if constexpr (BlockIn)
          L::LoadBlock(pIn + (size_t)k * s + j, x[k].re, x[k].im);
        else
          L::Load(pIn + (size_t)k * s + j, x[k].re, x[k].im);
        if (k && tw && i) x[k] = CMul<L>(x[k], wr[k], wi[k]);  // group 0's twiddles are 1
      }
      Dft<L, R, Inv>(x);
      VXFFT_UNROLL
      for (int q = 0; q < R; ++q) {
        // Scaling inside the butterfly spares the inverse a separate pass over the result.
        if (bScale) x[q] = CScale<L>(x[q], scale);
        if constexpr (BlockOut)
          L::StoreBlock(pOut + j + (size_t)q * uQuarter, x[q].re, x[q].im);
        else
          L::Store(pOut + j + (size_t)q * uQuarter, x[q].re, x[q].im);
      }
    }
  }
}

// The last radix-4 stage (s = 1) on four groups at a time: each group's four inputs are two
// vectors (x0 x1 and x2 x3, interleaved) or one block, and two 4 × 4 transposes turn the four
// groups' vectors into split lanes; the twiddles come split, per four groups, and the outputs of consecutive
// groups are consecutive.
template <bool Inv, bool BlockIn = false>
void Radix4FinalVector(const cpx_bin* in, cpx_bin* out, const cpx_bin* tw, VxUInt32 m, float fScale) {
  typedef VectorLanes L;
  typedef L::T T;
  const bool bScale = fScale != 1.0f;
  const T scale = L::Splat(fScale);
  // Four groups are taken per turn with no remainder loop, so m must be a multiple of 4. The
  // planner ensures it by choosing this kind only when N' is divisible by 16.
  for (VxUInt32 i = 0; i < m; i += 4) {
    Cx<L> x[4];
    const float* f = &in[(size_t)i * 4].r;
    if (BlockIn) {
      T v[2][4];
      // Group i + g is block i + g: its four real parts, then its four imaginary parts. One
      // transpose of the four groups' real parts and one of their imaginary parts.
      VXFFT_UNROLL
      for (int h = 0; h < 2; ++h) {  // h = 0: real parts; h = 1: imaginary parts
        // One group spans eight floats, so the four groups start at f, f + 8, f + 16 and f + 24.
        // After the transpose v[h][k] holds input k of all four groups.
        const T a0 = VXSIMD::Load(f + 4 * h), a1 = VXSIMD::Load(f + 8 + 4 * h);
        const T a2 = VXSIMD::Load(f + 16 + 4 * h), a3 = VXSIMD::Load(f + 24 + 4 * h);
        const T t0 = VXSIMD::ZipLo(a0, a1), t1 = VXSIMD::ZipLo(a2, a3);
        const T t2 = VXSIMD::ZipHi(a0, a1), t3 = VXSIMD::ZipHi(a2, a3);
        v[h][0] = VXSIMD::PairLo(t0, t1);
        v[h][1] = VXSIMD::PairHi(t0, t1);
        v[h][2] = VXSIMD::PairLo(t2, t3);
        v[h][3] = VXSIMD::PairHi(t2, t3);
      }
      VXFFT_UNROLL
      for (int k = 0; k < 4; ++k) x[k] = Cx<L>{v[0][k], v[1][k]};
    } else {
      VXFFT_UNROLL
      for (int h = 0; h < 2; ++h) {  // h = 0: x0, x1; h = 1: x2, x3
        // Each vector loaded here holds two complex inputs of one group. The low halves gather x0
        // (or x2) across the groups, the high halves x1 (or x3).
        const T a0 = VXSIMD::Load(f + 4 * h), a1 = VXSIMD::Load(f + 8 + 4 * h);
        const T a2 = VXSIMD::Load(f + 16 + 4 * h), a3 = VXSIMD::Load(f + 24 + 4 * h);
        const T t0 = VXSIMD::ZipLo(a0, a1), t1 = VXSIMD::ZipLo(a2, a3);
        const T t2 = VXSIMD::ZipHi(a0, a1), t3 = VXSIMD::ZipHi(a2, a3);
        x[2 * h].re = VXSIMD::PairLo(t0, t1);
        x[2 * h].im = VXSIMD::PairHi(t0, t1);
        x[2 * h + 1].re = VXSIMD::PairLo(t2, t3);
        x[2 * h + 1].im = VXSIMD::PairHi(t2, t3);
      }
    }
    // Four groups use 3 × 4 twiddles, or 24 floats, so i = 4 starts at entry 12. InitFftConfig
    // writes the same layout with its 6·i float offset.
    const float* pTw = &tw[(size_t)i * 3].r;  // per k: four real parts, four imaginary parts
    VXFFT_UNROLL
    for (int k = 1; k < 4; ++k) {
      const T wr = VXSIMD::Load(pTw + 8 * (k - 1));
      T wi = VXSIMD::Load(pTw + 8 * (k - 1) + 4);
      if (Inv) wi = VXSIMD::Sub(VXSIMD::Zero(), wi);
      // Group 0 shares its vector with groups 1 to 3, so its unit twiddles are multiplied in here
      // instead of being skipped.
      x[k] = CMul<L>(x[k], wr, wi);
    }
    Dft4<L, Inv>(x);
    VXFFT_UNROLL
    for (int q = 0; q < 4; ++q) {
      if (bScale) x[q] = CScale<L>(x[q], scale);
      // One store covers output q of groups i to i + 3, which are neighbours because the stride is
      // 1.
      L::Store(out + i + (size_t)q * m, x[q].re, x[q].im);
    }
  }
}

// The direct DFT of the remaining factor p: out[i + m·j] = Σ in[i·p + k] · T[(k·(i + m·j)) mod N'].
template <bool Inv>
void GenericStage(const cpx_bin* in, cpx_bin* out, const cpx_bin* tw, VxUInt32 m, VxUInt32 p, float fScale) {
  // Stage twiddle and DFT root are merged into one exponent, so a single table serves both. The
  // cost is p products for each of the N' outputs, which makes large leftover factors slow.
  const VxUInt32 n = m * p;
  for (VxUInt32 i = 0; i < m; ++i) {
    for (VxUInt32 j = 0; j < p; ++j) {
      const VxUInt32 q = i + m * j;
      float sr = 0.0f, si = 0.0f;
      // With m = 3, p = 7, i = 2, j = 3, q is 11 and t runs 0, 11, 1, 12, 2 and so on, wrapping at
      // 21.
      VxUInt32 t = 0;  // k · q mod N', stepped
      for (VxUInt32 k = 0; k < p; ++k) {
        const cpx_bin x = in[(size_t)i * p + k];
        const float wr = tw[t].r, wi = Inv ? -tw[t].i : tw[t].i;
        sr += x.r * wr - x.i * wi;
        si += x.r * wi + x.i * wr;
        t += q;
        if (t >= n) t %= n;
      }
      out[q] = cpx_bin{sr * fScale, si * fScale};
    }
  }
}

// Bins 1 … N/2 − 1 of the real-spectrum stage (and the inverse), one bin.
template <bool Inv>
VX_FORCEINLINE cpx_bin CpxToRealBin(cpx_bin A, cpx_bin C, cpx_bin h) {
  // Forward: ½(A + C*) − i·h·(A − C*); inverse: ½(X + X'*) + i·h*·(X − X'*).
  const float sr = 0.5f * (A.r + C.r), si = 0.5f * (A.i - C.i);
  // C is the mirrored bin and enters conjugated, which is why the sum subtracts its imaginary part
  // and the difference adds it.
  const float dr = A.r - C.r, di = A.i + C.i;
  const float hi = Inv ? -h.i : h.i;
  const float pr = h.r * dr - hi * di, pi = h.r * di + hi * dr;  // h · (A − C*)
  if (Inv) return cpx_bin{sr - pi, si + pr};                       // + i · p
  return cpx_bin{sr + pi, si - pr};                                // − i · p
}

// Four bins k … k + 3 of the real-spectrum stage: A from k upward, C from N/2 − k downward (read
// as one vector and reversed), h from the table's split half.
template <bool Inv>
VX_FORCEINLINE void CpxToRealVector(const cpx_bin* in, cpx_bin* out, const float* hSplit, VxUInt32 k, VxUInt32 uHalf) {
  // k must be a multiple of 4, since the split table is laid out in groups of four bins and 2·k
  // floats lead to the start of bin k's group.
  typedef VectorLanes L;
  L::T ar, ai, cr0, ci0;
  L::Load(in + k, ar, ai);
  // For k = 4 and N/2 = 16 this loads bins 9 to 12; reversed they are 12, 11, 10, 9, the partners
  // of bins 4 to 7.
  L::Load(in + (uHalf - k - 3), cr0, ci0);  // C[k+3] … C[k] in increasing address order
  const L::T hr = VXSIMD::Load(hSplit + 2 * k);
  const L::T hi = Inv ? VXSIMD::Sub(VXSIMD::Zero(), VXSIMD::Load(hSplit + 2 * k + 4)) : VXSIMD::Load(hSplit + 2 * k + 4);
  const L::T cr = VXSIMD::Reverse(cr0), ci = VXSIMD::Reverse(ci0);
  const L::T half = L::Splat(0.5f);
  const L::T sr = L::Mul(half, L::Add(ar, cr)), si = L::Mul(half, L::Sub(ai, ci));
  const L::T dr = L::Sub(ar, cr), di = L::Add(ai, ci);
  const L::T pr = L::Sub(L::Mul(hr, dr), L::Mul(hi, di)), pi = L::Add(L::Mul(hr, di), L::Mul(hi, dr));
  if (Inv)
    L::Store(out + k, L::Sub(sr, pi), L::Add(si, pr));
  else
    L::Store(out + k, L::Add(sr, pi), L::Sub(si, pr));
}

// The table holds h(k) = ½·W(N)^k for k < N/2 interleaved, then the same values split per four
// bins (four real parts, four imaginary parts) for the vector path.
template <bool Inv>
void CpxToRealStage(const cpx_bin* in, cpx_bin* out, const cpx_bin* h, VxUInt32 uN, bool bVector) {
  // Each bin also needs its mirror at N/2 − k, which is read again when that mirror is computed,
  // so in and out must be separate buffers.
  const VxUInt32 uHalf = uN / 2;
  const float* hSplit = &h[uHalf].r;
  if (!Inv) {
    const cpx_bin z0 = in[0];
    VxUInt32 k = 1;
    if (bVector) {
      // Bin 0 has its own formula below, so the vector loop cannot start there. Bins 1 to 3 go
      // singly to reach the first multiple of 4.
      for (; k < 4 && k < uHalf; ++k) out[k] = CpxToRealBin<false>(in[k], in[uHalf - k], h[k]);
      for (; k + 4 <= uHalf; k += 4) CpxToRealVector<false>(in, out, hSplit, k, uHalf);
    }
    for (; k < uHalf; ++k) out[k] = CpxToRealBin<false>(in[k], in[uHalf - k], h[k]);
    // The DC and Nyquist bins are both real and come from z0 alone. Samples 3, 1 (N = 2) pack into
    // z0 = 3 + 1i and give bins 4 and 2. The forward output therefore holds N/2 + 1 bins.
    out[0] = cpx_bin{z0.r + z0.i, 0.0f};
    out[uHalf] = cpx_bin{z0.r - z0.i, 0.0f};
  } else {
    // Bin 0 needs no special case, because its mirror is the Nyquist bin in[N/2]: bins 4 and 2
    // with h = ½ give ½·6 + i·½·2 = 3 + 1i. The input must supply N/2 + 1 bins.
    VxUInt32 k = 0;
    if (bVector)
      for (; k + 4 <= uHalf; k += 4) CpxToRealVector<true>(in, out, hSplit, k, uHalf);
    for (; k < uHalf; ++k) out[k] = CpxToRealBin<true>(in[k], in[uHalf - k], h[k]);
  }
}

// Whether a stage of this kind reads / writes blocks of four when its neighbour also does.
bool TakesBlocks(VxUInt32 in_kind) {
  return in_kind == Radix8_Stage0_V4F32 || in_kind == Radix3_Stage_V4F32 || in_kind == Radix4_Stage_V4F32 ||
         in_kind == Radix5_Stage_V4F32 || in_kind == Radix4_StageFinal_V4F32;
}
// The final radix-4 stage accepts blocks but writes interleaved values, as the caller or the
// real-spectrum stage expects.
bool GivesBlocks(VxUInt32 in_kind) { return TakesBlocks(in_kind) && in_kind != Radix4_StageFinal_V4F32; }

template <int R, bool Inv>
void VectorStage(const cpx_bin* in, cpx_bin* out, const cpx_bin* tw, VxUInt32 m, VxUInt32 s, float fScale,
                 bool in_bBlockIn, bool in_bBlockOut) {
  // Turns the two run-time flags into template constants, so that the inner loops carry no test of
  // the data layout.
  if (in_bBlockIn && in_bBlockOut)
    RadixStage<VectorLanes, R, Inv, true, true>(in, out, tw, m, s, fScale);
  else if (in_bBlockIn)
    RadixStage<VectorLanes, R, Inv, true, false>(in, out, tw, m, s, fScale);
  else if (in_bBlockOut)
    RadixStage<VectorLanes, R, Inv, false, true>(in, out, tw, m, s, fScale);
  else
    RadixStage<VectorLanes, R, Inv, false, false>(in, out, tw, m, s, fScale);
}

// Runs one stage; in_bBlockIn / in_bBlockOut: its input / output is in blocks of four (only ever
// asked of kinds that take or give them).
template <bool Inv>
void RunStage(VxUInt32 in_kind, const cpx_bin* in, cpx_bin* out, const cpx_bin* tw, VxUInt32 m, VxUInt32 s,
              float fScale, VxUInt32 uN, bool in_bBlockIn, bool in_bBlockOut) {
  // The real-spectrum stage ignores m, s and fScale, and the generic stage receives its factor p
  // through s.
  switch (in_kind) {
    case RadixGeneric_StageFin_Scalar:
      GenericStage<Inv>(in, out, tw, m, s, fScale);
      break;
    case Radix8_Stage0_Scalar:
      RadixStage<ScalarLanes, 8, Inv>(in, out, nullptr, m, s, fScale);
      break;
    case Radix8_Stage0_V4F32:
      VectorStage<8, Inv>(in, out, nullptr, m, s, fScale, in_bBlockIn, in_bBlockOut);
      break;
    case Radix3_Stage_Scalar:
      RadixStage<ScalarLanes, 3, Inv>(in, out, tw, m, s, fScale);
      break;
    case Radix3_Stage_V4F32:
      VectorStage<3, Inv>(in, out, tw, m, s, fScale, in_bBlockIn, in_bBlockOut);
      break;
    case Radix4_Stage_Scalar:
      RadixStage<ScalarLanes, 4, Inv>(in, out, tw, m, s, fScale);
      break;
    case Radix4_Stage_V4F32:
      VectorStage<4, Inv>(in, out, tw, m, s, fScale, in_bBlockIn, in_bBlockOut);
      break;
    case Radix5_Stage_Scalar:
      RadixStage<ScalarLanes, 5, Inv>(in, out, tw, m, s, fScale);
      break;
    case Radix5_Stage_V4F32:
      VectorStage<5, Inv>(in, out, tw, m, s, fScale, in_bBlockIn, in_bBlockOut);
      break;
    case Radix4_StageFinal_V4F32:
      if (in_bBlockIn)
        Radix4FinalVector<Inv, true>(in, out, tw, m, fScale);
      else
        Radix4FinalVector<Inv, false>(in, out, tw, m, fScale);
      break;
    case CpxToReal_V4F32:
      CpxToRealStage<Inv>(in, out, tw, uN, true);
      break;
    default:
      VX_ASSERT(!"Invalid FFT Stage Type");
      break;
  }
}

}  // namespace

// Counts the stages for a complex length, taking out threes, then fours, then fives; c is the
// product of the factors found. Length 0 gives all zeros.
void GetStageComposition(VxUInt32 in_n, VxUInt32* out_pThrees, VxUInt32* out_pFours, VxUInt32* out_pFives,
                         VxUInt32* out_pEights, VxUInt32* out_pGeneric) {
  VxUInt32 d = in_n, c = 1, threes = 0, fours = 0, fives = 0, eights = 0, generic = 0;
  if (d) {
    while (d % 3 == 0) d /= 3, c *= 3, ++threes;
    while (d % 4 == 0) d /= 4, c *= 4, ++fours;
    while (d % 5 == 0) d /= 5, c *= 5, ++fives;
    // A 2 left over beside at least one 4 merges with it into a radix-8 stage: 32 = 4·4·2 becomes
    // 8·4. With no 4 to join, as in 6 = 3·2, the 2 falls to the generic stage.
    if (d % 2 == 0 && fours > 0) {
      eights = 1;
      --fours;
      c *= 2;
    }
    // Whatever c does not cover becomes one direct DFT: 56 gives an 8 and leaves p = 7.
    if (c != in_n) generic = 1;
  }
  *out_pThrees = threes;
  *out_pFours = fours;
  *out_pFives = fives;
  *out_pEights = eights;
  *out_pGeneric = generic;
}

// Takes the complex length; the extra real-spectrum stage that DetermineFftStages appends is not
// counted.
VxUInt32 GetNumStages(VxUInt32 in_n) {
  VxUInt32 t, f, v, e, g;
  GetStageComposition(in_n, &t, &f, &v, &e, &g);
  return t + f + v + e + g;
}

VxUInt32 DetermineFftStages(VxUInt32* out_pStages, FftInputType in_eInputType, VxUInt32 in_uN) {
  const VxUInt32 n = in_eInputType == FftInputType_Real ? in_uN / 2 : in_uN;
  VxUInt32 threes, fours, fives, eights, generic;
  GetStageComposition(n, &threes, &fours, &fives, &eights, &generic);
  VxUInt32 st = 0, d = n;
  if (eights) {
    // The vector form needs a stride n/8 divisible by 4, hence the test against 32.
    out_pStages[st++] = n % 32 == 0 ? Radix8_Stage0_V4F32 : Radix8_Stage0_Scalar;
    d /= 8;
  }
  // One radix-4 stage is held back to run last with stride 1, where four groups can be handled
  // together. A generic stage reads its p inputs consecutively and must itself be last, so then
  // all the fours go first.
  const VxUInt32 uLeadingFours = generic ? fours : (fours ? fours - 1 : 0);
  // d is the length still to be split, and d divided by the radix is the stage's stride, which
  // vector stages need divisible by 4. For n = 48, d = 48 gives a vector radix 4, d = 12 a vector
  // radix 3, and the held-back 4 uses the final vector kind.
  for (VxUInt32 k = 0; k < uLeadingFours; ++k, d /= 4) out_pStages[st++] = d % 16 == 0 ? Radix4_Stage_V4F32 : Radix4_Stage_Scalar;
  for (VxUInt32 k = 0; k < threes; ++k, d /= 3) out_pStages[st++] = d % 12 == 0 ? Radix3_Stage_V4F32 : Radix3_Stage_Scalar;
  for (VxUInt32 k = 0; k < fives; ++k, d /= 5) out_pStages[st++] = d % 20 == 0 ? Radix5_Stage_V4F32 : Radix5_Stage_Scalar;
  if (generic)
    out_pStages[st++] = RadixGeneric_StageFin_Scalar;
  else if (fours)
    out_pStages[st++] = n % 16 == 0 ? Radix4_StageFinal_V4F32 : Radix4_Stage_Scalar;
  // The vector kind is used at all lengths; too short ones are handled by that stage's single-bin
  // loop.
  if (in_eInputType == FftInputType_Real) out_pStages[st++] = CpxToReal_V4F32;
  return st;
}

// Returns 0 for each length that InitFftConfig would refuse.
size_t GetFftConfigSize(FftInputType in_eInputType, VxUInt32 in_uN) {
  Layout layout;
  return BuildLayout(in_eInputType, in_uN, layout) ? layout.size : 0;
}

// Bump allocation: from offset 20, a request of 8 bytes aligned to 16 returns 32 and moves the
// offset to 40. in_uAlign must be a power of two.
size_t GetSubAllocPosition(size_t* io_pOffset, size_t in_size, size_t in_uAlign) {
  const size_t pos = AlignUp(*io_pOffset, in_uAlign);
  *io_pOffset = pos + in_size;
  return pos;
}

// The block must have at least GetFftConfigSize bytes for the same type and length, which cannot
// be checked here. On failure nothing is written to it.
bool InitFftConfig(FftConfig* io_pConfig, FftInputType in_eInputType, VxUInt32 in_uN, VxUInt32) {
  Layout layout;
  if (!io_pConfig || !BuildLayout(in_eInputType, in_uN, layout)) {
    if (in_eInputType == FftInputType_Real && (in_uN & 1u)) VX_ASSERT(!"Invalid FFT Size for real-input");
    return false;
  }
  VxUInt8* base = reinterpret_cast<VxUInt8*>(io_pConfig);
  FftConfig& cfg = *io_pConfig;
  // These are absolute addresses into the block, so a block that is moved or copied bytewise must
  // be initialised again.
  cfg.twiddles = reinterpret_cast<cpx_bin**>(base + layout.pointersOffset);
  cfg.stageStride = reinterpret_cast<VxUInt32*>(base + layout.strideOffset);
  cfg.stageGroups = reinterpret_cast<VxUInt32*>(base + layout.groupsOffset);
  cfg.fwdStageFuncs = reinterpret_cast<VxUInt32*>(base + layout.fwdOffset);
  cfg.invStageFuncs = reinterpret_cast<VxUInt32*>(base + layout.invOffset);
  cfg.numStages = layout.numStages;
  cfg.fftSize = in_uN;
  cfg.inputType = in_eInputType;
  const VxUInt32 n = layout.nPrime;
  for (VxUInt32 st = 0; st < layout.numStages; ++st) {
    const VxUInt32 kind = layout.stages[st], m = layout.groups[st], r = RadixOf(kind);
    cfg.stageStride[st] = layout.stride[st];
    cfg.stageGroups[st] = m;
    cfg.fwdStageFuncs[st] = kind;
    cfg.invStageFuncs[st] = kind;
    cpx_bin* tw = TwiddleCount(kind, m, n, in_uN) ? reinterpret_cast<cpx_bin*>(base + layout.twiddleOffset[st]) : nullptr;
    cfg.twiddles[st] = tw;
    // Radix-8 stages have no table and end here, so the switch's default case sees only the scalar
    // radix 3, 4 and 5 kinds.
    if (!tw) continue;
    switch (kind) {
      case RadixGeneric_StageFin_Scalar:
        for (VxUInt32 t = 0; t < n; ++t) tw[t] = Root(t, n);
        break;
      case Radix4_StageFinal_V4F32: {
        // W(N')^(k·g) for groups g = i … i + 3, split: per k, the four real parts then the four
        // imaginary parts.
        float* f = &tw[0].r;
        for (VxUInt32 i = 0; i < m; i += 4)
          for (VxUInt32 k = 1; k < 4; ++k)
            for (VxUInt32 g = 0; g < 4; ++g) {
              // The exponent needs no reduction: k is at most 3 and the group below N'/4, so it
              // stays under N'.
              const cpx_bin w = Root(k * (i + g), n);
              f[(size_t)6 * i + 8 * (k - 1) + g] = w.r;
              f[(size_t)6 * i + 8 * (k - 1) + 4 + g] = w.i;
            }
        break;
      }
      case Radix3_Stage_V4F32:
      case Radix4_Stage_V4F32:
      case Radix5_Stage_V4F32: {
        const VxUInt32 s = layout.stride[st];
        for (VxUInt32 i = 0; i < m; ++i)
          for (VxUInt32 k = 1; k < r; ++k) {
            // In the radix-3 stage of N' = 48, s is 4, so group 2 with k = 2 gets exponent 16, a
            // third of a turn, stored at entry 4·(2·2 + 1) = 20.
            const cpx_bin w = Root((VxUInt32)(((VxUInt64)i * k * s) % n), n);
            cpx_bin* e = tw + (size_t)4 * ((r - 1) * i + (k - 1));
            // The entries serve as plain floats here: two hold the real part four times, the next
            // two the imaginary part, matching what LoadTwiddle reads at f and f + 4.
            e[0] = e[1] = cpx_bin{w.r, w.r};
            e[2] = e[3] = cpx_bin{w.i, w.i};
          }
        break;
      }
      case CpxToReal_V4F32: {
        const float fStep = kTwoPi / (float)in_uN;
        for (VxUInt32 k = 0; k < in_uN / 2; ++k) {
          const double a = (double)fStep * k;
          tw[k] = cpx_bin{(float)(0.5 * std::cos(a)), (float)(-0.5 * std::sin(a))};
        }
        // When N/2 is not a multiple of 4 the split half is not filled completely; clearing it
        // first leaves defined values in the rest. For N = 12 the last two entries stay zero.
        for (VxUInt32 k = in_uN / 2; k < in_uN; ++k) tw[k] = cpx_bin{0.0f, 0.0f};
        float* split = &tw[in_uN / 2].r;
        for (VxUInt32 k = 0; k < ((in_uN / 2) & ~3u); ++k) {
          // Bin 6 is in the second group of four at place 2, so its real part goes to float 8 + 2
          // = 10 and its imaginary part to 14.
          split[2 * (k & ~3u) + (k & 3u)] = tw[k].r;
          split[2 * (k & ~3u) + 4 + (k & 3u)] = tw[k].i;
        }
        break;
      }
      default: {
        // W(r·m)^(i·k) = W(N')^(i·k·s) for group i, k = 1 … r − 1.
        const VxUInt32 s = layout.stride[st];
        for (VxUInt32 i = 0; i < m; ++i)
          for (VxUInt32 k = 1; k < r; ++k) tw[(r - 1) * i + (k - 1)] = Root((VxUInt32)(((VxUInt64)i * k * s) % n), n);
        break;
      }
    }
  }
  return true;
}

// The input must not overlap the buffer the first stage writes: the output if the stage count is
// odd, the scratch if it is even. Transforming in place thus works only with an even count.
// Scratch needs room for N' values.
void FftKernel(const cpx_bin* in_pIn, cpx_bin* out_pOut, cpx_bin* io_pScratch, FftProcessMode in_eMode,
               const FftConfig* in_pConfig) {
  const FftConfig& cfg = *in_pConfig;
  const VxUInt32 uStages = cfg.numStages;
  if (uStages == 0) return;
  const bool bInv = in_eMode == FftProcessMode_Inverse;
  const bool bReal = cfg.inputType == FftInputType_Real;
  const VxUInt32 n = bReal ? cfg.fftSize / 2 : cfg.fftSize;
  // The divisor is N', not N, for real transforms too: the real-spectrum stage inverts itself
  // exactly, so only the half-length transform adds gain.
  const float fInvScale = 1.0f / (float)n;
  // The buffers swap after each stage, so the first is chosen by parity to make the last stage
  // write out_pOut. Three stages go output, scratch, output; two go scratch, output.
  cpx_bin* dst = (uStages & 1u) ? out_pOut : io_pScratch;
  const cpx_bin* src = in_pIn;
  const VxUInt32* pKinds = bInv ? cfg.invStageFuncs : cfg.fwdStageFuncs;
  // The order the stages run in: an inverse real transform runs its real-spectrum stage first.
  auto stageAt = [&](VxUInt32 in_uStep) {
    // With three stages the inverse real order is 2, 0, 1, since the spectrum must be folded back
    // to N/2 complex values before the radix stages can run.
    if (!(bInv && bReal)) return in_uStep;
    return in_uStep == 0 ? uStages - 1 : in_uStep - 1;
  };
  // The caller's buffers are interleaved; between two vector stages the values stay in blocks.
  bool bBlockIn = false;
  for (VxUInt32 step = 0; step < uStages; ++step) {
    const VxUInt32 st = stageAt(step);
    const VxUInt32 kind = pKinds[st];
    // Blocks are used only when both neighbours agree, and never after the last step, so the
    // caller gets interleaved values.
    const bool bBlockOut = step + 1 < uStages && GivesBlocks(kind) && TakesBlocks(pKinds[stageAt(step + 1)]);
    const VxUInt32 s = cfg.stageStride[st];
    // Picks the one radix stage with stride 1, or the generic stage, whose stride is p, so 1/N' is
    // applied exactly once.
    const float fScale = bInv && kind != CpxToReal_V4F32 && (s == 1 || kind == RadixGeneric_StageFin_Scalar) ? fInvScale : 1.0f;
    if (bInv)
      RunStage<true>(kind, src, dst, cfg.twiddles[st], cfg.stageGroups[st], s, fScale, cfg.fftSize, bBlockIn, bBlockOut);
    else
      RunStage<false>(kind, src, dst, cfg.twiddles[st], cfg.stageGroups[st], s, fScale, cfg.fftSize, bBlockIn, bBlockOut);
    bBlockIn = bBlockOut;
    src = dst;
    // The source is now the buffer just written, and the next stage takes the other one; in_pIn is
    // read by the first stage only.
    dst = dst == out_pOut ? io_pScratch : out_pOut;
  }
}

void FftCpx(const cpx_bin* in_pIn, cpx_bin* out_pOut, void* io_pScratch, const FftConfig* in_pConfig) {
  VX_ASSERT(in_pConfig->inputType == FftInputType_Cpx && "in_pConfig.inputType == FftInputType_Cpx");
  FftKernel(in_pIn, out_pOut, static_cast<cpx_bin*>(io_pScratch), FftProcessMode_Forward, in_pConfig);
}

void IfftCpx(const cpx_bin* in_pIn, cpx_bin* out_pOut, void* io_pScratch, const FftConfig* in_pConfig) {
  VX_ASSERT(in_pConfig->inputType == FftInputType_Cpx && "in_pConfig.inputType == FftInputType_Cpx");
  FftKernel(in_pIn, out_pOut, static_cast<cpx_bin*>(io_pScratch), FftProcessMode_Inverse, in_pConfig);
}

// The N samples are read as N/2 complex values, even samples as real parts and odd ones as
// imaginary parts. out_pSpectrum needs N/2 + 1 entries.
void FftReal(const VxReal32* in_pIn, cpx_bin* out_pSpectrum, void* io_pScratch, const FftConfig* in_pConfig) {
  VX_ASSERT(in_pConfig->inputType == FftInputType_Real && "in_pConfig.inputType == FftInputType_Real");
  FftKernel(reinterpret_cast<const cpx_bin*>(in_pIn), out_pSpectrum, static_cast<cpx_bin*>(io_pScratch),
            FftProcessMode_Forward, in_pConfig);
}

// Reads N/2 + 1 bins and writes N samples, already scaled so that FftReal followed by this returns
// the input up to rounding.
void IfftReal(const cpx_bin* in_pSpectrum, VxReal32* out_pReal, void* io_pScratch, const FftConfig* in_pConfig) {
  VX_ASSERT(in_pConfig->inputType == FftInputType_Real && "in_pConfig.inputType == FftInputType_Real");
  FftKernel(in_pSpectrum, reinterpret_cast<cpx_bin*>(out_pReal), static_cast<cpx_bin*>(io_pScratch),
            FftProcessMode_Inverse, in_pConfig);
}

// Runs the real-spectrum stage alone, bin by bin and without scaling. It reads only the
// interleaved first half of the table, and the buffers must not overlap.
void CpxToReal_Scalar(const cpx_bin* in_pIn, cpx_bin* out_pOut, const cpx_bin* in_pTwiddles, VxUInt32 in_uN,
                      FftProcessMode in_eMode) {
  if (in_eMode == FftProcessMode_Inverse)
    CpxToRealStage<true>(in_pIn, out_pOut, in_pTwiddles, in_uN, false);
  else
    CpxToRealStage<false>(in_pIn, out_pOut, in_pTwiddles, in_uN, false);
}

}  // namespace VxFft
