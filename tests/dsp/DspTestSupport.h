// Shared helpers of the DSP kernel tests: seeded signals, buffers that own their samples and carry
// guard zones, the two builds of the kernels side by side, and an independent double-precision
// biquad reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/VxDspKernels.h"
#include "lower/VxAudioBuffer.h"

namespace dsptest {

// Uniform noise in [-in_fAmp, in_fAmp), reproducible from the seed.
inline std::vector<float> Noise(size_t in_uCount, std::uint32_t in_uSeed, float in_fAmp = 1.0f) {
  std::mt19937 rng(in_uSeed);
  std::uniform_real_distribution<float> dist(-in_fAmp, in_fAmp);
  std::vector<float> v(in_uCount);
  for (float& x : v) x = dist(rng);
  return v;
}

inline std::vector<std::int16_t> NoiseI16(size_t in_uCount, std::uint32_t in_uSeed) {
  std::mt19937 rng(in_uSeed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<std::int16_t> v(in_uCount);
  for (auto& x : v) x = (std::int16_t)dist(rng);
  return v;
}

constexpr float kGuard = 12345.0f;  // value of the guard zones around every buffer
constexpr size_t kGuardFloats = 16;

// A deinterleaved (or interleaved) float block with guard zones before and after, and the
// VxAudioBuffer that points at it.
struct Block {
  std::vector<float> storage;
  VxAudioBuffer buffer;
  size_t uFloats = 0;

  Block(VxChannelConfig in_config, VxUInt16 in_uMaxFrames, VxUInt16 in_uValidFrames, size_t in_uSamplesPerFloat = 1) {
    uFloats = ((size_t)in_config.uNumChannels * in_uMaxFrames + in_uSamplesPerFloat - 1) / in_uSamplesPerFloat;
    storage.assign(uFloats + 2 * kGuardFloats, 0.0f);
    for (size_t i = 0; i < kGuardFloats; ++i) storage[i] = storage[storage.size() - 1 - i] = kGuard;
    buffer.AttachContiguousDeinterleavedData(storage.data() + kGuardFloats, in_uMaxFrames, in_uValidFrames, in_config);
  }
  float* Data() { return storage.data() + kGuardFloats; }
  float* Channel(VxUInt32 in_c) { return buffer.GetChannel(in_c); }
  std::int16_t* I16() { return reinterpret_cast<std::int16_t*>(Data()); }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuardFloats; ++i)
      if (storage[i] != kGuard || storage[storage.size() - 1 - i] != kGuard) return false;
    return true;
  }
};

// The two builds of the kernels, for tables that run each case through both.
struct Build {
  const char* pszName;
  void (*ProcessMix)(const VxReal32* const*, VxReal32* const*, const VxRamp*, const VxReal32* const*, const VxReal32* const*,
                     VxUInt32, VxUInt32, VxUInt32);
  void (*MixChannel)(const VxReal32*, VxReal32*, VxReal32, VxReal32, VxUInt32);
  void (*MixNinN)(const VxAudioBuffer*, VxAudioBuffer*, const VxRamp&, const VxReal32*, const VxReal32*, VxUInt32);
  void (*MixOneInN)(const VxReal32*, VxAudioBuffer*, VxChannelConfig, const VxRamp&, const VxReal32*, const VxReal32*,
                    VxUInt32);
  void (*FillGainTable)(VxApplyGainFunc[5][5][2]);
  void (*ApplyGainN)(const VxAudioBuffer*, VxAudioBuffer*, const VxRamp&);
  void (*ApplyGainNInt16)(const VxAudioBuffer*, VxAudioBuffer*, const VxRamp&);
  void (*Biquad)(const VxReal32* const*, VxReal32* const*, const VX::VxBiquadCoefficients* const*, VX::VxBiquadMemories* const*,
                 VxUInt32, VxUInt32);
  void (*PairedBiquad)(const VxReal32* const*, VxReal32* const*, const VX::VxBiquadCoefficients* const*,
                       VX::VxBiquadMemories* const*, const VX::VxBiquadCoefficients* const*, VX::VxBiquadMemories* const*,
                       VxUInt32, VxUInt32);
  void (*MonoBlock)(VxReal32*, VxUInt32, const VxReal32*, VxReal32&, VxReal32&, VxReal32&, VxReal32&);
  void (*InterpBiquad)(const VxReal32* const*, VxReal32* const*, const VX::VxBiquadCoefficients* const*,
                       VX::VxBiquadMemories* const*, const VxUInt32*, VxUInt32, VxUInt32);
  void (*PairedInterpBiquad)(const VxReal32* const*, VxReal32* const*, const VX::VxBiquadCoefficients* const*,
                             VX::VxBiquadMemories* const*, const VX::VxBiquadCoefficients* const*,
                             VX::VxBiquadMemories* const*, const VxUInt32*, VxUInt32, VxUInt32);
  void (*FilterAndMix)(const VxReal32* const*, const VX::VxBiquadCoefficients* const*, VX::VxBiquadMemories* const*,
                       VxReal32* const*, const VxRamp*, const VxReal32* const*, const VxReal32* const*, const VxUInt32*,
                       VxUInt32, VxUInt32, VxUInt32, VxReal32*);
  void (*PairedFilterAndMix)(const VxReal32* const*, const VX::VxBiquadCoefficients* const*, VX::VxBiquadMemories* const*,
                             const VX::VxBiquadCoefficients* const*, VX::VxBiquadMemories* const*, VxReal32* const*,
                             const VxRamp*, const VxReal32* const*, const VxReal32* const*, const VxUInt32*, VxUInt32,
                             VxUInt32, VxUInt32, VxReal32*);
  void (*FillPitchTable)(VxPitchDSPFunc[3][6]);
  void (*ProcessMixI16)(const VxReal32* const*, const VxMixI16Input*, VxReal32* const*, const VxRamp*, const VxReal32* const*,
                        const VxReal32* const*, VxUInt32, VxUInt32, VxUInt32);
  void (*ConvertI16ToUnit)(const VxInt16*, VxUInt32, VxUInt32, VxReal32* const*);
  void (*ProcessMixI16Frames)(const VxReal32* const*, const VxMixI16Input*, VxReal32* const*, const VxRamp*,
                              const VxReal32* const*, const VxReal32* const*, VxUInt32, VxUInt32, VxUInt32, VxUInt32,
                              VxUInt32);
  void (*WriteMixI16)(const VxReal32* const*, const VxMixI16Input*, VxReal32* const*, const VxRamp*, const VxReal32* const*,
                      const VxReal32* const*, VxUInt32, VxUInt32, VxUInt32);
};

#define DSPTEST_BUILD(ns, name)                                                                                    \
  Build {                                                                                                          \
    name, &ns::ProcessMix_V4F32, &ns::MixChannel_V4F32, &ns::MixNinNChannels_V4F32, &ns::MixOneInNChannels_V4F32, \
        &ns::FillApplyGainTable, &ns::ApplyGainN_V4F32, &ns::ApplyGainNInt16_V4F32, &ns::ProcessBiquadFilter_V4F32,  \
        &ns::ProcessPairedBiquadFilter_V4F32, &ns::ProcessBiquadMonoBlock, &ns::ProcessInterpBiquadFilter_V4F32,      \
        &ns::ProcessPairedInterpBiquadFilter_V4F32, &ns::ProcessInterpBiquadFilterAndMix_V4F32,                       \
        &ns::ProcessPairedInterpBiquadFilterAndMix_V4F32, &ns::FillPitchTable, &ns::ProcessMixI16_V4F32,              \
        &ns::ConvertI16ToUnit_V4F32, &ns::ProcessMixI16Frames_V4F32, &ns::WriteMixI16_V4F32                           \
  }

inline const std::vector<Build>& Builds() {
  static const std::vector<Build> s_builds = {DSPTEST_BUILD(VX::DspSimd, "vector"), DSPTEST_BUILD(VX::DspScalar, "scalar")};
  return s_builds;
}

// Largest |a − b| of a run against another (a NaN anywhere counts as infinitely far). Written
// as a plain comparison: the arm64 cross compiler fails on an fmax reduction it vectorises.
inline double MaxAbsDiff(const double* in_pA, const float* in_pB, size_t in_uCount) {
  double d = 0.0;
  for (size_t i = 0; i < in_uCount; ++i) {
    const double e = std::fabs(in_pA[i] - (double)in_pB[i]);
    if (!(e <= d)) d = std::isnan(e) ? INFINITY : e;
  }
  return d;
}
inline double MaxAbsDiff(const float* in_pA, const float* in_pB, size_t in_uCount) {
  double d = 0.0;
  for (size_t i = 0; i < in_uCount; ++i) {
    const double e = std::fabs((double)in_pA[i] - (double)in_pB[i]);
    if (!(e <= d)) d = std::isnan(e) ? INFINITY : e;
  }
  return d;
}

// The direct-form-I recursion in double precision, from double history; an independent reference.
struct BiquadRef {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  explicit BiquadRef(const VX::VxBiquadCoefficients& in_c)
      : b0(in_c.fB0), b1(in_c.fB1), b2(in_c.fB2), a1(in_c.fA1), a2(in_c.fA2) {}
  double Step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Biquad coefficients of a few common responses (RBJ cookbook), normalised to a0 = 1.
inline VX::VxBiquadCoefficients LowPass(double in_fFreq, double in_fQ, double in_fRate = 48000.0) {
  const double w = 2.0 * M_PI * in_fFreq / in_fRate, alpha = std::sin(w) / (2.0 * in_fQ), c = std::cos(w);
  const double a0 = 1.0 + alpha;
  return VX::VxBiquadCoefficients((float)((1 - c) / 2 / a0), (float)((1 - c) / a0), (float)((1 - c) / 2 / a0),
                                  (float)(-2 * c / a0), (float)((1 - alpha) / a0));
}
inline VX::VxBiquadCoefficients HighPass(double in_fFreq, double in_fQ, double in_fRate = 48000.0) {
  const double w = 2.0 * M_PI * in_fFreq / in_fRate, alpha = std::sin(w) / (2.0 * in_fQ), c = std::cos(w);
  const double a0 = 1.0 + alpha;
  return VX::VxBiquadCoefficients((float)((1 + c) / 2 / a0), (float)(-(1 + c) / a0), (float)((1 + c) / 2 / a0),
                                  (float)(-2 * c / a0), (float)((1 - alpha) / a0));
}
inline VX::VxBiquadCoefficients Peaking(double in_fFreq, double in_fQ, double in_fGainDb, double in_fRate = 48000.0) {
  const double A = std::pow(10.0, in_fGainDb / 40.0);
  const double w = 2.0 * M_PI * in_fFreq / in_fRate, alpha = std::sin(w) / (2.0 * in_fQ), c = std::cos(w);
  const double a0 = 1.0 + alpha / A;
  return VX::VxBiquadCoefficients((float)((1 + alpha * A) / a0), (float)(-2 * c / a0), (float)((1 - alpha * A) / a0),
                                  (float)(-2 * c / a0), (float)((1 - alpha / A) / a0));
}

// Responses whose poles keep float rounding within kBiquadFullScaleTolerance of full scale over
// 4096 frames of noise (poles very near the unit circle, as in a low high-pass, amplify it beyond
// that); in_i picks one, cyclically.
inline const VX::VxBiquadCoefficients& StableCoefs(VxUInt32 in_i) {
  static const VX::VxBiquadCoefficients s_coefs[] = {
      LowPass(2000.0, 0.707), HighPass(1500.0, 0.7), Peaking(4000.0, 1.0, 4.0), LowPass(8000.0, 1.2),
      HighPass(5000.0, 0.5),  Peaking(2500.0, 0.7, -6.0), LowPass(15000.0, 0.6),
  };
  return s_coefs[in_i % (sizeof(s_coefs) / sizeof(s_coefs[0]))];
}
constexpr VxUInt32 kStableCoefsCount = 7;
constexpr double kBiquadFullScaleTolerance = 1e-5;

}  // namespace dsptest
