// One frame of N voices (32, 128, 512) playing looping 44.1 kHz mono PCM from memory into one
// stereo bus at 48 kHz: each voice's start decision, pull through its chain (media source, PCM
// codec, resampler, filter and volume automation nodes), volumes and the mix of its connection,
// against a plain loop that does the same reads, linear resampling, gain ramps and mixing without
// the pipeline. Ratio = voices / plain loop (goal <= 2). The voices' frames also count the heap
// allocations they make (goal: none per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "bus/VxBus.h"
#include "bus/VxBusCtx.h"
#include "bus/VxEffectsMgr.h"
#include "dsp/VxMixer.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "lower/VxVPL.h"
#include "memory/VxTempAlloc.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "stream/VxStreamMgr.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kFrames = 1024;
constexpr VxUInt32 kMediaFrames = 44100;
constexpr VxUInt32 kMediaRate = 44100;

std::vector<std::int16_t> Samples(VxUInt32 in_uVoice) {
  std::vector<std::int16_t> s(kMediaFrames);
  for (VxUInt32 i = 0; i < kMediaFrames; ++i)
    s[i] = (std::int16_t)std::lround(12000.0 * std::sin(2.0 * M_PI * (200.0 + 7.0 * in_uVoice) * i / kMediaRate));
  return s;
}

vxbank::Bytes Media(VxUInt32 in_uVoice) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kMediaRate;
  m.data = vxbank::PcmSamples(Samples(in_uVoice));
  m.hasLoop = true;
  m.loopStart = 0;
  m.loopEnd = kMediaFrames - 1;
  return vxbank::WritePcmVxm(m);
}

VxUInt64 g_uAllocsPerFrame[3] = {0, 0, 0};

// The engine around the voices: jobs, stream manager, registry, main output, lower engine,
// codecs and the buffer pool.
struct Engine {
  Engine() {
    VxJobMgrSettings js;
    VX::JobMgr::GetDefaultSettings(js);
    bOk = VX::JobMgr::Init(js) == VX_Success;
    VxStreamMgrSettings ss;
    pStream = VX::StreamMgr::Create(ss);
    VxAudioLibSettings::SetAudioBufferSettings(48000, kFrames);
    g_pRegistryMgr = &registry;
    bOk = bOk && pStream && registry.RegisterObject(1, nullptr) == VX_Success;
    // As the engine's own Init: the plug-in registry first (in the software init), then the main
    // output, whose sink is one of its plug-ins.
    bOk = bOk && CVxLEngine::SoftwareInit() == VX_Success;
    VxAudioLibSettings::SetAudioBufferSettings(48000, kFrames);
    bOk = bOk && CVxOutputMgr::InitMainDevice(VxOutputSettings()) == VX_Success;
    VxPipelineBufferBase::InitFreeListBuckets();
    pBus = CVxBus::Create(10);
    pEntry = bOk ? CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pBus, registry.GetObj(1)), nullptr) : nullptr;
    bOk = bOk && pEntry;
  }
  ~Engine() {
    CVxLEngine::Stop();
    CVxLEngine::SoftwareTerm();
    CVxOutputMgr::Term();
    if (pBus) pBus->Release();
    registry.Term();
    g_pRegistryMgr = nullptr;
    CVxEffectsMgr::Term();
    VxPipelineBufferBase::TermFreeListBuckets();
    if (pStream) pStream->Destroy();
    VX::JobMgr::Term();
  }
  bool bOk = false;
  VX::IVxStreamMgr* pStream = nullptr;
  CVxRegistryMgr registry;
  CVxBus* pBus = nullptr;
  VxVPL* pEntry = nullptr;
};

void BM_VoicesFrame(benchmark::State& state) {
  const VxUInt32 uVoices = (VxUInt32)state.range(0);
  Engine e;
  if (!e.bOk) {
    state.SkipWithError("the engine did not start");
    return;
  }
  std::vector<vxbank::Bytes> media;
  std::vector<std::unique_ptr<CVxPBI>> pbis;
  std::vector<CVxVPLSrcCbxNode*> voices;
  for (VxUInt32 v = 0; v < uVoices; ++v) {
    media.push_back(Media(v % 16));
    pbis.emplace_back(new CVxPBI(nullptr, e.registry.GetObj(1), 1000 + v));
    CVxPBI& pbi = *pbis.back();
    VxSrcTypeInfo info;
    info.sourceID = 1;
    info.pluginID = 0x00010001;
    info.SetType(SrcTypeMemory);
    pbi.SetSrcTypeInfo(info);
    pbi.GetMediaRef().pData = media.back().data();
    pbi.GetMediaRef().uSize = (VxUInt32)media.back().size();
    pbi.SetLooping(0);
    CVxVPLSrcCbxNode* pVoice = VxNew(VxMemID_Processing, CVxVPLSrcCbxNode());
    if (pVoice->AddSrc(&pbi, true) != VX_Success || pVoice->AddPipeline() != VX_Success ||
        pVoice->AddOutputBus(e.pEntry, ConnectionType_Direct) != VX_Success) {
      state.SkipWithError("a voice did not start");
      delete pVoice;
      for (CVxVPLSrcCbxNode* p : voices) delete p;
      return;
    }
    pVoice->Start();
    voices.push_back(pVoice);
  }
  std::vector<float> bus(2 * kFrames);
  VxAudioBuffer busBuf;
  auto frame = [&]() {
    // A frame's temporary memory lives one frame, as in the engine's own frame (a looping voice
    // gathers its wrap there): without the tick it piles up and the frames grow new blocks.
    VX::TempAlloc::BeginTick(VX::TempAlloc::Type_AudioRender);
    std::fill(bus.begin(), bus.end(), 0.0f);
    busBuf.AttachContiguousDeinterleavedData(bus.data(), kFrames, 0, VxChannelConfig(2, 0x3));
    for (CVxVPLSrcCbxNode* v : voices) {
      VxVPLState& st = v->GetVPLState();
      v->UpdateConnections(true);
      st.result = VX_NoDataNeeded;
      if (v->StartRun(st)) {
        st.uValidFrames = 0;
        st.ResetMarkers();
        st.result = VX_DataNeeded;
      }
      v->RunFrame();
      if ((st.result == VX_DataReady || st.result == VX_NoMoreData) && st.HasData()) {
        st.ZeroPadToMaxFrames();
        v->SetMixableBuffer();
        for (VxMixConnection* c = v->BeginConnection(); c; c = c->pNextItem) {
          VxConnectedObject& o = c->Objects()[0];
          if (o.GetInputBuffer() && o.Mix().IsAllocated())
            VxMixer::MixNinNChannels(o.GetInputBuffer(), &busBuf, c->MixVolume() * c->RayVolume(), o.Mix().Prev(),
                                     o.Mix().Next(), 1.0f / kFrames, kFrames);
        }
      }
      if (st.result != VX_NoDataNeeded) v->ReleaseBuffer();
      v->ResetMixingState();
    }
    benchmark::DoNotOptimize(bus[0]);
    VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
  };
  for (int i = 0; i < 4; ++i) frame();  // warm: pool blocks, matrices, pan caches
  const VxUInt64 uBefore = vxbench::g_uAllocs.load();
  VxUInt64 uFramesRun = 0;
  for (auto _ : state) {
    frame();
    ++uFramesRun;
  }
  const VxUInt64 uAllocs = vxbench::g_uAllocs.load() - uBefore;
  double fLevel = 0.0;
  for (float x : bus) fLevel += std::fabs(x);
  if (fLevel == 0.0) state.SkipWithError("the voices were silent");
  state.counters["allocs_per_frame"] = uFramesRun ? (double)uAllocs / (double)uFramesRun : 0.0;
  g_uAllocsPerFrame[uVoices == 32 ? 0 : uVoices == 128 ? 1 : 2] = uAllocs;
  state.SetItemsProcessed(state.iterations() * uVoices);
  for (CVxVPLSrcCbxNode* p : voices) delete p;
}

// The same frame without the pipeline: 16.16 linear resampling of each looping media, a gain
// ramp and a mono-to-stereo mix at the pan law's 0.70710677.
void BM_PlainLoop(benchmark::State& state) {
  const VxUInt32 uVoices = (VxUInt32)state.range(0);
  std::vector<vxbank::Bytes> media;
  std::vector<const std::int16_t*> data;
  std::vector<std::uint64_t> pos(uVoices, 0);
  for (VxUInt32 v = 0; v < uVoices; ++v) {
    media.push_back(Media(v % 16));
    data.push_back(reinterpret_cast<const std::int16_t*>(media.back().data() + vxbank::DataOffsetOf(media.back())));
  }
  const std::uint64_t uStep = ((std::uint64_t)kMediaRate << 16) / 48000u;
  const std::uint64_t uEnd = (std::uint64_t)kMediaFrames << 16;
  std::vector<float> bus(2 * kFrames), tmp(kFrames);
  const float g = 0.70710677f;
  for (auto _ : state) {
    std::fill(bus.begin(), bus.end(), 0.0f);
    for (VxUInt32 v = 0; v < uVoices; ++v) {
      const std::int16_t* s = data[v];
      std::uint64_t p = pos[v];
      for (VxUInt32 k = 0; k < kFrames; ++k) {
        const std::uint64_t i = p >> 16;
        const std::uint64_t j = i + 1 < kMediaFrames ? i + 1 : 0;
        const float frac = (float)(p & 0xFFFF) * (1.0f / 65536.0f);
        tmp[k] = (s[i] + frac * (float)(s[j] - s[i])) * (1.0f / 32768.0f);
        p += uStep;
        if (p >= uEnd) p -= uEnd;
      }
      pos[v] = p;
      // A ramp from the previous to the next gain over the frame.
      const float g0 = 1.0f, g1 = 1.0f, step = (g1 - g0) / kFrames;
      for (VxUInt32 k = 0; k < kFrames; ++k) {
        const float x = tmp[k] * (g0 + (k + 1) * step);
        bus[k] += x * g;
        bus[kFrames + k] += x * g;
      }
    }
    benchmark::DoNotOptimize(bus[0]);
  }
  state.SetItemsProcessed(state.iterations() * uVoices);
}

BENCHMARK(BM_VoicesFrame)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  vxbench::TimeRecorder rec(vxbench::TimeRecorder::CpuTime);
  const int r = vxbench::RunWithRatios(
      argc, argv, rec,
      [](const vxbench::TimeRecorder& t) {
        std::printf("\nOne frame of voices / plain loop (44.1 kHz mono PCM into a stereo bus; goal <= 2x):\n");
        const int counts[3] = {32, 128, 512};
        for (int i = 0; i < 3; ++i) {
          const std::string n = std::to_string(counts[i]);
          std::printf("  %3d voices: %.2fx, heap allocations in the timed frames: %llu\n", counts[i],
                      t.Ratio("BM_VoicesFrame/" + n, "BM_PlainLoop/" + n), (unsigned long long)g_uAllocsPerFrame[i]);
        }
      },
      false);
  VX::MemoryMgr::Term();
  return r;
}
