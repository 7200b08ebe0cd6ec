// A sound designer's volume action, end to end: a bank written by vxbank holds a looping 1 kHz
// sound, an event that plays it, an event whose action lowers its volume on the game object by
// 6 dB over 200 ms (linear fade), and one whose action resets it over 200 ms. The engine renders
// offline; the level of the captured tone, measured buffer by buffer, follows the fade (in linear
// gain) down to -6 dB and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MemoryCapture.h"
#include "hierarchy/VxPropBundle.h"
#include "output/VxCaptureMgr.h"
#include "lower/VxLEngine.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr double kPi = 3.14159265358979323846;

class ValueActionEndToEnd : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kBank = 7, kPlay = 1, kDuck = 2, kRestore = 3;
  static constexpr std::int32_t kFadeMs = 200;

  void SetUp() override {
    g_file.clear();
    VxCaptureMgr::Instance()->SetWriter(&g_factory);
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(
                              (VxReal32)((double)m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObj));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void TearDown() override {
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::RenderAudio();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }

  void LoadBank() {
    vxbank::BankWriter w(kBank);
    // One second of 1 kHz: whole periods, so the loop joins without a step.
    std::vector<std::int16_t> s(48000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = 48000;
    m.data = vxbank::PcmSamples(s);
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    w.Media(kMedia, media);
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    vxbank::NodeBaseRecipe node;
    vxbank::PropRecipe loop;
    loop.id = VxPropID_Loop;
    loop.isInt = true;
    loop.intValue = 0;  // for ever
    node.props.push_back(loop);
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(10, 0x0403, kSound));
    // Set volume on the event's game object: offset -6 dB, 200 ms, linear.
    vxbank::ActionParamsRecipe duck;
    duck.curve = 4;
    duck.meaning = vxbank::ValueMeaning_Offset;
    duck.base = -6.0f;
    w.Record(vxbank::Hirc_Action, ValueAction(11, 0x0A03, duck));
    w.Record(vxbank::Hirc_Action, ValueAction(12, 0x0B03, vxbank::ActionParamsRecipe()));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kPlay, {10}));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kDuck, {11}));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kRestore, {12}));
    const vxbank::Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
  static vxbank::Bytes ValueAction(std::uint32_t in_id, std::uint16_t in_type, const vxbank::ActionParamsRecipe& in_p) {
    vxbank::ActionRecipe a;
    a.id = in_id;
    a.type = in_type;
    a.target = kSound;
    a.props = {vxbank::IntProp(vxbank::ActionProp_TransitionTime, kFadeMs)};
    a.useDefaultParams = false;
    a.params = vxbank::ActionParamsOf(in_type, in_p);
    return vxbank::ActionRecordOf(a);
  }

  // Renders one buffer and returns the 1 kHz tone's amplitude over its last 960 frames (20 whole
  // periods), both channels' powers summed, in dB.
  double RenderAndMeasure() {
    EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    const size_t kFrames = 960, uBytes = kFrames * 4;
    if (g_file.size() < 44 + uBytes) return -1000.0;
    const size_t at = g_file.size() - uBytes;
    double power = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
      double re = 0.0, im = 0.0;
      for (size_t k = 0; k < kFrames; ++k) {
        const std::int16_t x = (std::int16_t)U16(g_file, at + k * 4 + (size_t)ch * 2);
        const double ph = 2.0 * kPi * 1000.0 * (double)k / 48000.0;
        re += x * std::cos(ph);
        im += x * std::sin(ph);
      }
      const double amp = 2.0 * std::sqrt(re * re + im * im) / (double)kFrames;
      power += amp * amp;
    }
    return 10.0 * std::log10(power);
  }

  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  VxUInt32 m_uBankID = 0;
};

TEST_F(ValueActionEndToEnd, ASetVolumeActionFadesTheToneDown6dBAndTheResetBringsItBack) {
  LoadBank();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("value-action.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kPlay, kObj, 0, nullptr, nullptr));
  double fReference = 0.0;
  for (int i = 0; i < 4; ++i) fReference = RenderAndMeasure();
  ASSERT_GT(fReference, 60.0);  // the tone is heard (about 0.35 of full scale a side)

  const double fBuffer = 1000.0 * m_uFrame / 48000.0;  // ms
  // The level in dB of a linear-gain fade from gain g0 to g1 over the fade time, t ms after it
  // starts: the reference the measured buffers are held against.
  auto curve = [&](double g0, double g1, double t) {
    const double u = std::min(1.0, std::max(0.0, t / kFadeMs));
    return 20.0 * std::log10(g0 + (g1 - g0) * u);
  };
  const double gDown = std::pow(10.0, -6.0 / 20.0);
  struct Phase {
    VxUniqueID event;
    double g0, g1;
  };
  for (const Phase& ph : {Phase{kDuck, 1.0, gDown}, Phase{kRestore, gDown, 1.0}}) {
    SCOPED_TRACE(ph.event);
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(ph.event, kObj, 0, nullptr, nullptr));
    // Each buffer's level lies on the curve between the times of the measured window's two ends,
    // allowing one buffer for where in its buffer the fade starts: a level outside that band is
    // not on this fade.
    const int kBuffers = (int)std::ceil(kFadeMs / fBuffer) + 4;
    double fLast = 0.0;
    for (int i = 0; i < kBuffers; ++i) {
      fLast = RenderAndMeasure() - fReference;
      const double tEnd = (i + 1) * fBuffer, tStart = tEnd - 960.0 / 48.0;
      const double a = curve(ph.g0, ph.g1, tStart - fBuffer), b = curve(ph.g0, ph.g1, tEnd);
      EXPECT_GE(fLast, std::min(a, b) - 0.1) << "buffer " << i;
      EXPECT_LE(fLast, std::max(a, b) + 0.1) << "buffer " << i;
    }
    EXPECT_NEAR(20.0 * std::log10(ph.g1), fLast, 0.1);
  }
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
}

}  // namespace
}  // namespace vxtest
