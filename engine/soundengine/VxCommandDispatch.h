// The command-queue dispatch of the listener, send, obstruction, dynamic-sequence, event-action,
// stream-cache, output, effect, bus and capture records: what the audio manager's drain runs for
// them, and what its termination releases for records it drops unexecuted. Called with the
// global lock held (the drain); what each handler allocates or locks is its owner's.
#pragma once

#include "soundengine/VxQueuedMsg.h"

namespace VxCommandDispatch {
// Executes the record when its type is one of this family; false for any other type. Sets
// io_bDeviceChanged when the record changed the output device set-up.
bool Execute(VxQueuedMsg* in_pMsg, bool& io_bDeviceChanged);
// Releases what a record of this family holds, without executing it; false for another type.
bool Cleanup(VxQueuedMsg* in_pMsg);
}  // namespace VxCommandDispatch
