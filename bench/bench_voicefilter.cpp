// The voices' batched low-pass/high-pass filtering against a plain loop in the same run: 64
// stereo 1024-frame voices at 48 kHz, half steady (both filters), a quarter sweeping (the value
// moves every buffer), a quarter bypassed. The reference runs a direct-form-I low-pass then
// high-pass per channel with the same per-block coefficients, precomputed. Ratio = engine /
// reference (lower is better; goal <= 0.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "dsp/VxDspKernels.h"
#include "dsp/VxSrcLpHpFilter.h"
#include "lower/VxLEngine.h"

namespace {

constexpr VxUInt32 kVoices = 64;
constexpr VxUInt32 kFrames = 1024;
constexpr VxUInt32 kChannels = 2;

enum Kind { Steady, Sweeping, Bypassed };
// With 64 voices, 0 to 31 are steady, 32 to 47 sweep and 48 to 63 are bypassed. Both benchmarks
// ask this function, so their workloads stay matched.
Kind KindOf(VxUInt32 v) { return v < kVoices / 2 ? Steady : (v < 3 * kVoices / 4 ? Sweeping : Bypassed); }

// The same seed gives the same samples, and both benchmarks seed voice v with v + 1, so they
// filter identical input.
std::vector<float> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

void BM_VoiceFilterBatch(benchmark::State& state) {
  VxAudioLibSettings::SetAudioBufferSettings(48000, kFrames);
  std::vector<std::unique_ptr<CVxSrcLpHpFilter>> filters;
  std::vector<std::vector<float>> data, src;
  // Sized up front because pb keeps pointers to its elements; growing it later would leave them
  // dangling.
  std::vector<VxAudioBuffer> bufs(kVoices);
  std::vector<CVxSrcLpHpFilter*> pf;
  std::vector<VxAudioBuffer*> pb;
  for (VxUInt32 v = 0; v < kVoices; ++v) {
    filters.emplace_back(new CVxSrcLpHpFilter);
    filters.back()->Init(VxChannelConfig(kChannels, 0x3));
    // Bypassed voices keep the values Init left, yet still go into the batch, so the cost of
    // passing over them is timed.
    if (KindOf(v) != Bypassed) {
      filters.back()->SetLPFPar(40);
      filters.back()->SetHPFPar(20);
    }
    data.push_back(Noise(kFrames * kChannels, v + 1));
    src.push_back(data.back());
    // The buffer points into the inner vector's heap storage, which stays put when data grows and
    // moves its elements.
    bufs[v].AttachContiguousDeinterleavedData(data.back().data(), kFrames, kFrames, VxChannelConfig(kChannels, 0x3));
    pf.push_back(filters.back().get());
    pb.push_back(&bufs[v]);
  }
  // An untimed first pass takes in the initial parameter values, so the timed loop starts with
  // filters that have already run.
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(kVoices, pf.data(), nullptr, pb.data());
  bool bFlip = false;
  for (auto _ : state) {
    // The first timed pass flips to true and moves the sweeping voices from 40 to 60, the next one
    // back to 40.
    bFlip = !bFlip;
    for (VxUInt32 v = 0; v < kVoices; ++v)
      if (KindOf(v) == Sweeping) filters[v]->SetLPFPar(bFlip ? 60.0f : 40.0f);
    // Fresh input every buffer (both runs do it): filtering the same block over and over would
    // decay it into denormals.
    for (VxUInt32 v = 0; v < kVoices; ++v) std::copy(src[v].begin(), src[v].end(), data[v].begin());
    CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(kVoices, pf.data(), nullptr, pb.data());
    benchmark::DoNotOptimize(data[0][0]);
  }
  for (auto& f : filters) f->Term();
  state.SetItemsProcessed(state.iterations() * kVoices);
}

// History of one filter on one channel, starting from silence. Sharing an instance between
// channels or between the two filters would mix their signals.
struct RefFilter {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // History in locals so the recursion stays in registers.
  void Run(const VX::VxBiquadCoefficients& in_c, float* p, VxUInt32 n) {
    // Local copies also spare reloads: p is a float pointer, so a write through it could alias the
    // coefficients.
    const float b0 = in_c.fB0, b1 = in_c.fB1, b2 = in_c.fB2, a1 = in_c.fA1, a2 = in_c.fA2;
    float lx1 = x1, lx2 = x2, ly1 = y1, ly2 = y2;
    for (VxUInt32 i = 0; i < n; ++i) {
      const float x = p[i];
      const float y = b0 * x + b1 * lx1 + b2 * lx2 - a1 * ly1 - a2 * ly2;
      // The older slot must take its value before the newer one is overwritten.
      lx2 = lx1;
      lx1 = x;
      ly2 = ly1;
      ly1 = y;
      p[i] = y;
    }
    // Stored back so the next call continues the signal, which the sweep relies on when it calls
    // once per block.
    x1 = lx1;
    x2 = lx2;
    y1 = ly1;
    y2 = ly2;
  }
};

void BM_VoiceFilterPlainLoop(benchmark::State& state) {
  VxAudioLibSettings::SetAudioBufferSettings(48000, kFrames);
  const VxUInt32 uPeriod = VxAudioLibSettings::g_uLpfUpdatePeriod, uBlocks = VxAudioLibSettings::g_uNumBlockToReachTarget;
  const VX::VxBiquadCoefficients lp = VxLpfParamEval::ComputeCoefs(VxLpfParamEval::EvalCutoff(40));
  const VX::VxBiquadCoefficients hp = VxHpfParamEval::ComputeCoefs(VxHpfParamEval::EvalCutoff(20));
  // Index 1 ramps 40 to 60 and index 0 ramps 60 to 40, so bFlip picks the same direction as the
  // engine's run.
  std::vector<VX::VxBiquadCoefficients> sweep[2];
  for (int d = 0; d < 2; ++d)
    for (VxUInt32 k = 0; k < uBlocks; ++k) {
      const float from = d ? 40.0f : 60.0f, to = d ? 60.0f : 40.0f;
      // Position at the end of block k, capped at 1. If the period were 256, the first block of
      // the upward ramp would use 0.25, giving 45.
      const float f = (float)((k + 1) * uPeriod < kFrames ? (k + 1) * uPeriod : kFrames) / (float)kFrames;
      sweep[d].push_back(VxLpfParamEval::ComputeCoefs(VxLpfParamEval::EvalCutoff(from + (to - from) * f)));
    }
  std::vector<std::vector<float>> data, src;
  std::vector<RefFilter> lpState(kVoices * kChannels), hpState(kVoices * kChannels);
  for (VxUInt32 v = 0; v < kVoices; ++v) data.push_back(Noise(kFrames * kChannels, v + 1));
  src = data;
  bool bFlip = false;
  for (auto _ : state) {
    bFlip = !bFlip;
    // Bypassed voices are copied too, keeping the copying cost equal on both sides.
    for (VxUInt32 v = 0; v < kVoices; ++v) std::copy(src[v].begin(), src[v].end(), data[v].begin());
    for (VxUInt32 v = 0; v < kVoices; ++v) {
      const Kind k = KindOf(v);
      if (k == Bypassed) continue;
      for (VxUInt32 c = 0; c < kChannels; ++c) {
        // Channels lie one after the other, so channel 1 starts 1024 floats in.
        float* p = data[v].data() + c * kFrames;
        RefFilter& l = lpState[v * kChannels + c];
        RefFilter& h = hpState[v * kChannels + c];
        if (k == Steady) {
          l.Run(lp, p, kFrames);
        } else {
          for (VxUInt32 b = 0; b < uBlocks; ++b) {
            // The last block is cut to the frames left. The length is unsigned, so each block has
            // to start within the frame.
            const VxUInt32 s = b * uPeriod, len = s + uPeriod <= kFrames ? uPeriod : kFrames - s;
            l.Run(sweep[bFlip][b], p + s, len);
          }
        }
        h.Run(hp, p, kFrames);
      }
    }
    benchmark::DoNotOptimize(data[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kVoices);
}

BENCHMARK(BM_VoiceFilterBatch);
BENCHMARK(BM_VoiceFilterPlainLoop);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& t) {
    // These strings must match the registered function names, or the ratio has no times to look
    // up.
    std::printf("\nRatio (batched voice filters / plain direct-form-I loop; goal <= 0.5), backend %s: %.2f\n",
                VX::DspSimd::BackendName(), t.Ratio("BM_VoiceFilterBatch", "BM_VoiceFilterPlainLoop"));
  });
}
