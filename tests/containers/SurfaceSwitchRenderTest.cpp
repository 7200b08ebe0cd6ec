// A sound designer's switch container, end to end: a bank written by the bank writer holds
// "Surface" (a switch group with grass, gravel and wood, wood the default), one tone a value,
// under a step container and under a continuous one whose children fade out and in. The events
// are posted through VX::SoundEngine::PostEvent, the switch set per game object through the API,
// the render captured offline from the main device, and what was heard found by its frequency
// (the test's own Goertzel filter) and level, never by asking the engine.
#include <gtest/gtest.h>

#include <cmath>

#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/StreamTestSupport.h"
#include "support/ToneBank.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbSwitchWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt32 kBuffer = 1024;  // the media's unit; the engine renders 512 or 1024 a buffer
// Exactly 4, 6 and 8 cycles in 512 samples: a buffer-long Goertzel block holds whole periods of
// each, so one tone leaks nothing into another's measure.
const std::vector<double> kHz = {375.0, 562.5, 750.0};
const char* const kValues[] = {"Grass", "Gravel", "Wood"};
enum { Grass = 0, Gravel = 1, Wood = 2 };
constexpr VxInt32 kFadeOutMs = 200;  // the continuous container's children, stopped by a change
constexpr VxInt32 kFadeInMs = 300;   // and started by one

// "Surface.bnk": the tones; "Steps", a step switch container of one-shot sounds (800..802), and
// "Ground", a continuous one of looping sounds (810..812); their play events.
vxbank::Bytes SurfaceBank() {
  vxbank::BankWriter w(vxbank::IdOf("Surface"));
  const std::uint32_t group = vxbank::IdOf("Surface");
  vxbank::SwitchCntrRecipe steps, ground;
  steps.id = vxbank::IdOf("Steps");
  ground.id = vxbank::IdOf("Ground");
  for (vxbank::SwitchCntrRecipe* c : {&steps, &ground}) {
    c->group = group;
    c->defaultSwitch = vxbank::IdOf("Wood");
  }
  ground.continuous = true;
  for (int v = 0; v < 3; ++v) {
    const std::uint32_t media = 700 + v;
    // 24 buffers of 1024 frames: whole periods of every tone, so that it loops without a click.
    const vxbank::Bytes m = ToneMedia(kHz[v], 24.0 * kBuffer / kRate);
    w.Media(media, m);
    vxbank::SourceRecord src;
    src.sourceID = media;
    src.inMemorySize = (std::uint32_t)m.size();
    vxbank::NodeBaseRecipe looping;
    vxbank::PropRecipe loop;
    loop.id = 84;  // loop count: 0 for ever
    loop.isInt = true;
    looping.props.push_back(loop);
    const std::uint32_t oneShot = 800 + v, loopSound = 810 + v;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(oneShot, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(loopSound, src, vxbank::NodeBase(looping)));
    const std::uint32_t value = vxbank::IdOf(kValues[v]);
    steps.children.push_back(oneShot);
    steps.packages.push_back({value, {oneShot}, -1});
    ground.children.push_back(loopSound);
    ground.packages.push_back({value, {loopSound}, -1});
    ground.childParams.push_back({loopSound, 0, vxbank::SwitchChildMode_Stop, kFadeOutMs, kFadeInMs});
  }
  w.Record(vxbank::Hirc_SwitchCntr, vxbank::SwitchCntrRecordOf(steps));
  w.Record(vxbank::Hirc_SwitchCntr, vxbank::SwitchCntrRecordOf(ground));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(900, 0x0403, steps.id));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(901, 0x0403, ground.id));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Play_Steps"), {900}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Play_Ground"), {901}));
  // "Walk_Gravel" sets the object's surface to gravel, then plays the steps; "Everywhere_Grass"
  // sets the global value.
  const struct {
    std::uint32_t id;
    std::uint16_t type;
    const char* value;
  } sets[] = {{902, 0x1903, "Gravel"}, {903, 0x1902, "Grass"}};
  for (const auto& a : sets) {
    vxbank::ActionRecipe set;
    set.id = a.id;
    set.type = a.type;
    set.useDefaultParams = false;
    vxbank::ActionParamsRecipe params;
    params.group = group;
    params.syncTarget = vxbank::IdOf(a.value);
    set.params = vxbank::ActionParamsOf(a.type, params);
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecordOf(set));
  }
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(904, 0x0403, steps.id));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Walk_Gravel"), {902, 904}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(vxbank::IdOf("Everywhere_Grass"), {903}));
  return w.Build();
}

class SurfaceSwitch : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  static constexpr VxGameObjectID kLeft = 42, kRight = 43, kUnset = 44;  // 42 is the fixture's

  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kRight));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kUnset));
    m_bank = SurfaceBank();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }
  void TearDown() override {
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  static void Set(VxGameObjectID in_obj, int in_value) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch("Surface", kValues[in_value], in_obj));
  }
  void Render(VxUInt32 in_buffers) {
    for (VxUInt32 i = 0; i < in_buffers; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void StartCapture() { ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("surface.wav")); }
  // The left side of the capture since StartCapture, in [-1, 1).
  std::vector<double> StopCapture() {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    const std::vector<VxUInt8> wav = m_capture.m_files.files["surface.wav"];
    m_capture.m_files.files.clear();
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(wav)) out.push_back(v / 32768.0);
    return out;
  }
  // The amplitude of the tone in one buffer of the capture (a sine of amplitude A has power A²/4).
  double Level(const std::vector<double>& in_s, size_t in_buffer, int in_tone) const {
    return 2.0 * std::sqrt(GoertzelPower(in_s, in_buffer * m_uFrame, (in_buffer + 1) * m_uFrame, kHz[in_tone], kRate));
  }
  int Heard(const char* in_event, VxGameObjectID in_obj);
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) ++static_cast<SurfaceSwitch*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_iEnded;
  }

  MemoryCaptureWriterFactory m_capture;
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  int m_iEnded = 0;
};

// Posts the event on the object, renders until it ends and answers the tone heard.
int SurfaceSwitch::Heard(const char* in_event, VxGameObjectID in_obj) {
  StartCapture();
  m_iEnded = 0;
  EXPECT_NE(0u, VX::SoundEngine::PostEvent(in_event, in_obj, 1, &OnEvent, this));
  for (int f = 0; f < 100 && !m_iEnded; ++f) Render(1);
  EXPECT_EQ(1, m_iEnded);
  const std::vector<double> left = StopCapture();
  EXPECT_GE(left.size(), 24 * kBuffer);
  return StrongestTone(left, 0, left.size(), kHz, kRate);
}

TEST_F(SurfaceSwitch, TheToneHeardFollowsEachObjectsSwitch) {
  const struct {
    const char* name;
    std::vector<std::pair<VxGameObjectID, int>> sets;  // before the play
    VxGameObjectID obj;
    int heard;
  } plays[] = {
      {"nothing set: the default", {}, kLeft, Wood},
      {"grass on the left", {{kLeft, Grass}}, kLeft, Grass},
      {"the right's own value", {{kRight, Gravel}}, kRight, Gravel},
      {"the left keeps its value", {}, kLeft, Grass},
      {"an object never set", {}, kUnset, Wood},
      {"the left moves to wood", {{kLeft, Wood}, {kRight, Grass}}, kLeft, Wood},
      {"and the right to grass", {}, kRight, Grass},
  };
  for (const auto& p : plays) {
    SCOPED_TRACE(p.name);
    for (const auto& s : p.sets) Set(s.first, s.second);
    EXPECT_EQ(p.heard, Heard("Play_Steps", p.obj));
  }
}

TEST_F(SurfaceSwitch, TheToneFollowsTheSetSwitchActionsOfAnEvent) {
  // The object's own set-switch action comes before the play of its event.
  EXPECT_EQ(Gravel, Heard("Walk_Gravel", kRight));
  EXPECT_EQ(Gravel, Heard("Play_Steps", kRight));
  EXPECT_EQ(Wood, Heard("Play_Steps", kLeft));  // another object keeps its own (none: the default)
  // The global value reaches every object without a value of its own.
  StartCapture();
  ASSERT_NE(0u, VX::SoundEngine::PostEvent("Everywhere_Grass", kLeft));
  Render(2);
  StopCapture();
  EXPECT_EQ(Grass, Heard("Play_Steps", kLeft));
  EXPECT_EQ(Grass, Heard("Play_Steps", kUnset));
  EXPECT_EQ(Gravel, Heard("Play_Steps", kRight));
}

TEST_F(SurfaceSwitch, ContinuousValidationCrossesToTheNewValueWithTheAuthoredFades) {
  Set(kLeft, Gravel);
  StartCapture();
  m_iEnded = 0;
  ASSERT_NE(0u, VX::SoundEngine::PostEvent("Play_Ground", kLeft, 1, &OnEvent, this));
  Render(12);
  // Another object's value changes nothing here.
  Set(kRight, Grass);
  Render(4);
  Set(kLeft, Wood);
  Render(30);
  const std::vector<double> s = StopCapture();
  ASSERT_EQ(46u * m_uFrame, s.size());
  EXPECT_EQ(0, m_iEnded);  // the playback item keeps the event going

  // Steady gravel before the change: the full level the fades are measured against.
  const double full = Level(s, 10, Gravel);
  ASSERT_GT(full, 0.2);
  for (size_t b = 4; b < 16; ++b) {
    EXPECT_NEAR(full, Level(s, b, Gravel), 0.01 * full) << b;
    EXPECT_LT(Level(s, b, Wood) + Level(s, b, Grass), 0.01 * full) << b;
  }
  // The change is heard from the first buffer rendered after it: gravel fades out over 200 ms and
  // wood in over 300 ms, each linearly in amplitude, so a buffer's level is the fade's gain at
  // its middle (the mean of a linear ramp). Fades run in buffer ticks of the engine's whole
  // milliseconds a buffer (10 for 512 frames at 48 kHz): 200 ms are 20 buffers.
  const size_t first = 16;
  const double msPerTick = VxAudioLibSettings::g_msPerBufferTick;
  ASSERT_GT(msPerTick, 0.0);
  auto gainAt = [&](size_t in_buffers, double in_ms) {
    return std::min(1.0, std::max(0.0, ((double)in_buffers + 0.5) / (in_ms / msPerTick)));
  };
  for (size_t b = first; b < s.size() / m_uFrame; ++b) {
    SCOPED_TRACE(b);
    EXPECT_NEAR(full * (1.0 - gainAt(b - first, kFadeOutMs)), Level(s, b, Gravel), 0.005 * full);
    EXPECT_NEAR(full * gainAt(b - first, kFadeInMs), Level(s, b, Wood), 0.005 * full);
    EXPECT_LT(Level(s, b, Grass), 0.005 * full);
  }
}

// The continuous container's playback item holds a reference on the container: the unload of
// its bank ends the item, and with it the event, which nothing else would ever stop; the tone
// goes with its media.
TEST_F(SurfaceSwitch, AContinuousItemEndsWithItsBanksUnload) {
  Set(kLeft, Gravel);
  StartCapture();
  m_iEnded = 0;
  const VxPlayingID id = VX::SoundEngine::PostEvent("Play_Ground", kLeft, 1, &OnEvent, this);
  ASSERT_NE(0u, id);
  Render(8);
  ASSERT_EQ(0, m_iEnded);
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_bankID, nullptr));
  m_bankID = 0;
  Render(4);
  EXPECT_EQ(1, m_iEnded) << "the event ends with its bank";
  // A switch change after the unload starts nothing.
  Set(kLeft, Wood);
  Render(8);
  const std::vector<double> s = StopCapture();
  // The unload may render a buffer of its own while it waits for the audio thread.
  const size_t n = s.size() / m_uFrame;
  ASSERT_GE(n, 20u);
  const double full = Level(s, 6, Gravel);
  ASSERT_GT(full, 0.2);
  for (size_t b = n - 7; b < n; ++b)
    EXPECT_LT(Level(s, b, Gravel) + Level(s, b, Wood) + Level(s, b, Grass), 0.001 * full) << b;
}

}  // namespace
}  // namespace vxtest
