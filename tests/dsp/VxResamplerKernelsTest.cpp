// The resampler kernels one call at a time: frames written, results and the carried state
// (index, offsets, last values, ramp count) against values worked out here from the position rule
// (position 0 is the last value, k × 65536 input frame k − 1; linear interpolation between them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "DspTestSupport.h"
#include "support/AssertRecorder.h"

using dsptest::Block;
using dsptest::Builds;
using dsptest::Noise;

namespace {

enum Mode { kBypass = 0, kFixed = 1, kInterp = 2 };
enum Column { kI16Mono = 0, kI16Stereo = 1, kI16N = 2, kNativeMono = 3, kNativeStereo = 4, kNativeN = 5 };

VxInternalPitchState MakeState(VxUInt32 in_uIndex, VxUInt32 in_uSkip, VxUInt32 in_uTarget = 0, VxUInt32 in_uCount = 1024,
                               VxUInt32 in_uInc = 1) {
  VxInternalPitchState s;
  std::memset(&s, 0, sizeof(s));
  s.iLastValue = s.aInlineLastValues;
  s.pChannelMap = s.aInlineChannelMap;
  for (VxUInt8 i = 0; i < 8; ++i) s.aInlineChannelMap[i] = i;
  s.uIndexFP = in_uIndex;
  s.uCurrentFrameSkip = in_uSkip;
  s.uTargetFrameSkip = in_uTarget ? in_uTarget : in_uSkip;
  s.uRampCount = in_uCount;
  s.uRampInc = in_uInc;
  return s;
}

VxPitchDSPFunc Kernel(const dsptest::Build& in_build, Mode in_mode, Column in_col) {
  VxPitchDSPFunc table[3][6];
  in_build.FillPitchTable(table);
  return table[in_mode][in_col];
}

VxChannelConfig Anon(VxUInt32 in_n) {
  VxChannelConfig c;
  c.SetAnonymous(in_n);
  return c;
}

// One native mono call from a fresh buffer holding in_input.
struct MonoCall {
  VXRESULT eResult;
  std::vector<float> out;  // the output channel's first in_uRequested frames
  VxUInt16 uInValidAfter, uOutValidAfter;
};
MonoCall RunMono(VxPitchDSPFunc in_pKernel, const std::vector<float>& in_input, VxUInt32 in_uRequested,
                 VxInternalPitchState& io_state, std::vector<float>* io_pOut = nullptr) {
  Block in(Anon(1), (VxUInt16)in_input.size(), (VxUInt16)in_input.size());
  std::copy(in_input.begin(), in_input.end(), in.Data());
  Block out(Anon(1), 1024, 0);
  if (io_pOut) std::copy(io_pOut->begin(), io_pOut->end(), out.Data());
  MonoCall r;
  r.eResult = in_pKernel(&in.buffer, &out.buffer, in_uRequested, &io_state);
  r.out.assign(out.Data(), out.Data() + 1024);
  r.uInValidAfter = in.buffer.uValidFrames;
  r.uOutValidAfter = out.buffer.uValidFrames;
  EXPECT_TRUE(in.GuardsIntact() && out.GuardsIntact());
  if (io_pOut) *io_pOut = r.out;
  return r;
}

std::vector<float> Ramp(size_t in_n) {
  std::vector<float> v(in_n);
  for (size_t i = 0; i < in_n; ++i) v[i] = 0.001f * (float)(i + 1) - 0.3f;
  return v;
}

TEST(VxResamplerKernels, BypassCopiesAndCarries) {
  for (const auto& build : Builds()) {
    const std::vector<float> in = Noise(512, 1);
    VxInternalPitchState s = MakeState(40000, 65536);  // a fraction is dropped
    MonoCall r = RunMono(Kernel(build, kBypass, kNativeMono), in, 512, s);
    EXPECT_EQ(VX_DataReady, r.eResult);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(in[i], r.out[i]) << build.pszName;
    EXPECT_EQ(0, r.uInValidAfter);
    EXPECT_EQ(512, r.uOutValidAfter);
    EXPECT_EQ(0u, s.uInFrameOffset);
    EXPECT_EQ(0u, s.uOutFrameOffset);
    EXPECT_EQ(65536u, s.uIndexFP);
    EXPECT_EQ(in[511], s.iLastValue[0].f32);

    // 300 of 512: the output offset carries, and the next buffer continues there.
    VxInternalPitchState s2 = MakeState(65536, 65536);
    const std::vector<float> first = Noise(300, 2), second = Noise(400, 3);
    std::vector<float> out(1024, 0.0f);
    MonoCall a = RunMono(Kernel(build, kBypass, kNativeMono), first, 512, s2, &out);
    EXPECT_EQ(VX_DataNeeded, a.eResult);
    EXPECT_EQ(300u, s2.uOutFrameOffset);
    EXPECT_EQ(300, a.uOutValidAfter);
    MonoCall b = RunMono(Kernel(build, kBypass, kNativeMono), second, 512, s2, &out);
    EXPECT_EQ(VX_DataReady, b.eResult);
    EXPECT_EQ(512, b.uOutValidAfter);
    EXPECT_EQ(188, b.uInValidAfter);
    EXPECT_EQ(212u, s2.uInFrameOffset);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(i < 300 ? first[i] : second[i - 300], out[i]) << build.pszName << " " << i;
  }
}

// Fixed steps over one buffer and into the next, as (skip, valid frames, expected outputs as
// positions in the joined stream of the two buffers: frame j of the first is j, of the second
// valid + j; half positions interpolate).
TEST(VxResamplerKernels, FixedStepEdgeCases) {
  const struct {
    const char* pszName;
    VxUInt32 uSkip, uValid;
    std::vector<double> firstPositions;  // outputs of the first call
    VxUInt32 uIndexAfter;
    std::vector<double> nextPositions;  // the first outputs of the next call
  } cases[] = {
      {"x2", 131072, 512, {}, 65536, {512, 514, 516}},
      {"x0.5", 32768, 512, {0, 0.5, 1, 1.5, 2}, 0, {511, 511.5, 512, 512.5}},
      {"x3 over 11", 196608, 11, {0, 3, 6, 9}, 2 * 65536, {12, 15}},
      {"x3 over 10", 196608, 10, {0, 3, 6}, 0, {9, 12}},
  };
  for (const auto& build : Builds()) {
    for (const auto& c : cases) {
      const std::vector<float> a = Ramp(c.uValid);
      std::vector<float> b(64);
      for (size_t i = 0; i < b.size(); ++i) b[i] = 0.5f - 0.01f * (float)i;
      auto joined = [&](double in_pos) {
        const size_t j = (size_t)in_pos;
        auto at = [&](size_t k) { return k < a.size() ? (double)a[k] : (double)b[k - a.size()]; };
        const double f = in_pos - (double)j;
        return f == 0.0 ? at(j) : at(j) + f * (at(j + 1) - at(j));
      };
      VxInternalPitchState s = MakeState(65536, c.uSkip);
      MonoCall r = RunMono(Kernel(build, kFixed, kNativeMono), a, 1024, s);
      const VxUInt32 uExpected = (VxUInt32)std::ceil((double)(c.uValid - 1) * 65536.0 / c.uSkip);
      EXPECT_EQ(VX_DataNeeded, r.eResult) << c.pszName;
      EXPECT_EQ(uExpected, r.uOutValidAfter) << build.pszName << " " << c.pszName;
      for (VxUInt32 k = 0; k < uExpected; ++k)
        ASSERT_NEAR(joined((double)k * c.uSkip / 65536.0), r.out[k], 1e-6) << build.pszName << " " << c.pszName << " " << k;
      for (size_t k = 0; k < c.firstPositions.size(); ++k) EXPECT_NEAR(joined(c.firstPositions[k]), r.out[k], 1e-6);
      EXPECT_EQ(0, r.uInValidAfter) << c.pszName;
      EXPECT_EQ(c.uIndexAfter, s.uIndexFP) << build.pszName << " " << c.pszName;
      EXPECT_EQ(a.back(), s.iLastValue[0].f32);
      EXPECT_EQ(uExpected, s.uOutFrameOffset);
      s.uOutFrameOffset = 0;
      MonoCall n = RunMono(Kernel(build, kFixed, kNativeMono), b, (VxUInt32)c.nextPositions.size(), s);
      EXPECT_EQ(VX_DataReady, n.eResult);
      for (size_t k = 0; k < c.nextPositions.size(); ++k)
        EXPECT_NEAR(joined(c.nextPositions[k]), n.out[k], 1e-6) << build.pszName << " " << c.pszName << " next " << k;
    }
  }
}

TEST(VxResamplerKernels, ImmediateSlowDownSkipsIntoTheNextBuffer) {
  for (const auto& build : Builds()) {
    // After ×4 the carried index is 3 frames and a bit past a 2-frame buffer: nothing is written,
    // both frames are consumed, and the rest is carried.
    VxInternalPitchState s = MakeState(3 * 65536 + 100, 65536);
    MonoCall r = RunMono(Kernel(build, kFixed, kNativeMono), {0.1f, 0.2f}, 256, s);
    EXPECT_EQ(VX_DataNeeded, r.eResult);
    EXPECT_EQ(0, r.uOutValidAfter);
    EXPECT_EQ(0, r.uInValidAfter);
    EXPECT_EQ(65536u + 100u, s.uIndexFP);
    EXPECT_EQ(0.2f, s.iLastValue[0].f32);
    EXPECT_EQ(0u, s.uInFrameOffset);
  }
}

TEST(VxResamplerKernels, SixteenBitConversion) {
  for (const auto& build : Builds()) {
    for (Mode mode : {kFixed, kInterp}) {
      Block in(Anon(1), 2, 2, 2), out(Anon(1), 8, 0);
      in.I16()[0] = 16384;
      in.I16()[1] = 0;
      VxInternalPitchState s = MakeState(65536 + 32768, 65536, 65536, mode == kInterp ? 0 : 1024);
      Kernel(build, mode, kI16Mono)(&in.buffer, &out.buffer, 1, &s);
      EXPECT_EQ(0.25f, out.Data()[0]) << build.pszName << " mode " << mode;
    }
    Block in(Anon(1), 16, 16, 2), out(Anon(1), 16, 0);
    for (int i = 0; i < 16; ++i) in.I16()[i] = (std::int16_t)(i % 2 ? -32768 : 32767 - i);
    VxInternalPitchState s = MakeState(65536, 65536);
    EXPECT_EQ(VX_DataReady, Kernel(build, kBypass, kI16Mono)(&in.buffer, &out.buffer, 16, &s));
    for (int i = 0; i < 16; ++i) EXPECT_EQ((float)in.I16()[i] / 32768.0f, out.Data()[i]) << build.pszName << " " << i;
    EXPECT_EQ(-1.0f, out.Data()[1]);
    EXPECT_EQ(-32768, s.iLastValue[0].i16);
  }
}

// At unity step the 16-bit kernels give exactly sample / 32768 in both builds, for lengths and
// start offsets that leave every tail of the unrolled loops (16, 8, 4 frames and single frames).
TEST(VxResamplerKernels, UnityStep16BitIsExactForEveryLength) {
  const VxUInt16 kLengths[] = {1, 7, 8, 15, 16, 17, 31, 1000, 1023, 1024};
  const VxUInt32 kOffsets[] = {0, 3};
  for (const auto& build : Builds()) {
    for (Column col : {kI16Mono, kI16Stereo, kI16N}) {
      const VxUInt32 n = col == kI16Mono ? 1 : col == kI16Stereo ? 2 : 3;
      for (VxUInt16 uLen : kLengths) {
        for (VxUInt32 uOffset : kOffsets) {
          const VxUInt16 uTotal = (VxUInt16)(uLen + uOffset);
          Block in(Anon(n), uTotal, uLen, 2), out(Anon(n), 1024, 0);
          const auto noise = dsptest::NoiseI16((size_t)uTotal * n, 7 + uLen);
          std::copy(noise.begin(), noise.end(), in.I16());
          in.I16()[uOffset * n] = -32768;
          VxInternalPitchState s = MakeState(65536, 65536);
          s.uInFrameOffset = uOffset;
          const VXRESULT r = Kernel(build, kBypass, col)(&in.buffer, &out.buffer, 1024, &s);
          EXPECT_EQ(uLen == 1024 ? VX_DataReady : VX_DataNeeded, r);
          ASSERT_EQ(uLen, out.buffer.uValidFrames);
          for (VxUInt32 c = 0; c < n; ++c)
            for (VxUInt32 i = 0; i < uLen; ++i)
              ASSERT_EQ((float)in.I16()[(uOffset + i) * n + c] / 32768.0f, out.Channel(c)[i])
                  << build.pszName << " ch " << n << " len " << uLen << " off " << uOffset << " c " << c << " i " << i;
          EXPECT_EQ(in.I16()[(uOffset + uLen - 1) * n], s.iLastValue[0].i16);
          EXPECT_TRUE(in.GuardsIntact() && out.GuardsIntact());
        }
      }
    }
  }
}

TEST(VxResamplerKernels, InterpolatingRampStepsAndStopsAtTheEnd) {
  for (const auto& build : Builds()) {
    const std::vector<float> in = Ramp(4000);
    VxInternalPitchState s = MakeState(65536, 65536, 131072, 0, 1);
    MonoCall r = RunMono(Kernel(build, kInterp, kNativeMono), in, 1024, s);
    // Positions: the first output at the carried index, then +65536+64·count.
    double pos = 65536.0;
    for (VxUInt32 k = 0; k < 1024; ++k) {
      const double p = pos / 65536.0 - 1.0;  // frame position in the buffer
      const size_t j = (size_t)std::floor(p);
      const double expected = in[j] + (p - (double)j) * (in[j + 1] - in[j]);
      ASSERT_NEAR(expected, r.out[k], 2e-6) << build.pszName << " " << k;
      if (k < 3) {
        const double step = 65536.0 + 64.0 * (k + 1);
        EXPECT_EQ(step, std::floor((65536.0 * (1024 - (k + 1)) + 131072.0 * (k + 1)) / 1024.0));
      }
      pos += std::floor((65536.0 * (1024 - (k + 1)) + 131072.0 * (k + 1)) / 1024.0);
    }
    EXPECT_EQ(1024u, s.uRampCount);
    EXPECT_EQ(VX_DataReady, r.eResult);  // 1024 requested, 1024 produced

    // The ramp ends first: 1024 frames, then VX_DataNeeded although room and input remain.
    VxInternalPitchState s2 = MakeState(65536, 65536, 131072, 0, 1);
    Block bin(Anon(1), 4000, 4000), bout(Anon(1), 2048, 0);
    std::copy(in.begin(), in.end(), bin.Data());
    EXPECT_EQ(VX_DataNeeded, Kernel(build, kInterp, kNativeMono)(&bin.buffer, &bout.buffer, 2048, &s2));
    EXPECT_EQ(1024, bout.buffer.uValidFrames);
    EXPECT_EQ(1024u, s2.uRampCount);
    EXPECT_GT(bin.buffer.uValidFrames, 0);
    // Position after 1024 frames: 65536 + Σ steps, less the consumed frames.
    EXPECT_EQ((VxUInt64)pos - (VxUInt64)(4000 - bin.buffer.uValidFrames) * 65536u, s2.uIndexFP);
  }
}

// Steps above 2^22: the 64-bit ramp product keeps every step exact.
TEST(VxResamplerKernels, LargeSkipRampIsExact) {
  for (const auto& build : Builds()) {
    const VxUInt64 c0 = 1u << 22, t = 1u << 23;
    const std::vector<float> in = Ramp(60000);
    VxInternalPitchState s = MakeState(65536, (VxUInt32)c0, (VxUInt32)t, 0, 1);
    MonoCall r = RunMono(Kernel(build, kInterp, kNativeMono), in, 1024, s);
    VxUInt64 pos = 65536;
    VxUInt32 k = 0;
    for (; k < r.uOutValidAfter; ++k) {
      const VxUInt64 w = pos >> 16;
      const double f = (double)(pos & 0xFFFF) / 65536.0;
      const double expected = in[w - 1] + f * (in[w] - in[w - 1]);
      ASSERT_NEAR(expected, r.out[k], 2e-6) << build.pszName << " " << k;
      pos += (c0 * (1024 - (k + 1)) + t * (k + 1)) / 1024;
    }
    EXPECT_GT(k, 100u);
    EXPECT_EQ(VX_DataNeeded, r.eResult);
    EXPECT_EQ(pos - (VxUInt64)60000 * 65536u, s.uIndexFP);  // the whole buffer consumed
  }
}

// A 5.1 float input with a channel map other than the identity: every N-channel kernel puts input
// channel i into output channel map[i]; 16-bit interleaved likewise by position in the frame.
TEST(VxResamplerKernels, ChannelMapPlacesEveryChannel) {
  const VxUInt8 kMap[6] = {0, 1, 2, 5, 3, 4};
  for (const auto& build : Builds()) {
    for (Mode mode : {kBypass, kFixed, kInterp}) {
      for (Column col : {kNativeN, kI16N}) {
        const bool bI16 = col == kI16N;
        Block in(VxChannelConfig::Standard(0x60F), 64, 64, bI16 ? 2 : 1), out(VxChannelConfig::Standard(0x60F), 64, 0);
        for (int c = 0; c < 6; ++c)
          for (int i = 0; i < 64; ++i) {
            const float v = 0.1f * (float)(c + 1) + 0.001f * (float)i;
            if (bI16)
              in.I16()[i * 6 + c] = (std::int16_t)(v * 32768.0f);
            else
              in.Channel(c)[i] = v;
          }
        VxInternalPitchState s = MakeState(65536, 65536, 65536, mode == kInterp ? 1000 : 1024);
        std::memcpy(s.aInlineChannelMap, kMap, 6);
        Kernel(build, mode, col)(&in.buffer, &out.buffer, 16, &s);
        for (int c = 0; c < 6; ++c)
          for (int i = 0; i < 16; ++i) {
            const float v = bI16 ? (float)in.I16()[i * 6 + c] / 32768.0f : in.Channel(c)[i];
            ASSERT_NEAR(v, out.Channel(kMap[c])[i], 1e-6) << build.pszName << " mode " << mode << " col " << col << " ch " << c;
          }
      }
    }
  }
}

// The vector and scalar builds of every member agree over a 44.1 kHz → 48 kHz step and two
// buffers: within a few ulp for float input, bit for bit for 16-bit input.
TEST(VxResamplerKernels, VectorAndScalarBuildsAgree) {
  const Column cols[] = {kI16Mono, kI16Stereo, kI16N, kNativeMono, kNativeStereo, kNativeN};
  for (Mode mode : {kBypass, kFixed, kInterp}) {
    for (Column col : cols) {
      const VxUInt32 n = (col == kI16Mono || col == kNativeMono) ? 1 : (col == kI16Stereo || col == kNativeStereo) ? 2 : 3;
      const bool bI16 = col <= kI16N;
      std::vector<float> results[2];
      for (int b = 0; b < 2; ++b) {
        const auto& build = Builds()[b];
        VxInternalPitchState s = MakeState(65536, mode == kBypass ? 65536 : 60211, mode == kInterp ? 70000 : 0,
                                           mode == kInterp ? 0 : 1024);
        Block out(Anon(n), 1024, 0);
        for (int buf = 0; buf < 2 && out.buffer.uValidFrames < 1024; ++buf) {
          Block in(Anon(n), 700, 700, bI16 ? 2 : 1);
          if (bI16) {
            const auto v = dsptest::NoiseI16(700 * n, 100 + buf);
            std::copy(v.begin(), v.end(), in.I16());
          } else {
            const auto v = Noise(700 * n, 200 + buf);
            std::copy(v.begin(), v.end(), in.Data());
          }
          Kernel(build, mode, col)(&in.buffer, &out.buffer, 1024, &s);
        }
        results[b].assign(out.Data(), out.Data() + 1024 * n);
      }
      // 16-bit input is interpolated in integers and rounded once: the same bits in both builds.
      EXPECT_LE(dsptest::MaxAbsDiff(results[0].data(), results[1].data(), results[0].size()), bI16 ? 0.0 : 4 * 1.1920929e-7)
          << "mode " << mode << " col " << col;
    }
  }
}

// 16-bit fixed steps, mono, stereo and three channels, from a step that reads every frame twice to
// one that skips 200 frames an output, each output against the position rule worked out here in
// double precision from the integers: every lane's frames and fraction, the vector groups and the
// outputs one by one around them, with the carried last value.
TEST(VxResamplerKernels, I16FixedStepsFollowThePositionRule) {
  const VxUInt32 kSkips[] = {32768, 60211, 65537, 71000, 4 * 65536 + 123, 200 * 65536 + 7};
  for (const auto& build : Builds()) {
    for (Column col : {kI16Mono, kI16Stereo, kI16N}) {
      const VxUInt32 n = col == kI16Mono ? 1 : col == kI16Stereo ? 2 : 3;
      for (VxUInt32 uSkip : kSkips) {
        const VxUInt16 uFrames = 4000;
        Block in(Anon(n), uFrames, uFrames, 2), out(Anon(n), 1024, 0);
        const auto v = dsptest::NoiseI16((size_t)uFrames * n, uSkip + n);
        std::copy(v.begin(), v.end(), in.I16());
        VxInternalPitchState s = MakeState(65536 + 999, uSkip);
        for (VxUInt32 c = 0; c < n; ++c) s.iLastValue[c].i16 = (VxInt16)(-1000 * (VxInt32)(c + 1));
        const VXRESULT e = Kernel(build, kFixed, col)(&in.buffer, &out.buffer, 1024, &s);
        const VxUInt64 uEnd = 65536 + 999 + (VxUInt64)out.buffer.uValidFrames * uSkip;
        ASSERT_EQ(uSkip < 4 * 65536 ? VX_DataReady : VX_DataNeeded, e) << build.pszName << " " << uSkip;
        for (VxUInt32 c = 0; c < n; ++c) {
          VxUInt64 pos = 65536 + 999;
          for (VxUInt32 k = 0; k < out.buffer.uValidFrames; ++k, pos += uSkip) {
            const VxUInt64 w = pos >> 16;
            const double prev = w == 0 ? -1000.0 * (c + 1) : (double)v[(w - 1) * n + c];
            const double next = (double)v[w * n + c];
            // The ideal position and the 15-bit weight the integers are formed with: within one float
            // rounding of the latter, and within |next − prev| × 2^-16 of the former.
            const double ideal = (prev + (double)(pos & 0xFFFF) / 65536.0 * (next - prev)) / 32768.0;
            const double weighted = (prev + (double)((pos & 0xFFFF) >> 1) / 32768.0 * (next - prev)) / 32768.0;
            ASSERT_NEAR(weighted, out.Channel(c)[k], 3.0e-8)
                << build.pszName << " col " << col << " skip " << uSkip << " ch " << c << " frame " << k;
            ASSERT_NEAR(ideal, out.Channel(c)[k], 3.0e-8 + std::fabs(next - prev) / 65536.0 / 32768.0);
          }
        }
        EXPECT_EQ(uEnd >> 16 >= uFrames ? uEnd - (VxUInt64)uFrames * 65536u : uEnd - (uEnd >> 16) * 65536u, s.uIndexFP);
        EXPECT_TRUE(in.GuardsIntact() && out.GuardsIntact());
      }
    }
  }
}

TEST(VxResamplerKernels, ConversionKernelsFollowTheStandardOrder) {
  const VxChannelConfig c51 = VxChannelConfig::Standard(0x60F);
  Block inter(c51, 8, 8), planar(c51, 8, 0), back(c51, 8, 0);
  for (int i = 0; i < 48; ++i) inter.Data()[i] = (float)i;
  VX::DspSimd::Deinterleave_Native_NChan(&inter.buffer, &planar.buffer);
  EXPECT_EQ(8, planar.buffer.uValidFrames);
  const VxUInt32 pipelineOfStandard[6] = {0, 1, 2, 5, 3, 4};
  for (int s = 0; s < 6; ++s)
    for (int j = 0; j < 8; ++j) EXPECT_EQ((float)(j * 6 + s), planar.Channel(pipelineOfStandard[s])[j]);
  planar.buffer.uValidFrames = 8;
  VX::DspScalar::Interleave_Native_NChan(&planar.buffer, &back.buffer);
  for (int i = 0; i < 48; ++i) EXPECT_EQ((float)i, back.Data()[i]);
}

TEST(VxResamplerKernels, BrokenPreconditionsAreReportedAndStayInsideTheBuffers) {
  for (const auto& build : Builds()) {
    vxtest::AssertRecorder rec;
    Block in(Anon(2), 32, 32), out(Anon(2), 16, 0);
    VxInternalPitchState s = MakeState(65536, 65536);
    // More frames requested than the output holds: clamped to it.
    Kernel(build, kBypass, kNativeStereo)(&in.buffer, &out.buffer, 64, &s);
    EXPECT_GE(rec.Count(), 1u);
    EXPECT_EQ(16, out.buffer.uValidFrames);
    EXPECT_TRUE(out.GuardsIntact());
    // An input offset that would read past the block: nothing is done.
    rec.Clear();
    VxInternalPitchState s2 = MakeState(65536, 65536);
    s2.uInFrameOffset = 20;
    in.buffer.uValidFrames = 32;
    Kernel(build, kFixed, kNativeStereo)(&in.buffer, &out.buffer, 16, &s2);
    EXPECT_GE(rec.Count(), 1u);
    EXPECT_EQ(32, in.buffer.uValidFrames);
    // A channel map pointing past the output's channels.
    rec.Clear();
    VxInternalPitchState s3 = MakeState(65536, 65536);
    s3.aInlineChannelMap[1] = 7;
    Kernel(build, kBypass, kNativeN)(&in.buffer, &out.buffer, 16, &s3);
    EXPECT_GE(rec.Count(), 1u);
    EXPECT_TRUE(out.GuardsIntact() && in.GuardsIntact());
  }
}

}  // namespace
