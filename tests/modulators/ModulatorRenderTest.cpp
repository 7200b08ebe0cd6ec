// Modulators heard through the whole engine offline: a looping 1 kHz tone whose volume follows a
// 2 Hz LFO through a modulator curve, and a tone whose make-up gain follows an envelope with a
// 20 ms attack computed per sample. The banks are written by the bank writer, the tones posted
// as events, and the capture compared with the modulators' curves computed here.
#include "lower/LoopingToneRenderTest.h"

#include <cmath>
#include <vector>

#include "modulators/VxModulator.h"
#include "soundengine/VxEventExecution.h"
#include "vxbank/VxbModulatorWriter.h"
#include "vxbank/VxbRanSeqWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kMaster = 6500, kBus = 6501, kMod = 6600, kSound = 6700, kMedia = 6710, kAction = 6720,
                        kEvent = 6730;
constexpr std::uint32_t kWalk = 6800, kItemA = 6801, kItemB = 6802;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kPi = 3.14159265358979323846;

vxbank::PropRecipe F(VxUInt8 id, float v) { return vxbank::PropRecipe{id, v, false, 0}; }
vxbank::PropRecipe I(VxUInt8 id, VxInt32 v) { return vxbank::PropRecipe{id, 0, true, v}; }

// A looping 1 kHz tone whose parameter in_param follows modulator kMod from -12 dB (value 0) or
// silence to 0 dB (value 1), a straight line in linear gain.
vxbank::Bytes ToneBank(const vxbank::ModulatorRecipe& in_mod, VxUInt8 in_modType, std::uint32_t in_param, float in_fLowDB) {
  vxbank::BankWriter w(vxbank::IdOf("ModTone"));
  w.Record(in_modType, vxbank::ModulatorRecord(in_mod));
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
  vxbank::RtpcCurveRecipe c;
  c.syncID = kMod;
  c.syncType = 4;
  c.paramID = in_param;
  c.curveID = 1;
  c.points = {{0.f, in_fLowDB, 4}, {1.f, 0.f, 4}};
  node.curves.push_back(c);
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  return w.Build();
}

// A continuous sequence of two 300 ms tones with a 100 ms delay between them, routed to kBus;
// the sequence's volume follows modulator kMod from -12 dB (value 0) to 0 dB (value 1). The
// second tone may wait an initial delay of its own (seconds) once its turn comes.
vxbank::Bytes WalkBank(const vxbank::ModulatorRecipe& in_mod, float in_fSecondDelay) {
  vxbank::BankWriter w(vxbank::IdOf("ModWalk"));
  w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(in_mod));
  const vxbank::Bytes m = ToneMedia(1000.0, 0.3);
  w.Media(kMedia, m);
  vxbank::SourceRecord src;
  src.sourceID = kMedia;
  src.inMemorySize = (std::uint32_t)m.size();
  for (std::uint32_t id : {kItemA, kItemB}) {
    vxbank::NodeBaseRecipe node;
    node.parent = kWalk;
    if (id == kItemB && in_fSecondDelay > 0.f) node.props.push_back(vxbank::PropRecipe{VxPropID_InitialDelay, in_fSecondDelay, false, 0});
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(id, src, vxbank::NodeBase(node)));
  }
  vxbank::RanSeqRecipe c = vxbank::ContinuousSequenceOf(kWalk, {kItemA, kItemB}, vxbank::RanSeqTransition_Delay, 100.f);
  c.node.outputBus = kBus;
  vxbank::RtpcCurveRecipe curve;
  curve.syncID = kMod;
  curve.syncType = 4;
  curve.paramID = 0;
  curve.curveID = 1;
  curve.points = {{0.f, -12.f, 4}, {1.f, 0.f, 4}};
  c.node.curves.push_back(curve);
  w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecordOf(c));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kWalk));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  return w.Build();
}

// Allocations made so far in every category of the memory manager.
VxUInt64 AllocationsSoFar() {
  VxUInt64 n = 0;
  for (VxUInt32 row = 0; row < VxMemID_NUM; ++row) {
    VX::MemoryMgr::CategoryStats st;
    VX::MemoryMgr::GetCategoryStats((VxMemID)row, st);
    n += st.uAllocs;
  }
  return n;
}

class ModulatorRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    Load(SystemInitBank(kMaster, {Bus()}));
  }
  static vxbank::BusRecipe Bus() {
    vxbank::BusRecipe b;
    b.id = kBus;
    b.parent = kMaster;
    return b;
  }
  std::vector<double> Render(int in_frames) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("mod.wav"));
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
    for (int f = 0; f < in_frames; ++f) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    return TakeLeftChannel("mod.wav");
  }
  void CheckWalkContinuesItsLfo(float in_fSecondDelay);
  // The first buffer with sound in it.
  int FirstSoundingBuffer(const std::vector<double>& in_s) const {
    for (size_t i = 0; i < in_s.size(); ++i)
      if (in_s[i] != 0.0) return (int)(i / m_uFrame);
    return -1;
  }
};

}  // namespace

TEST_F(ModulatorRender, AVolumeLfoMakesEachBuffersLevelFollowItsCurve) {
  vxbank::ModulatorRecipe lfo;
  lfo.id = kMod;
  lfo.props = {F(VxModulatorPropID_LfoDepth, 100.f), F(VxModulatorPropID_LfoAttack, 0.f),
               F(VxModulatorPropID_LfoFrequency, 2.f), I(VxModulatorPropID_LfoWaveform, 0)};
  Load(ToneBank(lfo, vxbank::Hirc_LFOModulator, 0, -12.0f));
  const int kFrames = (int)(1.2 * 48000 / m_uFrame);  // beyond two periods of 2 Hz
  const std::vector<double> s = Render(kFrames);
  const int first = FirstSoundingBuffer(s);
  ASSERT_GE(first, 0);
  // The LFO's value after k frames of the voice (the first output advanced it one sample), a
  // unipolar sine; the voice ramps its gain from the previous frame's value to this frame's.
  const double g1 = std::pow(10.0, -12.0 / 20.0);
  auto value = [](double samples) { return 0.5 * (1.0 + std::sin(2.0 * kPi * 2.0 * samples / 48000.0)); };
  auto gain = [&](double m) { return g1 + (1.0 - g1) * m; };
  std::vector<double> diff;
  for (int k = 1; first + k - 1 < (int)(s.size() / m_uFrame) && k < kFrames - first; ++k) {
    const double a = gain(value(1.0 + (double)m_uFrame * (k - 1))), b = gain(value(1.0 + (double)m_uFrame * k));
    const double modelRms = std::sqrt((a * a + a * b + b * b) / 3.0);
    double e = 0;
    for (VxUInt32 i = 0; i < m_uFrame; ++i) e += s[(size_t)(first + k - 1) * m_uFrame + i] * s[(size_t)(first + k - 1) * m_uFrame + i];
    const double rms = std::sqrt(e / m_uFrame);
    diff.push_back(20.0 * std::log10(rms) - 20.0 * std::log10(modelRms));
  }
  ASSERT_GT(diff.size(), (size_t)kFrames - 8);
  // The tone's own level (volume, panning) is the one constant between capture and model.
  double mean = 0;
  for (double d : diff) mean += d;
  mean /= (double)diff.size();
  for (size_t k = 0; k < diff.size(); ++k) EXPECT_NEAR(diff[k], mean, 0.5) << "buffer " << k;
  // The curve's whole swing was heard: 12 dB between the loudest and the quietest buffer.
  double lo = 0, hi = -1e9;
  for (size_t k = 0; k < diff.size(); ++k) {
    const double a = gain(value(1.0 + (double)m_uFrame * k)), db = 20.0 * std::log10(a);
    lo = std::fmin(lo, db);
    hi = std::fmax(hi, db);
  }
  EXPECT_GT(hi - lo, 11.5);
}

TEST_F(ModulatorRender, APausedVoicesLfoHoldsItsPhaseUntilTheVoiceResumes) {
  vxbank::ModulatorRecipe lfo;
  lfo.id = kMod;
  lfo.props = {F(VxModulatorPropID_LfoDepth, 100.f), F(VxModulatorPropID_LfoAttack, 0.f),
               F(VxModulatorPropID_LfoFrequency, 2.f), I(VxModulatorPropID_LfoWaveform, 0)};
  Load(ToneBank(lfo, vxbank::Hirc_LFOModulator, 0, -12.0f));
  const int kBefore = 12, kPaused = 10, kAfter = 16;
  EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("pause.wav"));
  EXPECT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  for (int f = 0; f < kBefore; ++f) VX::SoundEngine::RenderAudio();
  EXPECT_EQ(VX_Success, VX::SoundEngine::ExecuteActionOnEvent(kEvent, VxActionOnEventType_Pause, kObj));
  for (int f = 0; f < kPaused; ++f) VX::SoundEngine::RenderAudio();
  EXPECT_EQ(VX_Success, VX::SoundEngine::ExecuteActionOnEvent(kEvent, VxActionOnEventType_Resume, kObj));
  for (int f = 0; f < kAfter; ++f) VX::SoundEngine::RenderAudio();
  EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<double> s = TakeLeftChannel("pause.wav");
  // The levels of the buffers that sound, in order: the LFO's curve without a gap when its phase
  // held during the pause (0.34 of a cycle further on otherwise).
  std::vector<double> db;
  for (size_t b = 0; (b + 1) * m_uFrame <= s.size(); ++b) {
    double e = 0;
    for (VxUInt32 i = 0; i < m_uFrame; ++i) e += s[b * m_uFrame + i] * s[b * m_uFrame + i];
    const double rms = std::sqrt(e / m_uFrame);
    if (rms > 1e-4) db.push_back(20.0 * std::log10(rms));
  }
  ASSERT_GE(db.size(), (size_t)(kBefore + kAfter - 4));
  const double g1 = std::pow(10.0, -12.0 / 20.0);
  auto level = [&](int k) {
    auto v = [](double n) { return 0.5 * (1.0 + std::sin(2.0 * kPi * 2.0 * n / 48000.0)); };
    const double a = g1 + (1.0 - g1) * v(1.0 + (double)m_uFrame * (k - 1)), b = g1 + (1.0 - g1) * v(1.0 + (double)m_uFrame * k);
    return 20.0 * std::log10(std::sqrt((a * a + a * b + b * b) / 3.0));
  };
  const double offset = db[2] - level(3);  // the tone's own level, from a buffer before the pause
  // Before the pause, sounding buffer k carries LFO frame k + 1. Then come the voice's fade-out
  // and fade-in buffers; the modulator holds from the pause's frame on, so it spends one of
  // those two frames paused, and from then on buffer k carries frame k. Had it run through the
  // pause it would stand ten frames (0.2 of a cycle) further on.
  const size_t kGap = (size_t)kBefore;
  for (size_t k = 0; k < kGap; ++k) EXPECT_NEAR(db[k], level((int)k + 1) + offset, 0.5) << "sounding buffer " << k;
  for (size_t k = kGap + 2; k < db.size(); ++k) EXPECT_NEAR(db[k], level((int)k) + offset, 0.5) << "sounding buffer " << k;
}

TEST_F(ModulatorRender, AShortEnvelopeAttackOnMakeUpGainRampsTheOnsetSampleBySample) {
  vxbank::ModulatorRecipe env;
  env.id = kMod;
  env.props = {F(VxModulatorPropID_EnvAttackTime, 0.02f), F(VxModulatorPropID_EnvAttackCurve, 50.f),
               F(VxModulatorPropID_EnvDecayTime, 1.f), F(VxModulatorPropID_EnvSustainLevel, 100.f)};
  Load(ToneBank(env, vxbank::Hirc_EnvelopeModulator, 5, -200.0f));
  const std::vector<double> s = Render((int)(6000 / m_uFrame) + 2);
  const int first = FirstSoundingBuffer(s);
  ASSERT_GE(first, 0);
  const size_t n0 = (size_t)first * m_uFrame;
  ASSERT_GE(s.size(), n0 + 4096);
  // The tone's amplitude in the capture, fitted where the envelope stands at 1 (after 960 samples).
  double num = 0, den = 0;
  for (size_t i = 1024; i < 4096; ++i) {
    const double t = std::sin(2.0 * kPi * 1000.0 * (double)i / 48000.0);
    num += s[n0 + i] * t;
    den += t * t;
  }
  const double A = num / den;
  ASSERT_GT(A, 0.05);
  // The attack in halves of 480 samples: 0 to 0.5, then 0.5 to 1, value i being i slopes in.
  double worst = 0;
  for (size_t i = 0; i < 1024; ++i) {
    const double e = i < 480 ? 0.5 * i / 480.0 : (i < 960 ? 0.5 + 0.5 * (i - 480) / 480.0 : 1.0);
    worst = std::fmax(worst, std::fabs(s[n0 + i] - A * e * std::sin(2.0 * kPi * 1000.0 * (double)i / 48000.0)));
  }
  EXPECT_LT(worst, 2.0 / 32768.0);
}

// Plays the walk with a 2 Hz note-scoped LFO on the sequence's volume and checks that the second
// item hears the LFO where it stands by then: it runs on while nothing plays.
void ModulatorRender::CheckWalkContinuesItsLfo(float in_fSecondDelay) {
  vxbank::ModulatorRecipe lfo;
  lfo.id = kMod;
  lfo.props = {F(VxModulatorPropID_LfoDepth, 100.f), F(VxModulatorPropID_LfoAttack, 0.f),
               F(VxModulatorPropID_LfoFrequency, 2.f), I(VxModulatorPropID_LfoWaveform, 0),
               I(VxModulatorPropID_Scope, VxModulatorScope_Note)};
  Load(WalkBank(lfo, in_fSecondDelay));
  const int kFrames = (int)((0.85 + in_fSecondDelay) * 48000 / m_uFrame);
  EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("walk.wav"));
  EXPECT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  // Steady frames, once the first item plays and once the hand-over waits, allocate nothing.
  std::vector<VxUInt64> allocs;
  for (int f = 0; f < kFrames; ++f) {
    allocs.push_back(AllocationsSoFar());
    EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<double> s = TakeLeftChannel("walk.wav");
  const int first = FirstSoundingBuffer(s);
  ASSERT_GE(first, 0);
  // The first item ends where a silence longer than a few of the tone's zero crossings starts;
  // the second starts with the next sound.
  auto silentFrom = [&](size_t i) {
    for (size_t k = i; k < i + 256; ++k)
      if (k >= s.size() || s[k] != 0.0) return false;
    return true;
  };
  size_t endA = (size_t)first * m_uFrame;
  while (endA < s.size() && !silentFrom(endA)) ++endA;
  size_t startB = endA;
  while (startB < s.size() && s[startB] == 0.0) ++startB;
  ASSERT_LT(startB, s.size());
  EXPECT_NEAR((double)(startB - endA), 48000.0 * (0.1 + in_fSecondDelay), 2.0 * m_uFrame);  // the delays
  const int firstB = (int)((startB + m_uFrame - 1) / m_uFrame), lastB = (int)((startB + 14400) / m_uFrame) - 1;
  ASSERT_GT(lastB - firstB, 8);
  for (int f = first + 3; f < (int)(endA / m_uFrame) - 1; ++f) EXPECT_EQ(allocs[f + 1], allocs[f]) << "frame " << f;
  // Up to the hand-over that plays the second item (it may delay it again, with a new action).
  for (int f = (int)(endA / m_uFrame) + 2; f < (int)((endA + 4800) / m_uFrame) - 3; ++f)
    EXPECT_EQ(allocs[f + 1], allocs[f]) << "waiting frame " << f;

  // The LFO's value at the end of buffer j counts frames from the first item's first buffer,
  // through the wait: it runs on while no voice plays.
  const double g1 = std::pow(10.0, -12.0 / 20.0);
  auto value = [](double samples) { return 0.5 * (1.0 + std::sin(2.0 * kPi * 2.0 * samples / 48000.0)); };
  auto gain = [&](double m) { return g1 + (1.0 - g1) * m; };
  auto modelDB = [&](int j) {
    const int k = j - first + 1;
    const double a = gain(value(1.0 + (double)m_uFrame * (k - 1))), b = gain(value(1.0 + (double)m_uFrame * k));
    return 20.0 * std::log10(std::sqrt((a * a + a * b + b * b) / 3.0));
  };
  auto rmsDB = [&](int j) {
    double e = 0;
    for (VxUInt32 i = 0; i < m_uFrame; ++i) e += s[(size_t)j * m_uFrame + i] * s[(size_t)j * m_uFrame + i];
    return 20.0 * std::log10(std::sqrt(e / m_uFrame));
  };
  // The tone's own level, from the first item's whole buffers; the second must follow the same
  // curve further on (had its LFO started again it would stand 0.8 of a cycle back; without
  // it, the item would play at 0 dB).
  double offset = 0;
  int n = 0;
  for (int j = first; j < (int)(endA / m_uFrame); ++j, ++n) offset += rmsDB(j) - modelDB(j);
  ASSERT_GT(n, 8);
  offset /= n;
  for (int j = first; j < (int)(endA / m_uFrame); ++j) EXPECT_NEAR(rmsDB(j), modelDB(j) + offset, 0.5) << "first item, buffer " << j;
  double lo = 1e9, hi = -1e9;
  for (int j = firstB; j <= lastB; ++j) {
    EXPECT_NEAR(rmsDB(j), modelDB(j) + offset, 0.5) << "second item, buffer " << j;
    lo = std::fmin(lo, modelDB(j));
    hi = std::fmax(hi, modelDB(j));
  }
  EXPECT_GT(hi - lo, 6.0);  // the second item hears a good part of the swing
}

TEST_F(ModulatorRender, ANoteScopedLfoOnAContinuousSequenceRunsOnAcrossTheDelayToTheNextItem) { CheckWalkContinuesItsLfo(0.f); }

TEST_F(ModulatorRender, ANoteScopedLfoRunsOnThroughTheNextItemsOwnInitialDelay) {
  // The hand-over plays the second item, whose initial delay makes a hand-over of its own: the
  // LFO must survive both.
  CheckWalkContinuesItsLfo(0.05f);
}

}  // namespace vxtest
