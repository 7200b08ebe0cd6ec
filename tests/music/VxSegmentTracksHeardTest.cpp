// A segment's tracks heard: a segment with clip tracks played in a running sound engine that
// renders offline (48 kHz, 1024-sample buffers), its clips' voices made by its sub-track
// contexts at their clip times, the main device's capture read back. Onsets are the first
// samples after silence, a tone's frequency is counted by zero crossings and checked with the
// test's own Goertzel filter, and a ramp's slope tells which source sample a clip began with:
// every expected number is worked out here from the bank's values, never asked of the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "lower/VxLEngine.h"
#include "music/VxMusicEngine.h"
#include "modulators/VxModulator.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicTrack.h"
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
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "support/ConnectedTool.h"
#include "support/Goertzel.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbModulatorWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUniqueID kSegment = 960;
constexpr VxUniqueID kTrack = 961;
enum : std::uint32_t { kClick = 970, kTone = 971, kRamp = 972, kLevelA = 973, kLevelB = 974 };
constexpr std::uint32_t kRampLength = 4800;
constexpr std::uint32_t kLevelLength = 4 * 96000;  // the four bars
constexpr std::int16_t kA = 8192, kB = 16384;       // 0.25 and 0.5

// Milliseconds whose rounding to samples at 48 kHz gives in_samples back.

vxbank::Bytes Pcm(const std::vector<std::int16_t>& in_s) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kRate;
  m.data = vxbank::PcmSamples(in_s);
  return vxbank::WritePcmVxm(m);
}

// What a test's segment holds: its pre-entry and the clips of its one track (times in samples).
struct Layout {
  double preEntrySamples = 0;
  std::vector<vxbank::ClipRecipe> clips;
  std::uint32_t subTracks = 1;
  std::uint8_t trackType = 0;
  vxbank::TrackSwitchRecipe switchInfo;
  std::function<void(vxbank::BankWriter&)> more;  // further records of the bank
  std::vector<vxbank::ClipAutomation> automations;
  std::vector<vxbank::RtpcCurveRecipe> trackCurves;  // curves of the track's node
};

vxbank::ClipRecipe ClipAt(std::uint32_t in_media, double in_samples, double in_srcSamples, double in_trimSamples = 0,
                        double in_endTrimSamples = 0, std::uint32_t in_subTrack = 0) {
  vxbank::ClipRecipe c;
  c.subTrack = in_subTrack;
  c.sourceID = in_media;
  c.playAtMs = Ms(in_samples - in_trimSamples);
  c.beginTrimMs = Ms(in_trimSamples);
  c.endTrimMs = Ms(in_endTrimSamples);
  c.srcDurationMs = Ms(in_srcSamples);
  return c;
}

class SegmentTracksHeard : public MusicRenderTest {
 protected:
  SegmentTracksHeard() : MusicRenderTest(42) {}
  void SetUp() override {
    MusicRenderTest::SetUp();
    ASSERT_EQ(kFrame, VxAudioLibSettings::g_uNumSamplesPerFrame);
    ASSERT_EQ(kRate, VxAudioLibSettings::g_pipelineCoreFrequency);
  }

  // A bank of the media and a 4-bar 120 BPM segment (bar 96 000) with one track of the clips.
  void Load(const Layout& in_layout) {
    std::vector<std::int16_t> tone(kRate), ramp(kRampLength);
    for (VxUInt32 i = 0; i < kRate; ++i) tone[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    // Sample k of the ramp is 4 (k + 1): its level and slope tell where in it a clip began.
    for (VxUInt32 i = 0; i < kRampLength; ++i) ramp[i] = (std::int16_t)(4 * (i + 1));
    const std::map<std::uint32_t, vxbank::Bytes> media = {{kClick, vxbank::ClickMedia(kRate, 4800)},
                                                          {kTone, Pcm(tone)},
                                                          {kRamp, Pcm(ramp)},
                                                          {kLevelA, Pcm(std::vector<std::int16_t>(kLevelLength, kA))},
                                                          {kLevelB, Pcm(std::vector<std::int16_t>(kLevelLength, kB))}};
    vxbank::BankWriter w(vxbank::IdOf("SegmentTracksHeard"));
    vxbank::TrackRecipe t;
    t.id = kTrack;
    for (const auto& m : media) {
      w.Media(m.first, m.second);
      vxbank::SourceRecord src;
      src.sourceID = m.first;
      src.inMemorySize = (std::uint32_t)m.second.size();
      t.sources.push_back(src);
    }
    t.clips = in_layout.clips;
    t.subTracks = in_layout.subTracks;
    t.trackType = in_layout.trackType;
    t.switchInfo = in_layout.switchInfo;
    t.automations = in_layout.automations;
    t.node.parent = kSegment;
    t.node.curves = in_layout.trackCurves;
    if (in_layout.more) in_layout.more(w);
    w.Record(vxbank::Hirc_MusicTrack, vxbank::MusicTrackRecord(t));
    w.Record(vxbank::Hirc_MusicSegment, vxbank::MusicSegmentRecord(vxbank::SegmentOf(
                                            kSegment, {kTrack}, 4, 120.0f, Ms(in_layout.preEntrySamples), 0.0)));
    m_bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }

  CVxMusicSegment* Segment() {
    return static_cast<CVxMusicSegment*>(
        static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(kSegment));
  }

  // Plays the segment on game object 42 as a play action does, from inside a frame.
  VxPlayingID PlaySegment() { return PlayNode(Segment()); }

  // Samples that sound after at least in_gap silent ones (the start counts as silence).
  static std::vector<long> Onsets(const std::vector<double>& in_s, size_t in_gap = 2000, double in_floor = 1e-3) {
    std::vector<long> v;
    size_t silent = in_gap;
    for (size_t i = 0; i < in_s.size(); ++i) {
      if (std::fabs(in_s[i]) > in_floor) {
        if (silent >= in_gap) v.push_back((long)i);
        silent = 0;
      } else {
        ++silent;
      }
    }
    return v;
  }
  // Positive-going zero crossings per second over [first, last).
  static double CrossingRate(const std::vector<double>& in_s, size_t in_first, size_t in_last) {
    int n = 0;
    double firstAt = -1, lastAt = -1;
    for (size_t i = in_first + 1; i < in_last && i < in_s.size(); ++i) {
      if (in_s[i - 1] < 0.0 && in_s[i] >= 0.0) {
        const double at = (double)(i - 1) + in_s[i - 1] / (in_s[i - 1] - in_s[i]);
        if (firstAt < 0) firstAt = at;
        lastAt = at;
        ++n;
      }
    }
    return n > 1 ? (n - 1) * (double)kRate / (lastAt - firstAt) : 0.0;
  }
};

TEST_F(SegmentTracksHeard, ClipsSoundAtTheirClipTimesScaledByTheSpeed) {
  struct Case {
    const char* what;
    double preEntry;
    VxReal32 speed;
    std::vector<double> clipTimes;  // clip time: from the start of the pre-entry
    std::vector<long> onsets;
  } cases[] = {
      // 30 000 lies in frame 29 (29 696), 304 samples in.
      {"no pre-entry", 0, 1.0f, {0, 30000}, {0, 30000}},
      // The segment starts with its pre-entry: its entry cue sounds 24 000 after the start.
      {"pre-entry", 24000, 1.0f, {24000, 54000}, {24000, 54000}},
      // Music time runs twice as fast as the output.
      {"speed 2", 0, 2.0f, {0, 30000}, {0, 15000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l;
    l.preEntrySamples = c.preEntry;
    for (double t : c.clipTimes) l.clips.push_back(ClipAt(kClick, t, 4800));
    Load(l);
    CVxMusicSegment* pSeg = Segment();
    ASSERT_NE(nullptr, pSeg);
    ASSERT_EQ(VX_Success, pSeg->Props().SetVxProp(VxPropID_PlaybackSpeed, c.speed));
    pSeg->Release();
    endedAt.clear();
    const std::vector<double> out = Render(90, [&](VxUInt32 f) {
      if (f == 0) PlaySegment();
    });
    EXPECT_EQ(c.onsets, Onsets(out));
    // The click's first sample is full scale, through the mono-to-stereo -3 dB.
    for (long at : c.onsets) EXPECT_NEAR(M_SQRT1_2, out[at], 2.0 / 32768) << at;
    // Stopped before the segment's end: the clips and the segment go, the play ends.
    StopAndUnload();
    EXPECT_EQ(1u, endedAt.size());
    EXPECT_EQ(0u, CVxMusicRenderer::NumTopLevelContexts());
  }
}

// Short clips with silent gaps between them, the segment played on two game objects three
// frames apart (their voices then meet in the device's own mix): heard the same whether that mix
// is kept across the short gaps or rebuilt after each, every click at its clip time with the
// click's own samples (a full-scale sample and seven at half scale, through the mono-to-stereo
// -3 dB). The gap between frames 5 and 8 is shorter than the keep time, the one before frame 58
// longer.
TEST_F(SegmentTracksHeard, ShortClipsAcrossSilentGapsSoundTheSameWhetherTheMixIsKept) {
  const std::vector<double> clipTimes = {0, 2000, 6000, 60000};
  constexpr VxGameObjectID kOther = 43;
  constexpr VxUInt32 kFrames = 64, kOtherFrame = 3;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kOther));
  std::vector<double> expected(kFrames * kFrame, 0.0);
  for (double t : clipTimes)
    for (VxUInt32 start : {0u, kOtherFrame * kFrame})
      for (VxUInt32 k = 0; k < 8; ++k) expected[start + (size_t)t + k] = (k == 0 ? 32767.0 : 16384.0) / 32768.0 * M_SQRT1_2;
  const VxUInt32 uSavedKeep = CVxLEngine::IdleBusKeepMs();
  for (VxUInt32 uKeepMs : {CVxLEngine::kIdleBusKeepMs, 0u}) {
    SCOPED_TRACE(uKeepMs);
    CVxLEngine::SetIdleBusKeepMs(uKeepMs);
    Layout l;
    for (double t : clipTimes) l.clips.push_back(ClipAt(kClick, t, 64));
    Load(l);
    std::vector<VxUInt32> entries;
    const std::vector<double> out = Render(kFrames, [&](VxUInt32 f) {
      entries.push_back(CVxLEngine::VPLs().Length());
      if (f == 0) PlaySegment();
      if (f == kOtherFrame) PlayNode(Segment(), VX_END_OF_EVENT, kOther);
    });
    ASSERT_EQ(expected.size(), out.size());
    size_t uOff = 0;
    for (size_t i = 0; i < out.size(); ++i) uOff += std::fabs(out[i] - expected[i]) > kQuantum;
    EXPECT_EQ(0u, uOff);
    for (double t : clipTimes) EXPECT_NEAR(M_SQRT1_2, out[(size_t)t + kOtherFrame * kFrame], kQuantum) << t;
    // The road taken: the mix is there at the start of frame 8 (the other's 6000 clip) only when
    // kept, and gone before frame 58 (the first's 60 000 clip) either way.
    EXPECT_EQ(uKeepMs != 0, entries[8] != 0);
    EXPECT_EQ(0u, entries[58]);
    StopAndUnload();
  }
  CVxLEngine::SetIdleBusKeepMs(uSavedKeep);
  VX::SoundEngine::UnregisterGameObj(kOther);
}

// The segment on a second game object a frame after the first: the first object's entry (its
// voices straight to the device) then goes into the device's new mix with the second's voices,
// and both objects' clicks are heard, each with the click's own samples, in that frame and after.
TEST_F(SegmentTracksHeard, TwoObjectsMeetingInTheDevicesNewMixAreBothHeard) {
  const std::vector<double> clipTimes = {0, 2000, 4000};
  constexpr VxGameObjectID kOther = 43;
  constexpr VxUInt32 kFrames = 8;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kOther));
  std::vector<double> expected(kFrames * kFrame, 0.0);
  for (double t : clipTimes)
    for (VxUInt32 start : {0u, kFrame})
      for (VxUInt32 k = 0; k < 8; ++k) expected[start + (size_t)t + k] = (k == 0 ? 32767.0 : 16384.0) / 32768.0 * M_SQRT1_2;
  Layout l;
  for (double t : clipTimes) l.clips.push_back(ClipAt(kClick, t, 64));
  Load(l);
  const std::vector<double> out = Render(kFrames, [&](VxUInt32 f) {
    if (f == 0) PlaySegment();
    if (f == 1) PlayNode(Segment(), VX_END_OF_EVENT, kOther);
  });
  ASSERT_EQ(expected.size(), out.size());
  for (double t : clipTimes)
    for (VxUInt32 start : {0u, kFrame}) EXPECT_NEAR(M_SQRT1_2, out[start + (size_t)t], kQuantum) << start + t;
  size_t uOff = 0;
  for (size_t i = 0; i < out.size(); ++i) uOff += std::fabs(out[i] - expected[i]) > kQuantum;
  EXPECT_EQ(0u, uOff);
  StopAndUnload();
  VX::SoundEngine::UnregisterGameObj(kOther);
}

TEST_F(SegmentTracksHeard, AToneClipIsPitchedByTheMusicSpeed) {
  struct Case {
    VxReal32 speed;
    double hz;
  } cases[] = {{1.0f, 440.0}, {2.0f, 880.0}};
  for (const Case& c : cases) {
    Layout l;
    l.clips = {ClipAt(kTone, 0, kRate)};
    Load(l);
    CVxMusicSegment* pSeg = Segment();
    ASSERT_NE(nullptr, pSeg);
    ASSERT_EQ(VX_Success, pSeg->Props().SetVxProp(VxPropID_PlaybackSpeed, c.speed));
    pSeg->Release();
    const std::vector<double> out = Render(20, [&](VxUInt32 f) {
      if (f == 0) PlaySegment();
    });
    // Well inside the clip (which lasts at least half a second of output).
    const size_t from = 2 * kFrame, to = from + kRate / 5;
    EXPECT_NEAR(c.hz, CrossingRate(out, from, to), 0.5) << c.speed;
    EXPECT_EQ(0, StrongestTone(out, from, to, {c.hz, 2.0 * c.hz, 0.5 * c.hz, c.hz == 440.0 ? 660.0 : 440.0}, kRate))
        << c.speed;
    StopAndUnload();
  }
}

// A seek into a clip: its sub-track starts it at once, as far into its source as the clip has
// run (trim included), wrapped by the source's length.
TEST_F(SegmentTracksHeard, AClipBegunBeforeTheStartSoundsFromWhereItHasGot) {
  struct Case {
    double trim;
    double endTrim;
    double sourceSample;  // where the ramp must begin
  } cases[] = {
      {0, 0, 100},        // begun 100 before: source sample 100
      {4750, 4800, 50},   // trimmed 4 750 in and looping: 4 850 wraps to 50
  };
  const double kClipAt = 48000, kSeekMs = 1000;  // the seek lands 100 after the clip's start
  for (const Case& c : cases) {
    Layout l;
    l.clips = {ClipAt(kRamp, kClipAt - 100, kRampLength, c.trim, c.endTrim)};
    Load(l);
    VxPlayingID id = 0;
    const std::vector<double> out = Render(12, [&](VxUInt32 f) {
      if (f == 0) id = PlaySegment();
      if (f == 2) {
        // As a seek action reaches its target node.
        CVxMusicSegment* pSeg = Segment();
        SeekActionParams seek;
        seek.playingID = id;
        seek.iSeekTime = (VxInt32)kSeekMs;
        pSeg->ExecuteAction(seek);
        pSeg->Release();
      }
    });
    const std::vector<long> on = Onsets(out, 1000, 1e-4);
    ASSERT_EQ(1u, on.size()) << c.trim;
    // Sample k of the ramp is 4 (k + 1) times the path's gain: the slope over 1 000 samples is
    // 4 times that gain, so the first sample says which k it was.
    const double slope = (out[on[0] + 1000] - out[on[0]]) / 1000.0;
    ASSERT_GT(slope, 0.0) << c.trim;
    EXPECT_NEAR(c.sourceSample, out[on[0]] / slope - 1.0, 0.5) << c.trim;
    StopAndUnload();
  }
}

// A clip's event is posted at the clip's sample (its play heard there); an event the bank does
// not hold is reported by its ID.
TEST_F(SegmentTracksHeard, AClipsEventIsPostedAtItsClipTime) {
  constexpr std::uint32_t kSound = 980, kAction = 981, kEvent = 982, kMissing = 983;
  Layout l;
  vxbank::ClipRecipe withEvent, missing;
  withEvent.eventID = kEvent;
  withEvent.playAtMs = Ms(30000);
  missing.eventID = kMissing;
  missing.playAtMs = Ms(50000);
  l.clips = {withEvent, missing};
  l.more = [&](vxbank::BankWriter& w) {
    vxbank::SourceRecord src;
    src.sourceID = kClick;
    src.inMemorySize = (std::uint32_t)vxbank::ClickMedia(kRate, 4800).size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  };
  Load(l);
  LocalOutputCapture outputs;
  VxPlayingID id = 0;
  const std::vector<double> out = Render(60, [&](VxUInt32 f) {
    if (f == 0) id = PlaySegment();
  });
  VxMonitor::Instance()->DispatchAll();
  // 30 000 is 304 samples into frame 29: the event's play starts there.
  EXPECT_EQ((std::vector<long>{30000}), Onsets(out));
  std::vector<LocalOutput> notFound;
  for (const LocalOutput& o : outputs.Outputs())
    if (o.eCode == VX::Monitor::ErrorCode_EventIDNotFound) notFound.push_back(o);
  ASSERT_EQ(1u, notFound.size());
  EXPECT_EQ(id, notFound[0].playingID);
  EXPECT_EQ(42u, notFound[0].gameObjID);
  EXPECT_NE(std::string::npos, notFound[0].message.find(std::to_string(kMissing))) << notFound[0].message;
}

// A track edited while its segment plays: the sub-tracks end and start again from where the
// music is (the ramp goes on with no jump and no gap), and the monitor is told.
TEST_F(SegmentTracksHeard, AnEditedTrackRestartsItsClipsFromTheCurrentPosition) {
  Layout l;
  l.clips = {ClipAt(kRamp, 0, kRampLength)};
  Load(l);
  LocalOutputCapture outputs;
  VxPlayingID id = 0;
  const std::vector<double> out = Render(6, [&](VxUInt32 f) {
    if (f == 0) id = PlaySegment();
    if (f == 2) CVxMusicRenderer::NotifyEditDirty();  // the next music frame restarts
  });
  VxMonitor::Instance()->DispatchAll();
  // Sample k of the ramp is 4 (k + 1) times the gain: every step is the same, across the
  // restart at 2 048 too.
  const double step = out[1] - out[0];
  ASSERT_GT(step, 0.0);
  for (size_t i = 1; i < kRampLength; ++i) ASSERT_NEAR(step, out[i] - out[i - 1], 1.5 / 32768) << i;
  EXPECT_EQ(0.0, out[kRampLength]);  // the source ends where it would have without the edit
  std::vector<LocalOutput> rescheduled;
  for (const LocalOutput& o : outputs.Outputs())
    if (o.eCode == VX::Monitor::ErrorCode_MusicClipsRescheduledAfterTrackEdit) rescheduled.push_back(o);
  ASSERT_EQ(1u, rescheduled.size());
  EXPECT_EQ(id, rescheduled[0].playingID);
  EXPECT_EQ(VX::Monitor::ErrorLevel_Message, rescheduled[0].eLevel);
}

// The track itself marks the music edit-dirty: a live edit of its playlist or of a clip curve
// while it plays and a tool is connected restarts its clips once (the ramp goes on without a
// jump), while an edit with no tool, or of a track that is not playing, restarts nothing.
TEST_F(SegmentTracksHeard, ATracksLiveEditWhileItPlaysRestartsItsClipsOnce) {
  const struct {
    const char* what;
    bool automation, tool, play;
    size_t restarts;
  } cases[] = {
      {"playlist, tool, playing", false, true, true, 1},
      {"curve, tool, playing", true, true, true, 1},
      {"playlist, no tool", false, false, true, 0},
      {"curve, not playing", true, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l;
    l.clips = {ClipAt(kRamp, 0, kRampLength)};
    Load(l);
    CVxMusicTrack* pTrack = static_cast<CVxMusicTrack*>(
        static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(kTrack));
    ASSERT_NE(nullptr, pTrack);
    ConnectedTool tool;
    tool.bConnected = c.tool;
    LocalOutputCapture outputs;
    const std::vector<double> out = Render(6, [&](VxUInt32 f) {
      if (f == 0 && c.play) PlaySegment();
      if (f != 2) return;
      if (c.automation) {
        const VxRTPCGraphPoint flat[2] = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {1.0f, 0.0f, VxCurveInterpolation_Linear}};
        pTrack->AddClipAutomation(0, VxClipAutomationType_Volume, flat, 2);
      } else {
        VxTrackSrcInfo clip;
        clip.sourceID = kRamp;
        clip.fSrcDuration = Ms(kRampLength);
        pTrack->SetPlayList(1, &clip, 1);
      }
    });
    VxMonitor::Instance()->DispatchAll();
    size_t restarts = 0;
    for (const LocalOutput& o : outputs.Outputs())
      if (o.eCode == VX::Monitor::ErrorCode_MusicClipsRescheduledAfterTrackEdit) ++restarts;
    EXPECT_EQ(c.restarts, restarts);
    EXPECT_FALSE(CVxMusicRenderer::IsEditDirty());
    if (c.play) {
      const double step = out[1] - out[0];
      ASSERT_GT(step, 0.0);
      for (size_t i = 1; i < kRampLength; ++i) ASSERT_NEAR(step, out[i] - out[i - 1], 1.5 / 32768) << i;
    }
    pTrack->Release();
    StopAndUnload();
  }
}

// A clip's volume curve drives its voice: -1 at the clip's start rising to 0 a second later,
// so the clip's level grows from silence to full over that second.
TEST_F(SegmentTracksHeard, AClipsVolumeCurveShapesItsLevel) {
  Layout l;
  l.clips = {ClipAt(kLevelA, 0, kLevelLength)};
  l.automations = {{0, 0, {{0.0f, -1.0f, 4}, {1.0f, 0.0f, 4}}}};
  Load(l);
  const std::vector<double> out = Render(60, [&](VxUInt32 f) {
    if (f == 0) PlaySegment();
  });
  const double a = kA / 32768.0 * M_SQRT1_2;
  // The curve is taken at each frame's end and the voice's gain moves to it across the frame:
  // with a straight curve, sample n of the clip has the gain n / 48 000 (from the second frame,
  // the first starting at the first value taken). Full level once the second has passed.
  long wrong = 0;
  for (size_t n = kFrame; n < 46 * kFrame; ++n)
    if (std::fabs(out[n] - a * (double)n / kRate) > 2.0 / 32768) ++wrong;
  EXPECT_EQ(0, wrong);
  for (size_t n = kRate + kFrame; n < 60 * kFrame; ++n)
    if (std::fabs(out[n] - a) > 2.0 / 32768) ++wrong;
  EXPECT_EQ(0, wrong);
}

// Stop, pause and resume actions on the segment reach its playing context and so its clips.
TEST_F(SegmentTracksHeard, TransportActionsOnTheSegmentReachItsClips) {
  Layout l;
  l.clips = {ClipAt(kLevelA, 0, kLevelLength)};
  Load(l);
  VxPlayingID id = 0;
  auto act = [&](VxUInt32 in_eType) {
    CVxMusicSegment* pSeg = Segment();
    ActionParams a;
    a.eType = in_eType;
    a.playingID = id;
    a.bIsMasterResume = true;
    a.transParams = TransParams(0, VxCurveInterpolation_Linear);
    pSeg->ExecuteAction(a);
    pSeg->Release();
  };
  const std::vector<double> out = Render(40, [&](VxUInt32 f) {
    if (f == 0) id = PlaySegment();
    if (f == 10) act(1);  // pause
    if (f == 20) act(2);  // resume
    if (f == 30) act(0);  // stop
  });
  const double a = kA / 32768.0 * M_SQRT1_2;
  auto level = [&](VxUInt32 f) { return out[f * kFrame + kFrame / 2]; };
  // A frame for each change to settle.
  for (VxUInt32 f : {2u, 9u, 22u, 29u}) EXPECT_NEAR(a, level(f), 2.0 / 32768) << f;
  for (VxUInt32 f : {12u, 19u, 32u, 39u}) EXPECT_EQ(0.0, level(f)) << f;
  EXPECT_EQ(0u, CVxMusicRenderer::NumTopLevelContexts());
  EXPECT_EQ(1u, endedAt.size());
}

// A switch track: sub-track 0 plays on switch S1 (a level of 0.25), sub-track 1 on S2 (0.5).
// The switch changes in frame 49: with a bar rule the change is heard exactly at the next bar,
// 96 000, the old sub-track silent from there; changed back before that bar, nothing changes;
// a next-segment rule changes nothing in this segment. The monitor hears each change scheduled
// (811, with the milliseconds until it), superseded (812) and done (813).
TEST_F(SegmentTracksHeard, ASwitchTrackChangesItsSubTrackAtTheRulesSyncPoint) {
  constexpr std::uint32_t kGroup = 500, kS1 = 501, kS2 = 502;
  struct Notice {
    std::uint32_t reason, from, to;
    std::int32_t ms;
    bool operator==(const Notice& o) const { return reason == o.reason && from == o.from && to == o.to && ms == o.ms; }
  };
  // Frame 49 starts at 50 176: 45 824 samples (955 ms) before the bar; frame 60 at 61 440: 720 ms.
  const Notice started[] = {{811, 0, kS1, 0}, {813, 0, kS1, 0}};
  struct Case {
    std::uint32_t syncType;
    std::vector<std::pair<VxUInt32, std::uint32_t>> changes;  // frame, switch
    long changeAt;                                            // -1: none heard
    std::vector<Notice> notices;                              // after the start's
  } cases[] = {
      {2, {{49, kS2}}, 96000, {{811, kS1, kS2, 955}, {813, kS1, kS2, 0}}},
      {2, {{49, kS2}, {60, kS1}}, -1, {{811, kS1, kS2, 955}, {812, kS1, kS2, 0}, {811, kS2, kS1, 720}, {813, kS2, kS1, 0}}},
      {8, {{49, kS2}}, -1, {}},
  };
  VxMonitor* pMonitor = VxMonitor::Instance();
  ASSERT_NE(nullptr, pMonitor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes.size());
    Layout l;
    l.trackType = 3;
    l.subTracks = 2;
    l.switchInfo.group = kGroup;
    l.switchInfo.defaultSwitch = kS1;
    l.switchInfo.assoc = {kS1, kS2};
    l.switchInfo.syncType = c.syncType;
    l.clips = {ClipAt(kLevelA, 0, kLevelLength, 0, 0, 0), ClipAt(kLevelB, 0, kLevelLength, 0, 0, 1)};
    Load(l);
    auto setSwitch = [&](std::uint32_t in_switch) {
      CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(42);
      EXPECT_EQ(VX_Success, g_pGameSyncMgr->SetSwitch(kGroup, VxRTPCKey(pObj, 0), in_switch));
      if (pObj) pObj->Release();
    };
    RecordingSink sink;
    pMonitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMusic));
    const std::vector<double> out = Render(100, [&](VxUInt32 f) {
      if (f == 0) {
        setSwitch(kS1);  // the game object keeps the last case's switch
        PlaySegment();
      }
      for (const auto& ch : c.changes)
        if (f == ch.first) setSwitch(ch.second);
    });
    pMonitor->DispatchAll();
    pMonitor->Unregister(&sink);
    ASSERT_EQ(100u * kFrame, out.size());
    const double a = kA / 32768.0 * M_SQRT1_2, b = kB / 32768.0 * M_SQRT1_2;
    // Where the level is A and where it is B: every sample, so that neither an overlap (both,
    // 0.75) nor a gap (silence) at the change goes unseen.
    long firstB = -1, wrong = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const bool isA = std::fabs(out[i] - a) < 2.0 / 32768, isB = std::fabs(out[i] - b) < 2.0 / 32768;
      if (isB && firstB < 0) firstB = (long)i;
      const bool want = (c.changeAt < 0 || (long)i < c.changeAt) ? isA : isB;
      if (!want) ++wrong;
    }
    EXPECT_EQ(c.changeAt, firstB) << c.syncType;
    EXPECT_EQ(0, wrong) << c.syncType;
    std::vector<Notice> want(std::begin(started), std::end(started));
    want.insert(want.end(), c.notices.begin(), c.notices.end());
    std::vector<Notice> got;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataMusic)) {
      const VxUInt32 reason = ReadU32(item, 16);
      if (reason < 811 || reason > 813) continue;
      EXPECT_EQ(kTrack, ReadU32(item, 24));
      EXPECT_EQ(kGroup, ReadU32(item, 36));
      got.push_back({reason, ReadU32(item, 28), ReadU32(item, 32), (std::int32_t)ReadU32(item, 44)});
    }
    EXPECT_TRUE(want == got) << c.syncType << ": " << got.size() << " notices";
    StopAndUnload();
  }
}

// A playing sub-track starts its track's modulators itself, with the segment's game object: a
// track without a clip still has its game-object LFO running while the segment plays.
TEST_F(SegmentTracksHeard, ASubTrackStartsItsTracksModulators) {
  constexpr std::uint32_t kLfo = 990;
  Layout l;
  vxbank::RtpcCurveRecipe c;
  c.syncID = kLfo;
  c.syncType = 4;  // a modulator
  c.paramID = 0;   // volume
  c.curveID = 1;
  c.points = {{0.f, -6.f, 4}, {1.f, 0.f, 4}};
  l.trackCurves = {c};
  l.more = [&](vxbank::BankWriter& w) {
    vxbank::ModulatorRecipe lfo;
    lfo.id = kLfo;
    lfo.props = {vxbank::PropRecipe{0, 0, true, (std::int32_t)VxModulatorScope_GameObject}};
    w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(lfo));
  };
  Load(l);
  CVxModulator* pLfo = static_cast<CVxModulator*>(g_pIndex->GetModulators().AddRefIndexable(kLfo));
  ASSERT_NE(nullptr, pLfo);
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(42);
  ASSERT_NE(nullptr, pObj);
  bool bRunning = false;
  Render(4, [&](VxUInt32 f) {
    if (f == 0) PlaySegment();
    if (f == 3) bRunning = pLfo->FindCtx(VxRTPCKey(pObj)) != nullptr;
  });
  EXPECT_TRUE(bRunning);
  pObj->Release();
  pLfo->Release();
}

}  // namespace
}  // namespace vxtest
