// The four-lane layer: the platform back-end against the scalar one, operation by operation,
// including the edges of the conversions (saturation, NaN, negative 16-bit samples).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/VxSimd.h"

namespace {

namespace V = VXSIMD;
namespace S = VxSimdScalar;

void ToArray(V::V4F32 in_v, float (&out_a)[4]) { V::Store(out_a, in_v); }

TEST(VxSimd, ArithmeticAndShufflesMatchTheScalarBackEnd) {
  const float a[4] = {1.5f, -2.25f, 3.0e-3f, -0.0f}, b[4] = {-0.5f, 4.0f, 1.0e6f, 7.0f}, c[4] = {0.1f, 0.2f, -0.3f, 0.4f};
  const V::V4F32 va = V::Load(a), vb = V::Load(b), vc = V::Load(c);
  const S::V4F32 sa = S::Load(a), sb = S::Load(b);
  struct Op {
    const char* pszName;
    V::V4F32 v;
    S::V4F32 s;
  } ops[] = {
      {"Add", V::Add(va, vb), S::Add(sa, sb)},       {"Sub", V::Sub(va, vb), S::Sub(sa, sb)},
      {"Mul", V::Mul(va, vb), S::Mul(sa, sb)},       {"Min", V::Min(va, vb), S::Min(sa, sb)},
      {"Max", V::Max(va, vb), S::Max(sa, sb)},       {"Abs", V::Abs(va), S::Abs(sa)},
      {"ZipLo", V::ZipLo(va, vb), S::ZipLo(sa, sb)}, {"ZipHi", V::ZipHi(va, vb), S::ZipHi(sa, sb)},
      {"UnzipEven", V::UnzipEven(va, vb), S::UnzipEven(sa, sb)},
      {"UnzipOdd", V::UnzipOdd(va, vb), S::UnzipOdd(sa, sb)},
      {"Dup2", V::Dup<2>(va), S::Dup<2>(sa)},        {"Set", V::Set(1, 2, 3, 4), S::Set(1, 2, 3, 4)},
      {"PairLo", V::PairLo(va, vb), S::PairLo(sa, sb)}, {"PairHi", V::PairHi(va, vb), S::PairHi(sa, sb)},
      {"DupPairFirst", V::DupPairFirst(va), S::DupPairFirst(sa)},
      {"DupPairSecond", V::DupPairSecond(va), S::DupPairSecond(sa)},
  };
  for (const Op& op : ops) {
    float v[4], s[4];
    ToArray(op.v, v);
    S::Store(s, op.s);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i], v[i]) << op.pszName << " lane " << i;
  }
  // Multiply-add: one rounding (NEON) or two (SSE2, scalar); either is within an ulp of the exact value.
  float v[4];
  ToArray(V::MAdd(va, vb, vc), v);
  for (int i = 0; i < 4; ++i) {
    const double exact = (double)a[i] * b[i] + c[i];
    EXPECT_NEAR(exact, v[i], std::fabs(exact) * 2.4e-7 + 1e-30) << i;
  }
  EXPECT_EQ(-2.25f, V::Lane(va, 1));
}

TEST(VxSimd, TransposeFourByFour) {
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = (float)i;
  V::V4F32 r0 = V::Load(m), r1 = V::Load(m + 4), r2 = V::Load(m + 8), r3 = V::Load(m + 12);
  V::Transpose4x4(r0, r1, r2, r3);
  const V::V4F32 rows[4] = {r0, r1, r2, r3};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ((float)(i * 4 + j), V::Lane(rows[j], i)) << j << " " << i;
}

TEST(VxSimd, ConversionsSaturateAndTruncate) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float in[4][4] = {{1.9f, -1.9f, 32767.99f, -32768.5f},
                          {3.0e9f, -3.0e9f, nan, 2147483520.0f},
                          {inf, -inf, 0.49f, -0.49f},
                          {40000.0f, -40000.0f, 16383.5f, -0.0f}};
  for (const auto& row : in) {
    std::int32_t v[4], s[4];
    V::StoreI32(v, V::ToInt32Sat(V::Load(row)));
    S::StoreI32(s, S::ToInt32Sat(S::Load(row)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i], v[i]) << row[i];
  }
  std::int32_t s[4];
  S::StoreI32(s, S::ToInt32Sat(S::Load(in[1])));
  EXPECT_EQ(INT32_MAX, s[0]);
  EXPECT_EQ(INT32_MIN, s[1]);
  EXPECT_EQ(0, s[2]);
  // Narrowing saturates to 16 bits, low vector first.
  const V::V4I32 lo = V::SetI32(40000, -40000, 32767, -32768), hi = V::SetI32(1, -1, 70000, -70000);
  std::int16_t out[8];
  V::StoreI16(out, V::NarrowSat16(lo, hi));
  const std::int16_t expected[8] = {32767, -32768, 32767, -32768, 1, -1, 32767, -32768};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], out[i]) << i;
  std::int16_t four[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  V::StoreI16Lo(four, V::NarrowSat16(lo, hi));
  EXPECT_EQ(9, four[4]);
  EXPECT_EQ(-32768, four[3]);
  // Widening keeps the sign.
  const std::int16_t samples[8] = {-32768, -1, 0, 1, 32767, -12345, 12345, -2};
  V::V4I32 wlo, whi;
  V::UnpackI16(samples, wlo, whi);
  std::int32_t w[8];
  V::StoreI32(w, wlo);
  V::StoreI32(w + 4, whi);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(samples[i], w[i]) << i;
  float f[4];
  V::Store(f, V::ToFloat(wlo));
  EXPECT_EQ(-32768.0f, f[0]);
}

// The unit-scale widening gives exactly sample / 32768 for every 16-bit value, on the platform
// back-end and the scalar one alike (the vector form builds the float from its bits).
// Integer lanes: the sum wraps as unsigned (16.16 positions near 2^32), the and masks bits; the
// platform back-end gives the scalar one's values and the values worked out here.
TEST(VxSimd, IntegerSumWrapsAndAndMasks) {
  const std::int32_t a[4] = {(std::int32_t)0xFFFF0000u, 0x7FFFFFFF, -5, 123456789};
  const std::int32_t b[4] = {0x00020001, 1, 7, (std::int32_t)0x80000000u};
  std::int32_t vs[4], ss[4], va[4], sa[4], vsp[4];
  V::StoreI32(vs, V::AddI32(V::LoadI32(a), V::LoadI32(b)));
  S::StoreI32(ss, S::AddI32(S::LoadI32(a), S::LoadI32(b)));
  V::StoreI32(va, V::AndI32(V::LoadI32(a), V::SplatI32(0xFFFF)));
  S::StoreI32(sa, S::AndI32(S::LoadI32(a), S::SplatI32(0xFFFF)));
  V::StoreI32(vsp, V::SplatI32(-42));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ((std::int32_t)((std::uint32_t)a[i] + (std::uint32_t)b[i]), vs[i]) << i;
    EXPECT_EQ(ss[i], vs[i]) << i;
    EXPECT_EQ(a[i] & 0xFFFF, va[i]) << i;
    EXPECT_EQ(sa[i], va[i]) << i;
    EXPECT_EQ(-42, vsp[i]);
  }
}

// A pair load takes two adjacent floats from each address, and nothing around them.
TEST(VxSimd, PairLoadsTakeTwoAdjacentFloatsFromEachAddress) {
  const float a[6] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
  float v[4], s[4];
  V::Store(v, V::LoadPairs(a + 3, a + 1));
  S::Store(s, S::LoadPairs(a + 3, a + 1));
  const float expected[4] = {4.0f, 5.0f, 2.0f, 3.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i], v[i]) << i;
    EXPECT_EQ(expected[i], s[i]) << i;
  }
  // The way back: lanes 0 and 1 to one address, 2 and 3 to another, nothing around them.
  float out[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  V::StorePairs(out + 5, out + 1, V::Set(1.0f, 2.0f, 3.0f, 4.0f));
  const float expectedOut[8] = {0, 3.0f, 4.0f, 0, 0, 1.0f, 2.0f, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expectedOut[i], out[i]) << i;
  // Pairs joined and repeated: (a0 a1 b0 b1), (a2 a3 b2 b3), (a0 a0 a2 a2), (a1 a1 a3 a3).
  const V::V4F32 x = V::Set(1, 2, 3, 4), y = V::Set(5, 6, 7, 8);
  const float expectedShuffles[4][4] = {{1, 2, 5, 6}, {3, 4, 7, 8}, {1, 1, 3, 3}, {2, 2, 4, 4}};
  const V::V4F32 shuffles[4] = {V::PairLo(x, y), V::PairHi(x, y), V::DupPairFirst(x), V::DupPairSecond(x)};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(expectedShuffles[k][i], V::Lane(shuffles[k], i)) << k << " " << i;
}

TEST(VxSimd, UnitScaleWideningIsExactForEverySample) {
  std::int16_t block[8];
  for (std::int32_t x = -32768; x <= 32767; x += 8) {
    for (int i = 0; i < 8; ++i) block[i] = (std::int16_t)(i % 2 ? x + i : -(x + i) - 1);
    V::V4F32 lo, hi;
    S::V4F32 slo, shi;
    V::UnpackI16ToUnit(block, lo, hi);
    S::UnpackI16ToUnit(block, slo, shi);
    float v[8], s[8];
    V::Store(v, lo);
    V::Store(v + 4, hi);
    S::Store(s, slo);
    S::Store(s + 4, shi);
    for (int i = 0; i < 8; ++i) {
      const float expected = (float)block[i] / 32768.0f;
      ASSERT_EQ(0, std::memcmp(&expected, &v[i], sizeof(float))) << block[i];
      ASSERT_EQ(0, std::memcmp(&expected, &s[i], sizeof(float))) << block[i];
    }
  }
  const std::int16_t edges[8] = {0, -32768, 32767, 1, -1, 256, -256, 0};
  V::V4F32 lo, hi;
  V::UnpackI16ToUnit(edges, lo, hi);
  float v[8];
  V::Store(v, lo);
  V::Store(v + 4, hi);
  EXPECT_FALSE(std::signbit(v[0]));  // +0, as the conversion gives
  EXPECT_EQ(-1.0f, v[1]);
  EXPECT_EQ(32767.0f / 32768.0f, v[2]);
}

// Four samples widened without scaling, sign kept, on both back-ends; the load reads exactly four
// samples (the last four of a block can be loaded without reading past it).
TEST(VxSimd, FourSampleWideningKeepsTheSignAndReadsFourSamples) {
  const std::int16_t block[8] = {77, 77, 77, 77, -32768, 32767, -1, 0};
  std::int32_t v[4], s[4];
  V::StoreI32(v, V::LoadI16x4(block + 4));
  S::StoreI32(s, S::LoadI16x4(block + 4));
  const std::int32_t expected[4] = {-32768, 32767, -1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i], v[i]) << i;
    EXPECT_EQ(expected[i], s[i]) << i;
  }
  float f[4];
  V::Store(f, V::ToFloat(V::LoadI16x4(block)));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(77.0f, f[i]) << i;
}

// 16-bit pairs interpolated: every back-end gives the exact value of prev + (h / 32768)(next −
// prev), h the fraction's top 15 bits, rounded once to float (worked out here in double), for the
// edge samples and weights (h = 0 and 32767, both samples −32768) and fractions advanced past
// 65536 by the fraction step; the pair loads take the right samples and read no more.
TEST(VxSimd, SixteenBitPairsInterpolateExactlyOnEveryBackEnd) {
  const std::int16_t kEdges[] = {-32768, 32767, 0, -1, 1, 12345, -23456};
  const std::uint32_t kFracs[] = {0, 1, 2, 3, 32768, 32769, 65534, 65535, 12345, 54321};
  const auto reference = [](double p, double n, std::uint32_t f) {
    const double h = (double)((f & 0xFFFF) >> 1);
    return (float)((p * (32768.0 - h) + n * h) / 1073741824.0);  // exact in double, then one rounding
  };
  for (std::int16_t p : kEdges)
    for (std::int16_t n : kEdges)
      for (size_t i = 0; i + 4 <= sizeof(kFracs) / sizeof(kFracs[0]); ++i) {
        const std::uint32_t* f = kFracs + i;
        // Samples laid out so that each lane's pair sits at its own place, guards around.
        std::int16_t mem[12] = {7, p, n, 7, n, p, 7, p, p, n, n, 7};
        const std::int16_t* at[4] = {mem + 1, mem + 4, mem + 7, mem + 9};
        float v[4], sc[4];
        V::Store(v, V::LerpI16Pairs(V::LoadI16Pairs(at[0], at[1], at[2], at[3]), V::FracPairs(f[0], f[1], f[2], f[3])));
        S::Store(sc, S::LerpI16Pairs(S::LoadI16Pairs(at[0], at[1], at[2], at[3]), S::FracPairs(f[0], f[1], f[2], f[3])));
        for (int l = 0; l < 4; ++l) {
          const float expected = reference(at[l][0], at[l][1], f[l]);
          ASSERT_EQ(expected, v[l]) << p << " " << n << " f " << f[l];
          ASSERT_EQ(expected, sc[l]) << p << " " << n << " f " << f[l];
          ASSERT_EQ(expected, S::LerpI16Lane(at[l][0], at[l][1], f[l]));
        }
        // Before the last multiply: the rule's integer (with the back-end's sign), which times
        // kLerpI16RawScale is the value above exactly.
        V::Store(v, V::LerpI16PairsRaw(V::LoadI16Pairs(at[0], at[1], at[2], at[3]), V::FracPairs(f[0], f[1], f[2], f[3])));
        S::Store(sc, S::LerpI16PairsRaw(S::LoadI16Pairs(at[0], at[1], at[2], at[3]), S::FracPairs(f[0], f[1], f[2], f[3])));
        for (int l = 0; l < 4; ++l) {
          const double h = (double)((f[l] & 0xFFFF) >> 1);
          const double rule = (double)at[l][0] * (32768.0 - h) + (double)at[l][1] * h;
          ASSERT_EQ((float)(rule * (1.0 / 1073741824.0 / V::kLerpI16RawScale)), v[l]) << p << " " << n << " f " << f[l];
          ASSERT_EQ((float)(rule * (1.0 / 1073741824.0 / S::kLerpI16RawScale)), sc[l]) << p << " " << n << " f " << f[l];
          ASSERT_EQ(reference(at[l][0], at[l][1], f[l]), v[l] * V::kLerpI16RawScale);
        }
      }
  // Fractions advanced four steps of 40000 wrap modulo 65536 as positions' fractions do.
  const std::int16_t pair[2] = {-20000, 30000};
  V::V8I16 vf = V::FracPairs(0, 100, 65535, 30000);
  S::V8I16 sf = S::FracPairs(0, 100, 65535, 30000);
  const std::uint32_t start[4] = {0, 100, 65535, 30000};
  for (std::uint32_t step = 1; step <= 4; ++step) {
    vf = V::AddI16(vf, V::FracPairsStep(40000));
    sf = S::AddI16(sf, S::FracPairsStep(40000));
    float v[4], sc[4];
    V::Store(v, V::LerpI16Pairs(V::LoadI16Pairs(pair, pair, pair, pair), vf));
    S::Store(sc, S::LerpI16Pairs(S::LoadI16Pairs(pair, pair, pair, pair), sf));
    for (int l = 0; l < 4; ++l) {
      const float expected = reference(pair[0], pair[1], start[l] + step * 40000u);
      EXPECT_EQ(expected, v[l]) << step << " " << l;
      EXPECT_EQ(expected, sc[l]) << step << " " << l;
    }
  }
  // Stereo frame pairs: each pointer's two frames (L R L R) split into a left and a right pair.
  const std::int16_t frames[16] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8};
  V::V8I16 vl, vr;
  S::V8I16 sl, sr;
  V::LoadI16FramePairs(frames + 12, frames + 0, frames + 6, frames + 2, vl, vr);
  S::LoadI16FramePairs(frames + 12, frames + 0, frames + 6, frames + 2, sl, sr);
  std::int16_t gotL[8], gotR[8];
  V::StoreI16(gotL, vl);
  V::StoreI16(gotR, vr);
  const std::int16_t expectedL[8] = {7, 8, 1, 2, 4, 5, 2, 3};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(expectedL[i], gotL[i]) << i;
    EXPECT_EQ(-expectedL[i], gotR[i]) << i;
    EXPECT_EQ(expectedL[i], sl.v[i]) << i;
    EXPECT_EQ(-expectedL[i], sr.v[i]) << i;
  }
}

}  // namespace
