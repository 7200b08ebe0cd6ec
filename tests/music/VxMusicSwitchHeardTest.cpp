// A music switch heard: a switch container of segments played in a running sound engine that
// renders offline (48 kHz, 1024-sample buffers), the switch set by the game inside a frame, the
// main device's capture read back. Each segment plays one clip of a constant level over its
// whole length, so that the capture tells which segment sounds and how loud at every sample:
// where one ends, where the next begins and the shape of each fade are worked out here from the
// bank's values (4/4 at 120 BPM: a bar is 96 000 samples), never asked of the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <functional>
#include <map>
#include <vector>

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "monitor/VxMonitor.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicSwitchCntr.h"
#include "music/VxMusicSwitchCtx.h"
#include "music/VxMusicTrack.h"
#include "hierarchy/VxSoundGathering.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "music/MusicRenderTest.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "monitor/VxMonitorData.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbDialogueWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr long kBar = 96000;
constexpr VxGameObjectID kObj = 42;
enum : std::uint32_t {
  kSwitch = 1200,
  kSegA = 1210,
  kSegB = 1211,
  kSegT = 1212,
  kTrackA = 1220,
  kTrackB = 1221,
  kTrackT = 1222,
  kMediaA = 1230,
  kMediaB = 1231,
  kMediaT = 1232,
  kGroup = 1240,
  kValA = 1241,
  kValB = 1242,
  kValA2 = 1243,  // a second value that also resolves to A
};
// Levels through the mono-to-stereo -3 dB: A 0.125, B 0.25, T 0.375 of full scale.
constexpr std::int16_t kPcmA = 4096, kPcmB = 8192, kPcmT = 12288;
const double kLevelA = kPcmA / 32768.0 * M_SQRT1_2, kLevelB = kPcmB / 32768.0 * M_SQRT1_2,
             kLevelT = kPcmT / 32768.0 * M_SQRT1_2;

// One switch bank: its rules and flags; A and B last four bars, T one.
struct SwitchBank {
  std::vector<vxbank::TransitionRuleRecipe> rules;
  std::uint8_t continuePlayback = 1;
};

// A switch record's fields as the monitor lays them out: reason, rule index, container, source
// and destination nodes, source and destination segments, time (ms).
struct SwitchRecord {
  VxUInt32 reason, rule, container, srcNode, destNode, srcSeg, destSeg;
  VxInt32 timeMs;
  bool operator==(const SwitchRecord& o) const {
    return reason == o.reason && rule == o.rule && container == o.container && srcNode == o.srcNode &&
           destNode == o.destNode && srcSeg == o.srcSeg && destSeg == o.destSeg && timeMs == o.timeMs;
  }
};
std::ostream& operator<<(std::ostream& o, const SwitchRecord& r) {
  return o << "{" << r.reason << " rule " << (VxInt32)r.rule << " cntr " << r.container << " " << r.srcNode << "->"
           << r.destNode << " seg " << r.srcSeg << "->" << r.destSeg << " " << r.timeMs << " ms}";
}
VxUInt32 WordAt(const std::vector<VxUInt8>& in_item, size_t in_at) {
  VxUInt32 v = 0;
  std::memcpy(&v, in_item.data() + in_at, 4);
  return v;
}

vxbank::TransitionRuleRecipe BarRule() {
  vxbank::TransitionRuleRecipe r;
  r.syncType = 2;  // the next bar
  return r;
}

class MusicSwitchHeard : public MusicRenderTest {
 protected:
  MusicSwitchHeard() : MusicRenderTest(kObj) {}
  void SetUp() override {
    MusicRenderTest::SetUp();
    ASSERT_NE(nullptr, VxMonitor::Get());
    VxMonitor::Get()->Register(&m_sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMusic));
  }
  void TearDown() override {
    if (VxMonitor::Get()) VxMonitor::Get()->Unregister(&m_sink);
    MusicRenderTest::TearDown();
  }

  void AddSegment(vxbank::BankWriter& io_w, std::uint32_t in_seg, std::uint32_t in_track, std::uint32_t in_media,
                  std::int16_t in_level, std::uint32_t in_bars, std::uint32_t in_parent,
                  std::uint8_t in_streamType = 0) {
    const std::vector<std::int16_t> pcm(in_bars * kBar, in_level);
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
    src.streamType = in_streamType;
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

  void Load(const SwitchBank& in_bank, std::uint8_t in_streamType = 0) {
    vxbank::BankWriter w(vxbank::IdOf("MusicSwitchHeard"));
    AddSegment(w, kSegA, kTrackA, kMediaA, kPcmA, 4, kSwitch, in_streamType);
    AddSegment(w, kSegB, kTrackB, kMediaB, kPcmB, 4, kSwitch, in_streamType);
    AddSegment(w, kSegT, kTrackT, kMediaT, kPcmT, 1, 0);
    vxbank::MusicSwitchRecipe s;
    s.node.id = kSwitch;
    s.node.children = {kSegA, kSegB};
    s.rules = in_bank.rules;
    s.continuePlayback = in_bank.continuePlayback;
    s.argumentGroups = {kGroup};
    s.argumentTypes = {0};
    s.tree = vxbank::TreeBranch(
        0, {vxbank::TreeLeaf(kValA, kSegA), vxbank::TreeLeaf(kValB, kSegB), vxbank::TreeLeaf(kValA2, kSegA)});
    w.Record(vxbank::Hirc_MusicSwitch, vxbank::MusicSwitchRecord(s));
    m_bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }

  // in_depth switch containers, each the only child of the one above (1300 the top), the last
  // holding A; every tree is one wildcard leaf.
  void LoadNested(std::uint32_t in_depth) {
    vxbank::BankWriter w(vxbank::IdOf("MusicSwitchNested"));
    AddSegment(w, kSegA, kTrackA, kMediaA, kPcmA, 4, 1300 + in_depth - 1);
    for (std::uint32_t i = 0; i < in_depth; ++i) {
      vxbank::MusicSwitchRecipe s;
      s.node.id = 1300 + i;
      s.node.node.parent = i ? 1300 + i - 1 : 0;
      const std::uint32_t child = i + 1 < in_depth ? 1300 + i + 1 : kSegA;
      s.node.children = {child};
      s.rules = {BarRule()};
      s.argumentGroups = {kGroup};
      s.argumentTypes = {0};
      s.tree = vxbank::TreeBranch(0, {vxbank::TreeLeaf(0, child)});
      w.Record(vxbank::Hirc_MusicSwitch, vxbank::MusicSwitchRecord(s));
    }
    m_bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }

  CVxMusicSwitchCntr* Switch(VxUniqueID in_id = kSwitch) {
    return static_cast<CVxMusicSwitchCntr*>(
        static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(in_id));
  }

  // Plays the container on the game object as a play action does, from inside a frame.
  VxPlayingID PlaySwitch(VxUInt32 in_uFlags = VX_END_OF_EVENT, VxUniqueID in_id = kSwitch) {
    return PlayNode(Switch(in_id), in_uFlags);
  }

  // The first sample in [from, to) whose level is not within a quantum of in_level; to if none.
  static long FirstNotAt(const std::vector<double>& in_s, long in_from, long in_to, double in_level) {
    for (long i = in_from; i < in_to && i < (long)in_s.size(); ++i)
      if (std::fabs(in_s[i] - in_level) > kQuantum) return i;
    return in_to;
  }

  void OnCallback(VxUInt32 in_eType) override {
    if (in_eType == VX_MUSIC_SYNC_POINT) syncPointsAt.push_back(m_uFrameIndex);
    MusicRenderTest::OnCallback(in_eType);
  }

  // The switch records posted since the last call, in order.
  std::vector<SwitchRecord> TakeSwitchRecords() {
    VxMonitor::Get()->DispatchNotification();
    std::vector<SwitchRecord> out;
    for (const auto& item : m_sink.Items(VxMonitorData::MonitorDataMusic)) {
      const VxUInt32 reason = WordAt(item, 16);
      if (reason < 803 || reason > 806) continue;
      out.push_back({reason, WordAt(item, 20), WordAt(item, 24), WordAt(item, 28), WordAt(item, 32),
                     WordAt(item, 36), WordAt(item, 40), (VxInt32)WordAt(item, 44)});
    }
    m_sink.Clear();
    return out;
  }
  static std::vector<VxUInt32> Reasons(const std::vector<SwitchRecord>& in_r) {
    std::vector<VxUInt32> v;
    for (const auto& r : in_r) v.push_back(r.reason);
    return v;
  }

  RecordingSink m_sink;
  std::vector<VxUInt32> syncPointsAt;
};

// A → B on the next bar: A sounds alone up to the bar, B from it; without fades, nothing of A
// is left after the bar and nothing of B before it.
TEST_F(MusicSwitchHeard, ASwitchSetInFrame49ChangesSegmentsOnTheNextBar) {
  SwitchBank b;
  b.rules = {BarRule()};
  Load(b);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
  const std::vector<double> out = Render(120, [&](VxUInt32 f) {
    if (f == 0) PlaySwitch();
    if (f == 49) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValB, kObj));
    }
  });
  ASSERT_GE(out.size(), (size_t)(120 * kFrame));
  // Frame 49 begins at 50 176, inside the first bar: the next bar line is 96 000.
  EXPECT_EQ(kBar, FirstNotAt(out, 0, 120 * kFrame, kLevelA)) << "A's last sample is 95 999";
  EXPECT_EQ(120l * kFrame, FirstNotAt(out, kBar, 120 * kFrame, kLevelB)) << "B from 96 000 on";
  StopAndUnload();
}

// The ideal linear ramp from in_from to in_to over [in_start, in_start + in_length).
double Ramp(long in_t, long in_start, long in_length, double in_from, double in_to) {
  if (in_t <= in_start) return in_from;
  if (in_t >= in_start + in_length) return in_to;
  return in_from + (in_to - in_from) * (double)(in_t - in_start) / (double)in_length;
}

// The rule's fades, heard. A fade's gain moves once a frame (the transition manager's step,
// interpolated across the frame) and starts with the frame that holds its command, so each sample
// lies within one frame, either way, of the ideal ramp.
TEST_F(MusicSwitchHeard, TheRulesFadesShapeBothSides) {
  struct Case {
    const char* what;
    std::int32_t srcFadeMs, destFadeMs;
  } cases[] = {
      {"source fade 500 ms", 500, 0},
      {"destination fade 250 ms", 0, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchBank b;
    vxbank::TransitionRuleRecipe r = BarRule();
    r.srcFade.timeMs = c.srcFadeMs;
    r.destFade.timeMs = c.destFadeMs;
    b.rules = {r};
    Load(b);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
    const std::vector<double> out = Render(120, [&](VxUInt32 f) {
      if (f == 0) PlaySwitch();
      if (f == 49) {
        EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValB, kObj));
      }
    });
    ASSERT_GE(out.size(), (size_t)(120 * kFrame));
    const long srcLen = c.srcFadeMs * 48, destLen = c.destFadeMs * 48;
    // The first segment comes out of silence: it enters at once (a source without a segment has
    // nothing to fade out), with the destination fade.
    const long firstFull = destLen ? destLen + kFrame : 0;
    // A keeps its level up to the frame that holds the fade's start (72 000 lies in the frame from
    // 71 680) and is below it from that start on.
    const long fadeFrom = srcLen ? (kBar - srcLen) / kFrame * kFrame : kBar;
    const long leftFull = FirstNotAt(out, firstFull, kBar, kLevelA);
    EXPECT_GE(leftFull, fadeFrom);
    EXPECT_LE(leftFull, srcLen ? kBar - srcLen : kBar);
    if (destLen) {
      EXPECT_GT(out[0] + out[1], 0.0) << "A sounds from sample 0";
    }
    for (long t = kBar - srcLen - kFrame; t < kBar + destLen + kFrame; ++t) {
      // A fade's last step ends with its frame: A may still be heard in the frame after the bar.
      const double lateA = Ramp(t - kFrame, kBar - srcLen, srcLen, 1.0, 0.0) * kLevelA * (t < kBar || srcLen);
      const double earlyA = Ramp(t + kFrame, kBar - srcLen, srcLen, 1.0, 0.0) * kLevelA * (t < kBar);
      const double lateB = Ramp(t - kFrame, kBar, destLen, 0.0, 1.0) * kLevelB * (t >= kBar);
      const double earlyB = Ramp(t + kFrame, kBar, destLen, 0.0, 1.0) * kLevelB * (t >= kBar);
      const double lo = std::min(earlyA, lateA) + std::min(earlyB, lateB) - kQuantum;
      const double hi = std::max(earlyA, lateA) + std::max(earlyB, lateB) + kQuantum;
      if (out[t] < lo || out[t] > hi) {
        ADD_FAILURE() << "sample " << t << " is " << out[t] << ", not in [" << lo << ", " << hi << "]";
        break;
      }
    }
    // After the destination's fade B alone sounds, at its full level.
    EXPECT_EQ(120l * kFrame, FirstNotAt(out, kBar + destLen + kFrame, 120 * kFrame, kLevelB));
    StopAndUnload();
  }
}

// A rule with a one-bar transition segment: T enters on the bar, B at T's exit; two 803 records,
// and each reached transition (out of silence, into T, into B) posts 806 and, registered, calls
// the game back once.
TEST_F(MusicSwitchHeard, ATransitionSegmentPlaysBetweenSourceAndDestination) {
  SwitchBank b;
  // Rule 1, A to B only, carries T; the entry out of silence takes rule 0.
  vxbank::TransitionRuleRecipe r = BarRule();
  r.sources = {kSegA};
  r.destinations = {kSegB};
  r.hasObject = true;
  r.object.segment = kSegT;
  b.rules = {BarRule(), r};
  Load(b);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
  TakeSwitchRecords();
  std::vector<SwitchRecord> at50;
  const std::vector<double> out = Render(200, [&](VxUInt32 f) {
    if (f == 0) PlaySwitch(VX_END_OF_EVENT | VX_MUSIC_SYNC_POINT);
    if (f == 1) TakeSwitchRecords();
    if (f == 49) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValB, kObj));
    }
    if (f == 51) at50 = TakeSwitchRecords();
  });
  ASSERT_GE(out.size(), (size_t)(200 * kFrame));
  EXPECT_EQ(kBar, FirstNotAt(out, 0, 200 * kFrame, kLevelA));
  EXPECT_EQ(2 * kBar, FirstNotAt(out, kBar, 200 * kFrame, kLevelT)) << "T for its one bar";
  EXPECT_EQ(200l * kFrame, FirstNotAt(out, 2 * kBar, 200 * kFrame, kLevelB));
  // The change is made at the start of frame 50 (51 200): the bar is 44 800 samples (933 ms) away,
  // T's exit 140 800 (2 933 ms).
  const std::vector<SwitchRecord> expected = {
      {803, 1, kSwitch, kSegA, kSegT, kSegA, kSegT, 933},
      {803, 1, kSwitch, kSegT, kSegB, kSegT, kSegB, 2933},
  };
  EXPECT_EQ(expected, at50);
  const std::vector<SwitchRecord> later = TakeSwitchRecords();
  EXPECT_EQ((std::vector<VxUInt32>{806, 806}), Reasons(later));
  if (later.size() == 2) {
    EXPECT_EQ(kSegT, later[0].destNode);
    EXPECT_EQ(kSegB, later[1].destNode);
  }
  // Out of silence in frame 0, into T in frame 93 (95 232), into B in frame 187 (191 488).
  EXPECT_EQ((std::vector<VxUInt32>{0, 93, 187}), syncPointsAt);
  StopAndUnload();
}

// Continue-playback: a change that resolves to the child already playing schedules nothing and
// posts 804, and A plays on unbroken; cleared, the same change is a transition (803).
TEST_F(MusicSwitchHeard, AChangeToTheSameChildKeepsItPlayingUnderContinuePlayback) {
  struct Case {
    std::uint8_t continuePlayback;
    std::vector<VxUInt32> reasons;
  } cases[] = {{1, {804}}, {0, {803, 806}}};
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.continuePlayback);
    SwitchBank b;
    b.rules = {BarRule()};
    b.continuePlayback = c.continuePlayback;
    Load(b);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
    const std::vector<double> out = Render(120, [&](VxUInt32 f) {
      if (f == 0) PlaySwitch();
      if (f == 1) TakeSwitchRecords();
      if (f == 49) {
        EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA2, kObj));
      }
    });
    const std::vector<SwitchRecord> r = TakeSwitchRecords();
    EXPECT_EQ(c.reasons, Reasons(r));
    if (c.continuePlayback) {
      ASSERT_EQ(1u, r.size());
      EXPECT_EQ((SwitchRecord{804, 0xFFFFFFFFu, kSwitch, 0, kSegA, 0, 0, 0}), r[0]);
      EXPECT_EQ(120l * kFrame, FirstNotAt(out, 0, 120 * kFrame, kLevelA)) << "A unbroken";
    }
    StopAndUnload();
  }
}

// Two changes in one frame: the second replaces the first's transition (805 for B), and, the
// second resolving to the child that plays, nothing is scheduled (804): B is never heard.
TEST_F(MusicSwitchHeard, TheSecondChangeOfAFrameReplacesTheFirst) {
  SwitchBank b;
  b.rules = {BarRule()};
  Load(b);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
  const std::vector<double> out = Render(120, [&](VxUInt32 f) {
    if (f == 0) PlaySwitch();
    if (f == 1) TakeSwitchRecords();
    if (f == 49) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValB, kObj));
      EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA2, kObj));
    }
  });
  const std::vector<SwitchRecord> r = TakeSwitchRecords();
  EXPECT_EQ((std::vector<VxUInt32>{803, 805, 804}), Reasons(r));
  if (r.size() == 3) {
    EXPECT_EQ(kSegB, r[1].destNode);
    EXPECT_EQ(kSegA, r[2].destNode);
  }
  EXPECT_EQ(120l * kFrame, FirstNotAt(out, 0, 120 * kFrame, kLevelA)) << "A unbroken, B never heard";
  StopAndUnload();
}

// A change back to A while A fades out towards B: B's transition is dequeued (805), nothing new
// is scheduled (804), and A fades back in from where it got instead of stopping; B is never heard.
TEST_F(MusicSwitchHeard, AChangeBackWhileTheSourceFadesOutFadesItBackIn) {
  SwitchBank b;
  vxbank::TransitionRuleRecipe r = BarRule();
  r.srcFade.timeMs = 1000;  // 48 000 samples before the sync point
  b.rules = {r};
  Load(b);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
  const std::vector<double> out = Render(200, [&](VxUInt32 f) {
    if (f == 0) PlaySwitch();
    if (f == 1) TakeSwitchRecords();
    if (f == 49) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValB, kObj));
    }
    if (f == 149) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
    }
  });
  ASSERT_GE(out.size(), (size_t)(200 * kFrame));
  // Set at 51 200, the change needs the fade's 48 000 first: the sync point is the bar at 192 000
  // and A's fade starts with the frame holding 144 000 (143 360).
  const long fadeFrom = (2 * kBar - 48000) / kFrame * kFrame;
  EXPECT_EQ(fadeFrom, FirstNotAt(out, 0, 200 * kFrame, kLevelA) / kFrame * kFrame);
  // The change back is made at the start of frame 150 (153 600), 9 600 samples into the fade.
  const long back = 150 * kFrame;
  const double lowest = Ramp(back + kFrame, 2 * kBar - 48000, 48000, 1.0, 0.0) * kLevelA;
  double minAfter = 1.0;
  for (long t = fadeFrom; t < 200 * kFrame; ++t) minAfter = std::min(minAfter, out[t]);
  EXPECT_GE(minAfter, lowest - kQuantum) << "A never went below where its fade had got";
  EXPECT_LT(out[back], kLevelA - 0.1 * kLevelA) << "A was fading";
  // Faded back in over the 9 600 it had faded (two frames of steps either way), then full to the end.
  EXPECT_EQ(200l * kFrame, FirstNotAt(out, back + 9600 + 2 * kFrame, 200 * kFrame, kLevelA));
  const std::vector<SwitchRecord> rec = TakeSwitchRecords();
  EXPECT_EQ((std::vector<VxUInt32>{803, 805, 804}), Reasons(rec));
  StopAndUnload();
}

// Nested switch containers: A is heard from sample 0 a few levels deep and 33 levels deep, one more
// than a schedule window's branch stack holds (each level's own changes open their windows from
// that level), and the play ends cleanly.
TEST_F(MusicSwitchHeard, NestedSwitchesPlayUpToTheBranchStacksDepth) {
  for (std::uint32_t depth : {3u, 33u}) {
    SCOPED_TRACE(depth);
    LoadNested(depth);
    endedAt.clear();
    const std::vector<double> out = Render(20, [&](VxUInt32 f) {
      if (f == 0) PlaySwitch(VX_END_OF_EVENT, 1300);
    });
    ASSERT_GE(out.size(), (size_t)(20 * kFrame));
    EXPECT_EQ(20l * kFrame, FirstNotAt(out, 0, 20 * kFrame, kLevelA));
    StopAndUnload();
    EXPECT_EQ(1u, endedAt.size());
    EXPECT_EQ(0u, CVxMusicRenderer::NumTopLevelContexts());
  }
}

// The stream cache's gathering: the child the game object's values choose is active, the other
// inactive, and the argument joins the game syncs followed; an updated value is taken as given.
TEST_F(MusicSwitchHeard, GatheringFollowsTheChildTheValuesChoose) {
  SwitchBank b;
  b.rules = {BarRule()};
  Load(b, 1);  // streamed sources: the ones the cache pins
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  auto infoOf = [](VxUniqueID in_track, VxUniqueID in_media) -> const VxSrcTypeInfo* {
    CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(in_track, CVxParameterNodeBase::NodeType_Audio);
    if (!p) return nullptr;
    const VxSrcTypeInfo* pInfo = static_cast<CVxMusicTrack*>(p)->GetSourcePtr(in_media)->GetSrcTypeInfo();
    p->Release();
    return pInfo;
  };
  const VxSrcTypeInfo* pA = infoOf(kTrackA, kMediaA);
  const VxSrcTypeInfo* pB = infoOf(kTrackB, kMediaB);
  ASSERT_TRUE(pA && pB);
  CVxMusicSwitchCntr* pSwitch = Switch();
  ASSERT_NE(nullptr, pSwitch);
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(kObj);
  struct Case {
    VxGameSyncID updated;
    VxUInt32 newValue;
    bool active;
    const VxSrcTypeInfo* expActive;
  } cases[] = {
      {VxGameSyncID(), 0, true, pA},                                     // the object's value: A
      {VxGameSyncID(VxGameSyncType_Switch, kGroup), kValB, true, pB},    // the update's: B
      {VxGameSyncID(), 0, false, nullptr},                               // not active: neither
  };
  for (const Case& c : cases) {
    VxSoundGathering g(pObj, c.updated, c.newValue);
    pSwitch->GatherSounds(g, c.active);
    ASSERT_EQ(c.expActive ? 1u : 0u, g.active.Length());
    if (c.expActive) {
      EXPECT_EQ(c.expActive, g.active[0]);
    }
    EXPECT_EQ(c.expActive ? 1u : 2u, g.inactive.Length());
    EXPECT_EQ(c.active ? 1u : 0u, g.gameSyncs.Length());
  }
  if (pObj) pObj->Release();
  pSwitch->Release();
}

// A seek action on the playing switch: it transits into the child that plays, entered at the
// seek's position on the rule's sync point. A seek of 1 s in frame 10 enters A again at 48 000 of
// it on the bar at 96 000, so A lasts until 96 000 + (384 000 − 48 000) = 432 000.
TEST_F(MusicSwitchHeard, ASeekTransitsIntoThePlayingChildAtThePosition) {
  SwitchBank b;
  b.rules = {BarRule()};
  Load(b);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(kGroup, kValA, kObj));
  VxPlayingID id = 0;
  const std::vector<double> out = Render(440, [&](VxUInt32 f) {
    if (f == 0) id = PlaySwitch();
    if (f == 1) TakeSwitchRecords();
    if (f == 10) {
      SeekActionParams seek;
      seek.eType = 4;
      seek.pGameObj = g_pRegistryMgr->GetObjAndAddref(kObj);
      seek.playingID = id;
      seek.iSeekTime = 1000;
      CVxMusicSwitchCntr* p = Switch();
      ASSERT_NE(nullptr, p);
      p->ExecuteAction(seek);
      p->Release();
      if (seek.pGameObj) seek.pGameObj->Release();
    }
  });
  ASSERT_GE(out.size(), (size_t)(440 * kFrame));
  EXPECT_EQ(432000, FirstNotAt(out, 0, 440 * kFrame, kLevelA));
  EXPECT_EQ(440l * kFrame, FirstNotAt(out, 432000, 440 * kFrame, 0.0)) << "silent after";
  const std::vector<SwitchRecord> r = TakeSwitchRecords();
  EXPECT_EQ((std::vector<VxUInt32>{803, 806}), Reasons(r));
  if (!r.empty()) {
    EXPECT_EQ(kSegA, r[0].destNode);
  }
  StopAndUnload();
}

}  // namespace
}  // namespace vxtest
