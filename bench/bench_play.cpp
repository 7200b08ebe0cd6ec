// One play, from the drained event record to the queued lower-engine command: the event's play
// action reaches a sound at the bottom of an actor-mixer chain of depth 1, 8 or 32, the upper
// renderer makes the playback instance (priority, limit, pre-initialisation, play counts, Init,
// parameters) and queues its play; the instance is then destroyed again. The reference is OpenAL
// Soft on a loopback device starting and stopping a source with a buffer attached, the smallest
// start and stop another engine offers. Also counts the system-allocator calls per play (goal 0).
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "containers/VxSound.h"
#include "events/VxEvent.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxActorMixer.h"
#include "lower/VxLEngineCmds.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "stream/VxStreamMgr.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"

namespace {

constexpr VxGameObjectID kObj = 42;
constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10;

struct World {
  World() {
    VxStreamMgrSettings s;
    stm = VX::StreamMgr::Create(s);
    if (!stm) std::abort();
    VX::SoundEngine::GetDefaultInitSettings(settings);
    settings.bUseAudioThread = false;
    settings.bUseBankMgrThread = false;
    if (VX::SoundEngine::Init(&settings, nullptr) != VX_Success) std::abort();
    if (VX::SoundEngine::RegisterGameObj(kObj) != VX_Success) std::abort();
    vxbank::BankWriter w(7);
    w.Media(kMedia, vxbank::Bytes(4096, 1));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = 4096;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
    VX::SoundEngine::RenderAudio();
    pSound = static_cast<CVxSound*>(CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, 0));
    pEvent = static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(kEvent));
    pObj = g_pRegistryMgr->GetObj(kObj);
    if (!pSound || !pEvent || !pObj) std::abort();
    for (VxUniqueID i = 0; i < 32; ++i) mixers.push_back(CVxActorMixer::Create(1000 + i));
  }
  ~World() {
    Chain(0);
    for (CVxActorMixer* p : mixers) p->Release();
    pEvent->Release();
    pSound->Release();
    VX::SoundEngine::Term();
    stm->Destroy();
  }
  // The sound under a chain of in_iDepth actor-mixers.
  void Chain(int in_iDepth) {
    pSound->SetParent(in_iDepth > 0 ? mixers[0] : nullptr);
    for (int i = 0; i < 32; ++i) mixers[i]->SetParent(i + 1 < in_iDepth ? mixers[i + 1] : nullptr);
  }
  VX::IVxStreamMgr* stm = nullptr;
  VxInitSettings settings;
  CVxSound* pSound = nullptr;
  CVxEvent* pEvent = nullptr;
  CVxRegisteredObj* pObj = nullptr;
  std::vector<CVxActorMixer*> mixers;
};

World* g_pWorld = nullptr;
World& TheWorld() {
  if (!g_pWorld) g_pWorld = new World();
  return *g_pWorld;
}

VxPlayingID g_nextID = 1000;
VxUInt64 g_uAllocsPerPlay[3] = {};

// One play: the post's registration of its playing ID, the event record's execution (the play
// action to the queued command), then the voice's destruction and the post's hold dropped.
void PlayOnce(World& w) {
  const VxPlayingID id = g_nextID++;
  g_pPlayingMgr->AddPlayingID(id, kObj, kEvent);
  VxCustomParamType custom;
  CVxEventExecution::ExecuteEvent(w.pEvent, w.pObj, kObj, id, 0, custom, 0, false);
  CVxURenderer::DestroyAllPBIs();
  g_pPlayingMgr->RemoveItemActiveCount(id);
}

void BM_Play(benchmark::State& state) {
  World& w = TheWorld();
  const int depth = (int)state.range(0);
  w.Chain(depth);
  for (int i = 0; i < 64; ++i) PlayOnce(w);  // warm the pools
  if (CVxURenderer::NumContexts() != 0 || CVxLEngineCmds::Commands().Length() != 0) state.SkipWithError("play did not clean up");
  const VxUInt64 uBefore = vxbench::g_uAllocs.load();
  VxUInt64 uPlays = 0;
  for (auto _ : state) {
    PlayOnce(w);
    ++uPlays;
  }
  const VxUInt64 uAllocs = vxbench::g_uAllocs.load() - uBefore;
  g_uAllocsPerPlay[depth == 1 ? 0 : depth == 8 ? 1 : 2] = uPlays ? (uAllocs + uPlays / 2) / uPlays : 0;
  state.counters["allocs"] = benchmark::Counter((double)uAllocs, benchmark::Counter::kAvgIterations);
  w.Chain(0);
}
BENCHMARK(BM_Play)->Arg(1)->Arg(8)->Arg(32)->MinTime(0.3);

// The reference: OpenAL Soft, loopback device, a source with a buffer, started and stopped.
void BM_OpenALStartStop(benchmark::State& state) {
  auto pfnOpen = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
  if (!pfnOpen) {
    state.SkipWithError("no loopback device");
    return;
  }
  ALCdevice* pDevice = pfnOpen(nullptr);
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, 48000, 0};
  ALCcontext* pCtx = pDevice ? alcCreateContext(pDevice, attrs) : nullptr;
  if (!pCtx) {
    state.SkipWithError("no OpenAL context");
    if (pDevice) alcCloseDevice(pDevice);
    return;
  }
  alcMakeContextCurrent(pCtx);
  std::vector<short> pcm(4096, 1);
  ALuint buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), (ALsizei)(pcm.size() * sizeof(short)), 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, (ALint)buffer);
  for (auto _ : state) {
    alSourcePlay(source);
    alSourceStop(source);
  }
  if (alGetError() != AL_NO_ERROR) state.SkipWithError("OpenAL error");
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(pCtx);
  alcCloseDevice(pDevice);
}
BENCHMARK(BM_OpenALStartStop)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  vxbench::TimeRecorder recorder;
  const int rc = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& in_times) {
        const int depths[] = {1, 8, 32};
        for (int i = 0; i < 3; ++i) {
          std::printf("one play under %d actor-mixer(s) / OpenAL Soft start and stop: %.2f%s; system allocations per "
                      "play: %llu (goal 0)\n",
                      depths[i], in_times.Ratio("BM_Play/" + std::to_string(depths[i]), "BM_OpenALStartStop"),
                      depths[i] == 1 ? " (goal at most 3)" : "", (unsigned long long)g_uAllocsPerPlay[i]);
        }
      },
      false);
  // The engine goes before the statics it uses do.
  delete g_pWorld;
  VX::MemoryMgr::Term();
  return rc;
}
