// How a destination enters when music moves to it: the destination half of a transition rule
// (its fade-in, where it enters, whether its pre-entry plays), and where a seek asks it to start.
// Plain records, built on the stack or read with the rules; no allocation.
#pragma once

#include "base/VxTypes.h"
#include "music/VxMusicCtx.h"

enum VxEntryType : VxUInt32 {
  EntryTypeEntryMarker = 0,
  EntryTypeSameTime = 1,  // the same position as the playing segment
  EntryTypeRandomMarker = 2,
  EntryTypeRandomUserMarker = 3,
  EntryTypeLastExitTime = 4
};

struct VxMusicTransDestRule {
  VxMusicFade fadeParams;
  VxUInt32 uCueFilterHash = 0;  // entry cue filter (0: any), unless the source's cue name is matched
  VxUInt32 uJumpToID = 0;       // the item a destination playlist jumps to
  VxUInt32 eJumpToType = 0;
  VxUInt32 eEntryType = EntryTypeEntryMarker;
  bool bPlayPreEntry = false;
  bool bDestMatchSourceCueName = false;
};

// A position in samples or a fraction of the active duration, absolute or relative.
struct VxSeekingInfo {
  VxInt32 iPosition = 0;
  VxReal32 fPercent = 0.0f;
  bool bRelative = false;  // true: fPercent holds the fraction
};

// Where a destination enters: a seek, and an optional jump inside a playlist.
struct VxMusicSeekInfo {
  VxMusicSeekInfo() = default;
  explicit VxMusicSeekInfo(VxInt32 in_iPosition) { seek.iPosition = in_iPosition; }
  bool RequiresInterSegmentSeek() const { return uJumpToPlaylistItem != 0 || bJumpByHistory; }
  void ClearInterSegmentSeek() {
    uJumpToPlaylistItem = 0;
    bJumpByHistory = false;
  }
  void SetAbsolute(VxInt32 in_iPosition) {
    seek.iPosition = in_iPosition;
    seek.fPercent = 0.0f;
    seek.bRelative = false;
  }
  // Samples: the absolute position, or the fraction of the active duration truncated to zero.
  VxInt32 GetSeekPosition(VxUInt32 in_uActiveDuration) const {
    return seek.bRelative ? (VxInt32)(seek.fPercent * (VxReal64)in_uActiveDuration) : seek.iPosition;
  }
  VxSeekingInfo seek;
  VxUInt32 uJumpToPlaylistItem = 0;
  bool bJumpByHistory = false;
};
