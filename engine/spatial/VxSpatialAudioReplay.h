// What spatial audio gives a replay of a captured session: the records of its queued calls as the
// monitor captures them, and the restore of those records and of its captured state items (rooms,
// portals, geometry, instances, game objects' settings, obstructions). Audio thread, one call at a
// time; registered with the replay while spatial audio runs.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

struct VxQueuedMsg;
namespace VxMonitorData {
struct MonitorDataItem;
}

namespace VX {
namespace SpatialAudio {

// The two recorders of a queued spatial-audio record (type-44 items): the record alone, or a
// geometry record followed by its triangles, vertices and surfaces.
void MonitorApiExtension_Base(void* in_pRecord);
void MonitorApiExtension_SetGeometry(void* in_pRecord);

// A captured record made fit to queue again. VX_NotImplemented: not a spatial-audio record (the
// replay offers it to its next handler); VX_Fail: it cannot be restored (a geometry record without
// its arrays, or with fewer bytes after it than its counts need, or a record shorter than its
// payload); VX_InsufficientMemory: the arrays could not be made (nothing stays allocated).
VXRESULT ReplayRestoreApiMsg(VxQueuedMsg* io_pMsg, VxUInt32 in_uExtraDataSize);
VXRESULT ReplayRestoreSetGeometry(VxQueuedMsg* io_pMsg, VxUInt32 in_uExtraDataSize);

// A captured type-50 state item turned back into spatial-audio calls (queued for the next frames).
// VX_Success when the item was read whole; VX_Fail when a record or count does not fit in the item
// (the records before it are restored, nothing is read past the item).
VXRESULT ReplayRestoreMonitorDataState(VxMonitorData::MonitorDataItem* in_pItem);

// Registration with the replay while spatial audio runs (nothing without a replay).
void RegisterReplayExtensions();
void UnregisterReplayExtensions();

}  // namespace SpatialAudio
}  // namespace VX
