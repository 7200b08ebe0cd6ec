// The delay-family built-in effects against published LADSPA effects doing the same work, on
// 1024-frame stereo buffers at 48 kHz: the delay (0.5 s, feedback) against tap_stereo_echo, the
// tremolo against tap_tremolo (one instance a channel) and the flanger against swh's flanger
// (one instance a channel). Rounds of the two alternate; the printed ratio is the median of the
// per-round ratios on thread CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/VxAudioFormat.h"
#include "bench/support/BenchLadspa.h"
#include "bench/support/BenchRatios.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/delay/VxDelayFX.h"
#include "plugins/effects/delay/VxDelayFXParams.h"
#include "plugins/effects/flanger/VxFlangerFX.h"
#include "plugins/effects/flanger/VxFlangerFXParams.h"
#include "plugins/effects/tremolo/VxTremoloFX.h"
#include "plugins/effects/tremolo/VxTremoloFXParams.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
// 47 buffers of 1024 frames make 48128 frames, just over a second at 48 kHz, so one round outlasts
// the 0.5 s delay line of 24000 frames. The microsecond figures are divided by this count.
constexpr unsigned kBuffersPerRound = 47;  // about one second
constexpr unsigned kRounds = 31;

// The plug-in allocator on the C heap, as a host's would be (the effects' per-frame scratch
// comes from it).
class HeapAllocator : public VX::IVxPluginMemAlloc {
 public:
  // Plain requests go through the aligned path with 16 bytes, so every block comes from
  // std::aligned_alloc and Free can hand any of them to std::free.
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Malign(in_uSize, 16, nullptr, 0); }
  void Free(void* in_p) override { std::free(in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
    // up: 100 bytes at alignment 16 become 115 / 16 * 16 = 112.
    return std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign);
  }
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
};

// Stereo noise at −12 dBFS, the same for both sides of a comparison.
std::vector<float> Noise(size_t in_n, unsigned in_seed) {
  // A fixed seed repeats the same sequence. Engine and Reference both pass seed 1 and the same
  // length, which is what gives them identical input.
  std::mt19937 rng(in_seed);
  std::uniform_real_distribution<float> u(-0.25f, 0.25f);
  std::vector<float> v(in_n);
  for (float& x : v) x = u(rng);
  return v;
}

// An engine effect on a planar stereo buffer, set up as the host sets it up.
class Engine {
 public:
  // The parameter object is built and filled before the effect, because the effect's Init receives
  // it.
  Engine(VxCreatePluginCallback in_create, VxCreateParamCallback in_createParams,
         const std::vector<std::pair<VxInt16, float>>& in_params)
      : m_samples(2 * kFrames), m_input(Noise(2 * kFrames, 1)) {
    m_pParams = in_createParams(&m_alloc);
    m_pParams->Init(&m_alloc, nullptr, 0);
    // Each value is passed as a float with a float's size, on/off switches included, such as the
    // delay's feedback switch at 1.0f.
    for (const auto& p : in_params) m_pParams->SetParam(p.first, &p.second, sizeof(float));
    m_pFx = static_cast<VX::IVxInPlaceEffect*>(in_create(&m_alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO);
    m_bOk = m_pFx->Init(&m_alloc, nullptr, m_pParams, format) == VX_Success;
    if (m_bOk) m_pFx->Reset();
    // The buffer works directly on m_samples, left channel in the first 1024 floats and right in
    // the next 1024, so the vector must never be resized afterwards.
    m_buffer.AttachContiguousDeinterleavedData(m_samples.data(), kFrames, kFrames, format.channelConfig);
  }
  // The effect ends before the parameters it was given, and both end while m_alloc, which their
  // creators received, still exists.
  ~Engine() {
    m_pFx->Term(&m_alloc);
    m_pParams->Term(&m_alloc);
  }
  bool Ok() const { return m_bOk; }
  void Round() {
    for (unsigned b = 0; b < kBuffersPerRound; ++b) {
      // The effect overwrites its input, so fresh noise is copied in for each buffer; otherwise
      // each pass would process the previous output again. The copy falls inside the timed round.
      std::copy(m_input.begin(), m_input.end(), m_samples.begin());
      // State and valid frame count are set again for each buffer, so that nothing Execute leaves
      // in them carries over to the next call.
      m_buffer.eState = VX_DataReady;
      m_buffer.uValidFrames = kFrames;
      m_pFx->Execute(&m_buffer);
      benchmark::DoNotOptimize(m_samples.data());
    }
  }

 private:
  HeapAllocator m_alloc;
  std::vector<float> m_samples, m_input;
  VxAudioBuffer m_buffer;
  VX::IVxPluginParam* m_pParams = nullptr;
  VX::IVxInPlaceEffect* m_pFx = nullptr;
  bool m_bOk = false;
};

// LADSPA instances covering a stereo buffer: one stereo instance, or one a channel.
class Reference {
 public:
  // The first instance's audio input count picks the layout: one input means a second instance is
  // loaded for the right channel, more means a single instance takes both.
  Reference(const char* in_pszLibrary, const char* in_pszLabel, const std::vector<std::pair<const char*, float>>& in_controls)
      : m_in(Noise(2 * kFrames, 1)), m_out(2 * kFrames) {
    m_instances[0].Load(in_pszLibrary, in_pszLabel, kRate);
    m_bOk = m_instances[0].NumAudioIns() > 0;
    if (m_bOk && m_instances[0].NumAudioIns() == 1) {
      m_uCount = 2;
      m_bOk = m_instances[1].Load(in_pszLibrary, in_pszLabel, kRate);
    }
    for (unsigned k = 0; k < m_uCount && m_bOk; ++k) {
      // The && stops at the first control that fails to set, which leaves Ok() false, so a
      // misspelled control name cannot yield a comparison with wrong settings.
      for (const auto& c : in_controls) m_bOk = m_bOk && m_instances[k].SetControl(c.first, c.second);
      if (m_uCount == 1) {
        for (size_t ch = 0; ch < 2; ++ch) {
          m_instances[0].ConnectIn(ch, m_in.data() + ch * kFrames);
          m_instances[0].ConnectOut(ch, m_out.data() + ch * kFrames);
        }
      } else {
        m_instances[k].ConnectIn(0, m_in.data() + k * kFrames);
        m_instances[k].ConnectOut(0, m_out.data() + k * kFrames);
      }
    }
  }
  bool Ok() const { return m_bOk; }
  // Input and output are separate buffers connected once in the constructor, so the noise stays
  // intact and needs no copy between runs.
  void Round() {
    for (unsigned b = 0; b < kBuffersPerRound; ++b) {
      for (unsigned k = 0; k < m_uCount; ++k) m_instances[k].Run(kFrames);
      benchmark::DoNotOptimize(m_out.data());
    }
  }

 private:
  vxbench::LadspaEffect m_instances[2];
  unsigned m_uCount = 1;
  std::vector<float> m_in, m_out;
  bool m_bOk = false;
};

// One comparison: params configure the engine's effect and controls the reference. The two sides
// may use different units, as with the delay's 0.5 against 500.
struct Case {
  // Also the key into g_figures and part of the benchmark's name, so it must be unique.
  const char* name;
  const char* reference;
  VxCreatePluginCallback create;
  VxCreateParamCallback createParams;
  std::vector<std::pair<VxInt16, float>> params;
  const char* library;
  const char* label;
  std::vector<std::pair<const char*, float>> controls;
};

const std::vector<Case>& Cases() {
  // Static because main registers pointers to these elements, which must stay valid until the
  // benchmarks run.
  static const std::vector<Case> s_cases = {
      {"delay", "tap_stereo_echo", CreateVxDelayFX, CreateVxDelayFXParams,
       {{VX_DELAYFXPARAM_DELAYTIME_ID, 0.5f},
        {VX_DELAYFXPARAM_FEEDBACK_ID, 50.0f},
        {VX_DELAYFXPARAM_FEEDBACKENABLED_ID, 1.0f},
        {VX_DELAYFXPARAM_WETDRYMIX_ID, 50.0f}},
       "tap_echo.so",
       "tap_stereo_echo",
       {{"L Delay", 500.0f}, {"R/Haas Delay", 500.0f}, {"L Feedback", 50.0f}, {"R/Haas Feedback", 50.0f}}},
      {"tremolo", "tap_tremolo", CreateVxTremoloFX, CreateVxTremoloFXParams,
       {{VX_TREMOLOFXPARAM_MODDEPTH_ID, 80.0f}, {VX_TREMOLOFXPARAM_MODFREQUENCY_ID, 5.0f}},
       "tap_tremolo.so",
       "tap_tremolo",
       {{"Frequency", 5.0f}, {"Depth", 80.0f}}},
      {"flanger", "swh flanger", CreateVxFlangerFX, CreateVxFlangerFXParams,
       {{VX_FLANGERFXPARAM_DELAYTIME_ID, 6.0f},
        {VX_FLANGERFXPARAM_BLEND_ID, 0.7f},
        {VX_FLANGERFXPARAM_FEEDFORWARD_ID, 0.7f},
        {VX_FLANGERFXPARAM_FEEDBACK_ID, 0.5f},
        {VX_FLANGERFXPARAM_MODDEPTH_ID, 60.0f},
        {VX_FLANGERFXPARAM_MODFREQUENCY_ID, 0.33f}},
       "flanger_1191.so",
       "flanger",
       {{"Delay base", 6.0f}, {"Max slowdown", 2.5f}, {"LFO frequency", 0.33f}, {"Feedback", 0.5f}}},
  };
  return s_cases;
}

struct Figures {
  double ratio = 0, engineUs = 0, referenceUs = 0;
  bool bOk = false;
};
// Carries results from BM_Effect to Print, which runs after the benchmarks.
std::map<std::string, Figures> g_figures;

void BM_Effect(benchmark::State& state, const Case* in_pCase) {
  Engine eng(in_pCase->create, in_pCase->createParams, in_pCase->params);
  Reference ref(in_pCase->library, in_pCase->label, in_pCase->controls);
  if (!eng.Ok() || !ref.Ok()) {
    state.SkipWithError("the effect or its LADSPA reference could not be set up");
    return;
  }
  // Two rounds are 96256 frames, about four lengths of the 0.5 s delay, so timing starts with
  // echoes already circulating.
  for (int i = 0; i < 2; ++i) {  // warm caches and lines
    eng.Round();
    ref.Round();
  }
  Figures& fig = g_figures[in_pCase->name];
  // The single registered iteration holds all 31 paired rounds.
  for (auto _ : state) {
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        kRounds, &vxbench::ThreadCpuNs, nullptr, [&] { eng.Round(); }, [&] { ref.Round(); });
    fig.ratio = r.timeRatio;
    // Nanoseconds a round become microseconds a buffer: 470000 ns gives 470 us, over 47 buffers 10
    // us.
    fig.engineUs = r.aNs * 1e-3 / kBuffersPerRound;
    fig.referenceUs = r.bNs * 1e-3 / kBuffersPerRound;
    // Google Benchmark is given the engine's round time alone, in seconds; the reference's time
    // reaches the user only through g_figures.
    state.SetIterationTime(r.aNs * 1e-9);
  }
  fig.bOk = true;
}

// The recorder is ignored because it has no reference times to form a ratio from.
void Print(const vxbench::TimeRecorder&) {
  std::printf("\nDelay-family effects, 1024-frame stereo at 48 kHz; engine / LADSPA reference, median of %u paired "
              "rounds of %u buffers on thread CPU time (goal: 1.0 or below)\n",
              kRounds, kBuffersPerRound);
  std::printf("%-10s %-18s %14s %14s %8s\n", "effect", "reference", "us/buffer", "ref us/buffer", "ratio");
  for (const Case& c : Cases()) {
    // Looking up a skipped case inserts an empty entry whose bOk is false, so no row is printed
    // for it.
    const Figures& f = g_figures[c.name];
    if (f.bOk) std::printf("%-10s %-18s %14.3f %14.3f %8.3f\n", c.name, c.reference, f.engineUs, f.referenceUs, f.ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before RunWithRatios. Manual time makes the reported figure the one
  // BM_Effect sets, not the wall time of both sides together.
  for (const Case& c : Cases())
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + c.name).c_str(), &BM_Effect, &c)
        ->Iterations(1)
        ->UseManualTime();
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, &Print);
}
