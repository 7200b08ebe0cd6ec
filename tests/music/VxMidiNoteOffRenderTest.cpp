// A MIDI note-off heard: a looping 1 kHz tone whose make-up gain follows an envelope (no attack,
// full sustain, no release time) plays from a posted note-on at sample 1000; its note-off,
// posted at sample 5000, releases the envelope at that very sample, so the tone is heard from
// 1000 up to 4999 and silent from 5000. The note-off also triggers the voice's note-off
// modulators. Rendered offline at 48 kHz in buffers of 1024 frames.
#include "lower/LoopingToneRenderTest.h"

#include <cmath>
#include <vector>

#include "modulators/VxModulator.h"
#include "music/MidiEnvelopeGate.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "music/VxMidiDeviceMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "vxbank/VxbModulatorWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kMaster = 7500, kBus = 7501, kMod = 7600, kSound = 7700, kMedia = 7710, kAction = 7720,
                        kEvent = 7730;
constexpr double kPi = 3.14159265358979323846;

vxbank::Bytes EnvelopeToneBank() {
  vxbank::BankWriter w(vxbank::IdOf("MidiEnvTone"));
  w.Record(vxbank::Hirc_EnvelopeModulator, vxbank::ModulatorRecord(GateEnvelope(kMod)));
  const vxbank::Bytes m = ToneMedia(1000.0, 0.5);
  w.Media(kMedia, m);
  vxbank::SourceRecord src;
  src.sourceID = kMedia;
  src.inMemorySize = (std::uint32_t)m.size();
  vxbank::NodeBaseRecipe node;
  node.outputBus = kBus;
  vxbank::PropRecipe loop;
  loop.id = 84;  // loop count: 0 for ever
  loop.isInt = true;
  node.props.push_back(loop);
  node.curves.push_back(GateCurve(kMod));
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  return w.Build();
}

VxMIDIPost Post(VxUInt8 in_type, VxUInt64 in_offset) {
  VxMIDIPost p;
  static_cast<VxMidiEventEx&>(p) = VxMidiEventEx::Make(in_type, 0, 60, in_type == 0x90 ? 100 : 0);
  p.uOffset = in_offset;
  return p;
}

class MidiNoteOffRender : private FrameSizeForEngines<1024>, public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    vxbank::BusRecipe b;
    b.id = kBus;
    b.parent = kMaster;
    Load(SystemInitBank(kMaster, {b}));
  }
};

TEST_F(MidiNoteOffRender, TheNoteOffReleasesTheEnvelopeAtItsOwnSample) {
  ASSERT_EQ(1024u, m_uFrame);
  Load(EnvelopeToneBank());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("noteoff.wav"));
  const VxMIDIPost posts[] = {Post(0x90, 1000), Post(0x80, 5000)};
  ASSERT_NE(0u, VX::SoundEngine::PostMIDIOnEvent(kEvent, 42, posts, 2));
  bool bNoteOffMods = false;
  for (int f = 0; f < 8; ++f) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    // The note-off is scheduled in buffer 4: it triggers the voice's note-off modulators there.
    if (f == 4) bNoteOffMods = g_pModulatorMgr->GetLastTriggerMode() == VxModulatorTriggerMode_NoteOff;
  }
  EXPECT_TRUE(bNoteOffMods);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<double> s = TakeLeftChannel("noteoff.wav");
  ASSERT_GE(s.size(), 8u * 1024u);
  size_t first = 0;
  while (first < s.size() && std::fabs(s[first]) < 1e-3) ++first;
  size_t last = s.size();
  while (last > 0 && std::fabs(s[last - 1]) < 1e-3) --last;
  EXPECT_NEAR(1000.0, (double)first, 1.0);  // the sine starts at 0: its first audible sample is next
  EXPECT_EQ(5000u, last) << "the last audible sample is 4999";
  // Between them the tone at one amplitude, fitted against a sine that starts at sample 1000.
  double num = 0, den = 0;
  for (size_t i = 1100; i < 4900; ++i) {
    const double t = std::sin(2.0 * kPi * 1000.0 * (double)(i - 1000) / 48000.0);
    num += s[i] * t;
    den += t * t;
  }
  const double A = num / den;
  EXPECT_GT(A, 0.1);
  double worst = 0;
  for (size_t i = 1000; i < 5000; ++i)
    worst = std::fmax(worst, std::fabs(s[i] - A * std::sin(2.0 * kPi * 1000.0 * (double)(i - 1000) / 48000.0)));
  EXPECT_LT(worst, 3.0 / 32768.0);
}

}  // namespace
}  // namespace vxtest
