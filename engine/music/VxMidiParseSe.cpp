/*
 * Walks the bytes of one MIDI track in place and turns them into timed channel events. The track
 * cursor decodes one event at a time into a small copy, while the parser sums the deltas into an
 * absolute tick and compares it with a parse position driven by milliseconds. SetBuffer must
 * succeed first: it scans the body once for its length and event count, on which looping, skipping
 * and restoring a position rely. Event time and index keep growing across loops; only the cursor
 * returns to the start.
 */
#include "music/VxMidiParseSe.h"

#include <cmath>
#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "voice/VxFileParser.h"

namespace {
constexpr VxUInt32 kHeaderSize = 6;

// A variable-length quantity within [in_p, in_pEnd): false when it runs past the end or when all
// four bytes carry the continuation bit.
bool ReadVlq(const VxUInt8* in_p, const VxUInt8* in_pEnd, VxUInt32& out_uValue, VxUInt32& out_uLen) {
  VxUInt32 v = 0;
  for (VxUInt32 i = 0; i < 4; ++i) {
    if (in_p + i >= in_pEnd) return false;
    const VxUInt8 b = in_p[i];
    // Seven bits per byte, highest first: 0x81 0x48 gives 1, then 1 * 128 + 72 = 200, with a
    // length of 2.
    v = (v << 7) | (b & 0x7Fu);
    if (!(b & 0x80u)) {
      out_uValue = v;
      out_uLen = i + 1;
      return true;
    }
  }
  return false;
}
}  // namespace

// ---- VxMidiTrack ------------------------------------------------------------------------------

bool VxMidiTrack::LoadAt(const VxUInt8* in_p) {
  // Cleared before any check, so that every refusal below leaves the cursor without an event.
  pbySeekEvent = nullptr;
  uDelta = 0xFFFFFFFFu;
  std::memset(abyEvent, 0, sizeof(abyEvent));
  uEventSize = 0;
  if (!in_p || in_p >= pbyEnd) return false;
  VxUInt32 uDeltaValue = 0, uLen = 0;
  if (!ReadVlq(in_p, pbyEnd, uDeltaValue, uLen)) return false;
  const VxUInt8* q = in_p + uLen;
  if (q >= pbyEnd) return false;
  const VxUInt8 b = *q;
  const VxUInt32 uAvail = (VxUInt32)(pbyEnd - q);
  VxUInt32 uSize = 0;
  bool bRunning = false;
  VxUInt8 status = b;
  if (b < 0x80) {
    if (!byRunningStatus) return false;  // a data byte with no running status
    status = byRunningStatus;
    bRunning = true;
  }
  if (status >= 0x80 && status < 0xF0) {
    const VxUInt8 type = status & 0xF0;
    // Program change and channel pressure carry one data byte, the others two. The size counts
    // bytes in the stream, so an event under running status is one shorter: 90 3C 40 takes 3, a
    // following 3E 40 takes 2.
    uSize = (type == 0xC0 || type == 0xD0) ? 2u : 3u;
    if (bRunning) --uSize;
    // A controller whose number has the high bit cannot be sized.
    if (type == 0xB0) {
      const VxUInt32 uFirstData = bRunning ? 0u : 1u;
      if (uFirstData >= uAvail || q[uFirstData] >= 0x80) return false;
    }
  } else if (status == 0xFF) {
    VxUInt32 uDataLen = 0, uVlq = 0;
    // The type byte sits between 0xFF and the length, hence the 2; system-exclusive events below
    // have none and use 1.
    if (uAvail < 2 || !ReadVlq(q + 2, pbyEnd, uDataLen, uVlq)) return false;
    if ((VxUInt64)2 + uVlq + uDataLen > uAvail) return false;
    uSize = 2 + uVlq + uDataLen;
  } else if (status == 0xF0 || status == 0xF7) {
    VxUInt32 uDataLen = 0, uVlq = 0;
    if (!ReadVlq(q + 1, pbyEnd, uDataLen, uVlq)) return false;
    if ((VxUInt64)1 + uVlq + uDataLen > uAvail) return false;
    uSize = 1 + uVlq + uDataLen;
  } else {
    return false;  // 0xF1-0xF6, 0xF8-0xFE
  }
  if (uSize > uAvail) return false;
  VxUInt32 o = 0;
  // With the status put back, abyEvent[0] is a status byte for every loaded event and the data
  // starts at index 1. A long meta event is cut to the array here, but uEventSize keeps its full
  // length for Step.
  if (bRunning) abyEvent[o++] = status;
  for (VxUInt32 i = 0; o < sizeof(abyEvent) && i < uAvail; ++i) abyEvent[o++] = q[i];
  pbySeekEvent = q;
  uDelta = uDeltaValue;
  uEventSize = uSize;
  return true;
}

bool VxMidiTrack::First() {
  // Without this, a pass begun after a loop could borrow the status of the last event of the pass
  // before.
  byRunningStatus = 0;
  return LoadAt(pbyBegin);
}

bool VxMidiTrack::Step() {
  if (!pbySeekEvent) return false;
  const VxUInt8 status = abyEvent[0];
  // Read before LoadAt clears the copy. A meta or system-exclusive event cancels running status,
  // so a data byte right after one ends the stream.
  byRunningStatus = (status >= 0x80 && status < 0xF0) ? status : 0;
  return LoadAt(pbySeekEvent + uEventSize);
}

// ---- VxMidiParseSe ----------------------------------------------------------------------------

void VxMidiParseSe::ForgetBuffer() {
  m_pBuffer = nullptr;
  m_uiBufferSize = 0;
  m_pMedia = nullptr;
  m_uMediaSize = 0;
  m_hdr = VxMidiHdr();
  m_track = VxMidiTrack();
}

VXRESULT VxMidiParseSe::SetBuffer(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  m_bParsed = false;
  m_bValid = false;
  if (in_pData && in_uSize) {
    m_pMedia = in_pData;
    m_uMediaSize = in_uSize;
    const VxUInt8* p = in_pData;
    VxUInt32 u = in_uSize;
    if (VxFileParser::GetMidiMediaData(p, u)) {
      m_pBuffer = p;
      m_uiBufferSize = u;
      // QuickParse accepts a header with an empty body; ResetParse then fails for want of a first
      // event, and the buffer is dropped.
      if (QuickParse()) m_bValid = ResetParse();
    }
  }
  if (m_bValid) return VX_Success;
  ForgetBuffer();
  return VX_Fail;
}

bool VxMidiParseSe::QuickParse() {
  m_bParsed = true;
  m_bValid = false;
  m_hdr = VxMidiHdr();
  if (!m_pBuffer || m_uiBufferSize < kHeaderSize) return false;
  m_hdr.uTicksPerQuarter = ((VxUInt32)m_pBuffer[0] << 8) | m_pBuffer[1];
  if (m_hdr.uTicksPerQuarter == 0) return false;
  VxReal32 fTempo;
  // Copied because the tempo lies at offset 2, which is not aligned for a float.
  std::memcpy(&fTempo, m_pBuffer + 2, 4);
  if (!(fTempo >= 0.0f && fTempo < 10000.0f)) return false;  // NaN too
  m_fTempo = fTempo;
  ComputeRates();
  m_track = VxMidiTrack();
  m_track.pbyBegin = m_pBuffer + kHeaderSize;
  m_track.pbyEnd = m_pBuffer + m_uiBufferSize;
  // One pass tells the loop's length and its number of events.
  m_uLoopTicks = 0;
  m_uEventsPerPass = 0;
  // The scan runs on a copy and uses the same stepping as playback, so the totals cover exactly
  // the events that playback can reach.
  VxMidiTrack scan = m_track;
  for (bool b = scan.First(); b; b = scan.Step()) {
    const VxUInt64 uSum = (VxUInt64)m_uLoopTicks + scan.uDelta;
    m_uLoopTicks = uSum > 0xFFFFFFFFull ? 0xFFFFFFFFu : (VxUInt32)uSum;
    ++m_uEventsPerPass;
  }
  m_bValid = true;
  return true;
}

void VxMidiParseSe::ComputeRates() {
  // Ticks per minute. At tempo 120 and 480 ticks per quarter, t is 57600: 0.96 ticks per ms and
  // about 1.042 ms per tick.
  const VxReal32 t = m_fTempo * (VxReal32)m_hdr.uTicksPerQuarter;
  m_fMsPerTick = 60000.0f / t;
  m_fTicksPerMs = t / 60000.0f;
}

void VxMidiParseSe::SetTempo(VxReal32 in_fTempo) {
  if (in_fTempo == 0.0f) return;
  // The position is held in ticks and stays where it is; only later conversions use the new rates.
  m_fTempo = in_fTempo;
  ComputeRates();
}

bool VxMidiParseSe::ResetParse() {
  const bool bHas = m_track.First();
  m_uEventIdx = 0;
  m_uTimeOfNext = bHas ? m_track.uDelta : 0;
  m_uParseTicks = 0;
  m_fTickFraction = 0.0f;
  return bHas;
}

void VxMidiParseSe::SeekToStart() {
  VX_ASSERT(m_bParsed && m_bValid && "m_bParsed && m_bValid");
  ResetParse();
}

void VxMidiParseSe::AdvanceParseTime(VxReal32 in_fMs) {
  const VxReal32 x = m_fTicksPerMs * in_fMs + m_fTickFraction;
  const VxReal32 whole = std::floor(x);
  m_uParseTicks += (VxUInt32)whole;
  // The remainder is carried so that short frames lose no time. At 0.96 ticks per ms, 10 ms moves
  // 9 ticks and keeps 0.6; the next 10 ms makes 10.2, so 10 ticks and 0.2.
  m_fTickFraction = x - whole;
}

void VxMidiParseSe::SkipWholePasses(VxUInt32 in_uKeepPasses) {
  // A saturated loop length is not exact: such a body is stepped event by event (each pass of it
  // spans more ticks than any window).
  if (!Loops() || m_uLoopTicks == 0xFFFFFFFFu || !m_track.HasEvent() || m_uTimeOfNext >= m_uParseTicks) return;
  // With a loop of 100 ticks, the next event at 30 and the parse position at 1050, this is 10
  // passes. Keeping 1 skips 9 and puts the event at 930, still behind the parse position.
  const VxUInt32 uPasses = (m_uParseTicks - m_uTimeOfNext) / m_uLoopTicks;
  if (uPasses <= in_uKeepPasses) return;
  // A whole pass from any event comes back to that event: every delta of the body counted once,
  // every event stepped over once.
  const VxUInt32 uSkip = uPasses - in_uKeepPasses;
  m_uTimeOfNext += uSkip * m_uLoopTicks;
  m_uEventIdx += uSkip * m_uEventsPerPass;
}

bool VxMidiParseSe::MoveToNext() {
  if (!m_bValid) return false;
  if (!m_track.HasEvent() && !Loops()) return false;
  bool bHas = m_track.Step();
  if (!bHas && Loops()) bHas = m_track.First();
  // After a wrap the first event's delta is added to the last event's time, so event times never
  // restart within a run.
  if (bHas) m_uTimeOfNext += m_track.uDelta;
  // Counted even when a body that does not loop has just ended: the index then stands one past the
  // last event, and the next call returns false.
  ++m_uEventIdx;
  return true;
}

VXRESULT VxMidiParseSe::SeekToTime(VxReal32 in_fMs) {
  VX_ASSERT(m_bValid && "m_bValid");
  if (!m_bValid) return VX_Fail;
  ResetParse();
  AdvanceParseTime(in_fMs);
  // Keeping one pass leaves less than two passes' worth of ticks to step through below.
  SkipWholePasses(1);
  while (HaveMore()) {
    // An event on the target tick itself is kept, not passed over. A body that does not loop and
    // ends before the target gives VX_Fail.
    if (m_uTimeOfNext >= m_uParseTicks && m_track.HasEvent()) return VX_Success;
    if (!MoveToNext()) break;
  }
  return VX_Fail;
}

bool VxMidiParseSe::IsWantedEvent(VxMidiEventEx& out_event) const {
  if (!m_track.HasEvent()) return false;
  const VxUInt8 status = m_track.abyEvent[0];
  if (status < 0x80 || status >= 0xF0) return false;
  out_event = VxMidiEventEx::Make(status & 0xF0, status & 0x0F, m_track.abyEvent[1], m_track.abyEvent[2]);
  // By MIDI convention a note-on with velocity 0 ends the note, so callers see a single form of
  // note-off.
  if (out_event.byType == VxMidiEventEx::Type_NoteOn && out_event.Velocity() == 0) out_event.byType = VxMidiEventEx::Type_NoteOff;
  return true;
}

void VxMidiParseSe::MoveEventWindow(VxReal32 in_fMs, VxMidiWindowList& out_list) {
  VX_ASSERT(out_list.IsEmpty() && "out_listEvents.IsEmpty()");
  MoveEventWindow(in_fMs, [&out_list](const VxMidiEventEx& in_e, VxReal32 in_fOffsetMs, VxUInt32 in_uIdx) {
    // When an entry cannot be allocated, that event is left out of the list and the window still
    // moves on.
    if (VxMidiWindowEvent* p = VxNew(VxMemID_Object, VxMidiWindowEvent())) {
      p->event = in_e;
      p->fOffsetMs = in_fOffsetMs;
      p->uEventIdx = in_uIdx;
      out_list.AddLast(p);
    }
  });
}

bool VxMidiParseSe::GetNextEvent(VxMidiEventEx& out_event, VxUInt32& out_uIndex) {
  VX_ASSERT(m_bParsed && m_bValid && "m_bParsed && m_bValid");
  // One pass holds every kind of event the body has: a body without channel events ends here
  // even when it loops.
  for (VxUInt32 n = 0; n <= m_uEventsPerPass; ++n) {
    const bool bWanted = IsWantedEvent(out_event);
    // Taken before the move, so the index belongs to the event returned while the cursor already
    // stands on the one after it. The parse position does not change.
    out_uIndex = m_uEventIdx;
    const bool bMore = MoveToNext();
    if (bWanted) return true;
    if (!bMore) return false;
  }
  return false;
}

// The saved position holds no pointer into the media, so it stays usable after RelocateMedia.
void VxMidiParseSe::GetCurrentPos(MidiParsePtr& out_pos) const {
  VX_ASSERT(m_bParsed && m_bValid && "m_bParsed && m_bValid");
  out_pos.m_uEventIdx = m_uEventIdx;
  out_pos.uTimeOfNext = m_uTimeOfNext;
  out_pos.uParseTicks = m_uParseTicks;
  out_pos.fTickFraction = m_fTickFraction;
}

void VxMidiParseSe::SetCurrentPos(const MidiParsePtr& in_pos) {
  VX_ASSERT(m_bParsed && m_bValid && "m_bParsed && m_bValid");
  // Restoring starts from the first event because running status can only be rebuilt by stepping.
  // With 5 events per pass, index 23 becomes 4 whole passes (index 20) and 3 steps.
  ResetParse();
  // Whole passes of a looping body bring the cursor back to its first event: only the steps past
  // the last of them are taken one by one.
  if (Loops() && m_uLoopTicks != 0xFFFFFFFFu && m_uEventsPerPass) {
    const VxUInt32 uPasses = in_pos.m_uEventIdx / m_uEventsPerPass;
    m_uEventIdx = uPasses * m_uEventsPerPass;
    m_uTimeOfNext += uPasses * m_uLoopTicks;
  }
  while (m_uEventIdx < in_pos.m_uEventIdx)
    if (!MoveToNext()) break;
  VX_ASSERT(GetEventIdx() == in_pos.m_uEventIdx && "GetEventIdx() == in_parsePtr.m_uEventIdx");
  // Set after the stepping, since MoveToNext changes the time of the next event.
  m_uTimeOfNext = in_pos.uTimeOfNext;
  m_uParseTicks = in_pos.uParseTicks;
  m_fTickFraction = in_pos.fTickFraction;
}

void VxMidiParseSe::RelocateMedia(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  if (!m_pBuffer) return;
  const VxUInt8* pOld = m_pBuffer;
  const VxUInt32 uPrevSize = m_uiBufferSize;
  // Offsets are taken while the track still points into the old block; -1 stands for a null
  // pointer, as the seek pointer is once the body has ended. The old address is only subtracted,
  // not read, but the new block must already hold the media, whose container is parsed below.
  const ptrdiff_t dBegin = m_track.pbyBegin ? m_track.pbyBegin - pOld : -1;
  const ptrdiff_t dEnd = m_track.pbyEnd ? m_track.pbyEnd - pOld : -1;
  const ptrdiff_t dSeek = m_track.pbySeekEvent ? m_track.pbySeekEvent - pOld : -1;
  const VxUInt8* p = in_pData;
  VxUInt32 u = in_uSize;
  if (!p || !VxFileParser::GetMidiMediaData(p, u)) return;
  VX_ASSERT(uPrevSize == u && "uiPrevSize == m_uiBufferSize");
  if (uPrevSize != u) return;
  m_pMedia = in_pData;
  m_uMediaSize = in_uSize;
  m_pBuffer = p;
  m_uiBufferSize = u;
  m_track.pbyBegin = dBegin >= 0 ? p + dBegin : nullptr;
  m_track.pbyEnd = dEnd >= 0 ? p + dEnd : nullptr;
  // The decoded event, its delta and the running status are copies and need no update, so playback
  // goes on from the same event.
  m_track.pbySeekEvent = dSeek >= 0 ? p + dSeek : nullptr;
}
