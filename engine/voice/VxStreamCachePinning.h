// Stream-cache pinning: the streamed files an event plays can be kept in the stream manager's
// cache ("pinned") with an active and an inactive priority, until the game unpins them. This
// keeps the pinned set of each event, keyed by event ID: what the stream manager is asked to
// hold. The set is read by the game's buffer-status query under its lock; the audio thread
// changes it from the command queue (takes the same short lock; allocates on a new pin,
// category 7).
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxEvent;
class CVxRegisteredObj;

// Pins the files of the event's sounds (again with new priorities when pinned already).
VXRESULT PinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxInt8 in_iActivePriority,
                               VxInt8 in_iInactivePriority);
// Unpins them; nothing when the event is not pinned.
VXRESULT UnpinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj);

namespace VxStreamCachePinning {
// Whether the event is pinned, and with which priorities.
bool IsPinned(VxUniqueID in_eventID, VxInt8* out_piActivePriority = nullptr, VxInt8* out_piInactivePriority = nullptr);
VxUInt32 NumPinnedEvents();
// Forgets every pinned set (engine termination).
void Term();
}  // namespace VxStreamCachePinning
