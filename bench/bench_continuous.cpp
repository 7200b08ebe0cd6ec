// Continuous random containers through the engine: N = 64, 256 and 1024 game objects each play
// one continuous random container of eight 200 ms items of 44.1 kHz PCM (tones, each its own
// frequency), the next item chosen at random and cross-faded in over 50 ms (constant power), the
// container's randomizer drawing each item's pitch in +-300 cents, through a low-pass; rendered
// offline into 48 kHz stereo, 1024 frames a buffer. The engine takes the road a game's content
// takes: the bank comes from the bank writer, each object is registered and posts the container's
// play event once, and every buffer is one RenderAudio on the calling thread (the continuous
// playback's look-ahead, the next items' instances and their voices made and cross-faded there).
//
// The reference, in the same rounds: OpenAL Soft in loopback, N sources each fed by a buffer
// queue that re-queues a randomly chosen one of eight 200 ms buffers as each is used, at AL_PITCH
// drawn in +-300 cents, through an EFX low-pass, with the linear resampler.
//
// Both sides first render one full cycle (8 x 200 ms) and a little more after their objects
// start, untimed; rounds are then paired (engine buffers, then as many reference buffers, ...) on
// the thread's CPU time. Printed per N: the median of the per-round ratios (goal: 0.6 or below),
// the engine's voices, and what the engine allocated in the timed buffers (goal 0): the memory
// manager's allocation calls (in all, per object-second and per new item: an item is one run of
// a walk's hand-over, counted as the pending actions report them), and the address space its
// allocator mapped from the system.
// The memory manager runs as the extension starts it (its default hooks, the engine's span
// allocator); --crt puts it over the C allocator instead, every call counted at the hook as the
// other benches count them. --rounds R sets the rounds (default 13), --voices a,b,c the sizes,
// --buffers B the buffers a round renders on each side (default 16); --sites prints, per N, the
// file and line of every allocation call of the timed buffers (the memory manager's debug hooks
// then run on every call: a diagnosis, not a timing).
#include <benchmark/benchmark.h>

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/BenchAllocSites.h"
#include "bench/support/BenchEngine.h"
#include "bench/support/BenchOpenAL.h"
#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxPropBundle.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "stream/VxStreamMgr.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbRanSeqWriter.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kFrames = 1024, kRate = 48000, kMediaRate = 44100, kItems = 8;
constexpr VxUInt32 kItemFrames = kMediaRate / 5;  // 200 ms
constexpr float kCrossFadeMs = 50.0f, kCents = 300.0f, kLpf = 25.0f;
constexpr VxGameObjectID kFirstObject = 100;
constexpr VxUniqueID kCntr = 200, kFirstSound = 300, kFirstMedia = 500, kEvent = 1, kAction = 10;
// One full cycle of the container (8 x 200 ms) in buffers, and a few more.
constexpr VxUInt32 kWarmBuffers = (kItems * kRate / 5 + kFrames - 1) / kFrames + 8;

std::vector<std::int16_t> Tone(VxUInt32 in_item) {
  const double hz = 220.0 * std::pow(2.0, in_item / 8.0);
  std::vector<std::int16_t> t(kItemFrames);
  for (size_t k = 0; k < t.size(); ++k) t[k] = (std::int16_t)(8000.0 * std::sin(2.0 * M_PI * hz * (double)k / kMediaRate));
  return t;
}

// The engine as the offline benches run it: RenderAudio renders one buffer on the caller.
struct Engine {
  explicit Engine(VxUInt32 in_uMax) : scope(kFrames, kFirstObject, in_uMax) {
    LoadBank();
    VX::SoundEngine::RenderAudio();
  }
  static void LoadBank() {
    vxbank::BankWriter w(7);
    std::vector<std::uint32_t> sounds;
    for (VxUInt32 i = 0; i < kItems; ++i) {
      const vxbank::Bytes media = vxbank::WriteMonoPcmVxm(Tone(i), kMediaRate);
      w.Media(kFirstMedia + i, media);
      vxbank::SourceRecord src;
      src.sourceID = kFirstMedia + i;
      src.inMemorySize = (std::uint32_t)media.size();
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kFirstSound + i, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
      sounds.push_back(kFirstSound + i);
    }
    vxbank::RanSeqRecipe c = vxbank::ContinuousSequenceOf(kCntr, sounds, vxbank::RanSeqTransition_CrossFadePower, kCrossFadeMs);
    c.mode = vxbank::RanSeqMode_Random;
    c.loopCount = 0;  // for ever
    c.flags = vxbank::RanSeqFlag_Continuous;  // a walk per game object
    vxbank::PropRecipe lpf;
    lpf.id = VxPropID_LPF;
    lpf.value = kLpf;
    c.node.props.push_back(lpf);
    vxbank::RangeRecipe pitch;
    pitch.id = VxPropID_Pitch;
    pitch.min = -kCents;
    pitch.max = kCents;
    c.node.ranges.push_back(pitch);
    w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecordOf(c));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kCntr));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
  }
  // One post on every object not yet playing.
  void FillTo(VxUInt32 in_n) {
    for (; uPlaying < in_n; ++uPlaying)
      if (VX::SoundEngine::PostEvent(kEvent, kFirstObject + uPlaying, 0, nullptr, nullptr) == 0) std::abort();
  }
  static void Render() { VX::SoundEngine::RenderAudio(); }
  vxbench::OfflineEngineScope scope;
  VxUInt32 uPlaying = 0;
};

// The reference: OpenAL Soft's loopback device, float stereo at 48 kHz.
class Reference {
 public:
  explicit Reference(VxUInt32 in_uMax) : m_al((ALCint)kRate, (ALCint)in_uMax), m_out(kFrames * 2) {
    if (!m_al.Ok()) return;
    for (VxUInt32 i = 0; i < kItems; ++i) {
      const std::vector<std::int16_t> t = Tone(i);
      alGenBuffers(1, &m_buffers[i]);
      alBufferData(m_buffers[i], AL_FORMAT_MONO16, t.data(), (ALsizei)(t.size() * sizeof(std::int16_t)), (ALsizei)kMediaRate);
    }
    alGenFilters(1, &m_filter);
    alFilteri(m_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(m_filter, AL_LOWPASS_GAINHF, 0.5f);
    m_iLinear = vxbench::OpenALLoopback::LinearResampler();
    m_sources.reserve(in_uMax);
    m_bOk = alGetError() == AL_NO_ERROR && m_iLinear >= 0;
  }
  ~Reference() { vxbench::DeleteObjects(m_sources, m_filter, m_buffers, sizeof(m_buffers) / sizeof(m_buffers[0])); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  bool Ok() const { return m_bOk; }
  void FillTo(VxUInt32 in_n) {
    while (m_sources.size() < in_n) {
      ALuint s = 0;
      alGenSources(1, &s);
      alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, m_iLinear);
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcef(s, AL_PITCH, std::pow(2.0f, m_cents(m_rng) / 1200.0f));
      alSourcei(s, AL_DIRECT_FILTER, (ALint)m_filter);
      for (int k = 0; k < 2; ++k) alSourceQueueBuffers(s, 1, &m_buffers[m_pick(m_rng)]);
      alSourcePlay(s);
      m_sources.push_back(s);
    }
    m_bOk = m_bOk && alGetError() == AL_NO_ERROR;
  }
  // One buffer, then every used buffer of every source replaced by a random one behind it.
  void Render() {
    m_al.Render(m_out.data(), (ALCsizei)kFrames);
    benchmark::DoNotOptimize(m_out.data());
    for (ALuint s : m_sources) {
      ALint iDone = 0;
      alGetSourcei(s, AL_BUFFERS_PROCESSED, &iDone);
      for (; iDone > 0; --iDone) {
        ALuint b = 0;
        alSourceUnqueueBuffers(s, 1, &b);
        alSourceQueueBuffers(s, 1, &m_buffers[m_pick(m_rng)]);
      }
    }
  }
  // Sources that ran dry (their queue was not kept ahead); 0 when the reference did its work.
  VxUInt32 Stopped() const {
    VxUInt32 u = 0;
    for (ALuint s : m_sources) {
      ALint iState = 0;
      alGetSourcei(s, AL_SOURCE_STATE, &iState);
      u += iState != AL_PLAYING;
    }
    return u;
  }

 private:
  vxbench::OpenALLoopback m_al;
  ALuint m_buffers[kItems] = {};
  ALuint m_filter = 0;
  ALint m_iLinear = -1;
  std::vector<ALuint> m_sources;
  std::vector<float> m_out;
  std::mt19937 m_rng{12345};
  std::uniform_real_distribution<float> m_cents{-kCents, kCents};
  std::uniform_int_distribution<VxUInt32> m_pick{0, kItems - 1};
  bool m_bOk = false;
};

// The items the walks started: every hand-over that runs reports itself (nothing else waits in
// the pending list here).
std::atomic<VxUInt64> g_uItems{0};
void CountItems(VxPendingNotif in_eReason, VxPlayingID, VxGameObjectID, VxUniqueID, VxUInt32, const VxCntrHistArray*) {
  if (in_eReason == VxPendingNotif_ActionTriggered) g_uItems.fetch_add(1, std::memory_order_relaxed);
}

// The system mappings the engine's allocator asked for (its map hook, counted).
std::atomic<VxUInt64> g_uMaps{0};
VxMemAllocVM g_pfAllocVM = nullptr;
void* CountingAllocVM(size_t in_size, size_t* out_word) {
  ++g_uMaps;
  return g_pfAllocVM(in_size, out_word);
}

// Under --sites: where the timed buffers' allocation calls came from (file, line and size), to
// name what an item still allocates.
void PrintSites() {
  vxbench::SortAllocSites();
  for (const vxbench::AllocSite& s : vxbench::g_allocSites)
    std::printf("  %10llu  %s:%u\n", (unsigned long long)s.uCalls, s.pszFile ? s.pszFile : "?", s.uLine);
  vxbench::g_allocSites.clear();
}

VXRESULT InitMemory(bool in_bCrt, bool in_bSites) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  if (in_bSites) vxbench::RecordAllocSitesWith(settings);
  if (in_bCrt) return vxbench::InitCountingMemoryMgr(settings);
  g_pfAllocVM = settings.pfAllocVM;
  settings.pfAllocVM = CountingAllocVM;
  return VX::MemoryMgr::Init(&settings);
}

// Every allocation call the memory manager has served (its statistics rows), or under --crt the
// hooks' count.
VxUInt64 Allocations(bool in_bCrt) { return in_bCrt ? vxbench::g_uAllocs.load() : vxbench::MemoryMgrAllocations(); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<VxUInt32> sizes = {64, 256, 1024};
  unsigned uRounds = 13, uBuffers = 16;
  bool bCrt = false, bSites = false;
  for (int i = 1; i < argc;)
    if (std::strcmp(argv[i], "--crt") == 0 || std::strcmp(argv[i], "--sites") == 0) {
      (argv[i][2] == 'c' ? bCrt : bSites) = true;
      for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
      --argc;
    } else {
      ++i;
    }
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--voices") == 0) sizes = vxbench::ParseList(argv[i + 1]);
    else if (std::strcmp(argv[i], "--rounds") == 0) uRounds = (unsigned)std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--buffers") == 0) uBuffers = (unsigned)std::max(1, std::atoi(argv[i + 1]));
  }
  if (sizes.empty() || InitMemory(bCrt, bSites) != VX_Success) return 1;
  VxUInt32 uMax = 0;
  for (VxUInt32 n : sizes) uMax = std::max(uMax, n);
  int rc = 0;
  {
    Engine engine(uMax);
    Reference al(uMax);
    if (!al.Ok()) {
      std::printf("no OpenAL Soft loopback device with a linear resampler: skipped\n");
    } else {
      std::printf("continuous random containers of %u 200 ms 44.1 kHz items, %.0f ms cross-fades, random pitch "
                  "+-%.0f cents, low-pass; 48 kHz stereo, %u frames a buffer; %u buffers a round, %u rounds\n",
                  kItems, kCrossFadeMs, kCents, kFrames, uBuffers, uRounds);
      std::printf("memory manager over %s\n", bCrt ? "the C allocator (--crt)" : "the engine's span allocator (the default hooks)");
      std::printf("objects | engine voices | engine us/buffer | OpenAL Soft us/buffer | ratio (goal at most 0.6) | "
                  "engine allocations in timed buffers (goal 0) | per object-second | new items | per new item | "
                  "system mappings\n");
      CVxPendingActionMgr::g_pfnNotifObserver = CountItems;
      for (VxUInt32 n : sizes) {
        engine.FillTo(n);
        al.FillTo(n);
        for (VxUInt32 k = 0; k < kWarmBuffers; ++k) {  // a first full cycle of every new object
          engine.Render();
          al.Render();
        }
        VxUInt64 uAllocs = 0, uVoices = 0, uVoiceSamples = 0, uMaps = 0, uItems = 0;
        const vxbench::PairedResult r = vxbench::RunPairedRounds(
            uRounds, vxbench::ThreadCpuNs, nullptr,
            [&] {
              const VxUInt64 u0 = Allocations(bCrt), m0 = g_uMaps.load(), i0 = g_uItems.load();
              vxbench::g_bRecordAllocSites = bSites;
              for (VxUInt32 k = 0; k < uBuffers; ++k) engine.Render();
              vxbench::g_bRecordAllocSites = false;
              uAllocs += Allocations(bCrt) - u0;
              uMaps += g_uMaps.load() - m0;
              uItems += g_uItems.load() - i0;
              uVoices += CVxURenderer::NumContexts();
              ++uVoiceSamples;
            },
            [&] {
              for (VxUInt32 k = 0; k < uBuffers; ++k) al.Render();
            });
        const double fVoices = uVoiceSamples ? (double)uVoices / (double)uVoiceSamples : 0.0;
        const double fObjectSeconds = (double)n * uRounds * uBuffers * kFrames / kRate;
        std::printf("%7u | %13.0f | %16.1f | %21.1f | %24.3f | %44llu | %17.1f | %9llu | %12.2f | %llu\n", n, fVoices,
                    r.aNs / uBuffers / 1000.0, r.bNs / uBuffers / 1000.0, r.timeRatio, (unsigned long long)uAllocs,
                    (double)uAllocs / fObjectSeconds, (unsigned long long)uItems,
                    uItems ? (double)uAllocs / (double)uItems : 0.0, (unsigned long long)uMaps);
        // Every object keeps playing (one item, two in a cross-fade), and the reference kept up.
        if (fVoices < n || fVoices > 2.0 * n || al.Stopped() != 0) {
          std::printf("objects not all playing (engine %.0f voices, reference %u stopped)\n", fVoices, al.Stopped());
          rc = 1;
        }
        if (uAllocs != 0 || uMaps != 0) rc = 1;
        if (bSites) PrintSites();
      }
    }
  }
  CVxPendingActionMgr::g_pfnNotifObserver = nullptr;
  VX::MemoryMgr::Term();
  return rc;
}
