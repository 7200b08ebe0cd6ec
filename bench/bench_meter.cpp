// Metering one 1024-frame stereo device mix (peak, RMS, true peak and K-weighted power of each
// channel) with the engine's kernels, against libebur128 measuring true peak and momentary
// loudness on the same frames, and against the kernels' own scalar build. Ratios (engine time /
// reference time, lower is better) are printed after the table.
#include <benchmark/benchmark.h>

#include <ebur128.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "dsp/VxMeterKernels.h"

namespace {

constexpr VxUInt32 kFrames = 1024;
constexpr VxUInt32 kRate = 48000;

std::vector<float> Noise(size_t in_n, unsigned in_seed) {
  std::mt19937 rng(in_seed);
  std::uniform_real_distribution<float> d(-0.7f, 0.7f);
  std::vector<float> v(in_n);
  for (float& x : v) x = d(rng);
  return v;
}

struct Kernels {
  VxReal32 (*peak)(const VxReal32*, VxUInt32);
  VxReal32 (*rms)(const VxReal32*, VxUInt32);
  VxReal32 (*truePeak)(const VxReal32*, VxReal32*, VxUInt32);
  VxReal32 (*kPower)(DSP::SIMD::BiquadFilter&, DSP::SIMD::BiquadFilter&, const VxReal32*, VxUInt32);
};
const Kernels kVector = {VX::DspSimd::ComputePeak, VX::DspSimd::ComputeRMS, VX::DspSimd::ComputeTruePeak,
                         VX::DspSimd::ComputeChannelKPower};
const Kernels kScalar = {VX::DspScalar::ComputePeak, VX::DspScalar::ComputeRMS, VX::DspScalar::ComputeTruePeak,
                         VX::DspScalar::ComputeChannelKPower};

void BM_MeterEngine(benchmark::State& state, const Kernels* in_pK) {
  std::vector<float> ch[2] = {Noise(kFrames, 1), Noise(kFrames, 2)};
  DSP::SIMD::BiquadFilter hp[2], shelf[2];
  float hist[2][12] = {};
  for (int c = 0; c < 2; ++c) VX::InitKWeightingFilters(kRate, hp[c], shelf[c]);
  for (auto _ : state) {
    float out = 0.0f;
    for (int c = 0; c < 2; ++c) {
      out += in_pK->peak(ch[c].data(), kFrames);
      out += in_pK->rms(ch[c].data(), kFrames);
      out += in_pK->truePeak(ch[c].data(), hist[c], kFrames);
      out += in_pK->kPower(hp[c], shelf[c], ch[c].data(), kFrames);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
}
BENCHMARK_CAPTURE(BM_MeterEngine, vector, &kVector);
BENCHMARK_CAPTURE(BM_MeterEngine, scalar, &kScalar);

void BM_MeterEbur128(benchmark::State& state) {
  std::vector<float> l = Noise(kFrames, 1), r = Noise(kFrames, 2), inter(2 * kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    inter[2 * i] = l[i];
    inter[2 * i + 1] = r[i];
  }
  ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_M | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
  for (auto _ : state) {
    ebur128_add_frames_float(st, inter.data(), kFrames);
    double tp = 0.0, loud = 0.0;
    ebur128_prev_true_peak(st, 0, &tp);
    ebur128_loudness_momentary(st, &loud);
    benchmark::DoNotOptimize(tp);
    benchmark::DoNotOptimize(loud);
  }
  ebur128_destroy(&st);
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
}
BENCHMARK(BM_MeterEbur128);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& t) {
    std::printf("\nRatios (engine vector build / reference; goal <= 0.5 against libebur128):\n");
    std::printf("%-40s %12s %12s\n", "", "libebur128", "scalar");
    std::printf("%-40s %12.2f %12.2f\n", "meter 1024-frame stereo mix",
                t.Ratio("BM_MeterEngine/vector", "BM_MeterEbur128"),
                t.Ratio("BM_MeterEngine/vector", "BM_MeterEngine/scalar"));
  });
}
