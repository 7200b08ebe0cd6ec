// The RemoteIO sink's own work per 1024-frame buffer of a 5.1 main mix, in pump mode on the Apple
// stand-in (the render callback called on this thread): Consume (the gain ramp into the planar
// ring), PassData at the frame's end, and the render callback de-ringing into the platform's six
// buffers; against JACK's lock-free ring buffer moving the same frames with the same gain ramp
// (the engine's gain kernel), one ring per channel (jack_ringbuffer_write of the ramped frame,
// jack_ringbuffer_read into the platform buffer). The ratio (sink / JACK rings, lower is better) is printed after the table;
// goal <= 1.5.
#include <benchmark/benchmark.h>
#include <jack/ringbuffer.h>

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
#include "output/VxAudioSession.h"
#include "output/VxSinkiOS.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/support/FakeSinkContext.h"

namespace {

constexpr VxUInt32 kFrames = 1024;
constexpr VxUInt32 kChannels = 6;
constexpr VxUInt32 kMask51 = 0x60F;
constexpr VxUInt32 kRingFrames = 4;
const VxRamp kRamp(0.5f, 1.0f);

std::vector<float> Planes() { return vxbench::SinkTestPlanes(kChannels, kFrames); }
using BufferList = vxbench::SinkBufferList<kChannels, kFrames>;

// The sink made on the HDMI 5.1 route for a 5.1 request, its ring starting full (of silence) and
// kept full; each call is one buffer: Consume fills, the frame ends, the render callback drains
// one buffer.
struct SinkPass {
  SinkPass() {
    VXAPPLE::StandIn::Reset();
    VXAPPLE::StandIn::SetOSVersion(17, 0, 0);
    VXAPPLE::StandIn::SetRoute(VXAPPLE::StandIn::Route::HDMI51);
    CVxLEngine::GetDefaultPlatformInitSettings(g_PDSettings);
    g_PDSettings.uSampleRate = 48000;
    g_PDSettings.uRefillBufferCount = kRingFrames;
    g_settings.uNumSamplesPerFrame = kFrames;
    VxAudioLibSettings::SetAudioBufferSettings(48000, kFrames);
    VxMixer::InitMixerFunctTable();
    CVxLEngine::InitPlatformContext();
    VxAudioSession::Instance().Init();
    CVxSinkiOS::InitRemoteAudioUnit();
    pSink = static_cast<CVxSinkiOS*>(VxCreateLegacySink(VxFXMemAlloc::GetLower()));
    VxAudioFormat format;
    format.channelConfig = VxChannelConfig::Standard(kMask51);
    ok = pSink && pSink->Init(VxFXMemAlloc::GetLower(), &ctx, nullptr, format) == VX_Success &&
         format.channelConfig == VxChannelConfig::Standard(kMask51);
    if (!ok) return;
    mix.AttachContiguousDeinterleavedData(planes.data(), kFrames, kFrames, VxChannelConfig::Standard(kMask51));
    list = out.List();
  }
  ~SinkPass() {
    if (pSink) pSink->Term(VxFXMemAlloc::GetLower());
    VxAudioSession::Instance().Term();
    CVxLEngine::TermPlatformContext();
    VXAPPLE::StandIn::Reset();
  }
  void Fill() {
    pSink->Consume(&mix, kRamp);
    pSink->OnFrameEnd();
  }
  void operator()() {
    Fill();
    CVxSinkCoreAudioBase::RenderCallbackFunc(pSink, nullptr, &ts, 0, kFrames, list);
    benchmark::DoNotOptimize(out.data.data());
    benchmark::ClobberMemory();
  }
  vxtest::FakeSinkContext ctx;
  CVxSinkiOS* pSink = nullptr;
  bool ok = false;
  std::vector<float> planes = Planes();
  VxAudioBuffer mix;
  BufferList out;
  VXAPPLE::AudioBufferList* list = nullptr;
  VXAPPLE::AudioTimeStamp ts{};
};

// The same frames through one JACK ring per channel, as deep as the sink's, kept as far ahead.
struct JackPass {
  JackPass() {
    for (VxUInt32 c = 0; c < kChannels; ++c) {
      // JACK rounds its size up to a power of two and keeps one byte free: room for four frames.
      rings[c] = jack_ringbuffer_create((size_t)kRingFrames * kFrames * sizeof(float) + 1);
      ok = ok && rings[c];
    }
    list = out.List();
    mix.AttachContiguousDeinterleavedData(planes.data(), kFrames, kFrames, VxChannelConfig::Standard(kMask51));
    ramped.AttachContiguousDeinterleavedData(scratch.data(), kFrames, kFrames, VxChannelConfig::Standard(kMask51));
    for (VxUInt32 i = 0; ok && i < kRingFrames; ++i) Fill();
  }
  ~JackPass() {
    for (jack_ringbuffer_t* r : rings)
      if (r) jack_ringbuffer_free(r);
  }
  void Fill() {
    // The ramp through the engine's own gain kernel, so that the two sides differ by their rings
    // only.
    VxMixer::ApplyGain(&mix, &ramped, kRamp, false);
    for (VxUInt32 c = 0; c < kChannels; ++c)
      if (jack_ringbuffer_write_space(rings[c]) >= kFrames * sizeof(float))
        jack_ringbuffer_write(rings[c], reinterpret_cast<const char*>(ramped.GetChannel(c)), kFrames * sizeof(float));
  }
  void operator()() {
    Fill();
    for (VxUInt32 c = 0; c < kChannels; ++c)
      jack_ringbuffer_read(rings[c], static_cast<char*>(list->mBuffers[c].mData), kFrames * sizeof(float));
    benchmark::DoNotOptimize(out.data.data());
    benchmark::ClobberMemory();
  }
  jack_ringbuffer_t* rings[kChannels] = {};
  bool ok = true;
  std::vector<float> planes = Planes();
  std::vector<float> scratch = std::vector<float>((size_t)kChannels * kFrames);
  VxAudioBuffer mix, ramped;
  BufferList out;
  VXAPPLE::AudioBufferList* list = nullptr;
};

void BM_RemoteIOSinkConsumeAndRender(benchmark::State& state) {
  SinkPass pass;
  if (!pass.ok) {
    state.SkipWithError("the sink did not start with a 5.1 main mix");
    return;
  }
  for (auto _ : state) pass();
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
}
BENCHMARK(BM_RemoteIOSinkConsumeAndRender);

void BM_JackRingbufferPerChannel(benchmark::State& state) {
  JackPass pass;
  if (!pass.ok) {
    state.SkipWithError("no JACK ring buffer");
    return;
  }
  for (auto _ : state) pass();
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
}
BENCHMARK(BM_JackRingbufferPerChannel);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder& t) {
    std::printf("\nRatio (RemoteIO sink / JACK rings; goal <= 1.5):\n");
    std::printf("%-56s %8.2f\n", "Consume + PassData + render callback, 5.1, 1024 frames",
                t.Ratio("BM_RemoteIOSinkConsumeAndRender", "BM_JackRingbufferPerChannel"));
    // The same in paired rounds (sink, JACK, sink, ...: the median of the per-round ratios on
    // this thread's CPU time), the figure to go by on a loaded machine.
    SinkPass sink;
    JackPass jack;
    if (!sink.ok || !jack.ok) return;
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        101, &vxbench::ThreadCpuNs, nullptr, [&] { for (int i = 0; i < 20; ++i) sink(); },
        [&] { for (int i = 0; i < 20; ++i) jack(); });
    std::printf("%-56s %8.2f\n", "the same in paired rounds (101 rounds of 20 buffers)", r.timeRatio);
  });
}
