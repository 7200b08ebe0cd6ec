// The music renderer's frame against a MIDI sequencer's. S = 16 and 64 game objects each play one
// music segment (32 bars of 4/4 at 120 BPM, a bar 96 000 samples) of 4 clip tracks, 8 clips a bar
// on each track (an eighth apart, the tracks a 32nd apart), posted by an event with beat, bar,
// entry and exit callbacks registered. Rendered offline at 48 kHz, 1024 frames a buffer: every
// buffer is one RenderAudio on the calling thread, in which each segment's sub-tracks schedule
// their clips and start a clip voice at each clip's sample, and the segment's sequencer emits
// its beat and bar callbacks. The clips play a 64-sample click, so that the frame measures the
// sequencing (clip look-ahead, voice start, callbacks) and not the mixing.
//
// The references, in the same rounds: FluidSynth's sequencer (no system timer, its time scale in
// samples). Per buffer, for each segment, the clip, beat and bar events of the next buffer are
// sent with fluid_sequencer_send_at, then fluid_sequencer_process runs to the buffer's end. Doing
// the same work as the engine, each clip is a note-on and its note-off 64 samples later sent to a
// registered synth (fluid_sequencer_register_fluidsynth) that renders every buffer with
// fluid_synth_write_float, so that each clip starts, mixes and ends a sampled voice: the engine's
// click, from a SoundFont the bench writes (bench/support/BenchSoundFont.h), at 48 kHz on its root
// key without interpolation (a unity-pitch voice, as the engine's); the beats and bars go to a
// client callback, as the engine's go to the game. The goal is
// read against that row. Dispatch only, every event is a timer event to a client callback that
// counts it: the sequencer's own cost, printed beside for scale.
//
// All sides start their segments staggered over the first 16 buffers and render 64 more
// untimed; rounds are then alternated (engine buffers, then as many of each reference's, ...) on the
// thread's CPU time. Printed per S: each side's cost per scheduled event (clips, beats and bars
// in the timed buffers) and the medians of the per-round ratios of those (goal at most 1 against
// the same work), the same-work synth's peak level and voices (it must sound), and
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
// round renders on each side (default 16), --idle-bus-keep-ms M how long an idle mix bus is kept
// (0: destroyed at its first idle frame's end, to compare).
#include <benchmark/benchmark.h>

// VEXLO_BENCH_FLUIDSYNTH is defined by the build when FluidSynth is found.
#if VEXLO_BENCH_FLUIDSYNTH
#include <fluidsynth.h>
// The synth may render through OpenMP's threads: the reference is kept on the calling thread, as
// the engine's frame is, so that its thread's CPU time is all its work (and no worker spins on
// the other cores). Weak: present only when the library brings OpenMP in.
extern "C" void omp_set_num_threads(int) __attribute__((weak));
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
#include "bench/support/BenchSoundFont.h"
#include "lower/VxLEngine.h"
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
// The reference: FluidSynth's sequencer driven by hand, a tick a sample. Doing the same work, the
// clips go as note-ons and note-offs to a registered synth that renders every buffer (48 kHz
// stereo, 1024 frames), so that each clip starts, mixes and ends a sampled voice playing the
// engine's click from a SoundFont written here; the beats and bars go to a client callback as the
// engine's go to the game. Dispatch only, every event is a timer event to the client callback.
class Reference {
 public:
  enum Mode { kSameWork, kDispatchOnly };
  explicit Reference(Mode in_eMode) : m_eMode(in_eMode) {
    m_pSeq = new_fluid_sequencer2(0);
    if (!m_pSeq) return;
    fluid_sequencer_set_time_scale(m_pSeq, (double)kRate);
    m_client = fluid_sequencer_register_client(m_pSeq, "bench_music", &Reference::OnEvent, this);
    m_pEvent = new_fluid_event();
    m_pNote = new_fluid_event();
    if (m_client < 0 || !m_pEvent || !m_pNote) return;
    fluid_event_set_source(m_pEvent, -1);
    fluid_event_set_dest(m_pEvent, m_client);
    if (m_eMode == kSameWork && !MakeSynth()) return;
    // One segment's events in time order: clips, beats, bars.
    for (VxUInt32 t = 0; t < kTracks; ++t)
      for (VxUInt32 k = 0; k < kBars * kClipsPerBar; ++k) m_events.push_back({ClipSample(t, k), kClip});
    for (VxUInt32 b = 0; b < kBars * 4; ++b) m_events.push_back({b * kBeat, kBeatEvent});
    for (VxUInt32 b = 0; b < kBars; ++b) m_events.push_back({b * kBar, kBarEvent});
    std::stable_sort(m_events.begin(), m_events.end(), [](const Ev& a, const Ev& b) { return a.at < b.at; });
    m_bOk = true;
  }
  ~Reference() {
    if (m_pNote) delete_fluid_event(m_pNote);
    if (m_pEvent) delete_fluid_event(m_pEvent);
    // The sequencer first: it unregisters the synth's client.
    if (m_pSeq) delete_fluid_sequencer(m_pSeq);
    if (m_pSynth) delete_fluid_synth(m_pSynth);
    if (m_pSettings) delete_fluid_settings(m_pSettings);
    if (!m_sfPath.empty()) std::remove(m_sfPath.c_str());
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  bool Ok() const { return m_bOk; }

  // A segment starting at the next buffer's start.
  void Post() { m_segments.push_back({m_uNow, 0}); }
  // This buffer's events are already queued: the next buffer's are sent, then the buffer is
  // rendered (the synth runs the sequencer at each of its blocks) and the sequencer runs to the
  // buffer's end.
  void Render() {
    const VxUInt64 uTo = m_uNow + 2 * kFrames;
    for (Segment& s : m_segments)
      for (; s.uNext < m_events.size() && s.uStart + m_events[s.uNext].at < uTo; ++s.uNext) Send(s);
    if (m_pSynth) fluid_synth_write_float(m_pSynth, (int)kFrames, m_left, 0, 1, m_right, 0, 1);
    m_uNow += kFrames;
    fluid_sequencer_process(m_pSeq, (unsigned int)(m_uNow * 1000 / kRate));
  }
  // The first buffer of a segment posted now: its events of that buffer go at once.
  void SendFirst() {
    Segment& s = m_segments.back();
    for (; s.uNext < m_events.size() && m_events[s.uNext].at < kFrames; ++s.uNext) Send(s);
  }
  // The events (clips, beats, bars) of the segments posted so far whose sample lies in [from, to).
  VxUInt64 Events(VxUInt64 in_uFrom, VxUInt64 in_uTo) const {
    VxUInt64 n = 0;
    for (const Segment& s : m_segments) {
      const auto at = [&](VxUInt64 in_u) {
        return std::lower_bound(m_events.begin(), m_events.end(), in_u,
                                [&](const Ev& e, VxUInt64 u) { return s.uStart + e.at < u; });
      };
      n += (VxUInt64)(at(in_uTo) - at(in_uFrom));
    }
    return n;
  }
  VxUInt64 Now() const { return m_uNow; }
  VxUInt64 Dispatched() const { return m_uDispatched; }
  // The last rendered buffer's peak and the synth's voices sounding now.
  float Peak() const {
    float p = 0.0f;
    for (VxUInt32 i = 0; i < kFrames; ++i) p = std::max(p, std::max(std::fabs(m_left[i]), std::fabs(m_right[i])));
    return p;
  }
  int ActiveVoices() const { return m_pSynth ? fluid_synth_get_active_voice_count(m_pSynth) : 0; }

 private:
  enum Kind : VxUInt32 { kClip = 1, kBeatEvent = 2, kBarEvent = 3 };
  static constexpr int kChannel = 0;
  static constexpr short kKey = 60, kVelocity = 127;
  struct Ev {
    VxUInt32 at;
    Kind kind;
  };
  struct Segment {
    VxUInt64 uStart;
    size_t uNext;
  };
  bool MakeSynth() {
    m_pSettings = new_fluid_settings();
    if (!m_pSettings) return false;
    fluid_settings_setnum(m_pSettings, "synth.sample-rate", (double)kRate);
    fluid_settings_setint(m_pSettings, "synth.reverb.active", 0);
    fluid_settings_setint(m_pSettings, "synth.chorus.active", 0);
    fluid_settings_setint(m_pSettings, "synth.cpu-cores", 1);
    m_pSynth = new_fluid_synth(m_pSettings);
    if (!m_pSynth) return false;
    // The engine's click, at its rate, played on its root key: a unity-pitch voice as the engine's.
    m_sfPath = vxbench::SoundFontWriter::WriteTemp(
        vxbench::SoundFontWriter::Write(vxbank::ClickSamples(kClickLength), kRate, (std::uint8_t)kKey));
    if (m_sfPath.empty()) return false;
    const int sfont = fluid_synth_sfload(m_pSynth, m_sfPath.c_str(), 1);
    if (sfont == FLUID_FAILED || fluid_synth_program_select(m_pSynth, kChannel, sfont, 0, 0) != FLUID_OK) return false;
    fluid_synth_set_interp_method(m_pSynth, -1, FLUID_INTERP_NONE);
    m_synthDest = fluid_sequencer_register_fluidsynth(m_pSeq, m_pSynth);
    if (m_synthDest < 0) return false;
    fluid_event_set_source(m_pNote, -1);
    fluid_event_set_dest(m_pNote, m_synthDest);
    return true;
  }
  void Send(const Segment& in_s) {
    const Ev& e = m_events[in_s.uNext];
    const unsigned int at = (unsigned int)(in_s.uStart + e.at);
    if (m_eMode == kSameWork && e.kind == kClip) {
      fluid_event_noteon(m_pNote, kChannel, kKey, kVelocity);
      fluid_sequencer_send_at(m_pSeq, m_pNote, at, 1);
      fluid_event_noteoff(m_pNote, kChannel, kKey);
      fluid_sequencer_send_at(m_pSeq, m_pNote, at + kClickLength, 1);
      return;
    }
    fluid_event_timer(m_pEvent, (void*)(uintptr_t)e.kind);
    fluid_sequencer_send_at(m_pSeq, m_pEvent, at, 1);
  }
  static void OnEvent(unsigned int, fluid_event_t*, fluid_sequencer_t*, void* in_pData) {
    ++static_cast<Reference*>(in_pData)->m_uDispatched;
  }

  Mode m_eMode;
  fluid_settings_t* m_pSettings = nullptr;
  fluid_synth_t* m_pSynth = nullptr;
  fluid_sequencer_t* m_pSeq = nullptr;
  fluid_event_t* m_pEvent = nullptr;
  fluid_event_t* m_pNote = nullptr;
  fluid_seq_id_t m_client = -1, m_synthDest = -1;
  std::string m_sfPath;
  std::vector<Ev> m_events;
  std::vector<Segment> m_segments;
  VxUInt64 m_uNow = 0;
  VxUInt64 m_uDispatched = 0;
  float m_left[kFrames] = {}, m_right[kFrames] = {};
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
    else if (std::strcmp(argv[i], "--idle-bus-keep-ms") == 0) CVxLEngine::SetIdleBusKeepMs((VxUInt32)std::max(0, std::atoi(argv[i + 1])));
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
                "fluid_sequencer_send_at, fluid_sequencer_process per buffer\n");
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
    if (omp_set_num_threads) omp_set_num_threads(1);
    Reference same(Reference::kSameWork), dispatch(Reference::kDispatchOnly);
    if (!same.Ok() || !dispatch.Ok()) {
      std::printf("FluidSynth's sequencer or synth could not be made: reference skipped\n");
    } else {
      std::printf("same work: the clips' note-ons and note-offs to a registered synth rendering every buffer (each "
                  "clip a sampled voice of the same click), beats and bars to a client callback; dispatch only: "
                  "every event a timer event to a client callback\n");
      std::printf("segments | engine events/buffer | engine ns/event | same-work ns/event | ratio to same work (goal "
                  "at most 1) | dispatch-only ns/event | ratio to dispatch only | engine allocations in timed buffers "
                  "(goal 0, voices aside)\n");
      for (VxUInt32 n : sizes) {
        // The new segments spread over the first buffers, each side's starting in the same buffer.
        const VxUInt32 uFirst = (VxUInt32)engine.starts.size(), uNew = n - uFirst;
        float fPeak = 0.0f;
        int iVoices = 0;
        for (VxUInt32 k = 0; k < kStagger + kWarmBuffers; ++k) {
          while (engine.starts.size() < n && ((VxUInt32)engine.starts.size() - uFirst) * kStagger < (k + 1) * uNew) {
            engine.Post((VxUInt32)engine.starts.size());
            for (Reference* p : {&same, &dispatch}) {
              p->Post();
              p->SendFirst();
            }
          }
          engine.Render();
          same.Render();
          dispatch.Render();
          fPeak = std::max(fPeak, same.Peak());
          iVoices = std::max(iVoices, same.ActiveVoices());
        }
        VxUInt64 uAllocs = 0, uEngineEvents = 0, uSameEvents = 0, uDispatchEvents = 0, uClips = 0;
        std::vector<double> engineNs, sameNs, dispatchNs, sameRatios, dispatchRatios;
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
          // The same work: the events whose samples the rendered buffers covered.
          const VxUInt64 s0 = same.Now();
          t0 = vxbench::ThreadCpuNs();
          for (VxUInt32 k = 0; k < uBuffers; ++k) same.Render();
          const double f = vxbench::ThreadCpuNs() - t0;
          const VxUInt64 fEvents = same.Events(s0, same.Now());
          iVoices = std::max(iVoices, same.ActiveVoices());
          // Dispatch only: the events its callback was handed.
          const VxUInt64 d0 = dispatch.Dispatched();
          t0 = vxbench::ThreadCpuNs();
          for (VxUInt32 k = 0; k < uBuffers; ++k) dispatch.Render();
          const double g = vxbench::ThreadCpuNs() - t0;
          const VxUInt64 gEvents = dispatch.Dispatched() - d0;
          uEngineEvents += eEvents;
          uSameEvents += fEvents;
          uDispatchEvents += gEvents;
          if (eEvents && fEvents && gEvents && f > 0 && g > 0) {
            engineNs.push_back(e / (double)eEvents);
            sameNs.push_back(f / (double)fEvents);
            dispatchNs.push_back(g / (double)gEvents);
            sameRatios.push_back(engineNs.back() / sameNs.back());
            dispatchRatios.push_back(engineNs.back() / dispatchNs.back());
          }
        }
        const double buffers = (double)uRounds * uBuffers;
        std::printf("%8u | %20.1f | %15.1f | %18.1f | %35.2f | %22.1f | %22.2f | %llu (%.2f a clip)\n", n,
                    (double)uEngineEvents / buffers, vxbench::Median(engineNs), vxbench::Median(sameNs),
                    vxbench::Median(sameRatios), vxbench::Median(dispatchNs), vxbench::Median(dispatchRatios),
                    (unsigned long long)uAllocs, uClips ? (double)uAllocs / (double)uClips : 0.0);
        std::printf("  same-work synth: peak level %.3f, most voices sounding at a buffer's end %d\n", fPeak, iVoices);
        if (bSites) PrintSites();
        // The reference's synth sounded: its voices played the click.
        if (!(fPeak > 0.0f) || iVoices <= 0) {
          std::printf("the same-work reference's synth made no sound\n");
          rc = 1;
        }
        // All sides scheduled the same events: within a buffer's worth of their starts.
        for (VxUInt64 uRef : {uSameEvents, uDispatchEvents})
          if (uEngineEvents == 0 || std::fabs((double)uEngineEvents - (double)uRef) > 0.05 * (double)uRef) {
            std::printf("the sides scheduled different events (engine %llu, reference %llu)\n",
                        (unsigned long long)uEngineEvents, (unsigned long long)uRef);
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
