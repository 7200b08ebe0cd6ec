// A music track's start-up demands: how far ahead of a clip time its sources must be started
// (streamed, zero-latency, trimmed, late clips), where a clip's play stands when its sub-track
// starts late, the report of a clip whose source is missing, and the streamed sources it gathers.
#include <gtest/gtest.h>

#include "bank/VxMediaTable.h"
#include "hierarchy/VxSoundGathering.h"
#include "lower/VxLEngine.h"
#include "music/VxMusicTrack.h"
#include "playback/VxSrcTypeInfo.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kPcm = 0x00010001;
enum : VxUInt32 { kStreamed = 1, kInMemory = 2, kPrefetchedStream = 3, kMissing = 4 };

struct TrackScope {
  TrackScope() : p(CVxMusicTrack::Create(700)) {}
  ~TrackScope() {
    if (p) p->Release();
  }
  CVxMusicTrack* p;
};

VxMediaInformation Media(VxUInt32 in_id, VxUInt32 in_type, bool in_bPrefetched) {
  VxMediaInformation m;
  m.SetDefault(in_type, in_id);
  if (in_bPrefetched) m.uFlags |= VxSrcTypeInfo::kPrefetched;
  return m;
}

// A clip of source in_src at in_playAtMs, 2 s of audible source, trimmed at its start by
// in_trimMs.
VxTrackSrcInfo Clip(VxUInt32 in_src, double in_playAtMs, double in_trimMs = 0.0, VxUInt32 in_event = 0) {
  VxTrackSrcInfo c;
  c.sourceID = in_src;
  c.eventID = in_event;
  c.fPlayAt = in_playAtMs;
  c.fBeginTrimOffset = in_trimMs;
  c.fSrcDuration = 2000.0;
  return c;
}

struct RateScope {
  RateScope() : saved(VxAudioLibSettings::g_pipelineCoreFrequency) { VxAudioLibSettings::g_pipelineCoreFrequency = 48000; }
  ~RateScope() { VxAudioLibSettings::g_pipelineCoreFrequency = saved; }
  VxUInt32 saved;
};

TEST(VxMusicTrackLookAhead, EachClipDemandsItsSourcesLookAheadLessWhatItsStartLeaves) {
  ScopedMemoryMgr mem;
  RateScope rate;
  struct Case {
    VxUInt32 src;
    double trimMs;
    VxInt32 clipTime;
    VxInt32 want;
  } cases[] = {
      // The clip starts at clip time 48 000 (1 s); the look-ahead is 4 800 samples (100 ms).
      {kStreamed, 0, 0, 0},             // starts 48 000 later: nothing to do yet
      {kStreamed, 0, 47000, 3800},      // 1 000 left before it starts
      {kStreamed, 0, 48000, 4800},      // starts now
      {kStreamed, 0, 50000, 4800},      // begun before: the whole look-ahead
      {kInMemory, 0, 50000, 0},         // memory media start at once
      {kPrefetchedStream, 0, 47000, 0}, // the prefetched start covers it
      {kPrefetchedStream, 0, 50000, 4800},
      {kPrefetchedStream, 10, 47000, 3800},  // a trimmed start is past the prefetched data
  };
  for (const Case& c : cases) {
    TrackScope t;
    ASSERT_NE(nullptr, t.p);
    t.p->LookAheadTime(100);
    ASSERT_EQ(VX_Success, t.p->AddSource(c.src, kPcm, Media(c.src, c.src == kInMemory ? SrcTypeMemory : SrcTypeFile, c.src == kPrefetchedStream)));
    const VxTrackSrcInfo clip = Clip(c.src, 1000.0 - c.trimMs, c.trimMs);
    ASSERT_EQ(VX_Success, t.p->SetPlayList(1, &clip, 1));
    EXPECT_EQ(c.want, t.p->ComputeMinSrcLookAhead(c.clipTime)) << c.src << " at " << c.clipTime;
  }
}

TEST(VxMusicTrackLookAhead, TheLargestDemandWinsAndAMissingSourceIsReported) {
  ScopedMemoryMgr mem;
  RateScope rate;
  MonitorScope monitor(65536);
  LocalOutputCapture outputs;
  TrackScope t;
  ASSERT_NE(nullptr, t.p);
  t.p->LookAheadTime(100);
  ASSERT_EQ(VX_Success, t.p->AddSource(kStreamed, kPcm, Media(kStreamed, SrcTypeFile, false)));
  ASSERT_EQ(VX_Success, t.p->AddSource(kInMemory, kPcm, Media(kInMemory, SrcTypeMemory, false)));
  const VxTrackSrcInfo clips[] = {Clip(kStreamed, 1000.0), Clip(kStreamed, 1020.0), Clip(kInMemory, 0.0),
                                  Clip(0, 0.0, 0.0, 55), Clip(kMissing, 0.0)};
  ASSERT_EQ(VX_Success, t.p->SetPlayList(5, clips, 1));
  // 1 000 and 1 960 samples left: the nearer start demands more.
  EXPECT_EQ(3800, t.p->ComputeMinSrcLookAhead(47000));
  monitor->DispatchAll();
  const std::vector<LocalOutput> out = outputs.Outputs();
  // Only the clip whose source is missing; an event-only clip has no source to miss.
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, out[0].eCode);

  VxSoundGathering gathering;
  t.p->GatherSounds(gathering, true);
  ASSERT_EQ(1u, gathering.active.Length());
  EXPECT_EQ(t.p->GetSourcePtr(kStreamed)->GetSrcTypeInfo(), gathering.active[0]);
  EXPECT_EQ(0u, gathering.inactive.Length());
  t.p->GatherSounds(gathering, false);
  EXPECT_EQ(1u, gathering.inactive.Length());
}


TEST(VxMusicTrackLookAhead, AClipInProgressStartsAtOnceFurtherIntoItsSource) {
  ScopedMemoryMgr mem;
  RateScope rate;
  TrackScope t;
  ASSERT_NE(nullptr, t.p);
  t.p->LookAheadTime(100);  // 4 800 samples
  ASSERT_EQ(VX_Success, t.p->AddSource(kInMemory, kPcm, Media(kInMemory, SrcTypeMemory, false)));
  ASSERT_EQ(VX_Success, t.p->AddSource(kStreamed, kPcm, Media(kStreamed, SrcTypeFile, false)));
  // Clip at 48 000, trimmed 960 into a 2 s source (96 000), 95 040 to hear.
  struct Case {
    VxUInt32 src;
    double endTrimMs;  // above 0: the clip loops past its source's end
    VxInt32 start;
    bool plays;
    VxInt64 time;
    VxUInt32 offset, duration, lookAhead;
  } cases[] = {
      {kInMemory, 0, 0, true, 48000, 960, 95040, 0},               // starts later: as authored
      {kInMemory, 0, 48000, true, 48000, 960, 95040, 0},           // exactly at its start
      {kInMemory, 0, 48100, true, 48100, 1060, 94940, 0},          // begun 100 before: 100 further, 100 shorter
      {kInMemory, 0, 48000 + 95039, true, 48000 + 95039, 95999, 1, 0},  // its last sample
      {kInMemory, 0, 48000 + 95040, false, 0, 0, 0, 0},            // ended
      {kInMemory, 1000, 48000 + 95100, true, 48000 + 95100, 60, 47940, 0},  // looped: the offset wraps
      {kStreamed, 0, 0, true, 48000 - 4800, 960, 95040, 4800},     // a stream starts ahead
      {kStreamed, 0, 48100, true, 48100 - 4800, 1060, 94940, 4800},
  };
  for (const Case& c : cases) {
    VxTrackSrcInfo clip = Clip(c.src, 980.0, 20.0);
    clip.fEndTrimOffset = c.endTrimMs;
    ASSERT_EQ(VX_Success, t.p->SetPlayList(1, &clip, 1));
    CVxMusicTrack::ClipStart st;
    ASSERT_EQ(c.plays, CVxMusicTrack::GetClipStart(*t.p->GetSourcePtr(c.src), t.p->Clip(0), c.start, st)) << c.start;
    if (!c.plays) continue;
    EXPECT_EQ(c.time, st.iCommandTime) << c.start;
    EXPECT_EQ(c.offset, st.uSourceOffset) << c.start;
    EXPECT_EQ(c.duration, st.uPlayDuration) << c.start;
    EXPECT_EQ(c.lookAhead, st.uLookAhead) << c.start;
  }
}

}  // namespace
