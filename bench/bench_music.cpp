// The music renderer's frame against a MIDI sequencer's. S = 16 and 64 game objects each play one
// music segment (32 bars of 4/4 at 120 BPM, a bar 96 000 samples) of 4 clip tracks, 8 clips a bar
// on each track (an eighth apart, the tracks a 32nd apart), posted by an event with beat, bar,
// entry and exit callbacks registered. Rendered offline at 48 kHz, 1024 frames a buffer: every
// buffer is one RenderAudio on the calling thread, in which each segment's sub-tracks schedule
// their clips and start a clip voice at each clip's sample, and the segment's sequencer emits
// its beat and bar callbacks. The clips play a 64-sample click, so that the frame measures the
// sequencing (clip look-ahead, voice start, callbacks) and not the mixing.
//
// The reference, in the same rounds: FluidSynth's sequencer (no system timer, its time scale in
// samples), a client callback for every event. Per buffer, for each segment, the clip, beat and
// bar events of the next buffer are sent with fluid_sequencer_send_at (a timer event each), then
// fluid_sequencer_process runs to the buffer's end, dispatching this buffer's events to the
// client: the same events a buffer as the engine schedules, to a callback that counts them.
//
// Both sides start their segments staggered over the first 16 buffers and render 64 more
// untimed; rounds are then paired (engine buffers, then as many reference buffers, ...) on the
// thread's CPU time. Printed per S: each side's cost per scheduled event (clips, beats and bars
// in the timed buffers) and the median of the per-round ratios of those (goal at most 1), and
// the memory manager's allocation calls in the timed buffers (goal 0 but for the clip voices):
// under --sites the calls are told apart by file, line and size, those of the music renderer's
// own files but the clip voices' blocks (the sequencer's) against the rest (the voices').
//
// Then the grid search: a segment of 11 minutes on a 1-sample grid; the cost of the next grid
// line's query (the segment's exit sync position, as the schedule window asks it for a
// transition or a stinger) at 10 minutes against at one bar, paired rounds of many queries
// (goal about 1: arithmetic, not a walk along the grid).
//
// --rounds R sets the rounds (default 13), --voices a,b the sizes, --buffers B the buffers a
// round renders on each side (default 16).
#include <benchmark/benchmark.h>

// VEXLO_BENCH_FLUIDSYNTH is defined by the build when FluidSynth is found.
#if VEXLO_BENCH_FLUIDSYNTH
#include <fluidsynth.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchAllocSites.h"
#include "bench/support/BenchEngine.h"
#include "bench/support/BenchRatios.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicPBI.h"
#include "music/VxMusicSegment.h"
#include "music/VxSyncType.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kFrames = 1024, kRate = 48000;
constexpr VxUInt32 kBar = 96000, kBeat = 24000, kBars = 32, kTracks = 4, kClipsPerBar = 8;
constexpr VxUInt32 kClipGap = kBar / kClipsPerBar, kTrackShift = kClipGap / kTracks;
constexpr VxUInt32 kClickLength = 64;
constexpr VxUInt32 kStagger = 16, kWarmBuffers = 64;
constexpr VxGameObjectID kFirstObject = 100;
constexpr VxUniqueID kSegment = 700, kFirstTrack = 710, kClick = 720, kEvent = 1, kAction = 10;
constexpr VxUniqueID kGridSegment = 730;
constexpr VxUInt32 kGridBars = 330;  // 11 minutes at 120 BPM

double Ms(double in_samples) { return in_samples * 1000.0 / kRate; }

// A clip's sample from the segment's start (no pre-entry): track t's clip k.
VxUInt32 ClipSample(VxUInt32 in_track, VxUInt32 in_k) { return in_k * kClipGap + in_track * kTrackShift; }

// What the game's callbacks heard.
std::atomic<VxUInt64> g_uBeats{0}, g_uBars{0}, g_uEntries{0}, g_uExits{0};
void OnMusic(VxUInt32 in_eType, void*) {
  switch (in_eType) {
    case VX_MUSIC_SYNC_BEAT: g_uBeats.fetch_add(1, std::memory_order_relaxed); break;
    case VX_MUSIC_SYNC_BAR: g_uBars.fetch_add(1, std::memory_order_relaxed); break;
    case VX_MUSIC_SYNC_ENTRY: g_uEntries.fetch_add(1, std::memory_order_relaxed); break;
    case VX_MUSIC_SYNC_EXIT: g_uExits.fetch_add(1, std::memory_order_relaxed); break;
    default: break;
  }
}

// Clips whose sample lies in [in_from, in_to) for a segment started at in_start.
VxUInt64 ClipsIn(VxInt64 in_start, VxInt64 in_from, VxInt64 in_to) {
  VxUInt64 n = 0;
  for (VxUInt32 t = 0; t < kTracks; ++t)
    for (VxUInt32 k = 0; k < kBars * kClipsPerBar; ++k) {
      const VxInt64 at = in_start + ClipSample(t, k);
      n += at >= in_from && at < in_to;
    }
  return n;
}

// The engine as the offline benches run it, with the music renderer started.
struct Engine {
  explicit Engine(VxUInt32 in_uMax) : scope(kFrames, kFirstObject, in_uMax) {
    if (VX::MusicEngine::Init(nullptr) != VX_Success) std::abort();
    LoadBank();
    VX::SoundEngine::RenderAudio();
  }
  static void LoadBank() {
    vxbank::BankWriter w(vxbank::IdOf("bench_music"));
    const vxbank::Bytes click = vxbank::ClickMedia(kRate, kClickLength);
    w.Media(kClick, click);
    vxbank::SourceRecord src;
    src.sourceID = kClick;
    src.inMemorySize = (std::uint32_t)click.size();
    std::vector<std::uint32_t> tracks;
    for (VxUInt32 t = 0; t < kTracks; ++t) {
      vxbank::TrackRecipe track;
      track.id = kFirstTrack + t;
      track.sources = {src};
      for (VxUInt32 k = 0; k < kBars * kClipsPerBar; ++k) {
        vxbank::ClipRecipe c;
        c.sourceID = kClick;
        c.playAtMs = Ms(ClipSample(t, k));
        c.srcDurationMs = Ms(kClickLength);
        track.clips.push_back(c);
      }
      track.node.parent = kSegment;
      w.Record(vxbank::Hirc_MusicTrack, vxbank::MusicTrackRecord(track));
      tracks.push_back(track.id);
    }
    w.Record(vxbank::Hirc_MusicSegment, vxbank::MusicSegmentRecord(vxbank::SegmentOf(kSegment, tracks, kBars, 120.0f)));
    // The grid segment: no tracks, a grid line every sample (0.02 ms rounds up to one).
    vxbank::SegmentRecipe grid = vxbank::SegmentOf(kGridSegment, {}, kGridBars, 120.0f);
    grid.node.meter.gridPeriodMs = 0.02;
    w.Record(vxbank::Hirc_MusicSegment, vxbank::MusicSegmentRecord(grid));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSegment));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
  }
  // Posts on the objects not yet playing, one more each buffer over the stagger, recording the
  // sample each starts at (the frame in which its post is processed).
  void Post(VxUInt32 in_uObject) {
    const VxUInt32 flags = VX_MUSIC_SYNC_BEAT | VX_MUSIC_SYNC_BAR | VX_MUSIC_SYNC_ENTRY | VX_MUSIC_SYNC_EXIT;
    if (VX::SoundEngine::PostEvent(kEvent, kFirstObject + in_uObject, flags, OnMusic, nullptr, nullptr) == 0)
      std::abort();
    starts.push_back(iNow);
  }
  void Render() {
    VX::SoundEngine::RenderAudio();
    iNow += kFrames;
  }
  VxUInt64 Clips(VxInt64 in_from, VxInt64 in_to) const {
    VxUInt64 n = 0;
    for (VxInt64 s : starts) n += ClipsIn(s, in_from, in_to);
    return n;
  }
  vxbench::OfflineEngineScope scope;
  std::vector<VxInt64> starts;
  VxInt64 iNow = 0;
};

#if VEXLO_BENCH_FLUIDSYNTH
// The reference: FluidSynth's sequencer driven by hand, a tick a sample.
class Reference {
 public:
  Reference() {
    m_pSeq = new_fluid_sequencer2(0);
    if (!m_pSeq) return;
    fluid_sequencer_set_time_scale(m_pSeq, (double)kRate);
    m_client = fluid_sequencer_register_client(m_pSeq, "bench_music", &Reference::OnEvent, this);
    m_pEvent = new_fluid_event();
    if (m_client < 0 || !m_pEvent) return;
    fluid_event_set_source(m_pEvent, -1);
    fluid_event_set_dest(m_pEvent, m_client);
    // One segment's events in time order: clips, beats, bars.
    for (VxUInt32 t = 0; t < kTracks; ++t)
      for (VxUInt32 k = 0; k < kBars * kClipsPerBar; ++k) m_events.push_back({ClipSample(t, k), kClip});
    for (VxUInt32 b = 0; b < kBars * 4; ++b) m_events.push_back({b * kBeat, kBeatEvent});
    for (VxUInt32 b = 0; b < kBars; ++b) m_events.push_back({b * kBar, kBarEvent});
    std::stable_sort(m_events.begin(), m_events.end(), [](const Ev& a, const Ev& b) { return a.at < b.at; });
    m_bOk = true;
  }
  ~Reference() {
    if (m_pEvent) delete_fluid_event(m_pEvent);
    if (m_pSeq) delete_fluid_sequencer(m_pSeq);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  bool Ok() const { return m_bOk; }

  // A segment starting at the next buffer's start.
  void Post() { m_segments.push_back({m_uNow, 0}); }
  // This buffer's events are already queued: the next buffer's are sent, then the sequencer runs
  // to this buffer's end.
  void Render() {
    const VxUInt64 uFrom = m_uNow + kFrames, uTo = uFrom + kFrames;
    for (Segment& s : m_segments) {
      for (; s.uNext < m_events.size(); ++s.uNext) {
        const VxUInt64 at = s.uStart + m_events[s.uNext].at;
        if (at >= uTo) break;
        fluid_event_timer(m_pEvent, (void*)(uintptr_t)m_events[s.uNext].kind);
        fluid_sequencer_send_at(m_pSeq, m_pEvent, (unsigned int)at, 1);
      }
    }
    // The first buffer's events: sent before the first process.
    m_uNow += kFrames;
    fluid_sequencer_process(m_pSeq, (unsigned int)(m_uNow * 1000 / kRate));
  }
  // The first buffer of a segment posted now: its events of that buffer go at once.
  void SendFirst() {
    Segment& s = m_segments.back();
    for (; s.uNext < m_events.size() && m_events[s.uNext].at < kFrames; ++s.uNext) {
      fluid_event_timer(m_pEvent, (void*)(uintptr_t)m_events[s.uNext].kind);
      fluid_sequencer_send_at(m_pSeq, m_pEvent, (unsigned int)(s.uStart + m_events[s.uNext].at), 1);
    }
  }
  VxUInt64 Dispatched() const { return m_uDispatched; }
  VxUInt64 Clips() const { return m_uClips; }

 private:
  enum Kind : VxUInt32 { kClip = 1, kBeatEvent = 2, kBarEvent = 3 };
  struct Ev {
    VxUInt32 at;
    Kind kind;
  };
  struct Segment {
    VxUInt64 uStart;
    size_t uNext;
  };
  static void OnEvent(unsigned int, fluid_event_t* in_pEvent, fluid_sequencer_t*, void* in_pData) {
    auto* p = static_cast<Reference*>(in_pData);
    ++p->m_uDispatched;
    p->m_uClips += (uintptr_t)fluid_event_get_data(in_pEvent) == kClip;
  }

  fluid_sequencer_t* m_pSeq = nullptr;
  fluid_event_t* m_pEvent = nullptr;
  fluid_seq_id_t m_client = -1;
  std::vector<Ev> m_events;
  std::vector<Segment> m_segments;
  VxUInt64 m_uNow = 0;
  VxUInt64 m_uDispatched = 0, m_uClips = 0;
  bool m_bOk = false;
};
#endif

// The music renderer's own allocations: its files', but the clip voices' making (a clip voice's
// block is known by its size).
bool IsSequencerSite(const vxbench::AllocSite& in_site) {
  if (!in_site.pszFile || in_site.uSize == sizeof(CVxMusicPBI)) return false;
  return std::strstr(in_site.pszFile, "engine/music/") != nullptr;
}
void PrintSites() {
  vxbench::SortAllocSites();
  VxUInt64 uSeq = 0, uVoice = 0;
  for (const vxbench::AllocSite& s : vxbench::g_allocSites) (IsSequencerSite(s) ? uSeq : uVoice) += s.uCalls;
  std::printf("  sequencer's own allocation calls: %llu; the clip voices' and the rest: %llu\n",
              (unsigned long long)uSeq, (unsigned long long)uVoice);
  for (const vxbench::AllocSite& s : vxbench::g_allocSites)
    std::printf("  %10llu  %s %s:%u (%zu bytes)\n", (unsigned long long)s.uCalls, IsSequencerSite(s) ? "sequencer" : "voice",
                s.pszFile ? s.pszFile : "?", s.uLine, s.uSize);
  vxbench::g_allocSites.clear();
}

VXRESULT InitMemory(bool in_bSites) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  if (in_bSites) vxbench::RecordAllocSitesWith(settings);
  return VX::MemoryMgr::Init(&settings);
}

// The grid search's cost at 10 minutes against at one bar, on the 1-sample grid.
void PrintGridSearch(unsigned in_uRounds) {
  CVxMusicSegment* pSeg = static_cast<CVxMusicSegment*>(
      static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(kGridSegment));
  if (!pSeg) {
    std::printf("grid segment not loaded\n");
    return;
  }
  constexpr VxUInt32 kQueries = 200000;
  VxUInt64 uSum = 0;
  VxUInt32 uFailed = 0;
  auto queries = [&](VxUInt32 in_uAt) {
    for (VxUInt32 i = 0; i < kQueries; ++i) {
      VxUInt32 uCue = 0, uPos = 0;
      const VxUInt32 uMin = in_uAt + (i & 1023);
      uFailed += pSeg->GetExitSyncPos(uMin, SyncTypeGridLine, uCue, false, uPos) != VX_Success;
      uSum += uPos - uMin;  // a grid line every sample: always the time asked
    }
    benchmark::DoNotOptimize(uSum);
  };
  const VxUInt32 uTenMinutes = 10 * 60 * kRate;
  const vxbench::PairedResult r = vxbench::RunPairedRounds(
      in_uRounds, vxbench::ThreadCpuNs, nullptr, [&] { queries(uTenMinutes); }, [&] { queries(kBar); });
  std::printf("grid search on a 1-sample grid (grid %u sample): next grid line at 10 min %.1f ns, at 1 bar %.1f ns; "
              "ratio %.3f (goal about 1: arithmetic); failed queries %u, lines off the time asked %llu\n",
              pSeg->GetMusicGrid().uGridDuration, r.aNs / kQueries, r.bNs / kQueries, r.timeRatio, uFailed,
              (unsigned long long)uSum);
  pSeg->Release();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<VxUInt32> sizes = {16, 64};
  unsigned uRounds = 13, uBuffers = 16;
  bool bSites = false;
  for (int i = 1; i < argc;)
    if (std::strcmp(argv[i], "--sites") == 0) {
      bSites = true;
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
  std::sort(sizes.begin(), sizes.end());
  if (sizes.empty() || InitMemory(bSites) != VX_Success) return 1;
  const VxUInt32 uMax = sizes.back();
  int rc = 0;
  {
    Engine engine(uMax);
    std::printf("segments of %u bars at 120 BPM, %u clip tracks, %u clips a bar a track (%u-sample clicks), beat, bar, "
                "entry and exit callbacks; 48 kHz, %u frames a buffer; %u buffers a round, %u rounds\n",
                kBars, kTracks, kClipsPerBar, kClickLength, kFrames, uBuffers, uRounds);
    std::printf("engine: RenderAudio per buffer (sub-tracks schedule the clips and start their voices, the sequencer "
                "emits the callbacks); reference: FluidSynth's sequencer, the next buffer's events sent with "
                "fluid_sequencer_send_at, fluid_sequencer_process per buffer, a client callback counting each\n");
    {
      // What a frame costs with no music playing, for scale: the rest of the engine's frame.
      std::vector<double> ns;
      for (unsigned r = 0; r < uRounds; ++r) {
        const double t0 = vxbench::ThreadCpuNs();
        for (VxUInt32 k = 0; k < uBuffers; ++k) engine.Render();
        ns.push_back((vxbench::ThreadCpuNs() - t0) / uBuffers);
      }
      std::printf("engine frame with no music playing: %.1f us\n", vxbench::Median(ns) / 1000.0);
    }
#if VEXLO_BENCH_FLUIDSYNTH
    Reference ref;
    if (!ref.Ok()) {
      std::printf("FluidSynth's sequencer could not be made: reference skipped\n");
    } else {
      std::printf("segments | engine events/buffer | reference events/buffer | engine ns/event | reference ns/event | "
                  "ratio per event (goal at most 1) | engine allocations in timed buffers (goal 0, voices aside)\n");
      for (VxUInt32 n : sizes) {
        // The new segments spread over the first buffers, each side's starting in the same buffer.
        const VxUInt32 uFirst = (VxUInt32)engine.starts.size(), uNew = n - uFirst;
        for (VxUInt32 k = 0; k < kStagger + kWarmBuffers; ++k) {
          while (engine.starts.size() < n && ((VxUInt32)engine.starts.size() - uFirst) * kStagger < (k + 1) * uNew) {
            engine.Post((VxUInt32)engine.starts.size());
            ref.Post();
            ref.SendFirst();
          }
          engine.Render();
          ref.Render();
        }
        VxUInt64 uAllocs = 0, uEngineEvents = 0, uRefEvents = 0, uClips = 0;
        std::vector<double> engineNs, refNs, ratios;
        for (unsigned r = 0; r < uRounds; ++r) {
          const VxUInt64 a0 = vxbench::MemoryMgrAllocations(), b0 = g_uBeats.load() + g_uBars.load();
          const VxInt64 iFrom = engine.iNow;
          vxbench::g_bRecordAllocSites = bSites;
          double t0 = vxbench::ThreadCpuNs();
          for (VxUInt32 k = 0; k < uBuffers; ++k) engine.Render();
          const double e = vxbench::ThreadCpuNs() - t0;
          vxbench::g_bRecordAllocSites = false;
          uAllocs += vxbench::MemoryMgrAllocations() - a0;
          const VxUInt64 uRoundClips = engine.Clips(iFrom, engine.iNow);
          uClips += uRoundClips;
          const VxUInt64 eEvents = uRoundClips + g_uBeats.load() + g_uBars.load() - b0;
          const VxUInt64 d0 = ref.Dispatched();
          t0 = vxbench::ThreadCpuNs();
          for (VxUInt32 k = 0; k < uBuffers; ++k) ref.Render();
          const double f = vxbench::ThreadCpuNs() - t0;
          const VxUInt64 fEvents = ref.Dispatched() - d0;
          uEngineEvents += eEvents;
          uRefEvents += fEvents;
          if (eEvents && fEvents && f > 0) {
            engineNs.push_back(e / (double)eEvents);
            refNs.push_back(f / (double)fEvents);
            ratios.push_back((e / (double)eEvents) / (f / (double)fEvents));
          }
        }
        const double buffers = (double)uRounds * uBuffers;
        std::printf("%8u | %20.1f | %23.1f | %15.1f | %18.1f | %32.2f | %llu (%.2f a clip)\n", n,
                    (double)uEngineEvents / buffers, (double)uRefEvents / buffers, vxbench::Median(engineNs),
                    vxbench::Median(refNs), vxbench::Median(ratios), (unsigned long long)uAllocs,
                    uClips ? (double)uAllocs / (double)uClips : 0.0);
        if (bSites) PrintSites();
        // Both sides scheduled the same events: within a buffer's worth of their starts.
        if (uEngineEvents == 0 || std::fabs((double)uEngineEvents - (double)uRefEvents) > 0.05 * (double)uRefEvents) {
          std::printf("the two sides scheduled different events (engine %llu, reference %llu)\n",
                      (unsigned long long)uEngineEvents, (unsigned long long)uRefEvents);
          rc = 1;
        }
      }
    }
#else
    std::printf("FluidSynth not found at build time: the sequencer reference is skipped\n");
#endif
    std::printf("callbacks heard: %llu beats, %llu bars, %llu entries, %llu exits\n",
                (unsigned long long)g_uBeats.load(), (unsigned long long)g_uBars.load(),
                (unsigned long long)g_uEntries.load(), (unsigned long long)g_uExits.load());
    if (g_uEntries.load() != uMax) rc = 1;
    PrintGridSearch(uRounds);
    CVxMusicRenderer::StopAll();
    for (int k = 0; k < 3; ++k) engine.Render();
  }
  VX::MemoryMgr::Term();
  return rc;
}
