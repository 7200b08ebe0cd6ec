// A sound straight under a bus, no container or actor-mixer above it, decides for itself what
// its own record says, heard end to end: its user send and its game-defined send to an aux bus
// that mixes into the same master (a full send doubles the tone: +6.02 dB), its loudness
// normalisation (the media's analysed gain of one half: -6.02 dB), and its bypass of all its
// effects (a gain of -6.02 dB in its slot 0, bypassed: 0 dB). Each sound plays its own tone,
// measured by its frequency in the capture against the plain sound's. Its HDR envelope, under an
// HDR bus: the level it reports to the bus's window is lowered by its media's analysed envelope
// when its record enables the envelope, which lets a quieter sound through louder.
#include "lower/LoopingToneRenderTest.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "soundengine/VxSoundEngineListeners.h"
#include "vxbank/VxbEffectBlocks.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6600, kBus = 6601, kAux = 6602, kHdrBus = 6603, kHalfGain = 6610;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
const double kHalfDB = 20.0 * std::log10(0.5);
// The HDR bus: a release short enough that the window is back at the threshold a few buffers
// after its loud voice stops.
constexpr double kHdrThreshold = -12.0, kHdrRatio = 4.0, kHdrRelease = 0.02;

// Each tone a multiple of 93.75 Hz: whole periods in a 512-sample buffer, so that one tone leaks
// nothing into another's measure.
enum Tone { Plain, UserSend, GameSend, Normalized, NotNormalized, Effect, Bypassed, kTones };
const double kHz[kTones] = {375.0, 562.5, 750.0, 937.5, 1125.0, 1312.5, 1500.0};
const char* const kNames[kTones] = {"plain", "user send", "game-defined send", "normalised", "not normalised",
                                    "effect", "effect bypassed"};
const double kExpectedDB[kTones] = {0.0, -kHalfDB, -kHalfDB, kHalfDB, 0.0, kHalfDB, 0.0};

vxbank::Bytes InitBank() {
  vxbank::BusRecipe bus;
  bus.id = kBus;
  bus.parent = kMaster;
  vxbank::BusRecipe aux;
  aux.id = kAux;
  aux.parent = kMaster;
  vxbank::BusRecipe hdr;
  hdr.id = kHdrBus;
  hdr.parent = kMaster;
  hdr.hdr = 1 | 2;  // an HDR bus, its release in dB
  hdr.props = {{VxPropID_HdrThreshold, (float)kHdrThreshold},
               {VxPropID_HdrRatio, (float)kHdrRatio},
               {VxPropID_HdrReleaseTime, (float)kHdrRelease},
               {VxPropID_HdrWindowTopMin, -100.0f}};
  return SystemInitBank(kMaster, {bus, hdr}, {aux});
}

vxbank::Bytes EffectsBank() {
  vxbank::BankWriter w(vxbank::IdOf("Effects"));
  vxbank::FxRecordRecipe fx;
  fx.id = kHalfGain;
  fx.pluginID = vxbank::BuiltInEffectPluginID("gain");
  fx.block = vxbank::BuiltInEffectBlock("gain", {{"fullbandGain", kHalfDB}});
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  return w.Build();
}

// The tone at half scale, 24 buffers of 1024 frames (whole periods of each tone), with an
// analysis chunk whose loudness gain is in_fLoudness.
vxbank::Bytes AnalysedTone(double in_hz, float in_fLoudness, std::uint16_t in_uEnvelopeDB = 0) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kRate;
  m.data = vxbank::PcmSamples(ToneSamples(24.0 * 1024 / kRate, 0.5, kRate, in_hz));
  m.hasAnalysis = true;
  m.loudnessGain = in_fLoudness;
  if (in_uEnvelopeDB) m.envelope.push_back({0, in_uEnvelopeDB});  // flat, that far below its peak
  return vxbank::WritePcmVxm(m);
}

// Sound 800 + t, looping for ever into kBus with no parent, played by event 950 + t.
vxbank::Bytes SoundsBank() {
  vxbank::BankWriter w(vxbank::IdOf("Sounds"));
  for (std::uint32_t t = 0; t < kTones; ++t) {
    const std::uint32_t media = 700 + t, sound = 800 + t, action = 900 + t;
    const vxbank::Bytes m = AnalysedTone(kHz[t], 0.5f);
    w.Media(media, m);
    vxbank::SourceRecord src;
    src.sourceID = media;
    src.inMemorySize = (std::uint32_t)m.size();
    vxbank::NodeBaseRecipe node = LoopingNode(kBus);
    // Seven tones and their sends, far from clipping.
    node.props.insert(node.props.begin(), vxbank::PropRecipe{VxPropID_Volume, -24.0f, false, 0});
    switch (t) {
      case UserSend:
        node.aux.flags = 4 | 8;  // the sound's own user sends, their IDs follow
        node.aux.userAux[0] = kAux;
        node.props.push_back({VxPropID_UserAuxSendVolume0, 0.0f});
        break;
      case GameSend:
        node.aux.flags = 2;  // game-defined sends
        break;
      case Normalized:
        node.adv.flags2 = 4;  // normalise loudness
        break;
      case Effect:
      case Bypassed:
        node.fx.entries.push_back({0, kHalfGain, false, true, false});
        node.fx.bypassAll = t == Bypassed;
        break;
      default:
        break;
    }
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(sound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(action, 0x0403, sound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(950 + t, {action}));
  }
  return w.Build();
}

// Under the HDR bus: a loud sound (-6 dB) whose media's envelope lies kEnvelopeDB below its peak,
// once per combination of its own "override HDR envelope" (flags 2, bit 0) and "enable envelope"
// (bit 3) flags, sound 820 + c played by event 970 + c; and a quiet sound (-30 dB) with no flags,
// sound 830, event 980.
struct HdrCase {
  const char* name;
  std::uint8_t flags2;
};
const HdrCase kHdrCases[] = {{"no flags", 0}, {"envelope", 8}, {"override alone", 1}, {"override and envelope", 1 | 8}};
constexpr std::uint16_t kEnvelopeDB = 6;
constexpr double kLoudDB = -6.0, kQuietDB = -30.0;
const double kLoudHz = 375.0, kQuietHz = 750.0;

vxbank::Bytes HdrSoundsBank() {
  vxbank::BankWriter w(vxbank::IdOf("HdrSounds"));
  auto Sound = [&](std::uint32_t in_sound, std::uint32_t in_event, double in_hz, double in_volumeDB, std::uint8_t in_flags2,
                   std::uint16_t in_envelope) {
    const vxbank::Bytes m = AnalysedTone(in_hz, 1.0f, in_envelope);
    w.Media(in_sound - 100, m);
    vxbank::SourceRecord src;
    src.sourceID = in_sound - 100;
    src.inMemorySize = (std::uint32_t)m.size();
    vxbank::NodeBaseRecipe node = LoopingNode(kHdrBus);
    node.props.insert(node.props.begin(), vxbank::PropRecipe{VxPropID_Volume, (float)in_volumeDB, false, 0});
    node.adv.flags2 = in_flags2;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_sound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_sound + 100, 0x0403, in_sound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_event, {in_sound + 100}));
  };
  for (std::uint32_t c = 0; c < std::size(kHdrCases); ++c)
    Sound(820 + c, 970 + c, kLoudHz, kLoudDB, kHdrCases[c].flags2, kEnvelopeDB);
  Sound(830, 980, kQuietHz, kQuietDB, 0, 0);
  return w.Build();
}

// The HDR bus's window top for one voice level alone: the threshold, or above it the excess
// compressed by the ratio.
double WindowTop(double in_voiceDB) {
  return in_voiceDB > kHdrThreshold ? kHdrThreshold + (1.0 - 1.0 / kHdrRatio) * (in_voiceDB - kHdrThreshold) : kHdrThreshold;
}

class SoundOwnSettingsRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    Load(InitBank());
    Load(EffectsBank());
    Load(SoundsBank());
    Load(HdrSoundsBank());
  }
};

}  // namespace

TEST_F(SoundOwnSettingsRender, ASoundUnderABusHearsItsOwnSendsNormalisationAndBypass) {
  // The game's send to the aux bus, full, on the object itself.
  VxAuxSendValue send = {kObj, kAux, 1.0f};
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetGameObjectAuxSendValues(kObj, &send, 1));
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("own.wav"));
  for (std::uint32_t t = 0; t < kTones; ++t) ASSERT_NE(0u, VX::SoundEngine::PostEvent(950 + t, kObj)) << t;
  for (int f = 0; f < 12; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<double> s = TakeLeftChannel("own.wav");
  ASSERT_GE(s.size(), 12u * m_uFrame);
  for (int f = 6; f < 12; ++f) {
    const double ref = LevelDB(s, f, kHz[Plain], kRate);
    ASSERT_GT(ref, -40.0) << f;
    for (int t = 1; t < kTones; ++t) {
      SCOPED_TRACE(::testing::Message() << kNames[t] << ", buffer " << f);
      // 0.05 dB: the engine's fast decibel-to-gain conversion (2e-3 relative, some 0.02 dB, at
      // the gain effect and at the send) and the 16-bit capture.
      EXPECT_NEAR(kExpectedDB[t], LevelDB(s, f, kHz[t], kRate) - ref, 0.05);
    }
  }
}

TEST_F(SoundOwnSettingsRender, ASoundUnderAnHdrBusReportsItsEnvelopeOnlyWhenItsOwnRecordEnablesIt) {
  for (std::uint32_t c = 0; c < std::size(kHdrCases); ++c) {
    SCOPED_TRACE(kHdrCases[c].name);
    const bool bEnvelope = (kHdrCases[c].flags2 & 8) != 0;
    // The bus's window: the loudest level reported, the loud sound's lowered by its envelope when
    // enabled. Each sound is then lifted by the distance from the top of that window or of its
    // own level's window, whichever is higher; the override changes nothing for a sound with no
    // parent, which always decides its own HDR settings.
    const double busTop = std::max(WindowTop(kLoudDB - (bEnvelope ? kEnvelopeDB : 0)), WindowTop(kQuietDB));
    const double loudHeard = kLoudDB - std::max(busTop, WindowTop(kLoudDB));
    const double quietHeard = kQuietDB - std::max(busTop, WindowTop(kQuietDB));
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("hdr.wav"));
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(970 + c, kObj));
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(980, kObj));
    constexpr int kFrames = 12;
    for (int f = 0; f < kFrames; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    const std::vector<double> s = TakeLeftChannel("hdr.wav");
    ASSERT_GE(s.size(), (size_t)kFrames * m_uFrame);
    for (int f = 6; f < kFrames; ++f) {
      SCOPED_TRACE(f);
      // 0.05 dB: the engine's fast decibel conversions of the reported level and of the window
      // gain, and the 16-bit capture.
      EXPECT_NEAR(loudHeard - quietHeard, LevelDB(s, f, kLoudHz, kRate) - LevelDB(s, f, kQuietHz, kRate), 0.05);
    }
    // The window released back to the threshold before the next case (20 ms: a third a buffer).
    VX::SoundEngine::StopAll();
    for (int f = 0; f < 16; ++f) VX::SoundEngine::RenderAudio();
  }
}

}  // namespace vxtest
