// The point at which a music change may take effect. Only "at once" has a meaning outside the
// music sequencer; the other values are the sequencer's sync points (beats, bars, cues, exits).
#pragma once

#include "base/VxTypes.h"

typedef VxUInt32 VxSyncType;
enum : VxSyncType { SyncTypeImmediate = 0 };
