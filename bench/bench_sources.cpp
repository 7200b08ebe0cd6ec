// The Quorvel synthesizer's voice, oversampled, against the same work done with STK: two sine
// oscillators an octave apart, ring-modulated at four times the rate, low-passed by three
// Butterworth sections and decimated, on 1024-frame mono buffers at 48 kHz. STK runs its block
// forms (SineWave and BiQuad ticking whole StkFrames). Rounds of the two alternate; the printed
// ratio is the median of the per-round ratios on thread CPU time.
#include <benchmark/benchmark.h>
#include <stk/BiQuad.h>
#include <stk/SineWave.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/VxAudioFormat.h"
#include "bench/support/BenchRatios.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "dsp/VxBiquadDesign.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/sources/quorvel/VxQuorvel.h"
#include "plugins/sources/quorvel/VxQuorvelParams.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
constexpr unsigned kBuffersPerRound = 47;  // about one second
constexpr unsigned kRounds = 31;
constexpr float kHz = 220.0f;

class HeapAllocator : public VX::IVxPluginMemAlloc {
 public:
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Malign(in_uSize, 16, nullptr, 0); }
  void Free(void* in_p) override { std::free(in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    return std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign);
  }
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
};

// One Quorvel voice as the host runs it (no context: no MIDI, no random seed needed).
class Engine {
 public:
  Engine() : m_samples(kFrames) {
    m_pParams = static_cast<CVxQuorvelParams*>(CreateVxQuorvelParams(&m_alloc));
    m_pParams->Init(&m_alloc, nullptr, 0);
    m_pParams->fBaseFrequency = kHz;
    m_pParams->iCombination = 1;  // ring
    m_pParams->osc[1].iTranspose = 1200;
    m_pParams->fNoiseLevel = -120.0f;
    m_pParams->bOversampling = true;
    m_pSrc = static_cast<VX::IVxSourcePlugin*>(CreateVxQuorvel(&m_alloc));
    VxAudioFormat format;
    format.SetAll(kRate, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER), 32, 4, VX_FLOAT, VX_NONINTERLEAVED);
    m_bOk = m_pSrc->Init(&m_alloc, nullptr, m_pParams, format) == VX_Success && m_pSrc->Reset() == VX_Success;
    m_buffer.AttachContiguousDeinterleavedData(m_samples.data(), kFrames, 0, format.channelConfig);
  }
  ~Engine() {
    m_pSrc->Term(&m_alloc);
    m_pParams->Term(&m_alloc);
  }
  bool Ok() const { return m_bOk; }
  void Round() {
    for (unsigned b = 0; b < kBuffersPerRound; ++b) {
      m_buffer.uValidFrames = 0;
      m_pSrc->Execute(&m_buffer);
      benchmark::DoNotOptimize(m_samples.data());
    }
  }

 private:
  HeapAllocator m_alloc;
  std::vector<float> m_samples;
  VxAudioBuffer m_buffer;
  CVxQuorvelParams* m_pParams = nullptr;
  VX::IVxSourcePlugin* m_pSrc = nullptr;
  bool m_bOk = false;
};

// The same voice in STK at four times the rate.
class Reference {
 public:
  Reference() : m_a(4 * kFrames, 1), m_b(4 * kFrames, 1), m_out(kFrames) {
    stk::Stk::setSampleRate(4.0 * kRate);
    m_osc1.setFrequency(kHz);
    m_osc2.setFrequency(2.0 * kHz);
    const DSP::BiquadDesign d = DSP::ComputeBiquadDesign(DSP::FilterType_LowPass, 4.0f * kRate, 0.375f * kRate, 0, 1);
    for (stk::BiQuad& f : m_lp) f.setCoefficients(d.fB0, d.fB1, d.fB2, d.fA1, d.fA2, true);
  }
  void Round() {
    for (unsigned b = 0; b < kBuffersPerRound; ++b) {
      m_osc1.tick(m_a);
      m_osc2.tick(m_b);
      m_a *= m_b;
      for (stk::BiQuad& f : m_lp) f.tick(m_a);
      for (unsigned i = 0; i < kFrames; ++i) m_out[i] = (float)m_a[4 * i + 3];
      benchmark::DoNotOptimize(m_out.data());
    }
  }

 private:
  stk::SineWave m_osc1, m_osc2;
  stk::BiQuad m_lp[3];
  stk::StkFrames m_a, m_b;
  std::vector<float> m_out;
};

struct Figures {
  double ratio = 0, engineUs = 0, referenceUs = 0;
  bool bOk = false;
} g_figures;

void BM_QuorvelVoice(benchmark::State& state) {
  Engine eng;
  Reference ref;
  if (!eng.Ok()) {
    state.SkipWithError("the synthesizer could not be set up");
    return;
  }
  for (int i = 0; i < 2; ++i) {  // warm caches and lines
    eng.Round();
    ref.Round();
  }
  for (auto _ : state) {
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        kRounds, &vxbench::ThreadCpuNs, nullptr, [&] { eng.Round(); }, [&] { ref.Round(); });
    g_figures.ratio = r.timeRatio;
    g_figures.engineUs = r.aNs * 1e-3 / kBuffersPerRound;
    g_figures.referenceUs = r.bNs * 1e-3 / kBuffersPerRound;
    state.SetIterationTime(r.aNs * 1e-9);
  }
  g_figures.bOk = true;
}

void Print(const vxbench::TimeRecorder&) {
  std::printf("\nQuorvel voice (ring of two sines, oversampled), 1024-frame mono at 48 kHz; engine / STK, median of %u "
              "paired rounds of %u buffers on thread CPU time (goal: 1.0 or below)\n",
              kRounds, kBuffersPerRound);
  std::printf("%-16s %14s %14s %8s\n", "case", "us/buffer", "STK us/buffer", "ratio");
  if (g_figures.bOk)
    std::printf("%-16s %14.3f %14.3f %8.3f\n", "quorvel ring 4x", g_figures.engineUs, g_figures.referenceUs,
                g_figures.ratio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_QuorvelVoice", &BM_QuorvelVoice)->Iterations(1)->UseManualTime();
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, &Print);
}
