// A segment played at the top of a music tree, frame by frame at 48 kHz and 1024 samples a
// frame: the music callbacks land in the frames of their grid positions, the playback speed
// scales the tree's clock, the tree ends by itself, and the segment information follows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "music/VxScheduleWindow.h"
#include "music/VxSequencableSegmentCtx.h"
#include "playback/VxPBIParams.h"
#include "support/FailingMemHooks.h"
#include "support/IndexTestSupport.h"
#include "support/MonitorTestSupport.h"
#include "support/ObjectNotifRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "MusicTreeHost.h"

using namespace vxtest;

namespace {

constexpr VxUniqueID kSegment = 900;

// Plays the segment as a play action does; the tree then lives on by itself.
CVxMatrixAwareCtx* Play(MusicTreeHost& io_host, CVxMusicSegment* in_pSeg) {
  VxPBIParams params;
  VxCustomParamType custom;
  params.userParams.Init(MusicTreeHost::kPlayingID, custom);
  EXPECT_EQ(VX_Success, in_pSeg->PlayInternal(params));
  return io_host.Tops().empty() ? nullptr : io_host.Tops().back();
}

// A child of a context that counts the playback-speed changes it is told of.
class SpeedListener : public CVxChildCtx {
 public:
  explicit SpeedListener(CVxMusicCtx* in_pParent) : CVxChildCtx(in_pParent) { Connect(); }
  void _Stop(VxUInt32) override {}
  void OnFrameEnd() override {}
  void OnLastFrame(VxUInt32) override {}
  void OnPaused() override {}
  void OnResumed() override {}
  void SetPBIFade(void*, VxReal32) override {}
  void OnPropertyChange(VxPropID in_e, VxReal32 in_f) override {
    if (in_e == VxPropID_PlaybackSpeed) speeds.push_back(in_f);
  }
  void OnTriggerModulators() override {}
  void VirtualAddRef() override {}
  void VirtualRelease() override {}
  void OnEditDirty() override {}
  std::vector<VxReal32> speeds;
};

// The frame whose [start, start + 1024) holds a sample position.
VxUInt32 FrameOf(VxUInt64 in_uSample) { return (VxUInt32)(in_uSample / MusicTreeHost::kFrame); }

TEST(VxMatrixSequencer, CallbacksLandInTheFramesOfTheirPositions) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  // 4 bars at 120 BPM: beat 24 000, bar 96 000, exit at 384 000; a 500 ms post-exit.
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 500.0));
  ASSERT_NE(nullptr, Play(host, seg.p));
  host.Frames(380);
  // Independent of the engine: each grid point k * period falls in frame floor(k * period / 1024).
  std::vector<VxUInt32> bars, beats;
  for (VxUInt32 k = 0; k < 4; ++k) bars.push_back(FrameOf(96000ull * k));
  for (VxUInt32 k = 0; k < 16; ++k) beats.push_back(FrameOf(24000ull * k));
  EXPECT_EQ((std::vector<VxUInt32>{0, 93, 187, 281}), bars);  // the figures the game relies on
  EXPECT_EQ(bars, host.FramesOf(VX_MUSIC_SYNC_BAR));
  EXPECT_EQ(beats, host.FramesOf(VX_MUSIC_SYNC_BEAT));
  EXPECT_EQ((std::vector<VxUInt32>{0}), host.FramesOf(VX_MUSIC_SYNC_ENTRY));
  EXPECT_EQ((std::vector<VxUInt32>{375}), host.FramesOf(VX_MUSIC_SYNC_EXIT));  // 384 000 = frame 375's start
  // Every callback of a frame reports the frame's start position.
  std::vector<VxInt32> barMs;
  for (const HeardSync& h : host.heard)
    if (h.type == VX_MUSIC_SYNC_BAR) barMs.push_back(h.positionMs);
  EXPECT_EQ((std::vector<VxInt32>{0, 1984, 3989, 5995}), barMs);
  // Order within frame 0: entry, then bar, then beat.
  ASSERT_GE(host.heard.size(), 3u);
  EXPECT_EQ(VX_MUSIC_SYNC_ENTRY, host.heard[0].type);
  EXPECT_EQ(VX_MUSIC_SYNC_BAR, host.heard[1].type);
  EXPECT_EQ(VX_MUSIC_SYNC_BEAT, host.heard[2].type);
  // The post-exit ends at 408 000 (frame 398): the tree goes by itself.
  host.Frames(FrameOf(408000) - 380);
  EXPECT_EQ(1u, host.Tops().size());
  host.Frame();
  EXPECT_TRUE(host.Tops().empty());
  EXPECT_EQ(1u, host.FramesOf(VX_MUSIC_SYNC_EXIT).size());
}

// Without a post-exit the segment stops at its exit cue, at the start of frame 375: the exit is
// still reported in that frame, once, and the tree then ends.
TEST(VxMatrixSequencer, ASegmentEndingAtItsExitStillReportsTheExit) {
  ScopedMemoryMgr mem;
  MusicTreeHost host(VX_MUSIC_SYNC_EXIT | VX_MUSIC_SYNC_BAR);
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 0.0));
  ASSERT_NE(nullptr, Play(host, seg.p));
  host.Frames(380);
  EXPECT_EQ((std::vector<VxUInt32>{375}), host.FramesOf(VX_MUSIC_SYNC_EXIT));
  EXPECT_EQ((std::vector<VxUInt32>{0, 93, 187, 281}), host.FramesOf(VX_MUSIC_SYNC_BAR));  // no bar on the exit
  EXPECT_TRUE(host.Tops().empty());
}

TEST(VxMatrixSequencer, OnlyRegisteredCallbacksAreHeard) {
  ScopedMemoryMgr mem;
  MusicTreeHost host(VX_MUSIC_SYNC_BAR | VX_MUSIC_SYNC_EXIT);
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 2, 120.0f, 0.0, 100.0));
  ASSERT_NE(nullptr, Play(host, seg.p));
  host.Frames(FrameOf(192000) + 2);
  EXPECT_EQ((std::vector<VxUInt32>{0, 93}), host.FramesOf(VX_MUSIC_SYNC_BAR));
  EXPECT_EQ((std::vector<VxUInt32>{FrameOf(192000)}), host.FramesOf(VX_MUSIC_SYNC_EXIT));
  EXPECT_TRUE(host.FramesOf(VX_MUSIC_SYNC_BEAT).empty());
  EXPECT_TRUE(host.FramesOf(VX_MUSIC_SYNC_ENTRY).empty());
}

// The playback speed (property 33 along the path to the root) is clamped to [0.25, 4] and
// quantized so that a frame scales to a whole number of samples; the tree is told once.
TEST(VxMatrixSequencer, SpeedScalesTheMusicClock) {
  struct Case {
    VxReal32 speed;
    VxUInt32 samplesPerFrame;
  };
  const Case cases[] = {{1.0f, 1024}, {2.0f, 2048}, {1.3f, 1331}, {10.0f, 4096}, {0.1f, 256}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.speed);
    ScopedMemoryMgr mem;
    MusicTreeHost host;
    SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 8, 120.0f, 0.0, 0.0));
    VxPropValue v;
    v.fValue = k.speed;
    ASSERT_EQ(VX_Success, seg.p->Props().SetVxProp(VxPropID_PlaybackSpeed, v));
    CVxMatrixAwareCtx* ctx = Play(host, seg.p);
    ASSERT_NE(nullptr, ctx);
    CVxMatrixSequencer* seq = host.SequencerOf(0);
    SpeedListener listener(ctx);
    host.Frames(3);
    // Told once, and only when the speed is not the default.
    EXPECT_EQ(k.speed == 1.0f ? 0u : 1u, listener.speeds.size());
    listener.Disconnect();
    EXPECT_EQ(3ll * k.samplesPerFrame, seq->Now());
    EXPECT_EQ(k.samplesPerFrame, seq->CurTimeWindowSize());
    EXPECT_EQ((VxReal32)k.samplesPerFrame / 1024.0f, seq->GetPlaybackSpeed());
    // The second beat lies 24 000 music samples in: in frame 24 000 / samples per frame.
    host.Frames(24000 / k.samplesPerFrame + 2 - 3);
    const std::vector<VxUInt32> beats = host.FramesOf(VX_MUSIC_SYNC_BEAT);
    ASSERT_GE(beats.size(), 2u);
    EXPECT_EQ(24000 / k.samplesPerFrame, beats[1]);
    // The reported beat lasts 0.5 s of music: 0.5 / speed seconds heard.
    VxSegmentInfo info;
    ASSERT_EQ(VX_Success, ctx->GetPlayingSegmentInfo(info));
    EXPECT_NEAR(0.5 / seq->GetPlaybackSpeed(), info.fBeatDuration, 1e-6);
  }
}

TEST(VxMatrixSequencer, SegmentInfoFollowsTheClock) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 500.0, 250.0));
  CVxMatrixAwareCtx* ctx = Play(host, seg.p);
  ASSERT_NE(nullptr, ctx);
  VxSegmentInfo info;
  // Before the first frame: in the pre-entry's start.
  ASSERT_EQ(VX_Success, ctx->GetPlayingSegmentInfo(info));
  EXPECT_EQ(-500, info.iCurrentPosition);
  EXPECT_EQ(500, info.iPreEntryDuration);
  EXPECT_EQ(8000, info.iActiveDuration);
  EXPECT_EQ(250, info.iPostExitDuration);
  EXPECT_NEAR(2.0f, info.fBarDuration, 1e-6);
  host.Frames(100);
  ASSERT_EQ(VX_Success, ctx->GetPlayingSegmentInfo(info));
  EXPECT_EQ((VxInt32)std::lround((100 * 1024 - 24000) / 48.0), info.iCurrentPosition);
  // The pre-entry counts in the position from the start of the segment's audio.
  EXPECT_EQ(100 * 1024, host.SequencerOf(0)->GetCurSegmentPosition());
}

TEST(VxMatrixSequencer, SeekRestartsTheSegmentAtThePosition) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 0.0));
  auto* ctx = static_cast<CVxSequencableSegmentCtx*>(Play(host, seg.p));
  ASSERT_NE(nullptr, ctx);
  host.Frames(10);
  VxInt32 ms = 5000;
  ASSERT_EQ(VX_Success, ctx->SeekTimeAbsolute(ms, false));
  VxSegmentInfo info;
  ASSERT_EQ(VX_Success, ctx->GetPlayingSegmentInfo(info));
  EXPECT_EQ(5000, info.iCurrentPosition);
  host.heard.clear();
  host.Frames(1);
  host.Frames(FrameOf(288000 - 240000));  // the next bar is 1 000 ms ahead
  EXPECT_EQ(1u, host.FramesOf(VX_MUSIC_SYNC_BAR).size());
  // Snapping to the nearest cue: the entry at 0 is nearer to 1 000 ms than the exit.
  ms = 1000;
  ASSERT_EQ(VX_Success, ctx->SeekTimeAbsolute(ms, true));
  EXPECT_EQ(0, ms);
  // A fraction of 1.0 lands on the exit, which has no post-exit after it: the seek fails and
  // the tree stops.
  VxReal32 f = 1.0f;
  EXPECT_EQ(VX_Fail, ctx->SeekPercent(f, false));
  host.Frame();
  EXPECT_TRUE(host.Tops().empty());
}

// 90 000 ms is 4 320 000 000 samples' worth of product at 48 kHz: past 32 bits, so a seek there
// must multiply in 64 bits to land at 90 s of a 10-minute segment.
TEST(VxMatrixSequencer, ASeekFarIntoALongSegmentLandsWhereItWasAsked) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 300, 120.0f, 0.0, 0.0));
  auto* ctx = static_cast<CVxSequencableSegmentCtx*>(Play(host, seg.p));
  ASSERT_NE(nullptr, ctx);
  host.Frames(2);
  VxInt32 ms = 90000;
  ASSERT_EQ(VX_Success, ctx->SeekTimeAbsolute(ms, false));
  VxSegmentInfo info;
  ASSERT_EQ(VX_Success, ctx->GetPlayingSegmentInfo(info));
  EXPECT_EQ(90000, info.iCurrentPosition);
  EXPECT_EQ(600000, info.iActiveDuration);
}

TEST(VxMatrixSequencer, ASegmentThatCannotBeTimedMakesNoContext) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  struct Case {
    const char* what;
    std::vector<vxbank::CueRecipe> cues;
  };
  const Case cases[] = {
      {"one cue", {{1, 0.0, "Entry"}}},
      {"exit before entry", {{1, 1000.0, "Entry"}, {2, 500.0, "Exit"}}},
      {"exit past the end", {{1, 0.0, "Entry"}, {2, 9000.0, "Exit"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    vxbank::SegmentRecipe s = vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 0.0);
    s.cues = k.cues;
    SegmentNode seg(s);
    UserParams up;
    EXPECT_EQ(nullptr, seg.p->CreateSegmentContext(nullptr, nullptr, up, false));
    VxPBIParams params;
    EXPECT_EQ(VX_Fail, seg.p->PlayInternal(params));
    EXPECT_TRUE(host.Tops().empty());
  }
}

// Every allocation of a play may fail: the play then fails and leaves nothing behind (the memory
// scope's end checks that every block came back).
TEST(VxMatrixSequencer, EachFailedAllocationOfAPlayLeavesNothing) {
  for (std::uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
    {
      MusicTreeHost host;
      SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 500.0, 0.0));
      FailingMemHooks::FailOnCall(n);
      VxPBIParams params;
      const VXRESULT e = seg.p->PlayInternal(params);
      const bool bFailed = FailingMemHooks::FailedCalls() > 0;
      FailingMemHooks::Disarm();
      if (!bFailed) {
        EXPECT_EQ(VX_Success, e);
        EXPECT_EQ(1u, host.Tops().size());
        break;
      }
      EXPECT_EQ(VX_Fail, e);
      EXPECT_TRUE(host.Tops().empty());
    }
    ASSERT_LT(n, 100u);
  }
}

// The stinger context under the tree's top, if one plays the segment.
CVxSequencableSegmentCtx* StingerCtxOf(CVxMatrixAwareCtx* in_pTop, VxUniqueID in_seg) {
  for (auto it = in_pTop->Children().Begin(); it != in_pTop->Children().End(); ++it) {
    auto* p = dynamic_cast<CVxSequencableSegmentCtx*>(*it);
    if (p && p->NodeID() == in_seg) return p;
  }
  return nullptr;
}

// The object index for the test's scope (stingers find their segments there).
struct IndexScope {
  IndexScope() {
    EXPECT_TRUE(index.Init());
    g_pIndex = &index;
  }
  ~IndexScope() {
    index.Term();
    g_pIndex = nullptr;
  }
  CVxAudioLibIndex index;
};

constexpr VxUniqueID kStinger = 901;

// A segment of the bars whose trigger 5 plays the one-bar segment 901 at the sync point, playing
// at the top of a tree.
struct StingerScene {
  StingerScene(VxUInt32 in_uBars, VxSyncType in_eSync, VxInt32 in_iDontRepeatMs)
      : main(WithStinger(in_uBars, in_eSync, in_iDontRepeatMs)),
        stinger(vxbank::SegmentOf(kStinger, {}, 1, 120.0f, 0.0, 0.0)) {
    EXPECT_TRUE(AddToIndex(idx.index.GetAudioNode(), stinger.p));
    top = Play(host, main.p);
    seq = top ? host.SequencerOf(0) : nullptr;
  }
  static vxbank::SegmentRecipe WithStinger(VxUInt32 in_uBars, VxSyncType in_eSync, VxInt32 in_iDontRepeatMs) {
    vxbank::SegmentRecipe a = vxbank::SegmentOf(kSegment, {}, in_uBars, 120.0f, 0.0, 0.0);
    a.node.stingers = {{5, kStinger, in_eSync, 0, in_iDontRepeatMs, 0}};
    return a;
  }
  ScopedMemoryMgr mem;
  IndexScope idx;
  MusicTreeHost host;
  SegmentNode main, stinger;
  CVxMatrixAwareCtx* top = nullptr;
  CVxMatrixSequencer* seq = nullptr;
};

TEST(VxMatrixSequencer, ATriggerPlaysItsStingerOnTheNextSyncPoint) {
  {
    // On the next beat; not again within 1 000 ms of its entry.
    StingerScene scene(8, SyncTypeBeat, 1000);
    MusicTreeHost& host = scene.host;
    CVxMatrixAwareCtx* top = scene.top;
    ASSERT_NE(nullptr, top);
    CVxMatrixSequencer* seq = scene.seq;
    host.Frames(10);
    seq->Trigger(5);  // in frame 10: the next beat is at 24 000
    ASSERT_EQ(1u, seq->NumPendingStingers());
    CVxSequencableSegmentCtx* s = StingerCtxOf(top, kStinger);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(24000, s->SyncTime());
    seq->Trigger(5);  // within the don't-repeat time: refused
    EXPECT_EQ(1u, seq->NumPendingStingers());
    seq->Trigger(6);  // no stinger for it
    EXPECT_EQ(1u, seq->NumPendingStingers());
    host.Frames(FrameOf(24000) - 10);
    EXPECT_TRUE(s->IsIdle());
    host.Frame();  // frame 23 holds 24 000
    EXPECT_TRUE(s->IsPlaying());
    VxSegmentInfo info;
    ASSERT_EQ(VX_Success, s->GetPlayingSegmentInfo(info));
    EXPECT_EQ((VxInt32)std::lround((24 * 1024 - 24000) / 48.0), info.iCurrentPosition);
    // The one-bar stinger ends at 24 000 + 96 000; its record stays until 24 000 + 48 000 passed.
    host.Frames(FrameOf(24000 + 96000) - 23);
    EXPECT_EQ(nullptr, StingerCtxOf(top, kStinger));
    EXPECT_EQ(1u, seq->NumPendingStingers());  // the finished stinger's record goes with the next frame
    host.Frame();
    EXPECT_EQ(0u, seq->NumPendingStingers());
    seq->Trigger(5);  // long after: accepted again
    EXPECT_EQ(1u, seq->NumPendingStingers());
    ASSERT_NE(nullptr, StingerCtxOf(top, kStinger));
    EXPECT_EQ(24000 * 6, StingerCtxOf(top, kStinger)->SyncTime());
  }
}

// A state change waits for the playing segment's sync point of its group, and is applied by the
// segment's item when that point comes.
TEST(VxMatrixSequencer, DelayedStateChangesWaitForTheSegmentsSyncPoint) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  constexpr VxUInt32 kBars = 7, kNow = 8, kIgnored = 9;
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 0.0));
  seg.p->AddStateGroup(kBars);
  seg.p->SetStateSyncType(kBars, SyncTypeBar);
  seg.p->AddStateGroup(kNow);
  seg.p->SetStateSyncType(kNow, SyncTypeImmediate);
  ASSERT_NE(nullptr, Play(host, seg.p));
  CVxMatrixSequencer* seq = host.SequencerOf(0);
  host.Frames(11);  // set in frame 10... and seen at the start of frame 11
  struct Case {
    VxUInt32 group;
    bool delayable;
    VxInt64 delay;
  };
  const Case cases[] = {{kBars, true, 96000 - 11 * 1024}, {kNow, true, 0}, {kIgnored, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.group);
    bool bDelayable = !k.delayable;
    VxUInt32 uLookAhead = 9;
    VxInt64 iSync = -1;
    EXPECT_EQ(k.delay, seq->QueryStateChangeDelay(k.group, bDelayable, uLookAhead, iSync));
    EXPECT_EQ(k.delayable, bDelayable);
    EXPECT_EQ(0u, uLookAhead);
    if (k.group == kBars) {
      EXPECT_EQ(96000, iSync);
    }
  }
  int change = 0, second = 0;
  ASSERT_EQ(VX_Success, seq->ProcessDelayedStateChange(&change, 0, 96000));
  ASSERT_EQ(VX_Success, seq->ProcessDelayedStateChange(&second, 0, 192000));
  host.Frames(FrameOf(96000) - 11);
  EXPECT_TRUE(host.performed.empty());
  host.Frame();  // frame 93 holds 96 000
  EXPECT_EQ((std::vector<void*>{&change}), host.performed);
  // The segment stops before the second one's time: it is applied at once.
  CVxMatrixAwareCtx* top = host.Tops().back();
  top->AddRef();
  top->_Cancel();
  EXPECT_EQ((std::vector<void*>{&change, &second}), host.performed);
  top->Release();
  EXPECT_TRUE(host.Tops().empty());
  seg.p->RemoveStateGroups(false);
}

// The top of a tree tells the profiler when it pauses and resumes (once for nested pauses); its
// clock stands still while paused.
TEST(VxMatrixSequencer, APausedTreeIsReportedAndItsClockStops) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  ObjectNotifRecorder notifs;
  MusicTreeHost host;
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 0.0));
  CVxMatrixAwareCtx* top = Play(host, seg.p);
  ASSERT_NE(nullptr, top);
  host.Frames(2);
  top->_Pause(TransParams(0, VxCurveInterpolation_Linear));
  top->_Pause(TransParams(0, VxCurveInterpolation_Linear));
  host.Frames(3);
  EXPECT_TRUE(top->IsPaused());
  EXPECT_EQ(2 * 1024, host.SequencerOf(0)->Now());
  top->_Resume(TransParams(0, VxCurveInterpolation_Linear), false);
  EXPECT_TRUE(top->IsPaused());
  top->_Resume(TransParams(0, VxCurveInterpolation_Linear), false);
  EXPECT_FALSE(top->IsPaused());
  host.Frame();
  EXPECT_EQ(3 * 1024, host.SequencerOf(0)->Now());
  EXPECT_EQ(1u, notifs.CountOf(3));
  EXPECT_EQ(1u, notifs.CountOf(4));
  for (const ObjectNotif& o : notifs.All())
    if (o.reason == 3 || o.reason == 4) {
      EXPECT_EQ(MusicTreeHost::kPlayingID, o.playingID);
      EXPECT_EQ(kSegment, o.target);
    }
}

// A transition that cuts the segment at a sync point takes back what was due after it: a state
// change exactly at the point stays (it still happens in this segment), later ones go back to
// the renderer, and a stinger marked at or after the point is cancelled.
TEST(VxMatrixSequencer, ActionsAfterATransitionsSyncPointAreTakenBack) {
  {
    StingerScene scene(4, SyncTypeBar, 0);
    MusicTreeHost& host = scene.host;
    CVxMatrixAwareCtx* top = scene.top;
    ASSERT_NE(nullptr, top);
    CVxMatrixSequencer* seq = scene.seq;
    host.Frames(2);
    seq->Trigger(5);  // the stinger's mark at the next bar, 96 000
    ASSERT_NE(nullptr, StingerCtxOf(top, kStinger));
    int atPoint = 0, after = 0;
    ASSERT_EQ(VX_Success, seq->ProcessDelayedStateChange(&atPoint, 0, 96000));
    ASSERT_EQ(VX_Success, seq->ProcessDelayedStateChange(&after, 0, 192000));
    CVxScheduleWindow w(top, false);
    ASSERT_TRUE(w.IsValid());
    VxAssociatedActionList taken;
    w.CancelActionsAfterTransitionSyncPoint(taken, 96000);
    std::vector<VxAssociatedActionType> types;
    for (auto it = taken.Begin(); it != taken.End(); ++it) types.push_back((*it)->eType);
    // Reverse order of the item's list (newest first): the stinger came first, then the change.
    EXPECT_EQ((std::vector<VxAssociatedActionType>{AssociatedActionType_Stinger, AssociatedActionType_StateChange}),
              types);
    seq->RescheduleCancelledActions(taken);
    EXPECT_TRUE(taken.IsEmpty());
    EXPECT_EQ((std::vector<void*>{&after}), host.rescheduled);
    // The stinger was not allowed to move on: its context, not started yet, stops at once and
    // goes when its start time comes; its trigger is free again.
    ASSERT_NE(nullptr, StingerCtxOf(top, kStinger));
    EXPECT_TRUE(StingerCtxOf(top, kStinger)->IsStopped());
    host.Frames(FrameOf(96000) - 2 + 1);
    EXPECT_EQ(nullptr, StingerCtxOf(top, kStinger));
    EXPECT_EQ((std::vector<void*>{&atPoint}), host.performed);
  }
}

TEST(VxMatrixSequencer, WithoutARendererASegmentCannotPlay) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  SegmentNode seg(vxbank::SegmentOf(kSegment, {}, 4, 120.0f, 0.0, 0.0));
  host.Refuse(true);
  VxPBIParams params;
  EXPECT_EQ(VX_Fail, seg.p->PlayInternal(params));
  EXPECT_TRUE(host.Tops().empty());
}

}  // namespace
