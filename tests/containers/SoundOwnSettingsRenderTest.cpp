// A sound straight under a bus, no container or actor-mixer above it, decides for itself what
// its own record says, heard end to end: its user send and its game-defined send to an aux bus
// that mixes into the same master (a full send doubles the tone: +6.02 dB), its loudness
// normalisation (the media's analysed gain of one half: -6.02 dB), and its bypass of all its
// effects (a gain of -6.02 dB in its slot 0, bypassed: 0 dB). Each sound plays its own tone,
// measured by its frequency in the capture against the plain sound's.
#include "lower/LoopingToneRenderTest.h"

#include <cmath>
#include <vector>

#include "soundengine/VxSoundEngineListeners.h"
#include "vxbank/VxbEffectBlocks.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6600, kBus = 6601, kAux = 6602, kHalfGain = 6610;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
const double kHalfDB = 20.0 * std::log10(0.5);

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
  return SystemInitBank(kMaster, {bus}, {aux});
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
vxbank::Bytes AnalysedTone(double in_hz, float in_fLoudness) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kRate;
  m.data = vxbank::PcmSamples(ToneSamples(24.0 * 1024 / kRate, 0.5, kRate, in_hz));
  m.hasAnalysis = true;
  m.loudnessGain = in_fLoudness;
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
    vxbank::NodeBaseRecipe node;
    node.outputBus = kBus;
    node.props.push_back({VxPropID_Volume, -24.0f});  // seven tones and their sends, far from clipping
    vxbank::PropRecipe loop;
    loop.id = 84;  // loop count: 0 for ever
    loop.isInt = true;
    node.props.push_back(loop);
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

class SoundOwnSettingsRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    Load(InitBank());
    Load(EffectsBank());
    Load(SoundsBank());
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

}  // namespace vxtest
