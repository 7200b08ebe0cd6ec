// MIDI clips of a music track heard: a segment whose track plays MIDI media, its notes playing a
// target sound, in a running sound engine that renders offline (48 kHz, 1024-sample buffers), the
// main device's capture read back. The target is a looping constant level whose make-up gain
// follows an envelope (no attack, full sustain, no release time): it sounds from its note-on's
// sample up to the sample before its note-off. Expected samples are worked out here from the
// media's ticks (480 a quarter note at the segment's 120 BPM: one tick is 50 samples), never asked
// of the engine.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "events/VxURenderer.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxParamTarget.h"
#include "hierarchy/VxActivityChunk.h"
#include "music/MidiEnvelopeGate.h"
#include "music/MusicRenderTest.h"
#include "modulators/VxModulator.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMidiClipCtx.h"
#include "music/VxMusicSegment.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MonitorTestSupport.h"
#include "vxbank/VxbMidiWriter.h"
#include "vxbank/VxbModulatorWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUniqueID kSegment = 9960, kTrack = 9961;
enum : std::uint32_t { kMidi = 9970, kLevel = 9971, kClick = 9972, kSound = 9980, kEnv = 9981 };
constexpr double kTick = 50.0;  // samples a tick: 480 ticks a quarter note at 120 BPM

vxbank::Bytes MidiMedia(const std::vector<vxbank::MidiTrackEvent>& in_events, float in_tempo = 120.0f) {
  return vxbank::WriteMidiVxm(0x5151, vxbank::MidiEventStream(480, in_tempo, vxbank::MidiTrackBody(in_events, false)));
}

// A note of the media: on and off at absolute ticks.
struct Note {
  std::uint32_t onTick, offTick;
  std::uint8_t key = 60;
};
// The media's events of the notes (in order of their ticks) and of extra events at ticks.
vxbank::Bytes NotesMedia(const std::vector<Note>& in_notes, float in_tempo = 120.0f,
                         std::vector<std::pair<std::uint32_t, vxbank::MidiTrackEvent>> in_more = {}) {
  std::vector<std::pair<std::uint32_t, vxbank::MidiTrackEvent>> all = std::move(in_more);
  for (const Note& n : in_notes) {
    all.push_back({n.onTick, vxbank::MidiNote(0, true, 0, n.key, 100)});
    all.push_back({n.offTick, vxbank::MidiNote(0, false, 0, n.key, 0)});
  }
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<vxbank::MidiTrackEvent> events;
  std::uint32_t at = 0;
  for (auto& e : all) {
    e.second.delta = e.first - at;
    at = e.first;
    events.push_back(e.second);
  }
  events.push_back(vxbank::MidiEndOfTrack(0));
  return MidiMedia(events, in_tempo);
}

// A clip of the source at clip time in_atSamples; the end trim moves the clip's end (negative:
// earlier than the source's end).
vxbank::ClipRecipe MidiClip(double in_atSamples, double in_srcSamples, double in_trimSamples = 0,
                          double in_endTrimSamples = 0, std::uint32_t in_source = kMidi) {
  vxbank::ClipRecipe c;
  c.sourceID = in_source;
  c.playAtMs = Ms(in_atSamples - in_trimSamples);
  c.beginTrimMs = Ms(in_trimSamples);
  c.endTrimMs = Ms(in_endTrimSamples);
  c.srcDurationMs = Ms(in_srcSamples);
  return c;
}

// The intervals [first, end) in which the output is not silent.
std::vector<std::pair<long, long>> Heard(const std::vector<double>& in_s) {
  std::vector<std::pair<long, long>> v;
  for (size_t i = 0; i < in_s.size(); ++i) {
    const bool bOn = std::fabs(in_s[i]) > 1e-4;
    if (bOn && (v.empty() || v.back().second != (long)i)) v.push_back({(long)i, (long)i + 1});
    else if (bOn) v.back().second = (long)i + 1;
  }
  return v;
}

class MidiClipHeard : public MusicRenderTest {
 protected:
  MidiClipHeard() : MusicRenderTest(43) {}

  struct Layout {
    std::vector<vxbank::ClipRecipe> clips;
    bool bMediaApart = false;  // the MIDI media in a bank of its own (LoadMediaBank)
    bool bWithClick = false;   // a click media (first sample the onset) for audio clips
    std::vector<vxbank::RtpcCurveRecipe> segmentCurves;
  };

  // The target sound, the track (its MIDI target the sound) and a 4-bar 120 BPM segment; the MIDI
  // media in the same bank unless the layout keeps it apart.
  void Load(const vxbank::Bytes& in_midi, const Layout& in_layout) {
    m_midi = in_midi;
    vxbank::BankWriter w(vxbank::IdOf("MidiClipHeard"));
    w.Record(vxbank::Hirc_EnvelopeModulator, vxbank::ModulatorRecord(GateEnvelope(kEnv)));
    vxbank::VxmPcm level;
    level.channels = 1;
    level.sampleRate = kRate;
    level.data = vxbank::PcmSamples(std::vector<std::int16_t>(4800, 8192));
    const vxbank::Bytes levelMedia = vxbank::WritePcmVxm(level);
    w.Media(kLevel, levelMedia);
    vxbank::SourceRecord src;
    src.sourceID = kLevel;
    src.inMemorySize = (std::uint32_t)levelMedia.size();
    vxbank::NodeBaseRecipe node;
    node.props.push_back(vxbank::PropRecipe{84, 0, true, 0});  // loops for ever
    node.curves.push_back(GateCurve(kEnv));
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));

    vxbank::TrackRecipe t;
    t.id = kTrack;
    t.midiFlags = 4;  // bit 2: the track names the MIDI target itself
    t.node.parent = kSegment;
    t.node.props.push_back(vxbank::PropRecipe{83, 0, true, (std::int32_t)kSound});
    vxbank::SourceRecord midi;
    midi.pluginID = 0x00100001;
    midi.sourceID = kMidi;
    midi.inMemorySize = (std::uint32_t)m_midi.size();
    t.sources.push_back(midi);
    if (!in_layout.bMediaApart) w.Media(kMidi, m_midi);
    if (in_layout.bWithClick) {
      const vxbank::Bytes click = vxbank::ClickMedia(kRate, 4800);
      w.Media(kClick, click);
      vxbank::SourceRecord s;
      s.sourceID = kClick;
      s.inMemorySize = (std::uint32_t)click.size();
      t.sources.push_back(s);
    }
    t.clips = in_layout.clips;
    w.Record(vxbank::Hirc_MusicTrack, vxbank::MusicTrackRecord(t));
    vxbank::SegmentRecipe seg = vxbank::SegmentOf(kSegment, {kTrack}, 4, 120.0f);
    seg.node.node.curves = in_layout.segmentCurves;
    w.Record(vxbank::Hirc_MusicSegment, vxbank::MusicSegmentRecord(seg));
    m_bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }
  // A bank holding the MIDI media only.
  VxBankID LoadMediaBank(const char* in_name) {
    vxbank::BankWriter w(vxbank::IdOf(in_name));
    w.Media(kMidi, m_midi);
    m_mediaBanks.push_back(w.Build());
    VxBankID id = 0;
    EXPECT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_mediaBanks.back().data(),
                                                               (VxUInt32)m_mediaBanks.back().size(), id));
    return id;
  }

  CVxMusicSegment* Segment() {
    return static_cast<CVxMusicSegment*>(
        static_cast<CVxIndexItem<CVxParameterNodeBase>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(kSegment));
  }
  VxPlayingID PlaySegment() { return PlayNode(Segment()); }
  CVxParameterNodeBase* Node(VxUniqueID in_id) {
    return CVxParameterNodeBase::GetNodePtrAndAddRef(in_id, CVxParameterNodeBase::NodeType_Audio);
  }
  void SetSpeed(VxReal32 in_f) {
    CVxMusicSegment* p = Segment();
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(VX_Success, p->Props().SetVxProp(VxPropID_PlaybackSpeed, in_f));
    p->Release();
  }

  // The MIDI events the game's callback received (type with channel, first two data bytes).
  void OnCallbackInfo(VxUInt32 in_eType, void* in_pInfo) override {
    if (in_eType == VX_MIDI_EVENT) {
      const VxMidiEventCallbackInfo* p = static_cast<const VxMidiEventCallbackInfo*>(in_pInfo);
      midiHeard.push_back({p->midiEvent[0], p->midiEvent[1], p->midiEvent[4], p->midiEvent[5]});
    }
    MusicRenderTest::OnCallbackInfo(in_eType, in_pInfo);
  }

  std::vector<std::array<VxUInt8, 4>> midiHeard;  // written by the engine's callbacks
  vxbank::Bytes m_midi;
  std::vector<vxbank::Bytes> m_mediaBanks;
};

using Intervals = std::vector<std::pair<long, long>>;

TEST_F(MidiClipHeard, NotesSoundFromTheirNoteOnsToTheirNoteOffs) {
  constexpr double kBar = 96000;
  struct Case {
    const char* what;
    std::vector<Note> notes;
    float mediaTempo;
    VxReal32 speed;
    vxbank::ClipRecipe clip;
    Intervals heard;
  } cases[] = {
      // Tick 480 is 24 000 samples in; its note-off at tick 960 ends it at 48 000.
      {"clip at 0", {{480, 960}}, 120.0f, 1.0f, MidiClip(0, kBar), {{24000, 48000}}},
      // Two notes, the second after the first has ended; the clip starts 30 000 in (frame 29,
      // offset 304): every note moves by as much.
      {"clip at 30 000", {{480, 960}, {1200, 1300}}, 120.0f, 1.0f, MidiClip(30000, kBar),
       {{54000, 78000}, {90000, 95000}}},
      // The segment's tempo holds, not the media's (60 BPM would put tick 480 at 48 000).
      {"the segment's tempo", {{480, 960}}, 60.0f, 1.0f, MidiClip(0, kBar), {{24000, 48000}}},
      // Music time twice as fast: every sample offset halves.
      {"speed 2", {{480, 960}}, 120.0f, 2.0f, MidiClip(0, kBar), {{12000, 24000}}},
      // Half as fast: music offsets double.
      {"speed 0.5", {{100, 200}}, 120.0f, 0.5f, MidiClip(0, kBar), {{10000, 20000}}},
      // Trimmed 18 000 into the media: the note at tick 240 (12 000) is never heard, the one at
      // tick 480 sounds at its own clip time.
      {"begin trim", {{240, 300}, {480, 960}}, 120.0f, 1.0f, MidiClip(18000, kBar, 18000), {{24000, 48000}}},
      // The clip ends at 36 000 (its end trimmed back): the note begun before its end still
      // gets its note-off from the media at 48 000; the note-on at tick 1000 (50 000) comes
      // after the end and is dropped.
      {"the clip's end", {{480, 960}, {1000, 1100, 62}}, 120.0f, 1.0f, MidiClip(0, kBar, 0, -(kBar - 36000)),
       {{24000, 48000}}},
      // A clip at 1 500 waits its start: nothing in frame 0, its note at tick 0 from offset 476 of
      // frame 1.
      {"start delay 1 500", {{0, 480}}, 120.0f, 1.0f, MidiClip(1500, kBar), {{1500, 25500}}},
      // The clip ends 300 into frame 29 (29 996): the note-on at offset 254 (tick 599) plays and
      // its note-off at offset 604 (tick 606) still comes; the note-on at offset 304 (tick 600)
      // and the one of the next frame (tick 700) are dropped.
      {"a stop inside a frame", {{599, 606}, {600, 650, 62}, {700, 800, 64}}, 120.0f, 1.0f,
       MidiClip(0, kBar, 0, -(kBar - (29 * 1024 + 300))), {{29950, 30300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l;
    l.clips = {c.clip};
    Load(NotesMedia(c.notes, c.mediaTempo), l);
    SetSpeed(c.speed);
    const std::vector<double> out = Render(110, [&](VxUInt32 f) {
      if (f == 0) PlaySegment();
    });
    EXPECT_EQ(c.heard, Heard(out));
    StopAndUnload();
  }
}

// A seek lands in the clip: its events are read from there. An audio click clip at the seek's
// position tells where the segment restarted: the note 12 000 after that position is heard 12 000
// after the click, for its whole length.
TEST_F(MidiClipHeard, ASeekIntoTheClipReadsTheMediaFromThere) {
  constexpr double kBar = 96000;
  Layout l;
  l.bWithClick = true;
  vxbank::ClipRecipe click = MidiClip(48000, 4800, 0, 0, kClick);
  l.clips = {MidiClip(0, 4 * kBar), click};
  // Tick 480 (24 000) comes before the seek's 48 000 and is never heard; tick 1200 (60 000) is.
  Load(NotesMedia({{480, 560}, {1200, 1440}}), l);
  VxPlayingID id = 0;
  const std::vector<double> out = Render(40, [&](VxUInt32 f) {
    if (f == 0) id = PlaySegment();
    if (f == 2) {
      CVxMusicSegment* pSeg = Segment();
      SeekActionParams seek;
      seek.playingID = id;
      seek.iSeekTime = 1000;  // 48 000 samples
      pSeg->ExecuteAction(seek);
      pSeg->Release();
    }
  });
  const Intervals h = Heard(out);
  ASSERT_EQ(2u, h.size());
  // The click's first sample is its onset; it lasts its 4 800 samples at most.
  const long s = h[0].first;
  EXPECT_LE(h[0].second, s + 4800);
  EXPECT_LT(s, 8 * 1024) << "the seek took effect";
  EXPECT_EQ((Intervals::value_type{s + 12000, s + 24000}), h[1]);
}

// The clip reads its media where it lies: when that media goes while a note sounds, the clip
// stops at once (its notes end with it, nothing more of the media is read); when another bank
// still holds the same media, the clip moves to that copy and plays on unbroken.
TEST_F(MidiClipHeard, MediaUnloadedUnderAPlayingClipStopsItOrMovesItToAnotherCopy) {
  constexpr double kBar = 96000;
  constexpr VxUInt32 kUnloadBefore = 40;  // the unload reaches the engine in the 41st frame
  for (bool bOtherCopy : {false, true}) {
    SCOPED_TRACE(bOtherCopy ? "another copy" : "the only copy");
    Layout l;
    l.bMediaApart = true;
    l.clips = {MidiClip(0, 4 * kBar)};
    // Ticks 480..1920 (24 000..96 000) and 2400..2880 (120 000..144 000).
    Load(NotesMedia({{480, 1920}, {2400, 2880}}), l);
    const VxBankID media = LoadMediaBank("MidiClipMediaA");
    VxBankID other = 0;
    VxUInt32 uClipsAfter = 99;
    m_each = [&](VxUInt32 f) {
      if (f == 0) PlaySegment();
    };
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("unload.wav"));
    for (m_uFrameIndex = 0; m_uFrameIndex < 160; ++m_uFrameIndex) {
      // The other copy comes once the clip reads the first.
      if (m_uFrameIndex == 10 && bOtherCopy) other = LoadMediaBank("MidiClipMediaB");
      if (m_uFrameIndex == kUnloadBefore) {
        ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(media, nullptr));
      }
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      if (m_uFrameIndex == kUnloadBefore + 2) {
        uClipsAfter = CVxMusicRenderer::NumMidiClips();
      }
    }
    m_each = nullptr;
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["unload.wav"])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    const Intervals h = Heard(out);
    if (bOtherCopy) {
      EXPECT_EQ((Intervals{{24000, 96000}, {120000, 144000}}), h);
      EXPECT_EQ(1u, uClipsAfter);
    } else {
      // Silent from the frame that took the unload (40 or 41) on; the second note never comes.
      ASSERT_EQ(1u, h.size());
      EXPECT_EQ(24000, h[0].first);
      EXPECT_GE(h[0].second, (long)(kUnloadBefore * 1024));
      EXPECT_LE(h[0].second, (long)((kUnloadBefore + 2) * 1024));
      EXPECT_EQ(0u, uClipsAfter);
    }
    if (other) VX::SoundEngine::UnloadBank(other, nullptr);
    StopAndUnload();
  }
}

// A second clip on the same target ends the notes the first one left hanging, at the second
// clip's first event; the second clip's own notes play as written.
TEST_F(MidiClipHeard, ASecondClipOnTheTargetEndsTheFirstClipsHangingNotes) {
  constexpr double kBar = 96000;
  Layout l;
  // Both clips play the media from its start: a controller at tick 0, a note from tick 480
  // (24 000) to tick 2200 (110 000). The first clip ends at 48 000 with its note hanging; the
  // second starts at 96 000, 14 000 before the first clip's note-off would come.
  l.clips = {MidiClip(0, 4 * kBar, 0, -(4 * kBar - 48000)), MidiClip(96000, 4 * kBar, 0, -3 * kBar)};
  Load(NotesMedia({{480, 2200}}, 120.0f, {{0, vxbank::MidiCc(0, 0, 7, 100)}}), l);
  const std::vector<double> out = Render(220, [&](VxUInt32 f) {
    if (f == 0) PlaySegment();
  });
  // The first note ends at the second clip's first event (96 000); the second clip's note sounds
  // from 96 000 + 24 000 up to its note-off at 96 000 + 110 000, which comes after the second
  // clip's own end (192 000) and is delivered all the same.
  EXPECT_EQ((Intervals{{24000, 96000}, {120000, 206000}}), Heard(out));
}

// A clip whose media is missing, or whose media the parser refuses (0 ticks a quarter note, a
// tempo out of range), makes no clip context: error 36 names the media, nothing is heard.
TEST_F(MidiClipHeard, MissingOrInvalidMediaMakesNoClipAndIsReported) {
  struct Case {
    const char* what;
    vxbank::Bytes media;
    bool bLoaded;
  } cases[] = {
      {"missing", NotesMedia({{480, 960}}), false},
      {"0 ticks a quarter", vxbank::WriteMidiVxm(1, vxbank::MidiEventStream(0, 120.0f, {0x00, 0x90, 60, 100})), true},
      {"tempo 10 000", vxbank::WriteMidiVxm(1, vxbank::MidiEventStream(480, 10000.0f, {0x00, 0x90, 60, 100})), true},
      {"no readable event", vxbank::WriteMidiVxm(1, vxbank::MidiEventStream(480, 120.0f, {0xFF, 0xFF, 0xFF, 0xFF})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l;
    l.bMediaApart = !c.bLoaded;
    l.clips = {MidiClip(0, 96000)};
    Load(c.media, l);
    LocalOutputCapture outputs;
    VxPlayingID id = 0;
    VxUInt32 uClips = 99;
    const std::vector<double> out = Render(60, [&](VxUInt32 f) {
      if (f == 0) id = PlaySegment();
      if (f == 2) uClips = CVxMusicRenderer::NumMidiClips();
    });
    VxMonitor::Instance()->DispatchAll();
    EXPECT_EQ(0u, uClips);
    EXPECT_TRUE(Heard(out).empty());
    std::vector<LocalOutput> notLoaded;
    for (const LocalOutput& o : outputs.Outputs())
      if (o.eCode == VX::Monitor::ErrorCode_MediaNotLoaded) notLoaded.push_back(o);
    ASSERT_EQ(1u, notLoaded.size());
    EXPECT_EQ(id, notLoaded[0].playingID);
    EXPECT_EQ(43u, notLoaded[0].gameObjID);
    EXPECT_NE(std::string::npos, notLoaded[0].message.find(std::to_string(kMidi))) << notLoaded[0].message;
    StopAndUnload();
  }
}

// A clip that starts in the middle of its media first receives the last value of each controller
// the media set before its start, then its own events; the game's MIDI callback hears them in
// that order.
TEST_F(MidiClipHeard, AClipStartedMidMediaReceivesTheLastValueOfEachController) {
  Layout l;
  // Trimmed 20 000 (tick 400) in: the controllers before it are chased, not heard as events.
  l.clips = {MidiClip(20000, 96000, 20000)};
  Load(NotesMedia({{480, 560}}, 120.0f,
                  {{0, vxbank::MidiCc(0, 2, 7, 10)},
                   {100, vxbank::MidiCc(0, 2, 7, 90)},
                   {150, vxbank::MidiCc(0, 3, 10, 64)}}),
       l);
  Render(60, [&](VxUInt32 f) {
    if (f == 0) PlayNode(Segment(), VX_END_OF_EVENT | VX_MIDI_EVENT);
  });
  const std::vector<std::array<VxUInt8, 4>> want = {
      {0xB0, 2, 7, 90}, {0xB0, 3, 10, 64}, {0x90, 0, 60, 100}, {0x80, 0, 60, 0}};
  EXPECT_EQ(want, midiHeard);
}

// Muting the track (as a mute action does) ends the clip's sounding note at once and drops
// every event while the mute lasts; unmuted, the clip's later notes play again.
TEST_F(MidiClipHeard, AMutedClipEndsItsNotesAndDeliversNothingUntilUnmuted) {
  Layout l;
  l.clips = {MidiClip(0, 4 * 96000)};
  // 24 000..72 000, 84 000..90 000 (inside the mute), 120 000..130 000 (after it).
  Load(NotesMedia({{480, 1440}, {1680, 1800}, {2400, 2600}}), l);
  CVxParameterNodeBase* pTrack = CVxParameterNodeBase::GetNodePtrAndAddRef(kTrack, CVxParameterNodeBase::NodeType_Audio);
  ASSERT_NE(nullptr, pTrack);
  const VxMutedMapItem item = VxMutedMapItem::Make(pTrack, true, false, 0);
  const std::vector<double> out = Render(140, [&](VxUInt32 f) {
    if (f == 0) PlaySegment();
    if (f == 30) pTrack->MuteNotification(0.f, item, false);   // from 30 720
    if (f == 100) pTrack->MuteNotification(1.f, item, false);  // from 102 400
  });
  pTrack->Release();
  EXPECT_EQ((Intervals{{24000, 30 * 1024}, {120000, 130000}}), Heard(out));
}

// A paused segment pauses its clip: the sounding note is held silent and the media's time stands
// still; resumed, the note sounds on and every later event comes exactly as much later as the
// pause lasted.
TEST_F(MidiClipHeard, APausedClipHoldsItsNotesAndItsTime) {
  Layout l;
  l.clips = {MidiClip(0, 4 * 96000)};
  // 24 000..48 000 and 60 000..66 000 of the media.
  Load(NotesMedia({{480, 960}, {1200, 1320}}), l);
  const std::vector<double> out = Render(120, [&](VxUInt32 f) {
    CVxMusicSegment* pSeg = f == 30 || f == 50 ? Segment() : nullptr;
    TransParams none(0, VxCurveInterpolation_Linear);
    if (f == 0) PlaySegment();
    if (f == 30) CVxMusicRenderer::Pause(pSeg, nullptr, none, 0);         // at 30 720
    if (f == 50) CVxMusicRenderer::Resume(pSeg, nullptr, none, 0, true);  // at 51 200
    if (pSeg) pSeg->Release();
  });
  // The voices' pause fades over the frame of the request (its shortest fade: zero on the frame's
  // last sample, 31 743) and the resume fades in from 51 200; the music's time stands still from
  // the frame after the request, so every later event comes 51 200 - 31 744 samples later.
  const long kSilentFrom = 31 * 1024 - 1, kPause = 51200 - 31 * 1024;
  EXPECT_GT(out[30720], out[31500]);
  EXPECT_GT(out[31500], out[31742]);
  EXPECT_EQ((Intervals{{24000, kSilentFrom}, {51200, 48000 + kPause}, {60000 + kPause, 66000 + kPause}}), Heard(out));
}

// A speed the game drives (a game parameter's curve on the segment's playback speed) reaches a
// segment that plays MIDI clips only: set in frame 10, the music runs twice as fast from that
// frame's start, for a value set on the game object as for a global one.
TEST_F(MidiClipHeard, AGameDrivenSpeedReachesASegmentOfMidiClipsOnly) {
  constexpr VxUInt32 kSpeedParam = 9990;
  constexpr long kFrom = 10 * 1024;
  // Music time kFrom at sample kFrom, then two samples of music a sample.
  auto at = [](double in_music) { return (long)(kFrom + (in_music - kFrom) / 2); };
  vxbank::RtpcCurveRecipe speed;
  speed.syncID = kSpeedParam;
  speed.syncType = 0;  // a game parameter
  speed.paramID = VxPropID_PlaybackSpeed;
  speed.curveID = 1;
  speed.points = {{0.f, 1.f, 4}, {1.f, 2.f, 4}};
  for (bool bOnObject : {true, false}) {
    SCOPED_TRACE(bOnObject ? "on the game object" : "global");
    Layout l;
    l.clips = {MidiClip(0, 4 * 96000)};
    l.segmentCurves = {speed};
    Load(NotesMedia({{480, 960}}), l);
    CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(m_obj);
    ASSERT_NE(nullptr, pObj);
    const std::vector<double> out = Render(60, [&](VxUInt32 f) {
      if (f == 0) PlaySegment();
      if (f == 10) {
        ASSERT_EQ(VX_Success, g_pGameSyncMgr->SetGameParameterValue(kSpeedParam, bOnObject ? VxRTPCKey(pObj) : VxRTPCKey(),
                                                                     1.f, nullptr, VxValueMeaning_Default, false));
      }
    });
    // The note of music time 24 000 to 48 000.
    EXPECT_EQ((Intervals{{at(24000), at(48000)}}), Heard(out));
    g_pGameSyncMgr->UnsetGameParameterValue(kSpeedParam, bOnObject ? VxRTPCKey(pObj) : VxRTPCKey(), nullptr);
    pObj->Release();
    StopAndUnload();
  }
}

// A clip starts muted when its track, or an ancestor of the track, is muted for its game object
// as it starts: its first note is never heard; unmuted in frame 60 (61 440), the note after that
// plays.
TEST_F(MidiClipHeard, AClipStartsMutedWhenItsTrackIsMuted) {
  for (VxUniqueID muted : {kTrack, kSegment}) {
    SCOPED_TRACE(muted == kTrack ? "the track" : "the segment");
    Layout l;
    l.clips = {MidiClip(0, 4 * 96000)};
    // 24 000..48 000 (muted), 80 000..85 000 (after the unmute).
    Load(NotesMedia({{480, 960}, {1600, 1700}}), l);
    CVxParameterNodeBase* pNode = Node(muted);
    ASSERT_NE(nullptr, pNode);
    CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(m_obj);
    pNode->Mute(pObj, VxCurveInterpolation_Linear, 0);
    const std::vector<double> out = Render(100, [&](VxUInt32 f) {
      if (f == 0) PlaySegment();
      if (f == 60) pNode->Unmute(pObj, VxCurveInterpolation_Linear, 0);
    });
    EXPECT_EQ((Intervals{{80000, 85000}}), Heard(out));
    pObj->Release();
    pNode->Release();
    StopAndUnload();
  }
}

// A mute action on the segment while it plays MIDI clips only (no voice of its own, so no play
// count) reaches the clips: the sounding note ends at once and the note inside the mute is never
// heard; unmuted, the later note plays. For the game object's mute as for a global one.
TEST_F(MidiClipHeard, AMuteOfTheSegmentReachesItsMidiClips) {
  for (bool bOnObject : {true, false}) {
    SCOPED_TRACE(bOnObject ? "on the game object" : "global");
    Layout l;
    l.clips = {MidiClip(0, 4 * 96000)};
    // 24 000..72 000, 84 000..90 000 (inside the mute), 120 000..130 000 (after it).
    Load(NotesMedia({{480, 1440}, {1680, 1800}, {2400, 2600}}), l);
    CVxParameterNodeBase* pSeg = Node(kSegment);
    ASSERT_NE(nullptr, pSeg);
    CVxRegisteredObj* pObj = bOnObject ? g_pRegistryMgr->GetObjAndAddref(m_obj) : nullptr;
    const std::vector<double> out = Render(140, [&](VxUInt32 f) {
      if (f == 0) PlaySegment();
      if (f == 30) pSeg->Mute(pObj, VxCurveInterpolation_Linear, 0);    // from 30 720
      if (f == 100) pSeg->Unmute(pObj, VxCurveInterpolation_Linear, 0);  // from 102 400
    });
    EXPECT_EQ((Intervals{{24000, 30 * 1024}, {120000, 130000}}), Heard(out));
    if (pObj) pObj->Release();
    pSeg->Release();
    StopAndUnload();
  }
}

// While a clip plays, its track is active: listed once among the upper renderer's active nodes
// (two clips of the track at once do not list it twice) and holding the clip as a parameter
// target for the playback speed. When the clips are gone the track leaves the list and holds no
// target.
TEST_F(MidiClipHeard, APlayingClipKeepsItsTrackActiveAndTargetsItsSpeed) {
  Layout l;
  // The clips overlap from 48 000 to 96 000.
  l.clips = {MidiClip(0, 96000), MidiClip(48000, 96000)};
  Load(NotesMedia({{480, 960}}), l);
  CVxParameterNodeBase* pTrack = Node(kTrack);
  ASSERT_NE(nullptr, pTrack);
  const VxUInt32 uEntriesBefore = CVxURenderer::NumActiveNodeEntries();
  struct Seen {
    VxUInt32 uClips = 0, uEntries = 0, uTargets = 0;
    bool bListed = false;
    VxParamBitArray targeted;
  };
  Seen one, two;
  auto look = [&](Seen& out) {
    out.uClips = CVxMusicRenderer::NumMidiClips();
    out.uEntries = CVxURenderer::NumActiveNodeEntries();
    out.bListed = pTrack->GetActivityChunk() && pTrack->GetActivityChunk()->InURendererList();
    for (CVxParamTarget* p = g_AllParamTargets.Get(pTrack); p; p = p->pNextInList) {
      ++out.uTargets;
      out.targeted = p->GetTargetedParamsSet();
    }
  };
  Render(200, [&](VxUInt32 f) {
    if (f == 0) PlaySegment();
    if (f == 20) look(one);  // 20 480: the first clip
    if (f == 60) look(two);  // 61 440: both
    if (f == 130) CVxMusicRenderer::StopAll();
  });
  EXPECT_EQ(1u, one.uClips);
  EXPECT_TRUE(one.bListed);
  EXPECT_EQ(1u, one.uTargets);
  EXPECT_TRUE(one.targeted == VxParamBitArray::Single(VxPropID_PlaybackSpeed));
  EXPECT_EQ(2u, two.uClips);
  EXPECT_TRUE(two.bListed);
  EXPECT_EQ(2u, two.uTargets);
  EXPECT_EQ(one.uEntries, two.uEntries) << "the track is listed once";
  EXPECT_GT(one.uEntries, uEntriesBefore);
  Seen after;
  look(after);
  EXPECT_EQ(0u, after.uClips);
  EXPECT_FALSE(after.bListed);
  EXPECT_EQ(0u, after.uTargets);
  pTrack->Release();
}

}  // namespace
}  // namespace vxtest
