// The AVAudioEngine sink's own work per 1024-frame buffer of a 7.1.4 main mix, in pump mode on
// the Apple stand-in: Consume (gain ramp and interleave into the ring) and the main source's
// render block (de-interleave into the platform's twelve buffers, in the port's order), against
// a plain interleave loop and a plain de-interleave loop over the same frames. The ratio (sink /
// plain loops, lower is better) is printed after the table; goal <= 1.5.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/BenchSinkBuffers.h"
#include "base/VxAudioFormat.h"
#include "dsp/VxMixer.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "output/VxAVAudioEngineSink.h"
#include "output/VxAudioSession.h"
#include "output/VxSinkParams.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/support/FakeSinkContext.h"

namespace {

constexpr VxUInt32 kFrames = 1024;
constexpr VxUInt32 kChannels = 12;
constexpr VxUInt32 kMask714 = 0x2D63F;


std::vector<float> Planes() { return vxbench::SinkTestPlanes(kChannels, kFrames); }
using BufferList = vxbench::SinkBufferList<kChannels, kFrames>;

// The sink started on a 7.1.4 route; each call is one buffer: the render block drains, Consume
// fills, the frame ends.
struct SinkPass {
  SinkPass() {
    VXAPPLE::StandIn::Reset();
    VXAPPLE::StandIn::SetOSVersion(17, 0, 0);
    VXAPPLE::StandIn::SetRoute(VXAPPLE::StandIn::Route::Surround714);
    CVxLEngine::GetDefaultPlatformInitSettings(g_PDSettings);
    g_PDSettings.uSampleRate = 48000;
    VxAudioLibSettings::SetAudioBufferSettings(48000, kFrames);
    VxMixer::InitMixerFunctTable();
    CVxLEngine::InitPlatformContext();
    VxAudioSession::Instance().Init();
    SystemSinkParams params;  // 3D audio allowed keeps the heights; speakers: no spatial audio
    const bool on = true;
    params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1);
    pSink = static_cast<VxAVAudioEngineSink*>(VxCreateAVAudioEngineSink(VxFXMemAlloc::GetLower()));
    VxAudioFormat format;
    ok = pSink && pSink->Init(VxFXMemAlloc::GetLower(), &ctx, &params, format) == VX_Success &&
         pSink->Reset() == VX_Success && pSink->GetMainMixConfig() == VxChannelConfig::Standard(kMask714);
    if (!ok) return;
    mix.AttachContiguousDeinterleavedData(planes.data(), kFrames, kFrames, VxChannelConfig::Standard(kMask714));
    list = out.List();
  }
  ~SinkPass() {
    if (pSink) pSink->Term(VxFXMemAlloc::GetLower());
    VxAudioSession::Instance().Term();
    CVxLEngine::TermPlatformContext();
    VXAPPLE::StandIn::Reset();
  }
  void operator()() {
    bool silence = false;
    pSink->GetEngineSource(0)->m_pSourceNode->m_block(&silence, &ts, kFrames, list);
    pSink->Consume(&mix, nullptr, VxAudioObjects(), VxRamp(0.5f, 1.0f));
    pSink->OnFrameEnd();
    benchmark::DoNotOptimize(out.data.data());
    benchmark::ClobberMemory();
  }
  vxtest::FakeSinkContext ctx;
  VxAVAudioEngineSink* pSink = nullptr;
  bool ok = false;
  std::vector<float> planes = Planes();
  VxAudioBuffer mix;
  BufferList out;
  VXAPPLE::AudioBufferList* list = nullptr;
  VXAPPLE::AudioTimeStamp ts{};
};

// The same frames through a plain gain-ramp interleave and a plain de-interleave.
struct PlainPass {
  void operator()() {
    // Gain ramp and interleave.
    const float g0 = 0.5f, step = (1.0f - 0.5f) / kFrames;
    for (VxUInt32 f = 0; f < kFrames; ++f) {
      const float g = g0 + (f + 1) * step;
      for (VxUInt32 c = 0; c < kChannels; ++c) ring[(size_t)f * kChannels + c] = planes[(size_t)c * kFrames + f] * g;
    }
    // De-interleave into the platform's buffers.
    for (VxUInt32 c = 0; c < kChannels; ++c) {
      float* dst = static_cast<float*>(list->mBuffers[map[c]].mData);
      for (VxUInt32 f = 0; f < kFrames; ++f) dst[f] = ring[(size_t)f * kChannels + c];
    }
    benchmark::DoNotOptimize(out.data.data());
    benchmark::ClobberMemory();
  }
  std::vector<float> planes = Planes();
  std::vector<float> ring = std::vector<float>((size_t)kChannels * kFrames);
  BufferList out;
  VXAPPLE::AudioBufferList* list = out.List();
  const VxUInt8 map[kChannels] = {0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11};
};

void BM_SinkConsumeAndRender(benchmark::State& state) {
  SinkPass pass;
  if (!pass.ok) {
    state.SkipWithError("the sink did not start with a 7.1.4 main mix");
    return;
  }
  for (auto _ : state) pass();
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
}
BENCHMARK(BM_SinkConsumeAndRender);

void BM_PlainInterleaveDeinterleave(benchmark::State& state) {
  PlainPass pass;
  for (auto _ : state) pass();
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
}
BENCHMARK(BM_PlainInterleaveDeinterleave);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& t) {
    std::printf("\nRatio (sink / plain loops; goal <= 1.5):\n");
    std::printf("%-56s %8.2f\n", "Consume + render block, 7.1.4, 1024 frames",
                t.Ratio("BM_SinkConsumeAndRender", "BM_PlainInterleaveDeinterleave"));
    // The same in paired rounds (sink, plain loops, sink, ...: the median of the per-round
    // ratios on this thread's CPU time), the figure to go by on a loaded machine.
    SinkPass sink;
    PlainPass plain;
    if (!sink.ok) return;
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        101, &vxbench::ThreadCpuNs, nullptr, [&] { for (int i = 0; i < 20; ++i) sink(); },
        [&] { for (int i = 0; i < 20; ++i) plain(); });
    std::printf("%-56s %8.2f\n", "the same in paired rounds", r.timeRatio);
  });
}
