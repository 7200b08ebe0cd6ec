// Mixing: N voices (64, 256, 1024), each a looping mono 16-bit 48 kHz sound in memory at unity
// pitch, no filter or effect, a constant pan into a stereo master bus; one iteration renders one
// 1024-frame buffer of 48 kHz stereo float offline through the whole lower-engine frame (voice
// jobs, filter batch, bus job, device push), no lent workers. The voice reads its 16-bit frames
// through the engine's resampler at unity pitch (what the PCM voice's pitch node does).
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
#include "dsp/VxResampler.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "lower/VxPipelineBufferBase.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "tests/support/NullStreamMgr.h"
#include "voice/VxVPLSrcCbxNode.h"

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

// A voice playing the looping 16-bit sound at unity pitch, panned at -3 dB to both sides.
class PcmVoice : public CVxVPLSrcCbxNode {
 public:
  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, PcmVoice()); }
  VXRESULT AddSrc(CVxPBI* in_pCtx, bool in_bActive) override {
    AttachContext(in_pCtx, in_bActive);
    m_channelConfig = VxChannelConfig(1, 0x4);
    VxAudioFormat format;
    format.SetAll(kRate, m_channelConfig, 16, 2, VX_INT, VX_INTERLEAVED);
    if (m_pitch.Init(format, kRate) != VX_Success) return VX_Fail;
    m_pitch.SetRequestedFrames(kFrames);
    // Voices out of phase: each starts at its own place in the loop.
    const VxUInt32 uStart = (VxUInt32)(in_pCtx->GetPlayingID() * 977u) % kLoopFrames;
    m_in.AttachInterleavedData(const_cast<VxInt16*>(Loop().data()), (VxUInt16)kLoopFrames,
                               (VxUInt16)(kLoopFrames - uStart), m_channelConfig);
    m_pitch.SetInputBufferOffset(uStart);
    return VX_Success;
  }
  VXRESULT FetchStreamedData(CVxPBI*) override { return VX_Success; }
  VXRESULT AddPipeline() override { return VX_Success; }
  bool StartRun(VxVPLState& io_state) override {
    io_state.ClearData();
    for (VxMixConnection* c = BeginConnection(); c; c = c->pNextItem) {
      c->MixVolume() = VxRamp(1.0f, 1.0f);
      c->RayVolume() = VxRamp(1.0f, 1.0f);
      VxConnectedObject* pObj = c->EnsureObjectExists(0, 0);
      pObj->Validate(m_channelConfig);
      bool bChanged = false;
      if (pObj->ResetMatrixAndFilters(bChanged) != VX_Success) continue;
      for (int half = 0; half < 2; ++half) {
        VxReal32* p = half ? pObj->Mix().Prev() : pObj->Mix().Next();
        p[0] = p[1] = 0.70710677f;
        p[2] = p[3] = 0.0f;
      }
    }
    return true;
  }
  void RunFrame() override {
    // The engine's own unity-pitch reader converts the 16-bit loop, as the PCM voice's pitch node
    // does; the loop's input block restarts when it has been read to its end.
    m_out.AttachContiguousDeinterleavedData(m_samples, kFrames, 0, m_channelConfig);
    VXRESULT eRes = VX_DataNeeded;
    for (int guard = 0; guard < 4 && eRes != VX_DataReady; ++guard) {
      if (m_in.uValidFrames == 0) {
        m_in.AttachInterleavedData(const_cast<VxInt16*>(Loop().data()), (VxUInt16)kLoopFrames, (VxUInt16)kLoopFrames,
                                   m_channelConfig);
        m_pitch.SetInputBufferOffset(0);
      }
      eRes = m_pitch.Execute(&m_in, &m_out);
    }
    m_VPLState.AttachContiguousDeinterleavedData(m_samples, kFrames, kFrames, m_channelConfig);
    m_VPLState.result = VX_DataReady;
  }

 private:
  alignas(16) VxReal32 m_samples[kFrames];
  CVxResampler m_pitch;
  VxAudioBuffer m_in;
  VxAudioBuffer m_out;
};

class Engine {
 public:
  explicit Engine(VxUInt32 in_uVoices) {
    VxJobMgrSettings settings;
    VX::JobMgr::GetDefaultSettings(settings);
    VX::JobMgr::Init(settings);
    m_pMonitor = VxMonitor::Instance();
    if (m_pMonitor) m_pMonitor->StartMonitoring(0);
    g_pRegistryMgr = &m_registry;
    m_registry.RegisterObject(1, nullptr);
    VxAudioLibSettings::SetAudioBufferSettings(kRate, kFrames);
    CVxOutputMgr::InitMainDevice(VxOutputSettings());
    m_bOk = CVxLEngine::SoftwareInit() == VX_Success;
    CVxLEngine::SetVoiceFactory(&PcmVoice::Create);
    m_pBus = CVxBus::Create(1);
    for (VxUInt32 i = 0; i < in_uVoices; ++i) {
      m_pbis.emplace_back(new CVxPBI(nullptr, m_registry.GetObj(1), i + 1));
      m_pbis.back()->SetOutputBus(m_pBus);
      m_pbis.back()->_Play();
    }
    CVxLEngineCmds::IncrementSyncCount();
    if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
    CVxLEngineCmds::ProcessAllCommands();
    m_bOk = m_bOk && CVxLEngine::Sources().Length() == in_uVoices;
    for (int i = 0; i < 8; ++i) Frame();  // connections, matrices and frame memory settle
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
    VxPipelineBufferBase::TermFreeListBuckets();
    VxMonitor::Destroy();
    VX::JobMgr::Term();
  }
  bool Ok() const { return m_bOk; }
  void Frame() {
    VX::TempAlloc::BeginTick(VX::TempAlloc::Type_AudioRender);
    VX::JobMgr::AcquireGlobalLock();
    VX::JobMgr::Job chain = CVxLEngine::SoftwarePerformAsync();
    VX::JobMgr::WorkUntilDone(chain);
    VX::JobMgr::ReleaseGlobalLock();
    VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
  }

 private:
  vxtest::NullStreamMgr m_stream;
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
