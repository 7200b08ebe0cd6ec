// Transitions and their manager: ticks from milliseconds, progress per buffer and the exact
// target at the end, mirrored curves, decibel fades, pauses, retargeting, filtering, users that
// leave, termination; the fade curves against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "base/VxMath.h"
#include "gamesync/VxTransitionManager.h"
#include "lower/VxLEngine.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

struct Step {
  VxUInt32 tick;
  VxReal32 value;
  bool done;
};

class RecordingUser : public ITransitionable {
 public:
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bDone) override {
    steps.push_back({m_uTick, in_fValue, in_bDone});
    lastTarget = in_eTarget;
    if (in_bDone) pTransition = nullptr;
  }
  VxUInt32 m_uTick = 0;
  std::vector<Step> steps;
  VxInt64 lastTarget = 0;
  CVxTransition* pTransition = nullptr;
};

class Transitions : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uSavedMs = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = 21;
  }
  void TearDown() override {
    m_mgr.Term();
    VxAudioLibSettings::g_msPerBufferTick = m_uSavedMs;
  }
  CVxTransition* Start(RecordingUser& io_user, VxReal32 in_from, VxReal32 in_to, VxTimeMs in_ms,
                       VxCurveInterpolation in_curve = VxCurveInterpolation_Linear, bool in_bdB = false,
                       bool in_bMirror = false, bool in_bFiltered = false, VxInt64 in_target = 0x10000000) {
    io_user.pTransition = m_mgr.AddTransitionToList(
        TransitionParameters(&io_user, in_target, in_from, in_to, in_ms, in_curve, 9, in_bdB, in_bMirror, in_bFiltered));
    return io_user.pTransition;
  }
  // Processes ticks from..to inclusive, stamping the user's steps.
  void Run(RecordingUser& io_user, VxUInt32 in_from, VxUInt32 in_to) {
    for (VxUInt32 t = in_from; t <= in_to; ++t) {
      io_user.m_uTick = t;
      m_mgr.ProcessTransitionsList(t);
    }
  }
  VxUInt16 Fades() const {
    VxUInt16 f, s;
    m_mgr.GetTransitionsUsage(f, s);
    return f;
  }

  // Users outlive the manager's Term in TearDown.
  RecordingUser& NewUser() {
    m_users.emplace_back();
    return m_users.back();
  }

  ScopedMemoryMgr m_mem;
  std::deque<RecordingUser> m_users;
  CVxTransitionManager m_mgr;
  VxUInt32 m_uSavedMs = 0;
};

}  // namespace

TEST_F(Transitions, MillisecondsBecomeWholeBuffers) {
  struct Case {
    VxTimeMs ms;
    VxUInt32 ticks;
  } cases[] = {{0, 0}, {1, 1}, {21, 1}, {22, 2}, {1000, 48}, {-1, 0}, {-100, 0}, {-2147483647, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.ticks, CVxTransition::Convert(c.ms)) << c.ms;
}

// 1000 ms at 21 ms a buffer: progress k/48 at ticks 1..47, then the exact target.
TEST_F(Transitions, LinearSecondLastsFortyEightTicks) {
  RecordingUser& user = NewUser();
  ASSERT_NE(nullptr, Start(user, 2.f, 7.f, 1000));
  EXPECT_EQ(48u, user.pTransition->GetDurationInBufferTick());
  Run(user, 1, 60);
  ASSERT_EQ(48u, user.steps.size());
  for (VxUInt32 k = 1; k <= 47; ++k) {
    EXPECT_EQ(k, user.steps[k - 1].tick);
    EXPECT_NEAR(2.f + 5.f * (double)k / 48.0, user.steps[k - 1].value, 1e-5);
    EXPECT_FALSE(user.steps[k - 1].done);
  }
  EXPECT_EQ(48u, user.steps[47].tick);
  EXPECT_EQ(7.f, user.steps[47].value);
  EXPECT_TRUE(user.steps[47].done);
  EXPECT_EQ(0u, Fades());
}

// Zero and negative durations end at the first pass with the target, once. A negative time from
// a bank would otherwise wrap to some four billion buffers.
TEST_F(Transitions, ZeroAndNegativeDurationsEndAtTheFirstPass) {
  for (VxTimeMs ms : {0, -1, -500}) {
    RecordingUser& user = NewUser();
    ASSERT_NE(nullptr, Start(user, 0.f, 3.f, ms));
    Run(user, 1, 5);
    ASSERT_EQ(1u, user.steps.size()) << ms;
    EXPECT_EQ(1u, user.steps[0].tick);
    EXPECT_EQ(3.f, user.steps[0].value);
    EXPECT_TRUE(user.steps[0].done);
  }
}

TEST_F(Transitions, DecreasingMirroredCurvesSwap) {
  struct Case {
    VxCurveInterpolation given, rising, falling;
  } cases[] = {
      {VxCurveInterpolation_Log3, VxCurveInterpolation_Log3, VxCurveInterpolation_Exp3},
      {VxCurveInterpolation_Sine, VxCurveInterpolation_Sine, VxCurveInterpolation_SineRecip},
      {VxCurveInterpolation_Log1, VxCurveInterpolation_Log1, VxCurveInterpolation_Exp1},
      {VxCurveInterpolation_Linear, VxCurveInterpolation_Linear, VxCurveInterpolation_Linear},
      {VxCurveInterpolation_InvSCurve, VxCurveInterpolation_InvSCurve, VxCurveInterpolation_InvSCurve},
      {VxCurveInterpolation_SCurve, VxCurveInterpolation_SCurve, VxCurveInterpolation_SCurve},
  };
  for (const Case& c : cases) {
    RecordingUser &up = NewUser(), &down = NewUser(), &plain = NewUser();
    EXPECT_EQ(c.rising, Start(up, 0.f, 1.f, 100, c.given, false, true)->GetCurve());
    EXPECT_EQ(c.falling, Start(down, 1.f, 0.f, 100, c.given, false, true)->GetCurve());
    EXPECT_EQ(c.given, Start(plain, 1.f, 0.f, 100, c.given, false, false)->GetCurve());
  }
  // The falling Log3 runs as Exp3: the value at progress 1/2 is 1 - (1/2)^3.
  RecordingUser& user = NewUser();
  Start(user, 1.f, 0.f, 42, VxCurveInterpolation_Log3, false, true);  // 2 ticks
  Run(user, 1, 2);
  ASSERT_EQ(2u, user.steps.size());
  EXPECT_NEAR(1.0 - 0.125, user.steps[0].value, 1e-6);
}

// A decibel fade runs on linear gains and ends on exactly 0 dB.
TEST_F(Transitions, DecibelFadeEndsOnExactlyZero) {
  RecordingUser& user = NewUser();
  Start(user, -96.f, 0.f, 210, VxCurveInterpolation_Linear, true);  // 10 ticks
  Run(user, 1, 10);
  ASSERT_EQ(10u, user.steps.size());
  const double linStart = std::pow(10.0, -96.0 / 20.0);
  for (VxUInt32 k = 1; k < 10; ++k) {
    const double lin = linStart + (1.0 - linStart) * k / 10.0;
    EXPECT_NEAR(20.0 * std::log10(lin), user.steps[k - 1].value, 0.05) << k;  // fast log and power
  }
  EXPECT_EQ(0.f, user.steps[9].value);
  EXPECT_TRUE(user.steps[9].done);
}

TEST_F(Transitions, APauseOfTenTicksEndsTenTicksLate) {
  RecordingUser& user = NewUser();
  CVxTransition* t = Start(user, 0.f, 1.f, 210);  // 10 ticks: would end at tick 10
  Run(user, 1, 3);
  m_mgr.Pause(t);
  Run(user, 4, 13);  // paused from tick 4 to 13
  m_mgr.Resume(t);
  Run(user, 14, 30);
  ASSERT_FALSE(user.steps.empty());
  EXPECT_EQ(20u, user.steps.back().tick);
  EXPECT_TRUE(user.steps.back().done);
  EXPECT_EQ(10u, user.steps.size());  // 3 before the pause, 7 after
  // A pause and a resume before the next pass cancel each other.
  RecordingUser& other = NewUser();
  CVxTransition* t2 = Start(other, 0.f, 1.f, 42);
  m_mgr.Pause(t2);
  m_mgr.Resume(t2);
  Run(other, 1, 2);
  EXPECT_EQ(2u, other.steps.size());
}

TEST_F(Transitions, RetargetingAFadeOfTheSameKindNeverLengthensIt) {
  RecordingUser& stop = NewUser();
  CVxTransition* t = Start(stop, 1.f, 0.f, 210, VxCurveInterpolation_Linear, false, true, false, 0x02000000);
  m_mgr.ChangeParameter(t, 0x02000000, 0.f, 2100, VxCurveInterpolation_Linear, VxValueMeaning_Default);
  EXPECT_EQ(10u, t->GetDurationInBufferTick());
  m_mgr.ChangeParameter(t, 0x01000000, 1.f, 2100, VxCurveInterpolation_Linear, VxValueMeaning_Default);
  EXPECT_EQ(100u, t->GetDurationInBufferTick());
  // A game-sync glide retargeted with an offset adds to its target.
  RecordingUser& glide = NewUser();
  CVxTransition* g = Start(glide, 0.f, 10.f, 210);
  m_mgr.ChangeParameter(g, 0x10000000, 2.f, 210, VxCurveInterpolation_Linear, VxValueMeaning_Offset);
  EXPECT_EQ(12.f, g->GetTargetValue());
}

TEST_F(Transitions, FilteredTransitionApproachesByItsCoefficient) {
  const VxUInt32 savedN = VxAudioLibSettings::g_uNumSamplesPerFrame, savedF = VxAudioLibSettings::g_pipelineCoreFrequency;
  VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
  VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
  RecordingUser& user = NewUser();
  Start(user, 0.f, 1.f, 210, VxCurveInterpolation_Linear, false, false, true);
  const double c = std::exp(-1024.0 / (48000.0 * 0.2 * 0.21));
  Run(user, 1, 10);
  ASSERT_EQ(10u, user.steps.size());
  double expected = 0.0;
  for (VxUInt32 k = 0; k < 9; ++k) {
    expected = c * (expected - 1.0) + 1.0;
    EXPECT_NEAR(expected, user.steps[k].value, 1e-5);
  }
  EXPECT_EQ(1.f, user.steps[9].value);
  VxAudioLibSettings::g_uNumSamplesPerFrame = savedN;
  VxAudioLibSettings::g_pipelineCoreFrequency = savedF;
}

TEST_F(Transitions, AUserThatLeavesIsNotToldAndTermCompletesTheRest) {
  RecordingUser &gone = NewUser(), &kept = NewUser();
  CVxTransition* t = Start(gone, 0.f, 1.f, 210);
  Start(kept, 5.f, 6.f, 2100);
  Run(gone, 1, 1);
  EXPECT_EQ(VX_Success, m_mgr.RemoveTransitionUser(t, &gone));
  EXPECT_EQ(VX_Fail, m_mgr.RemoveTransitionUser(t, &gone));
  Run(gone, 2, 3);
  EXPECT_EQ(1u, gone.steps.size());
  EXPECT_EQ(1u, Fades());
  m_mgr.Term();
  ASSERT_FALSE(kept.steps.empty());
  EXPECT_EQ(6.f, kept.steps.back().value);
  EXPECT_TRUE(kept.steps.back().done);
}

// Fades that end in the same passes, interleaved with fades that run on (every item of many
// continuous walks): each is told every tick until its own end, ends once with its target, the
// list holds exactly those still running, and a fade a user starts while told (appended during
// the pass) is told in that same pass and runs on.
namespace {
class ChainingUser : public RecordingUser {
 public:
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bDone) override {
    RecordingUser::TransUpdateValue(in_eTarget, in_fValue, in_bDone);
    if (in_bDone && pMgr && pNext)
      pNext->pTransition = pMgr->AddTransitionToList(
          TransitionParameters(pNext, 0x10000000, 0.f, 1.f, 210, VxCurveInterpolation_Linear, 9, false, false, false));
  }
  CVxTransitionManager* pMgr = nullptr;
  RecordingUser* pNext = nullptr;
};
}  // namespace

TEST_F(Transitions, ManyFadesEndingInOnePassEachEndOnceAndTheRestRunOn) {
  constexpr VxUInt32 kUsers = 60;
  std::vector<VxUInt32> ticks;
  for (VxUInt32 k = 0; k < kUsers; ++k) {
    ticks.push_back(k % 5 + 1);
    ASSERT_NE(nullptr, Start(NewUser(), 0.f, 10.f + (VxReal32)k, 21 * (VxTimeMs)ticks.back()));
  }
  ChainingUser chain;
  RecordingUser& next = NewUser();
  chain.pMgr = &m_mgr;
  chain.pNext = &next;
  chain.pTransition = m_mgr.AddTransitionToList(
      TransitionParameters(&chain, 0x10000000, 0.f, 1.f, 63, VxCurveInterpolation_Linear, 9, false, false, false));
  ASSERT_NE(nullptr, chain.pTransition);
  for (VxUInt32 t = 1; t <= 11; ++t) {
    for (RecordingUser& u : m_users) u.m_uTick = t;
    chain.m_uTick = t;
    m_mgr.ProcessTransitionsList(t);
    VxUInt32 uRunning = 0;
    for (VxUInt32 k = 0; k < kUsers; ++k) uRunning += ticks[k] > t;
    uRunning += t < 3;                // the chaining fade ends at tick 3
    uRunning += t >= 3 && t < 10;     // the one it starts there (from tick 0, 10 ticks) runs to 10
    EXPECT_EQ(uRunning, Fades()) << t;
  }
  for (VxUInt32 k = 0; k < kUsers; ++k) {
    const RecordingUser& u = m_users[k];
    ASSERT_EQ(ticks[k], u.steps.size()) << k;
    for (VxUInt32 i = 0; i < ticks[k]; ++i) {
      EXPECT_EQ(i + 1, u.steps[i].tick) << k;
      EXPECT_EQ(i + 1 == ticks[k], u.steps[i].done) << k;
    }
    EXPECT_EQ(10.f + (VxReal32)k, u.steps.back().value) << k;
  }
  ASSERT_EQ(3u, chain.steps.size());
  EXPECT_TRUE(chain.steps.back().done);
  ASSERT_EQ(8u, next.steps.size());
  for (VxUInt32 i = 0; i < 8; ++i) EXPECT_EQ(3 + i, next.steps[i].tick);
  EXPECT_NEAR(0.3, next.steps[0].value, 1e-6);
  EXPECT_EQ(1.f, next.steps.back().value);
  EXPECT_TRUE(next.steps.back().done);
}

// The fade curves from 0 to 1 against their closed forms, within the polynomial approximations.
TEST(FadeCurves, MatchTheirClosedForms) {
  const double pi = 3.14159265358979;
  struct Case {
    VxCurveInterpolation curve;
    double (*f)(double);
    double tol;
  } cases[] = {
      {VxCurveInterpolation_Log3, [](double t) { return 1.0 - (1 - t) * (1 - t) * (1 - t); }, 1e-6},
      {VxCurveInterpolation_Sine, [](double t) { return std::sin(3.14159265358979 * t / 2); }, 2e-3},
      {VxCurveInterpolation_Log1, [](double t) { return t * (3 - t) / 2; }, 1e-6},
      {VxCurveInterpolation_InvSCurve,
       [](double t) { return t <= 0.5 ? std::sin(3.14159265358979 * t) / 2 : 1 - std::sin(3.14159265358979 * (1 - t)) / 2; },
       1e-5},
      {VxCurveInterpolation_Linear, [](double t) { return t; }, 1e-6},
      {VxCurveInterpolation_SCurve, [](double t) { return (1 - std::cos(3.14159265358979 * t)) / 2; }, 1e-3},
      {VxCurveInterpolation_Exp1, [](double t) { return t * (t + 1) / 2; }, 1e-6},
      {VxCurveInterpolation_SineRecip, [](double t) { return 1 - std::cos(3.14159265358979 * t / 2); }, 1e-4},
      {VxCurveInterpolation_Exp3, [](double t) { return t * t * t; }, 1e-6},
  };
  (void)pi;
  for (const Case& c : cases) {
    for (int i = 0; i <= 20; ++i) {
      const double t = i / 20.0;
      EXPECT_NEAR(c.f(t), VxInterpolation::InterpolateNoCheck((VxReal32)t, 0.f, 1.f, c.curve), c.tol)
          << "curve " << c.curve << " t " << t;
      // Scaled to another range the same shape follows.
      EXPECT_NEAR(3.0 - 2.0 * c.f(t), VxInterpolation::InterpolateNoCheck((VxReal32)t, 3.f, 1.f, c.curve), 2 * c.tol + 1e-6);
    }
  }
  // The S curve never passes its target; the inverted S gives half the distance at t = 1/2.
  for (int i = 0; i <= 100; ++i)
    EXPECT_LE(VxInterpolation::InterpolateNoCheck(i / 100.f, 0.f, 1.f, VxCurveInterpolation_SCurve), 1.f);
  EXPECT_NEAR(0.49999967, VxInterpolation::InterpolateNoCheck(0.5f, 0.f, 1.f, VxCurveInterpolation_InvSCurve), 1e-7);
  AssertRecorder rec;
  EXPECT_EQ(0.f, VxInterpolation::InterpolateNoCheck(0.5f, 0.f, 1.f, (VxCurveInterpolation)9));
  EXPECT_TRUE(rec.Saw("Fade curve not supported"));
}
