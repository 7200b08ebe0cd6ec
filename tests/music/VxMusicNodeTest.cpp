// The music node base: its bank block (every field, every cut, lying counts, memory failures),
// the grid inherited along the tree, the stingers in force at a node, and the playback speed
// (property 33) with the notification that its change gives the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lower/VxLEngine.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicNode.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbMusicWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

// A music node whose storage belongs to the test.
class TestMusicNode : public CVxMusicNode {
 public:
  explicit TestMusicNode(VxUniqueID in_id) : CVxMusicNode(in_id) { Init(); }
  ~TestMusicNode() override {}
  VxUInt32 NodeCategory() const override { return VxNodeCategory_MusicSegment; }
  VXRESULT PlayInternal(VxPBIParams&) override { return VX_Success; }
  VXRESULT CanAddChild(CVxParameterNodeBase*) override { return VX_Success; }

 protected:
  void DestroyIndexable() override {}
};

VXRESULT Read(CVxMusicNode& io_node, const Bytes& in_b, size_t in_len) {
  VX::VxBankCursor c(in_b.data(), (VxUInt32)in_len);
  return io_node.SetMusicNodeParams(c);
}

// The core rate the grids are computed at, for one test.
struct CoreRate {
  explicit CoreRate(VxUInt32 in_rate) : saved(VxAudioLibSettings::g_pipelineCoreFrequency) { VxAudioLibSettings::g_pipelineCoreFrequency = in_rate; }
  ~CoreRate() { VxAudioLibSettings::g_pipelineCoreFrequency = saved; }
  VxUInt32 saved;
};

MusicNodeRecipe FullRecipe() {
  MusicNodeRecipe s;
  s.id = 500;
  s.musicFlags = 0x01 | 0x02 | 0x04 | 0x08 | 0xF0;  // bits 0 and 4-7 mean nothing
  s.meter.tempo = 120.0f;
  s.meter.gridPeriodMs = 500.0;
  s.meter.gridOffsetMs = 10.0;
  s.stingers = {{1, 900, 3, 44, 250, 0}, {2, 901, 0, 0, -1, 1}};
  return s;
}

TEST(VxMusicNode, BlockSetsFlagsGridAndStingers) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  const Bytes b = MusicNodeBlock(FullRecipe());
  TestMusicNode n(500);
  ASSERT_EQ(VX_Success, Read(n, b, b.size()));
  EXPECT_TRUE(n.OverridesParentMidiTempo());
  EXPECT_TRUE(n.OverridesParentMidiTarget());
  EXPECT_TRUE(n.MidiTargetIsBus());
  ASSERT_TRUE(n.HasOwnGrid());
  const VxMusicGrid& g = n.GetMusicGrid();
  EXPECT_EQ(120.0f, g.fTempo);
  EXPECT_EQ(24000u, g.uBeatDuration);
  EXPECT_EQ(96000u, g.uBarDuration);
  EXPECT_EQ(24000u, g.uGridDuration);
  EXPECT_EQ(480u, g.uGridOffset);
  bool bHasTempo = false;
  VxReal32 fTempo = 0;
  n.GetMidiTargetTempo(bHasTempo, fTempo);
  EXPECT_TRUE(bHasTempo);
  EXPECT_EQ(120.0f, fTempo);
  ASSERT_NE(nullptr, n.OwnStingers());
  ASSERT_EQ(2u, n.OwnStingers()->Length());
  const CVxStinger& s0 = (*n.OwnStingers())[0];
  EXPECT_EQ(1u, s0.TriggerID());
  EXPECT_EQ(900u, s0.SegmentID());
  EXPECT_EQ(3u, s0.SyncPlayAt());
  EXPECT_EQ(44u, s0.CueFilter());
  EXPECT_EQ(12000, s0.DontRepeatTime(48000));
  EXPECT_EQ(0u, s0.SegmentLookAhead());
  EXPECT_EQ(901u, (*n.OwnStingers())[1].SegmentID());
  EXPECT_EQ(1u, (*n.OwnStingers())[1].SegmentLookAhead());

  // Read again without flags or stingers: both go.
  MusicNodeRecipe bare;
  bare.id = 500;
  const Bytes b2 = MusicNodeBlock(bare);
  ASSERT_EQ(VX_Success, Read(n, b2, b2.size()));
  EXPECT_FALSE(n.OverridesParentMidiTempo());
  EXPECT_FALSE(n.MidiTargetIsBus());
  EXPECT_EQ(nullptr, n.OwnStingers());
  // Live edits of the overrides and flags.
  n.SetOverride(VxMusicOverride_MidiTarget, true);
  n.SetOverride((VxMusicOverride)7, true);
  n.SetFlag(VxMusicFlag_MidiTargetIsBus, true);
  n.SetFlag((VxMusicFlag)3, false);
  EXPECT_TRUE(n.OverridesParentMidiTarget());
  EXPECT_FALSE(n.OverridesParentMidiTempo());
  EXPECT_TRUE(n.MidiTargetIsBus());
}

TEST(VxMusicNode, EveryCutAndEveryLyingCountIsABankReadError) {
  ScopedMemoryMgr mem;
  const MusicNodeRecipe full = FullRecipe();
  const Bytes b = MusicNodeBlock(full);
  for (size_t len = 0; len < b.size(); ++len) {
    SCOPED_TRACE(len);
    TestMusicNode n(500);
    EXPECT_EQ(VX_BankReadError, Read(n, b, len));
  }
  struct Lie {
    const char* what;
    std::int32_t children, stingers;
  } lies[] = {{"children", 1000, -1}, {"stingers one more", -1, 3}, {"stingers huge", -1, 0x7FFFFFFF},
              {"stingers whose size wraps 32 bits", -1, 0x0AAAAAAB}};
  for (const Lie& l : lies) {
    MusicNodeRecipe s = full;
    s.claimedChildren = l.children;
    s.claimedStingers = l.stingers;
    const Bytes lie = MusicNodeBlock(s);
    TestMusicNode n(500);
    EXPECT_EQ(VX_BankReadError, Read(n, lie, lie.size())) << l.what;
  }
}

TEST(VxMusicNode, EveryMemoryFailureIsReportedWithoutLeak) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  const Bytes b = MusicNodeBlock(FullRecipe());
  for (std::uint32_t call = 1;; ++call) {
    SCOPED_TRACE(call);
    TestMusicNode n(500);
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const VXRESULT r = Read(n, b, b.size());
    const bool bFailed = FailingMemHooks::AllocCalls() >= call;
    FailingMemHooks::Disarm();
    if (!bFailed) {
      EXPECT_EQ(VX_Success, r);
      break;
    }
    EXPECT_NE(VX_Success, r);
    ASSERT_LT(call, 50u);
  }
}

TEST(VxMusicNode, GridIsInheritedFromTheNearestAncestorWithAMeter) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  MonitorScope monitor(65536);
  LocalOutputCapture outputs;
  TestMusicNode top(1), mid(2), leaf(3);
  mid.SetParent(&top);
  leaf.SetParent(&mid);
  MusicNodeRecipe s;
  s.meter.tempo = 133.0f;
  s.id = 1;
  Bytes b = MusicNodeBlock(s);
  ASSERT_EQ(VX_Success, Read(top, b, b.size()));
  s.meterFlag = 0;  // the fields are there but ignored
  s.meter.tempo = 60.0f;
  s.id = 2;
  b = MusicNodeBlock(s);
  ASSERT_EQ(VX_Success, Read(mid, b, b.size()));
  EXPECT_FALSE(mid.HasOwnGrid());
  EXPECT_EQ(21655u, leaf.GetMusicGrid().uBeatDuration);
  EXPECT_EQ(86620u, leaf.GetMusicGrid().uBarDuration);
  EXPECT_EQ(133.0f, mid.GetMusicGrid().fTempo);
  bool bHasTempo = true;
  VxReal32 fTempo = 1;
  leaf.GetMidiTargetTempo(bHasTempo, fTempo);
  EXPECT_FALSE(bHasTempo);
  EXPECT_EQ(0.0f, fTempo);
  EXPECT_TRUE(outputs.Outputs().empty());

  // A live edit gives the middle node its own; null gives it back to the parent.
  VxMeterInfo m;
  m.fTempo = 120.0f;
  m.uTimeSigNumBeatsBar = 3;
  m.uTimeSigBeatValue = 4;
  m.fGridPeriod = 100.0;
  mid.MeterInfo(&m);
  EXPECT_EQ(72000u, leaf.GetMusicGrid().uBarDuration);
  mid.MeterInfo(nullptr);
  EXPECT_EQ(86620u, leaf.GetMusicGrid().uBarDuration);

  monitor->DispatchAll();
  EXPECT_TRUE(outputs.Outputs().empty());

  // No meter up the tree: the all-zero grid and the missing-parent message with the node's ID.
  TestMusicNode loneTop(8), lone(9);
  lone.SetParent(&loneTop);
  const VxMusicGrid& g = lone.GetMusicGrid();
  EXPECT_EQ(0u, g.uBeatDuration);
  EXPECT_EQ(0u, g.uBarDuration);
  EXPECT_EQ(0.0f, g.fTempo);
  monitor->DispatchAll();
  const std::vector<LocalOutput> out = outputs.Outputs();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_MissingMusicNodeParent, out[0].eCode);
  EXPECT_EQ(VX::Monitor::ErrorLevel_Error, out[0].eLevel);
  lone.SetParent(nullptr);
  leaf.SetParent(nullptr);
  mid.SetParent(nullptr);
}

// A meter that gives no grid is not taken: the node inherits as with the flag clear, and the
// assert hook hears of it.
TEST(VxMusicNode, AMeterThatGivesNoGridIsNotTaken) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  TestMusicNode top(1), child(2);
  child.SetParent(&top);
  MusicNodeRecipe s;
  s.id = 1;
  Bytes b = MusicNodeBlock(s);
  ASSERT_EQ(VX_Success, Read(top, b, b.size()));
  s.id = 2;
  s.meter.tempo = 0.0f;
  b = MusicNodeBlock(s);
  {
    AssertRecorder asserts;
    ASSERT_EQ(VX_Success, Read(child, b, b.size()));
    EXPECT_EQ(1u, asserts.Count());
  }
  EXPECT_FALSE(child.HasOwnGrid());
  EXPECT_EQ(96000u, child.GetMusicGrid().uBarDuration);
  child.SetParent(nullptr);
}

TEST(VxMusicNode, StingersInForceMergeAlongTheTree) {
  ScopedMemoryMgr mem;
  TestMusicNode top(1), mid(2), leaf(3);
  mid.SetParent(&top);
  leaf.SetParent(&mid);
  CVxStinger a, b, c;
  a.m_triggerID = 1, a.m_segmentID = 10;
  b.m_triggerID = 2, b.m_segmentID = 20;
  c.m_triggerID = 1, c.m_segmentID = 30;
  const CVxStinger topOnes[] = {a, b};
  ASSERT_EQ(VX_Success, top.SetStingers(topOnes, 2));
  ASSERT_EQ(VX_Success, leaf.SetStingers(&c, 1));
  CVxStingers set;
  ASSERT_EQ(VX_Success, leaf.GetStingers(set));
  std::vector<VxUniqueID> segments;
  for (VxUInt32 i = 0; i < set.Length(); ++i) segments.push_back(set[i].SegmentID());
  std::sort(segments.begin(), segments.end());
  EXPECT_EQ((std::vector<VxUniqueID>{20, 30}), segments);
  // The middle node sees the top's only.
  CVxStingers midSet;
  ASSERT_EQ(VX_Success, mid.GetStingers(midSet));
  EXPECT_EQ(2u, midSet.Length());
  set.Term();
  midSet.Term();
  leaf.SetParent(nullptr);
  mid.SetParent(nullptr);
}


// What the renderer's next frame would take: whether a music parameter changed since.
bool TakeNotification(bool* out_pLiveEdit = nullptr) {
  const bool b = CVxMusicRenderer::MustNotify();
  if (out_pLiveEdit) *out_pLiveEdit = CVxMusicRenderer::IsLiveEdit();
  CVxMusicRenderer::ProcessNextFrame(nullptr, VxGlobalCallbackLocation_BeginRender, nullptr);
  return b;
}

TEST(VxMusicNodeSpeed, TheSpeedInForceIsTheProductToTheRootAndOnlyAChangeNotifies) {
  ScopedMemoryMgr mem;
  TestMusicNode top(1), leaf(2);
  leaf.SetParent(&top);
  TakeNotification();
  VxMusicParams params;
  params.Clear();
  leaf.GetMusicParams(params, VxRTPCKey());
  EXPECT_FLOAT_EQ(1.0f, params.GetPlaybackSpeed());

  ASSERT_EQ(VX_Success, top.SetVxProp(VxPropID_PlaybackSpeed, 1.5f, 0.0f, 0.0f));
  EXPECT_TRUE(TakeNotification());
  ASSERT_EQ(VX_Success, top.SetVxProp(VxPropID_PlaybackSpeed, 1.5f, 0.0f, 0.0f));
  EXPECT_FALSE(TakeNotification());  // the same value
  ASSERT_EQ(VX_Success, leaf.SetVxProp(VxPropID_PlaybackSpeed, 2.0f, 0.0f, 0.0f));
  EXPECT_TRUE(TakeNotification());
  ASSERT_EQ(VX_Success, leaf.SetVxProp(VxPropID_Volume, -3.0f, 0.0f, 0.0f));
  EXPECT_FALSE(TakeNotification());  // not a music parameter

  params.Clear();
  leaf.GetMusicParams(params, VxRTPCKey());
  EXPECT_FLOAT_EQ(3.0f, params.GetPlaybackSpeed());
  params.Clear();
  top.GetMusicParams(params, VxRTPCKey());
  EXPECT_FLOAT_EQ(1.5f, params.GetPlaybackSpeed());

  // A recomputation of property 33 carries the live-edit flag; a curve on it notifies too.
  bool bLive = false;
  leaf.RecalcNotificationWithID(true, VxPropID_PlaybackSpeed);
  EXPECT_TRUE(TakeNotification(&bLive));
  EXPECT_TRUE(bLive);
  leaf.RecalcNotificationWithID(true, VxPropID_Volume);
  EXPECT_FALSE(TakeNotification());
  leaf.MusicNotification(1.0f, VxPropID_PlaybackSpeed, nullptr);
  EXPECT_TRUE(TakeNotification(&bLive));
  EXPECT_FALSE(bLive);
  leaf.SetParent(nullptr);
}

TEST(VxMusicParams, TheFrameSpeedIsClampedThenQuantisedToWholeSamples) {
  struct Case {
    VxReal32 in;
    VxUInt32 frame;
    double want;
  } cases[] = {
      {10.0f, 1024, 4.0},           {0.1f, 1024, 0.25},       {1.3f, 1024, 1331.0 / 1024.0},
      {2.0f, 1024, 2.0},            {4.0f, 1024, 4.0},        {0.25f, 1024, 0.25},
      {1.0f / 3.0f, 512, 171.0 / 512}, {std::nanf(""), 1024, 1.0},
  };
  for (const Case& c : cases) {
    const VxReal32 f = VxMusicParams::SpeedForFrame(c.in, c.frame);
    EXPECT_FLOAT_EQ((float)c.want, f) << c.in;
    // A frame always scales to a whole number of samples.
    const double scaled = (double)f * c.frame;
    EXPECT_NEAR(std::round(scaled), scaled, 1e-3) << c.in;
  }
}

}  // namespace
