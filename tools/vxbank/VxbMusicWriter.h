// Writers of the music records: the block every music node's record opens with (u32 ID, music
// flags, node base, children, meter, stingers). Counts can lie for reader tests (negative means
// the real count). Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBytes.h"
#include "vxbank/VxbDialogueWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxbank {

struct MeterRecipe {
  double gridPeriodMs = 1000.0;
  double gridOffsetMs = 0.0;
  float tempo = 120.0f;
  std::uint8_t beatsPerBar = 4;
  std::uint8_t beatValue = 4;
};

struct StingerRecipe {
  std::uint32_t trigger = 0;
  std::uint32_t segment = 0;
  std::uint32_t syncPlayAt = 0;
  std::uint32_t cueFilter = 0;
  std::int32_t dontRepeatMs = 0;
  std::uint32_t segmentLookAhead = 0;
};

struct MusicNodeRecipe {
  std::uint32_t id = 0;
  // bit 1 MIDI tempo overrides the parent's, bit 2 MIDI target overrides, bit 3 target is a bus
  std::uint8_t musicFlags = 0;
  NodeBaseRecipe node;
  std::vector<std::uint32_t> children;
  std::int32_t claimedChildren = -1;
  MeterRecipe meter;
  std::uint8_t meterFlag = 1;  // 0: the node inherits its parent's grid
  std::vector<StingerRecipe> stingers;
  std::int32_t claimedStingers = -1;
};

// f64 grid period and offset (ms), f32 tempo, u8 beats per bar, u8 beat value, u8 meter flag,
// then u32 stinger count and 24 bytes a stinger.
void WriteMusicNode(ByteWriter& io_w, const MusicNodeRecipe& in_s);
Bytes MusicNodeBlock(const MusicNodeRecipe& in_s);

struct CueRecipe {
  std::uint32_t id = 0;
  double positionMs = 0.0;
  std::string name;  // empty: a lone terminator
};

// A segment (hierarchy type 10): the music node block, f64 duration (ms), u32 cue count, then per
// cue u32 ID, f64 position (ms) and the zero-terminated name. The entry cue comes first and the
// exit cue last.
struct SegmentRecipe {
  MusicNodeRecipe node;
  double durationMs = 0.0;
  std::vector<CueRecipe> cues;
  std::int32_t claimedCues = -1;
};
Bytes MusicSegmentRecord(const SegmentRecipe& in_s);
// A segment of in_bars bars of 4/4 at in_tempo, its tracks the children, the entry cue at
// in_preEntryMs and the exit cue in_bars bars after it, in_postExitMs more to its end.
SegmentRecipe SegmentOf(std::uint32_t in_id, const std::vector<std::uint32_t>& in_tracks, std::uint32_t in_bars = 4,
                      float in_tempo = 120.0f, double in_preEntryMs = 0.0, double in_postExitMs = 0.0);

// One clip of a track: which sub-track plays it, the source (0: none) or event it plays, and its
// place and trims in milliseconds.
struct ClipRecipe {
  std::uint32_t subTrack = 0;
  std::uint32_t sourceID = 0;
  std::uint32_t eventID = 0;
  double playAtMs = 0.0;
  double beginTrimMs = 0.0;
  double endTrimMs = 0.0;
  double srcDurationMs = 0.0;
};
struct AutomationPoint {
  float xSeconds, value;
  std::uint32_t interpolation;
};
struct ClipAutomation {
  std::uint32_t clip = 0;
  std::uint32_t type = 0;  // 0 volume, 1 low-pass, 2 high-pass, 3 fade-in, 4 fade-out
  std::vector<AutomationPoint> points;
};
struct TrackSwitchRecipe {
  std::uint8_t groupType = 0;  // 1: state group
  std::uint32_t group = 0;
  std::uint32_t defaultSwitch = 0;
  std::vector<std::uint32_t> assoc;  // the switch of each sub-track
  std::int32_t srcFadeMs = 0;
  std::uint32_t srcFadeCurve = 4;
  std::int32_t srcFadeOffsetMs = 0;
  std::uint32_t syncType = 2;
  std::uint32_t cueFilter = 0;
  std::int32_t destFadeMs = 0;
  std::uint32_t destFadeCurve = 4;
  std::int32_t destFadeOffsetMs = 0;
};
// A track (hierarchy type 11): u32 ID, u8 MIDI flags, sources (the sound's source record each),
// clips (44 bytes each) with the sub-track count after them, automations, the node base, the
// track type, a switch track's settings, s32 look-ahead (ms).
struct TrackRecipe {
  std::uint32_t id = 0;
  std::uint8_t midiFlags = 0;
  std::vector<SourceRecord> sources;
  std::vector<ClipRecipe> clips;
  std::int32_t claimedClips = -1;
  std::uint32_t subTracks = 1;
  std::vector<ClipAutomation> automations;
  std::int32_t claimedAutomations = -1;
  NodeBaseRecipe node;
  std::uint8_t trackType = 0;
  TrackSwitchRecipe switchInfo;  // track type 3 only
  std::int32_t lookAheadMs = 0;
};
Bytes MusicTrackRecord(const TrackRecipe& in_s);

// A fade of a transition rule: time (ms), curve, offset (ms).
struct MusicFadeRecipe {
  std::int32_t timeMs = 0;
  std::uint32_t curve = 4;
  std::int32_t offsetMs = 0;
};
// The segment a transition rule plays between its source and its destination.
struct TransitionObjectRecipe {
  std::uint32_t segment = 0;
  MusicFadeRecipe fadeIn, fadeOut;
  std::uint8_t playPreEntry = 0, playPostExit = 0;
};
// One transition rule; an empty list is written empty (0xFFFFFFFF first: any node).
struct TransitionRuleRecipe {
  std::vector<std::uint32_t> sources{0xFFFFFFFFu};
  std::vector<std::uint32_t> destinations{0xFFFFFFFFu};
  std::int32_t claimedSources = -1, claimedDestinations = -1;
  MusicFadeRecipe srcFade;
  std::uint32_t syncType = 0;
  std::uint32_t srcCueFilter = 0;
  std::uint8_t playPostExit = 0;
  MusicFadeRecipe destFade;
  std::uint32_t destCueFilter = 0;
  std::uint32_t jumpToID = 0;
  std::uint16_t jumpToType = 0;
  std::uint16_t entryType = 0;
  std::uint8_t playPreEntry = 0;
  std::uint8_t matchSourceCueName = 0;
  bool hasObject = false;
  TransitionObjectRecipe object;
};
// The rules block: u32 count, then per rule the ID lists (u32 count, IDs), the source fade,
// u32 sync type, u32 cue filter, u8 post-exit, the destination fade, u32 cue filter, u32 jump-to
// ID, u16 jump-to type, u16 entry type, u8 pre-entry, u8 match cue name, u8 has-object and the
// object (u32 segment, two fades, u8 pre-entry, u8 post-exit).
void WriteTransitionRules(ByteWriter& io_w, const std::vector<TransitionRuleRecipe>& in_rules, std::int32_t in_claimed = -1);

// A music switch container (hierarchy type 12): the music node block, the rules, u8 continue
// playback, u32 argument count N, N × u32 groups, N × u8 group types (1 state), u32 tree size,
// u8 tree mode, the tree bytes (depth N).
struct MusicSwitchRecipe {
  MusicNodeRecipe node;
  std::vector<TransitionRuleRecipe> rules;
  std::int32_t claimedRules = -1;
  std::uint8_t continuePlayback = 1;
  std::vector<std::uint32_t> argumentGroups;
  std::vector<std::uint8_t> argumentTypes;  // padded with 0 (switch) to the group count
  std::int64_t claimedArguments = -1;
  std::uint8_t mode = 0;
  TreeNodeRecipe tree;
  Bytes rawTree;  // written instead of the tree when not empty
  std::int64_t claimedTreeSize = -1;
};
Bytes MusicSwitchRecord(const MusicSwitchRecipe& in_s);

// One playlist item (30 bytes): u32 segment (0: a group), u32 item ID, u32 child count, u32
// type, i16 loop, i16 loop minimum, i16 loop maximum, u32 weight, u16 avoid-repeat, u8 uses
// weight, u8 shuffle.
struct MusicPlaylistItemRecipe {
  std::uint32_t segment = 0;
  std::uint32_t itemID = 0;
  std::uint32_t children = 0;
  std::uint32_t type = 0;
  std::int16_t loop = 1, loopMin = 0, loopMax = 0;
  std::uint32_t weight = 50000;
  std::uint16_t avoidRepeat = 0;
  std::uint8_t usesWeight = 0;
  std::uint8_t shuffle = 1;
};
// A music playlist container (hierarchy type 13): the music node block, the rules, u32 item
// count, the items in pre-order (item 0 the root).
struct MusicPlaylistRecipe {
  MusicNodeRecipe node;
  std::vector<TransitionRuleRecipe> rules;
  std::int32_t claimedRules = -1;
  std::vector<MusicPlaylistItemRecipe> items;
  std::int32_t claimedItems = -1;
};
Bytes MusicPlaylistRecord(const MusicPlaylistRecipe& in_s);

// A mono 16-bit PCM click: in_length samples of silence but for a full-scale positive first
// sample followed by in_width - 1 samples at half scale, so that a clip's onset is its first
// sample. ClickSamples gives the samples alone, for a reference that must play the same tone.
std::vector<std::int16_t> ClickSamples(std::uint32_t in_length = 4800, std::uint32_t in_width = 8);
Bytes ClickMedia(std::uint32_t in_rate = 48000, std::uint32_t in_length = 4800, std::uint32_t in_width = 8);

}  // namespace vxbank
