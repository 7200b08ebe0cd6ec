// The spectral effects against published libraries doing the same work, 48 kHz, 1024-frame
// buffers: the real FFT against FFTW (fftwf r2c, FFTW_MEASURE) and kissfft (kiss_fftr); the
// harmonizer (one voice, +700 cents, N 1024, stereo) and the time stretch (150 %) against
// Rubber Band in real-time mode; the pitch shifter (+700 cents, stereo) against SoundTouch and
// swh's am_pitchshift (LADSPA). Google Benchmark runs of each side, then alternated paired
// rounds (thread CPU time) for the ratios, and the allocations each effect's Execute made.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kissfft/kiss_fftr.h>
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "dsp/VxDspKernels.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxFft.h"
#include "plugins/effects/harmonizer/VxHarmonizerFX.h"
#include "plugins/effects/harmonizer/VxHarmonizerFXParams.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFX.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFXParams.h"
#include "plugins/effects/timestretch/VxTimeStretchFX.h"
#include "plugins/effects/timestretch/VxTimeStretchFXParams.h"
#include "support/BenchLadspa.h"
#include "support/BenchPairedRounds.h"
#include "support/BenchRatios.h"

namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
// At 1024 frames a buffer, a round pushes 64 * 1024 / 48000, about 1.37 s of audio, through each
// side.
constexpr int kBuffersPerRound = 64;
constexpr int kRounds = 31;
// The frequency factor of +700 cents, about 1.498. Rubber Band's pitch scale and the LADSPA
// control take this factor, while the engine's blocks carry 700 cents and SoundTouch takes 7
// semitones, so a change of the shift has to be made in all of these places.
const float kSemitones7 = std::pow(2.0f, 7.0f / 12.0f);

// The plug-in allocator on the C heap, counting the allocations made.
class CountingAllocator : public VX::IVxPluginMemAlloc {
 public:
  // Goes through Malign, so a plain allocation is counted once there and gets 16-byte alignment.
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Malign(in_uSize, 16, nullptr, 0); }
  void Free(void* in_p) override { std::free(in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    ++m_uAllocations;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 100
    // bytes at 16 become 112. Memory from it is released with plain free, which is why Free needs
    // no size or alignment.
    return std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign);
  }
  // Reallocation is not offered: both forms return null, leave the old block alone and are not
  // counted.
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
  unsigned long Allocations() const { return m_uAllocations; }

 private:
  unsigned long m_uAllocations = 0;
};

// A tone with some noise, the same for every side.
std::vector<float> Source(size_t in_n, unsigned in_seed) {
  std::vector<float> x(in_n);
  unsigned s = in_seed;
  for (size_t i = 0; i < in_n; ++i) {
    // A linear congruential step, relying on unsigned wrap-around, so a given seed yields the same
    // noise on every run.
    s = s * 1664525u + 1013904223u;
    // 0.0576 rad a sample is about 440 Hz at 48 kHz. The top 24 bits of s fit a float exactly and
    // give a value in [0, 1), so the noise stays within +-0.05 and the sum within +-0.45.
    x[i] = 0.4f * std::sin(0.0576f * (float)i) + 0.1f * ((float)(s >> 8) / 16777216.0f - 0.5f);
  }
  return x;
}

// ---- real FFT --------------------------------------------------------------------------------

struct EngineFft {
  // A real transform of n samples has n / 2 + 1 distinct bins, 513 for 1024. The scratch holds n
  // complex values and is kept between runs, so Run itself allocates nothing here.
  explicit EngineFft(VxUInt32 n) : in(Source(n, 1)), out(n / 2 + 1), scratch(n) {
    // The configuration lives in one block owned by this struct: its size is asked for first,
    // rounded up to 16 for aligned_alloc, and InitFftConfig then fills it before any Run.
    block = std::aligned_alloc(16, (VxFft::GetFftConfigSize(VxFft::FftInputType_Real, n) + 15) / 16 * 16);
    VxFft::InitFftConfig(static_cast<VxFft::FftConfig*>(block), VxFft::FftInputType_Real, n);
  }
  ~EngineFft() { std::free(block); }
  void Run() { VxFft::FftReal(in.data(), out.data(), scratch.data(), static_cast<VxFft::FftConfig*>(block)); }
  void* block;
  std::vector<float> in;
  std::vector<VxFft::cpx_bin> out, scratch;
};

struct FftwFft {
  // The arrays come from FFTW's own allocator for its SIMD alignment, which a std::vector does not
  // promise. The plan is bound to these two pointers, so they must stay in place until it is
  // destroyed.
  explicit FftwFft(VxUInt32 n) : in(fftwf_alloc_real(n)), out(fftwf_alloc_complex(n / 2 + 1)) {
    plan = fftwf_plan_dft_r2c_1d((int)n, in, out, FFTW_MEASURE);  // measuring overwrites the input
    const std::vector<float> src = Source(n, 1);
    std::copy(src.begin(), src.end(), in);
  }
  ~FftwFft() {
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  // An out-of-place real-to-complex plan leaves its input intact, so each run transforms the same
  // samples.
  void Run() { fftwf_execute(plan); }
  float* in;
  fftwf_complex* out;
  fftwf_plan plan;
};

struct KissFft {
  // The 0 asks for the forward transform, and the two nulls let kissfft allocate the state itself.
  // kiss_fftr takes even lengths only, which holds for the sizes used here.
  explicit KissFft(VxUInt32 n) : in(Source(n, 1)), out(n / 2 + 1) { cfg = kiss_fftr_alloc((int)n, 0, nullptr, nullptr); }
  ~KissFft() { kiss_fftr_free(cfg); }
  void Run() { kiss_fftr(cfg, in.data(), out.data()); }
  kiss_fftr_cfg cfg;
  std::vector<float> in;
  std::vector<kiss_fft_cpx> out;
};

template <class T>
void BM_RealFft(benchmark::State& state) {
  T fft((VxUInt32)state.range(0));
  for (auto _ : state) {
    fft.Run();
    // Makes the compiler assume that the output in memory is read, so it can't drop the
    // transform's writes.
    benchmark::ClobberMemory();
  }
  // An item is one transform, not one sample, so rates at different N are not directly comparable.
  state.SetItemsProcessed(state.iterations());
}
// 1536 is 3 * 512, which adds a length that is not a power of two. PrintPairedRounds goes through
// the same four lengths.
BENCHMARK_TEMPLATE(BM_RealFft, EngineFft)->Arg(256)->Arg(1024)->Arg(4096)->Arg(1536);
BENCHMARK_TEMPLATE(BM_RealFft, FftwFft)->Arg(256)->Arg(1024)->Arg(4096)->Arg(1536);
BENCHMARK_TEMPLATE(BM_RealFft, KissFft)->Arg(256)->Arg(1024)->Arg(4096)->Arg(1536);

// ---- in-place engine effects ---------------------------------------------------------------

struct EngineInPlace {
  // Hosts a stereo in-place effect: the parameters are created and loaded from the packed block
  // before the effect's Init receives them. The allocation count is noted after Init and Reset, so
  // that what the effect allocates later can be told from its set-up.
  EngineInPlace(VxCreatePluginCallback in_create, VxCreateParamCallback in_createParams, const std::vector<VxUInt8>& in_block)
      : samples(2 * (size_t)kFrames), src(Source(kRate * 4, 3)) {
    params = in_createParams(&alloc);
    params->Init(&alloc, in_block.data(), (VxUInt32)in_block.size());
    fx = static_cast<VX::IVxInPlaceEffect*>(in_create(&alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO);
    ok = fx->Init(&alloc, nullptr, params, format) == VX_Success;
    fx->Reset();
    uAllocsAfterInit = alloc.Allocations();
  }
  ~EngineInPlace() {
    // The effect ends before the parameters it was given, and both before alloc, which as a member
    // outlives this destructor body.
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  void Run() {
    // The source has 192,000 samples, or 187 whole buffers. At pos 191,488 another 1024 would pass
    // the end, so reading restarts at 0 and the last 512 samples are not used.
    if (pos + kFrames > src.size()) pos = 0;
    // Execute overwrites samples, so the input is copied in again for each buffer, the right
    // channel kFrames after the left. The copy is part of the measured time.
    std::copy(src.begin() + pos, src.begin() + pos + kFrames, samples.begin());
    std::copy(src.begin() + pos, src.begin() + pos + kFrames, samples.begin() + kFrames);
    pos += kFrames;
    // Attached anew for each buffer, so that counts and state left by the last Execute don't carry
    // over.
    buffer.AttachContiguousDeinterleavedData(samples.data(), kFrames, kFrames, VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    buffer.eState = VX_DataReady;
    fx->Execute(&buffer);
    ++uExecutes;
  }
  CountingAllocator alloc;
  VX::IVxPluginParam* params = nullptr;
  VX::IVxInPlaceEffect* fx = nullptr;
  std::vector<float> samples, src;
  VxAudioBuffer buffer;
  size_t pos = 0;
  bool ok = false;
  unsigned long uAllocsAfterInit = 0, uExecutes = 0;
};

// Packs the parameters byte by byte without padding, in the machine's byte order. Each voice takes
// 1 + 6 * 4 = 25 bytes and the common tail 18, so the block is 68 bytes. The order of the calls is
// the layout: moving or dropping one shifts every value after it.
std::vector<VxUInt8> HarmonizerBlock() {
  std::vector<VxUInt8> b;
  auto f32 = [&](float f) { b.insert(b.end(), (VxUInt8*)&f, (VxUInt8*)&f + 4); };
  auto u32 = [&](VxUInt32 u) { b.insert(b.end(), (VxUInt8*)&u, (VxUInt8*)&u + 4); };
  for (int v = 0; v < 2; ++v) {
    // Writes 1 for the first voice and 0 for the second, so one voice runs although both carry 700
    // cents.
    b.push_back(v == 0);
    f32(700.0f);
    f32(0.0f);
    u32(0);
    f32(0.0f);
    f32(1000.0f);
    f32(1.0f);
  }
  u32(0);
  f32(0.0f);
  f32(0.0f);
  u32(1024);
  b.push_back(0);
  b.push_back(0);
  return b;
}

// The same kind of packing as for the harmonizer, but with the common values first, 18 bytes, and
// the single voice after them, 20 bytes: 38 in all.
std::vector<VxUInt8> PitchShifterBlock() {
  std::vector<VxUInt8> b;
  auto f32 = [&](float f) { b.insert(b.end(), (VxUInt8*)&f, (VxUInt8*)&f + 4); };
  auto u32 = [&](VxUInt32 u) { b.insert(b.end(), (VxUInt8*)&u, (VxUInt8*)&u + 4); };
  u32(0);
  f32(0.0f);
  f32(0.0f);
  f32(50.0f);
  b.push_back(0);
  b.push_back(0);
  f32(700.0f);
  u32(0);
  f32(0.0f);
  f32(1000.0f);
  f32(1.0f);
  return b;
}

// ---- time stretch (out of place) ------------------------------------------------------------

struct EngineStretch {
  EngineStretch() : inSamples(2 * (size_t)kFrames), outSamples(2 * (size_t)kFrames), src(Source(kRate * 4, 5)) {
    params = static_cast<CVxTimeStretchFXParams*>(CreateVxTimeStretchFXParams(&alloc));
    // No block is given here; the two fields that matter are then set directly, which has to come
    // before fx->Init receives the parameters.
    params->Init(&alloc, nullptr, 0);
    params->m_params.fTimeStretchPct = 150.0f;
    params->m_params.uWindowSize = 1024;
    fx = static_cast<CVxTimeStretchFX*>(CreateVxTimeStretchFX(&alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO);
    ok = fx->Init(&alloc, nullptr, params, format) == VX_Success;
    fx->Reset();
    // Both buffers are attached once and start with no valid frames, so the first Run begins by
    // filling the input.
    in.AttachContiguousDeinterleavedData(inSamples.data(), kFrames, 0, VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    out.AttachContiguousDeinterleavedData(outSamples.data(), kFrames, 0, VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
    uAllocsAfterInit = alloc.Allocations();
  }
  ~EngineStretch() {
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  // One full output buffer, pulling input as the host's node does.
  void Run() {
    out.uValidFrames = 0;
    // At 150 % an output buffer uses about 683 input frames, so an input buffer often outlasts one
    // Run; what is left, and offset, stay for the next. The bound of 16 keeps Run from looping
    // forever if the output never gets ready.
    for (int guard = 0; guard < 16; ++guard) {
      if (in.uValidFrames == 0) {
        if (pos + kFrames > src.size()) pos = 0;
        std::copy(src.begin() + pos, src.begin() + pos + kFrames, inSamples.begin());
        std::copy(src.begin() + pos, src.begin() + pos + kFrames, inSamples.begin() + kFrames);
        pos += kFrames;
        in.uValidFrames = kFrames;
        offset = 0;
      }
      in.eState = VX_DataReady;
      const VxUInt32 before = in.uValidFrames;
      fx->Execute(&in, offset, &out);
      ++uExecutes;
      // Execute lowers uValidFrames by what it consumed. If 1024 drops to 341, offset becomes 683,
      // where the next Execute starts reading; a refill sets it back to 0.
      offset += before - in.uValidFrames;
      if (out.eState == VX_DataReady) break;
    }
  }
  CountingAllocator alloc;
  CVxTimeStretchFXParams* params = nullptr;
  CVxTimeStretchFX* fx = nullptr;
  std::vector<float> inSamples, outSamples, src;
  VxAudioBuffer in, out;
  size_t pos = 0;
  VxUInt32 offset = 0;
  bool ok = false;
  unsigned long uAllocsAfterInit = 0, uExecutes = 0;
};

// Rubber Band in real-time mode, stereo: one output buffer per Run (time ratio and pitch scale).
struct RubberBandSide {
  RubberBandSide(double in_timeRatio, double in_pitchScale)
      : rb(kRate, 2, RubberBand::RubberBandStretcher::OptionProcessRealTime, in_timeRatio, in_pitchScale),
        src(Source(kRate * 4, 5)),
        inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames) {
    // Must come before the first process call; the feeding loop below then never passes more than
    // kFrames at once.
    rb.setMaxProcessSize(kFrames);
  }
  void Run() {
    size_t produced = 0;
    for (int guard = 0; guard < 16 && produced < kFrames; ++guard) {
      // Feeds input until the rest of this output buffer can be retrieved. Output beyond kFrames
      // stays inside the stretcher for the next Run.
      while (rb.available() < (int)(kFrames - produced)) {
        const size_t need = rb.getSamplesRequired();
        // Keeps n between 1 and kFrames: a request of 0 while output is still short becomes a full
        // buffer, so the loop goes on feeding, and a larger one is cut to what inL and inR hold.
        const size_t n = need == 0 ? kFrames : (need < kFrames ? need : kFrames);
        if (pos + n > src.size()) pos = 0;
        std::copy(src.begin() + pos, src.begin() + pos + n, inL.begin());
        std::copy(src.begin() + pos, src.begin() + pos + n, inR.begin());
        pos += n;
        const float* ins[2] = {inL.data(), inR.data()};
        rb.process(ins, n, false);
      }
      float* outs[2] = {outL.data() + produced, outR.data() + produced};
      produced += rb.retrieve(outs, kFrames - produced);
    }
  }
  RubberBand::RubberBandStretcher rb;
  std::vector<float> src, inL, inR, outL, outR;
  size_t pos = 0;
};

// This and the three structs below fix the constructor arguments, because BM_Effect and
// PrintPairedRounds default-construct their sides.
struct HarmonizerSide : EngineInPlace {
  HarmonizerSide() : EngineInPlace(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, HarmonizerBlock()) {}
};
struct PitchShifterSide : EngineInPlace {
  PitchShifterSide() : EngineInPlace(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, PitchShifterBlock()) {}
};
struct RubberBandPitch : RubberBandSide {
  RubberBandPitch() : RubberBandSide(1.0, kSemitones7) {}
};
struct RubberBandStretch : RubberBandSide {
  RubberBandStretch() : RubberBandSide(1.5, 1.0) {}
};

struct SoundTouchSide {
  SoundTouchSide() : src(Source(kRate * 4, 3)), inter(2 * (size_t)kFrames), out(2 * (size_t)kFrames) {
    st.setSampleRate(kRate);
    st.setChannels(2);
    st.setPitchSemiTones(7);
  }
  void Run() {
    if (pos + kFrames > src.size()) pos = 0;
    // SoundTouch takes interleaved samples, so the mono source is written to both channels of each
    // frame. putSamples and receiveSamples count frames, not floats.
    for (VxUInt32 i = 0; i < kFrames; ++i) inter[2 * i] = inter[2 * i + 1] = src[pos + i];
    pos += kFrames;
    st.putSamples(inter.data(), kFrames);
    // SoundTouch works in batches, so one Run may yield nothing and another several blocks.
    // Draining it each time keeps its output queue from growing.
    while (st.receiveSamples(out.data(), kFrames) > 0) {
    }
  }
  soundtouch::SoundTouch st;
  std::vector<float> src, inter, out;
  size_t pos = 0;
};

// swh's am_pitchshift is mono: one instance per channel.
struct SwhPitchSide {
  SwhPitchSide() : src(Source(kRate * 4, 3)), in(kFrames), outL(kFrames), outR(kFrames) {
    ok = left.Load("am_pitchshift_1433.so", "amPitchshift", kRate) && right.Load("am_pitchshift_1433.so", "amPitchshift", kRate);
    // If the plug-in can't be loaded, no port is connected and ok stays false; PrintPairedRounds
    // then leaves out this ratio.
    if (!ok) return;
    for (vxbench::LadspaEffect* e : {&left, &right}) {
      e->SetControl("Pitch shift", kSemitones7);
      e->ConnectIn(0, in.data());
    }
    left.ConnectOut(0, outL.data());
    right.ConnectOut(0, outR.data());
  }
  void Run() {
    if (pos + kFrames > src.size()) pos = 0;
    std::copy(src.begin() + pos, src.begin() + pos + kFrames, in.begin());
    pos += kFrames;
    left.Run(kFrames);
    right.Run(kFrames);
  }
  vxbench::LadspaEffect left, right;
  std::vector<float> src, in, outL, outR;
  size_t pos = 0;
  bool ok = false;
};

template <class T>
void BM_Effect(benchmark::State& state) {
  T side;
  for (auto _ : state) side.Run();
  // Counts frames, so items per second divided by 48,000 gives the speed relative to real time:
  // 4.8 million is 100 times.
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK_TEMPLATE(BM_Effect, HarmonizerSide);
BENCHMARK_TEMPLATE(BM_Effect, RubberBandPitch);
BENCHMARK_TEMPLATE(BM_Effect, EngineStretch);
BENCHMARK_TEMPLATE(BM_Effect, RubberBandStretch);
BENCHMARK_TEMPLATE(BM_Effect, PitchShifterSide);
BENCHMARK_TEMPLATE(BM_Effect, SoundTouchSide);
BENCHMARK_TEMPLATE(BM_Effect, SwhPitchSide);

// Returns a's time over b's, so below 1 means that a is faster. Neither side is reset between
// rounds, so positions, filter states and Execute counts run on through successive calls.
template <class A, class B>
double Paired(A& a, B& b, int in_perRound) {
  auto timed = [in_perRound](auto& side) {
    const double t0 = vxbench::ThreadCpuNs();
    for (int i = 0; i < in_perRound; ++i) side.Run();
    return vxbench::ThreadCpuNs() - t0;
  };
  return vxbench::MedianPairedRatio(kRounds, [&] { return timed(a); }, [&] { return timed(b); });
}

void PrintPairedRounds() {
  std::printf("\nPaired rounds (%d, alternated, thread CPU time), backend %s:\n", kRounds, VX::DspSimd::BackendName());
  for (VxUInt32 n : {256u, 1024u, 4096u, 1536u}) {
    EngineFft e(n);
    FftwFft w(n);
    KissFft k(n);
    // Keeps a round near 4 million samples whatever the length: 15,625 transforms at N 256, 976 at
    // 4096. Short transforms are thus timed over a long enough stretch.
    const int per = (int)(4000000 / n);
    std::printf("  real FFT N %4u: engine / FFTW %.2f (goal <= 2), engine / kissfft %.2f (goal <= 0.7)\n", n, Paired(e, w, per),
                Paired(e, k, per));
  }
  {
    HarmonizerSide h;
    RubberBandPitch rb;
    std::printf("  harmonizer (+700 cents, N 1024, stereo) / Rubber Band real-time: %.2f (goal <= 0.5)\n",
                Paired(h, rb, kBuffersPerRound));
    // Has to be a separate print after the paired rounds: uExecutes is 0 until they have run, and
    // arguments of a single call are evaluated in no fixed order.
    std::printf("    allocations per harmonizer Execute: %.2f\n",
                (double)(h.alloc.Allocations() - h.uAllocsAfterInit) / (double)h.uExecutes);
  }
  {
    EngineStretch s;
    RubberBandStretch rb;
    std::printf("  time stretch (150 %%, N 1024, stereo) / Rubber Band real-time: %.2f (goal <= 0.5)\n",
                Paired(s, rb, kBuffersPerRound));
    std::printf("    allocations per time stretch Execute: %.2f\n",
                (double)(s.alloc.Allocations() - s.uAllocsAfterInit) / (double)s.uExecutes);
  }
  {
    PitchShifterSide p;
    SoundTouchSide st;
    SwhPitchSide swh;
    std::printf("  pitch shifter (+700 cents, stereo) / SoundTouch: %.2f (goal <= 0.5)\n", Paired(p, st, kBuffersPerRound));
    if (swh.ok) std::printf("  pitch shifter / swh am_pitchshift: %.2f (goal <= 1)\n", Paired(p, swh, kBuffersPerRound));
    // Averages over the Executes of both comparisons when the LADSPA plug-in was loaded, since p
    // served in each.
    std::printf("    allocations per pitch shifter Execute: %.2f\n",
                (double)(p.alloc.Allocations() - p.uAllocsAfterInit) / (double)p.uExecutes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  // The recorder's figures are ignored here: the printed ratios come from PrintPairedRounds's own
  // timings, not from the separate Google Benchmark runs.
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder&) { PrintPairedRounds(); });
}
