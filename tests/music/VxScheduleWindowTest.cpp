// Chains of scheduled segments and the windows that look into them: where a window opens, how
// long its item lasts, the sync points it finds, the switch branches it walks; the timed
// command queues; the cut-off and the time conversions down a tree.
#include <gtest/gtest.h>

#include <vector>

#include "memory/VxMemoryMgr.h"
#include "music/VxMusicActionSequencer.h"
#include "music/VxScheduleWindow.h"
#include "music/VxSegmentCtx.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "MusicTreeHost.h"

using namespace vxtest;

namespace {

constexpr VxUniqueID kSegment = 900;

// A chain with nothing but its items.
class TestChain : public CVxChainCtx {
 public:
  explicit TestChain(CVxMusicCtx* in_pParent) : CVxChainCtx(in_pParent) {}
  CVxMusicNode* Node() const override { return pNode; }
  bool IsValid() override { return bValid; }
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override { return in_id; }
  CVxMusicNode* pNode = nullptr;
  bool bValid = true;
};

// A top-level chain registered with the host; the test holds one reference.
class Tree {
 public:
  Tree() : chain(VxNew(VxMemID_Object, TestChain(nullptr))) {
    chain->AddRef();
    UserParams up;
    up.Init(MusicTreeHost::kPlayingID, VxCustomParamType());
    EXPECT_EQ(VX_Success, chain->Init(nullptr, up, false));
  }
  ~Tree() {
    chain->_Cancel();
    chain->Release();
  }
  // A segment item (its context under the chain) or an empty item at the chain time.
  CVxScheduledItem* Add(VxInt64 in_iTime, CVxMusicSegment* in_pSeg) {
    UserParams up;
    CVxSegmentCtx* pCtx = in_pSeg ? in_pSeg->CreateLowLevelSegmentCtxAndAddRef(chain, nullptr, up, false) : nullptr;
    CVxScheduledItem* pItem = chain->EnqueueItem(in_iTime, pCtx);
    if (pCtx) pCtx->Release();
    return pItem;
  }
  TestChain* chain;
};

class VxScheduleWindowTest : public ::testing::Test {
 protected:
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  // Two bars at 120 BPM (bar 96 000, exit 192 000), no pre-entry.
  SegmentNode seg{vxbank::SegmentOf(kSegment, {}, 2, 120.0f, 0.0, 0.0)};
};

TEST_F(VxScheduleWindowTest, AWindowOpensOnTheLastItemThatStartedBeforeNow) {
  struct Case {
    VxInt64 second;
    VxInt64 third;
    size_t expected;  // index of the item the window stands on
  };
  // The sequencer's now is 1024 after one frame.
  const Case cases[] = {{1024, 5000, 0}, {1023, 5000, 1}, {10, 1000, 2}, {2000, 3000, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.second);
    Tree t;
    CVxScheduledItem* items[] = {t.Add(0, seg.p), t.Add(k.second, seg.p), t.Add(k.third, seg.p)};
    t.chain->_Play(VxMusicFade());
    host.Frame();
    ASSERT_EQ(1024, t.chain->Sequencer()->Now());
    CVxScheduleWindow w(t.chain, false);
    ASSERT_TRUE(w.IsValid());
    EXPECT_TRUE(w.IsActiveSegment());
    EXPECT_EQ(items[k.expected], w.GetScheduledItem());
    // First-item-only windows always open on the first.
    CVxScheduleWindow first(t.chain, true);
    EXPECT_EQ(items[0], first.GetScheduledItem());
    EXPECT_FALSE(first.IsActiveSegment());
  }
}

TEST_F(VxScheduleWindowTest, DurationsRunToTheNextItemAndTheLastIsInfinite) {
  Tree t;
  t.Add(-24000, seg.p);  // entered in its pre-entry: local start before 0
  t.Add(192000, nullptr);
  CVxScheduleWindow w(t.chain, true);
  ASSERT_TRUE(w.IsValid());
  EXPECT_FALSE(w.IsDurationInfinite());
  EXPECT_EQ(192000u, w.Duration());  // from the clamped start 0
  EXPECT_EQ(0, w.StartTime());
  EXPECT_EQ(24000, w.ToSegmentPosition(0));  // positions still count from the true start
  // What is left counts the item time from the true start: 48 000 in at time 24 000.
  EXPECT_EQ(192000 - 48000, w.DurationLeft(24000));
  EXPECT_EQ(0, w.DurationLeft(500000));
  t.chain->GetNextScheduleWindow(w, false);
  ASSERT_TRUE(w.IsValid());
  EXPECT_EQ(nullptr, w.GetScheduledItem()->SegmentCtx());
  EXPECT_TRUE(w.IsDurationInfinite());
  EXPECT_EQ(192000, w.StartTime());
  EXPECT_EQ(0, w.ToSegmentPosition(200000));  // an empty item has no segment position
}

TEST_F(VxScheduleWindowTest, SyncPointsInsideAtAndPastTheWindowsEnd) {
  struct Case {
    const char* what;
    VxInt64 next;  // where the following item starts (-1: none)
    VxInt64 min;
    VxSyncType sync;
    VXRESULT result;
    VxInt64 time;
  };
  const Case cases[] = {
      {"a bar inside", 192000, 1, SyncTypeBar, VX_Success, 96000},
      {"the exit exactly at the end", 192000, 96001, SyncTypeExitCue, VX_Success, 192000},
      {"the exit one past the end", 191999, 96001, SyncTypeExitCue, VX_PartialSuccess, 192000},
      {"a bar on the exit, infinite window", -1, 96001, SyncTypeBar, VX_Success, 192000},
      {"past the exit", -1, 192001, SyncTypeBar, VX_Fail, -7},
      {"immediate", 192000, 1234, SyncTypeImmediate, VX_Success, 1234},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Tree t;
    t.Add(0, seg.p);
    if (k.next >= 0) t.Add(k.next, nullptr);
    CVxScheduleWindow w(t.chain, true);
    VxUInt32 cue = 0;
    VxInt64 time = -7;
    EXPECT_EQ(k.result, w.FindSyncPoint(k.min, k.sync, cue, false, false, time));
    EXPECT_EQ(k.time, time);
  }
}

TEST_F(VxScheduleWindowTest, EmptyItemsAndInvalidChainsSyncOnlyAtOnce) {
  for (bool bInvalidChain : {false, true}) {
    SCOPED_TRACE(bInvalidChain);
    Tree t;
    t.chain->bValid = !bInvalidChain;
    t.Add(0, bInvalidChain ? seg.p : nullptr);
    CVxScheduleWindow w(t.chain, true);
    ASSERT_TRUE(w.IsValid());
    VxUInt32 cue = 5;
    VxInt64 time = -1;
    EXPECT_EQ(VX_Success, w.FindSyncPoint(300, SyncTypeImmediate, cue, false, false, time));
    EXPECT_EQ(300, time);
    EXPECT_EQ(0u, cue);
    EXPECT_EQ(VX_Fail, w.FindSyncPoint(300, SyncTypeBar, cue, false, false, time));
    EXPECT_EQ(VX_Success, w.FindSyncPoint(400, SyncTypeBar, cue, false, true, time));
    EXPECT_EQ(400, time);
  }
}

// Switch contexts record which transition the walk follows at each nesting level.
TEST_F(VxScheduleWindowTest, BranchesStackByLevelAndTooDeepABranchFindsNothing) {
  Tree t;
  t.Add(0, seg.p);
  t.Add(192000, nullptr);
  auto* a = reinterpret_cast<CVxMusicSwitchTransition*>(0x10);
  auto* b = reinterpret_cast<CVxMusicSwitchTransition*>(0x20);
  auto* c = reinterpret_cast<CVxMusicSwitchTransition*>(0x30);
  CVxScheduleWindow w(false);
  {
    CVxScheduleWindow::AutoBranchLevel l1(w);
    EXPECT_EQ(nullptr, w.GetBranch());
    w.SetBranch(a, 1000);
    {
      CVxScheduleWindow::AutoBranchLevel l2(w);
      w.SetBranch(b, 500);
      EXPECT_EQ(b, w.GetBranch());
      EXPECT_EQ(2u, w.BranchDepth());
    }
    // The window reaches the item through both branches: their sync times add up.
    t.chain->GetNextScheduleWindow(w, true);
    ASSERT_TRUE(w.IsValid());
    EXPECT_EQ(1500, w.StartTime());
    EXPECT_EQ(500, w.StartTimeRelativeToLevel(1));
    EXPECT_EQ(100, w.ToSegmentPosition(1600));
    w.SetBranch(a, 1000);  // the same branch again keeps everything
    EXPECT_EQ(2u, w.BranchDepth());
    EXPECT_TRUE(w.IsValid());
    w.SetBranch(c, 0);  // another branch at level 1 drops level 2 and the item
    EXPECT_EQ(1u, w.BranchDepth());
    EXPECT_EQ(c, w.GetBranch());
    EXPECT_FALSE(w.IsValid());
  }
  // 32 nested switches are walked; a 33rd level leaves the window with no sync point.
  for (VxUInt32 uDepth : {32u, 33u}) {
    SCOPED_TRACE(uDepth);
    CVxScheduleWindow d(false);
    for (VxUInt32 i = 0; i < uDepth; ++i) {
      d.IncrementLevel();
      d.SetBranch(reinterpret_cast<CVxMusicSwitchTransition*>((uintptr_t)(i + 1) * 16), 10);
    }
    t.chain->GetNextScheduleWindow(d, true);
    const bool bReachable = uDepth <= CVxScheduleWindow::kMaxBranchDepth;
    EXPECT_EQ(bReachable, d.IsValid());
    VxUInt32 cue = 0;
    VxInt64 time = -1;
    if (bReachable) {
      EXPECT_EQ(VX_Success, d.FindSyncPoint(0, SyncTypeBar, cue, false, false, time));
      EXPECT_EQ(32 * 10, time);
    } else {
      EXPECT_EQ(CVxScheduleWindow::kMaxBranchDepth, d.BranchDepth());
    }
    for (VxUInt32 i = 0; i < uDepth; ++i) d.DecrementLevel();
  }
}

TEST_F(VxScheduleWindowTest, PreparingPlacesTheEntryAndRefusesASeekPastTheEnd) {
  {
    // Without a rule the seek is the start: a pre-entry start gives its look-ahead.
    SegmentNode pre(vxbank::SegmentOf(kSegment + 1, {}, 2, 120.0f, 500.0, 0.0));
    Tree t;
    CVxScheduledItem* item = t.Add(0, pre.p);
    t.Add(192000, nullptr);
    VxMusicSeekInfo seek(-24000);
    VxInt32 iLookAhead = -1;
    VxUInt32 cue = 0;
    EXPECT_EQ(CtxPrepare_Success, t.chain->Prepare(nullptr, nullptr, seek, iLookAhead, cue, 0, false));
    EXPECT_EQ(24000, iLookAhead);
    EXPECT_EQ(-24000, item->GetPlayTime());
    EXPECT_TRUE(item->IsPlaybackPending());
    VxInt64 iPlay = 0, iAudible = 0;
    t.chain->QueryLookAheadInfo(iPlay, iAudible);
    EXPECT_EQ(-24000, iPlay);
    EXPECT_EQ(-24000, iAudible);
    EXPECT_EQ(0, t.chain->GetSilentDuration());
  }
  {
    // With a rule, a seek at the only segment's exit lands after the end of what plays.
    Tree t;
    t.Add(0, seg.p);
    t.Add(192000, nullptr);
    VxMusicTransDestRule rule;
    VxMusicSeekInfo seek(192000);
    VxInt32 iLookAhead = 0;
    VxUInt32 cue = 0;
    EXPECT_EQ(CtxPrepare_Fail, t.chain->Prepare(&rule, nullptr, seek, iLookAhead, cue, 0, false));
  }
  {
    // Looping: 2.5 times the active duration searches the entry from half of it.
    Tree t;
    CVxScheduledItem* item = t.Add(0, seg.p);
    VxMusicTransDestRule rule;
    rule.eEntryType = EntryTypeSameTime;
    VxMusicSeekInfo seek(192000 * 5 / 2);
    VxInt32 iLookAhead = 0;
    VxUInt32 cue = 0;
    EXPECT_EQ(CtxPrepare_Success, t.chain->Prepare(&rule, nullptr, seek, iLookAhead, cue, 0, true));
    EXPECT_EQ(96000, item->GetPlayTime());
    EXPECT_EQ(96000, t.chain->ChainOffset());
  }
}

TEST(VxChainCtx, SegmentStartPositions) {
  struct Case {
    VxInt32 entry;
    VxTimeMs fade;
    VxInt32 offset;
    bool preEntry;
    VxInt32 result;
  };
  const Case cases[] = {
      {0, 0, 0, true, -24000},     // pre-entry, no fade
      {0, 0, -5000, false, 0},     // an offset without fade means nothing
      {10000, 100, -4000, false, 6000},
      {1000, 100, -4000, false, 0},  // not before 0 without pre-entry
      {1000, 100, -4000, true, -27000},
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.result, CVxChainCtx::ComputeSegmentStartPosition(k.entry, k.fade, k.offset, k.preEntry, 24000))
        << k.entry << " " << k.fade << " " << k.offset;
}

// ---- Timed command queues, cut-offs, times down a tree -------------------------------------

struct TestAction : VxMusicAction {
  TestAction(VxInt32 in_t, int in_tag, VxMusicActionType in_type = MusicActionTypePlay, void* in_pTarget = nullptr)
      : VxMusicAction(in_t), tag(in_tag), type(in_type), pTarget(in_pTarget) {}
  VxMusicActionType Type() const override { return type; }
  const void* StopTarget() const override { return pTarget; }
  int tag;
  VxMusicActionType type;
  void* pTarget;
};

TEST(VxMusicActionSequencer, ActionsRunInTimeThenSchedulingOrder) {
  ScopedMemoryMgr mem;
  CVxMusicSubTrackSequencer q;
  int target = 0, other = 0;
  auto* pTarget = reinterpret_cast<CVxSubTrackCtx*>(&target);
  const struct {
    VxInt32 t;
    int tag;
    VxMusicActionType type;
    void* target;
  } queued[] = {{1512, 1, MusicActionTypePlay, nullptr},  {1000, 2, MusicActionTypePlay, nullptr},
                {1512, 3, MusicActionTypeStop, &target},  {1513, 4, MusicActionTypeStop, &other},
                {1200, 5, MusicActionTypeStop, &target},  {1512, 6, MusicActionTypePlay, nullptr}};
  for (const auto& a : queued) q.ScheduleAction(VxNew(VxMemID_Object, TestAction(a.t, a.tag, a.type, a.target)));
  q.ClearSubTrackCtx(pTarget);  // the stops of that sub-track go, nothing else
  std::vector<int> order;
  VxMusicAction* p = nullptr;
  while (q.PopImminentAction(1000, 512, p) == VX_DataReady) {
    order.push_back(static_cast<TestAction*>(p)->tag);
    VxDelete(VxMemID_Object, p);
  }
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ((std::vector<int>{2, 1, 6}), order);  // 1512 is due at 1000 + 512; 1513 is not
  ASSERT_FALSE(q.IsEmpty());
  EXPECT_EQ(1513, q.First()->iTime);
  q.Flush();
  EXPECT_TRUE(q.IsEmpty());
}

TEST(VxCutoffInfo, KeepsTheEarliestTimeInTheReceiversTime) {
  VxCutoffInfo c;
  EXPECT_FALSE(c.MustCutoff());
  c.Set(500);
  c.Set(700);
  EXPECT_TRUE(c.MustCutoff());
  EXPECT_EQ(500, c.CutoffTime());
  c.ParentToLocalTime(120);
  EXPECT_EQ(380, c.CutoffTime());
  c.Set(100);
  EXPECT_EQ(100, c.CutoffTime());
}

TEST(VxMatrixAwareCtx, TimesDownATreeSubtractEveryAncestorsSyncTime) {
  ScopedMemoryMgr mem;
  MusicTreeHost host;
  Tree t;
  UserParams up;
  TestChain* mid = VxNew(VxMemID_Object, TestChain(t.chain));
  mid->AddRef();
  ASSERT_EQ(VX_Success, mid->Init(nullptr, up, false));
  TestChain* low = VxNew(VxMemID_Object, TestChain(mid));
  low->AddRef();
  ASSERT_EQ(VX_Success, low->Init(nullptr, up, false));
  EXPECT_EQ(t.chain->Sequencer(), low->Sequencer());  // one sequencer a tree
  EXPECT_TRUE(t.chain->IsTopLevel());
  EXPECT_FALSE(low->IsTopLevel());
  t.chain->Schedule(100);
  mid->Schedule(20);
  low->Schedule(3);
  EXPECT_EQ(1000 - 100, t.chain->GlobalToLocalTime(1000));
  EXPECT_EQ(1000 - 123, low->GlobalToLocalTime(1000));
  EXPECT_EQ(1000 - 3, low->ParentToLocalTime(1000));
  // Seeking is refused on contexts that cannot seek.
  AssertRecorder asserts;
  VxInt32 ms = 10;
  EXPECT_EQ(VX_Fail, low->SeekTimeAbsolute(ms, false));
  EXPECT_TRUE(asserts.Saw("Cannot seek"));
  low->_Cancel();
  low->Release();
  mid->_Cancel();
  mid->Release();
}

}  // namespace
