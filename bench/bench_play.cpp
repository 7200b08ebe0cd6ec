// One play, from the drained event record to the queued lower-engine command: the event's play
// action reaches a sound at the bottom of an actor-mixer chain of depth 1, 8 or 32, the upper
// renderer makes the playback instance (priority, limit, pre-initialisation, play counts, Init,
// parameters) and queues its play; the instance is then destroyed again. The reference is OpenAL
// Soft on a loopback device starting and stopping a source with a buffer attached, the smallest
// start and stop another engine offers. The ratio is printed from paired rounds (plays and starts
// alternated, thread CPU time, the median of the rounds' ratios) beside Google Benchmark's table.
// Also counts the system-allocator calls per play (goal 0).
//
// With --voices 64,1000,10000,50000 (and --rounds R, default 3) it measures instead how a voice's
// cost grows with the number of voices playing: N posts of an event whose sound plays a mono
// 16-bit tone of eight buffers from memory, then every buffer rendered offline through the whole
// engine (drain, upper renderer, lower-engine frame, mix, device) until every voice has ended and
// every end-of-event callback has come exactly once. Printed per size: the thread CPU time per
// voice of the start frame (events executed, voices made and connected, first buffer mixed), of a
// steady frame (the median of the frames between) and of the end frame (last buffer, voices and
// instances destroyed, events ended), and each one's ratio to the same at 64 voices (goal: flat,
// about 1). The sizes are run one after another in every round and the ratio is the median of the
// rounds' ratios, so that a change in the machine's load moves both sides of a ratio alike.
//
// With --new-plays a,b,c (sounds on three top-level busses) it prints instead the start frame's cost
// per play against the first size, and with --refusals K the frame of K posts refused by the most
// one node counts against K posts that play (see RunNewPlays and RunRefusals).
//
// Then the container road (skipped with --no-container): the event targets a random container of
// 16 weighted children (avoid-repeat 3, a selection state per game object, 64 game objects in
// turn), each child a 44.1 kHz sound with a random pitch of +-300 cents and a low-pass, while N =
// 64, 256 and 1024 voices already play; each play is undone again (its instance destroyed). The
// reference, in the same rounds: OpenAL Soft on a loopback device with N sources playing, a
// buffer picked with std::discrete_distribution over the same weights, alSourcei(AL_BUFFER), a
// random AL_PITCH, an EFX low-pass, alSourcePlay and alSourceStop. Printed per N: the median of
// the rounds' time ratios (goal at most 3) and the system allocations per play once every object
// has its state (goal 0). --container-rounds R sets the rounds (default 15).
#include <benchmark/benchmark.h>

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/BenchEngine.h"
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
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "stream/VxStreamMgr.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBusWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbRanSeqWriter.h"
#include "vxbank/VxmWriter.h"
#include "lower/VxLEngine.h"
#include "hierarchy/VxParameterNodeBase.h"

namespace {

constexpr VxGameObjectID kObj = 42;
constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10;

struct World {
  World() {
    stm = vxbench::StartOfflineEngine([](VxInitSettings&) {});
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
class OpenALStartStop {
 public:
  OpenALStartStop() {
    auto pfnOpen = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    m_pDevice = pfnOpen ? pfnOpen(nullptr) : nullptr;
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, 48000, 0};
    m_pCtx = m_pDevice ? alcCreateContext(m_pDevice, attrs) : nullptr;
    if (!m_pCtx) return;
    alcMakeContextCurrent(m_pCtx);
    std::vector<short> pcm(4096, 1);
    alGenBuffers(1, &m_buffer);
    alBufferData(m_buffer, AL_FORMAT_MONO16, pcm.data(), (ALsizei)(pcm.size() * sizeof(short)), 48000);
    alGenSources(1, &m_source);
    alSourcei(m_source, AL_BUFFER, (ALint)m_buffer);
  }
  ~OpenALStartStop() {
    if (m_pCtx) {
      alDeleteSources(1, &m_source);
      alDeleteBuffers(1, &m_buffer);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(m_pCtx);
    }
    if (m_pDevice) alcCloseDevice(m_pDevice);
  }
  OpenALStartStop(const OpenALStartStop&) = delete;
  OpenALStartStop& operator=(const OpenALStartStop&) = delete;
  // Empty when no loopback device or context could be had.
  const char* Error() const { return !m_pDevice ? "no loopback device" : !m_pCtx ? "no OpenAL context" : nullptr; }
  void Once() {
    alSourcePlay(m_source);
    alSourceStop(m_source);
  }

 private:
  ALCdevice* m_pDevice = nullptr;
  ALCcontext* m_pCtx = nullptr;
  ALuint m_buffer = 0, m_source = 0;
};

void BM_OpenALStartStop(benchmark::State& state) {
  OpenALStartStop al;
  if (const char* pError = al.Error()) {
    state.SkipWithError(pError);
    return;
  }
  for (auto _ : state) al.Once();
  if (alGetError() != AL_NO_ERROR) state.SkipWithError("OpenAL error");
}

// One play against one start and stop in paired rounds on the thread's CPU time (kPairedPlays of
// each a round), the median of the rounds' ratios: the figure to go by on a loaded machine.
constexpr int kPairedRounds = 31;
constexpr int kPairedPlays = 2000;
double PairedPlayRatio(int in_iDepth) {
  OpenALStartStop al;
  if (al.Error()) return 0.0;
  World& w = TheWorld();
  w.Chain(in_iDepth);
  for (int i = 0; i < 64; ++i) PlayOnce(w);
  const vxbench::PairedResult res = vxbench::RunPairedRounds(
      kPairedRounds, &vxbench::ThreadCpuNs, nullptr,
      [&] {
        for (int i = 0; i < kPairedPlays; ++i) PlayOnce(w);
      },
      [&] {
        for (int i = 0; i < kPairedPlays; ++i) al.Once();
      });
  w.Chain(0);
  return res.timeRatio;
}
BENCHMARK(BM_OpenALStartStop)->MinTime(0.3);

// ---- Cost per voice against the number of voices (--voices) ----

constexpr VxUInt32 kScaleFrames = 1024;
constexpr VxUInt32 kScaleBuffers = 8;  // the tone's length in buffers
// Eight sounds of the same tone, each with its event, posted in turn: one object counts at most
// 32,767 playing instances.
constexpr VxUInt32 kScaleSounds = 8;
constexpr VxUniqueID kScaleEvent = 2000, kScaleSound = 200, kScaleMedia = 600, kScaleAction = 20;

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

VxUInt64 g_uScaleEnds = 0;
void CountScaleEnd(VxUInt32 in_eType, void*) {
  if (in_eType == 1) ++g_uScaleEnds;
}

// With busses, sound i is routed to top-level bus i % kScaleBusses (each bus below the most one
// node counts for 70,000 plays), and a looping sound plays on a bus of its own (the refusal row).
constexpr VxUInt32 kScaleBusses = 3;
constexpr VxUniqueID kScaleBus = 900, kLoopBus = 910, kLoopSound = 300, kLoopEvent = 3000, kLoopAction = 30;

struct ScaleWorld {
  explicit ScaleWorld(VxUInt32 in_uMaxVoices, bool in_bBusses = false) {
    stm = vxbench::StartOfflineEngine([&](VxInitSettings& io_s) {
      io_s.uNumSamplesPerFrame = kScaleFrames;
      io_s.uCommandQueueSize = in_uMaxVoices * 128u + (1u << 20);  // every post of a round fits
    });
    if (VX::SoundEngine::SetOfflineRendering(true) != VX_Success) std::abort();
    VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)kScaleFrames / 48000.0f);
    if (VX::SoundEngine::RegisterGameObj(kObj) != VX_Success) std::abort();
    std::vector<std::int16_t> tone(kScaleFrames * kScaleBuffers);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (std::int16_t)((i * 331u) % 16000u) - 8000;
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = 48000;
    m.data = vxbank::PcmSamples(tone);
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    vxbank::BankWriter w(8);
    w.Media(kScaleMedia, media);
    vxbank::SourceRecord src;
    src.sourceID = kScaleMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    for (VxUniqueID b = 0; in_bBusses && b < kScaleBusses + 1; ++b) {
      vxbank::BusRecipe bus;
      bus.id = b < kScaleBusses ? kScaleBus + b : kLoopBus;
      w.Record(vxbank::Hirc_Bus, vxbank::Bus(bus));
    }
    if (in_bBusses) {
      vxbank::NodeBaseRecipe loop;
      loop.outputBus = kLoopBus;
      vxbank::PropRecipe forEver;
      forEver.id = 84;  // loop count: 0 for ever
      forEver.isInt = true;
      forEver.intValue = 0;
      loop.props.push_back(forEver);
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kLoopSound, src, vxbank::NodeBase(loop)));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kLoopAction, 0x0403, kLoopSound));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kLoopEvent, {kLoopAction}));
    }
    for (VxUniqueID i = 0; i < kScaleSounds; ++i) {
      vxbank::NodeBaseRecipe node;
      if (in_bBusses) node.outputBus = kScaleBus + i % kScaleBusses;
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kScaleSound + i, src, vxbank::NodeBase(node)));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kScaleAction + i, 0x0403, kScaleSound + i));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kScaleEvent + i, {kScaleAction + i}));
    }
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
    VX::SoundEngine::RenderAudio();
  }
  ~ScaleWorld() {
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::Term();
    stm->Destroy();
  }
  VX::IVxStreamMgr* stm = nullptr;
};

// One size's times per voice, in seconds: the start frame, a steady frame, the end frame; and the
// system allocations made over the steady frames.
struct ScaleTimes {
  double start = 0, steady = 0, end = 0;
  VxUInt64 uSteadyAllocs = 0;
  bool bOk = false;
};

ScaleTimes RunVoices(VxUInt32 in_uVoices) {
  ScaleTimes out;
  g_uScaleEnds = 0;
  for (VxUInt32 i = 0; i < in_uVoices; ++i)
    if (VX::SoundEngine::PostEvent(kScaleEvent + i % kScaleSounds, kObj, 1, &CountScaleEnd, nullptr) ==
        VX_INVALID_PLAYING_ID)
      return out;
  std::vector<double> frames;
  std::vector<VxUInt64> allocs;
  // The tone lasts kScaleBuffers buffers; a few more are allowed before the end counts as lost.
  for (VxUInt32 f = 0; f < kScaleBuffers + 4 && (f == 0 || CVxURenderer::NumContexts() > 0); ++f) {
    const VxUInt64 uAllocs = vxbench::g_uAllocs.load();
    const double t0 = ThreadSeconds();
    VX::SoundEngine::RenderAudio();
    frames.push_back(ThreadSeconds() - t0);
    allocs.push_back(vxbench::g_uAllocs.load() - uAllocs);
  }
  out.bOk = g_uScaleEnds == in_uVoices && CVxURenderer::NumContexts() == 0 && CVxLEngine::Sources().IsEmpty() &&
            frames.size() >= 3;
  if (!out.bOk) {
    std::fprintf(stderr, "%u voices: %llu end-of-event callbacks, %u instances and %u voices left after %zu frames\n",
                 in_uVoices, (unsigned long long)g_uScaleEnds, (unsigned)CVxURenderer::NumContexts(),
                 (unsigned)CVxLEngine::Sources().Length(), frames.size());
    return out;
  }
  std::vector<double> steady(frames.begin() + 1, frames.end() - 1);
  std::sort(steady.begin(), steady.end());
  out.start = frames.front() / in_uVoices;
  out.steady = steady[steady.size() / 2] / in_uVoices;
  out.end = frames.back() / in_uVoices;
  for (size_t i = 2; i + 1 < allocs.size(); ++i) out.uSteadyAllocs += allocs[i];
  // What the frames after the last end do for it (notifications delivered, pools trimmed) is
  // done before the next size starts, outside its times.
  for (int f = 0; f < 4; ++f) VX::SoundEngine::RenderAudio();
  return out;
}

double Median(std::vector<double> in_v) {
  std::sort(in_v.begin(), in_v.end());
  return in_v.empty() ? 0.0 : in_v[in_v.size() / 2];
}

int RunScale(const std::vector<VxUInt32>& in_sizes, int in_iRounds) {
  std::vector<VxUInt32> sizes = in_sizes;
  if (std::find(sizes.begin(), sizes.end(), 64u) == sizes.end()) sizes.insert(sizes.begin(), 64u);
  const VxUInt32 uMax = *std::max_element(sizes.begin(), sizes.end());
  ScaleWorld world(uMax);
  RunVoices(64);  // warms the pools
  std::vector<std::vector<ScaleTimes>> rounds(sizes.size());
  for (int r = 0; r < in_iRounds; ++r) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const ScaleTimes t = RunVoices(sizes[i]);
      if (!t.bOk) return 1;
      rounds[i].push_back(t);
    }
  }
  const size_t i64 = (size_t)(std::find(sizes.begin(), sizes.end(), 64u) - sizes.begin());
  std::printf("voices | start us/voice (x64) | steady frame us/voice (x64) | end us/voice (x64) | steady allocs\n");
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<double> s, st, e, rs, rst, re;
    VxUInt64 uAllocs = 0;
    for (int r = 0; r < in_iRounds; ++r) {
      const ScaleTimes& t = rounds[i][r];
      const ScaleTimes& b = rounds[i64][r];
      s.push_back(t.start);
      st.push_back(t.steady);
      e.push_back(t.end);
      rs.push_back(t.start / b.start);
      rst.push_back(t.steady / b.steady);
      re.push_back(t.end / b.end);
      uAllocs += t.uSteadyAllocs;
    }
    std::printf("%6u | %8.3f (%5.2f) | %8.3f (%5.2f) | %8.3f (%5.2f) | %llu\n", sizes[i], 1e6 * Median(s), Median(rs),
                1e6 * Median(st), Median(rst), 1e6 * Median(e), Median(re), (unsigned long long)uAllocs);
  }
  std::printf("goal: every ratio to 64 voices about 1 (flat), no allocation in steady frames\n");
  return 0;
}

// --new-plays a,b,c: the frame that starts N plays at once (the drain's posts executed, the voices
// made, registered on their nodes and busses, and their first buffer mixed), its time per play
// against the same at the first size, the sizes on three top-level busses and run one after the
// other in every round (paired rounds; the ratio is the median of the rounds' ratios).
int RunNewPlays(const std::vector<VxUInt32>& in_sizes, int in_iRounds) {
  const VxUInt32 uMax = *std::max_element(in_sizes.begin(), in_sizes.end());
  ScaleWorld world(uMax, true);
  RunVoices(in_sizes.front());  // warms the pools
  std::vector<std::vector<double>> perPlay(in_sizes.size()), ratios(in_sizes.size());
  for (int r = 0; r < in_iRounds; ++r) {
    std::vector<double> t(in_sizes.size());
    for (size_t i = 0; i < in_sizes.size(); ++i) {
      const ScaleTimes s = RunVoices(in_sizes[i]);
      if (!s.bOk) return 1;
      t[i] = s.start;
    }
    for (size_t i = 0; i < in_sizes.size(); ++i) {
      perPlay[i].push_back(t[i]);
      ratios[i].push_back(t[i] / t[0]);
    }
  }
  std::printf("new plays in one frame | frame us/play | against %u (goal at most 1.5)\n", (unsigned)in_sizes.front());
  for (size_t i = 0; i < in_sizes.size(); ++i)
    std::printf("%6u | %8.3f | %5.2f\n", (unsigned)in_sizes[i], 1e6 * Median(perPlay[i]), Median(ratios[i]));
  return 0;
}

// --refusals K: with a bus already counting the most plays one node counts (its looping sound),
// the frame of K more posts of that sound, all refused, against the frame of K posts that play
// (the 8-buffer sound on another bus); each side's cost is its frame less a frame with no post in
// the same round (the loops' mixing), per post; rounds of the three alternate.
int RunRefusals(VxUInt32 in_uPosts, int in_iRounds) {
  ScaleWorld world(VX_MAX_PLAY_COUNT + in_uPosts, true);
  for (VxUInt32 i = 0; i < (VxUInt32)VX_MAX_PLAY_COUNT; ++i) {
    if (VX::SoundEngine::PostEvent(kLoopEvent, kObj) == VX_INVALID_PLAYING_ID) return 1;
    if (i % 4096 == 4095) VX::SoundEngine::RenderAudio();
  }
  VX::SoundEngine::RenderAudio();
  auto frame = [](VxUniqueID in_event, VxUInt32 in_uPosts) {
    for (VxUInt32 i = 0; i < in_uPosts; ++i) VX::SoundEngine::PostEvent(in_event, kObj);
    const double t0 = ThreadSeconds();
    VX::SoundEngine::RenderAudio();
    const double t = ThreadSeconds() - t0;
    for (VxUInt32 f = 0; f < kScaleBuffers + 4; ++f) VX::SoundEngine::RenderAudio();  // the played ones end
    return t;
  };
  std::vector<double> refused, played, ratios;
  for (int r = 0; r < in_iRounds; ++r) {
    const double idle = frame(kLoopEvent, 0);
    const double a = frame(kLoopEvent, in_uPosts) - idle;
    const double b = frame(kScaleEvent, in_uPosts) - idle;
    refused.push_back(a / in_uPosts);
    played.push_back(b / in_uPosts);
    ratios.push_back(a / b);
  }
  if (CVxURenderer::NumContexts() != (VxUInt32)VX_MAX_PLAY_COUNT) {
    std::fprintf(stderr, "%u instances playing, %d expected\n", (unsigned)CVxURenderer::NumContexts(), (int)VX_MAX_PLAY_COUNT);
    return 1;
  }
  std::printf("%u posts in a frame | refused us/post | played us/post | refused / played (goal below 1)\n",
              (unsigned)in_uPosts);
  std::printf("%6u | %8.3f | %8.3f | %5.2f\n", (unsigned)in_uPosts, 1e6 * Median(refused), 1e6 * Median(played),
              Median(ratios));
  VX::SoundEngine::StopAll();
  for (int f = 0; f < 4; ++f) VX::SoundEngine::RenderAudio();
  return 0;
}

// The sizes of "--voices a,b,c" (taken out of the arguments), empty without it.
std::vector<VxUInt32> TakeSizes(int& io_argc, char** io_argv, int& out_iRounds) {
  std::vector<VxUInt32> sizes;
  for (int i = 1; i < io_argc; ++i) {
    const bool bVoices = std::strcmp(io_argv[i], "--voices") == 0, bRounds = std::strcmp(io_argv[i], "--rounds") == 0;
    if ((!bVoices && !bRounds) || i + 1 >= io_argc) continue;
    if (bVoices) {
      for (const char* p = io_argv[i + 1]; *p;) {
        char* pEnd = nullptr;
        const unsigned long v = std::strtoul(p, &pEnd, 10);
        if (pEnd == p) break;
        if (v > 0) sizes.push_back((VxUInt32)v);
        p = *pEnd == ',' ? pEnd + 1 : pEnd;
      }
    } else {
      out_iRounds = std::max(1, std::atoi(io_argv[i + 1]));
    }
    for (int j = i; j + 2 <= io_argc; ++j) io_argv[j] = io_argv[j + 2];
    io_argc -= 2;
    --i;
  }
  return sizes;
}

// ---- The container road ----

constexpr VxUInt32 kCntrChildren = 16, kCntrObjects = 64, kCntrMediaFrames = 8192;
constexpr VxUniqueID kCntrID = 3000, kCntrSound = 3100, kCntrMedia = 3200, kCntrEvent = 3300, kCntrAction = 3301;
constexpr VxGameObjectID kCntrFirstObj = 5000;

std::vector<std::int16_t> CntrTone(VxUInt32 in_i) {
  std::vector<std::int16_t> t(kCntrMediaFrames);
  for (size_t k = 0; k < t.size(); ++k) t[k] = (std::int16_t)(8000.0 * std::sin(2.0 * M_PI * (200.0 + 50.0 * in_i) * k / 44100.0));
  return t;
}

struct ContainerWorld {
  ContainerWorld() {
    stm = vxbench::StartOfflineEngine([](VxInitSettings&) {});
    for (VxUInt32 i = 0; i < kCntrObjects; ++i)
      if (VX::SoundEngine::RegisterGameObj(kCntrFirstObj + i) != VX_Success) std::abort();
    vxbank::BankWriter w(9);
    vxbank::RanSeqRecipe c;
    c.id = kCntrID;
    c.mode = vxbank::RanSeqMode_Random;
    c.avoidRepeat = 3;
    c.flags = vxbank::RanSeqFlag_ResetAtEachPlay;  // a state per game object
    for (VxUInt32 i = 0; i < kCntrChildren; ++i) {
      vxbank::VxmPcm m;
      m.channels = 1;
      m.sampleRate = 44100;
      m.data = vxbank::PcmSamples(CntrTone(i));
      const vxbank::Bytes media = vxbank::WritePcmVxm(m);
      w.Media(kCntrMedia + i, media);
      vxbank::SourceRecord src;
      src.sourceID = kCntrMedia + i;
      src.inMemorySize = (std::uint32_t)media.size();
      vxbank::NodeBaseRecipe n;
      vxbank::PropRecipe lpf;
      lpf.id = VxPropID_LPF;
      lpf.value = 30.f;
      n.props.push_back(lpf);
      vxbank::RangeRecipe pitch;
      pitch.id = VxPropID_Pitch;
      pitch.min = -300.f;
      pitch.max = 300.f;
      n.ranges.push_back(pitch);
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kCntrSound + i, src, vxbank::NodeBase(n)));
      c.children.push_back(kCntrSound + i);
      c.playlist.push_back({kCntrSound + i, 1000u * (i + 1)});
      weights.push_back(1000.0 * (i + 1));
    }
    w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecordOf(c));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kCntrAction, 0x0403, kCntrID));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kCntrEvent, {kCntrAction}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
    VX::SoundEngine::RenderAudio();
    pEvent = static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(kCntrEvent));
    for (VxUInt32 i = 0; i < kCntrObjects; ++i) objs.push_back(g_pRegistryMgr->GetObj(kCntrFirstObj + i));
    if (!pEvent || std::find(objs.begin(), objs.end(), nullptr) != objs.end()) std::abort();
  }
  ~ContainerWorld() {
    pEvent->Release();
    VX::SoundEngine::Term();
    stm->Destroy();
  }
  // One post's work on the next object: the container chooses, the sound's instance is made and
  // its play queued. in_bUndo: that instance is destroyed again.
  void Play(bool in_bUndo) {
    const VxPlayingID id = g_nextID++;
    const VxGameObjectID objID = kCntrFirstObj + uNext;
    CVxRegisteredObj* pObj = objs[uNext];
    uNext = (uNext + 1) % kCntrObjects;
    g_pPlayingMgr->AddPlayingID(id, objID, kCntrEvent);
    VxCustomParamType custom;
    CVxPBI* pBefore = CVxURenderer::LastContext();
    CVxEventExecution::ExecuteEvent(pEvent, pObj, objID, id, 0, custom, 0, false);
    if (CVxURenderer::LastContext() != pBefore) {
      ++uMade;
      if (in_bUndo) CVxURenderer::RemoveAndDestroyPBI(CVxURenderer::LastContext());
    }
    g_pPlayingMgr->RemoveItemActiveCount(id);
  }
  // Voices playing until the count is reached (their starts processed by a pass).
  void FillTo(VxUInt32 in_uVoices) {
    while (CVxURenderer::NumContexts() < in_uVoices) Play(false);
    VX::SoundEngine::RenderAudio();
  }
  VX::IVxStreamMgr* stm = nullptr;
  CVxEvent* pEvent = nullptr;
  std::vector<CVxRegisteredObj*> objs;
  std::vector<double> weights;
  VxUInt32 uNext = 0;
  VxUInt64 uMade = 0;  // plays that made an instance
};

struct OpenALContainer {
  explicit OpenALContainer(const std::vector<double>& in_weights) : pick(in_weights.begin(), in_weights.end()) {
    pDevice = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!pDevice) return;
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY,
                            48000, ALC_MONO_SOURCES, 2048, ALC_STEREO_SOURCES, 0, 0};
    pCtx = alcCreateContext(pDevice, attrs);
    if (!pCtx) return;
    alcMakeContextCurrent(pCtx);
    buffers.resize(kCntrChildren);
    alGenBuffers((ALsizei)kCntrChildren, buffers.data());
    for (VxUInt32 i = 0; i < kCntrChildren; ++i) {
      const std::vector<std::int16_t> t = CntrTone(i);
      alBufferData(buffers[i], AL_FORMAT_MONO16, t.data(), (ALsizei)(t.size() * sizeof(std::int16_t)), 44100);
    }
    alGenFilters(1, &filter);
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(filter, AL_LOWPASS_GAIN, 1.0f);
    alFilterf(filter, AL_LOWPASS_GAINHF, 0.5f);
    alGenSources(1, &source);
    bOk = alGetError() == AL_NO_ERROR;
  }
  ~OpenALContainer() {
    if (!pCtx) {
      if (pDevice) alcCloseDevice(pDevice);
      return;
    }
    alSourceStopv((ALsizei)playing.size(), playing.data());
    alDeleteSources((ALsizei)playing.size(), playing.data());
    alDeleteSources(1, &source);
    alDeleteFilters(1, &filter);
    alDeleteBuffers((ALsizei)buffers.size(), buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(pCtx);
    alcCloseDevice(pDevice);
  }
  void FillTo(VxUInt32 in_uVoices) {
    while (playing.size() < in_uVoices) {
      ALuint s = 0;
      alGenSources(1, &s);
      alSourcei(s, AL_BUFFER, (ALint)buffers[playing.size() % kCntrChildren]);
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcePlay(s);
      playing.push_back(s);
    }
  }
  void Play() {
    const ALuint b = buffers[(size_t)pick(rng)];
    alSourcei(source, AL_BUFFER, (ALint)b);
    alSourcef(source, AL_PITCH, std::pow(2.0f, cents(rng) / 1200.0f));
    alSourcei(source, AL_DIRECT_FILTER, (ALint)filter);
    alSourcePlay(source);
    alSourceStop(source);
  }
  ALCdevice* pDevice = nullptr;
  ALCcontext* pCtx = nullptr;
  std::vector<ALuint> buffers, playing;
  ALuint source = 0, filter = 0;
  std::mt19937 rng{12345};
  std::discrete_distribution<int> pick;
  std::uniform_real_distribution<float> cents{-300.0f, 300.0f};
  bool bOk = false;
};

int RunContainerRoad(int in_iRounds) {
  ContainerWorld world;
  OpenALContainer al(world.weights);
  if (!al.bOk) {
    std::printf("container road: no OpenAL Soft loopback device, skipped\n");
    return 0;
  }
  for (int i = 0; i < 4 * (int)kCntrObjects; ++i) world.Play(true);  // every object has its state
  constexpr int kPlaysPerRound = 2000;
  std::printf("container road: one play of a 16-child weighted random container (per-object state, 64 objects)\n");
  std::printf("voices playing | engine us/play | OpenAL Soft us/play | ratio (goal at most 3) | allocations per play\n");
  for (VxUInt32 n : {64u, 256u, 1024u}) {
    world.FillTo(n);
    al.FillTo(n);
    for (int i = 0; i < 200; ++i) world.Play(true);
    const VxUInt64 uAllocs0 = vxbench::g_uAllocs.load(), uMade0 = world.uMade;
    VxUInt64 uPlays = 0;
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        (unsigned)in_iRounds, vxbench::ThreadCpuNs, nullptr,
        [&] {
          for (int i = 0; i < kPlaysPerRound; ++i) world.Play(true);
          uPlays += kPlaysPerRound;
        },
        [&] {
          for (int i = 0; i < kPlaysPerRound; ++i) al.Play();
        });
    const VxUInt64 uAllocs = vxbench::g_uAllocs.load() - uAllocs0;
    if (world.uMade - uMade0 != uPlays) std::printf("(only %llu of %llu plays made an instance)\n",
                                                     (unsigned long long)(world.uMade - uMade0), (unsigned long long)uPlays);
    std::printf("%14u | %14.3f | %19.3f | %22.2f | %.3f\n", n, r.aNs / kPlaysPerRound / 1000.0,
                r.bNs / kPlaysPerRound / 1000.0, r.timeRatio, uPlays ? (double)uAllocs / (double)uPlays : 0.0);
  }
  return 0;
}

bool TakeFlag(int& io_argc, char** io_argv, const char* in_pszFlag) {
  for (int i = 1; i < io_argc; ++i)
    if (std::strcmp(io_argv[i], in_pszFlag) == 0) {
      for (int j = i; j + 1 <= io_argc; ++j) io_argv[j] = io_argv[j + 1];
      --io_argc;
      return true;
    }
  return false;
}

// The value after the flag (both taken out of the arguments), empty without it.
std::string TakeString(int& io_argc, char** io_argv, const char* in_pszFlag) {
  for (int i = 1; i + 1 < io_argc; ++i)
    if (std::strcmp(io_argv[i], in_pszFlag) == 0) {
      const std::string v = io_argv[i + 1];
      for (int j = i; j + 2 <= io_argc; ++j) io_argv[j] = io_argv[j + 2];
      io_argc -= 2;
      return v;
    }
  return std::string();
}

int TakeInt(int& io_argc, char** io_argv, const char* in_pszFlag, int in_iDefault) {
  const std::string v = TakeString(io_argc, io_argv, in_pszFlag);
  return v.empty() ? in_iDefault : std::max(1, std::atoi(v.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  int iRounds = 3;
  const bool bContainer = !TakeFlag(argc, argv, "--no-container");
  const int iContainerRounds = TakeInt(argc, argv, "--container-rounds", 15);
  const std::vector<VxUInt32> sizes = TakeSizes(argc, argv, iRounds);
  const std::string newPlays = TakeString(argc, argv, "--new-plays");
  const int iRefusals = TakeInt(argc, argv, "--refusals", 0);
  if (!newPlays.empty() || iRefusals > 0) {
    int rc = newPlays.empty() ? 0 : RunNewPlays(vxbench::ParseList(newPlays.c_str()), iRounds);
    if (rc == 0 && iRefusals > 0) rc = RunRefusals((VxUInt32)iRefusals, iRounds);
    VX::MemoryMgr::Term();
    return rc;
  }
  if (!sizes.empty()) {
    const int rc = RunScale(sizes, iRounds);
    VX::MemoryMgr::Term();
    return rc;
  }
  vxbench::TimeRecorder recorder;
  const int rc = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& in_times) {
        const int depths[] = {1, 8, 32};
        for (int i = 0; i < 3; ++i) {
          std::printf("one play under %d actor-mixer(s) / OpenAL Soft start and stop: %.2f in paired rounds (median "
                      "of %d)%s, %.2f in the table; system allocations per play: %llu (goal 0)\n",
                      depths[i], PairedPlayRatio(depths[i]), kPairedRounds, depths[i] == 1 ? " (goal at most 3)" : "",
                      in_times.Ratio("BM_Play/" + std::to_string(depths[i]), "BM_OpenALStartStop"),
                      (unsigned long long)g_uAllocsPerPlay[i]);
        }
      },
      false);
  // The engine goes before the statics it uses do.
  delete g_pWorld;
  g_pWorld = nullptr;
  const int rcContainer = bContainer ? RunContainerRoad(iContainerRounds) : 0;
  VX::MemoryMgr::Term();
  return rc ? rc : rcContainer;
}
