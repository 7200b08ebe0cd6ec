// Modulator instances, contexts, the batched engine and the voices' modulator data, run offline at
// 48 kHz: the envelope's and the time modulator's frames against values worked out by hand and a
// double-precision model, the scope table, triggers and target moves, batch reuse, and the data's
// buffers and gains.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lower/VxLEngine.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorData.h"
#include "modulators/VxModulatorEngine.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "vxbank/VxbModulatorWriter.h"
#include "monitor/VxMonitor.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "support/VolumeXfrmProvider.h"

using namespace vxtest;

namespace {

// The pipeline's rate and frame size for the scope.
struct PipelineAt {
  // The settings found on entry, kept so that the destructor can put these process-wide values
  // back for the tests that follow.
  VxUInt32 rate, frames;
  // The initialiser list reads the globals before the body overwrites them. Assigning first would
  // save the new values, and the destructor would then restore nothing.
  PipelineAt(VxUInt32 in_rate, VxUInt32 in_frames)
      : rate(VxAudioLibSettings::g_pipelineCoreFrequency), frames(VxAudioLibSettings::g_uNumSamplesPerFrame) {
    VxAudioLibSettings::g_pipelineCoreFrequency = in_rate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = in_frames;
  }
  ~PipelineAt() {
    VxAudioLibSettings::g_pipelineCoreFrequency = rate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = frames;
  }
};

// Members are built from top to bottom and destroyed in reverse, so the memory manager and the
// pipeline settings exist before the engine and outlast it. The two vectors hold owning raw
// pointers, which TearDown frees while the members are still alive.
struct Fixture : ::testing::Test {
  // The failing hooks count allocations and can refuse a chosen one; the test of a refused batch
  // buffer and the steady-frame test both depend on that.
  ScopedMemoryMgr mem{ScopedMemoryMgr::Hooks_Failing};
  // One frame lasts 1024 / 48000 s, about 21.3 ms. The frame counts and rate thresholds expected
  // in the tests follow from these two numbers, so changing either one changes them.
  PipelineAt pipeline{48000, 1024};
  CVxModulatorEngine engine;
  std::vector<CVxModulator*> mods;
  std::vector<CVxModulatorData*> datas;

  // Order matters: the voices' data go first, while the contexts they refer to still exist, then
  // the engine is shut down, and the modulators' references are given up last.
  void TearDown() override {
    for (CVxModulatorData* d : datas) delete d;
    engine.Term();
    for (CVxModulator* m : mods) m->Release();
  }
  // The scope is set before the first trigger because a later change of scope finishes the running
  // instances. The cast selects the integer form of SetVxProp. The fixture keeps the reference
  // that comes with Create and gives it up in TearDown.
  CVxModulator* Make(VxModulatorType in_eType, VxModulatorScope in_eScope, VxUniqueID in_id = 700) {
    CVxModulator* m = CVxModulator::Create(in_eType, in_id);
    m->SetVxProp(VxModulatorPropID_Scope, (VxInt32)in_eScope, 0, 0);
    mods.push_back(m);
    return m;
  }
  // The fixture owns the result. A test that deletes its data early must also take the pointer out
  // of datas, or TearDown deletes it a second time.
  CVxModulatorData* Data() {
    datas.push_back(new CVxModulatorData());
    return datas.back();
  }
  // Triggers as the manager does: a new context goes to the engine.
  CVxModulatorCtx* Trigger(CVxModulator* m, const VxModulatorTriggerParams& p, CVxModulatorData* d = nullptr,
                           VxModulatorScope in_eMin = VxModulatorScope_Voice, bool* out_pNew = nullptr,
                           bool* out_pTriggered = nullptr, VXRESULT* out_pRes = nullptr) {
    // Starts as null so that a refused trigger is seen by the caller as no context.
    CVxModulatorCtx* c = nullptr;
    bool bNew = false, bTrig = false;
    const VXRESULT r = m->Trigger(VxModulatorProviderInfo(nullptr, in_eMin), p, d, c, bNew, bTrig);
    // A shared instance is already with the engine from its first trigger, so only a new one is
    // added here. Tests that call CVxModulator::Trigger directly have to do this step themselves.
    if (c && bNew) engine.AddContext(c);
    if (out_pNew) *out_pNew = bNew;
    if (out_pTriggered) *out_pTriggered = bTrig;
    if (out_pRes) *out_pRes = r;
    return c;
  }
};

// No object stands behind these addresses: they are only identities to compare in keys. A path
// that reads through the game object, such as the scope error posts, must be given null instead.
// The offset keeps the two kinds apart for small n: Obj(1) is 64 and Voice(1) is 4160, a value Obj
// reaches only at 65.
CVxRegisteredObj* Obj(uintptr_t n) { return reinterpret_cast<CVxRegisteredObj*>(n * 64); }
CVxPBI* Voice(uintptr_t n) { return reinterpret_cast<CVxPBI*>(n * 64 + 4096); }

// Mode 1 is the default, under which a further trigger restarts an envelope that already runs for
// the same key.
VxModulatorTriggerParams Params(CVxRegisteredObj* g, VxPlayingID id, CVxPBI* v, VxUInt32 mode = 1) {
  VxModulatorTriggerParams p;
  p.pGameObj = g;
  p.playingID = id;
  p.pPBI = v;
  p.eTriggerMode = mode;
  return p;
}

// Runs an envelope record frame by frame as the engine would and gives each frame's value.
std::vector<float> EnvelopeFrames(VxEnvelopeParams p, VxUInt32 n, VxUInt32 count, std::vector<int>* out_states = nullptr) {
  // The record is taken by value, so feeding the results back into it leaves the caller's copy
  // untouched, and a second call starts again from the first frame.
  std::vector<float> v;
  for (VxUInt32 f = 1; f <= count; ++f) {
    // Elapsed time is the count at the end of the frame being computed: with n = 100 the first
    // frame passes 100, not 0.
    p.m_uElapsedFrames = f * n;
    VxEnvelopeOutput out;
    CVxEnvelopeProcess::Process(p, n, out, nullptr);
    // Each frame starts from the value the one before ended on, so this has to be carried over by
    // hand here.
    p.m_fPreviousValue = out.m_fValue;
    v.push_back(out.m_fValue);
    if (out_states) out_states->push_back(out.m_eNewState);
  }
  return v;
}

}  // namespace

// With no attack the envelope starts at 1 and decays to 0.5 by sample 100, holds until the release
// at 200, then loses 0.05 per 100 samples and reaches 0 at 1200.
TEST(VxModulatorEngineTest, EnvelopeFramesFollowTheAttackDecayReleaseWorkedOutByHand) {
  VxEnvelopeParams p;
  p.m_fStartValue = 1.0f;
  p.m_uAttack = 0;
  p.m_fCurve = 0.5f;
  p.m_uDecay = 100;
  p.m_fSustain = 0.5f;
  p.m_uRelease = 1000;
  p.m_uReleaseFrame = 200;
  std::vector<int> states;
  std::vector<float> v = EnvelopeFrames(p, 100, 13, &states);
  const float expected[13] = {0.5f, 0.5f, 0.45f, 0.4f, 0.35f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f, 0.05f, 0.0f, 0.0f};
  for (int i = 0; i < 13; ++i) EXPECT_NEAR(v[i], expected[i], 1e-5) << "frame ending at " << (i + 1) * 100;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(states[i], -1) << i;
  // The value is already 0 at the end of the twelfth frame, but the finished state comes one frame
  // later. Until then the state output stays at -1, meaning no change.
  EXPECT_EQ(states[12], VxModulatorState_Finished);

  // Released during a long decay: a crossfade of 400 samples onto the release line.
  p.m_uDecay = 1000;
  v = EnvelopeFrames(p, 100, 6);
  // The decay gives 0.95 and 0.9 by sample 200. The release line would stand at 0.5 there and at
  // 0.3 by sample 600, so the crossfade runs straight from 0.9 to 0.3 and loses 0.15 per frame.
  const float cross[6] = {0.95f, 0.9f, 0.75f, 0.6f, 0.45f, 0.3f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], cross[i], 1e-5) << i;
  // ... then on that line (0.5 at 200 to 0 at 1200) down to 0.
  v = EnvelopeFrames(p, 100, 12);
  // The helper starts over from the first frame, so the first six values repeat the crossfade and
  // are skipped. For i = 6 the frame ends at 700 and the line gives 0.5 - 0.5 x 500 / 1000 = 0.25.
  for (int i = 6; i < 12; ++i) EXPECT_NEAR(v[i], 0.5 - 0.5 * ((i + 1) * 100 - 200) / 1000.0, 1e-5) << i;
}

TEST(VxModulatorEngineTest, BufferModeEnvelopeMatchesADoublePrecisionModelSampleBySample) {
  // 20 ms attack (960 samples, halves of 480), curve 0.3, decay 40 ms to 0.6, a trigger at
  // offset 5 (rounded down to 4): the model is the straight segments in double precision.
  VxEnvelopeParams p;
  p.m_uStartOffset = 5;
  p.m_uAttack = 960;
  p.m_fCurve = 0.3f;
  p.m_uDecay = 1920;
  p.m_fSustain = 0.6f;
  p.m_uRelease = 4800;
  p.m_uBufferSize = 1024;
  // Takes an absolute sample position and removes the rounded offset first. The attack bends at
  // its halfway point: 0.3 after 480 samples, 1 after 960, then the decay of 1920 samples ends at
  // 2880. There is no release branch because the test never sets a release frame.
  auto model = [](double s) {
    s -= 4.0;
    if (s < 0) return 0.0;
    if (s < 480) return 0.3 * s / 480.0;
    if (s < 960) return 0.3 + 0.7 * (s - 480) / 480.0;
    if (s < 2880) return 1.0 - 0.4 * (s - 960) / 1920.0;
    return 0.6;
  };
  std::vector<float> buf(1024);
  double worst = 0;
  // Four frames cover 4096 samples, past the end of the decay at 2884, so both attack halves, the
  // decay and the sustain are all compared.
  for (VxUInt32 f = 1; f <= 4; ++f) {
    p.m_uElapsedFrames = f * 1024;
    VxEnvelopeOutput out;
    CVxEnvelopeProcess::Process(p, 1024, out, buf.data());
    // Sample i of frame f lies at (f - 1) x 1024 + i. The worst error is kept across all the
    // frames, so drift that builds up from one frame to the next counts too.
    for (VxUInt32 i = 0; i < 1024; ++i) worst = std::fmax(worst, std::fabs(buf[i] - model((f - 1) * 1024.0 + i)));
    if (f == 1) {
      // The samples before the rounded offset must be exactly 0, not merely close to it.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], 0.0f) << i;
    }
    // The frame's single value belongs to position f x 1024, one past the last sample in the
    // buffer, which is where the next frame's buffer starts.
    EXPECT_FLOAT_EQ(out.m_fValue, (float)model(f * 1024.0)) << f;
    p.m_fPreviousValue = out.m_fValue;
  }
  EXPECT_LT(worst, 2e-5);
}

// Three loops of one second make 3 s of modulator time. At rate 2 that time passes twice as fast,
// so the instance finishes after 1.5 s of real time.
TEST_F(Fixture, TimeModulatorLoopsAndFinishesAtItsTotalDurationScaledByItsRate) {
  struct Case {
    float rate;
    double finishSeconds;
  } cases[] = {{1.0f, 3.0}, {2.0f, 1.5}};
  for (const Case& c : cases) {
    CVxModulator* m = Make(VxModulatorType_Time, VxModulatorScope_Voice, 800);
    m->SetVxProp(VxModulatorPropID_TimeDuration, 1.0f, 0.0f, 0.0f);
    m->SetVxProp(VxModulatorPropID_TimeLoops, (VxInt32)3, 0, 0);
    m->SetVxProp(VxModulatorPropID_TimePlaybackRate, c.rate, 0.0f, 0.0f);
    CVxModulatorData* d = Data();
    CVxModulatorCtx* ctx = Trigger(m, Params(Obj(1), 5, Voice(1)), d);
    ASSERT_NE(ctx, nullptr);
    // Double-precision model: elapsed rate-scaled samples start one frame late (the first tick adds 0).
    int finishedAt = -1;
    double worst = 0;
    // The limit of 200 frames is about 4.2 s, enough for the slower case, which needs roughly 142
    // frames; the loop normally ends because finishedAt is set.
    for (int f = 1; f <= 200 && finishedAt < 0; ++f) {
      engine.ProcessModulators(1024);
      const double t = c.rate * 1024.0 * (f - 1) / 48000.0;
      // The output pointer is checked for null before its state is read.
      if (ctx->GetOutput() && ctx->GetOutput()->m_eNewState == VxModulatorState_Finished) finishedAt = f;
      if (finishedAt < 0 && t < 3.0) {
        const double loop = std::fmod(t, 1.0);
        const double expect = (t >= 1.0 && loop < 1e-9) ? 0.0 : loop;
        worst = std::fmax(worst, std::fabs(ctx->GetCurrentValue() - expect));
      }
    }
    EXPECT_LT(worst, 1e-4) << c.rate;
    ASSERT_GT(finishedAt, 0) << c.rate;
    // Checked twice, in modulator time and in real time, each within one frame, since the end can
    // only be noticed on a frame boundary.
    EXPECT_NEAR(c.rate * 1024.0 * (finishedAt - 1) / 48000.0, 3.0, c.rate * 1024.0 / 48000.0) << c.rate;
    EXPECT_NEAR((finishedAt - 1) * 1024.0 / 48000.0, c.finishSeconds, 1024.0 / 48000.0) << c.rate;
    // A finished instance rests at the end of its last loop, 1, and does not wrap to 0.
    EXPECT_FLOAT_EQ(ctx->GetCurrentValue(), 1.0f);
    // This data is the last one added, so popping the back takes it out of TearDown's reach before
    // it is deleted here.
    datas.pop_back();
    delete d;
    engine.ProcessModulators(1024);
  }
}

// A scope holds only if the key has what it needs; otherwise it widens step by step. Voice scope
// without a voice becomes note scope if a playing ID or a note is there, game-object scope if only
// the object is, and global without an object. A complete MIDI note replaces the playing ID: the
// third row drops 7 and keeps note 60.
TEST(VxModulatorScopeTest, SimplifyScopeWidensAndClearsWhatTheScopeDoesNotKeep) {
  struct Case {
    VxModulatorScope in;
    VxRTPCKey key;
    VxModulatorScope out;
    VxRTPCKey expect;
  } cases[] = {
      {VxModulatorScope_Voice, VxRTPCKey(Obj(1), 7, 0, VxMidiNoteChannelPair(), Voice(1)), VxModulatorScope_Voice,
       VxRTPCKey(Obj(1), 7, 0, VxMidiNoteChannelPair(), Voice(1))},
      {VxModulatorScope_Voice, VxRTPCKey(Obj(1), 7), VxModulatorScope_Note, VxRTPCKey(Obj(1), 7)},
      {VxModulatorScope_Voice, VxRTPCKey(Obj(1), 7, 3, VxMidiNoteChannelPair(60, 2)), VxModulatorScope_Note,
       VxRTPCKey(Obj(1), 0, 3, VxMidiNoteChannelPair(60, 2))},
      {VxModulatorScope_Note, VxRTPCKey(Obj(1), 0, 3, VxMidiNoteChannelPair(), Voice(2)), VxModulatorScope_GameObject,
       VxRTPCKey(Obj(1))},
      {VxModulatorScope_Voice, VxRTPCKey(Obj(1)), VxModulatorScope_GameObject, VxRTPCKey(Obj(1))},
      {VxModulatorScope_Voice, VxRTPCKey(), VxModulatorScope_Global, VxRTPCKey()},
      {VxModulatorScope_GameObject, VxRTPCKey(nullptr, 9, 3, VxMidiNoteChannelPair(60, 2), Voice(1)),
       VxModulatorScope_Global, VxRTPCKey()},
      {VxModulatorScope_Global, VxRTPCKey(Obj(1), 9), VxModulatorScope_Global, VxRTPCKey()},
  };
  int i = 0;
  // Copied, not referenced, because SimplifyScope rewrites both the scope and the key it is given.
  for (Case c : cases) {
    CVxModulator::SimplifyScope(c.in, c.key);
    EXPECT_EQ(c.in, c.out) << i;
    EXPECT_TRUE(c.key == c.expect) << i;
    ++i;
  }
}

TEST_F(Fixture, TriggersShareRestartOrRefuseAsTheModeAndKindSay) {
  // Two voices on one game object share a game-object LFO; the second trigger does not restart it.
  CVxModulator* lfo = Make(VxModulatorType_LFO, VxModulatorScope_GameObject, 701);
  CVxModulatorData *d1 = Data(), *d2 = Data();
  bool bNew = false, bTrig = false;
  CVxModulatorCtx* a = Trigger(lfo, Params(Obj(1), 5, Voice(1)), d1, VxModulatorScope_Voice, &bNew, &bTrig);
  EXPECT_TRUE(bNew && bTrig);
  engine.ProcessModulators(1024);
  engine.ProcessModulators(1024);
  CVxModulatorCtx* b = Trigger(lfo, Params(Obj(1), 6, Voice(2)), d2, VxModulatorScope_Voice, &bNew, &bTrig);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(bNew || bTrig);
  // Two frames of 1024 samples: the second trigger left the running phase alone.
  EXPECT_EQ(a->GetElapsedFrames(), 2048u);
  EXPECT_EQ(a->GetVoiceCount(), 2);

  // A note (playing ID) envelope restarts in mode 1, not in mode 2.
  CVxModulator* env = Make(VxModulatorType_Envelope, VxModulatorScope_Note, 702);
  CVxModulatorCtx* e = Trigger(env, Params(Obj(1), 5, Voice(1)), d1);
  engine.ProcessModulators(1024);
  EXPECT_EQ(e->GetElapsedFrames(), 1024u);
  // Same context although the voice differs, because a note-scoped key is made of the object and
  // the playing ID and ignores the voice.
  EXPECT_EQ(Trigger(env, Params(Obj(1), 5, Voice(2), 2), d2, VxModulatorScope_Voice, &bNew, &bTrig), e);
  EXPECT_FALSE(bTrig);
  EXPECT_EQ(e->GetElapsedFrames(), 1024u);
  EXPECT_EQ(Trigger(env, Params(Obj(1), 5, Voice(2), 1), d2, VxModulatorScope_Voice, &bNew, &bTrig), e);
  EXPECT_TRUE(bTrig);
  EXPECT_EQ(e->GetElapsedFrames(), 0u);

  // Mode 0 creates only voice-scoped instances; mode 3 needs a note trigger.
  VXRESULT r = VX_Success;
  // Object 2 with playing ID 9 has no instance yet, so this trigger would have to create one. Mode
  // 0 refuses that at note scope with a null context and VX_Fail.
  EXPECT_EQ(Trigger(env, Params(Obj(2), 9, Voice(3), 0), d1, VxModulatorScope_Voice, nullptr, nullptr, &r), nullptr);
  EXPECT_EQ(r, VX_Fail);
  CVxModulator* voiceEnv = Make(VxModulatorType_Envelope, VxModulatorScope_Voice, 703);
  EXPECT_NE(Trigger(voiceEnv, Params(Obj(2), 9, Voice(3), 0), d1), nullptr);
  EXPECT_EQ(Trigger(env, Params(Obj(2), 9, Voice(3), 3), d1, VxModulatorScope_Voice, nullptr, nullptr, &r), nullptr);
  EXPECT_EQ(r, VX_Fail);
  VxModulatorTriggerParams off = Params(Obj(2), 0, Voice(3), 3);
  // 0x80 is the MIDI note-off status. Together with note 60 and a target ID it makes this a note
  // trigger, which mode 3 accepts where it refused the plain playing ID above.
  off.midiEvent.byType = 0x80;
  off.midiEvent.abyData[0] = 60;
  off.midiTargetID = 44;
  env->SetVxProp(VxModulatorPropID_TriggerOn, (VxInt32)2, 0, 0);
  EXPECT_NE(Trigger(env, off, d1), nullptr);
  EXPECT_FALSE(env->HasInstances() == false);
}

// The target sits on the test's stack while the modulator lives until TearDown, so it has to be
// removed before the test returns.
TEST_F(Fixture, TargetsWaitOnTheModulatorMoveIntoTheFirstCoveringInstanceAndBack) {
  struct Target : IVxGameSyncTarget {
    VxRTPCKey key;
    int calls = 0;
    float last = -1;
    const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key; }
    void OnGameSyncValueChanged(VxGameSyncID, const VxRTPCKey&, const VxGSValue&, const VxGSValue& n) override {
      ++calls;
      last = n.toFloat();
    }
  } t;
  // The target's key names a voice and a playing ID, yet a game-object instance covers it, because
  // that instance's key asks only for the object.
  t.key = VxRTPCKey(Obj(1), 5, 0, VxMidiNoteChannelPair(), Voice(1));
  CVxModulator* lfo = Make(VxModulatorType_LFO, VxModulatorScope_GameObject, 704);
  lfo->SetVxProp(VxModulatorPropID_LfoDepth, 100.0f, 0.0f, 0.0f);
  ASSERT_EQ(lfo->AddTarget(&t), VX_Success);
  // No instance exists yet, so the target is parked on the modulator; the next trigger moves it
  // into the new context.
  EXPECT_TRUE(lfo->IsTargetWaiting(&t));
  CVxModulatorData* d = Data();
  CVxModulatorCtx* c = Trigger(lfo, Params(Obj(1), 5, Voice(1)), d);
  EXPECT_FALSE(lfo->IsTargetWaiting(&t));
  engine.ProcessModulators(1024);
  EXPECT_EQ(t.calls, 1);
  EXPECT_FLOAT_EQ(t.last, c->GetCurrentValue());
  // GetValue changes the key it is given into that of the instance that answered, so it gets a
  // copy. Here voice and playing ID are dropped and only the object remains.
  VxRTPCKey q = t.key;
  float v = -1;
  EXPECT_TRUE(lfo->GetValue(q, v));
  EXPECT_FLOAT_EQ(v, c->GetCurrentOutput());
  EXPECT_TRUE(q == VxRTPCKey(Obj(1)));
  // A game-object instance no voice references pauses; finished, it leaves and the target waits again.
  c->MarkFinished();
  engine.ProcessModulators(1024);
  EXPECT_TRUE(lfo->IsTargetWaiting(&t));
  EXPECT_FALSE(lfo->HasInstances());
  q = t.key;
  // With no instance left the call returns false and also writes 0, so v does not keep its earlier
  // value.
  EXPECT_FALSE(lfo->GetValue(q, v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(lfo->RemoveTarget(&t), VX_Success);
  EXPECT_EQ(lfo->RemoveTarget(&t), VX_Fail);
}

TEST_F(Fixture, ContextsReleaseOncePauseHoldAndTheLfoEdgesGiveTheirValues) {
  // A second release keeps the first frame.
  CVxModulator* env = Make(VxModulatorType_Envelope, VxModulatorScope_Voice, 710);
  CVxModulatorData* d = Data();
  CVxModulatorCtx* e = Trigger(env, Params(Obj(1), 5, Voice(1)), d);
  engine.ProcessModulators(1024);
  e->TriggerRelease(10);
  engine.ProcessModulators(1024);
  e->TriggerRelease(500);
  // The first release came after one frame with offset 10: 1024 + 10 = 1034. The second would have
  // given 2048 + 500 = 2548 and is ignored.
  EXPECT_EQ(e->GetReleaseFrame(), 1034u);
  EXPECT_EQ(e->GetState(), VxModulatorState_Released);

  // 0 Hz sine: 0.5 x depth every frame; paused holds value and phase.
  CVxModulator* lfo = Make(VxModulatorType_LFO, VxModulatorScope_Voice, 711);
  lfo->SetVxProp(VxModulatorPropID_LfoFrequency, 0.0f, 0.0f, 0.0f);
  lfo->SetVxProp(VxModulatorPropID_LfoDepth, 60.0f, 0.0f, 0.0f);
  lfo->SetVxProp(VxModulatorPropID_LfoAttack, 0.0f, 0.0f, 0.0f);
  CVxModulatorCtx* l = Trigger(lfo, Params(Obj(1), 5, Voice(1)), d);
  for (int f = 0; f < 3; ++f) {
    engine.ProcessModulators(1024);
    EXPECT_NEAR(l->GetCurrentValue(), 0.3f, 1e-6) << f;
  }
  CVxModulator* saw = Make(VxModulatorType_LFO, VxModulatorScope_Voice, 712);
  saw->SetVxProp(VxModulatorPropID_LfoWaveform, (VxInt32)DSP::LFO::WAVEFORM_SAW_UP, 0, 0);
  saw->SetVxProp(VxModulatorPropID_LfoDepth, 100.0f, 0.0f, 0.0f);
  saw->SetVxProp(VxModulatorPropID_LfoAttack, 0.0f, 0.0f, 0.0f);
  saw->SetVxProp(VxModulatorPropID_LfoFrequency, 3.0f, 0.0f, 0.0f);
  CVxModulatorCtx* s = Trigger(saw, Params(Obj(1), 5, Voice(1)), d);
  engine.ProcessModulators(1024);
  const float before = s->GetCurrentValue();
  // Pausing goes through the voice's data and so stops the contexts triggered with it; four frames
  // then pass without moving the phase.
  d->Pause();
  for (int f = 0; f < 4; ++f) engine.ProcessModulators(1024);
  EXPECT_FLOAT_EQ(s->GetCurrentValue(), before);
  d->Resume();
  engine.ProcessModulators(1024);
  // One frame of 3 Hz later: phase + 3 x 1024 / 48000 (the saw starts half a cycle in).
  EXPECT_NEAR(s->GetCurrentValue(), std::fmod(before + 3.0 * 1024 / 48000, 1.0), 1e-4);

  // Random holds one value per period: at 1 Hz every frame of the first second gives the same one.
  CVxModulator* rnd = Make(VxModulatorType_LFO, VxModulatorScope_Voice, 713);
  rnd->SetVxProp(VxModulatorPropID_LfoWaveform, (VxInt32)DSP::LFO::WAVEFORM_RANDOM, 0, 0);
  rnd->SetVxProp(VxModulatorPropID_LfoDepth, 100.0f, 0.0f, 0.0f);
  rnd->SetVxProp(VxModulatorPropID_LfoAttack, 0.0f, 0.0f, 0.0f);
  CVxModulatorCtx* r = Trigger(rnd, Params(Obj(1), 5, Voice(1)), d);
  engine.ProcessModulators(1024);
  const float held = r->GetCurrentValue();
  int changes = 0;
  float prev = held;
  // With the frame before the loop, 141 frames make 3.008 s, just past the third period boundary.
  // One frame fewer would end at 2.987 s and miss the last change.
  for (int f = 0; f < 140; ++f) {  // about 3 s
    engine.ProcessModulators(1024);
    if (f < 40) {
      EXPECT_EQ(r->GetCurrentValue(), held) << f;
    }
    if (r->GetCurrentValue() != prev) ++changes;
    prev = r->GetCurrentValue();
  }
  EXPECT_EQ(changes, 3);
}

// Seventeen running contexts take two batches. Eight running still keep both and seven fall back
// to one, so the count that frees a batch lies well below the count that added it.
TEST_F(Fixture, BatchesGrowFreeAtHalfAndBufferModeIsChosenByRate) {
  std::vector<CVxModulatorCtx*> ctxs;
  CVxModulatorData* d = Data();
  for (int i = 0; i < 17; ++i) {
    CVxModulator* m = Make(VxModulatorType_LFO, VxModulatorScope_Voice, 720 + i);
    ctxs.push_back(Trigger(m, Params(Obj(1), 5, Voice(1)), d));
  }
  engine.ProcessModulators(1024);
  EXPECT_EQ(engine.NumBatches(VxModulatorType_LFO), 2u);
  // Paused contexts do not count as running, but the batches are only resized on the next
  // ProcessModulators.
  for (int i = 8; i < 17; ++i) ctxs[i]->Pause();  // 8 running: the spare batch stays
  engine.ProcessModulators(1024);
  EXPECT_EQ(engine.NumBatches(VxModulatorType_LFO), 2u);
  ctxs[7]->Pause();  // 7 running: freed
  engine.ProcessModulators(1024);
  EXPECT_EQ(engine.NumBatches(VxModulatorType_LFO), 1u);

  // Buffer mode only above rate / frame / 4 (11.71875 Hz) for a buffer user.
  CVxLFOCtx* l = static_cast<CVxLFOCtx*>(ctxs[0]);
  l->AddBufferUser();
  struct Case {
    float hz;
    VxUInt32 size;
  } cases[] = {{11.7f, 0}, {11.75f, 1024}, {20.0f, 1024}};
  for (const Case& c : cases) {
    // The size follows from the parameter at once, without a frame in between. With 48000 / 1024 /
    // 4 = 11.71875, 11.7 Hz stays at one value per frame and 11.75 Hz gets a buffer.
    l->SetParam(VxModulatorPropID_LfoFrequency, c.hz);
    EXPECT_EQ(l->GetBufferSize(), c.size) << c.hz;
  }
  CVxModulator* env = Make(VxModulatorType_Envelope, VxModulatorScope_Voice, 760);
  CVxEnvelopeCtx* e = static_cast<CVxEnvelopeCtx*>(Trigger(env, Params(Obj(1), 5, Voice(1)), d));
  e->AddBufferUser();
  // An attack or a decay shorter than two frames, 2048 samples, is enough for a buffer: 2047
  // samples qualify and 2048 do not, while a decay of 0.01 s is 480 samples and does.
  struct EnvCase {
    float attack, decay;
    VxUInt32 size;
  } envs[] = {{1.0f, 1.0f, 0}, {2047.0f / 48000, 1.0f, 1024}, {2048.0f / 48000, 1.0f, 0}, {1.0f, 0.01f, 1024}};
  for (const EnvCase& c : envs) {
    e->SetParam(VxModulatorPropID_EnvAttackTime, c.attack);
    e->SetParam(VxModulatorPropID_EnvDecayTime, c.decay);
    // Read only after both times are set, since either one alone can decide the result.
    EXPECT_EQ(e->GetBufferSize(), c.size) << c.attack << " " << c.decay;
  }
  // Buffer users are counted by hand, so each one added is removed before the fixture tears down.
  e->RemoveBufferUser();
  l->RemoveBufferUser();
}

TEST_F(Fixture, ABatchWithoutBufferMemoryKeepsItsContextsValuesAndOscillators) {
  CVxModulator* lfo = Make(VxModulatorType_LFO, VxModulatorScope_Voice, 770);
  lfo->SetVxProp(VxModulatorPropID_LfoFrequency, 20.0f, 0.0f, 0.0f);
  lfo->SetVxProp(VxModulatorPropID_LfoDepth, 100.0f, 0.0f, 0.0f);
  lfo->SetVxProp(VxModulatorPropID_LfoAttack, 0.0f, 0.0f, 0.0f);
  lfo->SetVxProp(VxModulatorPropID_LfoWaveform, (VxInt32)DSP::LFO::WAVEFORM_SAW_UP, 0, 0);
  CVxModulatorData* d = Data();
  CVxLFOCtx* l = static_cast<CVxLFOCtx*>(Trigger(lfo, Params(Obj(1), 5, Voice(1)), d));
  l->AddBufferUser();
  l->SetParam(VxModulatorPropID_LfoFrequency, 20.0f);
  ASSERT_EQ(l->GetBufferSize(), 1024u);
  engine.ProcessModulators(1024);
  const float v1 = l->GetCurrentValue();
  // A value above 0 is needed here, or the later check could not tell a kept value from a cleared
  // one.
  ASSERT_GT(v1, 0.0f);
  // The batch's buffer grows: the first allocation of the frame fails.
  CVxModulator* env = Make(VxModulatorType_LFO, VxModulatorScope_Voice, 771);
  CVxLFOCtx* l2 = static_cast<CVxLFOCtx*>(Trigger(env, Params(Obj(1), 5, Voice(1)), d));
  l2->AddBufferUser();
  l2->SetParam(VxModulatorPropID_LfoFrequency, 30.0f);
  // Armed right before the frame, so that the first call counted is the engine's own, and disarmed
  // right after it, so that later allocations succeed.
  FailingMemHooks::FailOnCall(1);
  engine.ProcessModulators(1024);
  FailingMemHooks::Disarm();
  EXPECT_FLOAT_EQ(l->GetCurrentValue(), v1);  // kept, not 0
  engine.ProcessModulators(1024);
  // The oscillator went on from where it stood: two frames of 20 Hz since v1 would be v1 + 0.853;
  // one frame (the skipped frame did not advance it) is v1 + 0.427.
  EXPECT_NEAR(l->GetCurrentValue(), std::fmod(v1 + 20.0 * 1024 / 48000, 1.0), 1e-3);
  l->RemoveBufferUser();
  l2->RemoveBufferUser();
}

TEST_F(Fixture, ModulatorDataGivesBuffersAndGainsAndAppliesAnEarlyRelease) {
  VolumeXfrmProvider provider(0.25f, 0.5f, 3);
  CVxModulatorData* empty = Data();
  // 33 is bits 0 and 5, the volume and make-up gain parameters.
  VxModulatorPropertyMask mask(33ull);
  // Both start away from 0 to show that the call writes them even when there is nothing to count.
  VxUInt32 b = 9, g = 9;
  empty->GetNumAutomatedModulators(mask, b, g);
  EXPECT_EQ(b + g, 0u);
  // The gains are multiplied together, so with no modulators the result is the neutral factor 1,
  // not 0.
  EXPECT_EQ(empty->GetCtrlRateOutput(mask), 1.0f);
  EXPECT_EQ(empty->GetPeakOutput(mask), 1.0f);

  // A release before the trigger applies to the modulators triggered later.
  CVxModulatorData* d = Data();
  // The data remembers the release, so the envelope triggered afterwards starts out released, at
  // frame 0.
  d->TriggerRelease(0);
  CVxModulator* fast = Make(VxModulatorType_LFO, VxModulatorScope_Voice, 780);
  fast->SetVxProp(VxModulatorPropID_LfoFrequency, 40.0f, 0.0f, 0.0f);
  CVxModulator* slow = Make(VxModulatorType_Envelope, VxModulatorScope_Voice, 781);
  CVxModulatorCtx *cf = nullptr, *cs = nullptr;
  bool n, t;
  // Triggered directly rather than through the fixture's helper, which passes no provider of gain
  // lines; the contexts must therefore be added to the engine by hand.
  VxModulatorProviderInfo info(nullptr, VxModulatorScope_Voice);
  info.pXfrmProvider = &provider;
  ASSERT_EQ(fast->Trigger(info, Params(Obj(1), 5, Voice(1)), d, cf, n, t), VX_Success);
  engine.AddContext(cf);
  ASSERT_EQ(slow->Trigger(info, Params(Obj(1), 5, Voice(1)), d, cs, n, t), VX_Success);
  engine.AddContext(cs);
  EXPECT_EQ(cs->GetState(), VxModulatorState_Released);
  EXPECT_EQ(cs->GetReleaseFrame(), 0u);
  engine.ProcessModulators(1024);
  d->GetNumAutomatedModulators(mask, b, g);
  // The 40 Hz LFO lies above the 11.72 Hz limit and is counted among the buffers; the envelope
  // gives one value per frame and is counted among the gains.
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(g, 1u);
  VxModulatorXfrm xf[2];
  VxModulatorGain gains[2];
  const VxReal32* bufs[2] = {};
  // Both counts go in as the room in the arrays and come back as the number of entries filled in.
  b = 2, g = 2;
  d->GetBufferList(mask, xf, gains, bufs, b, g);
  ASSERT_EQ(b, 1u);
  ASSERT_EQ(g, 1u);
  // The list hands out the context's own buffer, not a copy of it.
  EXPECT_EQ(bufs[0], cf->GetOutputBuffer());
  EXPECT_FLOAT_EQ(gains[0].m_fCur, 0.25f + 0.5f * cs->GetCurrentValue());
  EXPECT_FLOAT_EQ(gains[0].m_fPrev, 0.25f + 0.5f * cs->GetPreviousValue());
  // This product uses each modulator's previous value, the one at the start of the frame, while
  // the gain list above gives both ends.
  EXPECT_FLOAT_EQ(d->GetCtrlRateOutput(mask),
                  (0.25f + 0.5f * cf->GetPreviousValue()) * (0.25f + 0.5f * cs->GetPreviousValue()));
  // Only volume and make-up gain: a mask without them sees nothing.
  d->GetNumAutomatedModulators(VxModulatorPropertyMask(2ull), b, g);
  EXPECT_EQ(b + g, 0u);
}

TEST_F(Fixture, SteadyFramesAllocateNothing) {
  // Half fast LFOs in buffer mode, half envelopes with one value per frame.
  CVxModulatorData* d = Data();
  std::vector<CVxModulatorCtx*> users;
  for (int i = 0; i < 64; ++i) {
    const bool bLfo = i % 2 == 0;
    CVxModulator* m = Make(bLfo ? VxModulatorType_LFO : VxModulatorType_Envelope, VxModulatorScope_Voice, 900 + i);
    CVxModulatorCtx* c = Trigger(m, Params(Obj(1), 5, Voice(1)), d);
    if (bLfo) {
      c->AddBufferUser();
      c->SetParam(VxModulatorPropID_LfoFrequency, 20.0f);
      ASSERT_EQ(c->GetBufferSize(), 1024u);
      users.push_back(c);
    }
  }
  // The first frames may allocate batches and buffers. Counting starts only after them, so that
  // just the steady state is measured.
  for (int f = 0; f < 3; ++f) engine.ProcessModulators(1024);
  const std::uint32_t before = FailingMemHooks::AllocCalls();
  for (int f = 0; f < 50; ++f) ASSERT_EQ(engine.ProcessModulators(1024), VX_Success);
  EXPECT_EQ(FailingMemHooks::AllocCalls(), before);
  for (CVxModulatorCtx* c : users) c->RemoveBufferUser();
}

// A provider whose minimum scope is global makes both voices share a single instance. The
// voice-scoped case widens in the same way but without a post.
TEST_F(Fixture, ABusWidensNoteAndObjectScopesToGlobalWithAnErrorOnEveryTrigger) {
  MonitorScope monitor(65536);
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink errors;
  monitor->Register(&errors, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  monitor->DispatchAll();
  struct Case {
    VxModulatorType kind;
    VxModulatorScope authored;
    VxUInt32 code;  // 0: none
  } cases[] = {{VxModulatorType_LFO, VxModulatorScope_Note, VX::Monitor::ErrorCode_ModulatorScopeError_Inst},
               {VxModulatorType_LFO, VxModulatorScope_GameObject, VX::Monitor::ErrorCode_ModulatorScopeError_Obj},
               {VxModulatorType_LFO, VxModulatorScope_Voice, 0},
               {VxModulatorType_Envelope, VxModulatorScope_Note, VX::Monitor::ErrorCode_ModulatorScopeError_Inst},
               {VxModulatorType_Time, VxModulatorScope_Note, VX::Monitor::ErrorCode_ModulatorScopeError_Inst}};
  VxUniqueID id = 950;
  for (const Case& c : cases) {
    // Clears the posts of the previous case, so that the count below belongs to this one alone.
    errors.Clear();
    CVxModulator* m = Make(c.kind, c.authored, id++);
    CVxModulatorData* d = Data();
    // Without a game object (the posts read its ID): the invalid one is reported.
    CVxModulatorCtx* first = Trigger(m, Params(nullptr, 5, Voice(1)), d, VxModulatorScope_Global);
    CVxModulatorCtx* second = Trigger(m, Params(nullptr, 6, Voice(2)), d, VxModulatorScope_Global);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << id;  // one global instance, envelopes and time modulators too
    EXPECT_EQ(first->GetScope(), VxModulatorScope_Global);
    EXPECT_TRUE(first->GetRTPCKey().IsGlobal());
    monitor->DispatchAll();
    std::vector<ErrorItemFields> posted;
    for (const auto& item : errors.Items(VxMonitorData::MonitorDataMessage)) posted.push_back(ParseErrorItem(item));
    // Two posts, one for each trigger: the second reports as well, although it only joins the
    // instance the first one made.
    ASSERT_EQ(posted.size(), c.code ? 2u : 0u) << id;
    for (const ErrorItemFields& f : posted) {
      EXPECT_EQ(f.code, c.code);
      EXPECT_EQ(f.level, (VxUInt32)VX::Monitor::ErrorLevel_Error);
      EXPECT_EQ(f.objectID, m->ID());
      EXPECT_EQ(f.isBus, 0);
      EXPECT_EQ(f.gameObjID, (VxUInt64)VX_INVALID_GAME_OBJECT);
    }
    // Guards the index when the case posts nothing. The second post carries the second trigger's
    // playing ID.
    if (posted.size() == 2) {
      EXPECT_EQ(posted[1].playingID, 6u);
    }
  }
  // The sink was declared after the monitor and is destroyed before it, so it must be unregistered
  // while both still exist.
  monitor->Unregister(&errors);
}

TEST_F(Fixture, LiveEditsReachRunningInstancesAndAScopeChangeEndsThem) {
  CVxModulator* lfo = Make(VxModulatorType_LFO, VxModulatorScope_GameObject, 990);
  lfo->SetVxProp(VxModulatorPropID_LfoFrequency, 0.0f, 0.0f, 0.0f);
  lfo->SetVxProp(VxModulatorPropID_LfoAttack, 0.0f, 0.0f, 0.0f);
  CVxModulatorData* d = Data();
  CVxModulatorCtx* c = Trigger(lfo, Params(Obj(1), 5, Voice(1)), d);
  engine.ProcessModulators(1024);
  EXPECT_NEAR(c->GetCurrentValue(), 0.005f, 1e-7);  // the default depth, 1 %: at 0 Hz half of it
  // The edit is made on the modulator and reaches the running context by the next frame: half of
  // 40 % is 0.2.
  lfo->SetVxProp(VxModulatorPropID_LfoDepth, 40.0f, 0.0f, 0.0f);
  engine.ProcessModulators(1024);
  EXPECT_NEAR(c->GetCurrentValue(), 0.2f, 1e-6);
  lfo->SetVxProp(VxModulatorPropID_Scope, (VxInt32)VxModulatorScope_Voice, 0, 0);
  // The change of scope finishes the instance at once, but it stays in the modulator's list until
  // the next frame removes it.
  EXPECT_EQ(c->GetState(), VxModulatorState_Finished);
  engine.ProcessModulators(1024);
  EXPECT_FALSE(lfo->HasInstances());
}

// The delay runs in real time whatever the rate: five frames are 5120 samples, past the 4800
// needed. The 320 left over are dropped, and counting begins with the sixth frame at 1024 x rate.
TEST_F(Fixture, ATimeModulatorsDelayEndsWithATickOfNothingThenCountsAtItsRate) {
  struct Case {
    float rate;
    VxUInt32 perFrame;
  } cases[] = {{1.0f, 1024}, {2.0f, 2048}, {0.5f, 512}};
  VxUniqueID id = 1100;
  for (const Case& c : cases) {
    CVxModulator* m = Make(VxModulatorType_Time, VxModulatorScope_Voice, id++);
    m->SetVxProp(VxModulatorPropID_TimeInitialDelay, 0.1f, 0.0f, 0.0f);  // 4800 samples: 4.7 frames
    m->SetVxProp(VxModulatorPropID_TimePlaybackRate, c.rate, 0.0f, 0.0f);
    CVxModulatorCtx* t = Trigger(m, Params(Obj(1), 5, Voice(1)), Data());
    for (int f = 1; f <= 5; ++f) {
      engine.ProcessModulators(1024);
      EXPECT_EQ(t->GetElapsedFrames(), 0u) << c.rate << " frame " << f;  // the fifth ends the delay
    }
    for (int f = 1; f <= 3; ++f) {
      engine.ProcessModulators(1024);
      EXPECT_EQ(t->GetElapsedFrames(), c.perFrame * f) << c.rate;
    }
  }
}

TEST_F(Fixture, AnEnvelopeAuthoredAtGameObjectScopeIsReportedAndRunsAtThatScope) {
  vxbank::ModulatorRecipe s;
  s.id = 1200;
  s.props = {vxbank::PropRecipe{VxModulatorPropID_Scope, 0, true, VxModulatorScope_GameObject}};
  const vxbank::Bytes rec = vxbank::ModulatorRecord(s);
  // Created directly because Make would set the scope itself, and here it has to come from the
  // bank record. Adding it to mods still leaves its release to TearDown.
  CVxModulator* env = CVxModulator::Create(VxModulatorType_Envelope, 1200);
  mods.push_back(env);
  {
    AssertRecorder asserts;
    EXPECT_EQ(env->SetInitialValues(rec.data(), (VxUInt32)rec.size()), VX_Success);
    EXPECT_EQ(asserts.Count(), 0u) << "a bank's content is reported to the monitor, never asserted";
  }
  CVxModulatorCtx* a = Trigger(env, Params(Obj(1), 5, Voice(1)), Data());
  CVxModulatorCtx* b = Trigger(env, Params(Obj(1), 6, Voice(2)), Data());
  ASSERT_NE(a, nullptr);
  // The playing IDs differ, so an instance at note scope would not have been shared.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetScope(), VxModulatorScope_GameObject);
  EXPECT_TRUE(a->GetRTPCKey() == VxRTPCKey(Obj(1)));
}

TEST_F(Fixture, ATriggerOnAnInstanceFinishedThisFrameMakesANewOneThatKeepsItsTargets) {
  struct Target : IVxGameSyncTarget {
    VxRTPCKey key = VxRTPCKey(Obj(1));
    int calls = 0;
    const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key; }
    void OnGameSyncValueChanged(VxGameSyncID, const VxRTPCKey&, const VxGSValue&, const VxGSValue&) override { ++calls; }
  } t;
  CVxModulator* lfo = Make(VxModulatorType_LFO, VxModulatorScope_GameObject, 1300);
  CVxModulatorData* d = Data();
  CVxModulatorCtx* old = Trigger(lfo, Params(Obj(1), 5, Voice(1)), d);
  ASSERT_EQ(lfo->AddTarget(&t), VX_Success);
  // Finished but not yet removed: the old instance still sits under the same key when the next
  // trigger arrives, and it must not be reused.
  old->MarkFinished();  // the game object's values went away
  bool bNew = false;
  CVxModulatorCtx* fresh = Trigger(lfo, Params(Obj(1), 6, Voice(2)), Data(), VxModulatorScope_Voice, &bNew);
  EXPECT_TRUE(bNew);
  EXPECT_NE(fresh, old);
  engine.ProcessModulators(1024);  // the old one goes, the new one runs and tells the target
  // One call only: the target moved to the new instance, and the old one did not notify it on its
  // way out.
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(lfo->FindCtx(VxRTPCKey(Obj(1))), fresh);
  EXPECT_EQ(lfo->RemoveTarget(&t), VX_Success);
}
