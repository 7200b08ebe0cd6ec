// What the music renderer last recorded about the segment each playing ID plays, for the game's
// segment queries. A fixed table under its own lock: no allocation; playing IDs past its size
// are not tracked. Any thread.
#pragma once

#include "base/VxPlatform.h"  // CVxLock
#include "base/VxResult.h"
#include "base/VxTypes.h"

// Playing-segment information, all in ms.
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

class CVxSegmentInfoRepository {
 public:
  static constexpr VxUInt32 kMaxEntries = 32;

  // Records (or replaces) the playing ID's information, stamped with the current time.
  void Set(VxPlayingID in_playingID, const VxSegmentInfo& in_info);
  void Remove(VxPlayingID in_playingID);
  // A copy of the playing ID's information; with in_bExtrapolate and a segment that has a
  // duration, the current position is advanced by the ms elapsed since it was recorded. VX_Fail,
  // out_info untouched, when the playing ID has no entry.
  VXRESULT Get(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate);
  void Clear();

 private:
  struct Entry {
    VxPlayingID playingID;
    VxSegmentInfo info;
    VxInt64 iTime;
  };
  Entry* Find(VxPlayingID in_playingID);
  CVxLock m_lock;
  Entry m_entries[kMaxEntries];
  VxUInt32 m_uNum = 0;
};
