// Lower-engine commands: the command list's pre-allocated block and its growth, sync groups that
// start together, commands applied right after a start, stopped instances, and waiting voices
// that count their start offset down.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LowerEngineTestSupport.h"

using namespace vxtest;

TEST(VxLEngineCmds, TheFirst512CommandsAllocateNothingThenOneItemEach) {
  LowerEngine e;
  TestPBI a(e.Obj(1));
  FailingMemHooks::Reset();
  for (VxUInt32 i = 0; i < CVxLEngineCmds::kPreallocatedCmds; ++i) ASSERT_EQ(VX_Success, a._Pause());
  EXPECT_EQ(0u, FailingMemHooks::AllocCalls());
  e.TakeErrorCodes();

  // One more needs an item of its own: without memory it is refused with error 53.
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX_Fail, a._Resume());
  FailingMemHooks::Disarm();
  EXPECT_EQ(CVxLEngineCmds::kPreallocatedCmds, CVxLEngineCmds::Commands().Length());
  const std::vector<VxUInt32> codes = e.TakeErrorCodes();
  EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), 53u));

  const VxUInt32 uCalls = FailingMemHooks::AllocCalls();
  ASSERT_EQ(VX_Success, a._Resume());
  ASSERT_EQ(VX_Success, a._Resume());
  EXPECT_EQ(uCalls + 2, FailingMemHooks::AllocCalls());
  EXPECT_EQ(CVxLEngineCmds::kPreallocatedCmds + 2, CVxLEngineCmds::Commands().Length());
  CVxLEngineCmds::DequeuePBI(&a);
  EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty());
}

TEST(VxLEngineCmds, ASyncGroupWaitsForItsSlowestVoiceAndStartsTogether) {
  LowerEngine e;
  CVxBus* pBus = e.Bus(100);
  TestPBI fast(e.Obj(1), pBus, 1), slow(e.Obj(1), pBus, 2), other(e.Obj(1), pBus, 3);
  slow.iMediaWaits = 3;
  ASSERT_EQ(VX_Success, fast._Play());
  ASSERT_EQ(VX_Success, slow._Play());
  CVxLEngineCmds::IncrementSyncCount();
  ASSERT_EQ(VX_Success, other._Play());  // its own group: not held by the slow one
  CVxLEngineCmds::IncrementSyncCount();
  int iPass = 0;
  while (slow.iMediaWaits > 0 || !slow.GetCbx() || slow.GetCbx()->GetState() != CVxVPLSrcCbxNode::State_Playing) {
    e.Pass();
    ASSERT_LT(++iPass, 10);
    ASSERT_NE(nullptr, other.GetCbx());
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, other.GetCbx()->GetState());
    ASSERT_NE(nullptr, fast.GetCbx());
    // The fast voice plays exactly when the slow one does.
    const bool bSlowPlays = slow.GetCbx() && slow.GetCbx()->GetState() == CVxVPLSrcCbxNode::State_Playing;
    EXPECT_EQ(bSlowPlays, fast.GetCbx()->GetState() == CVxVPLSrcCbxNode::State_Playing) << iPass;
  }
  EXPECT_EQ(3, iPass);  // not ready three times: the first pass asks twice, the second once
  EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty());
  EXPECT_EQ(3u, CVxLEngine::Sources().Length());
}

TEST(VxLEngineCmds, CommandsQueuedAfterAPlayInItsGroupApplyRightAfterTheStart) {
  struct Case {
    const char* what;
    bool bPause;
    bool bSeek;
    bool bPlayPaused;
    CVxVPLSrcCbxNode::State eState;
  };
  const Case cases[] = {
      {"play", false, false, false, CVxVPLSrcCbxNode::State_Playing},
      {"play, pause", true, false, false, CVxVPLSrcCbxNode::State_Paused},
      {"play paused", false, false, true, CVxVPLSrcCbxNode::State_Paused},
      {"play, seek", false, true, false, CVxVPLSrcCbxNode::State_Playing},
  };
  for (const Case& c : cases) {
    LowerEngine e;
    TestPBI a(e.Obj(1), e.Bus(100));
    a.iMediaWaits = 2;  // not ready in the first pass (play and pending passes): the seek waits too
    ASSERT_EQ(VX_Success, a._Play(c.bPlayPaused));
    if (c.bPause) {
      ASSERT_EQ(VX_Success, a._Pause());
    }
    if (c.bSeek) {
      ASSERT_EQ(VX_Success, a.SeekPercent(0.5f));
    }
    e.Pass();
    ASSERT_NE(nullptr, a.GetCbx()) << c.what;
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Initial, a.GetCbx()->GetState()) << c.what;
    EXPECT_EQ(0u, a.GetCbx()->NumSeeks()) << c.what;
    e.Pass();
    EXPECT_EQ(c.eState, a.GetCbx()->GetState()) << c.what;
    EXPECT_EQ(c.bSeek ? 1u : 0u, a.GetCbx()->NumSeeks()) << c.what;
    EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty()) << c.what;
    EXPECT_TRUE(e.TakeErrorCodes().empty()) << c.what;
  }
}

TEST(VxLEngineCmds, AnInstanceStoppedBeforeThePlayPassIsDestroyedWithoutAVoice) {
  LowerEngine e;
  TestPBI a(e.Obj(1), e.Bus(100));
  ASSERT_EQ(VX_Success, a._Play());
  a._Stop();
  e.Pass();
  EXPECT_TRUE(a.IsDestroyPending());
  EXPECT_EQ(CVxPBI::DestroyReason_Stopped, a.GetDestroyReason());
  EXPECT_EQ(nullptr, a.GetCbx());
  EXPECT_EQ(0u, CVxLEngine::Sources().Length());
  EXPECT_EQ(0u, CVxLEngine::VPLs().Length());
  EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty());
}

// A start three frames and a bit ahead waits, counting down one frame (times the playback speed)
// per frame unless paused, and connects in the frame where the start falls within reach.
TEST(VxLEngineCmds, AWaitingVoiceCountsItsStartOffsetDownUnlessPaused) {
  struct Case {
    VxReal32 fSpeed;
    bool bPaused;
    std::vector<VxInt32> offsets;  // after each pass
  };
  const Case cases[] = {
      {1.0f, false, {3 * 512 + 10 - 512, 10 + 512, 10}},
      {2.0f, false, {10 + 512, 10 - 512}},
      {1.0f, true, {3 * 512 + 10, 3 * 512 + 10, 3 * 512 + 10}},
  };
  for (const Case& c : cases) {
    LowerEngine e;
    TestPBI a(e.Obj(1), e.Bus(100));
    a.SetFrameOffset(3 * 512 + 10);
    a.SetPlaybackSpeed(c.fSpeed);
    ASSERT_EQ(VX_Success, a._Play());
    if (c.bPaused) {
      ASSERT_EQ(VX_Success, a._Pause());
    }
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      e.Pass();
      EXPECT_EQ(c.offsets[i], a.GetFrameOffset()) << c.fSpeed << " pass " << i;
      // The commands ran before the frame counted down: the voice still waits.
      EXPECT_EQ(a.GetCbx(), CVxLEngineCmds::FirstDisconnectedSource()) << c.fSpeed << " pass " << i;
    }
    if (!c.bPaused) {
      e.Pass();
      EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, a.GetCbx()->GetState()) << c.fSpeed;
      EXPECT_EQ(1u, CVxLEngine::Sources().Length());
    }
  }
}

// A stopped instance's waiting voice goes at the next frame, with its commands.
TEST(VxLEngineCmds, AWaitingVoiceOfAStoppedInstanceIsDestroyed) {
  LowerEngine e;
  TestPBI a(e.Obj(1), e.Bus(100));
  a.iMediaWaits = 5;
  ASSERT_EQ(VX_Success, a._Play());
  e.Pass();
  ASSERT_NE(nullptr, CVxLEngineCmds::FirstDisconnectedSource());
  ASSERT_EQ(VX_Success, a.SeekPercent(0.25f));
  a._Stop();
  e.Frame();
  EXPECT_EQ(nullptr, CVxLEngineCmds::FirstDisconnectedSource());
  EXPECT_EQ(nullptr, a.GetCbx());
  EXPECT_TRUE(CVxLEngineCmds::Commands().IsEmpty());
  EXPECT_TRUE(e.TakeErrorCodes().empty());
}
