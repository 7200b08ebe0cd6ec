// The MIDI media parser over streams the bank writer makes: tick rates and windows, delta times,
// running status, meta and system-exclusive events, looping and seeking, saved positions,
// relocation, bad headers, and every truncation and single-byte corruption of a media (the
// parser must never read past it, and what it delivers must be what the intact bytes say).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "memory/VxMemoryMgr.h"
#include "music/VxMidiParseSe.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbMidiWriter.h"

using namespace vxbank;

namespace {

struct Got {
  VxUInt8 type, chan, p1, p2;
  VxUInt32 idx;
  float ms;
};

class MidiParse : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem;
  // Every event of one window, freed.
  static std::vector<Got> Window(VxMidiParseSe& io_p, float in_ms) {
    VxMidiWindowList list;
    io_p.MoveEventWindow(in_ms, list);
    std::vector<Got> out;
    while (VxMidiWindowEvent* e = list.First()) {
      list.RemoveFirst();
      out.push_back({e->event.byType, e->event.byChan, e->event.abyData[0], e->event.abyData[1], e->uEventIdx, e->fOffsetMs});
      VxDelete(VxMemID_Object, e);
    }
    return out;
  }
  static Bytes Media(std::uint16_t in_tpq, float in_tempo, const std::vector<MidiTrackEvent>& in_events, bool in_bRunning = false) {
    return WriteMidiVxm(0x1234, MidiEventStream(in_tpq, in_tempo, MidiTrackBody(in_events, in_bRunning)));
  }
  static MidiTrackEvent Raw(const Bytes& in_b, bool in_bNoDelta = true) {
    MidiTrackEvent e;
    e.kind = MidiTrackEvent::Raw;
    e.bytes = in_b;
    e.rawDelta = in_bNoDelta;
    return e;
  }
};

TEST_F(MidiParse, TickRatesAndWindowsCarryTheFraction) {
  const Bytes m = Media(480, 120.0f, {MidiNote(0, true, 0, 60, 100), MidiEndOfTrack(1920)});
  EXPECT_EQ(0x01, MidiEventStream(480, 120.0f, {})[0]);
  EXPECT_EQ(0xE0, MidiEventStream(480, 120.0f, {})[1]);
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
  EXPECT_EQ(480u, p.GetTicksPerQuarter());
  EXPECT_FLOAT_EQ(0.96f, p.GetTicksPerMs());
  EXPECT_NEAR(1.0416667f, p.GetMsPerTick(), 1e-6);
  Window(p, 10.5f);
  EXPECT_EQ(10u, p.GetParseTicks());
  EXPECT_NEAR(0.08f, p.GetTickFraction(), 1e-5);
  Window(p, 10.5f);
  EXPECT_EQ(20u, p.GetParseTicks());
  EXPECT_NEAR(0.16f, p.GetTickFraction(), 1e-5);
  // The music hierarchy's tempo replaces the media's; 0 keeps it.
  p.SetTempo(0.0f);
  EXPECT_FLOAT_EQ(0.96f, p.GetTicksPerMs());
  p.SetTempo(60.0f);
  EXPECT_FLOAT_EQ(0.48f, p.GetTicksPerMs());
}

// Walked in windows of one audio frame (1024 samples at 48 kHz), every event comes out in the
// window that holds its time, at its own time: window start plus offset is the tick's time in
// milliseconds, whatever fraction of a tick the window starts with.
TEST_F(MidiParse, EveryEventLandsAtItsOwnTimeWhateverTheWindowsFraction) {
  struct Case {
    std::uint16_t tpq;
    float tempo;
    std::vector<VxUInt32> ticks;
  } cases[] = {
      {480, 120.0f, {480, 960, 1920, 4800}},  // 0.96 ticks a ms: tick 480 is 500 ms
      {96, 60.0f, {1, 7, 96, 1000}},          // a tick is 10.4 ms: a late tick is heard
      {480, 133.0f, {13, 977, 5000}},
  };
  const float kWindowMs = 1024.0f / 48.0f;
  for (const Case& c : cases) {
    std::vector<MidiTrackEvent> events;
    VxUInt32 at = 0;
    for (VxUInt32 t : c.ticks) {
      events.push_back(MidiNote(t - at, true, 0, 60, 100));
      at = t;
    }
    events.push_back(MidiEndOfTrack(0));
    const Bytes m = Media(c.tpq, c.tempo, events);
    VxMidiParseSe p;
    ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
    p.SetLoopOk(false);
    std::vector<double> got;
    for (int w = 0; w < 2000 && got.size() < c.ticks.size(); ++w)
      for (const Got& g : Window(p, kWindowMs)) got.push_back(w * (double)kWindowMs + g.ms);
    ASSERT_EQ(c.ticks.size(), got.size()) << c.tpq << " " << c.tempo;
    for (size_t i = 0; i < got.size(); ++i) {
      const double want = c.ticks[i] * 60000.0 / (c.tempo * c.tpq);
      // Well below one sample at 48 kHz.
      EXPECT_NEAR(want, got[i], 0.005) << c.tpq << " " << c.tempo << " tick " << c.ticks[i];
    }
  }
}

TEST_F(MidiParse, DeltaTimesAndTheirInvalidForm) {
  struct Case {
    Bytes delta;
    VxUInt32 ticks;
  } cases[] = {{{0x00}, 0}, {{0x7F}, 127}, {{0x81, 0x00}, 128}, {{0x83, 0xFF, 0x7F}, 65535}, {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF}};
  for (const Case& c : cases) {
    Bytes body = c.delta;
    body.insert(body.end(), {0x90, 60, 100});
    const Bytes m = WriteMidiVxm(1, MidiEventStream(96, 120.0f, body));
    VxMidiParseSe p;
    ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
    EXPECT_EQ(c.ticks, p.GetTimeOfNext());
    EXPECT_EQ(c.ticks, p.GetLoopTicks());
  }
  // Four bytes all continuing make the delta invalid: the stream ends before it.
  const Bytes m = Media(96, 120.0f, {MidiNote(0, true, 0, 60, 100), Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 61, 100})});
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
  p.SetLoopOk(false);
  const std::vector<Got> got = Window(p, 1e6f);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(60, got[0].p1);
}

TEST_F(MidiParse, RunningStatusMetaAndSysExEvents) {
  // 90 3C 64, then 3C 00 under running status; a tempo meta and a sysex between notes count their
  // deltas and clear the running status.
  const std::vector<MidiTrackEvent> ev = {
      MidiNote(0, true, 2, 60, 100), MidiNote(5, true, 2, 60, 0), MidiMeta(10, 0x51, {0x07, 0xA1, 0x20}),
      MidiNote(10, true, 2, 62, 90), {4, MidiTrackEvent::SysEx, {0xF0, 1, 2, 0xF7}, false}, MidiCc(6, 2, 7, 33),
      MidiEndOfTrack(0)};
  const Bytes m = Media(500, 120.0f, ev, true);  // 1 tick per millisecond
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
  p.SetLoopOk(false);
  const std::vector<Got> got = Window(p, 100.0f);
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ(0x90, got[0].type);
  EXPECT_EQ(2, got[0].chan);
  EXPECT_EQ(100, got[0].p2);
  EXPECT_EQ(0x80, got[1].type);  // velocity 0 is handed out as a note-off
  EXPECT_EQ(60, got[1].p1);
  EXPECT_EQ(0, got[1].p2);
  EXPECT_FLOAT_EQ(5.0f, got[1].ms);
  EXPECT_EQ(62, got[2].p1);
  EXPECT_FLOAT_EQ(25.0f, got[2].ms);
  EXPECT_EQ(3u, got[2].idx);  // the meta event is counted
  EXPECT_EQ(0xB0, got[3].type);
  EXPECT_EQ(33, got[3].p2);
  EXPECT_FLOAT_EQ(35.0f, got[3].ms);
  EXPECT_EQ(5u, got[3].idx);
  // A data byte right after a meta event has no running status: the stream ends there.
  const Bytes broken = Media(500, 120.0f, {MidiNote(0, true, 0, 60, 100), MidiMeta(1, 0x01, {}), Raw({0x02, 62, 100}, true)});
  VxMidiParseSe q;
  ASSERT_EQ(VX_Success, q.SetBuffer(broken.data(), (VxUInt32)broken.size()));
  q.SetLoopOk(false);
  EXPECT_EQ(1u, Window(q, 100.0f).size());
  // A controller number with its high bit cannot be sized: the stream ends.
  const Bytes badCc = Media(500, 120.0f, {MidiNote(0, true, 0, 60, 100), Raw({0x01, 0xB0, 0x80, 1}, true)});
  ASSERT_EQ(VX_Success, q.SetBuffer(badCc.data(), (VxUInt32)badCc.size()));
  q.SetLoopOk(false);
  EXPECT_EQ(1u, Window(q, 100.0f).size());
}

TEST_F(MidiParse, SeekInALoopLandsOnTheSecondPass) {
  // 1920 ticks a pass (the end-of-track delta closes it), events at ticks 0 and 80.
  const Bytes m = Media(500, 120.0f, {MidiNote(0, true, 0, 60, 100), MidiNote(80, false, 0, 60, 0), MidiEndOfTrack(1840)});
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
  EXPECT_EQ(1920u, p.GetLoopTicks());
  ASSERT_EQ(VX_Success, p.SeekToTime(2000.0f));
  EXPECT_EQ(2000u, p.GetParseTicks());
  EXPECT_EQ(2000u, p.GetTimeOfNext());
  VxMidiEventEx e;
  VxUInt32 idx = 0;
  ASSERT_TRUE(p.GetNextEvent(e, idx));
  EXPECT_TRUE(e.IsNoteOff());
  EXPECT_EQ(4u, idx);
  // Without looping the same seek runs out of events.
  p.SetLoopOk(false);
  EXPECT_EQ(VX_Fail, p.SeekToTime(2000.0f));
  // A window across the loop point: the note-off at 80 of pass 1 and the note-on at 1920.
  p.SetLoopOk(true);
  p.SeekToStart();
  Window(p, 1900.0f);
  const std::vector<Got> got = Window(p, 100.0f);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0x90, got[0].type);
  EXPECT_FLOAT_EQ(20.0f, got[0].ms);
}

TEST_F(MidiParse, ABodyOfNoTicksPlaysOnceInsteadOfLoopingForever) {
  const Bytes m = Media(500, 120.0f, {MidiNote(0, true, 0, 60, 100), MidiNote(0, false, 0, 60, 0), MidiEndOfTrack(0)});
  vxtest::HangWatchdog watchdog("a looping MIDI body of no ticks", std::chrono::seconds(10));
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
  EXPECT_EQ(0u, p.GetLoopTicks());
  EXPECT_EQ(VX_Fail, p.SeekToTime(1000.0f));
  p.SeekToStart();
  EXPECT_EQ(2u, Window(p, 10.0f).size());
  EXPECT_TRUE(Window(p, 10.0f).empty());
  EXPECT_FALSE(p.HaveMore());
}

TEST_F(MidiParse, BadMediaAreRefused) {
  const std::vector<MidiTrackEvent> one = {MidiNote(0, true, 0, 60, 100)};
  const Bytes good = Media(480, 120.0f, one);
  Bytes truncatedContainer(good.begin(), good.end() - 2);
  struct Case {
    const char* what;
    Bytes media;
  } cases[] = {
      {"0 ticks per quarter", Media(0, 120.0f, one)},
      {"negative tempo", Media(480, -1.0f, one)},
      {"tempo 10000", Media(480, 10000.0f, one)},
      {"NaN tempo", Media(480, std::numeric_limits<float>::quiet_NaN(), one)},
      {"no event", Media(480, 120.0f, {})},
      {"only an invalid delta", WriteMidiVxm(1, MidiEventStream(480, 120.0f, {0xFF, 0xFF, 0xFF, 0xFF}))},
      {"a status of its own kind", WriteMidiVxm(1, MidiEventStream(480, 120.0f, {0x00, 0xF4}))},
      {"a header cut short", WriteMidiVxm(1, Bytes{0x01, 0xE0, 0x00})},
      {"a truncated container", truncatedContainer},
  };
  for (const Case& c : cases) {
    VxMidiParseSe p;
    EXPECT_EQ(VX_Fail, p.SetBuffer(c.media.data(), (VxUInt32)c.media.size())) << c.what;
    EXPECT_FALSE(p.IsDataValid()) << c.what;
  }
  // A tempo of 0 is valid: time stands still until the hierarchy gives a tempo.
  const Bytes still = Media(480, 0.0f, one);
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(still.data(), (VxUInt32)still.size()));
  EXPECT_TRUE(Window(p, 100.0f).empty());
  p.SetTempo(120.0f);
  EXPECT_EQ(1u, Window(p, 100.0f).size());
  // Raw stream bytes without a container are taken as they stand.
  const Bytes raw = MidiEventStream(480, 120.0f, MidiTrackBody(one, false));
  EXPECT_EQ(VX_Success, p.SetBuffer(raw.data(), (VxUInt32)raw.size()));
}

TEST_F(MidiParse, PositionsSaveRestoreAndFollowRelocation) {
  std::vector<MidiTrackEvent> ev;
  for (int i = 0; i < 20; ++i) ev.push_back(MidiNote(i ? 10 : 0, true, 0, (std::uint8_t)(40 + i), 100));
  ev.push_back(MidiEndOfTrack(10));
  const Bytes m = Media(500, 120.0f, ev, true);
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
  Window(p, 55.5f);
  VxMidiParseSe::MidiParsePtr pos;
  p.GetCurrentPos(pos);
  const std::vector<Got> a = Window(p, 300.0f);
  p.SetCurrentPos(pos);
  Bytes moved = m;  // the same media elsewhere; the old bytes are then spoilt
  p.RelocateMedia(moved.data(), (VxUInt32)moved.size());
  Bytes& old = const_cast<Bytes&>(m);
  std::fill(old.begin(), old.end(), 0xF4);
  const std::vector<Got> b = Window(p, 300.0f);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].p1, b[i].p1);
    EXPECT_EQ(a[i].idx, b[i].idx);
    EXPECT_FLOAT_EQ(a[i].ms, b[i].ms);
  }
  EXPECT_EQ(46, a[0].p1);  // tick 60: the first after 55.5 ms
}

TEST_F(MidiParse, TruncatedAndCorruptedMediaDeliverOnlyWhatTheirBytesSay) {
  std::vector<MidiTrackEvent> ev = {MidiNote(0, true, 1, 60, 100), MidiMeta(3, 0x03, {'a', 'b', 'c'}),
                                    MidiCc(7, 1, 10, 64), {2, MidiTrackEvent::SysEx, {0xF0, 9, 9, 9, 0xF7}, false},
                                    MidiNote(300, false, 1, 60, 0), MidiNote(0, true, 1, 64, 90), MidiEndOfTrack(20)};
  const Bytes stream = MidiEventStream(500, 120.0f, MidiTrackBody(ev, true));
  VxMidiParseSe full;
  ASSERT_EQ(VX_Success, full.SetBuffer(stream.data(), (VxUInt32)stream.size()));
  full.SetLoopOk(false);
  const std::vector<Got> all = Window(full, 1e6f);
  ASSERT_EQ(4u, all.size());
  // Every cut: a prefix of the intact events, read from the cut bytes only (a copy of that size,
  // so that a read past it would be caught by the memory checkers).
  for (size_t n = 0; n <= stream.size(); ++n) {
    const std::vector<VxUInt8> cut(stream.begin(), stream.begin() + n);
    VxMidiParseSe p;
    if (p.SetBuffer(n ? cut.data() : nullptr, (VxUInt32)n) != VX_Success) {
      EXPECT_LT(n, 10u) << "the first event is complete from 10 bytes on";
      continue;
    }
    p.SetLoopOk(false);
    const std::vector<Got> got = Window(p, 1e6f);
    ASSERT_LE(got.size(), all.size()) << n;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(all[i].type, got[i].type) << n;
      EXPECT_EQ(all[i].p1, got[i].p1) << n;
      EXPECT_EQ(all[i].idx, got[i].idx) << n;
    }
  }
  // Every byte of the body changed: no crash or hang, and never more events than the body has
  // bytes in one pass.
  vxtest::HangWatchdog watchdog("corrupted MIDI bodies", std::chrono::seconds(20));
  for (size_t i = 6; i < stream.size(); ++i) {
    for (VxUInt8 v : {(VxUInt8)0x00, (VxUInt8)0x7F, (VxUInt8)0x80, (VxUInt8)0xFF, (VxUInt8)(stream[i] ^ 0x55)}) {
      std::vector<VxUInt8> bad = stream;
      bad[i] = v;
      VxMidiParseSe p;
      if (p.SetBuffer(bad.data(), (VxUInt32)bad.size()) != VX_Success) continue;
      p.SetLoopOk(false);
      EXPECT_LE(Window(p, 5000.0f).size(), bad.size()) << i;
      p.SetLoopOk(true);
      VxMidiEventEx e;
      VxUInt32 idx;
      p.SeekToStart();
      p.GetNextEvent(e, idx);
      p.SeekToTime(123456.0f);
    }
  }
}

}  // namespace

// A one-tick body at the highest tick rate a media can ask for loops about 11,000 times a
// millisecond: a window or a seek steps over whole passes at once, so that a frame's work does not
// grow with them. The window hands out the events of its last passes (at most kMaxWindowSteps, at
// the right offsets); a seek, a saved position and the next window land where stepping would.
TEST_F(MidiParse, ManyWholePassesOfALoopAreSteppedOverAtOnce) {
  const std::uint32_t kDelta = 3;
  const Bytes m = Media(0xFFFF, 9999.0f, {MidiNote(kDelta, true, 0, 60, 100)});
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(m.data(), (VxUInt32)m.size()));
  ASSERT_EQ(kDelta, p.GetLoopTicks());
  const float kWindowMs = 50.0f;
  const std::vector<Got> got = Window(p, kWindowMs);
  ASSERT_FALSE(got.empty());
  // The kept passes, and the part of a pass the window started in.
  EXPECT_LE(got.size(), VxMidiParseSe::kMaxWindowSteps + 1);
  EXPECT_GE(got.size(), VxMidiParseSe::kMaxWindowSteps);
  // The last passes, kDelta ticks apart, up to the window's end.
  const float msPerTick = p.GetMsPerTick();
  EXPECT_NEAR(kWindowMs, got.back().ms, kDelta * msPerTick + kWindowMs * 1e-5f);
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_EQ(got[i - 1].idx + 1, got[i].idx);
    EXPECT_NEAR(kDelta * msPerTick, got[i].ms - got[i - 1].ms, kWindowMs * 1e-5f);
  }
  // The cursor is where stepping leaves it: the next event is the first at or after the parse
  // position, and event k falls at (k + 1) x kDelta ticks.
  auto onGrid = [&](const VxMidiParseSe& in_p) {
    EXPECT_EQ((std::uint64_t)kDelta * (in_p.GetEventIdx() + 1), in_p.GetTimeOfNext());
    EXPECT_GE(in_p.GetTimeOfNext(), in_p.GetParseTicks());
    EXPECT_LT(in_p.GetTimeOfNext(), in_p.GetParseTicks() + kDelta + 1);
  };
  onGrid(p);
  VxMidiParseSe::MidiParsePtr pos;
  p.GetCurrentPos(pos);
  p.SetCurrentPos(pos);
  VxMidiParseSe::MidiParsePtr back;
  p.GetCurrentPos(back);
  EXPECT_EQ(pos.m_uEventIdx, back.m_uEventIdx);
  EXPECT_EQ(pos.uTimeOfNext, back.uTimeOfNext);
  const std::vector<Got> next = Window(p, kWindowMs);
  ASSERT_FALSE(next.empty());
  EXPECT_LE(next.size(), VxMidiParseSe::kMaxWindowSteps + 1);
  ASSERT_EQ(VX_Success, p.SeekToTime(9000.0f));
  onGrid(p);
}
