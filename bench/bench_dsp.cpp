// The DSP kernels against references in the same run: resampling 44.1 kHz → 48 kHz stereo
// (16-bit interleaved and float input, 1024-frame outputs) against libsamplerate's SRC_LINEAR and
// the kernels' own scalar build, with speexdsp's resampler at quality 0 printed beside them, and
// 16-bit mono (44.1 kHz and +100 cents) and 5.1 against the scalar build;
// ProcessMix 2 → 6 with ramps and the 8-channel paired biquad against the scalar build. Ratios
// (engine time / reference time, lower is better) are printed after the table.
#include <benchmark/benchmark.h>

#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "dsp/VxDspKernels.h"
#include "lower/VxAudioBuffer.h"

namespace {

constexpr VxUInt32 kOutFrames = 1024;
constexpr VxUInt32 kInFrames = 1024;  // input block, refilled as it is used up
constexpr VxUInt32 kSkip4410048 = 60211;  // 44.1 kHz in a 48 kHz pipeline, 16.16

std::vector<float> Noise(size_t in_n, unsigned in_seed) {
  std::mt19937 rng(in_seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(in_n);
  for (float& x : v) x = d(rng);
  return v;
}

std::vector<std::int16_t> NoiseI16(size_t in_n, unsigned in_seed) {
  std::vector<float> f = Noise(in_n, in_seed);
  std::vector<std::int16_t> v(in_n);
  for (size_t i = 0; i < in_n; ++i) v[i] = (std::int16_t)(f[i] * 32000.0f);
  return v;
}

// ---- resampling ----

// Speaker masks of the channel counts below: centre, front pair, 5.1.
constexpr VxUInt32 MaskOf(VxUInt32 in_uChannels) { return in_uChannels == 1 ? 0x4 : in_uChannels == 2 ? 0x3 : 0x3F; }

template <bool I16, VxUInt32 CHANNELS = 2, VxUInt32 SKIP = kSkip4410048>
void BM_ResampleEngine(benchmark::State& state, VxPitchDSPFunc in_pKernel) {
  std::vector<std::int16_t> i16 = NoiseI16(CHANNELS * kInFrames, 1);
  std::vector<float> f32 = Noise(CHANNELS * kInFrames, 2);
  std::vector<float> out(CHANNELS * kOutFrames);
  VxAudioBuffer in, outBuf;
  in.AttachContiguousDeinterleavedData(I16 ? (void*)i16.data() : (void*)f32.data(), kInFrames, kInFrames,
                                       VxChannelConfig::Standard(MaskOf(CHANNELS)));
  outBuf.AttachContiguousDeinterleavedData(out.data(), kOutFrames, 0, VxChannelConfig::Standard(MaskOf(CHANNELS)));
  VxInternalPitchState s;
  std::memset(&s, 0, sizeof(s));
  s.iLastValue = s.aInlineLastValues;
  s.pChannelMap = s.aInlineChannelMap;
  for (VxUInt8 c = 0; c < 8; ++c) s.aInlineChannelMap[c] = c;
  s.uIndexFP = 65536;
  s.uCurrentFrameSkip = s.uTargetFrameSkip = SKIP;
  s.uRampCount = 1024;
  s.uRampInc = 1;
  for (auto _ : state) {
    s.uOutFrameOffset = 0;
    outBuf.uValidFrames = 0;
    while (in_pKernel(&in, &outBuf, kOutFrames, &s) == VX_DataNeeded) {
      in.uValidFrames = kInFrames;  // the next input buffer
      s.uInFrameOffset = 0;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kOutFrames);
}

template <bool I16>
void BM_ResampleLibsamplerate(benchmark::State& state) {
  std::vector<std::int16_t> i16 = NoiseI16(2 * kInFrames, 1);
  std::vector<float> f32 = Noise(2 * kInFrames, 2);
  std::vector<float> inF(2 * kInFrames), out(2 * kOutFrames);
  int err = 0;
  SRC_STATE* src = src_new(SRC_LINEAR, 2, &err);
  SRC_DATA d;
  std::memset(&d, 0, sizeof(d));
  d.src_ratio = 48000.0 / 44100.0;
  long inLeft = 0, inPos = 0;
  for (auto _ : state) {
    long produced = 0;
    while (produced < (long)kOutFrames) {
      if (inLeft == 0) {
        // The conversion of a 16-bit input is part of the work, as in the engine's kernel.
        if (I16) src_short_to_float_array(i16.data(), inF.data(), 2 * kInFrames);
        else std::memcpy(inF.data(), f32.data(), inF.size() * sizeof(float));
        inLeft = kInFrames;
        inPos = 0;
      }
      d.data_in = inF.data() + 2 * inPos;
      d.input_frames = inLeft;
      d.data_out = out.data() + 2 * produced;
      d.output_frames = (long)kOutFrames - produced;
      d.end_of_input = 0;
      src_process(src, &d);
      inPos += d.input_frames_used;
      inLeft -= d.input_frames_used;
      produced += d.output_frames_gen;
    }
    benchmark::DoNotOptimize(out.data());
  }
  src_delete(src);
  state.SetItemsProcessed((int64_t)state.iterations() * kOutFrames);
}

template <bool I16>
void BM_ResampleSpeexQ0(benchmark::State& state) {
  std::vector<std::int16_t> i16 = NoiseI16(2 * kInFrames, 1), outI(2 * kOutFrames);
  std::vector<float> f32 = Noise(2 * kInFrames, 2), outF(2 * kOutFrames);
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(2, 44100, 48000, 0, &err);
  spx_uint32_t inLeft = 0, inPos = 0;
  for (auto _ : state) {
    spx_uint32_t produced = 0;
    while (produced < kOutFrames) {
      if (inLeft == 0) {
        inLeft = kInFrames;
        inPos = 0;
      }
      spx_uint32_t inLen = inLeft, outLen = kOutFrames - produced;
      if (I16)
        speex_resampler_process_interleaved_int(st, i16.data() + 2 * inPos, &inLen, outI.data() + 2 * produced, &outLen);
      else
        speex_resampler_process_interleaved_float(st, f32.data() + 2 * inPos, &inLen, outF.data() + 2 * produced, &outLen);
      inPos += inLen;
      inLeft -= inLen;
      produced += outLen;
    }
    benchmark::DoNotOptimize(outI.data());
    benchmark::DoNotOptimize(outF.data());
  }
  speex_resampler_destroy(st);
  state.SetItemsProcessed((int64_t)state.iterations() * kOutFrames);
}

void BM_ResampleEngineI16(benchmark::State& state, VxPitchDSPFunc in_pKernel) { BM_ResampleEngine<true>(state, in_pKernel); }
void BM_ResampleEngineF32(benchmark::State& state, VxPitchDSPFunc in_pKernel) { BM_ResampleEngine<false>(state, in_pKernel); }
void BM_ResampleEngineI16Mono(benchmark::State& state, VxPitchDSPFunc in_pKernel) {
  BM_ResampleEngine<true, 1>(state, in_pKernel);
}
// 48 kHz media pitched up 100 cents (2^(1/12) × 65536).
void BM_ResampleEngineI16MonoUp100(benchmark::State& state, VxPitchDSPFunc in_pKernel) {
  BM_ResampleEngine<true, 1, 69433>(state, in_pKernel);
}
void BM_ResampleEngineI16Six(benchmark::State& state, VxPitchDSPFunc in_pKernel) {
  BM_ResampleEngine<true, 6>(state, in_pKernel);
}

BENCHMARK_CAPTURE(BM_ResampleEngineI16, vector, &VX::DspSimd::Fixed_I16_2ChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineI16, scalar, &VX::DspScalar::Fixed_I16_2ChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineI16Mono, vector, &VX::DspSimd::Fixed_I16_1ChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineI16Mono, scalar, &VX::DspScalar::Fixed_I16_1ChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineI16MonoUp100, vector, &VX::DspSimd::Fixed_I16_1ChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineI16MonoUp100, scalar, &VX::DspScalar::Fixed_I16_1ChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineI16Six, vector, &VX::DspSimd::Fixed_I16_NChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineI16Six, scalar, &VX::DspScalar::Fixed_I16_NChanV4F32);
BENCHMARK_TEMPLATE(BM_ResampleLibsamplerate, true);
BENCHMARK_TEMPLATE(BM_ResampleSpeexQ0, true);
BENCHMARK_CAPTURE(BM_ResampleEngineF32, vector, &VX::DspSimd::Fixed_Native_2ChanV4F32);
BENCHMARK_CAPTURE(BM_ResampleEngineF32, scalar, &VX::DspScalar::Fixed_Native_2ChanV4F32);
BENCHMARK_TEMPLATE(BM_ResampleLibsamplerate, false);
BENCHMARK_TEMPLATE(BM_ResampleSpeexQ0, false);

// ---- mixing ----

typedef void (*ProcessMixFunc)(const VxReal32* const*, VxReal32* const*, const VxRamp*, const VxReal32* const*,
                               const VxReal32* const*, VxUInt32, VxUInt32, VxUInt32);

void BM_ProcessMix2To6(benchmark::State& state, ProcessMixFunc in_pMix) {
  std::vector<float> in0 = Noise(kOutFrames, 3), in1 = Noise(kOutFrames, 4);
  std::vector<std::vector<float>> out(6, std::vector<float>(kOutFrames, 0.0f));
  const float* pIn[2] = {in0.data(), in1.data()};
  float* pOut[6];
  for (int j = 0; j < 6; ++j) pOut[j] = out[j].data();
  const VxRamp ramps[2] = {VxRamp(0.5f, 0.9f), VxRamp(1.0f, 0.2f)};
  const float prev0[8] = {1.0f, 0.2f, 0.5f, 0.1f, 0.7f, 0.3f, 0, 0}, next0[8] = {0.8f, 0.4f, 0.5f, 0.2f, 0.1f, 0.6f, 0, 0};
  const float prev1[8] = {0.1f, 1.0f, 0.5f, 0.1f, 0.3f, 0.7f, 0, 0}, next1[8] = {0.3f, 0.6f, 0.2f, 0.4f, 0.2f, 0.9f, 0, 0};
  const float* pPrev[2] = {prev0, prev1};
  const float* pNext[2] = {next0, next1};
  for (auto _ : state) {
    in_pMix(pIn, pOut, ramps, pPrev, pNext, kOutFrames, 2, 6);
    benchmark::DoNotOptimize(pOut[5]);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kOutFrames);
}
BENCHMARK_CAPTURE(BM_ProcessMix2To6, vector, &VX::DspSimd::ProcessMix_V4F32);
BENCHMARK_CAPTURE(BM_ProcessMix2To6, scalar, &VX::DspScalar::ProcessMix_V4F32);

// ---- paired biquad ----

typedef void (*PairedBiquadFunc)(const VxReal32* const*, VxReal32* const*, const VX::VxBiquadCoefficients* const*,
                                 VX::VxBiquadMemories* const*, const VX::VxBiquadCoefficients* const*,
                                 VX::VxBiquadMemories* const*, VxUInt32, VxUInt32);

void BM_PairedBiquad8(benchmark::State& state, PairedBiquadFunc in_pFilter) {
  std::vector<std::vector<float>> ch(8);
  const float* pIn[8];
  float* pOut[8];
  VX::VxBiquadCoefficients lp(0.0675f, 0.135f, 0.0675f, -1.143f, 0.413f), hp(0.92f, -1.84f, 0.92f, -1.835f, 0.845f);
  VX::VxBiquadMemories m1[8], m2[8];
  const VX::VxBiquadCoefficients* pC1[8];
  const VX::VxBiquadCoefficients* pC2[8];
  VX::VxBiquadMemories* pM1[8];
  VX::VxBiquadMemories* pM2[8];
  for (int c = 0; c < 8; ++c) {
    ch[c] = Noise(kOutFrames, 10 + c);
    pIn[c] = ch[c].data();
    pOut[c] = ch[c].data();
    pC1[c] = &lp;
    pC2[c] = &hp;
    pM1[c] = &m1[c];
    pM2[c] = &m2[c];
  }
  for (auto _ : state) {
    in_pFilter(pIn, pOut, pC1, pM1, pC2, pM2, kOutFrames, 8);
    benchmark::DoNotOptimize(pOut[7]);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kOutFrames);
}
BENCHMARK_CAPTURE(BM_PairedBiquad8, vector, &VX::DspSimd::ProcessPairedBiquadFilter_V4F32);
BENCHMARK_CAPTURE(BM_PairedBiquad8, scalar, &VX::DspScalar::ProcessPairedBiquadFilter_V4F32);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& t) {
    std::printf("\nRatios (engine vector build / reference; goal <= 0.5), backend %s:\n", VX::DspSimd::BackendName());
    std::printf("%-34s %12s %12s %12s\n", "", "SRC_LINEAR", "scalar", "speex q0");
    std::printf("%-34s %12.2f %12.2f %12.2f\n", "resample 44.1k->48k stereo 16-bit",
                t.Ratio("BM_ResampleEngineI16/vector", "BM_ResampleLibsamplerate<true>"),
                t.Ratio("BM_ResampleEngineI16/vector", "BM_ResampleEngineI16/scalar"),
                t.Ratio("BM_ResampleEngineI16/vector", "BM_ResampleSpeexQ0<true>"));
    std::printf("%-34s %12s %12.2f\n", "resample 44.1k->48k mono 16-bit", "-",
                t.Ratio("BM_ResampleEngineI16Mono/vector", "BM_ResampleEngineI16Mono/scalar"));
    std::printf("%-34s %12s %12.2f\n", "resample +100 cents mono 16-bit", "-",
                t.Ratio("BM_ResampleEngineI16MonoUp100/vector", "BM_ResampleEngineI16MonoUp100/scalar"));
    std::printf("%-34s %12s %12.2f\n", "resample 44.1k->48k 5.1 16-bit", "-",
                t.Ratio("BM_ResampleEngineI16Six/vector", "BM_ResampleEngineI16Six/scalar"));
    std::printf("%-34s %12.2f %12.2f %12.2f\n", "resample 44.1k->48k stereo float",
                t.Ratio("BM_ResampleEngineF32/vector", "BM_ResampleLibsamplerate<false>"),
                t.Ratio("BM_ResampleEngineF32/vector", "BM_ResampleEngineF32/scalar"),
                t.Ratio("BM_ResampleEngineF32/vector", "BM_ResampleSpeexQ0<false>"));
    std::printf("%-34s %12s %12.2f\n", "ProcessMix 2->6 with ramps", "-",
                t.Ratio("BM_ProcessMix2To6/vector", "BM_ProcessMix2To6/scalar"));
    std::printf("%-34s %12s %12.2f\n", "paired biquad, 8 channels", "-",
                t.Ratio("BM_PairedBiquad8/vector", "BM_PairedBiquad8/scalar"));
  });
}
