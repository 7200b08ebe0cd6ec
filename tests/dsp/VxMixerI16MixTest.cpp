// Mixing 16-bit frames straight into float outputs (ProcessMixI16_V4F32) and the conversion the
// deferred buffers share with the resampler (ConvertI16ToUnit_V4F32). The mix of the frames must
// be, bit for bit, the float mix of the same frames converted first (sample / 32768), or read at
// a fixed 16.16 step by the 16-bit linear rule (prev × (32768 − h) + next × h over 2^30, h the
// fraction's top 15 bits, the value before the first frame given), on both builds; the builds
// agree with each other and with the formula in double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxDspKernels.h"

using dsptest::Builds;
using dsptest::Noise;
using dsptest::NoiseI16;

namespace {

enum GainPattern {
  Gains_Constant,  // every pair constant (a panned voice), one level per output
  Gains_Mixed,     // silent, ramping and constant pairs varying with input and output
  Gains_Zero,      // every gain 0: nothing is added
  Gains_Fading,    // constant rows under an attenuation ramp (a voice fading out)
  Gains_LeftFirst, // the first four inputs ramp into output 0 only, the others constant everywhere
};

struct MixCase {
  const char* pszName;
  VxUInt32 uVoices;
  VxUInt32 uChannels;  // per voice: 1 or 2
  VxUInt32 uOutputs;
  GainPattern eGains;
  VxUInt32 uFloatEvery;  // every n-th input is a float one (0: none)
  VxUInt32 uFrames;
  VxUInt32 uSkip = 0;  // 16.16 step of the 16-bit inputs (0: frame after frame)
  VxUInt32 uPos = 0;   // position of mix frame 0
};

// What the 16-bit linear rule gives at 16.16 position in_uPos over channel in_uCh of frames
// in_uStride wide, frame −1 being in_iLast: the exact integer sum, rounded to float once.
float LerpRule(const std::vector<VxInt16>& in_frames, VxUInt32 in_uStride, VxUInt32 in_uCh, VxInt32 in_iLast, VxUInt32 in_uPos) {
  const VxUInt32 w = in_uPos >> 16;
  const std::int64_t prev = w == 0 ? in_iLast : in_frames[(size_t)(w - 1) * in_uStride + in_uCh];
  const std::int64_t next = in_frames[(size_t)w * in_uStride + in_uCh];
  const std::int64_t h = (in_uPos & 0xFFFF) >> 1;
  return (float)(prev * (32768 - h) + next * h) / 1073741824.0f;
}

// The mix of one case: the inputs, their float twins and the volumes.
struct MixSetup {
  std::vector<std::vector<VxInt16>> frames;  // per voice, interleaved
  std::vector<std::vector<float>> floats;    // per input: the converted frames, or a float input
  std::vector<VxMixI16Input> i16;
  std::vector<const float*> pFloat, pFloatOrNull, pPrev, pNext;
  std::vector<std::vector<float>> prev, next;
  std::vector<VxRamp> ramps;

  explicit MixSetup(const MixCase& c) {
    const VxUInt32 uInputs = c.uVoices * c.uChannels;
    frames.resize(c.uVoices);
    // Media frames read: up to the one under the last position.
    const VxUInt32 uMedia = c.uSkip ? (VxUInt32)(((std::uint64_t)c.uPos + (std::uint64_t)(c.uFrames - 1) * c.uSkip) >> 16) + 1
                                    : c.uFrames;
    for (VxUInt32 v = 0; v < c.uVoices; ++v) {
      frames[v] = NoiseI16((size_t)uMedia * c.uChannels, 700 + v);
      // The extremes and the signs around zero, on every channel.
      const VxInt16 aEdges[] = {-32768, 32767, 0, -1, 1, -32767};
      for (VxUInt32 k = 0; k < 6 && k < c.uFrames; ++k)
        for (VxUInt32 ch = 0; ch < c.uChannels; ++ch) frames[v][(size_t)k * c.uChannels + ch] = aEdges[(k + ch) % 6];
    }
    floats.resize(uInputs);
    i16.resize(uInputs);
    prev.resize(uInputs);
    next.resize(uInputs);
    ramps.resize(uInputs);
    for (VxUInt32 i = 0; i < uInputs; ++i) {
      const VxUInt32 v = i / c.uChannels, ch = i % c.uChannels;
      const bool bFloat = c.uFloatEvery && i % c.uFloatEvery == c.uFloatEvery - 1;
      if (bFloat) {
        floats[i] = Noise(c.uFrames, 800 + i);
        i16[i] = VxMixI16Input{nullptr, 0, 0};
      } else {
        floats[i].resize(c.uFrames);
        if (c.uSkip) {
          const VxInt32 iLast = i % 3 == 0 ? -32768 : (i % 3 == 1 ? 32767 : (VxInt32)(i * 977) - 9000);
          for (VxUInt32 f = 0; f < c.uFrames; ++f) floats[i][f] = LerpRule(frames[v], c.uChannels, ch, iLast, c.uPos + f * c.uSkip);
          i16[i] = VxMixI16Input{frames[v].data(), c.uChannels, ch, c.uSkip, c.uPos, iLast};
        } else {
          for (VxUInt32 f = 0; f < c.uFrames; ++f) floats[i][f] = (float)frames[v][(size_t)f * c.uChannels + ch] / 32768.0f;
          i16[i] = VxMixI16Input{frames[v].data(), c.uChannels, ch};
        }
      }
      prev[i] = Noise(8, 900 + i, 1.0f);
      next[i] = prev[i];
      ramps[i] = VxRamp(0.8f, 0.8f);
      for (VxUInt32 j = 0; j < 8; ++j) {
        switch (c.eGains) {
          case Gains_Constant: prev[i][j] = next[i][j] = 0.3f + 0.1f * (float)j + 0.01f * (float)i; break;
          case Gains_Zero: prev[i][j] = next[i][j] = 0.0f; break;
          case Gains_Fading: ramps[i] = VxRamp(0.9f, i % 2 ? 0.0f : 0.9f); break;
          case Gains_LeftFirst:
            prev[i][j] = next[i][j] = (i < 4 && j > 0) ? 0.0f : 0.2f + 0.05f * (float)j;
            if (i < 4 && j == 0) next[i][j] = 0.6f;
            break;
          case Gains_Mixed: {
            const VxUInt32 k = (i * 7 + j * 3 + uInputs) % 5;
            if (k == 0) prev[i][j] = next[i][j] = 0.0f;
            if (k == 1) next[i][j] = 0.5f * prev[i][j] + 0.25f;
            break;
          }
        }
      }
      pFloat.push_back(floats[i].data());
      pFloatOrNull.push_back(bFloat ? floats[i].data() : nullptr);  // a 16-bit input's floats are never read
      pPrev.push_back(prev[i].data());
      pNext.push_back(next[i].data());
    }
  }
};

// Output channels starting as noise, with their pointers.
struct Outputs {
  std::vector<std::vector<float>> channels;
  std::vector<float*> p;
  Outputs(VxUInt32 in_uOutputs, VxUInt32 in_uFrames, VxUInt32 in_uSeed) : channels(in_uOutputs), p(in_uOutputs) {
    for (VxUInt32 j = 0; j < in_uOutputs; ++j) {
      channels[j] = Noise(in_uFrames, in_uSeed + j);
      p[j] = channels[j].data();
    }
  }
};

const MixCase kCases[] = {
    {"1 mono into stereo", 1, 1, 2, Gains_Constant, 0, 1024},
    {"2 mono into stereo", 2, 1, 2, Gains_Constant, 0, 1024},
    {"3 mono into 6", 3, 1, 6, Gains_Mixed, 0, 1024},
    {"4 mono into stereo", 4, 1, 2, Gains_Constant, 0, 1024},
    {"5 mono into 1", 5, 1, 1, Gains_Mixed, 0, 1024},
    {"9 mono into stereo", 9, 1, 2, Gains_Constant, 0, 1024},
    {"9 mono into 6, mixed", 9, 1, 6, Gains_Mixed, 0, 1024},
    {"9 mono, fading", 9, 1, 2, Gains_Fading, 0, 1024},
    {"1 stereo into stereo", 1, 2, 2, Gains_Constant, 0, 1024},
    {"2 stereo into 6", 2, 2, 6, Gains_Mixed, 0, 1024},
    {"5 stereo into stereo", 5, 2, 2, Gains_Constant, 0, 1024},
    {"3 stereo into 1, fading", 3, 2, 1, Gains_Fading, 0, 1024},
    {"9 mono with float inputs among them", 9, 1, 2, Gains_Constant, 3, 1024},
    {"4 stereo with float inputs, mixed", 4, 2, 6, Gains_Mixed, 2, 1024},
    {"zero gains", 4, 1, 2, Gains_Zero, 0, 1024},
    {"8 mono, the first four into the left only", 8, 1, 2, Gains_LeftFirst, 0, 1024},
    {"8 mono, the first four into the left only, 6 outputs", 8, 1, 6, Gains_LeftFirst, 3, 1024},
    {"24 frames (short tails)", 5, 2, 2, Gains_Mixed, 4, 24},
    {"24 frames, constant mono", 9, 1, 2, Gains_Constant, 0, 24},
    {"1000 frames (half a block after the last 16), mixed", 6, 1, 2, Gains_Mixed, 3, 1000},
    // Read at a step: 44.1 into 48 kHz, pitched up, a step of a quarter frame from position 0 (the
    // whole first group before the first frame), stereo, float inputs among them, short tails.
    {"4 mono, 44.1 into 48 kHz", 4, 1, 2, Gains_Constant, 0, 1024, 60211, 30000},
    // Runs of three and of one constant stepped mono input into a stereo pair (the chunks of 7).
    {"7 mono, 44.1 into 48 kHz", 7, 1, 2, Gains_Constant, 0, 1024, 60211, 12345},
    {"9 mono pitched up, mixed", 9, 1, 6, Gains_Mixed, 0, 1024, 69433, 65535},
    {"5 mono at a quarter frame from 0, fading", 5, 1, 2, Gains_Fading, 0, 1024, 16384, 0},
    {"3 stereo stepped, mixed", 3, 2, 2, Gains_Mixed, 0, 1024, 50000, 20000},
    {"2 stereo stepped into 1", 2, 2, 1, Gains_Constant, 0, 1024, 131072 + 77, 1},
    {"9 mono stepped with float inputs, 1000 frames", 9, 1, 2, Gains_Mixed, 2, 1000, 70000, 100},
    {"24 frames stepped, constant mono", 9, 1, 2, Gains_Constant, 0, 24, 90000, 64000},
};

TEST(VxMixerI16Mix, EqualsTheFloatMixOfTheConvertedFramesBitForBit) {
  for (const auto& build : Builds()) {
    for (const MixCase& c : kCases) {
      MixSetup s(c);
      const VxUInt32 uInputs = (VxUInt32)s.floats.size();
      Outputs want(c.uOutputs, c.uFrames, 1000), got(c.uOutputs, c.uFrames, 1000);
      const Outputs before(c.uOutputs, c.uFrames, 1000);
      build.ProcessMix(s.pFloat.data(), want.p.data(), s.ramps.data(), s.pPrev.data(), s.pNext.data(), c.uFrames, uInputs,
                       c.uOutputs);
      build.ProcessMixI16(s.pFloatOrNull.data(), s.i16.data(), got.p.data(), s.ramps.data(), s.pPrev.data(), s.pNext.data(),
                          c.uFrames, uInputs, c.uOutputs);
      for (VxUInt32 j = 0; j < c.uOutputs; ++j) {
        ASSERT_EQ(0, std::memcmp(want.p[j], got.p[j], c.uFrames * sizeof(float)))
            << build.pszName << " " << c.pszName << " output " << j;
        if (c.eGains == Gains_Zero) {
          ASSERT_EQ(0, std::memcmp(before.p[j], got.p[j], c.uFrames * sizeof(float))) << build.pszName;
        }
        // The law, in double: output = its start + the sum of sample × gain(f).
        const float kEps = 1.1920929e-7f;
        for (VxUInt32 f = 0; f < c.uFrames; f += 7) {
          double sum = before.p[j][f];
          for (VxUInt32 i = 0; i < uInputs; ++i) {
            const double g0 = (double)s.ramps[i].fPrev * s.prev[i][j], g1 = (double)s.ramps[i].fNext * s.next[i][j];
            if (std::fabs(g1 - g0) <= kEps && std::fabs(g0) <= kEps) continue;
            sum += (double)s.floats[i][f] * (g0 + (g1 - g0) * (f + 1) / c.uFrames);
          }
          ASSERT_NEAR(sum, got.p[j][f], 2e-6 * (uInputs + 1)) << build.pszName << " " << c.pszName << " " << j << " " << f;
        }
      }
    }
  }
}

TEST(VxMixerI16Mix, VectorAndScalarBuildsAgree) {
  const dsptest::Build& vec = Builds()[0];
  const dsptest::Build& ref = Builds()[1];
  for (const MixCase& c : kCases) {
    MixSetup s(c);
    const VxUInt32 uInputs = (VxUInt32)s.floats.size();
    Outputs a(c.uOutputs, c.uFrames, 1100), b(c.uOutputs, c.uFrames, 1100);
    vec.ProcessMixI16(s.pFloatOrNull.data(), s.i16.data(), a.p.data(), s.ramps.data(), s.pPrev.data(), s.pNext.data(),
                      c.uFrames, uInputs, c.uOutputs);
    ref.ProcessMixI16(s.pFloatOrNull.data(), s.i16.data(), b.p.data(), s.ramps.data(), s.pPrev.data(), s.pNext.data(),
                      c.uFrames, uInputs, c.uOutputs);
    // Identical where the vector build's multiply-add is a product then a sum (SSE2); within a
    // few roundings per input where it is fused (NEON).
    for (VxUInt32 j = 0; j < c.uOutputs; ++j)
      EXPECT_LE(dsptest::MaxAbsDiff(a.p[j], b.p[j], c.uFrames), 4 * 1.1920929e-7 * (uInputs + 1)) << c.pszName << " " << j;
  }
}

// A mix written into outputs whose samples are not read (a run's own buffer, never cleared):
// bit for bit the mix into zeroed outputs, every sample written, whether the inputs are 16-bit,
// float or both, the outputs silent, ramping, constant or reached by a pair of outputs only from
// the second group of inputs on.
TEST(VxMixerI16Mix, WritingGivesTheMixIntoZeroedOutputsBitForBit) {
  for (const auto& build : Builds()) {
    for (const MixCase& c : kCases) {
      MixSetup s(c);
      const VxUInt32 uInputs = (VxUInt32)s.floats.size();
      for (int iFloat = 0; iFloat < 2; ++iFloat) {
        // 16-bit inputs (where the case has them), or every input as its float twin.
        const float* const* ppIn = iFloat ? s.pFloat.data() : s.pFloatOrNull.data();
        const VxMixI16Input* pI16 = iFloat ? nullptr : s.i16.data();
        Outputs want(c.uOutputs, c.uFrames, 1400), got(c.uOutputs, c.uFrames, 1400);
        for (VxUInt32 j = 0; j < c.uOutputs; ++j) {
          std::fill(want.channels[j].begin(), want.channels[j].end(), 0.0f);
          std::fill(got.channels[j].begin(), got.channels[j].end(), std::nanf(""));
        }
        build.ProcessMixI16(ppIn, pI16, want.p.data(), s.ramps.data(), s.pPrev.data(), s.pNext.data(), c.uFrames, uInputs,
                            c.uOutputs);
        build.WriteMixI16(ppIn, pI16, got.p.data(), s.ramps.data(), s.pPrev.data(), s.pNext.data(), c.uFrames, uInputs,
                          c.uOutputs);
        for (VxUInt32 j = 0; j < c.uOutputs; ++j)
          ASSERT_EQ(0, std::memcmp(want.p[j], got.p[j], c.uFrames * sizeof(float)))
              << build.pszName << " " << c.pszName << (iFloat ? " (float)" : "") << " output " << j;
      }
    }
  }
}

// A mix cut into frame ranges (as lent workers each take one range of a bus's buffer): each range
// gets exactly the bits the whole-buffer call writes there, whatever the cut and the order in
// which the ranges run, ramps included (their gains are stepped to the range's first frame as the
// whole call steps them); nothing outside the range is touched.
TEST(VxMixerI16Mix, FrameRangesGiveTheWholeMixBitForBit) {
  for (const auto& build : Builds()) {
    for (const MixCase& c : kCases) {
      MixSetup s(c);
      const VxUInt32 uInputs = (VxUInt32)s.floats.size();
      Outputs want(c.uOutputs, c.uFrames, 1300);
      build.ProcessMixI16(s.pFloatOrNull.data(), s.i16.data(), want.p.data(), s.ramps.data(), s.pPrev.data(), s.pNext.data(),
                          c.uFrames, uInputs, c.uOutputs);
      // Cuts: multiples of 16 below the frame count, the last range up to it.
      const VxUInt32 uLast16 = (c.uFrames - 1) / 16 * 16;
      const std::vector<std::vector<VxUInt32>> cuts = {
          {}, {16}, {uLast16}, {c.uFrames / 64 * 16, c.uFrames / 32 * 16, c.uFrames / 64 * 48}, {48, 160, 304, 512}};
      for (const std::vector<VxUInt32>& cut : cuts) {
        std::vector<VxUInt32> edges = {0};
        for (VxUInt32 e : cut)
          if (e > edges.back() && e < c.uFrames) edges.push_back(e);
        edges.push_back(c.uFrames);
        Outputs got(c.uOutputs, c.uFrames, 1300);
        // Last range first: a range depends on nothing the others write.
        for (size_t r = edges.size() - 1; r-- > 0;)
          build.ProcessMixI16Frames(s.pFloatOrNull.data(), s.i16.data(), got.p.data(), s.ramps.data(), s.pPrev.data(),
                                    s.pNext.data(), c.uFrames, edges[r], edges[r + 1], uInputs, c.uOutputs);
        for (VxUInt32 j = 0; j < c.uOutputs; ++j)
          ASSERT_EQ(0, std::memcmp(want.p[j], got.p[j], c.uFrames * sizeof(float)))
              << build.pszName << " " << c.pszName << " output " << j << ", " << edges.size() - 1 << " ranges";
        // One range alone leaves the frames around it as they were.
        if (edges.size() > 3) {
          Outputs one(c.uOutputs, c.uFrames, 1300);
          const Outputs before(c.uOutputs, c.uFrames, 1300);
          build.ProcessMixI16Frames(s.pFloatOrNull.data(), s.i16.data(), one.p.data(), s.ramps.data(), s.pPrev.data(),
                                    s.pNext.data(), c.uFrames, edges[1], edges[2], uInputs, c.uOutputs);
          for (VxUInt32 j = 0; j < c.uOutputs; ++j) {
            ASSERT_EQ(0, std::memcmp(before.p[j], one.p[j], edges[1] * sizeof(float))) << build.pszName << " " << c.pszName;
            ASSERT_EQ(0, std::memcmp(want.p[j] + edges[1], one.p[j] + edges[1], (edges[2] - edges[1]) * sizeof(float)))
                << build.pszName << " " << c.pszName;
            ASSERT_EQ(0, std::memcmp(before.p[j] + edges[2], one.p[j] + edges[2], (c.uFrames - edges[2]) * sizeof(float)))
                << build.pszName << " " << c.pszName;
          }
        }
      }
    }
  }
}

// The conversion: exactly sample / 32768 into each channel, interleaved frames of 1, 2 or 3
// samples, frame counts with and without a tail past the vector steps (61: a whole step of the
// wide loop, then each of the shorter steps and the frames one by one); a null channel is left out.
TEST(VxMixerI16Mix, ConversionGivesSampleOver32768PerChannel) {
  for (const auto& build : Builds()) {
    for (VxUInt32 uChannels : {1u, 2u, 3u}) {
      for (VxUInt32 uFrames : {1024u, 61u, 27u, 3u}) {
        std::vector<VxInt16> frames = NoiseI16((size_t)uFrames * uChannels, 1200 + uChannels);
        frames[0] = -32768;
        frames[frames.size() - 1] = 32767;
        for (VxUInt32 uSkip = 0; uSkip <= uChannels; ++uSkip) {  // uSkip < uChannels: that channel is null
          std::vector<std::vector<float>> out(uChannels, std::vector<float>(uFrames + 4, 7.0f));
          std::vector<float*> pOut(uChannels);
          for (VxUInt32 ch = 0; ch < uChannels; ++ch) pOut[ch] = ch == uSkip ? nullptr : out[ch].data();
          build.ConvertI16ToUnit(frames.data(), uChannels, uFrames, pOut.data());
          for (VxUInt32 ch = 0; ch < uChannels; ++ch) {
            for (VxUInt32 f = 0; f < uFrames + 4; ++f) {
              const float expected = ch == uSkip || f >= uFrames ? 7.0f : (float)frames[(size_t)f * uChannels + ch] / 32768.0f;
              ASSERT_EQ(0, std::memcmp(&expected, &out[ch][f], sizeof(float)))
                  << build.pszName << " " << uChannels << " channels, " << uFrames << " frames, channel " << ch << " frame " << f;
            }
          }
        }
      }
    }
  }
}

}  // namespace
