// The reverbs against published reverbs doing the same work at 48 kHz, 1024-frame buffers of
// noise: the matrix reverb (8 lines, stereo in and out) against swh's gverb (LADSPA, mono in,
// stereo out), and the room reverb (defaults, stereo) against STK's FreeVerb (stereo). Each pair
// is timed by Google Benchmark and by paired rounds (engine and reference alternated, CPU time of
// 100 buffers a round, median of the per-round ratios). The engine effects run through the
// plug-in contract, Execute included (its scratch allocation too).
#include <benchmark/benchmark.h>
#include <stk/FreeVerb.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "base/VxAudioFormat.h"
#include "bench/support/BenchLadspa.h"
#include "bench/support/BenchPairedRounds.h"
#include "bench/support/BenchRatios.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxFXMemAlloc.h"
#include "plugins/effects/matrixreverb/VxFDNReverbFX.h"
#include "plugins/effects/matrixreverb/VxFDNReverbFXParams.h"
#include "plugins/effects/roomverb/VxAmbioraFX.h"
#include "plugins/effects/roomverb/VxAmbioraFXParams.h"

namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
constexpr int kBuffersPerRound = 100;

std::vector<float> Noise(size_t in_n, unsigned in_seed) {
  std::mt19937 rng(in_seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> v(in_n);
  for (float& x : v) x = d(rng);
  return v;
}

// An engine effect on a stereo buffer, refilled with the same noise before each Execute.
class EngineReverb {
 public:
  EngineReverb(VxCreatePluginCallback in_create, VxCreateParamCallback in_createParams)
      : m_samples(2 * kFrames), m_noise(Noise(2 * kFrames, 7)) {
    VX::IVxPluginMemAlloc* alloc = VxFXMemAlloc::GetLower();
    m_pParams = in_createParams(alloc);
    m_pParams->Init(alloc, nullptr, 0);
    m_pFx = static_cast<VX::IVxInPlaceEffect*>(in_create(alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO);
    m_bOk = m_pFx->Init(alloc, nullptr, m_pParams, format) == VX_Success && m_pFx->Reset() == VX_Success;
    m_buffer.AttachContiguousDeinterleavedData(m_samples.data(), kFrames, kFrames, format.channelConfig);
  }
  ~EngineReverb() {
    m_pFx->Term(VxFXMemAlloc::GetLower());
    m_pParams->Term(VxFXMemAlloc::GetLower());
  }
  bool Ok() const { return m_bOk; }
  void Buffer() {
    std::copy(m_noise.begin(), m_noise.end(), m_samples.begin());
    m_buffer.uValidFrames = kFrames;
    m_buffer.eState = VX_DataReady;
    m_pFx->Execute(&m_buffer);
    benchmark::DoNotOptimize(m_samples.data());
  }

 private:
  std::vector<float> m_samples, m_noise;
  VxAudioBuffer m_buffer;
  VX::IVxPluginParam* m_pParams = nullptr;
  VX::IVxInPlaceEffect* m_pFx = nullptr;
  bool m_bOk = false;
};

// swh's gverb with its defaults (dry signal off, as the engine's wet path is what is compared),
// the left input of the same noise.
class GverbReference {
 public:
  GverbReference() : m_in(Noise(kFrames, 7)), m_l(kFrames), m_r(kFrames), m_work(kFrames) {
    m_bOk = m_fx.Load("gverb_1216.so", "gverb", kRate) && m_fx.NumAudioIns() == 1 && m_fx.NumAudioOuts() == 2;
    if (!m_bOk) return;
    m_fx.SetControl("Reverb time", 4.0f);
    m_fx.ConnectIn(0, m_work.data());
    m_fx.ConnectOut(0, m_l.data());
    m_fx.ConnectOut(1, m_r.data());
  }
  bool Ok() const { return m_bOk; }
  void Buffer() {
    std::copy(m_in.begin(), m_in.end(), m_work.begin());
    m_fx.Run(kFrames);
    benchmark::DoNotOptimize(m_l.data());
  }

 private:
  vxbench::LadspaEffect m_fx;
  std::vector<float> m_in, m_l, m_r, m_work;
  bool m_bOk = false;
};

// STK's FreeVerb (double precision, its defaults), stereo frames of the same noise.
class FreeVerbReference {
 public:
  FreeVerbReference() : m_in(kFrames, 2), m_out(kFrames, 2) {
    stk::Stk::setSampleRate(kRate);
    m_verb.reset(new stk::FreeVerb());
    const std::vector<float> n = Noise(2 * kFrames, 7);
    for (unsigned i = 0; i < kFrames; ++i) {
      m_in(i, 0) = n[i];
      m_in(i, 1) = n[kFrames + i];
    }
  }
  void Buffer() {
    m_verb->tick(m_in, m_out);
    benchmark::DoNotOptimize(&m_out[0]);
  }

 private:
  std::unique_ptr<stk::FreeVerb> m_verb;
  stk::StkFrames m_in, m_out;
};

template <class T>
void RunBuffers(benchmark::State& state, T& in_side) {
  for (auto _ : state) in_side.Buffer();
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_MatrixReverb(benchmark::State& state) {
  EngineReverb fx(CreateVxMatrixReverbFX, CreateVxMatrixReverbFXParams);
  if (!fx.Ok()) return state.SkipWithError("matrix reverb init");
  RunBuffers(state, fx);
}
void BM_Gverb(benchmark::State& state) {
  GverbReference ref;
  if (!ref.Ok()) return state.SkipWithError("gverb_1216.so not loaded");
  RunBuffers(state, ref);
}
void BM_RoomReverb(benchmark::State& state) {
  EngineReverb fx(CreateVxAmbioraFX, CreateVxAmbioraFXParams);
  if (!fx.Ok()) return state.SkipWithError("room reverb init");
  RunBuffers(state, fx);
}
void BM_FreeVerb(benchmark::State& state) {
  FreeVerbReference ref;
  RunBuffers(state, ref);
}
BENCHMARK(BM_MatrixReverb)->MinTime(0.3);
BENCHMARK(BM_Gverb)->MinTime(0.3);
BENCHMARK(BM_RoomReverb)->MinTime(0.3);
BENCHMARK(BM_FreeVerb)->MinTime(0.3);

template <class T>
double CpuSecondsOf(T& in_side) {
  const double t0 = vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (int b = 0; b < kBuffersPerRound; ++b) in_side.Buffer();
  return vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
}

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& in_times) {
    std::printf("\nEngine time / reference time, 48 kHz, %u-frame stereo buffers (< 1: the engine is faster)\n",
                (unsigned)kFrames);
    std::printf("pair                             goal   table  paired rounds (median of 21)\n");
    double paired = 0;
    {
      EngineReverb fx(CreateVxMatrixReverbFX, CreateVxMatrixReverbFXParams);
      GverbReference ref;
      if (fx.Ok() && ref.Ok())
        paired = vxbench::MedianPairedRatio(21, [&] { return CpuSecondsOf(fx); }, [&] { return CpuSecondsOf(ref); });
    }
    std::printf("matrix reverb (8) / gverb       %5.2f  %6.2f  %6.2f\n", 1.0,
                in_times.Ratio("BM_MatrixReverb", "BM_Gverb"), paired);
    {
      EngineReverb fx(CreateVxAmbioraFX, CreateVxAmbioraFXParams);
      FreeVerbReference ref;
      paired = fx.Ok() ? vxbench::MedianPairedRatio(21, [&] { return CpuSecondsOf(fx); },
                                                    [&] { return CpuSecondsOf(ref); })
                       : 0.0;
    }
    std::printf("room reverb / FreeVerb          %5.2f  %6.2f  %6.2f\n", 1.5,
                in_times.Ratio("BM_RoomReverb", "BM_FreeVerb"), paired);
  });
}
