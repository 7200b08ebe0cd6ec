// MIDI note states heard: voices attach to the note that played them, so a note-off breaks the
// loop of its own note's voice only, and the engine's stop command stops the voices of the play
// commands before it at its sample and marks them stopped. A looping 1 kHz tone of 4800 samples
// is the target; rendered offline at 48 kHz in buffers of 1024 frames.
#include "lower/LoopingToneRenderTest.h"

#include <cmath>
#include <vector>

#include "events/VxURenderer.h"
#include "music/VxMidiDeviceMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kMaster = 8500, kBus = 8501, kSound = 8700, kMedia = 8710, kAction = 8720, kEvent = 8730;
constexpr std::size_t kLoop = 4800;  // samples of one pass of the tone

// A looping tone; with in_bBreak its node breaks its loop on note-off; with in_bOnNoteOff it plays
// once, on note-off.
vxbank::Bytes LoopBank(bool in_bBreak, bool in_bOnNoteOff = false, float in_fDelaySeconds = 0.0f) {
  vxbank::BankWriter w(vxbank::IdOf(in_bBreak ? "MidiBreak" : (in_bOnNoteOff ? "MidiOnOff" : "MidiLoop")));
  const vxbank::Bytes m = ToneMedia(1000.0, (double)kLoop / 48000.0);
  w.Media(kMedia, m);
  vxbank::SourceRecord src;
  src.sourceID = kMedia;
  src.inMemorySize = (std::uint32_t)m.size();
  vxbank::NodeBaseRecipe node;
  node.outputBus = kBus;
  if (in_bBreak) node.flags = 4 | 32;  // overrides the MIDI behaviour: break the loop on note-off
  vxbank::PropRecipe loop;
  loop.id = 84;  // loop count: 0 for ever
  loop.isInt = true;
  if (in_bOnNoteOff) {
    loop.intValue = 1;                                       // once
    node.props.push_back(vxbank::PropRecipe{76, 0, true, 2});  // plays on note-off
  }
  node.props.push_back(loop);
  if (in_fDelaySeconds > 0.0f) node.props.push_back(vxbank::PropRecipe{34, in_fDelaySeconds, false, 0});  // initial delay
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  return w.Build();
}

VxMIDIPost Note(bool in_bOn, VxUInt8 in_note, VxUInt64 in_offset) {
  VxMIDIPost p;
  static_cast<VxMidiEventEx&>(p) = VxMidiEventEx::Make(in_bOn ? 0x90 : 0x80, 0, in_note, in_bOn ? 100 : 0);
  p.uOffset = in_offset;
  return p;
}
VxMIDIPost Cmd(VxUInt16 in_cmd, VxUInt64 in_offset) {
  VxMIDIPost p;
  static_cast<VxMidiEventEx&>(p) = VxMidiEventEx::MakeCmd(in_cmd);
  p.uOffset = in_offset;
  return p;
}

size_t NumPlaying() {
  size_t n = 0;
  CVxURenderer::ForEachPBI([](CVxPBI*, void* in_p) { ++*static_cast<size_t*>(in_p); }, &n);
  return n;
}

double Rms(const std::vector<double>& in_s, size_t in_from, size_t in_to) {
  double sum = 0;
  for (size_t i = in_from; i < in_to; ++i) sum += in_s[i] * in_s[i];
  return std::sqrt(sum / (double)(in_to - in_from));
}

class MidiNoteStateRender : private FrameSizeForEngines<1024>, public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    vxbank::BusRecipe b;
    b.id = kBus;
    b.parent = kMaster;
    Load(SystemInitBank(kMaster, {b}));
  }
  std::vector<double> Render(const std::vector<VxMIDIPost>& in_posts, int in_frames, std::vector<size_t>* out_pPlaying) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("notes.wav"));
    EXPECT_NE(0u, VX::SoundEngine::PostMIDIOnEvent(kEvent, 42, in_posts.data(), (VxUInt16)in_posts.size()));
    for (int f = 0; f < in_frames; ++f) {
      EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      if (out_pPlaying) out_pPlaying->push_back(NumPlaying());
    }
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    return TakeLeftChannel("notes.wav");
  }
};

TEST_F(MidiNoteStateRender, ANoteOffBreaksTheLoopOfItsOwnNoteOnly) {
  ASSERT_EQ(1024u, m_uFrame);
  Load(LoopBank(true));
  std::vector<size_t> playing;
  const std::vector<double> s = Render({Note(true, 60, 0), Note(true, 62, 0), Note(false, 60, 2400)}, 16, &playing);
  ASSERT_GE(s.size(), 3 * kLoop);
  // Two voices in phase up to the end of the first pass; one from there on.
  const double both = Rms(s, 500, kLoop - 10), one = Rms(s, kLoop + 10, 2 * kLoop - 10);
  ASSERT_GT(one, 0.05);
  EXPECT_NEAR(2.0, both / one, 0.01);
  EXPECT_NEAR(one, Rms(s, 2 * kLoop + 10, 3 * kLoop - 10), one * 0.01);
  EXPECT_EQ(2u, playing.at(3));
  EXPECT_EQ(1u, playing.back());
}

TEST_F(MidiNoteStateRender, WithoutBreakingTheNoteOffLeavesTheLoopSounding) {
  Load(LoopBank(false));
  std::vector<size_t> playing;
  Render({Note(true, 60, 0), Note(false, 60, 2400)}, 12, &playing);
  EXPECT_EQ(1u, playing.back());
}

TEST_F(MidiNoteStateRender, ASoundThatPlaysOnNoteOffStartsAtTheNoteOffsSample) {
  Load(LoopBank(false, true));
  std::vector<size_t> playing;
  const std::vector<double> s = Render({Note(true, 60, 1000), Note(false, 60, 3000)}, 10, &playing);
  EXPECT_EQ(0u, playing.at(1));  // nothing at the note-on
  size_t first = 0;
  while (first < s.size() && std::fabs(s[first]) < 1e-3) ++first;
  size_t last = s.size();
  while (last > 0 && std::fabs(s[last - 1]) < 1e-3) --last;
  EXPECT_NEAR(3000.0, (double)first, 1.0);  // the sine starts at 0: its first audible sample is next
  EXPECT_NEAR(3000.0 + kLoop, (double)last, 2.0);
  EXPECT_EQ(0u, playing.back());
}

TEST_F(MidiNoteStateRender, AStopCommandStopsThePlayCommandsVoicesAtItsSample) {
  Load(LoopBank(false));
  std::vector<size_t> playing;
  // Two play commands, a stop at 3000, then a later stop that finds them stopped already.
  const std::vector<double> s = Render({Cmd(VxMidiEventEx::Cmd_Play, 0), Cmd(VxMidiEventEx::Cmd_Play, 1000),
                                        Cmd(VxMidiEventEx::Cmd_Stop, 3000), Cmd(VxMidiEventEx::Cmd_Stop, 6000)},
                                       10, &playing);
  EXPECT_EQ(2u, playing.at(1));
  EXPECT_EQ(0u, playing.back());
  size_t last = s.size();
  while (last > 0 && std::fabs(s[last - 1]) < 1e-3) --last;
  EXPECT_NEAR(3000.0, (double)last, 64.0) << "stopped at the command's sample, with the shortest fade";
  EXPECT_EQ(0u, CVxMidiDeviceMgr::Get()->NumContexts());
}

// A sound with an initial delay waits as a play-and-continue action that belongs to its note: a
// note-off that breaks the loop during the wait breaks the waiting play too, so nothing is ever
// heard; a note-off after the delay leaves the play alone (the tone from the delay's 12 000 on).
TEST_F(MidiNoteStateRender, ANoteOffBreaksThePlayWaitingForItsInitialDelay) {
  struct Case {
    VxUInt64 noteOff;
    long firstHeard;  // -1: never
  } cases[] = {{2400, -1}, {20000, 12000}};
  Load(LoopBank(true, false, 0.25f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noteOff);
    const std::vector<double> s = Render({Note(true, 60, 0), Note(false, 60, c.noteOff)}, 20, nullptr);
    long first = -1;
    for (size_t i = 0; i < s.size() && first < 0; ++i)
      if (std::fabs(s[i]) > 1e-3) first = (long)i;
    // The sine starts at 0: its first audible sample is the next.
    if (c.firstHeard < 0)
      EXPECT_EQ(-1, first);
    else
      EXPECT_NEAR((double)c.firstHeard, (double)first, 1.0);
    for (int f = 0; f < 30; ++f) VX::SoundEngine::RenderAudio();  // a broken loop plays out
    EXPECT_EQ(0u, CVxMidiDeviceMgr::Get()->NumContexts()) << "the note ends once its play has gone";
    EXPECT_EQ(0u, NumPlaying());
  }
}

}  // namespace
}  // namespace vxtest
