// Music objects from banks: segments and tracks written by the bank writer are loaded through the
// music engine's bank entry (every field, every cut of both records, a second bank's copies, an
// object of another kind under the ID, no music engine), and the segment's timing queries on the
// grid its record gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bank/BankTestSupport.h"
#include "music/MusicBankTest.h"
#include "base/VxRandom.h"
#include "containers/VxSound.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicTrack.h"
#include "playback/VxPlayingMgr.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbMusicWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxUInt32 kBank = 40, kSegment = 300, kTrack = 301, kMedia = 900;

TrackRecipe ClickTrack(VxUInt32 in_parent = kSegment) {
  TrackRecipe t;
  t.id = kTrack;
  t.midiFlags = 0x02 | 0x08;  // tempo override, target is a bus
  SourceRecord src;
  src.sourceID = kMedia;
  src.inMemorySize = 9644;
  t.sources = {src};
  // Clip times count from the segment's start: 0 and 625 ms (30 000 samples at 48 kHz); the
  // second is trimmed by 10 ms at its start and 20 ms at its end.
  t.clips = {{0, kMedia, 0, 0.0, 0.0, 0.0, 100.0}, {1, kMedia, 0, 615.0, 10.0, -20.0, 100.0}};
  t.subTracks = 2;
  t.automations = {{1, 0, {{0.0f, -1.0f, 4}, {0.05f, 0.0f, 4}}}, {0, 3, {}}};
  t.node.parent = in_parent;
  t.lookAheadMs = 100;
  return t;
}

Bytes MusicBankOf(VxUInt32 in_bankID, const SegmentRecipe& in_seg, const TrackRecipe& in_track) {
  BankWriter w(in_bankID);
  w.Media(kMedia, ClickMedia());
  w.Record(Hirc_MusicTrack, MusicTrackRecord(in_track));
  w.Record(Hirc_MusicSegment, MusicSegmentRecord(in_seg));
  return w.Build();
}

SegmentRecipe FourBars() {
  SegmentRecipe s = SegmentOf(kSegment, {kTrack});
  s.cues.insert(s.cues.begin() + 1, CueRecipe{77, 2500.0, "Drop"});
  return s;
}

class MusicBank : public MusicBankTest {
 protected:
  CVxMusicSegment* Segment() { return Node<CVxMusicSegment>(kSegment, VxNodeCategory_MusicSegment); }
  CVxMusicTrack* Track() { return Node<CVxMusicTrack>(kTrack, VxNodeCategory_MusicTrack); }
};

TEST_F(MusicBank, SegmentAndTrackTakeEveryField) {
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  ASSERT_EQ(VX_Success, Load(MusicBankOf(kBank, FourBars(), ClickTrack())));
  CVxMusicSegment* pSeg = Segment();
  CVxMusicTrack* pTrack = Track();
  ASSERT_NE(nullptr, pSeg);
  ASSERT_NE(nullptr, pTrack);

  // 4 bars of 4/4 at 120 BPM: 8 s, 384 000 samples; cues in samples with their names.
  EXPECT_EQ(384000u, pSeg->Duration());
  ASSERT_EQ(3u, pSeg->NumCues());
  EXPECT_EQ(0u, pSeg->Cue(0).uPosition);
  EXPECT_EQ(120000u, pSeg->Cue(1).uPosition);
  EXPECT_STREQ("Drop", pSeg->Cue(1).pszName);
  EXPECT_EQ(nullptr, pSeg->Cue(0).pszName);
  EXPECT_EQ(384000u, pSeg->ExitMarkerPosition());
  EXPECT_EQ(96000u, pSeg->GetMusicGrid().uBarDuration);
  EXPECT_EQ(24000u, pSeg->GetMusicGrid().uBeatDuration);
  ASSERT_EQ(1u, pSeg->NumTracks());
  EXPECT_EQ(pTrack, pSeg->Track(0));
  EXPECT_EQ(nullptr, pSeg->Track(1));

  EXPECT_TRUE(pTrack->OverridesParentMidiTempo());
  EXPECT_TRUE(pTrack->MidiTargetIsBus());
  EXPECT_FALSE(pTrack->OverridesParentMidiTarget());
  ASSERT_EQ(1u, pTrack->NumSources());
  ASSERT_NE(nullptr, pTrack->GetSourcePtr(kMedia));
  EXPECT_EQ(kMedia, pTrack->GetSourcePtr(kMedia)->GetSourceID());
  EXPECT_EQ(4800u, pTrack->GetSourcePtr(kMedia)->StreamingLookAhead());
  EXPECT_EQ(2u, pTrack->GetNumSubTracks());
  ASSERT_EQ(2u, pTrack->NumClips());
  EXPECT_EQ(0u, pTrack->Clip(0).uClipStartPosition);
  EXPECT_EQ(4800u, pTrack->Clip(0).uClipDuration);
  EXPECT_EQ(0, pTrack->Clip(0).iSourceTrimOffset);
  // 615 + 10 ms → 30 000; 100 - 20 - 10 ms audible; the trim 480 samples into the source.
  EXPECT_EQ(30000u, pTrack->Clip(1).uClipStartPosition);
  EXPECT_EQ(3360u, pTrack->Clip(1).uClipDuration);
  EXPECT_EQ(4800u, pTrack->Clip(1).uSrcDuration);
  EXPECT_EQ(480, pTrack->Clip(1).iSourceTrimOffset);
  EXPECT_EQ(1u, pTrack->Clip(1).uSubTrackIndex);
  const CVxClipAutomation* pVol = pTrack->GetClipAutomation(1, VxClipAutomationType_Volume);
  ASSERT_NE(nullptr, pVol);
  ASSERT_TRUE(pVol->IsValid());
  EXPECT_FLOAT_EQ(2400.0f, pVol->Curve().GetLastPoint().From);  // 0.05 s in samples
  EXPECT_FLOAT_EQ(-1.0f, pVol->Curve().GetFirstPoint().To);
  const CVxClipAutomation* pFade = pTrack->GetClipAutomation(0, VxClipAutomationType_FadeIn);
  ASSERT_NE(nullptr, pFade);
  EXPECT_FALSE(pFade->IsValid());
  EXPECT_EQ(nullptr, pTrack->GetClipAutomation(0, VxClipAutomationType_Volume));

  EXPECT_EQ(VX_Success, Unload(kBank));
  EXPECT_EQ(nullptr, Segment());
  EXPECT_EQ(nullptr, Track());
  EXPECT_EQ(0u, NumObjects());
}

TEST_F(MusicBank, SwitchTrackSettings) {
  TrackRecipe t = ClickTrack();
  t.trackType = 3;
  t.switchInfo.groupType = 1;
  t.switchInfo.group = 55;
  t.switchInfo.defaultSwitch = 7;
  t.switchInfo.assoc = {7, 8};
  t.switchInfo.srcFadeOffsetMs = -10;
  t.switchInfo.destFadeOffsetMs = 25;
  t.switchInfo.syncType = 8;
  ASSERT_EQ(VX_Success, Load(MusicBankOf(kBank, FourBars(), t)));
  const TrackSwitchInfo* pInfo = Track()->GetTrackSwitchInfo();
  ASSERT_NE(nullptr, pInfo);
  EXPECT_TRUE(pInfo->bIsState);
  EXPECT_EQ(55u, pInfo->groupID);
  EXPECT_EQ(7u, pInfo->uDefaultSwitch);
  ASSERT_EQ(2u, pInfo->uNumAssoc);
  EXPECT_EQ(8u, pInfo->pAssoc[1]);
  EXPECT_EQ(-480, pInfo->rule.iSrcFadeOffset);
  EXPECT_EQ(1200, pInfo->rule.iDestFadeOffset);
  EXPECT_EQ(8u, pInfo->rule.eSyncType);
}

// Every cut of either record (a cue name losing its terminator among them) fails the load with
// VX_BankReadError and leaves no object and no memory behind.
TEST_F(MusicBank, EveryCutOfBothRecordsFailsTheLoad) {
  const VxUInt64 uBefore = BankMemoryInUse();
  for (VxUInt8 type : {Hirc_MusicSegment, Hirc_MusicTrack}) {
    const Bytes whole = type == Hirc_MusicSegment ? MusicSegmentRecord(FourBars()) : MusicTrackRecord(ClickTrack(0));
    for (size_t len = 0; len < whole.size(); ++len) {
      BankWriter w(kBank);
      w.Media(kMedia, ClickMedia());
      w.Record(type, Bytes(whole.begin(), whole.begin() + (std::ptrdiff_t)len));
      EXPECT_EQ(VX_BankReadError, Load(w.Build())) << (int)type << " cut at " << len;
      EXPECT_EQ(0u, NumObjects()) << (int)type << " cut at " << len;
      EXPECT_EQ(0u, NumBanks());
    }
  }
  EXPECT_EQ(uBefore, BankMemoryInUse());
}

// Counts the records cannot hold are refused before anything is sized from them.
TEST_F(MusicBank, LyingCountsFailTheLoad) {
  SegmentRecipe s = FourBars();
  s.claimedCues = 0x7FFFFFFF;
  TrackRecipe t = ClickTrack(0);
  t.claimedClips = 0x10000000;
  TrackRecipe a = ClickTrack(0);
  a.claimedAutomations = 0x20000000;
  const std::vector<std::pair<VxUInt8, Bytes>> cases = {
      {Hirc_MusicSegment, MusicSegmentRecord(s)}, {Hirc_MusicTrack, MusicTrackRecord(t)}, {Hirc_MusicTrack, MusicTrackRecord(a)}};
  for (const auto& c : cases) {
    BankWriter w(kBank);
    w.Record(c.first, c.second);
    EXPECT_EQ(VX_BankReadError, Load(w.Build()));
    EXPECT_EQ(0u, NumObjects());
  }
}

// A second bank's segment is the loaded one with one more reference, not read again; its track
// reads its record again as a partial load (new sources join, the playlist is replaced).
TEST_F(MusicBank, SecondBankSharesTheObjects) {
  ASSERT_EQ(VX_Success, Load(MusicBankOf(kBank, FourBars(), ClickTrack())));
  const VxInt32 iRefs = RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegment);
  SegmentRecipe longer = FourBars();
  longer.durationMs = 9000.0;
  longer.cues.back().positionMs = 9000.0;
  TrackRecipe t = ClickTrack();
  SourceRecord extra;
  extra.sourceID = kMedia + 1;
  extra.inMemorySize = 100;
  t.sources.push_back(extra);
  t.clips.resize(1);
  ASSERT_EQ(VX_Success, Load(MusicBankOf(kBank + 1, longer, t)));
  EXPECT_EQ(iRefs + 1, RefCountOf(CVxIndexable::INDEX_AUDIONODE, kSegment));
  EXPECT_EQ(384000u, Segment()->Duration());
  EXPECT_EQ(2u, Track()->NumSources());
  EXPECT_EQ(1u, Track()->NumClips());
  EXPECT_EQ(VX_Success, Unload(kBank));
  ASSERT_NE(nullptr, Segment());  // the second bank still lists it
  EXPECT_EQ(VX_Success, Unload(kBank + 1));
  EXPECT_EQ(0u, NumObjects());
}

// A sound under the segment's ID: the mismatch is reported, the segment record skipped.
TEST_F(MusicBank, ObjectOfAnotherKindUnderTheID) {
  BankWriter w(kBank);
  SourceRecord src;
  src.sourceID = kMedia;
  w.Record(Hirc_Sound, SoundRecord(kSegment, src));
  w.Record(Hirc_MusicSegment, MusicSegmentRecord(SegmentOf(kSegment, {})));
  AssertRecorder asserts;
  EXPECT_EQ(VX_Success, Load(w.Build()));
  EXPECT_FALSE(asserts.Saw("Type mismatch while loading bank.")) << "a bank's content is reported, never asserted";
  const std::vector<VxUInt32> codes = Codes();
  EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), (VxUInt32)VX::Monitor::ErrorCode_LoadingBankMismatch));
  EXPECT_EQ(nullptr, Segment());
  EXPECT_NE(nullptr, Node<CVxSound>(kSegment, VxNodeCategory_Sound));
}

// Only tracks become a segment's children.
TEST_F(MusicBank, SegmentTakesOnlyTracks) {
  BankWriter w(kBank);
  w.Record(Hirc_MusicSegment, MusicSegmentRecord(SegmentOf(kSegment, {})));
  SourceRecord src;
  src.sourceID = kMedia;
  w.Record(Hirc_Sound, SoundRecord(500, src));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxSound* pSound = Node<CVxSound>(500, VxNodeCategory_Sound);
  ASSERT_NE(nullptr, pSound);
  EXPECT_EQ(VX_NotCompatible, Segment()->CanAddChild(pSound));
  EXPECT_EQ(VX_NotCompatible, Segment()->AddChild(500));
  EXPECT_EQ(0u, Segment()->NumTracks());
}

// A segment that holds as many children as it can refuses one more with code 148.
class FullSegment : public CVxMusicSegment {
 public:
  FullSegment() : CVxMusicSegment(999) { Init(); }
  VxUInt16 Children() const override { return 65535; }

 protected:
  void DestroyIndexable() override {}
};

TEST_F(MusicBank, The65536thChildIsRefused) {
  BankWriter w(kBank);
  w.Record(Hirc_MusicTrack, MusicTrackRecord(ClickTrack(0)));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  FullSegment full;
  EXPECT_EQ(VX_MaxReached, full.CanAddChild(Track()));
  const std::vector<VxUInt32> codes = Codes();
  EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), (VxUInt32)VX::Monitor::ErrorCode_TooManyChildren));
  EXPECT_EQ(nullptr, Track()->Parent());
}

TEST(MusicBankWithoutEngine, RecordsSkippedAndReportedOncePerChunk) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ReportRecorder reports;
  BankWriter w(kBank);
  w.Media(kMedia, ClickMedia());
  w.Record(Hirc_MusicTrack, MusicTrackRecord(ClickTrack()));
  w.Record(Hirc_MusicSegment, MusicSegmentRecord(FourBars()));
  const Bytes bank = w.Build();
  VxUInt32 id = 0;
  EXPECT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
  size_t n = 0;
  for (const Report& r : reports.All()) n += r.code == VX::Monitor::ErrorCode_MusicEngineNotInitialized;
  EXPECT_EQ(1u, n);
  EXPECT_EQ(nullptr, g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kSegment));
}

// Each allocation of a music bank's load failing in turn: the load fails, and neither an object
// nor a byte of memory is left; then the load succeeds.
TEST(MusicBankMemory, EveryAllocationFailureLeavesNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  TrackRecipe t = ClickTrack();
  t.trackType = 3;
  t.switchInfo.assoc = {7, 8};
  const Bytes bank = MusicBankOf(kBank, FourBars(), t);
  const VxUInt64 uBefore = BankMemoryInUse();
  VxUInt32 uFailures = 0;
  VXRESULT eRes = VX_Fail;
  for (std::uint32_t call = 1; call < 5000 && eRes != VX_Success; ++call) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    VxUInt32 id = 0;
    eRes = VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id);
    FailingMemHooks::Disarm();
    if (eRes == VX_Success) break;
    ++uFailures;
    EXPECT_EQ(nullptr, g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kSegment)) << call;
    EXPECT_EQ(nullptr, g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kTrack)) << call;
    EXPECT_EQ(uBefore, BankMemoryInUse()) << call;
  }
  ASSERT_EQ(VX_Success, eRes);
  EXPECT_GT(uFailures, 10u);
  CVxIndexable* pSeg = g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(kSegment);
  ASSERT_NE(nullptr, pSeg);
  EXPECT_EQ(1u, static_cast<CVxMusicSegment*>(pSeg)->NumTracks());
  pSeg->Release();
}

// ---- Timing queries of a segment read from its record ----

struct CoreRate {
  explicit CoreRate(VxUInt32 in_rate) : saved(VxAudioLibSettings::g_pipelineCoreFrequency) {
    VxAudioLibSettings::g_pipelineCoreFrequency = in_rate;
  }
  ~CoreRate() { VxAudioLibSettings::g_pipelineCoreFrequency = saved; }
  VxUInt32 saved;
};

struct SegmentHolder {
  explicit SegmentHolder(const SegmentRecipe& in_s) : p(CVxMusicSegment::Create(in_s.node.id)) {
    const Bytes b = MusicSegmentRecord(in_s);
    result = p ? p->SetInitialValues(b.data(), (VxUInt32)b.size(), nullptr) : VX_Fail;
  }
  ~SegmentHolder() {
    if (p) p->Release();
  }
  CVxMusicSegment* p;
  VXRESULT result;
};

// 4 bars at 120 BPM with a 24 000-sample pre-entry (500 ms), user cues at bar 1 (A) and bar 2 +
// 1 beat (B): positions are relative to the entry cue.
SegmentRecipe QuerySegment() {
  SegmentRecipe s = SegmentOf(kSegment, {}, 4, 120.0f, 500.0, 250.0);
  s.node.meter.gridPeriodMs = 250.0;  // 12 000
  s.node.meter.gridOffsetMs = 125.0;  // 6 000
  s.cues.insert(s.cues.begin() + 1, {{11, 500.0 + 2000.0, "A"}, {12, 500.0 + 4500.0, "B"}});
  return s;
}

TEST(VxMusicSegmentQueries, ExitSyncPositionTable) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  SegmentHolder seg(QuerySegment());
  ASSERT_EQ(VX_Success, seg.result);
  ASSERT_EQ(24000u, seg.p->PreEntryDuration());
  ASSERT_EQ(384000u, seg.p->ExitMarkerPosition());
  const VxUInt32 kEntry = vxbank::IdOf("Entry Cue"), kExit = vxbank::IdOf("Exit Cue"), X = 384000;
  struct Case {
    VxUInt32 t;
    VxSyncType sync;
    VxUInt32 filter;
    bool skip;
    VXRESULT result;
    VxUInt32 pos, cue;
  };
  const Case cases[] = {
      {1000, SyncTypeImmediate, 0, false, VX_Success, 1000, 0},
      {X, SyncTypeImmediate, 0, false, VX_Success, X, 0},
      {X + 1, SyncTypeImmediate, 0, false, VX_Fail, 0, 0},
      {1, SyncTypeGridLine, 0, false, VX_Success, 6000, 0},
      {6000, SyncTypeGridLine, 0, false, VX_Success, 6000, 0},
      {6000, SyncTypeGridLine, 0, true, VX_Success, 18000, 0},
      {1, SyncTypeBar, 0, false, VX_Success, 96000, 0},
      {96000, SyncTypeBar, 0, true, VX_Success, 192000, 0},
      {X, SyncTypeBar, 0, false, VX_Success, X, 0},  // a bar on the exit cue is taken
      {X - 1, SyncTypeBeat, 0, false, VX_Success, X, 0},
      {X, SyncTypeBeat, 0, true, VX_Fail, 0, 0},  // past the exit cue
      {X + 1, SyncTypeBar, 0, false, VX_Fail, 0, 0},
      {0, SyncTypeAnyCue, 0, false, VX_Success, 0, kEntry},
      {0, SyncTypeAnyCue, 0, true, VX_Success, 96000, 11},
      {100000, SyncTypeAnyCue, 0, false, VX_Success, 216000, 12},
      {100000, SyncTypeAnyCue, 11, false, VX_Success, X, kExit},  // no match: the exit cue
      {96000, SyncTypeUserCue, 0, false, VX_Success, 216000, 12},  // strictly after
      {95999, SyncTypeUserCue, 11, false, VX_Success, 96000, 11},
      {216000, SyncTypeUserCue, 0, false, VX_Fail, 0, 0},
      {0, SyncTypeEntryCue, 0, false, VX_Success, 0, kEntry},
      {0, SyncTypeEntryCue, 0, true, VX_Fail, 0, 0},
      {1, SyncTypeEntryCue, 0, false, VX_Fail, 0, 0},
      {5, SyncTypeExitCue, 0, false, VX_Success, X, kExit},
      {X + 1, SyncTypeExitCue, 0, false, VX_Fail, 0, 0},
  };
  for (const Case& c : cases) {
    VxUInt32 cue = c.filter, pos = 0;
    EXPECT_EQ(c.result, seg.p->GetExitSyncPos(c.t, c.sync, cue, c.skip, pos)) << c.t << " type " << c.sync;
    if (c.result != VX_Success) continue;
    EXPECT_EQ(c.pos, pos) << c.t << " type " << c.sync;
    EXPECT_EQ(c.cue, cue) << c.t << " type " << c.sync;
  }
  // No grid: the point is one past the target.
  VxUInt32 pos = 0;
  ASSERT_EQ(VX_Success, seg.p->GetNextMusicGridValue(500, 0, 0, false, pos));
  EXPECT_EQ(501u, pos);
}

// Grid points late in a 10-minute segment, on a 1-sample grid and on bars.
TEST(VxMusicSegmentQueries, GridPointsLateInALongSegment) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  SegmentRecipe s = SegmentOf(kSegment, {}, 300, 120.0f);  // 10 minutes
  SegmentHolder seg(s);
  ASSERT_EQ(VX_Success, seg.result);
  VxUInt32 pos = 0;
  ASSERT_EQ(VX_Success, seg.p->GetNextMusicGridValue(28800000 - 7, 1, 0, true, pos));
  EXPECT_EQ(28800000u - 6, pos);
  ASSERT_EQ(VX_Success, seg.p->GetNextMusicGridValue(28000001, 96000, 0, false, pos));
  EXPECT_EQ(28032000u, pos);
}

TEST(VxMusicSegmentQueries, GridCountsInAWindow) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  SegmentHolder seg(QuerySegment());
  ASSERT_EQ(VX_Success, seg.result);
  struct Case {
    VxInt32 pos;
    VxUInt32 range, bars, beats, grids;
  };
  const Case cases[] = {
      {0, 96000, 1, 4, 8},            // [0, bar): the bar on the start counts
      {1, 96000, 1, 4, 8},            // [1, 96001) holds the bar at 96 000
      {1, 95999, 0, 3, 8},            // grid lines at 6000 + k * 12000
      {-1024, 1024, 0, 0, 0},         // wholly before the start
      {-1024, 2048, 1, 1, 0},         // clipped to [0, 1024)
      {384000 - 7000, 100000, 0, 0, 1},  // clipped at the exit: line 378 000, no bar at 384 000
      {384000, 1024, 0, 0, 0},
  };
  for (const Case& c : cases) {
    VxUInt32 bars = 9, beats = 9, grids = 9;
    seg.p->GetNumMusicGridInRange(c.pos, c.range, bars, beats, grids);
    EXPECT_EQ(c.bars, bars) << c.pos << "+" << c.range;
    EXPECT_EQ(c.beats, beats) << c.pos << "+" << c.range;
    EXPECT_EQ(c.grids, grids) << c.pos << "+" << c.range;
  }
  // Against a count point by point (bars every 96 000, beats every 24 000, grid lines at 6 000 +
  // k * 12 000, all inside the active [0, 384 000)), ranges shorter and longer than each period;
  // a kind not asked for stays 0.
  auto brute = [](VxInt64 in_from, VxInt64 in_to, VxInt64 in_period, VxInt64 in_offset) {
    VxUInt32 n = 0;
    for (VxInt64 t = in_offset; t < 384000; t += in_period) n += t >= in_from && t < in_to;
    return n;
  };
  for (VxInt32 pos : {-3000, -1, 0, 1, 5999, 6000, 23999, 24000, 95999, 96000, 200000, 383999})
    for (VxUInt32 range : {0u, 1u, 1024u, 11999u, 12000u, 24001u, 96000u, 200000u}) {
      const VxInt64 to = (VxInt64)pos + range;
      VxUInt32 bars = 9, beats = 9, grids = 9;
      seg.p->GetNumMusicGridInRange(pos, range, bars, beats, grids);
      EXPECT_EQ(brute(pos, to, 96000, 0), bars) << pos << "+" << range;
      EXPECT_EQ(brute(pos, to, 24000, 0), beats) << pos << "+" << range;
      EXPECT_EQ(brute(pos, to, 12000, 6000), grids) << pos << "+" << range;
      seg.p->GetNumMusicGridInRange(pos, range, bars, beats, grids, CVxMusicSegment::GridKind_Beats);
      EXPECT_EQ(0u, bars);
      EXPECT_EQ(brute(pos, to, 24000, 0), beats) << pos << "+" << range;
      EXPECT_EQ(0u, grids);
    }
}

// Random cues: every candidate is drawn and nothing else; the exit cue never is.
TEST(VxMusicSegmentQueries, RandomAndClosestCues) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  SegmentHolder seg(QuerySegment());
  ASSERT_EQ(VX_Success, seg.result);
  const VxUInt32 kEntry = vxbank::IdOf("Entry Cue");
  VXRANDOM::VxRandomInit(12345);
  struct Case {
    VxUInt32 minPos, filter;
    bool skip;
    std::set<std::pair<VxUInt32, VxInt32>> drawn;  // (cue, position)
  };
  const Case cases[] = {
      {0, 0, false, {{kEntry, 0}, {11, 96000}, {12, 216000}}},
      {0, 0, true, {{11, 96000}, {12, 216000}}},
      {100000, 0, false, {{12, 216000}}},
      {300000, 0, false, {{kEntry, 0}}},  // none left: the entry cue
      {0, 12, false, {{kEntry, 0}, {12, 216000}}},  // the entry cue counts from index 0
      {0, 12, true, {{12, 216000}}},
      {0, 99, true, {{kEntry, 0}}},
  };
  for (const Case& c : cases) {
    std::set<std::pair<VxUInt32, VxInt32>> seen;
    for (int i = 0; i < 200; ++i) {
      VxUInt32 cue = 0;
      const VxInt32 pos = seg.p->GetRandomCue(c.minPos, c.filter, c.skip, cue);
      seen.insert({cue, pos});
    }
    EXPECT_EQ(c.drawn, seen) << c.minPos << " filter " << c.filter << " skip " << c.skip;
  }
  EXPECT_EQ(2u, seg.p->GetNumCuesWithFilter(0, 12));
  EXPECT_EQ(1u, seg.p->GetNumCuesWithFilter(1, 12));
  EXPECT_EQ(0u, seg.p->GetNumCuesWithFilter(3, 12));
  EXPECT_EQ(2u, seg.p->SelectCueWithFilter(0, 1, 12));
  EXPECT_EQ(0u, seg.p->SelectCueWithFilter(0, 0, 12));

  // Nearest of the entry and user cues; on a tie the earlier.
  const std::pair<VxInt32, VxInt32> closest[] = {{150000, 96000}, {156000, 96000}, {156001, 216000}, {400000, 216000}, {-5000, 0}};
  for (const auto& c : closest) EXPECT_EQ(c.second, seg.p->GetClosestCuePosition(c.first)) << c.first;
}

// A segment that cannot be timed: one cue, or an exit before the entry or past the end. Its
// queries fail instead of reading past the cues.
TEST(VxMusicSegmentQueries, SegmentsWithoutTwoOrderedCuesCannotBeTimed) {
  ScopedMemoryMgr mem;
  CoreRate rate(48000);
  SegmentRecipe one = SegmentOf(kSegment, {});
  one.cues.resize(1);
  SegmentRecipe backwards = SegmentOf(kSegment, {});
  std::swap(backwards.cues[0].positionMs, backwards.cues[1].positionMs);
  SegmentRecipe pastEnd = SegmentOf(kSegment, {});
  pastEnd.durationMs = 1000.0;
  for (const SegmentRecipe& s : {one, backwards, pastEnd}) {
    SegmentHolder seg(s);
    ASSERT_EQ(VX_Success, seg.result);
    EXPECT_FALSE(seg.p->HasValidCues());
    VxUInt32 cue = 0, pos = 0;
    EXPECT_EQ(VX_Fail, seg.p->GetExitSyncPos(0, SyncTypeImmediate, cue, false, pos));
    EXPECT_EQ(VX_Fail, seg.p->GetNextUserMarkerPosition(0, cue, pos));
  }
  SegmentHolder good(SegmentOf(kSegment, {}));
  EXPECT_TRUE(good.p->HasValidCues());
}

std::vector<std::string> g_cues;
void RecordsCues(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType != VX_MUSIC_SYNC_USER_CUE) return;
  const VxMusicSyncCallbackInfo* p = static_cast<VxMusicSyncCallbackInfo*>(in_pInfo);
  g_cues.push_back(p->pszUserCueName ? p->pszUserCueName : "");
}

// The user cues of a window reach the playing ID's callback by name, in order: a cue on the
// window's start counts, one on its end does not; the window is cut at the pre-entry's start.
TEST_F(MusicBank, UserCuesOfAWindowReachTheCallback) {
  SegmentRecipe s = QuerySegment();
  s.node.children = {kTrack};
  ASSERT_EQ(VX_Success, Load(MusicBankOf(kBank, s, ClickTrack())));
  const VxPlayingID id = 77;
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(id, 1, 0, 0, &RecordsCues, nullptr, VX_MUSIC_SYNC_USER_CUE));
  struct Case {
    VxInt32 pos;
    VxUInt32 range;
    std::vector<std::string> cues;
  };
  const Case cases[] = {
      {95000, 1000, {}},            // A at 96 000 is the window's end
      {95001, 1000, {"A"}},
      {96000, 1, {"A"}},
      {0, 384000, {"A", "B"}},
      {-30000, 10000, {}},          // [-6 000, 4 000) of the whole segment: no cue
      {-30000, 200000, {"A"}},
      {216001, 500000, {}},
  };
  VxSegmentInfo info;
  for (const Case& c : cases) {
    g_cues.clear();
    Segment()->NotifyUserCuesInRange(id, info, c.pos, c.range);
    EXPECT_EQ(c.cues, g_cues) << c.pos << "+" << c.range;
  }
}

}  // namespace
