// VxMidiParseSe: reads the event stream of a MIDI media in place for a MIDI clip. The stream is
// a small header (u16 big-endian ticks per quarter note, f32 little-endian tempo in quarter notes
// per minute) and one track body: delta times (variable-length, at most 4 bytes) and events
// (channel events with running status; meta and system-exclusive events, skipped with their
// delta). The parser converts between milliseconds and ticks, seeks, hands out the channel events
// of a time window with their offsets in milliseconds, loops at the end when allowed, saves and
// restores its position and follows the media when it moves in memory.
//
// A corrupt or unsupported byte ends the stream there. A body whose deltas sum to 0 ticks does not
// loop (it plays once): looping it would never let time pass. A seek or a window that spans many
// whole passes of a looping body (a short body at a high tick rate: a media's bytes decide) steps
// over whole passes at once instead of event by event, so that the audio thread's work for one
// frame stays bounded whatever the media: a seek lands where stepping would have, and a window hands
// out the events of its last passes, at least kMaxWindowSteps events' worth, the earlier passes'
// events dropped (a frame cannot play thousands of passes of a body anyway). Never allocates except
// one window event per delivered event (category 0). One clip on the audio thread.
#pragma once

#include "base/VxAssert.h"
#include "base/VxListBare.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "music/VxMidiEvent.h"

// One event of a window: its offset in milliseconds from the start of the window.
struct VxMidiWindowEvent {
  VxMidiEventEx event;
  VxReal32 fOffsetMs = 0.0f;
  VxUInt32 uEventIdx = 0;
  VxMidiWindowEvent* pNextItem = nullptr;
};
typedef VxListBare<VxMidiWindowEvent> VxMidiWindowList;

struct VxMidiHdr {
  VxUInt32 uFormat = 0;
  VxUInt32 uNumTracks = 0;
  VxUInt32 uTicksPerQuarter = 0;
};

// The cursor over a track body.
struct VxMidiTrack {
  const VxUInt8* pbyBegin = nullptr;
  const VxUInt8* pbyEnd = nullptr;
  const VxUInt8* pbySeekEvent = nullptr;  // the current event after its delta; null: none
  VxUInt32 uDelta = 0xFFFFFFFFu;
  VxUInt8 abyEvent[6] = {0, 0, 0, 0, 0, 0};  // running status put in front when it applies
  VxUInt8 byRunningStatus = 0;
  VxUInt32 uEventSize = 0;  // bytes of the current event in the stream

  // Places the cursor on the first event; false when there is none.
  bool First();
  // Steps over the current event; false when no event follows.
  bool Step();
  bool HasEvent() const { return pbySeekEvent != nullptr; }

 private:
  bool LoadAt(const VxUInt8* in_p);
};

class VxMidiParseSe {
 public:
  // The events a window steps over one by one when it spans many whole passes of a looping body.
  static constexpr VxUInt32 kMaxWindowSteps = 4096;
  struct MidiParsePtr {
    VxUInt32 m_uEventIdx = 0;
    VxUInt32 uTimeOfNext = 0;
    VxUInt32 uParseTicks = 0;
    VxReal32 fTickFraction = 0.0f;
  };

  VxMidiParseSe() {}
  virtual ~VxMidiParseSe() {}

  // VX_Fail (and no buffer kept) for 0 ticks per quarter, a tempo outside [0, 10000), a
  // truncated container or no readable first event.
  VXRESULT SetBuffer(const VxUInt8* in_pData, VxUInt32 in_uSize);
  // 0 keeps the media's tempo.
  void SetTempo(VxReal32 in_fTempo);
  void SetLoopOk(bool in_b) { m_bLoopOk = in_b; }
  bool IsDataValid() const { return m_bValid; }

  VXRESULT SeekToTime(VxReal32 in_fMs);
  void SeekToStart();
  bool ResetParse();
  // Appends the channel events of the next in_fMs milliseconds to the empty list.
  void MoveEventWindow(VxReal32 in_fMs, VxMidiWindowList& out_list);
  // The same window handed event by event to in_fn(event, offset in ms, event index), in time
  // order, allocating nothing: the road a clip takes every frame.
  template <class F>
  void MoveEventWindow(VxReal32 in_fMs, F&& in_fn);
  // The next channel event at or after the cursor; false when the stream holds none any more.
  bool GetNextEvent(VxMidiEventEx& out_event, VxUInt32& out_uIndex);
  void GetCurrentPos(MidiParsePtr& out_pos) const;
  void SetCurrentPos(const MidiParsePtr& in_pos);
  // The same media at a new address (same size).
  void RelocateMedia(const VxUInt8* in_pData, VxUInt32 in_uSize);

  VxUInt32 GetEventIdx() const { return m_uEventIdx; }
  VxUInt32 GetTimeOfNext() const { return m_uTimeOfNext; }
  VxUInt32 GetParseTicks() const { return m_uParseTicks; }
  VxReal32 GetTickFraction() const { return m_fTickFraction; }
  VxReal32 GetTicksPerMs() const { return m_fTicksPerMs; }
  VxReal32 GetMsPerTick() const { return m_fMsPerTick; }
  VxUInt32 GetTicksPerQuarter() const { return m_hdr.uTicksPerQuarter; }
  VxReal32 GetTempo() const { return m_fTempo; }
  // The ticks of one pass over the body (0: the body does not loop).
  VxUInt32 GetLoopTicks() const { return m_uLoopTicks; }
  bool HaveMore() const { return m_track.HasEvent() || Loops(); }
  bool MoveToNext();

 private:
  bool Loops() const { return m_bLoopOk && m_uLoopTicks != 0; }
  // In the window that ends at the parse time: the current event.
  bool NextInWindow() const {
    return HaveMore() && m_track.HasEvent() &&
           (m_uTimeOfNext < m_uParseTicks || (m_uTimeOfNext == m_uParseTicks && m_fTickFraction > 0.0f));
  }
  bool QuickParse();
  void ComputeRates();
  void AdvanceParseTime(VxReal32 in_fMs);
  // Moves the cursor over whole passes of a looping body that lie before the parse position, all
  // but in_uKeepPasses of them: time of next and the event index move as stepping would move them.
  void SkipWholePasses(VxUInt32 in_uKeepPasses);
  // Whole passes a window keeps handing out event by event: kMaxWindowSteps events' worth, and at
  // least one.
  VxUInt32 WindowPasses() const {
    return m_uEventsPerPass >= kMaxWindowSteps ? 1u : kMaxWindowSteps / (m_uEventsPerPass ? m_uEventsPerPass : 1u);
  }
  bool IsWantedEvent(VxMidiEventEx& out_event) const;
  void ForgetBuffer();

  const VxUInt8* m_pBuffer = nullptr;  // the event stream
  VxUInt32 m_uiBufferSize = 0;
  const VxUInt8* m_pMedia = nullptr;  // the media as given
  VxUInt32 m_uMediaSize = 0;
  VxMidiHdr m_hdr;
  VxMidiTrack m_track;
  VxReal32 m_fTempo = 0.0f;
  VxReal32 m_fMsPerTick = 0.0f;
  VxReal32 m_fTicksPerMs = 0.0f;
  VxUInt32 m_uEventIdx = 0;
  VxUInt32 m_uTimeOfNext = 0;
  VxUInt32 m_uParseTicks = 0;
  VxReal32 m_fTickFraction = 0.0f;
  VxUInt32 m_uLoopTicks = 0;     // sum of the body's deltas (saturated)
  VxUInt32 m_uEventsPerPass = 0;  // events of one pass, meta and system-exclusive included
  bool m_bParsed = false;
  bool m_bValid = false;
  bool m_bLoopOk = true;
};

template <class F>
void VxMidiParseSe::MoveEventWindow(VxReal32 in_fMs, F&& in_fn) {
  VX_ASSERT(m_bParsed && m_bValid && "m_bParsed && m_bValid");
  if (!m_bValid) return;
  // The window spans [start, end) in ticks, fractions included: an event belongs to the window
  // that holds its tick, and its offset counts from the window's true start, not from the whole
  // tick before it (which would put every event up to one tick late).
  const VxUInt32 uStart = m_uParseTicks;
  const VxReal32 fStartFraction = m_fTickFraction;
  AdvanceParseTime(in_fMs);
  SkipWholePasses(WindowPasses());
  while (NextInWindow()) {
    VxMidiEventEx e;
    if (IsWantedEvent(e)) {
      const VxReal32 fTicks = (VxReal32)(m_uTimeOfNext - uStart) - fStartFraction;
      in_fn(e, fTicks > 0.0f ? fTicks * m_fMsPerTick : 0.0f, m_uEventIdx);
    }
    if (!MoveToNext()) break;
  }
}
