// What the music renderer last recorded about the segment each playing ID plays, for the game's
// segment queries from any thread. Owned by the renderer; one lock guards the table for the whole
// of every operation and no other engine lock is taken.
#pragma once

#include "base/VxKeyArray.h"
#include "base/VxPlatform.h"  // CVxLock
#include "base/VxResult.h"
#include "base/VxTypes.h"

// Playing-segment information: positions and durations in ms; the grid in seconds at the
// current playback speed.
struct VxSegmentInfo {
  VxInt32 iCurrentPosition = 0;
  VxInt32 iPreEntryDuration = 0;
  VxInt32 iActiveDuration = 0;
  VxInt32 iPostExitDuration = 0;
  VxInt32 iRemainingLookAheadTime = 0;
  VxReal32 fBeatDuration = 0.0f;
  VxReal32 fBarDuration = 0.0f;
  VxReal32 fGridDuration = 0.0f;
  VxReal32 fGridOffset = 0.0f;
};

// An entry: the information and the performance-counter time of its last write.
struct VxSegmentInfoRecord {
  VxSegmentInfo info;
  VxInt64 iTimeStamp = 0;
};

class CVxSegmentInfoRepository {
 public:
  void Init() {}
  // Frees the table. The owner calls it before the repository goes.
  void Term();

  // Finds or appends the playing ID's entry, zeroed and stamped now. VX_Fail when no entry can be
  // made. May allocate (memory manager, category Object); audio thread.
  VXRESULT CreateEntry(VxPlayingID in_playingID);
  // Copies the information into the playing ID's entry and stamps it; nothing when it has none.
  // No allocation; audio thread.
  void UpdateSegmentInfo(VxPlayingID in_playingID, const VxSegmentInfo& in_info);
  // A copy of the playing ID's information; with in_bExtrapolate and a segment with a duration
  // above 0, the current position moves on by the ms elapsed since the last write (truncated;
  // playback speed is not taken into account). VX_Fail, out_info untouched, when the playing ID
  // has no entry. No allocation; any thread.
  VXRESULT GetSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate);
  // Erases the playing ID's entry, if any (the others keep their order). No allocation.
  void RemoveEntry(VxPlayingID in_playingID);

 private:
  CVxKeyArray<VxPlayingID, VxSegmentInfoRecord> m_entries;
  CVxLock m_lock;
};
