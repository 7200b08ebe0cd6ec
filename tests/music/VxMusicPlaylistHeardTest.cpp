// A music playlist heard: a playlist container of segments played in a running sound engine that
// renders offline (48 kHz, 1024-sample buffers), the main device's capture read back. Each
// segment plays one clip of its own constant level over its whole length, so that the capture
// tells which segment sounds at every sample: where each one ends and the next begins is worked
// out here from the bank's values (4/4 at 120 BPM: a bar is 96 000 samples), never asked of the
// engine.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "music/MusicRenderTest.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicRanSeqCntr.h"
#include "music/VxMusicSwitchCntr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/MonitorTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr long kBar = 96000;
constexpr VxGameObjectID kObj = 42;
enum : std::uint32_t {
  kPlaylist = 1400,
  kSegA = 1410,
  kSegB = 1411,
  kSegT = 1412,
  kSegZ = 1413,
  kTrackA = 1420,
  kTrackB = 1421,
  kTrackT = 1422,
  kTrackZ = 1423,
  kMediaA = 1430,
  kMediaB = 1431,
  kMediaT = 1432,
  kMediaZ = 1433,
};
// Levels through the mono-to-stereo -3 dB.
constexpr std::int16_t kPcmA = 4096, kPcmB = 8192, kPcmT = 12288;
const double kLevelA = kPcmA / 32768.0 * M_SQRT1_2, kLevelB = kPcmB / 32768.0 * M_SQRT1_2,
             kLevelT = kPcmT / 32768.0 * M_SQRT1_2;

vxbank::MusicPlaylistItemRecipe Item(std::uint32_t in_id, std::uint32_t in_segment, std::uint32_t in_children = 0,
                                     std::int16_t in_loop = 1) {
  vxbank::MusicPlaylistItemRecipe it;
  it.itemID = in_id;
  it.segment = in_segment;
  it.children = in_children;
  it.loop = in_loop;
  return it;
}

class MusicPlaylistHeard : public MusicRenderTest {
 protected:
  MusicPlaylistHeard() : MusicRenderTest(kObj) {}

  // A segment of in_bars bars under in_parent whose clip holds in_level, or each bar its own
  // level of in_barLevels when given.
  void AddSegment(vxbank::BankWriter& io_w, std::uint32_t in_seg, std::uint32_t in_track, std::uint32_t in_media,
                  std::int16_t in_level, std::uint32_t in_bars, std::uint32_t in_parent = kPlaylist,
                  const std::vector<std::int16_t>& in_barLevels = {}) {
    // A segment of no bars has a clip of one sample: its track plays, its length is 0.
    std::vector<std::int16_t> pcm(in_bars ? in_bars * kBar : 1, in_level);
    for (size_t b = 0; b < in_barLevels.size() && b < in_bars; ++b)
      std::fill(pcm.begin() + (long)b * kBar, pcm.begin() + (long)(b + 1) * kBar, in_barLevels[b]);
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = kRate;
    m.data = vxbank::PcmSamples(pcm);
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    io_w.Media(in_media, media);
    vxbank::TrackRecipe t;
    t.id = in_track;
    vxbank::SourceRecord src;
    src.sourceID = in_media;
    src.inMemorySize = (std::uint32_t)media.size();
    t.sources.push_back(src);
    vxbank::ClipRecipe c;
    c.sourceID = in_media;
    c.srcDurationMs = Ms((double)pcm.size());
    t.clips = {c};
    t.node.parent = in_seg;
    io_w.Record(vxbank::Hirc_MusicTrack, vxbank::MusicTrackRecord(t));
    vxbank::SegmentRecipe s = vxbank::SegmentOf(in_seg, {in_track}, in_bars, 120.0f);
    s.node.node.parent = in_parent;
    io_w.Record(vxbank::Hirc_MusicSegment, vxbank::MusicSegmentRecord(s));
  }

  // A and B of two bars each, T of one and Z of none under the playlist of the items, with one
  // rule of that sync type (through T when asked).
  void Load(std::uint32_t in_syncType, const std::vector<vxbank::MusicPlaylistItemRecipe>& in_items,
            bool in_bThroughT = false) {
    vxbank::BankWriter w(vxbank::IdOf("MusicPlaylistHeard"));
    AddSegment(w, kSegA, kTrackA, kMediaA, kPcmA, 2);
    AddSegment(w, kSegB, kTrackB, kMediaB, kPcmB, 2);
    AddSegment(w, kSegT, kTrackT, kMediaT, kPcmT, 1);
    AddSegment(w, kSegZ, kTrackZ, kMediaZ, kPcmT, 0);
    vxbank::MusicPlaylistRecipe p;
    p.node.id = kPlaylist;
    p.node.children = {kSegA, kSegB, kSegT, kSegZ};
    vxbank::TransitionRuleRecipe r;
    r.syncType = in_syncType;
    if (in_bThroughT) {
      r.sources = {kSegA};
      r.destinations = {kSegB};
      r.hasObject = true;
      r.object.segment = kSegT;
      vxbank::TransitionRuleRecipe any;
      any.syncType = in_syncType;
      p.rules = {any, r};
    } else {
      p.rules = {r};
    }
    p.items = in_items;
    w.Record(vxbank::Hirc_MusicPlaylist, vxbank::MusicPlaylistRecord(p));
    m_bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }

  // The playlist under in_parent with its children, rules and items.
  static void AddPlaylist(vxbank::BankWriter& io_w, std::uint32_t in_parent, const std::vector<std::uint32_t>& in_children,
                          std::vector<vxbank::TransitionRuleRecipe> in_rules,
                          std::vector<vxbank::MusicPlaylistItemRecipe> in_items) {
    vxbank::MusicPlaylistRecipe p;
    p.node.id = kPlaylist;
    p.node.node.parent = in_parent;
    p.node.children = in_children;
    p.rules = std::move(in_rules);
    p.items = std::move(in_items);
    io_w.Record(vxbank::Hirc_MusicPlaylist, vxbank::MusicPlaylistRecord(p));
  }
  static vxbank::TransitionRuleRecipe Rule(std::uint32_t in_syncType) {
    vxbank::TransitionRuleRecipe r;
    r.syncType = in_syncType;
    return r;
  }

  // Adds the switch of two children (chosen by kValFirst and kValSecond of kGroup) with the rules,
  // loads the bank and selects the first child.
  void LoadSwitch(vxbank::BankWriter& io_w, std::uint32_t in_first, std::uint32_t in_second,
                  std::vector<vxbank::TransitionRuleRecipe> in_rules) {
    vxbank::MusicSwitchRecipe sw;
    sw.node.id = kSwitch;
    sw.node.children = {in_first, in_second};
    sw.rules = std::move(in_rules);
    sw.argumentGroups = {kGroup};
    sw.argumentTypes = {0};
    sw.tree = vxbank::TreeBranch(0, {vxbank::TreeLeaf(kValFirst, in_first), vxbank::TreeLeaf(kValSecond, in_second)});
    io_w.Record(vxbank::Hirc_MusicSwitch, vxbank::MusicSwitchRecord(sw));
    m_bank = io_w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValFirst, kObj));
  }
  // Renders the frames, the switch played in frame 0 and set to the value given in each frame
  // given.
  std::vector<double> RenderSwitch(VxUInt32 in_frames, const std::vector<std::pair<VxUInt32, VxUInt32>>& in_sets) {
    return Render(in_frames, [&](VxUInt32 f) {
      if (f == 0)
        PlayNode(static_cast<CVxParameterNode*>(
            static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(kSwitch)));
      for (const auto& set : in_sets)
        if (f == set.first) { EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, set.second, kObj)); }
    });
  }
  static constexpr std::uint32_t kSwitch = 1450, kGroup = 1460, kValFirst = 1461, kValSecond = 1462;

  CVxMusicRanSeqCntr* Playlist() {
    return static_cast<CVxMusicRanSeqCntr*>(
        static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(kPlaylist));
  }

  // Where the capture changes level, from in_from: each span's level and its first sample.
  struct Span {
    double level;
    long start;
  };
  static std::vector<Span> Spans(const std::vector<double>& in_s) {
    std::vector<Span> out;
    for (long i = 0; i < (long)in_s.size(); ++i)
      if (out.empty() || std::fabs(in_s[i] - out.back().level) > kQuantum) out.push_back({in_s[i], i});
    return out;
  }
  static void ExpectSpans(const std::vector<double>& in_s, const std::vector<Span>& in_want) {
    const std::vector<Span> got = Spans(in_s);
    ASSERT_EQ(in_want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(in_want[i].level, got[i].level, kQuantum) << "span " << i;
      EXPECT_EQ(in_want[i].start, got[i].start) << "span " << i;
    }
  }
};

// A, B, A: on a bar rule each segment is left on its first bar line after the entry, its last
// sample the one before it and the next segment's first on it; on an exit-cue rule each plays
// its two bars whole, and a loop count of 2 on the playlist plays it twice. The music ends with
// the last segment's stop.
TEST_F(MusicPlaylistHeard, SegmentsFollowEachOtherOnTheRulesSyncPoint) {
  const struct {
    const char* what;
    std::uint32_t sync;
    std::vector<vxbank::MusicPlaylistItemRecipe> items;
    VxUInt32 frames;
    std::vector<Span> want;
    bool throughT = false;
  } cases[] = {
      {"bar rule, A B A",
       2,
       {Item(1, 0, 3), Item(2, kSegA), Item(3, kSegB), Item(4, kSegA)},
       300,
       {{0.0, 0}, {kLevelA, 0}, {kLevelB, kBar}, {kLevelA, 2 * kBar}, {0.0, 3 * kBar}}},
      {"exit-cue rule, A B looped twice",
       7,
       {Item(1, 0, 2, 2), Item(2, kSegA), Item(3, kSegB)},
       760,
       {{kLevelA, 0}, {kLevelB, 2 * kBar}, {kLevelA, 4 * kBar}, {kLevelB, 6 * kBar}, {0.0, 8 * kBar}}},
      // A playlist cannot leave a segment at once: the exit cue stands in (without it every item
      // after A would start on A's first sample).
      {"immediate rule, A B",
       0,
       {Item(1, 0, 2), Item(2, kSegA), Item(3, kSegB)},
       400,
       {{kLevelA, 0}, {kLevelB, 2 * kBar}, {0.0, 4 * kBar}}},
      {"A to B through a one-bar transition segment",
       7,
       {Item(1, 0, 2), Item(2, kSegA), Item(3, kSegB)},
       500,
       {{kLevelA, 0}, {kLevelT, 2 * kBar}, {kLevelB, 3 * kBar}, {0.0, 5 * kBar}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.sync, c.items, c.throughT);
    std::vector<Span> want = c.want;
    if (want.front().level == 0.0) want.erase(want.begin());
    const std::vector<double> out = Render(c.frames, [&](VxUInt32 f) {
      if (f == 0) PlayNode(Playlist());
    });
    ASSERT_GE(out.size(), (size_t)c.frames * kFrame);
    ExpectSpans(out, want);
    EXPECT_EQ(1u, endedAt.size()) << "the play ended";
    endedAt.clear();
    StopAndUnload();
  }
}

// The playlist's monitor records of A then B on an exit-cue rule: each append (820) with the rule,
// the container, the previous and the new segment and its time in ms (the end item's new segment
// 0), each segment's start (821), nothing flushed (822) while it plays out.
TEST_F(MusicPlaylistHeard, ThePlaylistsRecordsNameEachAppendAndEachStart) {
  Load(7, {Item(1, 0, 2), Item(2, kSegA), Item(3, kSegB)});
  RecordingSink sink;
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMusic));
  struct Record {
    VxUInt32 reason, rule, container, src, dest;
    VxInt32 ms;
    bool operator==(const Record& o) const {
      return reason == o.reason && rule == o.rule && container == o.container && src == o.src && dest == o.dest &&
             ms == o.ms;
    }
  };
  std::vector<Record> got;
  auto take = [&] {
    VxMonitor::Get()->DispatchNotification();
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataMusic)) {
      auto word = [&](size_t at) {
        VxUInt32 v = 0;
        std::memcpy(&v, item.data() + at, 4);
        return v;
      };
      const VxUInt32 reason = word(16);
      if (reason >= 820 && reason <= 823)
        got.push_back({reason, word(20), word(24), word(36), word(40), (VxInt32)word(44)});
    }
    sink.Clear();
  };
  Render(400, [&](VxUInt32 f) {
    if (f == 0) PlayNode(Playlist());
    take();
  });
  VxMonitor::Get()->Unregister(&sink);
  const std::vector<Record> want = {
      // The play prepares the chain two items ahead: all three appends come first.
      {820, 0, kPlaylist, 0, kSegA, 0},
      {820, 0, kPlaylist, kSegA, kSegB, 4000},
      {820, 0, kPlaylist, kSegB, 0, 8000},
      {821, 0, kPlaylist, 0, kSegA, 0},
      {821, 0, kPlaylist, 0, kSegB, 0},
  };
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(want[i] == got[i]) << i << ": " << got[i].reason << " " << got[i].src << "->" << got[i].dest << " "
                                   << got[i].ms << " ms";
  StopAndUnload();
}

// A shuffled random group of A and B played three times over: a new cycle never starts with the
// child that ended the last one, so the two alternate (a standard random draw could repeat).
TEST_F(MusicPlaylistHeard, AShuffledGroupNeverRepeatsTheChildThatEndedTheLastCycle) {
  for (int play = 0; play < 4; ++play) {
    SCOPED_TRACE("play " + std::to_string(play));
    vxbank::MusicPlaylistItemRecipe root = Item(1, 0, 2, 3);
    root.type = RSType_ContinuousRandom;
    root.shuffle = 1;
    Load(7, {root, Item(2, kSegA), Item(3, kSegB)});
    const std::vector<double> out = Render(1150, [&](VxUInt32 f) {
      if (f == 0) PlayNode(Playlist());
    });
    const std::vector<Span> got = Spans(out);
    ASSERT_EQ(7u, got.size());
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ((long)(2 * kBar * i), got[i].start) << i;
      EXPECT_TRUE(std::fabs(got[i].level - kLevelA) <= kQuantum || std::fabs(got[i].level - kLevelB) <= kQuantum) << i;
      if (i) { EXPECT_GT(std::fabs(got[i].level - got[i - 1].level), kQuantum) << "segment " << i << " repeats"; }
    }
    EXPECT_NEAR(0.0, got[6].level, kQuantum);
    StopAndUnload();
  }
}

// A segment of no length looping forever would add items at the same time without end: more than
// 64 of them in a row report code 29 once and end the walk, the segment getting the stop of the
// playlist's end; nothing is appended after it.
// Items of no length that the chain appends during a frame start after their own time: they
// are played and stopped at once, so a finite playlist of them still ends its event.
TEST_F(MusicPlaylistHeard, AFinitePlaylistOfSegmentsOfNoLengthEndsItsEvent) {
  for (std::uint32_t n : {3u, 10u, 30u}) {
    SCOPED_TRACE(n);
    std::vector<vxbank::MusicPlaylistItemRecipe> items = {Item(1, 0, n)};
    for (std::uint32_t i = 0; i < n; ++i) items.push_back(Item(2 + i, kSegZ, 0, 1));
    Load(7, items);
    endedAt.clear();
    Render(8, [&](VxUInt32 f) {
      if (f == 0) PlayNode(Playlist());
    });
    EXPECT_EQ(1u, endedAt.size()) << "the end-of-event callback, once";
    StopAndUnload();
  }
}

TEST_F(MusicPlaylistHeard, ASegmentOfNoLengthLoopingForeverStopsGrowingWithCode29) {
  Load(7, {Item(1, 0, 1), Item(2, kSegZ, 0, 0)});
  RecordingSink sink;
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMusic));
  LocalOutputCapture outputs;
  std::vector<size_t> appended;
  auto countAppends = [&] {
    VxMonitor::Get()->DispatchNotification();
    size_t n = 0;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataMusic)) {
      VxUInt32 reason = 0;
      std::memcpy(&reason, item.data() + 16, 4);
      if (reason == 820) ++n;
    }
    return n;
  };
  Render(20, [&](VxUInt32 f) {
    if (f == 0) PlayNode(Playlist());
    if (f == 1 || f == 19) appended.push_back(countAppends());
  });
  VxMonitor::Get()->Unregister(&sink);
  VxMonitor::Instance()->DispatchAll();
  size_t n29 = 0;
  for (const LocalOutput& o : outputs.Outputs())
    if (o.eCode == VX::Monitor::ErrorCode_TooManySimultaneousMusicSegments) ++n29;
  EXPECT_EQ(1u, n29);
  ASSERT_EQ(2u, appended.size());
  // The first item; 65 grows at the same time (three by the play's preparation, the rest by the
  // first frame's walk of the windows), the last refused; the end item.
  EXPECT_EQ(1u + 65u + 1u, appended[0]);
  EXPECT_EQ(appended[0], appended[1]) << "the chain grew after the fatal error";
  StopAndUnload();
}

// A switch between a playlist P (one segment A of four bars, each bar its own level) and a
// segment B, both on the next bar; the rule into P enters at the last exit position. P → B in
// bar 0 leaves A at 96 000 (recorded as P's history); B → P in B's first bar returns on the bar
// at 192 000 into A where it was left: A's bars 1 to 3 follow, not its bar 0 again.
TEST_F(MusicPlaylistHeard, ASwitchReturnsIntoAPlaylistAtItsLastExitPosition) {
  const std::vector<std::int16_t> bars = {2048, 4096, 6144, 8192};
  vxbank::BankWriter w(vxbank::IdOf("MusicPlaylistHistoryHeard"));
  AddSegment(w, kSegA, kTrackA, kMediaA, 0, 4, kPlaylist, bars);
  AddSegment(w, kSegB, kTrackB, kMediaB, kPcmT, 2, kSwitch);
  AddPlaylist(w, kSwitch, {kSegA}, {Rule(7)}, {Item(1, 0, 1), Item(2, kSegA)});
  vxbank::TransitionRuleRecipe bar, back;
  bar.syncType = 2;
  back.syncType = 2;
  back.destinations = {kPlaylist};
  back.entryType = 4;  // the last exit position
  LoadSwitch(w, kPlaylist, kSegB, {bar, back});
  // Frame 49 begins at 50 176 (bar 0), frame 140 at 143 360 (B's first bar).
  const std::vector<double> out = RenderSwitch(480, {{49, kValSecond}, {140, kValFirst}});
  auto level = [](std::int16_t in_pcm) { return in_pcm / 32768.0 * M_SQRT1_2; };
  ExpectSpans(out, {{level(bars[0]), 0},
                    {kLevelT, kBar},
                    {level(bars[1]), 2 * kBar},
                    {level(bars[2]), 3 * kBar},
                    {level(bars[3]), 4 * kBar},
                    {0.0, 5 * kBar}});
  StopAndUnload();
}

// A switch between a playlist P of A then C and a segment B, on the next bar. P → B in A's first
// bar; B → P on the bar at 192 000 with a rule that jumps by P's history: to the segment that
// played last (A again, then C as the walk goes on) or to the one after it (C, the last), the
// walk resumed from what P handed over when A started; or to a given item (C's: the rule also
// takes the first entry into P, which then starts with C too).
TEST_F(MusicPlaylistHeard, ASwitchResumesAPlaylistsWalkByItsHistory) {
  constexpr std::int16_t kPcmC = 2048;
  const double kLevelC = kPcmC / 32768.0 * M_SQRT1_2;
  const struct {
    const char* what;
    std::uint16_t jumpType;
    std::vector<Span> want;
    std::uint32_t jumpToID = 0;
  } cases[] = {
      {"the last played segment", 2, {{kLevelA, 0}, {kLevelT, kBar}, {kLevelA, 2 * kBar}, {kLevelC, 4 * kBar}, {0.0, 6 * kBar}}},
      {"the next segment", 3, {{kLevelA, 0}, {kLevelT, kBar}, {kLevelC, 2 * kBar}, {0.0, 4 * kBar}}},
      {"a given item", 1, {{kLevelC, 0}, {kLevelT, kBar}, {kLevelC, 2 * kBar}, {0.0, 4 * kBar}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vxbank::BankWriter w(vxbank::IdOf("MusicPlaylistJumpHeard"));
    AddSegment(w, kSegA, kTrackA, kMediaA, kPcmA, 2, kPlaylist);
    AddSegment(w, kSegZ, kTrackZ, kMediaZ, kPcmC, 2, kPlaylist);
    AddSegment(w, kSegB, kTrackB, kMediaB, kPcmT, 2, kSwitch);
    AddPlaylist(w, kSwitch, {kSegA, kSegZ}, {Rule(7)}, {Item(1, 0, 2), Item(2, kSegA), Item(3, kSegZ)});
    vxbank::TransitionRuleRecipe bar, back;
    bar.syncType = 2;
    back.syncType = 2;
    back.destinations = {kPlaylist};
    back.jumpToType = c.jumpType;
    back.jumpToID = c.jumpToID;
    LoadSwitch(w, kPlaylist, kSegB, {bar, back});
    const std::vector<double> out = RenderSwitch(600, {{49, kValSecond}, {140, kValFirst}});
    ExpectSpans(out, c.want);
    StopAndUnload();
  }
}

// A switch leaving a playlist of one bar of A played for ever, on a cue that A does not have:
// each of A's bars is a window without the sync point; after 64 windows the switch reports
// code 28 once and takes the panic rule, leaving on the exit cue of the 65th bar.
TEST_F(MusicPlaylistHeard, ASwitchFindingNoSyncPointInAPlaylistTakesThePanicRuleWithCode28) {
  vxbank::BankWriter w(vxbank::IdOf("MusicPlaylistPanicHeard"));
  AddSegment(w, kSegA, kTrackA, kMediaA, kPcmA, 1, kPlaylist);
  AddSegment(w, kSegB, kTrackB, kMediaB, kPcmT, 1, kSwitch);
  AddPlaylist(w, kSwitch, {kSegA}, {Rule(7)}, {Item(1, 0, 1), Item(2, kSegA, 0, 0)});
  vxbank::TransitionRuleRecipe cue;
  cue.syncType = 5;  // a user cue
  cue.srcCueFilter = 0xDEAD;
  LoadSwitch(w, kPlaylist, kSegB, {cue});
  LocalOutputCapture outputs;
  constexpr VxUInt32 kFrames = 66 * kBar / kFrame + 1;
  const std::vector<double> out = RenderSwitch(kFrames, {{49, kValSecond}});
  VxMonitor::Instance()->DispatchAll();
  size_t n28 = 0;
  for (const LocalOutput& o : outputs.Outputs())
    if (o.eCode == VX::Monitor::ErrorCode_CannotScheduleMusicSwitch) ++n28;
  EXPECT_EQ(1u, n28);
  ExpectSpans(out, {{kLevelA, 0}, {kLevelT, 65 * kBar}, {0.0, 66 * kBar}});
  StopAndUnload();
}

// A switch from A to B on the next bar, B entered at the same time as A: prepared again for the
// bar found, B starts at 96 000 at its own position 96 000 (its bar 1, each bar its own level)
// and plays its bars 1 to 3.
TEST_F(MusicPlaylistHeard, ASwitchEnteringAtTheSourcesPositionStartsTheDestinationThere) {
  const std::vector<std::int16_t> bars = {2048, 4096, 6144, 8192};
  vxbank::BankWriter w(vxbank::IdOf("MusicSameTimeHeard"));
  AddSegment(w, kSegA, kTrackA, kMediaA, kPcmT, 4, kSwitch);
  AddSegment(w, kSegB, kTrackB, kMediaB, 0, 4, kSwitch, bars);
  vxbank::TransitionRuleRecipe bar;
  bar.syncType = 2;
  bar.entryType = 1;  // the same time as the playing segment
  LoadSwitch(w, kSegA, kSegB, {bar});
  const std::vector<double> out = RenderSwitch(400, {{49, kValSecond}});
  auto level = [](std::int16_t in_pcm) { return in_pcm / 32768.0 * M_SQRT1_2; };
  ExpectSpans(out, {{kLevelT, 0},
                    {level(bars[1]), kBar},
                    {level(bars[2]), 2 * kBar},
                    {level(bars[3]), 3 * kBar},
                    {0.0, 4 * kBar}});
  StopAndUnload();
}

// The tree replaced while the playlist plays (an endless A, B): the walk, which points into the
// old tree, ends at once; the items already scheduled play out and the music then ends, with
// nothing read of the deleted tree (the address sanitiser's build checks that).
TEST_F(MusicPlaylistHeard, ATreeReplacedWhilePlayingEndsTheWalkAndTheScheduledMusicPlaysOut) {
  Load(7, {Item(1, 0, 2, 0), Item(2, kSegA), Item(3, kSegB)});
  CVxMusicRanSeqCntr* pPlaylist = Playlist();
  ASSERT_NE(nullptr, pPlaylist);
  const std::vector<VxMusicRanSeqPlaylistItem> replacement = [] {
    std::vector<VxMusicRanSeqPlaylistItem> v(2);
    v[0].m_NumChildren = 1;
    v[1].m_SegmentID = kSegB;
    v[1].m_playlistItemID = 9;
    return v;
  }();
  const std::vector<double> out = Render(1000, [&](VxUInt32 f) {
    if (f == 0) PlayNode(Playlist());
    if (f == 50) {
      ASSERT_EQ(VX_Success, pPlaylist->SetPlayList(replacement.data(), (VxUInt32)replacement.size()));
    }
  });
  pPlaylist->Release();
  ASSERT_GE(out.size(), (size_t)1000 * kFrame);
  // Frame 50 is inside A's first play; the chain held A, B, A, B by then (the horizon and two
  // more), so those four play and nothing after them.
  ExpectSpans(out, {{kLevelA, 0}, {kLevelB, 2 * kBar}, {kLevelA, 4 * kBar}, {kLevelB, 6 * kBar}, {0.0, 8 * kBar}});
  StopAndUnload();
}

}  // namespace
}  // namespace vxtest
