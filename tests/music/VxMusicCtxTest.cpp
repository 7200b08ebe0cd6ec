// The music context base: the reference-counted tree, the life-cycle states, the last frame's
// stop offset, and play, stop, pause and resume with their fades.
#include <gtest/gtest.h>

#include <vector>

#include "music/VxMusicCtx.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "MusicTreeHost.h"

using namespace vxtest;

namespace {

int g_deleted = 0;

// A context of nothing in particular; counts its deletions.
class TestCtx : public CVxMusicCtx {
 public:
  explicit TestCtx(CVxMusicCtx* in_pParent) : CVxMusicCtx(in_pParent) {}
  ~TestCtx() override { ++g_deleted; }
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override { return in_id; }
};

// A leaf that records what its context hands down.
class Leaf : public CVxChildCtx {
 public:
  explicit Leaf(CVxMusicCtx* in_pParent) : CVxChildCtx(in_pParent) { Connect(); }
  void _Stop(VxUInt32) override {}
  void OnFrameEnd() override { ++frameEnds; }
  void OnLastFrame(VxUInt32 in_u) override { lastFrames.push_back(in_u); }
  void OnPaused() override { ++paused; }
  void OnResumed() override { ++resumed; }
  void SetPBIFade(void* in_pKey, VxReal32 in_f) override { fades.push_back({in_pKey, in_f}); }
  void OnPropertyChange(VxPropID in_e, VxReal32 in_f) override { props.push_back({in_e, in_f}); }
  void OnTriggerModulators() override {}
  void VirtualAddRef() override {}
  void VirtualRelease() override {}
  void OnEditDirty() override {}

  struct Fade {
    void* key;
    VxReal32 value;
  };
  std::vector<VxUInt32> lastFrames;
  std::vector<Fade> fades;
  std::vector<std::pair<VxPropID, VxReal32>> props;
  int frameEnds = 0, paused = 0, resumed = 0;
};

class VxMusicCtxTest : public ::testing::Test {
 protected:
  void SetUp() override { g_deleted = 0; }
  TestCtx* New(CVxMusicCtx* in_pParent = nullptr) {
    TestCtx* p = VxNew(VxMemID_Object, TestCtx(in_pParent));
    p->AddRef();  // the test's
    UserParams up;
    p->Init(nullptr, up, false);
    return p;
  }
  // Advances the transition manager by one buffer tick.
  void Tick() { host.Frame(); }

  ScopedMemoryMgr mem;
  MusicTreeHost host;
};

TEST_F(VxMusicCtxTest, ReferencesFormATreeThatGoesFromTheLeaves) {
  TestCtx* root = New();
  TestCtx* mid = New(root);
  TestCtx* leaf = New(mid);
  EXPECT_EQ(2u, root->GetRefCount());  // the test's and mid's
  EXPECT_EQ(2u, mid->GetRefCount());
  EXPECT_EQ(1u, root->NumChildren());
  root->Release();
  mid->Release();
  EXPECT_EQ(0, g_deleted);  // held by their children
  leaf->Release();          // the leaf goes, then mid, then root
  EXPECT_EQ(3, g_deleted);
}

TEST_F(VxMusicCtxTest, PausesNestAndOnlyAMasterResumeClearsThem) {
  TestCtx* c = New();
  Leaf leaf(c);
  c->_Play(VxMusicFade());
  c->_Pause(TransParams(0, VxCurveInterpolation_Linear));
  c->_Pause(TransParams(0, VxCurveInterpolation_Linear));
  Tick();  // the pause fade (time 0) ends
  EXPECT_TRUE(c->IsPaused());
  EXPECT_FALSE(c->RequiresProcessing());
  EXPECT_EQ(1, leaf.paused);
  c->_Resume(TransParams(0, VxCurveInterpolation_Linear), false);
  EXPECT_TRUE(c->IsPaused());
  EXPECT_EQ(1u, c->PauseCount());
  EXPECT_EQ(0, leaf.resumed);
  c->_Pause(TransParams(0, VxCurveInterpolation_Linear));
  c->_Pause(TransParams(0, VxCurveInterpolation_Linear));
  c->_Resume(TransParams(0, VxCurveInterpolation_Linear), true);  // a master resume clears every pause
  EXPECT_FALSE(c->IsPaused());
  EXPECT_EQ(0u, c->PauseCount());
  EXPECT_EQ(1, leaf.resumed);
  ASSERT_FALSE(leaf.fades.empty());
  EXPECT_EQ(1.0f, leaf.fades.back().value);  // resumed at full level at once
  EXPECT_EQ(1.0f, c->PauseResumeFadeRatio());
  c->_Cancel();
  leaf.Disconnect();
  c->Release();
}

TEST_F(VxMusicCtxTest, TheLastFrameEndsAtTheEarliestOffset) {
  TestCtx* c = New();
  Leaf leaf(c);
  c->_Play(VxMusicFade());
  c->OnLastFrame(100);
  c->OnLastFrame(50);
  c->OnLastFrame(VX_NO_IN_BUFFER_STOP_REQUESTED);  // never lowers
  c->OnLastFrame(70);
  EXPECT_EQ(50u, c->StopOffset());
  EXPECT_TRUE(c->IsLastFrame());
  EXPECT_TRUE(c->RequiresProcessing());
  EXPECT_EQ((std::vector<VxUInt32>{100, 50, VX_NO_IN_BUFFER_STOP_REQUESTED, 70}), leaf.lastFrames);
  VxUInt32 uFrame = 1024;
  c->ProcessPrologue(uFrame);
  EXPECT_EQ(50u, uFrame);  // this frame is processed up to the stop
  c->ProcessEpilogue();
  c->OnFrameEnd();
  EXPECT_TRUE(c->IsStopped());
  EXPECT_EQ(1, leaf.frameEnds);
  leaf.Disconnect();
  c->Release();
}

TEST_F(VxMusicCtxTest, StopsWithoutFadeAtOnceOrAtTheFrameEnd) {
  struct Case {
    const char* what;
    bool play, pause;
    VxTimeMs fade;
    VxUInt32 offset;
    bool stoppedAtOnce;
  };
  const Case cases[] = {
      {"playing, no fade, the whole frame", true, false, 0, VX_NO_IN_BUFFER_STOP_REQUESTED, false},
      {"playing, no fade, offset 0", true, false, 0, 0, true},
      {"paused, with a fade", true, true, 500, 300, true},
      {"idle, with a fade", false, false, 500, 300, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestCtx* c = New();
    if (k.play) c->_Play(VxMusicFade());
    if (k.pause) {
      c->_Pause(TransParams(0, VxCurveInterpolation_Linear));
      Tick();
      ASSERT_TRUE(c->IsPaused());
    }
    c->_Stop(TransParams(k.fade, VxCurveInterpolation_Linear), k.offset);
    EXPECT_EQ(k.stoppedAtOnce, c->IsStopped());
    if (!k.stoppedAtOnce) {
      EXPECT_TRUE(c->IsLastFrame());
      c->OnFrameEnd();
      EXPECT_TRUE(c->IsStopped());
    }
    c->Release();
  }
}

TEST_F(VxMusicCtxTest, FadesRunOnTheTransitionManagerAndTurnBack) {
  TestCtx* c = New();
  Leaf leaf(c);
  // 100 ms at 20 ms a tick: five ticks from 0 to 1.
  c->_Play(VxMusicFade(100, VxCurveInterpolation_Linear, 0));
  EXPECT_TRUE(c->IsPlaying());
  Tick();
  Tick();
  const VxReal32 fMid = c->PlayStopFadeRatio();
  EXPECT_GT(fMid, 0.0f);
  EXPECT_LT(fMid, 1.0f);
  ASSERT_FALSE(leaf.fades.empty());
  EXPECT_EQ((void*)nullptr != leaf.fades.back().key, true);
  // A stop while the fade-in runs turns it back from where it is.
  c->_Stop(TransParams(100, VxCurveInterpolation_Linear), VX_NO_IN_BUFFER_STOP_REQUESTED);
  EXPECT_TRUE(c->HasStopTrans());
  Tick();
  EXPECT_LT(c->PlayStopFadeRatio(), fMid);
  // A play while the stop fade runs turns it back toward 1 again.
  c->_Play(VxMusicFade(100, VxCurveInterpolation_Linear, 0));
  EXPECT_FALSE(c->HasStopTrans());
  for (int i = 0; i < 8; ++i) Tick();
  EXPECT_EQ(1.0f, c->PlayStopFadeRatio());
  EXPECT_TRUE(c->IsPlaying());
  // The stop fade's end stops the context at the end of its frame.
  c->_Stop(TransParams(40, VxCurveInterpolation_Linear), VX_NO_IN_BUFFER_STOP_REQUESTED);
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(0.0f, c->PlayStopFadeRatio());
  EXPECT_TRUE(c->IsLastFrame());
  EXPECT_EQ(VX_NO_IN_BUFFER_STOP_REQUESTED, leaf.lastFrames.back());
  // Both fades have their own key in the instances below.
  c->_Pause(TransParams(0, VxCurveInterpolation_Linear));
  Tick();
  EXPECT_NE(leaf.fades.front().key, leaf.fades.back().key);
  c->_Cancel();
  leaf.Disconnect();
  c->Release();
}

// A fade-in offset moves the fade's start by whole frames, truncated: 1500 samples at 1024 a
// frame start it one frame in (476 samples short), not two (548 past); under a frame, not at all.
TEST_F(VxMusicCtxTest, AFadeOffsetShiftsTheFadeByWholeFrames) {
  struct Case {
    VxInt32 offset;
    VxUInt32 ticksLate;
  };
  const Case cases[] = {{0, 0}, {1000, 0}, {1500, 1}, {2048, 2}};
  std::vector<VxReal32> reference;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offset);
    host.RestartTicks();
    TestCtx* c = New();
    c->_Play(VxMusicFade(100, VxCurveInterpolation_Linear, k.offset));
    std::vector<VxReal32> v;
    for (int i = 0; i < 8; ++i) {
      Tick();
      v.push_back(c->PlayStopFadeRatio());
    }
    if (reference.empty()) reference = v;
    // The same ramp, k.ticksLate ticks later.
    for (size_t i = k.ticksLate; i < v.size(); ++i) EXPECT_EQ(reference[i - k.ticksLate], v[i]) << i;
    for (size_t i = 0; i < k.ticksLate; ++i) EXPECT_EQ(0.0f, v[i]);
    c->_Cancel();
    c->Release();
  }
}

TEST_F(VxMusicCtxTest, PropertyChangesReachEveryChild) {
  TestCtx* c = New();
  Leaf a(c), b(c);
  c->_NotifyPropertyChange(VxPropID_PlaybackSpeed, 2.0f);
  ASSERT_EQ(1u, a.props.size());
  ASSERT_EQ(1u, b.props.size());
  EXPECT_EQ(2.0f, b.props[0].second);
  a.Disconnect();
  b.Disconnect();
  c->_Cancel();
  c->Release();
}

}  // namespace
