// The built-in effects against published LADSPA effects doing the same job, in the same run:
// 1024-frame stereo buffers at 48 kHz of noise. The parametric EQ (three bands: a low shelf, a
// peak and a high shelf, all boosting or cutting) against swh's triple_para (two shelves and three
// parametric bands, one instance per channel, its two unused bands at 0 dB). Besides Google
// Benchmark's runs, rounds of the two are alternated in the same thread and the median of the
// per-round CPU-time ratios is printed (engine / reference; goal <= 0.7), with the allocations
// the engine's Execute made.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchEffectContext.h"
#include "bench/support/BenchLadspa.h"
#include "bench/support/BenchPairedRounds.h"
#include "bench/support/BenchRatios.h"
#include "base/VxAudioFormat.h"
#include "dsp/VxDspKernels.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/parameq/VxParametricEQFX.h"
#include "plugins/effects/parameq/VxParametricEQFXParams.h"

namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
constexpr VxUInt32 kChannels = 2;
constexpr int kBuffersPerRound = 200;

std::vector<float> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// The engine's EQ on one stereo bus buffer (one object), as a bus runs it.
struct EngineEQ {
  vxbench::CountingPluginAlloc alloc;
  vxtest::NullEffectContext context;
  CVxParameterEQFXParams* params = nullptr;
  CVxParametricEQFX* fx = nullptr;
  std::vector<float> samples = Noise(kChannels * kFrames, 1);
  VxAudioBuffer buffer;
  VxAudioObject object;
  VxAudioBuffer* pBuffer = &buffer;
  VxAudioObject* pObject = &object;
  VxAudioObjects objects;
  unsigned long uAllocsAfterInit = 0;

  EngineEQ() {
    params = static_cast<CVxParameterEQFXParams*>(CreateVxParametricEQFXParams(&alloc));
    params->Init(&alloc, nullptr, 0);
    VxParametricEQFXParams& p = params->m_params;
    p.Band[0] = {VX_PARAMEQ_LOWSHELF, 4.0f, 200.0f, 1.0f, true};
    p.Band[1] = {VX_PARAMEQ_PEAKING, -3.0f, 1000.0f, 1.4f, true};
    p.Band[2] = {VX_PARAMEQ_HIGHSHELF, 2.0f, 6000.0f, 1.0f, true};
    fx = static_cast<CVxParametricEQFX*>(CreateVxParametricEQFX(&alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(kChannels, 0x3);
    fx->Init(&alloc, &context, params, format);
    fx->Reset();
    buffer.AttachContiguousDeinterleavedData(samples.data(), kFrames, kFrames, VxChannelConfig(kChannels, 0x3));
    object.key = 1;
    objects.uNumObjects = 1;
    objects.ppObjectBuffers = &pBuffer;
    objects.ppObjects = &pObject;
    Run();  // the first frame computes the coefficients and adds the keys
    uAllocsAfterInit = alloc.Allocations();
  }
  ~EngineEQ() {
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  void Run() {
    buffer.uValidFrames = kFrames;
    fx->Execute(objects);
    benchmark::DoNotOptimize(samples[0]);
  }
};

// swh's triple_para, one instance a channel, processing in place.
struct ReferenceEQ {
  vxbench::LadspaEffect ch[kChannels];
  std::vector<float> samples = Noise(kChannels * kFrames, 1);
  bool ok = true;
  ReferenceEQ() {
    for (VxUInt32 c = 0; c < kChannels; ++c) {
      vxbench::LadspaEffect& e = ch[c];
      ok = ok && e.Load("triple_para_1204.so", "triplePara", kRate);
      if (!ok) return;
      e.SetControl("Low-shelving gain", 4.0f);
      e.SetControl("Low-shelving frequency", 200.0f);
      e.SetControl("Band 1 gain", -3.0f);
      e.SetControl("Band 1 frequency", 1000.0f);
      e.SetControl("Band 1 bandwidth", 1.0f);
      e.SetControl("Band 2 gain", 0.0f);
      e.SetControl("Band 3 gain", 0.0f);
      e.SetControl("High-shelving gain", 2.0f);
      e.SetControl("High-shelving frequency", 6000.0f);
      e.ConnectIn(0, &samples[c * kFrames]);
      e.ConnectOut(0, &samples[c * kFrames]);
    }
  }
  void Run() {
    for (VxUInt32 c = 0; c < kChannels; ++c) ch[c].Run(kFrames);
    benchmark::DoNotOptimize(samples[0]);
  }
};

// Noise that a long run would turn into denormals or overflow is refreshed outside the timing.
template <class T>
void Refresh(T& io_side) {
  static const std::vector<float> s_noise = Noise(kChannels * kFrames, 7);
  std::copy(s_noise.begin(), s_noise.end(), io_side.samples.begin());
}

void BM_ParametricEQ3Band(benchmark::State& state) {
  EngineEQ eq;
  int n = 0;
  for (auto _ : state) {
    if (++n % 256 == 0) Refresh(eq);
    eq.Run();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_SwhTriplePara(benchmark::State& state) {
  ReferenceEQ ref;
  if (!ref.ok) {
    state.SkipWithError("swh triple_para_1204 not found (swh-plugins)");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    if (++n % 256 == 0) Refresh(ref);
    ref.Run();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_ParametricEQ3Band);
BENCHMARK(BM_SwhTriplePara);

// Rounds of kBuffersPerRound buffers, engine and reference alternated.
void PrintPairedRounds() {
  EngineEQ eq;
  ReferenceEQ ref;
  if (!ref.ok) return;
  auto timed = [](auto& side) {
    Refresh(side);
    const double t0 = vxbench::ThreadCpuNs();
    for (int i = 0; i < kBuffersPerRound; ++i) side.Run();
    return vxbench::ThreadCpuNs() - t0;
  };
  const int kRounds = 41;
  const double r = vxbench::MedianPairedRatio(kRounds, [&] { return timed(eq); }, [&] { return timed(ref); });
  std::printf("Paired rounds (%d of %d buffers, thread CPU time): 3-band EQ / swh triple_para = %.2f (goal <= 0.7)\n",
              kRounds, kBuffersPerRound, r);
  std::printf("Allocations by the EQ's Execute over the runs: %lu\n", eq.alloc.Allocations() - eq.uAllocsAfterInit);
}

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& t) {
    std::printf("\nBackend %s. 3-band parametric EQ / swh triple_para: %.2f (goal <= 0.7)\n", VX::DspSimd::BackendName(),
                t.Ratio("BM_ParametricEQ3Band", "BM_SwhTriplePara"));
    PrintPairedRounds();
  });
}
