// Channel mixing of VxMixer: outputs accumulate source × gain, the gain of frame i being
// start + (i + 1) × increment; the ε rules decide ramp, constant or nothing. References in double.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxMixer.h"
#include "lower/VxSpeakerVolumes.h"
#include "support/AssertRecorder.h"

using dsptest::Block;
using dsptest::Builds;
using dsptest::Noise;

namespace {

TEST(VxMixerMix, MixChannelRampConstantAndSilent) {
  const struct {
    const char* pszName;
    float fStart, fInc;
    VxUInt32 uFrames;
    bool bTouches;
  } cases[] = {
      {"half", 0.5f, 0.0f, 64, true},
      {"ramp 1/8 over 8", 0.0f, 1.0f / 8.0f, 8, true},
      {"ramp over 1024", 0.9f, -0.8f / 1024.0f, 1024, true},
      {"start below eps", 1e-8f, 0.0f, 64, false},
      {"increment below eps", 0.0f, 1e-8f, 64, false},
      {"start at eps", 1.1920929e-7f, 0.0f, 16, true},  // not strictly: |start| ≥ ε mixes
  };
  for (const auto& build : Builds()) {
    for (const auto& c : cases) {
      const std::vector<float> src = Noise(c.uFrames, 21);
      const std::vector<float> dst0 = Noise(c.uFrames, 22);
      std::vector<float> dst = dst0;
      build.MixChannel(src.data(), dst.data(), c.fStart, c.fInc, c.uFrames);
      for (VxUInt32 i = 0; i < c.uFrames; ++i) {
        if (!c.bTouches) {
          ASSERT_EQ(dst0[i], dst[i]) << build.pszName << " " << c.pszName;
          continue;
        }
        const double gain = (double)c.fStart + (double)(i + 1) * (double)c.fInc;
        // The running gain gathers one rounding per 16-frame step.
        ASSERT_NEAR(dst0[i] + src[i] * gain, dst[i], 4e-7 + 4e-9 * i) << build.pszName << " " << c.pszName << " frame " << i;
      }
      if (c.uFrames == 8) {
        EXPECT_FLOAT_EQ(dst0[7] + src[7], dst[7]);  // the last frame carries the full source
      }
    }
  }
}

enum MixKind { kNothing, kConstant, kRamp };

// ProcessMix per pair: ramp when the whole change exceeds ε strictly, constant when only the start
// does, nothing otherwise (not even a rewrite of the same value, seen on a NaN left in the output).
TEST(VxMixerMix, ProcessMixDecidesPerPair) {
  const float kEps = 1.1920929e-7f;
  const struct {
    const char* pszName;
    VxRamp ramp;
    float fPrev, fNext;
    MixKind eKind;
  } cases[] = {
      {"silent", VxRamp(1, 1), 0.0f, 0.0f, kNothing},
      {"0 to 1", VxRamp(1, 1), 0.0f, 1.0f, kRamp},
      {"constant 0.7", VxRamp(1, 1), 0.7f, 0.7f, kConstant},
      {"rows 1 1, ramp 0 to 1", VxRamp(0, 1), 1.0f, 1.0f, kRamp},
      {"change 4 eps", VxRamp(1, 1), 0.5f, 0.5f + kEps * 4, kRamp},
      {"start exactly eps", VxRamp(1, 1), kEps, kEps, kNothing},  // strictly above ε needed here
      {"change below eps", VxRamp(1, 1), 0.0f, kEps * 0.5f, kNothing},
  };
  const VxUInt32 kFrames = 32;
  for (const auto& build : Builds()) {
    for (const auto& c : cases) {
      const std::vector<float> src = Noise(kFrames, 31);
      std::vector<float> out(kFrames, std::nanf(""));
      if (c.eKind != kNothing) std::fill(out.begin(), out.end(), 0.25f);
      float prevRow[4] = {c.fPrev, 9, 9, 9}, nextRow[4] = {c.fNext, 9, 9, 9};
      const float* pSrc = src.data();
      float* pOut = out.data();
      const float* pPrev = prevRow;
      const float* pNext = nextRow;
      build.ProcessMix(&pSrc, &pOut, &c.ramp, &pPrev, &pNext, kFrames, 1, 1);
      for (VxUInt32 i = 0; i < kFrames; ++i) {
        if (c.eKind == kNothing) {
          ASSERT_TRUE(std::isnan(out[i])) << build.pszName << " " << c.pszName;
          continue;
        }
        const double start = (double)c.ramp.fPrev * c.fPrev, end = (double)c.ramp.fNext * c.fNext;
        const double gain = c.eKind == kConstant ? start : start + (double)(i + 1) * (end - start) / kFrames;
        ASSERT_NEAR(0.25 + src[i] * gain, out[i], 4e-7) << build.pszName << " " << c.pszName << " frame " << i;
      }
    }
  }
}

// 2 → 6 through padded matrices (rows of 8 floats): every output is the sum of both inputs with
// their ramps; the LFE pair of the padding never matters; valid frames become max(old, n).
TEST(VxMixerMix, MixNinNChannelsTwoIntoSix) {
  const VxChannelConfig in2 = VxChannelConfig::Standard(0x3), out6 = VxChannelConfig::Standard(0x60F);
  ASSERT_EQ(8u, VX::SpeakerVolumes::Vector::GetNumElements(6));
  for (const auto& build : Builds()) {
    for (VxUInt16 uOldValid : {(VxUInt16)0, (VxUInt16)16, (VxUInt16)64}) {
      const VxUInt32 kFrames = 32;
      Block in(in2, 64, 64), out(out6, 64, uOldValid);
      const std::vector<float> src = Noise(2 * 64, 41), base = Noise(6 * 64, 42);
      std::copy(src.begin(), src.end(), in.Data());
      std::copy(base.begin(), base.end(), out.Data());
      std::vector<float> prev(16), next(16);
      for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 8; ++j) {
          prev[r * 8 + j] = j < 6 ? 0.1f * (float)(j + 1) + 0.05f * r : 100.0f;  // padding: large, must not matter
          next[r * 8 + j] = j < 6 ? 0.9f - 0.1f * (float)j - 0.02f * r : -100.0f;
        }
      const VxRamp ramp(0.5f, 1.0f);
      build.MixNinN(&in.buffer, &out.buffer, ramp, prev.data(), next.data(), kFrames);
      for (VxUInt32 j = 0; j < 6; ++j)
        for (VxUInt32 i = 0; i < 64; ++i) {
          double expected = base[j * 64 + i];
          if (i < kFrames)
            for (VxUInt32 r = 0; r < 2; ++r) {
              const double s = 0.5 * prev[r * 8 + j], e = 1.0 * next[r * 8 + j];
              expected += src[r * 64 + i] * (s + (double)(i + 1) * (e - s) / kFrames);
            }
          ASSERT_NEAR(expected, out.Channel(j)[i], 1e-6) << build.pszName << " out " << j << " frame " << i;
        }
      EXPECT_EQ(std::max<VxUInt16>(uOldValid, kFrames), out.buffer.uValidFrames);
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
}

TEST(VxMixerMix, MixOneInNChannelsWithoutTheLfeLeavesItAlone) {
  const VxChannelConfig out6 = VxChannelConfig::Standard(0x60F);
  const VxUInt32 kFrames = 16;
  for (const auto& build : Builds()) {
    Block out(out6, kFrames, 0);
    const std::vector<float> src = Noise(kFrames, 51);
    float prev[8] = {1, 1, 1, 1, 1, 1, 1, 1}, next[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    build.MixOneInN(src.data(), &out.buffer, out6.RemoveLFE(), VxRamp(1, 1), prev, next, kFrames);
    for (VxUInt32 j = 0; j < 6; ++j)
      for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ(j < 5 ? src[i] : 0.0f, out.Channel(j)[i]) << build.pszName << " " << j;
    EXPECT_EQ(0, out.buffer.uValidFrames);
  }
}

TEST(VxMixerMix, VectorAndScalarBuildsAgree) {
  const VxUInt32 kIn = 3, kOut = 7, kFrames = 1024;
  std::vector<std::vector<float>> src(kIn), outA(kOut), outB(kOut);
  std::vector<const float*> pSrc(kIn), pPrev(kIn), pNext(kIn);
  std::vector<float*> pA(kOut), pB(kOut);
  std::vector<VxRamp> ramps(kIn);
  std::vector<std::vector<float>> prev(kIn), next(kIn);
  for (VxUInt32 i = 0; i < kIn; ++i) {
    src[i] = Noise(kFrames, 60 + i);
    prev[i] = Noise(8, 70 + i, 1.0f);
    next[i] = Noise(8, 80 + i, 1.0f);
    pSrc[i] = src[i].data();
    pPrev[i] = prev[i].data();
    pNext[i] = next[i].data();
    ramps[i] = VxRamp(0.3f + 0.1f * i, 0.9f - 0.2f * i);
  }
  for (VxUInt32 j = 0; j < kOut; ++j) {
    outA[j] = Noise(kFrames, 90 + j);
    outB[j] = outA[j];
    pA[j] = outA[j].data();
    pB[j] = outB[j].data();
  }
  VX::DspSimd::ProcessMix_V4F32(pSrc.data(), pA.data(), ramps.data(), pPrev.data(), pNext.data(), kFrames, kIn, kOut);
  VX::DspScalar::ProcessMix_V4F32(pSrc.data(), pB.data(), ramps.data(), pPrev.data(), pNext.data(), kFrames, kIn, kOut);
  for (VxUInt32 j = 0; j < kOut; ++j) EXPECT_LE(dsptest::MaxAbsDiff(pA[j], pB[j], kFrames), 8 * 1.1920929e-7) << j;
}

// Many inputs into a few outputs: every output must receive, bit for bit, what one input after
// the other through the single-pair kernels gives it (constant, ramping and silent pairs mixed,
// and runs of constant pairs longer and shorter than the kernel's groups).
TEST(VxMixerMix, ProcessMixAddsEachOutputsInputsInTheirOrder) {
  typedef void (*MixFn)(const VxReal32* const*, VxReal32* const*, const VxRamp*, const VxReal32* const*,
                        const VxReal32* const*, VxUInt32, VxUInt32, VxUInt32);
  typedef void (*RampFn)(VxReal32*, const VxReal32*, VxReal32, VxReal32, VxUInt32);
  typedef void (*ConstFn)(VxReal32*, const VxReal32*, VxReal32, VxUInt32);
  const struct {
    const char* pszName;
    MixFn mix;
    RampFn ramp;
    ConstFn constant;
  } builds[] = {
      {"simd", &VX::DspSimd::ProcessMix_V4F32, &VX::DspSimd::MixChannelRamp_V4F32, &VX::DspSimd::MixChannelNonRamp_V4F32},
      {"scalar", &VX::DspScalar::ProcessMix_V4F32, &VX::DspScalar::MixChannelRamp_V4F32,
       &VX::DspScalar::MixChannelNonRamp_V4F32},
  };
  const VxUInt32 kFrames = 256;
  // Patterns: 0 pair kinds varying with input and output; 1 every pair constant (a panned voice);
  // 2 kinds by input only (silent inputs skipped alike on every output), ramps on the outputs
  // from 4 on, and an attenuation ramp on every fifth input.
  for (const auto& build : builds) {
   for (int pattern = 0; pattern < 3; ++pattern) {
    for (VxUInt32 uIn : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 13u}) {
      for (VxUInt32 uOut : {1u, 2u, 3u, 6u}) {
        std::vector<std::vector<float>> src(uIn), prev(uIn), next(uIn);
        std::vector<const float*> pSrc(uIn), pPrev(uIn), pNext(uIn);
        std::vector<VxRamp> ramps(uIn);
        for (VxUInt32 i = 0; i < uIn; ++i) {
          src[i] = Noise(kFrames, 300 + i);
          prev[i] = Noise(8, 400 + i, 1.0f);
          next[i] = prev[i];
          for (VxUInt32 j = 0; j < 8; ++j) {
            // Pair kinds vary with input and output: silent, ramping or constant.
            VxUInt32 k = (i * 7 + j * 3 + uIn) % 5;
            if (pattern == 1) k = 2;
            if (pattern == 2) k = (i % 3 == 0) ? 0 : (j >= 4 && i % 2) ? 1 : 2;
            if (k == 0) prev[i][j] = next[i][j] = 0.0f;
            if (k == 1) next[i][j] = 0.5f * prev[i][j] + 0.25f;
          }
          pSrc[i] = src[i].data();
          pPrev[i] = prev[i].data();
          pNext[i] = next[i].data();
          const bool bRampAll = pattern == 0 ? i % 3 == 2 : pattern == 2 && i % 5 == 4;
          ramps[i] = bRampAll ? VxRamp(0.4f, 0.8f) : VxRamp(0.7f, 0.7f);
        }
        std::vector<std::vector<float>> got(uOut), want(uOut);
        std::vector<float*> pGot(uOut);
        std::vector<double> ref;
        for (VxUInt32 j = 0; j < uOut; ++j) {
          got[j] = Noise(kFrames, 500 + j);
          want[j] = got[j];
          pGot[j] = got[j].data();
        }
        build.mix(pSrc.data(), pGot.data(), ramps.data(), pPrev.data(), pNext.data(), kFrames, uIn, uOut);
        const float kEps = 1.1920929e-7f;
        for (VxUInt32 i = 0; i < uIn; ++i) {
          for (VxUInt32 j = 0; j < uOut; ++j) {
            const float fStart = ramps[i].fPrev * prev[i][j];
            const float fChange = ramps[i].fNext * next[i][j] - fStart;
            if (std::fabs(fChange) > kEps)
              build.ramp(want[j].data(), pSrc[i], fStart, fChange * (1.0f / (float)kFrames), kFrames);
            else if (std::fabs(fStart) > kEps)
              build.constant(want[j].data(), pSrc[i], fStart, kFrames);
          }
        }
        for (VxUInt32 j = 0; j < uOut; ++j) {
          for (VxUInt32 f = 0; f < kFrames; ++f) {
            ASSERT_EQ(want[j][f], got[j][f]) << build.pszName << " pattern " << pattern << ", " << uIn << " in " << uOut << " out, output " << j
                                             << " frame " << f;
          }
          // And the law itself, in double: output = start value + sum of source × gain(f).
          const std::vector<float> dst0 = Noise(kFrames, 500 + j);
          for (VxUInt32 f = 0; f < kFrames; f += 37) {
            double sum = dst0[f];
            for (VxUInt32 i = 0; i < uIn; ++i) {
              const double g0 = (double)ramps[i].fPrev * prev[i][j], g1 = (double)ramps[i].fNext * next[i][j];
              if (std::fabs(g1 - g0) <= kEps && std::fabs(g0) <= kEps) continue;
              sum += (double)src[i][f] * (g0 + (g1 - g0) * (f + 1) / kFrames);
            }
            ASSERT_NEAR(sum, got[j][f], 2e-6 * (uIn + 1)) << build.pszName << " " << uIn << " " << j << " " << f;
          }
        }
      }
    }
   }
  }
}

TEST(VxMixerMix, BrokenPreconditionsAreReportedAndStayInsideTheBuffers) {
  const VxChannelConfig stereo = VxChannelConfig::Standard(0x3);
  vxtest::AssertRecorder rec;
  Block in(stereo, 16, 16), out(stereo, 16, 0);
  for (size_t i = 0; i < in.uFloats; ++i) in.Data()[i] = 1.0f;
  float rows[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // More frames than either buffer holds; and a count that is not a multiple of 8.
  VxMixer::MixNinNChannels(&in.buffer, &out.buffer, VxRamp(), rows, rows, 1.0f / 40, 40);
  EXPECT_GE(rec.Count(), 1u);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(16, out.buffer.uValidFrames);
  rec.Clear();
  std::vector<float> dst(12, 0.0f), src(12, 1.0f);
  VxMixer::MixChannel(src.data(), dst.data(), 1.0f, 0.0f, 12);
  EXPECT_TRUE(rec.Saw("% 8"));
  for (float v : dst) EXPECT_EQ(1.0f, v);
  rec.Clear();
  VxMixer::MixNinNChannels(&in.buffer, &out.buffer, VxRamp(), nullptr, rows, 0.0f, 16);  // no matrix
  EXPECT_GE(rec.Count(), 1u);
}

}  // namespace
