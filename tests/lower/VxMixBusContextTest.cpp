// A bus instance's behavioural context in the frame: the node starts it (the bus counts the
// activity and notifies it of its parameters) and ends it with itself; the frame's graph analysis
// evaluates it once a frame, so a bus volume, set before the sound or while it plays, reaches the
// device from a top-level bus and the parent's mix from a child bus, by its numbers; a bypass
// game parameter on the bus reaches the node's chain.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "FrameTestSupport.h"
#include "bus/VxBusFXContext.h"
#include "bus/VxMixBusCtx.h"
#include "gamesync/VxRTPCKey.h"
#include "support/EstimateBound.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kFrames = 512;
constexpr double kPi = 3.14159265358979323846;

// Voices play a 1 kHz sine.
struct CtxEngine : SignalVoiceEngine {
  CtxEngine() : SignalVoiceEngine(kFrames) {
    SignalVoice::s_script.signal = [](VxUInt32, VxUInt64 n) {
      return (float)std::sin(2.0 * kPi * 1000.0 * (double)n / 48000.0);
    };
  }
};

// The largest deviation of a captured frame from the tone at gain g (channel 0 and 1), with the
// tone's phase found from the first heard frame.
double Deviation(const std::vector<float>& in_frame, VxUInt64 in_n0, double in_fGain) {
  double fMax = 0.0;
  for (VxUInt32 k = 0; k < kFrames; ++k)
    for (VxUInt32 c = 0; c < 2; ++c) {
      const double want = in_fGain * std::sin(2.0 * kPi * 1000.0 * (double)(in_n0 + k) / 48000.0);
      fMax = std::max(fMax, std::fabs(want - in_frame[k * 2 + c]));
    }
  return fMax;
}

size_t FirstHeard(const DeviceCapture& in_capture) {
  size_t first = 0;
  while (first < in_capture.frames.size() && std::fabs(in_capture.frames[first][2]) < 1e-6f) ++first;
  return first;
}

double Lin(double in_dB) { return std::pow(10.0, in_dB / 20.0); }
// The engine converts decibels with a fast estimate: within 0.2 % of the level.
double Tolerance(double in_fGain) { return 2e-3 * in_fGain + 2e-6; }

}  // namespace

// The voice's pan row is 0.70710677 on both channels. The bus volume is on the top-level bus or
// on a child bus feeding it; it is set before the play, or after two frames (then one frame
// ramps, and the frames after carry the new level).
TEST(MixBusContext, ABusVolumeReachesTheOutputOfItsBus) {
  struct Case {
    const char* name;
    bool bChild;
    bool bBeforePlay;
    float fDB;
  };
  const Case cases[] = {
      {"top-level, set before", false, true, -6.0f},
      {"top-level, set while playing", false, false, -6.0f},
      {"child bus, set before", true, true, -12.0f},
      {"child bus, set while playing", true, false, -12.0f},
  };
  for (const Case& c : cases) {
    CtxEngine eng;
    CVxBus* pTop = eng.e.Bus(1);
    CVxBus* pBus = c.bChild ? eng.e.Bus(2, pTop) : pTop;
    if (c.bBeforePlay) pBus->SetVxProp(VxPropID_BusVolume, nullptr, VxValueMeaning_Absolute, c.fDB, 4, 0);
    eng.Play(1, pBus);
    DeviceCapture capture;
    eng.Start();
    for (int f = 0; f < 2; ++f) eng.e.Frame();
    if (!c.bBeforePlay) pBus->SetVxProp(VxPropID_BusVolume, nullptr, VxValueMeaning_Absolute, c.fDB, 4, 0);
    for (int f = 0; f < 3; ++f) eng.e.Frame();

    const size_t first = FirstHeard(capture);
    ASSERT_LT(first + 4, capture.frames.size()) << c.name;
    const double g = 0.70710677 * Lin(c.fDB);
    if (c.bBeforePlay) {
      for (size_t f = first; f < capture.frames.size(); ++f)
        EXPECT_LT(Deviation(capture.frames[f], (VxUInt64)(f - first) * kFrames, g), Tolerance(g)) << c.name << " frame " << f;
    } else {
      // Unity until the change, then the new level once the ramp frame is over. A child bus mixes
      // into its parent by its own balance-fade panning, whose centred stereo gains of 1 pass
      // through the square-root estimate (two estimates).
      const double fUnityTol = c.bChild ? 0.70710677 * EstimateBound(2) + 2e-6 : 2e-6;
      EXPECT_LT(Deviation(capture.frames[first], 0, 0.70710677), fUnityTol) << c.name;
      const size_t last = capture.frames.size() - 1;
      EXPECT_LT(Deviation(capture.frames[last], (VxUInt64)(last - first) * kFrames, g), Tolerance(g)) << c.name;
      EXPECT_LT(Deviation(capture.frames[last - 1], (VxUInt64)(last - 1 - first) * kFrames, g), Tolerance(g)) << c.name;
    }
  }
}

// The node starts its context with itself: the bus (and its parents) count one activity per
// instance and notify the context of their parameters; when the node goes, so do both.
TEST(MixBusContext, TheContextLivesAndEndsWithItsNode) {
  CtxEngine eng;
  CVxBus* pTop = eng.e.Bus(1);
  CVxBus* pChild = eng.e.Bus(2, pTop);
  eng.Play(1, pChild);
  eng.Start();
  eng.e.Frame();
  VxVPL* pChildEntry = EntryOf(pChild, eng.e.Obj(1));
  VxVPL* pTopEntry = EntryOf(pTop, eng.e.Obj(1));
  ASSERT_NE(nullptr, pChildEntry);
  ASSERT_NE(nullptr, pTopEntry);
  ASSERT_NE(nullptr, pChildEntry->GetMixBusCtx());
  EXPECT_TRUE(pChildEntry->GetMixBusCtx()->IsInitialized());
  EXPECT_TRUE(pChildEntry->GetMixBusCtx()->ParamsValid());
  EXPECT_EQ(pChildEntry, pChildEntry->GetMixBusCtx()->GetMixBusNode());
  // Each instance counts on its bus and on the busses above it.
  EXPECT_EQ(1u, pChild->GetActivityCount());
  EXPECT_EQ(2u, pTop->GetActivityCount());
  EXPECT_NE(nullptr, pChild->FindParamTarget(pChildEntry->GetMixBusCtx()));
  EXPECT_NE(nullptr, pTop->FindParamTarget(pTopEntry->GetMixBusCtx()));

  CVxLEngine::Stop();
  EXPECT_EQ(nullptr, EntryOf(pChild, eng.e.Obj(1)));
  EXPECT_EQ(0u, pChild->GetActivityCount());
  EXPECT_EQ(0u, pTop->GetActivityCount());
  EXPECT_EQ(0u, pChild->NumParamTargets());
  EXPECT_EQ(0u, pTop->NumParamTargets());
  // A change of the bus reaches no context any more (nothing is left to notify).
  pChild->SetVxProp(VxPropID_BusVolume, nullptr, VxValueMeaning_Absolute, -3.0f, 4, 0);
}

// The context's bypass deltas (a game parameter on the bypass properties) reach the node's chain.
TEST(MixBusContext, BypassDeltasReachTheNodesChain) {
  CtxEngine eng;
  CVxBus* pBus = eng.e.Bus(1);
  eng.Play(1, pBus);
  eng.Start();
  eng.e.Frame();
  VxVPL* pEntry = EntryOf(pBus, eng.e.Obj(1));
  ASSERT_NE(nullptr, pEntry);
  CVxMixBusCtx* pCtx = pEntry->GetMixBusCtx();
  ASSERT_NE(nullptr, pCtx);
  VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, 1);
  const VxInt16 iBefore = pEntry->GetFxBypassAll();
  pCtx->UpdateTargetParam(src, VxPropID_BypassAllFX, VxPropID_BypassAllFX, 1.0f, 1.0f);
  EXPECT_EQ(iBefore + 1, pEntry->GetFxBypassAll());
  EXPECT_TRUE(pEntry->IsBypassChanged());
  pCtx->UpdateTargetParam(src, VxPropID_BypassAllFX, VxPropID_BypassAllFX, 0.0f, -1.0f);
  EXPECT_EQ(iBefore, pEntry->GetFxBypassAll());
}

// A bus effect reads the gain between its bus and the device through its context: a child bus
// under a top-level bus at -12 dB is heard 12 dB down.
TEST(MixBusContext, ABusEffectReadsItsBussDownstreamGainThroughItsContext) {
  CtxEngine eng;
  CVxBus* pTop = eng.e.Bus(1);
  CVxBus* pChild = eng.e.Bus(2, pTop);
  pTop->SetVxProp(VxPropID_BusVolume, nullptr, VxValueMeaning_Absolute, -12.0f, 4, 0);
  eng.Play(1, pChild);
  eng.Start();
  for (int f = 0; f < 3; ++f) eng.e.Frame();
  VxVPL* pChildEntry = EntryOf(pChild, eng.e.Obj(1));
  ASSERT_NE(nullptr, pChildEntry);
  CVxBusFXContext ctx(pChildEntry, 0, pChildEntry->GetBusContext(), 0);
  // The bus volume to linear and the connection's level back to decibels in the analysis, then
  // the context's answer to linear: two fast powers of ten (each within 0.25 %) and one fast
  // logarithm (within 0.001, 0.02 dB).
  const double fBound = (1.0025 * 1.0025 * Lin(0.02)) - 1.0;
  EXPECT_NEAR(Lin(-12.0), ctx.GetDownstreamGain(), Lin(-12.0) * fBound);
  // An effect of a bus with no instance reads unity.
  CVxBusFXContext alone(nullptr, 0, pChildEntry->GetBusContext(), 0);
  EXPECT_EQ(1.0f, alone.GetDownstreamGain());
}
