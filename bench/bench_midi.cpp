// MIDI scheduling against a standard MIDI file library's event walk. One clip of 3 minutes on 16
// channels (120 BPM, 480 ticks a quarter: on every channel an eighth-note pattern, notes of 200
// ticks, each channel 5 ticks after the one before, a volume controller at each bar; about
// 21 000 events), written by the bank writer's MIDI writer.
//
// Engine: the clip's road per 1024-frame buffer at 48 kHz, as a music track's clip runs it: the
// parser's window over the buffer's milliseconds, each event turned into a frame event at its
// sample offset, then the base manager schedules the frame list (note pairing, note states,
// controllers as MIDI game parameters, the plays of the notes). The target is a node whose Play
// only counts: a note costs its scheduling and its note state, never a voice, so the bench
// measures the parse/schedule road and not the voices.
//
// Reference, in the same rounds: libsmf reads the same events from a standard MIDI file (the
// same track body under an SMF header) and smf_get_next_event walks them buffer by buffer (each
// buffer takes the events whose time falls before its end). Printed: each side's cost per event
// and the median of the paired rounds' ratios (goal at most 1); with libsmf's load included too.
//
// Then 1000 events in one frame: 16 clips' windows (each in time order, interleaved over the
// frame) inserted into one frame list against 1000 events arriving in order (each an append),
// paired rounds (goal at most 2: no quadratic insert). And the memory manager's allocation calls
// in one pass against the frame and note events the pass makes (goal: nothing beyond those).
//
// --rounds R sets the rounds (default 15); --sites tells one pass's allocation calls apart by
// file, line and size; --profile N runs N more engine passes first (for a
// profiler).
#include <benchmark/benchmark.h>

#if VEXLO_BENCH_LIBSMF
#include <smf.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/support/BenchAllocSites.h"
#include "bench/support/BenchEngine.h"
#include "bench/support/BenchRatios.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiBaseMgr.h"
#include "music/VxMidiParseSe.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "vxbank/VxbMidiWriter.h"

namespace {

constexpr VxUInt32 kFrames = 1024, kRate = 48000;
constexpr VxUInt16 kTicksPerQuarter = 480;
constexpr VxUInt32 kMinutes = 3, kChannels = 16, kEighth = kTicksPerQuarter / 2, kNoteTicks = 200;
constexpr VxUInt32 kTicks = kMinutes * 60 * 2 * kTicksPerQuarter;  // 120 BPM
constexpr VxGameObjectID kObject = 100;
constexpr VxPlayingID kPlaying = 4242;

[[noreturn]] void Fail(const char* in_psz) {
  std::printf("%s\n", in_psz);
  std::fflush(stdout);
  std::abort();
}

// The clip's events in time order (absolute ticks), then its track body with deltas.
struct Built {
  vxbank::Bytes stream;  // the engine's MIDI media stream
  vxbank::Bytes smf;     // the same body as a standard MIDI file
  VxUInt32 uEvents = 0;  // channel events
};
Built BuildClip() {
  struct Abs {
    VxUInt32 tick;
    VxUInt32 order;
    vxbank::MidiTrackEvent e;
  };
  std::vector<Abs> evs;
  VxUInt32 order = 0;
  for (VxUInt32 c = 0; c < kChannels; ++c) {
    for (VxUInt32 k = 0; (k + 1) * kEighth <= kTicks; ++k) {
      if (k % 8 == 7) continue;  // a rest at the end of each bar
      const VxUInt32 on = k * kEighth + c * 5;
      const VxUInt8 note = (VxUInt8)(36 + (c * 5 + k * 7) % 60);
      evs.push_back({on, order++, vxbank::MidiNote(0, true, (std::uint8_t)c, note, (std::uint8_t)(60 + k % 60))});
      evs.push_back({on + kNoteTicks, order++, vxbank::MidiNote(0, false, (std::uint8_t)c, note, 0)});
    }
    for (VxUInt32 b = 0; b * 4 * kTicksPerQuarter < kTicks; ++b)
      evs.push_back({b * 4 * kTicksPerQuarter + c, order++, vxbank::MidiCc(0, (std::uint8_t)c, 7, (std::uint8_t)(64 + b % 64))});
  }
  std::sort(evs.begin(), evs.end(), [](const Abs& a, const Abs& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::vector<vxbank::MidiTrackEvent> body;
  body.push_back(vxbank::MidiMeta(0, 0x51, {0x07, 0xA1, 0x20}));  // 500 000 us a quarter: 120 BPM for the SMF reader
  VxUInt32 prev = 0;
  for (Abs& a : evs) {
    a.e.delta = a.tick - prev;
    prev = a.tick;
    body.push_back(a.e);
  }
  body.push_back(vxbank::MidiEndOfTrack(0));
  Built out;
  const vxbank::Bytes track = vxbank::MidiTrackBody(body, true);
  out.stream = vxbank::MidiEventStream(kTicksPerQuarter, 120.0f, track);
  out.smf = vxbank::MidiSmfFile(kTicksPerQuarter, track);
  out.uEvents = (VxUInt32)evs.size();
  return out;
}

// The MIDI target: counts the plays its notes make and starts nothing.
class CountingTarget : public CVxParameterNodeBase {
 public:
  static CountingTarget* Create(VxUniqueID in_id) { return VxNew(VxMemID_Structure, CountingTarget(in_id)); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT Play(VxPBIParams&) override {
    ++uPlays;
    return VX_Success;
  }
  VxUInt64 uPlays = 0;

 private:
  explicit CountingTarget(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
};

class BenchMgr : public CVxMidiBaseMgr {
 public:
  void UpdateOnFirstNote(VxMidiFrameList&, VxMidiFrameEvent*) override {}
};

// A clip's producer side: the parser over the media, its events into the frame list.
class ClipCtx : public CVxMidiBaseCtx {
 public:
  ClipCtx(BenchMgr* in_pMgr, CVxRegisteredObj* in_pObj, CVxParameterNodeBase* in_pNode)
      : CVxMidiBaseCtx(in_pObj, TransParams(), MakeUser(), in_pNode->ID()), m_pMgr(in_pMgr), m_pNode(in_pNode) {}
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override { return in_id; }
  bool ResolveMidiTarget() override {
    SetTargetNode(m_pNode, false);
    return true;
  }
  CVxMidiBaseMgr* GetMidiMgr() const override { return m_pMgr; }
  // One buffer of the clip, as a music track's clip reads it.
  void OnFrame(VxMidiFrameList& io_list, VxUInt32 in_uFrame) {
    const VxReal32 fSamplesPerMs = (VxReal32)kRate / 1000.0f;
    InsertHint hint;
    parser.MoveEventWindow((VxReal32)in_uFrame / fSamplesPerMs,
                           [&](const VxMidiEventEx& in_e, VxReal32 in_fOffsetMs, VxUInt32 in_uIdx) {
                             const VxUInt32 uOffset = (VxUInt32)VxMath::Round(in_fOffsetMs * fSamplesPerMs);
                             AddMidiEvent(io_list, in_e, uOffset, in_uIdx, false, false, &hint);
                           });
  }
  VxMidiParseSe parser;

 private:
  static UserParams MakeUser() {
    UserParams u;
    u.Init(kPlaying, VxCustomParamType());
    return u;
  }
  BenchMgr* m_pMgr;
  CVxParameterNodeBase* m_pNode;
};

// The engine's side: one pass over the clip, buffer by buffer; returns the events delivered.
struct EngineSide {
  EngineSide(const Built& in_clip) : clip(in_clip) {
    pNode = CountingTarget::Create(300);
    pObj = g_pRegistryMgr->GetObj(kObject);
    if (!pNode || !pObj) Fail("no target or game object");
    if (g_pPlayingMgr->AddPlayingID(kPlaying, kObject, 1) != VX_Success) Fail("no playing ID");
    for (VxUInt32 i = 0; i < kChannels; ++i) {
      ClipCtx* p = VxNew(VxMemID_Object, ClipCtx(&mgr, pObj, pNode));
      if (!p || p->Init() != VX_Success) Fail("no clip context");
      ctxs.push_back(p);
    }
    mgr.AttachCtx(ctxs[0]);
  }
  ~EngineSide() {
    for (ClipCtx* p : ctxs) p->CleanupActions();
    mgr.DetachCtx(ctxs[0]);
    mgr.CleanupTargetInfo();
    for (ClipCtx* p : ctxs) p->Release();
    g_pPlayingMgr->RemoveItemActiveCount(kPlaying);
    pNode->Release();
  }
  VxUInt64 Pass() {
    ClipCtx& c = *ctxs[0];
    if (c.parser.SetBuffer(clip.stream.data(), (VxUInt32)clip.stream.size()) != VX_Success) Fail("media refused");
    c.parser.SetLoopOk(false);
    c.parser.SeekToStart();
    VxUInt64 n = 0;
    while (c.parser.HaveMore()) {
      VxMidiFrameList list;
      c.OnFrame(list, kFrames);
      for (VxMidiFrameEvent* p = list.First(); p; p = p->pNextItem) ++n;
      mgr.ScheduleMidiEvents(list, kFrames);
    }
    // Past the end: the last note-offs are due within the next buffers.
    for (int k = 0; k < 4; ++k) {
      VxMidiFrameList list;
      mgr.ScheduleMidiEvents(list, kFrames);
    }
    return n;
  }
  // 1000 events in one frame: 16 clips' ordered windows interleaved over the frame (a), or in
  // order from one clip (b, each an append). The list is emptied after.
  void OneFrame(bool in_bInterleaved) {
    VxMidiFrameList list;
    const VxMidiEventEx e = VxMidiEventEx::Make(0xB0, 0, 1, 64);
    if (in_bInterleaved) {
      for (VxUInt32 c = 0; c < kChannels; ++c) {
        CVxMidiBaseCtx::InsertHint hint;
        for (VxUInt32 i = c; i < 1000; i += kChannels) ctxs[c]->AddMidiEvent(list, e, i, i, false, false, &hint);
      }
    } else {
      CVxMidiBaseCtx::InsertHint hint;
      for (VxUInt32 i = 0; i < 1000; ++i) ctxs[0]->AddMidiEvent(list, e, i, i, false, false, &hint);
    }
    VxUInt32 uPrev = 0, uCount = 0;
    bool bOrdered = true;
    while (VxMidiFrameEvent* p = list.First()) {
      list.RemoveFirst();
      bOrdered = bOrdered && p->m_uFrameOffset >= uPrev;
      uPrev = p->m_uFrameOffset;
      ++uCount;
      VxDelete(VxMemID_Object, p);
    }
    if (!bOrdered || uCount != 1000) Fail("frame list out of order");
  }
  const Built& clip;
  BenchMgr mgr;
  CountingTarget* pNode = nullptr;
  CVxRegisteredObj* pObj = nullptr;
  std::vector<ClipCtx*> ctxs;
};

#if VEXLO_BENCH_LIBSMF
// The reference: the same events walked from a standard MIDI file, buffer by buffer.
VxUInt64 WalkSmf(smf_t* in_pSmf) {
  smf_rewind(in_pSmf);
  VxUInt64 n = 0;
  const double fBuffer = (double)kFrames / kRate;
  double fEnd = fBuffer;
  while (smf_event_t* pPeek = smf_peek_next_event(in_pSmf)) {
    while (pPeek && pPeek->time_seconds < fEnd) {
      smf_event_t* p = smf_get_next_event(in_pSmf);
      n += !smf_event_is_metadata(p);
      benchmark::DoNotOptimize(p->midi_buffer[0]);
      pPeek = smf_peek_next_event(in_pSmf);
    }
    fEnd += fBuffer;
  }
  return n;
}
#endif

VXRESULT InitMemory(bool in_bSites) {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  if (in_bSites) vxbench::RecordAllocSitesWith(settings);
  return VX::MemoryMgr::Init(&settings);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned uRounds = 15, uProfile = 0;
  bool bSites = false;
  for (int i = 1; i < argc; ++i) bSites = bSites || std::strcmp(argv[i], "--sites") == 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) uRounds = (unsigned)std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--profile") == 0) uProfile = (unsigned)std::max(1, std::atoi(argv[i + 1]));
  }
  if (InitMemory(bSites) != VX_Success) return 1;
  int rc = 0;
  {
    vxbench::OfflineEngineScope scope(kFrames, kObject, 1);
    VX::SoundEngine::RenderAudio();  // the game object's registration
    const Built clip = BuildClip();
    std::printf("clip: %u minutes, %u channels, %u channel events (%zu bytes); 48 kHz, %u frames a buffer; %u rounds\n",
                kMinutes, kChannels, clip.uEvents, clip.stream.size(), kFrames, uRounds);
    std::printf("engine: the parser's window per buffer, frame events, the base manager's scheduling, notes played on "
                "a counting target (no voices); reference: libsmf's smf_get_next_event over the same events\n");
    {
      EngineSide engine(clip);
      // Warm: the game parameters' entries and the pools exist after one pass.
      const VxUInt64 uDelivered = engine.Pass();
      // Under a profiler: the engine's passes alone, nothing printed.
      for (unsigned k = 0; k < uProfile; ++k) engine.Pass();
      const VxUInt64 uPlays0 = engine.pNode->uPlays;
      if (uDelivered != clip.uEvents) {
        std::printf("the engine delivered %llu events of %u\n", (unsigned long long)uDelivered, clip.uEvents);
        rc = 1;
      }
      // Allocations of one pass: at most a frame event and a note event per event and a note state
      // per note-on (once the MIDI pools have grown, none of those either); nothing else.
      const VxUInt64 a0 = vxbench::MemoryMgrAllocations();
      vxbench::g_bRecordAllocSites = bSites;
      engine.Pass();
      vxbench::g_bRecordAllocSites = false;
      const VxUInt64 uAllocs = vxbench::MemoryMgrAllocations() - a0;
      const VxUInt64 uNotes = engine.pNode->uPlays - uPlays0;
      const VxUInt64 uExpected = 2 * (VxUInt64)clip.uEvents + uNotes;
      std::printf("one pass: %llu allocation calls; frame and note events and note states: %llu (goal: no more); "
                  "notes played: %llu\n",
                  (unsigned long long)uAllocs, (unsigned long long)uExpected, (unsigned long long)uNotes);
      if (uAllocs > uExpected) rc = 1;
      if (bSites) {
        vxbench::SortAllocSites();
        for (const vxbench::AllocSite& st : vxbench::g_allocSites)
          std::printf("  %10llu  %s:%u (%zu bytes)\n", (unsigned long long)st.uCalls, st.pszFile ? st.pszFile : "?",
                      st.uLine, st.uSize);
        vxbench::g_allocSites.clear();
      }
#if VEXLO_BENCH_LIBSMF
      smf_t* pSmf = smf_load_from_memory(clip.smf.data(), (int)clip.smf.size());
      if (!pSmf) {
        std::printf("libsmf could not read the file: reference skipped\n");
      } else {
        const VxUInt64 uRef = WalkSmf(pSmf);
        if (uRef != clip.uEvents) {
          std::printf("libsmf walked %llu events of %u\n", (unsigned long long)uRef, clip.uEvents);
          rc = 1;
        }
        const vxbench::PairedResult walk = vxbench::RunPairedRounds(
            uRounds, vxbench::ThreadCpuNs, nullptr, [&] { benchmark::DoNotOptimize(engine.Pass()); },
            [&] { benchmark::DoNotOptimize(WalkSmf(pSmf)); });
        std::printf("per event: engine %.1f ns, libsmf walk %.1f ns; ratio %.2f (goal at most 1)\n",
                    walk.aNs / clip.uEvents, walk.bNs / clip.uEvents, walk.timeRatio);
        const vxbench::PairedResult load = vxbench::RunPairedRounds(
            uRounds, vxbench::ThreadCpuNs, nullptr, [&] { benchmark::DoNotOptimize(engine.Pass()); },
            [&] {
              smf_t* p = smf_load_from_memory(clip.smf.data(), (int)clip.smf.size());
              if (!p) std::abort();
              benchmark::DoNotOptimize(WalkSmf(p));
              smf_delete(p);
            });
        std::printf("per event with libsmf's load: engine %.1f ns, libsmf load and walk %.1f ns; ratio %.2f\n",
                    load.aNs / clip.uEvents, load.bNs / clip.uEvents, load.timeRatio);
        smf_delete(pSmf);
      }
#else
      std::printf("libsmf not found at build time: the reference is skipped\n");
#endif
      constexpr int kReps = 50;
      const vxbench::PairedResult frame = vxbench::RunPairedRounds(
          uRounds, vxbench::ThreadCpuNs, nullptr, [&] { for (int k = 0; k < kReps; ++k) engine.OneFrame(true); },
          [&] { for (int k = 0; k < kReps; ++k) engine.OneFrame(false); });
      std::printf("1000 events in one frame from 16 clips %.1f us, 1000 appends %.1f us; ratio %.2f (goal at most 2)\n",
                  frame.aNs / kReps / 1000.0, frame.bNs / kReps / 1000.0, frame.timeRatio);
    }
  }
  VX::MemoryMgr::Term();
  return rc;
}
