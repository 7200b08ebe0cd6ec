// Mixing: N voices (64, 256, 1024), each a looping mono 16-bit 48 kHz sound in memory at unity
// pitch, no filter or effect, a constant pan into a stereo master bus; one iteration renders one
// 1024-frame buffer of 48 kHz stereo float offline through the whole lower-engine frame (voice
// jobs, filter batch, bus job, device push), no lent workers. Each voice is the engine's own PCM
// voice, made by the lower engine's play commands from an instance whose media was written by the
// bank writer (tools/vxbank): media source, PCM codec, pitch, filter and volume automation nodes,
// then its mix connection's volumes and 2D pan matrix.
// Reference in the same run: OpenAL Soft in loopback, N looping mono sources, HRTF off.
// Printed: microseconds per voice per buffer for both and their ratio (goal: 0.5 or below), and
// the heap allocations the engine made over the timed frames (goal: 0; temporary-allocator
// blocks made before the timed frames are reused). Both sides render on the calling thread alone,
// so the ratio is taken on that thread's CPU time: on a shared machine the wall clock also counts
// the time other processes held the core.
#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "bus/VxBus.h"
#include "bus/VxEffectsMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "lower/VxPipelineBufferBase.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "stream/VxStreamMgr.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt32 kFrames = 1024;
constexpr VxUInt32 kLoopFrames = 48000;  // one second of 441 Hz, so that loops cross buffer edges

std::vector<VxInt16> MakeLoop() {
  std::vector<VxInt16> v(kLoopFrames);
  for (VxUInt32 i = 0; i < kLoopFrames; ++i) v[i] = (VxInt16)std::lrint(8000.0 * std::sin(2.0 * M_PI * 441.0 * i / kRate));
  return v;
}
const std::vector<VxInt16>& Loop() {
  static const std::vector<VxInt16> s_loop = MakeLoop();
  return s_loop;
}

// The loop as the engine's media file: mono 16-bit 48 kHz, looping over all its frames.
const vxbank::Bytes& LoopMedia() {
  static const vxbank::Bytes s_media = [] {
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = kRate;
    m.data = vxbank::PcmSamples(std::vector<std::int16_t>(Loop().begin(), Loop().end()));
    m.hasLoop = true;
    m.loopStart = 0;
    m.loopEnd = kLoopFrames - 1;
    return vxbank::WritePcmVxm(m);
  }();
  return s_media;
}

class Engine {
 public:
  explicit Engine(VxUInt32 in_uVoices) {
    VxJobMgrSettings settings;
    VX::JobMgr::GetDefaultSettings(settings);
    VX::JobMgr::Init(settings);
    // Media in memory is read through the stream manager's memory streams.
    VxStreamMgrSettings streamSettings;
    m_pStream = VX::StreamMgr::Create(streamSettings);
    m_pMonitor = VxMonitor::Instance();
    if (m_pMonitor) m_pMonitor->StartMonitoring(0);
    g_pRegistryMgr = &m_registry;
    m_registry.RegisterObject(1, nullptr);
    VxAudioLibSettings::SetAudioBufferSettings(kRate, kFrames);
    CVxOutputMgr::InitMainDevice(VxOutputSettings());
    m_bOk = m_pStream && CVxLEngine::SoftwareInit() == VX_Success;
    VxAudioLibSettings::SetAudioBufferSettings(kRate, kFrames);
    m_bOk = m_bOk && CVxEffectsMgr::Init(nullptr) == VX_Success;
    VxPipelineBufferBase::InitFreeListBuckets();
    CVxLEngine::SetVoiceFactory(nullptr);  // the engine's own PCM voice
    m_pBus = CVxBus::Create(1);
    for (VxUInt32 i = 0; i < in_uVoices; ++i) {
      m_pbis.emplace_back(new CVxPBI(nullptr, m_registry.GetObj(1), i + 1));
      CVxPBI& pbi = *m_pbis.back();
      VxSrcTypeInfo info;
      info.sourceID = 1;
      info.pluginID = 0x00010001;  // PCM
      info.SetType(SrcTypeMemory);
      pbi.SetSrcTypeInfo(info);
      pbi.GetMediaRef().pData = const_cast<VxUInt8*>(LoopMedia().data());
      pbi.GetMediaRef().uSize = (VxUInt32)LoopMedia().size();
      pbi.SetLooping(0);  // for ever
      // Voices out of phase: each starts at its own place in the loop.
      pbi.SetSourceSeekFrames((i * 977u) % kLoopFrames, false);
      pbi.SetOutputBus(m_pBus);
      pbi._Play();
    }
    CVxLEngineCmds::IncrementSyncCount();
    if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
    CVxLEngineCmds::ProcessAllCommands();
    // A voice whose start lies in the next frame waits among the disconnected sources until then.
    for (int i = 0; i < 8; ++i) Frame();  // connections, matrices and frame memory settle
    m_bOk = m_bOk && CVxLEngine::Sources().Length() == in_uVoices;
  }
  ~Engine() {
    CVxLEngine::Stop();
    m_pbis.clear();
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxLEngine::SoftwareTerm();
    CVxOutputMgr::Term();
    if (m_pBus) m_pBus->Release();
    m_registry.Term();
    g_pRegistryMgr = nullptr;
    CVxEffectsMgr::Term();
    VxPipelineBufferBase::TermFreeListBuckets();
    VxMonitor::Destroy();
    if (m_pStream) m_pStream->Destroy();
    VX::JobMgr::Term();
  }
  bool Ok() const { return m_bOk; }
  void Frame() { CVxLEngine::RenderFrameOnThisThread(); }

 private:
  VX::IVxStreamMgr* m_pStream = nullptr;
  VxMonitor* m_pMonitor = nullptr;
  CVxRegistryMgr m_registry;
  CVxBus* m_pBus = nullptr;
  std::vector<std::unique_ptr<CVxPBI>> m_pbis;
  bool m_bOk = false;
};

VxUInt64 s_uTimedAllocs[3] = {0, 0, 0};

int SizeIndex(VxUInt32 in_n) { return in_n == 64 ? 0 : in_n == 256 ? 1 : 2; }

void BM_Vexlo(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  Engine engine(n);
  if (!engine.Ok()) {
    state.SkipWithError("engine did not start");
    return;
  }
  const VxUInt64 uBefore = vxbench::g_uAllocs.load();
  for (auto _ : state) engine.Frame();
  s_uTimedAllocs[SizeIndex(n)] = vxbench::g_uAllocs.load() - uBefore;
  state.counters["allocs"] = (double)s_uTimedAllocs[SizeIndex(n)];
}

void BM_OpenAL(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  ALCdevice* pDevice = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!pDevice) {
    state.SkipWithError("no loopback device");
    return;
  }
  const ALCint attrs[] = {ALC_FREQUENCY, (ALCint)kRate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_MONO_SOURCES, 2048, ALC_STEREO_SOURCES, 0,
                          ALC_HRTF_SOFT, ALC_FALSE, 0};
  ALCcontext* pCtx = alcCreateContext(pDevice, attrs);
  alcMakeContextCurrent(pCtx);
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, Loop().data(), (ALsizei)(kLoopFrames * sizeof(VxInt16)), (ALsizei)kRate);
  std::vector<ALuint> sources(n);
  alGenSources((ALsizei)n, sources.data());
  for (VxUInt32 i = 0; i < n; ++i) {
    alSourcei(sources[i], AL_BUFFER, (ALint)buffer);
    alSourcei(sources[i], AL_LOOPING, AL_TRUE);
    alSourcei(sources[i], AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(sources[i], AL_POSITION, 0.0f, 0.0f, -1.0f);  // constant, straight ahead
    alSourcei(sources[i], AL_SAMPLE_OFFSET, (ALint)((i * 977u) % kLoopFrames));
  }
  alSourcePlayv((ALsizei)n, sources.data());
  const bool bOk = alGetError() == AL_NO_ERROR;
  std::vector<float> out(kFrames * 2);
  for (int i = 0; i < 8; ++i) alcRenderSamplesSOFT(pDevice, out.data(), (ALCsizei)kFrames);
  if (!bOk) state.SkipWithError("OpenAL setup failed");
  for (auto _ : state) {
    alcRenderSamplesSOFT(pDevice, out.data(), (ALCsizei)kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  alDeleteSources((ALsizei)n, sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(pCtx);
  alcCloseDevice(pDevice);
}

BENCHMARK(BM_Vexlo)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAL)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::printf("\nMixing, one 1024-frame stereo buffer (us per voice per buffer):\n");
  std::printf("%6s %10s %10s %8s %8s\n", "voices", "engine", "OpenAL", "ratio", "allocs");
  for (VxUInt32 n : {64u, 256u, 1024u}) {
    const std::string a = "BM_Vexlo/" + std::to_string(n), b = "BM_OpenAL/" + std::to_string(n);
    std::printf("%6u %10.3f %10.3f %8.3f %8llu\n", n, recorder.Time(a) / n, recorder.Time(b) / n, recorder.Ratio(a, b),
                (unsigned long long)s_uTimedAllocs[SizeIndex(n)]);
  }
  benchmark::Shutdown();
  VX::MemoryMgr::Term();
  return 0;
}
