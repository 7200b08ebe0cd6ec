// The point at which a music change may take effect. Only "at once" has a meaning outside the
// music sequencer; the other values are the sequencer's sync points (beats, bars, cues, exits).
#pragma once

#include "base/VxTypes.h"

typedef VxUInt32 VxSyncType;
enum : VxSyncType {
  SyncTypeImmediate = 0,
  SyncTypeGridLine = 1,
  SyncTypeBar = 2,
  SyncTypeBeat = 3,
  SyncTypeAnyCue = 4,
  SyncTypeUserCue = 5,
  SyncTypeEntryCue = 6,
  SyncTypeExitCue = 7,
  // A switch track's change that waits for the next time its segment is scheduled.
  SyncTypeNextSegment = 8,
};
