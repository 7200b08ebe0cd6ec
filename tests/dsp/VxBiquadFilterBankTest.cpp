// The multi-channel biquad bank: its block sizes and forms per channel count, its filtering of
// every channel (vector build against an independent double-precision recursion and against the
// scalar build of the kernels), the zero padding of a short count, and a bad design that passes
// the signal instead of poisoning the memories.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../plugins/EffectTestSupport.h"
#include "DspTestSupport.h"
#include "dsp/VxBiquadFilterBank.h"

namespace {

using DSP::SIMD::BiquadMultiCoefs;
using DSP::SIMD::BiquadMultiFilter;
using DSP::SIMD::BiquadMultiMemories;

TEST(BiquadFilterBank, BlockSizesAndFormsFollowTheChannelCount) {
  struct Case {
    VxUInt32 n;
    bool bMono;
    VxUInt32 memBytes, coefBytes, flags;
  };
  const VxUInt32 M = BiquadMultiCoefs::kMono, S = BiquadMultiCoefs::kStereo, Q = BiquadMultiCoefs::kQuad;
  const Case cases[] = {
      {1, true, 16, 128, M},        {1, false, 16, 128, M},      {2, false, 64, 96, S},
      {3, false, 80, 224, M | S},   {4, false, 64, 20, Q},       {5, false, 80, 148, M | Q},
      {6, false, 128, 116, S | Q},  {7, false, 144, 244, M | S | Q}, {8, false, 128, 20, Q},
      {6, true, 128, 128, M},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " channels, mono " << c.bMono);
    fxtest::TestAllocator alloc;
    BiquadMultiFilter f;
    ASSERT_EQ(VX_Success, f.Init(&alloc, c.n, c.bMono));
    EXPECT_EQ(c.memBytes, f.m_memories.m_uMemSize);
    EXPECT_EQ(c.coefBytes, f.m_coefs.m_uCoefSize);
    EXPECT_EQ(c.flags, f.m_coefs.m_uFlags);
    EXPECT_EQ(0u, (VxUIntPtr)f.m_memories.m_pMemories % 16);
    EXPECT_EQ(0u, (VxUIntPtr)f.m_coefs.m_pCoefs % 16);
    f.Term(&alloc);
  }
}

TEST(BiquadFilterBank, ChannelStatesLieInTheKernelsLanes) {
  // Seven channels: 0..3 a group, 4 and 5 the next group's lanes 0 and 1, 6 after the groups.
  fxtest::TestAllocator alloc;
  BiquadMultiMemories m;
  ASSERT_EQ(VX_Success, m.Init(&alloc, 7));
  for (VxUInt32 c = 0; c < 7; ++c) m.SetMemories(c, 10.0f * c + 1, 10.0f * c + 2, 10.0f * c + 3, 10.0f * c + 4);
  const float* p = m.m_pMemories;
  EXPECT_EQ(21.0f, p[2]);       // channel 2, x1
  EXPECT_EQ(23.0f, p[8 + 2]);   // channel 2, y1
  EXPECT_EQ(52.0f, p[16 + 4 + 1]);  // channel 5, x2
  EXPECT_EQ(61.0f, p[32]);      // channel 6, contiguous
  EXPECT_EQ(64.0f, p[35]);
  m.Term(&alloc);
}

// Several calls of uneven lengths over n channels: every channel follows the double-precision
// recursion, and the vector build matches the scalar one.
TEST(BiquadFilterBank, EveryChannelFollowsTheRecursionAcrossCalls) {
  const VxUInt32 kStride = 256;
  const VxUInt32 lengths[] = {64, 6, 100, 28, 4};
  for (VxUInt32 n = 1; n <= 8; ++n) {
    for (bool bMono : {false, true}) {
      SCOPED_TRACE(::testing::Message() << n << " channels, mono " << bMono);
      fxtest::TestAllocator alloc;
      BiquadMultiFilter simd, scalar;
      ASSERT_EQ(VX_Success, simd.Init(&alloc, n, bMono));
      ASSERT_EQ(VX_Success, scalar.Init(&alloc, n, bMono));
      simd.ComputeCoefs(DSP::FilterType_Peak, 48000.0f, 1500.0f, 9.0f, 1.5f);
      scalar.ComputeCoefs(DSP::FilterType_Peak, 48000.0f, 1500.0f, 9.0f, 1.5f);
      const DSP::BiquadDesign d = DSP::ComputeBiquadDesign(DSP::FilterType_Peak, 48000.0f, 1500.0f, 9.0f, 1.5f);
      std::vector<dsptest::BiquadRef> refs(n, dsptest::BiquadRef(VX::VxBiquadCoefficients(d.fB0, d.fB1, d.fB2, d.fA1, d.fA2)));
      double worst = 0.0, worstScalar = 0.0;
      VxUInt32 seed = 1;
      for (VxUInt32 len : lengths) {
        const VxUInt32 padded = (len + 3) & ~3u;
        std::vector<float> in = dsptest::Noise((size_t)n * kStride, seed++, 0.5f);
        alignas(16) static float a[8 * 256], b[8 * 256];
        std::copy(in.begin(), in.end(), a);
        std::copy(in.begin(), in.end(), b);
        simd.ProcessBuffer(a, len, kStride);
        DSP::SIMD::ProcessMultiBufferReference(b, len, kStride, n, scalar.m_coefs, scalar.m_memories);
        for (VxUInt32 c = 0; c < n; ++c) {
          for (VxUInt32 i = 0; i < padded; ++i) {
            const double x = i < len ? in[(size_t)c * kStride + i] : 0.0;  // the padding is filtered as zeros
            const double y = refs[c].Step(x);
            worst = std::max(worst, std::fabs(y - a[c * kStride + i]));
            worstScalar = std::max(worstScalar, (double)std::fabs(a[c * kStride + i] - b[c * kStride + i]));
          }
          for (VxUInt32 i = padded; i < kStride; ++i) ASSERT_EQ(in[(size_t)c * kStride + i], a[c * kStride + i]) << "past the count";
        }
      }
      EXPECT_LT(worst, 2e-5);
      // The scalar build never fuses a multiply-add; NEON's kernels do, so on arm64 the builds
      // part in the last bits and the recursion carries that (1.2e-6 to 3e-6 measured there, 1e-7
      // on SSE2): both are held to the bound the other biquad tests keep.
      EXPECT_LT(worstScalar, dsptest::kBiquadFullScaleTolerance);
      simd.Term(&alloc);
      scalar.Term(&alloc);
    }
  }
}

TEST(BiquadFilterBank, SixFramesAreFilteredAsEightWithZeros) {
  fxtest::TestAllocator alloc;
  BiquadMultiFilter f;
  ASSERT_EQ(VX_Success, f.Init(&alloc, 1, true));
  f.m_coefs.SetCoefs(1.0f, 0.0f, 0.0f, -0.5f, 0.0f);  // y = x + 0.5 y1: rings into the padding
  alignas(16) float buf[12] = {1, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7};
  f.ProcessBuffer(buf, 6, 12);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(std::pow(0.5f, (float)i), buf[i]) << i;
  EXPECT_EQ(7.0f, buf[8]);
  f.Term(&alloc);
}

// A design from values that have no finite section passes the signal and keeps the memories
// finite, so a later valid design filters normally.
TEST(BiquadFilterBank, ABadDesignPassesTheSignal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  fxtest::TestAllocator alloc;
  BiquadMultiFilter f;
  ASSERT_EQ(VX_Success, f.Init(&alloc, 2, false));
  alignas(16) float buf[2 * 64];
  for (float q : {0.0f, -1.0f, nan}) {
    f.ComputeCoefs(DSP::FilterType_Peak, 48000.0f, 1000.0f, 6.0f, q);
    std::vector<float> in = dsptest::Noise(128, 7);
    std::copy(in.begin(), in.end(), buf);
    f.ProcessBuffer(buf, 64, 64);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(in[i], buf[i]) << "Q " << q << " at " << i;
  }
  float x1, x2, y1, y2;
  f.m_memories.GetMemories(1, x1, x2, y1, y2);
  EXPECT_TRUE(std::isfinite(x1) && std::isfinite(x2) && std::isfinite(y1) && std::isfinite(y2));
  f.Term(&alloc);
}

TEST(BiquadFilterBank, AFailedAllocationLeavesNoBlock) {
  for (int okBefore : {0, 1}) {
    SCOPED_TRACE(okBefore);
    fxtest::TestAllocator alloc;
    alloc.FailAfter(okBefore);
    BiquadMultiFilter f;
    EXPECT_EQ(okBefore == 0 ? VX_Fail : VX_InsufficientMemory, f.Init(&alloc, 3, false));
    EXPECT_EQ(nullptr, f.m_memories.m_pMemories);
    EXPECT_EQ(nullptr, f.m_coefs.m_pCoefs);
    EXPECT_EQ(0, alloc.Live());
  }
}

}  // namespace
