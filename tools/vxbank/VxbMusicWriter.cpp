#include "vxbank/VxbMusicWriter.h"

#include "vxbank/VxmWriter.h"

namespace vxbank {

void WriteMusicNode(ByteWriter& io_w, const MusicNodeRecipe& in_s) {
  io_w.u32(in_s.id);
  io_w.u8(in_s.musicFlags);
  WriteNodeBase(io_w, in_s.node);
  io_w.u32(Claimed(in_s.claimedChildren, in_s.children.size()));
  for (std::uint32_t c : in_s.children) io_w.u32(c);
  io_w.f64(in_s.meter.gridPeriodMs);
  io_w.f64(in_s.meter.gridOffsetMs);
  io_w.f32(in_s.meter.tempo);
  io_w.u8(in_s.meter.beatsPerBar);
  io_w.u8(in_s.meter.beatValue);
  io_w.u8(in_s.meterFlag);
  io_w.u32(Claimed(in_s.claimedStingers, in_s.stingers.size()));
  for (const StingerRecipe& st : in_s.stingers) {
    io_w.u32(st.trigger);
    io_w.u32(st.segment);
    io_w.u32(st.syncPlayAt);
    io_w.u32(st.cueFilter);
    io_w.i32(st.dontRepeatMs);
    io_w.u32(st.segmentLookAhead);
  }
}

Bytes MusicNodeBlock(const MusicNodeRecipe& in_s) {
  ByteWriter w;
  WriteMusicNode(w, in_s);
  return w.bytes();
}

Bytes MusicSegmentRecord(const SegmentRecipe& in_s) {
  ByteWriter w;
  WriteMusicNode(w, in_s.node);
  w.f64(in_s.durationMs);
  w.u32(Claimed(in_s.claimedCues, in_s.cues.size()));
  for (const CueRecipe& c : in_s.cues) w.u32(c.id).f64(c.positionMs).cstr(c.name);
  return w.bytes();
}

namespace {
void WriteFade(ByteWriter& io_w, const MusicFadeRecipe& in_f) { io_w.i32(in_f.timeMs).u32(in_f.curve).i32(in_f.offsetMs); }
void WriteIDs(ByteWriter& io_w, const std::vector<std::uint32_t>& in_ids, std::int32_t in_claimed) {
  io_w.u32(Claimed(in_claimed, in_ids.size()));
  for (std::uint32_t id : in_ids) io_w.u32(id);
}
}  // namespace

void WriteTransitionRules(ByteWriter& io_w, const std::vector<TransitionRuleRecipe>& in_rules, std::int32_t in_claimed) {
  io_w.u32(Claimed(in_claimed, in_rules.size()));
  for (const TransitionRuleRecipe& r : in_rules) {
    WriteIDs(io_w, r.sources, r.claimedSources);
    WriteIDs(io_w, r.destinations, r.claimedDestinations);
    WriteFade(io_w, r.srcFade);
    io_w.u32(r.syncType).u32(r.srcCueFilter).u8(r.playPostExit);
    WriteFade(io_w, r.destFade);
    io_w.u32(r.destCueFilter).u32(r.jumpToID).u16(r.jumpToType).u16(r.entryType).u8(r.playPreEntry).u8(r.matchSourceCueName);
    io_w.u8(r.hasObject ? 1 : 0);
    if (r.hasObject) {
      io_w.u32(r.object.segment);
      WriteFade(io_w, r.object.fadeIn);
      WriteFade(io_w, r.object.fadeOut);
      io_w.u8(r.object.playPreEntry).u8(r.object.playPostExit);
    }
  }
}

Bytes MusicSwitchRecord(const MusicSwitchRecipe& in_s) {
  ByteWriter w;
  WriteMusicNode(w, in_s.node);
  WriteTransitionRules(w, in_s.rules, in_s.claimedRules);
  w.u8(in_s.continuePlayback);
  const std::size_t n = in_s.argumentGroups.size();
  w.u32(in_s.claimedArguments >= 0 ? (std::uint32_t)in_s.claimedArguments : (std::uint32_t)n);
  for (std::uint32_t g : in_s.argumentGroups) w.u32(g);
  for (std::size_t i = 0; i < n; ++i) w.u8(i < in_s.argumentTypes.size() ? in_s.argumentTypes[i] : 0);
  const Bytes tree = !in_s.rawTree.empty() ? in_s.rawTree : DecisionTreeBytes(in_s.tree, (std::uint32_t)n);
  w.u32(in_s.claimedTreeSize >= 0 ? (std::uint32_t)in_s.claimedTreeSize : (std::uint32_t)tree.size());
  w.u8(in_s.mode);
  w.bytes().insert(w.bytes().end(), tree.begin(), tree.end());
  return w.bytes();
}

Bytes MusicPlaylistRecord(const MusicPlaylistRecipe& in_s) {
  ByteWriter w;
  WriteMusicNode(w, in_s.node);
  WriteTransitionRules(w, in_s.rules, in_s.claimedRules);
  w.u32(Claimed(in_s.claimedItems, in_s.items.size()));
  for (const MusicPlaylistItemRecipe& it : in_s.items) {
    w.u32(it.segment).u32(it.itemID).u32(it.children).u32(it.type);
    w.i16(it.loop).i16(it.loopMin).i16(it.loopMax).u32(it.weight).u16(it.avoidRepeat).u8(it.usesWeight).u8(it.shuffle);
  }
  return w.bytes();
}

SegmentRecipe SegmentOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_tracks, std::uint32_t in_bars, float in_tempo,
                      double in_preEntryMs, double in_postExitMs) {
  SegmentRecipe s;
  s.node.id = in_id;
  s.node.children = in_tracks;
  s.node.meter.tempo = in_tempo;
  s.node.meter.gridPeriodMs = 60000.0 / in_tempo;
  const double barMs = 4 * 60000.0 / in_tempo;
  const double exitMs = in_preEntryMs + in_bars * barMs;
  s.durationMs = exitMs + in_postExitMs;
  s.cues = {{IdOf("Entry Cue"), in_preEntryMs, ""}, {IdOf("Exit Cue"), exitMs, ""}};
  return s;
}

Bytes MusicTrackRecord(const TrackRecipe& in_s) {
  ByteWriter w;
  w.u32(in_s.id).u8(in_s.midiFlags);
  w.u32((std::uint32_t)in_s.sources.size());
  for (const SourceRecord& src : in_s.sources) {
    w.u32(src.pluginID).u8(src.streamType).u32(src.sourceID).u32(src.inMemorySize).u8(src.bits);
    if ((src.pluginID & 0xF) == 2) w.u32((std::uint32_t)src.pluginParams.size()).raw(src.pluginParams);
  }
  w.u32(Claimed(in_s.claimedClips, in_s.clips.size()));
  for (const ClipRecipe& c : in_s.clips)
    w.u32(c.subTrack).u32(c.sourceID).u32(c.eventID).f64(c.playAtMs).f64(c.beginTrimMs).f64(c.endTrimMs).f64(c.srcDurationMs);
  if (!in_s.clips.empty() || in_s.claimedClips > 0) w.u32(in_s.subTracks);
  w.u32(Claimed(in_s.claimedAutomations, in_s.automations.size()));
  for (const ClipAutomation& a : in_s.automations) {
    w.u32(a.clip).u32(a.type).u32((std::uint32_t)a.points.size());
    for (const AutomationPoint& p : a.points) w.f32(p.xSeconds).f32(p.value).u32(p.interpolation);
  }
  WriteNodeBase(w, in_s.node);
  w.u8(in_s.trackType);
  if (in_s.trackType == 3) {
    const TrackSwitchRecipe& sw = in_s.switchInfo;
    w.u8(sw.groupType).u32(sw.group).u32(sw.defaultSwitch).u32((std::uint32_t)sw.assoc.size());
    for (std::uint32_t id : sw.assoc) w.u32(id);
    w.i32(sw.srcFadeMs).u32(sw.srcFadeCurve).i32(sw.srcFadeOffsetMs).u32(sw.syncType).u32(sw.cueFilter);
    w.i32(sw.destFadeMs).u32(sw.destFadeCurve).i32(sw.destFadeOffsetMs);
  }
  w.i32(in_s.lookAheadMs);
  return w.bytes();
}

std::vector<std::int16_t> ClickSamples(std::uint32_t in_length, std::uint32_t in_width) {
  std::vector<std::int16_t> samples(in_length, 0);
  for (std::uint32_t i = 0; i < in_width && i < in_length; ++i) samples[i] = i == 0 ? 32767 : 16384;
  return samples;
}

Bytes ClickMedia(std::uint32_t in_rate, std::uint32_t in_length, std::uint32_t in_width) {
  VxmPcm m;
  m.channels = 1;
  m.sampleRate = in_rate;
  m.data = PcmSamples(ClickSamples(in_length, in_width));
  return WritePcmVxm(m);
}

}  // namespace vxbank
