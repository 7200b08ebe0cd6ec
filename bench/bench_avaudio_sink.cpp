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


std::vector<float> Planes() {
  std::vector<float> v((size_t)kChannels * kFrames);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.5f * std::sin(0.001f * (float)i);
  return v;
}

// Twelve platform buffers of one buffer list.
struct BufferList {
  std::vector<float> data = std::vector<float>((size_t)kChannels * kFrames);
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(VXAPPLE::AudioBufferListSize(kChannels));
  VXAPPLE::AudioBufferList* List() {
    auto* l = reinterpret_cast<VXAPPLE::AudioBufferList*>(bytes.data());
    l->mNumberBuffers = kChannels;
    for (VxUInt32 c = 0; c < kChannels; ++c)
      l->mBuffers[c] = VXAPPLE::AudioBuffer{1, kFrames * 4, data.data() + (size_t)c * kFrames};
    return l;
  }
};

void BM_SinkConsumeAndRender(benchmark::State& state) {
  VXAPPLE::StandIn::Reset();
  VXAPPLE::StandIn::SetOSVersion(17, 0, 0);
  VXAPPLE::StandIn::SetRoute(VXAPPLE::StandIn::Route::Surround714);
  CVxLEngine::GetDefaultPlatformInitSettings(g_PDSettings);
  g_PDSettings.uSampleRate = 48000;
  VxAudioLibSettings::SetAudioBufferSettings(48000, kFrames);
  VxMixer::InitMixerFunctTable();
  CVxLEngine::InitPlatformContext();
  VxAudioSession::Instance().Init();
  vxtest::FakeSinkContext ctx;
  SystemSinkParams params;  // 3D audio allowed keeps the heights; speakers: no spatial audio
  const bool on = true;
  params.SetParam(SystemSinkParams::ParamID_Allow3DAudio, &on, 1);
  auto* pSink = static_cast<VxAVAudioEngineSink*>(VxCreateAVAudioEngineSink(VxFXMemAlloc::GetLower()));
  VxAudioFormat format;
  if (!pSink || pSink->Init(VxFXMemAlloc::GetLower(), &ctx, &params, format) != VX_Success || pSink->Reset() != VX_Success ||
      pSink->GetMainMixConfig() != VxChannelConfig::Standard(kMask714)) {
    state.SkipWithError("the sink did not start with a 7.1.4 main mix");
    return;
  }
  std::vector<float> planes = Planes();
  VxAudioBuffer mix;
  mix.AttachContiguousDeinterleavedData(planes.data(), kFrames, kFrames, VxChannelConfig::Standard(kMask714));
  BufferList out;
  VXAPPLE::AudioBufferList* list = out.List();
  auto& block = pSink->GetEngineSource(0)->m_pSourceNode->m_block;
  VXAPPLE::AudioTimeStamp ts{};
  for (auto _ : state) {
    bool silence = false;
    block(&silence, &ts, kFrames, list);
    pSink->Consume(&mix, nullptr, VxAudioObjects(), VxRamp(0.5f, 1.0f));
    pSink->OnFrameEnd();
    benchmark::DoNotOptimize(out.data.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
  pSink->Term(VxFXMemAlloc::GetLower());
  VxAudioSession::Instance().Term();
  CVxLEngine::TermPlatformContext();
  VXAPPLE::StandIn::Reset();
}
BENCHMARK(BM_SinkConsumeAndRender);

void BM_PlainInterleaveDeinterleave(benchmark::State& state) {
  std::vector<float> planes = Planes();
  std::vector<float> ring((size_t)kChannels * kFrames);
  BufferList out;
  VXAPPLE::AudioBufferList* list = out.List();
  const VxUInt8 map[kChannels] = {0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11};
  for (auto _ : state) {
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
  });
}
