// A sub-track context on its own: the clip commands it queues from its start position (plays,
// their look-ahead, the events of clips) and a clip whose source never gets ready, retried two
// frames later only while that is still inside the clip. The clip voices themselves are heard
// in VxSegmentTracksHeardTest.
#include <gtest/gtest.h>

#include <vector>

#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxChainCtx.h"
#include "music/VxMusicTrack.h"
#include "music/VxSegmentCtx.h"
#include "music/VxSubTrackCtx.h"
#include "playback/VxPBIParams.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "MusicTreeHost.h"

using namespace vxtest;

namespace vxtest {
namespace {
// Plays the segment as a play action does; the tree then lives on by itself.
CVxMatrixAwareCtx* Play(MusicTreeHost& io_host, CVxMusicSegment* in_pSeg) {
  VxPBIParams params;
  VxCustomParamType custom;
  params.userParams.Init(MusicTreeHost::kPlayingID, custom);
  EXPECT_EQ(VX_Success, in_pSeg->PlayInternal(params));
  return io_host.Tops().empty() ? nullptr : io_host.Tops().back();
}
}  // namespace
}  // namespace vxtest

namespace {

constexpr VxUInt32 kPcm = 0x00010001;
constexpr VxUInt32 kFrame = 1024;
enum : VxUInt32 { kInMemory = 2, kStreamed = 1 };

struct Settings {
  Settings() : rate(VxAudioLibSettings::g_pipelineCoreFrequency), frame(VxAudioLibSettings::g_uNumSamplesPerFrame) {
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
  }
  ~Settings() {
    VxAudioLibSettings::g_pipelineCoreFrequency = rate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = frame;
  }
  VxUInt32 rate, frame;
};

struct TrackScope {
  explicit TrackScope(VxUniqueID in_id = 700) : p(CVxMusicTrack::Create(in_id)) {}
  ~TrackScope() {
    if (p) p->Release();
  }
  CVxMusicTrack* p;
};

VxMediaInformation Media(VxUInt32 in_id, VxUInt32 in_type) {
  VxMediaInformation m;
  m.SetDefault(in_type, in_id);
  return m;
}

// A clip in samples (the bank's milliseconds at 48 kHz): audible from in_start for in_length
// samples of an in_source-sample source.
VxTrackSrcInfo Clip(VxUInt32 in_src, double in_start, double in_length, double in_source, VxUInt32 in_event = 0,
                    VxUInt32 in_subTrack = 0) {
  VxTrackSrcInfo c;
  c.uSubTrackIndex = in_subTrack;
  c.sourceID = in_src;
  c.eventID = in_event;
  c.fPlayAt = in_start / 48.0;
  c.fSrcDuration = in_source / 48.0;
  c.fEndTrimOffset = (in_length - in_source) / 48.0;
  return c;
}

// Every try to start a clip fails as a source whose format is not ready yet does.
class NeverReadySubTrack : public CVxSubTrackCtx {
 public:
  explicit NeverReadySubTrack(CVxMusicTrack* in_pTrack) : CVxSubTrackCtx(nullptr, in_pTrack, 0) {}
  struct Try {
    VxInt32 time, frameOffset;
    VxUInt32 sourceOffset;
    bool operator==(const Try& o) const {
      return time == o.time && frameOffset == o.frameOffset && sourceOffset == o.sourceOffset;
    }
  };
  VXRESULT CreatePlayCtx(const VxMusicActionPlayClip& in_action, VxInt32 in_iFrameOffset, VxReal32, CVxChildCtx*& out_pCtx,
                         CVxMusicPBI*& out_pPBI) override {
    out_pCtx = nullptr;
    out_pPBI = nullptr;
    tries.push_back({in_action.iTime, in_iFrameOffset, in_action.uSourceOffset});
    return VX_FormatNotReady;
  }
  std::vector<Try> tries;
};

std::ostream& operator<<(std::ostream& o, const NeverReadySubTrack::Try& t) {
  return o << "{" << t.time << ", " << t.frameOffset << ", " << t.sourceOffset << "}";
}

TEST(VxSubTrackCtx, AClipWhoseSourceIsNeverReadyIsRetriedOnlyUntilItsEnd) {
  ScopedMemoryMgr mem;
  Settings settings;
  TrackScope t;
  ASSERT_NE(nullptr, t.p);
  ASSERT_EQ(VX_Success, t.p->AddSource(kInMemory, kPcm, Media(kInMemory, SrcTypeMemory)));
  // Audible from 10 000 to 18 000, its source 5 000 long (the clip loops it).
  const VxTrackSrcInfo clip = Clip(kInMemory, 10000, 8000, 5000);
  ASSERT_EQ(VX_Success, t.p->SetPlayList(1, &clip, 1));

  NeverReadySubTrack* pCtx = VxNew(VxMemID_Object, NeverReadySubTrack(t.p));
  ASSERT_NE(nullptr, pCtx);
  pCtx->AddRef();  // the creator's, given back when it stops
  pCtx->Prepare(0);
  pCtx->_Play(VxMusicFade());
  for (VxUInt32 f = 0; f < 40; ++f) pCtx->Process((VxInt32)(f * kFrame), kFrame, 1.0f);
  // First in the frame of 9 216 (784 in); then two frames later each time, t + 2F, one that
  // lands on a frame's end running in that frame (offset 1 024), the source 1 264 further on
  // (11 264 - 10 000), then a frame's worth each time, wrapped at 5 000. The try made in the
  // frame of 16 384 would come back at 18 432, past the clip's end: it is dropped.
  const std::vector<NeverReadySubTrack::Try> want = {
      {10000, 784, 0},    {11264, 1024, 1264}, {12288, 1024, 2288}, {13312, 1024, 3312},
      {14336, 1024, 4336}, {15360, 1024, 360}, {16384, 1024, 1384}, {17408, 1024, 2408},
  };
  EXPECT_EQ(want, pCtx->tries);
  EXPECT_TRUE(pCtx->Commands().IsEmpty());
  pCtx->OnLastFrame(0);  // stops at once and lets the creator's reference go
}

// A clip voice that only records where it was told to stop.
class StopRecordingChild : public CVxChildCtx {
 public:
  StopRecordingChild() : CVxChildCtx(nullptr) {}
  void _Stop(VxUInt32 in_uStopOffset) override { stops.push_back(in_uStopOffset); }
  void OnFrameEnd() override {}
  void OnLastFrame(VxUInt32) override {}
  void OnPaused() override {}
  void OnResumed() override {}
  void SetPBIFade(void*, VxReal32) override {}
  void OnPropertyChange(VxPropID, VxReal32) override {}
  void OnTriggerModulators() override {}
  void VirtualAddRef() override {}
  void VirtualRelease() override {}
  void OnEditDirty() override {}
  std::vector<VxUInt32> stops;
};

// Every clip starts: its voice is one of the test's recording children.
class StartingSubTrack : public CVxSubTrackCtx {
 public:
  explicit StartingSubTrack(CVxMusicTrack* in_pTrack) : CVxSubTrackCtx(nullptr, in_pTrack, 0) {}
  VXRESULT CreatePlayCtx(const VxMusicActionPlayClip&, VxInt32, VxReal32, CVxChildCtx*& out_pCtx,
                         CVxMusicPBI*& out_pPBI) override {
    out_pPBI = nullptr;
    out_pCtx = uStarted < 3 ? &children[uStarted++] : nullptr;
    return out_pCtx ? VX_Success : VX_Fail;
  }
  StopRecordingChild children[3];
  VxUInt32 uStarted = 0;
};

// Clips starting while the music plays allocate no command of their own (their voices aside):
// each clip's stop is queued in its play command's place, and still stops the clip at its end.
TEST(VxSubTrackCtx, StartingAClipAllocatesNoCommandAndStopsItAtItsEnd) {
  ScopedMemoryMgr mem;
  Settings settings;
  TrackScope t;
  ASSERT_NE(nullptr, t.p);
  ASSERT_EQ(VX_Success, t.p->AddSource(kInMemory, kPcm, Media(kInMemory, SrcTypeMemory)));
  const VxTrackSrcInfo clips[] = {Clip(kInMemory, 2000, 1000, 1000), Clip(kInMemory, 5000, 1000, 1000),
                                  Clip(kInMemory, 30000, 1000, 1000)};
  ASSERT_EQ(VX_Success, t.p->SetPlayList(3, clips, 1));

  StartingSubTrack* pCtx = VxNew(VxMemID_Object, StartingSubTrack(t.p));
  ASSERT_NE(nullptr, pCtx);
  pCtx->AddRef();
  pCtx->Prepare(0);
  pCtx->_Play(VxMusicFade());  // the three play commands are made here
  const VxUInt64 uBefore = SumOverCategories<VxUInt64>([](const VX::MemoryMgr::CategoryStats& s) { return s.uAllocs; });
  for (VxUInt32 f = 0; f < 40; ++f) pCtx->Process((VxInt32)(f * kFrame), kFrame, 1.0f);
  EXPECT_EQ(0u, SumOverCategories<VxUInt64>([](const VX::MemoryMgr::CategoryStats& s) { return s.uAllocs; }) - uBefore);
  ASSERT_EQ(3u, pCtx->uStarted);
  // Each stops once, at its end's offset in the frame that holds it: 3 000 - 2 048,
  // 6 000 - 5 120, 31 000 - 30 720.
  const VxUInt32 ends[] = {952, 880, 280};
  for (VxUInt32 i = 0; i < 3; ++i) EXPECT_EQ(std::vector<VxUInt32>{ends[i]}, pCtx->children[i].stops) << i;
  EXPECT_TRUE(pCtx->Commands().IsEmpty());
  pCtx->OnLastFrame(0);
}

// A clip's stops are forgotten when its voice goes, wherever they wait among the other clips'
// commands, after pops and walks have taken some stops out of the queue.
TEST(VxSubTrackCtx, AGoneClipsStopsAreForgottenAmongTheOtherCommands) {
  ScopedMemoryMgr mem;
  StopRecordingChild a, b;
  CVxMusicClipSequencer q;
  const VxTrackSrc clip{};
  auto stop = [](VxInt32 t, CVxChildCtx* c) { return VxNew(VxMemID_Object, VxMusicActionStopClip(t, c)); };
  auto play = [&](VxInt32 t) { return VxNew(VxMemID_Object, VxMusicActionPlayClip(t, clip, 0, 0, 0)); };
  q.ScheduleAction(stop(10, &b));
  for (VxInt32 t = 0; t < 100; t += 5) q.ScheduleAction(play(t));
  q.ScheduleAction(stop(50, &a));
  q.ScheduleAction(stop(90, &b));
  q.ScheduleAction(stop(97, &a));
  // The actions due by 10 go (plays 0, 5 and 10, and b's stop at 10); a walk takes play 15.
  VxMusicAction* p = nullptr;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(VX_DataReady, q.PopImminentAction(0, 10, p));
    VxDelete(VxMemID_Object, p);
  }
  ASSERT_EQ(VX_NoMoreData, q.PopImminentAction(0, 10, p));
  q.Walk([](VxMusicAction* in_p) {
    return in_p->iTime == 15 ? CVxMusicActionSequencer::WalkDelete : CVxMusicActionSequencer::WalkKeep;
  });
  auto stopsOf = [&](const CVxChildCtx* in_pChild) {
    std::vector<VxInt32> v;
    q.Walk([&](VxMusicAction* in_p) {
      if (in_p->Type() == MusicActionTypeStop && in_p->StopTarget() == in_pChild) v.push_back(in_p->iTime);
      return CVxMusicActionSequencer::WalkKeep;
    });
    return v;
  };
  q.ClearTargetCtx(&a);
  EXPECT_TRUE(stopsOf(&a).empty());
  EXPECT_EQ(std::vector<VxInt32>{90}, stopsOf(&b));
  q.ClearTargetCtx(&b);
  EXPECT_TRUE(stopsOf(&b).empty());
  // A stop queued after the clearing is found by the next one.
  q.ScheduleAction(stop(99, &a));
  EXPECT_EQ(std::vector<VxInt32>{99}, stopsOf(&a));
  q.ClearTargetCtx(&a);
  EXPECT_TRUE(stopsOf(&a).empty());
  q.Flush();
}

// The commands queued from a start position, in queue order.
struct Cmd {
  VxUInt32 type;
  VxInt32 time;
  VxUInt32 sourceOffset, duration, lookAhead;
  bool operator==(const Cmd& o) const {
    return type == o.type && time == o.time && sourceOffset == o.sourceOffset && duration == o.duration &&
           lookAhead == o.lookAhead;
  }
};
std::ostream& operator<<(std::ostream& o, const Cmd& c) {
  return o << "{" << c.type << ", " << c.time << ", " << c.sourceOffset << ", " << c.duration << ", " << c.lookAhead << "}";
}

TEST(VxSubTrackCtx, ClipsStillToBeHeardFromTheStartAreQueuedWithTheirEvents) {
  ScopedMemoryMgr mem;
  Settings settings;
  TrackScope t;
  ASSERT_NE(nullptr, t.p);
  t.p->LookAheadTime(100);  // 4 800 samples for the streamed source
  ASSERT_EQ(VX_Success, t.p->AddSource(kInMemory, kPcm, Media(kInMemory, SrcTypeMemory)));
  ASSERT_EQ(VX_Success, t.p->AddSource(kStreamed, kPcm, Media(kStreamed, SrcTypeFile)));
  // Sub-track 0: a memory clip at 1 000 (4 000 long, event 55), a streamed one at 20 000 (its
  // source not zero-latency: the look-ahead always); sub-track 1: a clip of its own.
  const VxTrackSrcInfo clips[] = {Clip(kInMemory, 1000, 4000, 4000, 55), Clip(kStreamed, 20000, 4000, 4000),
                                  Clip(kInMemory, 0, 4000, 4000, 0, 1)};
  ASSERT_EQ(VX_Success, t.p->SetPlayList(3, clips, 2));
  const VxUInt32 P = MusicActionTypePlay, E = MusicActionTypePostEvent;
  struct Case {
    VxInt32 start;
    std::vector<Cmd> want;
  } cases[] = {
      {0, {{P, 1000, 0, 4000, 0}, {E, 1000, 0, 0, 0}, {P, 15200, 0, 4000, 4800}}},
      // Begun 100 before: at once, 100 into its source, 100 shorter; the event at the start.
      {1100, {{P, 1100, 100, 3900, 0}, {E, 1100, 0, 0, 0}, {P, 15200, 0, 4000, 4800}}},
      // Ended exactly at the start: no play, yet its event is still posted.
      {5000, {{E, 5000, 0, 0, 0}, {P, 15200, 0, 4000, 4800}}},
      {5001, {{P, 15200, 0, 4000, 4800}}},
      // The streamed clip begun: the look-ahead before the start.
      {21000, {{P, 21000 - 4800, 1000, 3000, 4800}}},
  };
  for (const Case& c : cases) {
    CVxSubTrackCtx* pCtx = CVxSubTrackCtx::Create(nullptr, t.p, 0);
    ASSERT_NE(nullptr, pCtx);
    pCtx->AddRef();
    pCtx->Prepare(c.start);
    pCtx->ScheduleSequencerCmds();
    std::vector<Cmd> got;
    for (const VxMusicAction* a = pCtx->Commands().First(); a; a = a->pNextItem) {
      Cmd cmd{(VxUInt32)a->Type(), a->iTime, 0, 0, 0};
      if (a->Type() == MusicActionTypePlay) {
        const auto* p = static_cast<const VxMusicActionPlayClip*>(a);
        cmd.sourceOffset = p->uSourceOffset;
        cmd.duration = p->uPlayDuration;
        cmd.lookAhead = p->uPlayOffset;
      }
      got.push_back(cmd);
    }
    EXPECT_EQ(c.want, got) << c.start;
    pCtx->Flush();
    pCtx->Release();
  }
}

// A clip voice back from virtual playing resumes where the music has got to: the segment's
// clip position, less the frame the sequencer has just moved on, plus the source's look-ahead
// (whole frames) that the restart takes, into the source as far (trim included, wrapped);
// a clip that will have ended by then does not restart.
TEST(VxSubTrackCtx, AClipBackFromVirtualResumesAtTheMusicsPosition) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  // A 4-bar segment with one track; the clips asked about lie on sub-track 1, which does not
  // play here (nothing needs the renderer), and the sub-track 0 context answers for them.
  SegmentNode seg(vxbank::SegmentOf(701, {}, 4, 120.0f, 0.0, 0.0));
  ASSERT_NE(nullptr, seg.p);
  TrackScope t;
  ASSERT_NE(nullptr, t.p);
  t.p->LookAheadTime(100);  // 4 800: five frames once rounded up
  ASSERT_EQ(VX_Success, t.p->AddSource(kInMemory, kPcm, Media(kInMemory, SrcTypeMemory)));
  ASSERT_EQ(VX_Success, t.p->AddSource(kStreamed, kPcm, Media(kStreamed, SrcTypeFile)));
  VxTrackSrcInfo clips[] = {Clip(kInMemory, 0, 300000, 300000, 0, 1), Clip(kStreamed, 0, 300000, 300000, 0, 1),
                            Clip(kInMemory, 0, 300000, 5000, 0, 1), Clip(kInMemory, 0, 4416, 4416, 0, 1),
                            Clip(kInMemory, 0, 4417, 4417, 0, 1), Clip(kInMemory, 2000, 300000, 300000, 0, 1)};
  clips[2].fBeginTrimOffset = 1000 / 48.0;  // trimmed 1 000 into a 5 000 source that loops
  clips[2].fPlayAt -= clips[2].fBeginTrimOffset;
  ASSERT_EQ(VX_Success, t.p->SetPlayList(6, clips, 2));
  ASSERT_EQ(VX_Success, seg.p->AddChildInternal(t.p));
  CVxMatrixAwareCtx* pTop = Play(host, seg.p);
  ASSERT_NE(nullptr, pTop);
  host.Frames(10);
  // The streamed clip made the segment start its look-ahead (4 800) late: its clip position is
  // now 10 240 - 4 800 = 5 440, the sequencer's last window 1 024.
  CVxSegmentCtx* pSeg = static_cast<CVxChainCtx*>(pTop)->Chain().First()->SegmentCtx();
  ASSERT_NE(nullptr, pSeg);
  ASSERT_EQ(1u, pSeg->NumChildren());
  auto* pSub = static_cast<CVxSubTrackCtx*>(*pSeg->Children().Begin());
  struct Case {
    VxUInt32 clip;
    bool restarts;
    VxInt32 lookAhead, offset;
  } cases[] = {
      {0, true, 0, 4416},                   // 5 440 - 1 024
      {1, true, 5120, 4416 + 5120},         // the look-ahead in whole frames
      {2, true, 0, (4416 + 1000) % 5000},   // trimmed and wrapped
      {3, false, 0, 0},                     // ends at 4 416: over by then
      {4, true, 0, 4416},                   // one sample left
      {5, true, 0, 4416 - 2000},            // from its later start
  };
  for (const Case& c : cases) {
    VxInt32 la = -1, off = -1;
    EXPECT_EQ(c.restarts, pSub->GetSourceInfoForPlaybackRestart(t.p->Clip(c.clip), la, off)) << c.clip;
    if (!c.restarts) continue;
    EXPECT_EQ(c.lookAhead, la) << c.clip;
    EXPECT_EQ(c.offset, off) << c.clip;
  }
  // A context that is not a sub-track's plays no clips: the voice would stop.
  VxInt32 la = 0, off = 0;
  EXPECT_FALSE(pSeg->GetSourceInfoForPlaybackRestart(t.p->Clip(0), la, off));
  pTop->AddRef();
  pTop->_Cancel();
  pTop->Release();
  host.Frame();
  seg.p->RemoveChild(t.p);
}

// Whichever allocation fails while a segment with a plain and a switch track starts and plays
// (its commands, sub-track contexts, switch records), the tree still plays or stops, and
// everything goes with it (the memory manager's leak check at the end of each round).
TEST(VxSubTrackCtx, EachFailedAllocationWhileTracksStartLeavesNothing) {
  for (std::uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
    bool bFailed = false;
    {
      MusicTreeHost host;
      SegmentNode seg(vxbank::SegmentOf(701, {}, 4, 120.0f, 0.0, 0.0));
      TrackScope plain(702), sw(703);
      ASSERT_TRUE(seg.p && plain.p && sw.p);
      ASSERT_EQ(VX_Success, sw.p->SetMusicTrackType(VxMusicTrackType_Switch));
      // Clips the plain track's sub-track 0 never plays (they lie on sub-track 1): no voice is
      // made, only the contexts and commands of the tree.
      const VxTrackSrcInfo clip = Clip(kInMemory, 0, 4000, 4000, 0, 1);
      ASSERT_EQ(VX_Success, plain.p->AddSource(kInMemory, kPcm, Media(kInMemory, SrcTypeMemory)));
      ASSERT_EQ(VX_Success, plain.p->SetPlayList(1, &clip, 2));
      ASSERT_EQ(VX_Success, sw.p->SetPlayList(0, nullptr, 2));
      ASSERT_EQ(VX_Success, seg.p->AddChildInternal(plain.p));
      ASSERT_EQ(VX_Success, seg.p->AddChildInternal(sw.p));
      FailingMemHooks::FailOnCall(n);
      VxPBIParams params;
      params.userParams.Init(MusicTreeHost::kPlayingID, VxCustomParamType());
      const VXRESULT ePlay = seg.p->PlayInternal(params);
      CVxMatrixAwareCtx* pTop = host.Tops().empty() ? nullptr : host.Tops().back();
      EXPECT_EQ(ePlay == VX_Success, pTop != nullptr);
      host.Frames(3);
      bFailed = FailingMemHooks::FailedCalls() > 0;
      FailingMemHooks::Disarm();
      if (!bFailed) {
        // The round where nothing failed: the plain track's sub-track plays.
        ASSERT_NE(nullptr, pTop);
        CVxSegmentCtx* pSeg = static_cast<CVxChainCtx*>(pTop)->Chain().First()->SegmentCtx();
        ASSERT_NE(nullptr, pSeg);
        EXPECT_EQ(1u, pSeg->NumChildren());
      }
      if (pTop && !host.Tops().empty()) {
        pTop->AddRef();
        pTop->_Cancel();
        pTop->Release();
      }
      host.Frame();
      EXPECT_TRUE(host.Tops().empty());
      seg.p->RemoveChild(plain.p);
      seg.p->RemoveChild(sw.p);
    }
    if (!bFailed) break;
    ASSERT_LT(n, 200u);
  }
}

}  // namespace
