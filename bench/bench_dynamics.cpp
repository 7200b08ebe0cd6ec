// The dynamics effects against published LADSPA effects doing the same job, in the same run, on
// 1024-frame stereo buffers at 48 kHz of noise: the compressor (RMS detection, threshold −20 dB,
// 4:1, 10 ms attack, 100 ms release, linked) against swh's sc4 (RMS, the same settings, hard
// knee), and the peak limiter (10 ms look-ahead, −12 dB, ratio 100, 200 ms release, linked)
// against swh's fast look-ahead limiter (−12 dB, 200 ms release). Besides Google Benchmark's
// runs, rounds of the two are alternated in the same thread and the median of the per-round CPU
// time ratios is printed (engine / reference; goal <= 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchLadspa.h"
#include "bench/support/BenchPairedRounds.h"
#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/compressor/VxDynamicsFX.h"
#include "plugins/effects/peaklimiter/VxPeakLimiterFX.h"
#include "plugins/effects/peaklimiter/VxPeakLimiterFXParams.h"
#include "voice/VxAudioObject.h"

namespace {

constexpr VxUInt32 kRate = 48000;
// Both sides also use this as the channel stride: in each 2048-sample vector the first channel
// fills [0, 1024) and the second [1024, 2048).
constexpr VxUInt16 kFrames = 1024;
// One round is 200 * 1024 = 204,800 frames, about 4.27 s of audio, between two clock readings.
constexpr int kBuffersPerRound = 200;
constexpr int kRounds = 31;

// The C heap as a plug-in allocator (what Init takes; Execute takes nothing).
class HeapAlloc : public VX::IVxPluginMemAlloc {
 public:
  // Goes through Malign so that each block comes from aligned_alloc and the one std::free in Free
  // fits them all.
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Malign(in_uSize, 16, nullptr, 0); }
  void Free(void* in_p) override { std::free(in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    // The size is rounded up to a multiple of the alignment, which aligned_alloc may demand: 20
    // bytes at 16 become (20 + 15) / 16 * 16 = 32. The alignment is a divisor here, so it must not
    // be zero.
    return std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign);
  }
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
};

// The same seed gives the same samples, which is how both sides, each using seed 7, process
// identical input.
std::vector<float> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  // Uniform noise within ±0.7 has an RMS of about 0.40 (−7.9 dB) and peaks near −3.1 dB, above
  // both the −20 dB and the −12 dB threshold, so the gain computers have real work to do.
  std::uniform_real_distribution<float> d(-0.7f, 0.7f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// An engine effect on one stereo buffer, its input restored before each run.
template <class FX, class PARAMS>
struct EngineSide {
  HeapAlloc alloc;
  PARAMS* params = nullptr;
  FX* fx = nullptr;
  std::vector<float> input = Noise(2 * kFrames, 7);
  // The working copy that the effect overwrites in place. It is initialised from input, so it must
  // stay declared after it.
  std::vector<float> samples = input;
  VxAudioBuffer buffer;
  VxAudioObject object;
  // This and pObject act as one-element pointer arrays. objects keeps their addresses, so an
  // EngineSide must not be copied or moved once built; the New functions therefore create it on
  // the heap.
  VxAudioBuffer* pBuffer = &buffer;
  VxAudioObject* pObject = &object;
  VxAudioObjects objects;

  // The parameters are created and filled from the block first, because the effect's Init receives
  // them.
  EngineSide(VX::IVxPlugin* (*in_create)(VX::IVxPluginMemAlloc*), VX::IVxPluginParam* (*in_createParams)(VX::IVxPluginMemAlloc*),
             const std::vector<VxUInt8>& in_block) {
    params = static_cast<PARAMS*>(in_createParams(&alloc));
    params->Init(&alloc, in_block.data(), (VxUInt32)in_block.size());
    fx = static_cast<FX*>(in_create(&alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(2, 0x3);
    fx->Init(&alloc, nullptr, params, format);
    fx->Reset();
    // The buffer works directly on the storage of samples, so that vector must not be resized
    // afterwards.
    buffer.AttachContiguousDeinterleavedData(samples.data(), kFrames, kFrames, VxChannelConfig(2, 0x3));
    buffer.eState = VX_DataReady;
    objects.uNumObjects = 1;
    objects.ppObjectBuffers = &pBuffer;
    objects.ppObjects = &pObject;
  }
  // The effect goes first, since it was given the parameters at Init.
  ~EngineSide() {
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  void Run() {
    // Without this the effect would process its own output again and the level would change from
    // run to run. The 8 KB copy counts towards the engine's time; the LADSPA side needs none, as
    // its output goes elsewhere.
    std::memcpy(samples.data(), input.data(), input.size() * sizeof(float));
    buffer.uValidFrames = kFrames;
    Execute();
  }
  // There is no general definition, only the two specialisations below; another FX type needs its
  // own, placed before the first use that instantiates it.
  void Execute();
};
template <>
void EngineSide<VX::IVxInPlaceObjectEffect, VX::IVxPluginParam>::Execute() {
  fx->Execute(objects);
}
template <>
void EngineSide<VX::IVxInPlaceEffect, VX::IVxPluginParam>::Execute() {
  fx->Execute(&buffer);
}

// Packs the floats as raw bytes in native order, followed by two one-byte flags: five floats give
// 5 * 4 + 2 = 22 bytes. The order of the values is the order the parameter class reads them in, so
// it must not change.
std::vector<VxUInt8> Block(std::initializer_list<float> in_f) {
  std::vector<VxUInt8> b;
  for (float f : in_f) {
    VxUInt8 x[4];
    std::memcpy(x, &f, 4);
    b.insert(b.end(), x, x + 4);
  }
  b.push_back(1);  // process LFE
  b.push_back(1);  // channel link
  return b;
}

using Compressor = EngineSide<VX::IVxInPlaceObjectEffect, VX::IVxPluginParam>;
using Limiter = EngineSide<VX::IVxInPlaceEffect, VX::IVxPluginParam>;
Compressor* NewCompressor() {
  // Times are in seconds here (0.01 = 10 ms attack, 0.1 = 100 ms release), whereas sc4 below takes
  // milliseconds.
  return new Compressor(CreateVxCompressorFX, CreateVxCompressorFXParams, Block({-20.0f, 4.0f, 0.01f, 0.1f, 0.0f}));
}
Limiter* NewLimiter() {
  // The third value is the look-ahead, where the compressor has its attack.
  return new Limiter(CreateVxPeakLimiterFX, CreateVxPeakLimiterFXParams, Block({-12.0f, 100.0f, 0.01f, 0.2f, 0.0f}));
}

// A stereo LADSPA effect with separate input and output buffers.
struct LadspaSide {
  vxbench::LadspaEffect fx;
  std::vector<float> in = Noise(2 * kFrames, 7);
  std::vector<float> out = std::vector<float>(2 * kFrames);
  bool ok = false;
  LadspaSide(const char* in_pszLib, const char* in_pszLabel) {
    // The port counts are asked for only once the load has succeeded. On failure ok stays false
    // and no port is connected.
    ok = fx.Load(in_pszLib, in_pszLabel, kRate) && fx.NumAudioIns() == 2 && fx.NumAudioOuts() == 2;
    if (!ok) return;
    // Ports are connected once and hold raw pointers, so in and out must keep their size for the
    // life of the object.
    fx.ConnectIn(0, in.data());
    fx.ConnectIn(1, in.data() + kFrames);
    fx.ConnectOut(0, out.data());
    fx.ConnectOut(1, out.data() + kFrames);
  }
  void Run() { fx.Run(kFrames); }
};
LadspaSide* NewSc4() {
  auto* s = new LadspaSide("sc4_1882.so", "sc4");
  if (s->ok) {
    s->fx.SetControl("RMS/peak", 1.0f);
    s->fx.SetControl("Attack", 10.0f);
    s->fx.SetControl("Release", 100.0f);
    s->fx.SetControl("Threshold", -20.0f);
    s->fx.SetControl("Ratio", 4.0f);
    s->fx.SetControl("Knee", 1.0f);
    s->fx.SetControl("Makeup", 0.0f);
  }
  return s;
}
LadspaSide* NewFastLimiter() {
  auto* s = new LadspaSide("fast_lookahead_limiter_1913.so", "fastLookaheadLimiter");
  if (s->ok) {
    s->fx.SetControl("Input gain", 0.0f);
    s->fx.SetControl("Limit", -12.0f);
    // In seconds, unlike sc4's release: 0.2 is the 200 ms given to the engine's limiter.
    s->fx.SetControl("Release", 0.2f);
  }
  return s;
}

template <class SIDE>
double RoundSeconds(SIDE& io_side) {
  // Thread CPU time leaves out the periods in which the thread is not scheduled, so other load on
  // the machine disturbs the figure less than it would wall time.
  const double t0 = vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (int i = 0; i < kBuffersPerRound; ++i) io_side.Run();
  return vxbench::NowSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
}

template <class SIDE, SIDE* (*NEW)()>
void BM_Side(benchmark::State& state) {
  // Built outside the timed loop, so loading and initialisation are not measured; the effect's
  // internal state carries on from one iteration to the next.
  std::unique_ptr<SIDE> s(NEW());
  for (auto _ : state) {
    s->Run();
    benchmark::ClobberMemory();
  }
  // Items are frames, so items per second divided by 48,000 gives the multiple of real time.
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Side<Compressor, NewCompressor>)->Name("Compressor/engine");
BENCHMARK(BM_Side<LadspaSide, NewSc4>)->Name("Compressor/sc4");
BENCHMARK(BM_Side<Limiter, NewLimiter>)->Name("PeakLimiter/engine");
BENCHMARK(BM_Side<LadspaSide, NewFastLimiter>)->Name("PeakLimiter/fast_lookahead_limiter");

template <class ENGINE, ENGINE* (*NEWE)(), LadspaSide* (*NEWR)()>
void PrintRatio(const char* in_pszName) {
  std::unique_ptr<ENGINE> e(NEWE());
  std::unique_ptr<LadspaSide> r(NEWR());
  // A missing reference plug-in only skips this comparison; the program goes on to the next one.
  if (!r->ok) {
    std::printf("%s: reference not available\n", in_pszName);
    return;
  }
  // Both sides are built once and keep their state across rounds. A result of 0.5 would mean the
  // engine needs half the reference's CPU time.
  const double ratio =
      vxbench::MedianPairedRatio(kRounds, [&] { return RoundSeconds(*e); }, [&] { return RoundSeconds(*r); });
  std::printf("%s: engine / reference CPU time, median of %d paired rounds of %d buffers: %.3f (goal <= 1)\n",
              in_pszName, kRounds, kBuffersPerRound, ratio);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes Google Benchmark's own flags out of argv. A filter given there affects the registered
  // runs only: the two ratios below are printed regardless, and a missed goal does not change the
  // exit code.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio<Compressor, NewCompressor, NewSc4>("compressor vs sc4");
  PrintRatio<Limiter, NewLimiter, NewFastLimiter>("peak limiter vs fast_lookahead_limiter");
  return 0;
}
