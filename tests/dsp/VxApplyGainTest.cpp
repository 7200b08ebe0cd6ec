// The bus push's gain kernels against references computed here in double precision from the ramp
// law (sample k of count gets start + k (end − start) / count), for the engine's vector build and
// the scalar reference build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxApplyGain.h"

using dsptest::Block;
using dsptest::Noise;

namespace {

struct GainBuild {
  const char* pszName;
  void (*Scale)(VxReal32*, VxReal32, VxUInt32);
  void (*Ramp)(VxReal32*, VxReal32, VxReal32, VxUInt32);
};
const GainBuild kBuilds[] = {
    {"vector", VX::DspSimd::ScaleSamples_V4F32, VX::DspSimd::ScaleSamplesRamp_V4F32},
    {"scalar", VX::DspScalar::ScaleSamples_V4F32, VX::DspScalar::ScaleSamplesRamp_V4F32},
    {"VX::DSP", VX::DSP::ApplyGain, VX::DSP::ApplyGainRamp},
};

double RefGain(double in_g0, double in_g1, VxUInt32 in_uCount, VxUInt32 in_k) {
  return in_g0 + (double)in_k * (in_g1 - in_g0) / (double)in_uCount;
}

TEST(VxApplyGain, RampZeroToOneOverEightSamplesStepsByAnEighth) {
  for (const GainBuild& b : kBuilds) {
    std::vector<float> x(8, 1.0f);
    b.Ramp(x.data(), 0.0f, 1.0f, 8);
    for (VxUInt32 k = 0; k < 8; ++k) EXPECT_EQ(0.125f * (float)k, x[k]) << b.pszName << " sample " << k;
  }
}

// Counts that leave 1 to 3 samples after the last block of four: those samples continue the same
// ramp (they are neither left at their input value nor held at the end gain), and nothing past the
// count is touched.
TEST(VxApplyGain, RampCoversEveryCountIncludingTheSamplesAfterTheLastBlock) {
  const struct {
    float g0, g1;
    VxUInt32 uCount;
  } cases[] = {{0.0f, 1.0f, 5}, {1.0f, 0.0f, 6}, {1.0f, 0.5f, 7}, {0.2f, 0.9f, 3}, {1.0f, 0.0f, 1023}, {0.3f, 0.7f, 1024}};
  for (const GainBuild& b : kBuilds) {
    for (const auto& c : cases) {
      const std::vector<float> in = Noise(c.uCount + 4, 11);
      std::vector<float> x = in;
      b.Ramp(x.data(), c.g0, c.g1, c.uCount);
      for (VxUInt32 k = 0; k < c.uCount; ++k)
        ASSERT_NEAR(in[k] * RefGain(c.g0, c.g1, c.uCount, k), x[k], 1e-5) << b.pszName << " count " << c.uCount << " k " << k;
      for (VxUInt32 k = c.uCount; k < c.uCount + 4; ++k) ASSERT_EQ(in[k], x[k]) << b.pszName << " past the count";
    }
  }
}

TEST(VxApplyGain, ConstantGainScalesAndUnityLeavesSamplesBitForBit) {
  for (const GainBuild& b : kBuilds) {
    const std::vector<float> in = Noise(13, 3);
    std::vector<float> x = in;
    b.Scale(x.data(), 1.0f, 13);
    EXPECT_EQ(in, x) << b.pszName;
    b.Scale(x.data(), -0.25f, 11);
    for (VxUInt32 k = 0; k < 13; ++k) EXPECT_EQ(k < 11 ? in[k] * -0.25f : in[k], x[k]) << b.pszName << " " << k;
  }
}

// The vector build and the scalar reference agree on long runs.
TEST(VxApplyGain, VectorBuildMatchesScalarReference) {
  const std::vector<float> in = Noise(1027, 5);
  for (VxUInt32 uCount : {1024u, 1027u, 64u}) {
    std::vector<float> a = in, s = in;
    VX::DspSimd::ScaleSamplesRamp_V4F32(a.data(), 0.9f, 0.1f, uCount);
    VX::DspScalar::ScaleSamplesRamp_V4F32(s.data(), 0.9f, 0.1f, uCount);
    for (VxUInt32 k = 0; k < uCount; ++k) ASSERT_NEAR(s[k], a[k], 1e-6f) << k;
  }
}

// Buffer form: valid frames of every channel; the LFE only when asked; start == end is a constant.
TEST(VxApplyGain, BufferFormProcessesValidFramesAndLfeOnRequest) {
  VxChannelConfig cfg21;
  cfg21.SetStandard(0x3 | 0x8);  // left, right, LFE (pipeline order puts the LFE last)
  for (bool bLFE : {false, true}) {
    for (const auto& ramp : {VxRamp(1.0f, 0.5f), VxRamp(0.5f, 0.5f)}) {
      Block blk(cfg21, 16, 12);
      const std::vector<float> in = Noise(3 * 16, 9);
      std::copy(in.begin(), in.end(), blk.Data());
      VX::DSP::ApplyGain(&blk.buffer, ramp.fPrev, ramp.fNext, bLFE);
      for (VxUInt32 c = 0; c < 3; ++c) {
        const bool bTouched = c < 2 || bLFE;
        for (VxUInt32 k = 0; k < 16; ++k) {
          const float x = in[c * 16 + k];
          const double g = (bTouched && k < 12) ? RefGain(ramp.fPrev, ramp.fNext, 12, k) : 1.0;
          ASSERT_NEAR(x * g, blk.Channel(c)[k], 1e-6) << "lfe " << bLFE << " channel " << c << " frame " << k;
        }
      }
      EXPECT_TRUE(blk.GuardsIntact());
    }
  }
}

TEST(VxApplyGain, VectorRampSetupAndTick) {
  CVxVectorValueRampV4 ramp;
  VXSIMD::V4F32 v = ramp.Setup(0.0f, 1.0f, 8);
  for (int l = 0; l < 4; ++l) EXPECT_EQ(0.125f * (float)l, VXSIMD::Lane(v, l));
  v = ramp.Tick();
  for (int l = 0; l < 4; ++l) EXPECT_EQ(0.125f * (float)(l + 4), VXSIMD::Lane(v, l));
}

}  // namespace
