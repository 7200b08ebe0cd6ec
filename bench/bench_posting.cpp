// Posting events from 1, 2, 4 and 8 game threads while N voices play: every post plays a short
// one-shot sound (one frame of voice, then its end) with an end-of-event callback, while a render
// thread runs frames back to back as the engine's audio thread does, N looping voices mixing in
// each. Prints posts per second (goal: 8 threads at least 200,000 while 10,000 voices play) and
// checks that every post's end-of-event callback came exactly once. Also printed: the posts a
// frame drained on average and the render thread's CPU time a post (the frames' steady mixing
// shared among the posts), which the machine's load moves far less than posts a second. The
// reference is the least a post can be: the same record pushed into moodycamel's ConcurrentQueue
// by the same threads and popped by one consumer that calls a callback per record, so that the
// ratio shows what the engine's post and its execution cost beyond the hand-over itself.
//
// bench_posting --voices 0,1000,10000 (default 0,10000) chooses the numbers of background voices,
// --posts n the posts of each run (default 50,000). The memory manager starts as the extension
// starts it (its default hooks, the engine's own span allocator); --crt puts it over the C
// allocator instead.
#include <benchmark/benchmark.h>

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "bench/support/BenchEngine.h"
#include "bench/support/BenchRatios.h"
#include "base/VxPlatform.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxPropBundle.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "stream/VxStreamMgr.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxGameObjectID kObj = 42;
constexpr VxUniqueID kLoopSound = 100, kShotSound = 101, kLoopMedia = 500, kShotMedia = 501;
constexpr VxUniqueID kLoopEvent = 1, kShotEvent = 2;
int g_iPosts = 50000;  // per run, spread over the posting threads (--posts): ten queues full
constexpr VxUInt32 kIDWindow = 1u << 24;  // playing IDs of one run fall in a window this wide

// Each post's end-of-event calls, by playing ID (modulo the window).
std::unique_ptr<std::atomic<VxUInt8>[]> g_pEnds;
std::atomic<VxUInt64> g_uEnds{0}, g_uRepeated{0};
void OnEnd(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != VX_END_OF_EVENT) return;
  const VxPlayingID id = static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID;
  if (g_pEnds[id % kIDWindow].fetch_add(1, std::memory_order_relaxed) != 0) g_uRepeated.fetch_add(1);
  g_uEnds.fetch_add(1, std::memory_order_release);
}

vxbank::Bytes PcmMedia(VxUInt32 in_uFrames) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  std::vector<std::int16_t> s(in_uFrames);
  for (VxUInt32 i = 0; i < in_uFrames; ++i) s[i] = (std::int16_t)((i * 97) % 2000 - 1000);
  m.data = vxbank::PcmSamples(s);
  return vxbank::WritePcmVxm(m);
}

// The calling thread's CPU time (ns): what the render thread spent, whatever the machine's load.
VxInt64 ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (VxInt64)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The engine as a game runs it, with frames rendered by a thread of its own; the looping voices
// are started once per count and kept across runs.
struct World {
  World() {
    stm = vxbench::StartOfflineEngine([](VxInitSettings&) {});
    if (VX::SoundEngine::RegisterGameObj(kObj) != VX_Success) std::abort();
    VX::SoundEngine::SetMaxNumVoicesLimit(65535);
    vxbank::BankWriter w(7);
    const vxbank::Bytes loop = PcmMedia(4096), shot = PcmMedia(256);
    w.Media(kLoopMedia, loop);
    w.Media(kShotMedia, shot);
    vxbank::SourceRecord src;
    src.sourceID = kLoopMedia;
    src.inMemorySize = (std::uint32_t)loop.size();
    vxbank::NodeBaseRecipe forever;
    forever.props.push_back(vxbank::PropRecipe{VxPropID_Loop, 0, true, 0});
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kLoopSound, src, vxbank::NodeBase(forever)));
    src.sourceID = kShotMedia;
    src.inMemorySize = (std::uint32_t)shot.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kShotSound, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10, 0x0403, kLoopSound));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(11, 0x0403, kShotSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kLoopEvent, {10}));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kShotEvent, {11}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
    VX::SoundEngine::RenderAudio();
    g_pEnds.reset(new std::atomic<VxUInt8>[kIDWindow]);
  }
  ~World() {
    VX::SoundEngine::StopAll();
    VX::SoundEngine::RenderAudio();
    VX::SoundEngine::Term();
    stm->Destroy();
  }
  // Starts or stops looping voices until in_uVoices play.
  void SetVoices(VxUInt32 in_uVoices) {
    if (in_uVoices == uVoices) return;
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    for (VxUInt32 i = 0; i < in_uVoices; ++i) VX::SoundEngine::PostEvent(kLoopEvent, kObj);
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    uVoices = in_uVoices;
  }
  // The render thread: frames back to back until told to stop.
  void StartRendering() {
    bStop = false;
    renderer = std::thread([this] {
      const VxInt64 iCpu0 = ThreadCpuNs();
      while (!bStop.load(std::memory_order_acquire)) {
        VX::SoundEngine::RenderAudio();
        uFrames.fetch_add(1, std::memory_order_relaxed);
      }
      iRenderCpuNs = ThreadCpuNs() - iCpu0;
    });
  }
  void StopRendering() {
    bStop = true;
    renderer.join();
  }
  VX::IVxStreamMgr* stm = nullptr;
  VxUInt32 uVoices = 0;
  std::atomic<bool> bStop{false};
  std::atomic<VxUInt64> uFrames{0};  // frames rendered since the run began
  VxInt64 iRenderCpuNs = 0;           // the render thread's CPU time over the run (read after the join)
  std::thread renderer;
};

World* g_pWorld = nullptr;
std::vector<VxUInt32> g_voiceCounts = {0, 10000};

// Per run: posts / s, and whether every post ended once.
struct Outcome {
  double postsPerSecond = 0;   // over the posting window
  double endsPerSecond = 0;    // posts over the time from the first post to the last end
  double postsPerFrame = 0;    // posts over the frames rendered until the last end
  double renderUsPerPost = 0;  // the render thread's CPU time over the posts (steady frames included)
  bool bExactlyOnce = false;
};
std::map<std::pair<int, int>, Outcome> g_outcomes;  // (voices, threads)

// The posting window of a run: the first thread's start to the last thread's end (ns).
std::atomic<VxInt64> g_iStart{0}, g_iEnd{0};
VxInt64 NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
void ResetWindow() {
  g_iStart = INT64_MAX;
  g_iEnd = 0;
}
void NoteStart() {
  const VxInt64 t = NowNs();
  VxInt64 cur = g_iStart.load();
  while (t < cur && !g_iStart.compare_exchange_weak(cur, t)) {
  }
}
void NoteEnd() {
  const VxInt64 t = NowNs();
  VxInt64 cur = g_iEnd.load();
  while (t > cur && !g_iEnd.compare_exchange_weak(cur, t)) {
  }
}
double PostsPerSecond(VxUInt64 in_uPosts) {
  const VxInt64 d = g_iEnd.load() - g_iStart.load();
  return d > 0 ? (double)in_uPosts * 1e9 / (double)d : 0.0;
}

void BM_Post(benchmark::State& state) {
  const VxUInt32 uVoices = (VxUInt32)state.range(0);
  const int threads = state.threads();
  if (state.thread_index() == 0) {
    if (!g_pWorld) g_pWorld = new World();
    g_pWorld->SetVoices(uVoices);
    for (VxUInt32 i = 0; i < kIDWindow; ++i) g_pEnds[i].store(0, std::memory_order_relaxed);
    g_uEnds = 0;
    g_uRepeated = 0;
    ResetWindow();
    g_pWorld->uFrames = 0;
    g_pWorld->StartRendering();
  }
  VxUInt64 uFailed = 0;
  bool bFirst = true;
  for (auto _ : state) {
    if (bFirst) {
      NoteStart();
      bFirst = false;
    }
    if (!VX::SoundEngine::PostEvent(kShotEvent, kObj, VX_END_OF_EVENT, &OnEnd, nullptr)) ++uFailed;
  }
  NoteEnd();
  state.SetItemsProcessed(state.iterations());
  if (uFailed) state.SkipWithError("a post failed");
  if (state.thread_index() != 0) return;
  // Every post ends: the render thread goes on until the last callback came (or 60 s passed).
  const VxUInt64 uPosts = (VxUInt64)state.iterations() * (VxUInt64)threads;
  while (g_uEnds.load(std::memory_order_acquire) < uPosts && NowNs() - g_iEnd.load() < 60000000000LL) std::this_thread::yield();
  const VxInt64 iLastEnd = NowNs();
  g_pWorld->StopRendering();
  const bool bOnce = g_uEnds.load() == uPosts && g_uRepeated.load() == 0;
  if (!bOnce) {
    std::fprintf(stderr, "voices %u threads %d: %llu ends for %llu posts, %llu repeated\n", uVoices, threads,
                 (unsigned long long)g_uEnds.load(), (unsigned long long)uPosts, (unsigned long long)g_uRepeated.load());
    state.SkipWithError("end-of-event callbacks not exactly once");
  }
  Outcome& o = g_outcomes[{(int)uVoices, threads}];
  o.bExactlyOnce = bOnce;
  const VxUInt64 uFrames = g_pWorld->uFrames.load();
  o.postsPerFrame = uFrames ? (double)uPosts / (double)uFrames : 0.0;
  o.renderUsPerPost = uPosts ? (double)g_pWorld->iRenderCpuNs / 1000.0 / (double)uPosts : 0.0;
  o.postsPerSecond = PostsPerSecond(uPosts);
  o.endsPerSecond = iLastEnd > g_iStart.load() ? (double)uPosts * 1e9 / (double)(iLastEnd - g_iStart.load()) : 0.0;
  state.counters["posts/s"] = o.postsPerSecond;
}

// The reference: the same 52-byte records handed to one consumer through moodycamel's queue.
struct RefRecord {
  VxUInt8 bytes[52];
};
std::atomic<VxUInt64> g_uRefConsumed{0};
void RefCallback(const RefRecord& in_r) { g_uRefConsumed.fetch_add(in_r.bytes[0] != 0xFF ? 1 : 0, std::memory_order_relaxed); }
moodycamel::ConcurrentQueue<RefRecord>* g_pRefQueue = nullptr;
std::thread g_refConsumer;
std::atomic<bool> g_bRefStop{false};
std::map<int, double> g_refPostsPerSecond;  // by threads

void BM_MoodycamelHandOver(benchmark::State& state) {
  if (state.thread_index() == 0) {
    ResetWindow();
    g_pRefQueue = new moodycamel::ConcurrentQueue<RefRecord>(1 << 16);
    g_uRefConsumed = 0;
    g_bRefStop = false;
    g_refConsumer = std::thread([] {
      RefRecord r;
      while (!g_bRefStop.load(std::memory_order_acquire))
        while (g_pRefQueue->try_dequeue(r)) RefCallback(r);
    });
  }
  RefRecord r;
  std::memset(&r, 1, sizeof(r));
  bool bFirst = true;
  for (auto _ : state) {
    if (bFirst) {
      NoteStart();
      bFirst = false;
    }
    while (!g_pRefQueue->enqueue(r)) {
    }
  }
  NoteEnd();
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() != 0) return;
  const VxUInt64 uPosts = (VxUInt64)state.iterations() * (VxUInt64)state.threads();
  while (g_uRefConsumed.load() < uPosts) std::this_thread::yield();
  g_bRefStop = true;
  g_refConsumer.join();
  g_refPostsPerSecond[state.threads()] = PostsPerSecond(uPosts);
  delete g_pRefQueue;
  g_pRefQueue = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // --voices a,b,c, --posts n and --crt, taken out before Google Benchmark sees the arguments.
  bool bCrt = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--crt") != 0) continue;
    bCrt = true;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  for (int i = 1; i + 1 < argc;) {
    if (std::strcmp(argv[i], "--voices") == 0) {
      g_voiceCounts.clear();
      for (const char* p = argv[i + 1]; *p;) {
        g_voiceCounts.push_back((VxUInt32)std::strtoul(p, const_cast<char**>(&p), 10));
        if (*p == ',') ++p;
      }
    } else if (std::strcmp(argv[i], "--posts") == 0) {
      g_iPosts = std::atoi(argv[i + 1]) > 8 ? std::atoi(argv[i + 1]) : 8;
    } else {
      ++i;
      continue;
    }
    for (int j = i; j + 2 < argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
  }
  static const int threadCounts[] = {1, 2, 4, 8};
  for (VxUInt32 v : g_voiceCounts)
    for (int t : threadCounts)
      benchmark::RegisterBenchmark(("BM_Post/" + std::to_string(v)).c_str(), BM_Post)
          ->Arg(v)
          ->Threads(t)
          ->Iterations(g_iPosts / t)
          ->UseRealTime();
  for (int t : threadCounts)
    benchmark::RegisterBenchmark("BM_MoodycamelHandOver", BM_MoodycamelHandOver)->Threads(t)->Iterations(g_iPosts / t)->UseRealTime();

  VxMemSettings mem;
  VX::MemoryMgr::GetDefaultSettings(mem);
  if (bCrt) VX::MemoryMgr::GetCrtHooks(mem);
  if (VX::MemoryMgr::Init(&mem) != VX_Success) return 1;
  vxbench::TimeRecorder recorder;
  const int rc = vxbench::RunWithRatios(argc, argv, recorder, [](const vxbench::TimeRecorder&) {
    for (VxUInt32 v : g_voiceCounts) {
      for (int t : threadCounts) {
        const auto it = g_outcomes.find({(int)v, t});
        const double posts = it != g_outcomes.end() ? it->second.postsPerSecond : 0.0;
        const double ref = g_refPostsPerSecond.count(t) ? g_refPostsPerSecond[t] : 0.0;
        const double ends = it != g_outcomes.end() ? it->second.endsPerSecond : 0.0;
        const double perFrame = it != g_outcomes.end() ? it->second.postsPerFrame : 0.0;
        const double usPerPost = it != g_outcomes.end() ? it->second.renderUsPerPost : 0.0;
        std::printf("%5u voices, %d posting thread(s): %9.0f posts/s%s, %9.0f to the last end, %5.0f a frame, "
                    "render thread %.2f us CPU a post; time / moodycamel hand-over %.1f; every end called back "
                    "once: %s\n",
                    v, t, posts, (t == 8 && v == 10000) ? " (goal at least 200,000)" : "", ends, perFrame, usPerPost,
                    posts > 0 ? ref / posts : 0.0, it != g_outcomes.end() && it->second.bExactlyOnce ? "yes" : "NO");
      }
    }
  }, false);
  // The engine goes before the memory manager it uses.
  delete g_pWorld;
  VX::MemoryMgr::Term();
  return rc;
}
